// What the check before TagLib costs on ordinary songs, and what it saves on
// the files TagLib is slow with: wall time of the guarded read against a bare
// TagLib read of the same file.
#include "tags/tagguard.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "testdir.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

// Wall seconds of one call, the mean of `rounds` calls.
template <typename Work>
double secondsFor(int rounds, Work &&work)
{
    return perCall(rounds, work).wall;
}

// Opens the file by name with audio properties read too, as a plain TagLib caller would. A null
// reference, a missing tag and an empty title all come back as an empty string. The std::string
// made by to8Bit lives until the end of the statement, so c_str() is still valid while fromUtf8
// copies it.
QString bareTitle(const QByteArray &path)
{
    TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Average);
    return ref.isNull() || !ref.tag() ? QString() : QString::fromUtf8(ref.tag()->title().to8Bit(true).c_str());
}

// The placeholder text keeps a file that gave no tags apart from a song whose title is empty,
// which prints as [].
QString guardedTitle(const QString &path)
{
    const std::optional<SongTags> tags = readTags(path);
    return tags ? tags->title : QStringLiteral("<refused or unreadable>");
}

// Times three reads of one file: the check alone, TagLib alone, and readTags. The path is encoded
// once beforehand, so the first two loops don't pay for the conversion. The ratio is guarded over
// bare: 60 us against 50 us prints 1.20.
void ordinary(const char *label, const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    constexpr int rounds = 2000;
    const double guardOnly = secondsFor(rounds, [&] { checkBeforeTagLib(encoded); });
    const double bare = secondsFor(rounds, [&] { bareTitle(encoded); });
    const double guarded = secondsFor(rounds, [&] { readTags(path); });
    std::printf("%-34s guard %7.1f us  bare TagLib %7.1f us  guarded read %7.1f us  ratio %.2f\n", label,
                guardOnly * 1e6, bare * 1e6, guarded * 1e6, guarded / bare);
}

// Calls each reader once, since one call may take seconds. Without bareToo, bareSeconds stays 0
// and the bare title reads "(not run)", so no ratio is printed.
void slow(const char *label, const QString &path, bool bareToo)
{
    const QByteArray encoded = QFile::encodeName(path);
    QString bare = QStringLiteral("(not run)");
    double bareSeconds = 0;
    if (bareToo)
        bareSeconds = secondsFor(1, [&] { bare = bareTitle(encoded); });
    QString guarded;
    const double guardedSeconds = secondsFor(1, [&] { guarded = guardedTitle(path); });
    std::printf("%-34s bare TagLib %8.3f s [%s]  guarded read %8.4f s [%s]", label, bareSeconds,
                qPrintable(bare), guardedSeconds, qPrintable(guarded));
    if (bareToo)
        std::printf("  ratio %.0fx", bareSeconds / guardedSeconds);
    std::printf("\n");
}

QString sparse(TestDir &dir, const QString &name, const QByteArray &head, qint64 size)
{
    const QString path = dir.createFile(name, head);
    QFile file(path);
    // Growing the file past its head leaves a hole that reads as zeros, so a file system with
    // sparse files needs almost no disk space for 2 GB. A failed resize returns an empty path.
    if (!file.resize(size))
        return QString();
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    TestDir dir;
    const SongSpec song{"Title", "Artist", "Album", "Pop", 2020, 4, "la la"};

    std::printf("Ordinary songs (mean of 2000 reads each, warm cache):\n");
    ordinary("mp3", dir.createMp3("a.mp3", song));
    ordinary("flac", dir.createFlac("a.flac", song));
    ordinary("m4a", dir.createM4a("a.m4a", song));

    std::printf("\nFiles TagLib is slow with or crashes on (one read each):\n");
    // The song written for the first mp3 measurement is reused here as the head of larger files,
    // so this must come after that call.
    QFile mp3(dir.filePath("a.mp3"));
    mp3.open(QIODevice::ReadOnly);
    const QByteArray songBytes = mp3.readAll();
    constexpr int hundredMb = 100 * 1000 * 1000;
    slow("100 MB of zeros named .mp3", dir.createFile("zeros.mp3", QByteArray(hundredMb, '\0')), true);
    slow("mp3 song + 100 MB silent tail", dir.createFile("tail.mp3", songBytes + QByteArray(hundredMb, '\0')), true);
    // The last argument leaves bare TagLib out: a crash in it would end the benchmark before the
    // remaining lines are printed.
    slow("800 KB of 100,000 nested moov", dir.createFile("deep.m4a", nestedMp4("moov", 100000)), false);
    slow("5,000 nested CHAP frames (.mp3)", dir.createFile("deep.mp3", nestedChapterTag(4, 5000, "Deep") + silentMp3Frames()), false);

    std::printf("\nSparse 2 GB files (the check reads only headers):\n");
    const qint64 twoGb = 2LL * 1024 * 1024 * 1024;
    QByteArray mp4Head = minimalMp4File();
    mp4Head.chop(8); // the empty "mdat" becomes one of 2 GB
    // The box size counts its own 8-byte header, so it is everything from the end of the shortened
    // head to the end of the file. With a head of 1,000 bytes it is 2,147,482,648.
    const qint64 mdat = twoGb - mp4Head.size();
    // MP4 sizes are big-endian, so the top byte goes first: 2,147,482,648 is written as 7F FF FC
    // 18.
    for (int i = 0; i < 4; ++i)
        mp4Head += char(mdat >> (24 - 8 * i));
    mp4Head += "mdat";
    const QString bigM4a = sparse(dir, "big.m4a", mp4Head, twoGb);
    const QString bigMp3 = sparse(dir, "big.mp3", songBytes, twoGb);
    for (const QString &path : {bigM4a, bigMp3}) {
        const QByteArray encoded = QFile::encodeName(path);
        TagGuardVerdict verdict;
        const double seconds = secondsFor(100, [&] { verdict = checkBeforeTagLib(encoded); });
        std::printf("%-34s guard %7.1f us  safe=%d\n", qPrintable(QFile(path).fileName().section('/', -1)),
                    seconds * 1e6, int(verdict.safe));
    }
    return 0;
}
