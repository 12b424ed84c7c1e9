/*
 * Turns failures around folders, catalogues and settings into message boxes, and asks a yes/no
 * question before an unusual choice goes ahead. A caller hands over the folder, the error text or
 * the scan result; the code builds a translated sentence, for several failures writes a log line
 * first, and then blocks until the box is closed. No state is kept here, so whatever a text
 * promises, such as a folder not being taken into use, is for the caller to hold to. The questions
 * return true just for the accepting button. lowSpaceText() and fileManagerNotOpened() only build
 * text.
 */
#include "window/wording/problemmessages.h"

#include "base/log.h"
#include "scan/folderlisting.h"
#include "scan/folderscan.h"
#include "window/placement.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

// The texts keep the main window's translation context.

namespace {

// Divides as double so the fraction survives: 1572864 bytes give "1.5". QString::number() ignores
// the locale, so the decimal sign is a point and digits are not grouped.
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

void ProblemMessages::noFolder(QWidget *parent)
{
    QMessageBox::critical(parent, QCoreApplication::translate("Tunebridge", "错误"),
                          QCoreApplication::translate("Tunebridge", "请先选择路径！"), QMessageBox::Ok);
}

// `to` is the side that would receive the songs, not the one they are selected on, so the text
// names the folder the user still has to choose.
void ProblemMessages::noTargetFolder(QWidget *parent, pathType to)
{
    QMessageBox::critical(parent, QCoreApplication::translate("Tunebridge", "错误"),
                          SideWording::of(to, QT_TRANSLATE_NOOP("Tunebridge", "请先选择本地文件夹，再复制到本地。"),
                                          QT_TRANSLATE_NOOP("Tunebridge", "请先选择设备文件夹，再复制到设备。")),
                          QMessageBox::Ok);
}

// The text tells the user that the folder was not taken into use, so call this only where the side
// keeps its former state. `error` goes untranslated to the log and to the end of the message as
// the technical reason.
void ProblemMessages::catalogueNotOpened(QWidget *parent, const QString &folder, const QString &error)
{
    logLine(LogLevel::Warn) << "Error opening database:" << error.toUtf8();
    QMessageBox::critical(
        parent, QCoreApplication::translate("Tunebridge", "无法打开音乐目录"),
        QCoreApplication::translate("Tunebridge",
                                    "Tunebridge 需要在文件夹 %1 中创建或写入它的音乐目录文件 musicInfo.db，但做不到："
                                    "该文件夹可能是只读的、您没有写入权限，或者这个文件已损坏。\n\n"
                                    "该文件夹未被选用。\n\n技术原因：%2")
            .arg(QDir::toNativeSeparators(folder), error),
        QMessageBox::Ok);
}

// Reports one problem at most, the first found in the order catalogue unreadable, folder
// unreadable, catalogue not written. When several errors are set, the later ones are neither shown
// nor logged. The errors count as set when their text is not empty, so a scan that fails must fill
// in a reason to be heard.
void ProblemMessages::scanProblem(QWidget *parent, const QString &folder, const ScanOutcome &outcome)
{
    if (!outcome.catalogueError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot read catalogue in" << folder << outcome.catalogueError;
        // Both values go into one arg() call, here and in the other messages. Chained calls would
        // search the inserted folder name for markers too, and a folder called "%2" would swallow
        // the reason.
        QMessageBox::critical(
            parent, QCoreApplication::translate("Tunebridge", "无法读取音乐目录"),
            QCoreApplication::translate("Tunebridge",
                                        "无法读取文件夹 %1 中的音乐目录 musicInfo.db：%2\n\n音乐目录保持不变，请稍后刷新。")
                .arg(QDir::toNativeSeparators(folder), outcome.catalogueError),
            QMessageBox::Ok);
    } else if (!outcome.listingError.isEmpty()) {
        // An unreadable folder is not an empty one: its catalogue is kept.
        logLine(LogLevel::Warn) << "Cannot read folder" << folder << outcome.listingError;
        QMessageBox::critical(parent, QCoreApplication::translate("Tunebridge", "无法读取文件夹"),
                              QCoreApplication::translate("Tunebridge", "无法读取文件夹 %1：%2\n\n音乐目录保持不变。")
                                  .arg(QDir::toNativeSeparators(folder), outcome.listingError),
                              QMessageBox::Ok);
    } else if (!outcome.writeError.isEmpty()) {
        logLine(LogLevel::Warn) << "Cannot update catalogue in" << folder << outcome.writeError;
        // A warning rather than an error, since the table still has something to show: the songs
        // the catalogue held before this scan.
        QMessageBox::warning(
            parent, QCoreApplication::translate("Tunebridge", "无法更新音乐目录"),
            QCoreApplication::translate("Tunebridge",
                                        "Tunebridge 需要在文件夹 %1 中写入它的音乐目录文件 musicInfo.db，但无法写入："
                                        "该文件夹或文件是只读的，或者您没有写入权限。\n\n"
                                        "表格显示的是音乐目录原有的内容，可能缺少新的歌曲。\n\n技术原因：%2")
                .arg(QDir::toNativeSeparators(folder), outcome.writeError),
            QMessageBox::Ok);
    }
}

// Does not test for an empty list: with no skipped folder it would still open a box speaking of 0
// sub-folders, so call it only when outcome.unreadableFolders has entries.
void ProblemMessages::subfoldersUnreadable(QWidget *parent, const QString &folder, const ScanOutcome &outcome)
{
    const int count = int(outcome.unreadableFolders.size());
    QStringList lines;
    for (const ScanOutcome::UnreadableFolder &skipped : outcome.unreadableFolders) {
        // The names are taken relative to the scanned folder; joining them gives the log and the
        // details a full path the user can look up.
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(skipped.name));
        logLine(LogLevel::Warn) << "Cannot read sub-folder" << path << skipped.reason;
        lines << QCoreApplication::translate("Tunebridge", "%1：%2").arg(path, skipped.reason);
    }
    // Built by hand because the static QMessageBox functions have no place for detailed text. The
    // main text carries just the count, which also selects the plural form through %n, so a long
    // list of folders cannot stretch the box.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("Tunebridge", "部分子文件夹无法读取"),
                    QCoreApplication::translate("Tunebridge", "%n 个子文件夹无法读取，已跳过；其余歌曲照常显示。",
                                                nullptr, count),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("subfoldersUnreadable"));
    box.setDetailedText(lines.join(QLatin1Char('\n')));
    box.exec();
}

void ProblemMessages::recentFolderGone(QWidget *parent, const QString &folder)
{
    QMessageBox::warning(parent, QCoreApplication::translate("Tunebridge", "文件夹不存在"),
                         QCoreApplication::translate("Tunebridge", "文件夹 %1 不存在或当前无法访问（设备是否已连接？）。")
                             .arg(QDir::toNativeSeparators(folder)),
                         QMessageBox::Ok);
}

// The text says that the new settings hold for this run and that the old file is unchanged. A
// caller must therefore keep the settings in memory and must not have damaged the file before it
// gets here.
void ProblemMessages::settingsNotSaved(QWidget *parent, const QString &file, const QString &error)
{
    logLine(LogLevel::Warn) << "Error opening settings file";
    QMessageBox::critical(parent, QCoreApplication::translate("Tunebridge", "无法保存设置"),
                          QCoreApplication::translate(
                              "Tunebridge", "无法写入设置文件 %1：%2\n\n新的设置在本次运行中仍然有效，原来的文件保持不变。")
                              .arg(file, error),
                          QMessageBox::Ok);
}

// The sentence names the opposite side as the one already showing the folder: for the local side
// it says the device side has it. The folder fills %1 after the side's sentence was chosen and
// translated. No is the default button, so pressing Enter by reflex does not open the folder
// twice.
bool ProblemMessages::showSameFolderTwice(QWidget *parent, pathType side, const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const auto answer = QMessageBox::question(
        parent, QCoreApplication::translate("Tunebridge", "同一个文件夹"),
        SideWording::of(side,
                        QT_TRANSLATE_NOOP("Tunebridge", "设备一侧已经显示文件夹 %1。\n\n两侧显示同一个文件夹时，两边的歌曲总是相同，"
                                                        "复制时每首歌曲都“已存在”。仍然把它作为本地文件夹打开吗？"),
                        QT_TRANSLATE_NOOP("Tunebridge", "本地一侧已经显示文件夹 %1。\n\n两侧显示同一个文件夹时，两边的歌曲总是相同，"
                                                        "复制时每首歌曲都“已存在”。仍然把它作为设备文件夹打开吗？"))
            .arg(shown),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Changes no setting itself; the caller acts on the answer, which by the text also applies to
// folders chosen later. When below.complete is false the count is a lower bound, and the wording
// becomes "at least".
bool ProblemMessages::includeSubfolders(QWidget *parent, const SubfolderSongs &below)
{
    const QString count = StatusTexts::numberLocale().toString(below.songs);
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("Tunebridge", "子文件夹里有歌曲"),
                    below.complete
                        ? QCoreApplication::translate("Tunebridge", "这个文件夹里没有歌曲；子文件夹里有 %1 首。").arg(count)
                        : QCoreApplication::translate("Tunebridge", "这个文件夹里没有歌曲；子文件夹里至少有 %1 首。").arg(count),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(
        QCoreApplication::translate("Tunebridge", "要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。"));
    // Own buttons, so that their labels say what happens. With the accept and reject roles, Escape
    // or closing the box counts as the refusal.
    QPushButton *include = box.addButton(QCoreApplication::translate("Tunebridge", "包括子文件夹(&I)"),
                                         QMessageBox::AcceptRole);
    include->setObjectName(QStringLiteral("includeSubfoldersButton"));
    box.addButton(QCoreApplication::translate("Tunebridge", "不包括(&N)"), QMessageBox::RejectRole);
    box.setDefaultButton(include);
    // Has to come before exec(), which shows the box and returns only once it is closed.
    centreOver(&box, parent);
    box.exec();
    // For buttons added by hand the value exec() returns is not a standard button code, so the
    // answer is read by comparing the clicked button's pointer.
    return box.clickedButton() == include;
}

QString ProblemMessages::fileManagerNotOpened(const QString &folder)
{
    return QCoreApplication::translate("Tunebridge", "无法打开文件管理器：%1").arg(QDir::toNativeSeparators(folder));
}

// Three sizes appear because they can differ: the songs' own size, the room the copy takes at the
// target, and the room that is free. For example 3145728, 4194304 and 2097152 bytes read as 3.0,
// 4.0 and 2.0 MB. The note on songs held back for lyrics gets a line of its own, and is left out
// when heldForLyrics() returns an empty text.
QString ProblemMessages::lowSpaceText(const CopySize &selected, qint64 roomNeeded, qint64 bytesAvailable)
{
    QString text = QCoreApplication::translate("Tunebridge", "选中的歌曲共 %1 MB，复制时在目标位置占用 %2 MB，目标位置只有 %3 MB 可用空间。")
                       .arg(megabytes(selected.bytes), megabytes(roomNeeded), megabytes(bytesAvailable));
    const QString held = StatusTexts::heldForLyrics(selected.heldForLyrics);
    if (!held.isEmpty())
        text += QLatin1Char('\n') + QCoreApplication::translate("Tunebridge", "（%1。）").arg(held);
    return text + QLatin1Char('\n') + QCoreApplication::translate("Tunebridge", "仍然开始复制吗？");
}

// Compares nothing: the caller has already decided that the room is too small. The box has no
// parent window, and No is the default, so a copy that may not fit needs a deliberate Yes.
bool ProblemMessages::copyDespiteLowSpace(const CopySize &selected, qint64 roomNeeded, qint64 bytesAvailable)
{
    const auto answer = QMessageBox::warning(nullptr, QCoreApplication::translate("Tunebridge", "空间不足"),
                                             lowSpaceText(selected, roomNeeded, bytesAvailable),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}
