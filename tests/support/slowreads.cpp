#include "slowreads.h"

// No <unistd.h> here: its declaration of pread may be renamed to pread64 by
// the large-file macros, and this file defines both under their own names.
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <utility>

namespace {

std::mutex marksMutex;
std::set<std::pair<dev_t, ino_t>> marks;
int delayMilliseconds = 0;

void waitIfMarked(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(marksMutex);
        if (marks.count({info.st_dev, info.st_ino}) == 0)
            return;
        delay = delayMilliseconds;
    }
    const timespec pause{delay / 1000, long(delay % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

using PreadFunction = ssize_t (*)(int, void *, size_t, off_t);

PreadFunction realPread(const char *name)
{
    return reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

void markSlowToRead(const char *path, int millisecondsPerRead)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return;
    std::lock_guard<std::mutex> lock(marksMutex);
    marks.insert({info.st_dev, info.st_ino});
    delayMilliseconds = millisecondsPerRead;
}

void clearSlowReads()
{
    std::lock_guard<std::mutex> lock(marksMutex);
    marks.clear();
}

// Linked into the test program, these stand before the C library's for every
// caller in it, the reader included.
extern "C" ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    static const PreadFunction next = realPread("pread");
    waitIfMarked(fd);
    return next(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t count, off_t offset)
{
    static const PreadFunction next = realPread("pread64");
    waitIfMarked(fd);
    return next(fd, buffer, count, offset);
}
