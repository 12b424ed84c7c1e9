/*
 * Removes songs and their lyric files from a folder, to the trash or for good. planRemoval only
 * looks, and notes for each song a refusal or a go-ahead; removeSongs walks that plan and repeats
 * the look through locate before it touches a file. deleteTrashRefused runs removeSongs again for
 * songs the trash turned down and merges the two outcomes by position. forgetRemovedSongs then
 * drops the catalogue rows and file records. Files are reached through an open handle of their
 * parent folder, so the look and the removal after it act on the same folder.
 */
#include "songs/songremoval.h"

#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "copy/copyengine.h"
#include "base/filenames.h"
#include "scan/filerecords.h"
#include "base/log.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"

#include <QFile>

#include <algorithm>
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
    // Removed doubles as "nothing speaks against it": locate changes it only to refuse, and
    // RemovalItem::refusal follows the same convention.
    RemovalResult result = RemovalResult::Removed;
    int error = 0;
};

// EXDEV stands for a path that would leave the folder, as openBeneath reports it. A missing parent
// folder (ENOENT, ENOTDIR) counts as a missing song, not as a failure.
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
    // "a/b/song" splits into the parent "a/b" and the last part "song"; a name without a slash
    // lies in the chosen folder itself.
    const int slash = file.lastIndexOf('/');
    at.last = slash < 0 ? file : file.mid(slash + 1);
    // The chosen folder's handle is duplicated because at.parent owns what it is given, and the
    // caller still needs folderFd for the next songs.
    const int fd = slash < 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                             : openBeneath(folderFd, file.left(slash), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        at.error = errno;
        at.result = reasonFor(at.error);
        return;
    }
    at.parent.reset(fd);
    // The link itself is examined, not its target; otherwise a link to a regular file would pass
    // as one and skip the check below that its target lies inside.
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
        // The order matters: a way out of the folder is told first. A link whose target is missing
        // (ENOENT) is "not a regular file" rather than "not found", because the link's own name is
        // still there.
        at.result = target.outside                                ? RemovalResult::LeadsOutside
                    : target.notRegular || target.error == ENOENT ? RemovalResult::NotRegularFile
                                                                  : RemovalResult::Failed;
        at.error = target.error;
        return;
    }
    at.result = RemovalResult::NotRegularFile;
    return;
}

// Gives the form in which lyric names are compared. Where the folder ignores case, "Song" and
// "song" must meet as one name, or a lyric file still in use would look unshared.
QString foldedName(const QByteArray &name, bool caseInsensitive)
{
    const QString text = catalogueNameFromBytes(name);
    return caseInsensitive ? text.toCaseFolded() : text;
}

// Moves or unlinks one entry of the folder held open as parentFd; on failure
// *error (and *trash, for the trash) say why.
bool removeEntry(int parentFd, const QByteArray &last, RemovalMode mode, int *error, TrashFailure *trash)
{
    // Both ways act on the entry name inside parentFd, so a link is taken itself and its target is
    // left alone.
    if (mode == RemovalMode::Trash) {
        const TrashMove move = moveToTrash(parentFd, last);
        *error = move.error;
        *trash = move.failure;
        return move.ok();
    }
    // Without AT_REMOVEDIR, unlinkat refuses a folder, should one have taken the name since the
    // look.
    if (::unlinkat(parentFd, last.constData(), 0) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

const char *resultName(RemovalResult result)
{
    switch (result) {
    case RemovalResult::Removed:
        return "removed";
    case RemovalResult::NotFound:
        return "not found";
    case RemovalResult::UnsafeName:
        return "unsafe name";
    case RemovalResult::CatalogueFile:
        return "catalogue file";
    case RemovalResult::LeadsOutside:
        return "leads outside the folder";
    case RemovalResult::NotRegularFile:
        return "not a regular file";
    case RemovalResult::TrashFailed:
        return "the trash refused it";
    case RemovalResult::NoTrash:
        return "no trash";
    case RemovalResult::Failed:
        return "failed";
    }
    // The switch has no default, so a compiler that checks enum switches can point out a result
    // without a text here. The empty text is for a value outside the list.
    return "";
}

RemovalResult trashRefusal(TrashFailure failure)
{
    // Keeps "there is no trash" apart from "the trash refused this file", so the two can be told
    // differently.
    return failure == TrashFailure::NoTrash ? RemovalResult::NoTrash : RemovalResult::TrashFailed;
}

// The sub-folders of removed songs that are empty now go, each from its
// parent's handle and climbing while the parent is empty too. rmdir takes
// nothing but an empty folder and never follows a link, so a folder that
// still holds anything (a cover, a hidden file) stays, as does the chosen
// folder itself, which is never named here.
QStringList removeEmptiedFolders(int folderFd, const QList<QByteArray> &files)
{
    QSet<QByteArray> folders;
    for (const QByteArray &file : files) {
        // Collects each folder above the file: "a/b/song" gives "a/b" and "a". The loop must end
        // before slash is 0, because a start position of -1 would make lastIndexOf search from the
        // end again.
        for (qsizetype slash = file.lastIndexOf('/'); slash > 0; slash = file.lastIndexOf('/', slash - 1))
            folders.insert(file.left(slash));
    }
    QList<QByteArray> deepestFirst(folders.begin(), folders.end());
    // A folder can only go once its sub-folders are gone, so names with more slashes come first:
    // "a/b/c", "a/b", "a". Equal depths are sorted by name, since the set has no order of its own.
    std::sort(deepestFirst.begin(), deepestFirst.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.count('/') != b.count('/') ? a.count('/') > b.count('/') : a < b;
    });
    QStringList removed;
    for (const QByteArray &folder : std::as_const(deepestFirst)) {
        const qsizetype slash = folder.lastIndexOf('/');
        const ScopedFd parent(slash < 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                                        : openBeneath(folderFd, folder.left(slash), O_RDONLY | O_DIRECTORY));
        // The parent may be gone or no longer reachable inside the folder; the sub-folder is then
        // left as it is.
        if (!parent.isValid())
            continue;
        // A failure here is no error to report: it is the usual answer for a folder that still
        // holds something.
        if (::unlinkat(parent.get(), folder.mid(slash + 1).constData(), AT_REMOVEDIR) == 0)
            removed << catalogueNameFromBytes(folder);
    }
    return removed;
}

} // namespace

RemovalPlan planRemoval(const QString &folder, const QList<SongToRemove> &songs, const RemovalOptions &options)
{
    RemovalPlan plan;
    plan.folder = folder;
    // Lyric names that belong to songs which stay. Two songs can lead to the same lyric name, and
    // the file must not go while one of them remains.
    QSet<QString> stayingLyrics;
    for (const QString &name : options.staying) {
        if (isSafeRelativeName(name))
            stayingLyrics.insert(foldedName(lyricNameFor(fileNameBytes(name)), options.caseInsensitive));
    }
    const ScopedFd folderFd(openFolderFd(QFile::encodeName(folder)));
    // errno is kept at once, before later calls overwrite it; each song refused for this reason
    // carries it.
    const int folderError = folderFd.isValid() ? 0 : errno;

    for (const SongToRemove &song : songs) {
        RemovalItem item;
        item.song = song;
        // The name checks come before any disk access, so a refused name is never looked up. Each
        // branch leaves its reason in refusal, and only the last one can end in a go-ahead.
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
                // A link counts as 0 bytes: only the link goes, and its target keeps its space.
                item.bytes = S_ISREG(at.info.st_mode) ? qint64(at.info.st_size) : 0;
                const QByteArray lyric = lyricNameFor(at.last);
                struct stat info
                {
                };
                // The lyric file is sought beside the song, through the same parent handle. When
                // there is none, item.lyric keeps its initial value.
                if (::fstatat(at.parent.get(), lyric.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    const int slash = item.file.lastIndexOf('/');
                    // Stored relative to the chosen folder, as the staying names are, so the two
                    // can be compared: for "a/song" the lyric name gets "a/" in front.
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
                // Only songs that can go are counted here, while refused ones are still appended
                // below. The plan therefore has one item per requested song, in the same order.
                ++plan.removable;
                plan.bytes += item.bytes;
            }
        }
        plan.items.append(item);
    }
    return plan;
}

RemovalOutcome removeSongs(const RemovalPlan &plan, RemovalMode mode, const RemovalProgress &progress)
{
    RemovalOutcome outcome;
    outcome.toTrash = mode == RemovalMode::Trash;
    const ScopedFd folderFd(openFolderFd(QFile::encodeName(plan.folder)));
    const int folderError = folderFd.isValid() ? 0 : errno;
    QList<QByteArray> removedFiles;
    int done = 0;
    for (const RemovalItem &item : plan.items) {
        // Asked before each removable song, with the number already dealt with: 0 for the first.
        // Refused songs neither ask nor advance the count, so it runs against plan.removable and
        // not against the number of items.
        if (item.refusal == RemovalResult::Removed && progress && !progress(done++, plan.removable, item.song.fileName)) {
            outcome.cancelled = true;
            // Each item handled so far left one entry in outcome.songs, refused ones included.
            // With 10 items and 4 entries, 6 were not reached.
            outcome.notReached = int(plan.items.size() - outcome.songs.size());
            logLine(LogLevel::Info) << "Removal cancelled;" << outcome.notReached << "songs left in" << plan.folder;
            break;
        }
        RemovedSong song;
        song.song = item.song;
        // A song the plan refused skips the block below and goes into the outcome with the plan's
        // reason.
        song.result = item.refusal;
        song.error = item.error;
        song.lyric = item.lyric;
        if (item.refusal == RemovalResult::Removed) {
            if (!folderFd.isValid()) {
                song.result = RemovalResult::Failed;
                song.error = folderError;
                // The plan's lyric verdict was copied above; left in place, it would report a
                // lyric file as removed although nothing was touched.
                song.lyric = LyricRemoval::None;
                outcome.songs.append(song);
                continue;
            }
            // Looked at again: what the plan saw may have been swapped since.
            Located at;
            locate(folderFd.get(), item.file, at);
            song.result = at.result;
            song.error = at.error;
            // removeEntry runs only if the fresh look still accepts the song, and it overwrites
            // song.error with the reason of its own failure.
            if (at.result == RemovalResult::Removed
                && !removeEntry(at.parent.get(), at.last, mode, &song.error, &song.trash)) {
                song.result = mode == RemovalMode::Trash ? trashRefusal(song.trash) : RemovalResult::Failed;
            }
            // The lyric file follows its song: when the song stays, so does the lyric file, and
            // the verdict is taken back to None.
            if (song.result != RemovalResult::Removed) {
                song.lyric = LyricRemoval::None;
            } else {
                ++outcome.removed;
                removedFiles << item.file;
                // Counted from the fresh look, since the file may have changed size after the plan
                // was made.
                outcome.bytes += S_ISREG(at.info.st_mode) ? qint64(at.info.st_size) : 0;
                // The verdicts Shared and NotRegularFile from the plan stand as they are, and
                // those files are not touched.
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
                    } else if (removeEntry(at.parent.get(), lyric, mode, &song.lyricError, &song.lyricTrash)) {
                        outcome.bytes += info.st_size;
                    } else {
                        // The song itself is gone and stays counted as removed; only its lyric
                        // file is reported as left behind.
                        song.lyric = LyricRemoval::Failed;
                    }
                }
            }
        }
        if (song.result == RemovalResult::Removed)
            logLine(LogLevel::Info) << (outcome.toTrash ? "Moved to trash" : "Deleted") << song.song.fileName << "in"
                                    << plan.folder;
        else if (song.result != RemovalResult::NotFound)
            logLine(LogLevel::Warn) << "Not removed" << song.song.fileName << "in" << plan.folder
                                    << refusalForLog(song).constData();
        outcome.songs.append(song);
    }
    // Folders are cleared only after a delete; a move to the trash leaves them. A cancel merely
    // ends the loop above, so folders emptied up to that point are still cleared.
    if (mode == RemovalMode::Delete && folderFd.isValid()) {
        outcome.foldersRemoved = removeEmptiedFolders(folderFd.get(), removedFiles);
        for (const QString &folder : std::as_const(outcome.foldersRemoved))
            logLine(LogLevel::Info) << "Removed the emptied folder" << folder << "in" << plan.folder;
    }
    return outcome;
}

RemovalOutcome deleteTrashRefused(const RemovalPlan &plan, const RemovalOutcome &trashed,
                                  const RemovalProgress &progress)
{
    RemovalPlan refused;
    refused.folder = plan.folder;
    QList<qsizetype> at;
    // removeSongs appends one result per plan item, in order, so the same index means the same
    // song in both lists. A cancelled run has fewer results than items, hence both bounds.
    for (qsizetype i = 0; i < trashed.songs.size() && i < plan.items.size(); ++i) {
        if (trashed.songs.at(i).trashRefused()) {
            refused.items << plan.items.at(i);
            at << i;
        }
    }
    RemovalOutcome merged = trashed;
    if (at.isEmpty())
        return merged;
    // The progress callback gets this as its total, so it has to count the retried songs only.
    refused.removable = int(refused.items.size());
    const RemovalOutcome deleted = removeSongs(refused, RemovalMode::Delete, progress);
    // Songs a Cancel left keep the trash's refusal: they are still in place.
    for (qsizetype k = 0; k < deleted.songs.size(); ++k)
        merged.songs[at.at(k)] = deleted.songs.at(k);
    // The retried songs had not been removed by the first run, so adding the two results counts
    // nothing twice. deletedForGood holds the part that did not go to the trash.
    merged.removed += deleted.removed;
    merged.deletedForGood += deleted.removed;
    merged.bytes += deleted.bytes;
    merged.foldersRemoved += deleted.foldersRemoved;
    merged.cancelled = merged.cancelled || deleted.cancelled;
    return merged;
}

// Joins the parts that are present with ": ", from general to exact: the result, the trash's
// failure, the errno name, the detail. A song that leads outside with EXDEV and has no detail
// gives just "leads outside the folder".
QByteArray refusalForLog(const RemovedSong &song)
{
    QByteArray text = resultName(song.result);
    if (song.trash != TrashFailure::None)
        text += QByteArrayLiteral(": ") + trashFailureName(song.trash);
    // An errno of 0 is no reason ("Success"): only a real one is told; EXDEV
    // is how a way out of the folder is found, said by the reason already.
    if (song.error != 0 && !(song.result == RemovalResult::LeadsOutside && song.error == EXDEV))
        text += QByteArrayLiteral(": ") + copyErrorName(song.error);
    if (!song.detail.isEmpty())
        text += QByteArrayLiteral(": ") + song.detail.toUtf8();
    return text;
}

// Returns the row ids that really left the catalogue. The catalogue comes first, and the records
// are touched only once its commit has succeeded, so a failed commit leaves both as they were.
// With no catalogue given, the records are still cleared and the list is empty.
QList<qint64> forgetRemovedSongs(sqlite3 *catalogue, FileRecords *records, const RemovalOutcome &outcome,
                                 QString *error)
{
    QList<qint64> dropped;
    // Pointers into outcome.songs, which stays unchanged for the whole call.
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
            // A song without a row id has no row to drop, but its record still goes below. An id
            // is noted only when the removal by id and file name took a row.
            if (song->song.rowid > 0 && writer.remove(song->song.rowid, song->song.fileName.toUtf8()) > 0)
                dropped << song->song.rowid;
            if (writer.failed())
                break;
        }
        // After a failed removal the commit is not tried at all; either way, the rows go together
        // or not at all.
        if (writer.failed() || !writer.commit()) {
            if (error)
                *error = writer.errorMessage();
            writer.rollback();
            // An empty list, not dropped: the rollback brought back the rows whose ids were
            // already noted there.
            return {};
        }
    }
    // The records are optional: if they are closed or cannot begin, they are skipped without an
    // error, and the catalogue's result stands.
    if (records && records->isOpen() && records->begin()) {
        for (const RemovedSong *song : std::as_const(going))
            records->remove(song->song.fileName.toUtf8());
        records->commit();
    }
    return dropped;
}
