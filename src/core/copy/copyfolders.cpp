/*
 * Holds the two folders of a copy open by descriptor and reaches sub-folders through those
 * descriptors, so work already under way does not depend on the paths. openCopyFolders() comes
 * first, since it fills both trees; open() and make() then hand out descriptors that the tree
 * caches and keeps owning. lost() compares each path with its held root again, which shows a
 * folder that was unmounted or replaced meanwhile.
 */
#include "copy/copyfolders.h"

#include "base/log.h"
#include "base/safeopen.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SplitName splitName(const QByteArray &relative)
{
    const int slash = relative.lastIndexOf('/');
    // "a/b/c.ogg" gives "a/b" and "c.ogg"; "c.ogg" alone gives an empty folder, which FolderTree
    // takes as its root.
    if (slash < 0)
        return {QByteArray(), relative};
    return {relative.left(slash), relative.mid(slash + 1)};
}

bool isRefusedName(int error)
{
    return error == EINVAL || error == EPERM || error == ENOENT || error == ENAMETOOLONG || error == EILSEQ;
}

namespace {

// Whether the path still leads to the directory held open.
bool stillThere(const QString &path, int fd)
{
    const FolderId held = folderIdOfFd(fd);
    // A descriptor whose id cannot be read counts as gone, whatever the path gives.
    return held.valid && held == folderIdOf(path);
}

int openError(int error)
{
    return error == EXDEV ? int(LeadsOutside) : error;
}

} // namespace

void FolderTree::reset(int rootFd)
{
    // The cached descriptors belong to the old root and must not answer for the new one.
    m_open.clear();
    m_created.clear();
    m_root.reset(rootFd);
}

int FolderTree::open(const QByteArray &relative, int *error)
{
    if (relative.isEmpty())
        return m_root.get();
    // Callers borrow the descriptor: closing it would break later lookups of the same folder.
    if (const auto it = m_open.constFind(relative); it != m_open.constEnd())
        return it.value()->get();
    const int fd = openBeneath(m_root.get(), relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *error = openError(errno);
        return -1;
    }
    m_open.insert(relative, std::make_shared<ScopedFd>(fd));
    return fd;
}

int FolderTree::make(const QByteArray &relative, int *error)
{
    // Why the first open fails does not matter here: if the folder cannot be made either, mkdirat
    // or the last open reports the reason.
    int ignored = 0;
    if (const int fd = open(relative, &ignored); fd >= 0 || relative.isEmpty())
        return fd;
    const SplitName parts = splitName(relative);
    const int parent = make(parts.folder, error);
    if (parent < 0)
        return -1;
    if (::mkdirat(parent, parts.file.constData(), 0755) == 0) {
        // Only folders made here are listed, not those that gave EEXIST; the recursion has already
        // added any new parent.
        m_created << relative;
    } else if (errno != EEXIST) {
        *error = isRefusedName(errno) ? int(NameNotAllowed) : errno;
        return -1;
    }
    return open(relative, error);
}

CopyPlan::Side CopyFolders::lost() const
{
    // When both are gone, the source is named.
    if (!stillThere(sourcePath, source.root()))
        return CopyPlan::Source;
    if (!stillThere(targetPath, target.root()))
        return CopyPlan::Target;
    return CopyPlan::None;
}

void CopyFolders::logLost(CopyPlan::Side side) const
{
    logLine(LogLevel::Warn) << "Folder no longer available, copy stopped"
                            << (side == CopyPlan::Source ? sourcePath : targetPath);
}

std::shared_ptr<CopyFolders> openCopyFolders(const CopyRequest &request, CopyPlan::Side *lost)
{
    auto folders = std::make_shared<CopyFolders>();
    folders->sourcePath = request.sourceFolder;
    folders->targetPath = request.targetFolder;
    folders->toDevice = request.toDevice;
    folders->source.reset(openFolderFd(QFile::encodeName(request.sourceFolder)));
    folders->target.reset(openFolderFd(QFile::encodeName(request.targetFolder)));
    const auto matches = [](int fd, const FolderId &chosen) {
        // Without a valid id from the choosing, any folder that opens is accepted.
        return fd >= 0 && (!chosen.valid || folderIdOfFd(fd) == chosen);
    };
    // The descriptors are checked against the ids seen when the folders were
    // chosen; the paths against the descriptors before every file.
    if (!matches(folders->source.root(), request.sourceId))
        *lost = CopyPlan::Source;
    else if (!matches(folders->target.root(), request.targetId))
        *lost = CopyPlan::Target;
    else
        *lost = folders->lost();
    // Returned even when *lost names a side, so the caller must check that first.
    return folders;
}
