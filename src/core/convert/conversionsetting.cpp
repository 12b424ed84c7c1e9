/*
 * Keeps each device's conversion choice as a small JSON file and turns it into the names and
 * numbers that conversion works with. The table in namesOf() serves both directions: saving writes
 * a format's key from it, loading compares the stored key with it. The raw quality may hold
 * anything; effectiveQuality() brings it into the format's range, and both bitRate() and saving go
 * through that.
 */
#include "convert/conversionsetting.h"

#include "base/appdata.h"
#include "devices/folderidentity.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Empty for an invalid identity or when there is no folder; loading then keeps the defaults and
// saving fails.
QString settingPath(const FolderIdentity &identity, bool create)
{
    if (!identity.isValid())
        return QString();
    const QString dir = create ? appDataDir(QStringLiteral("conversions")) : appDataPath(QStringLiteral("conversions"));
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + identity.key() + QStringLiteral(".json");
}

} // namespace

const FormatNames &namesOf(ConvertFormat format)
{
    // The enum's value is the index, so the rows must stay in the order of ConvertFormat, and a
    // new format needs its row at the same place.
    static const FormatNames names[] = {
        {"none", "", "", "", ""},
        {"mp3", "mp3", "libmp3lame", "mp3", "mp3"},
        {"aac", "m4a", "aac", "ipod", "aac"},
        {"opus", "opus", "libopus", "ogg", "opus"},
    };
    return names[int(format)];
}

int defaultQuality(ConvertFormat format)
{
    switch (format) {
    case ConvertFormat::Mp3:
        return 2;
    case ConvertFormat::Aac:
        return 256;
    case ConvertFormat::Opus:
        return 160;
    case ConvertFormat::None:
        break;
    }
    return 0;
}

int lowestQuality(ConvertFormat format)
{
    return format == ConvertFormat::Aac ? 64 : format == ConvertFormat::Opus ? 32 : 0;
}

int highestQuality(ConvertFormat format)
{
    // None gets MP3's range here, but effectiveQuality() returns 0 for it before asking.
    return format == ConvertFormat::Aac ? 320 : format == ConvertFormat::Opus ? 256 : 9;
}

int ConversionSetting::effectiveQuality() const
{
    if (!converts())
        return 0;
    if (quality < 0)
        return defaultQuality(format);
    // A negative quality has already become the default, so only set values are bounded: for AAC
    // 500 becomes 320 and 10 becomes 64.
    return qBound(lowestQuality(format), quality, highestQuality(format));
}

QString ConversionSetting::extension() const
{
    return QString::fromLatin1(namesOf(format).extension);
}

qint64 ConversionSetting::bitRate() const
{
    if (format == ConvertFormat::Mp3) {
        // LAME's typical rates for V0..V9.
        static const int kbits[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};
        // The bounded quality stays within 0..9, which keeps the index inside the table; V2 gives
        // 190000.
        return qint64(kbits[effectiveQuality()]) * 1000;
    }
    return qint64(effectiveQuality()) * 1000;
}

ConversionSetting loadConversionSetting(const FolderIdentity &identity)
{
    ConversionSetting setting;
    QFile file(settingPath(identity, false));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return setting;
    // A file that is broken, or cut off by the 64 KiB limit, parses to an empty object, and each
    // value below takes its default.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QString format = object.value(QStringLiteral("format")).toString();
    // An unknown key matches nothing and leaves the format at None.
    for (ConvertFormat f : {ConvertFormat::Mp3, ConvertFormat::Aac, ConvertFormat::Opus}) {
        if (format == QLatin1String(namesOf(f).key))
            setting.format = f;
    }
    setting.quality = object.value(QStringLiteral("quality")).toInt(-1);
    setting.convertLossy = object.value(QStringLiteral("convertLossy")).toBool(false);
    setting.coverMaxEdge = qMax(0, object.value(QStringLiteral("coverMaxEdge")).toInt(0));
    return setting;
}

bool saveConversionSetting(const FolderIdentity &identity, const ConversionSetting &setting)
{
    const QString path = settingPath(identity, true);
    if (path.isEmpty())
        return false;
    QJsonObject object;
    object.insert(QStringLiteral("format"), QLatin1String(namesOf(setting.format).key));
    // The default is stored as its number (-1 for AAC as 256), so a device once saved keeps it
    // even if defaultQuality() changes.
    object.insert(QStringLiteral("quality"), setting.effectiveQuality());
    object.insert(QStringLiteral("convertLossy"), setting.convertLossy);
    object.insert(QStringLiteral("coverMaxEdge"), setting.coverMaxEdge);
    // The old file stays until commit() replaces it; commit() also reports a failed write, so
    // write() needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(object).toJson());
    return file.commit();
}
