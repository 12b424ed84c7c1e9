#pragma once

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Writes `text` into a file of /proc or /sys; false when it cannot.
inline bool writeKernelFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(text));
    const bool ok = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return ok;
}

// Writes out and drops the page cache, so that what follows reads from the
// disk: the cold figures. Needs root; false without.
inline bool dropPageCache()
{
    ::sync();
    return writeKernelFile("/proc/sys/vm/drop_caches", "3\n");
}
