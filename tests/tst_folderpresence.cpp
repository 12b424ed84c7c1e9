#include "devices/folderidentity.h"
#include "devices/folderkind.h"
#include "devices/folderpresence.h"
#include "deviceimage.h"
#include "phonemount.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>

// Whether a chosen folder is still the one chosen: present, disconnected
// (gone, the bare mount point, I/O errors) or replaced by another device.
class TestFolderPresence : public QObject
{
    Q_OBJECT

private slots:
    void localFolder_data();
    void localFolder();
    void device_data();
    void device();
    void phone();
};

namespace {

FolderIdentity identityNow(const QString &folder)
{
    return identifyFolder(folder, learnFolderKind(folder, false));
}

QString presenceName(FolderPresence presence)
{
    switch (presence) {
    case FolderPresence::Present:
        return QStringLiteral("present");
    case FolderPresence::Disconnected:
        return QStringLiteral("disconnected");
    case FolderPresence::Replaced:
        return QStringLiteral("replaced");
    }
    return QString();
}

// The FUSE driver this test started for `device` (the image or its loop
// device on its command line), by process id; 0 when not found.
pid_t driverOf(const QString &device)
{
    const QByteArray wanted = QFile::encodeName(device);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.contains(wanted) && (args.first().endsWith("fusefat") || args.first().endsWith("exfat-fuse")))
            return pid;
    }
    return 0;
}

enum class Event {
    None,
    Unplugged,          // unmounted: the path leads to the bare mount point, or nowhere
    UnpluggedRecreated, // unmounted, and the sub-folder made again on the bare mount point
    Replugged,          // unmounted and mounted again (a new loop device where there is one)
    OtherDevice,        // unmounted, and another file system mounted at the same place
    DriverKilled,       // the FUSE driver ended: the path answers ENOTCONN
};

} // namespace

void TestFolderPresence::localFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unchanged") << "none" << "present";
    QTest::newRow("removed") << "remove" << "disconnected";
    QTest::newRow("a file in its place") << "file" << "disconnected";
}

void TestFolderPresence::localFolder()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    TestDir dir;
    const QString folder = dir.createDir(QStringLiteral("Music"));
    const FolderIdentity chosen = identityNow(folder);
    QVERIFY(chosen.isValid());
    if (change != QLatin1String("none"))
        QVERIFY(QDir(folder).removeRecursively());
    if (change == QLatin1String("file"))
        dir.createFile(QStringLiteral("Music"), "not a folder");

    const PresenceCheck check = checkFolderPresence(folder, chosen);
    QCOMPARE(presenceName(check.presence), expected);
    QCOMPARE(check.error != 0, expected == QLatin1String("disconnected"));
}

void TestFolderPresence::device_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sub"); // the folder chosen inside the device; empty: its root
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("expected");

    const int fat = DeviceImage::Fat32;
    const int exfat = DeviceImage::ExFat;
    QTest::newRow("FAT32 root, plugged in") << fat << "" << int(Event::None) << "present";
    QTest::newRow("FAT32 root, unplugged: the bare mount point") << fat << "" << int(Event::Unplugged) << "disconnected";
    QTest::newRow("FAT32 root, plugged back in") << fat << "" << int(Event::Replugged) << "present";
    QTest::newRow("FAT32 Music, unplugged") << fat << "Music" << int(Event::Unplugged) << "disconnected";
    QTest::newRow("FAT32 Music, made again on the bare mount point")
        << fat << "Music" << int(Event::UnpluggedRecreated) << "disconnected";
    QTest::newRow("FAT32 root, driver ended") << fat << "" << int(Event::DriverKilled) << "disconnected";
    QTest::newRow("exFAT Music, plugged in") << exfat << "Music" << int(Event::None) << "present";
    QTest::newRow("exFAT root, unplugged: the bare mount point") << exfat << "" << int(Event::Unplugged) << "disconnected";
    QTest::newRow("exFAT Music, plugged back in on a new loop device")
        << exfat << "Music" << int(Event::Replugged) << "present";
    QTest::newRow("exFAT Music, made again on the bare mount point")
        << exfat << "Music" << int(Event::UnpluggedRecreated) << "disconnected";
    // fusefat's mount names no device, so a FAT32 image's identity falls back
    // to its mount point and type: another card at the same place cannot be
    // told apart there. On a loop device (exFAT) it can.
    QTest::newRow("exFAT root, another card at its place") << exfat << "" << int(Event::OtherDevice) << "replaced";
}

void TestFolderPresence::device()
{
    QFETCH(int, kind);
    QFETCH(QString, sub);
    QFETCH(int, event);
    QFETCH(QString, expected);

    DeviceImage card(DeviceImage::Kind(kind), QStringLiteral("CARD"));
    TB_MOUNT_OR_SKIP(card);
    const QString folder = sub.isEmpty() ? card.mountPoint() : card.mountPoint() + QLatin1Char('/') + sub;
    QVERIFY(QDir().mkpath(folder));
    const FolderIdentity chosen = identityNow(folder);
    QVERIFY(chosen.isValid());
    const QString loopBefore = card.loopDevice();

    DeviceImage other(DeviceImage::Kind(kind), QStringLiteral("OTHER"));
    bool bound = false;
    const auto unbind = qScopeGuard([&] {
        if (bound)
            ::umount2(QFile::encodeName(card.mountPoint()).constData(), 0);
    });
    switch (Event(event)) {
    case Event::None:
        break;
    case Event::Unplugged:
        QVERIFY2(card.unmount(), qPrintable(card.error()));
        break;
    case Event::UnpluggedRecreated:
        QVERIFY2(card.unmount(), qPrintable(card.error()));
        QVERIFY(QDir().mkpath(folder));
        break;
    case Event::Replugged:
        QVERIFY2(card.replug(), qPrintable(card.error()));
        if (!loopBefore.isEmpty())
            QVERIFY(card.loopDevice() != loopBefore);
        QVERIFY(QFileInfo(folder).isDir());
        break;
    case Event::OtherDevice:
        // Another card mounted where this one was (bound there from its own mount).
        QVERIFY2(card.unmount(), qPrintable(card.error()));
        TB_MOUNT_OR_SKIP(other);
        QVERIFY(QDir().mkpath(other.mountPoint() + QLatin1Char('/') + sub));
        QCOMPARE(::mount(QFile::encodeName(other.mountPoint()).constData(), QFile::encodeName(card.mountPoint()).constData(),
                         nullptr, MS_BIND, nullptr),
                 0);
        bound = true;
        break;
    case Event::DriverKilled: {
        const pid_t driver = driverOf(card.loopDevice().isEmpty() ? card.imagePath() : card.loopDevice());
        QVERIFY2(driver > 0, "the driver this test started was not found");
        QCOMPARE(::kill(driver, SIGKILL), 0);
        QTRY_VERIFY(!QFileInfo(folder).exists());
        break;
    }
    }

    const PresenceCheck check = checkFolderPresence(folder, chosen);
    QCOMPARE(presenceName(check.presence), expected);
    if (Event(event) == Event::DriverKilled)
        QCOMPARE(check.error, ENOTCONN);
    if (check.presence == FolderPresence::Replaced)
        QVERIFY(check.found.isValid() && check.found != chosen);
}

void TestFolderPresence::phone()
{
    PhoneMount phone;
    TB_MOUNT_PHONE(phone);
    const QString folder = phone.musicPath();
    const FolderIdentity chosen = identityNow(folder);
    QVERIFY(chosen.isValid());
    QCOMPARE(presenceName(checkFolderPresence(folder, chosen).presence), QStringLiteral("present"));

    QVERIFY2(phone.unmount(), qPrintable(phone.errorString()));
    QCOMPARE(presenceName(checkFolderPresence(folder, chosen).presence), QStringLiteral("disconnected"));

    // Plugged in again: new inode numbers, the same phone.
    QVERIFY2(phone.mount(), qPrintable(phone.errorString()));
    QCOMPARE(presenceName(checkFolderPresence(folder, chosen).presence), QStringLiteral("present"));
}

QTEST_GUILESS_MAIN(TestFolderPresence)
#include "tst_folderpresence.moc"
