/*
 * Runs a phone file system program as a child process and mounts it on a temporary folder, so that
 * tests can work on a simulated phone. The constructor lays out the folders, mount() turns the
 * options into command line settings, starts the program and polls the kernel's mount table, and
 * unmount() ejects the mount and judges how the program ended. Whether a mount exists is read from
 * /proc/self/mountinfo each time instead of being remembered, so the answer holds even after the
 * child has died. The backing folder outlives an unmount, which is what makes remount() a replug
 * of the same phone. The request counters are read and reset through a stats file inside the
 * mount.
 */
#include "phonemount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const int kMountTimeoutMs = 10000;
const char kStatsFile[] = "/.tb-mtpfs-stats";

// Octal escapes (\040 for a space) as /proc/self/mountinfo writes them.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash. With "a\040b" the digits 040
        // are octal for 32, a space, so the result is "a b". A backslash without three octal
        // digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Whether a gvfs-looking FUSE mount sits exactly on `path`.
bool gvfsMountedOn(const QString &path)
{
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QByteArray &line : mountInfo.readAll().split('\n')) {
        // Field 4 is the mount point. A varying number of optional fields follows, closed by a
        // lone "-", and the file system type comes right after that, so its place has to be found
        // from the dash.
        const QList<QByteArray> fields = line.split(' ');
        const int dash = fields.indexOf("-");
        // This also drops the empty piece after the last newline, where indexOf gives -1, and
        // guarantees that fields[4] exists.
        if (dash < 5 || dash + 1 >= fields.size())
            continue;
        if (unescapeMountField(fields[4]) == wanted && fields[dash + 1] == "fuse.gvfsd-fuse")
            return true;
    }
    return false;
}

QString onlyUnderscores(QString part)
{
    return part.replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

PhoneMount::PhoneMount()
    : PhoneMount(Options())
{
}

// On failure m_error is set and the root stays invalid, which mount() later takes as final. The
// storage folder lies beside the mount point and not below it, because a mount would hide it.
PhoneMount::PhoneMount(const Options &options)
    : m_options(options)
    , m_root(QDir::tempPath() + QStringLiteral("/tb-phone-XXXXXX"))
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder: %1").arg(m_root.errorString());
        return;
    }
    QDir root(m_root.path());
    root.mkdir(QStringLiteral("gvfs"));
    root.mkpath(QStringLiteral("storage/%1/Music").arg(storageName()));
}

// m_root deletes its folder when the members are destroyed, after this body has run, so this is
// the last place to stop a recursive delete from reaching into the mount.
PhoneMount::~PhoneMount()
{
    unmount();
    // Never clean up through a mount that is still there.
    if (gvfsMountedOn(mountPoint())) {
        qWarning("PhoneMount: %s is still mounted; left in place", qPrintable(mountPoint()));
        m_root.setAutoRemove(false);
    }
}

QString PhoneMount::program()
{
    return qEnvironmentVariable("TB_MTPFS_BINARY");
}

QString PhoneMount::mountPoint() const
{
    return m_root.path() + QStringLiteral("/gvfs");
}

// With the default options this gives "mtp:host=Google_Pixel_7_28021FDH2000AB". The three values
// go in by one arg() call, so a "%1" inside a value is not substituted again.
QString PhoneMount::hostFolderName() const
{
    return QStringLiteral("mtp:host=%1_%2_%3")
        .arg(onlyUnderscores(m_options.maker), onlyUnderscores(m_options.model),
             onlyUnderscores(m_options.serial));
}

// A relative path, used both below the mount point and below the backing folder, so that the two
// trees match.
QString PhoneMount::storageName() const
{
    return hostFolderName() + QStringLiteral("/Internal shared storage");
}

QString PhoneMount::storagePath() const
{
    return mountPoint() + QLatin1Char('/') + storageName();
}

QString PhoneMount::musicPath() const
{
    return storagePath() + QStringLiteral("/Music");
}

QString PhoneMount::backingMusicPath() const
{
    return m_root.path() + QStringLiteral("/storage/") + storageName() + QStringLiteral("/Music");
}

void PhoneMount::setBehaviour(Profile profile, Rename rename, int delayMs)
{
    m_options.profile = profile;
    m_options.rename = rename;
    m_options.delayMs = delayMs;
}

bool PhoneMount::isMounted() const
{
    // Both halves count: the process runs for a moment before its mount appears, and a mount can
    // outlast a process that was killed.
    return m_process && m_process->state() == QProcess::Running && gvfsMountedOn(mountPoint());
}

bool PhoneMount::mount()
{
    if (isMounted())
        return true;
    // A missing root cannot be mended by another attempt, so the constructor's message is kept.
    // Errors of earlier attempts are cleared below and the mount is tried anew.
    if (!m_error.isEmpty() && !m_root.isValid())
        return false;
    m_skipReason.clear();
    m_error.clear();

    const QString binary = program();
    // The first test that fails supplies the reason to skip. The descriptor declared in the last
    // condition is still in scope in the final else, which closes it again; opening it was just a
    // trial.
    if (binary.isEmpty())
        m_skipReason = QStringLiteral("the phone file system was not built (fuse3's development "
                                      "files were missing), or TB_MTPFS_BINARY is not set");
    else if (!QFileInfo(binary).isExecutable())
        m_skipReason = QStringLiteral("the phone file system %1 is missing").arg(binary);
    else if (::geteuid() != 0) {
        // Other users mount through the set-user-ID fusermount3, which
        // opens /dev/fuse itself.
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            m_skipReason = QStringLiteral("no /dev/fuse");
        else if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
            m_skipReason = QStringLiteral("fusermount3 is missing (package fuse3)");
    } else if (const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC); fd == -1)
        m_skipReason = QStringLiteral("no usable /dev/fuse: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    else
        ::close(fd);
    // The reason is copied to m_error too, so errorString() has a text after either kind of
    // failure.
    if (!m_skipReason.isEmpty()) {
        m_error = m_skipReason;
        return false;
    }

    const char *profile = m_options.profile == Profile::Edit ? "edit" : "noedit";
    const char *rename = m_options.rename == Rename::Works         ? "works"
                         : m_options.rename == Rename::IoError     ? "eio"
                                                                   : "unsupported";
    // The default options give "profile=edit,rename=works,delay_ms=0,bytes_per_s=0". Negative
    // delays and rates are passed as 0.
    QString settings = QStringLiteral("profile=%1,rename=%2,delay_ms=%3,bytes_per_s=%4")
                           .arg(QLatin1String(profile), QLatin1String(rename))
                           .arg(qMax(0, m_options.delayMs))
                           .arg(qMax<qint64>(0, m_options.bytesPerSecond));
    if (!m_options.logPath.isEmpty()) // libfuse splits options at commas
        settings += QStringLiteral(",log=") + QString(m_options.logPath).replace(QLatin1Char(','), QStringLiteral("\\,"));

    m_process = std::make_unique<QProcess>();
    // What the program writes to stderr then arrives through readAll(), where failToStart() and
    // unmount() look for the cause.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Should this process die without unmounting, the phone goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -f the program stays in the foreground instead of forking away. This QProcess is then
    // the file system itself, which the signals, the exit code and the wait in unmount() rely on.
    m_process->start(binary, {m_root.path() + QStringLiteral("/storage"), mountPoint(),
                              QStringLiteral("-f"), QStringLiteral("-o"), settings});
    if (!m_process->waitForStarted(kMountTimeoutMs))
        return failToStart(m_process->errorString());

    QElapsedTimer clock;
    clock.start();
    // Started does not mean mounted, so the mount table is polled. waitForFinished(10) is both the
    // pause between two looks and the check for a program that gave up early, whose output then
    // becomes the error.
    while (clock.elapsed() < kMountTimeoutMs) {
        if (gvfsMountedOn(mountPoint()))
            return true;
        if (m_process->waitForFinished(10))
            return failToStart(QString::fromLocal8Bit(m_process->readAll()).trimmed());
    }
    m_process->kill();
    m_process->waitForFinished();
    return failToStart(QStringLiteral("no mount after %1 ms").arg(kMountTimeoutMs));
}

// Drops the process and returns false, so that mount() can return its result directly. A text that
// shows missing permission also sets m_skipReason, which makes TB_MOUNT_PHONE skip the test
// instead of failing it.
bool PhoneMount::failToStart(const QString &output)
{
    m_process.reset();
    m_error = QStringLiteral("%1 did not mount: %2").arg(program(), output);
    // A system that does not let this user mount is no fault of the phone.
    if (output.contains(QLatin1String("Operation not permitted"))
        || output.contains(QLatin1String("Permission denied")))
        m_skipReason = QStringLiteral("this system refuses FUSE mounts here: %1").arg(output);
    return false;
}

// Unmounts as a user's "eject" does; `lazy` detaches a busy mount too.
static bool detach(const QString &mountPoint, bool lazy)
{
    // Root calls the kernel directly; other users need the fusermount3 helper, where -z is the
    // counterpart of MNT_DETACH.
    if (::geteuid() == 0)
        return ::umount2(QFile::encodeName(mountPoint).constData(), lazy ? MNT_DETACH : 0) == 0;
    QStringList arguments{QStringLiteral("-u"), mountPoint};
    if (lazy)
        arguments.prepend(QStringLiteral("-z"));
    QProcess fusermount; // its "busy" is an answer here, not news
    fusermount.start(QStringLiteral("fusermount3"), arguments);
    // waitForFinished() is also false when fusermount3 could not be started, so that counts as not
    // detached.
    return fusermount.waitForFinished() && fusermount.exitStatus() == QProcess::NormalExit
           && fusermount.exitCode() == 0;
}

// Returns true when nothing was mounted. It tries a plain eject, then SIGTERM, then SIGKILL after
// the timeout, and last a lazy detach of whatever mount is left.
bool PhoneMount::unmount()
{
    bool clean = true;
    if (m_process) {
        const bool ejected = detach(mountPoint(), false);
        // Busy: end the file system as a pulled cable would; libfuse then
        // detaches the mount and exits with 8.
        if (!ejected)
            m_process->terminate();
        if (!m_process->waitForFinished(kMountTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished();
        }
        // Output and exit code have to be fetched before the reset below destroys the process.
        const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        const int code = m_process->exitCode();
        // Exit code 8 is accepted just after a failed eject, when the program was told to
        // terminate. After a successful eject, 8 is an error like any other code but 0.
        if (m_process->exitStatus() != QProcess::NormalExit || (code != 0 && (ejected || code != 8))) {
            clean = false;
            m_error = QStringLiteral("the phone file system ended badly (exit code %1): %2").arg(code).arg(output);
        }
        m_process.reset();
    }
    // A killed program can leave its mount behind. The result of the lazy detach is ignored
    // because the next check asks the mount table itself.
    if (gvfsMountedOn(mountPoint()))
        detach(mountPoint(), true);
    if (gvfsMountedOn(mountPoint())) {
        m_error = QStringLiteral("%1 is still mounted").arg(mountPoint());
        return false;
    }
    // Can be false although the mount is gone: the program ended badly, and m_error says how.
    return clean;
}

bool PhoneMount::remount()
{
    // After a bad unmount no new mount is tried, so the error of the old one stays readable.
    return unmount() && mount();
}

// The stats file: the total on its first line, then "kind count" lines.
static QList<QByteArray> statsLines(const QString &mountPoint)
{
    const QByteArray path = QFile::encodeName(mountPoint + QLatin1String(kStatsFile));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return {};
    char text[1024] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // Trimming removes the final newline, which would otherwise add an empty last line. A failed
    // or empty read gives an empty list.
    return got > 0 ? QByteArray(text, int(got)).trimmed().split('\n') : QList<QByteArray>();
}

qint64 PhoneMount::requestCount() const
{
    const QList<QByteArray> lines = statsLines(mountPoint());
    bool ok = false;
    // ok stays false for an empty list and turns false for a first line that is no number, so both
    // end as -1.
    const qint64 count = lines.isEmpty() ? -1 : lines.first().toLongLong(&ok);
    return ok ? count : -1;
}

QMap<QByteArray, qint64> PhoneMount::requestCounts() const
{
    QMap<QByteArray, qint64> counts;
    const QList<QByteArray> lines = statsLines(mountPoint());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() == 2)
            counts.insert(fields[0], fields[1].toLongLong());
    }
    return counts;
}

QList<PhoneMount::LoggedRequest> PhoneMount::loggedRequests() const
{
    QList<LoggedRequest> requests;
    QFile log(m_options.logPath);
    if (m_options.logPath.isEmpty() || !log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A path may contain spaces, so it is cut from the whole line and not taken from
        // fields[2]. In "4711 open /a b.mp3" the path starts at 4 + 4 + 2 = 10, the 2 being the
        // separators.
        if (fields.size() >= 3)
            requests.append({fields[0].toLongLong(), fields[1], line.mid(fields[0].size() + fields[1].size() + 2)});
    }
    return requests;
}

bool PhoneMount::resetRequestCount()
{
    const QByteArray path = QFile::encodeName(mountPoint() + QLatin1String(kStatsFile));
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    const bool written = ::write(fd, "0\n", 2) == 2;
    // close() stands first so that it runs even after a failed write; its own result counts too.
    return ::close(fd) == 0 && written;
}

qint64 readFileHead(const QString &path, QByteArray &buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return -1;
    qint64 got = 0;
    ssize_t part = 0;
    // One read may return less than asked for, so reading goes on until the buffer is full, the
    // file ends or an error comes. The buffer keeps its size: bytes past the returned count are
    // left as they were.
    while (got < buffer.size() && (part = ::read(fd, buffer.data() + got, size_t(buffer.size() - got))) > 0)
        got += part;
    ::close(fd);
    return got;
}
