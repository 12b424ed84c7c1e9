// The comparison of the two sides on large catalogues, through the real main
// window: key sets, counts, marks, "select missing", the selection's size, and
// what the comparison adds to a table refill.
// Usage: bench_ui_compare [rows] [refillRows]   (default: 100000 10000)
// Each side has `rows` songs; a tenth of each side is missing on the other.

#include "base/allocatortuning.h"
#include "cataloguedlibrary.h"
#include "catalogue/catalogue.h"
#include "songs/comparison.h"
#include "modal.h"
#include "window/table/rowdata.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

// Songs first .. first+count-1 as catalogue rows with a small file each, so
// the scan reads no tags and keeps every row.
bool makeLibrary(const QString &folder, int first, int count)
{
    return writeCataloguedLibrary(
        folder, first, count, 7, [](int i) { return QStringLiteral("Title of song number %1").arg(i); }, 1000);
}

void choose(Tunebridge &window, const char *action, const QString &folder)
{
    whenModal<QFileDialog>([folder](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAction *>(QLatin1String(action))->trigger();
}

template <typename F>
double ms(F &&work)
{
    QElapsedTimer wall;
    wall.start();
    work();
    return double(wall.nsecsElapsed()) / 1e6;
}

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median of five runs of the wall time, and of the processor time (the
// machine is shared, so the wall time carries other people's work).
struct Figure
{
    double wall;
    double cpu;
};

template <typename F>
Figure median(F &&work)
{
    QList<double> walls, cpus;
    for (int i = 0; i < 5; ++i) {
        const double cpu = cpuNow();
        walls << ms(work);
        cpus << cpuNow() - cpu;
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls.at(2), cpus.at(2)};
}

void print(const char *what, const Figure &f)
{
    std::printf("  %-40s %8.1f ms wall %8.1f ms cpu\n", what, f.wall, f.cpu);
}

// Rows selected whole, from the selection's ranges (asking row by row costs
// rows x ranges); -1 when a range leaves out a column.
int selectedRows(QTableWidget *table)
{
    int rows = 0;
    const QItemSelection selection = table->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        if (range.left() != 0 || range.right() != table->columnCount() - 1)
            return -1;
        rows += range.height();
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepFreedMemoryForRefills(); // as main() does
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int refillRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int shift = rows / 10;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    QTemporaryDir localDir, deviceDir, smallDir;
    if (!makeLibrary(localDir.path(), 0, rows) || !makeLibrary(deviceDir.path(), shift, rows)
        || !makeLibrary(smallDir.path(), shift - refillRows / 10, refillRows)) {
        std::fprintf(stderr, "could not write the libraries\n");
        return 1;
    }

    {
        Tunebridge window;
        window.resize(1200, 720);
        window.show();
        auto *local = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
        const double chooseLocal = ms([&] { choose(window, "actionLocal", localDir.path()); });
        const double chooseDevice = ms([&] { choose(window, "actionRemote", deviceDir.path()); });
        std::printf("%d local rows, %d device rows, %d missing on each side\n", rows, rows, shift);
        std::printf("  choose + scan + refill: local %.1f ms, device %.1f ms (for scale)\n", chooseLocal,
                    chooseDevice);
        if (window.rowsMissingOnOtherSide(LOCAL) != shift || window.rowsMissingOnOtherSide(REMOTE) != shift) {
            std::fprintf(stderr, "counted %d and %d missing, expected %d\n", window.rowsMissingOnOtherSide(LOCAL),
                         window.rowsMissingOnOtherSide(REMOTE), shift);
            return 1;
        }

        // As after every scan of a side: its keys read anew, both counts,
        // the marks scheduled for repainting, the status bar.
        const Figure update = median([&] { window.updateComparison(LOCAL); });
        // Its parts: reading one side's keys, and the two counts.
        QSqlQuery keyQuery(QSqlDatabase::database(QStringLiteral("musicInfoLocal")));
        SongKeys localKeys, deviceKeys;
        const Figure load = median([&] { localKeys.load(keyQuery); });
        {
            QSqlQuery deviceQuery(QSqlDatabase::database(QStringLiteral("musicInfoRemote")));
            deviceKeys.load(deviceQuery);
        }
        int missing = 0;
        const Figure counts = median([&] {
            missing = localKeys.rowsMissingFrom(deviceKeys) + deviceKeys.rowsMissingFrom(localKeys);
        });
        // Marks as painted: the visible rows of both tables.
        const Figure paint = median([&] {
            local->viewport()->repaint();
            window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->viewport()->repaint();
        });
        // Every row's mark, as "select missing" reads them.
        int marked = 0;
        const Figure allMarks = median([&] {
            marked = 0;
            for (int row = 0; row < local->rowCount(); ++row)
                marked += window.lacksOnOtherSide(LOCAL, row) ? 1 : 0;
        });
        auto *action = window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"));
        const Figure select = median([&] {
            action->trigger();
            QCoreApplication::processEvents(); // the repaint it caused
        });
        if (marked != shift || selectedRows(local) != shift || missing != 2 * shift) {
            std::fprintf(stderr, "marked %d, selected %d, counted %d\n", marked, selectedRows(local), missing);
            return 1;
        }
        print("update after a scan (all of it)", update);
        print("  of it: read one side's keys", load);
        print("  of it: both counts", counts);
        print("marks painted (both tables)", paint);
        print("marks of every local row", allMarks);
        print("select missing (action + repaint)", select);
        print("counts + painted marks + select", {counts.wall + paint.wall + select.wall,
                                                   counts.cpu + paint.cpu + select.cpu});
        print("the same with both sides' keys read", {2 * load.wall + counts.wall + paint.wall + select.wall,
                                                      2 * load.cpu + counts.cpu + paint.cpu + select.cpu});

        // Select-all, then the status bar's count and size once the debounce is over.
        auto *info = window.findChild<QLabel *>(QStringLiteral("selectionInfo"));
        local->clearSelection();
        QCoreApplication::processEvents();
        info->clear();
        QElapsedTimer sizing;
        sizing.start();
        local->selectAll();
        const double selectAll = double(sizing.nsecsElapsed()) / 1e6;
        // The count comes first, the size once every slice of files is sized;
        // the longest turn of the event loop meanwhile is what the user feels.
        double countShown = 0;
        double longestTurn = 0;
        while (info->text().isEmpty() || info->text().endsWith(QChar(0x2026))) {
            const double before = double(sizing.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            const double now = double(sizing.nsecsElapsed()) / 1e6;
            if (before > 160) // past the debounce wait
                longestTurn = qMax(longestTurn, now - before);
            if (countShown == 0 && !info->text().isEmpty())
                countShown = now;
        }
        std::printf("  select all (%d rows): %.1f ms; count shown after %.1f ms, size and room after %.1f ms "
                    "(150 ms of it the debounce); longest event-loop turn meanwhile %.1f ms\n",
                    local->rowCount(), selectAll, countShown, double(sizing.nsecsElapsed()) / 1e6, longestTurn);

        std::printf("  key set memory: %.2f MiB per side of %d songs (%.1f bytes per song)\n",
                    double(localKeys.memoryBytes()) / (1024.0 * 1024.0), localKeys.rows(),
                    double(localKeys.memoryBytes()) / localKeys.rows());
    }

    // A refill of the small library (a tenth of it not on the device), with and
    // without a device to compare to.
    auto refill = [&](bool withDevice, bool onlyMissing, Figure *comparison) {
        Tunebridge window;
        window.resize(1200, 720);
        window.show();
        choose(window, "actionLocal", smallDir.path());
        if (withDevice)
            choose(window, "actionRemote", deviceDir.path());
        window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setChecked(onlyMissing);
        if (comparison) {
            // What the comparison adds to a fill: the keys gathered from the
            // rows the fill reads anyway, then counts and marks.
            QTableWidget *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
            *comparison = median([&] {
                SongKeys keys;
                for (int row = 0; row < table->rowCount(); ++row) {
                    const QTableWidgetItem *item = table->item(row, 0);
                    keys.addRow(item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
                }
                keys.finish();
                window.updateComparison(LOCAL, &keys);
            });
        }
        return median([&] { window.showMusic(LOCAL); });
    };
    Figure comparisonPart{};
    const Figure alone = refill(false, false, nullptr);
    const Figure compared = refill(true, false, &comparisonPart);
    const Figure filtered = refill(true, true, nullptr);
    std::printf("refill of %d rows (showMusic), medians of 5:\n", refillRows);
    print("no device chosen", alone);
    print("against the device's rows", compared);
    print("  of it: the comparison's update", comparisonPart);
    // The refill against no device also runs beside a far smaller heap (no
    // 100,000-row device table), so the second figure overstates the cost.
    std::printf("  the comparison's share is %.1f %% (cpu) of the rest of the refill; whole refill %+.1f %% (cpu) against no device\n",
                100.0 * comparisonPart.cpu / (compared.cpu - comparisonPart.cpu),
                100.0 * (compared.cpu - alone.cpu) / alone.cpu);
    print("missing-only filter on", filtered);
    std::printf("  (%d of %d rows shown)\n", refillRows / 10, refillRows);
    return 0;
}
