/* Preloaded into a child process so that a fusefat mount answers as the
   kernel's vfat driver does, for paths under the directory named by
   TB_VFAT_SHIM_ROOT (absolute, relative to the working directory, or
   relative to an *at call's directory, found through /proc/self/fd):
   - a new name with " * : < > ? \ | or a control character fails with
     EINVAL (fusefat says EPERM), and so does one ending in a space;
   - trailing dots of a name are dropped silently on create, open (also
     through the openat2 system call), mkdir, rename, link and unlink;
   - renameat2 with RENAME_NOREPLACE fails with EINVAL;
   - link and linkat fail with EPERM;
   - a write to a file there that fusefat fails with EPERM (its answer when
     the volume is full) fails with ENOSPC. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, #name))

/* The full path a call names, without resolving links. */
static int fullPath(int dirFd, const char *path, char *out, size_t size)
{
    char dir[PATH_MAX];
    if (!path)
        return 0;
    if (path[0] == '/')
        return snprintf(out, size, "%s", path) < (int)size;
    if (dirFd == AT_FDCWD) {
        if (!getcwd(dir, sizeof dir))
            return 0;
    } else {
        char link[64];
        ssize_t n;
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        n = readlink(link, dir, sizeof dir - 1);
        if (n <= 0)
            return 0;
        dir[n] = '\0';
    }
    return snprintf(out, size, "%s/%s", dir, path) < (int)size;
}

static int underRoot(int dirFd, const char *path)
{
    const char *root = getenv("TB_VFAT_SHIM_ROOT");
    char full[PATH_MAX];
    size_t length;
    if (!root || !*root || !fullPath(dirFd, path, full, sizeof full))
        return 0;
    length = strlen(root);
    while (length > 1 && root[length - 1] == '/')
        --length;
    return strncmp(full, root, length) == 0 && (full[length] == '/' || full[length] == '\0');
}

/* The path with the trailing dots of its last part dropped, in `out`. A
   part made only of dots ("." or "..") is left alone. */
static const char *stripped(const char *path, char *out, size_t size)
{
    size_t length = strlen(path);
    size_t start;
    size_t end = length;
    if (length >= size)
        return path;
    memcpy(out, path, length + 1);
    start = length;
    while (start > 0 && out[start - 1] != '/')
        --start;
    while (end > start && out[end - 1] == '.')
        --end;
    if (end == start)
        return path;
    out[end] = '\0';
    return out;
}

/* Whether vfat refuses to create the last part of the (stripped) path. */
static int refused(const char *path)
{
    const char *name = strrchr(path, '/');
    const unsigned char *c;
    size_t length;
    name = name ? name + 1 : path;
    length = strlen(name);
    if (length > 0 && name[length - 1] == ' ')
        return 1;
    for (c = (const unsigned char *)name; *c; ++c) {
        if (*c < 0x20 || strchr("\"*:<>?\\|", *c))
            return 1;
    }
    return 0;
}

static int fail(int error)
{
    errno = error;
    return -1;
}

/* Whether the open file `fd` lies under the root. */
static int fdUnderRoot(int fd)
{
    char link[64];
    char path[PATH_MAX];
    ssize_t n;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return underRoot(AT_FDCWD, path);
}

/* A failed write's errno as the kernel's vfat gives it. */
static ssize_t written(int fd, ssize_t result)
{
    if (result < 0 && errno == EPERM) {
        const int full = fdUnderRoot(fd);
        errno = full ? ENOSPC : EPERM;
    }
    return result;
}

ssize_t write(int fd, const void *data, size_t size)
{
    typedef ssize_t (*Fn)(int, const void *, size_t);
    static Fn real;
    if (!real)
        real = REAL(write, Fn);
    return written(fd, real(fd, data, size));
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    typedef ssize_t (*Fn)(int, const void *, size_t, off_t);
    static Fn real;
    if (!real)
        real = REAL(pwrite, Fn);
    return written(fd, real(fd, data, size, offset));
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    typedef ssize_t (*Fn)(int, const void *, size_t, off64_t);
    static Fn real;
    if (!real)
        real = REAL(pwrite64, Fn);
    return written(fd, real(fd, data, size, offset));
}

static mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

static int shimOpenat(int dirFd, const char *path, int flags, mode_t mode)
{
    typedef int (*Fn)(int, const char *, int, ...);
    char buffer[PATH_MAX];
    if (underRoot(dirFd, path)) {
        path = stripped(path, buffer, sizeof buffer);
        if ((flags & O_CREAT) && refused(path)) {
            /* An existing file is found by lookup, which never matches such a name. */
            return fail(EINVAL);
        }
    }
    return REAL(openat, Fn)(dirFd, path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    mode_t mode;
    va_start(args, flags);
    mode = modeOf(flags, args);
    va_end(args);
    return shimOpenat(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    mode_t mode;
    va_start(args, flags);
    mode = modeOf(flags, args);
    va_end(args);
    return shimOpenat(AT_FDCWD, path, flags, mode);
}

int openat(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    mode_t mode;
    va_start(args, flags);
    mode = modeOf(flags, args);
    va_end(args);
    return shimOpenat(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    mode_t mode;
    va_start(args, flags);
    mode = modeOf(flags, args);
    va_end(args);
    return shimOpenat(dirFd, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
    return shimOpenat(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char *path, mode_t mode)
{
    return shimOpenat(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int mkdirat(int dirFd, const char *path, mode_t mode)
{
    typedef int (*Fn)(int, const char *, mode_t);
    char buffer[PATH_MAX];
    if (underRoot(dirFd, path)) {
        path = stripped(path, buffer, sizeof buffer);
        if (refused(path))
            return fail(EINVAL);
    }
    return REAL(mkdirat, Fn)(dirFd, path, mode);
}

int mkdir(const char *path, mode_t mode)
{
    return mkdirat(AT_FDCWD, path, mode);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    typedef int (*Fn)(int, const char *, int, const char *, unsigned int);
    char fromBuffer[PATH_MAX];
    char toBuffer[PATH_MAX];
    if (underRoot(fromDir, from) || underRoot(toDir, to)) {
        if (flags & RENAME_NOREPLACE)
            return fail(EINVAL);
        from = stripped(from, fromBuffer, sizeof fromBuffer);
        to = stripped(to, toBuffer, sizeof toBuffer);
        if (refused(to))
            return fail(EINVAL);
    }
    return REAL(renameat2, Fn)(fromDir, from, toDir, to, flags);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    return renameat2(fromDir, from, toDir, to, 0);
}

int rename(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    typedef int (*Fn)(int, const char *, int, const char *, int);
    if (underRoot(fromDir, from) || underRoot(toDir, to))
        return fail(EPERM);
    return REAL(linkat, Fn)(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dirFd, const char *path, int flags)
{
    typedef int (*Fn)(int, const char *, int);
    char buffer[PATH_MAX];
    if (underRoot(dirFd, path))
        path = stripped(path, buffer, sizeof buffer);
    return REAL(unlinkat, Fn)(dirFd, path, flags);
}

int unlink(const char *path)
{
    return unlinkat(AT_FDCWD, path, 0);
}

/* openat2 has no libc wrapper: it comes through syscall(). */
long syscall(long number, ...)
{
    typedef long (*Fn)(long, ...);
    char buffer[PATH_MAX];
    long a[6];
    int i;
    va_list args;
    va_start(args, number);
    for (i = 0; i < 6; ++i)
        a[i] = va_arg(args, long);
    va_end(args);
#ifdef SYS_openat2
    if (number == SYS_openat2 && underRoot((int)a[0], (const char *)a[1])) {
        const struct open_how *how = (const struct open_how *)a[2];
        const char *path = stripped((const char *)a[1], buffer, sizeof buffer);
        if ((how->flags & O_CREAT) && refused(path))
            return fail(EINVAL);
        a[1] = (long)path;
    }
#else
    (void)buffer;
#endif
    return REAL(syscall, Fn)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
