// A phone through the main window, against what the same mount allows: the
// tests' phone file system charging as gvfs-MTP does (3 ms per request, one
// at a time, opening a folder asks for every entry, 25 MB/s), 1,000 tagged
// songs of 128 KiB. Prints, for the first scan and an unchanged rescan, the
// time and the requests by kind, beside the floors on the same mount: one
// listing (an opendir), a listing with a stat of each song, and reading each
// song's first 64 KiB. Arguments: song count, ms per request, bytes per second.

#include "libraries.h"
#include "phonemount.h"
#include "timing.h"
#include "windowbench.h"
#include "windowdriving.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace windowdriving;

namespace {

QTextStream out(stdout);

QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

// Silence after the frames, up to `size` bytes: a song's tags are at its
// start, and a scan should read no more of it than that.
bool padTo(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return false;
    const qint64 pad = size - file.size();
    return pad <= 0 || file.write(QByteArray(int(pad), '\0')) == pad;
}

QString kinds(const QMap<QByteArray, qint64> &counts)
{
    QStringList parts;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.value() > 0)
            parts << QStringLiteral("%1 %2").arg(QString::fromLatin1(it.key())).arg(it.value());
    }
    return parts.join(QStringLiteral(", "));
}

struct Pass
{
    double seconds = 0;
    qint64 requests = 0;
    QMap<QByteArray, qint64> byKind;
    qint64 longestPauseMs = 0; // the longest the event loop went without turning
};

// Waits out the kernel's second of remembered answers, then counts `run`.
template<typename Run>
Pass counted(PhoneMount &phone, const Run &run)
{
    QTest::qWait(1200);
    phone.resetRequestCount();
    Pass pass;
    // A timer every 10 ms: the gaps between its turns are the window's pauses.
    QElapsedTimer sinceTurn;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        pass.longestPauseMs = std::max(pass.longestPauseMs, sinceTurn.restart());
    });
    sinceTurn.start();
    ticks.start();
    pass.seconds = measure(run).wall;
    ticks.stop();
    pass.longestPauseMs = std::max(pass.longestPauseMs, sinceTurn.elapsed());
    QTest::qWait(50); // the last close's release arrives after close()
    pass.requests = phone.requestCount();
    pass.byKind = phone.requestCounts();
    return pass;
}

void print(const char *what, const Pass &pass, double floor = 0)
{
    out << QStringLiteral("  %1 %2 s, %3 requests (%4)")
               .arg(QLatin1String(what), -22).arg(pass.seconds, 7, 'f', 2).arg(pass.requests, 6).arg(kinds(pass.byKind));
    if (floor > 0)
        out << QStringLiteral("; ratio %1; longest pause of the window %2 ms").arg(pass.seconds / floor, 0, 'f', 2)
                   .arg(pass.longestPauseMs);
    out << '\n';
    out.flush();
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
    silenceLog();
    QTemporaryDir home;
    const QString previous = QDir::currentPath();
    useHome(home, R"({"ignoreLyric": false, "sortBy": 1, "language": "English"})");
    const int songCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const qint64 rate = argc > 3 ? QByteArray(argv[3]).toLongLong() : 25000000;

    PhoneMount::Options options;
    options.delayMs = delayMs;
    options.bytesPerSecond = rate;
    options.logPath = qEnvironmentVariable("TB_PHONE_LOG"); // each request with its thread, when set
    PhoneMount phone(options);
    const QStringList names = writeMp3Library(phone.backingMusicPath(), songCount);
    for (const QString &name : names) {
        if (!padTo(phone.backingMusicPath() + QLatin1Char('/') + name, 128 * 1024)) {
            out << "cannot write the songs\n";
            return 1;
        }
    }
    if (names.size() != songCount) {
        out << "cannot write the songs\n";
        return 1;
    }
    if (!phone.mount()) {
        out << "cannot mount the phone: " << (phone.skipReason().isEmpty() ? phone.errorString() : phone.skipReason())
            << '\n';
        return 1;
    }
    out << QStringLiteral("%1 songs of 128 KiB on a phone, %2 ms per request, %3 MB/s\n")
               .arg(songCount).arg(delayMs).arg(double(rate) / 1e6, 0, 'f', 1);

    // The floors, on the same mount.
    const QByteArray music = bytes(phone.musicPath());
    int listed = 0;
    const Pass listing = counted(phone, [&] {
        if (DIR *dir = ::opendir(music.constData())) {
            while (::readdir(dir))
                ++listed;
            ::closedir(dir);
        }
    });
    const Pass listAndStat = counted(phone, [&] {
        if (DIR *dir = ::opendir(music.constData())) {
            struct stat st {};
            while (const dirent *entry = ::readdir(dir))
                ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW);
            ::closedir(dir);
        }
    });
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const Pass heads = counted(phone, [&] {
        for (const QString &name : names)
            readFileHead(phone.musicPath() + QLatin1Char('/') + name, buffer);
    });
    out << "floors:\n";
    print("one listing", listing);
    print("listing + stat of each", listAndStat);
    print("first 64 KiB of each", heads);

    ModalAnswers answers;
    Tunebridge window;
    const Pass first = counted(phone, [&] { choose(window, answers, REMOTE, phone.musicPath()); });
    const int rows = table(window, REMOTE)->rowCount();
    const Pass rescan = counted(phone, [&] { refresh(window, REMOTE); });
    out << QStringLiteral("through the window (%1 rows):\n").arg(rows);
    print("first scan", first, heads.seconds);
    out << "    (goal: ratio <= 1.5 against the first 64 KiB of each)\n";
    print("unchanged rescan", rescan, listing.seconds);
    out << "    (goal: ratio <= 1.2 against one listing)\n";
    if (rows != songCount)
        out << QStringLiteral("  the table shows %1 of %2 songs\n").arg(rows).arg(songCount);
    out.flush();
    QDir::setCurrent(previous);
    return rows == songCount ? 0 : 1;
}
