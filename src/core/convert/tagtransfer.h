#pragma once

#include "convert/conversionsetting.h"

#include <QByteArray>
#include <QString>

// Carries a song's tags over to its converted file (see tags/tagcopy.h),
// the cover scaled down to `coverMaxEdge` when asked.

struct TagTransfer
{
    QString warning; // something left behind (a cover that is no picture), for the log
    bool ok = false; // the converted file was written with the tags
};

// `source` is opened read-only by path (a /proc/self/fd/N path serves);
// `sourceName` is the song's own name, whose suffix the structure check
// needs; `container` is FFmpeg's name for the source's format. The target
// is the converted file of `setting`'s format.
TagTransfer transferTags(const QByteArray &source, const QByteArray &sourceName, const QString &container,
                         const QByteArray &target, const ConversionSetting &setting);

// A picture no larger than `maxEdge` on either side: scaled (and stored as
// JPEG) when it is larger, as it is otherwise; empty when it cannot be read
// as a picture at all and would need scaling.
QByteArray coverWithin(const QByteArray &picture, int maxEdge, QString *mimeType);
