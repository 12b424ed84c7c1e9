#pragma once

#include "window/side.h"

#include <QStringList>

// The folders last chosen on each side, newest first, at most five per side,
// kept in the user's configuration (never in a music folder).
namespace RecentFolders {

constexpr int limit = 5;

QStringList list(pathType side);
void remember(pathType side, const QString &folder); // moves it to the front

} // namespace RecentFolders
