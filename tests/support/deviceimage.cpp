/*
 * Builds a small FAT32, exFAT or NTFS image in a temporary folder, mounts it through a FUSE driver
 * and takes it down again. The first mount() goes through make(), which checks root, /dev/fuse and
 * the needed tools before it formats the image; exFAT and NTFS then get a loop device, while FAT32
 * is mounted from the image file. The m_made, m_loop and m_mounted members record how far this
 * got, so repeated calls skip finished steps and the destructor undoes what was done. Failures
 * leave text in m_skip when the machine lacks something, else in m_error.
 */
#include "deviceimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Looks in PATH first, then in the system folders, because an sbin folder is often not in PATH. An
// empty result means not found, which make() turns into a skip reason.
QString findTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Read here rather than through the code under test.
bool isMountPoint(const QString &path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Counting from 0, field 4 is the mount point: in "40 28 0:35 / /tmp/x/mnt rw" it is
        // "/tmp/x/mnt".
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4) == wanted)
            return true;
    }
    return false;
}

// Whether a process holds `path` open: a FUSE daemon goes on writing its
// last data back after the unmount call returns.
bool heldOpen(const QString &path)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        // /proc also holds folders such as "sys" and "bus"; those with a numeric name are the
        // processes.
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) == path)
                return true;
        }
    }
    return false;
}

} // namespace

// The default mount point is built from m_dir, so m_dir must stay declared before m_mountPoint in
// the class: members are initialised in that order. Nothing is made or mounted until mount() is
// called.
DeviceImage::DeviceImage(Kind kind, const QString &label, int sizeMiB, const QString &mountPoint)
    : m_kind(kind), m_label(label), m_sizeMiB(sizeMiB),
      m_mountPoint(mountPoint.isEmpty() ? m_dir.path() + QStringLiteral("/mnt") : mountPoint)
{
}

// The order matters: the mount goes first, then the loop device under it, and the temporary folder
// last, when m_dir is destroyed after this body. unmount() can also return false after the mount
// has gone, hence the second look at the mount table before the lazy detach.
DeviceImage::~DeviceImage()
{
    if (m_mounted && !unmount() && isMountPoint(mountPoint())) {
        // Something still holds a file open: detach it so nothing outlives the test.
        run(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint()});
    }
    if (!m_loop.isEmpty())
        detachLoop(m_loop);
}

QString DeviceImage::kindName(Kind kind)
{
    switch (kind) {
    case Fat32:
        return QStringLiteral("FAT32");
    case ExFat:
        return QStringLiteral("exFAT");
    case Ntfs:
        break;
    }
    return QStringLiteral("NTFS");
}

QString DeviceImage::mountPoint() const
{
    return m_mountPoint;
}

QString DeviceImage::imagePath() const
{
    return m_dir.path() + QStringLiteral("/device.img");
}

// Runs a tool for up to a minute and reports true for a normal exit with code 0. `out` gets the
// trimmed standard output on failure too. m_error is written on failure and keeps its old text on
// success, so it means something only after a call that returned false.
bool DeviceImage::run(const QString &program, const QStringList &arguments, QString *out)
{
    QProcess process;
    process.start(findTool(program), arguments);
    // This is also false when the program could not be started, so a missing tool is reported
    // without waiting out the minute.
    const bool finished = process.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (out)
        *out = output;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!finished)
        process.kill();
    m_error = QStringLiteral("%1 %2 failed: %3 %4")
                  .arg(program, arguments.join(QLatin1Char(' ')), output,
                       QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

// Checks that need no files come first, and each sets m_skip; later failures set m_error. m_made
// becomes true only after a successful format, so a failed attempt starts over on the next
// mount().
bool DeviceImage::make()
{
    if (m_made)
        return true;
    if (::geteuid() != 0) {
        m_skip = QStringLiteral("mounting a %1 image needs root").arg(kindName(m_kind));
        return false;
    }
    // Opening the device tells more than testing that it exists: the node can be there and still
    // refuse to open.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        m_skip = QStringLiteral("no usable /dev/fuse to mount a %1 image").arg(kindName(m_kind));
        return false;
    }
    ::close(fuse);
    QStringList tools;
    switch (m_kind) {
    case Fat32:
        tools = {QStringLiteral("mkfs.vfat"), QStringLiteral("fusefat"), QStringLiteral("fusermount3")};
        break;
    case ExFat:
        tools = {QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse"), QStringLiteral("losetup"),
                 QStringLiteral("fusermount3")};
        break;
    case Ntfs:
        tools = {QStringLiteral("mkfs.ntfs"), QStringLiteral("ntfs-3g"), QStringLiteral("losetup"),
                 QStringLiteral("fusermount3")};
        break;
    }
    for (const QString &tool : std::as_const(tools)) {
        if (findTool(tool).isEmpty()) {
            m_skip = QStringLiteral("%1 is not installed (needed for a %2 image)").arg(tool, kindName(m_kind));
            return false;
        }
    }
    if (!m_dir.isValid() || !QDir().mkpath(mountPoint())) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    QFile image(imagePath());
    // Shifting by 20 turns MiB into bytes, 64 into 67108864. The widening to qint64 comes first
    // because 2048 << 20 no longer fits an int.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(m_sizeMiB) << 20)) {
        m_error = QStringLiteral("cannot make %1").arg(imagePath());
        return false;
    }
    image.close();
    bool made = false;
    switch (m_kind) {
    case Fat32:
        // Without -F 32 the tool picks the FAT width from the volume's size, and a small image
        // could end up with a narrower one.
        made = run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"),
                                                 m_label, imagePath()});
        break;
    case ExFat:
        made = run(QStringLiteral("mkfs.exfat"), {QStringLiteral("-L"), m_label, imagePath()});
        break;
    case Ntfs:
        // Here -F means force: the tool otherwise refuses a target that is not a block device, and
        // this one is a plain file. -Q skips zeroing the volume.
        made = run(QStringLiteral("mkfs.ntfs"),
                   {QStringLiteral("-q"), QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-L"), m_label,
                    imagePath()});
        break;
    }
    m_made = made;
    return made;
}

// With --show, losetup prints the device it picked, and run() trims the line end, leaving for
// example "/dev/loop3". m_loop is replaced only on success, and a caller that already had a device
// must keep its name to detach it.
bool DeviceImage::attachLoop()
{
    QString loop;
    if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), imagePath()}, &loop)) {
        m_skip = QStringLiteral("no loop device for a %1 image: %2").arg(kindName(m_kind), m_error);
        return false;
    }
    m_loop = loop;
    return true;
}

void DeviceImage::detachLoop(const QString &loop)
{
    run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
    // replug() passes the old device after m_loop already names the new one, which must then be
    // kept.
    if (m_loop == loop)
        m_loop.clear();
}

// Polls the mount table every 20 ms for up to 10 seconds, until the image has appeared (true) or
// gone (false).
bool DeviceImage::waitForMount(bool mounted)
{
    QElapsedTimer timer;
    timer.start();
    while (isMountPoint(mountPoint()) != mounted) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool DeviceImage::mount()
{
    if (m_mounted)
        return true;
    if (!make())
        return false;
    // A loop device stays attached across unmount(), so a plain unmount and mount reuses it;
    // replug() is what changes it.
    if (m_kind != Fat32 && m_loop.isEmpty() && !attachLoop())
        return false;
    bool started = false;
    switch (m_kind) {
    case Fat32:
        started = run(QStringLiteral("fusefat"),
                      {QStringLiteral("-o"),
                       m_imageAsSource ? QStringLiteral("rw+,fsname=%1,subtype=fusefat").arg(imagePath())
                                       : QStringLiteral("rw+"),
                       imagePath(), mountPoint()});
        break;
    case ExFat:
        started = run(QStringLiteral("mount.exfat-fuse"), {m_loop, mountPoint()});
        break;
    case Ntfs:
        started = run(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), QStringLiteral("windows_names"), m_loop,
                                                  mountPoint()});
        break;
    }
    if (!started)
        return false;
    // Success of the driver command is not enough: m_mounted is set only once the mount table
    // shows the folder.
    if (!waitForMount(true)) {
        m_error = QStringLiteral("%1 image did not appear at %2").arg(kindName(m_kind), mountPoint());
        return false;
    }
    m_mounted = true;
    return true;
}

bool DeviceImage::unmount()
{
    return unmountWith(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint()});
}

bool DeviceImage::eject()
{
    return unmountWith(QStringLiteral("umount"), {mountPoint()});
}

// Three steps: the tool is run, the mount must leave the table, and the driver must let go of its
// backing file. A refusal by the tool leaves m_mounted true, so the call can be repeated.
bool DeviceImage::unmountWith(const QString &program, const QStringList &arguments)
{
    if (!m_mounted)
        return true;
    if (!run(program, arguments))
        return false;
    // The FUSE daemon writes its last data back after the call returns.
    if (!waitForMount(false)) {
        m_error = QStringLiteral("%1 is still mounted").arg(mountPoint());
        return false;
    }
    // Cleared before the wait below, so a timeout there returns false although the folder is no
    // longer mounted.
    m_mounted = false;
    QElapsedTimer timer;
    timer.start();
    // The path looked for is the one the driver was given: the loop device where there is one,
    // else the image file.
    while (heldOpen(m_loop.isEmpty() ? imagePath() : m_loop)) {
        if (timer.elapsed() > 10000) {
            m_error = QStringLiteral("the driver of %1 did not end").arg(mountPoint());
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Without a loop device this is just an unmount and a mount. If no new loop device can be had,
// m_loop still names the old one and the image stays unmounted.
bool DeviceImage::replug()
{
    if (!unmount())
        return false;
    if (!m_loop.isEmpty()) {
        // Attach the new loop device while the old one still holds its
        // number, as a card plugged in again gets a new device.
        const QString old = m_loop;
        if (!attachLoop())
            return false;
        detachLoop(old);
    }
    return mount();
}
