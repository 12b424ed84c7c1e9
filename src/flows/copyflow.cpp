#include "flows/copyflow.h"

#include "base/settingsfile.h"
#include "convert/conversionsetting.h"
#include "dialogs/copyresult.h"
#include "window/aside.h"
#include "window/placement.h"
#include "window/progress/copyprogresswindow.h"
#include "window/sidepane.h"
#include "window/wording/conversionwording.h"
#include "window/wording/devicemessages.h"
#include "window/wording/problemmessages.h"
#include "window/wording/sidewording.h"

#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

bool fullnessError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EPERM || error == EFBIG;
}

// Whether the copy's failures are its target filling up. ENOSPC says so;
// some drivers (fusefat) answer a full volume with EPERM and others with
// EFBIG, which mean the same when the target then has no room for the
// smallest song that failed: the free space where it is known, else a
// temporary file of that size that does not fit.
bool targetFilledUp(const CopyOutcome &outcome, const CopyPlan &plan, const CopyEnd &target)
{
    qint64 smallest = -1;
    bool said = false;
    for (qsizetype i = 0; i < outcome.songs.size() && i < plan.items.size(); ++i) {
        const SongOutcome &song = outcome.songs.at(i);
        const int error = song.result == SongResult::Failed ? song.error
            : song.lyric == LyricResult::Failed            ? song.lyricError
                                                            : 0;
        if (!fullnessError(error))
            continue;
        said = said || error == ENOSPC || error == EDQUOT;
        const qint64 size = qMax<qint64>(plan.items.at(i).bytes, 1);
        smallest = smallest < 0 ? size : qMin(smallest, size);
    }
    if (smallest < 0)
        return false;
    if (said)
        return true;
    const qint64 free = freeSpaceFor(target.folder);
    if (free >= 0)
        return free < smallest;
    // Only in the folder the copy went to, never where its path leads now.
    if (!target.side || folderIdOf(target.folder) != target.side->folder().directory)
        return false;
    QTemporaryFile probe(target.folder + QStringLiteral("/.tunebridge-room-XXXXXX"));
    if (!probe.open())
        return errno == ENOSPC || errno == EDQUOT;
    const QByteArray block(64 * 1024, '\0');
    for (qint64 left = qMin<qint64>(smallest, 4 * 1024 * 1024); left > 0; left -= block.size()) {
        if (probe.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return true;
    }
    return !probe.flush();
}

// A copy's progress from the thread that plans and writes it (both wait on
// the target device) to the window's, which shows the latest figures
// between turns of its loop and hands back whether to go on.
class ProgressRelay
{
public:
    using Show = std::function<bool(int done, int total, const QString &name)>;

    // On the copy's thread. The first report, and one every quarter of a
    // second after it, waits until the window has shown it, so that a
    // Cancel pressed meanwhile is heard before the copy runs on.
    bool report(int done, int total, const QString &name = {})
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done = done;
        m_total = total;
        m_name = name;
        m_fresh = true;
        const auto now = std::chrono::steady_clock::now();
        if (m_shownAt == std::chrono::steady_clock::time_point() || now - m_shownAt > std::chrono::milliseconds(250)) {
            m_shown.wait(lock, [this] { return !m_fresh; });
            m_shownAt = std::chrono::steady_clock::now();
        }
        return !m_stop;
    }
    // Runs `work` aside, showing what it reports through `show`.
    template<typename Work>
    auto run(Work work, const Show &show) -> std::invoke_result_t<Work &>
    {
        return *aside(std::move(work), [] {}, [&] {
            pass(show);
            return false;
        });
    }

private:
    void pass(const Show &show)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_fresh)
            return;
        const int done = m_done;
        const int total = m_total;
        const QString name = m_name;
        lock.unlock();
        const bool goOn = show(done, total, name);
        lock.lock();
        m_stop = m_stop || !goOn;
        m_fresh = false;
        m_shown.notify_all();
    }

    std::mutex m_mutex;
    int m_done = 0;
    int m_total = 0;
    QString m_name;
    bool m_fresh = false;
    bool m_stop = false;
    std::condition_variable m_shown;
    std::chrono::steady_clock::time_point m_shownAt;
};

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
    QList<Run> runs;
    const int copied = copy({from.path(), &from}, names, {to.path(), &to}, &landed, &runs);
    // A target folder that went away (an unmounted device) is not scanned:
    // its catalogue would be written into whatever the path leads to now.
    // Only the songs copied are read: the rest of the folder was just seen.
    if (!landed.isEmpty()
        && whileWindowPaints([path = to.path()] { return folderIdOf(path); }) == to.folder().directory)
        to.scan(landed);
    if (m_copied)
        m_copied();
    if (runs.isEmpty()) {
        const qsizetype notCopied = names.size() - copied;
        m_messages.show([copied, notCopied] {
            return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "已复制 %n 首歌曲，%1 首未复制。"), copied)
                .arg(windowNumbers().toString(qint64(notCopied)));
        });
        return;
    }
    // In the report's words, of the whole: songs sent again after being
    // held back count as what became of them the second time.
    const Run whole = merged(runs);
    m_messages.show([whole] { return whole.report().summary; });
}

CopyFlow::Run CopyFlow::merged(const QList<Run> &runs)
{
    Run whole = runs.value(0);
    for (qsizetype i = 1; i < runs.size(); ++i) {
        const CopyOutcome &again = runs.at(i).outcome;
        QHash<QString, SongOutcome> latest;
        for (const SongOutcome &song : again.songs)
            latest.insert(song.name, song);
        for (SongOutcome &song : whole.outcome.songs)
            song = latest.value(song.name, song);
        whole.outcome.copied += again.copied;
        whole.outcome.notReached += again.notReached;
        whole.outcome.cancelled = whole.outcome.cancelled || again.cancelled;
        if (again.stopped != CopyPlan::None)
            whole.outcome.stopped = again.stopped;
        whole.outcome.repairs += again.repairs;
        whole.targetFull = whole.targetFull || runs.at(i).targetFull;
    }
    return whole;
}

int CopyFlow::copy(const CopyEnd &source, QStringList names, const CopyEnd &target, QStringList *landed,
                   QList<Run> *runs) const
{
    int copied = 0;
    bool audioOnly = m_settings.ignoreLyric;
    while (!names.isEmpty()) {
        const std::optional<Run> done = run(source, names, target, audioOnly);
        if (!done)
            break;
        const CopyOutcome &outcome = done->outcome;
        copied += outcome.copied;
        if (landed)
            *landed += outcome.namesOnTarget();
        if (runs)
            runs->append(*done);
        const CopyReport report = done->report();
        if (showReport(report) != CopyResult::SendHeldBack)
            break;
        names = report.heldForLyrics;
        audioOnly = true;
    }
    return copied;
}

std::optional<CopyFlow::Run> CopyFlow::run(const CopyEnd &source, const QStringList &names, const CopyEnd &target,
                                           bool audioOnly) const
{
    if (source.folder.isEmpty() || names.isEmpty() || target.folder.isEmpty())
        return std::nullopt;

    CopyProgressWindow progress(int(names.size()));
    CopyRequest request = requestFor(source, names, target, audioOnly);
    // Tag reads run on helper threads and this polls several times a
    // second, so Cancel answers even while one file takes TagLib seconds.
    // Looking at the songs, on both folders' devices, and writing them wait
    // on a thread of their own while the window paints.
    ProgressRelay planning;
    CopyPlan plan = planning.run(
        [&] { return planCopy(request, [&](int done, int total) { return planning.report(done, total); }); },
        [&](int done, int total, const QString &) { return progress.looked(done, total); });
    request.knownLyrics = {}; // the records file is closed
    progress.lookingOver();
    if (plan.cancelled) {
        // Nothing was written; the report says so like any other cancel.
        CopyOutcome none;
        none.cancelled = true;
        none.notReached = int(names.size());
        none.toDevice = request.toDevice;
        return Run{none, false};
    }

    // The songs in whole allocation units, and room for the catalogue to grow.
    const qint64 available = whileWindowPaints([folder = target.folder] { return freeSpaceFor(folder); });
    if (plan.filesToCopy > 0 && available >= 0 && plan.roomNeeded > available
        && !(plan.estimated() ? ConversionWording::copyDespiteLowSpace(plan, available)
                              : ProblemMessages::copyDespiteLowSpace(plan.size, plan.roomNeeded, available)))
        return std::nullopt;

    progress.copyStarts(int(plan.items.size()), plan.conversions > 0);
    ProgressRelay writing;
    CopyOutcome outcome = writing.run(
        [&] {
            CopyOutcome written = executeCopy(plan, [&](int done, int total, const QString &name) {
                return writing.report(done, total, name);
            });
            plan.folders.reset(); // no folder of a device stays open once the copy is over
            return written;
        },
        [&](int done, int total, const QString &name) { return progress.copied(done, total, name); });
    const bool full = whileWindowPaints([&] { return targetFilledUp(outcome, plan, target); });
    progress.close();
    return Run{std::move(outcome), full};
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
