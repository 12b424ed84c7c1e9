#pragma once

#include "window/side.h"

#include <QLocale>
#include <QString>

// The main window's sentences that name a side, in the window's language
// (translation context "Tunebridge"): each as the computer's side and as
// the device's side say it.
// A source text marked with QT_TRANSLATE_NOOP("Tunebridge", ...), in the
// window's language.
QString windowText(const char *text);
// The user's number format, unless the window speaks another language than
// the desktop (then the window's); the C locale of a bare environment groups
// no digits, so it counts in American English there.
QLocale windowNumbers();
// The language the window now speaks, for the number format (see windowNumbers()).
void setWindowLanguage(const QLocale &language);
// A sentence about `n` things, marked with QT_TRANSLATE_NOOP("Tunebridge",
// ...) and %n for the count: the plural form the window's language takes
// for n, the count in the user's number format.
QString windowCount(const char *text, qint64 n);
// A size in bytes as the window says it ("1.5 MB", "0 bytes").
QString windowSize(qint64 bytes);

namespace SideWording {

// The sentence as `side` says it, given the source texts of both sides
// (marked with QT_TRANSLATE_NOOP in the "Tunebridge" context).
QString of(pathType side, const char *local, const char *device);

QString chooseFolder(pathType side);                    // the chooser's title
QString scanning(pathType side);                        // the busy window's line, %1 the folder
QString stillAway(pathType side, const QString &folder); // a refresh of a remembered folder not there
QString noFolderToRefresh(pathType side);
QString missingMark(pathType side);                      // a row the other side lacks
QString nothingMissing(pathType side);                   // "select missing" found none
QString duplicatesSelected(pathType side, qsizetype files);
QString copyToOther(pathType side);                      // the rows' context menu
QString selectMissing(pathType side);                    // the rows' context menu
QString removeSelected();                                // Del and the rows' context menu, either side

} // namespace SideWording
