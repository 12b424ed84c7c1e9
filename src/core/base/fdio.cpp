/*
 * Repeats read() and write() until the whole transfer is done, retrying calls that a signal
 * interrupted, and looks up folder entries relative to an open descriptor.
 */
#include "base/fdio.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A return of 0 sets no errno, and trying again could loop for ever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool readAll(int fd, QByteArray *out, qint64 limit)
{
    out->clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Checked before appending, so out never grows past the limit; exactly `limit` bytes still
        // pass.
        if (out->size() + n > limit) {
            errno = EFBIG;
            return false;
        }
        out->append(buffer, int(n));
    }
}

bool existsAt(int dir, const QByteArray &name, struct stat *info)
{
    struct stat ignored;
    return ::fstatat(dir, name.constData(), info ? info : &ignored, AT_SYMLINK_NOFOLLOW) == 0;
}
