#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Copies songs from one folder into another with their lyrics, never
// replacing a file and never leaving a partial file under a song's name.

struct CopyRequest
{
    QString sourceFolder;
    QStringList names; // bare file names from the source catalogue
    QString targetFolder;
    bool ignoreLyric = false;
};

// The side-car lyric file of a song: its last suffix replaced by ".lrc" (or
// ".lrc" appended when it has none), in the same folder.
QString lyricPathFor(const QString &audioPath);

// A catalogue name that may be joined into a path: not empty, not "." or
// "..", no "/" (and no NUL).
bool isSafeFileName(const QString &name);

struct CopyPlan
{
    struct Item
    {
        enum Action {
            Refuse,      // unsafe name: nothing read or written
            Exists,      // destination already there
            NoLyrics,    // lyrics required, none found
            Audio,       // copy the audio file only
            AudioLyric,  // copy the lyric file, then the audio file
        };
        QString name;
        Action action = Refuse;
        QString source, destination;           // empty for Refuse
        QString lyricSource, lyricDestination; // set for AudioLyric
        qint64 bytes = 0;                      // what the copy will write
    };
    QString targetFolder;
    QList<Item> items; // in input order
    qint64 bytesNeeded = 0;
    int filesToCopy = 0; // items whose action copies something
    bool cancelled = false; // planning was stopped: nothing should be copied
};

// Called before each name is looked at (done so far, total) and once at the
// end; return false to stop planning (the plan is then marked cancelled).
using PlanProgress = std::function<bool(int done, int total)>;

// Decides per name what to do; reads tags where the decision needs them,
// which on a slow device takes a while: hence the progress. Writes nothing.
// An empty source, target or list gives an empty plan.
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
    int notReached = 0; // songs left when the user cancelled
    bool cancelled = false;
};

// Creates the target folder when it has no entries, then carries the plan
// out, logging every skip and failure.
CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress = {});

// The report window's text: every line followed by a line feed, plus one
// line for the songs a cancel left behind. Empty when there is nothing to say.
QString copyReportText(const CopyOutcome &outcome);

// Copies one file without ever replacing `to`: written under a hidden
// temporary name in the target folder, then linked into place; on file
// systems that cannot link or rename (MTP mounts) written directly with an
// exclusive create and checked by size. Removes what it wrote on any
// failure. Returns an empty text on success, else the reason; *existed is
// set when `to` was already there.
QString copyFileNoReplace(const QString &from, const QString &to, bool *existed = nullptr);
