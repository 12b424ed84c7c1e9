#include "core/catalogue.h"
#include "core/folderscan.h"
#include "core/tagreader.h"
#include "testdir.h"

#include <QtTest>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SongSpec titled(const QString &title)
{
    SongSpec spec;
    spec.title = title;
    spec.artist = QStringLiteral("Artist");
    return spec;
}

} // namespace

class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsFilesOnly();
    void planTakesOutCataloguedAndLyricNames();

    void firstScanInsertsInNameOrder();
    void rescanOpensOnlySkippedFiles_data();
    void rescanOpensOnlySkippedFiles();
    void followsRenamesRemovalsAndAdditions();
    void namesLeftOut_data();
    void namesLeftOut();
    void linksAndSpecialFiles();
    void emptiedFolderEmptiesCatalogue();
    void unreadableFolderKeepsCatalogue();
    void cancelledScanIsCompletedNextTime();

private:
    ScanOutcome scan(const QString &folder = QString(), const ScanProgress &progress = {});
    QStringList rowNames();  // fileName of every row, in insertion order
    QStringList rowTitles(); // title of every row, in insertion order
    QStringList columnInRowOrder(const QString &column);

    std::unique_ptr<TestDir> m_music;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<Catalogue> m_catalogue;
};

void TestFolderScan::init()
{
    static int serial = 0;
    m_music = std::make_unique<TestDir>();
    m_dbDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_music->isValid());
    QVERIFY(m_dbDir->isValid());
    m_connection = QStringLiteral("tst_folderscan_%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dbDir->filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(db.open());
    m_query = std::make_unique<QSqlQuery>(db);
    m_catalogue = std::make_unique<Catalogue>(*m_query);
}

void TestFolderScan::cleanup()
{
    m_catalogue.reset();
    m_query.reset();
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    m_dbDir.reset();
    m_music.reset();
}

ScanOutcome TestFolderScan::scan(const QString &folder, const ScanProgress &progress)
{
    return scanFolder(*m_catalogue, folder.isEmpty() ? m_music->path() : folder, progress);
}

QStringList TestFolderScan::columnInRowOrder(const QString &column)
{
    // A connection of its own: also proves the scan left nothing uncommitted.
    const QString name = m_connection + QStringLiteral("_check");
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dbDir->filePath(QStringLiteral("musicInfo.db")));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT %1 FROM musicInfo ORDER BY rowid").arg(column)))
                while (query.next())
                    values.append(query.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

QStringList TestFolderScan::rowNames()
{
    return columnInRowOrder(QStringLiteral("fileName"));
}

QStringList TestFolderScan::rowTitles()
{
    return columnInRowOrder(QStringLiteral("title"));
}

void TestFolderScan::listsFilesOnly()
{
    m_music->createFile("b.txt", "x");
    m_music->createFile("B.txt", "x");
    m_music->createFile("a.txt", "x");
    m_music->createFile(".hidden", "x");
    m_music->createFile("sub/inner.mp3", "x");
    m_music->createFile(QStringLiteral("é.txt"), "x");
    m_music->createDir("emptyDir");
    QCOMPARE(::symlink("a.txt", QFile::encodeName(m_music->filePath("link.txt")).constData()), 0);
    QCOMPARE(::symlink("gone.txt", QFile::encodeName(m_music->filePath("broken.txt")).constData()), 0);
    QCOMPARE(::symlink("sub", QFile::encodeName(m_music->filePath("dirlink")).constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_music->filePath("fifo.txt")).constData(), 0600), 0);

    QCOMPARE(listFolderFiles(m_music->path()),
             (QStringList{"B.txt", "a.txt", "b.txt", "link.txt", QStringLiteral("é.txt")}));
    QVERIFY(listFolderFiles(m_music->filePath("absent")).isEmpty());
}

void TestFolderScan::planTakesOutCataloguedAndLyricNames()
{
    const ScanPlan plan = planScan({"z.mp3", "musicInfo.db", "a.lrc", "live.lrc.mp3", "song.LRC", "MusicInfo.db",
                                    "kept.mp3", "B.mp3", "new.mp3"},
                                   {"kept.mp3", "old.mp3", "Kept.mp3", "old.mp3", "B.mp3"});
    QCOMPARE(plan.vanished, (QStringList{"Kept.mp3", "old.mp3"}));
    QCOMPARE(plan.toRead, (QStringList{"MusicInfo.db", "new.mp3", "song.LRC", "z.mp3"}));
}

void TestFolderScan::firstScanInsertsInNameOrder()
{
    SongSpec full{QStringLiteral("晴天"), "Jay", "Ye Hui Mei", "Pop", 2003, 3, QString()};
    m_music->createMp3("b.mp3", full);
    m_music->createFlac("A.flac", titled("Flac Song"));
    m_music->createMp3("c.mp3", titled("No Numbers"));
    m_music->createFile("cover.jpg", "not a picture");
    m_music->createFile("notes.txt", "text");

    QList<QPair<int, int>> calls;
    const ScanOutcome outcome = scan(QString(), [&calls](int done, int total) {
        calls.append({done, total});
        return true;
    });
    QCOMPARE(outcome.total, 5);
    QCOMPARE(outcome.added, 3);
    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(outcome.removed, 0);
    QVERIFY(!outcome.cancelled);
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

    QCOMPARE(rowNames(), (QStringList{"A.flac", "b.mp3", "c.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"Flac Song", QStringLiteral("晴天"), "No Numbers"}));
    QCOMPARE(columnInRowOrder("artist || '|' || album || '|' || genre || '|' || year || '|' || track"),
             (QStringList{"Artist|||0|0", "Jay|Ye Hui Mei|Pop|2003|3", "Artist|||0|0"}));
}

void TestFolderScan::rescanOpensOnlySkippedFiles_data()
{
    QTest::addColumn<bool>("withNonAudio");
    QTest::newRow("all files readable") << false;
    QTest::newRow("two non-audio files") << true;
}

void TestFolderScan::rescanOpensOnlySkippedFiles()
{
    QFETCH(bool, withNonAudio);
    for (int i = 0; i < 5; ++i)
        m_music->createMp3(QStringLiteral("song%1.mp3").arg(i), titled(QString::number(i)));
    if (withNonAudio) {
        m_music->createFile("cover.jpg", "jpeg?");
        m_music->createFile("readme.txt", "text");
    }
    const int skipped = withNonAudio ? 2 : 0;
    QCOMPARE(scan().added, 5);
    const QStringList before = rowNames();

    const quint64 opened = tagFilesOpened();
    const ScanOutcome again = scan();
    QCOMPARE(tagFilesOpened() - opened, quint64(skipped));
    QCOMPARE(again.total, skipped);
    QCOMPARE(again.skipped, skipped);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.removed, 0);
    QCOMPARE(rowNames(), before);
}

void TestFolderScan::followsRenamesRemovalsAndAdditions()
{
    m_music->createMp3("a.mp3", titled("A"));
    m_music->createMp3("b.mp3", titled("B"));
    m_music->createMp3("c.mp3", titled("C"));
    QCOMPARE(scan().added, 3);

    QVERIFY(QFile::rename(m_music->filePath("b.mp3"), m_music->filePath("renamed.mp3")));
    QVERIFY(QFile::remove(m_music->filePath("c.mp3")));
    m_music->createMp3("d.mp3", titled("D"));
    // Edited in place: the row keeps the values read when it was catalogued.
    QVERIFY(writeMp3Tags(m_music->filePath("a.mp3"), titled("A edited")));

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.removed, 2);
    QCOMPARE(outcome.added, 2);
    QCOMPARE(rowNames(), (QStringList{"a.mp3", "d.mp3", "renamed.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"A", "D", "B"}));
}

void TestFolderScan::namesLeftOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("catalogued");

    QTest::newRow("lyric file") << "song.lrc" << false;
    QTest::newRow(".lrc inside the name") << "live.lrc.mp3" << false;
    QTest::newRow("upper-case LRC is handed to TagLib") << "song.LRC" << true;
    QTest::newRow("catalogue file name") << "musicInfo.db" << false;
    QTest::newRow("catalogue name with capital M") << "MusicInfo.db" << true;
    QTest::newRow("hidden file") << ".hidden.mp3" << false;
    QTest::newRow("file in a sub-folder") << "sub/inner.mp3" << false;
    QTest::newRow("name with spaces and quotes") << "it's \"live\" (1).mp3" << true;
}

void TestFolderScan::namesLeftOut()
{
    // Real MP3 content under every name: only the name decides.
    QFETCH(QString, name);
    QFETCH(bool, catalogued);
    QVERIFY(!m_music->createMp3(name, titled("x")).isEmpty());
    scan();
    QCOMPARE(rowNames(), catalogued ? QStringList{name} : QStringList{});
}

void TestFolderScan::linksAndSpecialFiles()
{
    m_music->createMp3("real.mp3", titled("Real"));
    m_music->createMp3("sub/deep.mp3", titled("Deep"));
    QCOMPARE(::symlink("real.mp3", QFile::encodeName(m_music->filePath("link.mp3")).constData()), 0);
    QCOMPARE(::symlink("sub/deep.mp3", QFile::encodeName(m_music->filePath("deep link.mp3")).constData()), 0);
    QCOMPARE(::symlink("missing.mp3", QFile::encodeName(m_music->filePath("broken.mp3")).constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_music->filePath("pipe.mp3")).constData(), 0600), 0);
    m_music->createMp3("Real.mp3", titled("Twin"));

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.skipped, 0);
    QCOMPARE(rowNames(), (QStringList{"Real.mp3", "deep link.mp3", "link.mp3", "real.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"Twin", "Deep", "Real", "Real"}));
}

void TestFolderScan::emptiedFolderEmptiesCatalogue()
{
    m_music->createMp3("a.mp3", titled("A"));
    m_music->createFlac("b.flac", titled("B"));
    QCOMPARE(scan().added, 2);
    QVERIFY(QFile::remove(m_music->filePath("a.mp3")));
    QVERIFY(QFile::remove(m_music->filePath("b.flac")));

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.removed, 2);
    QCOMPARE(outcome.total, 0);
    QVERIFY(rowNames().isEmpty());
}

void TestFolderScan::unreadableFolderKeepsCatalogue()
{
    // A folder that cannot be listed (a device gone, an I/O error) is not an
    // empty folder: rebuilding the catalogue of a slow device takes long.
    m_music->createMp3("a.mp3", titled("A"));
    QCOMPARE(scan().added, 1);
    const ScanOutcome outcome = scan(m_music->filePath("no such folder"));
    QVERIFY(!outcome.listingError.isEmpty());
    QCOMPARE(outcome.removed, 0);
    QCOMPARE(outcome.added, 0);
    QCOMPARE(rowNames(), QStringList{"a.mp3"});
}

void TestFolderScan::cancelledScanIsCompletedNextTime()
{
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        names.append(QStringLiteral("%1.mp3").arg(QChar('j' - i)));
        m_music->createMp3(names.last(), titled(names.last()));
    }
    names.sort();

    const ScanOutcome first = scan(QString(), [](int done, int) { return done < 3; });
    QVERIFY(first.cancelled);
    QCOMPARE(first.added, 3);
    QCOMPARE(rowNames(), names.mid(0, 3));

    const ScanOutcome stopAtOnce = scan(QString(), [](int, int) { return false; });
    QVERIFY(stopAtOnce.cancelled);
    QCOMPARE(stopAtOnce.added, 0);

    const ScanOutcome second = scan();
    QVERIFY(!second.cancelled);
    QCOMPARE(second.total, 7);
    QCOMPARE(second.added, 7);
    QCOMPARE(rowNames(), names);
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
