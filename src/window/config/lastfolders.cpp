/*
 * Takes the front of a side's recent list and checks on disk whether a folder exists.
 */
#include "window/config/lastfolders.h"

#include "window/config/recentfolders.h"

#include <QFileInfo>

QString LastFolders::of(pathType side)
{
    return RecentFolders::list(side).value(0);
}

bool LastFolders::isThere(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}
