/*
 * Words the removal of songs from the confirmation to the final status line. question() reads the
 * plan before anything is touched; once the removal ran, the other functions read its outcome.
 * They share reason(), where an empty text means that there is nothing to report about the song
 * itself, and problemLines() relies on that to go on to the lyric file. Songs the trash refused
 * have their own question and list, so that the user can choose to delete them for good. Nothing
 * is removed or shown here; the functions just return text.
 */
#include "window/wording/removalwording.h"

#include "base/filenames.h"
#include "window/wording/copywording.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>

namespace {

// Groups the digits in the window's number format, for counts put in through %1 or %2;
// windowCount() does the same for %n.
QString count(qsizetype n)
{
    return StatusTexts::numberLocale().toString(qint64(n));
}

// Why some lyric files stay, for the question: shared with a song that
// stays, not a plain file, or both.
QString keptLyricsWhy(qsizetype shared, qsizetype notPlain)
{
    // Expects at least one of the two counts to be above zero. With both at zero it would still
    // claim that other songs use the files, which is why question() calls it only when some lyrics
    // stay.
    if (notPlain == 0)
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "其他歌曲也在用它们"));
    if (shared == 0)
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "它们不是普通文件"));
    return windowText(QT_TRANSLATE_NOOP("Tunebridge", "其他歌曲也在用它们，或它们不是普通文件"));
}

// Names the step at which the trash failed. The result is empty for the cases that have no
// sentence here, and reason() tests for that. `error` is an errno and is used just where a system
// error explains the step.
QString trashDetail(TrashFailure failure, int error)
{
    switch (failure) {
    case TrashFailure::None:
    case TrashFailure::NoTrash:
    case TrashFailure::Unencodable:
        break;
    case TrashFailure::FilesFolder:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站的 files 文件夹无法使用：%1"))
            .arg(copyErrorText(error, false));
    case TrashFailure::InfoFolder:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站的 info 文件夹无法写入：%1"))
            .arg(copyErrorText(error, false));
    case TrashFailure::OtherFileSystem:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站在另一个文件系统上"));
    case TrashFailure::NoFreeName:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站里找不到可用的文件名"));
    case TrashFailure::NotMoved:
        return copyErrorText(error, false);
    }
    return QString();
}

} // namespace

namespace RemovalWording {

// Builds the text in three steps: count the lyric files by fate, choose one of six sentences, then
// add the songs that will be refused. The order of the arg() calls matters, as each fills the
// lowest markers still left.
QString question(const RemovalPlan &plan, bool toTrash)
{
    const QString size = windowSize(plan.bytes);
    qsizetype going = 0, shared = 0, notPlain = 0;
    for (const RemovalItem &item : plan.items) {
        // In a plan, Removed means that nothing stands against the removal. A refused song stays,
        // so its lyric file must not count as going or as kept.
        if (item.refusal != RemovalResult::Removed)
            continue;
        going += item.lyric == LyricRemoval::Removed ? 1 : 0;
        shared += item.lyric == LyricRemoval::Shared ? 1 : 0;
        notPlain += item.lyric == LyricRemoval::NotRegularFile ? 1 : 0;
    }
    const qsizetype kept = shared + notPlain;
    // [to the trash][every lyric file goes / some stay / none goes]
    static const char *const texts[2][3] = {
        {QT_TRANSLATE_N_NOOP("Tunebridge", "要从设备上永久删除选中的 %n 首歌曲（%1）吗？\n\n"
                                           "设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。"),
         QT_TRANSLATE_N_NOOP("Tunebridge", "要从设备上永久删除选中的 %n 首歌曲（%1）吗？\n\n"
                                           "设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除，只有 %2 个留在原处：%3。"),
         QT_TRANSLATE_N_NOOP("Tunebridge", "要从设备上永久删除选中的 %n 首歌曲（%1）吗？\n\n"
                                           "设备没有回收站，删除后无法恢复。它们的 %2 个歌词文件留在原处：%3。")},
        {QT_TRANSLATE_N_NOOP("Tunebridge", "要把选中的 %n 首歌曲（%1）移到回收站吗？\n\n它们的歌词文件也会一起移走。"),
         QT_TRANSLATE_N_NOOP("Tunebridge", "要把选中的 %n 首歌曲（%1）移到回收站吗？\n\n"
                                           "它们的歌词文件也会一起移走，只有 %2 个留在原处：%3。"),
         QT_TRANSLATE_N_NOOP("Tunebridge", "要把选中的 %n 首歌曲（%1）移到回收站吗？\n\n"
                                           "它们的 %2 个歌词文件留在原处：%3。")}};
    // Chooses the column of the table. With 3 lyric files going and 1 shared, kept is 1 and the
    // column is 1, "some stay"; with none going and 2 shared it is 2; with none kept it is 0,
    // which also covers songs without lyrics.
    const int lyrics = kept == 0 ? 0 : going > 0 ? 1 : 2;
    // %n is filled by windowCount() and %1 by the size. That leaves %2 and %3 as the lowest
    // markers for the next call, and the sentences of column 0 do not have them.
    QString text = windowCount(texts[toTrash ? 1 : 0][lyrics], plan.removable).arg(size);
    if (kept > 0)
        text = text.arg(count(kept), keptLyricsWhy(shared, notPlain));
    qsizetype refused = 0; // a song whose file is already gone only leaves the list
    for (const RemovalItem &item : plan.items)
        refused += item.refusal != RemovalResult::Removed && item.refusal != RemovalResult::NotFound ? 1 : 0;
    if (refused > 0)
        text += QLatin1String("\n\n")
            + windowText(QT_TRANSLATE_NOOP("Tunebridge", "另有 %1 首无法删除，会在删除后列出原因。")).arg(count(refused));
    return text;
}

// Removed and NotFound give an empty text because in both cases the file is no longer there.
// `detail` is used only for TrashFailed, and `error` for TrashFailed and Failed.
QString reason(RemovalResult result, int error, const QString &detail)
{
    switch (result) {
    case RemovalResult::Removed:
    case RemovalResult::NotFound:
        return QString();
    case RemovalResult::UnsafeName:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "文件名无效"));
    case RemovalResult::CatalogueFile:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "这是音乐目录自己的文件"));
    case RemovalResult::LeadsOutside:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "它是指向文件夹之外的链接"));
    case RemovalResult::NotRegularFile:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "不是普通文件"));
    case RemovalResult::TrashFailed:
        // EILSEQ without a detail means the name could not be recorded in the trash. Going through
        // Failed reuses that sentence; the general one would show empty brackets in place of a
        // cause.
        if (error == EILSEQ && detail.isEmpty())
            return reason(RemovalResult::Failed, error, detail);
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站没有接受它（%1），文件保持原样")).arg(detail);
    case RemovalResult::NoTrash:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "找不到可用的回收站，文件保持原样"));
    case RemovalResult::Failed:
        if (error == EILSEQ)
            return windowText(QT_TRANSLATE_NOOP("Tunebridge", "回收站无法记下这个文件名，文件保持原样"));
        return copyErrorText(error, false);
    }
    return QString();
}

// A detail already in words wins; otherwise the failed trash step is put into words from
// song.trash and song.error.
QString reason(const RemovedSong &song)
{
    return reason(song.result, song.error,
                  song.detail.isEmpty() ? trashDetail(song.trash, song.error) : song.detail);
}

// Gives a song one line at most. A reason for the song itself comes first, and its lyric file is
// looked at only when there is none, so a song that stayed is not also reported for its lyrics.
QStringList problemLines(const RemovalOutcome &outcome)
{
    QStringList lines;
    const auto line = [&](const QString &name, const QString &why) {
        lines << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：%2")).arg(fileNameInLine(name), why);
    };
    for (const RemovedSong &song : outcome.songs) {
        const QString why = reason(song);
        if (!why.isEmpty()) {
            line(song.song.fileName, why);
        } else if (song.lyric == LyricRemoval::Failed) {
            // The cause comes from the most precise source there is: a ready text, then the trash
            // step that failed, then the plain errno.
            line(song.song.fileName,
                 windowText(QT_TRANSLATE_NOOP("Tunebridge", "歌曲已删除，但歌词文件没有删除：%1"))
                     .arg(!song.lyricDetail.isEmpty()                 ? song.lyricDetail
                          : song.lyricTrash != TrashFailure::None ? trashDetail(song.lyricTrash, song.lyricError)
                                                                  : copyErrorText(song.lyricError, false)));
        } else if (song.lyric == LyricRemoval::NotRegularFile) {
            line(song.song.fileName,
                 windowText(QT_TRANSLATE_NOOP("Tunebridge", "歌曲已删除；它的歌词文件不是普通文件，保持原样")));
        }
    }
    return lines;
}

// Counts by trashRefused(), the same test trashRefusedLines() uses, so the number in the question
// matches the lines listed with it.
QString trashRefusedQuestion(const RemovalOutcome &outcome)
{
    qsizetype refused = 0;
    for (const RemovedSong &song : outcome.songs)
        refused += song.trashRefused() ? 1 : 0;
    return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "回收站无法接受 %n 首歌曲，它们还在原处。\n\n"
                                                         "要把它们永久删除吗？删除后无法恢复。"),
                       refused);
}

QStringList trashRefusedLines(const RemovalOutcome &outcome)
{
    QStringList lines;
    for (const RemovedSong &song : outcome.songs) {
        if (song.trashRefused())
            lines << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：%2")).arg(displayFileName(song.song.fileName), reason(song));
    }
    return lines;
}

// outcome.removed includes the songs deleted for good after the trash refused them. They are
// subtracted from the trash count and named separately: 5 removed with 2 of them for good reads as
// 3 moved to the trash, 2 permanently deleted. The full stop is added last because the middle
// parts are optional.
QString summary(const RemovalOutcome &outcome, int notRemoved)
{
    QString text = outcome.toTrash
                       ? windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "已将 %n 首歌曲移到回收站"),
                                     outcome.removed - outcome.deletedForGood)
                       : windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "已永久删除 %n 首歌曲"), outcome.removed);
    if (outcome.toTrash && outcome.deletedForGood > 0)
        text += windowText(QT_TRANSLATE_NOOP("Tunebridge", "，%1 首已永久删除")).arg(count(outcome.deletedForGood));
    if (notRemoved > 0)
        text += windowText(QT_TRANSLATE_NOOP("Tunebridge", "，%1 首未删除")).arg(count(notRemoved));
    return text + windowText(QT_TRANSLATE_NOOP("Tunebridge", "。"));
}

} // namespace RemovalWording
