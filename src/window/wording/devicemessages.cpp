/*
 * Words and shows the messages about a chosen folder, its catalogue and the device behind it. Some
 * methods only return text for the caller to place, while others write a log line and open a
 * message box. The texts from whyNoCopiesInto() and the two failure functions are shaped to be
 * passed on as the reason in such a box. The boxes are modal and run their own event loop, so
 * other events can be handled before a call returns, and they belong on the GUI thread. Nothing
 * here changes a folder or a catalogue; acting on a refusal or an answer is up to the caller.
 */
#include "window/wording/devicemessages.h"

#include "base/appdata.h"
#include "base/log.h"
#include "devices/folderkind.h"
#include "window/wording/copywording.h"
#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <cerrno>
#include <cstring>

// The texts keep the main window's translation context.

namespace {

QString shown(const QString &folder)
{
    return QDir::toNativeSeparators(folder);
}

} // namespace

void DeviceMessages::catalogueRefused(QWidget *parent, const QString &folder, const CatalogueCheck &check)
{
    logLine(LogLevel::Warn) << "Refusing catalogue that holds code in" << folder << check.describe();
    QStringList found;
    // An empty kind is not reported, and "table" is the expected one. A kind of "view", for
    // example, gives "musicInfo 不是数据表，而是 view".
    if (!check.musicInfoKind.isEmpty() && check.musicInfoKind != QLatin1String("table"))
        found << QCoreApplication::translate("Tunebridge", "musicInfo 不是数据表，而是 %1").arg(check.musicInfoKind);
    for (const QString &name : check.triggers)
        found << QCoreApplication::translate("Tunebridge", "触发器 %1").arg(name);
    for (const QString &name : check.views)
        found << QCoreApplication::translate("Tunebridge", "视图 %1").arg(name);
    // The text tells the user that the folder has not been taken into use, and the method returns
    // nothing, so the caller must refuse the folder itself. The findings are joined into the
    // middle of a sentence, which needs at least one of them to make sense.
    QMessageBox::critical(
        parent, QCoreApplication::translate("Tunebridge", "不使用这个音乐目录"),
        QCoreApplication::translate("Tunebridge",
                                    "文件夹 %1 中的音乐目录 musicInfo.db 除了歌曲数据以外还含有会自动运行的内容：%2。\n\n"
                                    "Tunebridge 自己从不写入这样的内容；这个文件可能是别的程序或别人改过的。"
                                    "为安全起见，该文件夹未被选用。删除或移走这个 musicInfo.db 后再选择该文件夹，"
                                    "Tunebridge 会读取歌曲重新建立音乐目录。")
            .arg(shown(folder), found.join(QStringLiteral("；"))),
        QMessageBox::Ok);
}

void DeviceMessages::catalogueKeptElsewhere(QWidget *parent, const QString &folder, CatalogueHomeReason reason,
                                            const QString &deviceName)
{
    QString text;
    switch (reason) {
    case CatalogueHomeReason::None:
        // Leaves before the log line and the box, so callers may pass the reason on without
        // testing for None first.
        return;
    case CatalogueHomeReason::Phone:
        // A phone is named by its device name where one is known, since its mount path means
        // little to people; the path is the fallback.
        text = QCoreApplication::translate(
                   "Tunebridge", "%1 是一部手机。手机上的音乐目录无法直接打开，所以 Tunebridge 在这台电脑上保存一份副本，"
                                 "每次扫描和复制之后把它整个写回手机上的 musicInfo.db。")
                   .arg(deviceName.isEmpty() ? shown(folder) : deviceName);
        break;
    case CatalogueHomeReason::NoWriteInPlace:
        text = QCoreApplication::translate(
                   "Tunebridge", "文件夹 %1 所在的设备不能可靠地修改文件中间的内容，所以 Tunebridge 在这台电脑上保存音乐目录的副本，"
                                 "每次扫描和复制之后把它整个写回设备上的 musicInfo.db。")
                   .arg(shown(folder));
        break;
    case CatalogueHomeReason::ReadOnly:
        // whyNoCopiesInto() refuses copies for this same reason, so the promise made here and the
        // refusal there must stay in agreement.
        text = QCoreApplication::translate(
                   "Tunebridge", "文件夹 %1 是只读的，所以 Tunebridge 把它的音乐目录保存在这台电脑上。"
                                 "可以从这里复制歌曲，但不能复制到这里。")
                   .arg(shown(folder));
        break;
    case CatalogueHomeReason::PhoneTakesNoFiles:
        text = QCoreApplication::translate(
                   "Tunebridge", "%1 不接受通过这种连接写入的文件，所以 Tunebridge 把它的音乐目录保存在这台电脑上。"
                                 "可以从手机复制歌曲，但不能复制到手机。")
                   .arg(deviceName.isEmpty() ? shown(folder) : deviceName);
        break;
    case CatalogueHomeReason::CatalogueIsLink:
        text = QCoreApplication::translate(
                   "Tunebridge", "文件夹 %1 中的 musicInfo.db 是一个指向别处的链接。Tunebridge 不会跟随它，"
                                 "也不会改动它，而是把这个文件夹的音乐目录保存在这台电脑上。")
                   .arg(shown(folder));
        break;
    case CatalogueHomeReason::CatalogueNotAFile:
        text = QCoreApplication::translate(
                   "Tunebridge", "文件夹 %1 中的 musicInfo.db 不是普通文件。Tunebridge 不会改动它，"
                                 "而是把这个文件夹的音乐目录保存在这台电脑上。")
                   .arg(shown(folder));
        break;
    case CatalogueHomeReason::CatalogueReadOnly:
        // Only the catalogue file is read-only here. The text therefore does not rule out copying
        // songs into the folder, and whyNoCopiesInto() does not refuse for this reason alone.
        text = QCoreApplication::translate(
                   "Tunebridge", "文件夹 %1 中的 musicInfo.db 不能修改（只读），所以 Tunebridge 把这个文件夹的音乐目录"
                                 "保存在这台电脑上，不写回文件夹。")
                   .arg(shown(folder));
        break;
    }
    logLine(LogLevel::Info) << "Catalogue kept on this computer for" << folder << reasonCode(reason);
    QMessageBox::information(parent, QCoreApplication::translate("Tunebridge", "音乐目录保存在这台电脑上"), text,
                             QMessageBox::Ok);
}

QString DeviceMessages::disconnectedLine(pathType side, const QString &folder)
{
    // One arg() call serves whichever side's text was picked, so both texts need their %1. Nothing
    // is logged or opened here; the line is returned for the caller to show.
    return SideWording::of(side,
                           QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹 %1 已不可用（已断开连接？）。"
                                                           "表格显示的是上次的内容；重新连接后按 F5 刷新。"),
                           QT_TRANSLATE_NOOP("Tunebridge", "设备已断开连接：%1 不可用。"
                                                           "表格显示的是上次的内容；重新连接设备后按 F5 刷新。"))
        .arg(shown(folder));
}

bool DeviceMessages::useReplacedDevice(QWidget *parent, pathType side, const QString &folder)
{
    logLine(LogLevel::Warn) << "Another file system is at the chosen folder" << folder;
    const QString text =
        SideWording::of(side,
                        QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹 %1 现在位于另一个文件系统（另一块磁盘或另一个设备）上，"
                                                        "不是选择它时的那个。\n\n要把它当作新的本地文件夹使用吗？选择“否”则不读写它。"),
                        QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹 %1 现在是另一个设备（另一张存储卡或另一部播放器），"
                                                        "不是选择它时的那个。\n\n要把它当作新的设备文件夹使用吗？选择“否”则不读写它。"))
            .arg(shown(folder));
    // Only an explicit Yes returns true; No is the default and is also what closing the box gives.
    // The text promises that the folder is neither read nor written after No, and the caller has
    // to keep that promise.
    return QMessageBox::question(parent, QCoreApplication::translate("Tunebridge", "另一个设备"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString DeviceMessages::whyNoCopiesInto(const FolderKind &kind, CatalogueHomeReason reason)
{
    // Comes before the general test, because a phone that takes no files would otherwise be called
    // read-only, and the advice about other ways to mount it would be lost.
    if (kind.phone && !kind.canCreate)
        return QCoreApplication::translate(
            "Tunebridge", "这部手机不接受通过这种连接写入的文件。要把歌曲复制到手机，可以换一种挂载方式"
                          "（例如 jmtpfs、simple-mtpfs 或 aft-mtp-mount），或使用 gvfs 1.58 及以后的版本。");
    if (!kind.canCreate || reason == CatalogueHomeReason::ReadOnly) {
        // An errno of 0 means that no cause was recorded, and it is worded as read-only together
        // with the permission errors. Others are spelled out: ENOSPC gives "这个文件夹不接受新文件：目标位置空间不足。"
        if (kind.probeErrno == 0 || kind.probeErrno == EROFS || kind.probeErrno == EACCES || kind.probeErrno == EPERM)
            return QCoreApplication::translate("Tunebridge", "这个文件夹是只读的。");
        return QCoreApplication::translate("Tunebridge", "这个文件夹不接受新文件：%1。")
            .arg(copyErrorText(kind.probeErrno));
    }
    // An empty string means there is no objection to copying, so callers test for emptiness.
    return QString();
}

void DeviceMessages::copyRefused(QWidget *parent, const QString &folder, const QString &why)
{
    logLine(LogLevel::Warn) << "Copy refused for" << folder << why;
    // The reason stands as a paragraph of its own and should be a full sentence, as
    // whyNoCopiesInto() returns it.
    QMessageBox::warning(parent, QCoreApplication::translate("Tunebridge", "无法复制"),
                         QCoreApplication::translate("Tunebridge", "无法复制：%1\n\n%2").arg(shown(folder), why),
                         QMessageBox::Ok);
}

QString DeviceMessages::writeFailureText(WriteFailure failure)
{
    // The results are fragments without a full stop, fitting the place in catalogueNotUpdated()
    // where the sentence goes on after the reason. None gives an empty string, and Other leaves
    // the switch for the text about a damaged catalogue.
    switch (failure) {
    case WriteFailure::None:
        return QString();
    case WriteFailure::Full:
        return QCoreApplication::translate("Tunebridge", "设备已满");
    case WriteFailure::ReadOnly:
        return QCoreApplication::translate("Tunebridge", "文件夹或音乐目录文件是只读的，或者您没有写入权限");
    case WriteFailure::Gone:
        return QCoreApplication::translate("Tunebridge", "文件夹已不可用（设备已断开连接？）");
    case WriteFailure::IO:
        return QCoreApplication::translate("Tunebridge", "设备读写出错");
    case WriteFailure::Locked:
        return QCoreApplication::translate("Tunebridge", "另一个程序正在使用这个音乐目录");
    case WriteFailure::Other:
        break;
    }
    return QCoreApplication::translate("Tunebridge", "音乐目录文件已损坏或格式不对");
}

QString DeviceMessages::writeBackFailureText(WriteBackResult::Failure failure)
{
    // Unlike writeFailureText(), what is left over here ends as a read or write error of the
    // device, and damage is reported only for the copy on this computer.
    switch (failure) {
    case WriteBackResult::NoFailure:
        return QString();
    case WriteBackResult::Full:
        return QCoreApplication::translate("Tunebridge", "设备已满");
    case WriteBackResult::ReadOnly:
        return QCoreApplication::translate("Tunebridge", "文件夹是只读的，或者您没有写入权限");
    case WriteBackResult::FolderGone:
        return QCoreApplication::translate("Tunebridge", "文件夹已不可用（设备已断开连接？）");
    case WriteBackResult::CatalogueIsLink:
        return QCoreApplication::translate("Tunebridge", "文件夹中的 musicInfo.db 变成了一个链接");
    case WriteBackResult::NotAFile:
        return QCoreApplication::translate("Tunebridge", "文件夹中的 musicInfo.db 不是普通文件");
    case WriteBackResult::LocalDamaged:
        return QCoreApplication::translate("Tunebridge", "这台电脑上的音乐目录副本已损坏");
    case WriteBackResult::Busy:
        return QCoreApplication::translate("Tunebridge", "另一个窗口正在写入这个音乐目录，请稍后按 F5 再试");
    case WriteBackResult::DataFolder:
        // The failure value carries no errno, so 0 is passed and the text names the folder without
        // a system reason.
        return dataFolderCause(0);
    case WriteBackResult::Incomplete:
    case WriteBackResult::IoError:
        break;
    }
    return QCoreApplication::translate("Tunebridge", "设备读写出错");
}

void DeviceMessages::catalogueNotUpdated(QWidget *parent, const QString &folder, const QString &why,
                                         const QString &detail)
{
    // The detail goes only to the log; the box shows just the worded reason.
    logLine(LogLevel::Warn) << "Cannot update catalogue in" << folder << detail;
    QMessageBox::warning(
        parent, QCoreApplication::translate("Tunebridge", "无法更新音乐目录"),
        QCoreApplication::translate("Tunebridge", "无法更新文件夹 %1 中的音乐目录 musicInfo.db：%2。\n\n"
                                                  "表格显示的是这次扫描读到的全部歌曲；下次能写入时会把音乐目录补全。")
            .arg(shown(folder), why),
        QMessageBox::Ok);
}

void DeviceMessages::dataFolderUnwritable(QWidget *parent, const QString &folder, int error)
{
    logLine(LogLevel::Warn) << "Data folder cannot be written:" << appDataPath() << std::strerror(error)
                            << "; the catalogue of" << folder << "is used from a temporary copy";
    // Both values go into one arg() call, which replaces them in a single pass. The first contains
    // a path, and with chained calls a "%2" inside that path would be taken for the second
    // placeholder.
    QMessageBox::warning(
        parent, QCoreApplication::translate("Tunebridge", "无法写入数据文件夹"),
        QCoreApplication::translate("Tunebridge",
                                    "Tunebridge 无法使用它的数据文件夹：%1。\n\n因此无法在这台电脑上保存文件夹 %2 的音乐目录副本。表格显示的是该文件夹自己的"
                                    "音乐目录 musicInfo.db 中的歌曲和这次扫描读到的歌曲；在数据文件夹能够写入之前，"
                                    "不会把音乐目录写回该文件夹。\n\n请在数据文件夹所在的磁盘上腾出空间或让它可以写入，然后按 F5。")
            .arg(dataFolderCause(error), shown(folder)),
        QMessageBox::Ok);
}

void DeviceMessages::interruptedCopiesFinished(QWidget *parent, const QString &folder, const QStringList &lines)
{
    // Logged one by one so that each entry names its folder, while the box joins them under one
    // heading. The box opens even for an empty list, so callers should come here only when there
    // is something to tell.
    for (const QString &line : lines)
        logLine(LogLevel::Info) << "Interrupted copy finished in" << folder << line;
    QMessageBox::information(
        parent, QCoreApplication::translate("Tunebridge", "上次未完成的复制"),
        QCoreApplication::translate("Tunebridge", "上次复制到 %1 时被中断，留下了没有写完的文件：\n\n%2")
            .arg(shown(folder), lines.join(QLatin1Char('\n'))),
        QMessageBox::Ok);
}
