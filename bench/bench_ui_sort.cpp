// A header-click sort of a large table, in the window's language's order.
// Usage: bench_ui_sort [rows]   (default: 100000)
// Times the first sort of a text column (every cell works out its sort key),
// the reverse sort (keys known), a number column, and a refill of the table
// with and without a header sort in force.

#include "machine.h"
#include "windowbench.h"

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QString titleOf(int i)
{
    static const QStringList words = {QStringLiteral("晨光"), QStringLiteral("Harbour"), QStringLiteral("纸飞机"),
                                      QStringLiteral("paper Lanterns"), QStringLiteral("Slow River"),
                                      QStringLiteral("山间的风"), QStringLiteral("Track")};
    // Scrambled, so that neither the catalogue nor the first column is in order.
    return words.at((i * 7919) % words.size()) + QStringLiteral(" %1").arg((i * 104729) % 99991);
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWindowProcess();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // A Chinese window: pinyin order.
    const WindowHome home(R"({"language": "Chinese", "sortBy": 1})");
    if (!home.isValid())
        return 1;
    silenceLog();

    QTemporaryDir folder;
    Tunebridge window;
    QTableWidget *table = openLocalLibrary(window, folder.path(), rows, titleOf);
    if (!table)
        return 1;
    QHeaderView *header = table->horizontalHeader();
    // As a header click does: the indicator, and the sort it sets off.
    auto click = [header](int column, Qt::SortOrder order) { header->setSortIndicator(column, order); };

    std::printf("%d rows, Chinese window; median of 5 runs unless said\n", rows);
    std::printf("%-44s %10s %12s\n", "operation", "wall ms", "peak MiB");
    auto report = [](const char *what, double seconds) {
        std::printf("%-44s %10.1f %12.0f\n", what, seconds * 1e3, peakMiB());
    };
    const double refillPlain = medianOf(5, [&] { window.showMusic(LOCAL); }).wall;
    report("refill, no header sort", refillPlain);
    report("title A-Z, first (one run: sort keys made)", measure([&] { click(0, Qt::AscendingOrder); }).wall);
    // Each run from the other order, as the user's second click.
    auto toggled = [&](int column) {
        return medianOf(5, [&] {
                   click(column, header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                   : Qt::AscendingOrder);
               }).wall;
    };
    const double title = toggled(0);
    report("title, order reversed (keys known)", title);
    click(1, Qt::AscendingOrder);
    report("artist, order reversed", toggled(1));
    click(4, Qt::AscendingOrder);
    report("year, order reversed (numbers)", toggled(4));
    click(0, Qt::AscendingOrder);
    const double refillSorted = medianOf(5, [&] { window.showMusic(LOCAL); }).wall;
    report("refill under the title sort", refillSorted);
    std::printf("title sort / plain refill: %.2f; refill under a sort / plain refill: %.2f\n", title / refillPlain,
                refillSorted / refillPlain);
    return 0;
}
