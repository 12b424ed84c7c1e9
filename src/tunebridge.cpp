#include "tunebridge.h"

#include "core/catalogue.h"
#include "core/copyengine.h"
#include "core/appdata.h"
#include "core/duplicates.h"
#include "core/filenames.h"
#include "core/filerecords.h"
#include "core/folderlisting.h"
#include "core/folderpresence.h"
#include "core/folderscan.h"
#include "core/log.h"
#include "core/settingsfile.h"
#include "core/songremoval.h"
#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "rowdata.h"
#include "window/cataloguesession.h"
#include "window/columnwidths.h"
#include "window/copyprogresswindow.h"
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
#include "window/removalwording.h"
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
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>
#include <array>
#include <cstdlib>
#include <ctime>

namespace {

// What the scan read of the folder's songs' tags; unset when its records
// cannot be read.
KnownLyrics knownLyricsOf(const SideFolder &folder)
{
    auto records = std::make_shared<FileRecords>();
    if (!records->open(FileRecords::pathFor(folder.identity.key())) || !records->load())
        return {};
    return [records](const QString &name, qint64 size, qint64 modifiedNs) {
        return records->lyricsIfUnchanged(name, size, modifiedNs);
    };
}

} // namespace

Tunebridge::Tunebridge(QWidget *parent)
    : QMainWindow(parent)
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
                                 return pathOf(side).isEmpty() ? KnownLyrics() : knownLyricsOf(folderOf(side));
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

void Tunebridge::openRecent(pathType side, const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        ProblemMessages::recentFolderGone(this, folder);
        return;
    }
    if (folderChoiceConfirmed(side, folder) && useFolder(side, folder)) {
        getMusic(side);
        offerSubfolders(side);
    }
}

void Tunebridge::updateFolderInfo(pathType side)
{
    const bool chosen = !pathOf(side).isEmpty();
    if (statusLabels) {
        statusLabels->showFolder(side, pathOf(side), tableOf(side)->rowCount(), compared.keys(side).rows(),
                                 rowsMissingOnOtherSide(side), comparing(), incomplete.at(side),
                                 !awaited.at(side).isEmpty());
        if (chosen && !folderOf(side).connected)
            statusLabels->showDisconnected(side, pathOf(side));
    }
    if (headings.at(side)) {
        headings.at(side)->show(
            {chosen ? pathOf(side) : awaited.at(side), deviceNameOf(side), chosen && folderOf(side).connected});
    }
}

// The name of the device that holds the side's folder (a file system's
// label, a phone's model); empty while none is known, as for a remembered
// folder that was not there at start.
QString Tunebridge::deviceNameOf(pathType side) const
{
    const QString &folder = side == LOCAL ? pathLocal : pathRemote;
    return folder.isEmpty() ? QString() : folderOf(side).deviceName();
}

void Tunebridge::reopenLastFolders()
{
    if (!Preferences::reopenLastFolders())
        return;
    for (pathType side : {LOCAL, REMOTE}) {
        const QString folder = LastFolders::of(side);
        if (folder.isEmpty() || !pathOf(side).isEmpty())
            continue;
        if (!LastFolders::isThere(folder))
            awaited.at(side) = folder;
        else if (useFolder(side, folder))
            getMusic(side);
    }
    updateStatus();
}

// A folder the other side shows already is shown twice only when the user
// says so.
bool Tunebridge::folderChoiceConfirmed(pathType side, const QString &folder)
{
    const QString other = pathOf(otherSide(side));
    if (other.isEmpty())
        return true;
    const QString chosen = QFileInfo(folder).canonicalFilePath();
    if (chosen.isEmpty() || chosen != QFileInfo(other).canonicalFilePath())
        return true;
    return ProblemMessages::showSameFolderTwice(this, side, folder);
}

// After useFolder gave the side a folder: another folder starts with an
// empty search and no word of an earlier scan.
void Tunebridge::folderChosen(pathType side, const QString &previous)
{
    awaited.at(side).clear();
    if (previous == pathOf(side))
        return;
    if (searchTyping)
        searchTyping->clear(side);
    incomplete.at(side) = false;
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

void Tunebridge::openFolder(pathType side)
{
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, side == LOCAL ? tr("选择本地文件夹") : tr("选择设备文件夹"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty() || !folderChoiceConfirmed(side, folder))
        return;
    useFolder(side, folder);
}

// Learns the folder's file system and where its catalogue lives, and opens
// that catalogue once to see it can be used; on failure the side keeps what
// it had and the user is told why.
bool Tunebridge::useFolder(pathType side, const QString &folder)
{
    SideFolder chosen = SideFolder::learn(folder);
    if (!chosen.home.isUsable()) {
        ProblemMessages::catalogueNotOpened(this, folder, QFileInfo(appDataDir()).absoluteFilePath());
        return false;
    }
    const QString previous = pathOf(side);
    chosen.home.bringIn();
    {
        CatalogueSession session(databaseOf(side), queryOf(side), chosen.home.databaseFile());
        if (!session.isOpen()) {
            ProblemMessages::catalogueNotOpened(this, folder, session.error());
            return false;
        }
        if (!session.check().ok()) {
            DeviceMessages::catalogueRefused(this, folder, session.check());
            return false;
        }
    }
    if (chosen.home.decisionChanged())
        DeviceMessages::catalogueKeptElsewhere(this, folder, chosen.home.reason(), chosen.deviceName());
    pathOf(side) = folder;
    (side == LOCAL ? folderIdLocal : folderIdRemote) = folderIdentity(folder);
    folderOf(side) = std::move(chosen);
    showConnection(side);
    RecentFolders::remember(side, folder);
    folderChosen(side, previous);
    return true;
}

QString Tunebridge::catalogueFileOf(pathType side) const
{
    return folderOf(side).home.databaseFile();
}

// Whether the side's folder is there now: an unplugged device is said and
// its table kept but shown as not available; the same device plugged back
// in (at a new device number) carries on as before; another device at the
// path is used only when the user says so.
bool Tunebridge::ensureConnected(pathType side)
{
    SideFolder &current = folderOf(side);
    const QString folder = pathOf(side);
    const PresenceCheck check = checkFolderPresence(folder, current.identity);
    bool connected = check.presence == FolderPresence::Present;
    if (check.presence == FolderPresence::Replaced) {
        connected = DeviceMessages::useReplacedDevice(this, side, folder) && useFolder(side, folder);
        if (connected) {
            folderOf(side).tableCurrent = false;
            return true;
        }
    } else if (FolderId &chosenId = side == LOCAL ? folderIdLocal : folderIdRemote;
               connected && (!current.connected || folderIdentity(folder) != chosenId)) {
        // Plugged back in, also between two looks (a new device or inode
        // number, the same file system): the mount is new, so is what a
        // probe finds, and a copy goes to the directory there now.
        logLine(LogLevel::Info) << "Folder is back" << folder;
        current.kind = learnFolderKind(folder);
        current.home = CatalogueHome::decide(folder, current.kind, current.identity);
        chosenId = folderIdentity(folder);
    }
    if (!connected && current.connected)
        logLine(LogLevel::Warn) << "Folder not available" << folder << check.error;
    current.connected = connected;
    showConnection(side);
    return connected;
}

// A side whose folder is not there keeps its rows, greyed, and says so.
void Tunebridge::showConnection(pathType side)
{
    const bool connected = pathOf(side).isEmpty() || folderOf(side).connected;
    SongTable::showAvailable(tableOf(side), connected);
    if (!connected) {
        const QString folder = pathOf(side);
        showMessage([side, folder] { return DeviceMessages::disconnectedLine(side, folder); });
    }
    updateFolderInfo(side);
    if (selectionInfo)
        selectionInfo->update(); // the room where a copy would go may have come or gone
}

void Tunebridge::on_actionLocal_triggered(bool)
{
    openFolder(LOCAL);
    if (!pathLocal.isEmpty()) {
        getMusic(LOCAL);
        offerSubfolders(LOCAL);
    }
}

void Tunebridge::on_actionRemote_triggered(bool)
{
    openFolder(REMOTE);
    if (!pathRemote.isEmpty()) {
        getMusic(REMOTE);
        offerSubfolders(REMOTE);
    }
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
    if (!ensureConnected(side))
        return;
    SideFolder &place = folderOf(side);
    loadingPage.setMessage(side == LOCAL ? tr("正在扫描本地文件夹 %1，请稍候…") : tr("正在扫描设备文件夹 %1，请稍候…"),
                           QDir::toNativeSeparators(folder));
    // The busy window takes the focus; give it back afterwards, so that a
    // keyboard user carries on where they were.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    showLoading();
    QCoreApplication::processEvents();

    // A copy killed while writing straight under songs' names (phones) left
    // them journalled: whole ones stay, short ones go, before they are read.
    const QStringList repaired = interruptedWriteLines(finishInterruptedWrites(folder, place.identity));

    ScanOptions options;
    options.caseInsensitive = place.kind.caseInsensitive;
    options.includeSubfolders = includeSubfolders();
    options.recordsFile = FileRecords::pathFor(place.identity.key());
    place.home.bringIn();
    ScanOutcome outcome;
    CatalogueCheck refused;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), place.home.databaseFile());
        if (!session.isOpen()) {
            outcome.catalogueError = session.error(); // locked by another program, damaged
        } else if (!session.check().ok()) {
            refused = session.check();
        } else {
            outcome = scanShowingProgress(loadingPage, queryOf(side), folder, place.home.databaseFile(), options);
            place.scanComplete = !outcome.cancelled;
            // A catalogue that could not be read was not changed: the table
            // keeps what it shows. One that nobody changed since the table
            // was filled needs no refill.
            const quint32 counter = catalogueChangeCounter(place.home.databaseFile());
            if (outcome.catalogueError.isEmpty()
                && (outcome.changed() || !place.tableCurrent || counter != place.filledCounter
                    || place.shownFilter != searchBoxOf(side)->text())) {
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
    stopLoading();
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

QList<QString> Tunebridge::getSelectedMusic(pathType side)
{
    const SelectedSongs songs = SelectedSongs::of(tableOf(side));
    QStringList names;
    if (!songs.pairs.isEmpty() && !pathOf(side).isEmpty()) {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        names = Catalogue(queryOf(side)).fileNamesForPairs(songs.pairs);
    }
    names += songs.ownFiles;
    return names;
}

FolderId Tunebridge::folderIdFor(const QString &folder) const
{
    return folder == pathLocal ? folderIdLocal : folder == pathRemote ? folderIdRemote : FolderId();
}

// Copies, shows the report, and when the user asks for the songs held back
// for want of lyrics, copies exactly those, audio only, and reports again.
int Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    int copied = 0;
    bool audioOnly = currentSettings.ignoreLyric;
    while (!names.isEmpty()) {
        const std::optional<CopyOutcome> outcome = runCopy(sourceFolder, names, targetFolder, audioOnly);
        if (!outcome)
            break;
        copied += outcome->copied;
        const CopyReport report = copyReport(*outcome);
        if (showCopyReport(report) != CopyResult::SendHeldBack)
            break;
        names = report.heldForLyrics;
        audioOnly = true;
    }
    return copied;
}

// One copy with its progress window; nothing when there was nothing to do
// or the user decided against it.
std::optional<CopyOutcome> Tunebridge::runCopy(const QString &sourceFolder, const QStringList &names,
                                               const QString &targetFolder, bool audioOnly) const
{
    if (sourceFolder.isEmpty() || names.isEmpty() || targetFolder.isEmpty())
        return std::nullopt;

    CopyProgressWindow progress(int(names.size()));
    CopyRequest request;
    request.sourceFolder = sourceFolder;
    request.names = names;
    request.targetFolder = targetFolder;
    request.ignoreLyric = audioOnly;
    request.sourceId = folderIdFor(sourceFolder);
    request.targetId = folderIdFor(targetFolder);
    request.toDevice = targetFolder == pathRemote;
    const SideFolder *source = sourceFolder == pathLocal ? &sideLocal : sourceFolder == pathRemote ? &sideRemote : nullptr;
    const SideFolder *target = targetFolder == pathRemote ? &sideRemote : targetFolder == pathLocal ? &sideLocal : nullptr;
    if (target && target->kind.probed) {
        request.targetKind = target->kind;
        request.targetIdentity = target->identity;
    }
    // What the scan read of each source song spares planning a tag read.
    if (source && !request.ignoreLyric)
        request.knownLyrics = knownLyricsOf(*source);
    // Tag reads run on helper threads and this polls several times a
    // second, so Cancel answers even while one file takes TagLib seconds.
    CopyPlan plan = planCopy(request, [&](int done, int total) { return progress.looked(done, total); });
    request.knownLyrics = {}; // the records file is closed
    progress.lookingOver();
    if (plan.cancelled) {
        // Nothing was written; the report says so like any other cancel.
        CopyOutcome none;
        none.cancelled = true;
        none.notReached = int(names.size());
        none.toDevice = request.toDevice;
        return none;
    }

    // The songs in whole allocation units, and room for the catalogue to grow.
    const qint64 available = freeSpaceFor(targetFolder);
    if (plan.filesToCopy > 0 && available >= 0 && plan.roomNeeded > available
        && !ProblemMessages::copyDespiteLowSpace(plan.size, plan.roomNeeded, available))
        return std::nullopt;

    progress.copyStarts(int(plan.items.size()));
    CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &name) {
        return progress.copied(done, total, name);
    });
    plan = CopyPlan(); // no folder of a device stays open once the copy is over
    progress.close();
    return outcome;
}

int Tunebridge::showCopyReport(const CopyReport &report) const
{
    if (!report.needsSaying())
        return QDialog::Accepted;
    auto *window = new CopyResult(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose); // also when closed by its title bar
    window->setReport(report);
    centreOver(window, this);
    return window->exec();
}

// Both copy buttons: the selection of one side into the other side's folder.
void Tunebridge::copySelection(pathType from)
{
    const pathType to = from == LOCAL ? REMOTE : LOCAL;
    if (pathOf(from).isEmpty()) {
        ProblemMessages::noFolder(this);
        return;
    }
    if (pathOf(to).isEmpty()) {
        ProblemMessages::noTargetFolder(this, to);
        return;
    }
    for (pathType side : {from, to}) {
        if (!ensureConnected(side)) {
            DeviceMessages::copyRefused(this, pathOf(side), DeviceMessages::disconnectedLine(side, pathOf(side)));
            return;
        }
    }
    const QString cannotReceive = DeviceMessages::whyNoCopiesInto(folderOf(to).kind, folderOf(to).home.reason());
    if (!cannotReceive.isEmpty()) {
        DeviceMessages::copyRefused(this, pathOf(to), cannotReceive);
        return;
    }
    const QList<QString> names = getSelectedMusic(from);
    if (names.isEmpty()) {
        // Nothing to copy and nothing changed on the other side: no rescan.
        showMessage([] { return tr("没有选中要复制的歌曲。"); });
        return;
    }
    const int copied = copyMusic(pathOf(from), names, pathOf(to));
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    if (folderIdentity(pathOf(to)) == (to == LOCAL ? folderIdLocal : folderIdRemote))
        getMusic(to);
    const qsizetype notCopied = names.size() - copied;
    showMessage([copied, notCopied] { return tr("已复制 %1 首歌曲，%2 首未复制。").arg(copied).arg(notCopied); });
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
        ProblemMessages::noFolder(this);
        return {};
    }
    ShowDupe window(nullptr);
    QList<DuplicateGroup> groups;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        groups = duplicateGroups(Catalogue(queryOf(side)).rowsForDuplicates());
    }
    sizeDuplicateFiles(folder, groups);
    QStringList found;
    for (const DuplicateGroup &group : std::as_const(groups)) {
        for (const Catalogue::Row &row : group.files)
            found << row.fileName;
    }
    for (const QString &name : std::as_const(found))
        logLine(LogLevel::Info) << "Found duplicated music named" << name << "at" << folder;
    window.setGroups(groups);
    centreOver(&window, this);
    if (window.exec() == ShowDupe::SelectInTable)
        selectRows(side, window.chosenFiles());
    return found;
}

// Selects the rows of these catalogue rows in the side's table, showing the
// whole catalogue first when a search or filter hides some of them.
void Tunebridge::selectRows(pathType side, const QList<Catalogue::Row> &rows)
{
    if (rows.isEmpty())
        return;
    QSet<qint64> wanted;
    for (const Catalogue::Row &row : rows)
        wanted.insert(row.rowid);
    QTableWidget *table = tableOf(side);
    const auto shownRows = [&] {
        return RowRuns::where(table->rowCount(), [&](int row) {
            const QTableWidgetItem *item = table->item(row, 0);
            return item && wanted.contains(item->data(RowData::RowId).toLongLong());
        });
    };
    RowRuns::Runs runs = shownRows();
    qsizetype shown = 0;
    for (const auto &[first, last] : std::as_const(runs))
        shown += last - first + 1;
    if (shown < wanted.size()) {
        const QSignalBlocker blocker(side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote);
        (side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote)->setChecked(false);
        searchBoxOf(side)->clear();
        refillShown(side);
        runs = shownRows();
    }
    RowRuns::select(table, runs);
    if (!runs.isEmpty())
        table->scrollToItem(table->item(runs.first().first, 0));
    table->setFocus(Qt::OtherFocusReason);
    const qsizetype chosen = rows.size();
    showMessage([side, chosen] {
        const QString count = StatusTexts::numberLocale().toString(chosen);
        return side == LOCAL ? tr("已在本地列表中选中 %1 个重复的文件；按 Del 可删除。").arg(count)
                             : tr("已在设备列表中选中 %1 个重复的文件；按 Del 可删除。").arg(count);
    });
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

bool Tunebridge::includeSubfolders() const
{
    return Preferences::includeSubfolders();
}

void Tunebridge::setIncludeSubfolders(bool on)
{
    Preferences::setIncludeSubfolders(on);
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
    return compared.otherLacks(side, item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
}

QString Tunebridge::missingMark(pathType side, int row) const
{
    if (!lacksOnOtherSide(side, row))
        return {};
    return side == LOCAL ? tr("设备上没有") : tr("本地没有");
}

int Tunebridge::rowsMissingOnOtherSide(pathType side) const
{
    return compared.missing(side);
}

void Tunebridge::updateComparison(pathType side, SongKeys *keys)
{
    SongKeys fresh;
    if (keys && !pathOf(side).isEmpty())
        fresh = std::move(*keys);
    else if (!pathOf(side).isEmpty()) {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        fresh.load(queryOf(side));
    }
    const pathType other = otherSide(side);
    const QString folder = QFileInfo(pathOf(side)).canonicalFilePath();
    const bool sameFolder = !folder.isEmpty() && folder == QFileInfo(pathOf(other)).canonicalFilePath();
    const bool changed = compared.replace(side, std::move(fresh), sameFolder, comparing());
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
    updateNotices();
    if (selectionInfo)
        selectionInfo->update();
}

// Shows the side again as the user asked for it: the search text, if any,
// else the whole catalogue; neither scans the folder.
void Tunebridge::refillShown(pathType side)
{
    if (pathOf(side).isEmpty()) {
        updateStatus();
        return;
    }
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        fillTable(side, searchBoxOf(side)->text());
    }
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
        ProblemMessages::noFolder(this);
        return;
    }
    QTableWidget *table = tableOf(side);
    const RowRuns::Runs runs =
        RowRuns::where(table->rowCount(), [this, side](int row) { return lacksOnOtherSide(side, row); });
    RowRuns::select(table, runs);
    if (runs.isEmpty())
        showMessage([side] { return side == LOCAL ? tr("设备上已有本地列出的全部歌曲") : tr("本地已有设备上列出的全部歌曲"); });
}

// Takes the selected songs out of the side's folder: the computer's into the
// desktop's trash, a device's for good (it has no trash). The catalogue
// loses their rows and the table, marks and counts follow without a scan.
void Tunebridge::deleteSelection(pathType side)
{
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        ProblemMessages::noFolder(this);
        return;
    }
    if (!ensureConnected(side)) {
        DeviceMessages::copyRefused(this, folder, DeviceMessages::disconnectedLine(side, folder));
        return;
    }
    QTableWidget *table = tableOf(side);
    QList<SongToRemove> songs;
    QSet<QString> chosen;
    const QModelIndexList rows = table->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows) {
        const QTableWidgetItem *item = table->item(index.row(), 0);
        if (!item)
            continue;
        songs.append({item->data(RowData::FileName).toString(), item->data(RowData::RowId).toLongLong()});
        chosen.insert(songs.last().fileName);
    }
    if (songs.isEmpty()) {
        showMessage([] { return tr("没有选中要删除的歌曲。"); });
        return;
    }
    std::sort(songs.begin(), songs.end(), [](const SongToRemove &a, const SongToRemove &b) { return a.rowid < b.rowid; });

    SideFolder &place = folderOf(side);
    RemovalOptions options;
    options.caseInsensitive = place.kind.caseInsensitive;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        for (const QString &name : Catalogue(queryOf(side)).fileNames()) {
            if (!chosen.contains(name))
                options.staying.insert(name);
        }
    }
    const RemovalPlan plan = planRemoval(folder, songs, options);
    const bool toTrash = side == LOCAL;
    if (plan.removable > 0) {
        QMessageBox box(QMessageBox::Question, tr("删除歌曲"), RemovalWording::question(plan, toTrash),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.button(QMessageBox::Yes)->setText(toTrash ? tr("移到回收站") : tr("永久删除"));
        box.setDefaultButton(QMessageBox::Cancel);
        centreOver(&box, this);
        if (box.exec() != QMessageBox::Yes)
            return;
    }

    const RemovalOutcome outcome = removeSongs(plan, toTrash ? RemovalMode::Trash : RemovalMode::Delete);
    QString catalogueError;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        FileRecords records;
        const QString recordsFile = FileRecords::pathFor(place.identity.key());
        if (!recordsFile.isEmpty())
            records.open(recordsFile);
        forgetRemovedSongs(Catalogue(queryOf(side)).handle(), &records, outcome, &catalogueError);
    }
    if (!catalogueError.isEmpty()) {
        // The files are gone all the same: a scan brings the catalogue in line.
        logLine(LogLevel::Warn) << "Removed songs stay in the catalogue:" << catalogueError;
        getMusic(side);
    } else {
        place.home.writeBack();
        showMusic(side);
    }

    const QStringList problems = RemovalWording::problemLines(outcome);
    int notRemoved = 0;
    for (const RemovedSong &song : outcome.songs)
        notRemoved += song.rowGoes() ? 0 : 1;
    showMessage([outcome, notRemoved] { return RemovalWording::summary(outcome, notRemoved); });
    if (!problems.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("删除歌曲"), RemovalWording::summary(outcome, notRemoved),
                        QMessageBox::Ok, this);
        box.setInformativeText(problems.mid(0, 20).join(QLatin1Char('\n'))
                               + (problems.size() > 20 ? tr("\n……另有 %1 条").arg(problems.size() - 20) : QString()));
        box.setDetailedText(problems.join(QLatin1Char('\n')));
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        centreOver(&box, this);
        box.exec();
    }
}

// The rows' context menu, by the mouse or the Menu key.
void Tunebridge::showRowMenu(pathType side, const QPoint &at)
{
    QTableWidget *table = tableOf(side);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = table->selectionModel()->hasSelection();
    QAction *copy = menu->addAction(side == LOCAL ? tr("复制到设备") : tr("复制到本地"),
                                    this, [this, side] { copySelection(side); });
    copy->setObjectName(QStringLiteral("rowMenuCopy"));
    copy->setEnabled(selected);
    QAction *remove = menu->addAction(tr("删除选中的歌曲"), this, [this, side] { deleteSelection(side); });
    remove->setObjectName(QStringLiteral("rowMenuDelete"));
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(selected);
    menu->addSeparator();
    QAction *missing = menu->addAction(side == LOCAL ? tr("选中设备上没有的歌曲") : tr("选中本地没有的歌曲"),
                                       this, [this, side] { selectMissing(side); });
    missing->setObjectName(QStringLiteral("rowMenuSelectMissing"));
    missing->setEnabled(comparing());
    QAction *open = menu->addAction(tr("打开所在的文件夹"), this, [this, side] { openContainingFolder(side); });
    open->setObjectName(QStringLiteral("rowMenuOpenFolder"));
    open->setEnabled(!pathOf(side).isEmpty());
    // The mouse opens it where it is; the Menu key, at the current row.
    QPoint where = at;
    const QTableWidgetItem *current = table->currentItem();
    if (current && table->itemAt(at) == nullptr)
        where = table->visualItemRect(current).center();
    menu->popup(table->viewport()->mapToGlobal(where));
}

// The folder that holds the current row's file (a sub-folder when the
// library has them), else the side's folder, in the desktop's file manager.
void Tunebridge::openContainingFolder(pathType side)
{
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        ProblemMessages::noFolder(this);
        return;
    }
    QString target = folder;
    QTableWidget *table = tableOf(side);
    const QTableWidgetItem *current = table->currentItem() ? table->item(table->currentItem()->row(), 0) : nullptr;
    if (current) {
        const QString name = current->data(RowData::FileName).toString();
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && isSafeRelativeName(name))
            target = QDir(folder).filePath(name.left(slash));
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        showMessage([target] { return tr("无法打开文件管理器：%1").arg(QDir::toNativeSeparators(target)); });
}

// A folder with no songs of its own but songs below it says so when chosen,
// and offers to read the sub-folders too (and scans again).
void Tunebridge::offerSubfolders(pathType side)
{
    const QString folder = pathOf(side);
    if (includeSubfolders() || folder.isEmpty() || !folderOf(side).connected)
        return;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        if (!Catalogue(queryOf(side)).fileNames().isEmpty())
            return;
    }
    const SubfolderSongs below = countSongsInSubfolders(folder);
    if (below.songs == 0)
        return;
    const QString count = StatusTexts::numberLocale().toString(below.songs);
    QMessageBox box(QMessageBox::Information, tr("子文件夹里有歌曲"),
                    below.complete ? tr("这个文件夹里没有歌曲；子文件夹里有 %1 首。").arg(count)
                                   : tr("这个文件夹里没有歌曲；子文件夹里至少有 %1 首。").arg(count),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。"));
    QPushButton *include = box.addButton(tr("包括子文件夹(&I)"), QMessageBox::AcceptRole);
    include->setObjectName(QStringLiteral("includeSubfoldersButton"));
    box.addButton(tr("不包括(&N)"), QMessageBox::RejectRole);
    box.setDefaultButton(include);
    centreOver(&box, this);
    box.exec();
    if (box.clickedButton() != include)
        return;
    setIncludeSubfolders(true);
    getMusic(side);
}
