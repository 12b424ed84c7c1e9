#pragma once

#include "tags/songtags.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// Why a catalogue write failed, for the window to word.
enum class WriteFailure {
    None,
    Full,     // the device or the file is full
    ReadOnly, // read-only file, folder or mount
    Gone,     // the folder or its device is no longer there
    IO,       // an input/output error
    Locked,   // another program holds the catalogue longer than we wait
    Other,    // anything else (a damaged file, a table of another shape)
};

// Every write to a catalogue: the table's creation and the scan's
// statements, on the connection's SQLite handle, prepared once and bound
// directly (texts as UTF-16, as the Qt driver binds them, so the bytes
// stored are the same). Rows are addressed by rowid; a row is touched only
// while it still carries the name it was read with, so a row another
// program replaced in between is left alone.
class CatalogueWriter
{
public:
    explicit CatalogueWriter(sqlite3 *db);
    ~CatalogueWriter();
    Q_DISABLE_COPY_MOVE(CatalogueWriter)

    // The musicInfo table, unless the file has one (of whatever shape: a
    // table of another shape stays as it is, and the statements that do
    // not fit it fail).
    bool createTable();

    // Every row's rowid and fileName (UTF-8 bytes, valid until the next
    // call), in rowid order. False when the read failed or was interrupted.
    bool readNames(const std::function<void(qint64 rowid, const char *name, int length)> &each);
    // Changes when another connection has committed to the file since the
    // last call on this connection; -1 when it cannot be read.
    qint64 dataVersion();

    bool beginImmediate(); // takes the write lock now, waiting up to the busy timeout
    bool commit();
    void rollback();

    // The new row's rowid, or 0 on failure.
    qint64 insert(const SongTags &tags, const QString &fileName);
    // Rows changed: 1, or 0 when the row no longer carries that name.
    int update(qint64 rowid, const QByteArray &fileName, const SongTags &tags);
    int remove(qint64 rowid, const QByteArray &fileName);
    bool failed() const { return m_failed; } // the last call failed

    QString errorMessage() const;  // SQLite's text for the last failure
    WriteFailure failure() const;  // the last failure, as a reason

private:
    sqlite3_stmt *statement(int which, const char *sql);
    bool step(sqlite3_stmt *stmt);
    bool exec(const char *sql);
    bool settle(bool ok, int code);

    sqlite3 *m_db;
    sqlite3_stmt *m_statements[8] = {};
    int m_errorCode = 0; // SQLite's primary result code of the last failure
    int m_systemError = 0;
    QString m_error;
    bool m_failed = false;
};
