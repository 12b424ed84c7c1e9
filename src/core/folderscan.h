#pragma once

#include <QStringList>
#include <functional>

class Catalogue;

// The names of a folder's entries that are files (links to files included),
// without hidden names and without descending, sorted by UTF-16 code unit.
// When the folder cannot be read, returns nothing and sets *error.
QStringList listFolderFiles(const QString &folder, QString *error = nullptr);

struct ScanPlan
{
    QStringList vanished; // catalogued names no longer in the folder, sorted
    QStringList toRead;   // new names to open, sorted; no ".lrc", no catalogue file
};
ScanPlan planScan(QStringList folderNames, QStringList catalogued);

struct ScanOutcome
{
    int removed = 0;
    int added = 0;
    int skipped = 0; // unreadable or untagged, tried again next time
    int total = 0;   // size of the read list
    bool cancelled = false;
    // Set when the folder could not be listed (the catalogue is then left
    // as it was: an unreadable folder is not an empty one) or when the
    // catalogue refused the writes.
    QString listingError;
    QString writeError;
};

// Called after each file read, and once with done == 0 before the first.
// Return false to stop after the current file.
using ScanProgress = std::function<bool(int done, int total)>;

// Brings the catalogue up to date with the folder: creates the table, prunes
// vanished names, reads and inserts new files in name order. Writes are
// grouped into transactions (about one per second of work).
ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const ScanProgress &progress = {});
