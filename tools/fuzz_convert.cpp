// Mutation fuzzing of the conversion's decoding path, run by hand (best
// under the sanitizer build): short tagged FLAC, WAV and ALAC-in-M4A songs
// with a cover are flipped, overwritten, cut, stretched and truncated, and
// each mutant is converted as a copy converts it (to MP3, AAC and Opus in
// turn). A mutant must give a reason or a whole file: a conversion that
// reports success must leave a file FFmpeg reads in the target format, with
// no less audio than the source's header promised; none may take long.
// Mutants that broke a rule are kept for a look.
//
//   tunebridge-fuzz-convert [--mutants N] [--seed S] [--keep DIR]
#include "audiofiles.h"
#include "base/scopedfd.h"
#include "convert/audioconverter.h"
#include "convert/songconversion.h"
#include "fuzzing.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Seed
{
    QByteArray suffix;
    QByteArray bytes;
};

QList<Seed> makeSeeds()
{
    QList<Seed> seeds;
    TestDir scratch;
    const struct
    {
        const char *suffix;
        ToneSpec tone;
    } kinds[] = {
        {"flac", {1.5, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("flac")}}},
        {"flac", {1.0, 96000, 1, {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"), QStringLiteral("s32")}}},
        {"wav", {1.0, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}}},
        {"wav", {0.5, 48000, 6, {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}}},
        {"m4a", {1.5, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("alac")}}},
    };
    int n = 0;
    for (const auto &kind : kinds) {
        const QString path = scratch.filePath(QStringLiteral("seed%1.%2").arg(n++).arg(QLatin1String(kind.suffix)));
        if (!makeTone(path, kind.tone) || !writeRichTags(path, richTags(), pngPicture(64))) {
            std::printf("could not write a %s seed\n", kind.suffix);
            continue;
        }
        seeds.append({QByteArray(kind.suffix), fileBytes(path)});
    }
    return seeds;
}

ConversionSetting settingFor(int i)
{
    ConversionSetting setting;
    const ConvertFormat formats[] = {ConvertFormat::Mp3, ConvertFormat::Aac, ConvertFormat::Opus};
    setting.format = formats[i % 3];
    return setting;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const auto [mutants, seed, keep] = fuzzOptions(app.arguments(), 600);
    if (!ffmpegAvailable()) {
        std::printf("the ffmpeg command makes the seeds; it is not installed\n");
        return 2;
    }
    const QList<Seed> seeds = makeSeeds();
    if (seeds.isEmpty())
        return 2;
    std::printf("%lld seeds, %d mutants, random seed %u\n", qlonglong(seeds.size()), mutants, seed);
    Mutator mutator(seed);
    TestDir dir;
    int converted = 0, refused = 0, broken = 0, slow = 0;
    double slowest = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < mutants; ++i) {
        const Seed &from = seeds.at(mutator.below(int(seeds.size())));
        const QByteArray name = "mutant." + from.suffix;
        const QByteArray bytes = mutator.mutate(from.bytes);
        const QByteArray path = dir.createFileBytes(name, bytes);
        const ConversionSetting setting = settingFor(i);

        const ScopedFd in(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        const AudioProbe stated = probeAudio(in.get());
        QElapsedTimer timer;
        timer.start();
        const ConvertedSong song = convertSong(in.get(), name, setting);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = qMax(slowest, seconds);
        bool keepIt = false;
        if (seconds > 5) {
            ++slow;
            keepIt = true;
            std::printf("mutant %d (%s to %s): took %.2f s\n", i, name.constData(), qPrintable(setting.extension()), seconds);
        }
        if (!song.error.isEmpty()) {
            ++refused;
        } else {
            ++converted;
            QString wrong;
            const AudioProbe out = song.file ? probeAudio(song.file->get()) : AudioProbe();
            if (!out.ok)
                wrong = QStringLiteral("the converted file is not one FFmpeg reads");
            else if (out.codec != QLatin1String(namesOf(setting.format).codec))
                wrong = QStringLiteral("the converted file holds %1").arg(out.codec);
            else if (stated.ok && stated.seconds > 0 && song.sourceSeconds < stated.seconds - 0.05)
                wrong = QStringLiteral("%1 s of the %2 s the header states, passed as whole")
                            .arg(song.sourceSeconds)
                            .arg(stated.seconds);
            if (!wrong.isEmpty()) {
                ++broken;
                keepIt = true;
                std::printf("mutant %d (%s to %s): %s\n", i, name.constData(), qPrintable(setting.extension()),
                            qPrintable(wrong));
            }
        }
        if (keepIt && !keep.isEmpty())
            QFile::copy(QFile::decodeName(path), QStringLiteral("%1/mutant-%2.%3").arg(keep).arg(i).arg(QString::fromLatin1(from.suffix)));
        ::unlink(path.constData());
    }
    std::printf("done in %.1f s: %d converted, %d refused with a reason, %d broken, %d over 5 s (slowest %.2f s)\n",
                double(all.nsecsElapsed()) / 1e9, converted, refused, broken, slow, slowest);
    return broken == 0 && slow == 0 ? 0 : 1;
}
