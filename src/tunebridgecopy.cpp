#include "tunebridge.h"

#include "catalogue/catalogue.h"
#include "copy/copyengine.h"
#include "dialogs/copyresult.h"
#include "catalogue/cataloguesession.h"
#include "window/copyprogresswindow.h"
#include "window/copywording.h"
#include "window/devicemessages.h"
#include "window/lastfolders.h"
#include "window/placement.h"
#include "window/problemmessages.h"
#include "window/removalwording.h"
#include "window/selectedsongs.h"
#include "window/statustexts.h"

// The main window's copies: the selected songs read back from the
// catalogue, planned, checked for room, run under the progress window and
// reported.

QList<QString> Tunebridge::getSelectedMusic(pathType side)
{
    const SelectedSongs songs = SelectedSongs::of(tableOf(side));
    QStringList names;
    if (!songs.pairs.isEmpty() && !pathOf(side).isEmpty()) {
        CatalogueSession session(databaseOf(side), queryOf(side), catalogueFileOf(side));
        names = Catalogue(queryOf(side)).fileNamesForPairs(songs.pairs);
    }
    names += songs.ownFiles;
    return names;
}

FolderId Tunebridge::folderIdFor(const QString &folder) const
{
    return folder == pathLocal ? folderIdLocal : folder == pathRemote ? folderIdRemote : FolderId();
}

// Copies, shows the report, and when the user asks for the songs held back
// for want of lyrics, copies exactly those, audio only, and reports again.
int Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    return copyAndReport(sourceFolder, names, targetFolder, nullptr);
}

// copyMusic, telling in `landed` the target's names of the songs now there.
int Tunebridge::copyAndReport(const QString &sourceFolder, QStringList names, const QString &targetFolder,
                              QStringList *landed) const
{
    int copied = 0;
    bool audioOnly = currentSettings.ignoreLyric;
    while (!names.isEmpty()) {
        const std::optional<CopyOutcome> outcome = runCopy(sourceFolder, names, targetFolder, audioOnly);
        if (!outcome)
            break;
        copied += outcome->copied;
        if (landed)
            *landed += outcome->namesOnTarget();
        const CopyReport report = copyReport(*outcome);
        if (showCopyReport(report) != CopyResult::SendHeldBack)
            break;
        names = report.heldForLyrics;
        audioOnly = true;
    }
    return copied;
}

// One copy with its progress window; nothing when there was nothing to do
// or the user decided against it.
std::optional<CopyOutcome> Tunebridge::runCopy(const QString &sourceFolder, const QStringList &names,
                                               const QString &targetFolder, bool audioOnly) const
{
    if (sourceFolder.isEmpty() || names.isEmpty() || targetFolder.isEmpty())
        return std::nullopt;

    CopyProgressWindow progress(int(names.size()));
    CopyRequest request;
    request.sourceFolder = sourceFolder;
    request.names = names;
    request.targetFolder = targetFolder;
    request.ignoreLyric = audioOnly;
    request.sourceId = folderIdFor(sourceFolder);
    request.targetId = folderIdFor(targetFolder);
    request.toDevice = targetFolder == pathRemote;
    const SideFolder *source = sourceFolder == pathLocal ? &sideLocal : sourceFolder == pathRemote ? &sideRemote : nullptr;
    const SideFolder *target = targetFolder == pathRemote ? &sideRemote : targetFolder == pathLocal ? &sideLocal : nullptr;
    if (target && target->kind.probed) {
        request.targetKind = target->kind;
        request.targetIdentity = target->identity;
    }
    // What the scan read of each source song spares planning a tag read.
    if (source && !request.ignoreLyric)
        request.knownLyrics = source->knownLyrics();
    // Tag reads run on helper threads and this polls several times a
    // second, so Cancel answers even while one file takes TagLib seconds.
    CopyPlan plan = planCopy(request, [&](int done, int total) { return progress.looked(done, total); });
    request.knownLyrics = {}; // the records file is closed
    progress.lookingOver();
    if (plan.cancelled) {
        // Nothing was written; the report says so like any other cancel.
        CopyOutcome none;
        none.cancelled = true;
        none.notReached = int(names.size());
        none.toDevice = request.toDevice;
        return none;
    }

    // The songs in whole allocation units, and room for the catalogue to grow.
    const qint64 available = freeSpaceFor(targetFolder);
    if (plan.filesToCopy > 0 && available >= 0 && plan.roomNeeded > available
        && !ProblemMessages::copyDespiteLowSpace(plan.size, plan.roomNeeded, available))
        return std::nullopt;

    progress.copyStarts(int(plan.items.size()));
    CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &name) {
        return progress.copied(done, total, name);
    });
    plan = CopyPlan(); // no folder of a device stays open once the copy is over
    progress.close();
    return outcome;
}

int Tunebridge::showCopyReport(const CopyReport &report) const
{
    if (!report.needsSaying())
        return QDialog::Accepted;
    auto *window = new CopyResult(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose); // also when closed by its title bar
    window->setReport(report);
    centreOver(window, this);
    return window->exec();
}

// Both copy buttons: the selection of one side into the other side's folder.
void Tunebridge::copySelection(pathType from)
{
    const pathType to = from == LOCAL ? REMOTE : LOCAL;
    if (pathOf(from).isEmpty()) {
        ProblemMessages::noFolder(this);
        return;
    }
    if (pathOf(to).isEmpty()) {
        ProblemMessages::noTargetFolder(this, to);
        return;
    }
    for (pathType side : {from, to}) {
        if (!ensureConnected(side)) {
            DeviceMessages::copyRefused(this, pathOf(side), DeviceMessages::disconnectedLine(side, pathOf(side)));
            return;
        }
    }
    const QString cannotReceive = DeviceMessages::whyNoCopiesInto(folderOf(to).kind, folderOf(to).home.reason());
    if (!cannotReceive.isEmpty()) {
        DeviceMessages::copyRefused(this, pathOf(to), cannotReceive);
        return;
    }
    const QList<QString> names = getSelectedMusic(from);
    if (names.isEmpty()) {
        // Nothing to copy and nothing changed on the other side: no rescan.
        showMessage([] { return tr("没有选中要复制的歌曲。"); });
        return;
    }
    QStringList landed;
    const int copied = copyAndReport(pathOf(from), names, pathOf(to), &landed);
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    // Only the songs copied are read: the rest of the folder was just seen.
    if (!landed.isEmpty() && folderIdOf(pathOf(to)) == (to == LOCAL ? folderIdLocal : folderIdRemote))
        scanSide(to, landed);
    const qsizetype notCopied = names.size() - copied;
    showMessage([copied, notCopied] { return tr("已复制 %1 首歌曲，%2 首未复制。").arg(copied).arg(notCopied); });
}

void Tunebridge::on_copyToRemote_clicked()
{
    copySelection(LOCAL);
}

void Tunebridge::on_copyToLocal_clicked()
{
    copySelection(REMOTE);
}
