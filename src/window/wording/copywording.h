#pragma once

#include "copy/copyengine.h"

#include <QList>
#include <QString>
#include <QStringList>

// The words for what a copy did, in the window's language (translation
// context "Tunebridge"). The copy engine answers with reason codes; this is
// the one place that turns them into sentences.

// A file name as one line of a report or a log: decoded as people read it,
// with control characters (a line feed, a tab, ...) and the line and
// paragraph separators shown escaped ("\n", "\t", "\x1b", "\u2028"), so
// that no name splits its line or hides what follows.
QString fileNameInLine(const QString &catalogueName);
QString withControlsEscaped(const QString &text);

// The reason for a failed copy: an errno or a CopyErrorCode. `toDevice`
// says which side refused a name.
QString copyErrorText(int error, bool toDevice = true);

// The user's data folder (its path) cannot be written, for `error` (an
// errno; 0 when the reason is not known): said as the cause wherever what
// failed is kept there.
QString dataFolderCause(int error);

// A copy's report as the window shows it: the outcome in one line, then
// the songs that need saying, grouped by what became of them (failures by
// reason first, then the songs held back for want of lyrics, then what
// went otherwise than asked).
struct CopyReport
{
    struct Group
    {
        QString heading;   // what became of them and how many
        QStringList lines; // one per song (or file), names as people read them
        bool problem = false; // not copied, or copied without what was asked
    };
    // "已复制 1,421 首；959 首没有歌词未复制；3 首失败", a cancel or a folder
    // that went away included.
    QString summary;
    QList<Group> groups;
    QStringList heldForLyrics; // catalogue names, for "copy these too"
    bool interrupted = false;  // cancelled, or a folder went away

    // Whether a window is worth opening: something went otherwise than asked.
    bool needsSaying() const { return !groups.isEmpty() || interrupted; }
    // The summary, then each group's heading and its lines indented, each
    // line ending in a line feed; empty when there is nothing to say.
    QString text() const;
};

// `targetFull`: the target filled up during the copy, so that the failures
// its driver gave any errno for (EPERM, EFBIG) say it is full.
CopyReport copyReport(const CopyOutcome &outcome, bool targetFull = false);

// One line per file an interrupted copy left, saying what became of it.
QStringList interruptedWriteLines(const QList<InterruptedWrite> &writes);

// The report window's text: copyReport(outcome).text().
QString copyReportText(const CopyOutcome &outcome);
