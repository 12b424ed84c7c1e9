// Songs converted on their way to a device: FLAC songs (generated) copied
// into a local folder as MP3 V2 and as Opus 160 by the copy engine, against
// the ffmpeg command converting the same files to MP3 V2 two at a time.
// Prints both times, their ratio, and the longest gap between two progress
// calls (each is a turn of the window's event loop during a copy).
// TB_BENCH_SONGS (100) and TB_BENCH_SECONDS (180) change the library.

#include "audiofiles.h"
#include "copy/copyengine.h"
#include "copy/copyplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

struct Run
{
    double seconds = 0;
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
    QElapsedTimer clock, turn;
    clock.start();
    turn.start();
    const auto gap = [&] {
        run.longestTurnMs = qMax(run.longestTurnMs, turn.restart());
        return true;
    };
    const CopyPlan plan = planCopy(request, [&](int, int) { return gap(); });
    const CopyOutcome outcome = executeCopy(plan, [&](int, int, const QString &) { return gap(); });
    run.seconds = clock.elapsed() / 1000.0;
    run.copied = outcome.copied;
    return run;
}

double convertWithCommand(const QString &source, const QString &target)
{
    QElapsedTimer clock;
    clock.start();
    const QString script = QStringLiteral(
        "cd '%1' && ls *.flac | xargs -P 2 -I{} sh -c 'ffmpeg -v error -nostdin -i \"{}\" -q:a 2 \"%2/$(basename \"{}\" .flac).mp3\"'")
                               .arg(source, target);
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int songs = envInt("TB_BENCH_SONGS", 100);
    const int seconds = envInt("TB_BENCH_SECONDS", 180);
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

    const struct
    {
        const char *label;
        ConvertFormat format;
    } formats[] = {{"MP3 V2", ConvertFormat::Mp3}, {"Opus 160", ConvertFormat::Opus}};
    QDir().mkpath(work.filePath(QStringLiteral("ffmpeg")));
    const double command = convertWithCommand(source, work.filePath(QStringLiteral("ffmpeg")));
    std::printf("ffmpeg -q:a 2, xargs -P 2:      %8.2f s\n", command);
    for (const auto &f : formats) {
        const QString target = work.filePath(QString::fromLatin1(f.label).replace(QLatin1Char(' '), QLatin1Char('_')));
        QDir().mkpath(target);
        const Run run = convertWithEngine(source, names, target, f.format);
        std::printf("Tunebridge %-9s            %8.2f s  (%.2fx the command; %d of %d copied; longest turn %lld ms)\n",
                    f.label, run.seconds, run.seconds / command, run.copied, songs, run.longestTurnMs);
    }
    return 0;
}
