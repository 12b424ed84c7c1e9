#include "window/keyboard.h"

#include "ui_Tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>

std::optional<pathType> sideHolding(const QWidget *focus, const std::array<SideControls, 2> &sides)
{
    if (!focus)
        return std::nullopt;
    for (pathType side : {REMOTE, LOCAL}) {
        const SideControls &controls = sides.at(side);
        QList<const QWidget *> widgets = {controls.search};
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
    connect(m_refresh, &QAction::triggered, this, [this] { emit refreshRequested(m_lastSide); });
    ui.menu_3->addAction(m_find);
    ui.menu_3->addAction(m_refresh);

    m_sides[LOCAL] = {ui.searchLocal, {ui.tableWidgetLocal, ui.copyToRemote, ui.refreshLocal}};
    m_sides[REMOTE] = {ui.searchRemote, {ui.tableWidgetRemote, ui.copyToLocal, ui.refreshRemote}};
    // Left side first, then the right, each top to bottom.
    QList<QWidget *> order;
    for (const SideControls &controls : m_sides)
        order << controls.search << controls.others;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // Owned apart from the widgets and gone before them: their destruction
    // moves the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (const std::optional<pathType> side = sideHolding(now, m_sides))
            m_lastSide = *side;
    });
    retranslate();
}

void Keyboard::retranslate()
{
    // The texts keep the main window's translation context.
    m_find->setText(QCoreApplication::translate("Tunebridge", "查找(&F)"));
    m_refresh->setText(QCoreApplication::translate("Tunebridge", "刷新(&R)"));
}

void Keyboard::focusSearch()
{
    QLineEdit *box = m_sides.at(m_lastSide).search;
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}
