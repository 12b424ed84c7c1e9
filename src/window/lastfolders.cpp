/*
 * Reads a side's newest remembered folder, empty when there is none, and checks that a folder
 * exists.
 */
#include "window/lastfolders.h"

#include "window/recentfolders.h"

#include <QFileInfo>

QString LastFolders::of(pathType side)
{
    return RecentFolders::list(side).value(0);
}

bool LastFolders::isThere(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}
