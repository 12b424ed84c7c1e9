// The device images other suites mount: what is written survives a replug,
// and nothing (mount, loop device) outlives the object, even when a file on
// it is still open as a failed test would leave it.

#include "deviceimage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Looks the path up in the kernel's own list. The spaces around it make the match a whole field,
// so /tmp/a is not found in /tmp/ab. The path must hold no space itself, since mountinfo writes
// those as \040.
bool mounted(const QString &mountPoint)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(' ' + QFile::encodeName(mountPoint) + ' ');
}

// Whether a loop device still reads from the image (its backing file).
bool loopAttached(const QString &image)
{
    const QStringList loops = QDir(QStringLiteral("/sys/block")).entryList({QStringLiteral("loop*")});
    for (const QString &loop : loops) {
        QFile backing(QStringLiteral("/sys/block/%1/loop/backing_file").arg(loop));
        // The kernel ends the path with a line feed, which would spoil the comparison without
        // trimmed(). A loop device whose backing file cannot be read is passed over.
        if (backing.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(backing.readAll()).trimmed() == image)
            return true;
    }
    return false;
}

} // namespace

class TestDeviceImage : public QObject
{
    Q_OBJECT

private slots:
    void replugKeepsData_data();
    void replugKeepsData();
    void nothingOutlivesTheObject_data();
    void nothingOutlivesTheObject();
};

void TestDeviceImage::replugKeepsData_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("fat32") << int(DeviceImage::Fat32);
    QTest::newRow("exfat") << int(DeviceImage::ExFat);
    QTest::newRow("ntfs") << int(DeviceImage::Ntfs);
}

void TestDeviceImage::replugKeepsData()
{
    QFETCH(int, kind);
    DeviceImage image{DeviceImage::Kind(kind)};
    TB_MOUNT_OR_SKIP(image);
    QVERIFY(mounted(image.mountPoint()));
    // 10 bytes repeated 50,000 times, so 500,000 bytes have to survive.
    const QByteArray data = QByteArray("song data ").repeated(50000);
    QFile song(image.mountPoint() + QStringLiteral("/song.mp3"));
    QVERIFY(song.open(QIODevice::WriteOnly) && song.write(data) == data.size());
    // Closing writes out what QFile still buffers, and leaves no open file in the way of the
    // replug.
    song.close();

    QVERIFY2(image.replug(), qPrintable(image.error()));
    QVERIFY(mounted(image.mountPoint()));
    // song still holds the path from before, so this also needs the image to come back at the same
    // mount point.
    QVERIFY(song.open(QIODevice::ReadOnly));
    QCOMPARE(song.readAll(), data);
    song.close();

    QVERIFY2(image.unmount(), qPrintable(image.error()));
    QVERIFY(!mounted(image.mountPoint()));
    // Shows that the song was on the image and not in the plain folder beneath the mount point.
    QVERIFY(!QFile::exists(song.fileName()));
}

void TestDeviceImage::nothingOutlivesTheObject_data()
{
    replugKeepsData_data();
}

void TestDeviceImage::nothingOutlivesTheObject()
{
    QFETCH(int, kind);
    QString mountPoint;
    QString imagePath;
    // Declared outside the block so that the descriptor stays open while the image is destroyed at
    // the block's end.
    int held = -1;
    {
        DeviceImage image{DeviceImage::Kind(kind)};
        TB_MOUNT_OR_SKIP(image);
        mountPoint = image.mountPoint();
        imagePath = image.imagePath();
        QVERIFY(image.replug());
        // FAT32 is expected to work without a loop device, the other two kinds with one. Without
        // this check, the final one could pass for a device that never existed.
        QCOMPARE(loopAttached(imagePath), kind != DeviceImage::Fat32);
        held = ::open(QFile::encodeName(mountPoint + QStringLiteral("/open.mp3")).constData(),
                      O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(held >= 0);
    }
    ::close(held);
    QVERIFY(!mounted(mountPoint));
    // Retried for a few seconds, because the kernel may let go of the loop device a little after
    // the unmount.
    QTRY_VERIFY(!loopAttached(imagePath));
    QVERIFY(!QFile::exists(imagePath));
}

QTEST_GUILESS_MAIN(TestDeviceImage)
#include "tst_deviceimage.moc"
