// The comparison of the two sides on large catalogues, through the real main
// window: key sets, counts, marks, "select missing", the selection's size, and
// what the comparison adds to a table refill.
// Usage: bench_ui_compare [rows] [refillRows]   (default: 100000 10000)
// Each side has `rows` songs; a tenth of each side is missing on the other.

#include "songs/comparison.h"
#include "window/table/rowdata.h"
#include "windowbench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Songs first .. first+count-1 as catalogue rows with a small file each, so
// the scan reads no tags and keeps every row.
bool makeLibrary(const QString &folder, int first, int count)
{
    return writeCataloguedLibrary(
        folder, first, count, [](int i) { return QStringLiteral("Title of song number %1").arg(i); }, 1000);
}

// Medians of five runs (medianOf), the wall time and the processor time:
// the machine is shared, so the wall time carries other people's work.
void print(const char *what, const Span &f)
{
    std::printf("  %-40s %8.1f ms wall %8.1f ms cpu\n", what, f.wall * 1e3, f.cpu * 1e3);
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
    prepareWindowProcess();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int refillRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int shift = rows / 10;

    const WindowHome home;
    silenceLog();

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
        QTableWidget *local = tableOf(window, LOCAL);
        const double chooseLocal = chooseFolder(window, LOCAL, localDir.path()).wall;
        const double chooseDevice = chooseFolder(window, REMOTE, deviceDir.path()).wall;
        std::printf("%d local rows, %d device rows, %d missing on each side\n", rows, rows, shift);
        std::printf("  choose + scan + refill: local %.1f ms, device %.1f ms (for scale)\n", chooseLocal * 1e3,
                    chooseDevice * 1e3);
        if (window.rowsMissingOnOtherSide(LOCAL) != shift || window.rowsMissingOnOtherSide(REMOTE) != shift) {
            std::fprintf(stderr, "counted %d and %d missing, expected %d\n", window.rowsMissingOnOtherSide(LOCAL),
                         window.rowsMissingOnOtherSide(REMOTE), shift);
            return 1;
        }

        // As after every scan of a side: its keys read anew, both counts,
        // the marks scheduled for repainting, the status bar.
        const Span update = medianOf(5, [&] { window.updateComparison(LOCAL); });
        // Its parts: reading one side's keys, and the two counts.
        QSqlQuery keyQuery(QSqlDatabase::database(QStringLiteral("musicInfoLocal")));
        SongKeys localKeys, deviceKeys;
        const Span load = medianOf(5, [&] { localKeys.load(keyQuery); });
        {
            QSqlQuery deviceQuery(QSqlDatabase::database(QStringLiteral("musicInfoRemote")));
            deviceKeys.load(deviceQuery);
        }
        int missing = 0;
        const Span counts = medianOf(5, [&] {
            missing = localKeys.rowsMissingFrom(deviceKeys) + deviceKeys.rowsMissingFrom(localKeys);
        });
        // Marks as painted: the visible rows of both tables.
        const Span paint = medianOf(5, [&] {
            local->viewport()->repaint();
            tableOf(window, REMOTE)->viewport()->repaint();
        });
        // Every row's mark, as "select missing" reads them.
        int marked = 0;
        const Span allMarks = medianOf(5, [&] {
            marked = 0;
            for (int row = 0; row < local->rowCount(); ++row)
                marked += window.lacksOnOtherSide(LOCAL, row) ? 1 : 0;
        });
        auto *action = window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"));
        const Span select = medianOf(5, [&] {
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
        const Stamp sizing = now();
        const auto sinceMs = [&sizing] { return between(sizing, now()).wall * 1e3; };
        local->selectAll();
        const double selectAll = sinceMs();
        // The count comes first, the size once every slice of files is sized;
        // the longest turn of the event loop meanwhile is what the user feels.
        double countShown = 0;
        double longestTurn = 0;
        while (info->text().isEmpty() || info->text().endsWith(QChar(0x2026))) {
            const double before = sinceMs();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            const double after = sinceMs();
            if (before > 160) // past the debounce wait
                longestTurn = qMax(longestTurn, after - before);
            if (countShown == 0 && !info->text().isEmpty())
                countShown = after;
        }
        std::printf("  select all (%d rows): %.1f ms; count shown after %.1f ms, size and room after %.1f ms "
                    "(150 ms of it the debounce); longest event-loop turn meanwhile %.1f ms\n",
                    local->rowCount(), selectAll, countShown, sinceMs(), longestTurn);

        std::printf("  key set memory: %.2f MiB per side of %d songs (%.1f bytes per song)\n",
                    double(localKeys.memoryBytes()) / (1024.0 * 1024.0), localKeys.rows(),
                    double(localKeys.memoryBytes()) / localKeys.rows());
    }

    // A refill of the small library (a tenth of it not on the device), with and
    // without a device to compare to.
    auto refill = [&](bool withDevice, bool onlyMissing, Span *comparison) {
        Tunebridge window;
        window.resize(1200, 720);
        window.show();
        chooseFolder(window, LOCAL, smallDir.path());
        if (withDevice)
            chooseFolder(window, REMOTE, deviceDir.path());
        window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setChecked(onlyMissing);
        if (comparison) {
            // What the comparison adds to a fill: the keys gathered from the
            // rows the fill reads anyway, then counts and marks.
            QTableWidget *table = tableOf(window, LOCAL);
            *comparison = medianOf(5, [&] {
                SongKeys keys;
                for (int row = 0; row < table->rowCount(); ++row) {
                    const QTableWidgetItem *item = table->item(row, 0);
                    keys.addRow(item->data(RowData::Title).toString(), item->data(RowData::Artist).toString());
                }
                keys.finish();
                window.updateComparison(LOCAL, &keys);
            });
        }
        return medianOf(5, [&] { window.showMusic(LOCAL); });
    };
    Span comparisonPart;
    const Span alone = refill(false, false, nullptr);
    const Span compared = refill(true, false, &comparisonPart);
    const Span filtered = refill(true, true, nullptr);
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
