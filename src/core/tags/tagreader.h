#pragma once

#include "base/safeopen.h"
#include "tags/songtags.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QThreadPool;

// The one place that calls TagLib. Every read opens the file read-only and
// without blocking (a FIFO or device is not read), looks at its structure,
// then hands TagLib a stream over the same descriptor and the bytes the look
// already read. Audio properties are never read.

// The basic tag of an audio file, or nothing when TagLib cannot open the
// file or it has no tag. A file TagLib cannot read safely (nested too deeply
// for its recursive parsers, an MP3 it would search for seconds, too many
// FLAC metadata blocks, a read that goes on and on) is not handed to TagLib
// or is stopped: it gives nothing and one [WARN] log line names it.
std::optional<SongTags> readTags(const QString &path);
std::optional<SongTags> readTags(const QByteArray &path); // exact bytes, as for open()

enum class TagLyrics {
    Unreadable, // TagLib cannot open the file, or it is refused as unsafe
    NoTag,      // opened, but the file carries no tag
    Present,    // the file's property map holds "LYRICS"
    Absent,     // tagged, without lyrics
};

// Whether the file's own property map holds "LYRICS". On TagLib 1.x the
// union tag of MP3/FLAC/MP4 files hides that key, so this asks the file;
// the map is built only when a tag has a frame, field or item that could
// give the key.
TagLyrics lyricsInTag(const QString &path);
TagLyrics lyricsInTag(const QByteArray &path);

// One song as the scan and the copy need it.
struct SongRead
{
    std::optional<SongTags> tags; // nothing: unreadable, refused, not a regular file, or no tag
    TagLyrics lyrics = TagLyrics::Unreadable; // only looked for when asked
    bool outside = false;    // the name, or a link on its way, leads out of the folder: not read
    bool notRegular = false; // a FIFO, device, socket or directory: not read
    bool opened = false;     // the file was opened and looked at: no tags then means not a song
};

// Reads the song `relative` (exact name bytes, parts joined by "/") inside
// the folder held open as dirFd: opened read-only beneath the folder, never
// blocking, regular files only. Lyrics are looked for only when asked, in
// the same read.
SongRead readSong(int dirFd, const QByteArray &relative, bool wantLyrics = false);

// Opens `relative` as readSong does and, on a local disk, asks it for the
// start and end of the file (where tags sit) without waiting: the disk then
// serves several songs' reads at once. The result goes to readSong below,
// which closes it.
OpenedFile openSongAhead(int dirFd, const QByteArray &relative, bool askDisk);
SongRead readSong(const OpenedFile &file, const QByteArray &relative, bool wantLyrics);

// Whether asking ahead pays on the folder dirFd: not on a FUSE mount (a
// phone), where the bytes asked for cross a slow pipe whether used or not.
bool asksDiskAhead(int dirFd);

// Worker threads for tag reads, shared by the scan and the copy. Sized for
// I/O (reads wait on the disk far more than on the processor) and given a
// generous stack, since TagLib walks some containers recursively. Lives for
// the whole process: a read abandoned on cancel may finish in the background.
QThreadPool &tagReaderPool();

// How many files this process has opened through TagLib so far; lets tests
// and benchmarks prove that a rescan opens no catalogued file.
quint64 tagFilesOpened();

// How many bytes tag reads have brought from the disk so far, the structure
// check's and TagLib's together; lets tests and benchmarks show that no
// stretch of a file is read twice, and how little of a song is read.
quint64 tagBytesRead();
