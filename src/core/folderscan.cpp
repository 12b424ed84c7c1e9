#include "core/folderscan.h"

#include "core/catalogue.h"
#include "core/filenames.h"
#include "core/tagreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {


const QString lyricSuffix = QStringLiteral(".lrc");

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

// How long the scan waits for a read before it lets the caller see Cancel.
constexpr int waitSliceMs = 40;

// Groups the scan's writes: one commit per statement costs a file sync each,
// which dominates a first scan. Committing about once a second keeps an
// interrupted scan's loss small; the next scan redoes whatever was lost.
class BatchedWrites
{
public:
    explicit BatchedWrites(Catalogue &catalogue)
        : m_catalogue(catalogue)
        , m_open(catalogue.beginTransaction())
    {
        m_timer.start();
    }
    ~BatchedWrites() { finish(); }

    void afterWrite()
    {
        if (m_timer.elapsed() < 1000)
            return;
        finish();
        m_open = m_catalogue.beginTransaction();
        m_timer.restart();
    }

    void finish()
    {
        if (m_open && !m_catalogue.commitTransaction() && m_error.isEmpty())
            m_error = m_catalogue.lastError();
        m_open = false;
    }

    void noteFailure()
    {
        if (m_error.isEmpty())
            m_error = m_catalogue.lastError();
    }
    QString error() const { return m_error; }

private:
    Catalogue &m_catalogue;
    bool m_open;
    QElapsedTimer m_timer;
    QString m_error;
};

// The catalogue's one query object holds one prepared statement at a time;
// the scan switches between delete, insert and update as the work demands.
class PreparedWrites
{
public:
    enum Kind { None, Remove, Insert, Update };

    PreparedWrites(Catalogue &catalogue, BatchedWrites &batch)
        : m_catalogue(catalogue)
        , m_batch(batch)
    {
    }

    bool remove(const QString &name)
    {
        return use(Remove) && check(m_catalogue.removePrepared(name));
    }
    bool insert(const SongTags &tags, const QString &name)
    {
        return use(Insert) && check(m_catalogue.insertPrepared(tags, name));
    }
    bool update(const SongTags &tags, const QString &name)
    {
        return use(Update) && check(m_catalogue.updatePrepared(tags, name));
    }

private:
    bool use(Kind kind)
    {
        if (kind == m_kind)
            return m_prepared;
        m_kind = kind;
        m_prepared = kind == Remove   ? m_catalogue.prepareRemove()
                     : kind == Insert ? m_catalogue.prepareInsert()
                                      : m_catalogue.prepareUpdate();
        return check(m_prepared);
    }
    bool check(bool ok)
    {
        if (!ok)
            m_batch.noteFailure();
        m_batch.afterWrite();
        return ok;
    }

    Catalogue &m_catalogue;
    BatchedWrites &m_batch;
    Kind m_kind = None;
    bool m_prepared = false;
};

// Tag reads on the reader pool, a bounded window ahead of the file being
// written. The slots are shared with the tasks: a read abandoned on Cancel
// finishes into them and touches nothing the scan owns.
class ParallelReads
{
public:
    explicit ParallelReads(std::vector<QByteArray> paths)
        : m_slots(std::make_shared<Slots>(std::move(paths)))
        , m_window(4 * std::max(1, tagReaderPool().maxThreadCount()))
    {
    }
    ~ParallelReads() { m_slots->abandoned.store(true); }
    Q_DISABLE_COPY_MOVE(ParallelReads)

    // Keeps reads submitted up to the window ahead of `next`.
    void fillWindow(int next)
    {
        const int end = std::min<int>(int(m_slots->paths.size()), next + m_window);
        for (; m_submitted < end; ++m_submitted)
            submit(m_submitted);
    }

    // Waits up to timeoutMs for read `index`; false while it is not done.
    bool take(int index, int timeoutMs, std::optional<SongTags> *tags)
    {
        Slots &s = *m_slots;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.done[index] != 0; }))
            return false;
        *tags = std::move(s.results[index]);
        return true;
    }

private:
    struct Slots
    {
        explicit Slots(std::vector<QByteArray> p)
            : paths(std::move(p))
            , results(paths.size())
            , done(paths.size(), 0)
        {
        }
        const std::vector<QByteArray> paths; // never changed once reads start
        std::mutex mutex;
        std::condition_variable finished;
        std::vector<std::optional<SongTags>> results;
        std::vector<char> done;
        std::atomic<bool> abandoned{false};
    };

    void submit(int index)
    {
        std::shared_ptr<Slots> shared = m_slots;
        startOnPool([shared, index] {
            std::optional<SongTags> tags;
            if (!shared->abandoned.load())
                tags = readTags(shared->paths[size_t(index)]);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->results[size_t(index)] = std::move(tags);
            shared->done[size_t(index)] = 1;
            shared->finished.notify_all();
        });
    }

    std::shared_ptr<Slots> m_slots;
    const int m_window;
    int m_submitted = 0;
};

// The last-scan mark: the catalogue file's own modification time.
std::optional<timespec> readMark(const QString &catalogueFile)
{
    struct stat info;
    if (::stat(QFile::encodeName(catalogueFile).constData(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool writeMark(const QByteArray &file, const timespec &mark)
{
    const timespec times[2] = {{0, UTIME_OMIT}, mark};
    return ::utimensat(AT_FDCWD, file.constData(), times, 0) == 0;
}

void setMark(const QString &catalogueFile, const timespec &mark)
{
    const QByteArray file = QFile::encodeName(catalogueFile);
    if (!writeMark(file, mark))
        return;
    // File systems with coarse times (FAT: 2 s) round the mark down, and an
    // edit just after the start could then carry the mark's own time: step
    // back, which at worst reads a few files once more next time.
    const std::optional<timespec> stored = readMark(catalogueFile);
    if (stored && (stored->tv_sec != mark.tv_sec || stored->tv_nsec != mark.tv_nsec)) {
        timespec earlier = mark;
        earlier.tv_sec -= 2;
        writeMark(file, earlier);
    }
}

// The scan's start, taken so that every change to a file after it carries a
// later time and every change before it does not. File times come from the
// kernel's coarse clock, or from the fine one when a program looked at the
// file just before (multigrain times): take the fine reading, then wait for
// the coarse clock to pass it (at most one tick).
timespec scanStart()
{
    timespec start;
    ::clock_gettime(CLOCK_REALTIME, &start);
    for (;;) {
        timespec coarse;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        if (later(coarse, start))
            return start;
        const timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
}

// Catalogued names whose file changed after the mark, in list order. A stat
// is a system call of a few microseconds; 10,000 of them are a good part of
// a rescan, so idle reader threads take chunks of them too. This thread
// takes chunks as well and waits only for chunks others have begun: a pool
// busy with abandoned slow reads delays nothing, and a late task finds no
// chunk left and touches only the shared state.
QStringList changedSince(const QString &folder, const QStringList &names, const timespec &mark)
{
    struct Shared
    {
        std::vector<QByteArray> names;
        std::vector<char> changed;
        timespec mark{};
        int dirFd = -1;
        std::mutex mutex;
        std::condition_variable idle;
        size_t next = 0; // first name not yet taken
        int busy = 0;    // chunks taken, not yet done
    };
    constexpr size_t chunk = 512;
    const auto work = std::make_shared<Shared>();
    work->dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (work->dirFd < 0)
        return {};
    work->mark = mark;
    work->names.reserve(size_t(names.size()));
    for (const QString &name : names)
        work->names.push_back(fileNameBytes(name));
    work->changed.assign(work->names.size(), 0);

    const auto takeChunks = [](Shared &w) {
        for (;;) {
            size_t begin;
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                if (w.next >= w.names.size())
                    return;
                begin = w.next;
                w.next = std::min(w.names.size(), begin + chunk);
                ++w.busy;
            }
            const size_t end = std::min(w.names.size(), begin + chunk);
            for (size_t i = begin; i < end; ++i) {
                struct stat info;
                // Links are followed: a link's song is its target's content.
                w.changed[i] = ::fstatat(w.dirFd, w.names[i].constData(), &info, 0) == 0
                               && later(info.st_mtim, w.mark);
            }
            std::lock_guard<std::mutex> lock(w.mutex);
            if (--w.busy == 0)
                w.idle.notify_all();
        }
    };
    const size_t helpers = std::min<size_t>(size_t(std::max(1, tagReaderPool().maxThreadCount())),
                                            work->names.size() / chunk);
    for (size_t i = 0; i < helpers; ++i)
        startOnPool([work, takeChunks] { takeChunks(*work); });
    takeChunks(*work);
    {
        std::unique_lock<std::mutex> lock(work->mutex);
        work->idle.wait(lock, [&] { return work->busy == 0; });
    }
    ::close(work->dirFd);

    QStringList changed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (work->changed[size_t(i)])
            changed.append(names.at(i));
    }
    return changed;
}

struct WorkItem
{
    QString name;
    bool catalogued; // read again: its row is updated in place
};

} // namespace

bool isLyricFileName(const QString &catalogueName)
{
    // An escaped name keeps its ASCII as it is, behind the final mark.
    const QStringView name = isEscapedName(catalogueName) ? QStringView(catalogueName).chopped(1)
                                                          : QStringView(catalogueName);
    return name.endsWith(lyricSuffix, Qt::CaseInsensitive);
}

QStringList listFolderFiles(const QString &folder, QString *error)
{
    // readdir's entry types spare a stat per file (QDir stats every entry);
    // only links and unknown types are looked at, following links, so that
    // links to files count and broken links, devices, sockets and pipes do not.
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return names;
    }
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) { // a failing device, not the end of the folder
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(errno));
                names.clear();
            }
            break;
        }
        if (entry->d_name[0] == '.') // hidden names, "." and ".."
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.append(catalogueNameFromBytes(QByteArray(entry->d_name)));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

ScanPlan planScan(QStringList folderNames, QStringList catalogued)
{
    std::sort(folderNames.begin(), folderNames.end());
    std::sort(catalogued.begin(), catalogued.end());

    // One walk over the two sorted lists.
    ScanPlan plan;
    bool catalogueFileSeen = false;
    const auto consider = [&](const QString &name) {
        if (isLyricFileName(name))
            return;
        if (!catalogueFileSeen && name == catalogueFileName()) {
            catalogueFileSeen = true;
            return;
        }
        plan.toRead.append(name);
    };
    qsizetype f = 0;
    for (qsizetype c = 0; c < catalogued.size(); ++c) {
        const QString &name = catalogued.at(c);
        if (c > 0 && catalogued.at(c - 1) == name)
            continue;
        for (; f < folderNames.size() && folderNames.at(f) < name; ++f)
            consider(folderNames.at(f));
        if (f < folderNames.size() && folderNames.at(f) == name) {
            plan.kept.append(name);
            ++f;
        } else {
            plan.vanished.append(name);
        }
    }
    for (; f < folderNames.size(); ++f)
        consider(folderNames.at(f));
    return plan;
}

ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const QString &catalogueFile,
                       const ScanProgress &progress)
{
    ScanOutcome outcome;
    const std::optional<timespec> previousMark = readMark(catalogueFile);
    const timespec start = scanStart();
    const auto putBackMark = [&] {
        if (previousMark)
            setMark(catalogueFile, *previousMark);
    };

    // A catalogue that cannot be read is not an empty one: reading every
    // file again would add a second row for each.
    bool readable = catalogue.createTable();
    QStringList catalogued;
    if (readable)
        catalogued = catalogue.fileNames(&readable);
    if (!readable) {
        outcome.catalogueError = catalogue.lastError();
        putBackMark();
        return outcome;
    }
    const QStringList inFolder = listFolderFiles(folder, &outcome.listingError);
    if (!outcome.listingError.isEmpty()) {
        putBackMark();
        return outcome;
    }
    const ScanPlan plan = planScan(inFolder, catalogued);

    // New and changed files, in name order.
    const QStringList changed = previousMark ? changedSince(folder, plan.kept, *previousMark) : QStringList();
    std::vector<WorkItem> work;
    work.reserve(size_t(plan.toRead.size() + changed.size()));
    for (const QString &name : plan.toRead)
        work.push_back({name, false});
    for (const QString &name : changed)
        work.push_back({name, true});
    std::sort(work.begin(), work.end(), [](const WorkItem &a, const WorkItem &b) { return a.name < b.name; });
    outcome.total = int(work.size());

    BatchedWrites batch(catalogue);
    PreparedWrites writes(catalogue, batch);
    for (const QString &name : plan.vanished) {
        if (writes.remove(name))
            ++outcome.removed;
    }

    std::vector<QByteArray> paths;
    paths.reserve(work.size());
    for (const WorkItem &item : work)
        paths.push_back(filePathBytes(folder, item.name));
    ParallelReads reads(std::move(paths));

    int done = 0;
    outcome.cancelled = progress && !progress(0, outcome.total);
    if (!outcome.cancelled)
        reads.fillWindow(0);
    while (!outcome.cancelled && done < outcome.total) {
        std::optional<SongTags> tags;
        if (!reads.take(done, progress ? waitSliceMs : 1000, &tags)) {
            outcome.cancelled = progress && !progress(done, outcome.total);
            continue;
        }
        reads.fillWindow(done + 1);
        const WorkItem &item = work[size_t(done)];
        if (!tags) {
            // An unreadable file has no row; one that was catalogued loses
            // its row, which no longer tells what the file holds.
            ++outcome.skipped;
            if (item.catalogued && writes.remove(item.name))
                ++outcome.removed;
        } else if (item.catalogued) {
            if (writes.update(*tags, item.name))
                ++outcome.updated;
        } else if (writes.insert(*tags, item.name)) {
            ++outcome.added;
        }
        ++done;
        outcome.cancelled = progress && !progress(done, outcome.total);
    }
    batch.finish();
    outcome.writeError = batch.error();

    // The mark moves to this scan's start only when every row is as fresh as
    // that: a changed file left unread by Cancel must be read next time.
    // New files left unread have no row and are new again next time.
    const bool changedLeft = std::any_of(work.begin() + done, work.end(),
                                         [](const WorkItem &item) { return item.catalogued; });
    if (changedLeft || !outcome.writeError.isEmpty())
        putBackMark();
    else
        setMark(catalogueFile, start);
    return outcome;
}
