#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"

#include <QtTest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>

Q_DECLARE_METATYPE(SongTags)

namespace {

SongTags song(const QString &title, const QString &artist = QString(), const QString &album = QString())
{
    SongTags tags;
    tags.title = title;
    tags.artist = artist;
    tags.album = album;
    return tags;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storesValuesUnchanged_data();
    void storesValuesUnchanged();
    void countsRows();
    void removeDeletesEveryRowWithThatName();
    void updateRewritesEveryRowWithThatNameInPlace();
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
    void insertAll(const QList<SongTags> &rows, const QString &namePrefix = QStringLiteral("f"));
    QStringList column(int position); // reads the rows the query is positioned before

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<Catalogue> m_catalogue;
};

void TestCatalogue::init()
{
    static int serial = 0;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_connection = QStringLiteral("tst_catalogue_%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir->filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(db.open());
    m_query = std::make_unique<QSqlQuery>(db);
    m_catalogue = std::make_unique<Catalogue>(*m_query);
    QVERIFY(m_catalogue->createTable());
}

void TestCatalogue::cleanup()
{
    m_catalogue.reset();
    m_query.reset();
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    m_dir.reset();
}

void TestCatalogue::insertAll(const QList<SongTags> &rows, const QString &namePrefix)
{
    QVERIFY(m_catalogue->prepareInsert());
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(m_catalogue->insertPrepared(rows.at(i), namePrefix + QString::number(i)),
                 qPrintable(m_catalogue->lastError()));
}

QStringList TestCatalogue::column(int position)
{
    QStringList values;
    while (m_query->next())
        values.append(m_query->value(position).toString());
    return values;
}

void TestCatalogue::storesValuesUnchanged_data()
{
    QTest::addColumn<SongTags>("tags");
    QTest::addColumn<QString>("fileName");

    SongTags punctuation;
    punctuation.title = QStringLiteral("Say \"Hi\", (Live) 100% it's");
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
    largest.year = 4294967295u;
    largest.track = 4294967295u;
    QTest::newRow("largest unsigned numbers") << largest << QStringLiteral("max.mp3");

    QTest::newRow("absent texts and numbers") << SongTags() << QStringLiteral("bare.mp3");
}

void TestCatalogue::storesValuesUnchanged()
{
    QFETCH(SongTags, tags);
    QFETCH(QString, fileName);
    QVERIFY(m_catalogue->insert(tags, fileName));

    QSqlQuery check(QSqlDatabase::database(m_connection));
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
    QCOMPARE(m_catalogue->fileNamesForPairs({{tags.title, tags.artist}}), QStringList{fileName});
}

void TestCatalogue::countsRows()
{
    QCOMPARE(m_catalogue->count(), 0);
    insertAll({song("a"), song("b"), song("c")});
    QCOMPARE(m_catalogue->count(), 3);
    QCOMPARE(m_catalogue->fileNames(), (QStringList{"f0", "f1", "f2"}));
}

void TestCatalogue::removeDeletesEveryRowWithThatName()
{
    QVERIFY(m_catalogue->insert(song("one"), "same.mp3"));
    QVERIFY(m_catalogue->insert(song("two"), "same.mp3"));
    QVERIFY(m_catalogue->insert(song("three"), "Same.mp3"));
    QVERIFY(m_catalogue->removeFileName("same.mp3"));
    QCOMPARE(m_catalogue->fileNames(), QStringList{"Same.mp3"});

    QVERIFY(m_catalogue->prepareRemove());
    QVERIFY(m_catalogue->removePrepared("absent.mp3"));
    QVERIFY(m_catalogue->removePrepared("Same.mp3"));
    QCOMPARE(m_catalogue->count(), 0);
}

void TestCatalogue::updateRewritesEveryRowWithThatNameInPlace()
{
    insertAll({song("a"), song("b")}); // f0, f1
    QVERIFY(m_catalogue->insert(song("twin"), "f1"));
    SongTags edited = song("B2", "Artist2", "Album2");
    edited.genre = QStringLiteral("Jazz");
    edited.year = 2024;
    edited.track = 7;
    QVERIFY(m_catalogue->prepareUpdate());
    QVERIFY(m_catalogue->updatePrepared(edited, "f1"));
    QVERIFY(m_catalogue->updatePrepared(edited, "absent.mp3")); // no row: nothing changes

    QSqlQuery check(QSqlDatabase::database(m_connection));
    QVERIFY(check.exec("SELECT fileName || '|' || title || '|' || artist || '|' || album || '|' || genre || '|' || "
                       "year || '|' || track FROM musicInfo ORDER BY rowid"));
    QStringList rows;
    while (check.next())
        rows.append(check.value(0).toString());
    QCOMPARE(rows, (QStringList{"f0|a||||0|0", "f1|B2|Artist2|Album2|Jazz|2024|7", "f1|B2|Artist2|Album2|Jazz|2024|7"}));
}

void TestCatalogue::failedReadIsNotAnEmptyCatalogue()
{
    bool ok = false;
    QVERIFY(m_catalogue->fileNames(&ok).isEmpty());
    QVERIFY(ok); // empty, and read

    insertAll({song("a")});
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", m_connection + "_other");
    other.setDatabaseName(m_dir->filePath("musicInfo.db"));
    QVERIFY(other.open());
    {
        QSqlQuery hold(other);
        QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
        QSqlDatabase::database(m_connection).close();
        QSqlDatabase own = QSqlDatabase::database(m_connection, false);
        own.setConnectOptions("QSQLITE_BUSY_TIMEOUT=50");
        QVERIFY(own.open());
        QSqlQuery query(own);
        Catalogue blocked(query);
        ok = true;
        QVERIFY(blocked.fileNames(&ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!blocked.lastError().isEmpty());
        QVERIFY(hold.exec("ROLLBACK"));
        QCOMPARE(blocked.fileNames(&ok), QStringList{"f0"});
        QVERIFY(ok);
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection + "_other");
}

void TestCatalogue::transactions()
{
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", m_connection + "_other");
    other.setDatabaseName(m_dir->filePath("musicInfo.db"));
    QVERIFY(other.open());
    auto rowsSeenByOther = [&other] {
        QSqlQuery q(other);
        return q.exec("SELECT COUNT(*) FROM musicInfo") && q.next() ? q.value(0).toInt() : -1;
    };

    QVERIFY(m_catalogue->beginTransaction());
    insertAll({song("a"), song("b")});
    QCOMPARE(rowsSeenByOther(), 0);
    QVERIFY(m_catalogue->rollbackTransaction());
    QCOMPARE(m_catalogue->count(), 0);

    QVERIFY(m_catalogue->beginTransaction());
    insertAll({song("a"), song("b")});
    QVERIFY(m_catalogue->commitTransaction());
    QCOMPARE(rowsSeenByOther(), 2);

    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection + "_other");
}

void TestCatalogue::sortedListing_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("1 title, case-sensitive") << 1 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("2 artist") << 2 << QStringList{"apple", "Zebra", "Apple"};
    QTest::newRow("3 album") << 3 << QStringList{"Zebra", "Apple", "apple"};
    QTest::newRow("0 falls back to title") << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("7 falls back to title") << 7 << QStringList{"Apple", "Zebra", "apple"};
}

void TestCatalogue::sortedListing()
{
    QFETCH(int, sortBy);
    QFETCH(QStringList, titles);
    insertAll({song("Zebra", "b", "A"), song("apple", "B", "c"), song("Apple", "c", "B")});

    QVERIFY(m_catalogue->selectAllSorted(sortBy));
    // The file name comes along so that a row can be resolved to its file,
    // and the rowid so that a scan's changes can be applied to it.
    QCOMPARE(m_query->record().count(), 8);
    QCOMPARE(m_query->record().fieldName(6), QStringLiteral("fileName"));
    QStringList shown;
    QStringList rowids;
    while (m_query->next()) {
        shown << m_query->value(0).toString();
        rowids << m_query->value(6).toString() + "=" + m_query->value(7).toString();
    }
    QCOMPARE(shown, titles);
    QCOMPARE(rowids.size(), 3);
    QSqlQuery check(QSqlDatabase::database(m_connection));
    QVERIFY(check.exec("SELECT fileName || '=' || rowid FROM musicInfo"));
    while (check.next())
        QVERIFY2(rowids.contains(check.value(0).toString()), qPrintable(check.value(0).toString()));
}

void TestCatalogue::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QStringList>("titles");

    // Results come in the sort setting's order, as the full listing does.
    QTest::newRow("latin letters ignore case") << "abc" << 1 << QStringList{"ABC", "abc", "xAbCy"};
    QTest::newRow("accented lower case finds only itself")
        << QStringLiteral("é") << 1 << QStringList{QStringLiteral("été")};
    QTest::newRow("accented upper case finds only itself")
        << QStringLiteral("É") << 1 << QStringList{QStringLiteral("ÉTÉ")};
    QTest::newRow("percent lists every row")
        << "%" << 1
        << QStringList{"ABC", "Loud", "Quiet", "a-c", "abc", "say \"hi\" now", "two  spaces", "xAbCy",
                       QStringLiteral("ÉTÉ"), QStringLiteral("été")};
    QTest::newRow("underscore is any one character") << "a_c" << 1 << QStringList{"ABC", "a-c", "abc", "xAbCy"};
    QTest::newRow("spaces only") << "  " << 1 << QStringList{"two  spaces"};
    QTest::newRow("double quote") << "\"" << 1 << QStringList{"say \"hi\" now"};
    QTest::newRow("year is not searched") << "1999" << 1 << QStringList{};
    QTest::newRow("genre is not searched") << "Metal" << 1 << QStringList{};
    QTest::newRow("artist is searched") << "beatles" << 1 << QStringList{"Quiet"};
    QTest::newRow("album is searched") << "Live At" << 1 << QStringList{"Loud"};
    QTest::newRow("no match") << "zzz" << 1 << QStringList{};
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

    QCOMPARE(m_catalogue->countMatching(text), titles.size());
    QVERIFY(m_catalogue->selectMatching(text, sortBy));
    QCOMPARE(m_query->record().count(), 8);
    QCOMPARE(m_query->record().fieldName(7), QStringLiteral("rowid"));
    QCOMPARE(column(0), titles);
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
    QTest::newRow("numbers and blobs in text columns") << "42, 3.5, X'0102', X'', 7, 8" << "";
    QTest::newRow("year and track as text, real, blob") << "'t', 'a', 'b', 'c', '1999a', 2.5" << "";
    QTest::newRow("year as blob") << "'t', 'a', 'b', 'c', X'41', -1" << "";
    QTest::newRow("a zero inside a text") << "CAST(X'410042' AS TEXT), 'a', 'b', 'c', 1, 1" << "";
    QTest::newRow("through a search") << QStringLiteral("'晴天 Live', 'x', 'y', 'z', 2003, 2") << "live";
}

void TestCatalogue::shownRowsReadAsTheQueryReadsThem()
{
    QFETCH(QString, values);
    QFETCH(QString, filter);
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    QVERIFY2(setup.exec("INSERT INTO musicInfo (title, artist, album, genre, year, track, fileName) VALUES (" + values
                        + ", 'odd.mp3')"),
             qPrintable(setup.lastError().text()));
    insertAll({song("Live plain", "b")}); // a row of ordinary values beside it

    QList<QVariantList> expected;
    QVERIFY(filter.isEmpty() ? m_catalogue->selectAllSorted(1) : m_catalogue->selectMatching(filter, 1));
    while (m_query->next()) {
        QVariantList row;
        for (int k = 0; k < 8; ++k)
            row << m_query->value(k);
        expected << row;
    }
    m_query->finish();
    QVERIFY(!expected.isEmpty());

    QList<Catalogue::ShownRow> shown;
    QVERIFY(m_catalogue->readShownRows(filter, 1, [&shown](const Catalogue::ShownRow &row) {
        shown << row;
        return true;
    }));
    QCOMPARE(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Catalogue::ShownRow &row = shown.at(i);
        const QVariantList &want = expected.at(i);
        const QStringList texts{row.title, row.artist, row.album, row.genre};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(texts.at(k), want.at(k).toString());
            QCOMPARE(texts.at(k).isNull(), want.at(k).toString().isNull());
        }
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
    QVERIFY(m_catalogue->readShownRows(QString(), 1, [&seen](const Catalogue::ShownRow &) { return ++seen < 2; }));
    QCOMPARE(seen, 2);

    // A statement left open on its row would keep the other connection from
    // committing ("database is locked").
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", m_connection + "_other");
        other.setDatabaseName(m_dir->filePath("musicInfo.db"));
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=50");
        QVERIFY(other.open());
        QSqlQuery write(other);
        QVERIFY2(write.exec("DELETE FROM musicInfo WHERE title = 'a'"), qPrintable(write.lastError().text()));
    }
    QSqlDatabase::removeDatabase(m_connection + "_other");
    QCOMPARE(m_catalogue->count(), 2);
}

void TestCatalogue::pairs_data()
{
    using Pairs = QList<QPair<QString, QString>>;
    QTest::addColumn<Pairs>("selected");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("pairs, not crossed lists") << Pairs{{"A", "X"}, {"B", "Y"}} << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("identical title and artist give every file")
        << Pairs{{"Same", "Twin"}} << QStringList{"twin1.mp3", "twin2.flac"};
    QTest::newRow("repeated pair counts once") << Pairs{{"A", "X"}, {"A", "X"}} << QStringList{"a.mp3"};
    QTest::newRow("letter case differs") << Pairs{{"a", "X"}, {"A", "x"}} << QStringList{};
    QTest::newRow("no trimming") << Pairs{{"A ", "X"}} << QStringList{};
    QTest::newRow("quotes, commas and parentheses literal")
        << Pairs{{"Hey \"Jude\", (Remix)", "O'Neil"}} << QStringList{"quoted.mp3"};
    QTest::newRow("empty artist matches empty only") << Pairs{{"Lonely", ""}} << QStringList{"lonely.mp3"};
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
        QVERIFY(m_catalogue->insert(row.first, row.second));

    QStringList found = m_catalogue->fileNamesForPairs(selected);
    found.sort();
    QCOMPARE(found, files);

    // Past a few hundred pairs the table is matched in one pass: the same answer.
    Pairs many = selected;
    for (int i = 0; i < 600; ++i)
        many.append({QStringLiteral("absent %1").arg(i), QString()});
    found = m_catalogue->fileNamesForPairs(many);
    found.sort();
    QCOMPARE(found, files);
}

void TestCatalogue::manyPairsResolveCompletely()
{
    constexpr int n = 20000;
    QList<QPair<QString, QString>> selected;
    QStringList expected;
    QVERIFY(m_catalogue->beginTransaction());
    QVERIFY(m_catalogue->prepareInsert());
    for (int i = 0; i < n; ++i) {
        const QString title = QStringLiteral("title %1").arg(i);
        const QString artist = QStringLiteral("artist %1").arg(i % 97);
        QVERIFY(m_catalogue->insertPrepared(song(title, artist), QStringLiteral("%1.mp3").arg(i)));
        selected.append({title, artist});
        expected.append(QStringLiteral("%1.mp3").arg(i));
    }
    // Title and artist both selected, but never together: not a match.
    QVERIFY(m_catalogue->insertPrepared(song("title 0", "artist 1"), "crossed.mp3"));
    QVERIFY(m_catalogue->commitTransaction());

    QStringList found = m_catalogue->fileNamesForPairs(selected);
    QCOMPARE(found.size(), n);
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestCatalogue::noPairsRunsNoStatement()
{
    QCOMPARE(m_catalogue->count(), 0);
    const QString before = m_query->lastQuery();
    QVERIFY(m_catalogue->fileNamesForPairs({}).isEmpty());
    QCOMPARE(m_query->lastQuery(), before);
}

void TestCatalogue::duplicatesListingOrder()
{
    const QList<QPair<SongTags, QString>> rows{
        {song("b", "x"), "3.mp3"}, {song("B", "x"), "4.mp3"}, {song("a", "y"), "2.mp3"},
        {song("a", "y"), "1.mp3"}, {song("a", "X"), "9.mp3"},
    };
    for (const auto &row : rows)
        QVERIFY(m_catalogue->insert(row.first, row.second));

    QStringList order;
    for (const Catalogue::Row &row : m_catalogue->rowsForDuplicates())
        order.append(row.title + "|" + row.artist + "|" + row.fileName);
    QCOMPARE(order, (QStringList{"B|x|4.mp3", "a|X|9.mp3", "a|y|1.mp3", "a|y|2.mp3", "b|x|3.mp3"}));
}

void TestCatalogue::foreignTableShape()
{
    // Another program's musicInfo table in the same file stays as it is.
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    QVERIFY(setup.exec("DROP TABLE musicInfo"));
    QVERIFY(setup.exec("CREATE TABLE musicInfo (name TEXT, size INT)"));
    QVERIFY(setup.exec("INSERT INTO musicInfo VALUES ('x.mp3', 1)"));

    QVERIFY(m_catalogue->createTable());
    QVERIFY(!m_catalogue->insert(song("t", "a"), "t.mp3"));
    QVERIFY(!m_catalogue->lastError().isEmpty());
    bool ok = true;
    QVERIFY(m_catalogue->fileNames(&ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(!m_catalogue->selectAllSorted(1));
    QCOMPARE(m_catalogue->countMatching("x"), 0);
    QVERIFY(!m_catalogue->selectMatching("x"));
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
    QVERIFY(m_catalogue->createTable());
    SongTags full = song("Title", "Artist", "Album");
    full.genre = QStringLiteral("Genre");
    full.year = 2001;
    full.track = 5;
    QVERIFY(m_catalogue->insert(full, "full.mp3"));
    QVERIFY(m_catalogue->insert(song("Title", "Artist", "Best"), "twin.mp3"));
    QVERIFY(m_catalogue->insert(song("Other", "Someone", "Zed"), "other.mp3"));

    bool ok = false;
    QCOMPARE(m_catalogue->fileNames(&ok), (QStringList{"full.mp3", "twin.mp3", "other.mp3"}));
    QVERIFY(ok);

    const auto firstRow = [this] {
        QStringList values;
        if (m_query->next())
            for (int k = 0; k < 7; ++k)
                values.append(m_query->value(k).toString());
        m_query->finish();
        return values;
    };
    const QStringList expected{"Title", "Artist", "Album", "Genre", "2001", "5", "full.mp3"};
    QVERIFY(m_catalogue->selectAllSorted(3)); // by album: full, twin, other
    QCOMPARE(firstRow(), expected);
    QVERIFY(m_catalogue->selectAllSorted(3));
    QCOMPARE(column(6), (QStringList{"full.mp3", "twin.mp3", "other.mp3"}));
    QVERIFY(m_catalogue->selectMatching("Album"));
    QCOMPARE(firstRow(), expected);
    QCOMPARE(m_catalogue->countMatching("Album"), 1);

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
    QTest::newRow("another table and an index")
        << QStringList{"CREATE TABLE other (x)", "CREATE INDEX byName ON musicInfo (fileName)"} << true << "";
    QTest::newRow("insert trigger")
        << QStringList{"CREATE TRIGGER forge AFTER INSERT ON musicInfo BEGIN "
                       "INSERT INTO musicInfo (title) VALUES ('forged'); END"}
        << false << "trigger forge";
    QTest::newRow("view beside the table") << QStringList{"CREATE VIEW songs AS SELECT * FROM musicInfo"} << false
                                           << "view songs";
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
    QVERIFY(check.readable);
    QCOMPARE(check.ok(), ok);
    QCOMPARE(check.describe(), found);
    // The connection no longer trusts the file's schema.
    QVERIFY(setup.exec("PRAGMA trusted_schema"));
    QVERIFY(setup.next());
    QCOMPARE(setup.value(0).toInt(), 0);
    setup.finish();
}

void TestCatalogue::rowWritesTouchOnlyTheRowReadUnderThatName()
{
    insertAll({song("a"), song("b"), song("c")}); // f0, f1, f2 at rowids 1, 2, 3
    CatalogueWriter writer(m_catalogue->handle());
    QList<QPair<qint64, QByteArray>> names;
    QVERIFY(writer.readNames([&](qint64 rowid, const char *name, int length) {
        names.append({rowid, QByteArray(name, length)});
    }));
    QCOMPARE(names, (QList<QPair<qint64, QByteArray>>{{1, "f0"}, {2, "f1"}, {3, "f2"}}));

    // Another program replaced the last row: its rowid now names another file.
    QSqlQuery other(QSqlDatabase::database(m_connection));
    QVERIFY(other.exec("DELETE FROM musicInfo WHERE rowid = 3"));
    QVERIFY(other.exec("INSERT INTO musicInfo (title, fileName) VALUES ('new', 'other.mp3')"));
    QVERIFY(other.exec("SELECT rowid FROM musicInfo WHERE fileName = 'other.mp3'"));
    QVERIFY(other.next());
    QCOMPARE(other.value(0).toLongLong(), 3);
    other.finish();

    SongTags edited = song("edited", "Artist");
    edited.year = 2020;
    QVERIFY(writer.beginImmediate());
    QCOMPARE(writer.update(3, "f2", edited), 0);
    QCOMPARE(writer.remove(3, "f2"), 0);
    QCOMPARE(writer.update(2, "f1", edited), 1);
    QCOMPARE(writer.remove(1, "f0"), 1);
    const qint64 rowid = writer.insert(song(QStringLiteral("晴天")), QStringLiteral("晴天.mp3"));
    QCOMPARE(rowid, 4);
    QVERIFY(writer.commit());

    QVERIFY(other.exec("SELECT rowid || '|' || fileName || '|' || title || '|' || ifnull(year, '') FROM musicInfo ORDER BY rowid"));
    QStringList rows;
    while (other.next())
        rows << other.value(0).toString();
    QCOMPARE(rows, (QStringList{"2|f1|edited|2020", "3|other.mp3|new|", QStringLiteral("4|晴天.mp3|晴天|0")}));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
