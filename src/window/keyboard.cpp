/*
 * Gives the main window its shortcuts, tab order and copy button tooltips, and remembers the side
 * the keyboard was on last. The constructor makes the find, refresh and copy actions, fills the
 * arrays indexed by side, then follows the application's focus changes; sideHolding turns the
 * focused widget into a side. Find and refresh read the remembered side when triggered. Refusals
 * and retranslation both write the copy buttons' tooltips, so they work from the same stored
 * reasons.
 */
#include "window/keyboard.h"

#include "ui_Tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>

// Focus deep inside a control, such as an editor within a table, counts for that control's side
// through isAncestorOf. Null entries are skipped, so a side may leave controls unset.
std::optional<pathType> sideHolding(const QWidget *focus, const std::array<SideControls, 2> &sides)
{
    if (!focus)
        return std::nullopt;
    for (pathType side : {REMOTE, LOCAL}) {
        const SideControls &controls = sides.at(side);
        QList<const QWidget *> widgets = {controls.search, controls.filter};
        for (const QWidget *w : controls.others)
            widgets.append(w);
        for (const QWidget *w : std::as_const(widgets)) {
            if (w && (focus == w || w->isAncestorOf(focus)))
                return side;
        }
    }
    return std::nullopt;
}

Keyboard::Keyboard(Ui_TunebridgeClass &ui, QMainWindow *window)
    : QObject(nullptr)
{
    ui.actionExit->setShortcuts(QKeySequence::Quit);
    QList<QKeySequence> preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (preferences.isEmpty()) // not every platform theme names one
        preferences = {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    ui.actionSettings->setShortcuts(preferences);
    ui.actionLocal->setShortcuts(QKeySequence::Open);
    ui.actionRemote->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));

    m_find = new QAction(window);
    m_find->setObjectName(QStringLiteral("actionFind"));
    m_find->setShortcuts(QKeySequence::Find);
    connect(m_find, &QAction::triggered, this, &Keyboard::focusSearch);
    m_refresh = new QAction(window);
    m_refresh->setObjectName(QStringLiteral("actionRefresh"));
    m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The side is read when the action fires, not when it is connected, so one action serves both
    // lists.
    connect(m_refresh, &QAction::triggered, this, [this] { emit refreshRequested(m_lastSide); });
    ui.menu_3->addAction(m_find);
    ui.menu_3->addAction(m_refresh);

    // Left to right, as the sides stand: the arrows point where the songs go.
    ui.menu_3->addSeparator();
    for (pathType from : {LOCAL, REMOTE}) {
        QAction *copy = new QAction(window);
        copy->setObjectName(ofSide(from, QStringLiteral("actionCopyToDevice"), QStringLiteral("actionCopyToLocal")));
        copy->setShortcut(ofSide(from, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)));
        connect(copy, &QAction::triggered, this, [this, from] { emit copyRequested(from); });
        ui.menu_3->addAction(copy);
        m_copy.at(from) = copy;
    }
    // The position is the side copied from, so these lists rely on LOCAL being 0 and REMOTE 1; the
    // tab order loop below relies on it too.
    m_copyButtons = {ui.copyToRemote, ui.copyToLocal};
    m_refreshButtons = {ui.refreshLocal, ui.refreshRemote};

    m_sides[LOCAL] = {ui.searchLocal, {ui.tableWidgetLocal, ui.copyToRemote, ui.refreshLocal}, ui.missingOnlyLocal};
    m_sides[REMOTE] = {ui.searchRemote, {ui.tableWidgetRemote, ui.copyToLocal, ui.refreshRemote}, ui.missingOnlyRemote};
    // Left side first, then the right, each top to bottom and left to right.
    QList<QWidget *> order;
    for (const SideControls &controls : m_sides)
        order << controls.filter << controls.search << controls.others;
    // Each call places one widget after its predecessor, so the pairs must run from first to last
    // to form one chain.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // Owned apart from the widgets and gone before them: their destruction
    // moves the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus in a menu or a dialog, or none at all, yields no side; the last one then stays, so
        // F5 keeps its target.
        const std::optional<pathType> side = sideHolding(now, m_sides);
        if (side && *side != m_lastSide) {
            m_lastSide = *side;
            emit sideChanged(m_lastSide);
        }
    });
    retranslate();
}

QKeySequence Keyboard::copyShortcut(pathType from) const
{
    return m_copy.at(from)->shortcut();
}

// The reason is stored first because retranslate() reads it: with an empty one, the shortcut
// tooltip comes back and nothing is laid over it. Disabling the action also switches off its
// shortcut.
void Keyboard::refuseCopies(pathType from, const QString &why)
{
    m_copyRefused.at(from) = why;
    m_copy.at(from)->setEnabled(why.isEmpty());
    m_copy.at(from)->setToolTip(why);
    m_copyButtons.at(from)->setEnabled(why.isEmpty());
    if (!why.isEmpty())
        m_copyButtons.at(from)->setToolTip(why);
    else
        retranslate();
}

// Needs the actions and button arrays filled, so the constructor calls it last.
void Keyboard::retranslate()
{
    // The texts keep the main window's translation context.
    m_find->setText(QCoreApplication::translate("Tunebridge", "查找(&F)"));
    m_refresh->setText(QCoreApplication::translate("Tunebridge", "刷新(&R)"));
    m_copy.at(LOCAL)->setText(QCoreApplication::translate("Tunebridge", "复制选中的歌曲到设备(&C)"));
    m_copy.at(REMOTE)->setText(QCoreApplication::translate("Tunebridge", "复制选中的歌曲到本地(&O)"));
    const auto keys = [this](pathType from) { return copyShortcut(from).toString(QKeySequence::NativeText); };
    m_copyButtons.at(LOCAL)->setToolTip(
        QCoreApplication::translate("Tunebridge", "把本地列表中选中的歌曲复制到设备文件夹（%1）").arg(keys(LOCAL)));
    m_copyButtons.at(REMOTE)->setToolTip(
        QCoreApplication::translate("Tunebridge", "把设备列表中选中的歌曲复制到本地文件夹（%1）").arg(keys(REMOTE)));
    // A refused side gets its reason back over the tooltip just set; the reason is shown as it was
    // given, not translated again.
    for (pathType from : {LOCAL, REMOTE}) {
        if (!m_copyRefused.at(from).isEmpty())
            m_copyButtons.at(from)->setToolTip(m_copyRefused.at(from));
    }
    m_refreshButtons.at(LOCAL)->setToolTip(
        QCoreApplication::translate("Tunebridge", "重新扫描本地文件夹（焦点在本地一侧时按 F5）"));
    m_refreshButtons.at(REMOTE)->setToolTip(
        QCoreApplication::translate("Tunebridge", "重新扫描设备文件夹（焦点在设备一侧时按 F5）"));
}

void Keyboard::focusSearch()
{
    QLineEdit *box = m_sides.at(m_lastSide).search;
    box->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    box->selectAll();
}
