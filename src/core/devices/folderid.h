#pragma once

#include <QString>
#include <QtGlobal>

// Which directory a folder path led to: device and inode numbers. Good for
// "is it still the same directory" while a device stays plugged in; a
// replug gives new numbers (FolderIdentity survives that).
struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FolderId &o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode;
    }
    bool operator!=(const FolderId &o) const { return !(*this == o); }
};

// The directory the path leads to now; invalid when it is not a directory.
FolderId folderIdOf(const QString &folder);
// The directory held open as `fd`; invalid when it is not one.
FolderId folderIdOfFd(int fd);
