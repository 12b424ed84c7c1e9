#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Every tag of one song carried to another file of another format: each text
// field TagLib maps (title, artist, album, genre, year, track, album artist,
// disc, composer, comment, lyrics, ReplayGain and the rest), iTunes-style
// freeform fields, and the front cover (else the first picture).

// The container a source is read as: what its bytes are, not its suffix.
enum class TagSource { Unknown, Flac, Mp4, Wav, Aiff, Mp3, Ogg };
// The container of the file the tags go to.
enum class TagTarget { Mp3, Mp4, Opus };

// What the cover becomes on its way: the picture to store (its MIME type
// may be changed through `mimeType`), or empty to leave it out.
using CoverFilter = std::function<QByteArray(const QByteArray &picture, QString *mimeType)>;

struct TagCopy
{
    QString warning; // something left behind (tags not read, a cover left out), for the log
    bool ok = false; // the target was written with the tags
};

// `source` and `target` are opened by path (a /proc/self/fd/N path serves);
// `sourceName` is the song's own name, whose suffix the structure check
// needs. A source TagLib cannot read safely gives a target without tags
// and a warning; a target TagLib cannot write gives ok = false.
TagCopy copyTags(const QByteArray &source, const QByteArray &sourceName, TagSource container,
                 const QByteArray &target, TagTarget format, const CoverFilter &coverFilter = {});
