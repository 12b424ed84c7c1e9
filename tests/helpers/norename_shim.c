/* Preloaded into a child process to stand for a file system that can neither
   link nor rename (an MTP mount): every such call fails with EXDEV. */
#define _GNU_SOURCE
#include <errno.h>

static int refuse(void)
{
    errno = EXDEV;
    return -1;
}

int link(const char *from, const char *to)
{
    (void)from;
    (void)to;
    return refuse();
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    (void)flags;
    return refuse();
}

int rename(const char *from, const char *to)
{
    (void)from;
    (void)to;
    return refuse();
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    return refuse();
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    (void)flags;
    return refuse();
}
