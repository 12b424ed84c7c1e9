// The main window's costs in one run, driven the way a person drives it
// (offscreen): folders chosen in the directory chooser, rescans and copies
// through the buttons, settings through the settings' confirm slot.
//   - first scan, hot and cold, of an MP3 library and of a mixed one (MP3,
//     M4A, OGG, FLAC, each with a cover), against a bare one-thread TagLib
//     loop over the same files: processor and wall time, and their ratios;
//   - with both sides large: rescans after edits and after deletions, the
//     unchanged rescan, full refills, a copy into the device side against
//     cp + sync of the same files, memory after each step and at its peak;
//   - the machine's load average at start and end.
// Usage: bench_window [--scratch DIR] [--mp3 N] [--mixed N] [--big N]
//                     [--changes N] [--copy N] [--runs N] [--cover-kib N] [--keep]
//                     [--default-heap]
// A quick run: bench_window --big 10000. Libraries are written with TagLib
// into a fresh folder under DIR (default /tmp), removed at the end unless --keep.

#include "baretagread.h"
#include "pagecache.h"
#include "base/allocatortuning.h"
#include "tags/tagreader.h"
#include "dialogs/copyresult.h"
#include "testdir.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// ---- clocks, memory, load ------------------------------------------------

struct Stamp
{
    qint64 wallNs = 0;
    qint64 cpuNs = 0; // the whole process: every thread
};

qint64 clockNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Stamp now()
{
    return {clockNs(CLOCK_MONOTONIC), clockNs(CLOCK_PROCESS_CPUTIME_ID)};
}

struct Span
{
    double wall = 0; // seconds
    double cpu = 0;  // seconds of processor time, all threads
};

Span between(const Stamp &from, const Stamp &to)
{
    return {(to.wallNs - from.wallNs) / 1e9, (to.cpuNs - from.cpuNs) / 1e9};
}

Span median(std::vector<Span> runs)
{
    if (runs.empty())
        return {};
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    std::vector<double> walls, cpus;
    for (const Span &s : runs) {
        walls.push_back(s.wall);
        cpus.push_back(s.cpu);
    }
    return {middle(walls), middle(cpus)};
}

// VmRSS / VmHWM of this process in MiB.
double statusMiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak (VmHWM) afresh, so that it covers only what follows.
bool resetPeakMemory()
{
    return writeKernelFile("/proc/self/clear_refs", "5");
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> parts = file.readAll().split(' ');
    return QString::fromLatin1(parts.mid(0, 3).join(' ')) + QStringLiteral(" (1, 5, 15 min)");
}

// ---- output ----------------------------------------------------------------

void line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void line(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

// One measurement, and the process's resident memory right after it.
void printSpan(const char *what, const Span &s, const QString &extra = QString())
{
    line("  %-52s wall %8.3f s   cpu %8.3f s   RSS %6.1f MiB  %s", what, s.wall, s.cpu, statusMiB("VmRSS"),
         qPrintable(extra));
}

void printMemory(const char *after)
{
    line("  %-52s RSS %7.1f MiB   peak (VmHWM) %7.1f MiB", after, statusMiB("VmRSS"), statusMiB("VmHWM"));
}

QString verdict(double value, double goal)
{
    return QStringLiteral("(goal <= %1: %2)").arg(goal).arg(value <= goal ? QStringLiteral("met")
                                                                           : QStringLiteral("not met"));
}

// ---- the application's log -------------------------------------------------

// The window logs "[INFO] Scanning finished ..." at the end of every scan;
// the time of that line ends a measurement even if the window ever returns
// from a click before its scan is done. Warnings are counted and the first
// few kept, so that a step that skipped songs does not pass for a fast one.
struct LogWatch
{
    QMutex mutex;
    int scansFinished = 0;
    Stamp lastFinished;
    int warnings = 0;
    QStringList firstWarnings;
};
LogWatch logWatch;

void logHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const Stamp at = now();
    QMutexLocker lock(&logWatch.mutex);
    if (message.startsWith(QLatin1String("[INFO] Scanning finished"))) {
        ++logWatch.scansFinished;
        logWatch.lastFinished = at;
    } else if (message.contains(QLatin1String("No settings file found"))) {
        // Every new window before the settings are first saved: expected.
    } else if (message.startsWith(QLatin1String("[WARN]")) || message.startsWith(QLatin1String("[FATAL]"))
               || type == QtCriticalMsg || type == QtFatalMsg) {
        ++logWatch.warnings;
        if (logWatch.firstWarnings.size() < 3)
            logWatch.firstWarnings << message.left(200);
    }
}

int scansFinished()
{
    QMutexLocker lock(&logWatch.mutex);
    return logWatch.scansFinished;
}

Stamp lastScanFinished()
{
    QMutexLocker lock(&logWatch.mutex);
    return logWatch.lastFinished;
}

// Prints the warnings logged since the last call, if any.
void reportWarnings(const char *step)
{
    QMutexLocker lock(&logWatch.mutex);
    if (logWatch.warnings > 0) {
        line("  !! %d warning line(s) logged during %s, first: %s", logWatch.warnings, step,
             qPrintable(logWatch.firstWarnings.join(QStringLiteral(" | "))));
    }
    logWatch.warnings = 0;
    logWatch.firstWarnings.clear();
}

// ---- modal windows -----------------------------------------------------------

// Answers the modal windows as they come: the directory chooser with the
// folder asked for, the copy report by closing it (its time and text kept),
// any message box by printing it and answering No. The busy window and the
// progress window are left alone.
class ModalAnswers : public QObject
{
public:
    ModalAnswers()
    {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::look);
        m_timer.start();
    }

    void chooseNext(const QString &folder) { m_folder = folder; }
    bool chooserAnswered() const { return m_folder.isEmpty(); }
    Stamp chooserAcceptedAt() const { return m_accepted; }

    void forgetReport() { m_report.reset(); }
    std::optional<Stamp> reportShownAt() const { return m_report; }
    QString reportText() const { return m_reportText; }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            if (m_folder.isEmpty()) {
                line("  !! an unexpected directory chooser opened; cancelled");
                chooser->reject();
                return;
            }
            // The chooser shows the parent with the folder typed in: showing
            // the folder itself would list (and stat) all its files in the
            // chooser's own thread while the scan runs.
            const QFileInfo folder(m_folder);
            chooser->setDirectory(folder.absolutePath());
            chooser->selectFile(folder.fileName());
            m_folder.clear();
            m_accepted = now();
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (auto *report = qobject_cast<CopyResult *>(modal)) {
            m_report = now();
            m_reportText = report->text();
            report->close();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            line("  !! message box \"%s\": %s (answered No)", qPrintable(box->windowTitle()),
                 qPrintable(box->text().left(300)));
            box->done(QMessageBox::No);
        }
    }

    QTimer m_timer;
    QString m_folder;
    Stamp m_accepted;
    std::optional<Stamp> m_report;
    QString m_reportText;
};

// Lets the event loop run until `done` holds; the time it first held, or
// nothing after timeoutMs.
std::optional<Stamp> waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return now();
}

Stamp later(const Stamp &a, const Stamp &b)
{
    return a.wallNs >= b.wallNs ? a : b;
}

// ---- libraries -----------------------------------------------------------------

const char *const titleWords[] = {"晴天", "稻香", "七里香", "夜曲", "青花瓷", "Yesterday", "Hey Jude", "Let It Be"};

// Song i of a library; `tag` keeps two libraries' songs apart where wanted.
SongSpec songSpec(int i, const QString &tag)
{
    SongSpec spec;
    spec.title = QStringLiteral("%1 %2%3").arg(QString::fromUtf8(titleWords[i % 8]), tag).arg(i);
    spec.artist = i % 2 ? QStringLiteral("周杰伦") : QStringLiteral("The Beatles %1").arg(i % 50);
    spec.album = QStringLiteral("Album %1").arg(i % 700);
    spec.genre = QStringLiteral("Pop");
    spec.year = 1990 + unsigned(i % 30);
    spec.track = 1 + unsigned(i % 20);
    return spec;
}

struct Library
{
    QString folder;
    QStringList paths; // every song file, in name order
    qint64 bytes = 0;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// `count` MP3 files of two silent frames with an ID3v2.4 tag, named
// "<prefix> 000000.mp3" on; song i's tags from specOf(i).
std::optional<Library> writeMp3Library(const QString &folder, const QString &prefix, int count,
                                       const std::function<SongSpec(int)> &specOf)
{
    Library library;
    library.folder = folder;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QByteArray frames = silentMp3Frames(2);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2 %3.mp3").arg(folder, prefix).arg(i, 6, 10, QLatin1Char('0'));
        if (!writeFile(path, frames) || !writeMp3Tags(path, specOf(i)))
            return std::nullopt;
        library.paths << path;
        library.bytes += QFileInfo(path).size();
    }
    return library;
}

// MP3, M4A, OGG (Vorbis) and FLAC in turn, each with the same front cover.
std::optional<Library> writeMixedLibrary(const QString &folder, int count, int coverBytes)
{
    Library library;
    library.folder = folder;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QByteArray cover = fakeJpeg(coverBytes);
    const QByteArray mp3 = silentMp3Frames(2);
    const QByteArray mp4 = minimalMp4File();
    const QByteArray ogg = minimalOggVorbisStream();
    const QByteArray flac = minimalFlacStream();
    for (int i = 0; i < count; ++i) {
        static const char *const suffixes[] = {"mp3", "m4a", "ogg", "flac"};
        const int kind = i % 4;
        const QString path =
            QStringLiteral("%1/song %2.%3").arg(folder).arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(suffixes[kind]));
        SongSpec spec = songSpec(i, QString());
        spec.cover = cover;
        bool written = false;
        switch (kind) {
        case 0:
            written = writeFile(path, mp3) && writeMp3Tags(path, spec);
            break;
        case 1:
            written = writeFile(path, mp4) && writeM4aTags(path, spec);
            break;
        case 2:
            written = writeFile(path, ogg) && writeOggTags(path, spec);
            break;
        default:
            written = writeFile(path, flac) && writeFlacTags(path, spec);
            break;
        }
        if (!written)
            return std::nullopt;
        library.paths << path;
        library.bytes += QFileInfo(path).size();
    }
    return library;
}

// Every file's tags read by TagLib on this thread, nothing else.
Span bareLoop(const Library &library, int *tagged, bool audioProperties = true)
{
    quint64 checksum = 0;
    *tagged = 0;
    const Stamp start = now();
    for (const QString &path : library.paths) {
        if (bareTagRead(QFile::encodeName(path), &checksum, audioProperties))
            ++*tagged;
    }
    const Span span = between(start, now());
    if (checksum == 0)
        line("  !! the bare loop read no tag values");
    return span;
}

// ---- the window ------------------------------------------------------------------

template <typename T>
T *child(const QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found) {
        line("the main window has no %s named %s", T::staticMetaObject.className(), name);
        std::exit(2);
    }
    return found;
}

struct Bench
{
    QString scratch;
    QString dataHome;
    int mp3 = 10000;
    int mixed = 10000;
    int big = 100000;
    int changes = 1000;
    int copy = 1000;
    int runs = 3;
    int coverKiB = 24;
    bool canDropCache = false;
    ModalAnswers *answers = nullptr;
};

std::unique_ptr<Tunebridge> newWindow()
{
    auto window = std::make_unique<Tunebridge>();
    window->resize(1100, 700);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Chooses the folder through the side's action and the directory chooser.
// From the chooser's answer until the action returned and its scan logged
// its end; nothing if the chooser never opened or the scan never ended.
std::optional<Span> chooseFolder(Bench &bench, Tunebridge &window, const char *action, const QString &folder)
{
    const int scansBefore = scansFinished();
    bench.answers->chooseNext(folder);
    child<QAction>(window, action)->trigger();
    const Stamp returned = now();
    if (!bench.answers->chooserAnswered()) {
        bench.answers->chooseNext(QString());
        line("  !! the directory chooser never opened for %s", action);
        return std::nullopt;
    }
    const std::optional<Stamp> scanned = waitFor([&] { return scansFinished() > scansBefore; });
    if (!scanned) {
        line("  !! no scan ended after %s", action);
        return std::nullopt;
    }
    return between(bench.answers->chooserAcceptedAt(), later(returned, lastScanFinished()));
}

// A click on a button that scans: until the click returned and `scans` more
// scans logged their end, and `settled` holds (when given).
std::optional<Span> clickAndWait(QAbstractButton *button, int scans, const std::function<bool()> &settled = {},
                                 Stamp *clicked = nullptr)
{
    const int scansBefore = scansFinished();
    const Stamp start = now();
    if (clicked)
        *clicked = start;
    button->click();
    Stamp end = now();
    if (scans > 0) {
        if (!waitFor([&] { return scansFinished() >= scansBefore + scans; })) {
            line("  !! %s: expected %d scan(s) to end, saw %d", qPrintable(button->objectName()), scans,
                 scansFinished() - scansBefore);
            return std::nullopt;
        }
        end = later(end, lastScanFinished());
    }
    if (settled) {
        const std::optional<Stamp> at = waitFor(settled, 120000);
        if (!at)
            return std::nullopt;
        end = later(end, *at);
    }
    return between(start, end);
}

QString rowsNote(int rows, int expected)
{
    return rows == expected ? QStringLiteral("rows %1").arg(rows)
                            : QStringLiteral("rows %1 (!! expected %2)").arg(rows).arg(expected);
}

// ---- the first scan --------------------------------------------------------------

// A first scan in a new window: no catalogue in the folder and nothing
// remembered about it in the user's data folder.
std::optional<Span> firstScan(Bench &bench, const Library &library, bool cold, int *rows)
{
    for (const QString &name : {QStringLiteral("musicInfo.db"), QStringLiteral("musicInfo.db-journal")})
        QFile::remove(library.folder + QLatin1Char('/') + name);
    QDir(bench.dataHome + QStringLiteral("/Tunebridge")).removeRecursively();
    std::unique_ptr<Tunebridge> window = newWindow();
    if (cold && !dropPageCache())
        return std::nullopt;
    const std::optional<Span> span = chooseFolder(bench, *window, "actionLocal", library.folder);
    *rows = child<QTableWidget>(*window, "tableWidgetLocal")->rowCount();
    return span;
}

void firstScanSection(Bench &bench, const char *title, const Library &library)
{
    const int songs = int(library.paths.size());
    line("\n[%s] %d files, %.1f MiB, in %s", title, songs, library.bytes / 1048576.0, qPrintable(library.folder));
    int tagged = 0;
    int rows = 0;
    bareLoop(library, &tagged); // the page cache and TagLib warm, as for the scan
    if (!firstScan(bench, library, false, &rows)) // the window's code and caches warm too
        return;

    // The yardstick reads the audio properties as TagLib does by default;
    // the scan does not for MPEG files, so the loop without them is shown
    // beside it.
    std::vector<Span> loops, plainLoops, scans;
    for (int run = 1; run <= bench.runs; ++run) {
        const Span loop = bareLoop(library, &tagged);
        printSpan(qPrintable(QStringLiteral("bare TagLib loop, one thread, hot, run %1").arg(run)), loop,
                  QStringLiteral("%1 files tagged").arg(tagged));
        const Span plainLoop = bareLoop(library, &tagged, false);
        printSpan(qPrintable(QStringLiteral("  the same without audio properties, run %1").arg(run)), plainLoop);
        const std::optional<Span> scan = firstScan(bench, library, false, &rows);
        if (!scan)
            return;
        printSpan(qPrintable(QStringLiteral("first scan through the window, hot, run %1").arg(run)), *scan,
                  rowsNote(rows, songs));
        loops.push_back(loop);
        plainLoops.push_back(plainLoop);
        scans.push_back(*scan);
    }
    const Span loop = median(loops);
    const Span plainLoop = median(plainLoops);
    const Span scan = median(scans);
    const auto perSong = [songs](const Span &s) { return s.cpu / songs * 1e6; };
    line("  median of %d: bare loop hot          wall %.3f s, cpu %.3f s = %.1f us cpu per song", bench.runs,
         loop.wall, loop.cpu, perSong(loop));
    line("  median of %d: without properties     wall %.3f s, cpu %.3f s = %.1f us cpu per song", bench.runs,
         plainLoop.wall, plainLoop.cpu, perSong(plainLoop));
    line("  median of %d: first scan hot         wall %.3f s, cpu %.3f s = %.1f us cpu per song", bench.runs,
         scan.wall, scan.cpu, perSong(scan));
    line("  ratio first scan cpu per song / bare loop cpu per song, hot   %.2f %s", scan.cpu / loop.cpu,
         qPrintable(verdict(scan.cpu / loop.cpu, 1.2)));
    line("  ratio first scan wall, hot / bare loop wall (one thread)      %.2f %s", scan.wall / loop.wall,
         qPrintable(verdict(scan.wall / loop.wall, 0.6)));
    line("  the same two against the loop without audio properties        cpu %.2f, wall %.2f",
         scan.cpu / plainLoop.cpu, scan.wall / plainLoop.wall);
    reportWarnings("the hot first scans");

    if (!bench.canDropCache) {
        line("  cold runs skipped: the page cache can only be dropped as root");
        return;
    }
    std::vector<Span> coldLoops, coldScans;
    for (int run = 1; run <= bench.runs; ++run) {
        dropPageCache();
        const Span coldLoop = bareLoop(library, &tagged);
        printSpan(qPrintable(QStringLiteral("bare TagLib loop, one thread, cold, run %1").arg(run)), coldLoop);
        const std::optional<Span> coldScan = firstScan(bench, library, true, &rows);
        if (!coldScan)
            return;
        printSpan(qPrintable(QStringLiteral("first scan through the window, cold, run %1").arg(run)), *coldScan,
                  rowsNote(rows, songs));
        coldLoops.push_back(coldLoop);
        coldScans.push_back(*coldScan);
    }
    const Span coldLoop = median(coldLoops);
    const Span coldScan = median(coldScans);
    line("  median of %d: bare loop cold  wall %.3f s, cpu %.3f s = %.1f us cpu per song", bench.runs,
         coldLoop.wall, coldLoop.cpu, coldLoop.cpu / songs * 1e6);
    line("  median of %d: first scan cold wall %.3f s, cpu %.3f s = %.1f us cpu per song", bench.runs,
         coldScan.wall, coldScan.cpu, coldScan.cpu / songs * 1e6);
    line("  ratio first scan cpu per song / bare loop cpu per song, cold  %.2f", coldScan.cpu / coldLoop.cpu);
    line("  ratio first scan wall, cold / bare loop wall, cold            %.2f", coldScan.wall / coldLoop.wall);
    reportWarnings("the cold first scans");
}

// ---- both sides large --------------------------------------------------------------

void printRuns(const char *what, const std::vector<Span> &runs, double goal = -1)
{
    if (runs.empty())
        return;
    const Span m = median(runs);
    line("  => %-49s wall %8.3f s   cpu %8.3f s  (median of %d) %s", what, m.wall, m.cpu, int(runs.size()),
         goal > 0 ? qPrintable(verdict(m.wall, goal)) : "");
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

qint64 childrenCpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The two programs' time; cpu is theirs, not this process's.
std::optional<Span> cpAndSync(const QStringList &files, const QString &target)
{
    QDir().mkpath(target);
    ::sync();
    const qint64 cpuBefore = childrenCpuNs();
    const Stamp start = now();
    QStringList arguments{QStringLiteral("-t"), target, QStringLiteral("--")};
    arguments += files;
    if (QProcess::execute(QStringLiteral("cp"), arguments) != 0 || QProcess::execute(QStringLiteral("sync"), {}) != 0)
        return std::nullopt;
    Span span = between(start, now());
    span.cpu = (childrenCpuNs() - cpuBefore) / 1e9;
    return span;
}

void bigSection(Bench &bench)
{
    const int songs = bench.big;
    line("\n[both sides at %d songs] writing the libraries ...", songs);
    Stamp start = now();
    const auto local = writeMp3Library(bench.scratch + QStringLiteral("/local"), QStringLiteral("song"), songs,
                                       [](int i) { return songSpec(i, QString()); });
    // Every other device song is also a local one (same title and artist,
    // another file), the rest only on the device.
    const auto device = writeMp3Library(bench.scratch + QStringLiteral("/device"), QStringLiteral("track"), songs,
                                        [](int i) { return songSpec(i, i % 2 ? QStringLiteral("d") : QString()); });
    if (!local || !device) {
        line("could not write the libraries");
        std::exit(1);
    }
    line("  written in %.1f s: local %.1f MiB, device %.1f MiB", between(start, now()).wall, local->bytes / 1048576.0,
         device->bytes / 1048576.0);
    ::sync();
    QDir(bench.dataHome + QStringLiteral("/Tunebridge")).removeRecursively();
    const bool peakReset = resetPeakMemory();
    line("  peak memory %s", peakReset ? "reset here: the peaks below are those of this section"
                                       : "not resettable: the peaks below include the earlier sections");
    printMemory("memory before the window");
    // The goals are stated for 1,000 changes and copies at 100,000 songs.
    const bool goalSizes = songs == 100000 && bench.changes == 1000 && bench.copy == 1000;
    const auto goal = [goalSizes](double seconds) { return goalSizes ? seconds : -1.0; };

    std::unique_ptr<Tunebridge> window = newWindow();
    QTableWidget *localTable = child<QTableWidget>(*window, "tableWidgetLocal");
    QTableWidget *deviceTable = child<QTableWidget>(*window, "tableWidgetRemote");
    auto *refreshLocal = child<QPushButton>(*window, "refreshLocal");
    auto *copyToRemote = child<QPushButton>(*window, "copyToRemote");
    auto *searchLocal = child<QLineEdit>(*window, "searchLocal");

    int tagged = 0;
    const Span loop = bareLoop(*local, &tagged);
    printSpan("bare TagLib loop over the local side, one thread", loop, QStringLiteral("%1 files tagged").arg(tagged));
    const Span plainLoop = bareLoop(*local, &tagged, false);
    printSpan("  the same without audio properties", plainLoop);
    if (const auto span = chooseFolder(bench, *window, "actionLocal", local->folder)) {
        printSpan("first scan of the local side (files hot)", *span, rowsNote(localTable->rowCount(), songs));
        line("  (one run) cpu per song: bare loop %.1f us, without properties %.1f us, first scan %.1f us",
             loop.cpu / songs * 1e6, plainLoop.cpu / songs * 1e6, span->cpu / songs * 1e6);
        line("  (one run) first scan / bare loop: cpu %.2f, wall %.2f; against the loop without properties: "
             "cpu %.2f, wall %.2f",
             span->cpu / loop.cpu, span->wall / loop.wall, span->cpu / plainLoop.cpu, span->wall / plainLoop.wall);
    } else {
        return;
    }
    printMemory("memory, local side open");
    if (const auto span = chooseFolder(bench, *window, "actionRemote", device->folder))
        printSpan("first scan of the device side (files hot)", *span, rowsNote(deviceTable->rowCount(), songs));
    else
        return;
    printMemory("memory, both sides open");
    reportWarnings("the first scans");

    int localRows = songs;
    const auto rescan = [&](const char *what, int run, quint64 expectOpened, std::vector<Span> &into) {
        const quint64 openedBefore = tagFilesOpened();
        const auto span = clickAndWait(refreshLocal, 1);
        if (!span)
            return false;
        const quint64 opened = tagFilesOpened() - openedBefore;
        printSpan(qPrintable(QStringLiteral("%1, run %2").arg(QLatin1String(what)).arg(run)), *span,
                  rowsNote(localTable->rowCount(), localRows)
                      + QStringLiteral(", files read %1%2")
                            .arg(opened)
                            .arg(opened == expectOpened ? QString() : QStringLiteral(" (!! expected %1)").arg(expectOpened)));
        into.push_back(*span);
        return true;
    };

    std::vector<Span> unchanged;
    for (int run = 1; run <= bench.runs; ++run) {
        if (!rescan("rescan, nothing changed (refresh button)", run, 0, unchanged))
            return;
    }
    printRuns("rescan, nothing changed", unchanged, goal(0.3));
    printMemory("memory after the unchanged rescans");

    // Edits and deletions hit files spread over the folder, other ones each run.
    const int stride = songs / bench.changes;
    const auto changed = [&](int offset, int k) { return local->paths.at(k * stride + offset); };
    std::vector<Span> edited;
    for (int run = 1; run <= bench.runs; ++run) {
        start = now();
        QString lastTitle;
        for (int k = 0; k < bench.changes; ++k) {
            const int index = k * stride + run - 1;
            SongSpec spec = songSpec(index, QString());
            spec.title += QStringLiteral(" (edited %1)").arg(run); // the tag grows: other size, other time
            lastTitle = spec.title;
            if (!writeMp3Tags(changed(run - 1, k), spec)) {
                line("could not edit %s", qPrintable(changed(run - 1, k)));
                return;
            }
        }
        ::sync(); // the rescan should not pay for writing the edits out
        line("  (%d files edited in %.2f s)", bench.changes, between(start, now()).wall);
        if (!rescan("rescan after editing files", run, quint64(bench.changes), edited))
            return;
        if (localTable->findItems(lastTitle, Qt::MatchExactly).isEmpty())
            line("  !! the edited title \"%s\" is not in the table", qPrintable(lastTitle));
    }
    printRuns(qPrintable(QStringLiteral("rescan after %1 edits").arg(bench.changes)), edited, goal(1.0));

    std::vector<Span> deleted;
    for (int run = 1; run <= bench.runs; ++run) {
        for (int k = 0; k < bench.changes; ++k)
            QFile::remove(changed(bench.runs + run - 1, k));
        ::sync();
        localRows -= bench.changes;
        if (!rescan("rescan after deleting files", run, 0, deleted))
            return;
    }
    printRuns(qPrintable(QStringLiteral("rescan after %1 deletions").arg(bench.changes)), deleted, goal(1.0));
    printMemory("memory after the edits and deletions");
    reportWarnings("the rescans");

    std::vector<Span> refills;
    for (int run = 1; run <= bench.runs; ++run) {
        const Stamp from = now();
        window->showMusic(LOCAL);
        const Span span = between(from, now());
        printSpan(qPrintable(QStringLiteral("refill of the local table (showMusic), run %1").arg(run)), span,
                  rowsNote(localTable->rowCount(), localRows));
        refills.push_back(span);
    }
    printRuns("full refill (showMusic)", refills, goal(0.3));

    // The settings window's confirm: the sort column changes, both tables
    // show their catalogues in the new order. Lyrics are not required from
    // here on, so that the copy below copies every song it is given.
    std::vector<Span> sorts;
    for (int run = 1; run <= bench.runs; ++run) {
        Settings::set settings;
        settings.ignoreLyric = true;
        settings.sortBy = run % 2 ? 2 : 1;
        settings.language = window->getLanguage();
        const int scansBefore = scansFinished();
        const Stamp from = now();
        window->saveSettings(settings);
        const Stamp returned = now();
        const auto settled = waitFor([&] {
            return localTable->rowCount() == localRows && deviceTable->rowCount() == songs;
        }, 120000);
        if (!settled)
            return;
        const Span span = between(from, later(returned, *settled));
        printSpan(qPrintable(QStringLiteral("sort setting changed (saveSettings), run %1").arg(run)), span,
                  QStringLiteral("%1, device rows %2, scans %3").arg(rowsNote(localTable->rowCount(), localRows))
                      .arg(deviceTable->rowCount()).arg(scansFinished() - scansBefore));
        sorts.push_back(span);
    }
    printRuns("sort setting changed, both sides shown anew", sorts);

    std::vector<Span> searches, cleared;
    for (int run = 1; run <= bench.runs; ++run) {
        searchLocal->setText(QString::fromUtf8(titleWords[3]));
        Stamp from = now();
        QTest::keyClick(searchLocal, Qt::Key_Return);
        const Span search = between(from, now());
        printSpan(qPrintable(QStringLiteral("search (Return in the box), run %1").arg(run)), search,
                  QStringLiteral("\"%1\": rows %2").arg(searchLocal->text()).arg(localTable->rowCount()));
        searches.push_back(search);
        searchLocal->clear();
        from = now();
        QTest::keyClick(searchLocal, Qt::Key_Return);
        const Stamp returned = now();
        const auto settled = waitFor([&] { return localTable->rowCount() == localRows; }, 120000);
        if (!settled)
            return;
        const Span span = between(from, later(returned, *settled));
        printSpan(qPrintable(QStringLiteral("search cleared (Return in the empty box), run %1").arg(run)), span,
                  rowsNote(localTable->rowCount(), localRows));
        cleared.push_back(span);
    }
    printRuns("search", searches);
    printRuns("search cleared, whole catalogue shown", cleared, goal(0.3));
    printMemory("memory after the refills");
    reportWarnings("the refills");

    std::vector<Span> copies, copyReports, baselines;
    for (int run = 1; run <= bench.runs; ++run) {
        const int chosen = selectMissingRows(*window, localTable, bench.copy);
        QTest::qWait(300); // the selection's size is worked out in the background
        const QStringList names = window->getSelectedMusic(LOCAL);
        if (chosen != bench.copy || names.size() != chosen) {
            line("  !! %d rows selected, %lld songs resolved; %d wanted", chosen, qlonglong(names.size()),
                 bench.copy);
            return;
        }
        const int deviceRows = deviceTable->rowCount();
        const int expected = deviceRows + int(names.size());
        bench.answers->forgetReport();
        ::sync(); // neither side of the comparison pays for the other's writes
        Stamp clicked;
        const auto span =
            clickAndWait(copyToRemote, 0, [&] { return deviceTable->rowCount() == expected; }, &clicked);
        if (!span) {
            line("  !! after the copy the device table has %d rows, expected %d", deviceTable->rowCount(), expected);
            return;
        }
        QString note = QStringLiteral("device rows %1").arg(deviceTable->rowCount());
        if (const auto shown = bench.answers->reportShownAt()) {
            note += QStringLiteral(", report window after %1 s: %2")
                        .arg(between(clicked, *shown).wall, 0, 'f', 3)
                        .arg(bench.answers->reportText().left(200).replace(QLatin1Char('\n'), QLatin1String(" | ")));
        }
        printSpan(qPrintable(QStringLiteral("copy of %1 songs, click to done, run %2").arg(names.size()).arg(run)),
                  *span, note);
        int arrived = 0;
        QStringList sources;
        for (const QString &name : names) {
            sources << local->folder + QLatin1Char('/') + name;
            arrived += QFileInfo::exists(device->folder + QLatin1Char('/') + name) ? 1 : 0;
        }
        if (arrived != names.size())
            line("  !! %d of %lld files are in the device folder", arrived, qlonglong(names.size()));
        const auto baseline = cpAndSync(sources, bench.scratch + QStringLiteral("/cp-%1").arg(run));
        if (!baseline) {
            line("  !! cp or sync failed");
            return;
        }
        printSpan(qPrintable(QStringLiteral("cp + sync of the same files, same file system, run %1").arg(run)),
                  *baseline);
        copies.push_back(*span);
        baselines.push_back(*baseline);
    }
    const Span copyMedian = median(copies);
    const Span baseline = median(baselines);
    printRuns(qPrintable(QStringLiteral("copy of %1 songs, click to done").arg(bench.copy)), copies);
    printRuns("cp + sync", baselines);
    line("  ratio copy wall / (cp + sync) wall                            %.2f %s", copyMedian.wall / baseline.wall,
         goalSizes ? qPrintable(QStringLiteral("(goal: copy <= 1.3 x cp+sync + 0.2 s = %1 s: %2)")
                                    .arg(1.3 * baseline.wall + 0.2, 0, 'f', 3)
                                    .arg(copyMedian.wall <= 1.3 * baseline.wall + 0.2 ? QStringLiteral("met")
                                                                                      : QStringLiteral("not met")))
                   : "");
    printMemory("memory after the copies");
    reportWarnings("the copies");
    line("  peak memory with both sides at %d songs: %.1f MiB %s", songs, statusMiB("VmHWM"),
         goalSizes ? qPrintable(verdict(statusMiB("VmHWM"), 250)) : "");
    window.reset();
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "bench_window: first scans, rescans, refills, a copy and memory through the real main window."));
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
        {"mp3", "MP3 set size (0: none).", &bench.mp3},
        {"mixed", "Mixed set size (0: none).", &bench.mixed},
        {"big", "Songs per side when both are open (0: none).", &bench.big},
        {"changes", "Files edited, then deleted, per run.", &bench.changes},
        {"copy", "Songs copied to the device side per run.", &bench.copy},
        {"runs", "Runs of each measurement.", &bench.runs},
        {"cover-kib", "Cover size in the mixed set, KiB.", &bench.coverKiB},
    };
    for (const auto &size : sizes) {
        parser.addOption(QCommandLineOption(QLatin1String(size.name), QLatin1String(size.meaning),
                                            QStringLiteral("n"), QString::number(*size.value)));
    }
    parser.process(arguments);
    const bool keep = parser.isSet(keepOption);
    for (const auto &size : sizes)
        *size.value = parser.value(QLatin1String(size.name)).toInt();
    // Edits use the files at offsets 0 .. runs-1 of each stride, deletions
    // the next runs; the copy needs enough songs the device lacks.
    if (bench.runs < 1
        || (bench.big > 0
            && (bench.changes < 1 || bench.big < bench.changes * 2 * bench.runs
                || bench.copy < 1 || bench.copy * bench.runs > bench.big / 3))) {
        std::fprintf(stderr, "need runs >= 1, and unless big is 0: big >= 2 * changes * runs and "
                             "big >= 3 * copy * runs\n");
        return 1;
    }

    // The scratch folder, and the user's folders inside it, before Qt reads them.
    QByteArray pattern = QFile::encodeName(parser.value(scratchOption)) + "/tunebridge-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(parser.value(scratchOption)));
        return 1;
    }
    bench.scratch = QFile::decodeName(pattern);
    bench.dataHome = bench.scratch + QStringLiteral("/data");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(bench.scratch + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(bench.dataHome));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(bench.scratch + QStringLiteral("/cache")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(logHandler);
    const bool defaultHeap = parser.isSet(defaultHeapOption);
    if (!defaultHeap)
        keepFreedMemoryForRefills(); // as main() does
    QApplication app(argc, argv);
    QDir().mkpath(bench.scratch + QStringLiteral("/work"));
    QDir::setCurrent(bench.scratch + QStringLiteral("/work")); // settings.json
    ModalAnswers answers;
    bench.answers = &answers;
    bench.canDropCache = dropPageCache();

    line("Tunebridge main window benchmark");
    line("  scratch folder      %s", qPrintable(bench.scratch));
    line("  sizes               MP3 set %d, mixed set %d (covers %d KiB), %d songs per side, %d edits and %d "
         "deletions, %d songs copied, %d runs each",
         bench.mp3, bench.mixed, bench.coverKiB, bench.big, bench.changes, bench.changes, bench.copy, bench.runs);
    line("  processors          %d; tag reader pool %d threads", QThread::idealThreadCount(),
         tagReaderPool().maxThreadCount());
    line("  allocator           %s", defaultHeap ? "the C library's defaults (--default-heap)"
                                                 : "as the application sets it (freed memory kept for refills)");
    line("  page cache          %s", bench.canDropCache ? "dropped before each cold run"
                                                        : "cannot be dropped (not root): cold runs skipped");
    line("  load average, start %s", qPrintable(loadAverage()));
    line("  times: wall = elapsed, cpu = processor time of the whole process (all threads)");

    const auto firstScans = [&](const char *what, const char *title,
                                const std::function<std::optional<Library>()> &write) {
        const Stamp start = now();
        const std::optional<Library> library = write();
        if (!library) {
            line("could not write the %s library", what);
            return false;
        }
        line("\n(%s library written with TagLib in %.1f s)", what, between(start, now()).wall);
        firstScanSection(bench, title, *library);
        if (!keep)
            QDir(library->folder).removeRecursively(); // room in the page cache for what follows
        return true;
    };
    if (bench.mp3 > 0 && !firstScans("MP3", "MP3 set: ID3v2.4 tags, 2 silent frames each", [&] {
            return writeMp3Library(bench.scratch + QStringLiteral("/mp3"), QStringLiteral("song"), bench.mp3,
                                   [](int i) { return songSpec(i, QString()); });
        }))
        return 1;
    if (bench.mixed > 0
        && !firstScans("mixed", "mixed set: MP3, M4A, OGG Vorbis, FLAC in turn, each with a cover", [&] {
               return writeMixedLibrary(bench.scratch + QStringLiteral("/mixed"), bench.mixed, bench.coverKiB * 1024);
           }))
        return 1;
    if (bench.big > 0)
        bigSection(bench);

    line("\n  load average, end   %s", qPrintable(loadAverage()));
    if (keep) {
        line("  scratch folder kept: %s", qPrintable(bench.scratch));
    } else {
        line("  removing the scratch folder (on a file system mounted with discard this takes minutes)");
        QDir(bench.scratch).removeRecursively();
    }
    return 0;
}
