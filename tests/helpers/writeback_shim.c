/* Preloaded into a child process that writes a catalogue back to a folder
   (TB_SHIM_FOLDER), to stand for what a device does:
   TB_SHIM_KILL_AFTER=N  the process is killed once N bytes went to files in
                         the folder (the part up to N is written first);
   TB_SHIM_FAIL_AFTER=N  once N bytes went to files in the folder, writes
                         there fail with ENOSPC (the device is full);
   TB_SHIM_RENAME_ERRNO=E a rename into the folder fails with errno E, as
                         gvfs's MTP backend before 1.58 answers EIO. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long long writtenSoFar = 0;

static int inFolder(const char *path)
{
    const char *folder = getenv("TB_SHIM_FOLDER");
    if (!folder)
        return 0;
    const size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && path[length] == '/';
}

static int fdPath(int fd, char *path, size_t size)
{
    char link[64];
    if (fd == AT_FDCWD)
        return getcwd(path, size) != NULL;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    return 1;
}

static int fileInFolder(int fd)
{
    char path[4096];
    return fdPath(fd, path, sizeof path) && inFolder(path);
}

static int nameInFolder(int dirFd, const char *name)
{
    char path[8192];
    if (name[0] == '/')
        return inFolder(name);
    if (!fdPath(dirFd, path, 4096))
        return 0;
    strcat(path, "/");
    strncat(path, name, 4000);
    return inFolder(path);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    const char *full = getenv("TB_SHIM_FAIL_AFTER");
    if (full && fileInFolder(fd)) {
        const long long room = atoll(full) - writtenSoFar;
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = real(fd, buffer, count < (size_t)room ? count : (size_t)room);
        if (n > 0)
            writtenSoFar += n;
        return n;
    }
    const char *limit = getenv("TB_SHIM_KILL_AFTER");
    if (!limit || !fileInFolder(fd))
        return real(fd, buffer, count);
    const long long most = atoll(limit);
    if (writtenSoFar + (long long)count >= most) {
        const long long part = most - writtenSoFar;
        if (part > 0)
            real(fd, buffer, (size_t)part);
        kill(getpid(), SIGKILL);
    }
    const ssize_t n = real(fd, buffer, count);
    if (n > 0)
        writtenSoFar += n;
    return n;
}

static int refusedRename(int dirFd, const char *to)
{
    const char *error = getenv("TB_SHIM_RENAME_ERRNO");
    if (!error || !nameInFolder(dirFd, to))
        return 0;
    errno = atoi(error);
    return 1;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    if (refusedRename(toDir, to))
        return -1;
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static int (*real)(int, const char *, int, const char *, unsigned int);
    if (!real)
        real = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    if (refusedRename(toDir, to))
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

int rename(const char *from, const char *to)
{
    static int (*real)(const char *, const char *);
    if (!real)
        real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    if (refusedRename(AT_FDCWD, to))
        return -1;
    return real(from, to);
}
