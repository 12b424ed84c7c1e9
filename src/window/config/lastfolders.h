#pragma once

#include "window/side.h"

#include <QString>

// The folders a start reopens: the last one chosen on each side.
namespace LastFolders {

QString of(pathType side); // empty when none was ever chosen
// Whether the folder can be opened now; false for a device that is not
// plugged in.
bool isThere(const QString &folder);

} // namespace LastFolders
