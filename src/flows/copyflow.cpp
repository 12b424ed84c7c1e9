#include "flows/copyflow.h"

#include "base/settingsfile.h"
#include "convert/conversionsetting.h"
#include "dialogs/copyresult.h"
#include "window/placement.h"
#include "window/progress/copyprogresswindow.h"
#include "window/sidepane.h"
#include "window/wording/conversionwording.h"
#include "window/wording/devicemessages.h"
#include "window/wording/problemmessages.h"

namespace {

CopyRequest requestFor(const CopyEnd &source, const QStringList &names, const CopyEnd &target, bool audioOnly)
{
    CopyRequest request;
    request.sourceFolder = source.folder;
    request.names = names;
    request.targetFolder = target.folder;
    request.ignoreLyric = audioOnly;
    if (source.side)
        request.sourceId = source.side->folder().directory;
    request.toDevice = target.side && target.side->which() == REMOTE;
    if (target.side) {
        const SideFolder &folder = target.side->folder();
        request.targetId = folder.directory;
        if (folder.kind.probed) {
            request.targetKind = folder.kind;
            request.targetIdentity = folder.identity;
        }
        // The device's own choice for lossless songs; the computer gets files as they are.
        if (request.toDevice)
            request.conversion = loadConversionSetting(folder.identity);
    }
    // What the scan read of each source song spares planning a tag read.
    if (source.side && !audioOnly)
        request.knownLyrics = source.side->folder().knownLyrics();
    return request;
}

} // namespace

void CopyFlow::copySelection(Side &from, Side &to)
{
    if (!from.hasFolder()) {
        ProblemMessages::noFolder(m_window);
        return;
    }
    if (!to.hasFolder()) {
        ProblemMessages::noTargetFolder(m_window, to.which());
        return;
    }
    for (Side *side : {&from, &to}) {
        if (!side->ensureConnected()) {
            DeviceMessages::copyRefused(m_window, side->path(),
                                        DeviceMessages::disconnectedLine(side->which(), side->path()));
            return;
        }
    }
    const QString cannotReceive = DeviceMessages::whyNoCopiesInto(to.folder().kind, to.folder().home.reason());
    if (!cannotReceive.isEmpty()) {
        DeviceMessages::copyRefused(m_window, to.path(), cannotReceive);
        return;
    }
    const QStringList names = from.selectedNames();
    if (names.isEmpty()) {
        // Nothing to copy and nothing changed on the other side: no rescan.
        m_messages.show([] { return tr("没有选中要复制的歌曲。"); });
        return;
    }
    QStringList landed;
    const int copied = copy({from.path(), &from}, names, {to.path(), &to}, &landed);
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    // Only the songs copied are read: the rest of the folder was just seen.
    if (!landed.isEmpty() && folderIdOf(to.path()) == to.folder().directory)
        to.scan(landed);
    const qsizetype notCopied = names.size() - copied;
    m_messages.show([copied, notCopied] { return tr("已复制 %1 首歌曲，%2 首未复制。").arg(copied).arg(notCopied); });
}

int CopyFlow::copy(const CopyEnd &source, QStringList names, const CopyEnd &target, QStringList *landed) const
{
    int copied = 0;
    bool audioOnly = m_settings.ignoreLyric;
    while (!names.isEmpty()) {
        const std::optional<CopyOutcome> outcome = run(source, names, target, audioOnly);
        if (!outcome)
            break;
        copied += outcome->copied;
        if (landed)
            *landed += outcome->namesOnTarget();
        const CopyReport report = copyReport(*outcome);
        if (showReport(report) != CopyResult::SendHeldBack)
            break;
        names = report.heldForLyrics;
        audioOnly = true;
    }
    return copied;
}

std::optional<CopyOutcome> CopyFlow::run(const CopyEnd &source, const QStringList &names, const CopyEnd &target,
                                         bool audioOnly) const
{
    if (source.folder.isEmpty() || names.isEmpty() || target.folder.isEmpty())
        return std::nullopt;

    CopyProgressWindow progress(int(names.size()));
    CopyRequest request = requestFor(source, names, target, audioOnly);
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
    const qint64 available = freeSpaceFor(target.folder);
    if (plan.filesToCopy > 0 && available >= 0 && plan.roomNeeded > available
        && !(plan.estimated() ? ConversionWording::copyDespiteLowSpace(plan, available)
                              : ProblemMessages::copyDespiteLowSpace(plan.size, plan.roomNeeded, available)))
        return std::nullopt;

    progress.copyStarts(int(plan.items.size()), plan.conversions > 0);
    CopyOutcome outcome = executeCopy(plan, [&](int done, int total, const QString &name) {
        return progress.copied(done, total, name);
    });
    plan = CopyPlan(); // no folder of a device stays open once the copy is over
    progress.close();
    return outcome;
}

int CopyFlow::showReport(const CopyReport &report) const
{
    if (!report.needsSaying())
        return QDialog::Accepted;
    auto *window = new CopyResult(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose); // also when closed by its title bar
    window->setReport(report);
    centreOver(window, m_window);
    return window->exec();
}
