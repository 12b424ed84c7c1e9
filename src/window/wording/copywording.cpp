/*
 * Turns the result codes of a finished copy into the report people read. copyReport() passes each
 * song through addSong(), which files a line under a heading in Groups; the groups then supply
 * both the report's sections and most of the counts in its summary. The repairs of an earlier
 * interrupted copy are added after the songs. Names pass through the escaping helpers first, so
 * one entry stays on one line. Headings stay unfinished templates until the songs have been
 * sorted, because the count is known only then.
 */
#include "window/wording/copywording.h"

#include "base/appdata.h"
#include "base/filenames.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Texts are marked with QT_TRANSLATE_NOOP where they stand, so lupdate finds them.
QString songCount(int songs)
{
    return StatusTexts::numberLocale().toString(songs);
}

// Groups in the order of their first song, within the order of kinds the
// report leads with: failures first, what was only said last.
class Groups
{
public:
    // The order carries meaning three ways: it indexes m_groups, it is the order of the report,
    // and everything up to and including LyricFailed is marked as a problem. Kinds must stay last
    // because it is the array's size.
    enum Kind { Failure, NoLyrics, LyricFailed, AlreadyThere, Renamed, LyricAdded, Interrupted, Kinds };

    // `heading` has %1 (the reason, when given) and a last %n for the count.
    void add(Kind kind, const QString &heading, const QString &line)
    {
        QList<Pending> &groups = m_groups[kind];
        // The heading, with its count still open, is the key of a group. Two failures with the
        // same reason text therefore share a group even if their error codes differ, as ENOSPC and
        // EDQUOT do.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Pending &g) { return g.heading == heading; });
        if (it == groups.end())
            it = groups.insert(groups.end(), Pending{heading, {}});
        it->lines << line;
    }
    int songs(Kind kind) const
    {
        int n = 0;
        for (const Pending &group : m_groups[kind])
            n += int(group.lines.size());
        return n;
    }
    QList<CopyReport::Group> groups() const
    {
        QList<CopyReport::Group> out;
        // Only here is the last %1 of a heading replaced by the number of lines. Kinds without
        // songs have no groups and leave no trace in the result.
        for (int kind = 0; kind < Kinds; ++kind) {
            for (const Pending &group : m_groups[kind])
                out.append({group.heading.arg(songCount(int(group.lines.size()))), group.lines, kind <= LyricFailed});
        }
        return out;
    }

private:
    struct Pending
    {
        QString heading;
        QStringList lines;
    };
    QList<Pending> m_groups[Kinds];
};

QString notCopied(const QString &reason)
{
    // Puts the reason in and leaves a new %1 where the count belongs: with the reason "没有权限" the
    // result is "未能复制：没有权限（%1 首）", which groups() completes later. A heading without that %1 would
    // lose its count.
    return windowText(QT_TRANSLATE_NOOP("Tunebridge", "未能复制：%1（%2 首）")).arg(reason, QStringLiteral("%1"));
}

// A failure's reason; a target that filled up says so, whatever the
// driver's errno for it.
QString failureText(int error, const CopyOutcome &outcome, bool targetFull)
{
    // These codes count as a full target only when the caller knows that it filled up. EPERM on a
    // copy to the device then reads "设备已满"; without targetFull it reads "没有权限".
    if (targetFull && (error == ENOSPC || error == EDQUOT || error == EPERM || error == EFBIG))
        return outcome.toDevice ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "设备已满"))
                                : windowText(QT_TRANSLATE_NOOP("Tunebridge", "本地磁盘已满"));
    return copyErrorText(error, outcome.toDevice);
}

// Files one song under no group, one or two. A song copied as asked adds nothing here and shows up
// only in the summary's copied count, and a song that was not reached is counted by the outcome
// itself.
void addSong(Groups &groups, const SongOutcome &song, const CopyOutcome &outcome, bool targetFull)
{
    const QString name = fileNameInLine(song.name);
    switch (song.result) {
    case SongResult::NotReached:
        return;
    case SongResult::LyricCompleted:
        groups.add(Groups::LyricAdded, windowText(QT_TRANSLATE_NOOP("Tunebridge", "补上了歌词文件（%1 首）")), name);
        return;
    case SongResult::Copied:
        // No return follows this block: a song copied under another name whose lyrics also failed
        // is listed in both groups.
        if (song.lyric == LyricResult::Failed) {
            groups.add(Groups::LyricFailed,
                       windowText(QT_TRANSLATE_NOOP("Tunebridge", "已复制，但歌词文件未复制：%1（%2 首）"))
                           .arg(failureText(song.lyricError, outcome, targetFull), QStringLiteral("%1")),
                       name);
        }
        if (song.renamed()) {
            groups.add(Groups::Renamed, windowText(QT_TRANSLATE_NOOP("Tunebridge", "以另一个名字复制（%1 首）")),
                       windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1 → %2")).arg(name, fileNameInLine(song.targetName)));
        }
        return;
    case SongResult::AlreadyThere:
        // A failed lyric file takes the place of the plain entry, so such a song is listed as a
        // problem and is not part of the summary's count of songs already there.
        if (song.lyric == LyricResult::Failed) {
            groups.add(Groups::LyricFailed,
                       windowText(QT_TRANSLATE_NOOP("Tunebridge", "已在目标位置，但补上歌词文件失败：%1（%2 首）"))
                           .arg(failureText(song.lyricError, outcome, targetFull), QStringLiteral("%1")),
                       name);
        } else {
            groups.add(Groups::AlreadyThere,
                       windowText(QT_TRANSLATE_NOOP("Tunebridge", "已在目标位置，未复制（%1 首）")), name);
        }
        return;
    case SongResult::NoLyrics:
        groups.add(Groups::NoLyrics, windowText(QT_TRANSLATE_NOOP("Tunebridge", "没有歌词，未复制（%1 首）")), name);
        return;
    case SongResult::UnsafeName:
        // As stored: its decoded bytes are what makes it unsafe.
        groups.add(Groups::Failure, notCopied(windowText(QT_TRANSLATE_NOOP("Tunebridge", "文件名无效"))), withControlsEscaped(song.name));
        return;
    case SongResult::CatalogueFile:
        groups.add(Groups::Failure,
                   notCopied(windowText(QT_TRANSLATE_NOOP("Tunebridge", "这是音乐目录自己的文件"))), name);
        return;
    case SongResult::LeadsOutside:
        groups.add(Groups::Failure, notCopied(copyErrorText(LeadsOutside, outcome.toDevice)), name);
        return;
    case SongResult::NameNotAllowed:
        groups.add(Groups::Failure, notCopied(copyErrorText(NameNotAllowed, outcome.toDevice)), name);
        return;
    case SongResult::TooBig:
        // The size limit is filled in before notCopied() wraps the text, so the count's %1 is
        // still open afterwards. The traditional format divides by 1024 but writes units such as
        // GB: a limit of 4294967295 bytes is shown as 4.0 GB.
        groups.add(Groups::Failure,
                   notCopied(windowText(QT_TRANSLATE_NOOP("Tunebridge", "文件太大，目标位置的文件最大为 %1"))
                                 .arg(StatusTexts::numberLocale().formattedDataSize(
                                     outcome.maxFileSize, 1, QLocale::DataSizeTraditionalFormat))),
                   name);
        return;
    case SongResult::Failed:
        if (song.error == NoJournal) {
            // The journal lives in this computer's data folder: that is the
            // cause, not the target.
            groups.add(Groups::Failure,
                       notCopied(windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：%2"))
                                     .arg(copyErrorText(NoJournal), dataFolderCause(appDataWriteError(QStringLiteral("journals"))))),
                       name);
            return;
        }
        // A conversion's reason is the decoder's or encoder's, one per song.
        groups.add(Groups::Failure, notCopied(failureText(song.error, outcome, targetFull)),
                   song.reason.isEmpty() ? name : name + QStringLiteral(" — ") + song.reason);
        return;
    case SongResult::NotConfirmed:
        // Uses copyErrorText() directly, so targetFull does not change the wording here: EPERM
        // stays "没有权限".
        groups.add(Groups::Failure,
                   notCopied(windowText(QT_TRANSLATE_NOOP("Tunebridge", "无法确认已写入目标位置（%1）"))
                                 .arg(copyErrorText(song.error, outcome.toDevice))),
                   name);
        return;
    }
}

} // namespace

QString withControlsEscaped(const QString &text)
{
    const auto escaped = [](char16_t c) {
        // Covers the control characters below 0x20, DEL with the range 0x80 to 0x9f, and the
        // Unicode line and paragraph separators. A backslash is not among them and passes
        // unchanged, so the result is meant for reading and cannot be turned back into the name.
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    };
    // Most names need no escaping; they are returned as they are, without building a second
    // string.
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return escaped(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The short forms must be tested before the numeric ones, which would match them too.
        // Other codes below 0x100 get two hex digits, so 0x07 becomes \x07, and the separators get
        // four.
        if (!escaped(u))
            out += c;
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString fileNameInLine(const QString &catalogueName)
{
    // Decoding comes first, so that control characters appearing only in the decoded name are
    // escaped as well.
    return withControlsEscaped(displayFileName(catalogueName));
}

QString dataFolderCause(int error)
{
    const QString folder = QDir::toNativeSeparators(appDataPath());
    // With 0 there is no errno to explain, and strerror(0) would add a text about success to a
    // message about a failure.
    if (error == 0)
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "这台电脑上的数据文件夹 %1 无法写入")).arg(folder);
    return windowText(QT_TRANSLATE_NOOP("Tunebridge", "这台电脑上的数据文件夹 %1 无法写入（%2）"))
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

QString copyErrorText(int error, bool toDevice)
{
    // System errnos and the copy engine's own codes share this one switch, so their values must
    // not overlap. A new engine code needs its own case, or it ends in strerror(), which knows
    // nothing of it. toDevice matters only for NameNotAllowed.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "目标位置空间不足"));
    case EROFS:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "目标位置是只读的"));
    case EACCES:
    case EPERM:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "没有权限"));
    case ENOENT:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "找不到文件"));
    case EIO:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "读写错误"));
    case ENAMETOOLONG:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "文件名太长"));
    case EEXIST:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "文件已存在"));
    case NotRegularFile:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "不是普通文件"));
    case WrittenSizeDiffers:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "写入的大小与源文件不同"));
    case NoTemporaryName:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "无法创建临时文件"));
    case LeadsOutside:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "它是指向文件夹之外的链接"));
    case NameNotAllowed:
        return toDevice ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "设备不允许这个文件名"))
                        : windowText(QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹不允许这个文件名"));
    case NoJournal:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "无法记录正在写入的文件"));
    case ConversionFailed:
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "无法转换"));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

CopyReport copyReport(const CopyOutcome &outcome, bool targetFull)
{
    Groups groups;
    for (const SongOutcome &song : outcome.songs)
        addSong(groups, song, outcome, targetFull);
    // These are files left by an earlier copy, not songs of this one, so no part of the summary
    // counts them. They still form a group, which is enough for needsSaying() to be true.
    for (const InterruptedWrite &write : outcome.repairs) {
        const QString name = fileNameInLine(write.name);
        groups.add(Groups::Interrupted,
                   windowText(QT_TRANSLATE_NOOP("Tunebridge", "上次中断的复制留下的文件（%1 个）")),
                   write.fate == InterruptedWrite::Kept
                       ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：已完整，已保留")).arg(name)
                       : windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1：不完整，已删除")).arg(name));
    }

    CopyReport report;
    report.groups = groups.groups();
    report.heldForLyrics = outcome.heldForLyrics();
    QStringList parts;
    // The copied count is always given, even when it is 0, and comes from the outcome, since songs
    // copied without incident are in no group. The parts after it appear only when their count is
    // not 0.
    parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "已复制 %1 首")).arg(songCount(outcome.copied));
    if (const int held = groups.songs(Groups::NoLyrics))
        parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1 首没有歌词未复制")).arg(songCount(held));
    if (const int there = groups.songs(Groups::AlreadyThere))
        parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1 首已在目标位置")).arg(songCount(there));
    if (const int added = groups.songs(Groups::LyricAdded))
        parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1 首补上了歌词文件")).arg(songCount(added));
    if (const int failed = groups.songs(Groups::Failure))
        parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1 首失败")).arg(songCount(failed));
    if (outcome.stopped != CopyPlan::None) {
        // Works out which side went away. Copying to the device, a lost target is the device;
        // copying from it, a lost target is the local folder and a lost source is the device. The
        // two comparisons being equal gives exactly that.
        const bool device = (outcome.stopped == CopyPlan::Target) == outcome.toDevice;
        parts << (device ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹已不可用，复制已停止，%1 首未复制"))
                         : windowText(QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹已不可用，复制已停止，%1 首未复制")))
                     .arg(songCount(outcome.notReached));
        // A folder that went away takes precedence over a cancel, so the songs not reached are
        // reported once. A cancel that left no song unreached is not mentioned and does not mark
        // the report as interrupted.
        report.interrupted = true;
    } else if (outcome.cancelled && outcome.notReached > 0) {
        parts << windowText(QT_TRANSLATE_NOOP("Tunebridge", "已取消，%1 首未复制")).arg(songCount(outcome.notReached));
        report.interrupted = true;
    }
    report.summary = parts.join(windowText(QT_TRANSLATE_NOOP("Tunebridge", "；")));
    return report;
}

QString CopyReport::text() const
{
    if (!needsSaying())
        return QString();
    QString text = summary + QLatin1Char('\n');
    for (const Group &group : groups) {
        text += group.heading + QLatin1Char('\n');
        for (const QString &line : group.lines)
            text += QLatin1String("  ") + line + QLatin1Char('\n');
    }
    return text;
}

QString copyReportText(const CopyOutcome &outcome)
{
    // Leaves targetFull at false, so a driver's EPERM for a full target is worded as missing
    // permission here. Callers that know the target filled up need copyReport() itself.
    return copyReport(outcome).text();
}
QStringList interruptedWriteLines(const QList<InterruptedWrite> &writes)
{
    QStringList lines;
    for (const InterruptedWrite &write : writes) {
        const QString name = fileNameInLine(write.name);
        // Each line is a whole sentence, because unlike the entries in copyReport() it stands
        // without a group heading. Any fate other than Kept is reported as deleted.
        lines << (write.fate == InterruptedWrite::Kept
                      ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "上次中断的复制留下的%1已完整，已保留")).arg(name)
                      : windowText(QT_TRANSLATE_NOOP("Tunebridge", "上次中断的复制留下的%1不完整，已删除")).arg(name));
    }
    return lines;
}
