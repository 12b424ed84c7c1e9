/*
 * Carries the text fields and one picture of an audio file into a file of another format through
 * TagLib. The entry point hands over to copyAll, which runs the structure check on the source
 * first and calls readSource only when the check passes. What is read goes into a SourceTags value
 * that belongs to no format; the cover then passes through the caller's filter, and a branch for
 * each target format writes the result. A refused source does not end the copy: the target is
 * still saved, with no properties or cover, and a warning is set.
 */
#include "tags/tagcopy.h"

#include "base/scopedfd.h"
#include "tags/filebytes.h"
#include "tags/tagguard.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

// Named apart: the library is compiled in batches beside the tag reader's
// own helpers.
namespace {
namespace tagcopy {


// Where iTunes-style files keep the fields TagLib has no atom for.
const char freeformPrefix[] = "----:com.apple.iTunes:";

struct Picture
{
    QByteArray data;
    QString mimeType;
    QString description;
};

// Makes a deep copy, because the TagLib file that owns the vector is destroyed at the end of its
// case in readSource while the picture lives on until the target is written.
QByteArray bytesOf(const TagLib::ByteVector &v)
{
    return QByteArray(v.data(), int(v.size()));
}

TagLib::ByteVector vectorOf(const QByteArray &b)
{
    return TagLib::ByteVector(b.constData(), unsigned(b.size()));
}

QString stringOf(const TagLib::String &s)
{
    return QString::fromStdWString(s.toWString());
}

TagLib::String tagString(const QString &s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

// Picks a front cover wherever it stands in the list, else the first picture: with a back cover
// first and a front cover second, the second is returned. pickFlac follows the same rule.
std::optional<Picture> pickId3(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return std::nullopt;
    std::optional<Picture> first;
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        // The list holds base class pointers, and a frame with this id need not have been parsed
        // as a picture, so the cast is tested before use.
        auto *apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (!apic)
            continue;
        Picture p{bytesOf(apic->picture()), stringOf(apic->mimeType()), stringOf(apic->description())};
        if (apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return p;
        if (!first)
            first = p;
    }
    return first;
}

std::optional<Picture> pickFlac(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    std::optional<Picture> first;
    for (TagLib::FLAC::Picture *picture : pictures) {
        Picture p{bytesOf(picture->data()), stringOf(picture->mimeType()), stringOf(picture->description())};
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return p;
        if (!first)
            first = p;
    }
    return first;
}

// MP4 cover art carries no picture type or description, so the first entry is taken and the
// description stays empty. The MIME type comes from the format stored with the image.
std::optional<Picture> pickMp4(TagLib::MP4::Tag *tag)
{
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    // The item can exist without images, and front() must not be called on an empty list.
    if (covers.isEmpty())
        return std::nullopt;
    const TagLib::MP4::CoverArt &cover = covers.front();
    const QString mime = cover.format() == TagLib::MP4::CoverArt::PNG ? QStringLiteral("image/png")
                                                                       : QStringLiteral("image/jpeg");
    return Picture{bytesOf(cover.data()), mime, QString()};
}

// The freeform fields TagLib leaves out of the property map (ReplayGain),
// but not the encoder's own gapless and loudness notes, which describe the
// source's encoding and would mislead a player of the new one.
void addFreeform(TagLib::MP4::Tag *tag, TagLib::PropertyMap &properties)
{
    const TagLib::String prefix(freeformPrefix);
    for (const auto &[key, item] : tag->itemMap()) {
        if (!key.startsWith(prefix))
            continue;
        // Drops the prefix and turns the rest to upper case, the form property names take:
        // "----:com.apple.iTunes:replaygain_track_gain" becomes "REPLAYGAIN_TRACK_GAIN". A field
        // TagLib has already mapped keeps its mapped value.
        const TagLib::String field = key.substr(prefix.size()).upper();
        if (field.isEmpty() || field == "ITUNSMPB" || field == "ITUNNORM" || properties.contains(field))
            continue;
        properties.insert(field, item.toStringList());
    }
}

// What the source holds, read by the reader its container calls for.
struct SourceTags
{
    TagLib::PropertyMap properties;
    std::optional<Picture> cover;
    bool read = false;
};

SourceTags readSource(const QByteArray &path, TagSource container)
{
    SourceTags tags;
    // Copies the properties out of a file that parsed. False leaves the tags untouched, which lets
    // the Ogg case try a second reader.
    const auto take = [&](TagLib::File &file) {
        if (!file.isValid())
            return false;
        tags.properties = file.properties();
        tags.read = true;
        return true;
    };
    const char *name = path.constData();
    switch (container) {
    case TagSource::Flac: {
        // The false here and in the other readers turns off the reading of audio properties such
        // as bitrate and length, which a tag copy has no use for.
        TagLib::FLAC::File file(name, false);
        if (take(file))
            tags.cover = pickFlac(file.pictureList());
        break;
    }
    case TagSource::Mp4: {
        TagLib::MP4::File file(name, false);
        if (take(file)) {
            tags.cover = pickMp4(file.tag());
            addFreeform(file.tag(), tags.properties);
        }
        break;
    }
    case TagSource::Wav: {
        TagLib::RIFF::WAV::File file(name, false);
        // A null pointer stands for "no ID3v2 tag in the file", and pickId3 answers it with no
        // cover.
        if (take(file))
            tags.cover = pickId3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
        break;
    }
    case TagSource::Aiff: {
        TagLib::RIFF::AIFF::File file(name, false);
        if (take(file))
            tags.cover = pickId3(file.hasID3v2Tag() ? file.tag() : nullptr);
        break;
    }
    case TagSource::Mp3: {
        TagLib::MPEG::File file(name, false);
        if (take(file))
            tags.cover = pickId3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
        break;
    }
    case TagSource::Ogg: {
        // An Ogg file may hold either codec, so Opus is tried only after the Vorbis reader finds
        // the file invalid.
        TagLib::Ogg::Vorbis::File vorbis(name, false);
        if (take(vorbis)) {
            tags.cover = pickFlac(vorbis.tag()->pictureList());
        } else {
            TagLib::Ogg::Opus::File opus(name, false);
            if (take(opus))
                tags.cover = pickFlac(opus.tag()->pictureList());
        }
        break;
    }
    case TagSource::Unknown:
        break;
    }
    return tags;
}


TagCopy copyAll(const QByteArray &source, const QByteArray &sourceName, TagSource container,
                const QByteArray &target, TagTarget format, const CoverFilter &coverFilter)
{
    TagCopy transfer;
    SourceTags tags;
    {
        // The source is someone's file: TagLib gets it only when its
        // structure is one TagLib reads safely.
        const ScopedFd fd(::open(source.constData(), O_RDONLY | O_CLOEXEC));
        struct stat st;
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0) {
            FileBytes bytes(fd.get(), st.st_size);
            const TagGuardVerdict verdict = checkBeforeTagLib(bytes, sourceName);
            if (verdict.safe)
                tags = readSource(source, container);
            else
                transfer.warning = QStringLiteral("tags not read: %1").arg(QLatin1String(verdict.reason));
        }
    }
    // A cover exists only if the check passed, so the warning set below cannot overwrite the one
    // about unread tags. An empty filter passes the cover on unchanged.
    if (tags.cover && coverFilter) {
        // The filter works on a copy of the MIME type, stored only together with the data it
        // returns.
        QString mime = tags.cover->mimeType;
        const QByteArray data = coverFilter(tags.cover->data, &mime);
        if (data.isEmpty()) {
            transfer.warning = QStringLiteral("the cover is not a picture that can be scaled; left out");
            tags.cover.reset();
        } else {
            tags.cover->data = data;
            tags.cover->mimeType = mime;
        }
    }
    // Runs after the filter, which may have supplied a type itself. ID3v2 and FLAC pictures can
    // come without one.
    if (tags.cover && tags.cover->mimeType.isEmpty())
        tags.cover->mimeType = QStringLiteral("image/jpeg");

    const char *name = target.constData();
    switch (format) {
    case TagTarget::Mp3: {
        TagLib::MPEG::File file(name, false);
        if (!file.isValid())
            return transfer;
        // True creates the tag when the target has none, so the pointer can be used at once.
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        tag->setProperties(tags.properties);
        if (tags.cover) {
            // The tag takes ownership in addFrame, so the frame must not be deleted here;
            // addPicture in the Opus case works the same way.
            auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            frame->setMimeType(tagString(tags.cover->mimeType));
            frame->setDescription(tagString(tags.cover->description));
            frame->setPicture(vectorOf(tags.cover->data));
            tag->addFrame(frame);
        }
        // Writes the ID3v2 tag alone and strips other kinds, so that no older ID3v1 or APE tag is
        // left to contradict it.
        transfer.ok = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
        break;
    }
    case TagTarget::Mp4: {
        TagLib::MP4::File file(name, false);
        if (!file.isValid())
            return transfer;
        // setProperties returns the fields it has no atom for. They are stored as freeform items
        // under the prefix that addFreeform strips when reading, so such fields survive an MP4 to
        // MP4 copy.
        const TagLib::PropertyMap unmapped = file.setProperties(tags.properties);
        for (const auto &[key, values] : unmapped) {
            if (!values.isEmpty())
                file.tag()->setItem(TagLib::String(freeformPrefix) + key, TagLib::MP4::Item(values));
        }
        if (tags.cover) {
            const auto kind = tags.cover->mimeType == QLatin1String("image/png") ? TagLib::MP4::CoverArt::PNG
                                                                                  : TagLib::MP4::CoverArt::JPEG;
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(kind, vectorOf(tags.cover->data)));
            // Sets the whole cover list at once, replacing one already there, whereas addFrame and
            // addPicture append.
            file.tag()->setItem("covr", covers);
        }
        transfer.ok = file.save();
        break;
    }
    case TagTarget::Opus: {
        TagLib::Ogg::Opus::File file(name, false);
        if (!file.isValid())
            return transfer;
        // Xiph comments take free field names, so there is no second route for unmapped fields as
        // in the MP4 case.
        file.setProperties(tags.properties);
        if (tags.cover) {
            auto *picture = new TagLib::FLAC::Picture;
            picture->setType(TagLib::FLAC::Picture::FrontCover);
            picture->setMimeType(tagString(tags.cover->mimeType));
            picture->setDescription(tagString(tags.cover->description));
            picture->setData(vectorOf(tags.cover->data));
            file.tag()->addPicture(picture);
        }
        transfer.ok = file.save();
        break;
    }
    }
    // Reached whether or not the save succeeded; ok holds its result, and a warning can accompany
    // a successful save.
    return transfer;
}

} // namespace tagcopy
} // namespace

TagCopy copyTags(const QByteArray &source, const QByteArray &sourceName, TagSource container,
                 const QByteArray &target, TagTarget format, const CoverFilter &coverFilter)
{
    return tagcopy::copyAll(source, sourceName, container, target, format, coverFilter);
}
