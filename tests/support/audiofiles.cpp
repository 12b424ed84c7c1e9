/*
 * Makes short audio files for tests, tags them, and reads back what a file holds. ffmpeg and
 * ffprobe run as child processes to encode a tone, measure its decoded length and name its codec,
 * while TagLib writes and reads tags and covers in-process. The tagging functions pick the
 * container class from the path's suffix, not from the content, and the write and read sides cover
 * different sets of suffixes. Nothing is kept between calls: the file on disk carries the state,
 * so makeTone comes before writeRichTags on the same path.
 */
#include "audiofiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

// Goes through UTF-8 with the encoding named, because TagLib takes a plain char pointer as Latin-1
// and would garble a title such as the one in richTags.
TagLib::String tl(const QString &s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

QString qs(const TagLib::String &s)
{
    return QString::fromStdWString(s.toWString());
}

// Copies the bytes, so the result outlives the TagLib file or tag they came from.
QByteArray qb(const TagLib::ByteVector &v)
{
    return QByteArray(v.data(), int(v.size()));
}

// The caller gets an unowned raw pointer and must hand it to a tag's addFrame, which takes
// ownership and deletes it with the tag.
TagLib::ID3v2::AttachedPictureFrame *apicFrame(const QByteArray &cover)
{
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType("image/png");
    frame->setPicture(TagLib::ByteVector(cover.constData(), unsigned(cover.size())));
    return frame;
}

// Like apicFrame, returns a raw pointer that addPicture takes over. It serves FLAC files and
// Vorbis comments alike, since both store this picture structure.
TagLib::FLAC::Picture *flacPicture(const QByteArray &cover)
{
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setData(TagLib::ByteVector(cover.constData(), unsigned(cover.size())));
    return picture;
}

// Accepts null for a file without a tag. The cast skips an APIC frame that TagLib holds as another
// frame class, and the first real picture wins.
QByteArray firstApic(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return QByteArray();
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        if (auto *apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
            return qb(apic->picture());
    }
    return QByteArray();
}

QByteArray firstFlacPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    return pictures.isEmpty() ? QByteArray() : qb(pictures.front()->data());
}

} // namespace

// Searches PATH without starting the program.
bool ffmpegAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

bool makeTone(const QString &path, const ToneSpec &tone)
{
    // -y overwrites an existing file instead of stopping on it. The sine source has no end of its
    // own, so -t sets the length.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=%1").arg(tone.rate), QStringLiteral("-t"),
                     QString::number(tone.seconds), QStringLiteral("-ac"), QString::number(tone.channels)};
    // ffmpeg applies options to the next file named, so the codec arguments must stand after the
    // input and before the output path.
    args += tone.codec;
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // False also when ffmpeg cannot start or is still running after two minutes. The exit code
    // means something only after a normal exit.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Returns -1 on failure, while a clean decode without samples gives 0. Two seconds of audio come
// out as 384000 bytes: / 4 / 48000 = 2.
double decodedSeconds(const QString &path)
{
    // Mono at 48 kHz as 32-bit floats: the byte count gives the length.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                  QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                  QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return -1;
    // ffmpeg can meet damaged data and still exit with 0. At the "error" log level, any text here
    // counts as a failed decode.
    if (!ffmpeg.readAllStandardError().trimmed().isEmpty())
        return -1;
    return double(ffmpeg.readAllStandardOutput().size()) / 4.0 / 48000.0;
}

QString audioCodecOf(const QString &path)
{
    QProcess probe;
    // The nw=1:nk=1 options drop the section wrapper and the key, leaving the bare codec name to
    // trim.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1:nk=1"), path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return QString();
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QMap<QString, QString> richTags()
{
    return {{QStringLiteral("TITLE"), QStringLiteral("Blue Hour 蓝色")},
            {QStringLiteral("ARTIST"), QStringLiteral("The Tones")},
            {QStringLiteral("ALBUM"), QStringLiteral("Sines")},
            {QStringLiteral("GENRE"), QStringLiteral("Test")},
            {QStringLiteral("DATE"), QStringLiteral("2001")},
            {QStringLiteral("TRACKNUMBER"), QStringLiteral("7")},
            {QStringLiteral("ALBUMARTIST"), QStringLiteral("Various")},
            {QStringLiteral("DISCNUMBER"), QStringLiteral("2")},
            {QStringLiteral("COMPOSER"), QStringLiteral("A. Composer")},
            {QStringLiteral("COMMENT"), QStringLiteral("made in a test")},
            {QStringLiteral("LYRICS"), QStringLiteral("[00:01.00]la la")},
            {QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-6.50 dB")},
            {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.988")},
            {QStringLiteral("REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-7.10 dB")}};
}

// Returns whether the save succeeded. A suffix without a branch, opus among them, gives false and
// leaves the file untouched.
bool writeRichTags(const QString &path, const QMap<QString, QString> &tags, const QByteArray &cover)
{
    TagLib::PropertyMap map;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        map.replace(tl(it.key()), TagLib::StringList(tl(it.value())));
    const QByteArray name = QFile::encodeName(path);
    // Takes what follows the last dot, in lower case: "a.b.FLAC" gives "flac".
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("flac")) {
        // The false argument, here and below, skips reading the audio properties, which tagging
        // does not need.
        TagLib::FLAC::File file(name.constData(), false);
        file.setProperties(map);
        if (!cover.isEmpty())
            file.addPicture(flacPicture(cover));
        return file.save();
    }
    if (suffix == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData(), false);
        // What has no atom of its own goes where iTunes keeps ReplayGain.
        const TagLib::PropertyMap rest = file.setProperties(map);
        // setProperties returns the entries it could not place. Each is stored under this prefix,
        // which readRichTags strips again.
        for (const auto &[key, values] : rest)
            file.tag()->setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(values));
        if (!cover.isEmpty())
            file.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(TagLib::MP4::CoverArt(
                                            TagLib::MP4::CoverArt::PNG,
                                            TagLib::ByteVector(cover.constData(), unsigned(cover.size())))));
        return file.save();
    }
    if (suffix == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File file(name.constData(), false);
        file.ID3v2Tag()->setProperties(map);
        if (!cover.isEmpty())
            file.ID3v2Tag()->addFrame(apicFrame(cover));
        return file.save();
    }
    if (suffix == QLatin1String("aiff") || suffix == QLatin1String("aif")) {
        TagLib::RIFF::AIFF::File file(name.constData(), false);
        file.tag()->setProperties(map);
        if (!cover.isEmpty())
            file.tag()->addFrame(apicFrame(cover));
        return file.save();
    }
    if (suffix == QLatin1String("mp3")) {
        TagLib::MPEG::File file(name.constData(), false);
        // True creates the ID3v2 tag if the file has none, so the later call without it finds the
        // same tag.
        file.ID3v2Tag(true)->setProperties(map);
        if (!cover.isEmpty())
            file.ID3v2Tag()->addFrame(apicFrame(cover));
        // Saves ID3v2 alone; TagLib strips other tag kinds from the file, so no stale ID3v1 or APE
        // values remain.
        return file.save(TagLib::MPEG::File::ID3v2);
    }
    if (suffix == QLatin1String("ogg")) {
        TagLib::Ogg::Vorbis::File file(name.constData(), false);
        file.setProperties(map);
        if (!cover.isEmpty())
            file.tag()->addPicture(flacPicture(cover));
        return file.save();
    }
    return false;
}

// Keys come back in upper case, and several values of one key are joined by newlines. A file that
// FileRef cannot open gives an empty map.
QMap<QString, QString> readRichTags(const QString &path)
{
    QMap<QString, QString> tags;
    const QByteArray name = QFile::encodeName(path);
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    TagLib::PropertyMap map;
    if (suffix == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File file(name.constData(), false);
        map = file.properties();
    } else {
        TagLib::FileRef file(name.constData(), false);
        if (file.isNull())
            return tags;
        map = file.file()->properties();
    }
    for (auto it = map.begin(); it != map.end(); ++it)
        tags.insert(qs(it->first).toUpper(), qs(it->second.toString("\n")));
    // A second pass picks up the free-form atoms. A key found in both passes takes the value from
    // this one, as insert replaces.
    if (suffix == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData(), false);
        const TagLib::String prefix("----:com.apple.iTunes:");
        for (const auto &[key, item] : file.tag()->itemMap()) {
            // "----:com.apple.iTunes:replaygain_track_gain" becomes "REPLAYGAIN_TRACK_GAIN".
            if (key.startsWith(prefix))
                tags.insert(qs(key.substr(prefix.size())).toUpper(), qs(item.toStringList().toString("\n")));
        }
    }
    return tags;
}

// Only the four suffixes below are looked into; for others the result is empty whatever the file
// holds.
QByteArray readCover(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("mp3")) {
        TagLib::MPEG::File file(name.constData(), false);
        return firstApic(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
    }
    if (suffix == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData(), false);
        if (!file.isValid() || !file.tag()->contains("covr"))
            return QByteArray();
        const TagLib::MP4::CoverArtList covers = file.tag()->item("covr").toCoverArtList();
        return covers.isEmpty() ? QByteArray() : qb(covers.front().data());
    }
    if (suffix == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File file(name.constData(), false);
        return file.isValid() ? firstFlacPicture(file.tag()->pictureList()) : QByteArray();
    }
    if (suffix == QLatin1String("flac")) {
        TagLib::FLAC::File file(name.constData(), false);
        return firstFlacPicture(file.pictureList());
    }
    return QByteArray();
}

// Draws a gradient, so the picture is not one flat colour and is the same on each call. With edge
// 4, red runs 0, 63, 127, 191 from left to right. An edge of 0 skips the loops, and with them the
// division, and gives an empty array.
QByteArray pngPicture(int edge)
{
    QImage image(edge, edge, QImage::Format_RGB32);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x)
            image.setPixel(x, y, qRgb(x * 255 / edge, y * 255 / edge, 128));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
