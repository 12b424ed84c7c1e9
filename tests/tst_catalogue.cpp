/*
 * Checks the reading and writing of the song catalogue against real SQLite files. Each test starts
 * with a new file holding an empty musicInfo table: Catalogue is built on a QSqlQuery of the
 * test's connection, and CatalogueWriter on the handle that Catalogue gives out. The tests act
 * through these two and then look at the file with plain SQL on the same connection, or through a
 * second connection where locks and uncommitted rows matter. The objects depend on one another in
 * that order, so they are released in reverse before the connection is removed.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"

#include <QtTest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

// SongTags is a column type in the data table of storesValuesUnchanged(), and QTest handles such
// columns by their meta type.
Q_DECLARE_METATYPE(SongTags)

namespace {

// Genre, year and track keep their defaults, so a row written from this reads back with an empty
// genre and the numbers 0, as in "f0|a||||0|0" further down.
SongTags song(const QString &title, const QString &artist = QString(), const QString &album = QString())
{
    SongTags tags;
    tags.title = title;
    tags.artist = artist;
    tags.album = album;
    return tags;
}

// A second connection on the fixture's file, as another program holds one.
class OtherConnection
{
public:
    // The connection name must be new each time, because addDatabase() with a name in use replaces
    // that connection. A failed open is not reported here; the caller asks isOpen().
    OtherConnection(const QString &file, const QString &options = QString())
        : m_name(QStringLiteral("tst_catalogue_other_%1").arg(++serial))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(file);
        m_db.setConnectOptions(options);
        m_db.open();
    }
    ~OtherConnection()
    {
        m_db.close();
        // removeDatabase() expects that no QSqlDatabase object still refers to the connection, so
        // the member is emptied first. Queries on this connection must be gone by then too, which
        // holds when they are declared after this object in the same scope.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(OtherConnection)

    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase &database() { return m_db; }
    int count()
    {
        // A failure gives -1, so a read that was refused cannot pass for an empty table where a
        // test expects 0. The query is local, so its read lock ends with the call and does not
        // stand in the way of a later commit on the other connection.
        QSqlQuery q(m_db);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM musicInfo")) && q.next() ? q.value(0).toInt() : -1;
    }

private:
    static inline int serial = 0;
    QString m_name;
    QSqlDatabase m_db;
};

// The seven values of a shown row as the table shows them, file name last.
QStringList valuesOf(const Catalogue::ShownRow &row)
{
    // Year and track are QVariants in the row and become text here, so 2001 is compared as "2001".
    return {row.title, row.artist, row.album, row.genre, row.year.toString(), row.track.toString(), row.fileName};
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and once for each row of a
// data-driven one. Rowids therefore start at 1 again every time, which is why the tests can state
// them as fixed numbers.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createsTheTableOnce();
    void storesValuesUnchanged_data();
    void storesValuesUnchanged();
    void countsRows();
    void removeMatchesTheNameExactly();
    void updateRewritesTheRowInPlace();
    void failedReadIsNotAnEmptyCatalogue();
    void transactions();

    void sortedListing_data();
    void sortedListing();

    void search_data();
    void search();

    void shownRowsReadAsTheQueryReadsThem_data();
    void shownRowsReadAsTheQueryReadsThem();
    void shownRowsStopWhenToldAndLeaveNoLock();

    void pairs_data();
    void pairs();
    void manyPairsResolveCompletely();
    void noPairsRunsNoStatement();

    void duplicatesListingOrder();
    void foreignTableShape();
    void columnsInAnotherOrderReadByName();

    void foreignSchemaIsFound_data();
    void foreignSchemaIsFound();
    void rowWritesTouchOnlyTheRowReadUnderThatName();

private:
    // Rows get the names prefix0, prefix1 and so on in list order. Counting starts at 0 in each
    // call, so a second call with the same prefix would repeat names.
    void insertAll(const QList<SongTags> &rows, const QString &namePrefix = QStringLiteral("f"));
    // The rows readShownRows gives, in its order; *ok says whether it succeeded.
    QList<Catalogue::ShownRow> shownRows(const QString &filter, int sortBy, bool *ok = nullptr);
    // "fileName=rowid" of every row, as the table holds them.
    QStringList namesWithRowids();
    QString file() const { return m_dir->filePath(QStringLiteral("musicInfo.db")); }

    // The members stand in order of dependence: the folder holds the file, the query belongs to
    // the connection, the catalogue uses the query, and the writer uses the catalogue's handle.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only the name is kept. A QSqlDatabase member would still refer to the connection when
    // cleanup() removes it.
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<CatalogueWriter> m_writer;
};

void TestCatalogue::init()
{
    // The counter outlives the test object's members, so no two tests share a connection name even
    // if one of them stopped early.
    static int serial = 0;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_connection = QStringLiteral("tst_catalogue_%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir->filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(db.open());
    m_query = std::make_unique<QSqlQuery>(db);
    m_catalogue = std::make_unique<Catalogue>(*m_query);
    m_writer = std::make_unique<CatalogueWriter>(m_catalogue->handle());
    // The table has to exist before the test body runs; most bodies insert at once.
    QVERIFY(m_writer->createTable());
}

void TestCatalogue::cleanup()
{
    m_writer.reset(); // its statements end before the connection does
    m_catalogue.reset();
    m_query.reset();
    // The second argument keeps database() from reopening the connection just to close it. The
    // temporary handle is gone at the end of this statement, so removeDatabase() finds no user
    // left.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    // The folder goes last, when the file in it is closed.
    m_dir.reset();
}

void TestCatalogue::insertAll(const QList<SongTags> &rows, const QString &namePrefix)
{
    // insert() returns the new rowid, or 0 on failure, so it can be tested as a truth value. A
    // failed QVERIFY2 leaves only this helper: the test is marked as failed, but its caller
    // carries on with the rows written so far.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(m_writer->insert(rows.at(i), namePrefix + QString::number(i)), qPrintable(m_writer->errorMessage()));
}

QList<Catalogue::ShownRow> TestCatalogue::shownRows(const QString &filter, int sortBy, bool *ok)
{
    QList<Catalogue::ShownRow> rows;
    // Returning true asks for the next row, so the whole result is collected. The outcome is kept
    // apart from the list because rows may also be empty after a successful read.
    const bool read = m_catalogue->readShownRows(filter, sortBy, [&rows](const Catalogue::ShownRow &row) {
        rows << row;
        return true;
    });
    if (ok)
        *ok = read;
    return rows;
}

QStringList TestCatalogue::namesWithRowids()
{
    QStringList rows;
    QSqlQuery check(QSqlDatabase::database(m_connection));
    // No order is requested here, so callers sort the list or only look a row up in it. A row
    // looks like "f0=1".
    if (check.exec("SELECT fileName || '=' || rowid FROM musicInfo"))
        while (check.next())
            rows << check.value(0).toString();
    return rows;
}

void TestCatalogue::createsTheTableOnce()
{
    // The statement is part of the file: other installations read it.
    QSqlQuery check(QSqlDatabase::database(m_connection));
    QVERIFY(check.exec("SELECT sql FROM sqlite_master"));
    QVERIFY(check.next());
    // SQLite keeps the text of the CREATE statement in sqlite_master, so this comparison covers
    // column names, their order, the declared types and even the spacing.
    QCOMPARE(check.value(0).toString(), QStringLiteral("CREATE TABLE musicInfo (title TEXT, artist TEXT, album TEXT, "
                                                       "genre TEXT, year INT, track INT, fileName TEXT)"));
    // Nothing else may be in the schema, so an added index or table would show up here as a second
    // row.
    QVERIFY(!check.next());
    check.finish();

    // Every scan runs it: a table with rows keeps them.
    insertAll({song("a")});
    // The call must succeed on an existing table and leave row f0 in it.
    QVERIFY(m_writer->createTable());
    QCOMPARE(m_catalogue->fileNames(), QStringList{"f0"});
}

void TestCatalogue::storesValuesUnchanged_data()
{
    QTest::addColumn<SongTags>("tags");
    QTest::addColumn<QString>("fileName");

    SongTags punctuation;
    punctuation.title = QStringLiteral("Say \"Hi\", (Live) 100% it's");
    // Spliced into a statement, this text would end it and start another. It has to come back as
    // plain text from a table that still exists.
    punctuation.artist = QStringLiteral("O'Brien; DROP TABLE musicInfo; --");
    punctuation.album = QStringLiteral("a_b%c\\d");
    punctuation.genre = QStringLiteral("(13)");
    punctuation.year = 1999;
    punctuation.track = 12;
    QTest::newRow("quotes, commas, parentheses, percent") << punctuation << QStringLiteral("it's \"x\".mp3");

    SongTags chinese;
    chinese.title = QStringLiteral("晴天");
    chinese.artist = QStringLiteral("周杰伦");
    chinese.album = QStringLiteral("叶惠美");
    chinese.year = 2003;
    QTest::newRow("chinese texts") << chinese << QStringLiteral("晴天.flac");

    SongTags largest;
    largest.title = QStringLiteral("max");
    // 4294967295 is the largest 32-bit unsigned value. Passed through a signed 32-bit integer it
    // would come back as -1, so the check below reads it as a 64-bit number.
    largest.year = 4294967295u;
    largest.track = 4294967295u;
    QTest::newRow("largest unsigned numbers") << largest << QStringLiteral("max.mp3");

    // The texts here are unset, yet the typeof() checks below expect "text" and "integer": absent
    // values are stored as '' and 0, not as NULL.
    QTest::newRow("absent texts and numbers") << SongTags() << QStringLiteral("bare.mp3");
}

void TestCatalogue::storesValuesUnchanged()
{
    QFETCH(SongTags, tags);
    QFETCH(QString, fileName);
    // The table is empty, so the returned rowid is 1.
    QCOMPARE(m_writer->insert(tags, fileName), 1);

    QSqlQuery check(QSqlDatabase::database(m_connection));
    // typeof() shows the storage class that the conversions hide: a NULL title would also read as
    // an empty string and pass the plain comparison.
    QVERIFY(check.exec("SELECT title, artist, album, genre, year, track, fileName, typeof(title), "
                       "typeof(genre), typeof(year), typeof(track) FROM musicInfo"));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), tags.title);
    QCOMPARE(check.value(1).toString(), tags.artist);
    QCOMPARE(check.value(2).toString(), tags.album);
    QCOMPARE(check.value(3).toString(), tags.genre);
    QCOMPARE(check.value(4).toLongLong(), qlonglong(tags.year));
    QCOMPARE(check.value(5).toLongLong(), qlonglong(tags.track));
    QCOMPARE(check.value(6).toString(), fileName);
    QCOMPARE(check.value(7).toString(), QStringLiteral("text"));
    QCOMPARE(check.value(8).toString(), QStringLiteral("text"));
    QCOMPARE(check.value(9).toString(), QStringLiteral("integer"));
    QCOMPARE(check.value(10).toString(), QStringLiteral("integer"));
    QVERIFY(!check.next());

    QCOMPARE(m_catalogue->fileNames(), QStringList{fileName});
    // The lookup by title and artist must find what insert() stored, also in the row where both
    // are unset.
    QCOMPARE(m_catalogue->fileNamesForPairs({{tags.title, tags.artist}}), QStringList{fileName});
}

void TestCatalogue::countsRows()
{
    QCOMPARE(m_catalogue->count(), 0);
    insertAll({song("a"), song("b"), song("c")});
    QCOMPARE(m_catalogue->count(), 3);
    QCOMPARE(m_catalogue->fileNames(), (QStringList{"f0", "f1", "f2"}));
}

void TestCatalogue::removeMatchesTheNameExactly()
{
    // File names need not be unique; the return values are the rowids 1, 2 and 3, which the
    // removals below refer to.
    QCOMPARE(m_writer->insert(song("one"), "same.mp3"), 1);
    QCOMPARE(m_writer->insert(song("two"), "same.mp3"), 2);
    QCOMPARE(m_writer->insert(song("three"), "Same.mp3"), 3);
    // Rowid and name must both match. Row 1 goes while row 2, with the same name, stays; the
    // result is the number of rows removed.
    QCOMPARE(m_writer->remove(1, "same.mp3"), 1);
    QCOMPARE(m_writer->remove(3, "same.mp3"), 0); // letter case tells names apart
    QCOMPARE(m_writer->remove(7, "absent.mp3"), 0);
    QVERIFY(!m_writer->failed()); // no such row is not a failure
    QCOMPARE(m_catalogue->fileNames(), (QStringList{"same.mp3", "Same.mp3"}));

    QCOMPARE(m_writer->remove(2, "same.mp3"), 1);
    QCOMPARE(m_writer->remove(3, "Same.mp3"), 1);
    QCOMPARE(m_catalogue->count(), 0);
}

void TestCatalogue::updateRewritesTheRowInPlace()
{
    insertAll({song("a"), song("b")}); // f0, f1
    // The twin has the name f1 at rowid 3, so an update that went by name alone would change it as
    // well.
    QCOMPARE(m_writer->insert(song("twin"), "f1"), 3);
    SongTags edited = song("B2", "Artist2", "Album2");
    edited.genre = QStringLiteral("Jazz");
    edited.year = 2024;
    edited.track = 7;
    // Rowid 2 and f1 belong together, so exactly one row changes; the twin must still read
    // "f1|twin||||0|0" at the end.
    QCOMPARE(m_writer->update(2, "f1", edited), 1);
    QCOMPARE(m_writer->update(9, "absent.mp3", edited), 0); // no row: nothing changes
    QVERIFY(!m_writer->failed());

    QSqlQuery check(QSqlDatabase::database(m_connection));
    // In SQL, || gives NULL as soon as one operand is NULL, so a single NULL column would turn its
    // whole line into an empty string and fail the comparison.
    QVERIFY(check.exec("SELECT fileName || '|' || title || '|' || artist || '|' || album || '|' || genre || '|' || "
                       "year || '|' || track FROM musicInfo ORDER BY rowid"));
    QStringList rows;
    while (check.next())
        rows.append(check.value(0).toString());
    QCOMPARE(rows, (QStringList{"f0|a||||0|0", "f1|B2|Artist2|Album2|Jazz|2024|7", "f1|twin||||0|0"}));
}

void TestCatalogue::failedReadIsNotAnEmptyCatalogue()
{
    QStringList names;
    // The name arrives as UTF-8 bytes with a length, and the conversion goes by that length. The
    // list is shared by all the reads below and never cleared, so names delivered by a failing
    // read would still be in it at the end.
    const auto collect = [&names](qint64, const char *name, int length) {
        names << QString::fromUtf8(name, length);
    };
    QVERIFY(m_writer->readNames(collect));
    QCOMPARE(names, QStringList()); // empty, and read

    insertAll({song("a")});
    OtherConnection holder(file());
    QVERIFY(holder.isOpen());
    QSqlQuery hold(holder.database());
    // An exclusive lock keeps other connections from reading, not just from writing, in SQLite's
    // default journal mode.
    QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
    {
        // The short timeout lets the blocked read give up after about 50 ms instead of waiting for
        // the driver's longer default.
        OtherConnection own(file(), "QSQLITE_BUSY_TIMEOUT=50");
        QSqlQuery query(own.database());
        Catalogue blocked(query);
        CatalogueWriter writer(blocked.handle());
        // readNames() reports the failure, while fileNames() below returns the same empty list as
        // for an empty table. Code that must tell the two apart needs the former.
        QVERIFY(!writer.readNames(collect));
        QCOMPARE(int(writer.failure()), int(WriteFailure::Locked));
        QVERIFY(!writer.errorMessage().isEmpty());
        QCOMPARE(blocked.fileNames(), QStringList()); // a failing read yields nothing
        QVERIFY(hold.exec("ROLLBACK"));
        // The same writer and catalogue work again once the lock is gone: a failed read does not
        // leave them unusable. The single "f0" shows that the first attempt added nothing.
        QVERIFY(writer.readNames(collect));
        QCOMPARE(names, QStringList{"f0"});
        QCOMPARE(blocked.fileNames(), QStringList{"f0"});
    }
}

void TestCatalogue::transactions()
{
    OtherConnection other(file());
    QVERIFY(other.isOpen());

    QVERIFY(m_writer->beginImmediate());
    insertAll({song("a"), song("b")});
    // The rows are written but not committed, so the other connection still sees the old state. An
    // immediate transaction reserves the right to write and lets others go on reading.
    QCOMPARE(other.count(), 0);
    m_writer->rollback();
    // Read on the writing connection itself, which would see its own rows if the rollback had not
    // removed them.
    QCOMPARE(m_catalogue->count(), 0);

    QVERIFY(m_writer->beginImmediate());
    insertAll({song("a"), song("b")});
    // A commit needs the file free of readers, and count() has already given up its read lock.
    QVERIFY(m_writer->commit());
    QCOMPARE(other.count(), 2);
}

void TestCatalogue::sortedListing_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QStringList>("titles");

    // Text is compared by byte value: "A" is 65, "Z" is 90 and "a" is 97, so the lower-case title
    // comes last.
    QTest::newRow("1 title, case-sensitive") << 1 << QStringList{"Apple", "Zebra", "apple"};
    // The artists are b, B and c for Zebra, apple and Apple. "B" (66) sorts before "b" (98) and
    // "c" (99), which gives apple, Zebra, Apple.
    QTest::newRow("2 artist") << 2 << QStringList{"apple", "Zebra", "Apple"};
    QTest::newRow("3 album") << 3 << QStringList{"Zebra", "Apple", "apple"};
    QTest::newRow("0 falls back to title") << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("7 falls back to title") << 7 << QStringList{"Apple", "Zebra", "apple"};
    // Stored order is the order of insertion here, since nothing has been deleted.
    QTest::newRow("stored order") << int(Catalogue::storedOrder) << QStringList{"Zebra", "apple", "Apple"};
}

void TestCatalogue::sortedListing()
{
    QFETCH(int, sortBy);
    QFETCH(QStringList, titles);
    insertAll({song("Zebra", "b", "A"), song("apple", "B", "c"), song("Apple", "c", "B")});

    bool ok = false;
    // The file name comes along so that a row can be resolved to its file,
    // and the rowid so that a scan's changes can be applied to it.
    QStringList shown;
    QStringList rowids;
    for (const Catalogue::ShownRow &row : shownRows(QString(), sortBy, &ok)) {
        shown << row.title;
        rowids << row.fileName + "=" + QString::number(row.rowid);
    }
    QVERIFY(ok);
    QCOMPARE(shown, titles);
    // Both lists are sorted because the rows come in a different order for each data row. What
    // counts is that each file name is still paired with its own rowid.
    rowids.sort();
    QStringList stored = namesWithRowids();
    stored.sort();
    QCOMPARE(rowids, stored);
}

void TestCatalogue::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QStringList>("titles");

    // Results come in the sort setting's order, as the full listing does.
    QTest::newRow("latin letters ignore case") << "abc" << 1 << QStringList{"ABC", "abc", "xAbCy"};
    // SQLite's LIKE ignores case for ASCII letters only, so é and É are different characters to
    // it.
    QTest::newRow("accented lower case finds only itself")
        << QStringLiteral("é") << 1 << QStringList{QStringLiteral("été")};
    QTest::newRow("accented upper case finds only itself")
        << QStringLiteral("É") << 1 << QStringList{QStringLiteral("ÉTÉ")};
    // The text goes into the pattern unescaped, so % keeps its meaning as a wildcard. The accented
    // titles come last because their UTF-8 bytes start at 0xC3, above all ASCII letters.
    QTest::newRow("percent lists every row")
        << "%" << 1
        << QStringList{"ABC", "Loud", "Quiet", "a-c", "abc", "say \"hi\" now", "two  spaces", "xAbCy",
                       QStringLiteral("ÉTÉ"), QStringLiteral("été")};
    // "a_c" finds "a-c" as well as "abc", and with case ignored also "ABC" and the middle of
    // "xAbCy".
    QTest::newRow("underscore is any one character") << "a_c" << 1 << QStringList{"ABC", "a-c", "abc", "xAbCy"};
    // The search text is not trimmed: only the title with two spaces in a row matches.
    QTest::newRow("spaces only") << "  " << 1 << QStringList{"two  spaces"};
    QTest::newRow("double quote") << "\"" << 1 << QStringList{"say \"hi\" now"};
    QTest::newRow("year is not searched") << "1999" << 1 << QStringList{};
    QTest::newRow("genre is not searched") << "Metal" << 1 << QStringList{};
    QTest::newRow("artist is searched") << "beatles" << 1 << QStringList{"Quiet"};
    QTest::newRow("album is searched") << "Live At" << 1 << QStringList{"Loud"};
    QTest::newRow("no match") << "zzz" << 1 << QStringList{};
    // Three rows contain an "o" in title, artist or album. Their artists are Ann, Bo and Other,
    // which gives this order; in the next row the albums are empty, "Go" and "Live At Leeds".
    QTest::newRow("by artist") << "o" << 2 << QStringList{"two  spaces", "say \"hi\" now", "Loud"};
    QTest::newRow("by album") << "o" << 3 << QStringList{"say \"hi\" now", "two  spaces", "Loud"};
    QTest::newRow("other value sorts by title") << "o" << 7 << QStringList{"Loud", "say \"hi\" now", "two  spaces"};
}

void TestCatalogue::search()
{
    QFETCH(QString, text);
    QFETCH(int, sortBy);
    QFETCH(QStringList, titles);

    SongTags quiet = song("Quiet", "The Beatles", "Abbey");
    quiet.year = 1999;
    quiet.genre = "Metal";
    insertAll({song("abc"), song("ABC"), song("xAbCy"), song("a-c"), song(QStringLiteral("été")),
               song(QStringLiteral("ÉTÉ")), song("say \"hi\" now", "Bo"), song("two  spaces", "Ann", "Go"), quiet,
               song("Loud", "Other", "Live At Leeds")});

    // The count and the listing must agree on the same text, since both are checked against one
    // expected list.
    QCOMPARE(m_catalogue->countMatching(text), titles.size());
    bool ok = false;
    QStringList shown;
    const QStringList stored = namesWithRowids();
    for (const Catalogue::ShownRow &row : shownRows(text, sortBy, &ok)) {
        shown << row.title;
        // Only the matching rows are shown, so each is looked up among all stored pairs instead of
        // comparing whole lists.
        QVERIFY(stored.contains(row.fileName + "=" + QString::number(row.rowid)));
    }
    QVERIFY(ok);
    QCOMPARE(shown, titles);
}

void TestCatalogue::shownRowsReadAsTheQueryReadsThem_data()
{
    // What another program may have stored: SQL values for title, artist,
    // album, genre, year and track.
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("filter");

    QTest::newRow("ascii texts, numbers") << "'Hello', 'Band', 'Album', 'Rock', 1999, 3" << "";
    QTest::newRow("chinese texts") << QStringLiteral("'晴天', '周杰伦', '叶惠美', '流行', 2003, 1") << "";
    QTest::newRow("characters past U+FFFF") << QStringLiteral("'\U0001F3B5 x', 'a', 'b', 'c', 1, 1") << "";
    QTest::newRow("invalid UTF-8 bytes") << "CAST(X'48C3FF49' AS TEXT), CAST(X'C3' AS TEXT), 'a', 'b', 1, 2" << "";
    // SQLite reads these as one replacement character each, Qt's decoder as two or three.
    QTest::newRow("overlong and surrogate encodings")
        << "CAST(X'41C080' AS TEXT), CAST(X'EDA080' AS TEXT), 'a', 'b', 1, 2" << "";
    // Valid UTF-8 that SQLite reads as U+FFFD.
    QTest::newRow("U+FFFE and U+FFFF") << "CAST(X'41EFBFBE' AS TEXT), CAST(X'EFBFBF42' AS TEXT), 'a', 'b', 1, 2" << "";
    QTest::newRow("NULL everywhere") << "NULL, NULL, NULL, NULL, NULL, NULL" << "";
    QTest::newRow("empty texts") << "'', '', '', '', 0, 0" << "";
    // A TEXT column turns the numbers into '42' and '3.5' on insertion, while blobs stay blobs.
    QTest::newRow("numbers and blobs in text columns") << "42, 3.5, X'0102', X'', 7, 8" << "";
    // An INT column converts only what it can without loss: '1999a' stays text and 2.5 stays real,
    // so both reach the reader with an unexpected type.
    QTest::newRow("year and track as text, real, blob") << "'t', 'a', 'b', 'c', '1999a', 2.5" << "";
    QTest::newRow("year as blob") << "'t', 'a', 'b', 'c', X'41', -1" << "";
    // The middle byte is zero, so a reader that took the text as a C string would stop after "A".
    QTest::newRow("a zero inside a text") << "CAST(X'410042' AS TEXT), 'a', 'b', 'c', 1, 1" << "";
    QTest::newRow("through a search") << QStringLiteral("'晴天 Live', 'x', 'y', 'z', 2003, 2") << "live";
}

void TestCatalogue::shownRowsReadAsTheQueryReadsThem()
{
    QFETCH(QString, values);
    QFETCH(QString, filter);
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    // The values are SQL expressions such as CAST(X'C3' AS TEXT), so they are put into the
    // statement as written; binding them would store their source text instead.
    QVERIFY2(setup.exec("INSERT INTO musicInfo (title, artist, album, genre, year, track, fileName) VALUES (" + values
                        + ", 'odd.mp3')"),
             qPrintable(setup.lastError().text()));
    insertAll({song("Live plain", "b")}); // a row of ordinary values beside it

    // The same statement through the Qt driver.
    QList<QVariantList> expected;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    QVERIFY(query.prepare(QStringLiteral("SELECT title, artist, album, genre, year, track, fileName, rowid FROM musicInfo")
                          + (filter.isEmpty() ? QString() : " WHERE title LIKE ? OR artist LIKE ? OR album LIKE ?")
                          + " ORDER BY title"));
    // Without a filter nothing is bound, as the statement then has no placeholders. With "live",
    // each of the three gets "%live%".
    for (int i = 0; !filter.isEmpty() && i < 3; ++i)
        query.bindValue(i, "%" + filter + "%");
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    while (query.next()) {
        QVariantList row;
        for (int k = 0; k < 8; ++k)
            row << query.value(k);
        expected << row;
    }
    query.finish();
    // Without this check two empty results would agree and the test would prove nothing.
    QVERIFY(!expected.isEmpty());

    bool ok = false;
    const QList<Catalogue::ShownRow> shown = shownRows(filter, 1, &ok);
    QVERIFY(ok);
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Catalogue::ShownRow &row = shown.at(i);
        const QVariantList &want = expected.at(i);
        const QStringList texts{row.title, row.artist, row.album, row.genre};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(texts.at(k), want.at(k).toString());
            // QString treats a null and an empty string as equal, so the line above cannot tell
            // them apart; nullness is compared on its own.
            QCOMPARE(texts.at(k).isNull(), want.at(k).toString().isNull());
        }
        // QVariants of different numeric types can compare equal, so the type is checked before
        // the value.
        QCOMPARE(row.year.typeId(), want.at(4).typeId());
        QCOMPARE(row.year, want.at(4));
        QCOMPARE(row.track.typeId(), want.at(5).typeId());
        QCOMPARE(row.track, want.at(5));
        QCOMPARE(row.fileName, want.at(6).toString());
        QCOMPARE(row.rowid, want.at(7).toLongLong());
    }
}

void TestCatalogue::shownRowsStopWhenToldAndLeaveNoLock()
{
    insertAll({song("a"), song("b"), song("c")});
    int seen = 0;
    // The first row makes seen 1 and asks for more; the second makes it 2 and returns false, so
    // the third is not delivered. Stopping this way still counts as success.
    QVERIFY(m_catalogue->readShownRows(QString(), 1, [&seen](const Catalogue::ShownRow &) { return ++seen < 2; }));
    QCOMPARE(seen, 2);

    // A statement left open on its row would keep the other connection from
    // committing ("database is locked").
    {
        OtherConnection other(file(), "QSQLITE_BUSY_TIMEOUT=50");
        QVERIFY(other.isOpen());
        QSqlQuery write(other.database());
        // With a lock left behind, this delete would fail after 50 ms instead of stalling the
        // test.
        QVERIFY2(write.exec("DELETE FROM musicInfo WHERE title = 'a'"), qPrintable(write.lastError().text()));
    }
    QCOMPARE(m_catalogue->count(), 2);
}

void TestCatalogue::pairs_data()
{
    using Pairs = QList<QPair<QString, QString>>;
    QTest::addColumn<Pairs>("selected");
    QTest::addColumn<QStringList>("files");

    // Matching titles {A, B} and artists {X, Y} as separate lists would also return c.mp3, which
    // holds A by Y.
    QTest::newRow("pairs, not crossed lists") << Pairs{{"A", "X"}, {"B", "Y"}} << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("identical title and artist give every file")
        << Pairs{{"Same", "Twin"}} << QStringList{"twin1.mp3", "twin2.flac"};
    QTest::newRow("repeated pair counts once") << Pairs{{"A", "X"}, {"A", "X"}} << QStringList{"a.mp3"};
    QTest::newRow("letter case differs") << Pairs{{"a", "X"}, {"A", "x"}} << QStringList{};
    QTest::newRow("no trimming") << Pairs{{"A ", "X"}} << QStringList{};
    QTest::newRow("quotes, commas and parentheses literal")
        << Pairs{{"Hey \"Jude\", (Remix)", "O'Neil"}} << QStringList{"quoted.mp3"};
    QTest::newRow("empty artist matches empty only") << Pairs{{"Lonely", ""}} << QStringList{"lonely.mp3"};
    // In SQL, a comparison with NULL matches nothing, so an unset artist has to be looked up as
    // ''.
    QTest::newRow("null artist reads as empty") << Pairs{{"Lonely", QString()}} << QStringList{"lonely.mp3"};
}

void TestCatalogue::pairs()
{
    using Pairs = QList<QPair<QString, QString>>;
    QFETCH(Pairs, selected);
    QFETCH(QStringList, files);

    const QList<QPair<SongTags, QString>> rows{
        {song("A", "X"), "a.mp3"},         {song("B", "Y"), "b.mp3"},
        {song("A", "Y"), "c.mp3"},         {song("C", "X"), "d.mp3"},
        {song("Same", "Twin"), "twin1.mp3"}, {song("Same", "Twin"), "twin2.flac"},
        {song("Hey \"Jude\", (Remix)", "O'Neil"), "quoted.mp3"},
        {song("Lonely", ""), "lonely.mp3"},  {song("Lonely", "Someone"), "someone.mp3"},
    };
    for (const auto &row : rows)
        QVERIFY(m_writer->insert(row.first, row.second));

    QStringList found = m_catalogue->fileNamesForPairs(selected);
    found.sort();
    QCOMPARE(found, files);

    // Past a few hundred pairs the table is matched in one pass: the same answer.
    Pairs many = selected;
    // None of these titles is in the table, so 600 more pairs must leave the answer unchanged
    // while pushing the selection past the point where the matching method changes.
    for (int i = 0; i < 600; ++i)
        many.append({QStringLiteral("absent %1").arg(i), QString()});
    found = m_catalogue->fileNamesForPairs(many);
    found.sort();
    QCOMPARE(found, files);
}

void TestCatalogue::manyPairsResolveCompletely()
{
    // Two values for each pair make 40000, more than the 32766 parameters SQLite allows in one
    // statement by default.
    constexpr int n = 20000;
    QList<QPair<QString, QString>> selected;
    QStringList expected;
    // One transaction covers all the inserts; otherwise each would be committed to disk
    // separately.
    QVERIFY(m_writer->beginImmediate());
    for (int i = 0; i < n; ++i) {
        const QString title = QStringLiteral("title %1").arg(i);
        // Artists repeat after 97 songs: titles 0 and 97 both have "artist 0", so the artist alone
        // does not identify a song.
        const QString artist = QStringLiteral("artist %1").arg(i % 97);
        QVERIFY(m_writer->insert(song(title, artist), QStringLiteral("%1.mp3").arg(i)));
        selected.append({title, artist});
        expected.append(QStringLiteral("%1.mp3").arg(i));
    }
    // Title and artist both selected, but never together: not a match.
    QVERIFY(m_writer->insert(song("title 0", "artist 1"), "crossed.mp3"));
    QVERIFY(m_writer->commit());

    QStringList found = m_catalogue->fileNamesForPairs(selected);
    QCOMPARE(found.size(), n);
    // Both lists are sorted as text, "10.mp3" before "2.mp3"; the order is irrelevant as long as
    // it is the same on both sides.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestCatalogue::noPairsRunsNoStatement()
{
    QCOMPARE(m_catalogue->count(), 0);
    const QString before = m_query->lastQuery();
    QVERIFY(m_catalogue->fileNamesForPairs({}).isEmpty());
    // The query object is the one given to the catalogue, so a statement run through it for the
    // empty selection would show as its last query.
    QCOMPARE(m_query->lastQuery(), before);
}

void TestCatalogue::duplicatesListingOrder()
{
    const QList<QPair<SongTags, QString>> rows{
        {song("b", "x"), "3.mp3"}, {song("B", "x"), "4.mp3"}, {song("a", "y"), "2.mp3"},
        {song("a", "y"), "1.mp3"}, {song("a", "X"), "9.mp3"},
    };
    for (const auto &row : rows)
        QVERIFY(m_writer->insert(row.first, row.second));

    QStringList order;
    for (const Catalogue::Row &row : m_catalogue->rowsForDuplicates())
        order.append(row.title + "|" + row.artist + "|" + row.fileName);
    // Title decides first, then artist, then file name, each by byte value. "a|X" precedes "a|y",
    // and 1.mp3 precedes 2.mp3 although it was inserted later. Equal songs thus stand next to each
    // other.
    QCOMPARE(order, (QStringList{"B|x|4.mp3", "a|X|9.mp3", "a|y|1.mp3", "a|y|2.mp3", "b|x|3.mp3"}));
}

void TestCatalogue::foreignTableShape()
{
    // Another program's musicInfo table in the same file stays as it is.
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    QVERIFY(setup.exec("DROP TABLE musicInfo"));
    QVERIFY(setup.exec("CREATE TABLE musicInfo (name TEXT, size INT)"));
    QVERIFY(setup.exec("INSERT INTO musicInfo VALUES ('x.mp3', 1)"));

    // This succeeds because a table of that name exists, whatever its columns are. Success here
    // does not mean that the table can be used; the insert below is the first call to notice.
    QVERIFY(m_writer->createTable());
    QCOMPARE(m_writer->insert(song("t", "a"), "t.mp3"), 0);
    QVERIFY(m_writer->failed());
    QVERIFY(!m_writer->errorMessage().isEmpty());
    QVERIFY(!m_writer->readNames([](qint64, const char *, int) {}));
    QVERIFY(m_catalogue->fileNames().isEmpty());
    // Set to true beforehand, so that false afterwards can only come from the read itself; the
    // same is done again for the search.
    bool ok = true;
    QVERIFY(shownRows(QString(), 1, &ok).isEmpty());
    QVERIFY(!ok);
    // A count that fails gives 0, the same as a search without matches.
    QCOMPARE(m_catalogue->countMatching("x"), 0);
    ok = true;
    QVERIFY(shownRows("x", 1, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(m_catalogue->fileNamesForPairs({{"t", "a"}}).isEmpty());
    QVERIFY(m_catalogue->rowsForDuplicates().isEmpty());

    QVERIFY(setup.exec("SELECT name, size FROM musicInfo"));
    QVERIFY(setup.next());
    QCOMPARE(setup.value(0).toString(), QStringLiteral("x.mp3"));
    QVERIFY(!setup.next());
}

void TestCatalogue::columnsInAnotherOrderReadByName()
{
    // Another copy of the table, same columns, another order: every read
    // names its columns, so nothing shifts.
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    QVERIFY(setup.exec("DROP TABLE musicInfo"));
    QVERIFY(setup.exec("CREATE TABLE musicInfo (fileName TEXT, track INT, genre TEXT, title TEXT, year INT, "
                       "album TEXT, artist TEXT)"));
    QVERIFY(m_writer->createTable());
    SongTags full = song("Title", "Artist", "Album");
    full.genre = QStringLiteral("Genre");
    full.year = 2001;
    full.track = 5;
    QVERIFY(m_writer->insert(full, "full.mp3"));
    QVERIFY(m_writer->insert(song("Title", "Artist", "Best"), "twin.mp3"));
    QVERIFY(m_writer->insert(song("Other", "Someone", "Zed"), "other.mp3"));

    QCOMPARE(m_catalogue->fileNames(), (QStringList{"full.mp3", "twin.mp3", "other.mp3"}));

    const QStringList expected{"Title", "Artist", "Album", "Genre", "2001", "5", "full.mp3"};
    // The albums are Album, Best and Zed, so this order also shows that sorting goes by the album
    // column, which is sixth in this table.
    const QList<Catalogue::ShownRow> byAlbum = shownRows(QString(), 3); // full, twin, other
    QCOMPARE(byAlbum.size(), 3);
    QCOMPARE(valuesOf(byAlbum.at(0)), expected);
    QCOMPARE((QStringList{byAlbum.at(0).fileName, byAlbum.at(1).fileName, byAlbum.at(2).fileName}),
             (QStringList{"full.mp3", "twin.mp3", "other.mp3"}));
    const QList<Catalogue::ShownRow> matching = shownRows("Album", 1);
    QCOMPARE(matching.size(), 1);
    QCOMPARE(valuesOf(matching.at(0)), expected);
    QCOMPARE(m_catalogue->countMatching("Album"), 1);

    // These names are compared without sorting, unlike in pairs(): the two files are expected in
    // the order they were stored.
    QCOMPARE(m_catalogue->fileNamesForPairs({{"Title", "Artist"}}), (QStringList{"full.mp3", "twin.mp3"}));
    QStringList order;
    for (const Catalogue::Row &row : m_catalogue->rowsForDuplicates())
        order.append(row.title + "|" + row.artist + "|" + row.fileName);
    QCOMPARE(order, (QStringList{"Other|Someone|other.mp3", "Title|Artist|full.mp3", "Title|Artist|twin.mp3"}));
}

void TestCatalogue::foreignSchemaIsFound_data()
{
    QTest::addColumn<QStringList>("schema");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("found");

    QTest::newRow("plain catalogue") << QStringList{} << true << "";
    // Further tables and indexes are accepted: they neither run on a write nor change what a read
    // of musicInfo returns.
    QTest::newRow("another table and an index")
        << QStringList{"CREATE TABLE other (x)", "CREATE INDEX byName ON musicInfo (fileName)"} << true << "";
    // Such a trigger would add a "forged" row after each song the program inserts. The finding
    // gives the kind and the name.
    QTest::newRow("insert trigger")
        << QStringList{"CREATE TRIGGER forge AFTER INSERT ON musicInfo BEGIN "
                       "INSERT INTO musicInfo (title) VALUES ('forged'); END"}
        << false << "trigger forge";
    QTest::newRow("view beside the table") << QStringList{"CREATE VIEW songs AS SELECT * FROM musicInfo"} << false
                                           << "view songs";
    // SQLite ignores case in table names, so MUSICINFO answers to musicInfo and must be
    // recognised. The recursion has no end, so reading all its rows would never finish. Two
    // findings result, joined by "; ", and the second keeps the spelling used in the file.
    QTest::newRow("musicInfo is a recursive view")
        << QStringList{"DROP TABLE musicInfo",
                       "CREATE VIEW MUSICINFO AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                       "SELECT 't' AS title, '' AS artist, '' AS album, '' AS genre, 0 AS year, 0 AS track, "
                       "i AS fileName FROM n"}
        << false << "musicInfo is a view; view MUSICINFO";
}

void TestCatalogue::foreignSchemaIsFound()
{
    QFETCH(QStringList, schema);
    QFETCH(bool, ok);
    QFETCH(QString, found);
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    for (const QString &statement : schema)
        QVERIFY2(setup.exec(statement), qPrintable(setup.lastError().text()));

    const CatalogueCheck check = secureCatalogueConnection(QSqlDatabase::database(m_connection), 1234);
    // Whether the schema could be read is a separate answer from whether it is acceptable; a
    // rejected schema still counts as readable.
    QVERIFY(check.readable);
    QCOMPARE(check.ok(), ok);
    QCOMPARE(check.describe(), found);
    // The connection no longer trusts the file's schema.
    QVERIFY(setup.exec("PRAGMA trusted_schema"));
    // The setting belongs to a connection, not to the file, so it has to be asked on the same
    // connection. With 0, SQLite refuses functions not marked as innocuous when views or triggers
    // call them.
    QVERIFY(setup.next());
    QCOMPARE(setup.value(0).toInt(), 0);
    setup.finish();
}

void TestCatalogue::rowWritesTouchOnlyTheRowReadUnderThatName()
{
    insertAll({song("a"), song("b"), song("c")}); // f0, f1, f2 at rowids 1, 2, 3
    CatalogueWriter &writer = *m_writer;
    QList<QPair<qint64, QByteArray>> names;
    QVERIFY(writer.readNames([&](qint64 rowid, const char *name, int length) {
        names.append({rowid, QByteArray(name, length)});
    }));
    // The names come as bytes together with their rowids, the two values a later update() or
    // remove() needs to address a row.
    QCOMPARE(names, (QList<QPair<qint64, QByteArray>>{{1, "f0"}, {2, "f1"}, {3, "f2"}}));

    // Another program replaced the last row: its rowid now names another file.
    QSqlQuery other(QSqlDatabase::database(m_connection));
    // SQLite gives a new row the highest rowid plus one when the table has no AUTOINCREMENT. With
    // row 3 gone the highest is 2, so the next insert gets 3 again.
    QVERIFY(other.exec("DELETE FROM musicInfo WHERE rowid = 3"));
    QVERIFY(other.exec("INSERT INTO musicInfo (title, fileName) VALUES ('new', 'other.mp3')"));
    QVERIFY(other.exec("SELECT rowid FROM musicInfo WHERE fileName = 'other.mp3'"));
    QVERIFY(other.next());
    QCOMPARE(other.value(0).toLongLong(), 3);
    other.finish();

    SongTags edited = song("edited", "Artist");
    edited.year = 2020;
    QVERIFY(writer.beginImmediate());
    // Rowid 3 exists but now belongs to other.mp3, so the remembered name f2 no longer fits and
    // neither this nor the removal below touches it.
    QCOMPARE(writer.update(3, "f2", edited), 0);
    QCOMPARE(writer.remove(3, "f2"), 0);
    QCOMPARE(writer.update(2, "f1", edited), 1);
    QCOMPARE(writer.remove(1, "f0"), 1);
    const qint64 rowid = writer.insert(song(QStringLiteral("晴天")), QStringLiteral("晴天.mp3"));
    // Row 1 has been removed, but 3 is still the highest rowid, so the new row gets 4 and the gap
    // is not filled.
    QCOMPARE(rowid, 4);
    QVERIFY(writer.commit());

    // The other program's row has no year. Without ifnull() its NULL would blank the whole line;
    // with it the line ends in an empty field, while row 4 shows the stored 0.
    QVERIFY(other.exec("SELECT rowid || '|' || fileName || '|' || title || '|' || ifnull(year, '') FROM musicInfo ORDER BY rowid"));
    QStringList rows;
    while (other.next())
        rows << other.value(0).toString();
    QCOMPARE(rows, (QStringList{"2|f1|edited|2020", "3|other.mp3|new|", QStringLiteral("4|晴天.mp3|晴天|0")}));
}

// Starts a QCoreApplication, which is enough for the SQL driver, so the test needs no display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
