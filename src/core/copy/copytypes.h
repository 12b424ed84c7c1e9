#pragma once

#include "convert/conversionsetting.h"
#include "devices/folderid.h"
#include "devices/folderidentity.h"
#include "devices/folderkind.h"
#include "tags/tagreader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The copy's shared vocabulary: what is asked for, how it is planned, and
// what became of each song. Planning, writing and the journal all speak it,
// so none of them needs another's header for it.

// How files are written into a target folder. Decided once per copy from
// what the folder's file system can do, never from a song's failure.
enum class WriteMethod {
    Link,            // temporary name, then a hard link (never replaces)
    RenameNoReplace, // temporary name, then renameat2(RENAME_NOREPLACE)
    Rename,          // temporary name, the final name checked free, then rename (FAT)
    Direct,          // under the final name with O_EXCL, journalled (no rename: phones)
};

// What the scan already read of a file: the lyric presence in its tag when
// the file still has this size and modification time (nanoseconds since
// the epoch), nothing to have planning read it.
using KnownLyrics = std::function<std::optional<TagLyrics>(const QString &name, qint64 size, qint64 modifiedNs)>;

struct CopyRequest
{
    QString sourceFolder;
    QStringList names; // catalogue names, possibly "Artist/Album/song.mp3"
    QString targetFolder;
    bool ignoreLyric = false;
    // The directories as seen when the user chose them. A folder that leads
    // elsewhere by the time of the copy (unmounted, removed, replaced) is
    // not written to. Unset: whatever the path leads to when the copy starts.
    FolderId sourceId;
    FolderId targetId;
    bool toDevice = true; // the target is the device side (names folders in reports)
    // What the target's file system allows; learned with learnFolderKind()
    // when absent. An unprobed kind gets a probe of the copy's own.
    std::optional<FolderKind> targetKind;
    // Keys the journal of direct writes; identifyFolder() when invalid.
    FolderIdentity targetIdentity;
    KnownLyrics knownLyrics; // unset: every tag that matters is read
    // The target device's choice for lossless songs (as they are by default).
    ConversionSetting conversion;
};

// Negative codes beside errno values, for reasons the system has no number for.
enum CopyErrorCode {
    NotRegularFile = -1,
    WrittenSizeDiffers = -2,
    NoTemporaryName = -3,
    LeadsOutside = -4,    // a link (or a folder on the way) leads out of its folder
    NameNotAllowed = -5,  // the target's file system refused the name
    NoJournal = -6,       // the journal of direct writes cannot be written
    ConversionFailed = -7, // decoding or encoding failed: SongOutcome::reason says why
};

// What became of one requested song.
enum class SongResult {
    NotReached,     // cancelled, or a folder went away, before it
    Copied,         // the song (and its lyric file, see LyricResult) is on the target
    AlreadyThere,   // the same file (same name, same size) is on the target
    LyricCompleted, // the song was there; its missing lyric file was added
    NoLyrics,       // held back: lyrics required, no lyric file and none in its tags
    UnsafeName,     // not usable as a name inside a folder (absolute, "..", empty part)
    CatalogueFile,  // the catalogue's own files are never copied or overwritten
    LeadsOutside,   // a symbolic link leading out of its folder
    NameNotAllowed, // the target's file system refused the name
    TooBig,         // larger than the target's largest file
    Failed,         // see SongOutcome::error
    NotConfirmed,   // written, but the final flush failed: may not be on the target
};

// What became of the lyric file of a copied song (or of a completion).
enum class LyricResult {
    None,         // none to copy (none found, or lyrics ignored)
    Copied,
    KeptExisting, // a lyric file of that name was already on the target: the user's own
    Failed,       // see SongOutcome::lyricError
};

// A file the journal found unfinished from a copy that was killed.
struct InterruptedWrite
{
    enum Fate { Kept, Removed };
    QString name;       // catalogue name on the target
    qint64 expected = 0;
    qint64 found = 0;
    Fate fate = Kept;   // Kept: it had all its bytes; Removed: it was short
};

// What songs weigh in a copy, counted alike before a copy (the room check)
// and while the user selects (the status bar): each song's audio file and,
// while lyrics are required, its lyric file. A song lyrics hold back
// (required, no lyric file, its tags known to hold none) adds no bytes and
// is counted apart; one whose tags are not known counts as copied.
struct CopySize
{
    qint64 songs = 0;         // songs counted as copied
    qint64 bytes = 0;         // their files' bytes
    qint64 heldForLyrics = 0; // songs held back for want of lyrics

    // `audioBytes` or `lyricBytes` negative: no such file.
    void addSong(qint64 audioBytes, qint64 lyricBytes, bool lyricsRequired, std::optional<TagLyrics> tagLyrics);
};

// Both folders of one copy, held open from planning to the end.
struct CopyFolders;

struct CopyPlan
{
    struct Item
    {
        enum Action {
            Refuse,     // see refusal: nothing read or written
            Exists,     // the same song is on the target already
            NoLyrics,   // lyrics required, none found
            Audio,      // copy the audio file only
            AudioLyric, // copy the audio file, then its lyric file
            LyricOnly,  // the song is there; copy its missing lyric file
        };
        QString name;       // as requested
        QString targetName; // the catalogue name it gets on the target
        Action action = Refuse;
        SongResult refusal = SongResult::UnsafeName; // for Refuse
        QByteArray file;                       // exact bytes of the name; empty when unsafe
        QByteArray targetFile;                 // exact bytes of targetName
        QByteArray lyricFile, targetLyricFile; // set for AudioLyric and LyricOnly
        QString source, destination;           // paths for people and the log
        QString lyricSource, lyricDestination; // set for AudioLyric and LyricOnly
        qint64 size = -1;                      // of the source file when looked at
        qint64 bytes = 0;                      // what the copy will write (estimated when converted)
        bool convert = false;                  // converted on the way (targetName has the new extension)
    };
    QString targetFolder;
    QList<Item> items; // in input order
    qint64 bytesNeeded = 0;    // what the copy writes
    qint64 catalogueBytes = 0; // room kept for the catalogue's growth (and its write-back)
    qint64 roomNeeded = 0;     // the files in whole allocation units, plus catalogueBytes
    // The requested songs by the rule the selection's size uses (songs the
    // target has already count as their files, never as held back).
    CopySize size;
    int filesToCopy = 0;       // items whose action copies something
    int conversions = 0;       // of those, songs converted on the way
    ConversionSetting conversion;
    // The converted songs' sizes are estimates (length times bit rate).
    bool estimated() const { return conversions > 0; }
    int requested = 0;         // names asked for
    bool cancelled = false;    // planning was stopped: nothing should be copied
    bool toDevice = true;
    // A folder gone or replaced before planning: nothing is copied.
    enum Side { None, Source, Target };
    Side unavailable = None;
    FolderKind targetKind;
    FolderIdentity targetIdentity;
    QList<InterruptedWrite> repairs; // unfinished direct writes finished before planning
    std::shared_ptr<CopyFolders> folders;
};

// Called before each name is looked at (done so far, total), repeatedly
// while a slow tag read is waiting, and once at the end; return false to
// stop planning (the plan is then marked cancelled at once, without
// waiting for a read in flight).
using PlanProgress = std::function<bool(int done, int total)>;

// Called before each item (done items so far, total, its name) and once at
// the end with done == total. Return false to stop before the next item.
using CopyProgress = std::function<bool(int done, int total, const QString &name)>;

struct SongOutcome
{
    QString name;       // as requested
    QString targetName; // where it is (or would be) on the target
    SongResult result = SongResult::NotReached;
    int error = 0; // errno or CopyErrorCode, for Failed and NotConfirmed
    LyricResult lyric = LyricResult::None;
    int lyricError = 0; // errno or CopyErrorCode, for LyricResult::Failed
    QString reason;     // for ConversionFailed: what the decoder or encoder said, in English
    bool converted = false; // planned to be converted: a new extension is no renaming
    bool renamed() const
    {
        if (targetName.isEmpty())
            return false;
        if (!converted)
            return targetName != name;
        const auto stem = [](const QString &n) { return n.left(n.lastIndexOf(QLatin1Char('.'))); };
        return stem(targetName) != stem(name);
    }
};

struct CopyOutcome
{
    QList<SongOutcome> songs; // one per planned item, in input order
    int copied = 0;
    int notReached = 0; // songs left when the user cancelled or a folder went
    bool cancelled = false;
    CopyPlan::Side stopped = CopyPlan::None; // the folder that went away
    bool toDevice = true;
    WriteMethod method = WriteMethod::Link; // how the target was written
    int flushError = 0;                     // of the final flush; its songs are NotConfirmed
    qint64 maxFileSize = -1;                // the target's largest file, for TooBig
    QList<InterruptedWrite> repairs;

    // Songs held back for want of lyrics: copy them again with ignoreLyric.
    QStringList heldForLyrics() const;
    // Songs copied under another name than their own (not failures).
    QList<SongOutcome> renamedSongs() const;
    // The target's names of the songs that are there now (copied, found
    // there already, or written but not confirmed by the flush).
    QStringList namesOnTarget() const;
};
