// The folder scan without the window: processor and wall time of a first scan
// against a bare TagLib loop over the same files (10,000 MP3s, and a mixed set
// of MP3, M4A, OGG and FLAC files with cover pictures), rescans of a large
// catalogue after edits and deletions, pruning of many vanished rows, a
// rescan of a million present files; then the search and pair lookups on a
// large catalogue and a large folder listing.
//
// Usage: bench_scan [section ...]   sections: mp3 mixed edits vanished million
//                                   catalogue listing (default: all but million)
#include "baretagread.h"
#include "base/safeopen.h"
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "catalogue/cataloguewriter.h"
#include "libraries.h"
#include "machine.h"
#include "scan/folderscan.h"
#include "tags/tagreader.h"
#include "testdir.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also the divisor for the microseconds-per-song figures, so every library written in
// firstScanBenchmark must hold exactly this many songs.
constexpr int songCount = 10000;
// The edit and deletion steps divide this by 1,000, so it must stay at 2,000 or more: with a step
// of 1 the deletions would hit files that were just edited.
constexpr int bigCatalogueRows = 100000;
// Pairs are taken from every fifth row, so five times this number must not exceed
// bigCatalogueRows: 20,000 * 5 = 100,000 just fits.
constexpr int pairCount = 20000;

void print(const char *what, const Span &t)
{
    std::printf("%-52s cpu %8.3f s   wall %8.3f s\n", what, t.cpu, t.wall);
}

// Only prints the verdict: a missed goal neither stops the run nor changes the exit code.
void goal(const char *what, double seconds, double limit)
{
    std::printf("    %-48s %8.3f s (goal <= %.1f s) %s\n", what, seconds, limit, seconds <= limit ? "met" : "NOT MET");
}

// One side's catalogue, opened as the window opens it for a scan.
struct Side
{
    // The members are built in the order they are declared, not the order listed here: catalogue
    // needs the query of a session that is already open, so session must stay declared before it.
    explicit Side(const QString &path)
        : file(path)
        , session(path)
        , catalogue(session.query())
    {
    }
    ScanOutcome scan(const QString &folder) { return scanFolder(catalogue, folder, file); }

    QString file;
    CatalogueSession session;
    Catalogue catalogue;
};

// Times four things over one set of files: the bare loop (a), the scan's own reader (a2), first
// scans (b) and an unchanged rescan (c). The ratios under (b) divide by (a) and (a2), so all must
// see the same files in the same cache state.
void firstScanBenchmark(bool mixed)
{
    TestDir music;
    std::printf("\n== first scan, %d %s, hot\n", songCount,
                mixed ? "mixed files (MP3, M4A, OGG, FLAC; 48 KiB covers)" : "tagged MP3 files");
    // Mixed: a quarter each of MP3, M4A, OGG, FLAC, each with a 48 KiB cover.
    const QStringList names = mixed ? writeMixedLibrary(music.path(), songCount, plainSong, [](int) { return 48 * 1024; })
                                    : writeMp3Library(music.path(), songCount);
    if (names.isEmpty())
        return;

    int tagged = 0;
    quint64 checksum = 0; // keeps the reads from being optimised away
    // Adds to tagged and checksum without clearing them, which is why both are set back to zero
    // between the warming pass and the timed one.
    const auto readAll = [&] {
        for (const QString &name : names) {
            if (bareTagRead(QFile::encodeName(music.path() + QLatin1Char('/') + name), &checksum))
                ++tagged;
        }
    };
    readAll(); // warm the caches, so that neither side pays for the first touch
    tagged = 0;
    checksum = 0;
    const Span loop = measure(readAll);
    print("(a) bare TagLib loop, one thread", loop);
    // Seconds become microseconds per song: 0.5 s of cpu over 10,000 songs prints as 50.0 us.
    std::printf("    files with tags: %d of %lld (checksum %llu); %.1f us cpu per song\n", tagged,
                qlonglong(names.size()), static_cast<unsigned long long>(checksum), loop.cpu * 1e6 / songCount);

    // The reader the scan calls per file (tags and lyric presence, opened
    // beneath the folder), on one thread: what the scan adds is the rest.
    const int dirFd = openFolderFd(QFile::encodeName(music.path()));
    int read = 0;
    const Span readerLoop = measure([&] {
        for (const QString &name : names)
            read += readSong(dirFd, QFile::encodeName(name), true).tags ? 1 : 0;
    });
    ::close(dirFd);
    print("(a2) readSong loop (tags and lyrics), one thread", readerLoop);
    std::printf("    files with tags: %d; %.1f us cpu per song\n", read, readerLoop.cpu * 1e6 / songCount);

    // Best of three first scans into a fresh catalogue.
    std::vector<Span> runs;
    // Overwritten by each run, so the counts printed below come from the third run, whichever run
    // was the fastest.
    ScanOutcome first;
    for (int run = 0; run < 3; ++run) {
        // Without this the second and third runs would find the rows of the one before and be
        // rescans. The Side of the previous run is already destroyed here, so its session no
        // longer holds the file.
        QFile::remove(music.filePath(QStringLiteral("musicInfo.db")));
        Side side(music.filePath(QStringLiteral("musicInfo.db")));
        runs.push_back(measure([&] { first = side.scan(music.path()); }));
        std::printf("    run %d: cpu %.3f s, wall %.3f s\n", run + 1, runs.back().cpu, runs.back().wall);
    }
    const Span best = fastest(runs);
    print("(b) first scan into a fresh catalogue (best of 3)", best);
    std::printf("    added %d, skipped %d; %.1f us cpu per song\n", first.added, first.skipped,
                best.cpu * 1e6 / songCount);
    std::printf("    cpu scan/loop %.2f (goal <= 1.2)   wall scan/loop %.2f (goal <= 0.6)\n", best.cpu / loop.cpu,
                best.wall / loop.wall);
    std::printf("    cpu scan/readSong loop %.2f   wall scan/readSong loop %.2f\n", best.cpu / readerLoop.cpu,
                best.wall / readerLoop.wall);

    // Opens the catalogue that the third run left behind, so the scans from here on start with
    // every row it added.
    Side side(music.filePath(QStringLiteral("musicInfo.db")));
    side.scan(music.path()); // settles what a first scan after a change of version writes
    // tagFilesOpened is a running count that earlier scans have already raised, so only the
    // difference across the timed rescan means anything.
    const quint64 openedBefore = tagFilesOpened();
    ScanOutcome again;
    const Span rescan = measure([&] { again = side.scan(music.path()); });
    print("(c) rescan of the unchanged folder", rescan);
    std::printf("    files opened %llu (must be 0), added %d, removed %d\n",
                static_cast<unsigned long long>(tagFilesOpened() - openedBefore), again.added, again.removed);
}

// Empty files under the names of catalogue rows, through plain system calls
// (a million QFiles take minutes).
bool writeBareLibrary(const QString &folder, int count, bool withFiles)
{
    // Row i and file i both take their name from songFileName(i), which is how the scan can match
    // them. Leaving out the files later turns every row into a vanished one.
    const bool written = writeCatalogueRows(folder + QStringLiteral("/musicInfo.db"), count,
                                            [](int i, SongTags *tags, QString *name) {
                                                *tags = tagsOf(plainSong(i));
                                                *name = songFileName(i);
                                            });
    if (!written)
        return false;
    // The catalogue's time is left alone here, as there are no song files it would have to be
    // compared with.
    if (!withFiles)
        return true;
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((base + songFileName(i).toUtf8()).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    // The catalogue's own time is the last scan's mark: older than every file.
    const QByteArray db = base + "musicInfo.db";
    // UTIME_OMIT keeps the access time. std::time drops the fraction of a second, so the margin
    // matters: a file made at 100.9 s gets a catalogue time of 102 s, while the bare value of 100
    // s would be older than the file.
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 2, 0}};
    return ::utimensat(AT_FDCWD, db.constData(), times, 0) == 0;
}

// All scans go through one Side and build on each other: the first settles the records, the second
// is the unchanged case, and the last two each see just the changes made since the scan before.
void editsBenchmark()
{
    std::printf("\n== rescans at %d songs\n", bigCatalogueRows);
    TestDir music;
    if (!writeBareLibrary(music.path(), bigCatalogueRows, true)) {
        std::printf("could not write the library\n");
        return;
    }
    Side side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    // Timed apart from (g), so that the cost of writing the per-file records for the first time
    // does not count as part of an unchanged rescan.
    const Span settle = measure([&] { outcome = side.scan(music.path()); });
    print("(f) first rescan (no per-file record yet)", settle);
    const Span unchanged = measure([&] { outcome = side.scan(music.path()); });
    print("(g) unchanged rescan", unchanged);
    std::printf("    read %d\n", outcome.total);

    // 1,000 songs rewritten with new tags (new size and time).
    TestDir scratch;
    // The template is made in its own scratch folder, so the scan of the music folder never meets
    // it as an extra song.
    const QString templ = scratch.createMp3(QStringLiteral("t.mp3"), plainSong(-1));
    QFile templFile(templ);
    templFile.open(QIODevice::ReadOnly);
    const QByteArray edited = templFile.readAll();
    ::sleep(1);
    // The step is 100,000 / 1,000 = 100, so files 0, 100, 200 up to 99,900 are rewritten, spread
    // over the whole catalogue.
    for (int i = 0; i < 1000; ++i) {
        QFile file(music.filePath(songFileName(i * (bigCatalogueRows / 1000))));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(edited);
    }
    const Span afterEdits = measure([&] { outcome = side.scan(music.path()); });
    print("(h) rescan after 1,000 edits", afterEdits);
    std::printf("    updated %d of 1000\n", outcome.updated);
    goal("rescan after 1,000 edits (wall)", afterEdits.wall, 1.0);

    // The offset of 1 picks files 1, 101 up to 99,901, none of which was edited above, so the
    // deletions and the edits never touch the same row.
    for (int i = 0; i < 1000; ++i)
        QFile::remove(music.filePath(songFileName(i * (bigCatalogueRows / 1000) + 1)));
    const Span afterDeletions = measure([&] { outcome = side.scan(music.path()); });
    print("(i) rescan after 1,000 deletions", afterDeletions);
    std::printf("    removed %d of 1000\n", outcome.removed);
    goal("rescan after 1,000 deletions (wall)", afterDeletions.wall, 1.0);
}

void vanishedBenchmark()
{
    constexpr int vanished = 40000;
    std::printf("\n== %d vanished rows\n", vanished);
    TestDir music;
    // With false only the rows are written, so the scan finds none of the 40,000 songs and has to
    // remove every row.
    if (!writeBareLibrary(music.path(), vanished, false)) {
        std::printf("could not write the catalogue\n");
        return;
    }
    Side side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    const Span prune = measure([&] { outcome = side.scan(music.path()); });
    print("(j) scan of the emptied folder", prune);
    std::printf("    removed %d of %d\n", outcome.removed, vanished);
    goal("40,000 vanished rows (wall)", prune.wall, 2.0);
}

// Runs only when the section is named on the command line; the default list leaves it out.
void millionBenchmark()
{
    constexpr int rows = 1000000;
    std::printf("\n== %d present files\n", rows);
    TestDir music;
    if (!writeBareLibrary(music.path(), rows, true)) {
        std::printf("could not write the library\n");
        return;
    }
    Side side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    const Span settle = measure([&] { outcome = side.scan(music.path()); });
    print("(k) first rescan (no per-file record yet)", settle);
    const Span again = measure([&] { outcome = side.scan(music.path()); });
    print("(l) rescan of 1,000,000 present files", again);
    std::printf("    read %d, removed %d\n", outcome.total, outcome.removed);
    goal("1,000,000 present rows (wall)", again.wall, 2.0);
    // Where the time goes: the listing (one stat per file) on its own.
    size_t listed = 0;
    // Repeats the listing by itself after the rescan (l), so its time can be set against the
    // rescan's to see how much is left for the catalogue work.
    const Span listing = measure([&] { listed = listFolder(music.path()).files.size(); });
    print("    of which: listing with one stat per file", listing);
    std::printf("    listed %zu\n", listed);
}

void catalogueBenchmark()
{
    std::printf("\n== catalogue statements\n");
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the session is closed before the temporary
    // folder is removed.
    Side side(dir.filePath(QStringLiteral("musicInfo.db")));
    Catalogue &catalogue = side.catalogue;
    // Works on the same handle as the catalogue that is searched below. The file is new and no
    // scan runs here, so the table has to be created before the first insert.
    CatalogueWriter writer(catalogue.handle());
    writer.createTable();

    // Begin and commit are inside the timed part, so the figure covers the whole transaction. Row
    // 12,346 gets Title 12346, Artist 346, Album 2346, year 2006 and track 1: titles are unique,
    // while artists and albums repeat.
    const Span fill = measure([&] {
        writer.beginImmediate();
        for (int i = 0; i < bigCatalogueRows; ++i) {
            SongTags tags;
            tags.title = QStringLiteral("Title %1").arg(i);
            tags.artist = QStringLiteral("Artist %1").arg(i % 3000);
            tags.album = QStringLiteral("Album %1").arg(i % 10000);
            tags.genre = QStringLiteral("Rock");
            tags.year = 2000 + i % 20;
            tags.track = i % 15;
            writer.insert(tags, QStringLiteral("file %1.mp3").arg(i));
        }
        writer.commit();
    });
    print("(d) insert 100,000 rows in one transaction", fill);

    // The first text differs in letter case from the stored titles, the third is a wildcard in
    // SQL's LIKE that no stored text contains, and the last matches no stored value.
    const QStringList texts{QStringLiteral("title 99"), QStringLiteral("Artist 7"), QStringLiteral("%"),
                            QStringLiteral("no such text")};
    for (const QString &text : texts) {
        int counted = 0;
        int listed = 0;
        const Span search = measure([&] {
            counted = catalogue.countMatching(text);
            // Looking at the title makes sure the rows carry values; if every title were null,
            // listed would stay 0 and the message below would be printed.
            catalogue.readShownRows(text, 1, [&listed](const Catalogue::ShownRow &row) {
                listed += row.title.isNull() ? 0 : 1;
                return true;
            });
        });
        const QByteArray label = QStringLiteral("    search \"%1\" (%2 rows)").arg(text).arg(counted).toUtf8();
        print(label.constData(), search);
        if (listed == 0 && counted > 0)
            std::printf("    listing returned no values\n");
    }

    QList<QPair<QString, QString>> pairs;
    // Follows the same rule as the inserts, so each pair names exactly one row: i = 19,999 gives
    // Title 99995 with Artist 995. That is why pairCount file names are expected.
    for (int i = 0; i < pairCount; ++i)
        pairs.append({QStringLiteral("Title %1").arg(i * 5), QStringLiteral("Artist %1").arg((i * 5) % 3000)});
    QStringList files;
    const Span lookup = measure([&] { files = catalogue.fileNamesForPairs(pairs); });
    print("    fileNamesForPairs, 20,000 pairs", lookup);
    std::printf("    resolved %lld file names (expected %d)\n", qlonglong(files.size()), pairCount);
}

void listingBenchmark()
{
    constexpr int entries = 50000;
    std::printf("\n== listing\n");
    TestDir folder;
    for (int i = 0; i < entries; ++i)
        folder.createFile(songFileName(i));
    QStringList names;
    // Only the listing is timed; creating the 50,000 files above is left out.
    const Span listing = measure([&] { names = listFolderFiles(folder.path()); });
    print("(e) listing a folder of 50,000 files", listing);
    std::printf("    listed %lld names\n", qlonglong(names.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program's own name, so that an empty list means no section was asked for.
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {"mp3", "mixed", "edits", "vanished", "catalogue", "listing"};
    std::printf("load average at start: %s; reader pool %d threads\n", qPrintable(loadAverage()),
                tagReaderPool().maxThreadCount());
    // Sections run in the order given, and one named twice runs twice. An unknown name is reported
    // and the rest still run.
    for (const QString &section : sections) {
        if (section == QLatin1String("mp3"))
            firstScanBenchmark(false);
        else if (section == QLatin1String("mixed"))
            firstScanBenchmark(true);
        else if (section == QLatin1String("edits"))
            editsBenchmark();
        else if (section == QLatin1String("vanished"))
            vanishedBenchmark();
        else if (section == QLatin1String("million"))
            millionBenchmark();
        else if (section == QLatin1String("catalogue"))
            catalogueBenchmark();
        else if (section == QLatin1String("listing"))
            listingBenchmark();
        else
            std::printf("unknown section %s\n", qPrintable(section));
    }
    std::printf("\nload average at end: %s\n", qPrintable(loadAverage()));
    // The peak covers the whole process, so with several sections it shows the hungriest one; to
    // measure one section, run it alone.
    std::printf("peak memory (VmHWM): %.1f MiB\n", peakMiB());
    return 0;
}
