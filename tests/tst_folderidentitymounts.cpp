// The identity of folders on mounted devices: the links udev makes, a
// replug, another card at the same place, folders of one file system.

#include "devices/folderidentity.h"
#include "devices/volumeheader.h"

#include "deviceimage.h"
#include "testdir.h"

#include <QDir>
#include <QScopeGuard>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFolderIdentityMounts : public QObject
{
    Q_OBJECT

private slots:
    void deviceLinks();
    void replugKeepsIdentity_data();
    void replugKeepsIdentity();
    void otherImageAtSamePlace();
    void foldersOnOneFileSystem();
};

// /dev/disk/by-uuid and by-label as udev makes them: links named after the
// file system, "\x20" for a space, leading to the block device.
void TestFolderIdentityMounts::deviceLinks()
{
    DeviceImage image(DeviceImage::ExFat);
    TB_MOUNT_OR_SKIP(image);
    struct stat device {};
    // For a device node, st_rdev is the number of the device it stands for; st_dev would only tell
    // which file system holds the node.
    QCOMPARE(::stat(QFile::encodeName(image.loopDevice()).constData(), &device), 0);

    TestDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("by-label"))));
    // A link that works but leads to another device. It must be passed over, so the match has to
    // come from the target's device number.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("by-label/Not\\x20a\\x20disk"))));
    QVERIFY(QFile::link(image.loopDevice(), dir.filePath(QStringLiteral("by-label/My\\x20Card"))));
    // A dangling link must not end the search or count as a match.
    QVERIFY(QFile::link(QStringLiteral("/nowhere"), dir.filePath(QStringLiteral("by-label/broken"))));
    QCOMPARE(deviceLinkName(dir.filePath(QStringLiteral("by-label")), device.st_rdev), QStringLiteral("My Card"));
    // No link leads to this device number, so the result is empty, just as for the missing
    // directory below.
    QCOMPARE(deviceLinkName(dir.filePath(QStringLiteral("by-label")), device.st_rdev + 1), QString());
    QCOMPARE(deviceLinkName(dir.filePath(QStringLiteral("missing")), device.st_rdev), QString());
}

void TestFolderIdentityMounts::replugKeepsIdentity_data()
{
    // Passed as an int and cast back in the test, so the enum needs no metatype declaration.
    QTest::addColumn<int>("kind");
    QTest::newRow("exfat") << int(DeviceImage::ExFat);
    QTest::newRow("ntfs") << int(DeviceImage::Ntfs);
    QTest::newRow("fat32 through fusefat") << int(DeviceImage::Fat32);
}

// Takes the identity of a sub-folder, replugs the image and takes it again. The device numbers
// must have changed where there is a loop device, while volume, path and key must not.
void TestFolderIdentityMounts::replugKeepsIdentity()
{
    QFETCH(int, kind);
    DeviceImage image(DeviceImage::Kind(kind), QStringLiteral("REPLUG"));
    TB_MOUNT_OR_SKIP(image);
    const QString folder = image.mountPoint() + QStringLiteral("/Music/Pop");
    QVERIFY(QDir().mkpath(folder));

    const FolderIdentity before = identifyFolder(folder, learnFolderKind(folder, false));
    QVERIFY(before.isValid());
    QCOMPARE(before.pathInMount, QStringLiteral("Music/Pop"));
    // For FAT32 neither the form of the volume nor the name is fixed here, only that the volume,
    // path and key are the same after the replug.
    if (kind != DeviceImage::Fat32) {
        QVERIFY2(before.volume.startsWith(QLatin1String("uuid:")), qPrintable(before.volume));
        QCOMPARE(before.name, QStringLiteral("REPLUG"));
    }
    struct stat oldInfo {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &oldInfo), 0);
    const QString oldLoop = image.loopDevice();

    QVERIFY2(image.replug(), qPrintable(image.error()));
    // Both mounts must be of the same sort, with a loop device or without, or the comparison would
    // not show a replug.
    QCOMPARE(image.loopDevice().isEmpty(), oldLoop.isEmpty());
    if (!oldLoop.isEmpty())
        QVERIFY(image.loopDevice() != oldLoop);
    struct stat newInfo {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &newInfo), 0);
    if (!oldLoop.isEmpty())
        QVERIFY(newInfo.st_dev != oldInfo.st_dev); // what a replug changes

    // The kind is learnt anew, because the one from before describes a mount that is gone.
    const FolderIdentity after = identifyFolder(folder, learnFolderKind(folder, false));
    QCOMPARE(after.volume, before.volume);
    QCOMPARE(after.pathInMount, before.pathInMount);
    QCOMPARE(after.key(), before.key());
    QVERIFY(after == before);
}

// The same label and size at the same place is still another card.
void TestFolderIdentityMounts::otherImageAtSamePlace()
{
    TestDir dir;
    // Both images are mounted on this one folder, so the mount point cannot tell them apart.
    const QString place = dir.createDir(QStringLiteral("media/CARD"));
    FolderIdentity first;
    {
        // Lives in its own block, so this image is gone before the second one is made and mounted
        // at the same place.
        DeviceImage image(DeviceImage::ExFat, QStringLiteral("CARD"), 32, place);
        TB_MOUNT_OR_SKIP(image);
        first = identifyFolder(place, learnFolderKind(place, false));
        QVERIFY(first.isValid());
        // Unmounted explicitly, so that a failure is reported here and not hidden in the clean-up.
        QVERIFY(image.unmount());
    }
    DeviceImage other(DeviceImage::ExFat, QStringLiteral("CARD"), 32, place);
    TB_MOUNT_OR_SKIP(other);
    const FolderIdentity second = identifyFolder(place, learnFolderKind(place, false));
    QVERIFY(second.isValid());
    // Path and name agree, which leaves the volume as the only part that can separate the two
    // cards.
    QCOMPARE(second.pathInMount, first.pathInMount);
    QCOMPARE(second.name, first.name);
    QVERIFY(second.volume != first.volume);
    QVERIFY(second != first);
    QVERIFY(second.key() != first.key());
}

void TestFolderIdentityMounts::foldersOnOneFileSystem()
{
    if (::geteuid() != 0)
        QSKIP("mounting tmpfs needs root");
    TestDir dir;
    const QString root = dir.createDir(QStringLiteral("mount"));
    QCOMPARE(::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs", 0, "size=1m"), 0);
    // A failed check returns from the function, so the unmounting is left to a guard. It is
    // declared after the TestDir and therefore runs before that is destroyed. MNT_DETACH detaches
    // the mount even if something still uses it.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(root).constData(), MNT_DETACH); });
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Music/Pop")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Music/Rock")));
    // The link lies outside the mount, so its own path says nothing about the file system it leads
    // to.
    QVERIFY(QFile::link(root + QStringLiteral("/Music/Rock"), dir.filePath(QStringLiteral("rock link"))));

    // Learnt once at the top and reused for the folders below, since they share the mount.
    const FolderKind kind = learnFolderKind(root, false);
    const FolderIdentity top = identifyFolder(root, kind);
    const FolderIdentity pop = identifyFolder(root + QStringLiteral("/Music/Pop"), kind);
    const FolderIdentity rock = identifyFolder(root + QStringLiteral("/Music/Rock"), kind);
    const FolderIdentity linked = identifyFolder(dir.filePath(QStringLiteral("rock link")), kind);
    QCOMPARE(top.pathInMount, QString());
    QCOMPARE(pop.pathInMount, QStringLiteral("Music/Pop"));
    QCOMPARE(rock.pathInMount, QStringLiteral("Music/Rock"));
    // The link is resolved first: the identity is that of "Music/Rock", not of the place where the
    // link lies.
    QCOMPARE(linked, rock);
    // tmpfs has no UUID or label: known by where it is mounted.
    QCOMPARE(top.volume, QStringLiteral("mount:%1;tmpfs").arg(QFileInfo(root).canonicalFilePath()));
    QCOMPARE(pop.volume, top.volume);
    QVERIFY(pop != rock);
    QVERIFY(pop.key() != rock.key());

    // A bind mount of a sub-folder: the mount's root leads back to the same place.
    const QString bound = dir.createDir(QStringLiteral("bound"));
    QCOMPARE(::mount(QFile::encodeName(root + QStringLiteral("/Music")).constData(),
                     QFile::encodeName(bound).constData(), nullptr, MS_BIND, nullptr),
             0);
    // Guards run in reverse order, so the bind mount goes before the tmpfs it shows.
    const auto unbind = qScopeGuard([&] { ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH); });
    const FolderKind boundKind = learnFolderKind(bound, false);
    QCOMPARE(boundKind.mount.root, QStringLiteral("/Music"));
    // The mount's root "/Music" is put before "Pop". Without it the same folder would get "Pop"
    // here and "Music/Pop" through the first mount.
    QCOMPARE(identifyFolder(bound + QStringLiteral("/Pop"), boundKind).pathInMount, QStringLiteral("Music/Pop"));
}

QTEST_GUILESS_MAIN(TestFolderIdentityMounts)
#include "tst_folderidentitymounts.moc"
