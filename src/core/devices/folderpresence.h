#pragma once

#include "devices/folderidentity.h"

#include <QString>

// Whether a chosen folder is still the one the user chose: cheap enough to
// ask before every refresh and every copy (a directory open, one read of it,
// the mount table; no probe, no write).
enum class FolderPresence {
    Present,      // the same file system, and the folder is there
    Disconnected, // the path is gone, answers with I/O errors, or now lies on the
                  // file system beneath (the bare mount point after unplugging)
    Replaced,     // another file system (or another place in it) is at that path:
                  // not written to without asking
};

struct PresenceCheck
{
    FolderPresence presence = FolderPresence::Disconnected;
    int error = 0;         // errno when the path could not be opened or read
    FolderIdentity found;  // what the path leads to now; invalid when unreachable
};

// `recorded` is the identity taken when the folder was chosen.
PresenceCheck checkFolderPresence(const QString &folder, const FolderIdentity &recorded);
