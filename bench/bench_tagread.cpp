// Processor and wall time per song of the reader (structure check included)
// against a bare TagLib loop over the same files, single thread, hot cache;
// and the time of one read of each slow or crafted file.
//
//   bench_tagread [--songs N] [--runs R] [--only L] [--skip-sets] [--skip-slow] [--bare-slow]
//
// --only L runs loop L alone (0 bare, 1 TagLib alone, 2 readSong, 3 readSong
// with lyrics), for a profiler; --bare-slow also times bare TagLib on the
// slow files (a minute or more).
#include "baretagread.h"
#include "base/safeopen.h"
#include "tags/tagguard.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "libraries.h"
#include "machine.h"
#include "testdir.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <unistd.h>
#include <vector>

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>

// Counts every operator new of the process (TagLib's included), so that a
// loop's allocations per song can be printed.
namespace {
// Atomic because operator new may be called from more than one thread. It is constant-initialised,
// so allocations made before main() can already count.
std::atomic<quint64> allocations{0};
}

// Replaces the global operator, and the default new[] ends up here too. Code that calls malloc
// directly isn't counted.
void *operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null, which would be taken for exhausted memory, so a request for 0
    // bytes asks for 1.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Bytes this process read through system calls, and how many calls.
struct ReadCounts
{
    quint64 bytes = 0;
    quint64 calls = 0;
};

// Takes a snapshot of the kernel's running totals for this process; callers subtract two of them.
// Reads served from the page cache count as well, while memory-mapped access does not. Where
// /proc/self/io can't be opened, both totals are 0 and so are the differences.
ReadCounts readCounts()
{
    ReadCounts counts;
    QFile file(QStringLiteral("/proc/self/io"));
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Both prefixes are six characters long, so mid(6) leaves the number: "rchar: 1234" gives
        // 1234 once trimmed.
        if (line.startsWith("rchar:"))
            counts.bytes = line.mid(6).trimmed().toULongLong();
        else if (line.startsWith("syscr:"))
            counts.calls = line.mid(6).trimmed().toULongLong();
    }
    return counts;
}

SongSpec specFor(int i, bool withLyrics)
{
    SongSpec spec = plainSong(i);
    if (withLyrics)
        spec.lyrics = QStringLiteral("line one\nline two of song %1").arg(i);
    return spec;
}

// TagLib alone as the reader uses it: read-only, no audio properties.
bool tagLibAloneRead(const QByteArray &path, quint64 *checksum)
{
    // The stream is declared before the FileRef because the FileRef uses it without owning it;
    // destruction in reverse order keeps the stream alive long enough.
    TagLib::FileStream stream(path.constData(), true);
    TagLib::FileRef ref(&stream, false);
    if (ref.isNull() || !ref.tag())
        return false;
    *checksum += ref.tag()->title().size() + ref.tag()->year();
    return true;
}

// One way of reading a song. readOne takes an index into the file list of the set, so all loops
// can be driven by the same code.
struct Loop
{
    const char *label;
    std::function<bool(int)> readOne; // false: no tags
};

// Index of the single loop to run, or -1 for all of them. main() sets it before any set runs.
int onlyLoop = -1;

// Runs the loops over one library: an untimed pass that warms the caches and gathers the counts,
// then the timed runs, then medians compared with loop 0. With onlyLoop set, it just repeats that
// loop and prints no timings. Both ways out must close dirFd.
void runSet(const char *title, const TestDir &dir, const QStringList &fileNames, int runs)
{
    const int dirFd = openFolderFd(QFile::encodeName(dir.path()));
    // names[i] and paths[i] are the same file, relative to dirFd for readSong and in full for
    // TagLib. Encoding them here keeps that work out of the timings.
    std::vector<QByteArray> names;
    std::vector<QByteArray> paths;
    for (const QString &name : fileNames) {
        names.push_back(QFile::encodeName(name));
        paths.push_back(QFile::encodeName(dir.path()) + '/' + names.back());
    }
    // Results of the reads are added up and printed at the end, so the compiler can't drop the
    // reads as unused.
    quint64 checksum = 0;
    // The order is fixed: --only selects by this index, and entry 0 is the baseline for the
    // ratios. The lambdas hold references to local variables, so they must not outlive this call.
    const std::vector<Loop> loops = {
        {"bare TagLib loop (by name, audio properties)", [&](int i) { return bareTagRead(paths[size_t(i)], &checksum); }},
        {"TagLib alone, read-only, no audio properties",
         [&](int i) { return tagLibAloneRead(paths[size_t(i)], &checksum); }},
        {"readSong (tags)",
         [&](int i) {
             const SongRead song = readSong(dirFd, names[size_t(i)]);
             if (song.tags)
                 checksum += quint64(song.tags->title.size()) + song.tags->year;
             return song.tags.has_value();
         }},
        {"readSong (tags and lyrics)",
         [&](int i) {
             const SongRead song = readSong(dirFd, names[size_t(i)], true);
             checksum += quint64(song.lyrics);
             return song.tags.has_value();
         }},
    };
    const int count = int(names.size());
    std::printf("\n%s: %d files, %d runs each (median), single thread, hot cache; load %s\n", title, count, runs,
                qPrintable(loadAverage()));
    std::vector<std::vector<Span>> timings(loops.size());
    std::vector<int> tagged(loops.size());
    std::vector<quint64> allocated(loops.size());
    std::vector<ReadCounts> reads(loops.size());
    qint64 fileBytes = 0;
    for (const QByteArray &path : paths)
        fileBytes += QFileInfo(QFile::decodeName(path)).size();
    if (onlyLoop >= 0) {
        // Goes round runs + 1 times, the extra pass standing in for the warm-up: 5 runs make 6
        // passes.
        for (int run = 0; run <= runs; ++run) {
            for (int i = 0; i < count; ++i)
                loops[size_t(onlyLoop)].readOne(i);
        }
        std::printf("  ran %s only\n", loops[size_t(onlyLoop)].label);
        ::close(dirFd);
        return;
    }
    for (size_t l = 0; l < loops.size(); ++l) { // warm the caches; count allocations
        const quint64 before = allocations.load();
        const ReadCounts readBefore = readCounts();
        for (int i = 0; i < count; ++i)
            tagged[l] += loops[l].readOne(i) ? 1 : 0;
        // Taken before the second readCounts(), whose own allocations would otherwise be added to
        // the loop's.
        allocated[l] = allocations.load() - before;
        const ReadCounts readAfter = readCounts();
        reads[l] = {readAfter.bytes - readBefore.bytes, readAfter.calls - readBefore.calls};
    }
    // The loops take turns within a run instead of finishing all their runs one after another, so
    // a change in the machine's load falls on all of them and distorts the ratios less.
    for (int run = 0; run < runs; ++run) {
        for (size_t l = 0; l < loops.size(); ++l) {
            timings[l].push_back(measure([&] {
                for (int i = 0; i < count; ++i)
                    loops[l].readOne(i);
            }));
        }
    }
    double bareCpu = 0;
    double bareWall = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
        const Span middle = median(timings[l]);
        const double cpuPerSong = middle.cpu / count * 1e6;
        const double wallPerSong = middle.wall / count * 1e6;
        // Loop 0 comes first and sets the baseline before the division below, so its own ratios
        // are 1.00. A median of 0.5 s over 10,000 songs is 50 us per song.
        if (l == 0) {
            bareCpu = cpuPerSong;
            bareWall = wallPerSong;
        }
        std::printf("  %-46s cpu %6.1f us/song  wall %6.1f us/song  x%.2f cpu  x%.2f wall  new() %5.1f/song  "
                    "read %7.0f B in %4.1f calls/song  tagged %d\n",
                    loops[l].label, cpuPerSong, wallPerSong, cpuPerSong / bareCpu, wallPerSong / bareWall,
                    double(allocated[l]) / count, double(reads[l].bytes) / count, double(reads[l].calls) / count,
                    tagged[l]);
    }
    std::printf("  (files of %.0f B on average; checksum %llu; goal: readSong cpu <= 1.2x the bare loop)\n",
                double(fileBytes) / count, static_cast<unsigned long long>(checksum));
    ::close(dirFd);
}

void mp3Set(int songs, int runs)
{
    TestDir dir;
    const QStringList names = writeMp3Library(dir.path(), songs);
    if (!names.isEmpty())
        runSet("MP3 (ID3v2.4, no picture)", dir, names, runs);
}

// The lyrics come in blocks: i % 16 < 4 picks songs 0 to 3, 16 to 19 and so on, four in sixteen.
// Cover sizes are spread but repeatable: song 1 gets 27,919 bytes and song 6 gets 27,514.
void mixedSet(int songs, int runs)
{
    TestDir dir;
    // Covers of 20 to 60 KB; every fourth song carries lyrics.
    const QStringList names = writeMixedLibrary(
        dir.path(), songs, [](int i) { return specFor(i, i % 16 < 4); },
        [](int i) { return 20000 + (i * 7919) % 40000; });
    if (!names.isEmpty())
        runSet("Mixed (MP3, M4A, OGG, FLAC; covers of 20-60 KB; a quarter with lyrics)", dir, names, runs);
}

// What one read brings from the disk, per format, against the file's size.
void bytesPerFormat()
{
    TestDir dir;
    const int dirFd = openFolderFd(QFile::encodeName(dir.path()));
    std::printf("\nBytes read by one readSong (lyrics asked), per format, 30 KB cover:\n");
    for (const SampleFormat format : allSampleFormats()) {
        const QString name = QStringLiteral("song.%1").arg(sampleSuffix(format));
        // A format whose sample can't be written is left out of the table, and the others still
        // run.
        if (!writeSample(dir.filePath(name), format, specFor(1, true), 30000))
            continue;
        // tagBytesRead() is used as a running total, so the cost of one read is the difference
        // across the call.
        const quint64 before = tagBytesRead();
        const SongRead song = readSong(dirFd, QFile::encodeName(name), true);
        std::printf("  %-5s %7llu of %7lld bytes  tags:%s\n", sampleSuffix(format),
                    static_cast<unsigned long long>(tagBytesRead() - before), QFileInfo(dir.filePath(name)).size(),
                    song.tags ? "yes" : "no");
    }
    ::close(dirFd);
}

// Reads one file through readSong, and through bare TagLib too when bareToo is set. The guarded
// read goes first, so the bare one may find the file already in the page cache.
void slowFile(const char *label, const QByteArray &folder, const QByteArray &name, bool bareToo)
{
    const int dirFd = openFolderFd(folder);
    SongRead song;
    const Span guarded = measure([&] { song = readSong(dirFd, name, true); });
    std::printf("  %-40s readSong %7.3f s wall %7.3f s cpu  tags:%s title:\"%s\" lyrics:%d", label, guarded.wall,
                guarded.cpu, song.tags ? "yes" : "no", song.tags ? qPrintable(song.tags->title) : "",
                int(song.lyrics));
    if (bareToo) {
        quint64 checksum = 0;
        const Span bare = measure([&] { bareTagRead(folder + '/' + name, &checksum); });
        std::printf("  bare TagLib %7.3f s", bare.wall);
    }
    std::printf("\n");
    ::close(dirFd);
}

void slowFiles(bool bareToo)
{
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    std::printf("\nSlow and crafted files (one read each, lyrics asked; load %s):\n", qPrintable(loadAverage()));

    // A FLAC metadata block header is 4 bytes, so 25 million empty blocks make the 100 MB.
    dir.createFile(QStringLiteral("padding.flac"), slowFlac(25'000'000));
    slowFile("100 MB FLAC, 25 million padding blocks", folder, "padding.flac", bareToo);

    // MPEG frames, then 200 MB of bytes that are no audio.
    QByteArray junk = silentMp3Frames(8);
    // Reserving the final size up front avoids moving the growing array while 200 MB are appended
    // byte by byte.
    junk.reserve(junk.size() + 200 * 1000 * 1000);
    // The fixed start value makes the junk the same on each run. The sequence wraps modulo 2^32,
    // where the low bits repeat after short periods, so the top byte is used: the first state is
    // 1,015,568,748, which gives 0x3C.
    quint32 state = 1;
    while (junk.size() < 200 * 1000 * 1000 + 8 * 417) {
        state = state * 1664525u + 1013904223u;
        junk += char(state >> 24);
    }
    const QString first = dir.createFile(QStringLiteral("junk.dat"), junk);
    // Gives the 200 MB back before the reads are timed.
    junk.clear();
    junk.squeeze();
    // The same content gets four more names through links, without writing another 200 MB for
    // each. The copy runs if linking fails.
    for (const char *name : {"junk", "junk.mp2", "junk.aac", "junk.mp3"})
        QFile::link(first, dir.filePath(QString::fromLatin1(name))) || QFile::copy(first, dir.filePath(name));
    for (const char *name : {"junk.dat", "junk", "junk.mp2", "junk.aac", "junk.mp3"}) {
        const QByteArray label = QByteArray("MPEG + 200 MB junk as ") + name;
        slowFile(label.constData(), folder, name, bareToo);
    }

    // At the bounds: what the check lets through, and a structure it does
    // not walk whose read is stopped.
    dir.createFile(QStringLiteral("at the limit.flac"), slowFlac(int(maxStructureItems) - 2));
    // Bare TagLib is timed here whatever --bare-slow says, as it is for the two files below.
    slowFile("FLAC at the block limit (50,000)", folder, "at the limit.flac", true);
    dir.createFile(QStringLiteral("objects.wma"), asfWithObjects(1000000));
    slowFile("ASF, 1,000,000 objects (25 MB)", folder, "objects.wma", true);

    // A valid song whose unsynchronised ID3v2.3 tag carries a 70 MB picture.
    QByteArray picture(70 * 1000 * 1000, '\0');
    // Sets each even byte to 0xFF, giving 35 million bytes that unsynchronisation must escape; the
    // picture grows from 70 MB to about 105 MB.
    for (int i = 0; i < picture.size(); i += 2)
        picture[i] = char(0xFF);
    // The length of 14 is needed because the literal holds NUL bytes; without it the array would
    // end at the first one and be empty. It covers the encoding byte, the MIME type with its NUL,
    // the picture type and an empty description.
    const QByteArray frames = id3Frame("TIT2", id3Text("Big picture"), 3)
                              + id3Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + picture, 3);
    // Room for the frames plus one byte for each 0xFF in them. The array starts uninitialised, so
    // the loop below must fill exactly this many bytes.
    QByteArray unsynchronised(frames.size() + int(frames.count(char(0xFF))), Qt::Uninitialized);
    char *to = unsynchronised.data();
    for (const char c : frames) {
        *to++ = c;
        // Unsynchronisation puts a zero after each 0xFF, so FF 00 becomes FF 00 00. In version 2.3
        // it covers the whole tag, frame headers included, so it runs over the finished frames.
        if (uchar(c) == 0xFF)
            *to++ = '\0';
    }
    picture.clear();
    // 0x80 is the header flag that tells a reader the tag is unsynchronised; without it the
    // inserted zeros would be taken for data.
    dir.createFile(QStringLiteral("big picture.mp3"), id3Tag(3, unsynchronised, 0x80) + silentMp3Frames(4));
    slowFile("MP3, 70 MB picture, unsynchronised v2.3", folder, "big picture.mp3", true);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    // The fallback is used when the flag is absent or is the last argument. A following word that
    // isn't a number gives 0.
    const auto valueOf = [&](const QString &flag, int fallback) {
        const int at = int(args.indexOf(flag));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int songs = valueOf(QStringLiteral("--songs"), 10000);
    const int runs = valueOf(QStringLiteral("--runs"), 5);
    // Keeps the value a valid index for the four loops or the -1 for all: 7 becomes 3 and -5
    // becomes -1.
    onlyLoop = qBound(-1, valueOf(QStringLiteral("--only"), -1), 3);
    std::printf("bench_tagread: load at start %s\n", qPrintable(loadAverage()));
    if (!args.contains(QStringLiteral("--skip-sets"))) {
        mp3Set(songs, runs);
        mixedSet(songs, runs);
    }
    // Runs whatever the flags are, also with --only or both skips.
    bytesPerFormat();
    if (!args.contains(QStringLiteral("--skip-slow")))
        slowFiles(args.contains(QStringLiteral("--bare-slow")));
    std::printf("\nload at end %s\n", qPrintable(loadAverage()));
    return 0;
}
