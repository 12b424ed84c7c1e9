#pragma once

#include <QString>

// What the application keeps about folders (per-file records, working
// copies of catalogues, journals of writes in progress) lives in the user's
// data folder, never inside a music folder: $XDG_DATA_HOME/Tunebridge, or
// ~/.local/share/Tunebridge. The folder is created (mode 0700) on first use.
// `sub` names a folder inside it ("records", "catalogues", ...); returns an
// empty text when it cannot be created.
QString appDataDir(const QString &sub = QString());

// Where appDataDir(sub) is, without creating anything (empty when the
// user's data folder is unknown): for looking before the first write.
QString appDataPath(const QString &sub = QString());
