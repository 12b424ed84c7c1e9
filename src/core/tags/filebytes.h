#pragma once

#include <QByteArray>

#include <vector>

// The bytes of one opened file as the check below and then TagLib read them,
// so that no stretch comes from the disk twice. A small read that misses
// brings in the page around it (the last bytes near the end, where tags
// sit); everything brought in is kept, up to a bound, for later reads of the
// same region. Large reads that miss go straight to the caller's buffer.
class FileBytes
{
public:
    FileBytes(int fd, qint64 size);
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    qint64 size() const { return m_size; }

    // Copies up to `length` bytes at `offset` into `to`; fewer at the end of
    // the file or after a read error. With `keep`, what is read from the
    // disk for a large miss is kept too.
    qint64 read(qint64 offset, qint64 length, char *to, bool keep);
    QByteArray read(qint64 offset, qint64 length); // kept

    // The bytes at [offset, offset + length) in place, when one kept
    // stretch holds them all (after a read or prefetch of that range).
    const char *view(qint64 offset, qint64 length) const;

    // Reads [0, end) into one kept stretch (a tag at the start of the file
    // that the check walks and TagLib then parses whole).
    void prefetchHead(qint64 end);

    // Whether the file system takes `offset` as a file position (one far
    // past the end may be more than it can hold).
    bool canSeekTo(qint64 offset) const;

    quint64 diskReads() const { return m_diskReads; } // system calls so far
    quint64 diskBytes() const { return m_diskBytes; } // bytes they brought

private:
    struct Stretch
    {
        qint64 begin;
        QByteArray bytes;
        qint64 end() const { return begin + bytes.size(); }
    };
    qint64 fromDisk(qint64 offset, qint64 length, char *to);
    // The stretch holding `offset`, or the index where one starting there
    // would go.
    size_t locate(qint64 offset, bool *inside) const;
    void keepStretch(size_t at, Stretch stretch);

    int m_fd;
    qint64 m_size;
    std::vector<Stretch> m_kept; // sorted by begin, disjoint
    qint64 m_keptBytes = 0;
    quint64 m_diskReads = 0;
    quint64 m_diskBytes = 0;
};
