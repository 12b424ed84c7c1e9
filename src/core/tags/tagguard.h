#pragma once

#include "tags/filebytes.h"

#include <QByteArray>

// A look at a file's structure before TagLib gets it. TagLib 1.13 parses MP4
// atoms and the chapter frames of ID3v2 tags (in MP3, FLAC, TrueAudio, WAV
// and AIFF files) by recursion, so a file nested deeply enough overflows the
// stack; its MP3 reader crawls byte by byte through whatever lies before the
// first MPEG frame; and it reads FLAC metadata blocks one by one, however
// many there are. The check walks the structure iteratively with small
// bounded reads and says whether the file may be handed over.
struct TagGuardVerdict
{
    bool safe = true;
    const char *reason = ""; // why not, in English, for the log
    // Refused only because TagLib would search it for seconds (an MP3 with no
    // tag and no frame near its start); TagLib would end with an empty tag,
    // so it is taken as a song without tags instead of being left out.
    bool untagged = false;
};

// Deeper nesting than this is refused; real files stay below ten.
constexpr int maxContainerDepth = 32;
// An MP3 with no tag and no MPEG frame within this many leading bytes is not
// handed over: TagLib would spend about a second per 10 MB searching it. A
// FLAC file whose stream marker is not within this many bytes of its start
// is refused the same way.
constexpr qint64 maxMpegJunk = 1024 * 1024;
// More MP4 atoms, RIFF chunks or FLAC metadata blocks than this are refused:
// real files have hundreds at most, and TagLib takes each in turn.
constexpr qint64 maxStructureItems = 50000;

// `name` is the file's name (its suffix tells which reader TagLib picks, as
// the content does).
TagGuardVerdict checkBeforeTagLib(FileBytes &file, const QByteArray &name);
// `path` holds the exact bytes of the name, as for open().
TagGuardVerdict checkBeforeTagLib(const QByteArray &path);
