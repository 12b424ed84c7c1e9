#pragma once

#include "core/copyengine.h"

#include <QList>
#include <QString>
#include <QStringList>

// The words for what a copy did, in the window's language (translation
// context "Tunebridge"). The copy engine answers with reason codes; this is
// the one place that turns them into sentences.

// The reason for a failed copy: an errno or a CopyErrorCode. `toDevice`
// says which side refused a name.
QString copyErrorText(int error, bool toDevice = true);

// One line per song that needs saying, in input order: songs not copied and
// why, songs held back for want of lyrics; then the songs copied under
// another name, then the lyric files added to songs already there.
QStringList copySongLines(const CopyOutcome &outcome);

// One line per file an interrupted copy left, saying what became of it.
QStringList interruptedWriteLines(const QList<InterruptedWrite> &writes);

// copyReportText(const CopyOutcome &) is declared in core/copyengine.h: the
// interrupted writes, the song lines, then a line for a folder that went
// away or for the songs a cancel left behind; every line followed by a line
// feed. Empty when there is nothing to say.
