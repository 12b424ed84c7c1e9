#include "window/wording/removalwording.h"

#include "base/filenames.h"
#include "window/wording/copywording.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>

namespace {

QString count(qsizetype n)
{
    return StatusTexts::numberLocale().toString(qint64(n));
}

} // namespace

namespace RemovalWording {

QString question(const RemovalPlan &plan, bool toTrash)
{
    const QString size = windowSize(plan.bytes);
    QString text = toTrash
                       ? windowCount(QT_TRANSLATE_N_NOOP("Tunebridge",
                                                         "要把选中的 %n 首歌曲（%1）移到回收站吗？\n\n它们的歌词文件也会一起移走。"),
                                     plan.removable)
                             .arg(size)
                       : windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "要从设备上永久删除选中的 %n 首歌曲（%1）吗？\n\n"
                                                                       "设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。"),
                                     plan.removable)
                             .arg(size);
    qsizetype refused = 0; // a song whose file is already gone only leaves the list
    for (const RemovalItem &item : plan.items)
        refused += item.refusal != RemovalResult::Removed && item.refusal != RemovalResult::NotFound ? 1 : 0;
    if (refused > 0)
        text += QLatin1String("\n\n")
            + windowText(QT_TRANSLATE_NOOP("Tunebridge", "另有 %1 首无法删除，会在删除后列出原因。")).arg(count(refused));
    return text;
}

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

QStringList problemLines(const RemovalOutcome &outcome)
{
    QStringList lines;
    const auto line = [&](const QString &name, const QString &why) {
        lines << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：%2")).arg(displayFileName(name), why);
    };
    for (const RemovedSong &song : outcome.songs) {
        const QString why = reason(song.result, song.error, song.detail);
        if (!why.isEmpty()) {
            line(song.song.fileName, why);
        } else if (song.lyric == LyricRemoval::Failed) {
            line(song.song.fileName,
                 windowText(QT_TRANSLATE_NOOP("Tunebridge", "歌曲已删除，但歌词文件没有删除：%1"))
                     .arg(song.lyricDetail.isEmpty() ? copyErrorText(song.lyricError, false) : song.lyricDetail));
        } else if (song.lyric == LyricRemoval::NotRegularFile) {
            line(song.song.fileName,
                 windowText(QT_TRANSLATE_NOOP("Tunebridge", "歌曲已删除；它的歌词文件不是普通文件，保持原样")));
        }
    }
    return lines;
}

QString summary(const RemovalOutcome &outcome, int notRemoved)
{
    QString text = outcome.toTrash
                       ? windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "已将 %n 首歌曲移到回收站"), outcome.removed)
                       : windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "已永久删除 %n 首歌曲"), outcome.removed);
    if (notRemoved > 0)
        text += windowText(QT_TRANSLATE_NOOP("Tunebridge", "，%1 首未删除")).arg(count(notRemoved));
    return text + windowText(QT_TRANSLATE_NOOP("Tunebridge", "。"));
}

} // namespace RemovalWording
