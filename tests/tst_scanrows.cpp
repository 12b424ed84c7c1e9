// The scan against catalogues and folders from elsewhere: rows that name no
// song, views and triggers, links out of the folder, two scans at once,
// catalogues that cannot be written, the per-file records, sub-folders and
// the changes a scan reports.
#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "base/filenames.h"
#include "scan/filerecords.h"
#include "scan/folderlisting.h"
#include "scan/folderscan.h"
#include "scan/scanmark.h"
#include "tags/tagreader.h"
#include "logcapture.h"
#include "longpaths.h"
#include "testdir.h"

#include <QtTest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Only title and lyrics vary between songs; the artist is the same throughout. Leaving out the
// lyrics gives an empty string, and lyricPresenceIsRecorded() expects such a song to be recorded
// as having none.
SongSpec titled(const QString &title, const QString &lyrics = QString())
{
    SongSpec spec;
    spec.title = title;
    spec.artist = QStringLiteral("Artist");
    spec.lyrics = lyrics;
    return spec;
}

// Moves only the modification time: UTIME_OMIT leaves the access time alone. The offset counts
// from now, so -3600 means an hour ago and 10 means ten seconds ahead, with the nanoseconds set to
// zero. Call it after the last write to the file, since a later write would stamp it with the
// present again.
bool setTime(const QString &path, qint64 secondsFromNow)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + secondsFromNow, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// One connection on a catalogue file, in the thread that makes it.
class Connection
{
public:
    // Qt keeps its connections in one table for the whole process, so each object registers under
    // a name of its own; two may then stand on the same file at once. The options have to be set
    // before open(), which is when the driver reads them. The query is made on the opened database
    // and the catalogue on the query.
    explicit Connection(const QString &file, const QString &options = QString())
        : m_name(QStringLiteral("tst_scanrows_%1").arg(++serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(options);
        db.open();
        m_query = std::make_unique<QSqlQuery>(db);
        m_catalogue = std::make_unique<Catalogue>(*m_query);
    }
    // Takes things down in the reverse order of the constructor: the catalogue was given the
    // query, and the query holds the database. Qt complains of a connection still in use if a
    // query outlives removeDatabase(). Passing false keeps database() from opening the connection
    // again just to close it.
    ~Connection()
    {
        m_catalogue.reset();
        m_query.reset();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(Connection)

    Catalogue &catalogue() { return *m_catalogue; }
    QSqlQuery &query() { return *m_query; }
    // The expression goes into the statement as it is, so it may join columns: "fileName || '|' ||
    // title" yields strings such as "a.mp3|row 0". A statement that fails gives an empty list,
    // just as an empty table does. It runs on a query of its own and leaves the one used by the
    // catalogue undisturbed.
    QStringList column(const QString &expression)
    {
        QStringList values;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (q.exec(QStringLiteral("SELECT %1 FROM musicInfo ORDER BY rowid").arg(expression)))
            while (q.next())
                values << q.value(0).toString();
        return values;
    }
    bool exec(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(statement);
    }

private:
    // Atomic because twoScansAtOnceLeaveOneRowPerFile() makes connections in two threads at the
    // same time, and two equal names would make one replace the other in Qt's table.
    static inline std::atomic<int> serial{0};
    QString m_name;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<Catalogue> m_catalogue;
};

} // namespace

class TestScanRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well, not just around each test
    // function, so every row starts with an empty folder, a new catalogue and no records.
    void init();
    void cleanup();

    void rowsThatNameNoSongAreDropped_data();
    void rowsThatNameNoSongAreDropped();
    void foreignStatementsAreRefused_data();
    void foreignStatementsAreRefused();
    void cancelInterruptsALongStatement();
    void twoScansAtOnceLeaveOneRowPerFile();
    void linksOutOfTheFolderAreNotRead();
    void fileTurnedIntoAFifoIsSkipped();

    void unwritableCatalogueStillReports_data();
    void unwritableCatalogueStillReports();

    void recordsDecideWhatIsReadAgain_data();
    void recordsDecideWhatIsReadAgain();
    void withoutRecordTheMarkDecidesOnce();
    void fileThatIsNoSongIsRememberedUntilItChanges_data();
    void fileThatIsNoSongIsRememberedUntilItChanges();
    void lyricPresenceIsRecorded();
    void damagedRecordsAreStartedAfresh();
    void recordsWithUnsafeNamesAreRefused_data();
    void recordsWithUnsafeNamesAreRefused();
    void killedRescanIsCompletedExactly_data();
    void killedRescanIsCompletedExactly();

    void changesCarryRowids();
    void onlyNamedFilesAreLookedAt();
    void subfolders();
    void unreadableSubfolderIsSkippedAndNamed_data();
    void unreadableSubfolderIsSkippedAndNamed();

private:
    ScanOutcome scan(const ScanProgress &progress = {});
    QString catalogueFile() const { return m_dbDir->filePath(QStringLiteral("musicInfo.db")); }

    // Lives as long as the test object, unlike the folders below, so the records files of all
    // tests gather in it.
    QTemporaryDir m_home;
    std::unique_ptr<TestDir> m_music;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<Connection> m_db;
    // Passed to scanFolder() by each call of scan(). Tests change it between two scans to alter
    // what the next one does; init() sets it back.
    ScanOptions m_options;
};

void TestScanRows::initTestCase()
{
    // The records live in the user's data folder: a scratch one.
    QVERIFY(m_home.isValid());
    // Has to happen before init() first calls FileRecords::pathFor(), or the records would land in
    // the data folder of whoever runs the tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
}

// The records files share one home, so the growing serial gives each run its own ("folder1",
// "folder2" and so on); with a fixed name a test would find the records left by the one before.
// The busy timeout of 100 ms is how long SQLite waits for a lock, which keeps the case of a locked
// catalogue short.
void TestScanRows::init()
{
    static int serial = 0;
    m_music = std::make_unique<TestDir>();
    m_dbDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_music->isValid());
    m_db = std::make_unique<Connection>(catalogueFile(), QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    m_options = ScanOptions();
    m_options.recordsFile = FileRecords::pathFor(QStringLiteral("folder%1").arg(++serial));
    QVERIFY(!m_options.recordsFile.isEmpty());
}

// The connection goes first, so that the catalogue file is closed before its folder is deleted.
void TestScanRows::cleanup()
{
    m_db.reset();
    m_dbDir.reset();
    m_music.reset();
}

// The catalogue lies in a folder apart from the music, so its own files do not turn up in the
// listing unless a test puts files of those names there. An empty progress means that no one is
// told and nothing cancels.
ScanOutcome TestScanRows::scan(const ScanProgress &progress)
{
    return scanFolder(m_db->catalogue(), m_music->path(), catalogueFile(), progress, m_options);
}

void TestScanRows::rowsThatNameNoSongAreDropped_data()
{
    QTest::addColumn<QStringList>("rows");  // fileName of each row, title "row <n>"
    QTest::addColumn<QStringList>("files"); // MP3s in the folder, titled by name
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QStringList>("after"); // fileName || '|' || title, in rowid order
    QTest::addColumn<int>("doubles");
    QTest::addColumn<int>("dropped");

    // Rows 0, 2 and 3 all name a.mp3. Row 0 has the lowest rowid and stays, so two doubles go and
    // b.mp3 is untouched.
    QTest::newRow("doubles keep the lowest rowid")
        << QStringList{"a.mp3", "b.mp3", "a.mp3", "a.mp3"} << QStringList{"a.mp3", "b.mp3"} << false
        << QStringList{"a.mp3|row 0", "b.mp3|row 1"} << 2 << 0;
    // Only row 4 is a plain name. "./c.mp3" and "sub/../c.mp3" would lead to the same file, yet
    // they count among the five dropped and not as doubles: the form of the name decides, not
    // where it leads.
    QTest::newRow("unsafe names")
        << QStringList{"../x.mp3", "a//b.mp3", "/etc/passwd", "./c.mp3", "c.mp3", "sub/../c.mp3"}
        << QStringList{"c.mp3"} << false << QStringList{"c.mp3|row 4"} << 0 << 5;
    // Files with two of these names really are in the folder and hold songs, so the rows are
    // dropped for their names and not for want of a file.
    QTest::newRow("the catalogue's own files")
        << QStringList{"musicInfo.db-journal", "musicInfo.db", "musicInfo.db-wal", "song.mp3"}
        << QStringList{"musicInfo.db-journal", "musicInfo.db-wal", "song.mp3"} << false << QStringList{"song.mp3|row 3"}
        << 0 << 3;
    // Where the folder ignores case, "MusicInfo.DB-Journal" is the same name as the catalogue's
    // journal, so the row is dropped although it is spelt otherwise.
    QTest::newRow("catalogue names in another case, case-blind folder")
        << QStringList{"MusicInfo.DB-Journal"} << QStringList{"MusicInfo.DB-Journal", "MUSICINFO.DB"} << true
        << QStringList{} << 0 << 1;
    QTest::newRow("catalogue names in another case, case-sensitive folder")
        << QStringList{"MusicInfo.DB-Journal"} << QStringList{"MusicInfo.DB-Journal", "MUSICINFO.DB"} << false
        << QStringList{} << 0 << 0;
}

void TestScanRows::rowsThatNameNoSongAreDropped()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, files);
    QFETCH(bool, caseInsensitive);
    QFETCH(QStringList, after);
    QFETCH(int, doubles);
    QFETCH(int, dropped);
    for (const QString &file : files)
        QVERIFY(!m_music->createMp3(file, titled(file)).isEmpty());
    // Rows written by a foreign catalogue (or an older version), later than
    // the files: the files are not read again.
    CatalogueWriter writer(m_db->catalogue().handle());
    QVERIFY(writer.createTable());
    for (int i = 0; i < rows.size(); ++i) {
        SongTags tags;
        tags.title = QStringLiteral("row %1").arg(i);
        QVERIFY(writer.insert(tags, rows.at(i)));
    }
    // There are no records yet, so the catalogue's own time decides what is read. Ten seconds
    // ahead, it is later than every file, and the titles "row <n>" stay as written. They then show
    // which of several rows survived, which a title read from the file could not.
    QVERIFY(setTime(catalogueFile(), 10));

    m_options.caseInsensitive = caseInsensitive;
    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.doublesRemoved, doubles);
    QCOMPARE(outcome.rowsDropped, dropped);
    QCOMPARE(m_db->column("fileName || '|' || title"), after);
    // Settled: the next scan finds nothing to drop.
    const ScanOutcome again = scan();
    // Counts cannot be negative, so a sum of zero means that each of the four is zero.
    QCOMPARE(again.doublesRemoved + again.rowsDropped + again.removed + again.added, 0);

    // A double written later (another program) goes; the name keeps its record.
    if (after.isEmpty())
        return;
    // Takes the part before the bar: "a.mp3|row 0" gives "a.mp3".
    const QString name = after.constFirst().section(QLatin1Char('|'), 0, 0);
    // SQLite gives the new row a rowid above those present, so the rule of the lowest rowid
    // removes this one and the table reads as before.
    QVERIFY(writer.insert(SongTags(), name));
    QCOMPARE(scan().doublesRemoved, 1);
    QCOMPARE(m_db->column("fileName || '|' || title"), after);
    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    QVERIFY(records.load());
    // Records are kept by name, and the double had the same name as the row that stays. Removing
    // the double must not take the record along, or the remaining row would be left without one.
    for (const QString &row : after)
        QVERIFY2(records.find(row.section(QLatin1Char('|'), 0, 0)), qPrintable(row));
}

void TestScanRows::foreignStatementsAreRefused_data()
{
    QTest::addColumn<QStringList>("schema");
    QTest::addColumn<QString>("found");

    // The table itself has the expected columns; the trigger alone is the reason for refusal. A
    // single insert by the scan would otherwise bring in a second row for forged.mp3, a file that
    // does not exist.
    QTest::newRow("insert trigger adding forged rows")
        << QStringList{"CREATE TABLE musicInfo (title TEXT, artist TEXT, album TEXT, genre TEXT, year INT, "
                       "track INT, fileName TEXT)",
                       "CREATE TRIGGER forge AFTER INSERT ON musicInfo BEGIN INSERT INTO musicInfo (title, "
                       "fileName) VALUES ('forged', 'forged.mp3'); END"}
        << "trigger forge";
    // The recursion has no limit, so the view yields 1.mp3, 2.mp3 and so on without end. It can
    // only be refused by looking at the schema, since reading its names would not finish.
    QTest::newRow("musicInfo a recursive view")
        << QStringList{"CREATE VIEW musicInfo AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                       "SELECT 't' AS title, '' AS artist, '' AS album, '' AS genre, 0 AS year, 0 AS track, "
                       "printf('%d.mp3', i) AS fileName FROM n"}
        << "musicInfo is a view; view musicInfo";
}

void TestScanRows::foreignStatementsAreRefused()
{
    QFETCH(QStringList, schema);
    QFETCH(QString, found);
    for (const QString &statement : schema)
        QVERIFY(m_db->exec(statement));
    m_music->createMp3("a.mp3", titled("A"));

    // The counter is compared with its value after the scan: the refusal has to come before any
    // song's tags are opened, so a.mp3 is there to be read by mistake.
    const quint64 opened = tagFilesOpened();
    QElapsedTimer clock;
    clock.start();
    const ScanOutcome outcome = scan();
    QVERIFY2(clock.elapsed() < 5000, "the scan ran the view");
    QVERIFY(!outcome.catalogueCheck.ok());
    QCOMPARE(outcome.catalogueCheck.describe(), found);
    QVERIFY(outcome.catalogueError.contains(found));
    QCOMPARE(outcome.added, 0);
    QCOMPARE(tagFilesOpened(), opened);
    // The view is left unread here, because a SELECT ordered over rows without end would not
    // return.
    if (found.startsWith("trigger")) // no row, forged or real
        QCOMPARE(m_db->column("fileName"), QStringList{});
}

// The names are read by one long SQL statement, and progress has to be asked while it runs. A scan
// that stopped with only some of the names in hand must not act on them: the row count at the end
// shows that nothing was taken for gone, although none of these files exist.
void TestScanRows::cancelInterruptsALongStatement()
{
    // Reading a very large catalogue's names takes a while: Cancel stops it.
    QVERIFY(CatalogueWriter(m_db->catalogue().handle()).createTable());
    QVERIFY(m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500000) "
                       "INSERT INTO musicInfo (title, fileName) SELECT 'a fairly long title to read', "
                       "printf('some long file name number %d.mp3', i) FROM n"));
    m_music->createMp3("a.mp3", titled("A"));
    QList<QPair<int, int>> calls;
    // Refuses at the first call. The pair of zeros recorded says that neither a file done nor a
    // total was known yet.
    const ScanOutcome outcome = scan([&calls](int done, int total) {
        calls.append({done, total});
        return false;
    });
    QVERIFY(outcome.cancelled);
    // The only call came from inside the statement, before any file was listed.
    QCOMPARE(calls, (QList<QPair<int, int>>{{0, 0}}));
    // The interrupted statement fails inside SQLite, but the person asked for that, so it is
    // reported as cancelled and not as a fault of the catalogue.
    QVERIFY(outcome.catalogueError.isEmpty());
    QCOMPARE(outcome.removed + outcome.added, 0);
    QVERIFY(m_db->query().exec("SELECT COUNT(*) FROM musicInfo"));
    QVERIFY(m_db->query().next());
    QCOMPARE(m_db->query().value(0).toInt(), 1500000);
    // Ends the SELECT, so that the shared query no longer holds a read lock on the catalogue.
    m_db->query().finish();
}

// Two threads scan the same folder into the same catalogue, and both find every file missing at
// the start. Whichever writes a file first, the other must notice the row and neither insert nor
// count it again.
void TestScanRows::twoScansAtOnceLeaveOneRowPerFile()
{
    constexpr int count = 150;
    // Tagged once; its bytes are then copied to 000.mp3 up to 149.mp3. The template is removed so
    // that exactly 150 files remain.
    const QString first = m_music->createMp3("template.mp3", titled("T"));
    QFile templ(first);
    QVERIFY(templ.open(QIODevice::ReadOnly));
    const QByteArray bytes = templ.readAll();
    QVERIFY(QFile::remove(first));
    for (int i = 0; i < count; ++i)
        QVERIFY(!m_music->createFile(QStringLiteral("%1.mp3").arg(i, 3, 10, QLatin1Char('0')), bytes).isEmpty());

    for (int round = 0; round < 3; ++round) {
        // Without the table each round begins with all 150 files to add again.
        m_db->exec("DROP TABLE IF EXISTS musicInfo");
        std::atomic<int> added{0};
        // The connection is made inside the thread because Qt allows a connection to be used only
        // in the thread that created it. The longer timeout lets one scan wait while the other
        // commits a batch. No records file is set, so the catalogue is all that the two share.
        const auto scanOnce = [&](int batchMs) {
            Connection own(catalogueFile(), QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            ScanOptions options;
            options.batchMs = batchMs; // many small batches, interleaved
            added += scanFolder(own.catalogue(), m_music->path(), catalogueFile(), {}, options).added;
        };
        std::thread one(scanOnce, 1);
        std::thread two(scanOnce, 2);
        one.join();
        two.join();
        QStringList names = m_db->column("fileName");
        // The size is checked before and after the doubles are taken out: 150 both times means 150
        // different names.
        QCOMPARE(names.size(), count);
        names.removeDuplicates();
        QCOMPARE(names.size(), count);
        // The two counts add up to 150 however the work was split, for instance 90 and 60. A file
        // counted by both scans would push the sum above that even if the table were right.
        QCOMPARE(added.load(), count);
    }
}

void TestScanRows::linksOutOfTheFolderAreNotRead()
{
    TestDir outside;
    outside.createMp3("secret.mp3", titled("Outside"));
    m_music->createMp3("inside.mp3", titled("Inside"));
    m_music->createMp3("was a song.mp3", titled("Was"));
    // The target is stored as given, so a relative one is followed from the folder that holds the
    // link and not from the working directory.
    const auto link = [this](const QByteArray &target, const char *name) {
        return ::symlink(target.constData(), QFile::encodeName(m_music->filePath(name)).constData()) == 0;
    };
    QVERIFY(link(QFile::encodeName(outside.filePath("secret.mp3")), "absolute out.mp3"));
    // Goes one step up from the music folder and down into the other test folder by its name, so a
    // relative link has to be followed to its end to see that it leaves.
    const QByteArray relativeOut = "../" + QFile::encodeName(QFileInfo(outside.path()).fileName()) + "/secret.mp3";
    QVERIFY(link(relativeOut, "relative out.mp3"));
    QVERIFY(link("inside.mp3", "link in.mp3"));
    QVERIFY(link(QFile::encodeName(m_music->filePath("inside.mp3")), "absolute in.mp3"));
    // The two songs and the two links to inside.mp3 count; the two links out do not. An absolute
    // target is no reason to refuse a link as long as it ends inside the folder.
    QCOMPARE(scan().added, 4);
    // A catalogued song replaced by a link out loses its row.
    QVERIFY(QFile::remove(m_music->filePath("was a song.mp3")));
    QVERIFY(link(QFile::encodeName(outside.filePath("secret.mp3")), "was a song.mp3"));

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.linksOutside, (QStringList{"absolute out.mp3", "relative out.mp3", "was a song.mp3"}));
    QCOMPARE(outcome.removed, 1);
    // Sorted because the order of the rowids is of no interest here. The links inside carry the
    // title of the song they lead to.
    QStringList rows = m_db->column("fileName || '|' || title");
    rows.sort();
    QCOMPARE(rows, (QStringList{"absolute in.mp3|Inside", "inside.mp3|Inside", "link in.mp3|Inside"}));
}

void TestScanRows::fileTurnedIntoAFifoIsSkipped()
{
    m_music->createMp3("a.mp3", titled("A"));
    const QString b = m_music->createMp3("b.mp3", titled("B"));
    m_music->createMp3("c.mp3", titled("C"));
    // Listed as a song, a pipe by the time it is read: the read must not
    // wait for a writer that never comes.
    bool swapped = false;
    // The call with zero files done comes after the listing and before the first read, which is
    // the moment to swap b.mp3. The flag keeps later calls from doing it twice, and returning true
    // lets the scan go on. Opening a pipe for reading normally blocks until someone opens it for
    // writing, so a plain open would hang here.
    const ScanOutcome outcome = scan([&](int done, int) {
        if (done == 0 && !swapped) {
            swapped = QFile::remove(b) && ::mkfifo(QFile::encodeName(b).constData(), 0600) == 0;
        }
        return true;
    });
    QVERIFY(swapped);
    // The pipe counts as skipped and the scan goes on to c.mp3 behind it.
    QCOMPARE(outcome.skipped, 1);
    QCOMPARE(m_db->column("fileName"), (QStringList{"a.mp3", "c.mp3"}));
}

void TestScanRows::unwritableCatalogueStillReports_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("read-only") << "read-only" << WriteFailure::ReadOnly;
    QTest::newRow("full") << "full" << WriteFailure::Full;
    QTest::newRow("locked by another program") << "locked" << WriteFailure::Locked;
}

// Each case leaves one row to delete and two to insert, then makes writing fail in its own way.
// The outcome has to keep apart what was stored (changes) from what was only found (unwritten),
// and the records must follow what was stored, or the next scan would pass over the songs that
// never got in.
void TestScanRows::unwritableCatalogueStillReports()
{
    QFETCH(QString, condition);
    QFETCH(WriteFailure, failure);
    m_music->createMp3("kept.mp3", titled("Kept"));
    m_music->createMp3("gone.mp3", titled("Gone"));
    QCOMPARE(scan().added, 2);
    const QStringList before = m_db->column("rowid || '|' || fileName");
    QVERIFY(QFile::remove(m_music->filePath("gone.mp3")));
    // At 5000 characters a title does not fit into SQLite's usual page of 4096 bytes, so a new row
    // needs further pages and cannot slip into space left in the file.
    const QString longTitle(5000, QLatin1Char('x'));
    for (const char *name : {"new 1.mp3", "new 2.mp3"})
        m_music->createMp3(name, titled(longTitle + name));

    std::unique_ptr<Connection> holder;
    if (condition == "read-only") {
        // The new connection is made before the old one is destroyed. That works because their
        // names differ.
        m_db = std::make_unique<Connection>(catalogueFile(), QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else if (condition == "full") {
        QVERIFY(m_db->query().exec("PRAGMA page_count"));
        QVERIFY(m_db->query().next());
        const int pages = m_db->query().value(0).toInt();
        m_db->query().finish();
        // Caps the file at the number of pages it has now. Rows can still be deleted, but nothing
        // that needs another page can be stored.
        QVERIFY(m_db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    } else {
        holder = std::make_unique<Connection>(catalogueFile());
        // Takes the write lock at once and holds it, while others may still read. The scan can
        // compare names and tags, waits its 100 ms at the first write and then gives up.
        QVERIFY(holder->exec("BEGIN IMMEDIATE"));
    }

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.writeFailure, failure);
    QVERIFY(!outcome.writeError.isEmpty());
    QCOMPARE(outcome.added, 0);
    QVERIFY(outcome.changes.added.isEmpty());
    // What the table should show, though the catalogue could not take it.
    // (A full catalogue still takes the deletion, which comes first.)
    QCOMPARE(outcome.unwritten.removed.size() + outcome.changes.removed.size(), 1);
    QCOMPARE(outcome.unwritten.added.size(), 2);
    QCOMPARE(outcome.unwritten.added.at(0).fileName, QStringLiteral("new 1.mp3"));
    // A row that was not stored has no rowid yet, which shows as 0.
    QCOMPARE(outcome.unwritten.added.at(0).rowid, 0);
    QCOMPARE(outcome.unwritten.added.at(1).tags.title, longTitle + "new 2.mp3");
    const QStringList now = m_db->column("rowid || '|' || fileName");
    QCOMPARE(now, outcome.changes.removed.isEmpty() ? before : before.mid(1)); // gone.mp3 came first
    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    QVERIFY(records.load());
    QVERIFY(records.find("kept.mp3"));
    QVERIFY(!records.find("new 1.mp3"));
    // The record of the deleted file goes together with its row: still there while the row is,
    // gone once the deletion was stored.
    QCOMPARE(bool(records.find("gone.mp3")), outcome.changes.removed.isEmpty());

    // Writable again: the next scan writes what this one could not.
    if (holder)
        QVERIFY(holder->exec("ROLLBACK"));
    holder.reset();
    // A fresh connection leaves behind both the read-only option and the page limit, which belong
    // to a connection and not to the file.
    m_db = std::make_unique<Connection>(catalogueFile());
    const ScanOutcome next = scan();
    QCOMPARE(next.writeFailure, WriteFailure::None);
    QCOMPARE(next.added, 2);
    // The deletion is still to be done only where it could not be stored the first time.
    QCOMPARE(next.removed, outcome.changes.removed.isEmpty() ? 1 : 0);
    QCOMPARE(m_db->column("fileName"), (QStringList{"kept.mp3", "new 1.mp3", "new 2.mp3"}));
}

// With a record, a file is read again when its time differs from the recorded one, in either
// direction. The catalogue's own time plays no part, so moving it ahead neither hides nor causes a
// read.
void TestScanRows::recordsDecideWhatIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("title");

    QTest::newRow("nothing") << "none" << 0 << "B";
    QTest::newRow("edited, stamped five hours in the past") << "past" << 1 << "B edited";
    // The tags are the same, but that is known only after reading, so the file counts as read and
    // updated.
    QTest::newRow("only the time changed, to the past") << "touch past" << 1 << "B";
    QTest::newRow("catalogue's own time moved far ahead") << "mark ahead" << 0 << "B";
}

void TestScanRows::recordsDecideWhatIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(int, read);
    QFETCH(QString, title);
    m_music->createMp3("a.mp3", titled("A"));
    const QString b = m_music->createMp3("b.mp3", titled("B"));
    QCOMPARE(scan().added, 2);

    if (change == "past") {
        QVERIFY(writeMp3Tags(b, titled("B edited")));
        QVERIFY(setTime(b, -5 * 3600));
    } else if (change == "touch past") {
        QVERIFY(setTime(b, -5 * 3600));
    } else if (change == "mark ahead") {
        QVERIFY(setTime(catalogueFile(), 3600));
    }

    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.total, read);
    QCOMPARE(outcome.updated, read);
    QCOMPARE(m_db->column("title"), (QStringList{"A", title}));
    // The read has also renewed the record, past time included, so a third scan finds nothing to
    // do.
    QCOMPARE(scan().total, 0);
}

void TestScanRows::fileThatIsNoSongIsRememberedUntilItChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("read");      // files read by the rescan after the change
    QTest::addColumn<QStringList>("rows");

    const QStringList song{"song.mp3"};
    QTest::newRow("unchanged") << "none" << 0 << song;
    QTest::newRow("grown") << "grow" << 1 << song;
    QTest::newRow("same size, other time") << "touch" << 1 << song;
    QTest::newRow("rewritten, same size") << "rewrite" << 1 << song;
    QTest::newRow("removed") << "remove" << 0 << song;
}

// A file read once and found to hold no song is not opened by every rescan;
// its record goes when it changes or goes.
void TestScanRows::fileThatIsNoSongIsRememberedUntilItChanges()
{
    QFETCH(QString, change);
    QFETCH(int, read);
    QFETCH(QStringList, rows);
    m_music->createMp3("song.mp3", titled("Song"));
    const QString notes = m_music->createFile("notes.txt", "no song here");
    // An hour old, so the changes of time below are clear and do not depend on how fast the test
    // runs.
    QVERIFY(setTime(notes, -3600));
    const ScanOutcome first = scan();
    QCOMPARE(first.added, 1);
    QCOMPARE(first.skipped, 1);

    const quint64 opened = tagFilesOpened();
    const ScanOutcome again = scan();
    QCOMPARE(again.total, 0);
    QCOMPARE(tagFilesOpened(), opened);

    if (change == "grow") {
        QFile file(notes);
        QVERIFY(file.open(QIODevice::Append) && file.write(" more") == 5);
        file.close();
        // Stamped about as it was before, after the file is closed, so it is above all the size,
        // five bytes more, that gives the change away.
        QVERIFY(setTime(notes, -3600));
    } else if (change == "touch") {
        QVERIFY(setTime(notes, -7200));
    } else if (change == "rewrite") {
        QVERIFY(QFile::remove(notes));
        m_music->createFile("notes.txt", "no song there");
    } else if (change == "remove") {
        QVERIFY(QFile::remove(notes));
    }
    const ScanOutcome after = scan();
    QCOMPARE(after.total, read);
    QCOMPARE(m_db->column("fileName"), rows);

    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    const std::optional<FileRecord> record = records.lookUp("notes.txt");
    // While the file exists its record stays and says that it is no song, even after it was read
    // again. Once the file is gone the record has to go too.
    QCOMPARE(record.has_value(), change != "remove");
    if (record)
        QVERIFY(!record->song);
}

void TestScanRows::withoutRecordTheMarkDecidesOnce()
{
    // Catalogued by another computer (no record here): files later than the
    // catalogue's own time are read once; after that the records decide.
    m_music->createMp3("old.mp3", titled("Old"));
    const QString edited = m_music->createMp3("edited.mp3", titled("Edited"));
    const QString recordsFile = m_options.recordsFile;
    // Without a records file the first scan fills the catalogue but leaves no record, as if
    // another computer had done it.
    m_options.recordsFile.clear();
    QCOMPARE(scan().added, 2);
    // The catalogue was written moments ago. One file is put a minute before that and the other a
    // minute after, so only edited.mp3 is read. The scan still has to make a record for old.mp3,
    // which the next step depends on.
    QVERIFY(setTime(m_music->filePath("old.mp3"), -60));
    QVERIFY(writeMp3Tags(edited, titled("Edited again")));
    QVERIFY(setTime(edited, 60));

    m_options.recordsFile = recordsFile;
    const ScanOutcome first = scan();
    QCOMPARE(first.total, 1);
    QCOMPARE(first.updated, 1);
    // Now the mark is ignored: a past-stamped edit is still seen.
    QVERIFY(writeMp3Tags(m_music->filePath("old.mp3"), titled("Old edited")));
    // An hour back is well before the catalogue's time, so going by the mark would miss this edit.
    // The record of the earlier time shows it.
    QVERIFY(setTime(m_music->filePath("old.mp3"), -3600));
    const ScanOutcome second = scan();
    QCOMPARE(second.total, 1);
    QCOMPARE(m_db->column("title"), (QStringList{"Edited again", "Old edited"}));
    const quint64 opened = tagFilesOpened();
    QCOMPARE(scan().total, 0);
    QCOMPARE(tagFilesOpened(), opened);
}

void TestScanRows::lyricPresenceIsRecorded()
{
    const QString with = m_music->createMp3("with.mp3", titled("W", QStringLiteral("la la")));
    const QString without = m_music->createMp3("without.mp3", titled("N"));
    QCOMPARE(scan().added, 2);
    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    QVERIFY(records.load());
    // Asks with the file's present size and time, the latter as nanoseconds in one number: 2 s and
    // 5 ns become 2000000005. An answer of Absent means the song was read and has no lyrics; no
    // value means nothing is known.
    const auto lyricsNow = [&records](const QString &path) -> std::optional<TagLyrics> {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return records.lyricsIfUnchanged(QFileInfo(path).fileName(), info.st_size,
                                         qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
    };
    QCOMPARE(lyricsNow(with), std::optional<TagLyrics>(TagLyrics::Present));
    QCOMPARE(lyricsNow(without), std::optional<TagLyrics>(TagLyrics::Absent));
    // Changed since it was read: nothing known.
    QVERIFY(writeMp3Tags(with, titled("W")));
    // The file now has no lyrics, but no scan has read it since. The answer must be unknown, and
    // neither the old Present nor a guess of Absent.
    QCOMPARE(lyricsNow(with), std::nullopt);
    QCOMPARE(records.lyricsIfUnchanged("absent.mp3", 1, 1), std::nullopt);
}

void TestScanRows::damagedRecordsAreStartedAfresh()
{
    m_music->createMp3("a.mp3", titled("A"));
    QCOMPARE(scan().added, 1);
    QFile damaged(m_options.recordsFile);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The whole file is replaced, so nothing of the old records can be recovered.
    QVERIFY(damaged.write(QByteArray(8192, '\x5A')) == 8192);
    damaged.close();

    // Without a record the mark decides: the song is not read again.
    QVERIFY(setTime(catalogueFile(), 10));
    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.total, 0);
    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    QVERIFY(records.load());
    // The song was not read in this scan, yet the new file holds a record for it; otherwise the
    // mark would have to decide again next time.
    QVERIFY(records.find("a.mp3"));
}

// The records file is the application's own, but a file all the same: a
// name no scan writes is refused in the log, given to no one, and dropped.
void TestScanRows::recordsWithUnsafeNamesAreRefused_data()
{
    QTest::addColumn<QByteArray>("name"); // as the records file holds it (UTF-8)

    QTest::newRow("parent") << QByteArray("../b.mp3");
    QTest::newRow("dot-dot inside a path") << QByteArray("sub/../b.mp3");
    QTest::newRow("absolute") << QByteArray("/etc/passwd");
    QTest::newRow("empty part") << QByteArray("sub//b.mp3");
    QTest::newRow("dot part") << QByteArray("./b.mp3");
    QTest::newRow("escaped form of a dot-dot") << QByteArray("%2E%2E%2Fb.mp3/");
}

void TestScanRows::recordsWithUnsafeNamesAreRefused()
{
    QFETCH(QByteArray, name);
    m_music->createMp3("b.mp3", titled("B"));
    QCOMPARE(scan().added, 1);
    {
        // The block closes this object before the same file is opened below. It writes the bad
        // name through put(), which takes it as given; the refusal is tested on reading. The size
        // and time only have to be some value.
        FileRecords records;
        QVERIFY(records.open(m_options.recordsFile));
        FileRecord record;
        record.size = 1;
        record.mtimeNs = 1;
        QVERIFY(records.begin() && records.put(name, record) && records.commit());
    }

    // In place before the file is opened, so that a warning given during open() or load() is
    // caught.
    LogCapture log;
    FileRecords records;
    QVERIFY(records.open(m_options.recordsFile));
    QVERIFY(records.load());
    QVERIFY(records.find(QStringLiteral("b.mp3")));
    QVERIFY(!records.find(QString::fromUtf8(name)));
    // Counts only warnings that name this records file, so other log lines do not disturb the
    // numbers.
    const auto warnings = [&log, this] {
        QStringList found;
        for (const QString &line : log.appLines()) {
            if (line.startsWith(QLatin1String("[WARN]")) && line.contains(m_options.recordsFile))
                found << line;
        }
        return found;
    };
    QCOMPARE(warnings().size(), 1);

    // Gone from the file: read again, it is neither given nor refused.
    log.clear();
    QList<QByteArray> names;
    // The name comes as a pointer with a length, so it is copied by that length for use after the
    // call.
    QVERIFY(records.forEach(
        [&names](const char *each, int length, const FileRecord &) { names << QByteArray(each, length); }));
    QCOMPARE(names, QList<QByteArray>{"b.mp3"});
    QVERIFY(warnings().isEmpty());
    QCOMPARE(scan().total, 0);
}

void TestScanRows::killedRescanIsCompletedExactly_data()
{
    QTest::addColumn<int>("killAt");
    QTest::newRow("before the first write") << 0;
    QTest::newRow("after 7 of 30") << 7;
    QTest::newRow("after 29 of 30") << 29;
}

void TestScanRows::killedRescanIsCompletedExactly()
{
    // Every song edited, then a rescan killed halfway: the catalogue's own
    // time has moved past the edits, so only the records can tell which
    // rows are still stale.
    QFETCH(int, killAt);
    constexpr int count = 30;
    for (int i = 0; i < count; ++i)
        m_music->createMp3(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0')), titled("old"));
    QCOMPARE(scan().added, count);
    for (int i = 0; i < count; ++i)
        QVERIFY(writeMp3Tags(m_music->filePath(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))),
                             titled("new")));

    // The helper program is looked for in the folder given by the environment, or else beside this
    // test. It has to be a process of its own, since being killed ends the whole process that
    // scans.
    const QString dir = qEnvironmentVariable("TB_TEST_BINARY_DIR", QCoreApplication::applicationDirPath());
    QProcess child;
    child.start(dir + QStringLiteral("/scan_killed"),
                {m_music->path(), catalogueFile(), m_options.recordsFile, QString::number(killAt)});
    QVERIFY2(child.waitForFinished(60000), "the scan did not end");
    // QProcess reports CrashExit when a signal ended the child. A normal exit would mean that the
    // scan ran to its end and nothing was tested.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const int stale = int(m_db->column("title").count(QStringLiteral("old")));
    // Killed after 7 of 30, at least 23 rows still hold the old title. It may be more, because
    // rows of a batch that was not yet committed are lost with the process.
    QVERIFY(stale >= count - killAt);
    const ScanOutcome next = scan();
    // Equality works in both directions: fewer reads would leave a row stale for good, more would
    // mean that a stored row had lost its record.
    QCOMPARE(next.total, stale);
    QCOMPARE(next.updated, stale);
    QCOMPARE(m_db->column("title"), QStringList(count, QStringLiteral("new")));
}

void TestScanRows::changesCarryRowids()
{
    m_music->createMp3("a.mp3", titled("A"));
    m_music->createMp3("b.mp3", titled("B"));
    m_music->createMp3("c.mp3", titled("C"));
    const ScanOutcome first = scan();
    QStringList added;
    // The two strings are filled in by a single arg() call, so a percent sign in a file name could
    // not be taken for a place to fill.
    for (const CatalogueRow &row : first.changes.added)
        added << QStringLiteral("%1|%2|%3").arg(row.rowid).arg(row.fileName, row.tags.title);
    QCOMPARE(added, m_db->column("rowid || '|' || fileName || '|' || title"));

    const ScanOutcome unchanged = scan();
    QVERIFY(!unchanged.changed());

    // Noted before the changes, because the row of a.mp3 and with it its rowid will be gone from
    // the table. Index 0 is a.mp3 and index 1 is b.mp3; the update must keep the rowid that b.mp3
    // had.
    const QStringList rowids = m_db->column("rowid");
    QVERIFY(QFile::remove(m_music->filePath("a.mp3")));
    QVERIFY(writeMp3Tags(m_music->filePath("b.mp3"), titled("B edited")));
    m_music->createMp3("d.mp3", titled("D"));
    const ScanOutcome outcome = scan();
    QVERIFY(outcome.changed());
    QCOMPARE(outcome.changes.removed, QList<qint64>{rowids.at(0).toLongLong()});
    QCOMPARE(outcome.changes.updated.size(), 1);
    QCOMPARE(outcome.changes.updated.at(0).rowid, rowids.at(1).toLongLong());
    QCOMPARE(outcome.changes.updated.at(0).tags.title, QStringLiteral("B edited"));
    QCOMPARE(outcome.changes.added.size(), 1);
    QCOMPARE(QString::number(outcome.changes.added.at(0).rowid) + "|" + outcome.changes.added.at(0).fileName,
             m_db->column("rowid || '|' || fileName").constLast());
    QVERIFY(outcome.unwritten.isEmpty());
}

// After a copy only the songs copied are read: other changes in the folder
// wait for the next whole scan, and the mark stays where it was.
void TestScanRows::onlyNamedFilesAreLookedAt()
{
    m_music->createMp3("a.mp3", titled("A"));
    m_music->createMp3("b.mp3", titled("B"));
    QCOMPARE(scan().added, 2);
    const std::optional<timespec> mark = ScanMark::readMark(catalogueFile());
    QVERIFY(mark);

    QVERIFY(QFile::remove(m_music->filePath("a.mp3")));
    QVERIFY(writeMp3Tags(m_music->filePath("b.mp3"), titled("B edited")));
    QVERIFY(setTime(m_music->filePath("b.mp3"), 5));
    m_music->createMp3("c.mp3", titled("C"));
    m_music->createMp3("d.mp3", titled("D"));
    m_music->createMp3(".hidden.mp3", titled("Hidden"));
    m_music->createMp3("Sub/e.mp3", titled("In a sub-folder"));
    TestDir outside;
    outside.createMp3("x.mp3", titled("Outside"));
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("x.mp3")).constData(),
                       QFile::encodeName(m_music->filePath("link.mp3")).constData()),
             0);

    // Only c.mp3, which is new, and b.mp3, which was edited, count. The others do not exist, lead
    // out of the folder, are hidden, lie in a sub-folder while those are off, or name the
    // catalogue itself. a.mp3 was deleted but is not named, so its row stays.
    m_options.onlyNames = QStringList{"c.mp3",  "b.mp3",     "missing.mp3",  "../x.mp3",    "link.mp3",
                                      "/etc/x", ".hidden.mp3", "Sub/e.mp3", "musicInfo.db", "c.lrc"};
    const ScanOutcome outcome = scan();
    QCOMPARE(outcome.added, 1);
    QCOMPARE(outcome.updated, 1);
    QCOMPARE(outcome.removed, 0);
    QCOMPARE(m_db->column("fileName || '|' || title"),
             (QStringList{"a.mp3|A", "b.mp3|B edited", "c.mp3|C"}));
    const std::optional<timespec> after = ScanMark::readMark(catalogueFile());
    QVERIFY(after);
    // Compared to the nanosecond. Moving the mark would claim that the whole folder had been
    // looked at, although d.mp3 is still waiting.
    QCOMPARE(after->tv_sec, mark->tv_sec);
    QCOMPARE(after->tv_nsec, mark->tv_nsec);

    // The whole scan then sees the rest, and reads neither b nor c again.
    m_options.onlyNames.reset();
    const ScanOutcome whole = scan();
    QCOMPARE(whole.removed, 1);
    QCOMPARE(whole.added, 1);
    QCOMPARE(whole.updated, 0);
    QCOMPARE(m_db->column("fileName"), (QStringList{"b.mp3", "c.mp3", "d.mp3"}));
}

void TestScanRows::subfolders()
{
    m_music->createMp3("top.mp3", titled("Top"));
    m_music->createMp3("Artist/Album/song.mp3", titled("Deep"));
    m_music->createMp3("Artist/Album/song.lrc", titled("lyric named like a song"));
    m_music->createMp3("Artist/.hidden/x.mp3", titled("Hidden"));
    m_music->createMp3(".hidden dir/y.mp3", titled("Hidden"));
    // The byte E9 alone is not valid UTF-8, so this name cannot be given as ordinary text and is
    // passed as bytes.
    QVERIFY(!m_music->createMp3Bytes("Artist/caf\xE9.mp3", titled("Latin-1")).isEmpty());
    TestDir outside;
    outside.createMp3("Album2/z.mp3", titled("Outside"));
    // A link to a folder is not walked: no loop, no way out.
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                       QFile::encodeName(m_music->filePath("Artist/elsewhere")).constData()),
             0);
    // Leads back up to Artist, so a walk that followed it would come round to the same album again
    // and again.
    QCOMPARE(::symlink("..", QFile::encodeName(m_music->filePath("Artist/Album/loop")).constData()), 0);

    const SubfolderSongs inSubfolders = countSongsInSubfolders(m_music->path());
    // Counts song.mp3 and the name with the byte E9. The song at the top is not in a sub-folder,
    // and the hidden ones, the .lrc file and whatever lies behind the links do not count.
    QCOMPARE(inSubfolders.songs, 2);
    QVERIFY(inSubfolders.complete);
    // With a limit of 2 the walk gives up before it has seen everything and says so, which tells a
    // partial count from a full one.
    QCOMPARE(countSongsInSubfolders(m_music->path(), 2).complete, false);
    QVERIFY(!inSubfolders.stopped);
    // A walk told to stop (the folder is about to be ejected) counts nothing more.
    const std::atomic<bool> stop{true};
    const SubfolderSongs stopped = countSongsInSubfolders(m_music->path(), 200000, &stop);
    QVERIFY(stopped.stopped && !stopped.complete);
    QCOMPARE(stopped.songs, 0);

    QCOMPARE(scan().added, 1);
    QCOMPARE(m_db->column("fileName"), QStringList{"top.mp3"});

    m_options.includeSubfolders = true;
    const ScanOutcome deep = scan();
    QCOMPARE(deep.added, 2);
    const QStringList names = m_db->column("fileName");
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.at(0), QStringLiteral("top.mp3"));
    QCOMPARE(names.at(1), QStringLiteral("Artist/Album/song.mp3"));
    // The catalogue holds the name as text, yet it has to turn back into exactly the bytes on
    // disk, or the file could not be opened from its row.
    QCOMPARE(fileNameBytes(names.at(2)), QByteArray("Artist/caf\xE9.mp3"));
    QVERIFY(isSafeRelativeName(names.at(2)));
    QCOMPARE(m_db->column("title"), (QStringList{"Top", "Deep", "Latin-1"}));
    const quint64 opened = tagFilesOpened();
    QCOMPARE(scan().total, 0);
    QCOMPARE(tagFilesOpened(), opened);

    // Off again: the folder's own files only.
    m_options.includeSubfolders = false;
    // With sub-folders off their songs are no longer part of the listing, so the rows go although
    // the files are still there.
    QCOMPARE(scan().removed, 2);
    QCOMPARE(m_db->column("fileName"), QStringList{"top.mp3"});
    // Deleted by its bytes, since a name that is not valid UTF-8 may not survive the conversion to
    // text that QFile and the removal of a temporary folder go through.
    QCOMPARE(::unlink(m_music->filePathBytes("Artist/caf\xE9.mp3").constData()), 0);
}

namespace {

// Lists `folder` with sub-folders as a user without rights on root-owned
// folders would: the file system user of the listing thread alone changes.
// *canOpen: whether that user could open the folder itself at all (some
// sandboxes refuse every other file system user).
FolderListing listAsNobody(const QString &folder, bool *canOpen)
{
    FolderListing listing;
    // On Linux the file system user belongs to a single thread, so the change ends with this one
    // and the rest of the test keeps its rights. The join makes sure that the listing and *canOpen
    // are filled before they are used.
    std::thread other([&] {
        // Leaving user 0 in this way also takes away the capabilities by which root passes
        // permission checks, so the modes of the folders count.
        if (::geteuid() == 0)
            ::setfsuid(65534);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        *canOpen = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        ListingOptions options;
        options.includeSubfolders = true;
        listing = listFolder(folder, options);
    });
    other.join();
    return listing;
}

} // namespace

void TestScanRows::unreadableSubfolderIsSkippedAndNamed_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("error");
    QTest::newRow("no permission") << "permission" << EACCES;
    QTest::newRow("path longer than PATH_MAX") << "long" << ENAMETOOLONG;
}

// One sub-folder that cannot be read hides nothing else: it is named with
// its reason, the other songs are listed and scanned, and the rows of the
// songs it held are not taken for gone.
void TestScanRows::unreadableSubfolderIsSkippedAndNamed()
{
    QFETCH(QString, cause);
    QFETCH(int, error);
    m_music->createMp3("top.mp3", titled("Top"));
    m_music->createMp3("Artist/song.mp3", titled("Deep"));
    m_options.includeSubfolders = true;
    QByteArray unreadable;
    if (cause == "permission") {
        m_music->createMp3("lost+found/kept.mp3", titled("Kept"));
        QCOMPARE(scan().added, 3);
        // The way there open to all: the temporary folders are the owner's only.
        for (QDir up(m_music->path()); up.path().startsWith(QDir::tempPath() + QLatin1Char('/')); up.cdUp()) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(up.path()).constData(), &st), 0);
            QCOMPARE(::chmod(QFile::encodeName(up.path()).constData(), (st.st_mode & 07777) | 0005), 0);
        }
        // Open to its owner alone. It has to be the only closed one, so the files and the folder
        // next to it are opened to all below.
        QCOMPARE(::chmod(QFile::encodeName(m_music->filePath("lost+found")).constData(), 0700), 0);
        for (const QString &file : {QStringLiteral("top.mp3"), QStringLiteral("Artist/song.mp3")})
            QCOMPARE(::chmod(QFile::encodeName(m_music->filePath(file)).constData(), 0644), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_music->filePath("Artist")).constData(), 0755), 0);
        unreadable = "lost+found";
        bool canOpen = false;
        const FolderListing listing = listAsNobody(m_music->path(), &canOpen);
        // Without access to the folder itself the listing would say nothing about the sub-folder,
        // so the row is skipped rather than failed.
        if (!canOpen)
            QSKIP("this system lets no thread act as another user on its files");
        QVERIFY2(listing.error.isEmpty(), qPrintable(listing.error));
        QStringList listed;
        for (const ListedFile &file : listing.files)
            listed << QString::fromUtf8(file.name);
        listed.sort();
        QCOMPARE(listed, (QStringList{"Artist/song.mp3", "top.mp3"}));
        QCOMPARE(int(listing.unreadable.size()), 1);
        QCOMPARE(listing.unreadable.front().path, unreadable);
        QCOMPARE(listing.unreadable.front().error, error);
        return;
    }

    // Makes a chain of folders under "deep" and has to stay in scope until the last scan below is
    // done.
    TooLongPath deep(m_music->path(), "deep");
    QVERIFY(deep.isValid());
    const ScanOutcome outcome = scan();
    QVERIFY2(outcome.listingError.isEmpty(), qPrintable(outcome.listingError));
    QCOMPARE(outcome.added, 2);
    QCOMPARE(outcome.unreadableFolders.size(), 1);
    const QString skipped = outcome.unreadableFolders.front().name;
    // Only the beginning is checked: how far down the path becomes too long depends on the length
    // of the temporary folder's own path.
    QVERIFY2(skipped.startsWith(QStringLiteral("deep/")), qPrintable(skipped));
    QCOMPARE(outcome.unreadableFolders.front().reason, QString::fromLocal8Bit(std::strerror(error)));

    // A row of a song in the skipped folder (written when it could be read)
    // outlives the next scan.
    const QString kept = skipped + QStringLiteral("/kept.mp3");
    // No such file was ever made. The row can outlive the scan only because its name lies under a
    // folder that was reported as unreadable, where a missing file proves nothing.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO musicInfo (title, fileName) VALUES ('Kept', '%1')").arg(kept)));
    const ScanOutcome again = scan();
    QCOMPARE(again.removed, 0);
    QCOMPARE(again.unreadableFolders.size(), 1);
    QStringList rows = m_db->column("fileName");
    rows.sort();
    QCOMPARE(rows, (QStringList{"Artist/song.mp3", kept, "top.mp3"}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestScanRows)
#include "tst_scanrows.moc"
