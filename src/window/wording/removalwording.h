#pragma once

#include "songs/songremoval.h"

#include <QString>
#include <QStringList>

// What the window says about taking songs out of a folder: the question
// before (how many, their size, where they go) and, after, the songs that
// could not be removed and why. Texts are in the "Tunebridge" context.
namespace RemovalWording {

// The confirmation: to the trash for the computer's folder, for good on a
// device, the lyric files along (or the ones that stay, and why); the songs
// that will be refused said too.
QString question(const RemovalPlan &plan, bool toTrash);

// Why a song was not removed, in words; empty for a song that went (or
// whose file was already gone).
QString reason(RemovalResult result, int error, const QString &detail);

// The same for a song's outcome, the trash's failed step with it.
QString reason(const RemovedSong &song);

// When the trash refused some songs: the question whether to delete them
// for good instead, and one line per such song with its reason.
QString trashRefusedQuestion(const RemovalOutcome &outcome);
QStringList trashRefusedLines(const RemovalOutcome &outcome);

// One line per song not removed ("name: reason"), then one per song whose
// lyric file stayed against the plan; in input order.
QStringList problemLines(const RemovalOutcome &outcome);

// The status bar line after a removal.
QString summary(const RemovalOutcome &outcome, int notRemoved);

} // namespace RemovalWording
