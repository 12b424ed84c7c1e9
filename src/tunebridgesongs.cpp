/*
 * Each action here works from two sources: the data stored on the items in column 0 of a side's
 * table, and the side's catalogue, opened through a CatalogueSession inside a block of its own.
 * Those blocks end before a dialog is shown or another method opens the same connection. The marks
 * and counts come from the shared `compared`, which updateComparison replaces one side at a time.
 * A change to what a table shows goes through refillShown, which fills it under a session and then
 * has updateStatus bring headings, counts and notices in line.
 */
#include "tunebridge.h"

#include "catalogue/catalogue.h"
#include "songs/duplicates.h"
#include "base/filenames.h"
#include "scan/filerecords.h"
#include "base/log.h"
#include "songs/songremoval.h"
#include "dialogs/copyresult.h"
#include "dialogs/showdupe.h"
#include "window/rowdata.h"
#include "catalogue/cataloguesession.h"
#include "window/columnwidths.h"
#include "window/devicemessages.h"
#include "window/folderheading.h"
#include "window/keyboard.h"
#include "window/lastfolders.h"
#include "window/placement.h"
#include "window/problemmessages.h"
#include "window/removalwording.h"
#include "window/rowruns.h"
#include "window/selectedsongs.h"
#include "window/selectioninfo.h"
#include "window/songtable.h"
#include "window/statustexts.h"
#include "window/tablefill.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>

// The main window's songs as the user acts on them: the comparison of the
// two sides and its marks, selecting what the other side lacks, duplicates,
// removing songs and the rows' context menu.

QList<QString> Tunebridge::getDuplicatedMusic(pathType side)
{
    const QString folder = pathOf(side);
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        ProblemMessages::noFolder(this);
        return {};
    }
    // The return value does not depend on what the user does in this window: it holds the file
    // names of all groups, so groups of two and three files give five names.
    ShowDupe window(nullptr);
    QList<DuplicateGroup> groups;
    {
        // The session ends with this block, since selectRows may open one on the same connection
        // and query through refillShown.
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
    // Only this result touches the table; closing the window any other way leaves the selection as
    // it was.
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
    // Rows are matched by catalogue rowid, not by position, because a search or filter changes
    // where a row stands in the table. Being a set, it counts a rowid given twice once.
    QSet<qint64> wanted;
    for (const Catalogue::Row &row : rows)
        wanted.insert(row.rowid);
    QTableWidget *table = tableOf(side);
    // The captures are references, so a second call looks at the table as it is then, with its new
    // row count. A row without an item in column 0 never matches.
    const auto shownRows = [&] {
        return RowRuns::where(table->rowCount(), [&](int row) {
            const QTableWidgetItem *item = table->item(row, 0);
            return item && wanted.contains(item->data(RowData::RowId).toLongLong());
        });
    };
    RowRuns::Runs runs = shownRows();
    qsizetype shown = 0;
    // A run includes both its ends: runs 2 to 4 and 7 to 7 add 3 and 1, four rows shown.
    for (const auto &[first, last] : std::as_const(runs))
        shown += last - first + 1;
    if (shown < wanted.size()) {
        // Unchecking the box would otherwise run its toggled slot, which refills the table while
        // the search text is still in place. With the signal held back, the refill below runs once
        // both are cleared.
        const QSignalBlocker blocker(side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote);
        (side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote)->setChecked(false);
        searchBoxOf(side)->clear();
        refillShown(side);
        // The refill gave the rows new positions, so the runs found before it no longer hold.
        runs = shownRows();
    }
    RowRuns::select(table, runs);
    if (!runs.isEmpty())
        table->scrollToItem(table->item(runs.first().first, 0));
    // Key presses go to the widget with the focus, and the message below tells the user to press
    // Del.
    table->setFocus(Qt::OtherFocusReason);
    // This counts the files asked for, not the rows found in the table. The lambda captures
    // copies, so it can still run after this method has returned.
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

bool Tunebridge::comparing() const
{
    // Only the paths count, not whether the folders are connected: an unplugged device keeps its
    // path, so its songs stay in the comparison.
    return !pathLocal.isEmpty() && !pathRemote.isEmpty();
}

bool Tunebridge::showsOnlyMissing(pathType side) const
{
    // A checked box has no effect until both sides have a folder; without the second one there is
    // nothing to filter against.
    return comparing() && (side == LOCAL ? ui.missingOnlyLocal : ui.missingOnlyRemote)->isChecked();
}

bool Tunebridge::lacksOnOtherSide(pathType side, int row) const
{
    if (!comparing())
        return false;
    // `row` is a position in the table. Title and artist are read from the data of the column 0
    // item, not from the text of the cells that show them.
    const QTableWidgetItem *item = tableOf(side)->item(row, 0);
    if (!item)
        return false;
    return compared.otherLacks(side, item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
}

QString Tunebridge::missingMark(pathType side, int row) const
{
    if (!lacksOnOtherSide(side, row))
        return {};
    // The mark names the side that lacks the song, so a local row speaks of the device and a
    // device row of the computer.
    return side == LOCAL ? tr("设备上没有") : tr("本地没有");
}

int Tunebridge::rowsMissingOnOtherSide(pathType side) const
{
    return compared.missing(side);
}

void Tunebridge::updateComparison(pathType side, SongKeys *keys)
{
    // Stays empty when the side has no folder, so that replace below drops the songs the side had
    // before. When `keys` is used its content is moved out, and the caller must not read it
    // afterwards.
    SongKeys fresh;
    if (keys && !pathOf(side).isEmpty())
        fresh = std::move(*keys);
    else if (!pathOf(side).isEmpty()) {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        fresh.load(queryOf(side));
    }
    const pathType other = otherSide(side);
    // Canonical paths resolve links, so one folder reached by two paths counts as the same. The
    // path is empty for a folder that does not exist, and the test for that keeps two absent
    // folders from passing as equal.
    const QString folder = QFileInfo(pathOf(side)).canonicalFilePath();
    const bool sameFolder = !folder.isEmpty() && folder == QFileInfo(pathOf(other)).canonicalFilePath();
    const bool changed = compared.replace(side, std::move(fresh), sameFolder, comparing());
    // Both tables are repainted, because the songs of one side decide the marks in the other.
    ui.tableWidgetLocal->viewport()->update();
    ui.tableWidgetRemote->viewport()->update();
    if (changed && showsOnlyMissing(other))
        refillShown(other); // its filter was built on this side's earlier songs
    updateStatus();
}

void Tunebridge::updateStatus()
{
    // Both sides are refreshed even when one changed, as the number of songs missing depends on
    // the two together.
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
    // Without a folder there is no catalogue to read, but the status is still brought up to date.
    if (pathOf(side).isEmpty()) {
        updateStatus();
        return;
    }
    {
        // The session must be open while fillTable reads. updateStatus comes after it because the
        // row count it shows is taken from the filled table.
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        fillTable(side, searchBoxOf(side)->text());
    }
    updateStatus();
}

void Tunebridge::on_missingOnlyLocal_toggled(bool)
{
    // The new state is not passed on, since showsOnlyMissing reads it from the check box itself.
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
    // Only rows now in the table are looked at, so songs hidden by a search are not selected. If
    // rows 0, 1 and 4 are missing on the other side, the runs are 0 to 1 and 4 to 4.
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
    // One index per selected row, in column 0, where the item holds the file name and rowid.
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
    // The selection model gives rows in no set order; sorting by rowid makes the plan follow the
    // catalogue instead of the order of clicking.
    std::sort(songs.begin(), songs.end(), [](const SongToRemove &a, const SongToRemove &b) { return a.rowid < b.rowid; });

    SideFolder &place = folderOf(side);
    RemovalOptions options;
    options.caseInsensitive = place.kind.caseInsensitive;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        // The whole catalogue is read, not the table, so songs hidden by a search or filter count
        // as staying too. With ten songs and three chosen, seven names stay.
        for (const QString &name : Catalogue(queryOf(side)).fileNames()) {
            if (!chosen.contains(name))
                options.staying.insert(name);
        }
    }
    const RemovalPlan plan = planRemoval(folder, songs, options);
    const bool toTrash = side == LOCAL;
    // With nothing removable there is nothing to confirm, and the method goes on so that the
    // outcome can still be reported.
    if (plan.removable > 0) {
        QMessageBox box(QMessageBox::Question, tr("删除歌曲"), RemovalWording::question(plan, toTrash),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.button(QMessageBox::Yes)->setText(toTrash ? tr("移到回收站") : tr("永久删除"));
        // Enter pressed without reading cancels. Closing the box does not return Yes either, so
        // nothing is removed.
        box.setDefaultButton(QMessageBox::Cancel);
        centreOver(&box, this);
        if (box.exec() != QMessageBox::Yes)
            return;
    }

    // Files go first and rows second: the catalogue is changed from the outcome, not from the
    // plan.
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
        // Runs after the session's block has ended, and only when the catalogue took the change.
        place.home.writeBack();
        showMusic(side);
    }

    const QStringList problems = RemovalWording::problemLines(outcome);
    // Counts the songs whose catalogue row stays: five songs of which four have rowGoes() true
    // give 1.
    int notRemoved = 0;
    for (const RemovedSong &song : outcome.songs)
        notRemoved += song.rowGoes() ? 0 : 1;
    showMessage([outcome, notRemoved] { return RemovalWording::summary(outcome, notRemoved); });
    if (!problems.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("删除歌曲"), RemovalWording::summary(outcome, notRemoved),
                        QMessageBox::Ok, this);
        // The box lists at most 20 problems: with 23 it shows 20 lines and a last one for the
        // other 3, while the detailed text holds all 23.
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
    // popup returns at once, so the menu cannot live on the stack; it deletes itself when closed,
    // and each call builds a new one with the enabled states of that moment.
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
    // `at` is in viewport coordinates. When no item lies under it, the menu opens at the centre of
    // the current cell; with no current cell either, it stays at `at`.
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
    // The current cell may be in any column, but the file name is read from column 0 of its row.
    const QTableWidgetItem *current = table->currentItem() ? table->item(table->currentItem()->row(), 0) : nullptr;
    if (current) {
        const QString name = current->data(RowData::FileName).toString();
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        // For "Rock/Live/a.mp3" the last slash is at 9, so "Rock/Live" is opened below the side's
        // folder. A name with no slash gives -1 and one with only a leading slash gives 0; these,
        // and names isSafeRelativeName refuses, leave the side's folder as the target.
        if (slash > 0 && isSafeRelativeName(name))
            target = QDir(folder).filePath(name.left(slash));
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        showMessage([target] { return tr("无法打开文件管理器：%1").arg(QDir::toNativeSeparators(target)); });
}
