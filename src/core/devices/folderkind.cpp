#include "devices/folderkind.h"

#include "base/fdio.h"
#include "base/log.h"
#include "base/safeopen.h"
#include "devices/volumeheader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr qint64 fatMaxFileSize = (qint64(1) << 32) - 1;
constexpr qint64 second = 1000000000;

// "\040" and friends: how mountinfo writes spaces, tabs, newlines and
// backslashes inside its fields.
QString unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' && field.at(i + 1) <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return QFile::decodeName(out);
}

// The type without a FUSE prefix: "fuse.fusefat" -> "fusefat".
QString baseType(const QString &fsType)
{
    for (const char *prefix : {"fuse.", "fuseblk."}) {
        if (fsType.startsWith(QLatin1String(prefix)))
            return fsType.mid(int(qstrlen(prefix)));
    }
    return fsType;
}

bool isFatType(const QString &base)
{
    static const QSet<QString> types{QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("fusefat"),
                                     QStringLiteral("umsdos")};
    return types.contains(base);
}

bool isWindowsType(const QString &base)
{
    static const QSet<QString> types{QStringLiteral("exfat"), QStringLiteral("ntfs"), QStringLiteral("ntfs3"),
                                     QStringLiteral("ntfs-3g")};
    return isFatType(base) || types.contains(base);
}

QString cleanAbsolute(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

bool isBelow(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// "mtp:host=Google_Pixel_7_2A111FDH200ABC" (gvfs writes maker, model and
// serial joined by "_", spaces as "_"). Older gvfs wrote the USB address
// ("[usb:002,007]"), which changes on every plug: no serial then.
void readMtpHost(const QString &component, FolderKind &kind)
{
    const QString host = QUrl::fromPercentEncoding(component.mid(int(qstrlen("mtp:host="))).toUtf8()).trimmed();
    if (host.isEmpty() || host.startsWith(QLatin1String("[usb:")))
        return;
    QStringList parts = host.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.size() >= 2) {
        kind.phoneSerial = parts.takeLast();
    }
    kind.phoneModel = parts.join(QLatin1Char(' '));
}

// Phones over MTP, by the mount's type and the folder's path.
void recognisePhone(const QString &path, const QString &base, FolderKind &kind)
{
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (base == QLatin1String("gvfsd-fuse")) {
        for (const QString &c : components) {
            if (c.startsWith(QLatin1String("mtp:host="))) {
                kind.phone = true;
                readMtpHost(c, kind);
                return;
            }
        }
        return;
    }
    static const QSet<QString> mtpTypes{QStringLiteral("jmtpfs"), QStringLiteral("simple-mtpfs"),
                                        QStringLiteral("aft-mtp-mount")};
    if (mtpTypes.contains(base)) {
        kind.phone = true;
        return;
    }
    if (base == QLatin1String("kio-fuse")) {
        for (int i = 0; i < components.size(); ++i) {
            const QString c = components.at(i).toLower();
            if (c == QLatin1String("mtp") || c.startsWith(QLatin1String("mtp:"))) {
                kind.phone = true;
                // kio-fuse: .../mtp/<device name>/<storage>/...
                if (c == QLatin1String("mtp") && i + 1 < components.size())
                    kind.phoneModel = components.at(i + 1);
                return;
            }
        }
    }
}

QString translated(const char *text)
{
    return QCoreApplication::translate("Tunebridge", text);
}

QString probeErrorText(int error)
{
    switch (error) {
    case ENOTSUP:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "此设备不接受通过这种连接写入的文件"));
    case ENOENT:
    case ENOTDIR:
        return translated(QT_TRANSLATE_NOOP("Tunebridge", "文件夹不存在"));
    default:
        // The copy's words live with the window now (window/copywording.h):
        // the window words probeErrno; this is the system's own text.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The names the probe may have made in one folder. Every one of them is
// removed when the probe ends, whatever step failed; no other name is
// touched. Descriptors are closed before this runs (a FUSE file system
// keeps an open file that is removed under a ".fuse_hidden" name).
class ProbeFiles
{
public:
    explicit ProbeFiles(int dir) : m_dir(dir) {}
    ~ProbeFiles()
    {
        for (const QByteArray &name : std::as_const(m_names)) {
            if (::unlinkat(m_dir, name.constData(), 0) != 0 && errno != ENOENT && existsAt(m_dir, name))
                logLine(LogLevel::Warn) << "Cannot remove probe file" << name << errno;
        }
        ::close(m_dir);
    }
    ProbeFiles(const ProbeFiles &) = delete;
    ProbeFiles &operator=(const ProbeFiles &) = delete;

    int dir() const { return m_dir; }
    // Called before the call that may make the name.
    void mayMake(const QByteArray &name) { m_names.append(name); }

private:
    int m_dir;
    QList<QByteArray> m_names;
};

// After a rename that reported a failure: the file may have moved all the
// same (an MTP mount answers EIO after moving it). Returns its name now.
QByteArray whereNow(int dir, const QByteArray &from, const QByteArray &to)
{
    return !existsAt(dir, from) && existsAt(dir, to) ? to : from;
}

// The step of the modification times the file system keeps, from a time
// with nine significant digits of nanoseconds written and read back.
qint64 measuredResolution(const struct stat &info, const struct timespec &written)
{
    if (info.st_mtim.tv_sec != written.tv_sec)
        return 2 * second; // FAT rounds to even seconds
    for (qint64 step = 1; step < second; step *= 10) {
        if (written.tv_nsec / step * step == info.st_mtim.tv_nsec)
            return step;
    }
    return second;
}

void probe(const QString &folder, FolderKind &kind, bool *refusesColon)
{
    kind.probed = true;
    const auto fail = [&kind](int error) {
        kind.probeErrno = error;
        kind.probeError = probeErrorText(error);
    };
    // Only *at() calls: an anchor, which on a phone lists nothing.
    const int dirFd = openFolderAnchor(QFile::encodeName(folder));
    if (dirFd < 0) {
        fail(errno);
        return;
    }
    ProbeFiles files(dirFd);
    const int dir = files.dir();

    const QByteArray payload("tunebridge probe\n");
    QByteArray first;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        first = QByteArray(".tunebridge-probe-") + QByteArray::number(::getpid()) + '-'
                + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        files.mayMake(first);
        fd = ::openat(dir, first.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        fail(errno);
        return;
    }
    const bool written = writeAll(fd, payload);
    int error = errno;
    if (::close(fd) != 0 && written) {
        error = errno;
        fail(error);
        return;
    }
    if (!written) {
        fail(error);
        return;
    }
    kind.canCreate = true;
    kind.probeErrno = 0;

    fd = ::openat(dir, first.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        char back[8] = {};
        bool ok = ::pwrite(fd, "X", 1, 3) == 1 && ::ftruncate(fd, 6) == 0 && ::pread(fd, back, sizeof back, 0) == 6;
        ok = ::close(fd) == 0 && ok;
        kind.canWriteInPlace = ok && QByteArray(back, 6) == "tunXbr";
    }

    QByteArray current = first;
    const QByteArray linked = first + "-link";
    files.mayMake(linked);
    if (::linkat(dir, current.constData(), dir, linked.constData(), 0) == 0)
        kind.canLink = existsAt(dir, linked) && existsAt(dir, current);
    ::unlinkat(dir, linked.constData(), 0);

    const QByteArray moved = first + "-moved";
    files.mayMake(moved);
    if (::renameat2(dir, current.constData(), dir, moved.constData(), RENAME_NOREPLACE) == 0) {
        current = moved;
        // Some FUSE file systems take the call and drop the flag: it must
        // refuse to replace a name that is taken.
        const QByteArray taken = first + "-taken";
        files.mayMake(taken);
        const int takenFd = ::openat(dir, taken.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
        if (takenFd >= 0) {
            ::close(takenFd);
            if (::renameat2(dir, current.constData(), dir, taken.constData(), RENAME_NOREPLACE) == 0)
                current = taken;
            else
                kind.canRenameNoReplace = errno == EEXIST;
        }
    } else {
        current = whereNow(dir, current, moved);
    }

    const QByteArray renamed = first + "-renamed";
    files.mayMake(renamed);
    if (::renameat(dir, current.constData(), dir, renamed.constData()) == 0) {
        kind.canRename = existsAt(dir, renamed);
        current = renamed;
    } else {
        current = whereNow(dir, current, renamed);
    }

    const struct timespec time = {1000000001, 123456789};
    const struct timespec times[2] = {time, time};
    struct stat info {};
    if (::utimensat(dir, current.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 && existsAt(dir, current, &info)) {
        kind.canSetTimes = true;
        kind.timeResolutionNs = qMax(kind.timeResolutionNs, measuredResolution(info, time));
    }

    struct stat upper {};
    if (existsAt(dir, current, &info) && existsAt(dir, current.toUpper(), &upper))
        kind.caseInsensitive = kind.caseInsensitive || upper.st_size == info.st_size;

    const QByteArray colon = first + ":";
    files.mayMake(colon);
    const int colonFd = ::openat(dir, colon.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
    if (colonFd >= 0)
        ::close(colonFd);
    *refusesColon = colonFd < 0;
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const int dash = int(fields.indexOf("-", 6));
        if (fields.size() < 7 || dash < 0 || dash + 3 > fields.size())
            continue;
        MountEntry entry;
        const QList<QByteArray> device = fields.at(2).split(':');
        if (device.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        entry.major = device.at(0).toUInt(&majorOk);
        entry.minor = device.at(1).toUInt(&minorOk);
        entry.root = unescaped(fields.at(3));
        entry.mountPoint = unescaped(fields.at(4));
        entry.fsType = unescaped(fields.at(dash + 1));
        entry.source = unescaped(fields.at(dash + 2));
        const QString superOptions = dash + 3 < fields.size() ? unescaped(fields.at(dash + 3)) : QString();
        entry.options = unescaped(fields.at(5));
        if (!superOptions.isEmpty())
            entry.options += QLatin1Char(',') + superOptions;
        entry.valid = majorOk && minorOk && entry.mountPoint.startsWith(QLatin1Char('/'));
        if (entry.valid)
            entries.append(entry);
    }
    return entries;
}

MountEntry mountFor(const QString &folder)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return MountEntry();
    const QString path = cleanAbsolute(folder);
    MountEntry found;
    for (const MountEntry &entry : parseMountInfo(file.readAll())) {
        // Later entries are mounted over earlier ones at the same place.
        if (isBelow(path, entry.mountPoint) && (!found.valid || entry.mountPoint.size() >= found.mountPoint.size()))
            found = entry;
    }
    return found;
}

FolderKind kindFromMount(const MountEntry &mount, const QString &folderPath)
{
    FolderKind kind;
    kind.mount = mount;
    const QString base = baseType(mount.fsType);
    recognisePhone(folderPath, base, kind);
    if (isFatType(base)) {
        kind.maxFileSize = fatMaxFileSize;
        kind.timeResolutionNs = 2 * second;
    } else if (kind.phone) {
        kind.timeResolutionNs = second;
    }
    if (kind.phone || isWindowsType(base)) {
        kind.names = NameRules::Windows;
        kind.caseInsensitive = true;
    }
    return kind;
}

FolderKind learnFolderKind(const QString &folder, bool probeFolder)
{
    FolderKind kind = kindFromMount(mountFor(folder), cleanAbsolute(folder));

    // FUSE mounts of FAT, exFAT and NTFS often show only "fuseblk" or
    // "fuse": their first sectors tell.
    const VolumeHeader header = kind.phone ? VolumeHeader() : readVolumeHeader(kind.mount.source);
    kind.label = header.label;
    if (kind.label.isEmpty() && kind.mount.major != 0)
        kind.label = deviceLinkName(QStringLiteral("/dev/disk/by-label"), makedev(kind.mount.major, kind.mount.minor));
    if (header.isFat()) {
        kind.maxFileSize = fatMaxFileSize;
        kind.timeResolutionNs = 2 * second;
    }

    bool refusesColon = false;
    if (probeFolder)
        probe(folder, kind, &refusesColon);
    if (header.isWindowsFormat() || refusesColon) {
        // Windows does not tell letter case apart, whatever the driver here does.
        kind.names = NameRules::Windows;
        kind.caseInsensitive = true;
    }
    return kind;
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0 || info.f_blocks == 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
