// Refill and search of the main window's tables on large catalogues.
// Usage: bench_ui_refill [--refills N] [--default-heap] [--chinese] [rows...]   (default: 10000 100000)
// Prints wall-clock and processor times and the process's peak memory.
// --refills N: N refills more after the first, then the least processor time
// of them and the page faults per refill (a refill the machine slowed down
// says little; the quickest says what the code costs).
// --chinese: titles in Chinese characters instead of ASCII.
// --default-heap: leave the allocator as the C library sets it, instead of
// as the application sets it at start.

#include "machine.h"
#include "windowbench.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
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
    prepareWindowProcess(defaultHeap);
    QApplication app(argc, argv);
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    const WindowHome home;
    silenceLog();

    std::printf("%-8s %-22s %10s %10s %12s\n", "rows", "operation", "wall ms", "cpu ms", "peak MiB");
    for (int rows : sizes) {
        // A folder of empty files whose catalogue already lists them all, so
        // the scan reads no tags and the figures are those of listing and refill.
        QTemporaryDir folder;
        const QString title = chinese ? QStringLiteral("夜曲 %1") : QStringLiteral("Title %1");
        if (!writeCataloguedLibrary(folder.path(), 0, rows, [rows, title](int i) { return title.arg((i * 7919) % rows); })) {
            std::fprintf(stderr, "could not write the library\n");
            return 1;
        }
        Tunebridge window;
        window.show();
        QTableWidget *table = tableOf(window, LOCAL);
        auto report = [&](const char *what, const Span &t) {
            std::printf("%-8d %-22s %10.1f %10.1f %12.1f\n", rows, what, t.wall * 1e3, t.cpu * 1e3, peakMiB());
        };
        report("choose + scan + refill", chooseFolder(window, LOCAL, folder.path()));
        if (table->rowCount() != rows) {
            std::fprintf(stderr, "expected %d rows, table has %d\n", rows, table->rowCount());
            return 1;
        }
        report("refill (showMusic)", measure([&] { window.showMusic(LOCAL); }));
        if (refills > 0) {
            // The least processor time: a refill the machine slowed down says little.
            const long faultsBefore = minorFaults();
            std::vector<double> cpu;
            for (const Span &t : measureRuns(refills, [&] { window.showMusic(LOCAL); }))
                cpu.push_back(t.cpu);
            std::printf("%-8d %-22s %10s %10.1f %12.1f   page faults per refill: %ld\n", rows, "quickest of refills", "",
                        *std::min_element(cpu.begin(), cpu.end()) * 1e3, peakMiB(), (minorFaults() - faultsBefore) / refills);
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
