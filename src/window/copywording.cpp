/*
 * Turns the outcome of a copy into translated text for the user. copyReportText joins the lines
 * about an earlier interrupted copy, the lines about songs and a closing line when this copy ended
 * early. songLine words one song's result and asks copyErrorText for the reason behind an error
 * number; an empty text from it means there is nothing to tell, and copySongLines leaves it out.
 * The functions only read the outcome they are given.
 */
#include "window/copywording.h"

#include "core/filenames.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>
#include <cstring>

namespace {

// Texts are marked with QT_TRANSLATE_NOOP where they stand, so lupdate finds them.
QString translated(const char *text)
{
    return QCoreApplication::translate("Tunebridge", text);
}

QString failedLine(const QString &name, const QString &reason)
{
    // Both values go in with one arg() call, so a file name that itself contains "%2" is not
    // filled in a second time.
    return translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：%2")).arg(name, reason);
}

// The line for one song, or an empty text when it went as asked.
QString songLine(const SongOutcome &song, const CopyOutcome &outcome)
{
    const QString name = displayFileName(song.name);
    switch (song.result) {
    // Neither is a problem to list here: copySongLines gives completed lyrics their own pass, and
    // copyReportText counts the songs not reached.
    case SongResult::NotReached:
    case SongResult::LyricCompleted:
        return QString();
    case SongResult::Copied:
        if (song.lyric != LyricResult::Failed)
            return QString();
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "已复制%1，但未复制其歌词文件：%2"))
            .arg(name, copyErrorText(song.lyricError, outcome.toDevice));
    case SongResult::AlreadyThere:
        // The song itself needed no copy, so the error to tell is the one from adding its lyrics.
        // Without such an error the line says only that the file exists.
        if (song.lyric == LyricResult::Failed)
            return translated(QT_TRANSLATE_NOOP("Tunebridge", "%1 已在目标位置，但补上其歌词文件失败：%2"))
                .arg(name, copyErrorText(song.lyricError, outcome.toDevice));
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件已存在")).arg(name);
    case SongResult::NoLyrics:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：找不到歌词文件")).arg(name);
    case SongResult::UnsafeName:
        // As stored: its decoded bytes are what makes it unsafe.
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件名无效")).arg(song.name);
    case SongResult::CatalogueFile:
        return failedLine(name, translated(QT_TRANSLATE_NOOP("Tunebridge", "这是音乐目录自己的文件")));
    case SongResult::LeadsOutside:
        // The bare name is the code copyErrorText takes as an int; the case label is the
        // SongResult of the same name.
        return failedLine(name, copyErrorText(LeadsOutside, outcome.toDevice));
    case SongResult::NameNotAllowed:
        return failedLine(name, copyErrorText(NameNotAllowed, outcome.toDevice));
    case SongResult::TooBig:
        // Shown with one decimal in units of 1024: a limit of 1610612736 bytes reads 1.5 GB in an
        // English locale.
        return failedLine(name, translated(QT_TRANSLATE_NOOP("Tunebridge", "文件太大，目标位置的文件最大为 %1"))
                                    .arg(QLocale().formattedDataSize(outcome.maxFileSize, 1,
                                                                     QLocale::DataSizeTraditionalFormat)));
    case SongResult::Failed:
        return failedLine(name, copyErrorText(song.error, outcome.toDevice));
    case SongResult::NotConfirmed:
        return failedLine(name, translated(QT_TRANSLATE_NOOP("Tunebridge", "无法确认已写入目标位置（%1）"))
                                    .arg(copyErrorText(song.error, outcome.toDevice)));
    }
    // The switch has no default, so a compiler can warn about a SongResult without a case; this
    // return covers a value outside the list.
    return QString();
}

} // namespace

QString copyErrorText(int error, bool toDevice)
{
    // The copy's own codes, such as NotRegularFile, share this int with errno values and must
    // differ from them. One equal to an errno value that falls to the default would give that
    // error the wrong text.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "目标位置空间不足"));
    case EROFS:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "目标位置是只读的"));
    case EACCES:
    case EPERM:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "没有权限"));
    case ENOENT:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "找不到文件"));
    case EIO:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "读写错误"));
    case ENAMETOOLONG:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "文件名太长"));
    case EEXIST:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "文件已存在"));
    case NotRegularFile:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "不是普通文件"));
    case WrittenSizeDiffers:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "写入的大小与源文件不同"));
    case NoTemporaryName:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "无法创建临时文件"));
    case LeadsOutside:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "它是指向文件夹之外的链接"));
    case NameNotAllowed:
        return toDevice ? translated(QT_TRANSLATE_NOOP("Tunebridge", "设备不允许这个文件名"))
                        : translated(QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹不允许这个文件名"));
    case NoJournal:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "无法记录正在写入的文件"));
    default:
        // The system's own text, in the language and encoding of the process's locale, which may
        // not be the window's language.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QStringList copySongLines(const CopyOutcome &outcome)
{
    QStringList lines;
    // Three passes group the lines by kind: problems first, then songs copied under another name,
    // then lyrics added.
    for (const SongOutcome &song : outcome.songs) {
        const QString line = songLine(song, outcome);
        if (!line.isEmpty())
            lines << line;
    }
    for (const SongOutcome &song : outcome.renamedSongs())
        lines << translated(QT_TRANSLATE_NOOP("Tunebridge", "%1 已复制为 %2"))
                     .arg(displayFileName(song.name), displayFileName(song.targetName));
    for (const SongOutcome &song : outcome.songs) {
        if (song.result == SongResult::LyricCompleted)
            lines << translated(QT_TRANSLATE_NOOP("Tunebridge", "已补上%1的歌词文件")).arg(displayFileName(song.name));
    }
    return lines;
}

QStringList interruptedWriteLines(const QList<InterruptedWrite> &writes)
{
    QStringList lines;
    for (const InterruptedWrite &write : writes) {
        const QString name = displayFileName(write.name);
        // Any fate other than Kept is worded as incomplete and deleted, so a new fate needs a text
        // of its own here.
        lines << (write.fate == InterruptedWrite::Kept
                      ? translated(QT_TRANSLATE_NOOP("Tunebridge", "上次中断的复制留下的%1已完整，已保留")).arg(name)
                      : translated(QT_TRANSLATE_NOOP("Tunebridge", "上次中断的复制留下的%1不完整，已删除")).arg(name));
    }
    return lines;
}

QString copyReportText(const CopyOutcome &outcome)
{
    // Every line ends with a newline, the last one too, and an outcome with nothing to tell gives
    // an empty text.
    QString text;
    for (const QString &line : interruptedWriteLines(outcome.repairs) + copySongLines(outcome))
        text += line + QLatin1Char('\n');
    if (outcome.stopped != CopyPlan::None) {
        // The device is the side that went away if it was the target of a copy to it or the source
        // of a copy from it. With toDevice true and a side other than Target lost, false == true
        // gives false, so the local folder is named.
        const bool device = (outcome.stopped == CopyPlan::Target) == outcome.toDevice;
        text += (device ? translated(QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹已不可用，复制已停止：%1 首歌曲未复制"))
                        : translated(QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹已不可用，复制已停止：%1 首歌曲未复制")))
                    .arg(outcome.notReached)
            + QLatin1Char('\n');
    } else if (outcome.cancelled && outcome.notReached > 0) {
        // A copy that stopped because a folder went away gets only the line above, even if it was
        // also cancelled. A cancel that left no song over adds nothing.
        text += translated(QT_TRANSLATE_NOOP("Tunebridge", "已取消：%1 首歌曲未复制")).arg(outcome.notReached)
            + QLatin1Char('\n');
    }
    return text;
}
