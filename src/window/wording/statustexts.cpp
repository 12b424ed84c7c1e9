/*
 * Builds the status bar's lines about a side: how many songs it shows, what is selected and how
 * much room the other side has, and notices such as a cancelled scan. Both selection() overloads
 * take a head from selectionHead() and let joined() append the optional parts. Those parts come
 * from small functions that return an empty text when there is nothing to say, and joined() skips
 * empty ones. The functions keep no state and work only from the numbers they are given.
 */
#include "window/wording/statustexts.h"

#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QDir>

// The texts keep the main window's translation context: the translations
// are filed under it.

QString StatusTexts::folderSummary(pathType side, int shown, int catalogueRows, int missing, bool comparing)
{
    const QLocale locale = numberLocale();
    // The catalogue's count can be lower than the rows shown. Taking the larger one avoids a line
    // such as "showing 12 of 10"; here it would simply say 12 songs.
    const int total = qMax(catalogueRows, shown);
    const QString all = locale.toString(total);
    const QString part = locale.toString(shown);
    const QString lacking = locale.toString(missing);
    // Four sentences cover the two questions whether the sides are compared and whether every song
    // is shown. `missing` is said only when comparing. With 40 shown of 120 and 3 missing, the
    // local line reads: showing 40 of 120 songs, 3 not on the device.
    if (!comparing && shown == total)
        return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：%1 首歌曲"),
                               QT_TRANSLATE_NOOP("Tunebridge", "设备：%1 首歌曲"))
            .arg(all);
    if (!comparing)
        return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：显示 %1 首，共 %2 首歌曲"),
                               QT_TRANSLATE_NOOP("Tunebridge", "设备：显示 %1 首，共 %2 首歌曲"))
            .arg(part, all);
    if (shown == total)
        return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：%1 首歌曲，%2 首设备上没有"),
                               QT_TRANSLATE_NOOP("Tunebridge", "设备：%1 首歌曲，%2 首本地没有"))
            .arg(all, lacking);
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：显示 %1 首，共 %2 首歌曲，%3 首设备上没有"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备：显示 %1 首，共 %2 首歌曲，%3 首本地没有"))
        .arg(part, all, lacking);
}

QString StatusTexts::folderToolTip(pathType side, const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹：%1"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹：%1"))
        .arg(shown);
}

QString StatusTexts::noFolder(pathType side)
{
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：未选择文件夹"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备：未选择文件夹"));
}

QString StatusTexts::incompleteMark()
{
    return QCoreApplication::translate("Tunebridge", "（列表不完整）");
}

QString StatusTexts::incompleteNotice(pathType side)
{
    return SideWording::of(side,
                           QT_TRANSLATE_NOOP("Tunebridge", "本地列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备列表不完整：扫描被取消了。按 F5 或“刷新列表”读完其余的歌曲。"));
}

QString StatusTexts::sameFolderNotice()
{
    return QCoreApplication::translate("Tunebridge", "两侧显示的是同一个文件夹：两边的歌曲总是相同，复制没有意义。");
}

// A stand-by line for while the size is still being worked out; it gives the count alone.
QString StatusTexts::selectionSizing(qint64 songs)
{
    return QCoreApplication::translate("Tunebridge", "已选 %1 首，正在计算大小…")
        .arg(numberLocale().toString(songs));
}

namespace {

// The selected songs, their size as a copy counts it, and the room on the
// other side when known.
QString selectionHead(pathType side, qint64 songs, qint64 bytes, qint64 freeOnOtherSide, bool estimated = false)
{
    // A negative freeOnOtherSide means that the room is unknown or does not apply, and the
    // sentence then ends after the size. Zero is a real value and is shown as a full target. The
    // room belongs to the opposite side, so the local sentence speaks of the device.
    const QLocale locale = StatusTexts::numberLocale();
    const QString count = locale.toString(songs);
    const QString size = estimated ? windowText(QT_TRANSLATE_NOOP("Tunebridge", "约 %1")).arg(windowSize(bytes))
                                   : windowSize(bytes);
    if (freeOnOtherSide < 0)
        return windowText(QT_TRANSLATE_NOOP("Tunebridge", "已选 %1 首，%2")).arg(count, size);
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "已选 %1 首，%2；设备剩余 %3"),
                           QT_TRANSLATE_NOOP("Tunebridge", "已选 %1 首，%2；本地剩余 %3"))
        .arg(count, size, windowSize(freeOnOtherSide));
}

// Puts the separator in through a translatable pattern, so a language can use its own. Each round
// wraps the text so far: "A" with "B", an empty part and "C" gives A；B；C, with no doubled
// separator.
QString joined(QString text, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (!part.isEmpty())
            text = windowText(QT_TRANSLATE_NOOP("Tunebridge", "%1；%2")).arg(text, part);
    }
    return text;
}

} // namespace

QString StatusTexts::selection(pathType side, qint64 songs, qint64 bytes, qint64 freeOnOtherSide,
                               qint64 heldForLyrics)
{
    return joined(selectionHead(side, songs, bytes, freeOnOtherSide), {StatusTexts::heldForLyrics(heldForLyrics)});
}

// Empty for zero or less, which both joined() and ProblemMessages::lowSpaceText() take as the sign
// to leave the note out.
QString StatusTexts::heldForLyrics(qint64 songs)
{
    if (songs <= 0)
        return {};
    return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "其中 %n 首没有歌词，不会复制"), songs);
}

QString StatusTexts::alreadyThere(qint64 songs)
{
    if (songs <= 0)
        return {};
    return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "其中 %n 首已在目标位置"), songs);
}

// Names the opposite side, as the selection line does, since that is where a copy would go.
QString StatusTexts::freeUnknown(pathType side)
{
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "设备剩余空间未知"),
                           QT_TRANSLATE_NOOP("Tunebridge", "本地剩余空间未知"));
}

QString StatusTexts::selection(pathType side, const SelectionFigures &figures)
{
    // Room counts as known only with a folder on the other side and a figure of zero or more.
    // Otherwise -1 goes to selectionHead(), which drops the room from the sentence.
    const bool roomKnown = figures.otherSide && figures.free >= 0;
    // The files' own size, as a removal counts it; a copy that converts
    // counts what the device will get, and says it is an estimate.
    const qint64 bytes = figures.estimated ? figures.copyBytes : figures.fileBytes;
    // The note on unknown room appears only when the other side has a folder; without one there is
    // no target to speak of. The notes on lyrics and on songs already there follow in this fixed
    // order.
    return joined(selectionHead(side, figures.songs, bytes, roomKnown ? figures.free : -1, figures.estimated),
                  {figures.otherSide && !roomKnown ? freeUnknown(side) : QString(), heldForLyrics(figures.heldForLyrics),
                   alreadyThere(figures.alreadyThere)});
}

// With `complete` false the count stopped early and is only a lower bound, so the sentence says
// that many or more.
QString StatusTexts::songsInSubfolders(qint64 songs, bool complete)
{
    return complete ? windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "子文件夹里还有 %n 首歌曲"), songs)
                    : windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "子文件夹里还有 %n 首以上的歌曲"), songs);
}

QString StatusTexts::songsInSubfoldersHelp()
{
    return windowText(QT_TRANSLATE_NOOP("Tunebridge", "列表现在只有这个文件夹本身的歌曲。包括子文件夹后，两侧都会重新读取"
                                                      "（设置里也可以更改）。"));
}

QString StatusTexts::disconnected(pathType side)
{
    return SideWording::of(side, QT_TRANSLATE_NOOP("Tunebridge", "本地：未连接"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备：未连接"));
}
