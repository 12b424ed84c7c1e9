/*
 * Runs scanFolder() over temporary folders of real tagged files and checks three things
 * afterwards: the rows of the musicInfo table, the numbers in ScanOutcome and how many files the
 * tag reader opened. init() gives each run of a test its own music folder, database folder, SQLite
 * connection and Catalogue, and cleanup() takes them apart in reverse. Tests scan through the
 * scan() helper and read the rows back over a second connection, so that only committed data
 * counts. tagFilesOpened() is a running total: a test notes it before a scan, compares it
 * afterwards, and uses opensFor() to turn files into opens.
 */
#include "catalogue/catalogue.h"
#include "base/filenames.h"
#include "scan/folderscan.h"
#include "base/safeopen.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "slowreads.h"
#include "song.h"
#include "testdir.h"

#include <QtTest>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QThreadPool>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves every field but title and artist at its default, so a catalogued song of this kind reads
// "Artist|||0|0" where a test joins artist, album, genre, year and track.
SongSpec titled(const QString &title)
{
    SongSpec spec;
    spec.title = title;
    spec.artist = QStringLiteral("Artist");
    return spec;
}

// How many TagLib opens one song read of the scan costs (tags and lyric
// presence), measured on a song and on a text file: the counts below are
// in files, whatever the reader does per file.
quint64 opensPerRead()
{
    // The lambda runs on the first call only; later calls return the stored number, so measuring
    // adds no opens between a test's two readings.
    static const quint64 perRead = [] {
        TestDir dir;
        dir.createMp3(QStringLiteral("song.mp3"), titled(QStringLiteral("x")));
        dir.createFile(QStringLiteral("text.jpg"), "not a picture");
        const int fd = openFolderFd(QFile::encodeName(dir.path()));
        const quint64 before = tagFilesOpened();
        readSong(fd, "song.mp3", true);
        const quint64 song = tagFilesOpened() - before;
        readSong(fd, "text.jpg", true);
        // Takes the song's share off the second difference: with 10 opens before, 12 after the
        // song and 14 after the text file, song is 2 and text is 14 - 10 - 2 = 2.
        const quint64 text = tagFilesOpened() - before - song;
        ::close(fd);
        // opensFor() multiplies one factor by a count that may mix songs and other files, which
        // holds only if both kinds cost the same.
        return song == text ? song : 0; // 0 fails every count that uses it
    }();
    return perRead;
}

quint64 opensFor(int files)
{
    // With 2 opens per read, three files make 6; no files make 0 whatever the factor is.
    return quint64(files) * opensPerRead();
}

} // namespace

// QtTest runs the private slots in the order they are declared, once per row where a slot of the
// same name ending in _data() adds rows, with init() and cleanup() around each of these runs.
class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    // With a factor of 0, opensFor() would expect no opens at all for any number of files. QtTest
    // runs none of the tests once initTestCase() has failed.
    void initTestCase() { QVERIFY(opensPerRead() > 0); }
    void init();
    void cleanup();

    void listsFilesOnly();

    void firstScanInsertsInNameOrder();
    void rescanOpensOnlySkippedFiles_data();
    void rescanOpensOnlySkippedFiles();
    void followsRenamesRemovalsAndAdditions();
    void namesLeftOut_data();
    void namesLeftOut();
    void linksAndSpecialFiles();
    void tableWithColumnsInAnotherOrder();
    void emptiedFolderEmptiesCatalogue();
    void unreadableFolderKeepsCatalogue();
    void unreadableCatalogueGetsNoWrites_data();
    void unreadableCatalogueGetsNoWrites();
    void cancelledScanIsCompletedNextTime_data();
    void cancelledScanIsCompletedNextTime();
    void cancelAbandonsASlowRead();

    void byteNamesScanAndRescan_data();
    void byteNamesScanAndRescan();
    void escapedFormNeverNamesAnotherFile();

    void changedFilesReadAgain_data();
    void changedFilesReadAgain();
    void editDuringScanIsSeenNextTime();
    void changeLeftUnreadByCancelIsSeenNextTime();

private:
    // An empty folder stands for the test's own music folder; an empty progress leaves the scan
    // without a callback.
    ScanOutcome scan(const QString &folder = QString(), const ScanProgress &progress = {});
    QStringList rowNames();  // fileName of every row, in insertion order
    QStringList rowTitles(); // title of every row, in insertion order
    // Every row's title against the title its file carries now.
    void verifyRowsMatchTheirFiles();
    // The text goes into the SELECT as it is, so an SQL expression joining several columns works
    // as well as a column name.
    QStringList columnInRowOrder(const QString &column);
    QString cataloguePath() const { return m_dbDir->filePath(QStringLiteral("musicInfo.db")); }

    // These members are declared in the order they depend on each other, so that plain
    // destruction, which runs backwards, would also release the Catalogue before the query and the
    // query before the folders.
    std::unique_ptr<TestDir> m_music;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    // Also the stem of the names of the extra connections, "_check" and "_other", so those are
    // unique to the test run too.
    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<Catalogue> m_catalogue;
};

void TestFolderScan::init()
{
    // Qt keeps connections in one table for the whole process, by name. Counting up gives each run
    // a new name, so it cannot replace a connection of an earlier one.
    static int serial = 0;
    m_music = std::make_unique<TestDir>();
    m_dbDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_music->isValid());
    QVERIFY(m_dbDir->isValid());
    m_connection = QStringLiteral("tst_folderscan_%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dbDir->filePath(QStringLiteral("musicInfo.db")));
    // Short, so that a locked catalogue is given up quickly.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    // The file name and the connect options count only if they are set before the connection
    // opens.
    QVERIFY(db.open());
    m_query = std::make_unique<QSqlQuery>(db);
    // Built on the query, so m_query has to outlive m_catalogue.
    m_catalogue = std::make_unique<Catalogue>(*m_query);
}

// Qt wants no query or handle left on a connection when it is removed, so the Catalogue goes
// first, then the query, then the connection, and the folder holding the database file after that.
void TestFolderScan::cleanup()
{
    m_catalogue.reset();
    m_query.reset();
    // The false asks for the connection without opening it again if it is closed. The handle is a
    // temporary that is gone at the end of the statement, before removeDatabase() runs.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    m_dbDir.reset();
    m_music.reset();
}

ScanOutcome TestFolderScan::scan(const QString &folder, const ScanProgress &progress)
{
    return scanFolder(*m_catalogue, folder.isEmpty() ? m_music->path() : folder, cataloguePath(), progress);
}

// Returns an empty list both for an empty table and when the file cannot be opened or the SELECT
// fails, for example because the table does not exist.
QStringList TestFolderScan::columnInRowOrder(const QString &column)
{
    // A connection of its own: also proves the scan left nothing uncommitted.
    const QString name = m_connection + QStringLiteral("_check");
    QStringList values;
    {
        // The handle and the query live in this inner block, so both are gone when
        // removeDatabase() is called below it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dbDir->filePath(QStringLiteral("musicInfo.db")));
        if (db.open()) {
            QSqlQuery query(db);
            // SQLite gives a new row a rowid above the highest one present, and an update keeps
            // the rowid. The order therefore shows both where rows were added and that an edited
            // song kept its row.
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

// Goes from the stored name back to the file and reads its tags afresh, so a name that leads to
// the wrong file fails here as well as a wrong title. A failed check returns from this helper
// only; the calling test is marked as failed but runs on.
void TestFolderScan::verifyRowsMatchTheirFiles()
{
    const QStringList names = rowNames();
    const QStringList titles = rowTitles();
    // Both lists come from separate SELECTs; equal sizes are what makes titles.at(i) valid in the
    // loop.
    QCOMPARE(titles.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const std::optional<SongTags> tags = readTags(filePathBytes(m_music->path(), names.at(i)));
        QVERIFY2(tags, qPrintable(names.at(i)));
        QCOMPARE(titles.at(i), tags->title);
    }
}

void TestFolderScan::listsFilesOnly()
{
    // This name and the next differ only in case, so the test needs a file system that tells them
    // apart.
    m_music->createFile("b.txt", "x");
    m_music->createFile("B.txt", "x");
    m_music->createFile("a.txt", "x");
    m_music->createFile(".hidden", "x");
    m_music->createFile("sub/inner.mp3", "x");
    m_music->createFile(QStringLiteral("é.txt"), "x");
    m_music->createDir("emptyDir");
    // A relative target is resolved from the folder of the link. This link leads to a file and is
    // listed; the next two lead to nothing and to a folder and are not.
    QCOMPARE(::symlink("a.txt", QFile::encodeName(m_music->filePath("link.txt")).constData()), 0);
    QCOMPARE(::symlink("gone.txt", QFile::encodeName(m_music->filePath("broken.txt")).constData()), 0);
    QCOMPARE(::symlink("sub", QFile::encodeName(m_music->filePath("dirlink")).constData()), 0);
    // Opening a pipe for reading waits until somebody opens it for writing, so a pipe let into the
    // list could hang a scan.
    QCOMPARE(::mkfifo(QFile::encodeName(m_music->filePath("fifo.txt")).constData(), 0600), 0);

    // The order goes by character code, not by alphabet: "B" (0x42) comes before "a" (0x61), and
    // "é" after all the ASCII names.
    QCOMPARE(listFolderFiles(m_music->path()),
             (QStringList{"B.txt", "a.txt", "b.txt", "link.txt", QStringLiteral("é.txt")}));
    // This function answers a folder that is not there with an empty list; the scan has
    // listingError to tell the two apart, see unreadableFolderKeepsCatalogue().
    QVERIFY(listFolderFiles(m_music->filePath("absent")).isEmpty());
}

void TestFolderScan::firstScanInsertsInNameOrder()
{
    // Sets every tag to a different value, so that two values swapped between columns would show.
    SongSpec full = Song().title("晴天").artist("Jay").album("Ye Hui Mei").genre("Pop").year(2003).track(3);
    m_music->createMp3("b.mp3", full);
    m_music->createFlac("A.flac", titled("Flac Song"));
    m_music->createMp3("c.mp3", titled("No Numbers"));
    m_music->createFile("cover.jpg", "not a picture");
    m_music->createFile("notes.txt", "text");

    QList<QPair<int, int>> calls;
    const ScanOutcome outcome = scan(QString(), [&calls](int done, int total) {
        calls.append({done, total});
        // Returning true lets the scan go on; false cancels it.
        return true;
    });
    // The total counts every file to be read, the three songs and the two files that turn out to
    // be none.
    QCOMPARE(outcome.total, 5);
    QCOMPARE(outcome.added, 3);
    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(outcome.removed, 0);
    QVERIFY(!outcome.cancelled);
    // A slow read may be awaited with repeated calls at the same count.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    // The count starts at 0, before any file is done, and moves on for skipped files as well. Only
    // neighbouring repeats were dropped, so a count that went backwards would still show here.
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));

    QCOMPARE(rowNames(), (QStringList{"A.flac", "b.mp3", "c.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"Flac Song", QStringLiteral("晴天"), "No Numbers"}));
    // A missing text tag is stored as an empty string and a missing number as 0. A NULL in any
    // column would make the whole joined value NULL, so this also proves that there is none.
    QCOMPARE(columnInRowOrder("artist || '|' || album || '|' || genre || '|' || year || '|' || track"),
             (QStringList{"Artist|||0|0", "Jay|Ye Hui Mei|Pop|2003|3", "Artist|||0|0"}));
}

void TestFolderScan::rescanOpensOnlySkippedFiles_data()
{
    QTest::addColumn<bool>("withNonAudio");
    QTest::newRow("all files readable") << false;
    QTest::newRow("two non-audio files") << true;
}

// An unchanged file with a row is neither opened nor counted. A file that was skipped has no row
// to be recognised by, so each scan tries it again.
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
    QCOMPARE(tagFilesOpened() - opened, opensFor(skipped));
    // Counts only the files this scan has to read: 2 of the 7 files with the non-audio ones, 0 of
    // 5 without them.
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

    // A rename is seen as one name gone and another one new; nothing links the two rows.
    QVERIFY(QFile::rename(m_music->filePath("b.mp3"), m_music->filePath("renamed.mp3")));
    QVERIFY(QFile::remove(m_music->filePath("c.mp3")));
    m_music->createMp3("d.mp3", titled("D"));
    // Edited in place: read again, its row updated where it stands.
    QVERIFY(writeMp3Tags(m_music->filePath("a.mp3"), titled("A edited")));

    const ScanOutcome outcome = scan();
    // The old name b.mp3 and the deleted c.mp3 are removed, renamed.mp3 and d.mp3 are added, and
    // a.mp3 counts as updated.
    QCOMPARE(outcome.removed, 2);
    QCOMPARE(outcome.added, 2);
    QCOMPARE(outcome.updated, 1);
    // a.mp3 keeps its row, and the new rows follow it in name order, d before renamed.
    QCOMPARE(rowNames(), (QStringList{"a.mp3", "d.mp3", "renamed.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"A edited", "D", "B"}));
}

void TestFolderScan::namesLeftOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("catalogued");

    QTest::newRow("lyric file") << "song.lrc" << false;
    // The ending decides; the same letters further inside a name do not matter.
    QTest::newRow(".lrc inside the name") << "Live.lrc.remix.mp3" << true;
    QTest::newRow("upper-case LRC") << "song.LRC" << false;
    QTest::newRow("mixed-case Lrc") << "song.Lrc" << false;
    QTest::newRow("lrc without the dot") << "songlrc" << true;
    QTest::newRow("catalogue file name") << "musicInfo.db" << false;
    QTest::newRow("catalogue name with capital M") << "MusicInfo.db" << false;
    // SQLite puts its journal and write-ahead log beside the database under the database's name
    // plus a suffix. They are left out in any mix of capitals, as the database itself is.
    QTest::newRow("journal in capitals") << "MUSICINFO.DB-JOURNAL" << false;
    QTest::newRow("write-ahead log in small letters") << "musicinfo.db-wal" << false;
    // Only the whole name or a known suffix rules a file out, so a song may begin with the
    // catalogue's name.
    QTest::newRow("catalogue name as the start of a song's") << "musicInfo.db live.mp3" << true;
    QTest::newRow("hidden file") << ".hidden.mp3" << false;
    // The scan does not go down into sub-folders.
    QTest::newRow("file in a sub-folder") << "sub/inner.mp3" << false;
    // Quotes in a name have to reach the table unchanged and must not end the SQL text early.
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
    // The target lies in a sub-folder that is not scanned itself, yet the link counts as a file of
    // this folder and is stored under its own name.
    QCOMPARE(::symlink("sub/deep.mp3", QFile::encodeName(m_music->filePath("deep link.mp3")).constData()), 0);
    QCOMPARE(::symlink("missing.mp3", QFile::encodeName(m_music->filePath("broken.mp3")).constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_music->filePath("pipe.mp3")).constData(), 0600), 0);
    // Differs from real.mp3 only in case: two files, so two rows.
    m_music->createMp3("Real.mp3", titled("Twin"));

    const ScanOutcome outcome = scan();
    // The broken link and the pipe are not even candidates: they are left out of the listing and
    // so do not count as skipped.
    QCOMPARE(outcome.skipped, 0);
    QCOMPARE(rowNames(), (QStringList{"Real.mp3", "deep link.mp3", "link.mp3", "real.mp3"}));
    QCOMPARE(rowTitles(), (QStringList{"Twin", "Deep", "Real", "Real"}));
}

// Both the insert and the update must address columns by name. Written by position, the file name
// would land in the track column of this table.
void TestFolderScan::tableWithColumnsInAnotherOrder()
{
    // Creates the table before the first scan, so the scan finds one and has to use it. The query
    // is gone when the function returns, before cleanup() removes the connection.
    QSqlQuery setup(QSqlDatabase::database(m_connection));
    QVERIFY(setup.exec("CREATE TABLE musicInfo (track INT, fileName TEXT, year INT, title TEXT, genre TEXT, "
                       "artist TEXT, album TEXT)"));
    SongSpec full = Song().title("晴天").artist("Jay").album("Ye Hui Mei").genre("Pop").year(2003).track(3);
    m_music->createMp3("a.mp3", full);
    m_music->createMp3("b.mp3", titled("B"));
    QCOMPARE(scan().added, 2);
    // Changes one field of the full song, so that the update of an existing row is checked as well
    // as the insert.
    full.title = QStringLiteral("晴天 (edited)");
    QVERIFY(writeMp3Tags(m_music->filePath("a.mp3"), full));
    m_music->createMp3("c.mp3", titled("C"));
    const ScanOutcome again = scan();
    QCOMPARE(again.updated, 1);
    QCOMPARE(again.added, 1);

    const QString row = "fileName || '|' || title || '|' || artist || '|' || album || '|' || genre || '|' || year "
                        "|| '|' || track";
    QCOMPARE(columnInRowOrder(row), (QStringList{QStringLiteral("a.mp3|晴天 (edited)|Jay|Ye Hui Mei|Pop|2003|3"),
                                                 "b.mp3|B|Artist|||0|0", "c.mp3|C|Artist|||0|0"}));
}

// A folder that can be listed and holds nothing is a valid answer, so the rows go. The next test
// is the opposite case.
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
    // A path that does not exist stands in for a folder that cannot be listed. The row of a.mp3
    // must survive although the file was not seen.
    const ScanOutcome outcome = scan(m_music->filePath("no such folder"));
    QVERIFY(!outcome.listingError.isEmpty());
    QCOMPARE(outcome.removed, 0);
    QCOMPARE(outcome.added, 0);
    QCOMPARE(rowNames(), QStringList{"a.mp3"});
}

void TestFolderScan::unreadableCatalogueGetsNoWrites_data()
{
    QTest::addColumn<bool>("locked"); // else: a table of another shape
    QTest::newRow("held by another program's write") << true;
    QTest::newRow("table of another shape") << false;
}

void TestFolderScan::unreadableCatalogueGetsNoWrites()
{
    // Taken for an empty catalogue, every file would be read again and get
    // a second row.
    QFETCH(bool, locked);
    m_music->createMp3("a.mp3", titled("A"));
    QCOMPARE(scan().added, 1);
    // With one file added and one removed, a scan that carried on in spite of the error would show
    // up in added or in removed.
    m_music->createMp3("b.mp3", titled("B"));
    QVERIFY(QFile::remove(m_music->filePath("a.mp3")));

    const QString otherName = m_connection + QStringLiteral("_other");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(cataloguePath());
        QVERIFY(other.open());
        QSqlQuery hold(other);
        if (locked) {
            // While this transaction is open, the scan's connection cannot get at the table and
            // gives up after the 100 ms set in init().
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        } else {
            QVERIFY(hold.exec(QStringLiteral("DROP TABLE musicInfo")));
            QVERIFY(hold.exec(QStringLiteral("CREATE TABLE musicInfo (name TEXT, size INT)")));
            QVERIFY(hold.exec(QStringLiteral("INSERT INTO musicInfo VALUES ('a.mp3', 1)")));
        }

        // No file may be opened: the scan has to find out that the catalogue is unreadable before
        // it starts on the songs.
        const quint64 opened = tagFilesOpened();
        const ScanOutcome outcome = scan();
        QVERIFY(!outcome.catalogueError.isEmpty());
        QCOMPARE(outcome.removed, 0);
        QCOMPARE(outcome.added, 0);
        QCOMPARE(outcome.total, 0);
        QCOMPARE(tagFilesOpened(), opened);
        if (locked)
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        // The query and the connection are finished inside the block, so that the name can be
        // removed after it.
        hold.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(otherName);

    if (locked) {
        QCOMPARE(rowNames(), QStringList{"a.mp3"});
        // Once the other program is done, the scan catches up, once.
        const ScanOutcome later = scan();
        QVERIFY(later.catalogueError.isEmpty());
        QCOMPARE(later.removed, 1);
        QCOMPARE(later.added, 1);
        QCOMPARE(rowNames(), QStringList{"b.mp3"});
    } else {
        // The row put in by the other program is all there is: its name 'a.mp3' joined with its
        // size 1 reads "a.mp31".
        QCOMPARE(columnInRowOrder(QStringLiteral("name || size")), QStringList{"a.mp31"});
    }
}

void TestFolderScan::cancelledScanIsCompletedNextTime_data()
{
    QTest::addColumn<int>("stopAt");
    // The numbers are counts of finished files. At 0 the first progress call already cancels, so
    // no row is written; at 59 a single file of the 60 is left.
    QTest::newRow("at once") << 0;
    QTest::newRow("after 3 files") << 3;
    QTest::newRow("after 33 files") << 33;
    QTest::newRow("before the last file") << 59;
}

void TestFolderScan::cancelledScanIsCompletedNextTime()
{
    // Many more files than reader threads: reads run ahead of the writes,
    // and none of those results may become a row once Cancel is seen.
    QFETCH(int, stopAt);
    constexpr int count = 60;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Counts down from 060.mp3 to 001.mp3, so that files are created in the reverse of name
        // order. Three digits with leading zeros make sorting as text the same as sorting by
        // number.
        names.append(QStringLiteral("%1.mp3").arg(count - i, 3, 10, QLatin1Char('0')));
        m_music->createMp3(names.last(), titled(QStringLiteral("Title of ") + names.last()));
    }
    names.sort();

    // With stopAt 3 the calls at 0, 1 and 2 files return true and the call at 3 returns false,
    // which leaves exactly three rows.
    const ScanOutcome first = scan(QString(), [stopAt](int done, int) { return done < stopAt; });
    QVERIFY(first.cancelled);
    QCOMPARE(first.added, stopAt);
    // The rows are the first names in order, without gaps, however many files the reader threads
    // had finished by then.
    QCOMPARE(rowNames(), names.mid(0, stopAt));
    verifyRowsMatchTheirFiles();

    const quint64 opened = tagFilesOpened();
    const ScanOutcome second = scan();
    QVERIFY(!second.cancelled);
    // For a stop after 33 files, 60 - 33 = 27 are left. Files that have a row are neither counted
    // nor opened again.
    QCOMPARE(second.total, count - stopAt);
    QCOMPARE(second.added, count - stopAt);
    QCOMPARE(second.updated, 0);
    QCOMPARE(tagFilesOpened() - opened, opensFor(count - stopAt));
    // The first scan wrote the start of the sorted list and the second adds the rest, so the rows
    // of both together are still in name order.
    QCOMPARE(rowNames(), names);
    verifyRowsMatchTheirFiles();
}

void TestFolderScan::cancelAbandonsASlowRead()
{
    // b answers reads late, as on a slow device: its read takes seconds.
    // Cancel must not wait for that read.
    m_music->createMp3("a.mp3", titled("A"));
    const QString slow = m_music->createFlac("b.flac", titled("B"));
    QVERIFY(!slow.isEmpty());
    markSlowToRead(QFile::encodeName(slow).constData(), 1500);
    m_music->createMp3("c.mp3", titled("C"));

    const quint64 opened = tagFilesOpened();
    // Traced: at 0 files done the || ends early and nothing is counted. The first call at 1 file
    // makes waits 1 and goes on, the second makes it 2 and cancels.
    int waits = 0;
    const ScanOutcome outcome = scan(QString(), [&waits](int done, int) {
        // The second call at one file done is the scan waiting for b.flac.
        return done < 1 || ++waits < 2;
    });
    // Noted as soon as the scan returns; the check further down needs to see the total rise after
    // this moment.
    const quint64 openedByScan = tagFilesOpened() - opened;
    QVERIFY(outcome.cancelled);
    QCOMPARE(outcome.added, 1);
    QCOMPARE(rowNames(), QStringList{"a.mp3"}); // c.mp3 may have been read, but after b: no row

    // The abandoned read ends in the background, into nothing of the scan's.
    tagReaderPool().waitForDone();
    // The mark is cleared only after the pool has finished, so it stays in force for as long as
    // the abandoned read can run.
    clearSlowReads();
    // c.mp3 may be read or dropped with its batch; b's read ended after the scan.
    QVERIFY2(tagFilesOpened() - opened > openedByScan, "the scan waited for the slow read");
    QCOMPARE(rowNames(), QStringList{"a.mp3"});
}

void TestFolderScan::byteNamesScanAndRescan_data()
{
    // None of these names is valid UTF-8: \xE9 before a dot, for example, opens a sequence of
    // three bytes that never follows. A QString cannot carry such bytes as they are, so the
    // catalogue stores an escaped form.
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("GBK") << QByteArray("\xC7\xE7\xCC\xEC.mp3");
    QTest::newRow("Latin-1") << QByteArray("caf\xE9.mp3");
    QTest::newRow("Shift-JIS") << QByteArray("\x83\x65\x83\x58\x83\x67.mp3");
    QTest::newRow("Big5") << QByteArray("\xA7\x41\xA6\x6E.mp3");
    // A percent sign that belongs to the name must come back as itself when the stored form is
    // turned into bytes again.
    QTest::newRow("invalid bytes next to a percent") << QByteArray("100%\xFF\xFE.mp3");
    QTest::newRow("Latin-1 lyric-like name") << QByteArray("\xE9t\xE9.LRC.mp3");
}

void TestFolderScan::byteNamesScanAndRescan()
{
    QFETCH(QByteArray, name);
    QVERIFY(!m_music->createMp3Bytes(name, titled(QStringLiteral("Byte name"))).isEmpty());
    m_music->createMp3("plain.mp3", titled("Plain"));

    const ScanOutcome first = scan();
    QCOMPARE(first.added, 2);
    QCOMPARE(first.skipped, 0);
    const QStringList names = rowNames();
    QCOMPARE(names.size(), 2);
    // There are two names, so the index of the other one is 1 minus the index of plain.mp3. If
    // plain.mp3 is missing, the empty string leads to a failure in the checks below.
    const QString stored = names.contains("plain.mp3") ? names.at(1 - names.indexOf("plain.mp3")) : QString();
    QVERIFY(isEscapedName(stored));
    QCOMPARE(fileNameBytes(stored), name);
    // The listing and the table must spell a name the same way, or the next scan would take the
    // file for one removed and one added.
    QCOMPARE(listFolderFiles(m_music->path()), names);
    verifyRowsMatchTheirFiles();

    const quint64 opened = tagFilesOpened();
    const ScanOutcome again = scan();
    QCOMPARE(tagFilesOpened(), opened);
    // One sum for four counts: nothing was added, removed, updated or even due to be read.
    QCOMPARE(again.added + again.removed + again.updated + again.total, 0);
    QCOMPARE(rowNames(), names);

    QVERIFY(writeMp3Tags(m_music->filePathBytes(name), titled(QStringLiteral("Edited"))));
    QCOMPARE(scan().updated, 1);
    QCOMPARE(rowNames(), names);
    verifyRowsMatchTheirFiles();

    // The raw bytes go straight to the system call, as no plain QString names this file.
    QCOMPARE(::unlink(m_music->filePathBytes(name).constData()), 0);
    QCOMPARE(scan().removed, 1);
    QCOMPARE(rowNames(), QStringList{"plain.mp3"});
}

void TestFolderScan::escapedFormNeverNamesAnotherFile()
{
    // A real UTF-8 name spelled like the escaped text of a Latin-1 name, and
    // the same word in UTF-8: three files, three rows, each its own file.
    QVERIFY(!m_music->createMp3Bytes("caf\xE9.mp3", titled("Latin-1")).isEmpty());
    m_music->createMp3("caf%E9.mp3", titled("Spelled out"));
    // %2F is a slash in percent encoding, and no file name can contain a slash. That makes it a
    // mark which a decoded real name cannot have produced, and here a real name ends in its
    // spelling.
    m_music->createMp3("caf%E9.mp3%2F", titled("Spelled with the mark"));
    m_music->createMp3(QStringLiteral("café.mp3"), titled("UTF-8"));

    QCOMPARE(scan().added, 4);
    const QStringList names = rowNames();
    // A set drops duplicates, so a size of 4 means that no two of the four files share a stored
    // name.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 4);
    verifyRowsMatchTheirFiles();
    QCOMPARE(scan().added, 0);
    QCOMPARE(rowNames(), names);
    // The temporary folder's own clean-up goes by decoded names.
    QCOMPARE(::unlink(m_music->filePathBytes("caf\xE9.mp3").constData()), 0);
}

void TestFolderScan::changedFilesReadAgain_data()
{
    // The number selects the case in the switch of the test; 2 and 3 also change how the files are
    // set up.
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("removed");

    QTest::newRow("tags edited") << 0 << QStringList{"a.mp3", "b.mp3", "c.mp3"}
                                 << QStringList{"A", "B edited", "C"} << 1 << 0;
    // The file's time decides whether it is read again, not its tags, so the row counts as updated
    // although the titles stay the same.
    QTest::newRow("touched, same tags") << 1 << QStringList{"a.mp3", "b.mp3", "c.mp3"}
                                        << QStringList{"A", "B", "C"} << 1 << 0;
    // The file keeps its name but is no longer a song, so its row is removed and nothing is
    // updated.
    QTest::newRow("replaced by a text file") << 2 << QStringList{"a.mp3", "c.mp3"} << QStringList{"A", "C"} << 0
                                             << 1;
    QTest::newRow("link now points elsewhere") << 3 << QStringList{"a.mp3", "b.mp3", "c.mp3"}
                                               << QStringList{"A", "Other", "C"} << 1 << 0;
}

void TestFolderScan::changedFilesReadAgain()
{
    QFETCH(int, change);
    QFETCH(QStringList, names);
    QFETCH(QStringList, titles);
    QFETCH(int, updated);
    QFETCH(int, removed);

    m_music->createMp3("a.mp3", titled("A"));
    // TagLib takes any file named .mp3 for one with an empty tag; FLAC is strict.
    const QString b = change == 2 ? m_music->createFlac("b.flac", titled("B"))
                                  : m_music->createMp3(change == 3 ? "sub/b.mp3" : "b.mp3", titled("B"));
    if (change == 3) {
        m_music->createMp3("sub/other.mp3", titled("Other"));
        QCOMPARE(::symlink("sub/b.mp3", QFile::encodeName(m_music->filePath("b.mp3")).constData()), 0);
    }
    m_music->createMp3("c.mp3", titled("C"));
    // Three in every variant: the songs under sub/ are reached only through the link b.mp3.
    QCOMPARE(scan().added, 3);

    switch (change) {
    case 0:
        QVERIFY(writeMp3Tags(b, titled("B edited")));
        break;
    case 1:
        // Null instead of times sets both file times to now and leaves the content alone.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(b).constData(), nullptr, 0), 0);
        break;
    case 2:
        // The text file takes over the very name that has a row, so the scan has to notice the
        // change in the file and not a missing name.
        QVERIFY(QFile::remove(b));
        m_music->createFile("b.flac", "now a text file");
        break;
    case 3: {
        // A link keeps its own time when repointed: its target's time counts.
        const QByteArray link = QFile::encodeName(m_music->filePath("b.mp3"));
        QCOMPARE(::unlink(link.constData()), 0);
        QCOMPARE(::symlink("sub/other.mp3", link.constData()), 0);
        QVERIFY(writeMp3Tags(m_music->filePath("sub/other.mp3"), titled("Other")));
        break;
    }
    }

    const quint64 opened = tagFilesOpened();
    const ScanOutcome outcome = scan();
    // In all four variants b is the one file read again.
    QCOMPARE(tagFilesOpened() - opened, opensFor(1));
    QCOMPARE(outcome.updated, updated);
    QCOMPARE(outcome.removed, removed);
    QCOMPARE(outcome.added, 0);
    QCOMPARE(rowNames(), names); // updated where it stood, one row per file
    QCOMPARE(rowTitles(), titles);

    // Seen once: the next scan of the unchanged folder opens nothing but
    // a file it could not read.
    const quint64 before = tagFilesOpened();
    scan();
    // removed is 1 only for the text file, which has no row any more and is therefore tried again;
    // in the other variants nothing is opened.
    QCOMPARE(tagFilesOpened() - before, opensFor(removed));
}

// What the scan remembers of a file has to date from before its tags were read. If it noted the
// file's state at the end instead, the edit would pass for something already read.
void TestFolderScan::editDuringScanIsSeenNextTime()
{
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        m_music->createMp3(name, titled(name));
    // Edited after the scan read it, while the scan is still running.
    const ScanOutcome first = scan(QString(), [this](int done, int total) {
        // With all files done, a.mp3 has surely been read, so this write comes too late for the
        // running scan. The second condition ignores a call made for an empty scan.
        if (done == total && total > 0)
            writeMp3Tags(m_music->filePath("a.mp3"), titled("a edited"));
        return true;
    });
    QCOMPARE(first.added, 3);
    QCOMPARE(rowTitles(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));

    const ScanOutcome second = scan();
    QCOMPARE(second.updated, 1);
    QCOMPARE(rowTitles(), (QStringList{"a edited", "b.mp3", "c.mp3"}));
    // The edit is picked up once; after that the folder counts as unchanged.
    QCOMPARE(scan().total, 0);
}

void TestFolderScan::changeLeftUnreadByCancelIsSeenNextTime()
{
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        m_music->createMp3(name, titled(name));
    QCOMPARE(scan().added, 3);
    QVERIFY(writeMp3Tags(m_music->filePath("c.mp3"), titled("c edited")));
    m_music->createMp3("d.mp3", titled("d.mp3"));

    // Stopped before c.mp3 was read again.
    const ScanOutcome cancelled = scan(QString(), [](int done, int) { return done < 0; });
    // The callback asks for done < 0, which no count satisfies, so the very first call cancels.
    QVERIFY(cancelled.cancelled);
    // The edited c.mp3 and the new d.mp3 were due. Having been counted must not mark them as read.
    QCOMPARE(cancelled.total, 2);
    QCOMPARE(cancelled.updated + cancelled.added, 0);

    const ScanOutcome next = scan();
    QCOMPARE(next.updated, 1);
    QCOMPARE(next.added, 1);
    QCOMPARE(rowTitles(), (QStringList{"a.mp3", "b.mp3", "c edited", "d.mp3"}));
    QCOMPARE(scan().total, 0);
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file after it is
// included because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
