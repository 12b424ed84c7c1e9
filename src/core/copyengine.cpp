#include "core/copyengine.h"

#include "core/log.h"
#include "core/tagreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts are marked with QT_TRANSLATE_NOOP where they stand, so lupdate finds them.
QString translated(const char *text)
{
    return QCoreApplication::translate("Tunebridge", text);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool lstatExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Size of a regular file (links followed), or -1 for anything else.
qint64 regularFileSize(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // close() can report a delayed write error (NFS, FUSE), so it is checked.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Removes a file this call created unless released: no partial file survives
// a failure.
class FileGuard
{
public:
    explicit FileGuard(QByteArray path = QByteArray()) : m_path(std::move(path)) {}
    ~FileGuard()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    FileGuard(const FileGuard &) = delete;
    FileGuard &operator=(const FileGuard &) = delete;
    void release() { m_path.clear(); }

private:
    QByteArray m_path;
};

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

QByteArray temporaryPathIn(const QByteArray &folder)
{
    static unsigned counter = 0;
    // Starts with "." so a folder scan never catalogues a leftover.
    return folder + "/.tunebridge-" + QByteArray::number(qint64(::getpid())) + '-'
        + QByteArray::number(++counter) + ".part";
}

// The file system cannot link or rename without replacing (MTP mounts): once
// seen for a folder, later copies into it skip the temporary and write directly.
QByteArray noLinkFolder;

QString copyDirect(int in, const QByteArray &to, qint64 sourceSize, bool *existed)
{
    Fd out(::open(to.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        const int error = errno;
        if (error == EEXIST && existed)
            *existed = true;
        return errnoText(error);
    }
    FileGuard guard(to);
    if (::lseek(in, 0, SEEK_SET) != 0)
        return errnoText(errno);
    if (const int error = copyData(in, out.get()))
        return errnoText(error);
    if (!out.close())
        return errnoText(errno);
    struct stat st;
    if (::stat(to.constData(), &st) != 0)
        return errnoText(errno);
    if (st.st_size != sourceSize)
        return QStringLiteral("written size differs from the source");
    guard.release();
    return QString();
}

} // namespace

QString lyricPathFor(const QString &audioPath)
{
    const int nameStart = audioPath.lastIndexOf(QLatin1Char('/')) + 1;
    int stemStart = nameStart;
    while (stemStart < audioPath.size() && audioPath.at(stemStart) == QLatin1Char('.'))
        ++stemStart;
    const int dot = audioPath.lastIndexOf(QLatin1Char('.'));
    const QString lrc = QStringLiteral(".lrc");
    if (dot < stemStart)
        return audioPath + lrc;
    return audioPath.left(dot) + lrc;
}

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

CopyPlan planCopy(const CopyRequest &request, const PlanProgress &progress)
{
    CopyPlan plan;
    if (request.sourceFolder.isEmpty() || request.names.isEmpty() || request.targetFolder.isEmpty())
        return plan;
    plan.targetFolder = request.targetFolder;
    plan.items.reserve(request.names.size());

    const int total = int(request.names.size());
    for (const QString &name : request.names) {
        if (progress && !progress(int(plan.items.size()), total)) {
            plan.cancelled = true;
            return plan;
        }
        CopyPlan::Item item;
        item.name = name;
        if (!isSafeFileName(name)) {
            plan.items.append(item);
            continue;
        }
        item.source = request.sourceFolder + QLatin1Char('/') + name;
        item.destination = request.targetFolder + QLatin1Char('/') + name;
        const qint64 audioSize = regularFileSize(item.source);

        if (lstatExists(item.destination)) {
            item.action = CopyPlan::Item::Exists;
        } else if (request.ignoreLyric) {
            item.action = CopyPlan::Item::Audio;
        } else {
            const QString lyricSource = lyricPathFor(item.source);
            const qint64 lyricSize = regularFileSize(lyricSource);
            if (lyricSize >= 0) {
                item.action = CopyPlan::Item::AudioLyric;
                item.lyricSource = lyricSource;
                item.lyricDestination = lyricPathFor(item.destination);
                item.bytes = lyricSize;
            } else if (audioSize >= 0 && lyricsInTag(item.source) == TagLyrics::Absent) {
                item.action = CopyPlan::Item::NoLyrics;
            } else {
                // Unreadable, untagged, lyrics in the tag, or not a regular
                // file: copied (or its failure reported).
                item.action = CopyPlan::Item::Audio;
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

CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress)
{
    CopyOutcome outcome;
    const int total = int(plan.items.size());
    if (total == 0)
        return outcome;
    if (QDir(plan.targetFolder).isEmpty())
        QDir().mkpath(plan.targetFolder);

    for (int i = 0; i < total; ++i) {
        const CopyPlan::Item &item = plan.items.at(i);
        if (progress && !progress(i, total, item.name)) {
            outcome.cancelled = true;
            outcome.notReached = total - i;
            return outcome;
        }

        auto reportExisting = [&] {
            logLine(LogLevel::Warn) << "File existed, skipping" << item.destination;
            outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件已存在")).arg(item.name);
        };

        switch (item.action) {
        case CopyPlan::Item::Refuse:
            logLine(LogLevel::Warn) << "Refusing unsafe file name" << item.name;
            outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：文件名无效")).arg(item.name);
            continue;
        case CopyPlan::Item::Exists:
            reportExisting();
            continue;
        case CopyPlan::Item::NoLyrics:
            logLine(LogLevel::Warn) << "Lyric file not found, skipping" << lyricPathFor(item.source);
            outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：找不到歌词文件")).arg(item.name);
            continue;
        case CopyPlan::Item::AudioLyric: {
            bool existed = false;
            const QString reason = copyFileNoReplace(item.lyricSource, item.lyricDestination, &existed);
            // A lyric file already in the target is the user's own: keep it.
            if (!reason.isEmpty() && !existed)
                logLine(LogLevel::Warn) << "Lyric copy failed" << item.lyricDestination << reason;
            break;
        }
        case CopyPlan::Item::Audio:
            break;
        }

        bool existed = false;
        const QString reason = copyFileNoReplace(item.source, item.destination, &existed);
        if (reason.isEmpty()) {
            ++outcome.copied;
        } else if (existed) {
            reportExisting();
        } else {
            logLine(LogLevel::Warn) << "Copy failed" << item.destination << reason;
            outcome.reportLines << translated(QT_TRANSLATE_NOOP("Tunebridge", "复制%1失败：%2")).arg(item.name, reason);
        }
    }
    if (progress)
        progress(total, total, QString());
    return outcome;
}

QString copyReportText(const CopyOutcome &outcome)
{
    QString text;
    for (const QString &line : outcome.reportLines)
        text += line + QLatin1Char('\n');
    if (outcome.cancelled && outcome.notReached > 0)
        text += translated(QT_TRANSLATE_NOOP("Tunebridge", "已取消：%1 首歌曲未复制")).arg(outcome.notReached) + QLatin1Char('\n');
    return text;
}

QString copyFileNoReplace(const QString &from, const QString &to, bool *existed)
{
    if (existed)
        *existed = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);

    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    Fd in(::open(source.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return errnoText(errno);
    struct stat sourceStat;
    if (::fstat(in.get(), &sourceStat) != 0)
        return errnoText(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return QStringLiteral("not a regular file");
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errnoText(errno);

    const int slash = destination.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : destination.left(slash);
    if (folder == noLinkFolder)
        return copyDirect(in.get(), destination, sourceStat.st_size, existed);

    QByteArray temporary;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
        temporary = temporaryPathIn(folder);
        out.reset(::open(temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
        if (out.get() < 0 && errno != EEXIST)
            return errnoText(errno);
    }
    if (out.get() < 0)
        return QStringLiteral("no free temporary name");
    FileGuard temporaryGuard(temporary);
    if (const int error = copyData(in.get(), out.get()))
        return errnoText(error);
    if (!out.close())
        return errnoText(errno);

    // link() never replaces its target, unlike rename().
    if (::link(temporary.constData(), destination.constData()) == 0)
        return QString();
    int error = errno;
    if (linkUnsupported(error)) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(),
                        RENAME_NOREPLACE)
            == 0) {
            temporaryGuard.release();
            return QString();
        }
        error = errno;
        if (renameNoReplaceUnsupported(error)) {
            noLinkFolder = folder;
            ::unlink(temporary.constData());
            temporaryGuard.release();
            return copyDirect(in.get(), destination, sourceStat.st_size, existed);
        }
    }
    if (error == EEXIST && existed)
        *existed = true;
    return errnoText(error);
}
