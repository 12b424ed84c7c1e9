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

// A look at a file's structure before TagLib gets it. TagLib 1.13 parses MP4
// atoms and the chapter frames of ID3v2 tags (in MP3, FLAC, TrueAudio, WAV
// and AIFF files) by recursion, so a file nested deeply enough overflows the
// stack; its MP3 reader crawls byte by byte through whatever lies before the
// first MPEG frame; and it reads FLAC metadata blocks one by one, however
// many there are. The check walks the structure iteratively with small
// bounded reads and says whether the file may be handed over.
struct TagGuardVerdict
{
    bool safe = true;
    const char *reason = ""; // why not, in English, for the log
    // Refused only because TagLib would search it for seconds (an MP3 with no
    // tag and no frame near its start); TagLib would end with an empty tag,
    // so it is taken as a song without tags instead of being left out.
    bool untagged = false;
};

// Deeper nesting than this is refused; real files stay below ten.
constexpr int maxContainerDepth = 32;
// An MP3 with no tag and no MPEG frame within this many leading bytes is not
// handed over: TagLib would spend about a second per 10 MB searching it. A
// FLAC file whose stream marker is not within this many bytes of its start
// is refused the same way.
constexpr qint64 maxMpegJunk = 1024 * 1024;
// More MP4 atoms, RIFF chunks or FLAC metadata blocks than this are refused:
// real files have hundreds at most, and TagLib takes each in turn.
constexpr qint64 maxStructureItems = 50000;

// `name` is the file's name (its suffix tells which reader TagLib picks, as
// the content does).
TagGuardVerdict checkBeforeTagLib(FileBytes &file, const QByteArray &name);
// `path` holds the exact bytes of the name, as for open().
TagGuardVerdict checkBeforeTagLib(const QByteArray &path);
