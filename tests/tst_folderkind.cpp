// What a folder's kind is read from without touching a device: the lines of
// /proc/self/mountinfo, and the mount's type.

#include "devices/folderkind.h"

#include <QtTest>

// Checks the two steps that turn mount data into a folder's kind, with text and paths alone, so no
// mount is made and no root is needed. The first half feeds mountinfo text to the parser and
// compares the entries it returns. The second half hands a made-up mount entry and a folder path
// to kindFromMount and compares the kind derived from them. Both are table-driven: the _data
// method fills the rows, then the method of the same name runs once for each row and fetches its
// columns by name. NameRules is a column type there, which is why Qt's meta-type system has to
// know it.
Q_DECLARE_METATYPE(NameRules)

class TestFolderKind : public QObject
{
    Q_OBJECT

private slots:
    void parseMountInfo_data();
    void parseMountInfo();
    void kindFromMountType_data();
    void kindFromMountType();
};

void TestFolderKind::parseMountInfo_data()
{
    // Values streamed into a row must follow this column order. Where "valid" is false the columns
    // after it are only filled up: the test returns before comparing them.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");

    // The options expected are both lists of the line joined by a comma, per-mount options first:
    // "rw,noatime" and "rw,errors=continue" give "rw,noatime,rw,errors=continue", with the
    // repeated rw kept.
    QTest::newRow("plain") << QByteArray("36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue")
                           << true << "/mnt/parent" << "/mnt1" << "ext3" << "/dev/root"
                           << "rw,noatime,rw,errors=continue" << 98 << 0;
    // Here the lone "-" comes straight after the options. The type and source can therefore not be
    // found by counting fields from the start, only from the separator.
    QTest::newRow("no optional fields") << QByteArray("49 27 7:1 / /media/u/CARD rw,nosuid - fuseblk /dev/loop1 rw,user_id=0")
                                        << true << "/media/u/CARD" << "/" << "fuseblk" << "/dev/loop1"
                                        << "rw,nosuid,rw,user_id=0" << 7 << 1;
    // Three optional fields stand before the separator and none of them may end up in the options.
    // The "-" inside "fuse.gvfsd-fuse" must not be taken for the separator either.
    QTest::newRow("several optional fields")
        << QByteArray("60 1 0:55 / /run/user/1000/gvfs rw,nosuid shared:5 master:2 propagate_from:3 - fuse.gvfsd-fuse gvfsd-fuse rw")
        << true << "/run/user/1000/gvfs" << "/" << "fuse.gvfsd-fuse" << "gvfsd-fuse" << "rw,nosuid,rw" << 0 << 55;
    // Escapes are expected to be undone in the root, the mount point and the source alike: \040 is
    // a space, \011 a tab, \134 a backslash. The line has to be split at its spaces before that,
    // or "/My Music" would fall into two fields.
    QTest::newRow("octal escapes") << QByteArray("70 27 8:17 /My\\040Music /media/u/My\\040Card\\011x rw - vfat "
                                                 "/dev/sd\\134b1 rw,uid=1000")
                                   << true << "/media/u/My Card\tx" << "/My Music" << "vfat" << "/dev/sd\\b1"
                                   << "rw,rw,uid=1000" << 8 << 17;
    QTest::newRow("utf-8 mount point") << QByteArray("71 27 8:18 / /media/u/音乐 rw - exfat /dev/sdc1 rw")
                                       << true << "/media/u/音乐" << "/" << "exfat" << "/dev/sdc1" << "rw,rw" << 8 << 18;
    // Ending after the source is still a valid line. The options are then "rw" alone, with no
    // comma left hanging for the missing second list.
    QTest::newRow("no super options") << QByteArray("72 27 0:60 / /mnt/x rw - tmpfs tmpfs") << true << "/mnt/x" << "/"
                                      << "tmpfs" << "tmpfs" << "rw" << 0 << 60;
    // The next three lines must be dropped: one has no "-" field, one has "x" where major:minor
    // belongs, and one ends at the mount point, before its options.
    QTest::newRow("no separator") << QByteArray("73 27 0:61 / /mnt/y rw tmpfs tmpfs rw") << false << "" << "" << ""
                                  << "" << "" << 0 << 0;
    QTest::newRow("bad device") << QByteArray("74 27 x / /mnt/z rw - tmpfs tmpfs rw") << false << "" << "" << ""
                                << "" << "" << 0 << 0;
    QTest::newRow("cut short") << QByteArray("75 27 0:62 / /mnt/w") << false << "" << "" << "" << "" << "" << 0 << 0;
}

void TestFolderKind::parseMountInfo()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    // Between two ordinary lines, so that the entry's place shows it is read
    // line by line.
    const QByteArray before("21 27 0:20 / /proc rw,relatime - proc proc rw");
    const QByteArray after("22 27 0:21 / /sys rw,relatime - sysfs sysfs rw");
    // The leading :: is needed because the test method of the same name hides the free function
    // inside this class.
    const QList<MountEntry> entries = ::parseMountInfo(before + '\n' + line + '\n' + after + '\n');
    // A line that can't be read gets no entry at all, so the list holds 2 instead of 3, and the
    // lines around it are still parsed.
    QCOMPARE(entries.size(), valid ? 3 : 2);
    QCOMPARE(entries.first().mountPoint, QStringLiteral("/proc"));
    QCOMPARE(entries.last().mountPoint, QStringLiteral("/sys"));
    if (!valid)
        return;
    const MountEntry &entry = entries.at(1);
    QVERIFY(entry.valid);
    QTEST(entry.mountPoint, "mountPoint");
    QTEST(entry.root, "root");
    QTEST(entry.fsType, "fsType");
    QTEST(entry.source, "source");
    QTEST(entry.options, "options");
    // Converted to int because QTEST compares with the column's value, which is stored as int.
    QTEST(int(entry.major), "major");
    QTEST(int(entry.minor), "minor");
}

void TestFolderKind::kindFromMountType_data()
{
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<NameRules>("names");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    // In bytes, with -1 where no limit is expected. The resolution in the next column is in
    // nanoseconds.
    QTest::addColumn<qint64>("maxFileSize");
    QTest::addColumn<qint64>("resolution");

    const NameRules win = NameRules::Windows;
    const NameRules posix = NameRules::Posix;
    // FAT's limit of 2^32 - 1 bytes, one byte short of 4 GiB. The FAT rows pair it with 2 * s,
    // that is 2,000,000,000 ns, since FAT stores modification times in steps of two seconds.
    const qint64 fatMax = 4294967295;
    const qint64 s = 1000000000;
    const QString gvfs = QStringLiteral("/run/user/1000/gvfs/");

    QTest::newRow("ext4") << "ext4" << "/home/u/Music" << posix << false << false << "" << "" << qint64(-1) << qint64(1);
    QTest::newRow("tmpfs") << "tmpfs" << "/tmp/x" << posix << false << false << "" << "" << qint64(-1) << qint64(1);
    QTest::newRow("vfat") << "vfat" << "/media/u/CARD" << win << true << false << "" << "" << fatMax << 2 * s;
    QTest::newRow("msdos") << "msdos" << "/media/u/CARD" << win << true << false << "" << "" << fatMax << 2 * s;
    QTest::newRow("fusefat") << "fuse.fusefat" << "/media/u/CARD" << win << true << false << "" << "" << fatMax << 2 * s;
    QTest::newRow("exfat") << "exfat" << "/media/u/CARD" << win << true << false << "" << "" << qint64(-1) << qint64(1);
    QTest::newRow("ntfs3") << "ntfs3" << "/media/u/DISK" << win << true << false << "" << "" << qint64(-1) << qint64(1);
    QTest::newRow("ntfs") << "ntfs" << "/media/u/DISK" << win << true << false << "" << "" << qint64(-1) << qint64(1);
    // Only the first sectors or the probe tell what a fuseblk mount holds.
    QTest::newRow("fuseblk alone") << "fuseblk" << "/media/u/DISK" << posix << false << false << "" << ""
                                   << qint64(-1) << qint64(1);
    // The part after "mtp:host=" is cut at its last underscore: 2A111FDH200ABC is the serial, and
    // what stands before it is the model, with its other underscores turned into spaces.
    QTest::newRow("gvfs phone") << "fuse.gvfsd-fuse"
                                << gvfs + "mtp:host=Google_Pixel_7_2A111FDH200ABC/Internal shared storage/Music"
                                << win << true << true << "Google Pixel 7" << "2A111FDH200ABC" << qint64(-1) << s;
    // Here the model also holds a percent escape: %20 has to become a space, just as the
    // underscore before it does.
    QTest::newRow("gvfs phone escaped") << "fuse.gvfsd-fuse"
                                        << gvfs + "mtp:host=SAMSUNG_SAMSUNG%20Android_R58M12ABCDE/Phone/Music"
                                        << win << true << true << "SAMSUNG SAMSUNG Android" << "R58M12ABCDE"
                                        << qint64(-1) << s;
    // A host that is a bus address gives neither model nor serial, so both stay empty, but the
    // folder still counts as a phone.
    QTest::newRow("gvfs phone by usb address") << "fuse.gvfsd-fuse" << gvfs + "mtp:host=%5Busb%3A002%2C007%5D/Music"
                                               << win << true << true << "" << "" << qint64(-1) << s;
    // With no underscore there is nothing to cut, so the whole host is the model and the serial is
    // empty.
    QTest::newRow("gvfs phone model only") << "fuse.gvfsd-fuse" << gvfs + "mtp:host=Nokia/Music" << win << true
                                           << true << "Nokia" << "" << qint64(-1) << s;
    // Same file system type as the phones above. Only the folder name below the gvfs directory
    // tells the two apart, so this one gets the plain POSIX answers.
    QTest::newRow("gvfs network share") << "fuse.gvfsd-fuse" << gvfs + "smb-share:server=nas,share=music/Pop" << posix
                                        << false << false << "" << "" << qint64(-1) << qint64(1);
    // For this type and the next two the type alone marks a phone. The path carries no host part,
    // so no model or serial is expected.
    QTest::newRow("jmtpfs") << "fuse.jmtpfs" << "/home/u/phone/Music" << win << true << true << "" << ""
                            << qint64(-1) << s;
    QTest::newRow("simple-mtpfs") << "fuse.simple-mtpfs" << "/home/u/phone" << win << true << true << "" << ""
                                  << qint64(-1) << s;
    QTest::newRow("aft-mtp-mount") << "fuse.aft-mtp-mount" << "/home/u/phone" << win << true << true << "" << ""
                                   << qint64(-1) << s;
    // kio-fuse serves many protocols from one mount. The "mtp" path component makes this a phone
    // and the component after it is the model, while the sftp row below stays an ordinary folder.
    QTest::newRow("kio-fuse mtp") << "fuse.kio-fuse" << "/run/user/1000/kio-fuse-AbCdEf/mtp/Pixel 7/Internal/Music"
                                  << win << true << true << "Pixel 7" << "" << qint64(-1) << s;
    QTest::newRow("kio-fuse sftp") << "fuse.kio-fuse" << "/run/user/1000/kio-fuse-AbCdEf/sftp/host/music" << posix
                                   << false << false << "" << "" << qint64(-1) << qint64(1);
}

void TestFolderKind::kindFromMountType()
{
    QFETCH(QString, fsType);
    QFETCH(QString, folder);

    MountEntry mount;
    mount.fsType = fsType;
    // With "/" as the mount point each folder in the table lies below it, so only the type and the
    // folder path vary between rows.
    mount.mountPoint = QStringLiteral("/");
    mount.valid = true;
    const FolderKind kind = kindFromMount(mount, folder);
    QCOMPARE(kind.mount.fsType, fsType);
    QTEST(kind.names, "names");
    QTEST(kind.caseInsensitive, "caseInsensitive");
    QTEST(kind.phone, "phone");
    QTEST(kind.phoneModel, "model");
    QTEST(kind.phoneSerial, "serial");
    QTEST(kind.maxFileSize, "maxFileSize");
    QTEST(kind.timeResolutionNs, "resolution");
    // Working from the type alone must not claim that the folder itself was tried out.
    QVERIFY(!kind.probed);
}

QTEST_GUILESS_MAIN(TestFolderKind)
#include "tst_folderkind.moc"
