#include "base/appdata.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString appDataPath(const QString &sub)
{
    // GenericDataLocation follows XDG_DATA_HOME; the application's own name is
    // added here so it does not depend on the organisation name being set.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/Tunebridge") + (sub.isEmpty() ? QString() : QLatin1Char('/') + sub);
}

QString appDataDir(const QString &sub)
{
    const QString dir = appDataPath(sub);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return QString();
    QFile::setPermissions(appDataPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}
