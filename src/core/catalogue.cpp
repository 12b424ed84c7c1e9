#include "core/catalogue.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

namespace {

// The driver binds a null QString as SQL NULL; the catalogue stores absent
// texts as empty text, and equality with NULL would never match.
QString nonNull(const QString &text)
{
    return text.isNull() ? QString::fromLatin1("") : text;
}

QVariant textValue(const QString &text)
{
    return QVariant(nonNull(text));
}

QString likePattern(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

const char *const matchCondition = " WHERE title LIKE ? OR artist LIKE ? OR album LIKE ?";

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

} // namespace

Catalogue::Catalogue(QSqlQuery &query)
    : m_query(query)
{
}

bool Catalogue::createTable()
{
    return m_query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS musicInfo (title TEXT, artist TEXT, album TEXT, "
                                       "genre TEXT, year INT, track INT, fileName TEXT)"));
}

QStringList Catalogue::fileNames(bool *ok)
{
    QStringList names;
    m_query.setForwardOnly(true);
    bool read = m_query.exec(QStringLiteral("SELECT fileName FROM musicInfo"));
    while (read && m_query.next())
        names.append(m_query.value(0).toString());
    // A step that fails halfway (busy, I/O error) ends the rows early too.
    if (read && m_query.lastError().isValid()) {
        read = false;
        names.clear();
    }
    m_query.finish();
    if (ok)
        *ok = read;
    return names;
}

bool Catalogue::removeFileName(const QString &name)
{
    return prepareRemove() && removePrepared(name);
}

bool Catalogue::insert(const SongTags &tags, const QString &fileName)
{
    return prepareInsert() && insertPrepared(tags, fileName);
}

bool Catalogue::prepareRemove()
{
    return m_query.prepare(QStringLiteral("DELETE FROM musicInfo WHERE fileName = ?"));
}

bool Catalogue::prepareInsert()
{
    return m_query.prepare(QStringLiteral("INSERT INTO musicInfo (title, artist, album, genre, year, track, fileName) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"));
}

bool Catalogue::prepareUpdate()
{
    return m_query.prepare(QStringLiteral("UPDATE musicInfo SET title = ?, artist = ?, album = ?, genre = ?, year = ?, "
                                          "track = ? WHERE fileName = ?"));
}

bool Catalogue::removePrepared(const QString &name)
{
    m_query.bindValue(0, textValue(name));
    return m_query.exec();
}

bool Catalogue::insertPrepared(const SongTags &tags, const QString &fileName)
{
    return bindTagsAndName(tags, fileName);
}

bool Catalogue::updatePrepared(const SongTags &tags, const QString &fileName)
{
    return bindTagsAndName(tags, fileName);
}

// Both prepared writes take the six tag values, then the file name.
bool Catalogue::bindTagsAndName(const SongTags &tags, const QString &fileName)
{
    m_query.bindValue(0, textValue(tags.title));
    m_query.bindValue(1, textValue(tags.artist));
    m_query.bindValue(2, textValue(tags.album));
    m_query.bindValue(3, textValue(tags.genre));
    m_query.bindValue(4, qlonglong(tags.year));
    m_query.bindValue(5, qlonglong(tags.track));
    m_query.bindValue(6, textValue(fileName));
    return m_query.exec();
}

// QSqlQuery hands out its driver as const; the transaction calls are not.
bool Catalogue::beginTransaction()
{
    auto *driver = const_cast<QSqlDriver *>(m_query.driver());
    return driver && driver->beginTransaction();
}

bool Catalogue::commitTransaction()
{
    auto *driver = const_cast<QSqlDriver *>(m_query.driver());
    return driver && driver->commitTransaction();
}

bool Catalogue::rollbackTransaction()
{
    auto *driver = const_cast<QSqlDriver *>(m_query.driver());
    return driver && driver->rollbackTransaction();
}

int Catalogue::count()
{
    if (!m_query.exec(QStringLiteral("SELECT COUNT(*) FROM musicInfo")) || !m_query.next())
        return 0;
    return takeCount(m_query);
}

bool Catalogue::selectAllSorted(int sortBy)
{
    m_query.setForwardOnly(true);
    return m_query.exec(QStringLiteral("SELECT title, artist, album, genre, year, track, fileName FROM musicInfo ORDER BY ")
                        + sortColumn(sortBy));
}

QString Catalogue::sortColumn(int sortBy)
{
    switch (sortBy) {
    case 2:
        return QStringLiteral("artist");
    case 3:
        return QStringLiteral("album");
    default:
        return QStringLiteral("title");
    }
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

bool Catalogue::selectMatching(const QString &text, int sortBy)
{
    const QString pattern = likePattern(text);
    m_query.setForwardOnly(true);
    if (!m_query.prepare(QStringLiteral("SELECT title, artist, album, genre, year, track, fileName FROM musicInfo")
                         + QLatin1String(matchCondition) + QStringLiteral(" ORDER BY ") + sortColumn(sortBy)))
        return false;
    for (int i = 0; i < 3; ++i)
        m_query.bindValue(i, pattern);
    return m_query.exec();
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
    if (!m_query.exec(QStringLiteral("SELECT title, artist, fileName FROM musicInfo ORDER BY title, artist, fileName")))
        return rows;
    while (m_query.next())
        rows.append({m_query.value(0).toString(), m_query.value(1).toString(), m_query.value(2).toString()});
    return rows;
}

QString Catalogue::lastError() const
{
    // A failed commit leaves its reason with the connection, not the query.
    const QString queryError = m_query.lastError().text();
    if (!queryError.isEmpty() || !m_query.driver())
        return queryError;
    return m_query.driver()->lastError().text();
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
