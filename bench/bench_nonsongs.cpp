// An unchanged rescan of a tree that holds far more files than songs: 600
// MP3s among 199,400 files that are no songs (pictures, texts, in 200
// sub-folders), sub-folders on, with the per-file records. Prints the first
// scan, the unchanged rescans, the same rescan of the 600 songs alone, and
// the listing of the big tree alone, with the ratio of the big tree's rescan
// to the small one's plus that listing.
//
// Usage: bench_nonsongs [entries] [songs] [runs]   (default 200000 600 3; the best run counts)
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "libraries.h"
#include "scan/filerecords.h"
#include "scan/folderlisting.h"
#include "scan/folderscan.h"
#include "testdir.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int folderCount = 200;

QString folderOf(int i)
{
    return QStringLiteral("folder %1/").arg(i % folderCount, 3, 10, QLatin1Char('0'));
}

struct Library
{
    TestDir dir;
    QString catalogueFile;
    ScanOptions options;
};

bool fill(Library &library, const QString &records, int songs, int others)
{
    for (int i = 0; i < folderCount; ++i)
        QDir(library.dir.path()).mkpath(folderOf(i));
    if (writeMp3Library(library.dir.path(), songs, plainSong,
                        [](int i) { return folderOf(i) + songFileName(i); })
            .isEmpty())
        return false;
    for (int i = 0; i < others; ++i) {
        const QString name = folderOf(i) + QStringLiteral("file %1.%2").arg(i).arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("txt"));
        QFile file(library.dir.path() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write("no song") != 7)
            return false;
    }
    library.catalogueFile = library.dir.path() + QStringLiteral("/musicInfo.db");
    library.options.includeSubfolders = true;
    library.options.recordsFile = FileRecords::pathFor(records);
    return !library.options.recordsFile.isEmpty();
}

struct Scanned
{
    Span span;
    ScanOutcome outcome;
};

Scanned scanOnce(Library &library)
{
    CatalogueSession session(library.catalogueFile);
    Catalogue catalogue(session.query());
    Scanned scanned;
    scanned.span = measure([&] {
        scanned.outcome = scanFolder(catalogue, library.dir.path(), library.catalogueFile, {}, library.options);
    });
    return scanned;
}

double bestRescan(Library &library, int runs, int *read)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const Scanned scanned = scanOnce(library);
        best = std::min(best, scanned.span.wall);
        *read = scanned.outcome.total;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const int songs = argc > 2 ? std::max(1, atoi(argv[2])) : 600;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    QTemporaryDir home; // the records live in the user's data folder: a scratch one
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));

    std::printf("writing %d songs among %d files in %d folders, and %d songs alone...\n", songs, entries, folderCount,
                songs);
    Library big;
    Library small;
    if (!fill(big, QStringLiteral("big"), songs, entries - songs) || !fill(small, QStringLiteral("small"), songs, 0)) {
        std::printf("cannot write the libraries\n");
        return 1;
    }

    const Scanned first = scanOnce(big);
    std::printf("big tree, first scan: %.2f s, %d files read, %d songs\n", first.span.wall, first.outcome.total,
                first.outcome.added);
    int bigRead = 0;
    const double bigRescan = bestRescan(big, runs, &bigRead);
    scanOnce(small);
    int smallRead = 0;
    const double smallRescan = bestRescan(small, runs, &smallRead);
    ListingOptions listingOptions;
    listingOptions.includeSubfolders = true;
    double listing = 1e9;
    for (int run = 0; run < runs; ++run)
        listing = std::min(listing, measure([&] { listFolder(big.dir.path(), listingOptions); }).wall);

    std::printf("unchanged rescan (best of %d): big tree %.3f s (%d files read); %d songs alone %.3f s (%d read); "
                "listing of the big tree %.3f s\n",
                runs, bigRescan, bigRead, songs, smallRescan, smallRead, listing);
    std::printf("ratio big / (small + listing): %.2f (goal: about 1)\n", bigRescan / (smallRescan + listing));
    return 0;
}
