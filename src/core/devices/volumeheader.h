#pragma once

#include <QString>

#include <sys/types.h>

// What the first sectors of a file system say about it: its format, its
// serial or UUID and its label. Read from a block device or an image file
// when the mount names one (a FUSE mount of FAT or exFAT shows only
// "fuseblk", and a container may have no /dev/disk/by-uuid).
enum class VolumeFormat { Unknown, Fat12, Fat16, Fat32, ExFat, Ntfs, Ext };

struct VolumeHeader
{
    VolumeFormat format = VolumeFormat::Unknown;
    // As /dev/disk/by-uuid names it: "ABCD-1234" (FAT, exFAT), sixteen hex
    // digits (NTFS), a lower-case UUID (ext2/3/4). Empty when there is none.
    QString uuid;
    QString label;
    qint64 size = -1; // bytes

    bool isFat() const
    {
        return format == VolumeFormat::Fat12 || format == VolumeFormat::Fat16 || format == VolumeFormat::Fat32;
    }
    // FAT, exFAT, NTFS: names follow Windows rules.
    bool isWindowsFormat() const { return isFat() || format == VolumeFormat::ExFat || format == VolumeFormat::Ntfs; }
};

// Reads the header of the file system on an open block device or image.
VolumeHeader readVolumeHeader(int fd);

// Reads the header at `source` when it is a block device or a regular file
// that can be read; Unknown otherwise. Never opens anything else (a FIFO, a
// terminal) and never blocks on it.
VolumeHeader readVolumeHeader(const QString &source);

// The name of the link in `linkDir` (such as /dev/disk/by-uuid or
// /dev/disk/by-label) that leads to the block device major:minor, with
// udev's "\x20" escapes undone; empty when there is none.
QString deviceLinkName(const QString &linkDir, dev_t device);
