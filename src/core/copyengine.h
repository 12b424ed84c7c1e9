#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Copies songs from one folder into another with their lyrics, never
// replacing a file, never leaving a partial file under a song's name, and
// never writing anywhere but into the folders the user chose.

// Which directory a folder path led to: device and inode numbers.
struct FolderId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FolderId &o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode;
    }
    bool operator!=(const FolderId &o) const { return !(*this == o); }
};

// The directory the path leads to now; invalid when it is not a directory.
FolderId folderIdentity(const QString &folder);

struct CopyRequest
{
    QString sourceFolder;
    QStringList names; // catalogue names (exact bytes through filenames.h)
    QString targetFolder;
    bool ignoreLyric = false;
    // The directories as seen when the user chose them. A folder that leads
    // elsewhere by the time of the copy (unmounted, removed, replaced) is
    // not written to. Unset: whatever the path leads to when the copy starts.
    FolderId sourceId;
    FolderId targetId;
    bool toDevice = true; // the target is the device side (names folders in reports)
};

// The side-car lyric file of a song: its last suffix replaced by ".lrc" (or
// ".lrc" appended when it has none), in the same folder.
QString lyricPathFor(const QString &audioPath);
QByteArray lyricNameFor(const QByteArray &audioName);

// A catalogue name that may be joined into a path: its exact bytes are not
// empty, not "." or "..", and hold no "/" and no NUL.
bool isSafeFileName(const QString &name);

// Both folders of one copy, held open from planning to the end.
struct CopyFolders;

struct CopyPlan
{
    struct Item
    {
        enum Action {
            Refuse,      // unsafe name: nothing read or written
            Exists,      // destination already there
            NoLyrics,    // lyrics required, none found
            Audio,       // copy the audio file only
            AudioLyric,  // copy the audio file, then its lyric file
        };
        QString name;
        Action action = Refuse;
        QByteArray file;                       // exact bytes of the name; empty for Refuse
        QByteArray lyricFile;                  // set for AudioLyric
        QString source, destination;           // paths for people; empty for Refuse
        QString lyricSource, lyricDestination; // set for AudioLyric
        qint64 bytes = 0;                      // what the copy will write
    };
    QString targetFolder;
    QList<Item> items; // in input order
    qint64 bytesNeeded = 0;
    int filesToCopy = 0; // items whose action copies something
    bool cancelled = false; // planning was stopped: nothing should be copied
    // Set when a folder was gone or replaced before planning: the report
    // line; nothing is copied.
    QString unavailable;
    std::shared_ptr<CopyFolders> folders;
};

// Called before each name is looked at (done so far, total), repeatedly
// while a slow tag read is waiting, and once at the end; return false to
// stop planning (the plan is then marked cancelled at once, without
// waiting for a read in flight).
using PlanProgress = std::function<bool(int done, int total)>;

// Opens both folders, checks they are still the chosen ones, and decides
// per name what to do; reads tags where the decision needs them (on the tag
// reader threads). Writes nothing. An empty source, target or list gives an
// empty plan.
CopyPlan planCopy(const CopyRequest &request, const PlanProgress &progress = {});

// Free bytes on the file system that holds (or will hold) the folder; -1
// when unknown.
qint64 freeSpaceFor(const QString &folder);

// Called before each item (done items so far, total, its name) and once at
// the end with done == total. Return false to stop before the next item.
using CopyProgress = std::function<bool(int done, int total, const QString &name)>;

struct CopyOutcome
{
    QStringList reportLines; // one per song not copied, in input order
    int copied = 0;
    int notReached = 0; // songs left when the user cancelled or a folder went
    bool cancelled = false;
    QString stopped; // the report line when a folder went away, else empty
};

// Carries the plan out into the held target folder, logging every skip and
// failure. Each file's data reaches the target's storage before its name
// appears, and the folder itself is flushed before this returns. Removes
// leftover temporaries of copies that died. Never creates the target.
CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress = {});

// The report window's text: every line followed by a line feed, plus one
// line for a folder that went away and one for the songs a cancel left
// behind. Empty when there is nothing to say.
QString copyReportText(const CopyOutcome &outcome);

// Negative codes beside errno values, for reasons the system has no
// number for.
enum CopyErrorCode {
    NotRegularFile = -1,
    WrittenSizeDiffers = -2,
    NoTemporaryName = -3,
};

// The reason for a failed copy in the window's language.
QString copyErrorText(int error);

// Copies one file without ever replacing `to`: written under a hidden
// temporary name in the target folder, flushed, then linked into place; on
// file systems that cannot link or rename (MTP mounts) written directly
// with an exclusive create, flushed and checked by size. Removes what it
// wrote on any failure. Returns an empty text on success, else the reason;
// *existed is set when `to` was already there.
QString copyFileNoReplace(const QString &from, const QString &to, bool *existed = nullptr);
