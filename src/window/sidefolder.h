#pragma once

#include "catalogue/cataloguehome.h"
#include "copy/copyengine.h"
#include "devices/folderidentity.h"
#include "devices/folderkind.h"

#include <QString>

// What the window knows of one side's chosen folder beyond its path: the
// file system it lies on (learned by a probe when chosen, again after a
// replug), its identity, where its catalogue lives, and whether it was
// there at the last look.
struct SideFolder
{
    FolderKind kind;
    FolderIdentity identity;
    CatalogueHome home;
    bool connected = true;     // false: unplugged or unreachable at the last look
    bool tableCurrent = false; // the table shows this folder's catalogue, so a scan's changes can follow
    QString shownFilter;       // the search text the table was last filled with
    quint32 filledCounter = 0; // the catalogue file's change counter when the table was filled
    bool scanComplete = true;  // the last scan ran to its end (not cancelled)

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
