#pragma once

#include "songs/songremoval.h"

class QWidget;

// Looks at the songs to remove on a thread of its own; the window paints
// meanwhile but takes no input (a phone answers each look over its cable).
RemovalPlan planWhileWindowPaints(const QString &folder, const QList<SongToRemove> &songs,
                                  const RemovalOptions &options);

// Removes songs on a thread of its own while the window paints: a device
// may take its time over every file, and the window must not wait on it.
// A removal that lasts (half a second or more by its pace so far) gets a
// progress window over `parent` with how many went, the song going now and,
// once it can be told, the time left; its Cancel stops between two songs.
RemovalOutcome removeShowingProgress(QWidget *parent, const RemovalPlan &plan, RemovalMode mode);

// The same for deleting for good the songs the trash refused.
RemovalOutcome deleteTrashRefusedShowingProgress(QWidget *parent, const RemovalPlan &plan,
                                                 const RemovalOutcome &trashed);
