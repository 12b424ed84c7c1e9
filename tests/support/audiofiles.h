#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Real audio made and checked by the ffmpeg command, for the suites that
// convert songs: a sine tone of a given length, rate, channels and codec,
// and the length a file decodes to from end to end.

struct ToneSpec
{
    double seconds = 3.0;
    int rate = 44100;
    int channels = 2;
    QStringList codec; // ffmpeg output options, e.g. {"-c:a", "flac"}; empty: from the suffix
};

bool ffmpegAvailable();
// Writes the tone to `path` (the suffix picks the container). False on failure.
bool makeTone(const QString &path, const ToneSpec &tone = ToneSpec());
// Seconds of audio `path` decodes to (every packet, start to end), or -1
// when ffmpeg reports any error while decoding.
double decodedSeconds(const QString &path);
// FFmpeg's name for the first audio stream's codec ("mp3", "aac", "opus"), empty on failure.
QString audioCodecOf(const QString &path);

// Tags every TagLib format maps the same way, and the ones a conversion
// must carry: the keys of TagLib's property map.
QMap<QString, QString> richTags();
// Writes `tags` (property map keys) and, when not empty, a front cover into
// a FLAC, MP4, WAV, AIFF, MP3 or Ogg file, by its suffix.
bool writeRichTags(const QString &path, const QMap<QString, QString> &tags, const QByteArray &cover = QByteArray());
// The property map of any file TagLib reads (keys upper case, values joined by "\n").
QMap<QString, QString> readRichTags(const QString &path);
// The first picture of the file (front cover first), empty when none.
QByteArray readCover(const QString &path);
// A small real PNG picture, `edge` pixels square.
QByteArray pngPicture(int edge);
