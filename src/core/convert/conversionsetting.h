#pragma once

#include <QString>

struct FolderIdentity;

// What a device gets of lossless songs: the files as they are, or each one
// converted to a lossy format its player takes. Remembered per device.
enum class ConvertFormat { None, Mp3, Aac, Opus };

struct ConversionSetting
{
    ConvertFormat format = ConvertFormat::None; // None: copy as it is
    // MP3: the LAME VBR quality, 0 (best) to 9; AAC and Opus: kbit/s.
    // Negative: the format's default (V2, 256, 160).
    int quality = -1;
    // Also convert lossy songs in another format than `format` (a player
    // that takes only MP3 gets no Ogg); songs already in it are copied.
    bool convertLossy = false;
    // Covers larger than this on either edge are scaled down; 0 keeps them.
    int coverMaxEdge = 0;

    bool converts() const { return format != ConvertFormat::None; }
    int effectiveQuality() const;
    // The target's extension without the dot ("mp3", "m4a", "opus").
    QString extension() const;
    // Bits per second the encoded audio takes, for estimating sizes (MP3
    // VBR: the typical rate of the quality level).
    qint64 bitRate() const;
    bool operator==(const ConversionSetting &o) const
    {
        return format == o.format && effectiveQuality() == o.effectiveQuality() && convertLossy == o.convertLossy
            && coverMaxEdge == o.coverMaxEdge;
    }
    bool operator!=(const ConversionSetting &o) const { return !(*this == o); }
};

// The names a format goes by: in the settings file, as a file's extension,
// and in FFmpeg (encoder, container, codec); empty for None.
struct FormatNames
{
    const char *key;
    const char *extension;
    const char *encoder;
    const char *muxer;
    const char *codec;
};
const FormatNames &namesOf(ConvertFormat format);

int defaultQuality(ConvertFormat format);
// The quality range the format takes (MP3 0..9, AAC 64..320, Opus 32..256).
int lowestQuality(ConvertFormat format);
int highestQuality(ConvertFormat format);

// The device's choice, kept in the user's data folder ("conversions", one
// file per identity); "as it is" when none was saved or the file is unreadable.
ConversionSetting loadConversionSetting(const FolderIdentity &identity);
// Returns false when it cannot be written.
bool saveConversionSetting(const FolderIdentity &identity, const ConversionSetting &setting);
