// The first scan of a folder through the real main window (folder chosen in
// the real directory chooser, until the table is filled) against a bare
// single-thread TagLib loop over the same files, hot and (as root) cold; then
// the rescan of the unchanged folder and after touching 100 files.
// Usage: QT_QPA_PLATFORM=offscreen bench_scan_window [files]   (default 10000)

#include "baretagread.h"
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "machine.h"
#include "scan/folderscan.h"
#include "tags/tagreader.h"
#include "windowbench.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What the scan does per file, on one thread, nothing else.
double bareLoop(const QString &folder, const QStringList &names, int *tagged)
{
    *tagged = 0;
    quint64 checksum = 0;
    const Span span = measure([&] {
        for (const QString &name : names) {
            if (bareTagRead(QFile::encodeName(folder + QLatin1Char('/') + name), &checksum))
                ++*tagged;
        }
    });
    if (checksum == 0)
        std::printf("    (no tag values read)\n");
    return span.wall;
}

// Wall time from the chooser's answer until getMusic has filled the table.
double firstScan(const QString &folder, int *rows)
{
    QFile::remove(folder + QStringLiteral("/musicInfo.db"));
    Tunebridge window;
    const double seconds = chooseFolder(window, LOCAL, folder).wall;
    *rows = tableOf(window, LOCAL)->rowCount();
    return seconds;
}

void report(const char *what, double seconds, double against, double goal)
{
    std::printf("%-46s %8.3f s   ratio %.2f (goal <= %.1f) %s\n", what, seconds, seconds / against, goal,
                seconds / against <= goal ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    prepareWindowProcess();
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const WindowHome home; // settings.json of the window lands here
    TestDir music;
    std::printf("writing %d tagged MP3 files (ID3v2.4) into %s ...\n", count, qPrintable(music.path()));
    const QStringList names = writeMp3Library(music.path(), count, [](int i) { return bilingualSong(i); });
    if (names.size() != count)
        return 1;
    std::printf("reader pool: %d threads\n", tagReaderPool().maxThreadCount());

    int tagged = 0;
    bareLoop(music.path(), names, &tagged); // warm the page cache and TagLib
    const double hotLoop = bareLoop(music.path(), names, &tagged);
    std::printf("(a) bare TagLib loop, one thread, hot         %8.3f s   (%d files tagged)\n", hotLoop, tagged);

    int rows = 0;
    const double hotScan = firstScan(music.path(), &rows);
    report("(b) first scan through the window, hot", hotScan, hotLoop, 0.8);
    std::printf("    table rows %d of %d\n", rows, count);

    if (dropPageCache()) {
        const double coldLoop = bareLoop(music.path(), names, &tagged);
        std::printf("(c) bare TagLib loop, one thread, cold        %8.3f s\n", coldLoop);
        QFile::remove(music.filePath(QStringLiteral("musicInfo.db")));
        dropPageCache();
        const double coldScan = firstScan(music.path(), &rows);
        report("    first scan through the window, cold", coldScan, coldLoop, 0.6);
        std::printf("    table rows %d of %d\n", rows, count);
    } else {
        std::printf("(c) cold cache: skipped (dropping the page cache needs root)\n");
    }

    // Rescans through the refresh button of a window on the scanned folder.
    Tunebridge window;
    chooseFolder(window, LOCAL, music.path());
    auto *refresh = child<QPushButton>(window, QStringLiteral("refreshLocal"));
    const auto rescan = [refresh](quint64 *opened) {
        const quint64 before = tagFilesOpened();
        const double seconds = measure([refresh] { refresh->click(); }).wall;
        *opened = tagFilesOpened() - before;
        return seconds;
    };
    quint64 opened = 0;
    const double unchanged = rescan(&opened);
    std::printf("(d) rescan, unchanged folder                  %8.3f s   files opened %llu (goal 0, <= 0.1 s) %s\n",
                unchanged, static_cast<unsigned long long>(opened), opened == 0 && unchanged <= 0.1 ? "met" : "NOT MET");
    {
        // The scan alone, without the busy window and the table refill.
        const QString file = music.filePath(QStringLiteral("musicInfo.db"));
        CatalogueSession session(file);
        Catalogue catalogue(session.query());
        for (int run = 0; run < 3; ++run) {
            const quint64 before = tagFilesOpened();
            ScanOutcome outcome;
            const double seconds = measure([&] { outcome = scanFolder(catalogue, music.path(), file); }).wall;
            std::printf("    of which scanFolder alone (run %d)         %8.3f s   files opened %llu, total %d\n", run + 1,
                        seconds, static_cast<unsigned long long>(tagFilesOpened() - before), outcome.total);
        }
    }

    const int touched = std::min(100, count);
    for (int i = 0; i < touched; ++i) {
        const QByteArray path = QFile::encodeName(music.filePath(names.at(i * (count / touched))));
        ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
    }
    const double afterTouch = rescan(&opened);
    std::printf("(e) rescan after touching %d files           %8.3f s   files read again %llu (goal %d) %s\n", touched,
                afterTouch, static_cast<unsigned long long>(opened), touched, int(opened) == touched ? "met" : "NOT MET");
    const int tableRows = tableOf(window, LOCAL)->rowCount();
    std::printf("    table rows %d of %d\n", tableRows, count);
    return 0;
}
