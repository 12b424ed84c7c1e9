#include "machine.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes `text` into a file of /proc or /sys; false when it cannot.
bool writeKernelFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(text));
    const bool ok = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return ok;
}

// A line such as "VmRSS:   20480 kB" yields the number before the unit, divided by 1024: 20. A
// missing key or file gives -1.
double statusMiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

double residentMiB()
{
    return statusMiB("VmRSS");
}

double peakMiB()
{
    const double peak = statusMiB("VmHWM");
    if (peak >= 0)
        return peak;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

bool resetPeakMemory()
{
    return writeKernelFile("/proc/self/clear_refs", "5");
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// sync() comes first because the kernel drops only pages already written back; modified ones would
// stay cached.
bool dropPageCache()
{
    ::sync();
    return writeKernelFile("/proc/sys/vm/drop_caches", "3\n");
}
