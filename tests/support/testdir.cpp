/*
 * Fills a temporary folder with tiny music files for tests, built in memory and then tagged with
 * TagLib. A create function writes the bare stream through createFile(), then hands the path to
 * the matching write function, which opens the file again, lets fillTag() set the text fields,
 * adds the cover and saves. The streams hold just enough structure for TagLib to accept and tag
 * them. Failure comes back as an empty path or false, so callers should check the result before
 * using it. The variants ending in Bytes take file names as raw bytes, for names that a QString
 * could not carry unchanged.
 */
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/tstring.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

TagLib::String toTagString(const QString &text)
{
    // Both sides have to name UTF-8: without the second argument TagLib would read the bytes as
    // Latin-1 and spoil anything beyond ASCII.
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// Fills the basic fields, then adds LYRICS through the file's property map,
// which TagLib turns into an USLT frame (ID3v2) or a LYRICS field (Vorbis).
bool fillTag(TagLib::File &file, TagLib::Tag *tag, const SongSpec &spec)
{
    if (!tag)
        return false;
    tag->setTitle(toTagString(spec.title));
    tag->setArtist(toTagString(spec.artist));
    tag->setAlbum(toTagString(spec.album));
    tag->setGenre(toTagString(spec.genre));
    tag->setYear(spec.year);
    tag->setTrack(spec.track);
    if (spec.lyrics.isEmpty())
        return true;
    // setProperties() replaces the whole set, so it has to start from the fields set above; a map
    // with LYRICS alone would wipe the title and the rest.
    TagLib::PropertyMap properties = file.properties();
    properties.replace("LYRICS", TagLib::StringList(toTagString(spec.lyrics)));
    // The returned map holds what the format could not store. Just LYRICS is checked, since that
    // is the one entry added here.
    const TagLib::PropertyMap rejected = file.setProperties(properties);
    return !rejected.contains("LYRICS");
}

QByteArray fileName(const QString &path)
{
    return QFile::encodeName(path);
}

TagLib::ByteVector toByteVector(const QByteArray &bytes)
{
    // The length is passed along because picture data contains zero bytes, at which a plain C
    // string would end.
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

// The cover as FLAC and Vorbis comments carry it; the caller owns it until
// it is handed to a file or tag.
TagLib::FLAC::Picture *flacPicture(const QByteArray &cover)
{
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(toByteVector(cover));
    return picture;
}

void appendLittleEndian(QByteArray &bytes, quint64 value, int size)
{
    // Lowest byte first: 44100 is 0xAC44, so with size 4 it becomes 44 AC 00 00.
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
}

// The checksum of an Ogg page: CRC-32, polynomial 0x04C11DB7, not reflected,
// starting from zero.
quint32 oggChecksum(const QByteArray &page)
{
    quint32 crc = 0;
    for (const char c : page) {
        // Not reflected means that the highest bit goes first, so the byte enters at the top of
        // the register and is shifted out to the left.
        crc ^= quint32(quint8(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// One Ogg page holding whole packets.
QByteArray oggPage(const QList<QByteArray> &packets, char flags, quint64 granule, quint32 sequence)
{
    QByteArray segments;
    QByteArray body;
    for (const QByteArray &packet : packets) {
        // A packet's length is written as a run of 255s closed by a smaller value. 300 bytes give
        // 255, 45, and exactly 255 bytes give 255, 0; without that closing 0 the packet would seem
        // to go on in the next segment. An empty packet gives a single 0.
        for (qsizetype left = packet.size(); ; left -= 255) {
            segments += char(qMin<qsizetype>(left, 255));
            if (left < 255)
                break;
        }
        body += packet;
    }
    QByteArray page("OggS");
    page += char(0); // version
    page += flags;
    appendLittleEndian(page, granule, 8);
    // The same number on each page marks the pages as parts of one stream.
    appendLittleEndian(page, 0x7B6E6272, 4); // stream serial number
    appendLittleEndian(page, sequence, 4);
    appendLittleEndian(page, 0, 4); // checksum, filled in below
    // The count has one byte, so the packets given to one page may need at most 255 segments
    // together.
    page += char(segments.size());
    page += segments;
    page += body;
    // The checksum covers the whole page with its own four bytes still zero, so it has to be
    // computed last and patched in afterwards. They start at 22: 4 for "OggS", 1 version, 1 flags,
    // 8 granule, 4 serial and 4 sequence.
    const quint32 crc = oggChecksum(page);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = char((crc >> (8 * i)) & 0xFF);
    return page;
}

} // namespace

TestDir::TestDir() = default;

bool TestDir::isValid() const
{
    return m_dir.isValid();
}

QString TestDir::path() const
{
    return m_dir.path();
}

QString TestDir::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}

QString TestDir::createFile(const QString &name, const QByteArray &bytes)
{
    const QString full = filePath(name);
    // The name may contain folders, as in "a/b.mp3"; missing ones are made first, because opening
    // a file does not create them.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (file.write(bytes) != bytes.size())
        return QString();
    // The file is closed and its buffer flushed as it leaves scope, so the caller can open the
    // path with TagLib at once.
    return full;
}

QString TestDir::createMp3(const QString &name, const SongSpec &tags)
{
    const QString full = createFile(name, silentMp3Frames());
    // When tagging fails the result is empty, but the untagged file stays in the folder.
    if (full.isEmpty() || !writeMp3Tags(full, tags))
        return QString();
    return full;
}

QString TestDir::createFlac(const QString &name, const SongSpec &tags)
{
    const QString full = createFile(name, minimalFlacStream());
    if (full.isEmpty() || !writeFlacTags(full, tags))
        return QString();
    return full;
}

QString TestDir::createM4a(const QString &name, const SongSpec &tags)
{
    const QString full = createFile(name, minimalMp4File());
    if (full.isEmpty() || !writeM4aTags(full, tags))
        return QString();
    return full;
}

QString TestDir::createOgg(const QString &name, const SongSpec &tags)
{
    const QString full = createFile(name, minimalOggVorbisStream());
    if (full.isEmpty() || !writeOggTags(full, tags))
        return QString();
    return full;
}

QString TestDir::createUntaggedMp3(const QString &name)
{
    return createFile(name, silentMp3Frames());
}

QString TestDir::createDir(const QString &name)
{
    const QString full = filePath(name);
    // mkpath() also succeeds for a folder that exists already, so repeated calls return the same
    // path.
    return QDir().mkpath(full) ? full : QString();
}

QByteArray TestDir::filePathBytes(const QByteArray &name) const
{
    // The name is joined as bytes and does not pass through QString, so one that is not valid
    // UTF-8 reaches the disk unchanged.
    return QFile::encodeName(m_dir.path()) + '/' + name;
}

QByteArray TestDir::createFileBytes(const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray full = filePathBytes(name);
    // Unlike createFile(), this makes no parent folders: they have to exist already.
    const int fd = ::open(full.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return QByteArray();
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first so that the descriptor is released even after a short write.
    return ::close(fd) == 0 && written ? full : QByteArray();
}

QByteArray TestDir::createMp3Bytes(const QByteArray &name, const SongSpec &tags)
{
    const QByteArray full = createFileBytes(name, silentMp3Frames());
    if (full.isEmpty() || !writeMp3Tags(full, tags))
        return QByteArray();
    return full;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray silentMp3Frames(int frames)
{
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding, no CRC: 417 bytes each.
    constexpr int frameLength = 417;
    // The length follows from 144 * 128000 / 44100 = 417.96, cut to 417 for a frame without
    // padding. A reader finds the next frame by this length, so it has to agree with the header
    // bytes below. All bytes after the header are zero, so the frame carries no sound.
    QByteArray frame(frameLength, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    QByteArray bytes;
    bytes.reserve(frameLength * frames);
    for (int i = 0; i < frames; ++i)
        bytes += frame;
    return bytes;
}

QByteArray minimalFlacStream()
{
    QByteArray bytes("fLaC");
    // Metadata block header: last-block flag + type 0 (STREAMINFO), length 34.
    bytes += char(0x80);
    // The length takes three bytes, highest first: 0, 0, 34.
    bytes += char(0x00);
    bytes += char(0x00);
    bytes += char(34);

    QByteArray info(34, '\0');
    // Minimum and maximum block size: 4096 samples.
    info[0] = char(0x10);
    info[1] = char(0x00);
    info[2] = char(0x10);
    info[3] = char(0x00);
    // Bytes 4..9: minimum and maximum frame size unknown (0).
    // 20 bits sample rate (44100 = 0x0AC44), 3 bits channels-1 (1),
    // 5 bits bits-per-sample-1 (15), 36 bits total samples (0).
    const quint64 packed = (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36);
    // Highest byte first, into bytes 10 to 17. The shifts put the sample rate at bit 44, the
    // channels at 41 and the sample size at 36, which gives 0A C4 42 F0 and four zero bytes.
    for (int i = 0; i < 8; ++i)
        info[10 + i] = char((packed >> (56 - 8 * i)) & 0xFF);
    // Bytes 18..33: MD5 of the audio, unknown (0).
    bytes += info;
    // The stream ends after its metadata: 4 + 4 + 34 = 42 bytes and no audio frame.
    return bytes;
}

QByteArray minimalMp4File()
{
    const auto atom = [](const char *name, const QByteArray &body) {
        // An atom's size includes its own 8 bytes of size and name, so the empty "mdat" below has
        // size 8. It is written highest byte first.
        const quint32 size = quint32(8 + body.size());
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(size >> (24 - 8 * i));
        return out + name + body;
    };
    // Movie header, version 0: times, time scale 1000, duration 0, rate 1.0,
    // volume 1.0, the identity matrix, next track id 1.
    QByteArray header(100, '\0');
    // Bytes 12 to 15 hold the time scale: 0x03E8 is 1000.
    header[14] = char(0x03);
    header[15] = char(0xE8);
    header[20 + 1] = char(0x01);
    header[24] = char(0x01);
    // The matrix starts at 36 with nine values of four bytes. The first and fifth, at 36 and 52,
    // are 16.16 fixed point, where 1.0 is 00 01 00 00, hence the second byte. The ninth, at 68, is
    // 2.30, where 1.0 is 40 00 00 00.
    for (const int at : {36, 52})
        header[at + 1] = char(0x01);
    header[68] = char(0x40);
    header[99] = char(0x01);
    return atom("ftyp", QByteArray("M4A ") + QByteArray(4, '\0') + "M4A isom") + atom("moov", atom("mvhd", header))
           + atom("mdat", QByteArray());
}

QByteArray minimalOggVorbisStream()
{
    QByteArray identification("\x01vorbis", 7);
    appendLittleEndian(identification, 0, 4);      // version
    identification += char(2);                     // channels
    appendLittleEndian(identification, 44100, 4);  // sample rate
    appendLittleEndian(identification, 0, 4);      // maximum bitrate
    appendLittleEndian(identification, 128000, 4); // nominal bitrate
    appendLittleEndian(identification, 0, 4);      // minimum bitrate
    // The low half of the byte is the exponent of the short block, 8, and the high half that of
    // the long one, 0xB or 11.
    identification += char(0xB8);                  // block sizes 2^8 and 2^11
    identification += char(1);                     // framing

    QByteArray comment("\x03vorbis", 7);
    const QByteArray vendor("Tunebridge fixture");
    // Strings in this packet carry their length in front and no closing zero. This is the comment
    // that writeOggTags() later fills.
    appendLittleEndian(comment, quint64(vendor.size()), 4);
    comment += vendor;
    appendLittleEndian(comment, 0, 4); // no fields
    comment += char(1);

    // TagLib neither decodes the codebooks nor the audio; it only needs the
    // packets where a decoder finds them.
    const QByteArray setup = QByteArray("\x05vorbis", 7) + QByteArray(16, '\0');
    const QByteArray audio(64, '\0');
    // The identification packet has to be alone on the first page. Flag 0x02 marks the start of
    // the stream and 0x04 its end, and the pages count up from 0. The last granule, 44100 samples
    // at 44100 Hz, makes the song one second long.
    return oggPage({identification}, 0x02, 0, 0) + oggPage({comment, setup}, 0x00, 0, 1)
           + oggPage({audio}, 0x04, 44100, 2);
}

QByteArray fakeJpeg(int bytes)
{
    // At least 8 bytes, so that the four marker bytes at the start and the two at the end do not
    // overlap.
    QByteArray picture(qMax(bytes, 8), '\0');
    // The start value is fixed, so equal sizes give equal pictures. It must not be 0, since
    // xorshift would then produce nothing but zeros.
    quint32 state = 2463534242u; // xorshift: bytes that compress no better than a real picture
    for (char &c : picture) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state & 0xFF);
    }
    // Written after the noise, which would overwrite them: the start of a JPEG file here, its end
    // marker in the last two bytes.
    picture[0] = char(0xFF);
    picture[1] = char(0xD8);
    picture[2] = char(0xFF);
    picture[3] = char(0xE0);
    picture[picture.size() - 2] = char(0xFF);
    picture[picture.size() - 1] = char(0xD9);
    return picture;
}

bool writeMp3Tags(const QString &path, const SongSpec &tags)
{
    return writeMp3Tags(fileName(path), tags);
}

bool writeMp3Tags(const QByteArray &path, const SongSpec &tags)
{
    TagLib::MPEG::File file(path.constData());
    if (!file.isValid())
        return false;
    // A bare MP3 stream has no tag yet; true makes TagLib create one instead of returning null.
    if (!fillTag(file, file.ID3v2Tag(true), tags))
        return false;
    if (!tags.cover.isEmpty()) {
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(toByteVector(tags.cover));
        // The tag takes ownership of the frame, so it is not deleted here.
        file.ID3v2Tag()->addFrame(frame);
    }
    // ID3v2 only: a plain save() would also add an ID3v1 copy.
    return file.save(TagLib::MPEG::File::ID3v2);
}

bool writeM4aTags(const QString &path, const SongSpec &tags)
{
    TagLib::MP4::File file(fileName(path).constData());
    if (!file.isValid())
        return false;
    if (!fillTag(file, file.tag(), tags))
        return false;
    if (!tags.cover.isEmpty()) {
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, toByteVector(tags.cover)));
        // Covers are one item holding a list, and setItem() replaces the item, so earlier covers
        // do not remain.
        file.tag()->setItem("covr", covers);
    }
    return file.save();
}

bool writeFlacTags(const QString &path, const SongSpec &tags)
{
    TagLib::FLAC::File file(fileName(path).constData());
    if (!file.isValid())
        return false;
    // The minimal stream has no comment block, so true is needed here as well. The cover goes to
    // the file and not to the comment, because FLAC keeps pictures in metadata blocks of their
    // own; the file then owns the picture.
    if (!fillTag(file, file.xiphComment(true), tags))
        return false;
    if (!tags.cover.isEmpty())
        file.addPicture(flacPicture(tags.cover));
    return file.save();
}

bool writeOggTags(const QString &path, const SongSpec &tags)
{
    TagLib::Ogg::Vorbis::File file(fileName(path).constData());
    if (!file.isValid())
        return false;
    // No create flag is needed, since an Ogg Vorbis stream carries a comment packet from the
    // start. The cover becomes a field of that comment, which takes ownership of the picture.
    if (!fillTag(file, file.tag(), tags))
        return false;
    if (!tags.cover.isEmpty())
        file.tag()->addPicture(flacPicture(tags.cover));
    return file.save();
}
