#include "devices/folderidentity.h"
#include "devices/volumeheader.h"

#include "testdir.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(VolumeFormat)

namespace {

QString tool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

// What blkid, which udev names /dev/disk/by-uuid after, reads from an image.
QString blkidValue(const QString &image, const char *tag)
{
    QProcess process;
    process.start(tool(QStringLiteral("blkid")),
                  {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                   QString::fromLatin1(tag), image});
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool runTool(const QString &name, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(tool(name), arguments);
    const bool ok = process.waitForFinished(60000) && process.exitCode() == 0;
    if (!ok)
        *error = name + QLatin1Char(' ') + QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

} // namespace

class TestFolderIdentity : public QObject
{
    Q_OBJECT

private slots:
    void volumeHeader_data();
    void volumeHeader();
    void volumeHeaderOfOtherFiles();
    void phone_data();
    void phone();
    void unreachable();
};

void TestFolderIdentity::volumeHeader_data()
{
    QTest::addColumn<QString>("mkfs");
    QTest::addColumn<QStringList>("arguments"); // the image's path follows
    QTest::addColumn<int>("sizeMiB");
    QTest::addColumn<VolumeFormat>("format");
    QTest::addColumn<QString>("uuid");  // empty: as blkid reads it
    QTest::addColumn<QString>("label");

    QTest::newRow("fat12") << "mkfs.vfat" << QStringList{"-F", "12", "-i", "0A1B2C3D", "-n", "SMALL"} << 2
                           << VolumeFormat::Fat12 << "0A1B-2C3D" << "SMALL";
    QTest::newRow("fat16") << "mkfs.vfat" << QStringList{"-F", "16", "-i", "DEADBEEF", "-n", "PLAYER 16"} << 20
                           << VolumeFormat::Fat16 << "DEAD-BEEF" << "PLAYER 16";
    QTest::newRow("fat32") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "1234abcd", "-n", "CARD"} << 40
                           << VolumeFormat::Fat32 << "1234-ABCD" << "CARD";
    QTest::newRow("fat32 without label") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "00000001"} << 40
                                         << VolumeFormat::Fat32 << "0000-0001" << "";
    QTest::newRow("exfat") << "mkfs.exfat" << QStringList{"-L", "Walkman"} << 16 << VolumeFormat::ExFat << ""
                           << "Walkman";
    QTest::newRow("exfat unicode label") << "mkfs.exfat" << QStringList{"-L", "音乐卡"} << 16 << VolumeFormat::ExFat
                                         << "" << "音乐卡";
    QTest::newRow("ntfs") << "mkfs.ntfs" << QStringList{"-q", "-Q", "-F", "-L", "Music Disk"} << 16
                          << VolumeFormat::Ntfs << "" << "Music Disk";
    QTest::newRow("ext4") << "mkfs.ext4" << QStringList{"-q", "-F", "-L", "linuxmusic", "-U",
                                                        "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}
                          << 16 << VolumeFormat::Ext << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0" << "linuxmusic";
}

void TestFolderIdentity::volumeHeader()
{
    QFETCH(QString, mkfs);
    QFETCH(QStringList, arguments);
    QFETCH(int, sizeMiB);
    QFETCH(VolumeFormat, format);
    QFETCH(QString, uuid);
    QFETCH(QString, label);

    if (tool(mkfs).isEmpty())
        QSKIP(qPrintable(mkfs + QStringLiteral(" is not installed")));
    TestDir dir;
    const QString image = dir.filePath(QStringLiteral("volume.img"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(sizeMiB) << 20));
    file.close();
    QString error;
    QVERIFY2(runTool(mkfs, arguments << image, &error), qPrintable(error));

    if (uuid.isEmpty()) {
        if (tool(QStringLiteral("blkid")).isEmpty())
            QSKIP("blkid is not installed to read this random serial");
        uuid = blkidValue(image, "UUID");
        QVERIFY(!uuid.isEmpty());
    }
    const VolumeHeader header = readVolumeHeader(image);
    QCOMPARE(header.format, format);
    QCOMPARE(header.uuid, uuid);
    QCOMPARE(header.label, label);
    QVERIFY(header.size > (qint64(sizeMiB - 1) << 20));
    QVERIFY(header.size <= (qint64(sizeMiB) << 20));
    QCOMPARE(header.isWindowsFormat(), format != VolumeFormat::Ext);
    QCOMPARE(header.isFat(), format == VolumeFormat::Fat12 || format == VolumeFormat::Fat16
                                 || format == VolumeFormat::Fat32);
}

// Nothing but a block device or a regular file is read, and garbage is no
// file system.
void TestFolderIdentity::volumeHeaderOfOtherFiles()
{
    TestDir dir;
    QCOMPARE(readVolumeHeader(QStringLiteral("tmpfs")).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.filePath(QStringLiteral("missing"))).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.path()).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.createFile(QStringLiteral("zeros"), QByteArray(8192, '\0'))).format,
             VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.createFile(QStringLiteral("short"), "EB")).format, VolumeFormat::Unknown);
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(readVolumeHeader(QString::fromLocal8Bit(fifo)).format, VolumeFormat::Unknown); // would block if read
}

void TestFolderIdentity::phone_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pathInMount");

    QTest::newRow("serial") << "mtp:host=Google_Pixel_7_2A111FDH200ABC" << "mtp:2A111FDH200ABC" << "Google Pixel 7"
                            << "Internal shared storage/Music";
    QTest::newRow("model only") << "mtp:host=Walkman" << "mtp:Walkman" << "Walkman"
                                << "Internal shared storage/Music";
    // The USB address changes on every plug: only the mount tells then.
    QTest::newRow("usb address") << "mtp:host=%5Busb%3A002%2C007%5D" << "" << ""
                                 << "mtp:host=%5Busb%3A002%2C007%5D/Internal shared storage/Music";
}

// A gvfs mount shows each phone below one folder; a real folder laid out the
// same way stands for it.
void TestFolderIdentity::phone()
{
    QFETCH(QString, host);
    QFETCH(QString, volume);
    QFETCH(QString, name);
    QFETCH(QString, pathInMount);

    TestDir dir;
    const QString gvfs = QFileInfo(dir.path()).canonicalFilePath();
    const QString folder = dir.createDir(host + QStringLiteral("/Internal shared storage/Music"));
    MountEntry mount;
    mount.mountPoint = gvfs;
    mount.root = QStringLiteral("/");
    mount.fsType = QStringLiteral("fuse.gvfsd-fuse");
    mount.source = QStringLiteral("gvfsd-fuse");
    mount.major = 0;
    mount.minor = 55;
    mount.valid = true;
    const FolderKind kind = kindFromMount(mount, QFileInfo(folder).canonicalFilePath());
    QVERIFY(kind.phone);

    const FolderIdentity id = identifyFolder(folder, kind);
    QCOMPARE(id.volume, volume.isEmpty() ? QStringLiteral("mount:%1;fuse.gvfsd-fuse").arg(gvfs) : volume);
    QCOMPARE(id.name, name);
    QCOMPARE(id.pathInMount, pathInMount);
}

void TestFolderIdentity::unreachable()
{
    TestDir dir;
    const QString folder = dir.createDir(QStringLiteral("Music"));
    const FolderKind kind = learnFolderKind(folder, false);
    QVERIFY(identifyFolder(folder, kind).isValid());
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!identifyFolder(folder, kind).isValid());
    QVERIFY(!identifyFolder(dir.createFile(QStringLiteral("file.mp3")), kind).isValid());
    QVERIFY(!identifyFolder(dir.path(), FolderKind()).isValid());
}

QTEST_GUILESS_MAIN(TestFolderIdentity)
#include "tst_folderidentity.moc"
