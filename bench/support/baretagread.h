#pragma once

#include <QByteArray>
#include <QString>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

// One file's six tag values read by TagLib's plain call, with nothing around
// it: the yardstick of the scan benchmarks (by name, so read-write; with
// audio properties unless told not to: for an MP3 they cost as much again
// as its tag; the reader itself opens read-only and reads none). Adds to
// *checksum so that the reads cannot be optimised away; false when the file
// has no tag.
inline bool bareTagRead(const QByteArray &path, quint64 *checksum, bool audioProperties = true)
{
    TagLib::FileRef ref(path.constData(), audioProperties, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag())
        return false;
    const TagLib::Tag *tag = ref.tag();
    const QString text = QString::fromUtf8(tag->title().to8Bit(true).c_str())
                         + QString::fromUtf8(tag->artist().to8Bit(true).c_str())
                         + QString::fromUtf8(tag->album().to8Bit(true).c_str())
                         + QString::fromUtf8(tag->genre().to8Bit(true).c_str());
    *checksum += quint64(text.size()) + tag->year() + tag->track();
    return true;
}
