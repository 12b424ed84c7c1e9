#include "core/copyengine.h"

#include "core/filenames.h"
#include "core/log.h"
#include "core/scopedfd.h"
#include "core/tagreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QStorageInfo>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts are marked with QT_TRANSLATE_NOOP where they stand, so lupdate finds them.
QString translated(const char *text)
{
    return QCoreApplication::translate("Tunebridge", text);
}

using Fd = ScopedFd;

// Removes a file this call created unless released: no partial file survives
// a failure.
class FileGuard
{
public:
    FileGuard(int dir, QByteArray name) : m_dir(dir), m_name(std::move(name)) {}
    ~FileGuard()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_dir, m_name.constData(), 0);
    }
    FileGuard(const FileGuard &) = delete;
    FileGuard &operator=(const FileGuard &) = delete;
    void release() { m_name.clear(); }

private:
    int m_dir;
    QByteArray m_name;
};

FolderId idOf(const struct stat &st)
{
    FolderId id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.valid = S_ISDIR(st.st_mode);
    return id;
}

FolderId idOfFd(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? idOf(st) : FolderId();
}

// Size of a regular file in the folder (links followed), or -1 for anything else.
qint64 regularFileSize(int dir, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool entryExists(int dir, const QByteArray &name)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies from the current offsets to the end of `in`. Returns 0 or an errno.
int copyData(int in, int out)
{
    bool kernelCopy = true;
    while (kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        switch (errno) {
        case EINTR:
            continue;
        case EXDEV:
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
        case EBADF:
        case ETXTBSY:
        case EPERM:
            kernelCopy = false; // not possible between these files: plain loop
            break;
        default:
            return errno;
        }
    }

    constexpr ssize_t bufferSize = 1 << 20;
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(bufferSize));
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!writeAll(out, buffer.constData(), n))
            return errno;
    }
}

// The data reaches the storage before the name does: a cable pulled later
// never leaves a short file under the song's name.
int flushData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool linkUnsupported(int error)
{
    return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP
        || error == ENOSYS || error == EMLINK;
}

bool renameNoReplaceUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EXDEV || error == EPERM
        || error == ENOTSUP;
}

const QByteArray temporaryPrefix = QByteArrayLiteral(".tunebridge-");
const QByteArray temporarySuffix = QByteArrayLiteral(".part");

QByteArray temporaryName()
{
    static std::atomic<unsigned> counter{0};
    // Starts with "." so a folder scan never catalogues a leftover.
    return temporaryPrefix + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(++counter)
        + temporarySuffix;
}

// The process that wrote a temporary of ours, or 0 when the name is not one.
pid_t temporaryOwner(const QByteArray &name)
{
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return 0;
    const QByteArray middle =
        name.mid(temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    const int dash = middle.indexOf('-');
    if (dash <= 0)
        return 0;
    bool pidOk = false, counterOk = false;
    const qint64 pid = middle.left(dash).toLongLong(&pidOk);
    middle.mid(dash + 1).toULongLong(&counterOk);
    return pidOk && counterOk && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

bool processRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH; // EPERM: alive, only not ours
}

// Folders (device, inode) that cannot link or rename without replacing (MTP
// mounts): once seen, later copies into them skip the temporary.
QMutex noLinkMutex;
QSet<QPair<quint64, quint64>> noLinkFolders;

bool knownNoLink(const FolderId &id)
{
    QMutexLocker lock(&noLinkMutex);
    return noLinkFolders.contains({id.device, id.inode});
}

void rememberNoLink(const FolderId &id)
{
    QMutexLocker lock(&noLinkMutex);
    noLinkFolders.insert({id.device, id.inode});
}

int copyDirect(int in, int toDir, const QByteArray &toName, qint64 sourceSize, bool *existed)
{
    Fd out(::openat(toDir, toName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0644));
    if (out.get() < 0) {
        const int error = errno;
        if (error == EEXIST && existed)
            *existed = true;
        return error;
    }
    FileGuard guard(toDir, toName);
    if (::lseek(in, 0, SEEK_SET) != 0)
        return errno;
    if (const int error = copyData(in, out.get()))
        return error;
    if (const int error = flushData(out.get()))
        return error;
    struct stat st;
    if (::fstat(out.get(), &st) != 0)
        return errno;
    if (!out.close())
        return errno;
    if (st.st_size != sourceSize)
        return WrittenSizeDiffers;
    guard.release();
    return 0;
}

// One file on its way: its data written under a temporary name, not yet
// flushed or named. Removes the temporary unless the copy finished.
struct PendingFile
{
    Fd in;
    Fd out;
    int toDir = -1;
    QByteArray toName;
    QByteArray temporary;
    qint64 size = 0;
    FolderId target;
    bool direct = false; // written whole under its own name (no link or rename here)

    PendingFile() = default;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile()
    {
        if (!temporary.isEmpty())
            ::unlinkat(toDir, temporary.constData(), 0);
    }
};

// First half of a copy: opens the source and writes its data into the
// target folder under a temporary name (into the page cache). Returns 0 or
// an errno / CopyErrorCode.
int startCopy(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName, PendingFile &file,
              bool *existed)
{
    if (existed)
        *existed = false;
    file.toDir = toDir;
    file.toName = toName;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    file.in.reset(::openat(fromDir, fromName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.in.get() < 0)
        return errno;
    struct stat sourceStat;
    if (::fstat(file.in.get(), &sourceStat) != 0)
        return errno;
    if (!S_ISREG(sourceStat.st_mode))
        return NotRegularFile;
    file.size = sourceStat.st_size;
    const int flags = ::fcntl(file.in.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;

    file.target = idOfFd(toDir);
    if (knownNoLink(file.target)) {
        // One file at a time, in order: such mounts (MTP) serve one request
        // at a time anyway.
        file.direct = true;
        return copyDirect(file.in.get(), toDir, toName, file.size, existed);
    }
    for (int attempt = 0; attempt < 100 && file.out.get() < 0; ++attempt) {
        const QByteArray name = temporaryName();
        file.out.reset(::openat(toDir, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0644));
        if (file.out.get() >= 0)
            file.temporary = name;
        else if (errno != EEXIST)
            return errno;
    }
    if (file.out.get() < 0)
        return NoTemporaryName;
    return copyData(file.in.get(), file.out.get());
}

// Second half: flushes the data to the storage, then gives it its name
// without ever replacing a file. Safe to run on another thread.
int finishCopy(PendingFile &file, bool *existed)
{
    if (file.direct)
        return 0; // written, flushed and named in the first half
    if (const int error = flushData(file.out.get()))
        return error;
    if (!file.out.close())
        return errno;

    // link() never replaces its target, unlike rename().
    const char *temporary = file.temporary.constData();
    if (::linkat(file.toDir, temporary, file.toDir, file.toName.constData(), 0) == 0)
        return 0; // the temporary goes with the PendingFile
    int error = errno;
    if (linkUnsupported(error)) {
        if (::renameat2(file.toDir, temporary, file.toDir, file.toName.constData(), RENAME_NOREPLACE) == 0) {
            file.temporary.clear();
            return 0;
        }
        error = errno;
        if (renameNoReplaceUnsupported(error)) {
            rememberNoLink(file.target);
            ::unlinkat(file.toDir, temporary, 0);
            file.temporary.clear();
            return copyDirect(file.in.get(), file.toDir, file.toName, file.size, existed);
        }
    }
    if (error == EEXIST && existed)
        *existed = true;
    return error;
}

// Copies fromName in fromDir to toName in toDir, never replacing anything.
// Returns 0 or an errno / CopyErrorCode.
int copyAt(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName, bool *existed)
{
    PendingFile file;
    if (const int error = startCopy(fromDir, fromName, toDir, toName, file, existed))
        return error;
    return finishCopy(file, existed);
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes temporaries that copies which died (killed, power lost) left in
// the folder; those of running processes are someone's copy in progress.
void removeLeftovers(int dir, const QString &folder)
{
    DIR *listing = ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return;
    ::rewinddir(listing);
    QList<QByteArray> dead;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        const pid_t owner = temporaryOwner(name);
        if (owner > 0 && owner != ::getpid() && !processRunning(owner))
            dead << name;
    }
    ::closedir(listing);
    for (const QByteArray &name : dead) {
        if (::unlinkat(dir, name.constData(), 0) == 0)
            logLine(LogLevel::Info) << "Removed leftover temporary file"
                                    << folder + QLatin1Char('/') + QFile::decodeName(name);
    }
}

} // namespace

struct CopyFolders
{
    QString sourcePath, targetPath;
    Fd source, target;
    bool toDevice = true;

    enum Side { None, Source, Target };

    // Whether the path still leads to the directory held open.
    static bool stillThere(const QString &path, int fd)
    {
        struct stat now;
        if (::stat(QFile::encodeName(path).constData(), &now) != 0)
            return false;
        const FolderId held = idOfFd(fd);
        return held.valid && held == idOf(now);
    }

    Side lost() const
    {
        if (!stillThere(sourcePath, source.get()))
            return Source;
        if (!stillThere(targetPath, target.get()))
            return Target;
        return None;
    }

    // The report line for a folder gone or replaced; songs not copied.
    QString lostLine(Side side, int notCopied) const
    {
        const QString &path = side == Source ? sourcePath : targetPath;
        logLine(LogLevel::Warn) << "Folder no longer available, copy stopped" << path;
        const bool device = (side == Target) == toDevice;
        return device ? translated(QT_TRANSLATE_NOOP("Tunebridge", "设备文件夹已不可用，复制已停止：%1 首歌曲未复制")).arg(notCopied)
                      : translated(QT_TRANSLATE_NOOP("Tunebridge", "本地文件夹已不可用，复制已停止：%1 首歌曲未复制")).arg(notCopied);
    }
};

FolderId folderIdentity(const QString &folder)
{
    struct stat st;
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return FolderId();
    return idOf(st);
}

QString lyricPathFor(const QString &audioPath)
{
    return QFile::decodeName(lyricNameFor(QFile::encodeName(audioPath)));
}

QByteArray lyricNameFor(const QByteArray &audioName)
{
    const int nameStart = audioName.lastIndexOf('/') + 1;
    int stemStart = nameStart;
    while (stemStart < audioName.size() && audioName.at(stemStart) == '.')
        ++stemStart;
    const int dot = audioName.lastIndexOf('.');
    if (dot < stemStart)
        return audioName + ".lrc";
    return audioName.left(dot) + ".lrc";
}

bool isSafeFileName(const QString &name)
{
    const QByteArray bytes = fileNameBytes(name);
    return !bytes.isEmpty() && bytes != "." && bytes != ".." && !bytes.contains('/') && !bytes.contains('\0');
}

namespace {

struct LyricCheck
{
    QSemaphore done;
    TagLyrics result = TagLyrics::Unreadable;
};

// Asks TagLib on a reader thread, so that a file that takes it seconds
// never keeps Cancel waiting. Empty when the progress asked to stop.
std::optional<TagLyrics> checkLyrics(const QByteArray &path, const PlanProgress &progress, int done, int total)
{
    auto check = std::make_shared<LyricCheck>();
    tagReaderPool().start([check, path] {
        check->result = lyricsInTag(path);
        check->done.release();
    });
    while (!check->done.tryAcquire(1, 50)) {
        if (progress && !progress(done, total))
            return std::nullopt; // the read finishes on its own and is dropped
    }
    return check->result;
}

std::shared_ptr<CopyFolders> openFolders(const CopyRequest &request, CopyFolders::Side *lost)
{
    auto folders = std::make_shared<CopyFolders>();
    folders->sourcePath = request.sourceFolder;
    folders->targetPath = request.targetFolder;
    folders->toDevice = request.toDevice;
    folders->source.reset(openFolder(QFile::encodeName(request.sourceFolder)));
    folders->target.reset(openFolder(QFile::encodeName(request.targetFolder)));
    const auto matches = [](int fd, const FolderId &chosen) {
        return fd >= 0 && (!chosen.valid || idOfFd(fd) == chosen);
    };
    // The descriptors are checked against the ids seen when the folders were
    // chosen; the paths against the descriptors before every file.
    if (!matches(folders->source.get(), request.sourceId))
        *lost = CopyFolders::Source;
    else if (!matches(folders->target.get(), request.targetId))
        *lost = CopyFolders::Target;
    else
        *lost = folders->lost();
    return folders;
}

} // namespace

CopyPlan planCopy(const CopyRequest &request, const PlanProgress &progress)
{
    CopyPlan plan;
    if (request.sourceFolder.isEmpty() || request.names.isEmpty() || request.targetFolder.isEmpty())
        return plan;
    plan.targetFolder = request.targetFolder;
    const int total = int(request.names.size());

    CopyFolders::Side lost = CopyFolders::None;
    plan.folders = openFolders(request, &lost);
    if (lost != CopyFolders::None) {
        plan.unavailable = plan.folders->lostLine(lost, total);
        return plan;
    }
    const int sourceDir = plan.folders->source.get();
    const int targetDir = plan.folders->target.get();
    plan.items.reserve(total);

    for (const QString &name : request.names) {
        const int done = int(plan.items.size());
        if (progress && !progress(done, total)) {
            plan.cancelled = true;
            return plan;
        }
        CopyPlan::Item item;
        item.name = name;
        if (!isSafeFileName(name)) {
            plan.items.append(item);
            continue;
        }
        item.file = fileNameBytes(name);
        item.source = request.sourceFolder + QLatin1Char('/') + displayFileName(name);
        item.destination = request.targetFolder + QLatin1Char('/') + displayFileName(name);
        const qint64 audioSize = regularFileSize(sourceDir, item.file);

        if (entryExists(targetDir, item.file)) {
            item.action = CopyPlan::Item::Exists;
        } else if (request.ignoreLyric) {
            item.action = CopyPlan::Item::Audio;
        } else {
            const QByteArray lyricFile = lyricNameFor(item.file);
            const qint64 lyricSize = regularFileSize(sourceDir, lyricFile);
            if (lyricSize >= 0) {
                item.action = CopyPlan::Item::AudioLyric;
                item.lyricFile = lyricFile;
                item.lyricSource = request.sourceFolder + QLatin1Char('/') + QString::fromUtf8(lyricFile);
                item.lyricDestination = request.targetFolder + QLatin1Char('/') + QString::fromUtf8(lyricFile);
                item.bytes = lyricSize;
            } else {
                TagLyrics lyrics = TagLyrics::Unreadable;
                if (audioSize >= 0) {
                    const auto checked =
                        checkLyrics(filePathBytes(request.sourceFolder, name), progress, done, total);
                    if (!checked) {
                        plan.cancelled = true;
                        return plan;
                    }
                    lyrics = *checked;
                }
                // Unreadable, untagged, lyrics in the tag, or not a regular
                // file: copied (or its failure reported).
                item.action = lyrics == TagLyrics::Absent ? CopyPlan::Item::NoLyrics : CopyPlan::Item::Audio;
            }
        }

        if (item.action == CopyPlan::Item::Audio || item.action == CopyPlan::Item::AudioLyric) {
            item.bytes += qMax<qint64>(audioSize, 0);
            plan.bytesNeeded += item.bytes;
            ++plan.filesToCopy;
        }
        plan.items.append(item);
    }
    if (progress)
        progress(total, total);
    return plan;
}

qint64 freeSpaceFor(const QString &folder)
{
    if (folder.isEmpty())
        return -1;
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(path)) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return -1;
        path.truncate(qMax(slash, 1));
    }
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

QString copyErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "目标位置空间不足"));
    case EROFS:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "目标位置是只读的"));
    case EACCES:
    case EPERM:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "没有权限"));
    case ENOENT:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "找不到文件"));
    case EIO:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "读写错误"));
    case ENAMETOOLONG:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "文件名太长"));
    case EEXIST:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "文件已存在"));
    case NotRegularFile:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "不是普通文件"));
    case WrittenSizeDiffers:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "写入的大小与源文件不同"));
    case NoTemporaryName:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "无法创建临时文件"));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// What became of one item, filled in by whoever carried it out.
struct ItemResult
{
    bool done = false;
    bool reached = true;    // false: cancelled or stopped before this item
    bool attempted = false; // a copy was tried (else the plan's action is reported)
    int error = 0;
    bool existed = false;
    int lyricError = 0;
    bool lyricExisted = false;
};

// Flushing waits on the disk; several files flushed at once share the
// file system's journal commits (and a device's cache flushes), which makes
// a copy of many files about as fast as cp followed by one sync.
constexpr int filesInFlight = 32;

} // namespace

CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress)
{
    CopyOutcome outcome;
    if (!plan.unavailable.isEmpty()) {
        outcome.stopped = plan.unavailable;
        outcome.notReached = int(plan.items.size());
        return outcome;
    }
    const int total = int(plan.items.size());
    if (total == 0 || !plan.folders)
        return outcome;
    const CopyFolders &folders = *plan.folders;
    const int sourceDir = folders.source.get();
    const int targetDir = folders.target.get();

    if (const CopyFolders::Side side = folders.lost()) {
        outcome.notReached = total;
        outcome.stopped = folders.lostLine(side, total);
        return outcome;
    }
    removeLeftovers(targetDir, folders.targetPath);

    std::vector<ItemResult> results(static_cast<size_t>(total));
    std::mutex mutex;
    std::condition_variable changed;
    QThreadPool flushers;
    flushers.setMaxThreadCount(filesInFlight);

    CopyFolders::Side lostSide = CopyFolders::None;
    int lostSongs = 0; // not copied because a folder went away
    int reported = 0;  // results handled so far, in input order

    // Logs and reports results in input order, as far as they are done;
    // with `wait`, waits for the next one first.
    const auto handleResults = [&](bool wait) {
        for (;;) {
            ItemResult result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (reported >= total)
                    return;
                if (wait)
                    changed.wait(lock, [&] { return results[size_t(reported)].done; });
                if (!results[size_t(reported)].done)
                    return;
                result = results[size_t(reported)];
            }
            wait = false;
            const CopyPlan::Item &item = plan.items.at(reported++);
            const QString shownName = displayFileName(item.name);
            const auto reportExisting = [&] {
                logLine(LogLevel::Warn) << "File existed, skipping" << item.destination;
                outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件已存在")).arg(shownName);
            };
            if (!result.reached)
                continue;
            if (!result.attempted) {
                switch (item.action) {
                case CopyPlan::Item::Refuse:
                    logLine(LogLevel::Warn) << "Refusing unsafe file name" << item.name;
                    // As stored: its decoded bytes are what makes it unsafe.
                    outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件名无效")).arg(item.name);
                    break;
                case CopyPlan::Item::Exists:
                    reportExisting();
                    break;
                case CopyPlan::Item::NoLyrics:
                    logLine(LogLevel::Warn) << "Lyric file not found, skipping" << lyricPathFor(item.source);
                    outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：找不到歌词文件")).arg(shownName);
                    break;
                case CopyPlan::Item::Audio:
                case CopyPlan::Item::AudioLyric:
                    break;
                }
                continue;
            }
            if (result.error != 0) {
                // A failure because the folder went away is one of the songs
                // the folder line counts, not a line of its own.
                if (lostSide == CopyFolders::None)
                    lostSide = folders.lost();
                if (lostSide != CopyFolders::None) {
                    ++lostSongs;
                } else if (result.existed) {
                    reportExisting();
                } else {
                    logLine(LogLevel::Warn) << "Copy failed" << item.destination << copyErrorText(result.error);
                    outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：%2"))
                                               .arg(shownName, copyErrorText(result.error));
                }
                continue;
            }
            ++outcome.copied;
            // A lyric file already in the target is the user's own: kept.
            if (result.lyricError != 0 && !result.lyricExisted) {
                logLine(LogLevel::Warn) << "Lyric copy failed" << item.lyricDestination << copyErrorText(result.lyricError);
                outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "已复制%1，但未复制其歌词文件：%2"))
                                           .arg(shownName, copyErrorText(result.lyricError));
            }
        }
    };
    const auto finish = [&](int i, const ItemResult &result) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(i)] = result;
            results[size_t(i)].done = true;
        }
        changed.notify_all();
    };

    int started = 0;
    for (; started < total; ++started) {
        const int i = started;
        const CopyPlan::Item &item = plan.items.at(i);
        if (progress && !progress(i, total, displayFileName(item.name))) {
            outcome.cancelled = true;
            break;
        }
        handleResults(i - reported >= filesInFlight);
        if (item.action != CopyPlan::Item::Audio && item.action != CopyPlan::Item::AudioLyric) {
            finish(i, ItemResult());
            continue;
        }
        // The folder path must still lead to the directory held open: an
        // unmounted device or a removed folder stops the copy here.
        if (lostSide == CopyFolders::None)
            lostSide = folders.lost();
        if (lostSide != CopyFolders::None)
            break;

        // The data goes into the target here, one file after the other (a
        // FAT device then allocates each file in one piece); the flush and
        // the naming run beside the next files.
        auto file = std::make_shared<PendingFile>();
        ItemResult result;
        result.attempted = true;
        result.error = startCopy(sourceDir, item.file, targetDir, item.file, *file, &result.existed);
        if (result.error != 0) {
            finish(i, result);
            continue;
        }
        // The lyric file's data travels with its song, but it is named only
        // once the song is: a full device never keeps a lonely one.
        std::shared_ptr<PendingFile> lyric;
        if (item.action == CopyPlan::Item::AudioLyric) {
            lyric = std::make_shared<PendingFile>();
            result.lyricError =
                startCopy(sourceDir, item.lyricFile, targetDir, item.lyricFile, *lyric, &result.lyricExisted);
            if (result.lyricError != 0)
                lyric.reset();
        }
        flushers.start([&finish, i, file, lyric, result]() mutable {
            // Its write-back starts now, so the song's flush commits both.
            if (lyric && !lyric->direct)
                ::sync_file_range(lyric->out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            result.error = finishCopy(*file, &result.existed);
            if (result.error == 0 && lyric)
                result.lyricError = finishCopy(*lyric, &result.lyricExisted);
            file.reset(); // closes and cleans up before the result is seen
            lyric.reset();
            finish(i, result);
        });
    }
    // Songs never started count as not reached; finish what was started.
    ItemResult notReached;
    notReached.reached = false;
    for (int i = started; i < total; ++i)
        finish(i, notReached);
    while (reported < total)
        handleResults(true);
    flushers.waitForDone();

    if (outcome.cancelled)
        outcome.notReached = total - started;
    if (lostSide != CopyFolders::None) {
        lostSongs += total - started;
        outcome.notReached = lostSongs;
        outcome.stopped = folders.lostLine(lostSide, lostSongs);
    }

    // The new names themselves reach the storage before the copy counts as done.
    if (outcome.copied > 0 && ::fsync(targetDir) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        logLine(LogLevel::Warn) << "Flushing the target folder failed" << folders.targetPath << copyErrorText(error);
        outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "无法确认复制的文件已写入目标位置：%1"))
                                   .arg(copyErrorText(error));
    }
    if (progress && !outcome.cancelled && outcome.stopped.isEmpty())
        progress(total, total, QString());
    return outcome;
}

QString copyReportText(const CopyOutcome &outcome)
{
    QString text;
    for (const QString &line : outcome.reportLines)
        text += line + QLatin1Char('\n');
    if (!outcome.stopped.isEmpty())
        text += outcome.stopped + QLatin1Char('\n');
    else if (outcome.cancelled && outcome.notReached > 0)
        text += translated(QT_TRANSLATE_NOOP("Tunebridge", "已取消：%1 首歌曲未复制")).arg(outcome.notReached) + QLatin1Char('\n');
    return text;
}

QString copyFileNoReplace(const QString &from, const QString &to, bool *existed)
{
    if (existed)
        *existed = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    const Fd fromDir(openFolder(parentOf(source)));
    if (fromDir.get() < 0)
        return copyErrorText(errno);
    const Fd toDir(openFolder(parentOf(destination)));
    if (toDir.get() < 0)
        return copyErrorText(errno);
    const auto baseName = [](const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); };
    const int error = copyAt(fromDir.get(), baseName(source), toDir.get(), baseName(destination), existed);
    if (error != 0)
        return copyErrorText(error);
    if (::fsync(toDir.get()) != 0 && errno != EINVAL && errno != EROFS)
        return copyErrorText(errno);
    return QString();
}
