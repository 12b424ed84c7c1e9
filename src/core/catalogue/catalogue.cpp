#include "catalogue/catalogue.h"

#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>
#include <string>
#include <unordered_set>

namespace {

// The driver binds a null QString as SQL NULL; the catalogue stores absent
// texts as empty text, and equality with NULL would never match.
QString nonNull(const QString &text)
{
    return text.isNull() ? QString::fromLatin1("") : text;
}

QString likePattern(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

const char *const matchCondition = " WHERE title LIKE ? OR artist LIKE ? OR album LIKE ?";

QString sortColumn(int sortBy)
{
    switch (sortBy) {
    case Catalogue::storedOrder:
        return QStringLiteral("rowid");
    case 2:
        return QStringLiteral("artist");
    case 3:
        return QStringLiteral("album");
    default:
        return QStringLiteral("title");
    }
}

// The eight columns a table shows, every row or (three patterns to bind)
// the matching ones.
QString shownRowsStatement(bool matching, int sortBy)
{
    return QStringLiteral("SELECT title, artist, album, genre, year, track, fileName, rowid FROM musicInfo")
           + (matching ? QLatin1String(matchCondition) : QLatin1String()) + QStringLiteral(" ORDER BY ")
           + sortColumn(sortBy);
}

// Row values with a bound VALUES list: a chain of ORs would hit SQLite's
// expression depth limit near 1,000 terms. Each statement scans the table
// once and compiling a VALUES list grows faster than its length, so larger
// selections are matched in one pass instead (see fileNamesForPairs). A
// build with a lower bound-value limit (999 before SQLite 3.32) refuses the
// statement and the chunk is halved.
constexpr int pairsPerStatement = 500;

// Reads a count and ends the statement: a statement left on its row keeps a
// read lock on the file, and when both sides use the same folder that lock
// makes the other connection's commits fail with "database is locked".
int takeCount(QSqlQuery &query)
{
    const int count = query.value(0).toInt();
    query.finish();
    return count;
}

// A text as the Qt driver reads one: SQLite's UTF-16 copy of it.
QString textAsUtf16(sqlite3_stmt *stmt, int column)
{
    const auto *units = static_cast<const QChar *>(sqlite3_column_text16(stmt, column));
    return units ? QString(units, sqlite3_column_bytes16(stmt, column) / int(sizeof(QChar))) : QString();
}

// A stored value as the Qt driver reads it: an integer as a qlonglong, a
// real as a double, NULL as a null string, a blob as bytes, a text as UTF-16.
QVariant storedValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default:
        return textAsUtf16(stmt, column);
    }
}

// A text column's value as the driver's QVariant::toString() gives it. Most
// tags are ASCII: widened straight from the stored bytes, without SQLite's
// own UTF-16 copy; anything else goes SQLite's way, invalid bytes included.
QString storedText(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return storedValue(stmt, column).toString();
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    bool ascii = bytes != nullptr;
    for (int i = 0; ascii && i < size; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    return ascii ? QString::fromLatin1(bytes, size) : textAsUtf16(stmt, column);
}

sqlite3 *sqliteHandleOf(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// A (title, artist) pair as one string of bytes, the title's length first,
// so that no pair of texts can stand for another.
void pairKey(std::string &key, const void *title, int titleBytes, const void *artist, int artistBytes)
{
    key.assign(reinterpret_cast<const char *>(&titleBytes), sizeof titleBytes);
    key.append(static_cast<const char *>(title), size_t(titleBytes));
    key.append(static_cast<const char *>(artist), size_t(artistBytes));
}

// The one-pass match straight on SQLite: no QVariant per value. Texts are
// compared as stored (UTF-8); a stored text that is not valid UTF-8 is
// compared as the driver would read it (UTF-16, with replacement
// characters). NULL counts as an empty text.
QStringList fileNamesForPairsInOnePass(sqlite3 *db, const QList<QPair<QString, QString>> &pairs)
{
    QStringList names;
    std::unordered_set<std::string> wanted;
    std::unordered_set<std::string> wanted16;
    wanted.reserve(size_t(pairs.size()));
    std::string key;
    for (const auto &[title, artist] : pairs) {
        const QByteArray title8 = title.toUtf8();
        const QByteArray artist8 = artist.toUtf8();
        pairKey(key, title8.constData(), int(title8.size()), artist8.constData(), int(artist8.size()));
        wanted.insert(key);
        pairKey(key, title.utf16(), int(title.size() * 2), artist.utf16(), int(artist.size() * 2));
        wanted16.insert(key);
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title, artist, fileName FROM musicInfo", -1, &stmt, nullptr) != SQLITE_OK)
        return names;
    const auto text = [stmt](int column, int *bytes) -> const char * {
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        *bytes = value ? sqlite3_column_bytes(stmt, column) : 0;
        return value ? value : "";
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        int titleBytes = 0;
        int artistBytes = 0;
        const char *title = text(0, &titleBytes);
        const char *artist = text(1, &artistBytes);
        bool match;
        if (QByteArrayView(title, titleBytes).isValidUtf8() && QByteArrayView(artist, artistBytes).isValidUtf8()) {
            pairKey(key, title, titleBytes, artist, artistBytes);
            match = wanted.count(key) != 0;
        } else {
            const auto *title16 = static_cast<const char16_t *>(sqlite3_column_text16(stmt, 0));
            const int title16Bytes = title16 ? sqlite3_column_bytes16(stmt, 0) : 0;
            const auto *artist16 = static_cast<const char16_t *>(sqlite3_column_text16(stmt, 1));
            const int artist16Bytes = artist16 ? sqlite3_column_bytes16(stmt, 1) : 0;
            pairKey(key, title16 ? title16 : u"", title16Bytes, artist16 ? artist16 : u"", artist16Bytes);
            match = wanted16.count(key) != 0;
        }
        if (!match)
            continue;
        names.append(textAsUtf16(stmt, 2));
    }
    sqlite3_finalize(stmt);
    return names;
}

} // namespace

Catalogue::Catalogue(QSqlQuery &query)
    : m_query(query)
{
}

QStringList Catalogue::fileNames()
{
    QStringList names;
    m_query.setForwardOnly(true);
    const bool read = m_query.exec(QStringLiteral("SELECT fileName FROM musicInfo"));
    while (read && m_query.next())
        names.append(m_query.value(0).toString());
    // A step that fails halfway (busy, I/O error) ends the rows early: part
    // of a catalogue is not the catalogue.
    if (read && m_query.lastError().isValid())
        names.clear();
    m_query.finish();
    return names;
}

int Catalogue::count()
{
    if (!m_query.exec(QStringLiteral("SELECT COUNT(*) FROM musicInfo")) || !m_query.next())
        return 0;
    return takeCount(m_query);
}

bool Catalogue::readShownRows(const QString &filter, int sortBy, const std::function<bool(const ShownRow &)> &each)
{
    ShownRow row;
    sqlite3 *db = handle();
    if (!db)
        return false;
    // The query object may hold a statement of its own on the same file.
    m_query.finish();
    sqlite3_stmt *stmt = nullptr;
    const QString sql = shownRowsStatement(!filter.isEmpty(), sortBy);
    if (sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * sizeof(QChar)), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const QString pattern = likePattern(filter);
    if (!filter.isEmpty()) {
        for (int i = 1; i <= 3; ++i)
            sqlite3_bind_text16(stmt, i, pattern.utf16(), int(pattern.size() * sizeof(QChar)), SQLITE_STATIC);
    }
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.title = storedText(stmt, 0);
        row.artist = storedText(stmt, 1);
        row.album = storedText(stmt, 2);
        row.genre = storedText(stmt, 3);
        row.year = storedValue(stmt, 4);
        row.track = storedValue(stmt, 5);
        row.fileName = storedText(stmt, 6);
        row.rowid = sqlite3_column_int64(stmt, 7);
        if (!each(row)) {
            result = SQLITE_DONE;
            break;
        }
    }
    sqlite3_finalize(stmt); // no read lock left behind
    return result == SQLITE_DONE;
}

bool Catalogue::holdsOnlyTexts(int sortBy)
{
    m_query.setForwardOnly(true);
    if (!m_query.exec(QStringLiteral("SELECT 1 FROM musicInfo WHERE typeof(%1) NOT IN ('text', 'null') LIMIT 1")
                          .arg(sortColumn(sortBy))))
        return false;
    const bool other = m_query.next();
    m_query.finish();
    return !other;
}

int Catalogue::countMatching(const QString &text)
{
    const QString pattern = likePattern(text);
    if (!m_query.prepare(QStringLiteral("SELECT COUNT(*) FROM musicInfo") + QLatin1String(matchCondition)))
        return 0;
    for (int i = 0; i < 3; ++i)
        m_query.bindValue(i, pattern);
    if (!m_query.exec() || !m_query.next())
        return 0;
    return takeCount(m_query);
}

QStringList Catalogue::fileNamesForPairs(const QList<QPair<QString, QString>> &pairs)
{
    QList<QPair<QString, QString>> distinct;
    QSet<QPair<QString, QString>> seen;
    for (const auto &pair : pairs) {
        const QPair<QString, QString> key(nonNull(pair.first), nonNull(pair.second));
        if (!seen.contains(key)) {
            seen.insert(key);
            distinct.append(key);
        }
    }

    QStringList names;
    m_query.setForwardOnly(true);
    if (distinct.size() > pairsPerStatement) {
        // Every chunk scans the whole table, so a large selection costs
        // chunks x rows (select-all of 100,000 rows: 9 s). One pass over the
        // table matched against the set costs rows, in table order.
        if (sqlite3 *db = sqliteHandleOf(m_query.driver()))
            return fileNamesForPairsInOnePass(db, distinct);
        if (!m_query.exec(QStringLiteral("SELECT title, artist, fileName FROM musicInfo")))
            return names;
        while (m_query.next()) {
            if (seen.contains({m_query.value(0).toString(), m_query.value(1).toString()}))
                names.append(m_query.value(2).toString());
        }
        return names;
    }
    qsizetype chunkSize = pairsPerStatement;
    for (qsizetype start = 0; start < distinct.size();) {
        const qsizetype chunk = qMin<qsizetype>(chunkSize, distinct.size() - start);
        QString sql = QStringLiteral("SELECT fileName FROM musicInfo WHERE (title, artist) IN (VALUES ");
        for (qsizetype i = 0; i < chunk; ++i)
            sql += i == 0 ? QLatin1String("(?, ?)") : QLatin1String(", (?, ?)");
        sql += QLatin1Char(')');
        if (!m_query.prepare(sql)) {
            if (chunkSize > 1) {
                chunkSize = qMax<qsizetype>(1, chunk / 2);
                continue;
            }
            break; // not even one pair: no catalogue to ask
        }
        for (qsizetype i = 0; i < chunk; ++i) {
            m_query.bindValue(int(2 * i), distinct.at(start + i).first);
            m_query.bindValue(int(2 * i + 1), distinct.at(start + i).second);
        }
        if (m_query.exec()) {
            while (m_query.next())
                names.append(m_query.value(0).toString());
        }
        start += chunk;
    }
    return names;
}

QList<Catalogue::Row> Catalogue::rowsForDuplicates()
{
    QList<Row> rows;
    m_query.setForwardOnly(true);
    // Named columns: a table of the same columns in another order reads right.
    if (!m_query.exec(QStringLiteral("SELECT title, artist, fileName, album, year, rowid FROM musicInfo "
                                     "ORDER BY title, artist, fileName")))
        return rows;
    while (m_query.next()) {
        rows.append({m_query.value(0).toString(), m_query.value(1).toString(), m_query.value(2).toString(),
                     m_query.value(3).toString(), m_query.value(4).toLongLong(), m_query.value(5).toLongLong()});
    }
    return rows;
}

sqlite3 *Catalogue::handle() const
{
    return m_query.driver() ? sqliteHandleOf(m_query.driver()) : nullptr;
}

bool forEachSongPair(QSqlQuery &query, const std::function<void(const QString &title, const QString &artist)> &each)
{
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT title, artist FROM musicInfo")))
        return false;
    while (query.next())
        each(query.value(0).toString(), query.value(1).toString());
    query.finish(); // no read lock left behind for the other side's connection
    return true;
}

QString CatalogueCheck::describe() const
{
    QStringList found;
    if (!readable)
        found << QStringLiteral("unreadable: ") + error;
    if (!musicInfoKind.isEmpty() && musicInfoKind != QLatin1String("table"))
        found << QStringLiteral("musicInfo is a ") + musicInfoKind;
    for (const QString &name : triggers)
        found << QStringLiteral("trigger ") + name;
    for (const QString &name : views)
        found << QStringLiteral("view ") + name;
    return found.join(QStringLiteral("; "));
}

CatalogueCheck secureCatalogueConnection(const QSqlDatabase &db, int busyTimeoutMs)
{
    sqlite3 *handle = sqliteHandleOf(db.driver());
    if (!handle) {
        CatalogueCheck check;
        check.readable = false;
        check.error = QStringLiteral("not an SQLite connection");
        return check;
    }
    return secureCatalogueConnection(handle, busyTimeoutMs);
}

CatalogueCheck secureCatalogueConnection(sqlite3 *db, int busyTimeoutMs)
{
    CatalogueCheck check;
    if (busyTimeoutMs >= 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    // A pragma of the connection: nothing is stored in the file.
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Reading sqlite_master only parses the schema: a view is never run here.
    if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) {
        check.readable = false;
        check.error = QString::fromUtf8(sqlite3_errmsg(db));
        return check;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        // Names of schema objects ignore ASCII letter case.
        if (name.compare(QLatin1String("musicInfo"), Qt::CaseInsensitive) == 0 && type != QLatin1String("index"))
            check.musicInfoKind = type;
        if (type == QLatin1String("trigger"))
            check.triggers << name;
        else if (type == QLatin1String("view"))
            check.views << name;
    }
    if (rc != SQLITE_DONE) {
        check.readable = false;
        check.error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    return check;
}

quint32 catalogueChangeCounter(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    unsigned char bytes[4] = {};
    const bool read = ::pread(fd, bytes, sizeof bytes, 24) == ssize_t(sizeof bytes);
    ::close(fd);
    return read ? (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3] : 0;
}
