#include "base/settingsfile.h"

#include "base/log.h"

#include <QFile>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>

namespace {

// Only an integral JSON number within int range counts; "2", 2.5 and
// 2147483648 all fall back to 0 rather than being rounded or clamped.
int sortByFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return 0;
    if (number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return 0;
    return int(number);
}

} // namespace

SettingsFileRead readSettingsFile(const QString &path)
{
    SettingsFileRead result;
    // Only a regular file is read: opening a FIFO would wait for a writer
    // and a device could be read forever, hanging start-up. O_NONBLOCK keeps
    // the open itself from waiting; fstat then judges what was opened.
    QFile file;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        logLine(LogLevel::Warn) << "No settings file found, creating new setting file named settings.json";
        result.status = SettingsFileRead::Missing;
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())) {
        logLine(LogLevel::Warn) << "Invalid settings file, creating new setting file named settings.json";
        result.status = SettingsFileRead::Invalid;
        return result;
    }
    result.status = SettingsFileRead::Ok;
    result.document = document;
    result.values = settingsFromDocument(document);
    return result;
}

SettingsValues settingsFromDocument(const QJsonDocument &document)
{
    SettingsValues values;
    if (!document.isObject())
        return values;
    const QJsonObject object = document.object();
    const QJsonValue ignoreLyric = object.value(QLatin1String("ignoreLyric"));
    values.ignoreLyric = ignoreLyric.isBool() && ignoreLyric.toBool();
    values.sortBy = sortByFrom(object.value(QLatin1String("sortBy")));
    const QJsonValue language = object.value(QLatin1String("language"));
    if (language.isString())
        values.language = language.toString();
    return values;
}

QByteArray settingsJson(const SettingsValues &values)
{
    const QJsonObject object{
        {QLatin1String("ignoreLyric"), values.ignoreLyric},
        {QLatin1String("sortBy"), values.sortBy},
        {QLatin1String("language"), values.language},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool writeSettingsFile(const QString &path, const SettingsValues &values, QString *error)
{
    // Written beside the old file and renamed over it, so a crash or a full
    // disk leaves either the old content or the new, never a stub.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = settingsJson(values);
    // Qt 6.4's commit() ignores a failed flush of its buffer (a full disk)
    // and renames the empty temporary file over the old one; flush first.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QString translationResourceFor(const QString &language)
{
    if (language == QLatin1String("Chinese"))
        return QStringLiteral(":/translations/Translation_zh_Hans.qm");
    return QStringLiteral(":/translations/Translation_en_US.qm");
}
