#include "scan/folderscanreads.h"

#include <QElapsedTimer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Runs a task on the tag reader pool. Qt hands the task over inside its own
// library, which ThreadSanitizer does not see; the explicit hand-off lets
// such a build check the scan's own sharing instead of Qt's.
template<typename Task>
class PoolTask final : public QRunnable
{
public:
    explicit PoolTask(Task task)
        : m_task(std::move(task))
    {
    }
    void run() override
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        m_task();
    }

private:
    Task m_task;
};

template<typename Task>
void startOnPool(Task task)
{
    auto *runnable = new PoolTask<Task>(std::move(task)); // deleted by the pool
#if defined(__SANITIZE_THREAD__)
    __tsan_release(runnable);
#endif
    tagReaderPool().start(runnable);
}

qint64 threadCpuNs()
{
    timespec t;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Times this thread gave up the processor to wait (for the disk, mostly);
// waiting for a busy processor is not counted.
qint64 threadWaits()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? qint64(usage.ru_nvcsw) : 0;
}

} // namespace

struct ParallelReads::Slots
{
    Slots(int fd, std::vector<QByteArray> p)
        : dirFd(fd)
        , paths(std::move(p))
        , results(paths.size())
        , done(paths.size(), 0)
    {
    }
    ~Slots() { ::close(dirFd); }
    const int dirFd;
    // Asked by the first read task, never by the thread that starts the
    // reads: on a phone that thread may be the window's.
    bool askDisk()
    {
        std::call_once(askDiskOnce, [this] { askDiskAnswer = asksDiskAhead(dirFd); });
        return askDiskAnswer;
    }
    std::once_flag askDiskOnce;
    bool askDiskAnswer = false;
    const std::vector<QByteArray> paths; // never changed once reads start
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<SongRead> results;
    std::vector<char> done;
    std::atomic<bool> abandoned{false};
    std::atomic<int> running{0};
    // Processor and wall time of finished tasks, and how often they waited,
    // for sizing.
    std::atomic<qint64> cpuNs{0};
    std::atomic<qint64> wallNs{0};
    std::atomic<qint64> waits{0};
    std::atomic<qint64> files{0};
};

ParallelReads::ParallelReads(int dirFd, std::vector<QByteArray> paths)
    : m_slots(std::make_shared<Slots>(dirFd, std::move(paths)))
    , m_cores(std::max(1, QThread::idealThreadCount()))
    , m_maxTasks(std::max(m_cores, tagReaderPool().maxThreadCount()))
    , m_target(m_cores)
{
}

ParallelReads::~ParallelReads()
{
    m_slots->abandoned.store(true);
}

void ParallelReads::keepBusy(int next)
{
    Slots &s = *m_slots;
    const int total = int(s.paths.size());
    adapt();
    const int windowEnd = std::min(total, next + 64 * m_maxTasks);
    while (m_submitted < windowEnd && s.running.load() < m_target) {
        const int left = total - m_submitted;
        const int chunk = std::clamp(left / (m_target * 8), 1, 16);
        const int end = std::min(windowEnd, m_submitted + chunk);
        submit(m_submitted, end);
        m_submitted = end;
    }
}

bool ParallelReads::take(int index, int timeoutMs, SongRead *song)
{
    Slots &s = *m_slots;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return s.done[index] != 0 || (index >= m_submitted && s.running.load() < m_target);
        }))
        return false;
    if (!s.done[index])
        return false;
    *song = std::move(s.results[index]);
    return true;
}

void ParallelReads::submit(int begin, int end)
{
    std::shared_ptr<Slots> shared = m_slots;
    ++shared->running;
    startOnPool([shared, begin, end] {
        Slots &s = *shared;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = threadCpuNs();
        const qint64 waitsStart = threadWaits();
        // All the task's files are asked of the disk first, then read one
        // by one: on a cold disk their reads overlap.
        std::vector<OpenedFile> opened;
        opened.reserve(size_t(end - begin));
        for (int i = begin; i < end && !s.abandoned.load(); ++i)
            opened.push_back(openSongAhead(s.dirFd, s.paths[size_t(i)], s.askDisk()));
        for (int i = begin; i < end; ++i) {
            SongRead song;
            const size_t k = size_t(i - begin);
            if (!s.abandoned.load() && k < opened.size())
                song = readSong(opened[k], s.paths[size_t(i)], true);
            else if (k < opened.size() && opened[k].ok())
                ::close(opened[k].fd);
            std::lock_guard<std::mutex> lock(s.mutex);
            s.results[size_t(i)] = std::move(song);
            s.done[size_t(i)] = 1;
            s.finished.notify_all();
        }
        s.cpuNs += threadCpuNs() - cpuStart;
        s.wallNs += wall.nsecsElapsed();
        s.waits += threadWaits() - waitsStart;
        s.files += end - begin;
        // The scan may be waiting for a file no task has yet: wake it to
        // start one.
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.running;
        s.finished.notify_all();
    });
}

// More reads in flight only where they wait on the disk (cold caches, a slow
// device); on a hot cache more threads than cores only switch.
void ParallelReads::adapt()
{
    Slots &s = *m_slots;
    const qint64 wall = s.wallNs.exchange(0);
    const qint64 cpu = s.cpuNs.exchange(0);
    const qint64 waits = s.waits.exchange(0);
    const qint64 files = s.files.exchange(0);
    if (wall <= 0)
        return;
    // Off the processor half the time, and by waiting (not by being pushed
    // off a busy processor): reads wait on the disk.
    if (cpu * 2 < wall && waits >= files)
        m_target = std::min(m_maxTasks, m_target + 1);
    else if (cpu * 5 > wall * 4)
        m_target = std::max(m_cores, m_target - 1);
}
