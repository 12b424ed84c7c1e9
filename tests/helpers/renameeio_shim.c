/* Preloaded into a child process to stand for an MTP mount of gvfs before
   1.58: every rename is carried out, then reported as an I/O error. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    typedef int (*Fn)(int, const char *, int, const char *, unsigned int);
    const int result = ((Fn)dlsym(RTLD_NEXT, "renameat2"))(fromDir, from, toDir, to, flags);
    if (result == 0)
        errno = EIO;
    return -1;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    return renameat2(fromDir, from, toDir, to, 0);
}

int rename(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}
