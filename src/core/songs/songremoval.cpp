#include "songs/songremoval.h"

#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "copy/copyengine.h"
#include "base/filenames.h"
#include "scan/filerecords.h"
#include "base/log.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a song's name leads: its folder held open and its last part.
struct Located
{
    ScopedFd parent;
    QByteArray last;
    struct stat info
    {
    };
    RemovalResult result = RemovalResult::Removed;
    int error = 0;
};

RemovalResult reasonFor(int error)
{
    switch (error) {
    case EXDEV:
        return RemovalResult::LeadsOutside;
    case ENOENT:
    case ENOTDIR:
        return RemovalResult::NotFound;
    default:
        return RemovalResult::Failed;
    }
}

// Fills `at` (it holds a descriptor, so it is not returned by value).
void locate(int folderFd, const QByteArray &file, Located &at)
{
    const int slash = file.lastIndexOf('/');
    at.last = slash < 0 ? file : file.mid(slash + 1);
    const int fd = slash < 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                             : openBeneath(folderFd, file.left(slash), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        at.error = errno;
        at.result = reasonFor(at.error);
        return;
    }
    at.parent.reset(fd);
    if (::fstatat(fd, at.last.constData(), &at.info, AT_SYMLINK_NOFOLLOW) != 0) {
        at.error = errno;
        at.result = reasonFor(at.error);
        return;
    }
    if (S_ISREG(at.info.st_mode))
        return;
    if (S_ISLNK(at.info.st_mode)) {
        // A link is a song of the folder only while its target is a regular
        // file inside; removing it takes the link, never the target.
        const OpenedFile target = openRegularBeneath(folderFd, file);
        if (target.ok()) {
            ::close(target.fd);
            return;
        }
        at.result = target.outside                                ? RemovalResult::LeadsOutside
                    : target.notRegular || target.error == ENOENT ? RemovalResult::NotRegularFile
                                                                  : RemovalResult::Failed;
        at.error = target.error;
        return;
    }
    at.result = RemovalResult::NotRegularFile;
    return;
}

QString foldedName(const QByteArray &name, bool caseInsensitive)
{
    const QString text = catalogueNameFromBytes(name);
    return caseInsensitive ? text.toCaseFolded() : text;
}

bool isDirectory(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString madeDirectory(const QString &path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isDirectory(path) ? path : QString();
}

// The trash QFile::moveToTrash will use for a file, made where missing, as
// the desktop's rules have it: the home trash for files on the home's file
// system, else one at the top of the file's own. Empty when none can be had:
// QFile then moves the file into the working directory instead.
QString trashFor(const QString &path)
{
    const QStorageInfo source(path);
    if (source != QStorageInfo(QDir::home())) {
        const QString top = source.rootPath();
        const QString uid = QString::number(::getuid());
        struct stat info
        {
        };
        const QByteArray shared = QFile::encodeName(top + QStringLiteral("/.Trash"));
        if (::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
            const QString own = madeDirectory(top + QStringLiteral("/.Trash/") + uid);
            if (!own.isEmpty())
                return own;
        }
        const QString own = madeDirectory(top + QStringLiteral("/.Trash-") + uid);
        if (!own.isEmpty())
            return own;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return QString();
    return madeDirectory(data + QStringLiteral("/Trash"));
}

// Renames the entry into the desktop's trash. QFile takes a path as text:
// a name whose bytes do not survive that is refused, not guessed at.
bool moveToTrash(int parentFd, const QByteArray &last, int *error, QString *detail)
{
    const QByteArray folder = pathOfFd(parentFd);
    if (folder.isEmpty()) {
        *error = EBADF;
        return false;
    }
    const QByteArray path = folder + '/' + last;
    const QString name = QFile::decodeName(path);
    if (QFile::encodeName(name) != path) {
        *error = EILSEQ;
        return false;
    }
    if (trashFor(name).isEmpty()) {
        *error = NoTrashError;
        return false;
    }
    QFile file(name);
    if (!file.moveToTrash()) {
        *detail = file.errorString();
        return false;
    }
    return true;
}

bool removeEntry(int parentFd, const QByteArray &last, RemovalMode mode, int *error, QString *detail)
{
    if (mode == RemovalMode::Trash)
        return moveToTrash(parentFd, last, error, detail);
    if (::unlinkat(parentFd, last.constData(), 0) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

} // namespace

RemovalPlan planRemoval(const QString &folder, const QList<SongToRemove> &songs, const RemovalOptions &options)
{
    RemovalPlan plan;
    plan.folder = folder;
    QSet<QString> stayingLyrics;
    for (const QString &name : options.staying) {
        if (isSafeRelativeName(name))
            stayingLyrics.insert(foldedName(lyricNameFor(fileNameBytes(name)), options.caseInsensitive));
    }
    const ScopedFd folderFd(openFolderFd(QFile::encodeName(folder)));
    const int folderError = folderFd.isValid() ? 0 : errno;

    for (const SongToRemove &song : songs) {
        RemovalItem item;
        item.song = song;
        if (!isSafeRelativeName(song.fileName)) {
            item.refusal = RemovalResult::UnsafeName;
        } else if (isCatalogueFileName(song.fileName, options.caseInsensitive)) {
            item.refusal = RemovalResult::CatalogueFile;
        } else if (!folderFd.isValid()) {
            item.refusal = RemovalResult::Failed;
            item.error = folderError;
        } else {
            item.file = fileNameBytes(song.fileName);
            Located at;
            locate(folderFd.get(), item.file, at);
            item.refusal = at.result;
            item.error = at.error;
            if (at.result == RemovalResult::Removed) {
                item.bytes = S_ISREG(at.info.st_mode) ? qint64(at.info.st_size) : 0;
                const QByteArray lyric = lyricNameFor(at.last);
                struct stat info
                {
                };
                if (::fstatat(at.parent.get(), lyric.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    const int slash = item.file.lastIndexOf('/');
                    item.lyricFile = slash < 0 ? lyric : item.file.left(slash + 1) + lyric;
                    if (!S_ISREG(info.st_mode)) {
                        item.lyric = LyricRemoval::NotRegularFile;
                    } else if (stayingLyrics.contains(foldedName(item.lyricFile, options.caseInsensitive))) {
                        item.lyric = LyricRemoval::Shared;
                    } else {
                        item.lyric = LyricRemoval::Removed;
                        item.bytes += info.st_size;
                    }
                }
                ++plan.removable;
                plan.bytes += item.bytes;
            }
        }
        plan.items.append(item);
    }
    return plan;
}

RemovalOutcome removeSongs(const RemovalPlan &plan, RemovalMode mode)
{
    RemovalOutcome outcome;
    outcome.toTrash = mode == RemovalMode::Trash;
    const ScopedFd folderFd(openFolderFd(QFile::encodeName(plan.folder)));
    const int folderError = folderFd.isValid() ? 0 : errno;
    for (const RemovalItem &item : plan.items) {
        RemovedSong song;
        song.song = item.song;
        song.result = item.refusal;
        song.error = item.error;
        song.lyric = item.lyric;
        if (item.refusal == RemovalResult::Removed) {
            if (!folderFd.isValid()) {
                song.result = RemovalResult::Failed;
                song.error = folderError;
                song.lyric = LyricRemoval::None;
                outcome.songs.append(song);
                continue;
            }
            // Looked at again: what the plan saw may have been swapped since.
            Located at;
            locate(folderFd.get(), item.file, at);
            song.result = at.result;
            song.error = at.error;
            if (at.result == RemovalResult::Removed
                && !removeEntry(at.parent.get(), at.last, mode, &song.error, &song.detail)) {
                song.result = song.error == NoTrashError   ? RemovalResult::NoTrash
                              : mode == RemovalMode::Trash ? RemovalResult::TrashFailed
                                                           : RemovalResult::Failed;
            }
            if (song.result != RemovalResult::Removed) {
                song.lyric = LyricRemoval::None;
            } else {
                ++outcome.removed;
                outcome.bytes += S_ISREG(at.info.st_mode) ? qint64(at.info.st_size) : 0;
                if (item.lyric == LyricRemoval::Removed) {
                    const QByteArray lyric = lyricNameFor(at.last);
                    struct stat info
                    {
                    };
                    if (::fstatat(at.parent.get(), lyric.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                        song.lyric = LyricRemoval::None; // gone with an earlier song of the
                                                         // same name
                    } else if (!S_ISREG(info.st_mode)) {
                        song.lyric = LyricRemoval::NotRegularFile;
                    } else if (removeEntry(at.parent.get(), lyric, mode, &song.lyricError, &song.lyricDetail)) {
                        outcome.bytes += info.st_size;
                    } else {
                        song.lyric = LyricRemoval::Failed;
                    }
                }
            }
        }
        if (song.result == RemovalResult::Removed)
            logLine(LogLevel::Info) << (outcome.toTrash ? "Moved to trash" : "Deleted") << song.song.fileName << "in"
                                    << plan.folder;
        else if (song.result != RemovalResult::NotFound)
            logLine(LogLevel::Warn) << "Not removed" << song.song.fileName << "in" << plan.folder << int(song.result)
                                    << copyErrorName(song.error) << song.detail;
        outcome.songs.append(song);
    }
    return outcome;
}

QList<qint64> forgetRemovedSongs(sqlite3 *catalogue, FileRecords *records, const RemovalOutcome &outcome,
                                 QString *error)
{
    QList<qint64> dropped;
    QList<const RemovedSong *> going;
    for (const RemovedSong &song : outcome.songs) {
        if (song.rowGoes())
            going << &song;
    }
    if (going.isEmpty())
        return dropped;
    if (catalogue) {
        CatalogueWriter writer(catalogue);
        if (!writer.beginImmediate()) {
            if (error)
                *error = writer.errorMessage();
            return dropped;
        }
        for (const RemovedSong *song : std::as_const(going)) {
            if (song->song.rowid > 0 && writer.remove(song->song.rowid, song->song.fileName.toUtf8()) > 0)
                dropped << song->song.rowid;
            if (writer.failed())
                break;
        }
        if (writer.failed() || !writer.commit()) {
            if (error)
                *error = writer.errorMessage();
            writer.rollback();
            return {};
        }
    }
    if (records && records->isOpen() && records->begin()) {
        for (const RemovedSong *song : std::as_const(going))
            records->remove(song->song.fileName.toUtf8());
        records->commit();
    }
    return dropped;
}
