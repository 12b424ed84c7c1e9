/*
 * Supplies the translation, number and size helpers the window's texts are built with, and the
 * sentences that exist in a local and a device form. Texts are looked up at the moment of the
 * call, so a string fetched earlier does not follow a change of language. The one piece of shared
 * state is the window's language, set through setWindowLanguage() and read by windowNumbers(), on
 * which windowCount() and windowSize() depend. The side sentences go through SideWording::of(),
 * which takes the local text first and the device text second.
 */
#include "window/wording/sidewording.h"


#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <climits>
#include <optional>

// The text must be marked for translation where it is written, since the extraction tool cannot
// see it through this variable. Without a translation Qt returns the source text itself.
QString windowText(const char *text)
{
    return QCoreApplication::translate("Tunebridge", text);
}

namespace {

// The language the window speaks; unset until one is applied.
std::optional<QLocale> &windowLanguage()
{
    static std::optional<QLocale> language;
    return language;
}

} // namespace

void setWindowLanguage(const QLocale &language)
{
    windowLanguage() = language;
}

// The desktop's locale is kept when its language matches the window's, so regional habits survive.
// An unset window language leaves the desktop's choice standing.
QLocale windowNumbers()
{
    const QLocale locale;
    // Sizes carry words ("bytes", "字节"): a desktop in another language
    // than the window's would mix the two.
    if (const std::optional<QLocale> &shown = windowLanguage(); shown && shown->language() != locale.language())
        return *shown;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// translate() takes an int, hence the clamp; a negative n is said as 0. From 1000 on, the plain
// digits are replaced by grouped ones: 12345 becomes "12,345" in American English.
QString windowCount(const char *text, qint64 n)
{
    QString said = QCoreApplication::translate("Tunebridge", text, nullptr, int(std::clamp<qint64>(n, 0, INT_MAX)));
    // Qt writes the count without digit groups.
    if (n >= 1000)
        said.replace(QString::number(n), windowNumbers().toString(n));
    return said;
}

// The traditional format counts in steps of 1024 but writes KB and MB, with one decimal: 1572864
// bytes are 1.5 MB.
QString windowSize(qint64 bytes)
{
    return windowNumbers().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

namespace SideWording {

QString of(pathType side, const char *local, const char *device)
{
    return windowText(ofSide(side, local, device));
}

QString chooseFolder(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "选择本地文件夹"), QT_TRANSLATE_NOOP("Tunebridge", "选择设备文件夹"));
}

// Returned with %1 still open; the caller has to put in the folder.
QString scanning(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "正在扫描本地文件夹 %1，请稍候…"),
                     QT_TRANSLATE_NOOP("Tunebridge", "正在扫描设备文件夹 %1，请稍候…"));
}

QString stillAway(pathType side, const QString &folder)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "无法刷新：本地文件夹 %1 仍然找不到。"),
                     QT_TRANSLATE_NOOP("Tunebridge", "无法刷新：设备文件夹 %1 仍未连接。"))
        .arg(QDir::toNativeSeparators(folder));
}

QString noFolderToRefresh(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "无法刷新：还没有选择本地文件夹（文件 › 打开文件夹 › 本地文件夹）。"),
                     QT_TRANSLATE_NOOP("Tunebridge", "无法刷新：还没有选择设备文件夹（文件 › 打开文件夹 › 设备文件夹）。"));
}

// Names the side that lacks the song, so a row in the local list says it is not on the device.
// copyToOther() and selectMissing() turn the side round in the same way.
QString missingMark(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "设备上没有"), QT_TRANSLATE_NOOP("Tunebridge", "本地没有"));
}

QString nothingMissing(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "设备上已有本地列出的全部歌曲"),
                     QT_TRANSLATE_NOOP("Tunebridge", "本地已有设备上列出的全部歌曲"));
}

QString duplicatesSelected(pathType side, qsizetype files)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "已在本地列表中选中 %1 个重复的文件；按 Del 可删除。"),
                     QT_TRANSLATE_NOOP("Tunebridge", "已在设备列表中选中 %1 个重复的文件；按 Del 可删除。"))
        .arg(windowNumbers().toString(files));
}

QString copyToOther(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "复制到设备"), QT_TRANSLATE_NOOP("Tunebridge", "复制到本地"));
}

QString selectMissing(pathType side)
{
    return of(side, QT_TRANSLATE_NOOP("Tunebridge", "选中设备上没有的歌曲"),
                     QT_TRANSLATE_NOOP("Tunebridge", "选中本地没有的歌曲"));
}

QString removeSelected()
{
    return QCoreApplication::translate("Tunebridge", "删除选中的歌曲");
}

} // namespace SideWording
