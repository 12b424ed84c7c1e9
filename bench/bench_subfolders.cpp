// The first scan of a library kept in sub-folders against the same songs in
// one flat folder: 10,000 MP3s, flat, and spread over 1,000 folders
// (100 artists x 10 albums, sub-folders on). Prints both times and the ratio.
//
// Usage: bench_subfolders [runs] [songs]   (default 3 10000; the best run of each counts)
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "libraries.h"
#include "scan/folderscan.h"
#include "testdir.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int folderCount = 1000;

SongSpec specFor(int i)
{
    SongSpec spec;
    spec.title = QStringLiteral("Title %1").arg(i);
    spec.artist = QStringLiteral("Artist %1").arg(i % 100);
    spec.album = QStringLiteral("Album %1").arg(i % folderCount);
    spec.year = 1990 + unsigned(i % 30);
    return spec;
}

// A first scan into a fresh catalogue; *songs: the rows it wrote.
Span firstScan(const QString &folder, const QString &catalogueFile, bool subfolders, int *songs)
{
    QFile::remove(catalogueFile);
    CatalogueSession session(catalogueFile);
    Catalogue catalogue(session.query());
    ScanOptions options;
    options.includeSubfolders = subfolders;
    const Span span = measure([&] { scanFolder(catalogue, folder, catalogueFile, {}, options); });
    *songs = catalogue.count();
    return span;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int songCount = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;

    TestDir flat;
    TestDir tree;
    std::printf("writing %d songs flat and over %d folders...\n", songCount, folderCount);
    if (writeMp3Library(flat.path(), songCount, specFor).isEmpty()
        || writeMp3Library(tree.path(), songCount, specFor, [](int i) {
               return QStringLiteral("Artist %1/Album %2/").arg(i % 100).arg(i % folderCount) + songFileName(i);
           }).isEmpty())
        return 1;
    // The scan keeps its catalogue in the folder: one per folder, removed
    // before each run.
    const QString flatDb = flat.filePath(QStringLiteral("musicInfo.db"));
    const QString treeDb = tree.filePath(QStringLiteral("musicInfo.db"));

    std::vector<Span> flatRuns, treeRuns;
    int flatSongs = 0;
    int treeSongs = 0;
    for (int run = 0; run < runs; ++run) {
        flatRuns.push_back(firstScan(flat.path(), flatDb, false, &flatSongs));
        treeRuns.push_back(firstScan(tree.path(), treeDb, true, &treeSongs));
        std::printf("run %d: flat   cpu %7.3f s  wall %7.3f s  (%d songs)\n", run + 1, flatRuns.back().cpu,
                    flatRuns.back().wall, flatSongs);
        std::printf("       tree   cpu %7.3f s  wall %7.3f s  (%d songs)\n", treeRuns.back().cpu, treeRuns.back().wall,
                    treeSongs);
    }
    const Span bestFlat = fastest(flatRuns);
    const Span bestTree = fastest(treeRuns);
    std::printf("\nfirst scan, best of %d (page cache warm):\n", runs);
    std::printf("  flat folder           wall %7.3f s  cpu %7.3f s\n", bestFlat.wall, bestFlat.cpu);
    std::printf("  1,000 sub-folders     wall %7.3f s  cpu %7.3f s\n", bestTree.wall, bestTree.cpu);
    std::printf("  ratio tree / flat     wall %7.2f     cpu %7.2f\n", bestTree.wall / bestFlat.wall,
                bestTree.cpu / bestFlat.cpu);
    return flatSongs == songCount && treeSongs == songCount ? 0 : 1;
}
