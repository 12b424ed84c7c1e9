/*
 * Takes the selected songs of one side out of its folder and then brings the catalogue and table
 * in line with what really happened. The selection becomes a plan, the user confirms it, and the
 * removal returns an outcome with the fate of each song. Songs the trash refused may go through a
 * second, permanent pass, whose outcome replaces the first. Only that final outcome reaches
 * forget() and report(), so rows and messages follow results and not the request.
 */
#include "flows/removalflow.h"

#include "base/log.h"
#include "scan/filerecords.h"
#include "window/placement.h"
#include "window/progress/removalprogress.h"
#include "window/sidepane.h"
#include "window/status/statusmessages.h"
#include "window/table/rowdata.h"
#include "window/wording/devicemessages.h"
#include "window/wording/problemmessages.h"
#include "window/wording/removalwording.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <algorithm>

namespace {

// The songs of the table's selected rows, in catalogue order; their names
// in `chosen`.
QList<SongToRemove> selectedSongs(const QTableWidget *table, QSet<QString> *chosen)
{
    QList<SongToRemove> songs;
    const QModelIndexList rows = table->selectionModel()->selectedRows(0);
    for (const QModelIndex &index : rows) {
        const QTableWidgetItem *item = table->item(index.row(), 0);
        if (!item)
            continue;
        songs.append({item->data(RowData::FileName).toString(), item->data(RowData::RowId).toLongLong()});
        chosen->insert(songs.last().fileName);
    }
    // The selection model promises no order for its rows, and a sorted table would give its own;
    // sorting by row id brings back the catalogue's.
    std::sort(songs.begin(), songs.end(), [](const SongToRemove &a, const SongToRemove &b) { return a.rowid < b.rowid; });
    return songs;
}

} // namespace

void RemovalFlow::removeSelection(Side &side)
{
    const QString folder = side.path();
    if (folder.isEmpty()) {
        ProblemMessages::noFolder(m_window);
        return;
    }
    if (!side.ensureConnected()) {
        DeviceMessages::copyRefused(m_window, folder, DeviceMessages::disconnectedLine(side.which(), folder));
        return;
    }
    QSet<QString> chosen;
    const QList<SongToRemove> songs = selectedSongs(side.table(), &chosen);
    if (songs.isEmpty()) {
        m_messages.show([] { return tr("没有选中要删除的歌曲。"); });
        return;
    }
    RemovalOptions options;
    options.caseInsensitive = side.folder().kind.caseInsensitive;
    {
        // The names come from the catalogue and not from the table, so songs hidden by a search
        // count as staying too. With A, B and C in the catalogue and B chosen, A and C stay. The
        // session ends before the planning starts.
        const CatalogueSession session = side.session();
        for (const QString &name : side.catalogue().fileNames()) {
            if (!chosen.contains(name))
                options.staying.insert(name);
        }
    }
    const RemovalPlan plan = planWhileWindowPaints(folder, songs, options);
    // The computer's folder has a trash to take them back from.
    const bool toTrash = side.which() == LOCAL;
    // With nothing removable there is nothing to ask, yet the steps below still run, so the user
    // is told why the songs stayed.
    if (plan.removable > 0 && !confirmed(plan, toTrash))
        return;
    RemovalOutcome outcome =
        removeShowingProgress(m_window, plan, toTrash ? RemovalMode::Trash : RemovalMode::Delete);
    // The second question is asked only when at least one song was refused. Saying no keeps the
    // first outcome, with those songs still in place.
    if (std::any_of(outcome.songs.cbegin(), outcome.songs.cend(), [](const RemovedSong &s) { return s.trashRefused(); })
        && deleteForGood(outcome))
        outcome = deleteTrashRefusedShowingProgress(m_window, plan, outcome);
    // The table is updated before the report, whose box can hold up this method until it is
    // closed.
    forget(side, outcome);
    report(outcome);
}

bool RemovalFlow::confirmed(const RemovalPlan &plan, bool toTrash) const
{
    QMessageBox box(QMessageBox::Question, tr("删除歌曲"), RemovalWording::question(plan, toTrash),
                    QMessageBox::Yes | QMessageBox::Cancel, m_window);
    box.button(QMessageBox::Yes)->setText(toTrash ? tr("移到回收站") : tr("永久删除"));
    // Enter falls on Cancel, and Escape or closing the box counts as Cancel too, so only a
    // deliberate press on the relabelled Yes button removes anything.
    box.setDefaultButton(QMessageBox::Cancel);
    centreOver(&box, m_window);
    return box.exec() == QMessageBox::Yes;
}

bool RemovalFlow::deleteForGood(const RemovalOutcome &outcome) const
{
    const QStringList lines = RemovalWording::trashRefusedLines(outcome);
    QMessageBox box(QMessageBox::Question, tr("删除歌曲"), RemovalWording::trashRefusedQuestion(outcome),
                    QMessageBox::Yes | QMessageBox::Cancel, m_window);
    box.button(QMessageBox::Yes)->setText(tr("永久删除"));
    box.button(QMessageBox::Cancel)->setText(tr("保留它们"));
    box.setDefaultButton(QMessageBox::Cancel);
    // At most 20 lines keep the box on the screen: 23 refused songs show 20 lines and a last one
    // counting the other 3.
    box.setInformativeText(lines.mid(0, 20).join(QLatin1Char('\n'))
                           + (lines.size() > 20 ? tr("\n……另有 %1 条").arg(lines.size() - 20) : QString()));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    centreOver(&box, m_window);
    return box.exec() == QMessageBox::Yes;
}

void RemovalFlow::forget(Side &side, const RemovalOutcome &outcome)
{
    QString catalogueError;
    {
        // The session covers both the catalogue and the device's record file, and ends before the
        // side scans or refills. An empty path leaves the records unopened, but the rows are still
        // removed from the catalogue.
        const CatalogueSession session = side.session();
        FileRecords records;
        const QString recordsFile = FileRecords::pathFor(side.folder().identity.key());
        if (!recordsFile.isEmpty())
            records.open(recordsFile);
        forgetRemovedSongs(side.catalogue().handle(), &records, outcome, &catalogueError);
    }
    if (!catalogueError.isEmpty()) {
        // The files are gone all the same: a scan brings the catalogue in line.
        logLine(LogLevel::Warn) << "Removed songs stay in the catalogue:" << catalogueError;
        side.scan();
    } else {
        side.writeBack();
        side.showMusic();
    }
}

void RemovalFlow::report(const RemovalOutcome &outcome)
{
    const QStringList problems = RemovalWording::problemLines(outcome);
    // Songs never reached count together with those tried whose row stays: 2 not reached and 1
    // failed make 3 not removed.
    int notRemoved = outcome.notReached;
    for (const RemovedSong &song : outcome.songs)
        notRemoved += song.rowGoes() ? 0 : 1;
    // The outcome is captured by copy because the wording can be asked for after this method has
    // returned and its reference is gone.
    m_messages.show([outcome, notRemoved] {
        const QString summary = RemovalWording::summary(outcome, notRemoved);
        return outcome.cancelled ? summary + tr("删除已取消，其余歌曲未动。") : summary;
    });
    if (problems.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, tr("删除歌曲"), RemovalWording::summary(outcome, notRemoved), QMessageBox::Ok,
                    m_window);
    box.setInformativeText(problems.mid(0, 20).join(QLatin1Char('\n'))
                           + (problems.size() > 20 ? tr("\n……另有 %1 条").arg(problems.size() - 20) : QString()));
    // The details hold the full list, including the lines cut from the text above after the first
    // 20.
    box.setDetailedText(problems.join(QLatin1Char('\n')));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    centreOver(&box, m_window);
    box.exec();
}
