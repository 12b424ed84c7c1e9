/*
 * Keeps one SQLite table of per-file sizes, times, lyric states and song flags, keyed by catalogue
 * name. open() must succeed before the reads and writes do anything; without a connection they
 * return false or nothing. Reads and writes share prepared statements that are made on first use
 * and live until close(). Rows reach callers straight from the file through forEach() and
 * lookUp(), or through load(), which fills a hash that find() and lyricsIfUnchanged() search.
 * SQLite failures pass through fail(), which keeps the message for lastError().
 */
#include "scan/filerecords.h"

#include "base/appdata.h"
#include "base/filenames.h"
#include "base/log.h"

#include <QFile>

#include <sqlite3.h>

#include <vector>

namespace {

// The values index m_statements, which has four places: a fifth statement needs a larger array in
// the header too.
enum Statement { PutStatement, RemoveStatement, ReadStatement, FindStatement };

constexpr int busyTimeoutMs = 2000;

} // namespace

FileRecords::FileRecords() = default;

FileRecords::~FileRecords()
{
    close();
}

QString FileRecords::pathFor(const QString &identityKey)
{
    const QString dir = appDataDir(QStringLiteral("records"));
    // An empty key would otherwise give the path "/.db" in the records folder, one file shared by
    // whatever has no identity.
    if (dir.isEmpty() || identityKey.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + identityKey + QStringLiteral(".db");
}

bool FileRecords::open(const QString &path)
{
    close();
    m_path = path;
    if (openOnce(path))
        return true;
    // Damaged or not ours: what it held can be learned again.
    close();
    // The side files go with the main one, "x.db-wal" beside "x.db": SQLite could otherwise take a
    // leftover journal as belonging to the new, empty database.
    const QByteArray file = QFile::encodeName(path);
    for (const char *side : {"", "-journal", "-wal", "-shm"})
        QFile::remove(QFile::decodeName(file + side));
    return openOnce(path);
}

bool FileRecords::openOnce(const QString &path)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)
        != SQLITE_OK)
        return fail();
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // A kill loses nothing committed in WAL mode; a power cut may lose the
    // last commits, which costs reads, not rows.
    if (sqlite3_exec(m_db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                     "CREATE TABLE IF NOT EXISTS records (name TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                     "mtime INTEGER NOT NULL, lyrics INTEGER, song INTEGER NOT NULL DEFAULT 1) WITHOUT ROWID",
                     nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return fail();
    // Records written before files that are no songs were remembered.
    sqlite3_stmt *probe = nullptr;
    // Preparing is the whole test: SQLite resolves column names then, so a missing column fails
    // here and no step is needed. probe stays null in that case, which sqlite3_finalize accepts.
    const bool hasSongColumn = sqlite3_prepare_v2(m_db, "SELECT song FROM records LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    // The default gives old rows song = 1, so they go on counting as songs.
    if (!hasSongColumn
        && sqlite3_exec(m_db, "ALTER TABLE records ADD COLUMN song INTEGER NOT NULL DEFAULT 1", nullptr, nullptr, nullptr)
               != SQLITE_OK)
        return fail();
    // The schema and every page of the table are read once here (a count
    // walks the pages without decoding the rows), so a damaged file shows now.
    sqlite3_stmt *count = nullptr;
    const bool read = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM records", -1, &count, nullptr) == SQLITE_OK
                      && sqlite3_step(count) == SQLITE_ROW;
    sqlite3_finalize(count);
    return read || fail();
}

void FileRecords::close()
{
    // Statements belong to their connection and go before it. Nulling them makes a second close()
    // harmless and lets statement() prepare afresh after the next open().
    for (sqlite3_stmt *&stmt : m_statements) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool FileRecords::fail()
{
    // Copied at once, since the message belongs to the connection and a later call on it may
    // replace it. A null handle means that SQLite could not even allocate one.
    m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    return false;
}

namespace {

// The size, mtime, lyrics and song columns from `first` on.
FileRecord recordAt(sqlite3_stmt *stmt, int first)
{
    FileRecord record;
    record.size = sqlite3_column_int64(stmt, first);
    record.mtimeNs = sqlite3_column_int64(stmt, first + 1);
    record.song = sqlite3_column_int(stmt, first + 3) != 0;
    // NULL means the tags were not looked at, and a number outside the enum's range is treated the
    // same way, so no invalid TagLyrics is made from the file's contents.
    if (sqlite3_column_type(stmt, first + 2) != SQLITE_NULL) {
        const int lyrics = sqlite3_column_int(stmt, first + 2);
        if (lyrics >= int(TagLyrics::Unreadable) && lyrics <= int(TagLyrics::Absent))
            record.lyrics = TagLyrics(lyrics);
    }
    return record;
}

} // namespace

sqlite3_stmt *FileRecords::statement(int which, const char *sql)
{
    if (!m_db)
        return nullptr;
    // The SQL counts only on the first call for an index; later calls get the cached statement
    // whatever text they pass, so each index must keep to one text. Callers reset the statement
    // after use.
    if (!m_statements[which]
        && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statements[which], nullptr) != SQLITE_OK) {
        m_statements[which] = nullptr;
        fail();
    }
    return m_statements[which];
}

bool FileRecords::forEach(const std::function<void(const char *, int, const FileRecord &)> &each)
{
    sqlite3_stmt *stmt = statement(ReadStatement, "SELECT name, size, mtime, lyrics, song FROM records");
    if (!stmt)
        return false;
    int rc;
    std::vector<QByteArray> refused;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Column 0 is the name, so the record starts at 1: lyrics is then column 3 and song column
        // 4. lookUp() selects no name and starts at 0.
        const FileRecord record = recordAt(stmt, 1);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        const QByteArrayView name(text ? text : "", sqlite3_column_bytes(stmt, 0));
        // The file is ours, but it is a file: a name no scan of ours writes is
        // nobody's record.
        if (isSafeRelativeKey(name))
            each(name.data(), int(name.size()), record);
        else
            refused.push_back(name.toByteArray());
    }
    // Ends the read before the deletions below, so the table is not changed under a running
    // SELECT. That is also why refused names were copied: SQLite's text does not outlast the step.
    sqlite3_reset(stmt);
    const bool ok = rc == SQLITE_DONE || fail();
    for (const QByteArray &name : refused) {
        logLine(LogLevel::Warn) << "Refusing unsafe file name" << QString::fromUtf8(name) << "from the records"
                                << m_path;
        remove(name); // what it held can be learned again
    }
    return ok;
}

std::optional<FileRecord> FileRecords::lookUp(const QByteArray &catalogueName)
{
    sqlite3_stmt *stmt = statement(FindStatement, "SELECT size, mtime, lyrics, song FROM records WHERE name = ?");
    if (!stmt)
        return std::nullopt;
    // SQLITE_STATIC makes no copy: the name's bytes must stay in place until the step is done.
    // Each call binds again before it steps, so the old pointer is not read later.
    sqlite3_bind_text(stmt, 1, catalogueName.constData(), int(catalogueName.size()), SQLITE_STATIC);
    std::optional<FileRecord> found;
    // A missing name ends in SQLITE_DONE and leaves the error alone; a failed read also returns
    // nothing but sets lastError().
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        found = recordAt(stmt, 0);
    else if (rc != SQLITE_DONE)
        fail();
    sqlite3_reset(stmt);
    return found;
}

bool FileRecords::load()
{
    // The hash is a snapshot: put() and remove() do not touch it, so find() sees their changes
    // only after another load(). A read that fails midway leaves the rows read so far.
    m_loaded.clear();
    return forEach([this](const char *name, int length, const FileRecord &record) {
        m_loaded.insert(QByteArray(name, length), record);
    });
}

std::optional<FileRecord> FileRecords::find(const QString &catalogueName) const
{
    const auto it = m_loaded.constFind(catalogueName.toUtf8());
    if (it == m_loaded.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<TagLyrics> FileRecords::lyricsIfUnchanged(const QString &catalogueName, qint64 size,
                                                        qint64 mtimeNs) const
{
    const std::optional<FileRecord> record = find(catalogueName);
    // A difference of one nanosecond is enough to distrust the record. An unchanged file can still
    // give nothing, when its record was taken without reading the tags.
    if (!record || !record->matches(size, mtimeNs))
        return std::nullopt;
    return record->lyrics;
}

bool FileRecords::begin()
{
    // IMMEDIATE takes the write lock here, waiting up to busyTimeoutMs, rather than at the first
    // put() or remove().
    return m_db && (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK || fail());
}

bool FileRecords::commit()
{
    return m_db && (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || fail());
}

void FileRecords::rollback()
{
    // SQLite ends the transaction by itself after some errors; autocommit is then on again and a
    // ROLLBACK would only fail.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool FileRecords::put(const QByteArray &catalogueName, const FileRecord &record)
{
    // REPLACE swaps the whole row of an existing name: a record put without lyrics clears the
    // lyrics stored before.
    sqlite3_stmt *stmt = statement(PutStatement, "INSERT OR REPLACE INTO records (name, size, mtime, lyrics, song) "
                                                 "VALUES (?, ?, ?, ?, ?)");
    if (!stmt)
        return false;
    sqlite3_bind_text(stmt, 1, catalogueName.constData(), int(catalogueName.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 2, record.size);
    sqlite3_bind_int64(stmt, 3, record.mtimeNs);
    if (record.lyrics)
        sqlite3_bind_int(stmt, 4, int(*record.lyrics));
    else
        sqlite3_bind_null(stmt, 4);
    sqlite3_bind_int(stmt, 5, record.song ? 1 : 0);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE || fail();
    sqlite3_reset(stmt);
    return ok;
}

bool FileRecords::remove(const QByteArray &catalogueName)
{
    sqlite3_stmt *stmt = statement(RemoveStatement, "DELETE FROM records WHERE name = ?");
    if (!stmt)
        return false;
    sqlite3_bind_text(stmt, 1, catalogueName.constData(), int(catalogueName.size()), SQLITE_STATIC);
    // Deleting a name that has no row also ends in SQLITE_DONE, so true means that the name has no
    // record now, not that one was there.
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE || fail();
    sqlite3_reset(stmt);
    return ok;
}
