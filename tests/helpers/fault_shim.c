/* Preloaded into a child process to stand for failures a test cannot cause
   on a real file system at will. TB_FAULT chooses one:
     dirfsync-erofs    fsync of a folder fails with EROFS (a device that
                       turned read-only before its folder was flushed)
     rename-eio        renameat fails with EIO and renames nothing
   (renameeio_shim renames, then reports EIO, as gvfs before 1.58.) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>

static int fault(const char *name)
{
    const char *chosen = getenv("TB_FAULT");
    return chosen && strcmp(chosen, name) == 0;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    struct stat st;
    if (fault("dirfsync-erofs") && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EROFS;
        return -1;
    }
    return real(fd);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static int (*real)(int, const char *, int, const char *);
    if (!real)
        real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    if (fault("rename-eio")) {
        errno = EIO;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}
