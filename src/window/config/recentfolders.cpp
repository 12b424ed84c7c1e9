/*
 * Keeps one list per side in the user's configuration, cut to the limit when read and when
 * written.
 */
#include "window/config/recentfolders.h"

#include "window/config/userconfig.h"

namespace {

QString recentKey(pathType side)
{
    return ofSide(side, QStringLiteral("recent/local"), QStringLiteral("recent/device"));
}

} // namespace

QStringList RecentFolders::list(pathType side)
{
    return UserConfig().value(recentKey(side)).toStringList().mid(0, limit);
}

void RecentFolders::remember(pathType side, const QString &folder)
{
    QStringList folders = list(side);
    // Removed first, so a folder chosen again moves up instead of appearing twice.
    folders.removeAll(folder);
    folders.prepend(folder);
    UserConfig().setValue(recentKey(side), folders.mid(0, limit));
}
