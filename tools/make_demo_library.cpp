// Writes a small demo music library for trying Tunebridge out:
// <folder>/Local and <folder>/Device with real tagged (silent) songs.

#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

// Decides where a demo song's lyrics end up, if anywhere. SideCar makes main write an .lrc file
// beside the audio, InTag makes main fill tags.lyrics before the tags are written, and None does
// neither.
enum class Lyrics { None, SideCar, InTag };

struct DemoSong
{
    const char *folder; // "Local" or "Device"
    // Decoded as UTF-8, while folder is read as Latin-1. The ending also picks the format: a name
    // ending in exactly ".flac" becomes a FLAC file, and every other name is written as MP3.
    const char *fileName;
    SongSpec tags;
    Lyrics lyrics;
};

// Takes UTF-8 text and leaves the lyrics field alone; main fills it later, for InTag songs only.
SongSpec song(const char *title, const char *artist, const char *album, const char *genre, unsigned year,
              unsigned track)
{
    SongSpec spec;
    spec.title = QString::fromUtf8(title);
    spec.artist = QString::fromUtf8(artist);
    spec.album = QString::fromUtf8(album);
    spec.genre = QString::fromUtf8(genre);
    spec.year = year;
    spec.track = track;
    return spec;
}

// Every song and lyric line here is made up for the demo.
QList<DemoSong> demoSongs()
{
    return {
        {"Local", "01 山间的风.mp3", song("山间的风", "林小雨", "四季", "民谣", 2019, 1), Lyrics::SideCar},
        {"Local", "02 城市夜色.mp3", song("城市夜色", "林小雨", "四季", "民谣", 2019, 2), Lyrics::InTag},
        {"Local", "03 海边的信.flac", song("海边的信", "陈晓风", "远方", "流行", 2021, 1), Lyrics::InTag},
        {"Local", "04 旧时光.flac", song("旧时光", "陈晓风", "远方", "流行", 2021, 2), Lyrics::SideCar},
        {"Local", "05 雨后.mp3", song("雨后", "周明", "雨季", "器乐", 2018, 3), Lyrics::None},
        {"Local", "06 纸飞机.mp3", song("纸飞机", "白鹭乐队", "起飞", "摇滚", 2020, 6), Lyrics::SideCar},
        {"Local", "Morning Tide.mp3", song("Morning Tide", "The Quiet Harbour", "Coastlines", "Indie", 2020, 1),
         Lyrics::SideCar},
        {"Local", "Paper Lanterns.flac", song("Paper Lanterns", "Ada Vance", "Nightfall", "Pop", 2017, 4),
         Lyrics::InTag},
        {"Local", "Slow River.mp3", song("Slow River", "Ada Vance", "Nightfall", "Instrumental", 2017, 5),
         Lyrics::None},
        {"Local", "Café au Lait.mp3", song("Café au Lait", "Les Étoiles", "Rive Gauche", "Chanson", 2016, 2),
         Lyrics::InTag},
        {"Local", "Northern Lights.flac", song("Northern Lights", "The Quiet Harbour", "Coastlines", "Indie", 2020, 7),
         Lyrics::None},
        {"Local", "Interlude.mp3", song("Interlude", "Ada Vance", "Nightfall", "Instrumental", 2017, 3), Lyrics::None},
        // The same songs again under other names: what the duplicate finder lists.
        {"Local", "山间的风 (副本).mp3", song("山间的风", "林小雨", "四季", "民谣", 2019, 1), Lyrics::None},
        {"Local", "Morning Tide (live).mp3", song("Morning Tide", "The Quiet Harbour", "Live", "Indie", 2022, 9),
         Lyrics::None},
        {"Local", "Paper Lanterns (1).flac", song("Paper Lanterns", "Ada Vance", "Nightfall", "Pop", 2017, 4),
         Lyrics::InTag},
        // Already on the device under the same names: copying them again is refused.
        {"Device", "06 纸飞机.mp3", song("纸飞机", "白鹭乐队", "起飞", "摇滚", 2020, 6), Lyrics::SideCar},
        {"Device", "Morning Tide.mp3", song("Morning Tide", "The Quiet Harbour", "Coastlines", "Indie", 2020, 1),
         Lyrics::SideCar},
        {"Device", "远行.mp3", song("远行", "周明", "雨季", "器乐", 2018, 1), Lyrics::SideCar},
        {"Device", "Harbour Lights.flac", song("Harbour Lights", "The Quiet Harbour", "Coastlines", "Indie", 2020, 2),
         Lyrics::InTag},
        {"Device", "Evening Bell.mp3", song("Evening Bell", "Les Étoiles", "Rive Gauche", "Chanson", 2016, 5),
         Lyrics::None},
    };
}

// Builds the same timed text for side-car files and tags. "Paper Lanterns" by "Ada Vance" gives
// the two header lines, then the title at 0 s, the artist at 5 s and the notes at 10 s. Both
// values go in through one arg() call, so a "%2" inside a title would stay as it is.
QString lyricText(const SongSpec &tags)
{
    return QStringLiteral("[ti:%1]\n[ar:%2]\n[00:00.00]%1\n[00:05.00]%2\n[00:10.00]♪ ♪ ♪\n")
        .arg(tags.title, tags.artist);
}

// Drops only the last suffix, so "a.b.mp3" maps to "a.b.lrc". Two SideCar songs in one folder that
// differ only in extension would share this path, and the second write would fail.
QString lyricPathOf(const QString &audioPath)
{
    const QFileInfo info(audioPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".lrc"));
}

// NewOnly makes the open fail when the file exists, so a file that appears after main's check is
// still not overwritten. A short write counts as failure too.
bool writeNew(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // The program's own name is the first argument, so two means exactly one folder was given.
    // Exit code 2 marks wrong usage; 1 marks a refusal or a failed write.
    if (args.size() != 2) {
        err << "Usage: " << QFileInfo(args.value(0)).fileName() << " <folder>\n"
            << "Writes <folder>/Local and <folder>/Device with small tagged demo songs.\n";
        return 2;
    }
    const QDir root(QDir(args.at(1)).absolutePath());
    QList<DemoSong> songs = demoSongs();

    // Check every name first, so a refusal writes nothing at all.
    QStringList taken;
    for (DemoSong &demo : songs) {
        const QString audio = root.filePath(QString::fromLatin1(demo.folder) + QLatin1Char('/')
                                            + QString::fromUtf8(demo.fileName));
        if (QFileInfo::exists(audio))
            taken << audio;
        if (demo.lyrics == Lyrics::SideCar && QFileInfo::exists(lyricPathOf(audio)))
            taken << lyricPathOf(audio);
        // Has to happen in this loop: the writing loop sees the songs as const and hands their
        // tags straight to the tag writers.
        if (demo.lyrics == Lyrics::InTag)
            demo.tags.lyrics = lyricText(demo.tags);
    }
    // A musicInfo.db in either folder blocks the run even when no song name clashes.
    for (const char *side : {"Local", "Device"}) {
        const QString catalogue = root.filePath(QString::fromLatin1(side) + QStringLiteral("/musicInfo.db"));
        if (QFileInfo::exists(catalogue))
            taken << catalogue;
    }
    if (!taken.isEmpty()) {
        err << "Refusing to overwrite existing files:\n";
        for (const QString &path : std::as_const(taken))
            err << "  " << QDir::toNativeSeparators(path) << '\n';
        return 1;
    }

    int written = 0;
    for (const DemoSong &demo : std::as_const(songs)) {
        const QString folder = root.filePath(QString::fromLatin1(demo.folder));
        const QString audio = folder + QLatin1Char('/') + QString::fromUtf8(demo.fileName);
        const bool flac = audio.endsWith(QLatin1String(".flac"));
        // The order matters: the folder must exist before the audio is created, and the tag
        // writers are given the path of a file that must already be there. The first failure skips
        // the rest.
        bool ok = QDir().mkpath(folder) && writeNew(audio, flac ? minimalFlacStream() : silentMp3Frames(8))
            && (flac ? writeFlacTags(audio, demo.tags) : writeMp3Tags(audio, demo.tags));
        if (ok && demo.lyrics == Lyrics::SideCar)
            ok = writeNew(lyricPathOf(audio), lyricText(demo.tags).toUtf8());
        // Songs written before the failure stay on disk, so another run on the same folder is
        // refused until they are removed.
        if (!ok) {
            err << "Could not write " << QDir::toNativeSeparators(audio) << '\n';
            return 1;
        }
        // Any failure returns early, so the total printed is always the full list.
        ++written;
    }
    QTextStream(stdout) << "Wrote " << written << " songs to " << QDir::toNativeSeparators(root.filePath("Local"))
                        << " and " << QDir::toNativeSeparators(root.filePath("Device")) << '\n';
    return 0;
}
