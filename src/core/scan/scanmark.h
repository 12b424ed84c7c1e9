#pragma once

#include <QString>

#include <ctime>
#include <optional>

// The last-scan mark: the catalogue file's own modification time. Files
// changed after it are read again at the next scan.
namespace ScanMark {

std::optional<timespec> readMark(const QString &catalogueFile);

// Stores mark as the catalogue file's time; best effort (file systems that
// cannot set times keep theirs). Where the file system rounds it down, the
// mark stored is a little earlier, never later.
void setMark(const QString &catalogueFile, const timespec &mark);

// The scan's start, taken so that every change to a file after it carries a
// later time and every change before it does not.
timespec scanStart();

bool later(const timespec &a, const timespec &b);
qint64 nanoseconds(const timespec &t);

} // namespace ScanMark
