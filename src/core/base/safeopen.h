#pragma once

#include <QByteArray>
#include <sys/stat.h>
#include <sys/types.h>

// Opening files inside a chosen folder without ever leaving it. Everything
// read or written for a folder goes through here: a symbolic link is
// followed only while it stays inside the folder, and ".." never climbs out.

// Opens `relative` (the exact bytes of a name, parts joined by "/") beneath
// the folder held open as dirFd, with openat(2)'s flags and mode (O_CLOEXEC
// and O_NOCTTY are always added). Returns the descriptor, or -1 with errno
// set; errno is EXDEV when the name, or a link on its way, leads out of the
// folder, and for any name isSafeRelativePath refuses (a ".." part even
// where it would stay inside).
int openBeneath(int dirFd, const QByteArray &relative, int flags, mode_t mode = 0);

// A regular file opened for reading beneath a folder. The open never blocks
// (a FIFO or device swapped in after a listing is refused, not waited for)
// and the descriptor is blocking again once it is known to be a regular file.
struct OpenedFile
{
    int fd = -1;       // owned by the caller; -1 on failure
    int error = 0;     // errno of the failure
    bool outside = false;    // the name, or a link on its way, leads out of the folder
    bool notRegular = false; // a directory, FIFO, device or socket
    struct stat info {};     // of the opened file
    bool ok() const { return fd >= 0; }
};
OpenedFile openRegularBeneath(int dirFd, const QByteArray &relative);

// Opens a folder by path for use as dirFd (O_DIRECTORY, read-only); -1 with
// errno on failure.
int openFolderFd(const QByteArray &path);
// The same for a folder used only as the anchor of *at() calls (opening,
// creating, stat'ing and removing the files in it), never listed or synced:
// opened with O_PATH, which opens nothing on the device itself. On a phone
// over MTP, a real opening lists the whole folder.
int openFolderAnchor(const QByteArray &path);

// The path an open descriptor leads to now, as the kernel tells it (links
// resolved); empty when it cannot be read.
QByteArray pathOfFd(int fd);
