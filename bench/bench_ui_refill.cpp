// Refill and search of the main window's tables on large catalogues.
// Usage: bench_ui_refill [--refills N] [--default-heap] [--chinese] [rows...]   (default: 10000 100000)
// Prints wall-clock and processor times and the process's peak memory.
// --refills N: N refills more after the first, then the least processor time
// of them and the page faults per refill (a refill the machine slowed down
// says little; the quickest says what the code costs).
// --chinese: titles in Chinese characters instead of ASCII.
// --default-heap: leave the allocator as the C library sets it, instead of
// as the application sets it at start.

#include "cataloguedlibrary.h"
#include "catalogue/catalogue.h"
#include "base/allocatortuning.h"
#include "modal.h"
#include "tunebridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A folder of empty files whose catalogue already lists them all, so the
// scan reads no tags and the figures are those of listing and refill.
bool makeLibrary(const QString &folder, int rows, bool chinese)
{
    const QString title = chinese ? QStringLiteral("夜曲 %1") : QStringLiteral("Title %1");
    return writeCataloguedLibrary(folder, 0, rows, 6,
                                  [rows, title](int i) { return title.arg((i * 7919) % rows); });
}

struct Timing
{
    double wallMs;
    double cpuMs;
};

template <typename F>
Timing measure(F &&work)
{
    QElapsedTimer wall;
    const std::clock_t start = std::clock();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QList<int> sizes;
    int refills = 0;
    bool defaultHeap = false;
    bool chinese = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--refills") == 0 && i + 1 < argc)
            refills = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (qstrcmp(argv[i], "--default-heap") == 0)
            defaultHeap = true;
        else if (qstrcmp(argv[i], "--chinese") == 0)
            chinese = true;
        else
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (!defaultHeap)
        keepFreedMemoryForRefills(); // as main() does
    QApplication app(argc, argv);
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    std::printf("%-8s %-22s %10s %10s %12s\n", "rows", "operation", "wall ms", "cpu ms", "peak MiB");
    for (int rows : sizes) {
        QTemporaryDir folder;
        if (!makeLibrary(folder.path(), rows, chinese)) {
            std::fprintf(stderr, "could not write the library\n");
            return 1;
        }
        Tunebridge window;
        window.show();
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
        const QString path = folder.path();
        whenModal<QFileDialog>([path](QFileDialog *dialog) {
            dialog->setDirectory(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const Timing choose = measure([&] { window.on_actionLocal_triggered(false); });
        auto report = [&](const char *what, const Timing &t) {
            std::printf("%-8d %-22s %10.1f %10.1f %12.1f\n", rows, what, t.wallMs, t.cpuMs, peakKiB() / 1024.0);
        };
        report("choose + scan + refill", choose);
        if (table->rowCount() != rows) {
            std::fprintf(stderr, "expected %d rows, table has %d\n", rows, table->rowCount());
            return 1;
        }
        report("refill (showMusic)", measure([&] { window.showMusic(LOCAL); }));
        if (refills > 0) {
            double quickest = 0;
            const long faultsBefore = minorFaults();
            for (int i = 0; i < refills; ++i) {
                const double cpuMs = measure([&] { window.showMusic(LOCAL); }).cpuMs;
                quickest = i == 0 ? cpuMs : std::min(quickest, cpuMs);
            }
            std::printf("%-8d %-22s %10s %10.1f %12.1f   page faults per refill: %ld\n", rows, "quickest of refills", "",
                        quickest, peakKiB() / 1024.0, (minorFaults() - faultsBefore) / refills);
        }
        report("rescan (getMusic)", measure([&] { window.getMusic(LOCAL); }));
        const QString searched = chinese ? QStringLiteral("夜曲 1") : QStringLiteral("Title 1");
        report("search (see below)", measure([&] { window.searchMusic(LOCAL, searched); }));
        const int hits = table->rowCount();
        // Return in the emptied box: a rescan, then the whole catalogue again.
        report("search cleared", measure([&] { window.searchMusic(LOCAL, QString()); }));
        window.searchMusic(LOCAL, searched);
        report("search \"%\" (all)", measure([&] { window.searchMusic(LOCAL, QStringLiteral("%")); }));
        table->selectAll();
        qsizetype resolved = 0;
        report("select all, resolve", measure([&] { resolved = window.getSelectedMusic(LOCAL).size(); }));
        if (resolved != rows) {
            std::fprintf(stderr, "resolved %lld of %d rows\n", static_cast<long long>(resolved), rows);
            return 1;
        }
        std::printf("         (the search for \"%s\" matched %d rows)\n", qPrintable(searched), hits);
    }
    return 0;
}
