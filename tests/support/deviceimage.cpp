#include "deviceimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// mountinfo escapes spaces and a few other bytes as octal.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            out.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return QFile::decodeName(out);
}

} // namespace

bool isMountPoint(const QString &folder)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QString wanted = QDir::cleanPath(folder);
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapeMountField(fields.at(4)) == wanted)
            return true;
    }
    return false;
}

DeviceImage::DeviceImage(Type type, const QString &label, int sizeMiB)
    : m_type(type)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_image = m_dir.filePath(QStringLiteral("device.img"));
    m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QDir().mkpath(m_mountPoint);
    QFile image(m_image);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(sizeMiB) << 20)) {
        m_error = QStringLiteral("cannot make the image file");
        return;
    }
    image.close();
    const QString mkfs = type == Fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    const QStringList args = type == Fat ? QStringList{QStringLiteral("-n"), label, m_image}
                                         : QStringList{QStringLiteral("-L"), label, m_image};
    if (QStandardPaths::findExecutable(mkfs, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")}).isEmpty()) {
        m_error = mkfs + QStringLiteral(" is not installed");
        return;
    }
    m_valid = runTool(mkfs, args);
}

DeviceImage::~DeviceImage()
{
    if (isMounted() && !unmount())
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountedAt});
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.kill();
        m_driver.waitForFinished(5000);
    }
    if (!m_loop.isEmpty())
        QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}

bool DeviceImage::isMounted() const
{
    return !m_mountedAt.isEmpty() && isMountPoint(m_mountedAt);
}

bool DeviceImage::runTool(const QString &program, const QStringList &args, QString *output)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                  + QString::fromLocal8Bit(process.readAllStandardError()).trimmed() + process.errorString();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

bool DeviceImage::waitForMount(const QString &folder, bool mounted)
{
    QElapsedTimer timer;
    timer.start();
    while (isMountPoint(folder) != mounted) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool DeviceImage::mount()
{
    return mountAt(m_mountPoint);
}

bool DeviceImage::mountAt(const QString &folder)
{
    if (!m_valid || !m_mountedAt.isEmpty())
        return false;
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        m_error = QStringLiteral("/dev/fuse is missing");
        return false;
    }
    if (m_type == Fat) {
        if (QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty()) {
            m_error = QStringLiteral("fusefat is not installed");
            return false;
        }
        m_driver.setStandardOutputFile(QProcess::nullDevice());
        m_driver.setStandardErrorFile(QProcess::nullDevice());
        m_driver.start(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), m_image, folder});
        if (!m_driver.waitForStarted(5000) || !waitForMount(folder, true)) {
            m_error = QStringLiteral("fusefat did not mount ") + folder;
            m_driver.kill();
            m_driver.waitForFinished(5000);
            return false;
        }
    } else {
        // A new loop device each time, as a replugged card gets a new device
        // number: the old one is still attached while the new one is taken.
        QString loop;
        if (!runTool(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image}, &loop))
            return false;
        if (!m_loop.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
        m_loop = loop;
        if (!runTool(QStringLiteral("mount.exfat-fuse"), {m_loop, folder}) || !waitForMount(folder, true)) {
            m_error += QStringLiteral(" (exfat-fuse did not mount %1)").arg(folder);
            return false;
        }
    }
    m_mountedAt = folder;
    return true;
}

bool DeviceImage::unmount(QString *error)
{
    if (m_mountedAt.isEmpty())
        return true;
    QProcess umount;
    umount.start(QStringLiteral("umount"), {m_mountedAt});
    umount.waitForFinished(30000);
    const bool ok = umount.exitStatus() == QProcess::NormalExit && umount.exitCode() == 0;
    if (error)
        *error = QString::fromLocal8Bit(umount.readAllStandardError()).trimmed();
    if (!ok)
        return false;
    waitForMount(m_mountedAt, false);
    m_mountedAt.clear();
    if (m_driver.state() != QProcess::NotRunning)
        m_driver.waitForFinished(10000);
    return true;
}

bool DeviceImage::killDriver()
{
    if (m_type != Fat || m_driver.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(m_driver.processId()), SIGKILL);
    return m_driver.waitForFinished(5000);
}
