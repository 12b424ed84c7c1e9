#pragma once

#include <QStringList>
#include <functional>

class Catalogue;

// The names of a folder's entries that are files (links to files included),
// without hidden names and without descending, sorted by UTF-16 code unit.
// Names are in their catalogue form (filenames.h): a name that is not UTF-8
// is listed escaped, never decoded lossily. When the folder cannot be read,
// returns nothing and sets *error.
QStringList listFolderFiles(const QString &folder, QString *error = nullptr);

// Only names ending in ".lrc", in any letter case, are lyric side-car files.
bool isLyricFileName(const QString &catalogueName);

struct ScanPlan
{
    QStringList vanished; // catalogued names no longer in the folder, sorted
    QStringList kept;     // catalogued names still in the folder, sorted
    QStringList toRead;   // new names to open, sorted; no lyric file, no catalogue file
};
ScanPlan planScan(QStringList folderNames, QStringList catalogued);

struct ScanOutcome
{
    int removed = 0;
    int added = 0;
    int updated = 0; // catalogued files changed since the last scan, read again
    int skipped = 0; // unreadable or untagged, tried again next time
    int total = 0;   // size of the read list (new and changed files)
    bool cancelled = false;
    // Set when the folder could not be listed (the catalogue is then left
    // as it was: an unreadable folder is not an empty one), when the
    // catalogue could not be read (locked, damaged: nothing is written) or
    // when the catalogue refused the writes.
    QString listingError;
    QString catalogueError;
    QString writeError;
};

// Called with done == 0 before the first read, after each file, and again
// with the same count every few tens of milliseconds while a slow read is
// awaited. Return false to stop: nothing more is written.
using ScanProgress = std::function<bool(int done, int total)>;

// Brings the catalogue up to date with the folder: creates the table, prunes
// vanished names, reads new files and files changed since the last completed
// scan, and writes their rows in name order (new files inserted, changed ones
// updated in place). Tags are read on the tag reader pool, the catalogue is
// written on the calling thread, grouped into transactions (about one per
// second of work).
//
// The last scan is marked by catalogueFile's own modification time: set to
// the scan's start once every row is as fresh as that, put back when a
// changed file was left unread (Cancel) or a write failed, so that a later
// edit is never missed and an unchanged folder opens no file.
ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const QString &catalogueFile,
                       const ScanProgress &progress = {});
