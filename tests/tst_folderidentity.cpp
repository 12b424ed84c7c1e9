/*
 * Tests reading a volume's format, serial, label and size from its header, and deriving a folder's
 * identity from its mount. Headers come from images made by the mkfs tools, and from a small NTFS
 * image built by hand and then spoiled by patches. For identities, a FolderKind is first obtained
 * from a folder or from a mount entry, then passed to identifyFolder() with the folder's path,
 * which yields a volume, a name and a path in the mount. Nothing is mounted and no phone is
 * needed, since ordinary files and folders take their place.
 */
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

// Lets the enum travel in a QVariant, which is how the data columns and QFETCH carry it.
Q_DECLARE_METATYPE(VolumeFormat)

namespace {

// A little-endian value written over an image.
struct Patch
{
    // Offset from the start of the image, not from the record or the attribute.
    qint64 at;
    quint64 value;
    int bytes;
};
using Patches = QList<Patch>;

// Writes the lowest byte first: {510, 0xAA55, 2} puts 55 at 510 and AA at 511. Bits of the value
// above the given byte count are dropped. The patch has to lie within the image.
void put(QByteArray &image, const Patch &patch)
{
    for (int i = 0; i < patch.bytes; ++i)
        image[patch.at + i] = char(patch.value >> (8 * i));
}

// An 8 KiB NTFS volume as far as its label goes: the boot sector (512-byte
// sectors, eight to a cluster, 1 KiB records, the MFT at cluster 1) and the
// $Volume record (number 3) with its update sequence and the label
// "Crafted".
constexpr qint64 ntfsRecord = 4096 + 3 * 1024;
// The update sequence takes 0x30 to 0x35 of the record (three two-byte values), and attributes
// start on a multiple of eight, hence 0x38. The record begins at 7168 and ends at 8192, exactly
// the end of the image.
constexpr qint64 ntfsLabelAttribute = ntfsRecord + 0x38;

// Builds a sound image first and applies the caller's patches last, so that a patch overrides the
// value it aims at and everything else stays valid.
QByteArray craftedNtfs(const Patches &patches)
{
    QByteArray image(8192, '\0');
    // Three bytes of jump and the eight-character name "NTFS    " make 11, so replacing 11 bytes
    // keeps later offsets in place.
    image.replace(0, 11, QByteArray("\xEB\x52\x90NTFS    "));
    image.replace(ntfsRecord, 4, QByteArray("FILE"));
    const QString label = QStringLiteral("Crafted");
    // The label is UTF-16, so its 7 characters take 14 bytes. They start 0x18 into the attribute,
    // the value offset that the list below writes at 0x14.
    image.replace(ntfsLabelAttribute + 0x18, int(label.size() * 2),
                  QByteArray(reinterpret_cast<const char *>(label.utf16()), int(label.size() * 2)));
    // The values agree with each other: 16 sectors of 512 bytes are the 8192 bytes of the image,
    // and MFT cluster 1 times 8 sectors times 512 is offset 4096. The record size 0xF6 is -10 as a
    // signed byte, which means 2^10 = 1024 bytes.
    for (const Patch &patch : Patches{
             {0x0B, 512, 2}, {0x0D, 8, 1}, {0x28, 16, 8}, {0x30, 1, 8}, {0x40, 0xF6, 1},
             {0x48, 0x0123456789ABCDEF, 8}, {510, 0xAA55, 2},
             // the update sequence: its number at 0x30, the two strides' own
             // last bytes (zero) after it, the number in their place
             {ntfsRecord + 0x04, 0x30, 2}, {ntfsRecord + 0x06, 3, 2}, {ntfsRecord + 0x30, 1, 2},
             {ntfsRecord + 510, 1, 2}, {ntfsRecord + 1022, 1, 2},
             // the first attribute: VOLUME_NAME, resident, then the end mark
             {ntfsRecord + 0x14, 0x38, 2}, {ntfsLabelAttribute, 0x60, 4}, {ntfsLabelAttribute + 4, 40, 4},
             {ntfsLabelAttribute + 0x10, quint64(label.size() * 2), 4}, {ntfsLabelAttribute + 0x14, 0x18, 2},
             {ntfsLabelAttribute + 40, 0xFFFFFFFF, 4}})
        put(image, patch);
    for (const Patch &patch : patches)
        put(image, patch);
    return image;
}

// Tries PATH first and then the system directories, which an ordinary user's PATH may leave out
// although mkfs and blkid live there. Returns an empty string if the program is in neither, and
// volumeHeader() skips on that.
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
    // "-p" probes the image itself instead of answering from blkid's cache, and "-o value" leaves
    // out the tag's name, so the trimmed output can be compared as it is.
    process.start(tool(QStringLiteral("blkid")),
                  {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                   QString::fromLatin1(tag), image});
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Succeeds if the program ends within 60 seconds with exit code 0. The error text is written only
// on failure, and holds the program's name and what it printed to standard error.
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

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope.
Q_DECLARE_METATYPE(Patches)

class TestFolderIdentity : public QObject
{
    Q_OBJECT

private slots:
    void volumeHeader_data();
    void volumeHeader();
    void volumeHeaderOfOtherFiles();
    void craftedNtfsHeader_data();
    void craftedNtfsHeader();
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
    // The serial is given in lower case but expected as "1234-ABCD": FAT serials are reported in
    // upper case with a hyphen in the middle.
    QTest::newRow("fat32") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "1234abcd", "-n", "CARD"} << 40
                           << VolumeFormat::Fat32 << "1234-ABCD" << "CARD";
    // Without a label the result must be empty, not the "NO NAME" text that FAT tools write as
    // filler.
    QTest::newRow("fat32 without label") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "00000001"} << 40
                                         << VolumeFormat::Fat32 << "0000-0001" << "";
    // Fewer than 65,525 clusters, which mkfs.vfat warns of and makes all the same.
    QTest::newRow("fat32 on a small volume") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "5678abcd", "-n", "SMALL32"}
                                             << 30 << VolumeFormat::Fat32 << "5678-ABCD" << "SMALL32";
    // No serial is passed here or in the NTFS row, so the tool picks one and the uuid column stays
    // empty.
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

// Formats an empty file with the row's tool and compares what readVolumeHeader() finds with what
// was asked for. A missing tool skips the row rather than failing it.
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
    // Sets the length without writing data; the shift by 20 turns MiB into bytes.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(sizeMiB) << 20));
    file.close();
    QString error;
    // The image path is appended to the fetched arguments, so it comes after all the options.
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
    // A file system may use a little less than its file, so the size may fall short by less than 1
    // MiB: for 16 MiB it must be above 15 MiB and at most 16 MiB.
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
    // A mount without a device has a plain word as its source, and such a word must not be taken
    // for a readable volume.
    QCOMPARE(readVolumeHeader(QStringLiteral("tmpfs")).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.filePath(QStringLiteral("missing"))).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.path()).format, VolumeFormat::Unknown);
    QCOMPARE(readVolumeHeader(dir.createFile(QStringLiteral("zeros"), QByteArray(8192, '\0'))).format,
             VolumeFormat::Unknown);
    // Two bytes, far less than a boot sector, so a short read has to be handled as well.
    QCOMPARE(readVolumeHeader(dir.createFile(QStringLiteral("short"), "EB")).format, VolumeFormat::Unknown);
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(readVolumeHeader(QString::fromLocal8Bit(fifo)).format, VolumeFormat::Unknown); // would block if read
}

// A volume header is anyone's bytes: sizes, offsets and shifts that lead
// outside the record read, or past what the types hold, give no label (or
// no NTFS), never a read past the buffer or an undefined shift.
void TestFolderIdentity::craftedNtfsHeader_data()
{
    QTest::addColumn<Patches>("patches");
    QTest::addColumn<VolumeFormat>("format");
    QTest::addColumn<QString>("label");

    // Both offsets point at fields of the record's header: where the update sequence starts, and
    // how many two-byte values it has, the check number included.
    const qint64 usaOffset = ntfsRecord + 0x04;
    const qint64 usaCount = ntfsRecord + 0x06;
    // Strides that end in 0, as a check value read from outside gives.
    const Patch firstStride{ntfsRecord + 510, 0, 2};
    const Patch secondStride{ntfsRecord + 1022, 0, 2};
    QTest::newRow("sound") << Patches{} << VolumeFormat::Ntfs << "Crafted";
    // 0xFD is -3 as a signed byte, so 2^3 = 8 sectors to a cluster, the same size as the plain 8
    // of the sound image.
    QTest::newRow("cluster as a power of two") << Patches{{0x0D, 0xFD, 1}} << VolumeFormat::Ntfs << "Crafted";
    // Offset 1024 is the first byte after the record. The stride ends in 0, so a zero check value
    // read from out there would seem to match; only a bounds check rejects it.
    QTest::newRow("update sequence just past the record")
        << Patches{{usaOffset, 1024, 2}, {usaCount, 2, 2}, firstStride} << VolumeFormat::Ntfs << "";
    // Three values from 1020 need bytes 1020 to 1025, two more than the record has. The check
    // number itself lies inside, so the length has to be tested along with the start.
    QTest::newRow("update sequence running past the record")
        << Patches{{usaOffset, 1020, 2}, {usaCount, 3, 2}, {ntfsRecord + 1020, 0, 2}, firstStride, secondStride}
        << VolumeFormat::Ntfs << "";
    QTest::newRow("update sequence far past the record")
        << Patches{{usaOffset, 0xFFF0, 2}, {usaCount, 2, 2}, firstStride} << VolumeFormat::Ntfs << "";
    // 0x80 is -128, a shift no 64-bit type can hold. Only the record becomes unreadable, so the
    // volume is still NTFS but has no label.
    QTest::newRow("record of 2^128 bytes") << Patches{{0x40, 0x80, 1}} << VolumeFormat::Ntfs << "";
    // 0x81 is -127. Without a usable cluster size the whole header is refused, hence Unknown
    // rather than NTFS with no label.
    QTest::newRow("cluster of 2^127 sectors") << Patches{{0x0D, 0x81, 1}} << VolumeFormat::Unknown << "";
    // 2^52 + 1 clusters of 4 KiB wrap round to the record's own offset.
    QTest::newRow("MFT past any offset") << Patches{{0x30, (quint64(1) << 52) + 1, 8}} << VolumeFormat::Ntfs << "";
    // The attribute is 40 bytes long and its value starts at 24, which leaves 16 for the label.
    // The claimed length goes far beyond that.
    QTest::newRow("label longer than its attribute")
        << Patches{{ntfsLabelAttribute + 0x10, 0x7FFFFFF0, 4}} << VolumeFormat::Ntfs << "";
}

void TestFolderIdentity::craftedNtfsHeader()
{
    QFETCH(Patches, patches);
    QFETCH(VolumeFormat, format);
    QFETCH(QString, label);

    TestDir dir;
    const VolumeHeader header = readVolumeHeader(dir.createFile(QStringLiteral("ntfs.img"), craftedNtfs(patches)));
    QCOMPARE(header.format, format);
    QCOMPARE(header.label, label);
    // The serial is in the boot sector, so it is still reported when the record with the label is
    // spoiled. It is stored lowest byte first and printed highest first.
    QCOMPARE(header.uuid, format == VolumeFormat::Ntfs ? QStringLiteral("0123456789ABCDEF") : QString());
}

void TestFolderIdentity::phone_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pathInMount");

    // The part after the last underscore identifies the phone, and the rest becomes its name with
    // spaces for underscores.
    QTest::newRow("serial") << "mtp:host=Google_Pixel_7_2A111FDH200ABC" << "mtp:2A111FDH200ABC" << "Google Pixel 7"
                            << "Internal shared storage/Music";
    // With no serial to split off, the model alone serves as both volume and name.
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
    // Resolved first, so that the mount point and the folder passed to kindFromMount() stay
    // comparable if the temporary directory is reached through a link.
    const QString gvfs = QFileInfo(dir.path()).canonicalFilePath();
    const QString folder = dir.createDir(host + QStringLiteral("/Internal shared storage/Music"));
    // Filled in by hand in place of a real mount table entry. The type and source are those of the
    // gvfs mount, and major number 0 is what Linux gives file systems without a block device.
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
    // An empty volume in the row means the fallback: the mount point and the file system type. The
    // path then keeps the host folder, since the volume no longer tells which phone it is.
    QCOMPARE(id.volume, volume.isEmpty() ? QStringLiteral("mount:%1;fuse.gvfsd-fuse").arg(gvfs) : volume);
    QCOMPARE(id.name, name);
    QCOMPARE(id.pathInMount, pathInMount);
}

// The same kind is used before and after the folder is removed, which shows that identifyFolder()
// looks at the folder again and does not rely on the kind alone.
void TestFolderIdentity::unreachable()
{
    TestDir dir;
    const QString folder = dir.createDir(QStringLiteral("Music"));
    const FolderKind kind = learnFolderKind(folder, false);
    QVERIFY(identifyFolder(folder, kind).isValid());
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!identifyFolder(folder, kind).isValid());
    // An existing path is not enough: a regular file gets no identity.
    QVERIFY(!identifyFolder(dir.createFile(QStringLiteral("file.mp3")), kind).isValid());
    // Here the folder exists but the kind is a default one, so there is no mount to derive an
    // identity from.
    QVERIFY(!identifyFolder(dir.path(), FolderKind()).isValid());
}

// Provides a QCoreApplication for QProcess without needing a display.
QTEST_GUILESS_MAIN(TestFolderIdentity)
#include "tst_folderidentity.moc"
