#pragma once

#include <QByteArray>

struct stat;

// Whole reads and writes on a descriptor, through short counts and signals.
// On failure errno says why.

// Writes all `size` bytes; a write that takes nothing counts as EIO.
bool writeAll(int fd, const char *data, qint64 size);
inline bool writeAll(int fd, const QByteArray &bytes)
{
    return writeAll(fd, bytes.constData(), bytes.size());
}

// Reads to the end of the file into out; more than `limit` bytes fail with
// EFBIG.
bool readAll(int fd, QByteArray *out, qint64 limit);

// Whether `name` is an entry in the folder held as `dir` (a link is not
// followed); its status in *info when given.
bool existsAt(int dir, const QByteArray &name, struct stat *info = nullptr);
