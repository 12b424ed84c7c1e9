#include "base/safeopen.h"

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

// Kernels before 5.6 have no openat2: resolve the whole name and check that
// it stays under the folder before opening it without following a last link.
int openCheckedByPath(int dirFd, const QByteArray &relative, int flags, mode_t mode)
{
    const QByteArray folder = pathOfFd(dirFd);
    if (folder.isEmpty()) {
        errno = EBADF;
        return -1;
    }
    const int slash = relative.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? folder : folder + '/' + relative.left(slash);
    char resolved[PATH_MAX];
    if (!::realpath(parent.constData(), resolved))
        return -1;
    const QByteArray real(resolved);
    if (real != folder && !real.startsWith(folder + '/')) {
        errno = EXDEV;
        return -1;
    }
    const QByteArray last = slash < 0 ? relative : relative.mid(slash + 1);
    const int parentFd = ::open(real.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return -1;
    int fd = ::openat(parentFd, last.constData(), flags | O_NOFOLLOW, mode);
    // A link as last part gives ELOOP, or ENOTDIR when a folder was asked for.
    if (fd < 0 && (errno == ELOOP || (errno == ENOTDIR && (flags & O_DIRECTORY))) && !(flags & O_NOFOLLOW)) {
        // A link as last part: followed only when its target stays inside.
        const QByteArray full = real + '/' + last;
        if (::realpath(full.constData(), resolved)) {
            const QByteArray target(resolved);
            if (target.startsWith(folder + '/'))
                fd = ::open(resolved, flags, mode);
            else
                errno = EXDEV;
        }
    }
    const int saved = errno;
    ::close(parentFd);
    errno = saved;
    return fd;
}

} // namespace

int openBeneath(int dirFd, const QByteArray &relative, int flags, mode_t mode)
{
    if (relative.isEmpty() || relative.startsWith('/') || relative.contains('\0')) {
        errno = relative.startsWith('/') ? EXDEV : ENOENT;
        return -1;
    }
    flags |= O_CLOEXEC | O_NOCTTY;
    const int fd = openat2Beneath(dirFd, relative.constData(), flags, mode);
    // ENOSYS: an older kernel; EPERM: a seccomp filter that refuses openat2;
    // EXDEV also for an absolute link, which may still point inside.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EXDEV))
        return fd;
    return openCheckedByPath(dirFd, relative, flags, mode);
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

int openFolderFd(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
