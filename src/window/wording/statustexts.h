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

} // namespace StatusTexts
