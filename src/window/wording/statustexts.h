#pragma once

#include "window/side.h"
#include "window/wording/sidewording.h"

#include <QLocale>
#include <QString>

// The wording of the status bar from plain numbers: each side's songs, how
// many are shown and how many the other side lacks; the selection's size.
namespace StatusTexts {

// The user's number format (see windowNumbers()).
inline QLocale numberLocale()
{
    return windowNumbers();
}

// The side's songs: `catalogueRows` in its catalogue (the shown rows when
// more), `shown` in its table, `missing` of them lacking on the other side
// (said only while both sides are chosen, `comparing`).
QString folderSummary(pathType side, int shown, int catalogueRows, int missing, bool comparing);
QString folderToolTip(pathType side, const QString &folder);
QString noFolder(pathType side);
QString disconnected(pathType side); // the side's folder is not there now
// After the summary of a side whose last scan was cancelled.
QString incompleteMark();

// The lasting notices: a side whose list is incomplete, and how to finish
// it; one folder shown on both sides.
QString incompleteNotice(pathType side);
QString sameFolderNotice();

QString selectionSizing(qint64 songs); // while the files are being sized
// `songs` selected, `bytes` as a copy counts them, `heldForLyrics` of them
// a copy would hold back; `freeOnOtherSide` negative when unknown (no
// folder there).
QString selection(pathType side, qint64 songs, qint64 bytes, qint64 freeOnOtherSide, qint64 heldForLyrics);
// How many songs a copy will hold back for want of lyrics; empty for none.
QString heldForLyrics(qint64 songs);

// A selection as a copy into the other side would take it, counted once
// for the status bar and read again by whatever else says it.
struct SelectionFigures
{
    qint64 songs = 0;        // selected rows, each a song
    qint64 fileBytes = 0;    // the songs' files with their lyric files, as a removal counts them
    qint64 copyBytes = 0;    // what a copy counts: CopySize::bytes
    qint64 heldForLyrics = 0;
    qint64 alreadyThere = 0; // the same file (name and size) on the other side
    bool otherSide = false;  // the other side's folder is there to copy into
    qint64 free = -1;        // its free bytes; negative when not known
    bool estimated = false;  // copyBytes counts songs the other side's device gets converted
};
QString selection(pathType side, const SelectionFigures &figures);
// How many of the selected songs the other side has already; empty for none.
QString alreadyThere(qint64 songs);
// The other side's folder is there, but its file system tells no free space.
QString freeUnknown(pathType side);

// Songs below a folder scanned without its sub-folders; `complete` false
// when the count stopped at its bound (then "more than").
QString songsInSubfolders(qint64 songs, bool complete);
QString songsInSubfoldersHelp();

} // namespace StatusTexts
