#include "devices/folderpresence.h"

#include "devices/folderkind.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The mount point the folder had when it was chosen: the path less the part
// inside the file system. Empty when the path does not end with that part
// (a bind mount of a sub-folder, a path through links).
QString recordedMountPoint(const QString &realFolder, const QString &pathInMount)
{
    if (pathInMount.isEmpty())
        return realFolder;
    const QString tail = QLatin1Char('/') + pathInMount;
    if (!realFolder.endsWith(tail))
        return QString();
    const QString point = realFolder.chopped(int(tail.size()));
    return point.isEmpty() ? QStringLiteral("/") : point;
}

} // namespace

PresenceCheck checkFolderPresence(const QString &folder, const FolderIdentity &recorded)
{
    PresenceCheck check;
    const QByteArray path = QFile::encodeName(folder);
    const FolderKind kind = learnFolderKind(folder, false);
    // A device that went away can still answer stat() from the cache; a read
    // of the folder itself reaches it (EIO, ENOTCONN once its driver is gone).
    // On a phone that read lists the whole folder: its file system's
    // statistics, never cached, reach it for one request.
    ScopedFd dir(kind.phone ? openFolderAnchor(path) : openFolderFd(path));
    if (!dir.isValid()) {
        check.error = errno;
        return check;
    }
    char entries[4096];
    struct statfs space;
    if ((kind.phone ? ::fstatfs(dir.get(), &space) : ::syscall(SYS_getdents64, dir.get(), entries, sizeof entries)) < 0) {
        check.error = errno;
        return check;
    }
    dir.reset();

    check.found = identifyFolder(folder, kind);
    if (!check.found.isValid())
        return check;
    if (check.found == recorded) {
        check.presence = FolderPresence::Present;
        return check;
    }

    // Another file system, or another place: is it mounted at (or inside)
    // where the chosen one was, or is the path now on the file system the
    // device was mounted onto?
    check.presence = FolderPresence::Replaced;
    if (!recorded.isValid() || check.found.volume == recorded.volume || !kind.mount.valid)
        return check;
    char resolved[PATH_MAX];
    const QString real = ::realpath(path.constData(), resolved) ? QFile::decodeName(resolved) : folder;
    const QString wasMountedAt = recordedMountPoint(real, recorded.pathInMount);
    const QString mountedAt = kind.mount.mountPoint;
    if (!wasMountedAt.isEmpty()) {
        if (mountedAt.size() < wasMountedAt.size())
            check.presence = FolderPresence::Disconnected;
    } else if (mountedAt != real && check.found.pathInMount != recorded.pathInMount) {
        check.presence = FolderPresence::Disconnected;
    }
    return check;
}
