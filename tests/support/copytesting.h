#pragma once

#include "copy/copyengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Small helpers shared by the copy suites: folder listings, file contents,
// requests, hand-made folder kinds and a copy run in a child process.
namespace copytesting {

// Points the user's data folder, where copies keep their journals, at `home`
// for this run.
inline bool useDataHome(const QTemporaryDir &home)
{
    return home.isValid() && qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Every entry, hidden ones included: a leftover temporary shows up here.
inline QStringList entries(const QString &folder)
{
    return sorted(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::NoSort));
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

inline CopyRequest request(const QString &source, const QStringList &names, const QString &target,
                           bool ignoreLyric = false, std::optional<FolderKind> kind = std::nullopt)
{
    CopyRequest r;
    r.sourceFolder = source;
    r.names = names;
    r.targetFolder = target;
    r.ignoreLyric = ignoreLyric;
    r.targetKind = kind;
    return r;
}

inline CopyOutcome copy(const QString &source, const QStringList &names, const QString &target,
                        bool ignoreLyric = false, std::optional<FolderKind> kind = std::nullopt)
{
    return executeCopy(planCopy(request(source, names, target, ignoreLyric, kind)));
}

// A kind as the probe would have found it, written by hand.
inline FolderKind handMadeKind(WriteMethod method, NameRules names = NameRules::Posix, bool caseInsensitive = false,
                               qint64 maxFileSize = -1)
{
    FolderKind kind;
    kind.probed = kind.canCreate = true;
    kind.canLink = method == WriteMethod::Link;
    kind.canRenameNoReplace = method == WriteMethod::RenameNoReplace;
    kind.canRename = method == WriteMethod::Rename;
    kind.names = names;
    kind.caseInsensitive = caseInsensitive;
    kind.maxFileSize = maxFileSize;
    return kind;
}

inline const char *methodOption(WriteMethod method)
{
    switch (method) {
    case WriteMethod::Link:
        return "link";
    case WriteMethod::RenameNoReplace:
        return "noreplace";
    case WriteMethod::Rename:
        return "rename";
    case WriteMethod::Direct:
        return "direct";
    }
    return "";
}

inline QString helperDir()
{
    const QString fromCtest = qEnvironmentVariable("TB_TEST_BINARY_DIR");
    return fromCtest.isEmpty() ? QCoreApplication::applicationDirPath() : fromCtest;
}

// tests/helpers/copy_one, started with the given arguments and extra
// environment (LD_PRELOAD and the like); not waited for.
inline void startCopyOne(QProcess &process, const QStringList &args, const QStringList &environment = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // A sanitizer build would refuse a preload that comes before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(helperDir() + QStringLiteral("/copy_one"), args);
}

// Waits until copy_one says song `index` (counting from 0) is on its way,
// the child has ended, or a minute has passed.
inline void waitForSong(QProcess &child, int index)
{
    const QByteArray line = QByteArray("song ") + QByteArray::number(index) + '\n';
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    while (!seen.contains(line) && child.state() == QProcess::Running && waited.elapsed() < 60000) {
        child.waitForReadyRead(50);
        seen += child.readAllStandardOutput();
    }
}

// What copy_one printed after its copy: one "<result> <error> <name>" line
// per song, then "copied <n> flush <errno>".
struct ChildOutcome
{
    bool ran = false;
    QList<SongResult> results;
    QList<int> errors;
    QStringList targetNames;
    int copied = -1;
    int flushError = -1;
    int method = -1; // a WriteMethod
    QString output;
};

inline ChildOutcome runCopyOne(const QStringList &args, const QStringList &environment = {})
{
    QProcess process;
    startCopyOne(process, args, environment);
    ChildOutcome outcome;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        outcome.output = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &line : outcome.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("copied "))) {
            outcome.copied = line.section(QLatin1Char(' '), 1, 1).toInt();
            outcome.flushError = line.section(QLatin1Char(' '), 3, 3).toInt();
            outcome.method = line.section(QLatin1Char(' '), 5, 5).toInt();
            outcome.ran = true;
        } else if (!line.isEmpty() && line.at(0).isDigit()) {
            outcome.results << SongResult(line.section(QLatin1Char(' '), 0, 0).toInt());
            outcome.errors << line.section(QLatin1Char(' '), 1, 1).toInt();
            outcome.targetNames << line.section(QLatin1Char(' '), 2);
        }
    }
    return outcome;
}

} // namespace copytesting
