#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/tstring.h>
#include <taglib/xiphcomment.h>

namespace {

TagLib::String toTagString(const QString &text)
{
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
    TagLib::PropertyMap properties = file.properties();
    properties.replace("LYRICS", TagLib::StringList(toTagString(spec.lyrics)));
    const TagLib::PropertyMap rejected = file.setProperties(properties);
    return !rejected.contains("LYRICS");
}

QByteArray fileName(const QString &path)
{
    return QFile::encodeName(path);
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
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (file.write(bytes) != bytes.size())
        return QString();
    return full;
}

QString TestDir::createMp3(const QString &name, const SongSpec &tags)
{
    const QString full = createFile(name, silentMp3Frames());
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

QString TestDir::createUntaggedMp3(const QString &name)
{
    return createFile(name, silentMp3Frames());
}

QString TestDir::createDir(const QString &name)
{
    const QString full = filePath(name);
    return QDir().mkpath(full) ? full : QString();
}

QByteArray TestDir::filePathBytes(const QByteArray &name) const
{
    return QFile::encodeName(m_dir.path()) + '/' + name;
}

QByteArray TestDir::createFileBytes(const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray full = filePathBytes(name);
    const int fd = ::open(full.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return QByteArray();
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written ? full : QByteArray();
}

QByteArray TestDir::createMp3Bytes(const QByteArray &name, const SongSpec &tags)
{
    const QByteArray full = createFileBytes(name, silentMp3Frames());
    if (full.isEmpty() || !writeMp3Tags(full, tags))
        return QByteArray();
    return full;
}

QByteArray silentMp3Frames(int frames)
{
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding, no CRC: 417 bytes each.
    constexpr int frameLength = 417;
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
    for (int i = 0; i < 8; ++i)
        info[10 + i] = char((packed >> (56 - 8 * i)) & 0xFF);
    // Bytes 18..33: MD5 of the audio, unknown (0).
    bytes += info;
    return bytes;
}

QByteArray minimalMp4File()
{
    const auto atom = [](const char *name, const QByteArray &body) {
        const quint32 size = quint32(8 + body.size());
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(size >> (24 - 8 * i));
        return out + name + body;
    };
    // Movie header, version 0: times, time scale 1000, duration 0, rate 1.0,
    // volume 1.0, the identity matrix, next track id 1.
    QByteArray header(100, '\0');
    header[14] = char(0x03);
    header[15] = char(0xE8);
    header[20 + 1] = char(0x01);
    header[24] = char(0x01);
    for (const int at : {36, 52})
        header[at + 1] = char(0x01);
    header[68] = char(0x40);
    header[99] = char(0x01);
    return atom("ftyp", QByteArray("M4A ") + QByteArray(4, '\0') + "M4A isom") + atom("moov", atom("mvhd", header))
           + atom("mdat", QByteArray());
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
    if (!fillTag(file, file.ID3v2Tag(true), tags))
        return false;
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
    return file.save();
}

bool writeFlacTags(const QString &path, const SongSpec &tags)
{
    TagLib::FLAC::File file(fileName(path).constData());
    if (!file.isValid())
        return false;
    if (!fillTag(file, file.xiphComment(true), tags))
        return false;
    return file.save();
}
