// Song keys and the key set of a catalogue, on real SQLite files.

#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "songs/comparison.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Pair = QPair<QString, QString>;

// A catalogue file in a temporary folder, closed and removed with the object.
class CatalogueFile
{
public:
    // Fills the catalogue in one transaction, one row per pair. After the first failure m_ok stays
    // false and the remaining steps are skipped by the short-circuit, so isValid() answers for the
    // whole chain. The tests check it before they load anything.
    explicit CatalogueFile(const QList<Pair> &songs)
        : m_name(QStringLiteral("comparison%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("musicInfo.db")));
        m_ok = db.open();
        m_query = std::make_unique<QSqlQuery>(db);
        CatalogueWriter writer(Catalogue(*m_query).handle());
        m_ok = m_ok && writer.createTable();
        int n = 0;
        m_ok = m_ok && writer.beginImmediate();
        for (const Pair &song : songs) {
            SongTags tags;
            tags.title = song.first;
            tags.artist = song.second;
            // Repeated pairs still get different file names, f0.mp3, f1.mp3 and so on, so they
            // become separate rows of one song.
            m_ok = m_ok && writer.insert(tags, QStringLiteral("f%1.mp3").arg(n++));
        }
        m_ok = m_ok && writer.commit();
    }
    ~CatalogueFile()
    {
        // The order matters: the query goes first, then the connection is closed, then its name is
        // removed. Qt warns about a connection still in use if a query outlives it. The false
        // keeps database() from opening the connection again just to close it. The folder is
        // deleted after this body, when the members are destroyed.
        m_query.reset();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isValid() const { return m_ok; }
    QSqlQuery &query() { return *m_query; }

private:
    // Connection names are shared by the whole process, and one test holds three of these objects
    // at once, so the number goes up and is not reused.
    static inline int s_count = 0;
    QTemporaryDir m_dir;
    QString m_name;
    // Held by pointer so that the destructor can end the query before the connection is removed.
    std::unique_ptr<QSqlQuery> m_query;
    bool m_ok = false;
};

} // namespace

// Goes from the single key to whole catalogues: first songKey() and hand-fed SongKeys, then keys
// loaded from real files and compared in both directions, and last the failed load and the memory
// used.
class TestComparison : public QObject
{
    Q_OBJECT

private slots:
    void keysOfPairs_data();
    void keysOfPairs();
    void untaggedRowHasNoKey();

    void missingRowsBetweenCatalogues_data();
    void missingRowsBetweenCatalogues();
    void unreadableCatalogueGivesNoKeys();
    void keysHoldNoText();
};

void TestComparison::keysOfPairs_data()
{
    QTest::addColumn<QString>("title1");
    QTest::addColumn<QString>("artist1");
    QTest::addColumn<QString>("title2");
    QTest::addColumn<QString>("artist2");
    QTest::addColumn<bool>("same");

    QTest::newRow("identical") << "Song" << "Band" << "Song" << "Band" << true;
    QTest::newRow("identical, non-Latin") << "晨光" << "林小雨" << "晨光" << "林小雨" << true;
    QTest::newRow("letter case") << "Song" << "Band" << "song" << "Band" << false;
    QTest::newRow("trailing space in title") << "Song" << "Band" << "Song " << "Band" << false;
    QTest::newRow("trailing space in artist") << "Song" << "Band" << "Song" << "Band " << false;
    // Both pairs join to "abc", so a key made from the plain joined texts would take them for one
    // song. The two rows after this one likewise fail for a key that ignores which text is the
    // title.
    QTest::newRow("boundary moved") << "ab" << "c" << "a" << "bc" << false;
    QTest::newRow("texts swapped") << "X" << "Y" << "Y" << "X" << false;
    QTest::newRow("title only vs artist only") << "X" << "" << "" << "X" << false;
    QTest::newRow("same title, other artist") << "A" << "X" << "A" << "Y" << false;
}

void TestComparison::keysOfPairs()
{
    QFETCH(QString, title1);
    QFETCH(QString, artist1);
    QFETCH(QString, title2);
    QFETCH(QString, artist2);
    QFETCH(bool, same);

    const quint64 first = songKey(title1, artist1);
    // Zero is kept for rows without any tag, so a tagged song must not get it.
    QVERIFY(first != 0);
    QCOMPARE(first == songKey(title2, artist2), same);

    SongKeys keys;
    keys.addRow(title1, artist1);
    // finish() stands between the last addRow() and the first question in these tests.
    keys.finish();
    QVERIFY(keys.contains(title1, artist1));
    QCOMPARE(keys.contains(title2, artist2), same);
}

void TestComparison::untaggedRowHasNoKey()
{
    // A null and an empty string count alike, so a missing tag and a blank one give the same
    // answer.
    QCOMPARE(songKey(QString(), QString()), quint64(0));
    QCOMPARE(songKey(QStringLiteral(""), QString()), quint64(0));
    QVERIFY(songKey(QStringLiteral(" "), QString()) != 0); // a space is a title

    SongKeys keys;
    keys.addRow(QString(), QString());
    keys.finish();
    // The row has no key but is still counted, which keeps rows() equal to the number of rows in
    // the catalogue.
    QCOMPARE(keys.rows(), 1);
    QVERIFY(!keys.contains(QString(), QString())); // never present...
    SongKeys none;
    none.finish();
    QCOMPARE(keys.rowsMissingFrom(none), 0); // ...nor missing
}

void TestComparison::missingRowsBetweenCatalogues_data()
{
    QTest::addColumn<QList<Pair>>("mine");
    QTest::addColumn<QList<Pair>>("theirs");
    QTest::addColumn<int>("missingFromTheirs");
    QTest::addColumn<int>("missingFromMine");

    const Pair ax{"A", "X"}, by{"B", "Y"}, ay{"A", "Y"}, untagged{"", ""};
    QTest::newRow("same songs") << QList<Pair>{ax, by} << QList<Pair>{by, ax} << 0 << 0;
    QTest::newRow("one each") << QList<Pair>{ax, by} << QList<Pair>{ax, {"C", "Z"}} << 1 << 1;
    QTest::newRow("other side empty") << QList<Pair>{ax, by} << QList<Pair>{} << 2 << 0;
    // Title A and artist Y both occur in the first catalogue, but not in one row. Pairs are
    // compared as a whole, so both of its rows are missing from the other side and the one row
    // there is missing here.
    QTest::newRow("cross pairs") << QList<Pair>{ax, by} << QList<Pair>{ay} << 2 << 1;
    QTest::newRow("every row of a song counts") << QList<Pair>{ax, ax, ax, by} << QList<Pair>{by} << 3 << 0;
    // Three rows against one, yet only the A/X row is missing: the untagged rows count on neither
    // side, even though their numbers differ.
    QTest::newRow("untagged rows on both sides") << QList<Pair>{untagged, untagged, ax} << QList<Pair>{untagged}
                                                 << 1 << 0;
    QTest::newRow("letter case and spaces") << QList<Pair>{{"Song", "Band"}}
                                            << QList<Pair>{{"song", "Band"}, {"Song ", "Band"}, {"Song", " Band"}}
                                            << 1 << 3;
}

void TestComparison::missingRowsBetweenCatalogues()
{
    QFETCH(QList<Pair>, mine);
    QFETCH(QList<Pair>, theirs);
    QFETCH(int, missingFromTheirs);
    QFETCH(int, missingFromMine);

    CatalogueFile mineFile(mine);
    CatalogueFile theirsFile(theirs);
    QVERIFY(mineFile.isValid() && theirsFile.isValid());
    SongKeys myKeys, theirKeys;
    QVERIFY(myKeys.load(mineFile.query()));
    QVERIFY(theirKeys.load(theirsFile.query()));

    QCOMPARE(myKeys.rows(), int(mine.size()));
    QCOMPARE(theirKeys.rows(), int(theirs.size()));
    QCOMPARE(myKeys.rowsMissingFrom(theirKeys), missingFromTheirs);
    QCOMPARE(theirKeys.rowsMissingFrom(myKeys), missingFromMine);
    QCOMPARE(myKeys.rowsMissingFrom(myKeys), 0);
    // Each tagged song is found again; an untagged one is not, although its row was counted above.
    for (const Pair &song : mine)
        QVERIFY(myKeys.contains(song.first, song.second) == !(song.first.isEmpty() && song.second.isEmpty()));

    // Rows added to finished keys (a copy's) count as if all had been read together.
    CatalogueFile bothFile(mine + theirs);
    QVERIFY(bothFile.isValid());
    SongKeys together;
    QVERIFY(together.load(bothFile.query()));
    // A copy, so that myKeys stays as loaded while the other keys are added. With A/X three times
    // and B/Y once, plus B/Y from the other side, the result has five rows and B/Y stands for two
    // of them.
    SongKeys added = myKeys;
    added.add(theirKeys);
    QVERIFY(added == together);
    QCOMPARE(added.rows(), together.rows());
    QCOMPARE(theirKeys.rowsMissingFrom(added), 0);
}

void TestComparison::unreadableCatalogueGivesNoKeys()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("never opened"));
    {
        QSqlQuery query(db);
        SongKeys keys;
        // An earlier row is put in first, to show that a failed load also clears what the keys
        // held before.
        keys.addRow(QStringLiteral("Old"), QStringLiteral("Row"));
        keys.finish();
        QVERIFY(!keys.load(query));
        QCOMPARE(keys.rows(), 0);
        QVERIFY(!keys.contains(QStringLiteral("Old"), QStringLiteral("Row")));
    }
    // The query has gone with its block; db must let go of the connection too before the name is
    // removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("never opened"));
}

void TestComparison::keysHoldNoText()
{
    QList<Pair> songs;
    const QString longText(500, QLatin1Char('x'));
    // The titles share their first 500 characters and differ only in the number at the end, so a
    // key that read just the start of a text would merge them.
    for (int i = 0; i < 1000; ++i)
        songs.append({longText + QString::number(i), longText});
    songs.append(songs.first()); // a second file of one song adds no key
    CatalogueFile file(songs);
    QVERIFY(file.isValid());
    SongKeys keys;
    QVERIFY(keys.load(file.query()));
    // 1001 rows but 1000 distinct songs, so the memory checked below is exactly 12000 bytes.
    QCOMPARE(keys.rows(), 1001);
    // 8 bytes of key and 4 of row count per distinct song, whatever the texts' length.
    QCOMPARE(keys.memoryBytes(), qsizetype(1000 * 12));
}

QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
