#include "core/folderkind.h"

// Interim: conservative answers until the mount and probe code lands.

QList<MountEntry> parseMountInfo(const QByteArray &)
{
    return {};
}

MountEntry mountFor(const QString &)
{
    return {};
}

FolderKind learnFolderKind(const QString &, bool)
{
    return {};
}

qint64 freeBytes(const QString &)
{
    return -1;
}
