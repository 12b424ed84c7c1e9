#pragma once

#include "copy/copyplan.h"
#include "copy/copytypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Copies songs from one folder into another with their lyrics, never
// replacing a file, never leaving a partial file under a song's name (a
// phone's direct writes are journalled and finished at the next copy), and
// never writing anywhere but into the folders the user chose. The core
// answers with reason codes; the window words them (window/copywording.h).

// Carries the plan out into the held target folder, logging every skip and
// failure. Each file's data reaches the target's storage before its name
// appears (except direct writes, which the journal covers), and the folders
// written into are flushed before this returns; a failed flush marks their
// songs as not confirmed. Removes leftover temporaries of copies that died.
// Creates sub-folders only inside the target, never the target itself.
CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress = {});

// Finishes the direct writes a killed copy left in `folder`: a file with all
// its bytes stays, a shorter one is removed. Call before a scan or copy of
// a folder written directly (the copy calls it itself).
QList<InterruptedWrite> finishInterruptedWrites(const QString &folder, const FolderIdentity &identity);

// A short English description of an errno or CopyErrorCode, for the log.
QByteArray copyErrorName(int error);
