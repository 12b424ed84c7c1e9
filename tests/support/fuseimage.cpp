/*
 * Formats a file system image in a temporary folder and mounts it through a FUSE driver, all from
 * the constructor. A step that fails leaves its reason in m_skip and stops there, so a test asks
 * mounted() first and shows skipMessage() if it is false. remount() repeats only the unmount and
 * mount, on the same image and, for exFAT, the same loop device.
 */
#include "fuseimage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

namespace {

// Runs a tool; an empty text when it succeeded, else what went wrong.
QString run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    // The folders are given explicitly, so PATH is not consulted here.
    const QString found = QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (found.isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess process;
    process.start(found, args);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    // Filled before the exit code is checked, so `output` can change even when the call reports a
    // failure.
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return QString();
}

// Whether a different file system is mounted at the folder now.
bool isMountPoint(const QString &folder)
{
    // Compares device numbers: inside a mounted file system's top folder, ".." leads to the folder
    // that holds the mount point, which lies on another device. A folder that cannot be read
    // counts as not mounted.
    struct stat here, parent;
    return ::stat(QFile::encodeName(folder).constData(), &here) == 0
        && ::stat(QFile::encodeName(folder + QStringLiteral("/..")).constData(), &parent) == 0
        && here.st_dev != parent.st_dev;
}

} // namespace

const char *FuseImage::name(Type type)
{
    switch (type) {
    case Fat32:
        return "fusefat";
    case Exfat:
        return "exfat-fuse";
    case Ntfs:
        return "ntfs-3g";
    }
    return "";
}

// `bytes` is the image's size, 256 MiB by default. Each early return leaves m_mounted false, so
// the destructor then has nothing to unmount.
FuseImage::FuseImage(Type type, qint64 bytes) : m_type(type)
{
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_skip = QStringLiteral("no /dev/fuse on this machine");
        return;
    }
    m_image = m_dir.filePath(QStringLiteral("device.img"));
    m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(m_mountPoint);
    {
        // The inner scope closes the file before the mkfs tool opens it by name.
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
            m_skip = QStringLiteral("cannot make an image file in ") + m_dir.path();
            return;
        }
    }
    QString error;
    switch (type) {
    case Fat32:
        error = run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), m_image});
        break;
    case Exfat:
        error = run(QStringLiteral("mkfs.exfat"), {m_image});
        break;
    case Ntfs:
        // -F accepts a plain file instead of a block device, and -f is the quick format.
        error = run(QStringLiteral("mkfs.ntfs"), {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-q"), m_image});
        break;
    }
    if (!error.isEmpty()) {
        m_skip = error;
        return;
    }
    mount();
}

// The loop device is detached after the unmount, since the driver uses it until then.
FuseImage::~FuseImage()
{
    unmount();
    if (!m_loop.isEmpty())
        run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}

bool FuseImage::mount()
{
    QString error;
    switch (m_type) {
    case Fat32:
        error = run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), m_image, m_mountPoint});
        break;
    case Exfat:
        // Attached once and kept in m_loop for later mounts. If losetup fails, `error` is set and
        // the driver is not started.
        if (m_loop.isEmpty())
            error = run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image}, &m_loop);
        if (error.isEmpty())
            error = run(QStringLiteral("mount.exfat-fuse"), {m_loop, m_mountPoint});
        break;
    case Ntfs:
        error = run(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), QStringLiteral("windows_names"), m_image, m_mountPoint});
        break;
    }
    // fusefat returns before the mount is in place.
    for (int i = 0; i < 100 && error.isEmpty() && !isMountPoint(m_mountPoint); ++i)
        QThread::msleep(20);
    // The wait above lasts at most 100 times 20 ms, 2 seconds, so the folder is looked at once
    // more before the mount counts as there.
    m_mounted = error.isEmpty() && isMountPoint(m_mountPoint);
    if (!m_mounted)
        m_skip = error.isEmpty() ? QStringLiteral("the mount did not appear") : error;
    return m_mounted;
}

void FuseImage::unmount()
{
    if (!m_mounted)
        return;
    // If fusermount3 reports a problem, plain umount is tried before the wait of up to 5 seconds.
    if (!run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), m_mountPoint}).isEmpty())
        run(QStringLiteral("umount"), {m_mountPoint});
    // The FUSE daemon writes the image out as it exits.
    for (int i = 0; i < 250 && isMountPoint(m_mountPoint); ++i)
        QThread::msleep(20);
    m_mounted = false;
}

bool FuseImage::remount()
{
    unmount();
    return mount();
}
