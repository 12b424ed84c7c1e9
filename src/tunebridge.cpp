#include "tunebridge.h"

#include "catalogue/catalogue.h"
#include "copy/copyengine.h"
#include "scan/filerecords.h"
#include "scan/folderscan.h"
#include "base/log.h"
#include "base/settingsfile.h"
#include "songs/songremoval.h"
#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "catalogue/cataloguesession.h"
#include "window/columnwidths.h"
#include "window/copywording.h"
#include "window/devicemessages.h"
#include "window/folderheading.h"
#include "window/keyboard.h"
#include "window/lastfolders.h"
#include "window/missingmarkdelegate.h"
#include "window/placement.h"
#include "window/preferences.h"
#include "window/problemmessages.h"
#include "window/recentfolders.h"
#include "window/recentfoldersmenu.h"
#include "window/rowruns.h"
#include "window/scanprogress.h"
#include "window/searchastyping.h"
#include "window/selectedsongs.h"
#include "window/selectioninfo.h"
#include "window/songcell.h"
#include "window/songtable.h"
#include "window/statuslabels.h"
#include "window/statusmessages.h"
#include "window/statustexts.h"
#include "window/tablefill.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QJsonObject>
#include <QTableWidget>
#include <array>
#include <ctime>

// The loading page as a side's scan uses it: over this window, painted
// before the scan starts.
class Tunebridge::Busy final : public BusyWindow
{
public:
    explicit Busy(Tunebridge &window)
        : m_window(window)
    {
    }

    void begin(const QString &text, const QString &folder) override
    {
        m_window.loadingPage.setMessage(text, folder);
        m_window.showLoading();
        QCoreApplication::processEvents();
    }
    void setProgress(int done, int total) override { m_window.loadingPage.setProgress(done, total); }
    bool cancelRequested() const override { return m_window.loadingPage.cancelRequested(); }
    void end() override { m_window.stopLoading(); }

private:
    Tunebridge &m_window;
};

Tunebridge::Tunebridge(QWidget *parent)
    : QMainWindow(parent)
    , busy(std::make_unique<Busy>(*this))
{
    currentSettings.ignoreLyric = false;
    currentSettings.sortBy = 1;
    currentSettings.language.clear();

    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    placeOnScreen(this); // the form's size where the screen has room, less where it has not

    dbLocal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoLocal"));
    dbRemote = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoRemote"));
    queryLocal = QSqlQuery(dbLocal);
    queryRemote = QSqlQuery(dbRemote);

    for (pathType side : {LOCAL, REMOTE}) {
        SongTable::setUp(tableOf(side));
        new ColumnWidths(tableOf(side), side);
    }
    keyboard = std::make_unique<Keyboard>(ui, this);
    connect(keyboard.get(), &Keyboard::refreshRequested, this, &Tunebridge::refresh);
    connect(keyboard.get(), &Keyboard::copyRequested, this, &Tunebridge::copySelection);
    recentMenu = new RecentFoldersMenu(ui.menu);
    ui.menu->insertMenu(ui.actionSettings, recentMenu);
    connect(recentMenu, &RecentFoldersMenu::folderChosen, this, &Tunebridge::openRecent);
    retranslateExtras();

    statusLabels = std::make_unique<StatusLabels>(ui.statusBar, this);
    messages = std::make_unique<StatusMessages>(ui.statusBar);
    // Under each heading's row, in the grid's free row above the tables.
    headings.at(LOCAL) = std::make_unique<FolderHeading>(LOCAL, ui.localText, ui.gridLayout, 1, 0);
    headings.at(REMOTE) = std::make_unique<FolderHeading>(REMOTE, ui.RemoteText, ui.gridLayout, 1, 2);
    // The side find and refresh act on, marked in its heading.
    const auto markSide = [this](pathType active) {
        for (pathType side : {LOCAL, REMOTE})
            headings.at(side)->setActive(side == active);
    };
    connect(keyboard.get(), &Keyboard::sideChanged, this, markSide);
    markSide(keyboard->focusedSide());
    searchTyping = new SearchAsTyping(std::array<QLineEdit *, 2>{ui.searchLocal, ui.searchRemote}, this);
    connect(searchTyping, &SearchAsTyping::filterRequested, this, &Tunebridge::filterAsTyped);
    selectionInfo = std::make_unique<SelectionInfo>(statusLabels->selection(),
                                                    std::array<QTableWidget *, 2>{tableOf(LOCAL), tableOf(REMOTE)},
                                                    [this](pathType side) {
                                                        // No room is known for a device that is not there: its
                                                        // path now leads to the computer's own disk.
                                                        return folderOf(side).connected ? pathOf(side) : QString();
                                                    });
    // The selection is sized by the copy's own rule, with what the scan read.
    selectionInfo->setLyrics([this] { return !currentSettings.ignoreLyric; },
                             [this](pathType side) {
                                 return pathOf(side).isEmpty() ? KnownLyrics() : folderOf(side).knownLyrics();
                             });
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        table->setItemDelegateForColumn(
            0, new MissingMarkDelegate([this, side](int row) { return lacksOnOtherSide(side, row); },
                                       [this, side](int row) { return missingMark(side, row); }, table));
    }
    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(side);
        // Del acts on the table that has the focus; the same action is in
        // the rows' context menu.
        auto *remove = new QAction(table);
        remove->setObjectName(side == LOCAL ? QStringLiteral("actionDeleteLocal") : QStringLiteral("actionDeleteRemote"));
        remove->setShortcut(QKeySequence::Delete);
        remove->setShortcutContext(Qt::WidgetShortcut);
        connect(remove, &QAction::triggered, this, [this, side] { deleteSelection(side); });
        table->addAction(remove);
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(table, &QWidget::customContextMenuRequested, this,
                [this, side](const QPoint &at) { showRowMenu(side, at); });
    }
    retranslateExtras();
    updateStatus();

    const SettingsFileRead read = readSettingsFile();
    if (read.status == SettingsFileRead::Ok) {
        settingsDoc = read.document;
        currentSettings = read.values;
    }
    // With no language chosen, the desktop's; a file's choice is logged.
    language.apply(languageToShow(currentSettings.language), read.status == SettingsFileRead::Ok);
}

Tunebridge::~Tunebridge()
{
    if (dbLocal.isOpen())
        dbLocal.close();
    if (dbRemote.isOpen())
        dbRemote.close();
}

void Tunebridge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // A header sort follows the new language's order at once.
        if (SongCell::setSortLanguage(language.locale())) {
            for (pathType side : {LOCAL, REMOTE})
                SongTable::sortAgain(tableOf(side));
        }
        ui.retranslateUi(this);
        retranslateExtras();
        if (messages)
            messages->retranslate();
        updateStatus();
    }
    QMainWindow::changeEvent(event);
}

void Tunebridge::retranslateExtras()
{
    if (keyboard)
        keyboard->retranslate();
    if (recentMenu)
        recentMenu->retranslate();
    for (pathType side : {LOCAL, REMOTE}) {
        if (auto *remove = tableOf(side)->findChild<QAction *>(side == LOCAL ? QStringLiteral("actionDeleteLocal")
                                                                             : QStringLiteral("actionDeleteRemote")))
            remove->setText(tr("删除选中的歌曲"));
    }
}

void Tunebridge::scanEnded(pathType side, const ScanOutcome &outcome)
{
    // A scan that failed says so in a message and leaves the list as it was.
    if (outcome.cancelled)
        incomplete.at(side) = true;
    else if (outcome.listingError.isEmpty() && outcome.catalogueError.isEmpty())
        incomplete.at(side) = false;
    updateStatus();
}

void Tunebridge::filterAsTyped(pathType side)
{
    // A first letter often matches every row: the table shows them already.
    const QString typed = searchBoxOf(side)->text();
    const std::optional<QString> &shown = filterShown.at(side);
    if (!pathOf(side).isEmpty() && shown && TableFill::narrows(*shown, typed)
        && Catalogue(queryOf(side)).countMatching(typed) == tableOf(side)->rowCount()) {
        filterShown.at(side) = typed;
        updateStatus();
        return;
    }
    refillShown(side);
}

void Tunebridge::showMessage(std::function<QString()> wording)
{
    if (messages)
        messages->show(std::move(wording));
}

void Tunebridge::updateNotices()
{
    if (!messages)
        return;
    QList<StatusMessages::Wording> notices;
    for (pathType side : {LOCAL, REMOTE}) {
        if (!pathOf(side).isEmpty() && incomplete.at(side))
            notices << [side] { return StatusTexts::incompleteNotice(side); };
    }
    const QString local = QFileInfo(pathLocal).canonicalFilePath();
    if (!local.isEmpty() && local == QFileInfo(pathRemote).canonicalFilePath())
        notices << [] { return StatusTexts::sameFolderNotice(); };
    messages->setNotices(notices);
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
    scanSide(side, std::nullopt);
}

// The whole folder, or only the named files (just copied in): the rest of
// the folder is then neither looked at nor changed in the catalogue.
void Tunebridge::scanSide(pathType side, const std::optional<QStringList> &onlyNames)
{
    logLine(LogLevel::Info) << "Scanning started";
    const std::clock_t start = std::clock();
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        return;
    }
    if (!ensureConnected(side))
        return;
    SideFolder &place = folderOf(side);
    // The busy window takes the focus; give it back afterwards, so that a
    // keyboard user carries on where they were.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    busy->begin(side == LOCAL ? tr("正在扫描本地文件夹 %1，请稍候…") : tr("正在扫描设备文件夹 %1，请稍候…"),
                QDir::toNativeSeparators(folder));

    // A copy killed while writing straight under songs' names (phones) left
    // them journalled: whole ones stay, short ones go, before they are read.
    const QStringList repaired = interruptedWriteLines(finishInterruptedWrites(folder, place.identity));

    ScanOptions options;
    options.caseInsensitive = place.kind.caseInsensitive;
    options.includeSubfolders = includeSubfolders();
    options.recordsFile = FileRecords::pathFor(place.identity.key());
    options.onlyNames = onlyNames;
    // A catalogue copied in from the device is another file: whatever its
    // change counter says, the table was not filled from it.
    const bool importedAnew = place.home.bringIn().outcome == BringInResult::Imported;
    ScanOutcome outcome;
    CatalogueCheck refused;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), place.home.databaseFile());
        if (!session.isOpen()) {
            outcome.catalogueError = session.error(); // locked by another program, damaged
        } else if (!session.check().ok()) {
            refused = session.check();
        } else {
            const bool tableCurrent = !importedAnew && place.tableCurrent
                                      && place.shownFilter == searchBoxOf(side)->text()
                                      && catalogueChangeCounter(place.home.databaseFile()) == place.filledCounter;
            outcome = scanShowingProgress(*busy, queryOf(side), folder, place.home.databaseFile(), options);
            if (!onlyNames)
                place.scanComplete = !outcome.cancelled;
            // A catalogue that could not be read was not changed: the table
            // keeps what it shows. One that nobody changed since the table
            // was filled needs no refill, and a few changes are followed
            // row by row.
            const quint32 counter = catalogueChangeCounter(place.home.databaseFile());
            if (outcome.catalogueError.isEmpty() && tableCurrent && outcome.changed() && outcome.unwritten.isEmpty()
                && !outcome.othersWrote && followChanges(side, outcome.changes)) {
                // shown row by row
            } else if (outcome.catalogueError.isEmpty()
                       && (outcome.changed() || !tableCurrent || counter != place.filledCounter)) {
                showMusic(side);
                if (!outcome.unwritten.isEmpty()) {
                    // Read but not written: shown all the same, so the table
                    // never holds fewer songs than the folder.
                    TableFill::appendRows(tableOf(side), outcome.unwritten.added);
                    place.tableCurrent = false;
                    updateComparison(side);
                }
            }
        }
    }
    const WriteBackResult written = place.home.writeBack();
    if (refused.ok())
        scanEnded(side, outcome);
    const std::clock_t end = std::clock();
    busy->end();
    if (focused && focused->window() == this) {
        activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    logLine(LogLevel::Info) << "Scanning finished in" << double(end - start) / 1000000.0 << "seconds";

    if (!repaired.isEmpty())
        DeviceMessages::interruptedCopiesFinished(this, folder, repaired);
    if (!refused.ok()) {
        DeviceMessages::catalogueRefused(this, folder, refused);
    } else if (outcome.writeFailure != WriteFailure::None) {
        DeviceMessages::catalogueNotUpdated(this, folder, DeviceMessages::writeFailureText(outcome.writeFailure),
                                            outcome.writeError);
    } else if (!written.ok()) {
        DeviceMessages::catalogueNotUpdated(this, folder, DeviceMessages::writeBackFailureText(written.failure),
                                            written.detail);
    } else {
        ProblemMessages::scanProblem(this, folder, outcome);
    }
}

// A scan's few changes into a table showing the whole catalogue, without
// a refill; false when the table has to be filled again instead.
bool Tunebridge::followChanges(pathType side, const ScanChanges &changes)
{
    if (!searchBoxOf(side)->text().isEmpty() || showsOnlyMissing(side))
        return false;
    Catalogue catalogue(queryOf(side));
    if (!catalogue.holdsOnlyTexts(currentSettings.sortBy)
        || !TableFill::applyChanges(tableOf(side), changes, currentSettings.sortBy))
        return false;
    const int rows = catalogue.count();
    if (tableOf(side)->rowCount() != rows)
        return false;
    SideFolder &place = folderOf(side);
    place.tableCurrent = true;
    place.filledCounter = catalogueChangeCounter(place.home.databaseFile());
    if (changes.removed.isEmpty() && changes.updated.isEmpty()
        && compared.keys(side).rows() + changes.added.size() == rows) {
        // Only new rows (a copy's): their songs join the side's keys.
        SongKeys keys = compared.keys(side);
        SongKeys added;
        for (const CatalogueRow &row : changes.added)
            added.addRow(row.tags.title, row.tags.artist);
        added.finish();
        keys.add(added);
        updateComparison(side, &keys);
    } else {
        updateComparison(side);
    }
    return true;
}

// The side's whole catalogue, or the rows matching filter, in the order of
// the sort setting.
void Tunebridge::fillTable(pathType side, const QString &filter, SongKeys *keys)
{
    const bool onlyMissing = showsOnlyMissing(side);
    SideFolder &place = folderOf(side);
    place.tableCurrent = true;
    place.shownFilter = filter;
    place.filledCounter = catalogueChangeCounter(place.home.databaseFile());
    TableFill::fill(tableOf(side), queryOf(side), filter, currentSettings.sortBy, keys,
                    onlyMissing ? &compared.keys(otherSide(side)) : nullptr);
    filterShown.at(side) = onlyMissing ? std::nullopt : std::optional<QString>(filter);
}

// The search box keeps filtering after every rescan, so that the table
// always shows what the box says.
void Tunebridge::showMusic(pathType side)
{
    if (pathOf(side).isEmpty())
        return;
    CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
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
    if (!pathOf(side).isEmpty()) {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        fillTable(side, text);
    } else {
        tableOf(side)->clearContents();
        tableOf(side)->setRowCount(0);
    }
    updateStatus();
}

void Tunebridge::refresh(pathType side)
{
    const QString waiting = awaited.at(side);
    if (pathOf(side).isEmpty() && LastFolders::isThere(waiting) && useFolder(side, waiting)) {
        getMusic(side);
        return;
    }
    if (pathOf(side).isEmpty() && !waiting.isEmpty()) {
        showMessage([side, waiting] {
            const QString shown = QDir::toNativeSeparators(waiting);
            return side == LOCAL ? tr("无法刷新：本地文件夹 %1 仍然找不到。").arg(shown)
                                 : tr("无法刷新：设备文件夹 %1 仍未连接。").arg(shown);
        });
    } else if (pathOf(side).isEmpty()) {
        showMessage([side] {
            return side == LOCAL ? tr("无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。")
                                 : tr("无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。");
        });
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
    searchTyping->cancelPending(LOCAL);
    searchMusic(LOCAL, ui.searchLocal->text());
}

void Tunebridge::on_searchRemote_returnPressed()
{
    searchTyping->cancelPending(REMOTE);
    searchMusic(REMOTE, ui.searchRemote->text());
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
    window->showLanguage(language.shown());
    connect(window, SIGNAL(confirmPressed(Settings::set)), this, SLOT(saveSettings(Settings::set)));
    connect(window, &Settings::confirmPressed, this, [this, window] {
        Preferences::setReopenLastFolders(window->reopensLastFolders());
        if (window->includesSubfolders() != includeSubfolders()) {
            // Another set of songs: both sides read again.
            setIncludeSubfolders(window->includesSubfolders());
            for (pathType side : {LOCAL, REMOTE}) {
                if (!pathOf(side).isEmpty())
                    getMusic(side);
            }
        }
    });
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
        for (pathType side : {LOCAL, REMOTE})
            SongTable::clearHeaderSort(tableOf(side));
        sideLocal.tableCurrent = false; // a new order needs a refill, changed or not
        sideRemote.tableCurrent = false;
        getMusic(LOCAL);
        getMusic(REMOTE);
    }
    if (settings.language != currentSettings.language) {
        logLine(LogLevel::Info) << "Language changed to" << settings.language;
        currentSettings.language = settings.language;
        language.apply(settings.language, false);
    }
    if (selectionInfo)
        selectionInfo->update(); // sized again by the new lyric rule
    logLine(LogLevel::Info) << "IgnoreLyric:" << settings.ignoreLyric;
    logLine(LogLevel::Info) << "SortBy:" << settings.sortBy;

    settingsDoc.setObject(QJsonDocument::fromJson(settingsJson(settings)).object());
    QString error;
    if (!writeSettingsFile(QString::fromLatin1(settingsFileName()), settings, &error)) {
        ProblemMessages::settingsNotSaved(this, QFileInfo(QString::fromLatin1(settingsFileName())).absoluteFilePath(),
                                          error);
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

