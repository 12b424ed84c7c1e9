#pragma once

#include "base/scopedfd.h"
#include "convert/conversionsetting.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

// One song's way through conversion: whether it converts, the name it
// lands under, and the converted file itself with its tags.

struct ConversionChoice
{
    bool convert = false;
    double seconds = -1; // the source's length as its header states it; -1 unknown
};

// Lossless songs convert; lossy ones only when the setting asks for every
// song not already in its format. A file FFmpeg cannot read is copied as
// it is. `fd` is read with pread only.
ConversionChoice chooseConversion(int fd, const ConversionSetting &setting);

// The name with the converted format's extension ("a/song.flac" ->
// "a/song.mp3"); a name without an extension gets one.
QString convertedName(const QString &name, const ConversionSetting &setting);

// Bytes the converted song takes, from its length and the bit rate; for a
// length that is not known, a fifth of `sourceBytes` (lossless is about
// five times the size of the lossy formats offered).
qint64 estimatedConvertedBytes(double seconds, qint64 sourceBytes, const ConversionSetting &setting);

struct ConvertedSong
{
    // The finished file, tags included, open for reading; its name is gone.
    // Only convertSong() fills it.
    std::unique_ptr<ScopedFd> file;
    qint64 size = 0;
    QString error;  // empty on success
    QString warning;
    bool cancelled = false;
    double sourceSeconds = 0;
};

// Converts the song read from `source` (whose own name, for the tag check,
// is `sourceName`) into `out`, an empty file open for reading and writing,
// and carries its tags and cover over. On failure what `out` holds is
// meaningless; removing it is the caller's.
ConvertedSong convertSongInto(int source, const QByteArray &sourceName, int out, const ConversionSetting &setting,
                              const std::atomic_bool *cancel = nullptr);

// Where a work file lives: in the system's temporary folder (under a name
// removed at once), or in memory (the folder when memory files fail).
enum class WorkFile { TemporaryFolder, Memory };

// The same into a work file of its own, returned open on success.
ConvertedSong convertSong(int source, const QByteArray &sourceName, const ConversionSetting &setting,
                          const std::atomic_bool *cancel = nullptr, WorkFile where = WorkFile::TemporaryFolder);
