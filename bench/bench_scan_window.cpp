// The first scan of a folder through the real main window (folder chosen in
// the real directory chooser, until the table is filled) against a bare
// single-thread TagLib loop over the same files, hot and (as root) cold; then
// the rescan of the unchanged folder and after touching 100 files.
// Usage: QT_QPA_PLATFORM=offscreen bench_scan_window [files]   (default 10000)

#include "base/allocatortuning.h"
#include "baretagread.h"
#include "catalogue/catalogue.h"
#include "scan/folderscan.h"
#include "tags/tagreader.h"
#include "modal.h"
#include "pagecache.h"
#include "testdir.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QThreadPool>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>


namespace {

QString songName(int i)
{
    return QStringLiteral("song %1.mp3").arg(i, 5, 10, QLatin1Char('0'));
}

bool writeLibrary(TestDir &music, int count)
{
    const QByteArray frames = silentMp3Frames(2);
    static const char *const words[] = {"晴天", "稻香", "七里香", "夜曲", "青花瓷", "Yesterday", "Hey Jude", "Let It Be"};
    for (int i = 0; i < count; ++i) {
        const QString path = music.createFile(songName(i), frames);
        SongSpec spec;
        spec.title = QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 8])).arg(i);
        spec.artist = i % 2 ? QStringLiteral("周杰伦") : QStringLiteral("The Beatles %1").arg(i % 50);
        spec.album = QStringLiteral("Album %1").arg(i % 700);
        spec.genre = QStringLiteral("Pop");
        spec.year = 1990 + unsigned(i % 30);
        spec.track = 1 + unsigned(i % 20);
        if (path.isEmpty() || !writeMp3Tags(path, spec))
            return false;
    }
    return true;
}

// What the scan does per file, on one thread, nothing else.
double bareLoop(const QString &folder, int count, int *tagged)
{
    QElapsedTimer clock;
    clock.start();
    *tagged = 0;
    quint64 checksum = 0;
    for (int i = 0; i < count; ++i) {
        if (bareTagRead(QFile::encodeName(folder + QLatin1Char('/') + songName(i)), &checksum))
            ++*tagged;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (checksum == 0)
        std::printf("    (no tag values read)\n");
    return seconds;
}

// Wall time from the chooser's answer until getMusic has filled the table.
double firstScan(const QString &folder, int *rows)
{
    QFile::remove(folder + QStringLiteral("/musicInfo.db"));
    Tunebridge window;
    auto clock = std::make_shared<QElapsedTimer>();
    whenModal<QFileDialog>([folder, clock](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        clock->start();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAction *>(QStringLiteral("actionLocal"))->trigger();
    const double seconds = clock->nsecsElapsed() / 1e9;
    *rows = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->rowCount();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepFreedMemoryForRefills(); // as main() does
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    TestDir work; // settings.json of the window lands here
    QDir::setCurrent(work.path());
    TestDir music;
    std::printf("writing %d tagged MP3 files (ID3v2.4) into %s ...\n", count, qPrintable(music.path()));
    if (!writeLibrary(music, count)) {
        std::printf("could not write the files\n");
        return 1;
    }
    std::printf("reader pool: %d threads\n", tagReaderPool().maxThreadCount());

    int tagged = 0;
    bareLoop(music.path(), count, &tagged); // warm the page cache and TagLib
    const double hotLoop = bareLoop(music.path(), count, &tagged);
    std::printf("(a) bare TagLib loop, one thread, hot         %8.3f s   (%d files tagged)\n", hotLoop, tagged);

    int rows = 0;
    const double hotScan = firstScan(music.path(), &rows);
    report("(b) first scan through the window, hot", hotScan, hotLoop, 0.8);
    std::printf("    table rows %d of %d\n", rows, count);

    if (dropPageCache()) {
        const double coldLoop = bareLoop(music.path(), count, &tagged);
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
    whenModal<QFileDialog>([&music](QFileDialog *dialog) {
        dialog->setDirectory(music.path());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAction *>(QStringLiteral("actionLocal"))->trigger();
    auto *refresh = window.findChild<QPushButton *>(QStringLiteral("refreshLocal"));
    const auto rescan = [refresh](quint64 *opened) {
        const quint64 before = tagFilesOpened();
        QElapsedTimer clock;
        clock.start();
        refresh->click();
        const double seconds = clock.nsecsElapsed() / 1e9;
        *opened = tagFilesOpened() - before;
        return seconds;
    };
    quint64 opened = 0;
    const double unchanged = rescan(&opened);
    std::printf("(d) rescan, unchanged folder                  %8.3f s   files opened %llu (goal 0, <= 0.1 s) %s\n",
                unchanged, static_cast<unsigned long long>(opened), opened == 0 && unchanged <= 0.1 ? "met" : "NOT MET");
    {
        // The scan alone, without the busy window and the table refill.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_direct"));
        db.setDatabaseName(music.filePath(QStringLiteral("musicInfo.db")));
        db.open();
        QSqlQuery query(db);
        Catalogue catalogue(query);
        for (int run = 0; run < 3; ++run) {
            const quint64 before = tagFilesOpened();
            QElapsedTimer clock;
            clock.start();
            const ScanOutcome outcome = scanFolder(catalogue, music.path(), db.databaseName());
            std::printf("    of which scanFolder alone (run %d)         %8.3f s   files opened %llu, total %d\n", run + 1,
                        clock.nsecsElapsed() / 1e9, static_cast<unsigned long long>(tagFilesOpened() - before),
                        outcome.total);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_direct"));

    const int touched = std::min(100, count);
    for (int i = 0; i < touched; ++i) {
        const QByteArray path = QFile::encodeName(music.filePath(songName(i * (count / touched))));
        ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
    }
    const double afterTouch = rescan(&opened);
    std::printf("(e) rescan after touching %d files           %8.3f s   files read again %llu (goal %d) %s\n", touched,
                afterTouch, static_cast<unsigned long long>(opened), touched, int(opened) == touched ? "met" : "NOT MET");
    const int tableRows = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->rowCount();
    std::printf("    table rows %d of %d\n", tableRows, count);
    return 0;
}
