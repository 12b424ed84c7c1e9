/*
 * Reads a volume's format, size, serial or UUID and label straight from its first sectors, without
 * mounting it. A source path is opened and checked to be a block device or regular file, then its
 * first 4 KiB are offered to one reader per format until one accepts. A reader fills the shared
 * header only after its own checks have passed, so a refusal leaves it untouched for the next.
 * Labels kept outside those sectors cost one more bounded read. Apart from this, a device number
 * can be turned into the name udev gave it in a link folder.
 */
#include "devices/volumeheader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Directory reads for a label stop here: a label sits in the first entries.
constexpr qint64 maxDirectoryRead = 256 * 1024;

// Reads on after short reads and interrupted calls. At the end of the file or on an error it
// returns what it has, so callers must check the size or read through le(), which gives 0 past the
// end.
QByteArray readAt(int fd, qint64 offset, qint64 size)
{
    QByteArray data(size, '\0');
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    data.truncate(done);
    return data;
}

// A header is anyone's bytes: every offset, size and count in it is checked
// before use, and reads outside what was read give 0.
quint64 le(const QByteArray &d, qint64 at, int bytes)
{
    // Written as a subtraction so that a large offset cannot overflow; data shorter than the field
    // makes the right side negative and refuses every offset.
    if (at < 0 || at > d.size() - bytes)
        return 0;
    quint64 v = 0;
    // Starts at the highest byte: the bytes 34 12 give 0x1234.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uchar(d.at(at + i));
    return v;
}

bool isPowerOfTwo(quint64 v)
{
    // v & (v - 1) clears the lowest set bit, so nothing is left when there was just one. Zero has
    // no set bit and is refused first.
    return v && !(v & (v - 1));
}

// units * unitSize + plus as a file offset or size; nothing when it does not
// fit one.
std::optional<qint64> bytesOf(quint64 units, quint64 unitSize, quint64 plus = 0)
{
    quint64 product = 0;
    quint64 sum = 0;
    if (__builtin_mul_overflow(units, unitSize, &product) || __builtin_add_overflow(product, plus, &sum)
        || sum > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(sum);
}

// The high half comes first, each half padded to four digits: 0x1234ABCD gives "1234-ABCD", the
// form that udev's by-uuid links use too.
QString serial32(quint64 id)
{
    return QStringLiteral("%1-%2")
        .arg(quint32(id >> 16) & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(quint32(id) & 0xFFFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// Fixed-width fields are padded at the end, so only the end is trimmed; spaces inside a label
// stay.
QString trimmedLabel(const QByteArray &raw)
{
    QByteArray text = raw;
    while (!text.isEmpty() && (text.endsWith(' ') || text.endsWith('\0')))
        text.chop(1);
    return QString::fromLatin1(text);
}

// Ends at the first zero unit or after `units`. A count that runs past the data does no harm,
// because le() gives 0 there and ends the text.
QString utf16Label(const QByteArray &data, qint64 at, int units)
{
    QString text;
    for (int i = 0; i < units; ++i) {
        const char16_t u = char16_t(le(data, at + 2 * i, 2));
        if (u == 0)
            break;
        text += QChar(u);
    }
    return text;
}

// FAT12/16/32: the BIOS parameter block, then the label entry of the root
// directory (what Windows changes), else the boot sector's copy.
bool readFat(int fd, const QByteArray &boot, VolumeHeader &header)
{
    // A FAT boot sector starts with a jump instruction, short (0xEB) or near (0xE9).
    const uchar jump = uchar(boot.at(0));
    if (jump != 0xEB && jump != 0xE9)
        return false;
    const quint64 bytesPerSector = le(boot, 0x0B, 2);
    const quint64 sectorsPerCluster = le(boot, 0x0D, 1);
    const quint64 reserved = le(boot, 0x0E, 2);
    const quint64 fats = le(boot, 0x10, 1);
    const quint64 rootEntries = le(boot, 0x11, 2);
    // The 16-bit count is 0 when the volume has too many sectors for it; the 32-bit field then
    // holds the number.
    const quint64 sectors = le(boot, 0x13, 2) ? le(boot, 0x13, 2) : le(boot, 0x20, 4);
    const quint64 fatSize16 = le(boot, 0x16, 2);
    const quint64 fatSize = fatSize16 ? fatSize16 : le(boot, 0x24, 4);
    // These checks come before the arithmetic below: they rule out division by zero and keep the
    // products small.
    if (!isPowerOfTwo(bytesPerSector) || bytesPerSector < 512 || bytesPerSector > 4096
        || !isPowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fatSize == 0 || sectors == 0)
        return false;
    // Rounds up to whole sectors: 512 entries of 32 bytes in 512-byte sectors take 32. FAT32 has 0
    // entries here, which gives 0 sectors.
    const quint64 rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    const quint64 meta = reserved + fats * fatSize + rootSectors;
    // Must hold before the subtraction below, which would otherwise wrap around to a huge cluster
    // count.
    if (meta >= sectors)
        return false;
    const quint64 clusters = (sectors - meta) / sectorsPerCluster;
    // Only FAT32 leaves the 16-bit FAT size empty; mkfs.vfat -F 32 makes one
    // with fewer than 65,525 clusters on a small volume, and Linux mounts it
    // as FAT32 all the same (its label and root folder where FAT32 has them).
    const bool fat32 = fatSize16 == 0;
    header.format = fat32 ? VolumeFormat::Fat32 : clusters < 4085 ? VolumeFormat::Fat12 : VolumeFormat::Fat16;
    header.size = qint64(sectors * bytesPerSector);

    // FAT32 has more fields before this block, so it starts later. From the signature on the
    // layout is the same: serial at +1, label at +5. Signature 0x28 means that just the serial is
    // there.
    const int extended = fat32 ? 0x42 : 0x26;
    const uchar signature = uchar(boot.at(extended));
    QString bootLabel;
    if (signature == 0x29 || signature == 0x28) {
        header.uuid = serial32(le(boot, extended + 1, 4));
        if (signature == 0x29)
            bootLabel = trimmedLabel(boot.mid(extended + 5, 11));
    }

    // Counts of at most 32 bits times sizes of at most 4 KiB: no sum or
    // product below reaches 2^60.
    std::optional<qint64> rootOffset;
    qint64 rootSize = 0;
    if (fat32) {
        // Data clusters are numbered from 2, so cluster 2 lies right behind the FATs. With 32
        // reserved sectors and two FATs of 1000 the data starts at sector 2032; root cluster 2 is
        // then at byte 1,040,384 with 512-byte sectors. Only the root's first cluster is read; its
        // chain is not followed.
        const quint64 rootCluster = le(boot, 0x2C, 4);
        if (rootCluster >= 2 && rootCluster - 2 < clusters) {
            rootOffset = bytesOf(meta + (rootCluster - 2) * sectorsPerCluster, bytesPerSector);
            rootSize = qint64(sectorsPerCluster * bytesPerSector);
        }
    } else {
        // On FAT12 and FAT16 the root directory has a fixed place and size between the FATs and
        // the data clusters.
        rootOffset = bytesOf(reserved + fats * fatSize, bytesPerSector);
        rootSize = qint64(rootSectors * bytesPerSector);
    }
    // Without a usable offset the loop sees no entries and the boot sector's label is used.
    const QByteArray root = rootOffset ? readAt(fd, *rootOffset, qMin(rootSize, maxDirectoryRead)) : QByteArray();
    for (int at = 0; at + 32 <= root.size(); at += 32) {
        const uchar first = uchar(root.at(at));
        // A zero first byte marks the end of the directory: no entry after it is in use.
        if (first == 0x00)
            break;
        const uchar attributes = uchar(root.at(at + 11));
        // 0xE5 marks a deleted entry. Long-name entries (0x0F) have the volume label bit 0x08 set
        // as well, so they must be ruled out on their own.
        if (first == 0xE5 || attributes == 0x0F || !(attributes & 0x08))
            continue;
        header.label = trimmedLabel(root.mid(at, 11));
        return true;
    }
    // "NO NAME" is the filler that formatting tools write for a volume without a label.
    if (bootLabel != QLatin1String("NO NAME"))
        header.label = bootLabel;
    return true;
}

bool readExFat(int fd, const QByteArray &boot, VolumeHeader &header)
{
    if (boot.mid(3, 8) != "EXFAT   ")
        return false;
    const quint64 sectorShift = le(boot, 0x6C, 1);
    const quint64 clusterShift = le(boot, 0x6D, 1);
    // Sectors of 512 to 4096 bytes and clusters of up to 32 MiB (2^25). The limit also keeps the
    // shifts below in range.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25)
        return false;
    header.format = VolumeFormat::ExFat;
    // The length is counted in sectors. One that does not fit a file size becomes -1, and the
    // volume is still recognised.
    header.size = bytesOf(le(boot, 0x48, 8), quint64(1) << sectorShift).value_or(-1);
    header.uuid = serial32(le(boot, 0x64, 4));

    const quint64 heap = le(boot, 0x58, 4);
    const quint64 rootCluster = le(boot, 0x60, 4);
    // Format, size and serial are already known, so a bad root cluster costs just the label.
    if (rootCluster < 2)
        return true;
    // 32-bit counts, shifts of at most 25 bits: the sum stays below 2^49.
    const std::optional<qint64> offset = bytesOf(heap + ((rootCluster - 2) << clusterShift), quint64(1) << sectorShift);
    if (!offset)
        return true;
    // One cluster at most, as the chain is not followed. Example for the offset: heap at sector
    // 2048, root cluster 4 and 8 sectors per cluster give sector 2048 + 16 = 2064.
    const QByteArray root = readAt(fd, *offset, qMin(qint64(1) << (sectorShift + clusterShift), maxDirectoryRead));
    for (int at = 0; at + 32 <= root.size(); at += 32) {
        const uchar type = uchar(root.at(at));
        if (type == 0x00)
            break;
        if (type == 0x83) { // volume label entry in use
            // The second byte counts UTF-16 units. The cap of 11 is what the entry has room for,
            // 22 bytes from offset 2, so a larger count cannot pull in the next entry.
            header.label = utf16Label(root, at + 2, int(qMin<quint64>(le(root, at + 1, 1), 11)));
            break;
        }
    }
    return true;
}

// Clusters of NTFS go up to 2 MiB.
constexpr quint64 maxNtfsCluster = quint64(2) << 20;

// NTFS keeps its label in the $Volume record (number 3) of the MFT.
QString ntfsLabel(int fd, const QByteArray &boot, quint64 clusterSize)
{
    // Below zero: the record's size is 2 to the minus this; else clusters.
    const int perRecord = qint8(le(boot, 0x40, 1));
    // The byte 0xF6 reads as -10, a record of 2^10 = 1024 bytes. The range also keeps the shift
    // below valid.
    if (perRecord < 0 && (-perRecord < 8 || -perRecord > 16))
        return QString();
    const quint64 recordSize = perRecord < 0 ? (quint64(1) << -perRecord) : quint64(perRecord) * clusterSize;
    if (recordSize < 256 || recordSize > 65536)
        return QString();
    // The MFT's first cluster as a byte offset, plus the three records before number 3: with
    // 1024-byte records, 3072 bytes further on.
    const std::optional<qint64> offset = bytesOf(le(boot, 0x30, 8), clusterSize, 3 * recordSize);
    if (!offset)
        return QString();
    QByteArray record = readAt(fd, *offset, qint64(recordSize));
    // A partial record is useless, as the check values are spread over its whole length.
    if (record.size() != qint64(recordSize) || !record.startsWith("FILE"))
        return QString();
    // Undo the update sequence: the last two bytes of each 512-byte stride
    // were swapped out for a check value; the array holding them must lie
    // inside the record.
    const qint64 usaOffset = qint64(le(record, 0x04, 2));
    const qint64 usaCount = qint64(le(record, 0x06, 2));
    // The count includes the check value itself: a 1024-byte record has 3 entries, the check value
    // and one saved pair for each of its two strides.
    if (usaOffset + 2 * usaCount > record.size())
        return QString();
    const quint64 check = le(record, usaOffset, 2);
    for (qint64 i = 1; i < usaCount; ++i) {
        // The last two bytes of stride i: 510 for the first, 1022 for the second.
        const qint64 end = i * 512 - 2;
        // A stride without the check value was not written together with the rest, so the record
        // is not used. This must be tested before the saved bytes are put back.
        if (end + 2 > record.size() || le(record, end, 2) != check)
            return QString();
        record[end] = record.at(usaOffset + 2 * i);
        record[end + 1] = record.at(usaOffset + 2 * i + 1);
    }
    // Attributes follow one another from here, each starting with its type and its length. The
    // walk must come after the repair above, since an attribute can lie across the end of a
    // stride.
    qint64 at = qint64(le(record, 0x14, 2));
    while (at > 0 && at + 24 <= record.size()) {
        const quint64 type = le(record, at, 4);
        const quint64 length = le(record, at + 4, 4);
        // 0xFFFFFFFF ends the list. A length of at least 24 makes the loop move forward each time,
        // and the upper limit keeps the attribute inside the record.
        if (type == 0xFFFFFFFF || length < 24 || length > quint64(record.size() - at))
            break;
        if (type == 0x60 && le(record, at + 8, 1) == 0) { // VOLUME_NAME, resident
            const quint64 valueLength = le(record, at + 0x10, 4);
            const quint64 valueOffset = le(record, at + 0x14, 2);
            // The offset counts from the attribute's start, so the value has to end within the
            // attribute's own length.
            if (valueOffset + valueLength > length)
                break;
            // The length is in bytes, two for each UTF-16 unit.
            return utf16Label(record, at + qint64(valueOffset), int(valueLength / 2));
        }
        at += qint64(length);
    }
    return QString();
}

bool readNtfs(int fd, const QByteArray &boot, VolumeHeader &header)
{
    if (boot.mid(3, 8) != "NTFS    ")
        return false;
    const quint64 bytesPerSector = le(boot, 0x0B, 2);
    const quint64 perCluster = le(boot, 0x0D, 1);
    if (!isPowerOfTwo(bytesPerSector) || bytesPerSector < 256 || bytesPerSector > 4096)
        return false;
    // Values above 0x80 give the sectors per cluster as 2 to the (256 - value).
    const quint64 shift = perCluster > 0x80 ? 256 - perCluster : 0;
    // 0xF4 gives a shift of 12, so 4096 sectors; with 512-byte sectors that is exactly the 2 MiB
    // limit. A shift of 32 or more gives 0, which the power-of-two test below refuses.
    const quint64 sectorsPerCluster = perCluster > 0x80 ? (shift < 32 ? quint64(1) << shift : 0) : perCluster;
    if (!isPowerOfTwo(sectorsPerCluster) || bytesPerSector * sectorsPerCluster > maxNtfsCluster)
        return false;
    header.format = VolumeFormat::Ntfs;
    header.size = bytesOf(le(boot, 0x28, 8), bytesPerSector).value_or(-1);
    // All 64 bits of the serial as 16 digits with leading zeros, as udev names NTFS volumes in
    // by-uuid.
    header.uuid = QStringLiteral("%1").arg(le(boot, 0x48, 8), 16, 16, QLatin1Char('0')).toUpper();
    // May come back empty when the MFT cannot be read; the volume still counts as NTFS.
    header.label = ntfsLabel(fd, boot, bytesPerSector * sectorsPerCluster);
    return true;
}

// `super` is the superblock alone, which starts 1024 bytes into the volume; offsets here count
// from its start.
bool readExt(const QByteArray &super, VolumeHeader &header)
{
    if (le(super, 0x38, 2) != 0xEF53)
        return false;
    // The block size is 1024 shifted left by this: 0 gives 1 KiB, 2 gives 4 KiB and 6, the largest
    // accepted, 64 KiB.
    const quint64 logBlock = le(super, 0x18, 4);
    if (logBlock > 6)
        return false;
    header.format = VolumeFormat::Ext;
    quint64 blocks = le(super, 0x04, 4);
    // The high half of the block count has a meaning only with this feature flag, so it is not
    // read without it.
    if (le(super, 0x60, 4) & 0x80) // 64-bit block numbers
        blocks |= le(super, 0x150, 4) << 32;
    header.size = bytesOf(blocks, quint64(1024) << logBlock).value_or(-1);
    const QByteArray uuid = super.mid(0x68, 16);
    // A UUID of nothing but zeros identifies no volume; the field stays empty so that callers can
    // turn to something else.
    if (uuid.count('\0') != uuid.size()) {
        const QByteArray hex = uuid.toHex();
        header.uuid = QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-'
                                          + hex.mid(16, 4) + '-' + hex.mid(20));
    }
    QByteArray name = super.mid(0x78, 16);
    // A name that fills all 16 bytes has no closing NUL, so a missing one is not an error.
    const int end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    header.label = QString::fromUtf8(name);
    return true;
}

} // namespace

// The order matters. exFAT and NTFS carry their names in the boot sector, and ext has a magic
// number in its superblock. FAT comes last: its 0xAA55 mark is also found on partition tables and
// other boot sectors, so only the field checks in readFat() tell it apart. The descriptor stays
// open and belongs to the caller.
VolumeHeader readVolumeHeader(int fd)
{
    VolumeHeader header;
    const QByteArray start = readAt(fd, 0, 4096);
    if (start.size() < 512)
        return header;
    const QByteArray boot = start.left(512);
    if (readExFat(fd, boot, header) || readNtfs(fd, boot, header))
        return header;
    if (start.size() >= 2048 && readExt(start.mid(1024, 1024), header))
        return header;
    if (le(boot, 510, 2) == 0xAA55 && readFat(fd, boot, header))
        return header;
    return VolumeHeader();
}

VolumeHeader readVolumeHeader(const QString &source)
{
    // FUSE mounts often give a plain word such as "fusefat" as their source, which is no path to
    // open.
    if (!source.startsWith(QLatin1Char('/')))
        return VolumeHeader();
    // O_NONBLOCK keeps the open from waiting when the path turns out to be a FIFO; the type is
    // checked only once it is open.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return VolumeHeader();
    struct stat info {};
    VolumeHeader header;
    if (::fstat(fd, &info) == 0 && (S_ISBLK(info.st_mode) || S_ISREG(info.st_mode)))
        header = readVolumeHeader(fd);
    ::close(fd);
    return header;
}

// Finds the link by the device number it leads to, not by its target's name, and returns the first
// match with udev's escapes undone. Empty when the folder is missing or no link leads to the
// device.
QString deviceLinkName(const QString &linkDir, dev_t device)
{
    // Links to block devices count as system files for QDir and would not be listed without
    // QDir::System.
    const QStringList names = QDir(linkDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(linkDir + QLatin1Char('/') + name);
        // stat() follows the link, so st_rdev is the number of the device itself; dangling links
        // fail here and are skipped.
        if (::stat(path.constData(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != device)
            continue;
        // udev writes unsafe bytes as "\xNN".
        QByteArray raw = QFile::encodeName(name);
        QByteArray decoded;
        for (int i = 0; i < raw.size(); ++i) {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            // "MY\x20MUSIC" becomes "MY MUSIC": the two hex digits turn into one byte and the
            // index skips the rest of the escape. A backslash without a complete escape is copied
            // as it is.
            if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x' && ok) {
                decoded += char(value);
                i += 3;
            } else {
                decoded += raw.at(i);
            }
        }
        // Decoded as UTF-8 only after all bytes are back, since one character may be spread over
        // several escapes.
        return QString::fromUtf8(decoded);
    }
    return QString();
}
