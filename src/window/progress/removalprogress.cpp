/*
 * Runs planning and removal on a second thread while the calling thread keeps the window painting.
 * Planning only polls until the plan is ready. Both kinds of removal go through
 * whileShowingProgress, where the worker writes its position into a shared Reached and the
 * window's loop reads it for the dialog. Cancel travels the other way, as a flag the worker's
 * progress callback returns.
 */
#include "window/progress/removalprogress.h"

#include "window/progress/paintpacer.h"
#include "window/progress/timeleft.h"
#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMutex>
#include <QProgressDialog>
#include <atomic>
#include <chrono>
#include <future>

namespace {

// Where the removal's thread is, read by the window's thread.
struct Reached
{
    // The counters and the flag are atomic; the text cannot be, so it has a mutex.
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    QMutex mutex;
    QString song; // under `mutex`
};

QString removingLine(const QString &song, int done, int total)
{
    // `done` counts finished songs and the one named is the next: 4 done of 10 reads 5 / 10.
    return QCoreApplication::translate("Tunebridge", "正在删除 %1（%2 / %3）")
        .arg(song, windowNumbers().toString(done + 1), windowNumbers().toString(total));
}

template<typename Work>
RemovalOutcome whileShowingProgress(QWidget *parent, int songs, Work work)
{
    Reached reached;
    reached.total = songs;
    // The worker uses `reached` by reference. The future is declared after it, so it is destroyed
    // first, and its destructor waits for the thread even if an exception leaves this function.
    auto result = std::async(std::launch::async, [&reached, work] {
        return work([&reached](int done, int total, const QString &song) {
            {
                const QMutexLocker lock(&reached.mutex);
                reached.song = song;
            }
            reached.total = total;
            // Name and counts are stored one after the other, so the window may briefly pair a new
            // name with the previous count; only the label is affected.
            reached.done = done;
            return !reached.stop;
        });
    });
    // QProgressDialog shows itself once its pace says the whole will take
    // longer than the minimum duration: a few quick removals pass unseen.
    QProgressDialog dialog(QString(), QCoreApplication::translate("Tunebridge", "取消"), 0, songs, parent);
    dialog.setWindowTitle(QCoreApplication::translate("Tunebridge", "删除歌曲"));
    dialog.setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // Setting the minimum starts the clock by which the dialog judges how long the whole will
    // take.
    dialog.setValue(0);
    PaintPacer pacer;
    TimeLeft timeLeft;
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        const int done = reached.done;
        const int total = reached.total;
        if (pacer.due(done, total)) {
            QString song;
            {
                const QMutexLocker lock(&reached.mutex);
                song = reached.song;
            }
            // Until the first report there is no name, and the label stays blank.
            if (!song.isEmpty()) {
                const QString left = timeLeftText(timeLeft.update(done, total));
                const QString line = removingLine(song, done, total);
                dialog.setLabelText(left.isEmpty() ? line : line + QLatin1Char('\n') + left);
            }
            dialog.setMaximum(total);
            dialog.setValue(done);
            pacer.painted();
        }
        // This only asks: the worker learns of it from its next progress call, and the loop goes
        // on until it has returned, so the outcome is its own account.
        if (dialog.wasCanceled())
            reached.stop = true;
        // Until the modal window is up, the main window must not take a click.
        QCoreApplication::processEvents(dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents,
                                        20);
    }
    return result.get();
}

} // namespace

// The references captured by the thread stay valid because get() waits for it before returning.
// Input arriving meanwhile is held back, not dropped, and is delivered once events are processed
// without the exclusion.
RemovalPlan planWhileWindowPaints(const QString &folder, const QList<SongToRemove> &songs,
                                  const RemovalOptions &options)
{
    auto plan = std::async(std::launch::async, [&] { return planRemoval(folder, songs, options); });
    while (plan.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    return plan.get();
}

RemovalOutcome removeShowingProgress(QWidget *parent, const RemovalPlan &plan, RemovalMode mode)
{
    return whileShowingProgress(parent, plan.removable, [&plan, mode](const RemovalProgress &progress) {
        return removeSongs(plan, mode, progress);
    });
}

RemovalOutcome deleteTrashRefusedShowingProgress(QWidget *parent, const RemovalPlan &plan,
                                                 const RemovalOutcome &trashed)
{
    // This count only gives the bar its first maximum; the totals reported by the worker replace
    // it.
    int refused = 0;
    for (const RemovedSong &song : trashed.songs)
        refused += song.trashRefused() ? 1 : 0;
    return whileShowingProgress(parent, refused, [&plan, &trashed](const RemovalProgress &progress) {
        return deleteTrashRefused(plan, trashed, progress);
    });
}
