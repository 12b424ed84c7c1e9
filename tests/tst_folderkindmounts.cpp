// Mounts made for the test (tmpfs, bind mounts, FUSE images) and what the
// kind of a folder on each is found to be: the mount it lies on, the probe's
// answers, the probe under shims that answer as other file systems do, and
// the free space.

#include "devices/folderkind.h"

#include "deviceimage.h"
#include "testdir.h"

#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

// Makes real mounts and checks what mountFor, learnFolderKind and freeBytes report about folders
// on them. ScopedMount and DeviceImage hold the mounts as local objects, so a test that ends early
// through a failed check or a skip still has their destructors run. Declaration order matters for
// that reason: the TestDir comes first in each test, so that it is destroyed after the mounts
// inside it. Tests that call mount themselves need root and skip without it. The shim test runs
// the probe in a child process, because a preloaded library takes effect only when a program
// starts.
Q_DECLARE_METATYPE(NameRules)

namespace {

// A mount made for one test (tmpfs, or a bind mount), gone with the object.
class ScopedMount
{
public:
    ScopedMount() = default;
    ~ScopedMount()
    {
        // An empty target means nothing was mounted. A plain unmount fails while something still
        // has the mount in use; MNT_DETACH then takes it out of the tree at once and lets the
        // kernel finish when the last user is gone.
        if (!m_target.isEmpty() && ::umount2(QFile::encodeName(m_target).constData(), 0) != 0)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time, and with stacked mounts that would take
    // away the mount underneath.
    ScopedMount(const ScopedMount &) = delete;
    ScopedMount &operator=(const ScopedMount &) = delete;

    // The options are passed to the kernel as they are, for example "size=4m". Read-only is a
    // mount flag instead, so it is not part of that text.
    bool tmpfs(const QString &target, const QByteArray &options, bool readOnly = false)
    {
        return done(target, ::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs",
                                    readOnly ? MS_RDONLY : 0, options.constData()));
    }
    // Takes two calls because the kernel ignores MS_RDONLY when a bind mount is made; only the
    // remount applies it. The target is recorded after the first call, so the destructor unmounts
    // the bind even if the remount fails.
    bool readOnlyBind(const QString &source, const QString &target)
    {
        const QByteArray to = QFile::encodeName(target);
        if (!done(target, ::mount(QFile::encodeName(source).constData(), to.constData(), nullptr, MS_BIND, nullptr)))
            return false;
        return ::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    QString error() const { return m_error; }

private:
    // The mount call is evaluated as this method's argument, so errno still belongs to it when the
    // message is built. The target is stored only on success, which keeps the destructor from
    // unmounting something this object did not mount.
    bool done(const QString &target, int result)
    {
        if (result != 0) {
            m_error = QStringLiteral("cannot mount at %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        m_target = target;
        return true;
    }
    QString m_target;
    QString m_error;
};

// Lists one level only, sorted by name so that two listings can be compared directly. Hidden and
// system entries are included, so a dot file or a dangling link left by the probe would show up.
QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Empty when the variable is not set. The shim test then finds no files at its paths and fails
// with the message that names the targets to build.
QString helperDir()
{
    return QString::fromLocal8Bit(qgetenv("TB_TEST_BINARY_DIR"));
}

bool canMount()
{
    return ::geteuid() == 0;
}

} // namespace

class TestFolderKindMounts : public QObject
{
    Q_OBJECT

private slots:
    void mountForNestedStackedAndLinked();
    void realMounts_data();
    void realMounts();
    void probeUnderShims_data();
    void probeUnderShims();
    void freeSpace();
};

void TestFolderKindMounts::mountForNestedStackedAndLinked()
{
    if (!canMount())
        QSKIP("mounting tmpfs needs root");
    TestDir dir;
    // The kernel writes the space as \040 in mountinfo, so these lookups succeed only if the
    // escape is undone.
    const QString outer = dir.createDir(QStringLiteral("outer with space"));
    const QString inner = dir.createDir(QStringLiteral("outer with space/inner"));
    // Locals are destroyed in reverse order: the stacked mount goes first, then the inner, then
    // the outer. The outer one could not be unmounted plainly while another mount still lies
    // inside it.
    ScopedMount outerMount, innerMount, stackedMount;
    QVERIFY2(outerMount.tmpfs(outer, "size=1m,mode=700"), qPrintable(outerMount.error()));
    // Mounting the outer tmpfs hid the "inner" folder made above, so it has to be made again as a
    // mount point. The Music in it is hidden in turn by the inner mount, which is why that is made
    // a second time below.
    QVERIFY(QDir().mkpath(inner + QStringLiteral("/Music")));
    QVERIFY(QDir().mkpath(outer + QStringLiteral("/Other")));
    QVERIFY2(innerMount.tmpfs(inner, "size=2m,mode=700"), qPrintable(innerMount.error()));
    QVERIFY(QDir().mkpath(inner + QStringLiteral("/Music")));
    // The link itself lies outside both mounts. Comparing path prefixes alone would give the wrong
    // mount; the link has to be followed first.
    QVERIFY(QFile::link(inner + QStringLiteral("/Music"), dir.filePath(QStringLiteral("link to music"))));

    QCOMPARE(mountFor(outer + QStringLiteral("/Other")).mountPoint, outer);
    QCOMPARE(mountFor(inner + QStringLiteral("/Music")).mountPoint, inner);
    QCOMPARE(mountFor(inner).mountPoint, inner);
    QCOMPARE(mountFor(dir.filePath(QStringLiteral("link to music"))).mountPoint, inner);
    // tmpfs reports its size in KiB: 2m is shown as 2048k, and the 3m of the stacked mount as
    // 3072k.
    QVERIFY(mountFor(inner).options.contains(QLatin1String("size=2048k")));
    // A path that doesn't exist yet is answered with the mount it would be created on.
    QCOMPARE(mountFor(inner + QStringLiteral("/not there yet")).mountPoint, inner);
    // The test's own folder lies above the outer mount, so its mount point can only be a shorter
    // path.
    QVERIFY(mountFor(dir.path()).mountPoint.size() < outer.size());

    // A second mount at the same place hides the first.
    QVERIFY2(stackedMount.tmpfs(inner, "size=3m,mode=700"), qPrintable(stackedMount.error()));
    QVERIFY(mountFor(inner).options.contains(QLatin1String("size=3072k")));
}

void TestFolderKindMounts::realMounts_data()
{
    // "where" picks the branch that sets up the mount in realMounts; the other columns are what
    // the kind is expected to say.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<NameRules>("names");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("canCreate");
    QTest::addColumn<bool>("canWriteInPlace");
    QTest::addColumn<bool>("canLink");
    QTest::addColumn<bool>("canRenameNoReplace");
    QTest::addColumn<bool>("canRename");
    QTest::addColumn<bool>("canSetTimes");
    QTest::addColumn<qint64>("maxFileSize");
    QTest::addColumn<qint64>("resolution");
    QTest::addColumn<QString>("label");

    const NameRules win = NameRules::Windows;
    const NameRules posix = NameRules::Posix;
    const qint64 none = -1;

    QTest::newRow("tmpfs") << "tmpfs" << "tmpfs" << posix << false << true << true << true << true << true << true
                           << none << qint64(1) << "";
    QTest::newRow("ext4") << "ext4" << "ext4" << posix << false << true << true << true << true << true << true
                          << none << qint64(1) << "";
    // fusefat: reads through a descriptor after writing to it return stale
    // data, so nothing may be changed in place there.
    QTest::newRow("fat32 through fusefat") << "fat32" << "fuse.fusefat" << win << true << true << false << false
                                           << false << true << true << qint64(4294967295) << qint64(2000000000)
                                           << "";
    // exfat-fuse keeps whole seconds; NTFS keeps 100 ns steps.
    QTest::newRow("exfat through exfat-fuse") << "exfat" << "fuseblk" << win << true << true << true << false << false
                                              << true << true << none << qint64(1000000000) << "TB EXFAT";
    // Type "fuseblk" is shared with the exFAT row, so the differing resolutions, links and labels
    // can't come from the type. The 100 here is in nanoseconds.
    QTest::newRow("ntfs through ntfs-3g") << "ntfs" << "fuseblk" << win << true << true << true << true << false
                                          << true << true << none << qint64(100) << "TB NTFS";
    // On read-only mounts each ability is expected to be false, while the name rules, size limit
    // and resolution are the same as on a writable mount of that type.
    QTest::newRow("read-only tmpfs") << "ro tmpfs" << "tmpfs" << posix << false << false << false << false << false
                                     << false << false << none << qint64(1) << "";
    // A bind mount has no type of its own: the table shows the file system its source lies on.
    QTest::newRow("read-only bind mount") << "ro bind" << "ext4" << posix << false << false << false << false
                                          << false << false << false << none << qint64(1) << "";
}

void TestFolderKindMounts::realMounts()
{
    QFETCH(QString, where);
    QFETCH(QString, fsType);
    QFETCH(bool, canCreate);
    QFETCH(QString, label);

    TestDir dir;
    ScopedMount scoped;
    std::unique_ptr<DeviceImage> image;
    QString root = dir.createDir(QStringLiteral("mount"));
    if (where == QLatin1String("ext4")) {
        // No mount is made for this row: it uses the temporary folder as it is, so it needs no
        // root, but is skipped further down if that folder is not on ext4.
        root = dir.path();
    } else if (where == QLatin1String("tmpfs") || where == QLatin1String("ro tmpfs")) {
        if (!canMount())
            QSKIP("mounting tmpfs needs root");
        QVERIFY2(scoped.tmpfs(root, "size=4m", where == QLatin1String("ro tmpfs")), qPrintable(scoped.error()));
    } else if (where == QLatin1String("ro bind")) {
        if (!canMount())
            QSKIP("a bind mount needs root");
        // Music has to be made in the source before the bind, because nothing can be created
        // through the read-only mount afterwards.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("source/Music"))));
        QVERIFY2(scoped.readOnlyBind(dir.filePath(QStringLiteral("source")), root), qPrintable(scoped.error()));
    } else {
        const DeviceImage::Kind kind = where == QLatin1String("fat32") ? DeviceImage::Fat32
                                       : where == QLatin1String("exfat") ? DeviceImage::ExFat
                                                                         : DeviceImage::Ntfs;
        // An empty label in the row means the label is not compared below; the image still gets
        // one.
        image = std::make_unique<DeviceImage>(kind, label.isEmpty() ? QStringLiteral("TB FAT") : label);
        TB_MOUNT_OR_SKIP(*image);
        root = image->mountPoint();
    }
    // Asked through mountFor itself, since the temporary folder may lie on another file system,
    // such as tmpfs.
    if (where == QLatin1String("ext4") && mountFor(root).fsType != QLatin1String("ext4"))
        QSKIP("the temporary folder is not on ext4 here");

    // The probe runs in a folder below the mount, as a chosen music folder is.
    const QString folder = where == QLatin1String("ro tmpfs") ? root : root + QStringLiteral("/Music");
    if (canCreate)
        QVERIFY(QDir().mkpath(folder));
    // Both levels are listed before the probe, so that a file it leaves in the folder or beside it
    // is noticed at the end.
    const QStringList before = everything(folder);
    const QStringList rootBefore = everything(root);

    const FolderKind kind = learnFolderKind(folder);
    // The ext4 folder is not a mount point itself, so there is nothing to compare there. Elsewhere
    // links in the path are resolved first, because the mount table holds the real path.
    if (where != QLatin1String("ext4"))
        QCOMPARE(kind.mount.mountPoint, QFileInfo(root).canonicalFilePath());
    QCOMPARE(kind.mount.fsType, fsType);
    QVERIFY(kind.probed);
    QTEST(kind.names, "names");
    QTEST(kind.caseInsensitive, "caseInsensitive");
    QCOMPARE(kind.canCreate, canCreate);
    QCOMPARE(kind.writable(), canCreate);
    QTEST(kind.canWriteInPlace, "canWriteInPlace");
    QTEST(kind.canLink, "canLink");
    QTEST(kind.canRenameNoReplace, "canRenameNoReplace");
    QTEST(kind.canRename, "canRename");
    QTEST(kind.canSetTimes, "canSetTimes");
    QTEST(kind.maxFileSize, "maxFileSize");
    QTEST(kind.timeResolutionNs, "resolution");
    QVERIFY(!kind.phone);
    if (!label.isEmpty())
        QCOMPARE(kind.label, label);
    if (canCreate) {
        QVERIFY(kind.probeError.isEmpty());
        QCOMPARE(kind.probeErrno, 0);
    } else {
        // EROFS is the error for creating a file on a read-only mount. The probe still counts as
        // done: it ran and learned that nothing can be written.
        QCOMPARE(kind.probeErrno, EROFS);
        QVERIFY(!kind.probeError.isEmpty());
    }

    // Nothing left behind, nothing else touched.
    QCOMPARE(everything(folder), before);
    QCOMPARE(everything(root), rootBefore);

    // Without the probe the mount is still found, but canCreate stays false because nothing was
    // tried.
    const FolderKind unprobed = learnFolderKind(folder, false);
    QVERIFY(!unprobed.probed);
    QVERIFY(!unprobed.canCreate);
    QCOMPARE(unprobed.mount.mountPoint, kind.mount.mountPoint);
}

void TestFolderKindMounts::probeUnderShims_data()
{
    QTest::addColumn<QString>("shim");
    QTest::addColumn<QString>("where");
    // The exact text the child prints, line by line, so the order of the lines and the final
    // newline count too.
    QTest::addColumn<QString>("expected");

    QTest::newRow("no link and no rename") << "norename_shim" << "tmpfs"
                                           << "names posix\ncaseInsensitive 0\ncanCreate 1\ncanWriteInPlace 1\n"
                                              "canLink 0\ncanRenameNoReplace 0\ncanRename 0\ncanSetTimes 1\n";
    // gvfs before 1.58: the file moves, the call says EIO.
    QTest::newRow("rename moves then fails") << "renameeio_shim" << "tmpfs"
                                             << "names posix\ncaseInsensitive 0\ncanCreate 1\ncanWriteInPlace 1\n"
                                                "canLink 1\ncanRenameNoReplace 0\ncanRename 0\ncanSetTimes 1\n";
    // With nothing else to go by, a refused ':' tells a Windows file system.
    QTest::newRow("colon refused") << "vfat_kernel_shim" << "tmpfs"
                                   << "names windows\ncaseInsensitive 1\ncanCreate 1\ncanWriteInPlace 1\n"
                                      "canLink 0\ncanRenameNoReplace 0\ncanRename 1\ncanSetTimes 1\n";
    // Same shim as the row above but on a real FAT image. Writing in place now comes out as 0
    // where tmpfs gave 1, so that answer comes from the mount underneath.
    QTest::newRow("fat32 as the kernel answers") << "vfat_kernel_shim" << "fat32"
                                                 << "names windows\ncaseInsensitive 1\ncanCreate 1\n"
                                                    "canWriteInPlace 0\ncanLink 0\ncanRenameNoReplace 0\n"
                                                    "canRename 1\ncanSetTimes 1\n";
}

void TestFolderKindMounts::probeUnderShims()
{
    QFETCH(QString, shim);
    QFETCH(QString, where);
    QFETCH(QString, expected);

    const QString library = helperDir() + QLatin1Char('/') + shim + QStringLiteral(".so");
    const QString child = helperDir() + QStringLiteral("/folder_kind");
    // Checked before the root check, so missing helpers fail the test for an ordinary user as well
    // instead of being hidden by the skip.
    QVERIFY2(QFile::exists(library) && QFile::exists(child),
             qPrintable(QStringLiteral("build the targets %1 and folder_kind into %2").arg(shim, helperDir())));
    if (!canMount())
        QSKIP("mounting needs root");

    TestDir dir;
    ScopedMount scoped;
    std::unique_ptr<DeviceImage> image;
    QString root = dir.createDir(QStringLiteral("mount"));
    if (where == QLatin1String("tmpfs")) {
        QVERIFY2(scoped.tmpfs(root, "size=4m"), qPrintable(scoped.error()));
    } else {
        image = std::make_unique<DeviceImage>(DeviceImage::Fat32);
        TB_MOUNT_OR_SKIP(*image);
        root = image->mountPoint();
    }
    // Gives the mount some content, so that the listing compared at the end would also show if the
    // probe removed or renamed a file that was there before.
    QFile marker(root + QStringLiteral("/keep.mp3"));
    QVERIFY(marker.open(QIODevice::WriteOnly) && marker.write("song") == 4);
    marker.close();
    const QStringList before = everything(root);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The dynamic loader reads this when a program starts, so only the child runs with the shim
    // and this test's own file calls stay untouched.
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("TB_VFAT_SHIM_ROOT"), root);
    // In a build with AddressSanitizer the child would otherwise refuse to start, because the shim
    // is loaded ahead of the sanitizer's runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    process.setProcessEnvironment(env);
    process.start(child, {root});
    // False as well when the child could not be started, not only after the 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray errors = process.readAllStandardError();
    // Checked ahead of the exit code, so that a failure shows the child's own messages.
    QVERIFY2(!errors.contains("WARN"), errors.constData());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);
    QCOMPARE(everything(root), before);
}

void TestFolderKindMounts::freeSpace()
{
    TestDir dir;
    // -1 stands for "unknown", which keeps a missing folder apart from a full disk with 0 bytes
    // free.
    QCOMPARE(freeBytes(dir.filePath(QStringLiteral("missing"))), qint64(-1));
    const qint64 here = freeBytes(dir.path());
    QVERIFY(here > 0);
    if (!canMount())
        QSKIP("mounting needs root");

    const QString root = dir.createDir(QStringLiteral("mount"));
    ScopedMount scoped;
    QVERIFY2(scoped.tmpfs(root, "size=1m"), qPrintable(scoped.error()));
    // An empty tmpfs of 1m has its whole size free: 1,048,576 bytes.
    QCOMPARE(freeBytes(root), qint64(1024 * 1024));
    QFile file(root + QStringLiteral("/song.mp3"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(300 * 1024, 'x')) == 300 * 1024);
    // QFile buffers writes; closing hands the rest to the file system, so the free space read next
    // accounts for the whole song.
    file.close();
    QCOMPARE(freeBytes(root), QStorageInfo(root).bytesAvailable());
    // At most 1,048,576 - 307,200 = 741,376 bytes can be left. It is an upper bound, not an exact
    // value, because tmpfs hands out whole memory pages and may count more than the file's size.
    QVERIFY(freeBytes(root) <= 1024 * 1024 - 300 * 1024);

    // fusefat answers 0 blocks in total: unknown, not "full".
    DeviceImage image(DeviceImage::Fat32);
    TB_MOUNT_OR_SKIP(image);
    QCOMPARE(freeBytes(image.mountPoint()), qint64(-1));
}

QTEST_GUILESS_MAIN(TestFolderKindMounts)
#include "tst_folderkindmounts.moc"
