#pragma once

#include "catalogue/cataloguehome.h"
#include "copy/copyengine.h"
#include "devices/folderid.h"
#include "devices/folderidentity.h"
#include "devices/folderkind.h"

#include <QString>

// What the window knows of one side's chosen folder beyond its path: the
// file system it lies on (learned by a probe when chosen, again after a
// replug), its identity, the directory it led to, where its catalogue
// lives, and whether it was there at the last look.
struct SideFolder
{
    FolderKind kind;
    FolderIdentity identity;
    // The directory the path led to when chosen (or plugged back in): a
    // copy writes into that one or nowhere.
    FolderId directory;
    // The path with its links resolved, when chosen: which folder the two
    // sides show is told without asking the device again.
    QString canonicalPath;
    CatalogueHome home;
    bool connected = true; // false: unplugged or unreachable at the last look

    // Learns all of it for a folder being chosen.
    static SideFolder learn(const QString &folder);

    // The device's name for people where one is known (its label, a
    // phone's model); empty otherwise.
    QString deviceName() const;

    // What the last scan read of the folder's songs' lyrics, for sizing and
    // planning a copy without reading them again; unset when the per-file
    // records cannot be read.
    KnownLyrics knownLyrics() const;
};
