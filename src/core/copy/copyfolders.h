#pragma once

#include "base/scopedfd.h"
#include "copy/copytypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

// The folders of one copy, held open by descriptor from planning to the end,
// and the sub-folders inside them, reached only beneath them.

// A relative name split at its last "/": the folder part ("" for none) and
// the file's own name.
struct SplitName
{
    QByteArray folder;
    QByteArray file;
};
SplitName splitName(const QByteArray &relative);

// Whether an error of a create, link, rename or mkdir with a new name means
// the file system refused that name (vfat EINVAL, fusefat EPERM, exfat-fuse
// ENOENT, a name too long).
bool isRefusedName(int error);

// A folder held open and the sub-folders reached beneath it: a link that
// leads out of it is refused, never followed.
class FolderTree
{
public:
    void reset(int rootFd); // takes the descriptor
    int root() const { return m_root.get(); }
    // The folder at `relative` ("" the root), or -1 with *error set (errno;
    // LeadsOutside when the way leads out).
    int open(const QByteArray &relative, int *error);
    // The same, creating the missing folders part by part (never the root);
    // *error is NameNotAllowed when a part's name is refused.
    int make(const QByteArray &relative, int *error);
    // Folders make() created, parents first.
    const QList<QByteArray> &created() const { return m_created; }

private:
    ScopedFd m_root;
    QHash<QByteArray, std::shared_ptr<ScopedFd>> m_open;
    QList<QByteArray> m_created;
};

struct CopyFolders
{
    QString sourcePath, targetPath;
    FolderTree source, target;
    bool toDevice = true;

    // Which folder's path no longer leads to the directory held open.
    CopyPlan::Side lost() const;
    // Logs that the copy stops because that folder went away.
    void logLost(CopyPlan::Side side) const;
};

// Opens both folders of a request and checks them against the ids seen when
// they were chosen; *lost names the one that is gone or replaced.
std::shared_ptr<CopyFolders> openCopyFolders(const CopyRequest &request, CopyPlan::Side *lost);
