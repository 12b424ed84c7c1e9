/*
 * Runs the converter on real audio and judges the results with ffmpeg as an independent decoder.
 * The conversion tests make a source, pass it through convertInto(), which hands an open
 * descriptor to convertSong() and keeps the result under a name, and then read back length, tags
 * and cover. Others ask for decisions alone: whether a song converts, what it will be called, how
 * large it will be, and which setting belongs to a device. The last test kills a separate copying
 * process halfway and lets a second copy finish the job.
 */
#include "audiofiles.h"
#include "copytesting.h"
#include "testdir.h"

#include "base/scopedfd.h"
#include "convert/audioconverter.h"
#include "convert/conversionsetting.h"
#include "convert/songconversion.h"
#include "devices/folderidentity.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// Lets the format be a column type in the test tables. It has to stand at global scope and before
// the first use as a column.
Q_DECLARE_METATYPE(ConvertFormat)

using namespace copytesting;

namespace {

// A quality of -1 asks for the format's own default. The tests below show which: estimatedSize()
// expects 256 kbit/s for AAC and 160 for Opus, and an MP3 setting saved with -1 is loaded as 2.
ConversionSetting settingFor(ConvertFormat format, int quality = -1)
{
    ConversionSetting setting;
    setting.format = format;
    setting.quality = quality;
    return setting;
}

// Converts `source` and keeps the result as `target`; the error when it fails.
QString convertInto(const QString &source, const QString &target, const ConversionSetting &setting,
                    QString *warning = nullptr, const std::atomic_bool *cancel = nullptr)
{
    const ScopedFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return QStringLiteral("cannot open the source");
    ConvertedSong song = convertSong(in.get(), QFile::encodeName(source), setting, cancel);
    // Handed over before the checks below, so the caller gets the warning whether or not the
    // conversion succeeded.
    if (warning)
        *warning = song.warning;
    // Cancelling is reported ahead of any error text, so a stopped conversion is not mistaken for
    // a broken source.
    if (song.cancelled)
        return QStringLiteral("cancelled");
    if (!song.error.isEmpty())
        return song.error;
    // The target is created only once the conversion has succeeded. badInput() relies on this when
    // it checks that no output exists after an error.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the target");
    QFile in2;
    // Opening by descriptor leaves the ownership with song.file, which closes it when song goes
    // out of scope.
    if (!in2.open(song.file->get(), QIODevice::ReadOnly))
        return QStringLiteral("cannot read the converted file");
    // The position belongs to the descriptor and is wherever the writing left it, so reading
    // starts with a return to the beginning.
    in2.seek(0);
    out.write(in2.readAll());
    return QString();
}

QStringList workFiles()
{
    // The names begin with a dot, so QDir::Hidden is needed; without it the list would be empty
    // whatever was left behind.
    return QDir(QDir::tempPath()).entryList({QStringLiteral(".tunebridge-convert-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The converter on real files made by ffmpeg: what comes out decodes end to
// end at the source's length with its tags and cover, and whatever comes in
// broken gives a reason instead of a file.
class ConvertTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class, so the others need not look
        // for ffmpeg themselves.
        if (!ffmpegAvailable())
            QSKIP("the ffmpeg command makes and checks the files; it is not installed");
    }

    void convertsWithTagsAndLength_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<QString>("codecOut");
        const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
        const QStringList alac{QStringLiteral("-c:a"), QStringLiteral("alac")};
        const QStringList wav{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
        const QStringList aiff{QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")};
        // ffmpeg's FLAC encoder takes 24-bit audio in the 32-bit sample format, so s32 is what
        // asks for a 24-bit file.
        const QStringList flac24{QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"),
                                 QStringLiteral("s32")};
        // The last column is the codec name expected from audioCodecOf() on the finished file. It
        // is kept apart from the extension, since AAC ends up in a file named .m4a.
        const struct
        {
            const char *name;
            ConvertFormat format;
            const char *codec;
        } formats[] = {{"mp3", ConvertFormat::Mp3, "mp3"}, {"aac", ConvertFormat::Aac, "aac"},
                       {"opus", ConvertFormat::Opus, "opus"}};
        // Four sources for each of three formats give twelve rows. The 192 kHz source is above the
        // 48 kHz that MP3 and Opus end at, so those conversions have to resample and still keep
        // the length.
        for (const auto &f : formats) {
            QTest::addRow("flac to %s", f.name) << "song.flac" << flac << 44100 << 2 << f.format << f.codec;
            QTest::addRow("alac m4a to %s", f.name) << "song.m4a" << alac << 44100 << 2 << f.format << f.codec;
            QTest::addRow("wav to %s", f.name) << "song.wav" << wav << 48000 << 2 << f.format << f.codec;
            QTest::addRow("24-bit 192 kHz flac to %s", f.name) << "hires.flac" << flac24 << 192000 << 2 << f.format
                                                               << f.codec;
        }
        QTest::newRow("aiff to mp3") << "song.aiff" << aiff << 44100 << 2 << ConvertFormat::Mp3 << "mp3";
        QTest::newRow("mono flac at 22 kHz to mp3") << "mono.flac" << flac << 22050 << 1 << ConvertFormat::Mp3 << "mp3";
        QTest::newRow("8 channels wav to aac") << "surround.wav" << wav << 48000 << 8 << ConvertFormat::Aac << "aac";
        QTest::newRow("8 channels flac to opus") << "surround.flac" << flac << 48000 << 8 << ConvertFormat::Opus
                                                 << "opus";
    }
    void convertsWithTagsAndLength()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, codec);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(ConvertFormat, format);
        QFETCH(QString, codecOut);
        TestDir dir;
        const QString in = dir.filePath(source);
        // 3.3 seconds at 44100 Hz are 145530 samples, about 126.3 MP3 frames of 1152 samples. The
        // odd length makes padding at the end show up in the comparison below.
        QVERIFY(makeTone(in, {3.3, rate, channels, codec}));
        const QByteArray cover = pngPicture(40);
        QVERIFY(writeRichTags(in, richTags(), cover));
        // The length to compare with is measured by decoding the source, not taken from the
        // request, so both sides are measured the same way.
        const double sourceSeconds = decodedSeconds(in);
        QVERIFY(sourceSeconds > 3.2);

        const ConversionSetting setting = settingFor(format);
        const QString out = dir.filePath(QStringLiteral("out.") + setting.extension());
        QCOMPARE(convertInto(in, out, setting), QString());
        QCOMPARE(audioCodecOf(out), codecOut);
        const double seconds = decodedSeconds(out);
        // At 44100 Hz the margin of 0.05 s is 2205 samples, less than two MP3 frames. Encoder
        // delay or padding left in the result would soon exceed it.
        QVERIFY2(qAbs(seconds - sourceSeconds) < 0.05,
                 qPrintable(QStringLiteral("%1 s from %2 s").arg(seconds).arg(sourceSeconds)));

        const QMap<QString, QString> tags = readRichTags(out);
        const QMap<QString, QString> expected = richTags();
        // Only the expected tags are looked up, so an additional tag written by the encoder does
        // not fail the test.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(tags.value(it.key()), it.value());
        // Compared byte for byte: a cover that was decoded and encoded again would fail even if it
        // looked the same.
        QCOMPARE(readCover(out), cover);
        // The converted file is released when convertInto() returns, so by now no work file may be
        // left in the temporary folder.
        QVERIFY(workFiles().isEmpty());
    }

    void quality_data()
    {
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        // MP3 counts down (V0 is the best), the bit rates up.
        QTest::newRow("mp3 V9 vs V0") << ConvertFormat::Mp3 << 9 << 0;
        // Here low and high stand for the expected size of the output, which is why MP3 has 9 as
        // low and 0 as high.
        QTest::newRow("aac 96 vs 256") << ConvertFormat::Aac << 96 << 256;
        QTest::newRow("opus 48 vs 192") << ConvertFormat::Opus << 48 << 192;
    }
    void quality()
    {
        QFETCH(ConvertFormat, format);
        QFETCH(int, low);
        QFETCH(int, high);
        TestDir dir;
        const QString in = dir.filePath(QStringLiteral("noise.flac"));
        // Noise: a tone would fit in the lowest rate whatever was asked.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i",
                                                "anoisesrc=d=4:c=pink:r=44100", "-ac", "2", "-c:a", "flac", in});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const QString lowOut = dir.filePath(QStringLiteral("low.") + settingFor(format).extension());
        const QString highOut = dir.filePath(QStringLiteral("high.") + settingFor(format).extension());
        QCOMPARE(convertInto(in, lowOut, settingFor(format, low)), QString());
        QCOMPARE(convertInto(in, highOut, settingFor(format, high)), QString());
        // The better quality must give a file more than half as large again: with 100000 bytes for
        // low, high needs more than 150000. The bit rates lie further apart than that, 256 to 96
        // being about 2.7 times, so the margin leaves room for tags and container.
        QVERIFY2(QFileInfo(highOut).size() > QFileInfo(lowOut).size() * 3 / 2,
                 qPrintable(QStringLiteral("%1 vs %2 bytes").arg(QFileInfo(highOut).size()).arg(QFileInfo(lowOut).size())));
    }

    void coverScaledToMaxEdge_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("maxEdge");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("large cover scaled") << 600 << 300 << true;
        QTest::newRow("small cover kept") << 200 << 300 << false;
        // A limit of 0 means that covers are not scaled at all, not that they shrink to nothing.
        QTest::newRow("no limit") << 600 << 0 << false;
    }
    void coverScaledToMaxEdge()
    {
        QFETCH(int, edge);
        QFETCH(int, maxEdge);
        QFETCH(bool, scaled);
        TestDir dir;
        const QString in = dir.filePath(QStringLiteral("song.flac"));
        QVERIFY(makeTone(in, {1.0, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("flac")}}));
        const QByteArray cover = pngPicture(edge);
        QVERIFY(writeRichTags(in, richTags(), cover));
        ConversionSetting setting = settingFor(ConvertFormat::Mp3);
        setting.coverMaxEdge = maxEdge;
        const QString out = dir.filePath(QStringLiteral("out.mp3"));
        QCOMPARE(convertInto(in, out, setting), QString());
        const QImage picture = QImage::fromData(readCover(out));
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.width(), scaled ? maxEdge : edge);
        // A kept cover has to be the very same bytes, while a scaled one has to differ. The width
        // alone would not show that a small cover had been encoded anew.
        QCOMPARE(readCover(out) == cover, !scaled);
    }

    // Broken or strange input: a reason, never a file passed off as whole.
    void badInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // matches the error; empty: converts
        QTest::newRow("empty file") << "empty" << "not an audio file";
        QTest::newRow("text named .flac") << "text" << "not an audio file";
        // The reason is a regular expression. A cut at half the bytes can fall inside a frame or
        // close to its edge, so either message is accepted.
        QTest::newRow("truncated flac") << "truncated" << "ends after|corrupt audio after";
        QTest::newRow("corrupt flac frames") << "corrupt" << "corrupt";
        QTest::newRow("no samples") << "silent" << "no audio";
        QTest::newRow("mp3 data named .flac") << "lying" << "";
        QTest::newRow("cover that is not a picture") << "badcover" << "";
    }
    void badInput()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestDir dir;
        const QString in = dir.filePath(QStringLiteral("bad.flac"));
        const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
        if (kind == QLatin1String("empty")) {
            dir.createFile(QStringLiteral("bad.flac"));
        } else if (kind == QLatin1String("text")) {
            dir.createFile(QStringLiteral("bad.flac"), QByteArray("just some words\n").repeated(200));
        } else if (kind == QLatin1String("truncated") || kind == QLatin1String("corrupt")) {
            QVERIFY(makeTone(in, {6.0, 44100, 2, flac}));
            QByteArray bytes = fileBytes(in);
            if (kind == QLatin1String("truncated")) {
                // The header still promises six seconds while the frames stop about halfway, so
                // the shortfall can be noticed by comparing the two.
                bytes.truncate(bytes.size() / 2);
            } else {
                // Changes each seventh byte in a stretch of 4000, which is 572 bytes. Starting at
                // a third of the file leaves the header readable, so the fault is met in the
                // frames. XOR with a value other than zero alters each byte it touches. The file
                // has to be at least 6000 bytes long for the stretch to fit.
                for (int i = bytes.size() / 3; i < bytes.size() / 3 + 4000; i += 7)
                    bytes[i] = char(bytes[i] ^ 0x5a);
            }
            dir.createFile(QStringLiteral("bad.flac"), bytes);
        } else if (kind == QLatin1String("silent")) {
            // A length of zero gives a well-formed file without samples, which is a different case
            // from the empty file above.
            QVERIFY(makeTone(in, {0.0, 44100, 2, flac}));
        } else if (kind == QLatin1String("lying")) {
            // The -f option makes ffmpeg write MP3 data although the name says .flac. The
            // conversion is expected to succeed, so the type has to come from the content and not
            // from the name.
            QVERIFY(makeTone(in, {2.0, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                  QStringLiteral("-f"), QStringLiteral("mp3")}}));
        } else if (kind == QLatin1String("badcover")) {
            QVERIFY(makeTone(in, {2.0, 44100, 2, flac}));
            QVERIFY(writeRichTags(in, richTags(), QByteArray("not a picture at all").repeated(10)));
        }
        ConversionSetting setting = settingFor(ConvertFormat::Mp3);
        // A limit can be applied only to a picture whose size is known, so the cover has to be
        // read, and the bad one comes to light.
        setting.coverMaxEdge = 300;
        const QString out = dir.filePath(QStringLiteral("out.mp3"));
        QString warning;
        const QString error = convertInto(in, out, setting, &warning);
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            QVERIFY(decodedSeconds(out) > 1.9);
            if (kind == QLatin1String("badcover")) {
                // A bad cover costs only the cover: the song still converts, its title is kept,
                // the warning mentions the cover, and the output has no picture.
                QCOMPARE(readRichTags(out).value(QStringLiteral("TITLE")), richTags().value(QStringLiteral("TITLE")));
                QVERIFY2(warning.contains(QLatin1String("cover")), qPrintable(warning));
                QVERIFY(readCover(out).isEmpty());
            }
        } else {
            QVERIFY2(error.contains(QRegularExpression(reason)), qPrintable(error));
            QVERIFY(!QFile::exists(out));
        }
        QVERIFY(workFiles().isEmpty());
    }

    void cancelStopsSoonAndLeavesNothing()
    {
        TestDir dir;
        const QString in = dir.filePath(QStringLiteral("long.flac"));
        // Ten minutes of audio, meant to keep the conversion busy well beyond the 300 ms after
        // which it is cancelled. If it did finish sooner, the error would be empty and the
        // comparison below would fail.
        QVERIFY(makeTone(in, {600.0, 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("flac")}}));
        // Written by the other thread while the conversion reads it, hence atomic.
        std::atomic_bool cancel{false};
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancel = true;
        });
        QElapsedTimer timer;
        timer.start();
        const QString error = convertInto(in, dir.filePath(QStringLiteral("out.mp3")), settingFor(ConvertFormat::Mp3),
                                          nullptr, &cancel);
        const qint64 took = timer.elapsed();
        // Joined before the first check. A failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the whole process.
        canceller.join();
        QCOMPARE(error, QStringLiteral("cancelled"));
        // 300 ms pass before the flag is set, which leaves the conversion about one second to
        // notice it and stop.
        QVERIFY2(took < 1300, qPrintable(QString::number(took)));
        QVERIFY(workFiles().isEmpty());
    }

    void whichSongsConvert_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<bool>("convertLossy");
        QTest::addColumn<bool>("converts");
        const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
        const QStringList alac{QStringLiteral("-c:a"), QStringLiteral("alac")};
        const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac")};
        const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        const QStringList vorbis{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
        QTest::newRow("flac, as it is") << "a.flac" << flac << ConvertFormat::None << false << false;
        QTest::newRow("flac to mp3") << "a.flac" << flac << ConvertFormat::Mp3 << false << true;
        // This row and the next share the name a.m4a but expect opposite answers: ALAC is lossless
        // and converts, AAC is lossy and stays. The extension therefore cannot decide it.
        QTest::newRow("alac m4a to aac") << "a.m4a" << alac << ConvertFormat::Aac << false << true;
        QTest::newRow("aac m4a stays") << "a.m4a" << aac << ConvertFormat::Mp3 << false << false;
        QTest::newRow("mp3 stays") << "a.mp3" << mp3 << ConvertFormat::Opus << false << false;
        QTest::newRow("mp3 to opus when everything converts") << "a.mp3" << mp3 << ConvertFormat::Opus << true << true;
        // Even with convertLossy set, a song already in the wanted format stays, as encoding it
        // again would only lose quality.
        QTest::newRow("mp3 stays mp3 when everything converts") << "a.mp3" << mp3 << ConvertFormat::Mp3 << true
                                                                << false;
        // Not every ffmpeg is built with the Vorbis encoder. grep gives 0 only when the encoder is
        // listed, and the row is added only then, since makeTone() could not make its source
        // otherwise.
        if (QProcess::execute(QStringLiteral("sh"), {"-c", "ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libvorbis"}) == 0)
            QTest::newRow("ogg vorbis to mp3 when everything converts") << "a.ogg" << vorbis << ConvertFormat::Mp3
                                                                        << true << true;
    }
    void whichSongsConvert()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(ConvertFormat, format);
        QFETCH(bool, convertLossy);
        QFETCH(bool, converts);
        TestDir dir;
        QVERIFY(makeTone(dir.filePath(file), {2.0, 44100, 2, codec}));
        ConversionSetting setting = settingFor(format);
        setting.convertLossy = convertLossy;
        const ScopedFd fd(::open(QFile::encodeName(dir.filePath(file)).constData(), O_RDONLY | O_CLOEXEC));
        const ConversionChoice choice = chooseConversion(fd.get(), setting);
        QCOMPARE(choice.convert, converts);
        // The length is checked only for songs that convert; for the others the test expects
        // nothing of it.
        if (converts)
            QVERIFY2(qAbs(choice.seconds - 2.0) < 0.1, qPrintable(QString::number(choice.seconds)));
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<QString>("converted");
        QTest::newRow("flac to mp3") << "song.flac" << ConvertFormat::Mp3 << "song.mp3";
        // Only the last part of the path is changed. The dot in the folder B.c is left alone, and
        // so is the one in A.b below, where the song itself has no extension to replace.
        QTest::newRow("in sub-folders") << "A/B.c/song.wav" << ConvertFormat::Aac << "A/B.c/song.m4a";
        QTest::newRow("dots in the name") << "1. Intro.v2.flac" << ConvertFormat::Opus << "1. Intro.v2.opus";
        QTest::newRow("no extension") << "A.b/song" << ConvertFormat::Mp3 << "A.b/song.mp3";
        // A dot at the very start opens the name and does not begin an extension, so the new one
        // is added behind it: .flac becomes .flac.mp3.
        QTest::newRow("hidden-looking name") << ".flac" << ConvertFormat::Mp3 << ".flac.mp3";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(ConvertFormat, format);
        QFETCH(QString, converted);
        QCOMPARE(convertedName(name, settingFor(format)), converted);
    }

    void estimatedSize_data()
    {
        QTest::addColumn<ConvertFormat>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("sourceBytes");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        // 256000 bits per second over 180 seconds, divided by 8, give 5760000 bytes. That is the
        // lower bound, and the 40000 bytes above it leave room for what is not audio.
        QTest::newRow("aac 256 for 180 s") << ConvertFormat::Aac << -1 << 180.0 << qint64(30000000)
                                           << qint64(5760000) << qint64(5800000);
        // 160000 / 8 * 60 is 1200000 bytes. The source size of 1 shows that it plays no part while
        // the length is known.
        QTest::newRow("opus 160 for 60 s") << ConvertFormat::Opus << -1 << 60.0 << qint64(1) << qint64(1200000)
                                           << qint64(1220000);
        // V2 has a variable bit rate, so the range is wider: over 100 seconds it allows an average
        // of 184 to 200 kbit/s.
        QTest::newRow("mp3 V2 for 100 s") << ConvertFormat::Mp3 << -1 << 100.0 << qint64(1) << qint64(2300000)
                                          << qint64(2500000);
        // A negative length means it is not known. The estimate then falls back on the source
        // size, and 5000000 / 5 is exactly 1000000, so both bounds are the same.
        QTest::newRow("unknown length: a fifth") << ConvertFormat::Mp3 << -1 << -1.0 << qint64(5000000)
                                                 << qint64(1000000) << qint64(1000000);
    }
    void estimatedSize()
    {
        QFETCH(ConvertFormat, format);
        QFETCH(int, quality);
        QFETCH(double, seconds);
        QFETCH(qint64, sourceBytes);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        const qint64 bytes = estimatedConvertedBytes(seconds, sourceBytes, settingFor(format, quality));
        QVERIFY2(bytes >= low && bytes <= high, qPrintable(QString::number(bytes)));
    }

    void settingKeptPerDevice()
    {
        TestDir home;
        // Sends the saved settings into the temporary folder. The user's own settings are not
        // touched, and the count of files at the end starts from none.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        FolderIdentity phone;
        phone.volume = QStringLiteral("mtp:serial-1");
        FolderIdentity player;
        player.volume = QStringLiteral("uuid:ABCD-1234");
        player.pathInMount = QStringLiteral("Music");
        QCOMPARE(loadConversionSetting(phone), ConversionSetting()); // as it is by default

        ConversionSetting opus = settingFor(ConvertFormat::Opus, 96);
        opus.convertLossy = true;
        opus.coverMaxEdge = 500;
        QVERIFY(saveConversionSetting(phone, opus));
        QVERIFY(saveConversionSetting(player, settingFor(ConvertFormat::Mp3)));
        QCOMPARE(loadConversionSetting(phone), opus);
        // Saved with quality -1 and loaded as 2: the default comes back as a definite number, not
        // as the marker.
        QCOMPARE(loadConversionSetting(player), settingFor(ConvertFormat::Mp3, 2));
        // An identity with nothing in it gets the defaults, even though settings for two other
        // devices are stored by now.
        QCOMPARE(loadConversionSetting(FolderIdentity()), ConversionSetting());
        // Nothing of it in the folder a settings.json would be in.
        QVERIFY(QDir(home.path() + QStringLiteral("/Tunebridge/conversions")).entryList(QDir::Files).size() == 2);
        // The variable belongs to the whole process, so it is cleared for the tests that run after
        // this one.
        qunsetenv("XDG_DATA_HOME");
    }
    // A copy killed while it converts never leaves a short song under its
    // own name; the next copy removes the dead copy's temporary and
    // converts what is missing.
    void killDuringConversion_data()
    {
        QTest::addColumn<ConvertFormat>("format");
        QTest::newRow("mp3") << ConvertFormat::Mp3;
        QTest::newRow("opus") << ConvertFormat::Opus;
    }
    void killDuringConversion()
    {
        QFETCH(ConvertFormat, format);
        // The extension has two uses: it names the format on the child's command line, and it is
        // the ending expected on the converted songs.
        const QString extension = QLatin1String(namesOf(format).extension);
        // The copy runs as a program of its own because SIGKILL ends a whole process, which here
        // must not be the test.
        const QString child = helperDir() + QStringLiteral("/copy_one");
        QVERIFY2(QFile::exists(child), qPrintable(QStringLiteral("build the target copy_one into %1").arg(helperDir())));
        TestDir source, target;
        constexpr double seconds = 12;
        QStringList names;
        // Enough songs after the second that an idle machine is still
        // converting when the kill comes.
        for (int i = 0; i < 10; ++i) {
            names << QStringLiteral("song%1.flac").arg(i);
            QVERIFY(makeTone(source.filePath(names.last()), {seconds, 44100, 2, {"-c:a", "flac"}}));
        }
        QProcess copy;
        startCopyOne(copy, QStringList{QStringLiteral("--ignore-lyric"), QStringLiteral("--convert"), extension,
                                       source.path(), target.path()}
                               + names);
        QVERIFY(copy.waitForStarted());
        // Killed at a moment while the first songs convert or are written.
        waitForSong(copy, 2);
        // A random pause of 0 to 99 ms moves the kill to a different point on each run, so that
        // over many runs it falls into converting as well as writing.
        QThread::msleep(QRandomGenerator::global()->bounded(100));
        QVERIFY2(copy.state() == QProcess::Running, "the copy ended before it could be killed");
        ::kill(pid_t(copy.processId()), SIGKILL);
        QVERIFY(copy.waitForFinished(30000));
        // Qt reports a process ended by a signal as CrashExit. A normal exit would mean the copy
        // had ended before the signal reached it.
        QCOMPARE(copy.exitStatus(), QProcess::CrashExit);

        QStringList songsThere, temporaries;
        for (const QString &name : entries(target.path())) {
            // Temporaries may be of any length, so they are set aside. Whatever stands under a
            // song's own name has to be complete.
            if (name.startsWith(QLatin1String(".tunebridge-"))) {
                temporaries << name;
                continue;
            }
            songsThere << name;
            const double length = decodedSeconds(target.filePath(name));
            QVERIFY2(qAbs(length - seconds) <= 0.05, qPrintable(QStringLiteral("%1 has %2 s").arg(name).arg(length)));
        }
        // At least one song has to be missing, or the second copy would have nothing to do and the
        // rest would prove little.
        QVERIFY2(songsThere.size() < names.size(), "the kill came after every song was done");

        // The same request as the child's, now run inside the test: same folders, names and
        // format, and lyrics ignored again.
        CopyRequest next;
        next.sourceFolder = source.path();
        next.targetFolder = target.path();
        next.names = names;
        next.ignoreLyric = true;
        next.conversion.format = format;
        const CopyOutcome outcome = executeCopy(planCopy(next));
        // Songs finished before the kill are recognised under their converted names and not done
        // again: with 3 of 10 there, the second copy reports 7.
        QCOMPARE(outcome.copied, int(names.size() - songsThere.size()));
        QStringList expected;
        for (const QString &name : names)
            expected << QFileInfo(name).completeBaseName() + QLatin1Char('.') + extension;
        const QStringList after = entries(target.path());
        // The lists must match exactly, so a temporary left by the killed copy would fail here
        // too. The names run from song0 to song9, so the order they were made in is also their
        // sorted order.
        QVERIFY2(after == expected, qPrintable(after.join(QStringLiteral(", "))));
        // Measures all ten again, including those the killed copy finished, since the second copy
        // must not have damaged them.
        for (const QString &name : expected)
            QVERIFY2(qAbs(decodedSeconds(target.filePath(name)) - seconds) <= 0.05, qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(ConvertTest)
#include "tst_convert.moc"
