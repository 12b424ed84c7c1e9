/*
 * Writes folders of numbered test songs for the benchmarks, and a catalogue to go with them. A
 * song's values follow from its index and mark alone, so a caller can work out again what a given
 * file holds. The library writers put bytes on disk first and tags into them second, one file at a
 * time. The catalogued library skips tagging: its files are filler, and the tags go straight into
 * rows of musicInfo.db.
 */
#include "libraries.h"

#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "catalogue/cataloguewriter.h"
#include "hostilefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Callers return this empty list at the first file that fails, so success is a list as long as the
// count asked for. Files written before the failure stay on disk.
QStringList failed(const QString &path)
{
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return {};
}

} // namespace

QString songFileName(int i, const QString &suffix)
{
    // Padding to seven digits keeps name order equal to index order: 42 with "mp3" gives "song
    // 0000042.mp3".
    return QStringLiteral("song %1.%2").arg(i, 7, 10, QLatin1Char('0')).arg(suffix);
}

// Values repeat at different periods: song 1234 gets Artist 34, Album 234, year 1994 and track 15.
// Only the title is unique.
SongSpec plainSong(int i)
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

SongSpec bilingualSong(int i, const QString &mark)
{
    static const char *const words[] = {"晴天", "稻香", "七里香", "夜曲", "青花瓷", "Yesterday", "Hey Jude", "Let It Be"};
    SongSpec spec = plainSong(i);
    // The index ends the title, so titles differ even where words repeat; a mark sets apart two
    // songs of one index: 3 with "d" gives "夜曲 d3", without it "夜曲 3".
    spec.title = QStringLiteral("%1 %2%3").arg(QString::fromUtf8(words[i % 8]), mark).arg(i);
    spec.artist = i % 2 ? QStringLiteral("周杰伦") : QStringLiteral("The Beatles %1").arg(i % 50);
    spec.album = QStringLiteral("Album %1").arg(i % 700);
    return spec;
}

SongTags tagsOf(const SongSpec &spec)
{
    SongTags tags;
    tags.title = spec.title;
    tags.artist = spec.artist;
    tags.album = spec.album;
    tags.genre = spec.genre;
    tags.year = spec.year;
    tags.track = spec.track;
    return tags;
}

QStringList writeMp3Library(const QString &folder, int count, const SpecOf &specOf, const NameOf &nameOf)
{
    const QByteArray frames = silentMp3Frames(2);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << (nameOf ? nameOf(i) : songFileName(i));
        const QString path = folder + QLatin1Char('/') + names.last();
        // Truncating to bare frames first means a file left from an earlier run loses its old tag
        // before the new one is written.
        if (!writeFile(path, frames) || !writeMp3Tags(path, specOf(i)))
            return failed(path);
    }
    return names;
}

QStringList writeMixedLibrary(const QString &folder, int count, const SpecOf &specOf,
                              const std::function<int(int)> &coverBytes)
{
    static const SampleFormat formats[] = {SampleFormat::Mp3v24, SampleFormat::M4a, SampleFormat::OggVorbis,
                                           SampleFormat::Flac};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const SampleFormat format = formats[i % 4];
        names << songFileName(i, QLatin1String(sampleSuffix(format)));
        const QString path = folder + QLatin1Char('/') + names.last();
        if (!writeSample(path, format, specOf(i), coverBytes(i)))
            return failed(path);
    }
    return names;
}

bool writeCatalogueRows(const QString &catalogueFile, int count,
                        const std::function<void(int, SongTags *, QString *)> &rowOf)
{
    CatalogueSession session(catalogueFile);
    if (!session.isOpen())
        return false;
    CatalogueWriter writer(Catalogue(session.query()).handle());
    if (!writer.createTable() || !writer.beginImmediate())
        return false;
    // Both are reused from row to row: a field that rowOf leaves unset keeps the previous row's
    // value.
    SongTags tags;
    QString name;
    for (int i = 0; i < count; ++i) {
        rowOf(i, &tags, &name);
        if (!writer.insert(tags, name))
            return false;
    }
    return writer.commit();
}

bool writeCataloguedLibrary(const QString &folder, int first, int count, const std::function<QString(int)> &titleOf,
                            int fileBytes)
{
    const QByteArray content(fileBytes, 'x');
    for (int i = first; i < first + count; ++i) {
        if (!writeFile(folder + QLatin1Char('/') + songFileName(i), content))
            return false;
    }
    return writeCatalogueRows(folder + QStringLiteral("/musicInfo.db"), count, [&](int i, SongTags *tags, QString *name) {
        // Rows count from 0 but files from `first`: with first 100, row 2 must describe song 102
        // to match its file.
        const int song = first + i;
        *name = songFileName(song);
        tags->title = titleOf(song);
        tags->artist = QStringLiteral("Artist %1").arg(song % 997);
        tags->album = QStringLiteral("Album %1").arg(song % 4999);
        tags->genre = QStringLiteral("Pop");
        tags->year = 1990 + quint32(song % 30);
        tags->track = quint32(song % 12);
    });
}
