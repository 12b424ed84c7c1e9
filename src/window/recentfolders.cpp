/*
 * Keeps a list of recent folders for each side in the application's settings, newest first and cut
 * to `limit` on both reading and writing.
 */
#include "window/recentfolders.h"

#include <QSettings>

namespace {

QString recentKey(pathType side)
{
    return side == LOCAL ? QStringLiteral("recent/local") : QStringLiteral("recent/device");
}

} // namespace

QStringList RecentFolders::list(pathType side)
{
    const QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    return store.value(recentKey(side)).toStringList().mid(0, limit);
}

void RecentFolders::remember(pathType side, const QString &folder)
{
    QStringList folders = list(side);
    // Removing it first avoids duplicates: remembering C in A, B, C gives C, A, B.
    folders.removeAll(folder);
    folders.prepend(folder);
    QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    store.setValue(recentKey(side), folders.mid(0, limit));
}
