/*
 * Reduces a path or an open descriptor to a device and inode pair through one shared conversion.
 */
#include "devices/folderid.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FolderId idOf(const struct stat &st)
{
    FolderId id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    // A regular file still gets its numbers, so test valid, not equality with FolderId().
    id.valid = S_ISDIR(st.st_mode);
    return id;
}

} // namespace

FolderId folderIdOf(const QString &folder)
{
    struct stat st;
    // stat follows symbolic links, so a link yields its target directory's numbers.
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return FolderId();
    return idOf(st);
}

FolderId folderIdOfFd(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? idOf(st) : FolderId();
}
