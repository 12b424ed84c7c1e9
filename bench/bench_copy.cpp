// Copies 1,000 songs with side-car lyric files into an empty folder, once with
// the copy engine (which flushes every file before naming it, and the folder
// at the end) and once with cp followed by sync, so that both figures end
// with the data on the disk: first into a folder on the local disk, then
// onto a FAT32 image mounted through fusefat (a fresh image for each copy;
// the engine learns the image's kind as the window does). fusefat takes
// time that grows with the number of entries in a folder (about 35 ms a new
// file in a folder of 50, 200 ms in one of 200), so the songs go to the
// image as people keep them: 40 album folders of 25 songs. Best of two runs
// each (or of the number given as the first argument); prints the ratios.
// Usage: bench_copy [runs] [songs]   (default 2 1000)

#include "copy/copyengine.h"
#include "deviceimage.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const char *data, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
}

// Songs of 200-500 KB cut from one random pool, each with a small .lrc; in
// `albums` sub-folders when not 0.
QStringList makeLibrary(const QString &folder, int songCount, int albums, qint64 *totalBytes)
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
        const QString album = albums ? QStringLiteral("Album %1/").arg(i % albums, 2, 10, QLatin1Char('0')) : QString();
        if (!album.isEmpty() && !QDir().mkpath(folder + QLatin1Char('/') + album))
            return {};
        const QString name = album + QStringLiteral("Song %1").arg(i, 4, 10, QLatin1Char('0'));
        const QString stem = folder + QLatin1Char('/') + name;
        const int size = 200 * 1024 + int(random.bounded(300 * 1024));
        const int offset = int(random.bounded(4096));
        if (!writeFile(stem + QStringLiteral(".mp3"), pool.constData() + offset, size)
            || !writeFile(stem + QStringLiteral(".lrc"), lyric.constData(), lyric.size()))
            return {};
        names << name + QStringLiteral(".mp3");
        *totalBytes += size + lyric.size();
    }
    return names;
}

// Wall seconds of one copy into `target` (which exists), or -1 when not
// every song arrived.
double timeEngine(const QString &source, const QStringList &names, const QString &target)
{
    CopyRequest request;
    request.sourceFolder = source;
    request.names = names;
    request.targetFolder = target;
    ::sync();
    CopyOutcome outcome;
    const double seconds = measure([&] { outcome = executeCopy(planCopy(request)); }).wall;
    return outcome.copied == names.size() ? seconds : -1;
}

double timeCp(const QString &source, const QString &target)
{
    const QStringList args{QStringLiteral("-r"), QStringLiteral("--"), source + QStringLiteral("/."),
                           target + QLatin1Char('/')};
    ::sync();
    bool copied = false;
    QProcess sync;
    const double seconds = measure([&] {
        QProcess cp;
        cp.start(QStringLiteral("cp"), args);
        cp.waitForFinished(-1);
        copied = cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
        sync.start(QStringLiteral("sync"), QStringList());
        sync.waitForFinished(-1);
    }).wall;
    return copied && sync.exitCode() == 0 ? seconds : -1;
}

// An empty folder to copy into, kept while the object lives.
struct Target
{
    QString path;
    std::unique_ptr<DeviceImage> image;
    QString failure; // why there is none
};
using MakeTarget = std::function<Target(const QString &name)>;

// Best of `runs` of each, alternating which goes first (the first copy
// after a sync often runs faster). False when a copy failed.
bool compare(QTextStream &out, const char *where, const QString &source, const QStringList &names, int runs,
             const MakeTarget &makeTarget)
{
    std::vector<Span> engineRuns, cpRuns;
    for (int run = 1; run <= runs; ++run) {
        double engineSeconds = 0, cpSeconds = 0;
        for (const bool engine : {run % 2 == 0, run % 2 != 0}) {
            Target target = makeTarget(QStringLiteral("%1-%2").arg(engine ? "engine" : "cp").arg(run));
            if (target.path.isEmpty()) {
                out << where << ": no target (" << target.failure << ")\n";
                return false;
            }
            (engine ? engineSeconds : cpSeconds) =
                engine ? timeEngine(source, names, target.path) : timeCp(source, target.path);
            if (!target.image)
                QDir(target.path).removeRecursively();
        }
        if (engineSeconds < 0 || cpSeconds < 0) {
            out << where << ", run " << run << " failed: engine " << (engineSeconds < 0 ? "failed" : "ok") << ", cp "
                << (cpSeconds < 0 ? "failed" : "ok") << "\n";
            return false;
        }
        out << where << ", run " << run << ": engine " << engineSeconds * 1e3 << " ms, cp + sync " << cpSeconds * 1e3
            << " ms\n";
        out.flush();
        engineRuns.push_back({engineSeconds, 0});
        cpRuns.push_back({cpSeconds, 0});
    }
    const double bestEngine = fastest(engineRuns).wall;
    const double bestCp = fastest(cpRuns).wall;
    out << where << ", best: engine " << bestEngine * 1e3 << " ms, cp + sync " << bestCp * 1e3
        << " ms, ratio engine/(cp + sync) " << QString::number(bestEngine / bestCp, 'f', 3) << "\n";
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    // The journal of direct writes, if any, stays out of the user's folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(base.filePath(QStringLiteral("data"))));
    const QString source = base.filePath(QStringLiteral("library"));
    const QString albums = base.filePath(QStringLiteral("albums"));
    QDir().mkpath(source);
    QDir().mkpath(albums);
    const int runs = qMax(2, app.arguments().value(1).toInt()); // optional: more runs
    const int songCount = qMax(1, app.arguments().value(2, QStringLiteral("1000")).toInt());
    qint64 totalBytes = 0;
    const QStringList names = makeLibrary(source, songCount, 0, &totalBytes);
    const QStringList albumNames = makeLibrary(albums, songCount, 40, &totalBytes);
    if (names.size() != songCount || albumNames.size() != songCount) {
        out << "could not write the libraries in " << base.path() << "\n";
        return 1;
    }
    out << "library: " << songCount << " songs + " << songCount << " .lrc files, "
        << QString::number(double(totalBytes) / (1024 * 1024), 'f', 1) << " MiB in " << base.path()
        << " (flat, and in 40 album folders)\n";

    const bool disk = compare(out, "local disk", source, names, runs, [&](const QString &name) {
        Target target;
        target.path = base.filePath(name);
        QDir(target.path).removeRecursively();
        QDir().mkpath(target.path); // the engine never creates its target
        return target;
    });
    const int imageMiB = int(totalBytes >> 20) * 3 / 2 + 64;
    const bool fat = compare(out, "fusefat image, album folders", albums, albumNames, runs, [&](const QString &) {
        Target target;
        target.image = std::make_unique<DeviceImage>(DeviceImage::Fat32, QStringLiteral("BENCH"), imageMiB);
        if (target.image->mount())
            target.path = target.image->mountPoint();
        else
            target.failure = target.image->skipReason().isEmpty() ? target.image->error() : target.image->skipReason();
        return target;
    });
    return disk && fat ? 0 : 1;
}
