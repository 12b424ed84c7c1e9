#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "scan/folderlisting.h"
#include "tags/songtags.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

struct ScanOptions
{
    // The whole tree below the folder (hidden entries skipped, no link
    // followed out, no loops); fileName then holds the path relative to the
    // folder with "/" between parts. Off: the folder's own files only.
    bool includeSubfolders = false;
    // The folder's file system does not tell letter case apart: the
    // catalogue's own files are recognised in any case.
    bool caseInsensitive = false;
    // The folder's per-file records (FileRecords::pathFor(identity key)).
    // Empty: none are kept, and a catalogued file is read again only when
    // its time is later than the catalogue file's own (the older rule).
    QString recordsFile;
    // Writes are grouped into one transaction per this many milliseconds of
    // work: one commit per row costs a file sync each.
    int batchMs = 1000;
    // Set: only these files (catalogue names) are looked at, as after a copy
    // into the folder. Rows and records of other files are left as they
    // are, and the mark does not move: the rest of the folder was not seen.
    std::optional<QStringList> onlyNames;
    // Told, on the calling thread, the catalogue name of each file the scan
    // reads before it waits on it (so a window can name the file a slow
    // device is answering for).
    std::function<void(const QString &name)> reading;
};

// A catalogue row as the scan wrote it: the seven values and its rowid.
struct CatalogueRow
{
    qint64 rowid = 0; // 0: not in the catalogue (the write failed)
    SongTags tags;
    QString fileName;
};

// What a scan changed, so that a table can follow without a refill.
struct ScanChanges
{
    QList<qint64> removed;       // rowids of rows that are gone
    QList<CatalogueRow> updated; // rows rewritten in place (same rowid)
    QList<CatalogueRow> added;   // new rows, in the order they were written
    bool isEmpty() const { return removed.isEmpty() && updated.isEmpty() && added.isEmpty(); }
};

struct ScanOutcome
{
    int removed = 0; // rows of vanished or now unreadable files
    int added = 0;
    int updated = 0; // catalogued files changed since they were read, read again
    int skipped = 0; // unreadable or untagged, tried again next time
    int total = 0;   // size of the read list (new and changed files)
    bool cancelled = false;
    int doublesRemoved = 0; // extra rows of one name (older versions, two scans at once); the lowest rowid stays
    int rowsDropped = 0;    // rows naming the catalogue's own files or an unsafe name ("../x", "/etc/x", "a//b")
    // Links leading out of the folder: not read, not catalogued.
    QStringList linksOutside; // catalogue names
    // Sub-folders that could not be read: skipped, their rows kept.
    struct UnreadableFolder
    {
        QString name;   // catalogue name, relative to the folder
        QString reason; // the system's words
    };
    QList<UnreadableFolder> unreadableFolders;
    // Set when the folder could not be listed (the catalogue is then left
    // as it was: an unreadable folder is not an empty one), when the
    // catalogue could not be read (locked, damaged, or refused: nothing is
    // written) or when the catalogue refused the writes.
    QString listingError;
    QString catalogueError;
    QString writeError;
    // A catalogue holding a musicInfo that is not a table, a trigger or a
    // view: refused, nothing read or written (catalogueError says it too).
    CatalogueCheck catalogueCheck;
    // Why writes failed. The scan reads on and reports in `unwritten` what
    // it could not write; nothing is recorded for those rows, so the next
    // scan that can write them does.
    WriteFailure writeFailure = WriteFailure::None;

    // Another program wrote to the catalogue while this scan ran: `changes`
    // are this scan's only, not all there are.
    bool othersWrote = false;

    ScanChanges changes;   // written to the catalogue
    ScanChanges unwritten; // read, but not written (writeFailure); added rows carry rowid 0
    bool changed() const { return !changes.isEmpty() || !unwritten.isEmpty(); }
};

// Called with done == 0 before the first read (and every few thousand rows
// while vanished rows are deleted), after each file, and again with the
// same count every few tens of milliseconds while a slow read or a long
// statement is awaited. It may be called from inside a catalogue statement:
// it must not use the catalogue's connection. Return false to stop: a
// statement under way is interrupted, nothing more is read, what was read
// is written.
using ScanProgress = std::function<bool(int done, int total)>;

// Brings the catalogue up to date with the folder: checks that the file
// holds data only (secureCatalogueConnection), creates the table, drops rows
// that name no file (vanished, doubles, the catalogue's own files, unsafe
// names), reads new files and files changed since they were read, and
// writes their rows in name order (new files inserted, changed ones updated
// in place by rowid). Tags are read on the tag reader pool; the catalogue
// is written on the calling thread, in batches that each begin with
// BEGIN IMMEDIATE and re-read the names when another connection wrote in
// between, so that two scans never give one name two rows.
//
// A catalogued file counts as changed when its size or modification time
// differs from its record; with no record, when its time is later than the
// catalogue file's own (the mark older installations rely on). The mark is
// set to the scan's start once every row is as fresh as that, and put back
// when a changed file was left unread or a write failed.
ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const QString &catalogueFile,
                       const ScanProgress &progress = {}, const ScanOptions &options = {});
