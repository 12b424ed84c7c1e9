#include "base/safeopen.h"

#include "base/filenames.h"
#include "base/scopedfd.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openat2Beneath(int dirFd, const char *name, int flags, mode_t mode)
{
#ifdef SYS_openat2
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = quint64(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
        if (fd >= 0 || errno != EINTR)
            return int(fd);
    }
#else
    (void)dirFd;
    (void)name;
    (void)flags;
    (void)mode;
    errno = ENOSYS;
    return -1;
#endif
}

// The folder itself or anything below it, for paths as the kernel tells
// them (links resolved).
bool isInside(const QByteArray &path, const QByteArray &folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == '/');
}

// As the kernel counts them before it gives up with ELOOP.
constexpr int maxLinks = 40;

// Without openat2 (kernels before 5.6, a seccomp filter), and for a link
// openat2 would not follow (an absolute one): the name is walked part by
// part from the folder, no part ever followed as a link by the kernel. A
// link on the way is resolved on its own and followed only when it leads
// inside the folder, by walking its resolved name from the folder again.
int openByWalking(int dirFd, const QByteArray &relative, int flags, mode_t mode)
{
    const QByteArray folder = pathOfFd(dirFd);
    if (folder.isEmpty()) {
        errno = EBADF;
        return -1;
    }
    QList<QByteArray> parts = relative.split('/');
    ScopedFd reached; // the sub-folder the walk is in; the folder itself while none
    int links = 0;
    const auto fail = [&reached](int error) {
        reached.reset();
        errno = error; // after the close, which may set it
        return -1;
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const QByteArray part = parts.at(i).isEmpty() ? QByteArrayLiteral(".") : parts.at(i);
        if (part == "..")
            return fail(EXDEV);
        if (part == "." && !last)
            continue;
        const int at = reached.isValid() ? reached.get() : dirFd;
        const int fd = last ? ::openat(at, part.constData(), flags | O_NOFOLLOW, mode)
                            : ::openat(at, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && last) {
            reached.reset();
            return fd;
        }
        if (fd >= 0) {
            reached.reset(fd);
            continue;
        }
        // A link gives ELOOP, or ENOTDIR where a folder was asked for; one
        // the caller asked not to follow stays unfollowed.
        const int error = errno;
        struct stat st;
        const bool follow = (error == ELOOP || error == ENOTDIR) && !(last && (flags & O_NOFOLLOW))
                            && ::fstatat(at, part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (!follow)
            return fail(error);
        if (++links > maxLinks)
            return fail(ELOOP);
        char resolved[PATH_MAX];
        const QByteArray through = (reached.isValid() ? pathOfFd(at) : folder) + '/' + part;
        if (!::realpath(through.constData(), resolved))
            return fail(errno);
        const QByteArray target(resolved);
        if (!isInside(target, folder))
            return fail(EXDEV);
        parts = target.mid(folder == "/" ? 0 : folder.size()).split('/') + parts.mid(i + 1);
        reached.reset();
        i = -1;
    }
    return fail(ENOENT); // not reached: the last part returns
}

} // namespace

int openBeneath(int dirFd, const QByteArray &relative, int flags, mode_t mode)
{
    if (relative.isEmpty() || relative.contains('\0')) {
        errno = ENOENT;
        return -1;
    }
    // An absolute name, or a ".." anywhere, could lead out; empty and "."
    // parts are never ours either.
    if (!isSafeRelativePath(relative)) {
        errno = EXDEV;
        return -1;
    }
    flags |= O_CLOEXEC | O_NOCTTY;
    const int fd = openat2Beneath(dirFd, relative.constData(), flags, mode);
    // ENOSYS: an older kernel; EPERM: a seccomp filter that refuses openat2;
    // EXDEV also for an absolute link, which may still point inside.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EXDEV))
        return fd;
    return openByWalking(dirFd, relative, flags, mode);
}

OpenedFile openRegularBeneath(int dirFd, const QByteArray &relative)
{
    OpenedFile file;
    file.fd = openBeneath(dirFd, relative, O_RDONLY | O_NONBLOCK);
    if (file.fd < 0) {
        file.error = errno;
        file.outside = errno == EXDEV;
        return file;
    }
    const auto fail = [&](int error, bool notRegular) {
        ::close(file.fd);
        file.fd = -1;
        file.error = error;
        file.notRegular = notRegular;
        return file;
    };
    if (::fstat(file.fd, &file.info) != 0)
        return fail(errno, false);
    if (!S_ISREG(file.info.st_mode))
        return fail(EINVAL, true);
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(errno, false);
    return file;
}

QByteArray pathOfFd(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

int openFolderAnchor(const QByteArray &path)
{
    return ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int openFolderFd(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
