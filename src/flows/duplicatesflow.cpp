/*
 * Groups the duplicate songs of one side's catalogue, shows them in a modal window and, if the
 * user asks, turns the files picked there into a selection in the side's table. The groups are
 * read first, then their files are sized and given their lyric marks, and only then does the
 * window open. The picked rows are matched to table rows by row id, since a sort or filter can put
 * them anywhere or hide them.
 */
#include "flows/duplicatesflow.h"

#include "base/log.h"
#include "dialogs/showdupe.h"
#include "songs/duplicates.h"
#include "window/placement.h"
#include "window/sidepane.h"
#include "window/status/statusmessages.h"
#include "window/table/rowdata.h"
#include "window/table/rowruns.h"
#include "window/table/songcolumns.h"
#include "window/wording/problemmessages.h"
#include "window/wording/sidewording.h"

#include <QSet>
#include <QTableWidget>

QStringList DuplicatesFlow::find(Side &side)
{
    const QString folder = side.path();
    if (folder.isEmpty()) {
        logLine(LogLevel::Warn) << "No path selected";
        ProblemMessages::noFolder(m_window);
        return {};
    }
    ShowDupe window(nullptr);
    QList<DuplicateGroup> groups;
    {
        // The session lasts only for this read, so it has ended before the files are sized and the
        // window waits for the user.
        const CatalogueSession session = side.session();
        groups = duplicateGroups(side.catalogue().rowsForDuplicates());
    }
    sizeDuplicateFiles(folder, groups);
    // Which copy has lyrics: said beside each file.
    ShowDupe::GroupLyrics lyrics;
    const SongColumns::FileFactsOf facts = SongColumns::factsIn(folder, side.knownLyrics());
    // Runs parallel to `groups`: one list per group and one mark per file, in the same order. A
    // change to the order of either must be made to both.
    for (const DuplicateGroup &group : std::as_const(groups)) {
        QList<SongColumns::FileFacts::Lyrics> marks;
        for (const Catalogue::Row &row : group.files)
            marks << facts(row.fileName).lyrics;
        lyrics << marks;
    }
    QStringList found;
    for (const DuplicateGroup &group : std::as_const(groups)) {
        for (const Catalogue::Row &row : group.files)
            found << row.fileName;
    }
    for (const QString &name : std::as_const(found))
        logLine(LogLevel::Info) << "Found duplicated music named" << name << "at" << folder;
    window.setGroups(groups, lyrics);
    centreOver(&window, m_window);
    // Any other way of closing the window leaves the table alone; the names found are returned in
    // either case.
    if (window.exec() == ShowDupe::SelectInTable)
        select(side, window.chosenFiles());
    return found;
}

void DuplicatesFlow::select(Side &side, const QList<Catalogue::Row> &rows)
{
    if (rows.isEmpty())
        return;
    QSet<qint64> wanted;
    for (const Catalogue::Row &row : rows)
        wanted.insert(row.rowid);
    QTableWidget *table = side.table();
    const auto shownRows = [&] {
        return RowRuns::where(table->rowCount(), [&](int row) {
            const QTableWidgetItem *item = table->item(row, 0);
            return item && wanted.contains(item->data(RowData::RowId).toLongLong());
        });
    };
    RowRuns::Runs runs = shownRows();
    // Both ends of a run count: runs 2 to 4 and 7 to 7 make 3 + 1 = 4 rows.
    qsizetype shown = 0;
    for (const auto &[first, last] : std::as_const(runs))
        shown += last - first + 1;
    // Fewer rows than wanted means some are hidden. Row numbers taken before the whole catalogue
    // is shown no longer hold afterwards, so the runs are looked up again.
    if (shown < wanted.size()) {
        side.showWholeCatalogue();
        runs = shownRows();
    }
    RowRuns::select(table, runs);
    if (!runs.isEmpty())
        table->scrollToItem(table->item(runs.first().first, 0));
    table->setFocus(Qt::OtherFocusReason);
    const qsizetype chosen = rows.size();
    m_messages.show([which = side.which(), chosen] { return SideWording::duplicatesSelected(which, chosen); });
}
