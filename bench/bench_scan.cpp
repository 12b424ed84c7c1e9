// Processor time of a first scan against a bare TagLib loop over the same
// files, of a rescan, of the search and pair lookups on a large catalogue and
// of a large folder listing.
#include "baretagread.h"
#include "core/catalogue.h"
#include "core/folderscan.h"
#include "core/tagreader.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>


namespace {

constexpr int songCount = 10000;
constexpr int bigCatalogueRows = 100000;
constexpr int pairCount = 20000;

struct Timing
{
    double cpu = 0;  // seconds of processor time
    double wall = 0; // seconds
};

template<typename Work>
Timing measure(Work &&work)
{
    QElapsedTimer wall;
    wall.start();
    const std::clock_t start = std::clock();
    work();
    Timing t;
    t.cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    t.wall = wall.nsecsElapsed() / 1e9;
    return t;
}

void print(const char *what, const Timing &t)
{
    std::printf("%-52s cpu %8.3f s   wall %8.3f s\n", what, t.cpu, t.wall);
}

long peakMemoryKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString songName(int i)
{
    return QStringLiteral("song %1.mp3").arg(i, 5, 10, QLatin1Char('0'));
}

// One connection and its query object, like one side of the main window.
struct Connection
{
    explicit Connection(const QString &path)
        : name(QStringLiteral("bench_%1").arg(++serial))
        , file(path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        query = std::make_unique<QSqlQuery>(db);
        catalogue = std::make_unique<Catalogue>(*query);
    }
    ~Connection()
    {
        catalogue.reset();
        query.reset();
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    Q_DISABLE_COPY_MOVE(Connection)

    static inline int serial = 0;
    QString name;
    QString file;
    std::unique_ptr<QSqlQuery> query;
    std::unique_ptr<Catalogue> catalogue;
};

void scanBenchmark()
{
    TestDir music;
    const QByteArray frames = silentMp3Frames(2);
    std::printf("writing %d tagged MP3 files...\n", songCount);
    for (int i = 0; i < songCount; ++i) {
        const QString path = music.createFile(songName(i), frames);
        SongSpec spec;
        spec.title = QStringLiteral("Title %1").arg(i);
        spec.artist = QStringLiteral("Artist %1").arg(i % 300);
        spec.album = QStringLiteral("Album %1").arg(i % 1000);
        spec.genre = QStringLiteral("Pop");
        spec.year = 1990 + i % 30;
        spec.track = 1 + i % 20;
        if (!writeMp3Tags(path, spec)) {
            std::printf("could not tag %s\n", qPrintable(path));
            return;
        }
    }

    const QStringList names = listFolderFiles(music.path());
    int tagged = 0;
    quint64 checksum = 0; // keeps the reads from being optimised away
    const auto readAll = [&] {
        for (const QString &name : names) {
            if (bareTagRead(QFile::encodeName(music.path() + QLatin1Char('/') + name), &checksum))
                ++tagged;
        }
    };
    readAll(); // warm the caches, so that neither side pays for the first touch
    tagged = 0;
    checksum = 0;
    const Timing loop = measure(readAll);
    print("(a) plain TagLib loop over the files", loop);
    std::printf("    files with tags: %d of %lld (checksum %llu)\n", tagged, qlonglong(names.size()),
                static_cast<unsigned long long>(checksum));

    Connection side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome first;
    const Timing scan = measure([&] { first = scanFolder(*side.catalogue, music.path(), side.file); });
    print("(b) first scan into a fresh catalogue", scan);
    std::printf("    added %d, skipped %d; ratio scan/loop (cpu) %.2f (goal <= 1.3), wall %.2f\n", first.added,
                first.skipped, scan.cpu / loop.cpu, scan.wall / loop.wall);

    const quint64 openedBefore = tagFilesOpened();
    ScanOutcome again;
    const Timing rescan = measure([&] { again = scanFolder(*side.catalogue, music.path(), side.file); });
    print("(c) rescan of the unchanged folder", rescan);
    std::printf("    files opened %llu (must be 0), added %d, removed %d\n",
                static_cast<unsigned long long>(tagFilesOpened() - openedBefore), again.added, again.removed);
}

void catalogueBenchmark()
{
    QTemporaryDir dir;
    Connection side(dir.filePath(QStringLiteral("musicInfo.db")));
    Catalogue &catalogue = *side.catalogue;
    catalogue.createTable();

    const Timing fill = measure([&] {
        catalogue.beginTransaction();
        catalogue.prepareInsert();
        for (int i = 0; i < bigCatalogueRows; ++i) {
            SongTags tags;
            tags.title = QStringLiteral("Title %1").arg(i);
            tags.artist = QStringLiteral("Artist %1").arg(i % 3000);
            tags.album = QStringLiteral("Album %1").arg(i % 10000);
            tags.genre = QStringLiteral("Rock");
            tags.year = 2000 + i % 20;
            tags.track = i % 15;
            catalogue.insertPrepared(tags, QStringLiteral("file %1.mp3").arg(i));
        }
        catalogue.commitTransaction();
    });
    print("(d) insert 100,000 rows in one transaction", fill);

    const QStringList texts{QStringLiteral("title 99"), QStringLiteral("Artist 7"), QStringLiteral("%"),
                            QStringLiteral("no such text")};
    for (const QString &text : texts) {
        int counted = 0;
        int listed = 0;
        const Timing search = measure([&] {
            counted = catalogue.countMatching(text);
            catalogue.selectMatching(text);
            while (side.query->next()) {
                for (int column = 0; column < 6; ++column)
                    listed += side.query->value(column).isNull() ? 0 : 1;
            }
        });
        const QByteArray label = QStringLiteral("    search \"%1\" (%2 rows)").arg(text).arg(counted).toUtf8();
        print(label.constData(), search);
        if (listed == 0 && counted > 0)
            std::printf("    listing returned no values\n");
    }

    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < pairCount; ++i)
        pairs.append({QStringLiteral("Title %1").arg(i * 5), QStringLiteral("Artist %1").arg((i * 5) % 3000)});
    QStringList files;
    const Timing lookup = measure([&] { files = catalogue.fileNamesForPairs(pairs); });
    print("    fileNamesForPairs, 20,000 pairs", lookup);
    std::printf("    resolved %lld file names (expected %d)\n", qlonglong(files.size()), pairCount);
}

void listingBenchmark()
{
    constexpr int entries = 50000;
    TestDir folder;
    for (int i = 0; i < entries; ++i)
        folder.createFile(songName(i));
    QStringList names;
    const Timing listing = measure([&] { names = listFolderFiles(folder.path()); });
    print("(e) listing a folder of 50,000 files", listing);
    std::printf("    listed %lld names\n", qlonglong(names.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    scanBenchmark();
    catalogueBenchmark();
    listingBenchmark();
    std::printf("peak memory (ru_maxrss): %ld KiB\n", peakMemoryKiB());
    return 0;
}
