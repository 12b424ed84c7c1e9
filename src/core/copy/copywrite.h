#pragma once

#include "copy/copyfolders.h"

#include <QByteArray>
#include <sys/types.h>

// The ways of writing one file into a target folder. Every way writes the
// data in one sequential pass and checks the size afterwards; all but the
// direct one write under a temporary name first, so that no file ever has
// its final name before it has all its bytes.

class WriteJournal;

// The method a folder's probed kind allows: link, else rename without
// replacing, else a plain rename after checking the name is free, else
// (no rename at all: phones) direct writes.
WriteMethod writeMethodFor(const FolderKind &kind);

// The same, learned from temporary files of our own in the folder (for a
// kind that was not probed). Their names are ours, so a refused song name
// can never decide it. *error is set (and Direct returned) when no file can
// be created there at all.
WriteMethod probeWriteMethod(int dirFd, int *error);

// One file on its way. Removes its temporary unless the copy finished.
struct PendingFile
{
    ScopedFd in;
    ScopedFd out;
    int toDir = -1;
    QByteArray toName;
    QByteArray temporary;
    qint64 size = 0;
    WriteMethod method = WriteMethod::Link;

    PendingFile() = default;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile();
};

// First half of a copy: opens the source beneath its folder (refusing a
// link that leads out) and writes its data into the target folder under a
// temporary name. A direct write is done whole here: journalled under
// `journalName`, created under its own name with O_EXCL, flushed, checked,
// then struck from the journal. Returns 0, an errno or a CopyErrorCode;
// *existed is set when the final name was taken.
int startCopy(int sourceRoot, const QByteArray &sourceName, int toDir, const QByteArray &toName, WriteMethod method,
              WriteJournal *journal, const QByteArray &journalName, PendingFile &file, bool *existed);

// The same from a file already open (`in`, read from its current offset, of
// `size` bytes), which `file` then owns: a converted song.
int startCopyOf(int in, qint64 size, int toDir, const QByteArray &toName, WriteMethod method, WriteJournal *journal,
                const QByteArray &journalName, PendingFile &file, bool *existed);

// The first half for data made on the spot (a converted song): only the
// temporary in the target folder, created empty and open for reading and
// writing as `file.out`, for the caller to fill and to set `file.size`.
// Not for direct writes. Returns 0, an errno or a CopyErrorCode.
int startWriteHere(int toDir, const QByteArray &toName, WriteMethod method, PendingFile &file);

// Second half, safe on another thread: flushes the data to the storage,
// checks its size, then gives it its name without ever replacing a file.
// A rename that reports an error after the data went (gvfs before 1.58)
// counts when the final name now holds all the data.
int finishCopy(PendingFile &file, bool *existed);
