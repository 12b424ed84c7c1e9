/*
 * Translates between conversion's terms and those of copyTags(): FFmpeg's container name becomes a
 * TagSource, the setting's format a TagTarget. The copying itself is left to copyTags(), which
 * gets coverWithin() as a callback, bound to the setting's edge limit, to fit the pictures.
 */
#include "convert/tagtransfer.h"

#include "tags/tagcopy.h"

#include <QBuffer>
#include <QImage>

namespace {

TagSource sourceOf(const QString &container)
{
    if (container == QLatin1String("flac"))
        return TagSource::Flac;
    // FFmpeg names this family by a list, "mov,mp4,m4a,...", so only its beginning is compared;
    // the others must match exactly.
    if (container.startsWith(QLatin1String("mov")))
        return TagSource::Mp4;
    if (container == QLatin1String("wav"))
        return TagSource::Wav;
    if (container == QLatin1String("aiff"))
        return TagSource::Aiff;
    if (container == QLatin1String("mp3"))
        return TagSource::Mp3;
    if (container == QLatin1String("ogg"))
        return TagSource::Ogg;
    return TagSource::Unknown;
}

} // namespace

QByteArray coverWithin(const QByteArray &picture, int maxEdge, QString *mimeType)
{
    // Without a limit the bytes pass undecoded, even those that are no picture.
    if (maxEdge <= 0)
        return picture;
    QImage image;
    if (!image.loadFromData(picture))
        return QByteArray();
    if (image.width() <= maxEdge && image.height() <= maxEdge)
        return picture;
    // With a limit of 1000, a 3000x1500 cover becomes 1000x500.
    const QImage scaled = image.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, hence the format without an alpha channel.
    if (!scaled.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90))
        return QByteArray();
    // Set only when the picture was re-encoded; otherwise the caller's type still describes the
    // bytes.
    if (mimeType)
        *mimeType = QStringLiteral("image/jpeg");
    return jpeg;
}

TagTransfer transferTags(const QByteArray &source, const QByteArray &sourceName, const QString &container,
                         const QByteArray &target, const ConversionSetting &setting)
{
    TagTransfer transfer;
    TagTarget format = TagTarget::Mp3;
    switch (setting.format) {
    case ConvertFormat::Mp3:
        break;
    case ConvertFormat::Aac:
        format = TagTarget::Mp4;
        break;
    case ConvertFormat::Opus:
        format = TagTarget::Opus;
        break;
    case ConvertFormat::None:
        // No target to write tags for: `ok` stays false.
        return transfer;
    }
    const int maxEdge = setting.coverMaxEdge;
    const TagCopy copied = copyTags(source, sourceName, sourceOf(container), target, format,
                                    [maxEdge](const QByteArray &picture, QString *mimeType) {
                                        return coverWithin(picture, maxEdge, mimeType);
                                    });
    transfer.warning = copied.warning;
    transfer.ok = copied.ok;
    return transfer;
}
