#include "songs/trash.h"

#include "base/fdio.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for any trash; past it something odd is going on and it is said.
constexpr int maxAttempts = 1000;
// An extension longer than this is part of the name, not kept on its own.
constexpr int maxExtensionBytes = 16;

// The trash folder and its two halves, held open.
struct OpenTrash
{
    ScopedFd files;
    ScopedFd info;
    QByteArray folder;
};

// A folder below `at`, made when missing, opened without following a link.
int openOrMakeFolder(int at, const QByteArray &name)
{
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A per-user trash folder must be a real folder of this user, not a link
// (O_NOFOLLOW saw to that) and not someone else's.
int openOwnTrash(int at, const QByteArray &name)
{
    ScopedFd fd(openOrMakeFolder(at, name));
    struct stat info
    {
    };
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid())
        return -1;
    return ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
}

QByteArray dataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return xdg;
    return QFile::encodeName(QDir::homePath()) + "/.local/share";
}

// The device of a path, or of its nearest folder that exists.
bool deviceOf(QByteArray path, dev_t *device)
{
    struct stat info
    {
    };
    while (!path.isEmpty()) {
        if (::stat(path.constData(), &info) == 0) {
            *device = info.st_dev;
            return true;
        }
        path.truncate(path.lastIndexOf('/'));
    }
    if (::stat("/", &info) != 0)
        return false;
    *device = info.st_dev;
    return true;
}

// The top of the file system the folder held as `fd` lies on, found by
// climbing ".." from the handle until the device changes or the root is met.
int topOfFileSystem(int fd, dev_t device)
{
    ScopedFd current(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    struct stat here
    {
    };
    if (!current.isValid() || ::fstat(current.get(), &here) != 0)
        return -1;
    for (;;) {
        ScopedFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above
        {
        };
        if (!up.isValid() || ::fstat(up.get(), &above) != 0)
            return -1;
        if (above.st_dev != device || (above.st_ino == here.st_ino && above.st_dev == here.st_dev))
            return ::fcntl(current.get(), F_DUPFD_CLOEXEC, 0);
        current.reset(::fcntl(up.get(), F_DUPFD_CLOEXEC, 0));
        here = above;
    }
}

// The trash folder for entries of a folder on `device`: the home trash when
// it lies on that file system, else $top/.Trash/$uid (only under a real,
// sticky .Trash) or $top/.Trash-$uid. -1 when there is none.
int trashFolderFor(int parentFd, dev_t device)
{
    const QByteArray home = dataHome();
    dev_t homeDevice = 0;
    if (deviceOf(home + "/Trash", &homeDevice) && homeDevice == device) {
        if (!QDir().mkpath(QFile::decodeName(home)))
            return -1;
        const ScopedFd data(openFolderFd(home));
        return data.isValid() ? openOwnTrash(data.get(), "Trash") : -1;
    }
    const ScopedFd top(topOfFileSystem(parentFd, device));
    if (!top.isValid())
        return -1;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    const ScopedFd shared(::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info
    {
    };
    if (shared.isValid() && ::fstat(shared.get(), &info) == 0 && (info.st_mode & S_ISVTX)) {
        const int own = openOwnTrash(shared.get(), uid);
        if (own >= 0)
            return own;
    }
    return openOwnTrash(top.get(), ".Trash-" + uid);
}

bool openTrash(int parentFd, dev_t device, OpenTrash *trash, TrashMove *move)
{
    const ScopedFd folder(trashFolderFor(parentFd, device));
    if (!folder.isValid()) {
        move->failure = TrashFailure::NoTrash;
        move->error = errno;
        return false;
    }
    trash->folder = pathOfFd(folder.get());
    move->trashFolder = trash->folder;
    trash->files.reset(openOrMakeFolder(folder.get(), "files"));
    if (!trash->files.isValid()) {
        move->failure = TrashFailure::FilesFolder;
        move->error = errno;
        return false;
    }
    trash->info.reset(openOrMakeFolder(folder.get(), "info"));
    if (!trash->info.isValid()) {
        move->failure = TrashFailure::InfoFolder;
        move->error = errno;
        return false;
    }
    struct stat files
    {
    };
    if (::fstat(trash->files.get(), &files) != 0 || files.st_dev != device) {
        move->failure = TrashFailure::OtherFileSystem;
        move->error = EXDEV;
        return false;
    }
    return true;
}

QByteArray trashInfo(const QByteArray &originalPath)
{
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

bool isUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// At most `bytes` of `text`, never ending inside a UTF-8 sequence.
QByteArray cutAtCharacter(const QByteArray &text, qsizetype bytes)
{
    if (text.size() <= bytes)
        return text;
    qsizetype end = qMax<qsizetype>(bytes, 0);
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

} // namespace

QByteArray trashNameFor(const QByteArray &name, int attempt)
{
    const qsizetype dot = name.lastIndexOf('.');
    const bool hasExtension = dot > 0 && name.size() - dot <= maxExtensionBytes;
    const QByteArray extension = hasExtension ? name.mid(dot) : QByteArray();
    const QByteArray stem = hasExtension ? name.left(dot) : name;
    const QByteArray counter = attempt > 1 ? " (" + QByteArray::number(attempt) + ')' : QByteArray();
    return cutAtCharacter(stem, maxTrashNameBytes - counter.size() - extension.size()) + counter + extension;
}

TrashMove moveToTrash(int parentFd, const QByteArray &name)
{
    TrashMove move;
    const QByteArray folder = pathOfFd(parentFd);
    struct stat parent
    {
    };
    if (folder.isEmpty() || ::fstat(parentFd, &parent) != 0) {
        move.failure = TrashFailure::NotMoved;
        move.error = folder.isEmpty() ? EBADF : errno;
        return move;
    }
    // Desktops read the record's path as UTF-8 text: another name would
    // come back under a different one.
    const QByteArray original = (folder == "/" ? QByteArray() : folder) + '/' + name;
    if (!isUtf8(original)) {
        move.failure = TrashFailure::Unencodable;
        move.error = EILSEQ;
        return move;
    }
    OpenTrash trash;
    if (!openTrash(parentFd, parent.st_dev, &trash, &move))
        return move;

    const QByteArray record = trashInfo(original);
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const QByteArray trashName = trashNameFor(name, attempt);
        const QByteArray infoName = trashName + ".trashinfo";
        if (existsAt(trash.files.get(), trashName))
            continue;
        // The record comes first and claims the name: whoever else writes
        // to this trash finds it taken.
        ScopedFd info(::openat(trash.info.get(), infoName.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.isValid()) {
            if (errno == EEXIST)
                continue;
            move.failure = TrashFailure::InfoFolder;
            move.error = errno;
            return move;
        }
        if (!writeAll(info.get(), record) || !info.close()) {
            move.failure = TrashFailure::InfoFolder;
            move.error = errno;
            ::unlinkat(trash.info.get(), infoName.constData(), 0);
            return move;
        }
        int moved = ::renameat2(parentFd, name.constData(), trash.files.get(), trashName.constData(), RENAME_NOREPLACE);
        // A file system without RENAME_NOREPLACE: the name was free a moment
        // ago and its record holds it.
        if (moved != 0 && errno == EINVAL)
            moved = ::renameat(parentFd, name.constData(), trash.files.get(), trashName.constData());
        if (moved == 0) {
            move.name = trashName;
            return move;
        }
        const int error = errno;
        ::unlinkat(trash.info.get(), infoName.constData(), 0);
        if (error == EEXIST)
            continue;
        move.failure = error == EXDEV ? TrashFailure::OtherFileSystem : TrashFailure::NotMoved;
        move.error = error;
        return move;
    }
    move.failure = TrashFailure::NoFreeName;
    move.error = EEXIST;
    return move;
}

const char *trashFailureName(TrashFailure failure)
{
    switch (failure) {
    case TrashFailure::None:
        return "moved";
    case TrashFailure::NoTrash:
        return "no trash on its file system";
    case TrashFailure::FilesFolder:
        return "trash files folder unusable";
    case TrashFailure::InfoFolder:
        return "trash info folder unusable";
    case TrashFailure::OtherFileSystem:
        return "trash on another file system";
    case TrashFailure::NoFreeName:
        return "no free name in the trash";
    case TrashFailure::Unencodable:
        return "name the trash cannot record";
    case TrashFailure::NotMoved:
        return "rename into the trash failed";
    }
    return "";
}
