// The folder scan without the window: processor and wall time of a first scan
// against a bare TagLib loop over the same files (10,000 MP3s, and a mixed set
// of MP3, M4A, OGG and FLAC files with cover pictures), rescans of a large
// catalogue after edits and deletions, pruning of many vanished rows, a
// rescan of a million present files; then the search and pair lookups on a
// large catalogue and a large folder listing.
//
// Usage: bench_scan [section ...]   sections: mp3 mixed edits vanished million
//                                   catalogue listing (default: all but million)
#include "baretagread.h"
#include "cataloguedlibrary.h"
#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "scan/folderscan.h"
#include "base/safeopen.h"
#include "tags/tagreader.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadPool>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

constexpr int songCount = 10000;
constexpr int bigCatalogueRows = 100000;
constexpr int pairCount = 20000;

struct Timing
{
    double cpu = 0;  // seconds of processor time, all threads
    double wall = 0; // seconds
};

template<typename Work>
Timing measure(Work &&work)
{
    QElapsedTimer wall;
    wall.start();
    const std::clock_t start = std::clock();
    work();
    Timing t;
    t.cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    t.wall = wall.nsecsElapsed() / 1e9;
    return t;
}

void print(const char *what, const Timing &t)
{
    std::printf("%-52s cpu %8.3f s   wall %8.3f s\n", what, t.cpu, t.wall);
}

void goal(const char *what, double seconds, double limit)
{
    std::printf("    %-48s %8.3f s (goal <= %.1f s) %s\n", what, seconds, limit, seconds <= limit ? "met" : "NOT MET");
}

long peakMemoryKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString songName(int i, const char *suffix = "mp3")
{
    return QStringLiteral("song %1.%2").arg(i, 7, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
}

// One connection and its query object, like one side of the main window.
struct Connection
{
    explicit Connection(const QString &path)
        : name(QStringLiteral("bench_%1").arg(++serial))
        , file(path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        db.open();
        query = std::make_unique<QSqlQuery>(db);
        catalogue = std::make_unique<Catalogue>(*query);
    }
    ~Connection()
    {
        catalogue.reset();
        query.reset();
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    Q_DISABLE_COPY_MOVE(Connection)

    ScanOutcome scan(const QString &folder) { return scanFolder(*catalogue, folder, file); }

    static inline int serial = 0;
    QString name;
    QString file;
    std::unique_ptr<QSqlQuery> query;
    std::unique_ptr<Catalogue> catalogue;
};

SongSpec specFor(int i)
{
    SongSpec spec;
    spec.title = QStringLiteral("Title %1").arg(i);
    spec.artist = QStringLiteral("Artist %1").arg(i % 300);
    spec.album = QStringLiteral("Album %1").arg(i % 1000);
    spec.genre = QStringLiteral("Pop");
    spec.year = 1990 + unsigned(i % 30);
    spec.track = 1 + unsigned(i % 20);
    return spec;
}

// A cover of a typical size; its bytes do not need to be a real picture.
QByteArray coverBytes()
{
    QByteArray bytes(48 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    return bytes;
}

// A minimal Ogg Vorbis stream: identification, comment and setup headers on
// their own pages. TagLib reads and rewrites the headers; no audio follows.
QByteArray minimalOggVorbis()
{
    const auto le32 = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(v >> (8 * i));
        return out;
    };
    const auto page = [&](quint32 sequence, quint8 flags, const QByteArray &packet) {
        QByteArray p("OggS");
        p += char(0);           // version
        p += char(flags);       // 2: first page of the stream, 4: last
        p += QByteArray(8, 0);  // granule position
        p += le32(0x1234);      // stream serial
        p += le32(sequence);
        const qsizetype crcAt = p.size();
        p += le32(0);
        QByteArray lacing;
        qsizetype left = packet.size();
        while (left >= 255) {
            lacing += char(255);
            left -= 255;
        }
        lacing += char(left);
        p += char(lacing.size());
        p += lacing;
        p += packet;
        // Ogg's CRC-32: polynomial 0x04C11DB7, no reflection, zero start.
        quint32 crc = 0;
        for (const char c : std::as_const(p)) {
            crc ^= quint32(uchar(c)) << 24;
            for (int b = 0; b < 8; ++b)
                crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        const QByteArray crcBytes = le32(crc);
        for (int i = 0; i < 4; ++i)
            p[crcAt + i] = crcBytes[i];
        return p;
    };
    QByteArray id("\x01vorbis", 7);
    id += le32(0);     // version
    id += char(2);     // channels
    id += le32(44100); // sample rate
    id += le32(0) + le32(128000) + le32(0);
    id += char(0xB8);  // block sizes 256 and 2048
    id += char(1);     // framing
    QByteArray comment("\x03vorbis", 7);
    comment += le32(6) + QByteArray("bench ") + le32(0) + char(1);
    const QByteArray setup = QByteArray("\x05vorbis", 7) + QByteArray(32, '\0');
    return page(0, 2, id) + page(1, 0, comment) + page(2, 4, setup);
}

bool addCover(const QString &path, const QByteArray &cover)
{
    const QByteArray file = QFile::encodeName(path);
    const TagLib::ByteVector bytes(cover.constData(), unsigned(cover.size()));
    if (path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File mp3(file.constData());
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(bytes);
        mp3.ID3v2Tag(true)->addFrame(frame);
        return mp3.save(TagLib::MPEG::File::ID3v2);
    }
    if (path.endsWith(QLatin1String(".flac"))) {
        TagLib::FLAC::File flac(file.constData());
        auto *picture = new TagLib::FLAC::Picture;
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setData(bytes);
        flac.addPicture(picture);
        return flac.save();
    }
    if (path.endsWith(QLatin1String(".m4a"))) {
        TagLib::MP4::File m4a(file.constData());
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, bytes));
        m4a.tag()->setItem("covr", TagLib::MP4::Item(covers));
        return m4a.save();
    }
    if (path.endsWith(QLatin1String(".ogg"))) {
        TagLib::Ogg::Vorbis::File ogg(file.constData());
        auto *picture = new TagLib::FLAC::Picture;
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setData(bytes);
        ogg.tag()->addPicture(picture);
        return ogg.save();
    }
    return false;
}

QString createOgg(TestDir &dir, const QString &name, const SongSpec &spec)
{
    const QString full = dir.createFile(name, minimalOggVorbis());
    TagLib::Ogg::Vorbis::File ogg(QFile::encodeName(full).constData());
    if (!ogg.isValid())
        return QString();
    TagLib::Ogg::XiphComment *tag = ogg.tag();
    const auto text = [](const QString &s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); };
    tag->setTitle(text(spec.title));
    tag->setArtist(text(spec.artist));
    tag->setAlbum(text(spec.album));
    tag->setGenre(text(spec.genre));
    tag->setYear(spec.year);
    tag->setTrack(spec.track);
    return ogg.save() ? full : QString();
}

// Writes `count` songs; mixed: a quarter each of MP3, M4A, OGG, FLAC, each
// with a cover picture. Returns the names, or nothing on failure.
QStringList writeSongs(TestDir &music, int count, bool mixed)
{
    const QByteArray frames = silentMp3Frames(2);
    const QByteArray cover = coverBytes();
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const SongSpec spec = specFor(i);
        QString path;
        switch (mixed ? i % 4 : 0) {
        case 0:
            path = music.createFile(songName(i, "mp3"), frames);
            if (!path.isEmpty() && !writeMp3Tags(path, spec))
                path.clear();
            break;
        case 1:
            path = music.createM4a(songName(i, "m4a"), spec);
            break;
        case 2:
            path = createOgg(music, songName(i, "ogg"), spec);
            break;
        case 3:
            path = music.createFlac(songName(i, "flac"), spec);
            break;
        }
        if (path.isEmpty() || (mixed && !addCover(path, cover))) {
            std::printf("could not write song %d\n", i);
            return {};
        }
        names.append(QFileInfo(path).fileName());
    }
    return names;
}

void firstScanBenchmark(bool mixed)
{
    TestDir music;
    std::printf("\n== first scan, %d %s, hot\n", songCount,
                mixed ? "mixed files (MP3, M4A, OGG, FLAC; 48 KiB covers)" : "tagged MP3 files");
    const QStringList names = writeSongs(music, songCount, mixed);
    if (names.isEmpty())
        return;

    int tagged = 0;
    quint64 checksum = 0; // keeps the reads from being optimised away
    const auto readAll = [&] {
        for (const QString &name : names) {
            if (bareTagRead(QFile::encodeName(music.path() + QLatin1Char('/') + name), &checksum))
                ++tagged;
        }
    };
    readAll(); // warm the caches, so that neither side pays for the first touch
    tagged = 0;
    checksum = 0;
    const Timing loop = measure(readAll);
    print("(a) bare TagLib loop, one thread", loop);
    std::printf("    files with tags: %d of %lld (checksum %llu); %.1f us cpu per song\n", tagged,
                qlonglong(names.size()), static_cast<unsigned long long>(checksum), loop.cpu * 1e6 / songCount);

    // The reader the scan calls per file (tags and lyric presence, opened
    // beneath the folder), on one thread: what the scan adds is the rest.
    const int dirFd = openFolderFd(QFile::encodeName(music.path()));
    int read = 0;
    const Timing readerLoop = measure([&] {
        for (const QString &name : names)
            read += readSong(dirFd, QFile::encodeName(name), true).tags ? 1 : 0;
    });
    ::close(dirFd);
    print("(a2) readSong loop (tags and lyrics), one thread", readerLoop);
    std::printf("    files with tags: %d; %.1f us cpu per song\n", read, readerLoop.cpu * 1e6 / songCount);

    // Best of three first scans into a fresh catalogue.
    Timing best{1e9, 1e9};
    ScanOutcome first;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(music.filePath(QStringLiteral("musicInfo.db")));
        Connection side(music.filePath(QStringLiteral("musicInfo.db")));
        const Timing t = measure([&] { first = side.scan(music.path()); });
        std::printf("    run %d: cpu %.3f s, wall %.3f s\n", run + 1, t.cpu, t.wall);
        if (t.wall < best.wall)
            best = t;
    }
    print("(b) first scan into a fresh catalogue (best of 3)", best);
    std::printf("    added %d, skipped %d; %.1f us cpu per song\n", first.added, first.skipped,
                best.cpu * 1e6 / songCount);
    std::printf("    cpu scan/loop %.2f (goal <= 1.2)   wall scan/loop %.2f (goal <= 0.6)\n", best.cpu / loop.cpu,
                best.wall / loop.wall);
    std::printf("    cpu scan/readSong loop %.2f   wall scan/readSong loop %.2f\n", best.cpu / readerLoop.cpu,
                best.wall / readerLoop.wall);

    Connection side(music.filePath(QStringLiteral("musicInfo.db")));
    side.scan(music.path()); // settles what a first scan after a change of version writes
    const quint64 openedBefore = tagFilesOpened();
    ScanOutcome again;
    const Timing rescan = measure([&] { again = side.scan(music.path()); });
    print("(c) rescan of the unchanged folder", rescan);
    std::printf("    files opened %llu (must be 0), added %d, removed %d\n",
                static_cast<unsigned long long>(tagFilesOpened() - openedBefore), again.added, again.removed);
}

// Empty files under the names of catalogue rows, through plain system calls
// (a million QFiles take minutes).
bool writeBareLibrary(const QString &folder, int count, bool withFiles)
{
    const bool written = writeCatalogueRows(folder + QStringLiteral("/musicInfo.db"), count,
                                            [](int i, SongTags *tags, QString *name) {
                                                const SongSpec spec = specFor(i);
                                                tags->title = spec.title;
                                                tags->artist = spec.artist;
                                                tags->album = spec.album;
                                                tags->genre = spec.genre;
                                                tags->year = spec.year;
                                                tags->track = spec.track;
                                                *name = songName(i);
                                            });
    if (!written)
        return false;
    if (!withFiles)
        return true;
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((base + songName(i).toUtf8()).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    // The catalogue's own time is the last scan's mark: older than every file.
    const QByteArray db = base + "musicInfo.db";
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 2, 0}};
    return ::utimensat(AT_FDCWD, db.constData(), times, 0) == 0;
}

void editsBenchmark()
{
    std::printf("\n== rescans at %d songs\n", bigCatalogueRows);
    TestDir music;
    if (!writeBareLibrary(music.path(), bigCatalogueRows, true)) {
        std::printf("could not write the library\n");
        return;
    }
    Connection side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    const Timing settle = measure([&] { outcome = side.scan(music.path()); });
    print("(f) first rescan (no per-file record yet)", settle);
    const Timing unchanged = measure([&] { outcome = side.scan(music.path()); });
    print("(g) unchanged rescan", unchanged);
    std::printf("    read %d\n", outcome.total);

    // 1,000 songs rewritten with new tags (new size and time).
    TestDir scratch;
    const QString templ = scratch.createMp3(QStringLiteral("t.mp3"), specFor(-1));
    QFile templFile(templ);
    templFile.open(QIODevice::ReadOnly);
    const QByteArray edited = templFile.readAll();
    ::sleep(1);
    for (int i = 0; i < 1000; ++i) {
        QFile file(music.filePath(songName(i * (bigCatalogueRows / 1000))));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(edited);
    }
    const Timing afterEdits = measure([&] { outcome = side.scan(music.path()); });
    print("(h) rescan after 1,000 edits", afterEdits);
    std::printf("    updated %d of 1000\n", outcome.updated);
    goal("rescan after 1,000 edits (wall)", afterEdits.wall, 1.0);

    for (int i = 0; i < 1000; ++i)
        QFile::remove(music.filePath(songName(i * (bigCatalogueRows / 1000) + 1)));
    const Timing afterDeletions = measure([&] { outcome = side.scan(music.path()); });
    print("(i) rescan after 1,000 deletions", afterDeletions);
    std::printf("    removed %d of 1000\n", outcome.removed);
    goal("rescan after 1,000 deletions (wall)", afterDeletions.wall, 1.0);
}

void vanishedBenchmark()
{
    constexpr int vanished = 40000;
    std::printf("\n== %d vanished rows\n", vanished);
    TestDir music;
    if (!writeBareLibrary(music.path(), vanished, false)) {
        std::printf("could not write the catalogue\n");
        return;
    }
    Connection side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    const Timing prune = measure([&] { outcome = side.scan(music.path()); });
    print("(j) scan of the emptied folder", prune);
    std::printf("    removed %d of %d\n", outcome.removed, vanished);
    goal("40,000 vanished rows (wall)", prune.wall, 2.0);
}

void millionBenchmark()
{
    constexpr int rows = 1000000;
    std::printf("\n== %d present files\n", rows);
    TestDir music;
    if (!writeBareLibrary(music.path(), rows, true)) {
        std::printf("could not write the library\n");
        return;
    }
    Connection side(music.filePath(QStringLiteral("musicInfo.db")));
    ScanOutcome outcome;
    const Timing settle = measure([&] { outcome = side.scan(music.path()); });
    print("(k) first rescan (no per-file record yet)", settle);
    const Timing again = measure([&] { outcome = side.scan(music.path()); });
    print("(l) rescan of 1,000,000 present files", again);
    std::printf("    read %d, removed %d\n", outcome.total, outcome.removed);
    goal("1,000,000 present rows (wall)", again.wall, 2.0);
    // Where the time goes: the listing (one stat per file) on its own.
    size_t listed = 0;
    const Timing listing = measure([&] { listed = listFolder(music.path()).files.size(); });
    print("    of which: listing with one stat per file", listing);
    std::printf("    listed %zu\n", listed);
}

void catalogueBenchmark()
{
    std::printf("\n== catalogue statements\n");
    QTemporaryDir dir;
    Connection side(dir.filePath(QStringLiteral("musicInfo.db")));
    Catalogue &catalogue = *side.catalogue;
    CatalogueWriter writer(catalogue.handle());
    writer.createTable();

    const Timing fill = measure([&] {
        writer.beginImmediate();
        for (int i = 0; i < bigCatalogueRows; ++i) {
            SongTags tags;
            tags.title = QStringLiteral("Title %1").arg(i);
            tags.artist = QStringLiteral("Artist %1").arg(i % 3000);
            tags.album = QStringLiteral("Album %1").arg(i % 10000);
            tags.genre = QStringLiteral("Rock");
            tags.year = 2000 + i % 20;
            tags.track = i % 15;
            writer.insert(tags, QStringLiteral("file %1.mp3").arg(i));
        }
        writer.commit();
    });
    print("(d) insert 100,000 rows in one transaction", fill);

    const QStringList texts{QStringLiteral("title 99"), QStringLiteral("Artist 7"), QStringLiteral("%"),
                            QStringLiteral("no such text")};
    for (const QString &text : texts) {
        int counted = 0;
        int listed = 0;
        const Timing search = measure([&] {
            counted = catalogue.countMatching(text);
            catalogue.readShownRows(text, 1, [&listed](const Catalogue::ShownRow &row) {
                listed += row.title.isNull() ? 0 : 1;
                return true;
            });
        });
        const QByteArray label = QStringLiteral("    search \"%1\" (%2 rows)").arg(text).arg(counted).toUtf8();
        print(label.constData(), search);
        if (listed == 0 && counted > 0)
            std::printf("    listing returned no values\n");
    }

    QList<QPair<QString, QString>> pairs;
    for (int i = 0; i < pairCount; ++i)
        pairs.append({QStringLiteral("Title %1").arg(i * 5), QStringLiteral("Artist %1").arg((i * 5) % 3000)});
    QStringList files;
    const Timing lookup = measure([&] { files = catalogue.fileNamesForPairs(pairs); });
    print("    fileNamesForPairs, 20,000 pairs", lookup);
    std::printf("    resolved %lld file names (expected %d)\n", qlonglong(files.size()), pairCount);
}

void listingBenchmark()
{
    constexpr int entries = 50000;
    std::printf("\n== listing\n");
    TestDir folder;
    for (int i = 0; i < entries; ++i)
        folder.createFile(songName(i));
    QStringList names;
    const Timing listing = measure([&] { names = listFolderFiles(folder.path()); });
    print("(e) listing a folder of 50,000 files", listing);
    std::printf("    listed %lld names\n", qlonglong(names.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {"mp3", "mixed", "edits", "vanished", "catalogue", "listing"};
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average at start: %.2f %.2f %.2f; reader pool %d threads\n", load[0], load[1], load[2],
                    tagReaderPool().maxThreadCount());
    for (const QString &section : sections) {
        if (section == QLatin1String("mp3"))
            firstScanBenchmark(false);
        else if (section == QLatin1String("mixed"))
            firstScanBenchmark(true);
        else if (section == QLatin1String("edits"))
            editsBenchmark();
        else if (section == QLatin1String("vanished"))
            vanishedBenchmark();
        else if (section == QLatin1String("million"))
            millionBenchmark();
        else if (section == QLatin1String("catalogue"))
            catalogueBenchmark();
        else if (section == QLatin1String("listing"))
            listingBenchmark();
        else
            std::printf("unknown section %s\n", qPrintable(section));
    }
    if (::getloadavg(load, 3) == 3)
        std::printf("\nload average at end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("peak memory (ru_maxrss): %ld KiB\n", peakMemoryKiB());
    return 0;
}
