#pragma once

#include <QString>

// What the application keeps about folders (per-file records, working
// copies of catalogues, journals of writes in progress) lives in the user's
// data folder, never inside a music folder: $XDG_DATA_HOME/Tunebridge, or
// ~/.local/share/Tunebridge. The folder is created (mode 0700) on first use.
// `sub` names a folder inside it ("records", "catalogues", ...); returns an
// empty text when it cannot be created, with the errno in `error` when
// given (0 on success).
QString appDataDir(const QString &sub = QString(), int *error = nullptr);

// Where appDataDir(sub) is, without creating anything (empty when the
// user's data folder is unknown): for looking before the first write.
QString appDataPath(const QString &sub = QString());

// Whether a file can be written in appDataDir(sub) now: creates the folder,
// writes a small file of its own there and removes it. 0, or the errno that
// stopped it (ENOSPC for a full disk, ENOTDIR where a file stands in the
// way, EROFS, EACCES...). A folder that can be created but not written to is
// found here, not by appDataDir().
int appDataWriteError(const QString &sub = QString());
