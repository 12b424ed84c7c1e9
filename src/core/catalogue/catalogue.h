#pragma once

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>

class QSqlDatabase;
struct sqlite3;

// The reading side of a folder's musicInfo.db: the statements the window
// runs to fill, search, resolve and compare. Works through the side's one
// query object; outside values are always bound, never pasted. Every write,
// and the table's creation, goes through CatalogueWriter. The file format
// is shared with other installations: one table, no index, no pragma.
class Catalogue
{
public:
    explicit Catalogue(QSqlQuery &query);

    // Every fileName, as stored; nothing when the read fails (a locked or
    // damaged file).
    QStringList fileNames();

    int count();
    // Whether sortBy's column holds texts and NULLs only: then its order is
    // the texts' order by character code.
    bool holdsOnlyTexts(int sortBy);

    // A row as a table shows it, with the values a read through the query
    // gives (a NULL text is a null string; year and track as stored: a
    // number, a text or null).
    struct ShownRow
    {
        QString title;
        QString artist;
        QString album;
        QString genre;
        QVariant year;
        QVariant track;
        QString fileName;
        qint64 rowid = 0;
    };
    // readShownRows' order for a reader that orders the rows itself: as
    // stored (by rowid), which asks SQLite for no sort.
    static constexpr int storedOrder = -1;
    // Every row (empty filter) or those whose title, artist or album is LIKE
    // %filter%, ordered by the sort column (1 title, 2 artist, 3 album,
    // storedOrder by rowid, anything else title), handed to `each` one by one (the same object,
    // refilled); `each` returns false to stop. The rowid lets a table row be
    // matched with what a scan reports as changed. Read straight from
    // SQLite: a fill of 100,000 rows spent a fifth of its time in the
    // query's per-value copies. Ends the statement before returning; false
    // when the statement failed or the connection is not SQLite's.
    bool readShownRows(const QString &filter, int sortBy, const std::function<bool(const ShownRow &)> &each);

    // The number of rows readShownRows gives for a non-empty filter.
    int countMatching(const QString &text);

    // File names of every row carrying one of the (title, artist) pairs,
    // resolved in chunks so that any number of pairs works.
    QStringList fileNamesForPairs(const QList<QPair<QString, QString>> &pairs);

    struct Row
    {
        QString title;
        QString artist;
        QString fileName;
        QString album;
        qint64 year = 0;
        qint64 rowid = 0;
    };
    QList<Row> rowsForDuplicates(); // ordered by title, artist, fileName

    // The connection's SQLite handle; null for any other driver.
    sqlite3 *handle() const;

private:
    QSqlQuery &m_query;
};

// Hands the (title, artist) of every row to `each`, in table order, keeping
// none of them. A null value arrives as empty text.
bool forEachSongPair(QSqlQuery &query, const std::function<void(const QString &title, const QString &artist)> &each);

// What a catalogue file holds besides data. A catalogue from elsewhere is
// data, not code: a musicInfo that is a view, or any trigger or view in the
// file, would run someone else's statements inside ours.
struct CatalogueCheck
{
    bool readable = true;   // false: the schema could not be read (see error)
    QString error;          // SQLite's reason when not readable
    QString musicInfoKind;  // "table", empty when absent, else what it is ("view", "index", ...)
    QStringList triggers;   // names of every trigger in the file
    QStringList views;      // names of every view in the file
    bool ok() const
    {
        return readable && (musicInfoKind.isEmpty() || musicInfoKind == QLatin1String("table")) && triggers.isEmpty()
               && views.isEmpty();
    }
    // What was found, in English, for the log: "musicInfo is a view; trigger t1; view v1".
    QString describe() const;
};

// Run right after a catalogue connection is opened: turns SQLite's
// trusted_schema off for the connection (nothing in the file's schema may
// call functions with side effects), sets how long a statement waits for
// another program's lock (a negative time keeps the connection's), and
// reads the schema. Nothing is written; the caller refuses the catalogue
// unless the result is ok().
CatalogueCheck secureCatalogueConnection(const QSqlDatabase &db, int busyTimeoutMs = 2000);
CatalogueCheck secureCatalogueConnection(sqlite3 *db, int busyTimeoutMs = 2000);

// The change counter in the header of the SQLite file at `path` (every
// transaction that changes the file moves it on), or 0 when the file cannot
// be read. Tells whether anyone (another window, another program) changed a
// catalogue since it was last read, without opening a connection.
quint32 catalogueChangeCounter(const QString &path);
