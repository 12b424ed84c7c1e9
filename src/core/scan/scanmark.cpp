#include "scan/scanmark.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool writeMark(const QByteArray &file, const timespec &mark)
{
    const timespec times[2] = {{0, UTIME_OMIT}, mark};
    return ::utimensat(AT_FDCWD, file.constData(), times, 0) == 0;
}

} // namespace

namespace ScanMark {

std::optional<timespec> readMark(const QString &catalogueFile)
{
    struct stat info;
    if (::stat(QFile::encodeName(catalogueFile).constData(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Best effort: file systems that cannot set times simply keep theirs.
void setMark(const QString &catalogueFile, const timespec &mark)
{
    const QByteArray file = QFile::encodeName(catalogueFile);
    if (!writeMark(file, mark))
        return;
    // File systems with coarse times (FAT: 2 s) round the mark down, and an
    // edit just after the start could then carry the mark's own time: step
    // back, which at worst reads a few files once more next time.
    const std::optional<timespec> stored = readMark(catalogueFile);
    if (stored && (stored->tv_sec != mark.tv_sec || stored->tv_nsec != mark.tv_nsec)) {
        timespec earlier = mark;
        earlier.tv_sec -= 2;
        writeMark(file, earlier);
    }
}

// The scan's start, taken so that every change to a file after it carries a
// later time and every change before it does not. File times come from the
// kernel's coarse clock, or from the fine one when a program looked at the
// file just before (multigrain times): take the fine reading, then wait for
// the coarse clock to pass it (at most one tick).
timespec scanStart()
{
    timespec start;
    ::clock_gettime(CLOCK_REALTIME, &start);
    for (;;) {
        timespec coarse;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
        if (later(coarse, start))
            return start;
        const timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace ScanMark
