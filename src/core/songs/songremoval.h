#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "songs/trash.h"

struct sqlite3;
class FileRecords;

// Takes songs out of a chosen folder, each with its side-car lyric file: to
// the desktop's trash (the computer's folder) or deleted for good (a device,
// which has no trash). A song is removed only when its catalogue name is a
// safe name inside the folder and leads to a regular file there (or is a
// link to one that stays inside: the link goes, never its target). Nothing
// else in the folder is touched. Deleting for good also takes away the
// sub-folders it left empty (the trash keeps them: a desktop restores a song
// only into its folder). The core answers with reason codes; the window
// words them.

// A catalogue row to remove: its fileName and rowid (0 for a row read but
// never written).
struct SongToRemove
{
    QString fileName;
    qint64 rowid = 0;
};

enum class RemovalMode {
    Trash,  // the desktop's trash, by handle
    Delete, // unlinked for good
};

enum class RemovalResult {
    Removed,
    NotFound,       // no such file any more: its row goes all the same
    UnsafeName,     // absolute, "..", an empty part: not a name inside the folder
    CatalogueFile,  // the catalogue's own files are never songs
    LeadsOutside,   // a link, or a folder on the way, leads out of the folder
    NotRegularFile, // a folder, device, pipe or socket
    TrashFailed,    // the trash did not take it (see detail); left in place
    NoTrash,        // no trash could be found or made for it; left in place
    Failed,         // see error
};

// What becomes of a song's side-car lyric file.
enum class LyricRemoval {
    None, // the song has none
    Removed,
    Shared,         // another song of the folder uses it too: kept
    NotRegularFile, // a link or anything but a plain file: kept
    Failed,         // see lyricError / lyricDetail; kept
};

struct RemovalItem
{
    SongToRemove song;
    RemovalResult refusal = RemovalResult::Removed; // Removed: nothing against it when looked at
    QByteArray file;                                // exact bytes of the name
    QByteArray lyricFile;                           // exact bytes of the side-car's name, when there is one
    LyricRemoval lyric = LyricRemoval::None;        // None, Removed (it will go), Shared
                                                    // or NotRegularFile
    qint64 bytes = 0;                               // what removing it frees (audio and lyric)
    int error = 0;                                  // errno of a look that failed (Failed)
};

struct RemovalPlan
{
    QString folder;
    QList<RemovalItem> items; // in input order
    int removable = 0;        // items nothing was found against
    qint64 bytes = 0;         // of the removable items
};

struct RemovalOptions
{
    bool caseInsensitive = false; // the file system does not tell letter case apart
    // Catalogue names of the songs that stay: a lyric file one of them
    // uses is kept.
    QSet<QString> staying;
};

// Looks at each song (one stat per file, nothing changed): sizes for the
// confirmation, and the reasons some cannot be removed.
RemovalPlan planRemoval(const QString &folder, const QList<SongToRemove> &songs, const RemovalOptions &options = {});

struct RemovedSong
{
    SongToRemove song;
    RemovalResult result = RemovalResult::Failed;
    int error = 0;  // errno for Failed (EILSEQ: a name the trash cannot be given)
    QString detail; // words of its own for TrashFailed, when any
    TrashFailure trash = TrashFailure::None; // why the trash did not take it
    LyricRemoval lyric = LyricRemoval::None;
    int lyricError = 0;
    QString lyricDetail;
    TrashFailure lyricTrash = TrashFailure::None;
    // The trash could not take it: it is still there to delete for good.
    bool trashRefused() const { return result == RemovalResult::TrashFailed || result == RemovalResult::NoTrash; }
    // The row names no file any more: it leaves the catalogue.
    bool rowGoes() const { return result == RemovalResult::Removed || result == RemovalResult::NotFound; }
};

struct RemovalOutcome
{
    QList<RemovedSong> songs; // in input order
    int removed = 0;
    bool toTrash = false;
    qint64 bytes = 0;       // of the files removed
    int deletedForGood = 0; // of `removed`, when the trash refused them and the user chose so
    QStringList foldersRemoved; // sub-folders left empty and taken away, deepest first
    // Stopped by the caller: `songs` holds the ones reached, the plan's
    // other `notReached` songs were left as they were.
    bool cancelled = false;
    int notReached = 0;
};

// Called before each song the plan allows goes, with how many of the
// `total` went before it and its catalogue name; false stops the removal
// there, between two songs. It may be called from any thread the removal
// runs on.
using RemovalProgress = std::function<bool(int done, int total, const QString &song)>;

// Removes what the plan allows, looking again at each file right before it
// goes (a file swapped for a link since the plan is refused then).
RemovalOutcome removeSongs(const RemovalPlan &plan, RemovalMode mode, const RemovalProgress &progress = {});

// Deletes for good the songs of `trashed` that the trash refused (still in
// their place), and answers `trashed` with their new results.
RemovalOutcome deleteTrashRefused(const RemovalPlan &plan, const RemovalOutcome &trashed,
                                  const RemovalProgress &progress = {});

// A few words for the log on why a song was not removed: the reason, the
// trash's step that failed and the system's error, where there are any.
QByteArray refusalForLog(const RemovedSong &song);

// Drops the rows of removed songs from the catalogue, by rowid and only
// while they still carry the name they were shown with, and their per-file
// records. Returns the rowids dropped; *error set when the catalogue
// refused (nothing is dropped then).
QList<qint64> forgetRemovedSongs(sqlite3 *catalogue, FileRecords *records, const RemovalOutcome &outcome,
                                 QString *error = nullptr);
