// The main window on devices, timed as a user meets it (folders chosen
// through the chooser, buttons clicked), beside the plain tools:
//  - a phone over MTP (the tests' phone file system, 3 ms per request, one
//    request at a time) with 1,000 songs: the first scan against reading
//    every song's first 64 KiB over the same mount, an unchanged rescan
//    (requests and time), and a copy of 100 songs against cp of the same
//    files to the same mount;
//  - an unchanged rescan of 10,000 songs on this computer's disk (each
//    file's size and time checked against its record);
//  - a copy of 1,000 songs to a fusefat image against cp + sync onto a
//    fresh image of the same size.
// Prints figures, ratios and the machine's load. Arguments (all optional):
// phone songs, ms per request, local songs, fusefat songs (0 leaves a part
// out). fusefat slows down with every name a folder holds, for the window
// and cp alike: 1,000 songs there take the better part of an hour, 200
// about five minutes.

#include "deviceimage.h"
#include "machine.h"
#include "phonemount.h"
#include "testdir.h"
#include "timing.h"
#include "windowbench.h"
#include "windowdriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

using namespace windowdriving;

namespace {

QTextStream out(stdout);

// A tagged song of `size` bytes (silence after the frames), and its lyric file.
bool writeSong(const QString &folder, const QString &name, const QString &title, int size, bool lyric = true)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(silentMp3Frames()) < 0)
        return false;
    file.close();
    SongSpec spec;
    spec.title = title;
    spec.artist = QStringLiteral("Bench");
    spec.album = QStringLiteral("Devices");
    if (!writeMp3Tags(path, spec))
        return false;
    if (!file.open(QIODevice::Append))
        return false;
    const qint64 pad = size - file.size();
    if (pad > 0 && file.write(QByteArray(int(pad), '\0')) != pad)
        return false;
    file.close();
    if (!lyric)
        return true;
    QFile lrc(folder + QLatin1Char('/') + name.left(name.size() - 4) + QStringLiteral(".lrc"));
    return lrc.open(QIODevice::WriteOnly) && lrc.write("[00:01]" + title.toUtf8()) > 0;
}

double seconds(qint64 ms)
{
    return ms / 1000.0;
}

// Reads the first 64 KiB of each song through the mount, as the least a
// first scan must read for the tags.
double readHeads(const QString &folder, const QStringList &names)
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    return measure([&] {
        for (const QString &name : names)
            readFileHead(folder + QLatin1Char('/') + name, buffer);
    }).wall;
}

// cp of every file of `from` into `to` (made first), then sync when asked; seconds.
double copyWithCp(const QString &from, const QString &to, bool sync)
{
    QDir().mkpath(to);
    QStringList args{QStringLiteral("-r")};
    for (const QString &name : QDir(from).entryList(QDir::Files))
        args << from + QLatin1Char('/') + name;
    args << to;
    return measure([&] {
        QProcess::execute(QStringLiteral("cp"), args);
        if (sync)
            QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), to});
    }).wall;
}

// Clicks the side's copy button with all rows selected; seconds until the
// rescan that follows a copy began (the copy's report, if any, came before).
double timedCopy(Tunebridge &window, ModalAnswers &answers, pathType from)
{
    const qint64 start = answers.now();
    copyAll(window, from);
    if (answers.lastScanShownAt() < start)
        return -1;
    return seconds(answers.lastScanShownAt() - start);
}

int phonePart(int songs, int delayMs)
{
    PhoneMount::Options options;
    options.delayMs = delayMs;
    options.rename = PhoneMount::Rename::IoError;
    PhoneMount phone(options);
    QDir().mkpath(phone.backingMusicPath());
    QStringList names;
    for (int i = 0; i < songs; ++i) {
        names << QStringLiteral("Artist %1 - Title %1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        if (!writeSong(phone.backingMusicPath(), names.last(), QStringLiteral("Phone %1").arg(i), 128 * 1024, false)) {
            out << "cannot write the phone's songs\n";
            return 1;
        }
    }
    if (!phone.mount()) {
        out << "phone: cannot mount (" << (phone.skipReason().isEmpty() ? phone.errorString() : phone.skipReason())
            << ")\n";
        return 1;
    }
    out << QStringLiteral("Phone over MTP, %1 songs of 128 KiB, %2 ms per request (load %3)\n")
               .arg(songs).arg(delayMs).arg(loadAverage());

    TestDir local;
    for (int i = 0; i < 100; ++i)
        writeSong(local.path(), QStringLiteral("new %1.mp3").arg(i, 3, 10, QLatin1Char('0')),
                  QStringLiteral("New %1").arg(i), 1024 * 1024);

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    phone.resetRequestCount();
    qint64 start = answers.now();
    choose(window, answers, REMOTE, phone.musicPath());
    const double firstScan = seconds(answers.now() - start);
    const qint64 firstRequests = phone.requestCount();
    const int rows = table(window, REMOTE)->rowCount();

    phone.resetRequestCount();
    start = answers.now();
    refresh(window, REMOTE);
    const double rescan = seconds(answers.now() - start);
    const qint64 rescanRequests = phone.requestCount();

    const double copy = timedCopy(window, answers, LOCAL);
    const int copiedRows = table(window, REMOTE)->rowCount() - rows;

    // The same mount, a fresh one for the page cache: the plain reads and cp.
    phone.remount();
    const double heads = readHeads(phone.musicPath(), names);
    const double cp = copyWithCp(local.path(), phone.storagePath() + QStringLiteral("/CpTarget"), false);

    out << QStringLiteral("  first scan:        %1 s, %2 requests, %3 rows; first 64 KiB of each: %4 s; ratio %5 (goal <= 2)\n")
               .arg(firstScan, 0, 'f', 2).arg(firstRequests).arg(rows).arg(heads, 0, 'f', 2)
               .arg(firstScan / heads, 0, 'f', 2);
    out << QStringLiteral("  unchanged rescan:  %1 s, %2 requests (%3 per song) (goal <= 4 s)\n")
               .arg(rescan, 0, 'f', 2).arg(rescanRequests).arg(double(rescanRequests) / qMax(1, rows), 0, 'f', 2);
    out << QStringLiteral("  copy of 100 songs of 1 MiB with lyrics: %1 s (%2 arrived); cp: %3 s; ratio %4 (goal <= 1.2)\n")
               .arg(copy, 0, 'f', 2).arg(copiedRows).arg(cp, 0, 'f', 2).arg(copy / cp, 0, 'f', 2);
    out << QStringLiteral("  load after: %1\n").arg(loadAverage());
    out.flush();
    return 0;
}

int localPart(int songs)
{
    TestDir music;
    for (int i = 0; i < songs; ++i)
        writeSong(music.path(), QStringLiteral("%1.mp3").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Local %1").arg(i),
                  0, false);
    out << QStringLiteral("This computer's disk, %1 songs (load %2)\n").arg(songs).arg(loadAverage());
    ModalAnswers answers;
    Tunebridge window;
    qint64 start = answers.now();
    choose(window, answers, LOCAL, music.path());
    const double first = seconds(answers.now() - start);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        start = answers.now();
        refresh(window, LOCAL);
        best = qMin(best, seconds(answers.now() - start));
    }
    out << QStringLiteral("  first scan %1 s, %2 rows; unchanged rescan (best of 3): %3 s (goal <= 0.1 s)\n")
               .arg(first, 0, 'f', 2).arg(table(window, LOCAL)->rowCount()).arg(best, 0, 'f', 3);
    out.flush();
    return 0;
}

int fatPart(int songs)
{
    TestDir local;
    for (int i = 0; i < songs; ++i)
        writeSong(local.path(), QStringLiteral("song %1.mp3").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("Fat %1").arg(i), 64 * 1024);
    const int sizeMiB = 64 + songs * 72 / 1024;
    DeviceImage card(DeviceImage::Fat32, QStringLiteral("BENCH"), sizeMiB);
    if (!card.mount()) {
        out << "fusefat: cannot mount (" << (card.skipReason().isEmpty() ? card.error() : card.skipReason()) << ")\n";
        return 1;
    }
    out << QStringLiteral("fusefat image of %1 MiB, %2 songs of 64 KiB with lyrics (load %3)\n")
               .arg(sizeMiB).arg(songs).arg(loadAverage());
    double copy = 0;
    int arrived = 0;
    {
        ModalAnswers answers;
        Tunebridge window;
        choose(window, answers, LOCAL, local.path());
        choose(window, answers, REMOTE, card.mountPoint());
        copy = timedCopy(window, answers, LOCAL);
        arrived = table(window, REMOTE)->rowCount();
    }
    DeviceImage fresh(DeviceImage::Fat32, QStringLiteral("BENCH"), sizeMiB);
    if (!fresh.mount()) {
        out << "fusefat: cannot mount a second image\n";
        return 1;
    }
    const double cp = copyWithCp(local.path(), fresh.mountPoint(), true);
    out << QStringLiteral("  window copy: %1 s (%2 arrived); cp + sync onto a fresh image: %3 s; ratio %4\n")
               .arg(copy, 0, 'f', 2).arg(arrived).arg(cp, 0, 'f', 2).arg(copy / cp, 0, 'f', 2);
    out << QStringLiteral("  load after: %1\n").arg(loadAverage());
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWindowProcess();
    QApplication app(argc, argv);
#ifdef TB_MTPFS_BUILT
    if (qEnvironmentVariableIsEmpty("TB_MTPFS_BINARY"))
        qputenv("TB_MTPFS_BINARY", TB_MTPFS_BUILT);
#endif
    QTemporaryDir home;
    const QString previous = QDir::currentPath();
    useHome(home, R"({"ignoreLyric": false, "sortBy": 1, "language": "English"})");
    const QStringList args = app.arguments();
    const int phoneSongs = args.value(1, QStringLiteral("1000")).toInt();
    const int delayMs = args.value(2, QStringLiteral("3")).toInt();
    const int localSongs = args.value(3, QStringLiteral("10000")).toInt();
    const int fatSongs = args.value(4, QStringLiteral("1000")).toInt();
    out << QStringLiteral("%1 cores, load at start %2\n").arg(QThread::idealThreadCount()).arg(loadAverage());
    int failed = 0;
    if (phoneSongs > 0)
        failed += phonePart(phoneSongs, delayMs);
    if (localSongs > 0)
        failed += localPart(localSongs);
    if (fatSongs > 0)
        failed += fatPart(fatSongs);
    QDir::setCurrent(previous);
    return failed;
}
