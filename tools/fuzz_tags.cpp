// Mutation fuzzing of the tag reader, run by hand (best under the sanitizer
// build): small valid files of every format the reader takes are flipped,
// overwritten, cut, stretched and truncated, and each mutant is read through
// readSong as the scan reads it. Every mutant the reader hands to TagLib is
// also read by TagLib alone, the plain way; the two must agree on the tags
// and on the lyrics. Slow reads and disagreements are kept for a look.
//
//   tunebridge-fuzz-tags [--mutants N] [--seed S] [--keep DIR]
#include "base/safeopen.h"
#include "tags/tagguard.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "fuzzing.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

namespace {

struct Seed
{
    QByteArray suffix;
    QByteArray bytes;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<Seed> makeSeeds()
{
    QList<Seed> seeds;
    TestDir scratch;
    const SongSpec plain{"Title", "Artist", "Album", "Pop", 2001, 2, QString()};
    const SongSpec lyrics{QStringLiteral("歌"), "Singer", "Record", "Folk", 1999, 7, QStringLiteral("la la\nlu")};
    for (const SampleFormat format : allSampleFormats()) {
        int variant = 0;
        for (const auto &[spec, picture] : {std::pair{plain, 0}, std::pair{lyrics, 1500}}) {
            const QString path = scratch.filePath(QStringLiteral("seed%1.%2").arg(variant++).arg(sampleSuffix(format)));
            if (writeSample(path, format, spec, picture))
                seeds.append({sampleSuffix(format), fileBytes(path)});
            else
                std::printf("could not write a %s seed\n", sampleSuffix(format));
        }
    }
    // Chapters, compressed and unsynchronised frames, tags where TagLib
    // finds them in each container.
    seeds.append({"mp3", nestedChapterTag(4, 3, "Chapters") + silentMp3Frames(2)});
    seeds.append({"mp3", nestedChapterTag(3, 3, "Packed", true, ChapterCoding::Compressed) + silentMp3Frames(2)});
    seeds.append({"mp3", nestedChapterTag(4, 3, "Frames", false, ChapterCoding::FrameUnsync) + silentMp3Frames(2)});
    seeds.append({"mp3", nestedChapterTag(3, 3, "Whole", false, ChapterCoding::TagUnsync) + silentMp3Frames(2)});
    seeds.append({"flac", flacWithId3(nestedChapterTag(4, 2, "Flac"))});
    seeds.append({"wav", wavWithId3(nestedChapterTag(4, 2, "Wave"))});
    seeds.append({"aiff", aiffWithId3(nestedChapterTag(3, 2, "Iff"))});
    seeds.append({"tta", ttaWithId3(nestedChapterTag(4, 2, "True"))});
    seeds.append({"m4a", nestedMp4("moov", 4)});
    seeds.append({"flac", slowFlac(50)});
    return seeds;
}

// TagLib alone, read-only, no audio properties: tags and whether the file's
// property map holds LYRICS. False when TagLib gives no tag.
bool plainRead(const QByteArray &path, SongTags *tags, TagLyrics *lyrics)
{
    TagLib::FileStream stream(path.constData(), true);
    TagLib::FileRef ref(&stream, false);
    if (ref.isNull() || !ref.tag())
        return false;
    const auto text = [](const TagLib::String &s) { return QString::fromUtf8(s.to8Bit(true).c_str()); };
    tags->title = text(ref.tag()->title());
    tags->artist = text(ref.tag()->artist());
    tags->album = text(ref.tag()->album());
    tags->genre = text(ref.tag()->genre());
    tags->year = ref.tag()->year();
    tags->track = ref.tag()->track();
    *lyrics = ref.file()->properties().contains("LYRICS") ? TagLyrics::Present : TagLyrics::Absent;
    return true;
}

bool sameTags(const SongTags &a, const SongTags &b)
{
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.genre == b.genre && a.year == b.year
           && a.track == b.track;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const auto [mutants, seed, keep] = fuzzOptions(app.arguments(), 3000);

    const QList<Seed> seeds = makeSeeds();
    std::printf("%lld seeds, %d mutants, random seed %u\n", qlonglong(seeds.size()), mutants, seed);
    Mutator mutator(seed);
    TestDir dir;
    const int folder = openFolderFd(QFile::encodeName(dir.path()));
    int tagged = 0, untaggedOrRefused = 0, disagreements = 0, slow = 0;
    double slowest = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < mutants; ++i) {
        const Seed &from = seeds.at(mutator.below(int(seeds.size())));
        QByteArray suffix = from.suffix;
        if (mutator.below(20) == 0) // now and then the suffix of another format, or none
            suffix = mutator.below(2) ? QByteArray() : seeds.at(mutator.below(int(seeds.size()))).suffix;
        const QByteArray name = "mutant" + (suffix.isEmpty() ? QByteArray() : "." + suffix);
        const QByteArray bytes = mutator.mutate(from.bytes);
        const QByteArray path = dir.createFileBytes(name, bytes);

        const quint64 openedBefore = tagFilesOpened();
        QElapsedTimer timer;
        timer.start();
        const SongRead song = readSong(folder, name, true);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = qMax(slowest, seconds);
        bool keepIt = false;
        if (seconds > 0.5) {
            ++slow;
            keepIt = true;
            std::printf("mutant %d (%s): read took %.3f s\n", i, name.constData(), seconds);
        }
        song.tags ? ++tagged : ++untaggedOrRefused;

        // Handed to TagLib whole and not stopped: TagLib alone must agree.
        const bool handedOver = tagFilesOpened() > openedBefore && checkBeforeTagLib(path).safe;
        if (handedOver) {
            SongTags plain;
            TagLyrics lyrics = TagLyrics::Unreadable;
            const bool plainTagged = plainRead(path, &plain, &lyrics);
            if (plainTagged != song.tags.has_value()
                || (plainTagged && (!sameTags(plain, *song.tags) || lyrics != song.lyrics))) {
                ++disagreements;
                keepIt = true;
                std::printf("mutant %d (%s): readSong and TagLib alone disagree (title \"%s\" / \"%s\", lyrics %d / %d)\n",
                            i, name.constData(), song.tags ? qPrintable(song.tags->title) : "<none>", qPrintable(plain.title),
                            int(song.lyrics), int(lyrics));
            }
        }
        if (keepIt && !keep.isEmpty())
            QFile::copy(QFile::decodeName(path), QStringLiteral("%1/mutant-%2.%3").arg(keep).arg(i).arg(QString::fromLatin1(suffix)));
        ::unlink(path.constData());
    }
    ::close(folder);
    std::printf("done in %.1f s: %d read with tags, %d without (unreadable, refused or stopped), %d disagreements, "
                "%d reads over 0.5 s (slowest %.3f s)\n",
                double(all.nsecsElapsed()) / 1e9, tagged, untaggedOrRefused, disagreements, slow, slowest);
    return disagreements == 0 && slow == 0 ? 0 : 1;
}
