#include "base/appdata.h"

#include "base/scopedfd.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkdir -p with the errno kept: QDir::mkpath says only that it failed.
int makePath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return error;
            if (::stat(part.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
    }
}

} // namespace

QString appDataPath(const QString &sub)
{
    // GenericDataLocation follows XDG_DATA_HOME; the application's own name is
    // added here so it does not depend on the organisation name being set.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/Tunebridge") + (sub.isEmpty() ? QString() : QLatin1Char('/') + sub);
}

QString appDataDir(const QString &sub, int *error)
{
    const QString dir = appDataPath(sub);
    const int made = dir.isEmpty() ? ENOENT : makePath(QFile::encodeName(dir));
    if (error)
        *error = made;
    if (made != 0)
        return QString();
    QFile::setPermissions(appDataPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

int appDataWriteError(const QString &sub)
{
    int error = 0;
    const QString dir = appDataDir(sub, &error);
    if (dir.isEmpty())
        return error;
    const QByteArray probe = QFile::encodeName(dir) + "/.probe-" + QByteArray::number(qint64(::getpid()));
    ScopedFd fd(::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return errno;
    // A full tmpfs still creates an empty file: only data shows it is full.
    static const char page[4096] = {};
    errno = 0;
    error = ::write(fd.get(), page, sizeof page) == ssize_t(sizeof page) ? 0 : (errno ? errno : ENOSPC);
    fd.reset();
    ::unlink(probe.constData());
    return error;
}
