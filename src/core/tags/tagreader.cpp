#include "tags/tagreader.h"

#include "base/log.h"
#include "base/safeopen.h"
#include "tags/tagguard.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/taglib.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/tstring.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

std::atomic<quint64> filesOpened{0};

// What a song's read asked ahead of the disk: the start (an ID3v2 tag,
// MP4 boxes, FLAC blocks) and the end (ID3v1, APE).
constexpr off_t headAhead = 64 * 1024;
constexpr off_t tailAhead = 8 * 1024;
constexpr long fuseMagic = 0x65735546; // f_type of a FUSE mount
std::atomic<quint64> bytesRead{0};

// TagLib reads a real file in tens of calls (a few hundred for a FLAC or MP4
// with many pictures); one that keeps reading past this is walking a
// structure built to hold it, and is stopped. Above what the check lets
// through (TagLib takes two or three reads per atom, chunk or block).
constexpr quint64 maxTagLibReads = 200000;

// The stream's signatures changed with TagLib 2.
#if TAGLIB_MAJOR_VERSION >= 2
using StreamOffset = TagLib::offset_t;
using EditOffset = TagLib::offset_t;
using StreamLength = size_t;
#else
using StreamOffset = long;
using EditOffset = unsigned long;
using StreamLength = unsigned long;
#endif

// TagLib's view of a file opened here: read-only, through the bytes the
// structure check already holds, bounded in the number of reads. Writes are
// never asked for (nothing is saved) and do nothing.
class SongStream final : public TagLib::IOStream
{
public:
    SongStream(FileBytes &bytes, const QByteArray &name)
        : m_bytes(bytes)
        , m_name(name)
    {
    }

    // TagLib picks its reader by the suffix of this name.
    TagLib::FileName name() const override { return m_name.constData(); }

    TagLib::ByteVector readBlock(StreamLength length) override
    {
        if (++m_reads > maxTagLibReads) {
            m_cutShort = true;
            return TagLib::ByteVector();
        }
        const qint64 wanted = qMin<qint64>(qint64(qMin<quint64>(length, quint64(INT_MAX))), m_bytes.size() - m_position);
        if (wanted <= 0)
            return TagLib::ByteVector();
        TagLib::ByteVector out(static_cast<unsigned int>(wanted), '\0');
        const qint64 got = m_bytes.read(m_position, wanted, out.data(), false);
        if (got < wanted)
            out.resize(static_cast<unsigned int>(qMax<qint64>(got, 0)));
        m_position += qMax<qint64>(got, 0);
        return out;
    }

    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, EditOffset, StreamLength) override {}
    void removeBlock(EditOffset, StreamLength) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }

    void seek(StreamOffset offset, Position from) override
    {
        qint64 base = 0;
        if (from == Current)
            base = m_position;
        else if (from == End)
            base = m_bytes.size();
        // Like fseek() on the file: a position before the start, or past
        // what the file system can hold, is an error that moves nothing.
        if (m_bytes.canSeekTo(base + qint64(offset)))
            m_position = base + qint64(offset);
    }

    StreamOffset tell() const override { return StreamOffset(m_position); }
    StreamOffset length() override { return StreamOffset(m_bytes.size()); }
    void truncate(StreamOffset) override {}

    bool cutShort() const { return m_cutShort; }

private:
    FileBytes &m_bytes;
    const QByteArray m_name;
    qint64 m_position = 0;
    quint64 m_reads = 0;
    bool m_cutShort = false;
};

QString fromTagString(const TagLib::String &text)
{
    return QString::fromUtf8(text.to8Bit(true).c_str());
}

SongTags tagsOf(const TagLib::Tag *tag)
{
    SongTags tags;
    tags.track = tag->track();
    tags.year = tag->year();
    tags.genre = fromTagString(tag->genre());
    tags.album = fromTagString(tag->album());
    tags.artist = fromTagString(tag->artist());
    tags.title = fromTagString(tag->title());
    return tags;
}

bool namesLyrics(const TagLib::String &key)
{
    return key.upper().find("LYR") >= 0;
}

// Whether an ID3v2 tag has a frame that could give the property map a
// LYRICS entry: an unsynchronised (or synchronised) lyrics frame, or a user
// text frame described as lyrics.
bool id3v2MayHoldLyrics(const TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return false;
    const TagLib::ID3v2::FrameListMap &frames = tag->frameListMap();
    if (frames.contains("USLT") || frames.contains("SYLT"))
        return true;
    if (!frames.contains("TXXX"))
        return false;
    for (const TagLib::ID3v2::Frame *frame : frames["TXXX"]) {
        const auto *text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
        if (!text || namesLyrics(text->description()))
            return true;
    }
    return false;
}

// Whether a tag's map (Xiph fields, APE items, MP4 items) has a key that
// could give the property map a LYRICS entry ("\251lyr" for MP4).
template<typename Tag, typename Map>
bool keysMayHoldLyrics(const Tag *tag, const Map &(Tag::*map)() const)
{
    if (!tag)
        return false;
    for (const auto &entry : (tag->*map)()) {
        if (namesLyrics(entry.first))
            return true;
    }
    return false;
}

bool xiphMayHoldLyrics(const TagLib::Ogg::XiphComment *comment)
{
    return keysMayHoldLyrics(comment, &TagLib::Ogg::XiphComment::fieldListMap);
}

bool apeMayHoldLyrics(const TagLib::APE::Tag *tag)
{
    return keysMayHoldLyrics(tag, &TagLib::APE::Tag::itemListMap);
}

// Whether the file's own property map holds "LYRICS" (on TagLib 1.x the
// union tag of MP3/FLAC/MP4 files hides that key). The map of a big tag is
// costly to build, so the tags are first searched for a frame, field or item
// that could give the key; only a file that has one builds the map.
TagLyrics lyricsOf(TagLib::File *file)
{
    bool candidate = true; // formats not searched below build the map
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        candidate = id3v2MayHoldLyrics(mpeg->ID3v2Tag()) || apeMayHoldLyrics(mpeg->APETag());
    else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        candidate = xiphMayHoldLyrics(flac->xiphComment()) || id3v2MayHoldLyrics(flac->ID3v2Tag());
    else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file))
        candidate = keysMayHoldLyrics(mp4->tag(), &TagLib::MP4::Tag::itemMap);
    else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) // Ogg Vorbis, Opus, Speex, FLAC
        candidate = xiphMayHoldLyrics(xiph);
    else if (auto *tta = dynamic_cast<TagLib::TrueAudio::File *>(file))
        candidate = id3v2MayHoldLyrics(tta->ID3v2Tag());
    else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        candidate = id3v2MayHoldLyrics(aiff->tag());
    else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file))
        candidate = apeMayHoldLyrics(ape->APETag());
    else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file))
        candidate = apeMayHoldLyrics(mpc->APETag());
    else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file))
        candidate = apeMayHoldLyrics(wavPack->APETag());
    if (!candidate)
        return TagLyrics::Absent;
    return file->properties().contains("LYRICS") ? TagLyrics::Present : TagLyrics::Absent;
}

// The name of an opened file for the log.
QByteArray pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

struct Reading
{
    std::optional<SongTags> tags;
    TagLyrics lyrics = TagLyrics::Unreadable;
};

// One read of an opened regular file: the structure check, then TagLib
// through the same bytes. `name` carries the suffix; `logPath` names the
// file in the log (empty: found from the descriptor, only when needed).
// Nothing uses audio properties, so TagLib never reads them: for MPEG that
// would be a walk over the whole file looking for its first and last frame.
Reading readChecked(FileBytes &bytes, int fd, const QByteArray &name, bool wantLyrics, const QByteArray &logPath)
{
    Reading out;
    const TagGuardVerdict verdict = checkBeforeTagLib(bytes, name);
    const auto logName = [&] { return logPath.isEmpty() ? pathOf(fd) : logPath; };
    if (verdict.untagged) {
        logLine(LogLevel::Warn) << "Taking as untagged, not searched by TagLib" << logName() << verdict.reason;
        out.tags = SongTags();
        if (wantLyrics)
            out.lyrics = TagLyrics::Absent;
        return out;
    }
    if (!verdict.safe) {
        logLine(LogLevel::Warn) << "Refusing file TagLib cannot read safely" << logName() << verdict.reason;
        return out;
    }
    SongStream stream(bytes, name);
    TagLib::FileRef ref(&stream, false);
    ++filesOpened;
    if (stream.cutShort()) {
        logLine(LogLevel::Warn) << "Stopped TagLib reading too long" << logName() << "(too many reads)";
        return out;
    }
    if (ref.isNull())
        return out;
    if (!ref.tag()) {
        if (wantLyrics)
            out.lyrics = TagLyrics::NoTag;
        return out;
    }
    out.tags = tagsOf(ref.tag());
    if (wantLyrics) {
        out.lyrics = lyricsOf(ref.file());
        if (stream.cutShort()) { // the map may read more of some formats
            logLine(LogLevel::Warn) << "Stopped TagLib reading too long" << logName() << "(too many reads)";
            return Reading();
        }
    }
    return out;
}

Reading readOpened(int fd, qint64 size, const QByteArray &name, bool wantLyrics, const QByteArray &logPath)
{
    FileBytes bytes(fd, size);
    Reading out = readChecked(bytes, fd, name, wantLyrics, logPath);
    bytesRead += bytes.diskBytes();
    return out;
}

// Opens a path read-only without blocking; regular files only.
Reading readPath(const QByteArray &path, bool wantLyrics)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Reading();
    Reading out;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        out = readOpened(fd, info.st_size, path, wantLyrics, path);
    ::close(fd);
    return out;
}

} // namespace

std::optional<SongTags> readTags(const QString &path)
{
    return readTags(QFile::encodeName(path));
}

std::optional<SongTags> readTags(const QByteArray &path)
{
    return readPath(path, false).tags;
}

TagLyrics lyricsInTag(const QString &path)
{
    return lyricsInTag(QFile::encodeName(path));
}

TagLyrics lyricsInTag(const QByteArray &path)
{
    return readPath(path, true).lyrics;
}

SongRead readSong(int dirFd, const QByteArray &relative, bool wantLyrics)
{
    return readSong(openRegularBeneath(dirFd, relative), relative, wantLyrics);
}

OpenedFile openSongAhead(int dirFd, const QByteArray &relative, bool askDisk)
{
    OpenedFile file = openRegularBeneath(dirFd, relative);
    if (file.ok() && askDisk) {
        const off_t size = file.info.st_size;
        ::posix_fadvise(file.fd, 0, std::min<off_t>(size, headAhead), POSIX_FADV_WILLNEED);
        if (size > headAhead)
            ::posix_fadvise(file.fd, std::max<off_t>(headAhead, size - tailAhead), 0, POSIX_FADV_WILLNEED);
    }
    return file;
}

bool asksDiskAhead(int dirFd)
{
    struct statfs info;
    return ::fstatfs(dirFd, &info) == 0 && info.f_type != fuseMagic;
}

SongRead readSong(const OpenedFile &file, const QByteArray &relative, bool wantLyrics)
{
    SongRead song;
    if (!file.ok()) {
        song.outside = file.outside;
        song.notRegular = file.notRegular;
        return song;
    }
    song.opened = true;
    Reading reading = readOpened(file.fd, file.info.st_size, relative, wantLyrics, QByteArray());
    ::close(file.fd);
    song.tags = std::move(reading.tags);
    song.lyrics = reading.lyrics;
    return song;
}

QThreadPool &tagReaderPool()
{
    // Deliberately never destroyed: destroying a pool waits for its tasks,
    // and a file that takes TagLib seconds must not hold up the exit.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(8, 2 * QThread::idealThreadCount()));
        p->setStackSize(64u * 1024u * 1024u);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

quint64 tagFilesOpened()
{
    return filesOpened.load();
}

quint64 tagBytesRead()
{
    return bytesRead.load();
}
