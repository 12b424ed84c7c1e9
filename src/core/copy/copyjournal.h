#pragma once

#include "copy/copytypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What copies leave behind and how the next one finishes it: temporaries of
// copies that died, and the journal of direct writes (files written under
// their final names where the folder cannot rename: phones).

// Removes the temporaries that copies which died (killed, power lost) left
// in the folder; those of running processes are someone's copy in progress.
// `folder` names it in the log.
void removeLeftovers(int dirFd, const QString &folder);

// The files being written directly into one target folder, kept in the
// user's data folder ("journals", one file per folder identity), never on
// the device. An entry is added before the file is created and struck once
// it is whole and checked; a kill leaves it standing for the next copy.
// Safe against other processes writing the same journal (file locks).
class WriteJournal
{
public:
    explicit WriteJournal(const QString &identityKey);
    ~WriteJournal(); // removes the journal's file when nothing is outstanding
    WriteJournal(const WriteJournal &) = delete;
    WriteJournal &operator=(const WriteJournal &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // `name` relative to the target folder. Returns 0 or an errno; the entry
    // reaches the disk before this returns.
    int add(const QByteArray &name, qint64 size);
    void remove(const QByteArray &name);

private:
    QString m_path;
};

// Finishes the journal's entries of processes that are gone (see
// finishInterruptedWrites in copyengine.h) in the folder held as dirFd.
QList<InterruptedWrite> finishInterruptedWritesAt(int dirFd, const QString &identityKey, const QString &folder);
