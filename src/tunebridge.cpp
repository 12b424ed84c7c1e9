#include "tunebridge.h"

#include "core/catalogue.h"
#include "core/comparison.h"
#include "core/copyengine.h"
#include "core/duplicates.h"
#include "core/filenames.h"
#include "core/folderscan.h"
#include "core/log.h"
#include "core/settingsfile.h"
#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "rowdata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelection>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QSettings>
#include <QSqlError>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {

// How often a long scan or copy lets the event loop paint.
constexpr qint64 paintIntervalMs = 100;

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// A tag of megabytes would make every repaint crawl: cells and tooltips show
// a bounded start of it; the catalogue keeps the value as read.
constexpr int cellTextLimit = 300;
constexpr int toolTipLimit = 2000;

QString capped(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    if (text.at(limit - 1).isHighSurrogate())
        --limit; // never split a character in two
    return text.left(limit) + QChar(0x2026);
}

// Cells show the catalogue; an edit would change nothing on disk.
constexpr Qt::ItemFlags cellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(capped(text, cellTextLimit));
    item->setFlags(cellFlags);
    if (text.size() > cellTextLimit)
        item->setToolTip(capped(text, toolTipLimit));
    return item;
}

// A year or track number; 0 means the tag had none and leaves the cell empty.
// Numbers are kept as numbers so that a header click sorts 2 before 10.
QTableWidgetItem *numberItem(const QVariant &value)
{
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    if (isNumber) {
        if (number == 0)
            return nullptr;
        auto *item = new QTableWidgetItem;
        item->setFlags(cellFlags);
        item->setData(Qt::DisplayRole, number);
        return item;
    }
    const QString text = value.toString();
    return text.isEmpty() ? nullptr : textItem(text);
}

// Cells are one line high; a cell whose text does not fit shows it whole
// (up to the cap) in its tooltip, without storing a tooltip per cell.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() && sizeHint(option, index).width() > view->visualRect(index).width()) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), view->visualRect(index));
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return false;
    }
};

// Dialogs without a parent would open wherever the window manager puts them;
// put them over the main window instead.
void centreOver(QWidget *window, const QWidget *mainWindow)
{
    window->ensurePolished();
    QRect frame = window->frameGeometry();
    frame.moveCenter(mainWindow->frameGeometry().center());
    window->move(frame.topLeft());
}

constexpr int recentLimit = 5;

QString recentKey(pathType side)
{
    return side == LOCAL ? QStringLiteral("recent/local") : QStringLiteral("recent/device");
}

// The rows with any cell selected, as sorted runs [first, last] that neither
// overlap nor touch: read from the selection's ranges, not from every
// selected cell (select-all of 100,000 rows is 600,000 of them).
QList<QPair<int, int>> selectedRowRuns(const QTableWidget *table)
{
    QList<QPair<int, int>> spans;
    const QItemSelection selection = table->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        spans.append({qMax(0, range.top()), qMin(range.bottom(), table->rowCount() - 1)});
    std::sort(spans.begin(), spans.end());
    QList<QPair<int, int>> runs;
    for (const auto &[top, bottom] : std::as_const(spans)) {
        if (top > bottom)
            continue;
        if (!runs.isEmpty() && top <= runs.last().second + 1)
            runs.last().second = qMax(runs.last().second, bottom);
        else
            runs.append({top, bottom});
    }
    return runs;
}

pathType otherSide(pathType side)
{
    return side == LOCAL ? REMOTE : LOCAL;
}

// The user's number format; the C locale of a bare environment groups no digits.
QLocale numberLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// Marks the title cell of a row whose song the other side lacks: a bar in a
// colour that reads on light and dark palettes alike, and a tooltip. Asks
// the window for every painted row, so a mark follows its row when the
// rows move.
class MissingMarkDelegate final : public CellDelegate
{
public:
    MissingMarkDelegate(const Tunebridge *window, pathType side, QObject *parent)
        : CellDelegate(parent)
        , m_window(window)
        , m_side(side)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!m_window->lacksOnOtherSide(m_side, index.row())) {
            CellDelegate::paint(painter, option, index);
            return;
        }
        // The cell's background under the bar, the bar, then the cell moved
        // right by the bar's width so the text stays whole.
        constexpr int barWidth = 5;
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        QStyle *style = panel.widget ? panel.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, panel.widget);
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), barWidth, option.rect.height()),
                          QColor(0xf3, 0x9c, 0x12));
        QStyleOptionViewItem rest = option;
        rest.rect.setLeft(option.rect.left() + barWidth + 1);
        CellDelegate::paint(painter, rest, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QString mark = event->type() == QEvent::ToolTip ? m_window->missingMark(m_side, index.row()) : QString();
        if (mark.isEmpty())
            return CellDelegate::helpEvent(event, view, option, index);
        QString own = index.data(Qt::ToolTipRole).toString();
        if (own.isEmpty() && sizeHint(option, index).width() > view->visualRect(index).width())
            own = index.data(Qt::DisplayRole).toString(); // cut off in the cell
        QToolTip::showText(event->globalPos(), own.isEmpty() ? mark : mark + QLatin1Char('\n') + own, view);
        return true;
    }

private:
    const Tunebridge *m_window;
    pathType m_side;
};

} // namespace

Tunebridge::Tunebridge(QWidget *parent)
    : QMainWindow(parent)
{
    currentSettings.ignoreLyric = false;
    currentSettings.sortBy = 1;
    currentSettings.language.clear();

    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));

    dbLocal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoLocal"));
    dbRemote = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoRemote"));
    queryLocal = QSqlQuery(dbLocal);
    queryRemote = QSqlQuery(dbRemote);

    setUpTables();
    setUpKeyboard();

    // Permanent, so that a passing message (after a copy) hides none of them.
    for (const char *name : {"folderInfoLocal", "folderInfoRemote", "selectionInfo"}) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(10, 0, 10, 0);
        ui.statusBar->addPermanentWidget(label);
    }
    selectionTimer.setSingleShot(true);
    selectionTimer.setInterval(150);
    connect(&selectionTimer, &QTimer::timeout, this, &Tunebridge::updateSelectionInfo);
    sizingTimer.setSingleShot(true);
    sizingTimer.setInterval(0);
    connect(&sizingTimer, &QTimer::timeout, this, &Tunebridge::sizeSelectionSlice);
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        table->setItemDelegateForColumn(0, new MissingMarkDelegate(this, side, table));
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, side] { selectionChanged(side); });
    }
    updateStatus();

    const SettingsFileRead read = readSettingsFile();
    if (read.status == SettingsFileRead::Ok) {
        settingsDoc = read.document;
        currentSettings = read.values;
        applyLanguage(currentSettings.language, true);
    } else {
        applyToolkitLanguage(true); // the source texts are Chinese
    }
}

Tunebridge::~Tunebridge()
{
    // The widgets' own destruction moves the focus; by then this is no
    // longer a Tunebridge.
    disconnect(focusTracking);
    if (dbLocal.isOpen())
        dbLocal.close();
    if (dbRemote.isOpen())
        dbRemote.close();
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&toolkitTranslator);
}

QString &Tunebridge::pathOf(pathType side)
{
    return side == LOCAL ? pathLocal : pathRemote;
}

QSqlDatabase &Tunebridge::databaseOf(pathType side)
{
    return side == LOCAL ? dbLocal : dbRemote;
}

QSqlQuery &Tunebridge::queryOf(pathType side)
{
    return side == LOCAL ? queryLocal : queryRemote;
}

QTableWidget *Tunebridge::tableOf(pathType side) const
{
    return side == LOCAL ? ui.tableWidgetLocal : ui.tableWidgetRemote;
}

QLineEdit *Tunebridge::searchBoxOf(pathType side) const
{
    return side == LOCAL ? ui.searchLocal : ui.searchRemote;
}

void Tunebridge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        retranslateExtras();
        setColumnWidths();
        updateStatus();
    }
    QMainWindow::changeEvent(event);
}

// Keeps one translator for the whole run, so every window and message box
// follows the chosen language, and switches it at once when it changes.
void Tunebridge::applyLanguage(const QString &language, bool atStartup)
{
    applyToolkitLanguage(language == QLatin1String("Chinese"));
    QCoreApplication::removeTranslator(&translator);
    const bool loaded = translator.load(translationResourceFor(language));
    languageShown = language == QLatin1String("Chinese") || !loaded ? QStringLiteral("Chinese")
                                                                    : QStringLiteral("English");
    if (atStartup)
        qDebug() << loaded;
    else if (!loaded)
        logLine(LogLevel::Warn) << "Translation not loaded for" << language;
    QCoreApplication::installTranslator(&translator);

    // The application delivers its own language-change events later; send
    // them now so the texts are right before this returns.
    QEvent change(QEvent::LanguageChange);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        QCoreApplication::sendEvent(window, &change); // the main window among them
}

// The file chooser and the standard buttons come from Qt; without its own
// translation they would stay English in a Chinese window.
void Tunebridge::applyToolkitLanguage(bool chinese)
{
    QCoreApplication::removeTranslator(&toolkitTranslator);
    if (chinese
        && toolkitTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTranslator);
}

void Tunebridge::setUpTables()
{
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab moves on to the next control; arrows move within the table.
        table->setTabKeyNavigation(false);
        table->setWordWrap(false);
        table->setTextElideMode(Qt::ElideRight);
        table->setItemDelegate(new CellDelegate(table));
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
        // A header click sorts the view (a second click reverses it) and does
        // not select the column. Each fill clears the indicator first: with
        // no sort column the rows stay in the statement's order.
        for (int column = 0; column < table->columnCount(); ++column) {
            if (QTableWidgetItem *caption = table->horizontalHeaderItem(column))
                caption->setData(Qt::InitialSortOrderRole, Qt::AscendingOrder); // first click: A to Z
        }
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        table->setSortingEnabled(true);
    }
    setColumnWidths();
}

// Title, artist and album share the width; year and track take what their
// caption and four digits need; genre a moderate fixed share.
void Tunebridge::setColumnWidths()
{
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        QHeaderView *header = table->horizontalHeader();
        const QFontMetrics metrics = table->fontMetrics();
        for (int column = 0; column < 3; ++column)
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        header->setSectionResizeMode(3, QHeaderView::Interactive);
        header->resizeSection(3, qMax(header->sectionSizeHint(3),
                                      metrics.horizontalAdvance(QStringLiteral("Alternative Rock"))));
        for (int column : {4, 5}) {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, qMax(header->sectionSizeHint(column),
                                               metrics.horizontalAdvance(QStringLiteral("0000")) + 16));
        }
    }
}

void Tunebridge::setUpKeyboard()
{
    ui.actionExit->setShortcuts(QKeySequence::Quit);
    QList<QKeySequence> preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (preferences.isEmpty()) // not every platform theme names one
        preferences = {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
    ui.actionSettings->setShortcuts(preferences);
    ui.actionLocal->setShortcuts(QKeySequence::Open);
    ui.actionRemote->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));

    actionFind = new QAction(this);
    actionFind->setObjectName(QStringLiteral("actionFind"));
    actionFind->setShortcuts(QKeySequence::Find);
    connect(actionFind, &QAction::triggered, this, &Tunebridge::focusSearch);
    actionRefresh = new QAction(this);
    actionRefresh->setObjectName(QStringLiteral("actionRefresh"));
    actionRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(actionRefresh, &QAction::triggered, this, [this] { refresh(focusedSide()); });
    ui.menu_3->addAction(actionFind);
    ui.menu_3->addAction(actionRefresh);

    recentMenu = new QMenu(ui.menu);
    recentMenu->setObjectName(QStringLiteral("menuRecent"));
    ui.menu->insertMenu(ui.actionSettings, recentMenu);
    connect(recentMenu, &QMenu::aboutToShow, this, &Tunebridge::fillRecentMenu);

    // Left side first, then the right, each top to bottom.
    const QList<QWidget *> order = {ui.searchLocal,  ui.tableWidgetLocal,  ui.copyToRemote, ui.refreshLocal,
                                    ui.searchRemote, ui.tableWidgetRemote, ui.copyToLocal,  ui.refreshRemote};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    focusTracking = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (pathType side : {LOCAL, REMOTE}) {
            for (QWidget *w : {static_cast<QWidget *>(searchBoxOf(side)), static_cast<QWidget *>(tableOf(side)),
                               static_cast<QWidget *>(side == LOCAL ? ui.copyToRemote : ui.copyToLocal),
                               static_cast<QWidget *>(side == LOCAL ? ui.refreshLocal : ui.refreshRemote)}) {
                if (now && (now == w || w->isAncestorOf(now)))
                    lastFocusedSide = side;
            }
        }
    });
    retranslateExtras();
    fillRecentMenu();
}

void Tunebridge::retranslateExtras()
{
    if (!actionFind)
        return;
    actionFind->setText(tr("查找(&F)"));
    actionRefresh->setText(tr("刷新(&R)"));
    recentMenu->setTitle(tr("最近的文件夹(&R)"));
    fillRecentMenu();
}

// The side of the control that has the focus, or the side last used.
pathType Tunebridge::focusedSide() const
{
    return lastFocusedSide;
}

void Tunebridge::focusSearch()
{
    QLineEdit *box = searchBoxOf(focusedSide());
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

QStringList Tunebridge::recentFolders(pathType side) const
{
    const QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    return store.value(recentKey(side)).toStringList().mid(0, recentLimit);
}

void Tunebridge::rememberFolder(pathType side, const QString &folder)
{
    QStringList folders = recentFolders(side);
    folders.removeAll(folder);
    folders.prepend(folder);
    QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    store.setValue(recentKey(side), folders.mid(0, recentLimit));
}

void Tunebridge::fillRecentMenu()
{
    if (!recentMenu)
        return;
    // Later, not now: this may run inside the triggered signal of one of them.
    const QList<QAction *> old = recentMenu->actions();
    for (QAction *action : old) {
        recentMenu->removeAction(action);
        action->deleteLater();
    }
    for (pathType side : {LOCAL, REMOTE}) {
        recentMenu->addSection(side == LOCAL ? tr("本地文件夹") : tr("设备文件夹"));
        const QStringList folders = recentFolders(side);
        if (folders.isEmpty())
            recentMenu->addAction(tr("（无）"))->setEnabled(false);
        for (const QString &folder : folders) {
            QString text = QDir::toNativeSeparators(folder);
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction *action = recentMenu->addAction(text);
            action->setData(folder);
            // A device that is not plugged in stays listed, greyed out.
            const bool present = QFileInfo(folder).isDir();
            action->setEnabled(present);
            action->setToolTip(present ? folder : tr("文件夹不存在：%1").arg(folder));
            connect(action, &QAction::triggered, this, [this, side, folder] { openRecent(side, folder); });
        }
    }
}

void Tunebridge::openRecent(pathType side, const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        QMessageBox::warning(this, tr("文件夹不存在"),
                             tr("文件夹 %1 不存在或当前无法访问（设备是否已连接？）。").arg(QDir::toNativeSeparators(folder)),
                             QMessageBox::Ok);
        return;
    }
    if (useFolder(side, folder))
        getMusic(side);
}

// One label per side: its songs, how many of them are shown, how many the
// other side lacks; the folder itself in the tooltip.
void Tunebridge::updateFolderInfo(pathType side)
{
    auto *label = findChild<QLabel *>(side == LOCAL ? QStringLiteral("folderInfoLocal")
                                                    : QStringLiteral("folderInfoRemote"));
    QLabel *heading = side == LOCAL ? ui.localText : ui.RemoteText;
    const QString &path = pathOf(side);
    if (path.isEmpty()) {
        const QString none = side == LOCAL ? tr("本地：未选择文件夹") : tr("设备：未选择文件夹");
        if (label) {
            label->setText(none);
            label->setToolTip(none);
        }
        heading->setToolTip(none);
        return;
    }
    const QLocale locale = numberLocale();
    const int shown = tableOf(side)->rowCount();
    const int total = qMax(keysOf(side).rows(), shown);
    const QString all = locale.toString(total);
    const QString part = locale.toString(shown);
    const QString missing = locale.toString(rowsMissingOnOtherSide(side));
    QString text;
    if (side == LOCAL) {
        if (!comparing())
            text = shown == total ? tr("本地：%1 首歌曲").arg(all) : tr("本地：显示 %1 首，共 %2 首歌曲").arg(part, all);
        else if (shown == total)
            text = tr("本地：%1 首歌曲，%2 首设备上没有").arg(all, missing);
        else
            text = tr("本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有").arg(part, all, missing);
    } else {
        if (!comparing())
            text = shown == total ? tr("设备：%1 首歌曲").arg(all) : tr("设备：显示 %1 首，共 %2 首歌曲").arg(part, all);
        else if (shown == total)
            text = tr("设备：%1 首歌曲，%2 首本地没有").arg(all, missing);
        else
            text = tr("设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有").arg(part, all, missing);
    }
    const QString folder = side == LOCAL ? tr("本地文件夹：%1").arg(QDir::toNativeSeparators(path))
                                         : tr("设备文件夹：%1").arg(QDir::toNativeSeparators(path));
    if (label) {
        label->setText(text);
        label->setToolTip(folder);
    }
    heading->setToolTip(folder);
}

void Tunebridge::showNoFolderError()
{
    QMessageBox::critical(this, tr("错误"), tr("请先选择路径！"), QMessageBox::Ok);
}

void Tunebridge::openFolder(pathType side)
{
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, side == LOCAL ? tr("选择本地文件夹") : tr("选择设备文件夹"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    useFolder(side, folder);
}

// Opens the folder's catalogue for the side; on failure the side keeps what
// it had and the user is told why.
bool Tunebridge::useFolder(pathType side, const QString &folder)
{
    const FolderId chosenId = folderIdentity(folder);
    QSqlDatabase &db = databaseOf(side);
    const QString previousName = db.databaseName();
    const bool wasOpen = db.isOpen();

    db.setDatabaseName(folder + QStringLiteral("/musicInfo.db"));
    // Another program's write usually ends within moments: wait for it
    // briefly before a scan calls the catalogue unreadable.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    bool opened = db.open();
    QString error = db.lastError().text();
    if (opened) {
        // SQLite opens lazily: read the schema so that a damaged file is
        // caught here, not halfway through a scan.
        QSqlQuery &query = queryOf(side);
        opened = query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!opened)
            error = query.lastError().text();
        query.finish();
    }
    if (!opened) {
        logLine(LogLevel::Warn) << "Error opening database:" << error.toUtf8();
        db.close();
        db.setDatabaseName(previousName);
        if (wasOpen)
            db.open();
        QMessageBox::critical(this, tr("无法打开音乐目录"),
                              tr("Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到："
                                 "该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。\n\n"
                                 "该文件夹未被选用。\n\n技术原因：%2")
                                  .arg(QDir::toNativeSeparators(folder), error),
                              QMessageBox::Ok);
        return false;
    }
    pathOf(side) = folder;
    (side == LOCAL ? folderIdLocal : folderIdRemote) = chosenId;
    rememberFolder(side, folder);
    return true;
}

void Tunebridge::on_actionLocal_triggered(bool)
{
    openFolder(LOCAL);
    if (!pathLocal.isEmpty())
        getMusic(LOCAL);
}

void Tunebridge::on_actionRemote_triggered(bool)
{
    openFolder(REMOTE);
    if (!pathRemote.isEmpty())
        getMusic(REMOTE);
}

void Tunebridge::showLoading()
{
    centreOver(&loadingPage, this);
    loadingPage.showPage();
}

void Tunebridge::stopLoading()
{
    loadingPage.stopPage();
}

void Tunebridge::getMusic(pathType side)
{
    logLine(LogLevel::Info) << "Scanning started";
    const std::clock_t start = std::clock();
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        return;
    }
    loadingPage.setMessage(side == LOCAL ? tr("正在扫描本地文件夹 %1，请稍候…") : tr("正在扫描设备文件夹 %1，请稍候…"),
                           QDir::toNativeSeparators(folder));
    // The busy window takes the focus; give it back afterwards, so that a
    // keyboard user carries on where they were.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    showLoading();
    QCoreApplication::processEvents();

    Catalogue catalogue(queryOf(side));
    QElapsedTimer sincePaint;
    sincePaint.start();
    // The bar repaints at once when its value changes: once per paint
    // interval, not per file, or painting costs more than the reads.
    const ScanOutcome outcome =
        scanFolder(catalogue, folder, databaseOf(side).databaseName(), [&](int done, int total) {
            if (done == 0 || done == total || sincePaint.elapsed() >= paintIntervalMs) {
                loadingPage.setProgress(done, total);
                QCoreApplication::processEvents();
                sincePaint.restart();
            }
            return !loadingPage.cancelRequested();
        });

    // A catalogue that could not be read was not changed: the table keeps
    // what it shows.
    if (outcome.catalogueError.isEmpty())
        showMusic(side);
    const std::clock_t end = std::clock();
    stopLoading();
    if (focused && focused->window() == this) {
        activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    logLine(LogLevel::Info) << "Scanning finished in" << double(end - start) / 1000000.0 << "seconds";

    if (!outcome.catalogueError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot read catalogue in" << folder << outcome.catalogueError;
        QMessageBox::critical(this, tr("无法读取音乐目录"),
                              tr("无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2\n\n音乐目录保持不变，请稍后刷新。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.catalogueError),
                              QMessageBox::Ok);
    } else if (!outcome.listingError.isEmpty()) {
        // An unreadable folder is not an empty one: its catalogue is kept.
        logLine(LogLevel::Warn) << "Cannot read folder" << folder << outcome.listingError;
        QMessageBox::critical(this, tr("无法读取文件夹"),
                              tr("无法读取文件夹 %1：%2\n\n音乐目录保持不变。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.listingError),
                              QMessageBox::Ok);
    } else if (!outcome.writeError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot update catalogue in" << folder << outcome.writeError;
        QMessageBox::warning(this, tr("无法更新音乐目录"),
                             tr("Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入："
                                "该文件夹或文件是只读的，或者您没有写入权限。\n\n"
                                "表格显示的是音乐目录原有的内容，可能缺少新的歌曲。\n\n技术原因：%2")
                                 .arg(QDir::toNativeSeparators(folder), outcome.writeError),
                             QMessageBox::Ok);
    }
}

void Tunebridge::fillRows(QTableWidget *table, QSqlQuery &query, SongKeys *keys)
{
    const int rows = table->rowCount();
    const pathType side = table == ui.tableWidgetLocal ? LOCAL : REMOTE;
    const SongKeys *other = showsOnlyMissing(side) ? &keysOf(otherSide(side)) : nullptr;
    QFont untaggedFont = table->font();
    untaggedFont.setItalic(true);
    int r = 0;
    while (r < rows && query.next()) {
        const QString title = query.value(0).toString();
        const QString artist = query.value(1).toString();
        if (keys)
            keys->addRow(title, artist);
        if (other) {
            const quint64 key = songKey(title, artist);
            if (key == 0 || other->contains(key))
                continue;
        }
        const QString fileName = query.value(6).toString();
        QTableWidgetItem *titleItem = nullptr;
        if (title.isEmpty() && artist.isEmpty()) {
            // Without tags a blank row would say nothing: show the file.
            const QString shown = displayFileName(fileName);
            titleItem = new QTableWidgetItem(capped(shown, cellTextLimit));
            titleItem->setFlags(cellFlags);
            titleItem->setFont(untaggedFont);
            titleItem->setToolTip(tr("这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1")
                                      .arg(capped(shown, toolTipLimit)));
        } else {
            titleItem = textItem(title);
        }
        titleItem->setData(RowData::Title, title);
        titleItem->setData(RowData::Artist, artist);
        titleItem->setData(RowData::FileName, fileName);
        table->setItem(r, 0, titleItem);
        for (int k = 1; k < 4; ++k) {
            const QString text = query.value(k).toString();
            if (!text.isEmpty())
                table->setItem(r, k, textItem(text));
        }
        for (int k = 4; k < 6; ++k) {
            if (QTableWidgetItem *item = numberItem(query.value(k)))
                table->setItem(r, k, item);
        }
        ++r;
    }
    query.finish();
    if (keys)
        keys->finish();
    if (other)
        table->setRowCount(r); // the rows the other side has were skipped
}

// The side's whole catalogue, or the rows matching filter, in the order of
// the sort setting.
void Tunebridge::fillTable(pathType side, const QString &filter, SongKeys *keys)
{
    QSqlQuery &query = queryOf(side);
    Catalogue catalogue(query);
    const int n = filter.isEmpty() ? catalogue.count() : catalogue.countMatching(filter);

    QTableWidget *table = tableOf(side);
    table->setUpdatesEnabled(false);
    // Rows must land where the statement puts them: a header sort of the
    // earlier rows is cleared (on an empty table, so nothing is re-sorted),
    // and with no sort column the fill below places each row as it comes.
    table->clearContents();
    QHeaderView *header = table->horizontalHeader();
    if (header->sortIndicatorSection() != -1) {
        table->setRowCount(0);
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    table->setRowCount(n);
    if (filter.isEmpty())
        catalogue.selectAllSorted(currentSettings.sortBy);
    else
        catalogue.selectMatching(filter, currentSettings.sortBy);
    fillRows(table, query, filter.isEmpty() ? keys : nullptr);
    table->setUpdatesEnabled(true);
}

// The search box keeps filtering after every rescan, so that the table
// always shows what the box says.
void Tunebridge::showMusic(pathType side)
{
    // A fill of the whole catalogue reads every row: the keys come along
    // instead of a second pass over the catalogue.
    SongKeys keys;
    const bool whole = searchBoxOf(side)->text().isEmpty();
    fillTable(side, searchBoxOf(side)->text(), &keys);
    updateComparison(side, whole ? &keys : nullptr);
}

void Tunebridge::searchMusic(pathType side, QString text)
{
    if (text.isEmpty()) {
        refresh(side);
        return;
    }
    fillTable(side, text);
    updateStatus();
}

void Tunebridge::refresh(pathType side)
{
    if (pathOf(side).isEmpty()) {
        statusBar()->showMessage(side == LOCAL ? tr("无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。")
                                               : tr("无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。"),
                                 10000);
    }
    getMusic(side);
}

void Tunebridge::on_refreshLocal_clicked()
{
    refresh(LOCAL);
}

void Tunebridge::on_refreshRemote_clicked()
{
    refresh(REMOTE);
}

void Tunebridge::on_searchLocal_returnPressed()
{
    searchMusic(LOCAL, ui.searchLocal->text());
}

void Tunebridge::on_searchRemote_returnPressed()
{
    searchMusic(REMOTE, ui.searchRemote->text());
}

QList<QString> Tunebridge::getSelectedMusic(pathType side)
{
    QTableWidget *table = tableOf(side);
    const int rows = table->rowCount();
    if (rows == 0)
        return {};
    // A row counts when any of its cells is selected.
    QList<QPair<QString, QString>> pairs;
    QStringList ownFiles;
    for (const auto &[first, last] : selectedRowRuns(table)) {
        for (int row = first; row <= last; ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            if (!item)
                continue;
            const QString title = item->data(RowData::Title).toString();
            const QString artist = item->data(RowData::Artist).toString();
            // A song without tags is its own file: the empty pair would match
            // every untagged file of the folder.
            if (title.isEmpty() && artist.isEmpty())
                ownFiles.append(item->data(RowData::FileName).toString());
            else
                pairs.append({title, artist});
        }
    }
    QStringList names;
    if (!pairs.isEmpty())
        names = Catalogue(queryOf(side)).fileNamesForPairs(pairs);
    names += ownFiles;
    return names;
}

FolderId Tunebridge::folderIdFor(const QString &folder) const
{
    return folder == pathLocal ? folderIdLocal : folder == pathRemote ? folderIdRemote : FolderId();
}

int Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    if (sourceFolder.isEmpty() || names.isEmpty() || targetFolder.isEmpty())
        return 0;

    // One progress window for looking at the songs (tag reads, slow on a
    // device) and for copying them.
    QProgressDialog progress(tr("正在检查要复制的歌曲…"), tr("取消"), 0, int(names.size()));
    progress.setWindowTitle(tr("复制"));
    progress.setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QElapsedTimer sincePaint;
    sincePaint.start();
    auto paintNow = [&](int done, int total) {
        return done == 0 || done == total || sincePaint.elapsed() >= paintIntervalMs;
    };

    CopyRequest request;
    request.sourceFolder = sourceFolder;
    request.names = names;
    request.targetFolder = targetFolder;
    request.ignoreLyric = currentSettings.ignoreLyric;
    request.sourceId = folderIdFor(sourceFolder);
    request.targetId = folderIdFor(targetFolder);
    request.toDevice = targetFolder == pathRemote;
    // Tag reads run on helper threads and this polls several times a
    // second, so Cancel answers even while one file takes TagLib seconds.
    const CopyPlan plan = planCopy(request, [&](int done, int total) {
            if (paintNow(done, total)) {
                progress.setValue(done);
                QCoreApplication::processEvents();
                sincePaint.restart();
            }
            return !progress.wasCanceled();
        });
    progress.reset();
    if (plan.cancelled) {
        // Nothing was written; the report says so like any other cancel.
        CopyOutcome none;
        none.cancelled = true;
        none.notReached = int(names.size());
        showCopyReport(copyReportText(none));
        return 0;
    }

    const qint64 available = freeSpaceFor(targetFolder);
    if (plan.bytesNeeded > 0 && available >= 0 && plan.bytesNeeded > available) {
        const auto answer = QMessageBox::warning(
            nullptr, tr("空间不足"),
            tr("要复制的文件需要 %1 MB，目标位置只有 %2 MB 可用空间。\n仍然开始复制吗？")
                .arg(megabytes(plan.bytesNeeded), megabytes(available)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return 0;
    }

    progress.setRange(0, int(plan.items.size()));
    sincePaint.restart();
    const CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &name) {
        if (paintNow(done, total)) {
            if (done < total)
                progress.setLabelText(tr("正在复制 %1（%2 / %3）").arg(name).arg(done + 1).arg(total));
            progress.setValue(done);
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
        return !progress.wasCanceled();
    });
    progress.close();

    showCopyReport(copyReportText(outcome));
    return outcome.copied;
}

void Tunebridge::showCopyReport(const QString &report) const
{
    if (report.isEmpty())
        return;
    auto *window = new CopyResult(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose); // also when closed by its title bar
    window->setText(report);
    centreOver(window, this);
    window->exec();
}

// Both copy buttons: the selection of one side into the other side's folder.
void Tunebridge::copySelection(pathType from)
{
    const pathType to = from == LOCAL ? REMOTE : LOCAL;
    if (pathOf(from).isEmpty()) {
        showNoFolderError();
        return;
    }
    if (pathOf(to).isEmpty()) {
        QMessageBox::critical(this, tr("错误"),
                              to == REMOTE ? tr("请先选择设备文件夹，再复制到设备。")
                                           : tr("请先选择本地文件夹，再复制到本地。"),
                              QMessageBox::Ok);
        return;
    }
    const QList<QString> names = getSelectedMusic(from);
    if (names.isEmpty()) {
        // Nothing to copy and nothing changed on the other side: no rescan.
        statusBar()->showMessage(tr("没有选中要复制的歌曲。"));
        return;
    }
    const int copied = copyMusic(pathOf(from), names, pathOf(to));
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    if (folderIdentity(pathOf(to)) == (to == LOCAL ? folderIdLocal : folderIdRemote))
        getMusic(to);
    statusBar()->showMessage(tr("已复制 %1 首歌曲，%2 首未复制。").arg(copied).arg(names.size() - copied));
}

void Tunebridge::on_copyToRemote_clicked()
{
    copySelection(LOCAL);
}

void Tunebridge::on_copyToLocal_clicked()
{
    copySelection(REMOTE);
}

QList<QString> Tunebridge::getDuplicatedMusic(pathType side)
{
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        showNoFolderError();
        return {};
    }
    ShowDupe window(nullptr);
    const QStringList found = duplicateFileNames(Catalogue(queryOf(side)).rowsForDuplicates());
    for (const QString &name : found)
        logLine(LogLevel::Info) << "Found duplicated music named" << name << "at" << folder;
    for (const QString &name : found)
        window.add(name);
    centreOver(&window, this);
    window.exec();
    return found;
}

void Tunebridge::on_actionDupeLocal_triggered(bool)
{
    getDuplicatedMusic(LOCAL);
}

void Tunebridge::on_actionDupeRemote_triggered(bool)
{
    getDuplicatedMusic(REMOTE);
}

void Tunebridge::on_actionSettings_triggered(bool)
{
    showSettings();
}

void Tunebridge::showSettings()
{
    // A second window could later undo what the first one saved.
    if (settingsWindow) {
        settingsWindow->show();
        settingsWindow->raise();
        settingsWindow->activateWindow();
        return;
    }
    auto *window = new Settings(nullptr);
    // Cancel and the title bar only close the window; release it then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showLanguage(languageShown);
    connect(window, SIGNAL(confirmPressed(Settings::set)), this, SLOT(saveSettings(Settings::set)));
    centreOver(window, this);
    settingsWindow = window;
    window->show();
}

QString Tunebridge::getLanguage() const
{
    return currentSettings.language;
}

void Tunebridge::saveSettings(Settings::set settings)
{
    const int previousSortBy = currentSettings.sortBy;
    currentSettings.ignoreLyric = settings.ignoreLyric;
    currentSettings.sortBy = settings.sortBy;

    if (previousSortBy != settings.sortBy) {
        getMusic(LOCAL);
        getMusic(REMOTE);
    }
    if (settings.language != currentSettings.language) {
        logLine(LogLevel::Info) << "Language changed to" << settings.language;
        currentSettings.language = settings.language;
        applyLanguage(settings.language, false);
    }
    logLine(LogLevel::Info) << "IgnoreLyric:" << settings.ignoreLyric;
    logLine(LogLevel::Info) << "SortBy:" << settings.sortBy;

    settingsDoc.setObject(QJsonDocument::fromJson(settingsJson(settings)).object());
    QString error;
    if (!writeSettingsFile(QString::fromLatin1(settingsFileName()), settings, &error)) {
        logLine(LogLevel::Warn) << "Error opening settings file";
        QMessageBox::critical(this, tr("无法保存设置"),
                              tr("无法写入设置文件 %1：%2\n\n新的设置在本次运行中仍然有效，原来的文件保持不变。")
                                  .arg(QFileInfo(QString::fromLatin1(settingsFileName())).absoluteFilePath(),
                                       error),
                              QMessageBox::Ok);
    }
}

void Tunebridge::on_actionAbout_triggered(bool)
{
    AboutPage about(nullptr);
    centreOver(&about, this);
    about.exec();
}

void Tunebridge::on_actionExit_triggered(bool)
{
    std::exit(0);
}

SongKeys &Tunebridge::keysOf(pathType side)
{
    return side == LOCAL ? keysLocal : keysRemote;
}

const SongKeys &Tunebridge::keysOf(pathType side) const
{
    return side == LOCAL ? keysLocal : keysRemote;
}

bool Tunebridge::comparing() const
{
    return !pathLocal.isEmpty() && !pathRemote.isEmpty();
}

bool Tunebridge::showsOnlyMissing(pathType side) const
{
    return comparing() && (side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote)->isChecked();
}

bool Tunebridge::lacksOnOtherSide(pathType side, int row) const
{
    if (!comparing())
        return false;
    const QTableWidgetItem *item = tableOf(side)->item(row, 0);
    if (!item)
        return false;
    const quint64 key = songKey(item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
    return key != 0 && !keysOf(otherSide(side)).contains(key);
}

QString Tunebridge::missingMark(pathType side, int row) const
{
    if (!lacksOnOtherSide(side, row))
        return {};
    return side == LOCAL ? tr("设备上没有") : tr("本地没有");
}

int Tunebridge::rowsMissingOnOtherSide(pathType side) const
{
    return side == LOCAL ? missingLocal : missingRemote;
}

void Tunebridge::updateComparison(pathType side, SongKeys *keys)
{
    SongKeys fresh;
    if (keys && !pathOf(side).isEmpty())
        fresh = std::move(*keys);
    else if (!pathOf(side).isEmpty())
        fresh.load(queryOf(side));
    const bool changed = fresh != keysOf(side);
    keysOf(side) = std::move(fresh);
    // One folder on both sides is one catalogue: the side not scanned now
    // would otherwise compare against its older reading.
    const pathType other = otherSide(side);
    const QString folder = QFileInfo(pathOf(side)).canonicalFilePath();
    if (!folder.isEmpty() && folder == QFileInfo(pathOf(other)).canonicalFilePath())
        keysOf(other) = keysOf(side);

    missingLocal = comparing() ? keysLocal.rowsMissingFrom(keysRemote) : 0;
    missingRemote = comparing() ? keysRemote.rowsMissingFrom(keysLocal) : 0;
    ui.tableWidgetLocal->viewport()->update();
    ui.tableWidgetRemote->viewport()->update();
    if (changed && showsOnlyMissing(other))
        refillShown(other); // its filter was built on this side's earlier songs
    updateStatus();
}

void Tunebridge::updateStatus()
{
    updateFolderInfo(LOCAL);
    updateFolderInfo(REMOTE);
    selectionTimer.start();
}

// Shows the side again as the user asked for it: the search text, if any,
// else the whole catalogue; neither scans the folder.
void Tunebridge::refillShown(pathType side)
{
    if (pathOf(side).isEmpty()) {
        updateStatus();
        return;
    }
    fillTable(side, searchBoxOf(side)->text());
    updateStatus();
}

void Tunebridge::on_missingOnlyLocal_toggled(bool)
{
    refillShown(LOCAL);
}

void Tunebridge::on_missingOnlyRemote_toggled(bool)
{
    refillShown(REMOTE);
}

void Tunebridge::on_actionSelectMissingLocal_triggered(bool)
{
    selectMissing(LOCAL);
}

void Tunebridge::on_actionSelectMissingRemote_triggered(bool)
{
    selectMissing(REMOTE);
}

void Tunebridge::selectMissing(pathType side)
{
    if (!comparing()) {
        showNoFolderError();
        return;
    }
    QTableWidget *table = tableOf(side);
    QAbstractItemModel *model = table->model();
    const int rows = table->rowCount();
    const int lastColumn = table->columnCount() - 1;
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row <= rows; ++row) {
        const bool missing = row < rows && lacksOnOtherSide(side, row);
        if (missing && first < 0) {
            first = row;
        } else if (!missing && first >= 0) {
            selection.append(QItemSelectionRange(model->index(first, 0), model->index(row - 1, lastColumn)));
            first = -1;
        }
    }
    QItemSelectionModel *selectionModel = table->selectionModel();
    // Replacing one selection of many ranges by another compares every
    // range with every other; from an empty selection it is one pass. The
    // view, while not updating, skips the region of every range (slow for
    // thousands of them) and repaints once instead. The ranges already span
    // every column: the Rows flag would merge each one into all before it.
    table->setUpdatesEnabled(false);
    if (selectionModel->hasSelection())
        selectionModel->clearSelection();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    table->setUpdatesEnabled(true);
    if (selection.isEmpty())
        statusBar()->showMessage(side == LOCAL ? tr("设备上已有本地列出的全部歌曲") : tr("本地已有设备上列出的全部歌曲"),
                                 10000);
}

void Tunebridge::selectionChanged(pathType side)
{
    selectionSide = side;
    sizingTimer.stop(); // its rows are no longer the selection
    selectionTimer.start();
}

// The selection's songs (rows), the size of their files and the room left
// where a copy of them would go. The files are sized a slice per turn of
// the event loop, so that select-all of a large table keeps the window live.
void Tunebridge::updateSelectionInfo()
{
    auto *label = findChild<QLabel *>(QStringLiteral("selectionInfo"));
    if (!label)
        return;
    sizingTimer.stop();
    pathType side = selectionSide;
    if (!tableOf(side)->selectionModel()->hasSelection())
        side = otherSide(side);
    QItemSelectionModel *selectionModel = tableOf(side)->selectionModel();
    if (!selectionModel->hasSelection()) {
        label->clear();
        return;
    }
    // A row counts once, whichever of its cells are selected.
    sizing = SelectionSizing();
    sizing.side = side;
    sizing.rows = selectedRowRuns(tableOf(side));
    if (sizing.rows.isEmpty()) {
        label->clear();
        return;
    }
    for (const auto &[top, bottom] : std::as_const(sizing.rows))
        sizing.songs += bottom - top + 1;
    sizing.row = sizing.rows.first().first;
    label->setText(tr("已选 %1 首，正在计算大小…").arg(numberLocale().toString(sizing.songs)));
    sizeSelectionSlice();
}

void Tunebridge::sizeSelectionSlice()
{
    constexpr int rowsPerSlice = 5000;
    const QTableWidget *table = tableOf(sizing.side);
    const QString &folder = pathOf(sizing.side);
    for (int done = 0; done < rowsPerSlice && sizing.span < sizing.rows.size(); ++done) {
        const QTableWidgetItem *item = table->item(sizing.row, 0);
        struct stat info {};
        if (item && !folder.isEmpty()
            && ::stat(filePathBytes(folder, item->data(RowData::FileName).toString()).constData(), &info) == 0)
            sizing.bytes += info.st_size;
        if (++sizing.row > sizing.rows.at(sizing.span).second && ++sizing.span < sizing.rows.size())
            sizing.row = sizing.rows.at(sizing.span).first;
    }
    if (sizing.span < sizing.rows.size()) {
        sizingTimer.start();
        return;
    }
    auto *label = findChild<QLabel *>(QStringLiteral("selectionInfo"));
    const pathType side = sizing.side;
    const qint64 songs = sizing.songs;
    const qint64 bytes = sizing.bytes;
    const QLocale locale = numberLocale();
    const QString count = locale.toString(songs);
    const QString size = locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    const qint64 free = freeSpaceFor(pathOf(otherSide(side)));
    if (free < 0) {
        label->setText(tr("已选 %1 首，%2").arg(count, size));
        return;
    }
    const QString room = locale.formattedDataSize(free, 1, QLocale::DataSizeTraditionalFormat);
    label->setText(side == LOCAL ? tr("已选 %1 首，%2；设备剩余 %3").arg(count, size, room)
                                 : tr("已选 %1 首，%2；本地剩余 %3").arg(count, size, room));
}
