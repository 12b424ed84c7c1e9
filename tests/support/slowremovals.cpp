#include "slowremovals.h"

#include <atomic>
#include <dlfcn.h>
#include <time.h>

namespace {

std::atomic<int> delayMilliseconds{0};

using UnlinkatFunction = int (*)(int, const char *, int);

} // namespace

void slowDownRemovals(int millisecondsPerFile)
{
    delayMilliseconds = millisecondsPerFile;
}

// Linked into the test program, this stands before the C library's for every
// caller in it, the removal included.
extern "C" int unlinkat(int folder, const char *name, int flags)
{
    static const auto next = reinterpret_cast<UnlinkatFunction>(dlsym(RTLD_NEXT, "unlinkat"));
    const int delay = delayMilliseconds;
    if (delay > 0) {
        const timespec pause{delay / 1000, long(delay % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return next(folder, name, flags);
}
