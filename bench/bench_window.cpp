// The main window's memory through a working session with both sides large,
// driven the way a person drives it (offscreen): folders chosen in the
// directory chooser; rescans through the refresh button after nothing
// changed, after edits and after deletions; refills, a change of the sort
// setting and a search; a copy to the device side through its button.
// Prints the process's resident memory after each step and its peak, against
// the goal at 100,000 songs a side. What each step costs in time is another
// benchmark's question (bench/README.md).
// Usage: bench_window [--scratch DIR] [--big N] [--changes N] [--copy N]
//                     [--runs N] [--keep] [--default-heap]
// A quick run: bench_window --big 3000 --changes 100 --copy 100 --runs 1.
// The libraries are written with TagLib into a fresh folder under DIR
// (default /tmp), removed at the end unless --keep.

#include "libraries.h"
#include "machine.h"
#include "timing.h"
#include "windowbench.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

struct Bench
{
    QString scratch;
    int big = 100000;
    int changes = 1000;
    int copy = 1000;
    int runs = 3;
};

// The window logs "[INFO] Scanning finished ..." at the end of every scan:
// a step is over once its scans are, even should a click return before.
// Warnings are counted and the first kept, so that a step that skipped
// songs does not pass for one that held less.
struct LogWatch
{
    QMutex mutex;
    int scansFinished = 0;
    int warnings = 0;
    QString firstWarning;
};
LogWatch logWatch;

void logHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&logWatch.mutex);
    if (message.startsWith(QLatin1String("[INFO] Scanning finished"))) {
        ++logWatch.scansFinished;
    } else if (message.startsWith(QLatin1String("[WARN]")) || message.startsWith(QLatin1String("[FATAL]"))
               || type == QtCriticalMsg || type == QtFatalMsg) {
        if (logWatch.warnings++ == 0)
            logWatch.firstWarning = message.left(200);
    }
}

int scansFinished()
{
    QMutexLocker lock(&logWatch.mutex);
    return logWatch.scansFinished;
}

// Prints the warnings logged since the last call, if any.
void reportWarnings(const char *step)
{
    QMutexLocker lock(&logWatch.mutex);
    if (logWatch.warnings > 0) {
        std::printf("  !! %d warning line(s) logged during %s, first: %s\n", logWatch.warnings, step,
                    qPrintable(logWatch.firstWarning));
    }
    logWatch.warnings = 0;
}

void printMemory(const QString &after)
{
    std::printf("  %-56s RSS %7.1f MiB   peak %7.1f MiB\n", qPrintable(after), residentMiB(), peakMiB());
}

// Lets the event loop run until `done` holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    const Stamp start = now();
    while (!done()) {
        if (between(start, now()).wall * 1000 > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `step` and waits until `scans` more scans ended and `settled` holds;
// false (said) when they did not.
bool stepAndWait(const char *what, int scans, const std::function<void()> &step,
                 const std::function<bool()> &settled = {})
{
    const int before = scansFinished();
    step();
    if (!waitFor([&] { return scansFinished() >= before + scans && (!settled || settled()); })) {
        std::printf("  !! %s: %d of %d scan(s) ended, or the tables never showed what was expected\n", what,
                    scansFinished() - before, scans);
        return false;
    }
    return true;
}

// The first `count` rows of the side whose songs the other side lacks,
// selected as a person would (runs of adjacent rows).
int selectMissingRows(Tunebridge &window, QTableWidget *table, int count)
{
    QItemSelection selection;
    const int last = table->columnCount() - 1;
    int chosen = 0;
    int first = -1;
    for (int row = 0; row <= table->rowCount(); ++row) {
        const bool take = chosen < count && row < table->rowCount() && window.lacksOnOtherSide(LOCAL, row);
        if (take) {
            ++chosen;
            if (first < 0)
                first = row;
        } else if (first >= 0) {
            selection.select(table->model()->index(first, 0), table->model()->index(row - 1, last));
            first = -1;
        }
        if (chosen == count && first < 0)
            break;
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return chosen;
}

bool session(const Bench &bench)
{
    const int songs = bench.big;
    std::printf("\n[both sides at %d songs] writing the libraries ...\n", songs);
    const Stamp start = now();
    const QString localFolder = bench.scratch + QStringLiteral("/local");
    const QString deviceFolder = bench.scratch + QStringLiteral("/device");
    const QStringList local = writeMp3Library(localFolder, songs, [](int i) { return bilingualSong(i); });
    // Every other device song is also a local one (same title and artist,
    // another file), the rest only on the device.
    const QStringList device = writeMp3Library(
        deviceFolder, songs, [](int i) { return bilingualSong(i, i % 2 ? QStringLiteral("d") : QString()); },
        [](int i) { return QStringLiteral("track %1.mp3").arg(i, 7, 10, QLatin1Char('0')); });
    if (local.size() != songs || device.size() != songs)
        return false;
    std::printf("  written in %.1f s\n", between(start, now()).wall);
    ::sync();
    std::printf("  peak memory %s\n", resetPeakMemory() ? "reset here: the peaks below are those of the session"
                                                        : "not resettable: the peaks below include the writing");
    printMemory(QStringLiteral("before the window"));

    const ModalCloser closer; // a copy report, and message boxes should any come
    auto window = std::make_unique<Tunebridge>();
    window->resize(1100, 700);
    window->show();
    QTableWidget *localTable = tableOf(*window, LOCAL);
    QTableWidget *deviceTable = tableOf(*window, REMOTE);
    auto *refreshLocal = child<QPushButton>(*window, QStringLiteral("refreshLocal"));
    auto *copyToRemote = child<QPushButton>(*window, QStringLiteral("copyToRemote"));
    auto *searchLocal = child<QLineEdit>(*window, QStringLiteral("searchLocal"));

    int localRows = songs;
    int deviceRows = songs;
    const auto tablesFull = [&] { return localTable->rowCount() == localRows && deviceTable->rowCount() == deviceRows; };
    // The chooser is shown the folder's parent (chooseFolder): listing the
    // folder itself, its model would hold an entry per song at the peak.
    if (!stepAndWait("choosing the local folder", 1, [&] { chooseFolder(*window, LOCAL, localFolder); },
                     [&] { return localTable->rowCount() == localRows; }))
        return false;
    printMemory(QStringLiteral("local side chosen and scanned"));
    if (!stepAndWait("choosing the device folder", 1, [&] { chooseFolder(*window, REMOTE, deviceFolder); }, tablesFull))
        return false;
    printMemory(QStringLiteral("device side chosen and scanned"));
    reportWarnings("the first scans");

    const auto rescan = [&](const char *what) {
        return stepAndWait(what, 1, [&] { refreshLocal->click(); }, tablesFull);
    };
    for (int run = 0; run < bench.runs; ++run) {
        if (!rescan("an unchanged rescan"))
            return false;
    }
    printMemory(QStringLiteral("after %1 unchanged rescan(s)").arg(bench.runs));

    // Edits and deletions hit files spread over the folder, other ones each run.
    const int stride = songs / bench.changes;
    const auto changed = [&](int offset, int k) { return localFolder + QLatin1Char('/') + local.at(k * stride + offset); };
    for (int run = 0; run < bench.runs; ++run) {
        for (int k = 0; k < bench.changes; ++k) {
            SongSpec spec = bilingualSong(k * stride + run);
            spec.title += QStringLiteral(" (edited %1)").arg(run); // the tag grows: other size, other time
            if (!writeMp3Tags(changed(run, k), spec))
                return false;
        }
        if (!rescan("a rescan after edits"))
            return false;
    }
    printMemory(QStringLiteral("after %1 x %2 edits, rescanned").arg(bench.runs).arg(bench.changes));
    for (int run = 0; run < bench.runs; ++run) {
        for (int k = 0; k < bench.changes; ++k)
            QFile::remove(changed(bench.runs + run, k));
        localRows -= bench.changes;
        if (!rescan("a rescan after deletions"))
            return false;
    }
    printMemory(QStringLiteral("after %1 x %2 deletions, rescanned").arg(bench.runs).arg(bench.changes));
    reportWarnings("the rescans");

    for (int run = 0; run < bench.runs; ++run)
        window->showMusic(LOCAL);
    printMemory(QStringLiteral("after %1 refill(s) of the local table").arg(bench.runs));
    // The settings window's confirm: both tables shown in the new order.
    // Lyrics are not required, so that the copy below copies every song.
    for (int run = 0; run < bench.runs; ++run) {
        SettingsValues settings;
        settings.ignoreLyric = true;
        settings.sortBy = run % 2 ? 1 : 2;
        settings.language = window->getLanguage();
        window->saveSettings(settings);
        if (!waitFor(tablesFull, 120000))
            return false;
    }
    printMemory(QStringLiteral("after %1 change(s) of the sort setting").arg(bench.runs));
    for (int run = 0; run < bench.runs; ++run) {
        searchLocal->setText(QStringLiteral("夜曲"));
        QTest::keyClick(searchLocal, Qt::Key_Return);
        searchLocal->clear();
        QTest::keyClick(searchLocal, Qt::Key_Return);
        if (!waitFor([&] { return localTable->rowCount() == localRows; }, 120000))
            return false;
    }
    printMemory(QStringLiteral("after %1 search(es), cleared again").arg(bench.runs));
    reportWarnings("the refills");

    for (int run = 0; run < bench.runs; ++run) {
        const int chosen = selectMissingRows(*window, localTable, bench.copy);
        QTest::qWait(300); // the selection's size is worked out in the background
        if (chosen != bench.copy) {
            std::printf("  !! %d rows selected to copy, %d wanted\n", chosen, bench.copy);
            return false;
        }
        deviceRows += chosen;
        if (!stepAndWait("the copy", 0, [&] { copyToRemote->click(); }, tablesFull))
            return false;
    }
    printMemory(QStringLiteral("after %1 copies of %2 songs").arg(bench.runs).arg(bench.copy));
    reportWarnings("the copies");

    const bool goalSize = songs == 100000;
    std::printf("  peak memory with both sides at %d songs: %.1f MiB%s\n", songs, peakMiB(),
                goalSize ? (peakMiB() <= 250 ? " (goal <= 250: met)" : " (goal <= 250: not met)") : "");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("bench_window: the main window's memory through a session with both sides large."));
    parser.addHelpOption();
    const QCommandLineOption scratchOption(QStringLiteral("scratch"), QStringLiteral("Folder for the libraries."),
                                           QStringLiteral("dir"), QStringLiteral("/tmp"));
    const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the libraries."));
    const QCommandLineOption defaultHeapOption(
        QStringLiteral("default-heap"),
        QStringLiteral("Leave the allocator as the C library sets it, not as the application does."));
    parser.addOptions({scratchOption, keepOption, defaultHeapOption});
    Bench bench;
    const struct
    {
        const char *name;
        const char *meaning;
        int *value; // holds the default until parsed
    } sizes[] = {
        {"big", "Songs per side.", &bench.big},
        {"changes", "Files edited, then deleted, per run.", &bench.changes},
        {"copy", "Songs copied to the device side per run.", &bench.copy},
        {"runs", "Runs of each step.", &bench.runs},
    };
    for (const auto &size : sizes) {
        parser.addOption(QCommandLineOption(QLatin1String(size.name), QLatin1String(size.meaning),
                                            QStringLiteral("n"), QString::number(*size.value)));
    }
    parser.process(arguments);
    for (const auto &size : sizes)
        *size.value = parser.value(QLatin1String(size.name)).toInt();
    // Edits use the files at offsets 0 .. runs-1 of each stride, deletions
    // the next runs; the copy needs enough songs the device lacks.
    if (bench.runs < 1 || bench.changes < 1 || bench.big < bench.changes * 2 * bench.runs || bench.copy < 1
        || bench.copy * bench.runs > bench.big / 3) {
        std::fprintf(stderr, "need runs >= 1, changes >= 1, copy >= 1, big >= 2 * changes * runs and "
                             "big >= 3 * copy * runs\n");
        return 1;
    }
    QByteArray pattern = QFile::encodeName(parser.value(scratchOption)) + "/tunebridge-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(parser.value(scratchOption)));
        return 1;
    }
    bench.scratch = QFile::decodeName(pattern);

    const bool defaultHeap = parser.isSet(defaultHeapOption);
    prepareWindowProcess(defaultHeap);
    QApplication app(argc, argv);
    const WindowHome home(R"({"ignoreLyric": true, "sortBy": 1, "language": "English"})");
    qInstallMessageHandler(logHandler);

    std::printf("Tunebridge main window: memory with both sides large\n");
    std::printf("  scratch folder      %s\n", qPrintable(bench.scratch));
    std::printf("  sizes               %d songs per side, %d edits and %d deletions, %d songs copied, %d runs each\n",
                bench.big, bench.changes, bench.changes, bench.copy, bench.runs);
    std::printf("  processors          %d\n", QThread::idealThreadCount());
    std::printf("  allocator           %s\n", defaultHeap ? "the C library's defaults (--default-heap)"
                                                          : "as the application sets it (freed memory kept for refills)");
    std::printf("  load average, start %s\n", qPrintable(loadAverage()));
    const bool done = session(bench);
    std::printf("\n  load average, end   %s\n", qPrintable(loadAverage()));
    if (parser.isSet(keepOption)) {
        std::printf("  scratch folder kept: %s\n", qPrintable(bench.scratch));
    } else {
        std::printf("  removing the scratch folder\n");
        QDir(bench.scratch).removeRecursively();
    }
    return done ? 0 : 1;
}
