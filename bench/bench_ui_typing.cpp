// Search as you type on a large table: what one keystroke costs the window.
// Usage: bench_ui_typing [rows]   (default: 10000)
// Each keystroke restarts the search box's pause; once typing pauses, the
// table shows the catalogue through the box's text. Both are timed for every
// prefix of a search typed letter by letter (medians of five runs), against
// the goal of 50 ms per keystroke.

#include "window/searchastyping.h"
#include "windowbench.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <cstdio>

namespace {

constexpr double goalMs = 50.0;

// Latin and Chinese titles, so that a search matches part of the table.
QString titleOf(int i)
{
    static const QStringList words = {QStringLiteral("晨光"), QStringLiteral("Harbour"), QStringLiteral("纸飞机"),
                                      QStringLiteral("Paper Lanterns"), QStringLiteral("Slow River"),
                                      QStringLiteral("山间的风"), QStringLiteral("Morning Tide")};
    return words.at(i % words.size()) + QStringLiteral(" %1").arg(i);
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWindowProcess();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const WindowHome home;
    silenceLog();

    QTemporaryDir folder;
    Tunebridge window;
    QTableWidget *table = openLocalLibrary(window, folder.path(), rows, titleOf);
    if (!table)
        return 1;
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));

    // The end of a pause, as the box's timer signals it.
    auto *typing = window.findChild<SearchAsTyping *>();
    if (!typing) {
        std::fprintf(stderr, "no search-as-you-type part in the window\n");
        return 1;
    }
    const QStringList searches = {QStringLiteral("纸飞机 1"), QStringLiteral("morning tide 2")};
    constexpr int runs = 5;
    // Per keystroke of each search, the times of every run.
    QList<std::vector<double>> keyTimes, fillTimes;
    QList<QString> prefixes;
    QList<int> shown;
    for (int run = 0; run < runs; ++run) {
        int at = 0;
        for (const QString &typed : searches) {
            search->clear();
            emit typing->filterRequested(LOCAL); // the whole table again, as after Esc
            QString prefix;
            for (const QChar c : typed) {
                prefix += c;
                const double key = measure([&] {
                    // As an input method delivers it: a key carrying its text.
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QCoreApplication::sendEvent(search, &press);
                }).wall * 1e3;
                const double fill = measure([&] { emit typing->filterRequested(LOCAL); }).wall * 1e3;
                if (run == 0) {
                    keyTimes.append(std::vector<double>());
                    fillTimes.append(std::vector<double>());
                    prefixes << prefix;
                    shown << table->rowCount();
                }
                keyTimes[at].push_back(key);
                fillTimes[at].push_back(fill);
                ++at;
            }
        }
    }
    std::printf("%d rows; goal %.0f ms per keystroke; median of %d runs\n", rows, goalMs, runs);
    std::printf("%-16s %8s %12s %12s %12s\n", "typed", "shown", "key ms", "filter ms", "of goal");
    double worst = 0;
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        const double key = median(keyTimes.at(i));
        const double fill = median(fillTimes.at(i));
        worst = qMax(worst, key + fill);
        std::printf("%-16s %8d %12.2f %12.2f %11.0f%%\n", qPrintable(prefixes.at(i)), shown.at(i), key, fill,
                    100.0 * (key + fill) / goalMs);
    }
    std::printf("worst keystroke: %.2f ms (%.0f%% of the goal)\n", worst, 100.0 * worst / goalMs);
    return 0;
}
