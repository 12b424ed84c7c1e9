/*
 * Runs the catalogue's SQL straight on an SQLite handle and records how the calls ended. The row
 * methods take a prepared statement from a per-object cache, bind their values and hand it to
 * step(), while table creation, BEGIN and COMMIT go through exec(). Both end in settle(), which
 * stores the outcome while SQLite still holds it; failed(), errorMessage() and failure() only read
 * what was stored. beginImmediate(), the row calls and then commit() or rollback() form one
 * transaction.
 */
#include "catalogue/cataloguewriter.h"

#include <cerrno>
#include <sqlite3.h>

namespace {

// Each value is an index into m_statements, so the list must not outgrow that array's 8 slots.
enum Statement { NamesStatement, InsertStatement, UpdateStatement, RemoveStatement, VersionStatement };

// The Qt driver binds texts as UTF-16 and integers as 64-bit values; the
// same calls keep the stored bytes what they were.
void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    // A null text would be bound as SQL NULL; the catalogue stores absent texts as empty.
    const QString value = text.isNull() ? QString::fromLatin1("") : text;
    // The length is in bytes, two per UTF-16 unit: "abc" gives 6. SQLITE_TRANSIENT makes SQLite
    // take its own copy, needed because value is gone once this function returns.
    sqlite3_bind_text16(stmt, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
}

// The six tag columns, in the catalogue's order, as parameters 1 to 6.
void bindTags(sqlite3_stmt *stmt, const SongTags &tags)
{
    bindText(stmt, 1, tags.title);
    bindText(stmt, 2, tags.artist);
    bindText(stmt, 3, tags.album);
    bindText(stmt, 4, tags.genre);
    sqlite3_bind_int64(stmt, 5, sqlite3_int64(tags.year));
    sqlite3_bind_int64(stmt, 6, sqlite3_int64(tags.track));
}

} // namespace

CatalogueWriter::CatalogueWriter(sqlite3 *db)
    : m_db(db)
{
}

CatalogueWriter::~CatalogueWriter()
{
    // Slots that were not prepared are null, which sqlite3_finalize ignores. SQLite cannot fully
    // close a connection with live statements, so the writer has to go before its connection is
    // closed.
    for (sqlite3_stmt *stmt : m_statements)
        sqlite3_finalize(stmt);
}

// The SQL is compiled on a slot's first use; later calls get the cached statement whatever text
// they pass. A failed compile leaves the slot null, so the next call tries again, for instance
// once the table exists.
sqlite3_stmt *CatalogueWriter::statement(int which, const char *sql)
{
    if (!m_statements[which] && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statements[which],
                                                    nullptr) != SQLITE_OK) {
        m_statements[which] = nullptr;
        settle(false, sqlite3_errcode(m_db));
        return nullptr;
    }
    return m_statements[which];
}

// Keeps whether the last call succeeded and, when not, SQLite's code and
// text and the file system's answer behind them, read before the statement
// is reset.
bool CatalogueWriter::settle(bool ok, int code)
{
    m_failed = !ok;
    if (m_failed) {
        // The low byte is the primary code failure() matches on: SQLITE_IOERR_WRITE, 778, becomes
        // 10, SQLITE_IOERR. A later success leaves these fields as they are.
        m_errorCode = code & 0xFF;
        m_systemError = sqlite3_system_errno(m_db);
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    return ok;
}

// Runs a statement to its end. A row-returning step counts as success.
bool CatalogueWriter::step(sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    const bool ok = settle(rc == SQLITE_DONE || rc == SQLITE_ROW, rc);
    // The reset makes the cached statement runnable again; clearing drops the bound pointers,
    // among them a caller's file name bound without a copy.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

bool CatalogueWriter::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return settle(rc == SQLITE_OK, rc);
}

bool CatalogueWriter::createTable()
{
    return exec("CREATE TABLE IF NOT EXISTS musicInfo (title TEXT, artist TEXT, album TEXT, genre TEXT, year INT, "
                "track INT, fileName TEXT)");
}

bool CatalogueWriter::readNames(const std::function<void(qint64, const char *, int)> &each)
{
    sqlite3_stmt *stmt = statement(NamesStatement, "SELECT rowid, fileName FROM musicInfo");
    if (!stmt)
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Fetching the text first makes the byte count below that of its UTF-8 form. A NULL name
        // reaches the callback as an empty string of length 0.
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        each(sqlite3_column_int64(stmt, 0), name ? name : "", sqlite3_column_bytes(stmt, 1));
    }
    const bool ok = settle(rc == SQLITE_DONE, rc);
    sqlite3_reset(stmt);
    return ok;
}

qint64 CatalogueWriter::dataVersion()
{
    sqlite3_stmt *stmt = statement(VersionStatement, "PRAGMA data_version");
    if (!stmt)
        return -1;
    // The step's outcome bypasses settle(), so a failure here shows only as -1 and leaves the
    // stored error alone.
    const qint64 version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_reset(stmt);
    return version;
}

bool CatalogueWriter::beginImmediate()
{
    return exec("BEGIN IMMEDIATE");
}

bool CatalogueWriter::commit()
{
    // A COMMIT refused as busy leaves the transaction open; rollback() can still end it.
    return exec("COMMIT");
}

void CatalogueWriter::rollback()
{
    // SQLite ends a transaction by itself after some errors, and autocommit is then on again.
    // Calling sqlite3_exec directly keeps the failure that led here readable.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 CatalogueWriter::insert(const SongTags &tags, const QString &fileName)
{
    sqlite3_stmt *stmt = statement(InsertStatement, "INSERT INTO musicInfo (title, artist, album, genre, year, track, "
                                                    "fileName) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!stmt)
        return 0;
    bindTags(stmt, tags);
    bindText(stmt, 7, fileName);
    return step(stmt) ? sqlite3_last_insert_rowid(m_db) : 0;
}

int CatalogueWriter::update(qint64 rowid, const QByteArray &fileName, const SongTags &tags)
{
    sqlite3_stmt *stmt = statement(UpdateStatement, "UPDATE musicInfo SET title = ?, artist = ?, album = ?, genre = ?, "
                                                    "year = ?, track = ? WHERE rowid = ? AND fileName = ?");
    if (!stmt)
        return 0;
    bindTags(stmt, tags);
    sqlite3_bind_int64(stmt, 7, rowid);
    // SQLITE_STATIC takes no copy: fileName outlives the step, and step() clears the binding
    // before returning.
    sqlite3_bind_text(stmt, 8, fileName.constData(), int(fileName.size()), SQLITE_STATIC);
    return step(stmt) ? sqlite3_changes(m_db) : 0;
}

int CatalogueWriter::remove(qint64 rowid, const QByteArray &fileName)
{
    sqlite3_stmt *stmt = statement(RemoveStatement, "DELETE FROM musicInfo WHERE rowid = ? AND fileName = ?");
    if (!stmt)
        return 0;
    sqlite3_bind_int64(stmt, 1, rowid);
    sqlite3_bind_text(stmt, 2, fileName.constData(), int(fileName.size()), SQLITE_STATIC);
    return step(stmt) ? sqlite3_changes(m_db) : 0;
}

QString CatalogueWriter::errorMessage() const
{
    return m_error;
}

WriteFailure CatalogueWriter::failure() const
{
    // The system error says more only where SQLite reports the file system's
    // answer; elsewhere it may be left over from an unrelated look-up.
    const auto fromSystem = [this](WriteFailure otherwise) {
        switch (m_systemError) {
        case ENOSPC:
        case EDQUOT:
            return WriteFailure::Full;
        case EROFS:
        case EACCES:
        case EPERM:
            return WriteFailure::ReadOnly;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ESTALE:
        case ENOTCONN:
            return WriteFailure::Gone;
        default:
            return otherwise;
        }
    };
    switch (m_errorCode) {
    case SQLITE_OK:
        return WriteFailure::None;
    case SQLITE_FULL:
        return WriteFailure::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return WriteFailure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return WriteFailure::Locked;
    case SQLITE_IOERR:
        return fromSystem(WriteFailure::IO);
    case SQLITE_CANTOPEN:
        return fromSystem(WriteFailure::Other);
    default:
        return WriteFailure::Other;
    }
}
