#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of /proc/self/mountinfo: the mount a folder lies on.
struct MountEntry
{
    QString mountPoint; // where it is mounted (octal escapes undone)
    QString root;       // the path inside the file system that is mounted there
    QString fsType;     // "vfat", "exfat", "fuseblk", "fuse.fusefat", "fuse.gvfsd-fuse", "ext4", ...
    QString source;     // "/dev/sdb1", "fusefat", "gvfsd-fuse", an image file, ...
    QString options;    // mount options, then the super options, joined by ","
    quint32 major = 0;
    quint32 minor = 0;
    bool valid = false;
};

// Every entry of a mountinfo text, in its order.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// The mount holding `folder` (links resolved): the entry with the longest
// mount point that contains it, the last such entry when mounts are stacked.
// Invalid when /proc/self/mountinfo cannot be read.
MountEntry mountFor(const QString &folder);

// How names are checked on a file system.
enum class NameRules {
    Posix,   // any bytes but "/" and NUL, at most 255 bytes
    Windows, // FAT, exFAT, NTFS with windows_names, phones: no " * : < > ? \ | or
             // control characters, no trailing dot or space, no DOS device
             // names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any suffix), at
             // most 255 UTF-16 units
};

// What a folder's file system allows, learned from its mount and from a
// probe on temporary files of our own (created, tried, removed). The copy
// engine and the scan ask this; they never guess from a song's failure.
struct FolderKind
{
    MountEntry mount;
    NameRules names = NameRules::Posix;
    bool caseInsensitive = false; // "Case.mp3" and "case.mp3" name one file
    bool phone = false;           // an MTP mount (gvfs, jmtpfs, simple-mtpfs, aft-mtp-mount, kio-fuse)
    QString phoneModel;           // maker and model from "mtp:host=", for people
    QString phoneSerial;          // the serial from "mtp:host=", empty when unknown
    QString label;                // the file system's label where known, for people

    // Probe results. All false when the folder takes no new file.
    bool probed = false;
    bool canCreate = false;        // a new file can be created and written from start to end
    bool canWriteInPlace = false;  // writes at an offset and truncation work: SQLite can keep a file here
    bool canLink = false;          // hard links (never replace their target)
    bool canRenameNoReplace = false; // renameat2(RENAME_NOREPLACE)
    bool canRename = false;        // plain rename within the folder
    bool canSetTimes = false;      // utimensat works
    QString probeError;            // why no file could be created (read-only, no permission), for people
    int probeErrno = 0;            // errno behind probeError, 0 when a file could be created

    qint64 maxFileSize = -1;       // the largest file the file system holds (FAT32: 4 GiB - 1); -1 when unlimited or unknown
    qint64 timeResolutionNs = 1;   // modification time steps: 2 s on FAT, 1 s on MTP and exFAT/NTFS through some drivers

    // Whether the folder can receive songs at all.
    bool writable() const { return canCreate; }
};

// Learns the kind of `folder`: its mount, and, with `probe`, what a
// temporary file of ours can do there. Never leaves a file behind.
FolderKind learnFolderKind(const QString &folder, bool probe = true);

// What the mount's type and the folder's path alone tell (name rules, case,
// phones and their maker, model and serial, FAT's limits), touching nothing.
// `folderPath` is absolute with links resolved.
FolderKind kindFromMount(const MountEntry &mount, const QString &folderPath);

// Free bytes on the file system that holds the folder; -1 when unknown
// (some FUSE file systems answer 0 blocks in total).
qint64 freeBytes(const QString &folder);
