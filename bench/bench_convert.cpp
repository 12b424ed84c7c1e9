// Songs converted on their way to a device: FLAC songs (generated) copied
// by the copy engine as MP3 V2 and as Opus 160, onto a local folder and
// onto a fusefat image, each against the ffmpeg command making the same
// format from the same files two at a time onto the same kind of target.
// Prints wall and processor times, their ratios, and the longest gap
// between two progress calls (each is a turn of the window's event loop
// during a copy). The machine is shared: the processor time (every thread,
// ffmpeg's children included) is the steadier comparison.
// TB_BENCH_SONGS (100) and TB_BENCH_SECONDS (180) change the library;
// TB_BENCH_NOFAT=1 leaves the image out.

#include "audiofiles.h"
#include "copy/copyengine.h"
#include "copy/copyplan.h"
#include "deviceimage.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

struct Run
{
    Span span;
    qint64 longestTurnMs = 0;
    int copied = 0;
};

Run convertWithEngine(const QString &source, const QStringList &names, const QString &target, ConvertFormat format)
{
    CopyRequest request;
    request.sourceFolder = source;
    request.names = names;
    request.targetFolder = target;
    request.ignoreLyric = true;
    request.conversion.format = format;
    Run run;
    QElapsedTimer turn;
    turn.start();
    const auto gap = [&] {
        run.longestTurnMs = qMax(run.longestTurnMs, turn.restart());
        return true;
    };
    run.span = measure([&] {
        const CopyPlan plan = planCopy(request, [&](int, int) { return gap(); });
        run.copied = executeCopy(plan, [&](int, int, const QString &) { return gap(); }).copied;
    });
    return run;
}

double childrenCpuSeconds()
{
    struct rusage usage;
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// `ffmpeg -i x.flac <options> y.<extension>` over every FLAC, two at a time.
Span convertWithCommand(const QString &source, const QString &target, const QString &options,
                        const QString &extension)
{
    const QString script = QStringLiteral("cd '%1' && ls *.flac | xargs -P 2 -I{} sh -c 'ffmpeg -v error -nostdin -i "
                                          "\"{}\" %3 \"%2/$(basename \"{}\" .flac).%4\"'")
                               .arg(source, target, options, extension);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    Span span;
    span.wall = clock.elapsed() / 1000.0;
    span.cpu = childrenCpuSeconds() - cpuBefore;
    return span;
}

// A fresh empty folder of the kind asked for; the image, when it is one,
// lives as long as the returned pointer.
struct Target
{
    QString path;
    std::unique_ptr<DeviceImage> image;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int songs = envInt("TB_BENCH_SONGS", 100);
    const int seconds = envInt("TB_BENCH_SECONDS", 180);
    const bool withFat = qEnvironmentVariableIntValue("TB_BENCH_NOFAT") == 0;
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("flac"));
    QDir().mkpath(source);
    std::printf("making %d FLAC songs of %d s...\n", songs, seconds);
    QStringList names;
    const QString first = source + QStringLiteral("/song000.flac");
    if (!makeTone(first, {double(seconds), 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("flac")}}))
        return 1;
    for (int i = 0; i < songs; ++i) {
        const QString name = QStringLiteral("song%1.flac").arg(i, 3, 10, QLatin1Char('0'));
        if (i > 0)
            QFile::copy(first, source + QLatin1Char('/') + name);
        QMap<QString, QString> tags = richTags();
        tags[QStringLiteral("TITLE")] = name;
        writeRichTags(source + QLatin1Char('/') + name, tags, pngPicture(300));
        names << name;
    }
    const qint64 flacBytes = QFileInfo(first).size() * songs;
    int counter = 0;
    const auto makeTarget = [&](bool fat) {
        Target target;
        if (!fat) {
            target.path = work.filePath(QStringLiteral("target%1").arg(++counter));
            QDir().mkpath(target.path);
            return target;
        }
        // Room for the MP3s at about a fifth of the FLACs, and then some.
        const int mib = int(flacBytes >> 20) / 3 + 64;
        target.image = std::make_unique<DeviceImage>(DeviceImage::Fat32, QStringLiteral("BENCH"), mib);
        if (target.image->mount()) {
            target.path = target.image->mountPoint();
        } else {
            std::printf("no fusefat image: %s\n",
                        qPrintable(target.image->skipReason().isEmpty() ? target.image->error()
                                                                        : target.image->skipReason()));
            target.image.reset();
        }
        return target;
    };

    const struct
    {
        const char *label;
        ConvertFormat format;
        const char *command;
        const char *extension;
    } formats[] = {{"MP3 V2", ConvertFormat::Mp3, "-q:a 2", "mp3"},
                   {"Opus 160", ConvertFormat::Opus, "-c:a libopus -b:a 160k", "opus"}};
    int failed = 0;
    for (const bool fat : {false, true}) {
        if (fat && !withFat)
            continue;
        std::printf("onto %s\n", fat ? "a fusefat image" : "a local folder");
        for (const auto &f : formats) {
            Span command;
            {
                const Target target = makeTarget(fat);
                if (target.path.isEmpty())
                    continue;
                command = convertWithCommand(source, target.path, QLatin1String(f.command), QLatin1String(f.extension));
            }
            Run run;
            {
                const Target target = makeTarget(fat);
                if (target.path.isEmpty())
                    continue;
                run = convertWithEngine(source, names, target.path, f.format);
            }
            std::printf("  ffmpeg %-24s xargs -P 2: %8.2f s wall %8.2f s cpu\n", f.command, command.wall, command.cpu);
            std::printf("  Tunebridge %-9s                 %8.2f s wall %8.2f s cpu  (%.2fx wall, %.2fx cpu; %d of %d "
                        "copied; longest turn %lld ms)\n",
                        f.label, run.span.wall, run.span.cpu, run.span.wall / command.wall, run.span.cpu / command.cpu,
                        run.copied, songs, run.longestTurnMs);
            if (run.copied != songs)
                ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
