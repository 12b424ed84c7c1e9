// Copies 1,000 songs with side-car lyric files into an empty folder, once with
// the copy engine (which flushes every file before naming it, and the folder
// at the end) and once with cp followed by sync, so that both figures end
// with the data on the disk. Best of two runs each (or of the number given as
// the first argument); prints the ratio.

#include "core/copyengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

namespace {

constexpr int songCount = 1000;

bool writeFile(const QString &path, const char *data, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
}

// Songs of 200-500 KB cut from one random pool, each with a small .lrc.
QStringList makeLibrary(const QString &folder, qint64 *totalBytes)
{
    constexpr int maxSize = 500 * 1024;
    QByteArray pool(maxSize + 4096, Qt::Uninitialized);
    QRandomGenerator random(20240601);
    for (char &b : pool)
        b = char(random.bounded(256));
    const QByteArray lyric = QByteArray("[00:00.00]la la la\n").repeated(100);

    QStringList names;
    *totalBytes = 0;
    for (int i = 0; i < songCount; ++i) {
        const QString stem = QStringLiteral("%1/Song %2").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        const int size = 200 * 1024 + int(random.bounded(300 * 1024));
        const int offset = int(random.bounded(4096));
        if (!writeFile(stem + QStringLiteral(".mp3"), pool.constData() + offset, size)
            || !writeFile(stem + QStringLiteral(".lrc"), lyric.constData(), lyric.size()))
            return {};
        names << QStringLiteral("Song %1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        *totalBytes += size + lyric.size();
    }
    return names;
}

qint64 timeEngine(const QString &source, const QStringList &names, const QString &target, int *copied)
{
    QDir().mkpath(target); // the engine never creates its target
    CopyRequest request;
    request.sourceFolder = source;
    request.names = names;
    request.targetFolder = target;
    ::sync();
    QElapsedTimer timer;
    timer.start();
    const CopyOutcome outcome = executeCopy(planCopy(request));
    const qint64 ns = timer.nsecsElapsed();
    *copied = outcome.copied;
    return ns;
}

qint64 timeCp(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    QStringList args{QStringLiteral("--")};
    const QStringList files = QDir(source).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files)
        args << source + QLatin1Char('/') + file;
    args << target + QLatin1Char('/');
    ::sync();
    QElapsedTimer timer;
    timer.start();
    QProcess cp;
    cp.start(QStringLiteral("cp"), args);
    cp.waitForFinished(-1);
    const bool copied = cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
    QProcess sync;
    sync.start(QStringLiteral("sync"), QStringList());
    sync.waitForFinished(-1);
    const qint64 ns = timer.nsecsElapsed();
    return copied && sync.exitCode() == 0 ? ns : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    const QString source = base.filePath(QStringLiteral("library"));
    QDir().mkpath(source);
    qint64 totalBytes = 0;
    const QStringList names = makeLibrary(source, &totalBytes);
    if (names.size() != songCount) {
        out << "could not write the library in " << source << "\n";
        return 1;
    }
    out << "library: " << songCount << " songs + " << songCount << " .lrc files, "
        << QString::number(double(totalBytes) / (1024 * 1024), 'f', 1) << " MiB in " << base.path() << "\n";

    const int runs = qMax(2, app.arguments().value(1).toInt()); // optional: more runs
    qint64 bestEngine = -1, bestCp = -1;
    for (int run = 1; run <= runs; ++run) {
        // Alternates which goes first: the first copy after a sync often runs faster.
        int copied = 0;
        qint64 cpNs = 0, engineNs = 0;
        const QString cpTarget = base.filePath(QStringLiteral("cp-%1").arg(run));
        const QString engineTarget = base.filePath(QStringLiteral("engine-%1").arg(run));
        if (run % 2 == 1) {
            cpNs = timeCp(source, cpTarget);
            engineNs = timeEngine(source, names, engineTarget, &copied);
        } else {
            engineNs = timeEngine(source, names, engineTarget, &copied);
            cpNs = timeCp(source, cpTarget);
        }
        if (cpNs < 0 || copied != songCount) {
            out << "run " << run << " failed: cp " << (cpNs < 0 ? "failed" : "ok") << ", engine copied " << copied
                << "\n";
            return 1;
        }
        QDir(cpTarget).removeRecursively();
        QDir(engineTarget).removeRecursively();
        out << "run " << run << ": engine " << engineNs / 1e6 << " ms, cp + sync " << cpNs / 1e6 << " ms\n";
        bestEngine = bestEngine < 0 ? engineNs : qMin(bestEngine, engineNs);
        bestCp = bestCp < 0 ? cpNs : qMin(bestCp, cpNs);
    }
    out << "best: engine " << bestEngine / 1e6 << " ms, cp + sync " << bestCp / 1e6 << " ms, ratio engine/(cp + sync) "
        << QString::number(double(bestEngine) / double(bestCp), 'f', 3) << " (goal <= 1.2)\n";
    return 0;
}
