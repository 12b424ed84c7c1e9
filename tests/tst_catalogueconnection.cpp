/*
 * Checks that a catalogue connection lets go of its database file once its object is destroyed. A
 * session helper fills a catalogue over a connection and ends it in one of several ways; the tests
 * then look at what the process still holds, either through its descriptor list or by unmounting a
 * real file system image. Connections to be checked live in inner blocks, so the closing brace is
 * the moment of closing and the checks after it depend on that. Files that are damaged or reached
 * through a link must give a closed connection with an error text.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogueconnection.h"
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
class TestCatalogueConnection : public QObject
{
    Q_OBJECT

private slots:
    void opensAndCloses();
    void damagedFileIsNotOpen();
    void linkIsNotOpened();
    void ejectAfterSession_data();
    void ejectAfterSession();
};

namespace {

// Descriptors of this process that lead into `folder`.
QStringList openFilesUnder(const QString &folder)
{
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The kernel shows each open descriptor as a link to its file. QDir::System keeps links whose
    // target is gone, such as a deleted journal. The added slash stops /tmp/a from matching
    // /tmp/ab/file.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + QLatin1Char('/')))
            found << target;
    }
    return found;
}

enum class Session { CreateAndInsert, SelectLeftOpen, RolledBack };

// What a scan does to its catalogue, or leaves undone.
bool runSession(CatalogueConnection &connection, Session session)
{
    // Returns false at the first step that fails. The table is created before the transaction
    // begins, so a rollback takes back the 200 rows and leaves the table.
    Catalogue catalogue(connection.query());
    if (!catalogue.createTable() || !catalogue.beginTransaction() || !catalogue.prepareInsert())
        return false;
    for (int i = 0; i < 200; ++i) {
        SongTags tags;
        tags.title = QStringLiteral("Song %1").arg(i);
        tags.artist = QStringLiteral("Artist");
        if (!catalogue.insertPrepared(tags, QStringLiteral("song%1.mp3").arg(i)))
            return false;
    }
    if (session == Session::RolledBack)
        return catalogue.rollbackTransaction();
    if (!catalogue.commitTransaction())
        return false;
    // next() steps to the first row and the statement stays active, a state that could keep the
    // file open past the connection's end.
    if (session == Session::SelectLeftOpen)
        return catalogue.selectAllSorted(1) && connection.query().next(); // not finished
    return catalogue.count() == 200;
}

} // namespace

void TestCatalogueConnection::opensAndCloses()
{
    TestDir dir;
    const QString file = dir.filePath(QStringLiteral("musicInfo.db"));
    QString name;
    {
        CatalogueConnection connection(file);
        QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
        name = connection.connectionName();
        QVERIFY(QSqlDatabase::contains(name));
        QVERIFY(runSession(connection, Session::SelectLeftOpen));
        // Shows that the descriptor search does find an open catalogue, so the empty list after
        // the block means something.
        QVERIFY(!openFilesUnder(dir.path()).isEmpty());
    }
    QVERIFY(!QSqlDatabase::contains(name));
    QCOMPARE(openFilesUnder(dir.path()), QStringList());

    // The rows are in the file, for the next operation's connection.
    CatalogueConnection again(file);
    QVERIFY(again.isOpen());
    QCOMPARE(Catalogue(again.query()).count(), 200);
    QVERIFY(again.connectionName() != name);
}

void TestCatalogueConnection::damagedFileIsNotOpen()
{
    TestDir dir;
    const QString file = dir.createFile(QStringLiteral("musicInfo.db"), QByteArray(4096, 'x'));
    {
        // SQLite does not read a file's header until the first access, so a plain open would
        // accept these bytes; the connection must still come out closed.
        CatalogueConnection connection(file);
        QVERIFY(!connection.isOpen());
        QVERIFY(!connection.errorText().isEmpty());
    }
    QCOMPARE(openFilesUnder(dir.path()), QStringList());
}

void TestCatalogueConnection::linkIsNotOpened()
{
    TestDir dir, elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("other.db"));
    const QString link = dir.filePath(QStringLiteral("musicInfo.db"));
    // The target does not exist yet: following the link would create it, which the last check
    // would see.
    QVERIFY(QFile::link(target, link));
    {
        CatalogueConnection connection(link);
        QVERIFY(!connection.isOpen());
        QVERIFY(!connection.errorText().isEmpty());
    }
    QVERIFY2(!QFile::exists(target), "a database was created through the link");
}

void TestCatalogueConnection::ejectAfterSession_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("session");
    QTest::newRow("FAT32, rows inserted") << int(DeviceImage::Fat32) << int(Session::CreateAndInsert);
    QTest::newRow("FAT32, a select left unfinished") << int(DeviceImage::Fat32) << int(Session::SelectLeftOpen);
    QTest::newRow("exFAT, rows inserted") << int(DeviceImage::ExFat) << int(Session::CreateAndInsert);
    QTest::newRow("exFAT, a transaction rolled back") << int(DeviceImage::ExFat) << int(Session::RolledBack);
}

void TestCatalogueConnection::ejectAfterSession()
{
    QFETCH(int, type);
    QFETCH(int, session);
    DeviceImage device{DeviceImage::Kind(type)};
    TB_MOUNT_OR_SKIP(device);
    const QString file = device.mountPoint() + QStringLiteral("/musicInfo.db");

    {
        CatalogueConnection connection(file);
        QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
        QVERIFY(runSession(connection, Session(session)));
        // While the connection is open the device is busy: the check below
        // would pass for the wrong reason if this did not hold.
        QVERIFY2(!device.unmount(), "unmounted while the catalogue was open");
    }
    // Not lazy: fails while anything holds a file of the device open.
    QVERIFY2(device.unmount(), qPrintable(QStringLiteral("unmount after the session: ") + device.error()));

    // Plugged back in: the catalogue holds what was committed.
    QVERIFY2(device.mount(), qPrintable(device.error()));
    // Declared after the device, so it is destroyed, and its file closed, before the device object
    // goes.
    CatalogueConnection connection(file);
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    QCOMPARE(Catalogue(connection.query()).count(), Session(session) == Session::RolledBack ? 0 : 200);
}

QTEST_GUILESS_MAIN(TestCatalogueConnection)
#include "tst_catalogueconnection.moc"
