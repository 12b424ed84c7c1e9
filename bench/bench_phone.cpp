// What a pass over a phone's Music folder costs through the phone file system
// the tests mount, at 3 ms per request (a phone over USB), one request at a
// time: a listing with a stat of each of 1,000 songs (the least an unchanged
// rescan needs), and reading the first 64 KiB of each (the most a first scan
// should need for the tags). Prints requests, requests per song and time, also
// without the delay. Arguments: song count, delay in ms.

#include "phonemount.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct Pass
{
    qint64 requests = -1;
    double seconds = 0;
    int songs = 0; // songs the pass saw or read
};

QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

Pass listAndStat(PhoneMount &phone)
{
    Pass pass;
    struct stat st {};
    ::stat(bytes(phone.musicPath()).constData(), &st); // the folder itself is known already
    phone.resetRequestCount();
    bool listed = false;
    pass.seconds = measure([&] {
        DIR *dir = ::opendir(bytes(phone.musicPath()).constData());
        if (!dir)
            return;
        listed = true;
        const int folder = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                ++pass.songs;
        }
        ::closedir(dir);
    }).wall;
    if (listed)
        pass.requests = phone.requestCount();
    return pass;
}

Pass readHeads(PhoneMount &phone, const QStringList &names)
{
    Pass pass;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    phone.resetRequestCount();
    pass.seconds = measure([&] {
        for (const QString &name : names) {
            if (readFileHead(phone.musicPath() + QLatin1Char('/') + name, buffer) == buffer.size())
                ++pass.songs;
        }
    }).wall;
    pass.requests = phone.requestCount();
    return pass;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int songCount = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int delayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
#ifdef TB_MTPFS_BUILT
    if (qEnvironmentVariableIsEmpty("TB_MTPFS_BINARY"))
        qputenv("TB_MTPFS_BINARY", TB_MTPFS_BUILT);
#endif

    PhoneMount::Options options;
    options.delayMs = delayMs;
    PhoneMount phone(options);
    QStringList names;
    const QByteArray song(80 * 1024, 'x');
    for (int i = 0; i < songCount; ++i) {
        names << QStringLiteral("Artist %1 - Title %1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(phone.backingMusicPath() + QLatin1Char('/') + names.last());
        if (!file.open(QIODevice::WriteOnly) || file.write(song) != song.size()) {
            out << "cannot write the songs\n";
            return 1;
        }
    }

    for (int delay : {delayMs, 0}) {
        phone.setBehaviour(options.profile, options.rename, delay);
        if (!phone.remount()) {
            out << "cannot mount the phone: "
                << (phone.skipReason().isEmpty() ? phone.errorString() : phone.skipReason()) << '\n';
            return 1;
        }
        const Pass listing = listAndStat(phone);
        const Pass heads = readHeads(phone, names);
        out << QStringLiteral("%1 songs, %2 ms per request:\n").arg(songCount).arg(delay);
        out << QStringLiteral("  listing + stat of each:  %1 requests (%2 per song), %3 s\n")
                   .arg(listing.requests)
                   .arg(double(listing.requests) / qMax(1, listing.songs), 0, 'f', 3)
                   .arg(listing.seconds, 0, 'f', 3);
        out << QStringLiteral("  first 64 KiB of each:    %1 requests (%2 per song), %3 s\n")
                   .arg(heads.requests)
                   .arg(double(heads.requests) / qMax(1, heads.songs), 0, 'f', 3)
                   .arg(heads.seconds, 0, 'f', 3);
        if (listing.songs != songCount || heads.songs != songCount)
            out << QStringLiteral("  (saw %1 and read %2 of %3 songs)\n").arg(listing.songs).arg(heads.songs).arg(songCount);
        out.flush();
    }
    return 0;
}
