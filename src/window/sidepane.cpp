#include "window/sidepane.h"

#include "base/filenames.h"
#include "base/log.h"
#include "base/settingsfile.h"
#include "devices/folderpresence.h"
#include "scan/filerecords.h"
#include "scan/folderlisting.h"
#include "scan/folderscan.h"
#include "window/config/lastfolders.h"
#include "window/config/preferences.h"
#include "window/config/recentfolders.h"
#include "window/aside.h"
#include "window/progress/scanprogress.h"
#include "window/searchastyping.h"
#include "window/sidescompared.h"
#include "window/status/subfolderhint.h"
#include "window/table/columnwidths.h"
#include "window/table/missingmarkdelegate.h"
#include "window/table/rowdata.h"
#include "window/table/rowruns.h"
#include "window/table/selectedsongs.h"
#include "window/table/songcolumns.h"
#include "window/table/songtable.h"
#include "window/table/tablefill.h"
#include "window/wording/copywording.h"
#include "window/wording/devicemessages.h"
#include "window/wording/problemmessages.h"
#include "window/wording/sidewording.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>
#include <ctime>


Side::Side(const Members &members, const Shared &shared)
    : m_side(members.side)
    , m_path(members.path)
    , m_db(members.db)
    , m_query(members.query)
    , m_table(members.table)
    , m_search(members.search)
    , m_onlyMissing(members.onlyMissing)
    , m_remove(new QAction(members.table))
    , m_heading(members.side, members.caption, shared.grid, 1, members.headingColumn)
    , m_status(members.side, members.status)
    , m_hint(new SubfolderHint(members.side, shared.grid, 2, members.headingColumn))
    , m_shared(shared)
{
    m_hint->setParent(this);
    connect(m_hint, &SubfolderHint::includeRequested, this, &Side::includeSubfolders);
    SongTable::setUp(m_table);
    m_table->setColumnCount(SongColumns::Count);
    SongColumns::setCaptions(m_table);
    SongColumns::rememberShown(m_table, m_side, [this] {
        forgetTableOrder();
        showMusic();
    });
    SongTable::rememberHeaderSort(m_table, m_side);
    new ColumnWidths(m_table, m_side);
    m_table->setItemDelegateForColumn(0, new MissingMarkDelegate([this](int row) { return lacksOnOtherSide(row); },
                                                                 [this](int row) { return missingMark(row); }, m_table));
    // Del acts on the table that has the focus; the same action is in the
    // rows' context menu.
    m_remove->setObjectName(QStringLiteral("actionDelete") + members.objectSuffix);
    m_remove->setShortcut(QKeySequence::Delete);
    m_remove->setShortcutContext(Qt::WidgetShortcut);
    connect(m_remove, &QAction::triggered, this, &Side::removeRequested);
    m_table->addAction(m_remove);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &Side::rowMenuRequested);
}

Side::~Side() = default;

QString Side::reachableFolder() const
{
    return m_folder.connected ? m_path : QString();
}

KnownLyrics Side::knownLyrics() const
{
    return hasFolder() ? m_folder.knownLyrics() : KnownLyrics();
}

QString Side::deviceName() const
{
    return hasFolder() ? m_folder.deviceName() : QString();
}

QString Side::whyNoCopiesInto() const
{
    const FolderKind &kind = m_folder.kind;
    if (!hasFolder() || !m_folder.connected || !kind.probed || !kind.phone || kind.canCreate)
        return {};
    return DeviceMessages::whyNoCopiesInto(kind, m_folder.home.reason());
}

bool Side::sharesFolderWith(const Side &other) const
{
    // Resolved when each folder was learned: asking the path again would
    // wait on the device.
    return hasFolder() && other.hasFolder() && !m_folder.canonicalPath.isEmpty()
           && m_folder.canonicalPath == other.m_folder.canonicalPath;
}

CatalogueSession Side::session() const
{
    return CatalogueSession(m_db, m_query, catalogueFile());
}

void Side::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, SideWording::chooseFolder(m_side), QString(),
                                                             QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty() && confirmChoice(folder))
        useFolder(folder);
}

void Side::openRecent(const QString &folder)
{
    if (!whileWindowPaints([folder] { return QFileInfo(folder).isDir(); })) {
        ProblemMessages::recentFolderGone(m_shared.window, folder);
        return;
    }
    if (confirmChoice(folder) && useFolder(folder)) {
        scan();
        offerSubfolders();
    }
}

void Side::reopen(const QString &folder)
{
    if (!whileWindowPaints([folder] { return LastFolders::isThere(folder); })) {
        m_awaited = folder;
        showKeptRows(folder);
    } else if (useFolder(folder))
        scan();
}

// A device not plugged in at start shows the rows its catalogue kept on
// this computer last had, greyed, as after an unplug. A folder that keeps
// its catalogue inside it has nothing to show.
void Side::showKeptRows(const QString &folder)
{
    const QString kept = Preferences::keptCatalogue(m_side, folder);
    if (kept.isEmpty() || !QFileInfo(kept).isFile())
        return;
    {
        const CatalogueSession open(m_db, m_query, kept);
        if (!open.isOpen() || !open.check().ok())
            return;
        TableFill::fill(m_table, m_query, QString(), m_shared.settings.sortBy, nullptr, nullptr);
    }
    SongTable::showAvailable(m_table, false);
}

bool Side::confirmChoice(const QString &folder)
{
    const QString chosen = whileWindowPaints([folder] { return QFileInfo(folder).canonicalFilePath(); });
    if (chosen.isEmpty() || !m_other->hasFolder() || chosen != m_other->m_folder.canonicalPath)
        return true;
    return ProblemMessages::showSameFolderTwice(m_shared.window, m_side, folder);
}

bool Side::useFolder(const QString &folder)
{
    m_hint->stop(); // no walk of the folder left may keep it busy
    // Learning the folder asks its device (a phone: a listing and a probe,
    // seconds): on a thread of its own, under the busy window, whose Cancel
    // keeps the side as it was. Where the data folder cannot be written,
    // bringing in falls back on a temporary copy of the folder's own
    // catalogue; the scan says so.
    bool busy = false;
    std::optional<SideFolder> learned = aside(
        [folder] {
            SideFolder learning = SideFolder::learn(folder);
            learning.home.bringIn();
            return learning;
        },
        [&] {
            busy = true;
            m_shared.busy.begin(SideWording::scanning(m_side), QDir::toNativeSeparators(folder));
        },
        [&] { return busy && m_shared.busy.cancelRequested(); });
    if (busy)
        m_shared.busy.end();
    if (!learned) {
        logLine(LogLevel::Info) << "Choosing cancelled" << folder;
        return false;
    }
    SideFolder chosen = std::move(*learned);
    if (!chosen.home.isUsable()) {
        DeviceMessages::dataFolderUnwritable(m_shared.window, folder, chosen.home.dataFolderError());
        return false;
    }
    const QString previous = m_path;
    {
        const CatalogueSession open(m_db, m_query, chosen.home.databaseFile());
        if (!open.isOpen()) {
            ProblemMessages::catalogueNotOpened(m_shared.window, folder, open.error());
            return false;
        }
        if (!open.check().ok()) {
            DeviceMessages::catalogueRefused(m_shared.window, folder, open.check());
            return false;
        }
    }
    if (chosen.home.decisionChanged() && !chosen.home.isStranded())
        DeviceMessages::catalogueKeptElsewhere(m_shared.window, folder, chosen.home.reason(), chosen.deviceName());
    m_path = folder;
    m_folder = std::move(chosen);
    Preferences::setKeptCatalogue(
        m_side, folder, m_folder.home.mode() == CatalogueMode::InPlace ? QString() : m_folder.home.databaseFile());
    m_shown = Shown();
    m_unwrittenRows.clear();
    m_unwritten.clear();
    showConnection();
    RecentFolders::remember(m_side, folder);
    folderChosen(previous);
    return true;
}

// Another folder starts with an empty search and no word of an earlier scan.
void Side::folderChosen(const QString &previous)
{
    m_awaited.clear();
    if (previous == m_path)
        return;
    m_shared.typing.clear(m_side);
    m_incomplete = false;
}

bool Side::ensureConnected()
{
    const QString folder = m_path;
    // Looked at from a thread of its own: the check opens the folder, and a
    // device plugged back in is learned again (a probe).
    struct Look
    {
        PresenceCheck check;
        std::optional<SideFolder> back; // plugged back in: what is there now
    };
    const SideFolder known = m_folder;
    Look look = whileWindowPaints([folder, known] {
        Look seen;
        seen.check = checkFolderPresence(folder, known.identity);
        if (seen.check.presence != FolderPresence::Present)
            return seen;
        const FolderId directory = folderIdOf(folder);
        if (known.connected && directory == known.directory)
            return seen;
        // Plugged back in, also between two looks (a new device or inode
        // number, the same file system): the mount is new, so is what a
        // probe finds, and a copy goes to the directory there now.
        SideFolder back = known;
        back.kind = learnFolderKind(folder);
        back.home = CatalogueHome::decide(folder, back.kind, back.identity);
        back.directory = directory;
        seen.back = std::move(back);
        return seen;
    });
    const PresenceCheck &check = look.check;
    bool connected = check.presence == FolderPresence::Present;
    if (check.presence == FolderPresence::Replaced) {
        connected = DeviceMessages::useReplacedDevice(m_shared.window, m_side, folder) && useFolder(folder);
        if (connected)
            return true;
    } else if (look.back) {
        logLine(LogLevel::Info) << "Folder is back" << folder;
        m_folder.kind = look.back->kind;
        m_folder.home = look.back->home;
        m_folder.directory = look.back->directory;
    }
    if (!connected && m_folder.connected)
        logLine(LogLevel::Warn) << "Folder not available" << folder << check.error;
    m_folder.connected = connected;
    showConnection();
    return connected;
}

// A side whose folder is not there keeps its rows, greyed, and says so.
void Side::showConnection()
{
    const bool connected = !hasFolder() || m_folder.connected;
    SongTable::showAvailable(m_table, connected);
    // The word that the folder is gone lasts only while it is.
    const QString about = QStringLiteral("disconnected ") + m_path;
    if (!connected) {
        m_hint->clear();
        m_hintCounted.clear();
        const QString folder = m_path;
        m_shared.messages.show([side = m_side, folder] { return DeviceMessages::disconnectedLine(side, folder); },
                               about);
    } else {
        m_shared.messages.withdraw(about);
    }
    showFolderInfo();
    emit connectionChanged();
}

void Side::offerSubfolders()
{
    if (Preferences::includeSubfolders() || !hasFolder() || !m_folder.connected)
        return;
    {
        const CatalogueSession open = session();
        if (!catalogue().fileNames().isEmpty())
            return;
    }
    const SubfolderSongs below = whileWindowPaints([folder = m_path] { return countSongsInSubfolders(folder); });
    if (below.songs == 0 || !ProblemMessages::includeSubfolders(m_shared.window, below))
        return;
    Preferences::setIncludeSubfolders(true);
    scan();
}

void Side::includeSubfolders()
{
    Preferences::setIncludeSubfolders(true);
    for (Side *side : {this, m_other}) {
        if (side->hasFolder())
            side->scan();
        else
            side->recountSubfolders();
    }
}

// Recounted at every scan of the computer's folder, on a worker: what lies
// below may have changed with the top. A device's tree is counted on a
// worker too, but the scan waits for it (its Cancel stops the walk), once
// per folder and setting: a walk still running afterwards would keep the
// device busy when the user ejects it, and a phone answers every look over
// its cable.
void Side::recountSubfolders()
{
    const bool included = Preferences::includeSubfolders();
    if (m_side == LOCAL && !m_folder.kind.phone) {
        m_hint->recount(m_path, included);
        return;
    }
    const QString counted = m_path + (included ? QStringLiteral("\n1") : QStringLiteral("\n0"));
    if (counted == m_hintCounted)
        return;
    if (m_hint->countWhileWindowPaints(m_path, included, [this] { return m_shared.busy.cancelRequested(); }))
        m_hintCounted = counted;
}

QString Side::subfolderHint() const
{
    return m_hint->text();
}

void Side::scan(const std::optional<QStringList> &onlyNames)
{
    logLine(LogLevel::Info) << "Scanning started";
    const std::clock_t start = std::clock();
    const QString folder = m_path;
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        return;
    }
    if (!ensureConnected())
        return;
    // The busy window takes the focus; give it back afterwards, so that a
    // keyboard user carries on where they were.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    m_shared.busy.begin(SideWording::scanning(m_side), QDir::toNativeSeparators(folder));

    // A copy killed while writing straight under songs' names (phones) left
    // them journalled: whole ones stay, short ones go, before they are read.
    // A catalogue copied in from the device is another file: whatever its
    // change counter says, the table was not filled from it.
    CatalogueHome home = m_folder.home;
    const FolderIdentity identity = m_folder.identity;
    const auto [repairs, broughtIn] = whileWindowPaints([folder, identity, &home] {
        auto repaired = finishInterruptedWrites(folder, identity);
        return std::make_pair(std::move(repaired), home.bringIn());
    });
    m_folder.home = home;
    const QStringList repaired = interruptedWriteLines(repairs);
    const bool importedAnew = broughtIn.outcome == BringInResult::Imported;
    CatalogueCheck refused;
    const ScanOutcome outcome = scanCatalogue(onlyNames, importedAnew, &refused);
    const WriteBackResult written = whileWindowPaints([&home] { return home.writeBack(); });
    m_folder.home = home;
    if (refused.ok())
        scanEnded(outcome);
    recountSubfolders();
    const std::clock_t end = std::clock();
    m_shared.busy.end();
    if (focused && focused->window() == m_shared.window) {
        m_shared.window->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    logLine(LogLevel::Info) << "Scanning finished in" << double(end - start) / 1000000.0 << "seconds";

    QWidget *parent = m_shared.window;
    if (!repaired.isEmpty())
        DeviceMessages::interruptedCopiesFinished(parent, folder, repaired);
    if (!refused.ok())
        DeviceMessages::catalogueRefused(parent, folder, refused);
    else if (m_folder.home.isStranded())
        DeviceMessages::dataFolderUnwritable(parent, folder, m_folder.home.dataFolderError());
    else if (outcome.writeFailure != WriteFailure::None)
        DeviceMessages::catalogueNotUpdated(parent, folder, DeviceMessages::writeFailureText(outcome.writeFailure),
                                            outcome.writeError);
    else if (!written.ok())
        DeviceMessages::catalogueNotUpdated(parent, folder, DeviceMessages::writeBackFailureText(written.failure),
                                            written.detail);
    else
        ProblemMessages::scanProblem(parent, folder, outcome);
    // Said once for a set of skipped sub-folders, not after every rescan.
    QStringList unreadable;
    for (const ScanOutcome::UnreadableFolder &skipped : outcome.unreadableFolders)
        unreadable << skipped.name;
    if (!unreadable.isEmpty() && unreadable != m_unreadableSaid)
        ProblemMessages::subfoldersUnreadable(parent, folder, outcome);
    if (outcome.listingError.isEmpty() && outcome.catalogueError.isEmpty() && !outcome.cancelled)
        m_unreadableSaid = unreadable;
}

// The scan itself, in a session on the catalogue: nothing when the
// catalogue cannot be opened (its error said in the outcome) or holds code
// (`refused`).
ScanOutcome Side::scanCatalogue(const std::optional<QStringList> &onlyNames, bool importedAnew,
                                CatalogueCheck *refused)
{
    ScanOptions options;
    options.caseInsensitive = m_folder.kind.caseInsensitive;
    options.includeSubfolders = Preferences::includeSubfolders();
    options.recordsFile = FileRecords::pathFor(m_folder.identity.key());
    options.onlyNames = onlyNames;
    ScanOutcome outcome;
    const CatalogueSession open = session();
    if (!open.isOpen()) {
        outcome.catalogueError = open.error(); // locked by another program, damaged
        return outcome;
    }
    if (!open.check().ok()) {
        *refused = open.check();
        return outcome;
    }
    const bool tableCurrent = !importedAnew && tableShowsCatalogue();
    outcome = scanShowingProgress(m_shared.busy, m_query, m_path, catalogueFile(), options);
    showScanned(outcome, tableCurrent, onlyNames);
    return outcome;
}

// The table after a scan. A catalogue that could not be read was not
// changed: the table keeps what it shows. One that nobody changed since the
// table was filled needs no refill, and a few changes are followed row by
// row.
void Side::showScanned(const ScanOutcome &outcome, bool tableCurrent, const std::optional<QStringList> &onlyNames)
{
    if (!outcome.catalogueError.isEmpty())
        return;
    keepUnwritten(outcome, onlyNames);
    const quint32 counter = catalogueChangeCounter(catalogueFile());
    const bool followable = tableCurrent && outcome.changed() && m_unwrittenRows.isEmpty() && !outcome.othersWrote;
    if (followable && followChanges(outcome.changes))
        return;
    if (!outcome.changed() && tableCurrent && counter == m_shown.counter)
        return;
    showMusic();
    if (!outcome.unwritten.isEmpty() && (!m_search->text().isEmpty() || showsOnlyMissing())) {
        // A filtered table shows this scan's unwritten songs too, as it did
        // before; a whole one got every unwritten song from fill().
        const TableFill::FileCells files = fileCells();
        TableFill::appendRows(m_table, outcome.unwritten.added, &files);
        m_shown.current = false;
        updateComparison();
    }
}

// A whole scan says anew which songs could not be written; one of a few
// names (just copied) only for those names, the others stay as they were.
void Side::keepUnwritten(const ScanOutcome &outcome, const std::optional<QStringList> &onlyNames)
{
    if (onlyNames) {
        const QSet<QString> looked(onlyNames->cbegin(), onlyNames->cend());
        m_unwrittenRows.removeIf([&](const CatalogueRow &row) { return looked.contains(row.fileName); });
    } else {
        m_unwrittenRows.clear();
    }
    m_unwrittenRows += outcome.unwritten.added;
    m_unwritten.clear();
    for (const CatalogueRow &row : std::as_const(m_unwrittenRows))
        m_unwritten.addRow(row.tags.title, row.tags.artist);
    m_unwritten.finish();
}

// Whether the table shows what the catalogue held when it was filled,
// through the search box's present text.
bool Side::tableShowsCatalogue() const
{
    return m_shown.current && m_shown.filter == m_search->text()
           && catalogueChangeCounter(catalogueFile()) == m_shown.counter;
}

// A scan's few changes into a table showing the whole catalogue, without
// a refill; false when the table has to be filled again instead.
bool Side::followChanges(const ScanChanges &changes)
{
    if (!m_search->text().isEmpty() || showsOnlyMissing())
        return false;
    Catalogue rows = catalogue();
    const int sortBy = m_shared.settings.sortBy;
    const TableFill::FileCells files = fileCells();
    if (!rows.holdsOnlyTexts(sortBy) || !TableFill::applyChanges(m_table, changes, sortBy, &files))
        return false;
    const int count = rows.count();
    if (m_table->rowCount() != count)
        return false;
    m_shown.current = true;
    m_shown.counter = catalogueChangeCounter(catalogueFile());
    const SongKeys &known = m_shared.compared.keys(m_side);
    if (!changes.removed.isEmpty() || !changes.updated.isEmpty() || known.rows() + changes.added.size() != count) {
        updateComparison();
        return true;
    }
    // Only new rows (a copy's): their songs join the side's keys.
    SongKeys keys = known;
    SongKeys added;
    for (const CatalogueRow &row : changes.added)
        added.addRow(row.tags.title, row.tags.artist);
    added.finish();
    keys.add(added);
    updateComparison(&keys);
    return true;
}

void Side::scanEnded(const ScanOutcome &outcome)
{
    // A scan that failed says so in a message and leaves the list as it was.
    if (outcome.cancelled)
        m_incomplete = true;
    else if (outcome.listingError.isEmpty() && outcome.catalogueError.isEmpty())
        m_incomplete = false;
    emit statusChanged();
}

void Side::refresh()
{
    const QString waiting = m_awaited;
    if (!hasFolder() && !waiting.isEmpty() && whileWindowPaints([waiting] { return LastFolders::isThere(waiting); })
        && useFolder(waiting)) {
        scan();
        return;
    }
    if (!hasFolder() && !waiting.isEmpty())
        say([side = m_side, waiting] { return SideWording::stillAway(side, waiting); });
    else if (!hasFolder())
        say([side = m_side] { return SideWording::noFolderToRefresh(side); });
    scan();
}

// The side's whole catalogue, or the rows matching filter, in the order of
// the sort setting.
void Side::fill(const QString &filter, SongKeys *keys)
{
    const bool onlyMissing = showsOnlyMissing();
    m_shown = {true, filter, onlyMissing, catalogueChangeCounter(catalogueFile())};
    const TableFill::FileCells files = fileCells();
    TableFill::fill(m_table, m_query, filter, m_shared.settings.sortBy, keys,
                    onlyMissing ? &m_shared.compared.keys(m_other->m_side) : nullptr, &files);
    // Read but not written (a full device): the whole table shows them all
    // the same, so that it never holds fewer songs than the folder, and the
    // comparison, which counts them, follows what it shows.
    if (!m_unwrittenRows.isEmpty() && filter.isEmpty() && !onlyMissing) {
        TableFill::appendRows(m_table, m_unwrittenRows, &files);
        m_shown.current = false;
    }
}

// The file columns' cells, made while one of them shows; sizes and lyrics
// while the folder is there to be asked.
TableFill::FileCells Side::fileCells() const
{
    TableFill::FileCells files;
    files.shown = SongColumns::showsFiles(m_table);
    if (files.shown && hasFolder() && m_folder.connected)
        files.facts = SongColumns::factsIn(m_path, m_folder.knownLyrics());
    return files;
}

// The search box keeps filtering after every rescan, so that the table
// always shows what the box says.
void Side::showMusic()
{
    if (!hasFolder())
        return;
    const CatalogueSession open = session();
    // A fill of the whole catalogue reads every row: the keys come along
    // instead of a second pass over the catalogue.
    SongKeys keys;
    const bool whole = m_search->text().isEmpty();
    fill(m_search->text(), &keys);
    updateComparison(whole ? &keys : nullptr);
}

void Side::search(const QString &text)
{
    if (text.isEmpty()) {
        refresh();
        return;
    }
    if (hasFolder()) {
        const CatalogueSession open = session();
        fill(text);
    } else {
        m_table->clearContents();
        m_table->setRowCount(0);
    }
    emit statusChanged();
}

void Side::refill()
{
    if (hasFolder()) {
        const CatalogueSession open = session();
        fill(m_search->text());
    }
    emit statusChanged();
}

void Side::filterAsTyped()
{
    // A first letter often matches every row: the table shows them already.
    const QString typed = m_search->text();
    if (hasFolder() && m_shown.filter && !m_shown.onlyMissing && TableFill::narrows(*m_shown.filter, typed)
        && TableFill::countMatching(m_table, m_query, typed) == m_table->rowCount()) {
        m_shown.filter = typed;
        emit statusChanged();
        return;
    }
    refill();
}

void Side::showWholeCatalogue()
{
    const QSignalBlocker blocker(m_onlyMissing);
    m_onlyMissing->setChecked(false);
    m_search->clear();
    refill();
}

bool Side::comparing() const
{
    return hasFolder() && m_other->hasFolder();
}

bool Side::showsOnlyMissing() const
{
    return comparing() && m_onlyMissing->isChecked();
}

bool Side::lacksOnOtherSide(int row) const
{
    if (!comparing())
        return false;
    const QTableWidgetItem *item = m_table->item(row, 0);
    if (!item)
        return false;
    return m_shared.compared.otherLacks(m_side, item->data(RowData::Title).toString(),
                                        item->data(RowData::Artist).toString());
}

QString Side::missingMark(int row) const
{
    return lacksOnOtherSide(row) ? SideWording::missingMark(m_side) : QString();
}

int Side::rowsMissingOnOtherSide() const
{
    return m_shared.compared.missing(m_side);
}

void Side::updateComparison(SongKeys *keys)
{
    SongKeys fresh;
    if (keys && hasFolder()) {
        fresh = std::move(*keys);
    } else if (hasFolder()) {
        const CatalogueSession open = session();
        fresh.load(m_query);
    }
    if (hasFolder() && m_unwritten.rows() > 0)
        fresh.add(m_unwritten);
    const bool changed = m_shared.compared.replace(m_side, std::move(fresh), sharesFolderWith(*m_other), comparing());
    m_table->viewport()->update();
    m_other->m_table->viewport()->update();
    if (changed && m_other->showsOnlyMissing())
        m_other->refill(); // its filter was built on this side's earlier songs
    emit statusChanged();
}

QStringList Side::selectedNames() const
{
    const SelectedSongs songs = SelectedSongs::of(m_table);
    QStringList names;
    if (!songs.pairs.isEmpty() && hasFolder()) {
        const CatalogueSession open = session();
        names = catalogue().fileNamesForPairs(songs.pairs);
    }
    names += songs.ownFiles;
    return names;
}

void Side::selectMissing()
{
    if (!comparing()) {
        ProblemMessages::noFolder(m_shared.window);
        return;
    }
    const RowRuns::Runs runs =
        RowRuns::where(m_table->rowCount(), [this](int row) { return lacksOnOtherSide(row); });
    RowRuns::select(m_table, runs);
    if (runs.isEmpty())
        say([side = m_side] { return SideWording::nothingMissing(side); });
}

void Side::openContainingFolder()
{
    if (!hasFolder()) {
        ProblemMessages::noFolder(m_shared.window);
        return;
    }
    QString target = m_path;
    const QTableWidgetItem *current = m_table->currentItem() ? m_table->item(m_table->currentItem()->row(), 0) : nullptr;
    if (current) {
        const QString name = current->data(RowData::FileName).toString();
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && isSafeRelativeName(name))
            target = QDir(m_path).filePath(name.left(slash));
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        say([target] { return ProblemMessages::fileManagerNotOpened(target); });
}

void Side::showFolderInfo()
{
    const bool chosen = hasFolder();
    m_status.show(m_path, m_table->rowCount(), m_shared.compared.keys(m_side).rows(), rowsMissingOnOtherSide(),
                  comparing(), m_incomplete, !m_awaited.isEmpty());
    if (chosen && !m_folder.connected)
        m_status.showDisconnected(m_path);
    m_heading.show({chosen ? m_path : m_awaited, deviceName(), chosen && m_folder.connected});
}

void Side::retranslate()
{
    m_remove->setText(SideWording::removeSelected());
    m_heading.retranslate();
    m_hint->retranslate();
}
