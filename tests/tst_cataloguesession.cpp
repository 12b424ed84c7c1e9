/*
 * Checks that a CatalogueSession holds the SQLite file for as long as the session lives and lets
 * go of it at the end. runSession() does the work of a scan through the session's query, by way of
 * Catalogue and CatalogueWriter, and ends it in one of three states. Afterwards openFilesUnder()
 * looks in the process's own descriptor table for leftovers, and the eject tests ask the kernel
 * the same question by unmounting a device image. The sessions sit in inner blocks, because
 * closing happens in the destructor and the checks have to come after it.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "catalogue/cataloguewriter.h"
#include "deviceimage.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// The per-operation connection: closed means closed, so that a device
// whose catalogue lives on it can be ejected while the window waits.
class TestCatalogueSession : public QObject
{
    Q_OBJECT

private slots:
    void opensAndCloses();
    void damagedFileIsNotOpen();
    void linkIsNotOpened();
    void innerSessionLeavesTheConnectionToTheOuter();
    void foreignSchemaIsNotUsable();
    void ejectAfterSession_data();
    void ejectAfterSession();
};

namespace {

// Descriptors of this process that lead into `folder`.
QStringList openFilesUnder(const QString &folder)
{
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are symbolic links, and those for pipes or sockets lead to no real path;
    // QDir::System keeps such links in the listing.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // The slash keeps a sibling folder out: for /tmp/a, a file in /tmp/ab does not count.
        if (target.startsWith(folder + QLatin1Char('/')))
            found << target;
    }
    return found;
}

// How the work ends. The values travel through the test table as int and are cast back in
// ejectAfterSession().
enum class Session { CreateAndInsert, SelectLeftOpen, RolledBack };

// What a scan does to its catalogue, or leaves undone.
bool runSession(CatalogueSession &connection, Session session)
{
    Catalogue catalogue(connection.query());
    {
        CatalogueWriter writer(catalogue.handle());
        // The table is made before the transaction begins, so a rollback takes back the 200 rows
        // but leaves a table for count() to read.
        if (!writer.createTable() || !writer.beginImmediate())
            return false;
        for (int i = 0; i < 200; ++i) {
            SongTags tags;
            tags.title = QStringLiteral("Song %1").arg(i);
            tags.artist = QStringLiteral("Artist");
            if (!writer.insert(tags, QStringLiteral("song%1.mp3").arg(i)))
                return false;
        }
        if (session == Session::RolledBack) {
            writer.rollback();
            return catalogue.count() == 0;
        }
        if (!writer.commit())
            return false;
    }
    // exec() and next() must reach the same query object. It then stands on the first of 200 rows
    // with the statement still active, and SQLite refuses to close a connection that has an
    // unfinalized statement. The session has to release it before the file can close.
    if (session == Session::SelectLeftOpen) // not finished
        return connection.query().exec(QStringLiteral("SELECT title FROM musicInfo")) && connection.query().next();
    return catalogue.count() == 200;
}

} // namespace

void TestCatalogueSession::opensAndCloses()
{
    TestDir dir;
    const QString file = dir.filePath(QStringLiteral("musicInfo.db"));
    QString name;
    {
        CatalogueSession connection(file);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        // Only the name outlives the block. A copy of the QSqlDatabase would still refer to the
        // connection while it is being removed.
        name = connection.database().connectionName();
        QVERIFY(QSqlDatabase::contains(name));
        QVERIFY(runSession(connection, Session::SelectLeftOpen));
        // Shows that the helper does see the open file; without this the empty list after the
        // block would prove nothing.
        QVERIFY(!openFilesUnder(dir.path()).isEmpty());
    }
    QVERIFY(!QSqlDatabase::contains(name));
    QCOMPARE(openFilesUnder(dir.path()), QStringList());

    // The rows are in the file, for the next operation's connection.
    CatalogueSession again(file);
    QVERIFY(again.isOpen());
    QCOMPARE(Catalogue(again.query()).count(), 200);
    QVERIFY(again.database().connectionName() != name);
}

void TestCatalogueSession::damagedFileIsNotOpen()
{
    TestDir dir;
    // SQLite looks at a file's content on the first read, not on opening, so a plain open would
    // succeed on these bytes. isOpen() can be false here only because the session has looked into
    // the file.
    const QString file = dir.createFile(QStringLiteral("musicInfo.db"), QByteArray(4096, 'x'));
    {
        CatalogueSession connection(file);
        QVERIFY(!connection.isOpen());
        QVERIFY(!connection.error().isEmpty());
    }
    QCOMPARE(openFilesUnder(dir.path()), QStringList());
}

void TestCatalogueSession::linkIsNotOpened()
{
    TestDir dir, elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("other.db"));
    const QString link = dir.filePath(QStringLiteral("musicInfo.db"));
    // The link's target does not exist. An open that followed the link would create it, which is
    // what the last check looks for.
    QVERIFY(QFile::link(target, link));
    {
        CatalogueSession connection(link);
        QVERIFY(!connection.isOpen());
        QVERIFY(!connection.error().isEmpty());
    }
    QVERIFY2(!QFile::exists(target), "a database was created through the link");
}

void TestCatalogueSession::innerSessionLeavesTheConnectionToTheOuter()
{
    TestDir dir, other;
    const QString file = dir.filePath(QStringLiteral("musicInfo.db"));
    const QString name = QStringLiteral("tst_cataloguesession_side");
    {
        // A side's connection and query object, as the window holds them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QSqlQuery query(db);
        {
            CatalogueSession outer(db, query, file);
            QVERIFY2(outer.isUsable(), qPrintable(outer.error()));
            {
                // A refill inside a scan.
                CatalogueSession inner(db, query, file);
                // The inner session finds the connection already open on the same file. It can use
                // it, but its end must not close it, or the outer session would go on with a dead
                // query.
                QVERIFY(inner.isOpen());
            }
            QVERIFY(db.isOpen());
            QVERIFY(!openFilesUnder(dir.path()).isEmpty());
        }
        QVERIFY(!db.isOpen());
        QCOMPARE(openFilesUnder(dir.path()), QStringList());

        // Left open on another file, the connection moves to this one.
        db.setDatabaseName(other.filePath(QStringLiteral("musicInfo.db")));
        QVERIFY(db.open());
        {
            // The connection is open on the other file, so the session has to close that one
            // first. This time it also closes the connection at its end, although it found it
            // open: what counts is whether the same file was open before.
            CatalogueSession session(db, query, file);
            QVERIFY(session.isOpen());
            QCOMPARE(db.databaseName(), file);
            QCOMPARE(openFilesUnder(other.path()), QStringList());
        }
        QVERIFY(!db.isOpen());
    }
    // The connection may be removed only now that db and query, which both refer to it, are gone
    // with the block.
    QSqlDatabase::removeDatabase(name);
}

void TestCatalogueSession::foreignSchemaIsNotUsable()
{
    TestDir dir;
    const QString file = dir.filePath(QStringLiteral("musicInfo.db"));
    {
        CatalogueSession setup(file);
        QVERIFY(setup.query().exec(QStringLiteral("CREATE VIEW peek AS SELECT 1")));
    }
    CatalogueSession session(file);
    // Open and usable are separate answers: the file is sound SQLite, but its schema holds a view
    // that does not belong in a catalogue. check() then names the object by its type and name.
    QVERIFY(session.isOpen());
    QVERIFY(!session.isUsable());
    QCOMPARE(session.check().describe(), QStringLiteral("view peek"));
}

void TestCatalogueSession::ejectAfterSession_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("session");
    QTest::newRow("FAT32, rows inserted") << int(DeviceImage::Fat32) << int(Session::CreateAndInsert);
    QTest::newRow("FAT32, a select left unfinished") << int(DeviceImage::Fat32) << int(Session::SelectLeftOpen);
    QTest::newRow("exFAT, rows inserted") << int(DeviceImage::ExFat) << int(Session::CreateAndInsert);
    QTest::newRow("exFAT, a transaction rolled back") << int(DeviceImage::ExFat) << int(Session::RolledBack);
}

void TestCatalogueSession::ejectAfterSession()
{
    QFETCH(int, type);
    QFETCH(int, session);
    DeviceImage device{DeviceImage::Kind(type)};
    TB_MOUNT_OR_SKIP(device);
    const QString file = device.mountPoint() + QStringLiteral("/musicInfo.db");

    {
        CatalogueSession connection(file);
        QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
        QVERIFY(runSession(connection, Session(session)));
        // While the connection is open the device is busy: the check below
        // would pass for the wrong reason if this did not hold.
        QVERIFY2(!device.unmount(), "unmounted while the catalogue was open");
    }
    // Not lazy: fails while anything holds a file of the device open.
    QVERIFY2(device.unmount(), qPrintable(QStringLiteral("unmount after the session: ") + device.error()));

    // Plugged back in: the catalogue holds what was committed.
    QVERIFY2(device.mount(), qPrintable(device.error()));
    // Declared after the device, so the connection is closed before the device object is
    // destroyed.
    CatalogueSession connection(file);
    QVERIFY2(connection.isOpen(), qPrintable(connection.error()));
    // The unfinished select also expects 200, since its rows were committed before the select
    // began.
    QCOMPARE(Catalogue(connection.query()).count(), Session(session) == Session::RolledBack ? 0 : 200);
}

QTEST_GUILESS_MAIN(TestCatalogueSession)
#include "tst_cataloguesession.moc"
