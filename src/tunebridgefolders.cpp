#include "tunebridge.h"

#include "catalogue/catalogue.h"
#include "copy/copyengine.h"
#include "base/appdata.h"
#include "scan/folderlisting.h"
#include "devices/folderpresence.h"
#include "base/log.h"
#include "catalogue/cataloguesession.h"
#include "window/devicemessages.h"
#include "window/folderheading.h"
#include "window/lastfolders.h"
#include "window/placement.h"
#include "window/preferences.h"
#include "window/problemmessages.h"
#include "window/recentfolders.h"
#include "window/removalwording.h"
#include "window/recentfoldersmenu.h"
#include "window/rowruns.h"
#include "window/searchastyping.h"
#include "window/selectioninfo.h"
#include "window/songtable.h"
#include "window/statuslabels.h"
#include "window/statustexts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

// The main window's folders: choosing them (the chooser, the recent and
// remembered ones), learning what they are, noticing when a device goes and
// comes back, and the hint for a library kept in sub-folders.

void Tunebridge::openRecent(pathType side, const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        ProblemMessages::recentFolderGone(this, folder);
        return;
    }
    if (folderChoiceConfirmed(side, folder) && useFolder(side, folder)) {
        getMusic(side);
        offerSubfolders(side);
    }
}

void Tunebridge::updateFolderInfo(pathType side)
{
    const bool chosen = !pathOf(side).isEmpty();
    if (statusLabels) {
        statusLabels->showFolder(side, pathOf(side), tableOf(side)->rowCount(), compared.keys(side).rows(),
                                 rowsMissingOnOtherSide(side), comparing(), incomplete.at(side),
                                 !awaited.at(side).isEmpty());
        if (chosen && !folderOf(side).connected)
            statusLabels->showDisconnected(side, pathOf(side));
    }
    if (headings.at(side)) {
        headings.at(side)->show(
            {chosen ? pathOf(side) : awaited.at(side), deviceNameOf(side), chosen && folderOf(side).connected});
    }
}

// The name of the device that holds the side's folder (a file system's
// label, a phone's model); empty while none is known, as for a remembered
// folder that was not there at start.
QString Tunebridge::deviceNameOf(pathType side) const
{
    const QString &folder = side == LOCAL ? pathLocal : pathRemote;
    return folder.isEmpty() ? QString() : folderOf(side).deviceName();
}

void Tunebridge::reopenLastFolders()
{
    if (!Preferences::reopenLastFolders())
        return;
    for (pathType side : {LOCAL, REMOTE}) {
        const QString folder = LastFolders::of(side);
        if (folder.isEmpty() || !pathOf(side).isEmpty())
            continue;
        if (!LastFolders::isThere(folder))
            awaited.at(side) = folder;
        else if (useFolder(side, folder))
            getMusic(side);
    }
    updateStatus();
}

// A folder the other side shows already is shown twice only when the user
// says so.
bool Tunebridge::folderChoiceConfirmed(pathType side, const QString &folder)
{
    const QString other = pathOf(otherSide(side));
    if (other.isEmpty())
        return true;
    const QString chosen = QFileInfo(folder).canonicalFilePath();
    if (chosen.isEmpty() || chosen != QFileInfo(other).canonicalFilePath())
        return true;
    return ProblemMessages::showSameFolderTwice(this, side, folder);
}

// After useFolder gave the side a folder: another folder starts with an
// empty search and no word of an earlier scan.
void Tunebridge::folderChosen(pathType side, const QString &previous)
{
    awaited.at(side).clear();
    if (previous == pathOf(side))
        return;
    if (searchTyping)
        searchTyping->clear(side);
    incomplete.at(side) = false;
}

void Tunebridge::openFolder(pathType side)
{
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, side == LOCAL ? tr("选择本地文件夹") : tr("选择设备文件夹"), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty() || !folderChoiceConfirmed(side, folder))
        return;
    useFolder(side, folder);
}

// Learns the folder's file system and where its catalogue lives, and opens
// that catalogue once to see it can be used; on failure the side keeps what
// it had and the user is told why.
bool Tunebridge::useFolder(pathType side, const QString &folder)
{
    SideFolder chosen = SideFolder::learn(folder);
    if (!chosen.home.isUsable()) {
        ProblemMessages::catalogueNotOpened(this, folder, QFileInfo(appDataDir()).absoluteFilePath());
        return false;
    }
    const QString previous = pathOf(side);
    chosen.home.bringIn();
    {
        CatalogueSession session(databaseOf(side), queryOf(side), chosen.home.databaseFile());
        if (!session.isOpen()) {
            ProblemMessages::catalogueNotOpened(this, folder, session.error());
            return false;
        }
        if (!session.check().ok()) {
            DeviceMessages::catalogueRefused(this, folder, session.check());
            return false;
        }
    }
    if (chosen.home.decisionChanged())
        DeviceMessages::catalogueKeptElsewhere(this, folder, chosen.home.reason(), chosen.deviceName());
    pathOf(side) = folder;
    (side == LOCAL ? folderIdLocal : folderIdRemote) = folderIdOf(folder);
    folderOf(side) = std::move(chosen);
    showConnection(side);
    RecentFolders::remember(side, folder);
    folderChosen(side, previous);
    return true;
}

QString Tunebridge::catalogueFileOf(pathType side) const
{
    return folderOf(side).home.databaseFile();
}

// Whether the side's folder is there now: an unplugged device is said and
// its table kept but shown as not available; the same device plugged back
// in (at a new device number) carries on as before; another device at the
// path is used only when the user says so.
bool Tunebridge::ensureConnected(pathType side)
{
    SideFolder &current = folderOf(side);
    const QString folder = pathOf(side);
    const PresenceCheck check = checkFolderPresence(folder, current.identity);
    bool connected = check.presence == FolderPresence::Present;
    if (check.presence == FolderPresence::Replaced) {
        connected = DeviceMessages::useReplacedDevice(this, side, folder) && useFolder(side, folder);
        if (connected) {
            folderOf(side).tableCurrent = false;
            return true;
        }
    } else if (FolderId &chosenId = side == LOCAL ? folderIdLocal : folderIdRemote;
               connected && (!current.connected || folderIdOf(folder) != chosenId)) {
        // Plugged back in, also between two looks (a new device or inode
        // number, the same file system): the mount is new, so is what a
        // probe finds, and a copy goes to the directory there now.
        logLine(LogLevel::Info) << "Folder is back" << folder;
        current.kind = learnFolderKind(folder);
        current.home = CatalogueHome::decide(folder, current.kind, current.identity);
        chosenId = folderIdOf(folder);
    }
    if (!connected && current.connected)
        logLine(LogLevel::Warn) << "Folder not available" << folder << check.error;
    current.connected = connected;
    showConnection(side);
    return connected;
}

// A side whose folder is not there keeps its rows, greyed, and says so.
void Tunebridge::showConnection(pathType side)
{
    const bool connected = pathOf(side).isEmpty() || folderOf(side).connected;
    SongTable::showAvailable(tableOf(side), connected);
    if (!connected) {
        const QString folder = pathOf(side);
        showMessage([side, folder] { return DeviceMessages::disconnectedLine(side, folder); });
    }
    updateFolderInfo(side);
    if (selectionInfo)
        selectionInfo->update(); // the room where a copy would go may have come or gone
}

void Tunebridge::on_actionLocal_triggered(bool)
{
    openFolder(LOCAL);
    if (!pathLocal.isEmpty()) {
        getMusic(LOCAL);
        offerSubfolders(LOCAL);
    }
}

void Tunebridge::on_actionRemote_triggered(bool)
{
    openFolder(REMOTE);
    if (!pathRemote.isEmpty()) {
        getMusic(REMOTE);
        offerSubfolders(REMOTE);
    }
}

bool Tunebridge::includeSubfolders() const
{
    return Preferences::includeSubfolders();
}

void Tunebridge::setIncludeSubfolders(bool on)
{
    Preferences::setIncludeSubfolders(on);
}

// A folder with no songs of its own but songs below it says so when chosen,
// and offers to read the sub-folders too (and scans again).
void Tunebridge::offerSubfolders(pathType side)
{
    const QString folder = pathOf(side);
    if (includeSubfolders() || folder.isEmpty() || !folderOf(side).connected)
        return;
    {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        if (!Catalogue(queryOf(side)).fileNames().isEmpty())
            return;
    }
    const SubfolderSongs below = countSongsInSubfolders(folder);
    if (below.songs == 0)
        return;
    const QString count = StatusTexts::numberLocale().toString(below.songs);
    QMessageBox box(QMessageBox::Information, tr("子文件夹里有歌曲"),
                    below.complete ? tr("这个文件夹里没有歌曲；子文件夹里有 %1 首。").arg(count)
                                   : tr("这个文件夹里没有歌曲；子文件夹里至少有 %1 首。").arg(count),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("要读取子文件夹里的歌曲吗？以后选择的文件夹也会包括子文件夹。"));
    QPushButton *include = box.addButton(tr("包括子文件夹(&I)"), QMessageBox::AcceptRole);
    include->setObjectName(QStringLiteral("includeSubfoldersButton"));
    box.addButton(tr("不包括(&N)"), QMessageBox::RejectRole);
    box.setDefaultButton(include);
    centreOver(&box, this);
    box.exec();
    if (box.clickedButton() != include)
        return;
    setIncludeSubfolders(true);
    getMusic(side);
}
