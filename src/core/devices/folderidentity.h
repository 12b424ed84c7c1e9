#pragma once

#include "devices/folderkind.h"

#include <QString>

// Which folder a path leads to, in a way that survives unplugging: the file
// system (its UUID or volume serial; else its label and size; a phone's
// serial; else its mount point and type) plus the path inside the mount.
// Device and inode numbers change on every replug, so they are not used.
struct FolderIdentity
{
    QString volume;      // "uuid:1234-ABCD", "mtp:SERIAL", "label:MUSIC;size:31914983424", "mount:/media/u/X;fuse.fusefat"
    QString pathInMount; // "Music/Pop"; empty at the file system's root
    QString name;        // the device's name for people (label, phone model); may be empty

    bool isValid() const { return !volume.isEmpty(); }
    // A stable text safe as a file name, for what the application keeps
    // about the folder in the user's data folder.
    QString key() const;
    bool operator==(const FolderIdentity &o) const { return volume == o.volume && pathInMount == o.pathInMount; }
    bool operator!=(const FolderIdentity &o) const { return !(*this == o); }
};

// The identity of `folder`, whose kind was learned already. Invalid when
// the folder cannot be reached.
FolderIdentity identifyFolder(const QString &folder, const FolderKind &kind);
