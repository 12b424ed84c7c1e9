// The first scan of a library kept in sub-folders against the same songs in
// one flat folder: 10,000 MP3s, flat, and spread over 1,000 folders
// (100 artists x 10 albums, sub-folders on). Prints both times and the ratio.
//
// Usage: bench_subfolders [runs]   (default 3; the best run of each counts)
#include "catalogue/catalogue.h"
#include "scan/folderscan.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int songCount = 10000;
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

struct Timing
{
    double cpu = 0;
    double wall = 0;
    int songs = 0;
};

// A first scan: a fresh catalogue each time.
Timing firstScan(const QString &folder, const QString &catalogueFile, bool subfolders)
{
    QFile::remove(catalogueFile);
    Timing t;
    const QString name = QStringLiteral("bench_subfolders");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogueFile);
        db.open();
        QSqlQuery query(db);
        Catalogue catalogue(query);
        ScanOptions options;
        options.includeSubfolders = subfolders;
        QElapsedTimer wall;
        wall.start();
        const std::clock_t start = std::clock();
        scanFolder(catalogue, folder, catalogueFile, {}, options);
        t.cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
        t.wall = wall.nsecsElapsed() / 1e9;
        QSqlQuery count(QStringLiteral("SELECT count(*) FROM musicInfo"), db);
        t.songs = count.next() ? count.value(0).toInt() : -1;
    }
    QSqlDatabase::removeDatabase(name);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestDir flat;
    TestDir tree;
    std::printf("writing %d songs flat and over %d folders...\n", songCount, folderCount);
    for (int i = 0; i < songCount; ++i) {
        const SongSpec spec = specFor(i);
        const QString file = QStringLiteral("song %1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        flat.createMp3(file, spec);
        tree.createMp3(QStringLiteral("Artist %1/Album %2/%3").arg(i % 100).arg(i % folderCount).arg(file), spec);
    }
    // The scan keeps its catalogue in the folder: one per folder, removed
    // before each run.
    const QString flatDb = flat.filePath(QStringLiteral("musicInfo.db"));
    const QString treeDb = tree.filePath(QStringLiteral("musicInfo.db"));

    Timing bestFlat{1e9, 1e9, 0};
    Timing bestTree{1e9, 1e9, 0};
    for (int run = 0; run < runs; ++run) {
        const Timing f = firstScan(flat.path(), flatDb, false);
        const Timing t = firstScan(tree.path(), treeDb, true);
        std::printf("run %d: flat   cpu %7.3f s  wall %7.3f s  (%d songs)\n", run + 1, f.cpu, f.wall, f.songs);
        std::printf("       tree   cpu %7.3f s  wall %7.3f s  (%d songs)\n", t.cpu, t.wall, t.songs);
        if (f.wall < bestFlat.wall)
            bestFlat = f;
        if (t.wall < bestTree.wall)
            bestTree = t;
    }
    std::printf("\nfirst scan, best of %d (page cache warm):\n", runs);
    std::printf("  flat folder           wall %7.3f s  cpu %7.3f s\n", bestFlat.wall, bestFlat.cpu);
    std::printf("  1,000 sub-folders     wall %7.3f s  cpu %7.3f s\n", bestTree.wall, bestTree.cpu);
    std::printf("  ratio tree / flat     wall %7.2f     cpu %7.2f\n", bestTree.wall / bestFlat.wall,
                bestTree.cpu / bestFlat.cpu);
    return bestFlat.songs == songCount && bestTree.songs == songCount ? 0 : 1;
}
