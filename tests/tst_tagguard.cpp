/*
 * Tests the check that runs before TagLib opens a music file, using files built in memory whose
 * nesting, block counts or leading junk would make TagLib overflow its stack or read for seconds.
 * Helpers build ordinary songs with TagLib, try a crafted file on bare TagLib in a child process,
 * and pick refusal warnings out of the captured log. Data rows supply bytes that are written to a
 * fresh folder, passed to checkBeforeTagLib, then read through readTags and often lyricsInTag.
 * Outcomes are told apart by the verdict, the returned tags, the number of files TagLib opened and
 * the warnings logged, so a LogCapture has to exist before the reads it observes.
 */
#include "tags/tagguard.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "logcapture.h"
#include "song.h"
#include "testdir.h"

#include <QtTest>

#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

// Lets TagLyrics be stored in a QVariant, which the data tables need for their TagLyrics column
// and QFETCH needs to get it back.
Q_DECLARE_METATYPE(TagLyrics)

namespace {

// Small enough that TagLib's recursion overflows it within a few thousand
// levels; large enough for every ordinary read.
constexpr size_t smallStack = 256 * 1024;

// Has no lyrics, so tests expect TagLyrics::Absent for it; lyricSong is its counterpart for
// TagLyrics::Present.
const SongSpec plainSong = Song().title("Plain Title").artist("Artist").album("Album").genre("Pop").year(2020).track(4);
const SongSpec lyricSong =
    Song().title("Lyric Title").artist("Singer").album("Record").genre("Folk").year(1999).track(1).lyrics("la la la");

// A song in a format TagLib writes, as bytes (written in a scratch folder).
QByteArray taglibSong(const QString &format, const SongSpec &spec)
{
    // The bytes are read out before this folder goes out of scope, so callers get content that
    // depends on no file.
    TestDir scratch;
    if (format == "mp3")
        return fileBytes(scratch.createMp3("s.mp3", spec));
    if (format == "flac")
        return fileBytes(scratch.createFlac("s.flac", spec));
    // Every format other than "mp3" and "flac" ends up here, so a misspelt format gives an M4A
    // rather than an error.
    return fileBytes(scratch.createM4a("s.m4a", spec));
}

// An MP3 whose ID3v2 tag, written by TagLib, has a table of contents and
// `count` chapters, each titled "CHAPTER n" and, with `pictureSize`, carrying
// a picture of that many bytes.
QByteArray mp3WithChapters(int count, int pictureSize = 0)
{
    TestDir scratch;
    // createMp3 supplies the song and its audio; the block below only adds frames to the tag. That
    // block ends before fileBytes runs, so TagLib has saved and closed the file by the time it is
    // read back.
    const QString path = scratch.createMp3("c.mp3", plainSong);
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        // Passing true creates the ID3v2 tag if the file has none, so the pointer can be used
        // without a null check. The tag belongs to the file object.
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        // Frames are allocated with new and never deleted here: addFrame hands them to the tag and
        // addEmbeddedFrame to the chapter, which free them.
        auto *toc = new TagLib::ID3v2::TableOfContentsFrame("toc");
        toc->setIsTopLevel(true);
        for (int i = 1; i <= count; ++i) {
            const TagLib::ByteVector id(("ch" + std::to_string(i)).c_str());
            // The table of contents refers to chapters by element ID, so the same ID goes to both.
            toc->addChildElement(id);
            // Times are in milliseconds: chapter 2 runs from 2000 to 2999. The two 0xFFFFFFFF
            // values mark the byte offsets as unused, so that the times count.
            auto *chapter = new TagLib::ID3v2::ChapterFrame(id, uint(i * 1000), uint(i * 1000 + 999), 0xFFFFFFFF,
                                                             0xFFFFFFFF);
            auto *title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::Latin1);
            title->setText(("CHAPTER " + std::to_string(i)).c_str());
            chapter->addEmbeddedFrame(title);
            // Pictures make the frames large enough for the size encoding to matter. ID3v2.4
            // stores seven bits per byte, v2.3 eight: a size of 20,000 is written 00 01 1C 20 in
            // v2.4, and read as a plain number that is 72,736, more than three such frames further
            // on.
            if (pictureSize > 0) {
                auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
                picture->setMimeType("image/jpeg");
                picture->setPicture(TagLib::ByteVector(uint(pictureSize), char(i)));
                chapter->addEmbeddedFrame(picture);
            }
            tag->addFrame(chapter);
        }
        // The table of contents joins the tag last, after the loop has given it all its child IDs.
        tag->addFrame(toc);
        file.save(TagLib::MPEG::File::ID3v2);
    }
    return fileBytes(path);
}

QByteArray mp3Tail()
{
    return silentMp3Frames(4);
}

// Opens `path` with TagLib directly, unguarded, on a thread with a small
// stack, in a child process. True when the read finished normally.
bool taglibSurvivesOnSmallStack(const QByteArray &path)
{
    // A stack overflow kills the whole process, so the read happens in a child and the parent only
    // looks at how the child ended.
    const pid_t child = ::fork();
    if (child == 0) {
        // The alarm set below ends a read that hangs: SIGALRM kills the child after 60 seconds,
        // which counts as not surviving.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO); // the sanitizers' report, if any
        ::alarm(60);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, smallStack);
        pthread_t thread;
        // Captures nothing, so it converts to the plain function pointer pthread_create wants; the
        // path travels as the argument instead. It stays valid because the child joins the thread
        // before exiting.
        const auto read = [](void *name) -> void * {
            TagLib::FileRef ref(static_cast<const char *>(name), true, TagLib::AudioProperties::Average);
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, read, const_cast<char *>(path.constData())) != 0)
            ::_exit(2);
        // Reaching the exit after this join means the read returned. _exit skips the exit handlers
        // and buffered output the child inherited from the test process.
        pthread_join(thread, nullptr);
        ::_exit(0);
    }
    int status = 0;
    // With no child to judge, the answer is "survived". The caller asserts the opposite, so a
    // failed fork or wait fails the test instead of passing without evidence.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return true;
    // Death by a signal makes WIFEXITED false, and a sanitizer that reports the overflow and exits
    // gives a nonzero status; both count as not surviving.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The refusal lines naming `path`.
QStringList refusalsOf(const LogCapture &log, const QString &path)
{
    // Only the refusal wording is matched, so messages about stopped reads or untagged files do
    // not count. The path is matched as a substring, so a path that begins another one would
    // collect that file's lines too.
    QStringList out;
    for (const QString &line : log.appLines()) {
        if (line.startsWith("[WARN] Refusing file TagLib cannot read safely") && line.contains(path))
            out << line;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills the rows for the slot of
// the same name. init and cleanup run around each row, not once per test function.
class TestTagGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void craftedFilesOverflowUnguardedTagLib_data();
    void craftedFilesOverflowUnguardedTagLib();
    void refusesCraftedFiles_data();
    void refusesCraftedFiles();
    void junkMp3IsUntaggedWithoutTagLib_data();
    void junkMp3IsUntaggedWithoutTagLib();
    void readsLegitimateFiles_data();
    void readsLegitimateFiles();
    void nestingLimitIsExact_data();
    void nestingLimitIsExact();
    void brokenSizesAreNotRefused_data();
    void brokenSizesAreNotRefused();
    void slowShapesAreBounded_data();
    void slowShapesAreBounded();
    void readsStoppedWhenTheyGoOn();
    void bigPictureIsRead();
    void folderReadsOnSmallStack();

private:
    // Replaced for each row, which lets rows reuse names such as "a.mp3" without meeting an
    // earlier row's file.
    std::unique_ptr<TestDir> m_dir;
};

void TestTagGuard::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY(m_dir->isValid());
}

void TestTagGuard::cleanup()
{
    m_dir.reset();
}

// The fixtures are hostile for real: each of these makes TagLib itself
// overflow a small stack. (APE, Musepack and WavPack files, WAV LIST chunks
// and ASF objects, nested the same way, do not: TagLib reads them flat.)
void TestTagGuard::craftedFilesOverflowUnguardedTagLib_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Shared by the rows from "mp3 tag after junk" on, which wrap the same tag in different
    // containers: TagLib parses it the same way wherever it finds it.
    const QByteArray deepTag = nestedChapterTag(4, 5000, "Deep");
    QTest::newRow("m4a moov") << "a.m4a" << nestedMp4("moov", 100000);
    // These depths have to exhaust a real 256 KiB stack. The refusal rows for the same atoms
    // manage with 5,000 levels, since there only the depth limit has to be passed.
    QTest::newRow("m4a meta, QuickTime style") << "a.m4a" << nestedMp4("meta", 20000, 0, true);
    QTest::newRow("mp4 stsd") << "a.mp4" << nestedMp4("stsd", 20000, 8);
    QTest::newRow("mp3 CHAP") << "a.mp3" << deepTag + mp3Tail();
    QTest::newRow("mp3 CTOC v2.3") << "a.mp3" << nestedChapterTag(3, 5000, "Deep", true) + mp3Tail();
    QTest::newRow("mp3 compressed CHAP") << "a.mp3"
                                         << nestedChapterTag(3, 1500, "Deep", false, ChapterCoding::Compressed)
                                                + mp3Tail();
    QTest::newRow("mp3 tag after junk") << "a.mp3" << QByteArray(5000, '\x11') + deepTag + mp3Tail();
    QTest::newRow("flac") << "a.flac" << flacWithId3(deepTag);
    QTest::newRow("tta") << "a.tta" << ttaWithId3(deepTag);
    QTest::newRow("wav") << "a.wav" << wavWithId3(deepTag);
    QTest::newRow("aiff") << "a.aiff" << aiffWithId3(deepTag);
}

void TestTagGuard::craftedFilesOverflowUnguardedTagLib()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());
    // Passes when TagLib does not finish. Should TagLib read one of these files normally, the row
    // fails and shows that the fixture no longer proves the guard is needed.
    QVERIFY(!taglibSurvivesOnSmallStack(QFile::encodeName(path)));
}

void TestTagGuard::refusesCraftedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // Only a fragment of the reason is compared, so the guard may word the rest differently for
    // each format.
    const QString deep = "nested too deeply";
    const QByteArray deepTag = nestedChapterTag(4, 5000, "Deep");
    // About 800 KB: 100,000 nested "moov" atoms overflow a default 8 MiB stack.
    QTest::newRow("m4a moov") << "a.m4a" << nestedMp4("moov", 100000) << deep;
    QTest::newRow("m4b udta") << "a.m4b" << nestedMp4("udta", 5000) << deep;
    QTest::newRow("m4a meta") << "a.m4a" << nestedMp4("meta", 5000, 4) << deep;
    QTest::newRow("m4a meta, QuickTime style") << "a.m4a" << nestedMp4("meta", 5000, 0, true) << deep;
    QTest::newRow("mp4 stsd") << "a.mp4" << nestedMp4("stsd", 5000, 8) << deep;
    // In this row and the other "renamed" ones the suffix contradicts the content. They must still
    // be refused, so a check that trusted the suffix alone would fail here.
    QTest::newRow("m4a renamed .mp3") << "a.mp3" << nestedMp4("moov", 5000) << deep;
    QTest::newRow("mp3 CHAP v2.4") << "a.mp3" << deepTag + mp3Tail() << deep;
    QTest::newRow("mp3 CHAP v2.3") << "a.mp3" << nestedChapterTag(3, 5000, "Deep") + mp3Tail() << deep;
    QTest::newRow("mp3 CTOC") << "a.mp3" << nestedChapterTag(4, 5000, "Deep", true) + mp3Tail() << deep;
    // Compression hides the inner frame headers, so the depth shows only once the content is
    // unpacked, as TagLib does. The unsynchronised rows below likewise need their inserted zero
    // bytes taken out first.
    QTest::newRow("mp3 compressed v2.3") << "a.mp3"
                                         << nestedChapterTag(3, 1500, "Deep", false, ChapterCoding::Compressed)
                                                + mp3Tail()
                                         << deep;
    QTest::newRow("mp3 compressed v2.4") << "a.mp3"
                                         << nestedChapterTag(4, 1500, "Deep", false, ChapterCoding::Compressed)
                                                + mp3Tail()
                                         << deep;
    QTest::newRow("mp3 frames unsynchronised")
        << "a.mp3" << nestedChapterTag(4, 1500, "Deep", false, ChapterCoding::FrameUnsync) + mp3Tail() << deep;
    QTest::newRow("mp3 tag unsynchronised")
        << "a.mp3" << nestedChapterTag(3, 5000, "Deep", false, ChapterCoding::TagUnsync) + mp3Tail() << deep;
    QTest::newRow("mp3 tag after junk") << "a.mp3" << QByteArray(5000, '\x11') + deepTag + mp3Tail() << deep;
    QTest::newRow("flac") << "a.flac" << flacWithId3(deepTag) << deep;
    QTest::newRow("flac renamed .ogg") << "a.ogg" << flacWithId3(deepTag) << deep;
    QTest::newRow("tta") << "a.tta" << ttaWithId3(deepTag) << deep;
    QTest::newRow("wav id3 chunk") << "a.wav" << wavWithId3(deepTag) << deep;
    // The chunk name is tried in both spellings, since a tag under either one has to be checked.
    QTest::newRow("wav ID3 chunk") << "a.wav" << wavWithId3(deepTag, "ID3 ") << deep;
    QTest::newRow("wav renamed .mp3") << "a.mp3" << wavWithId3(deepTag) << deep;
    QTest::newRow("aiff") << "a.aiff" << aiffWithId3(deepTag) << deep;
    QTest::newRow("aif renamed .wav") << "a.wav" << aiffWithId3(deepTag) << deep;
}

// TagLib would search these byte by byte for a tag, seconds per 10 MB, and
// end with an empty tag: they are songs without tags, read in no time.
void TestTagGuard::junkMp3IsUntaggedWithoutTagLib_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // More zeros than the junk limit and nothing else: there is neither a tag nor an audio frame
    // to find.
    QTest::newRow("mp3 of zeros") << QByteArray(int(maxMpegJunk) + 4096, '\0');
    // The junk is one byte over the limit, so the real audio behind it must not change the
    // outcome.
    QTest::newRow("mp3 with audio only after the junk") << QByteArray(int(maxMpegJunk) + 1, '\0') + silentMp3Frames(8);
}

void TestTagGuard::junkMp3IsUntaggedWithoutTagLib()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile(QStringLiteral("z.mp3"), bytes);
    QVERIFY(!path.isEmpty());
    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(path));
    // The two flags answer different questions: safe is false because TagLib must not be given the
    // file, while untagged makes the readers return empty tags instead of a failure.
    QVERIFY(!verdict.safe);
    QVERIFY(verdict.untagged);

    LogCapture log;
    // The count is compared with its value before the reads, because other rows run in the same
    // process. No change across both reads means neither of them reached TagLib.
    const quint64 openedBefore = tagFilesOpened();
    const std::optional<SongTags> tags = readTags(path);
    QVERIFY(tags.has_value());
    QVERIFY(tags->title.isEmpty() && tags->artist.isEmpty() && tags->year == 0);
    QCOMPARE(lyricsInTag(path), TagLyrics::Absent);
    QCOMPARE(tagFilesOpened(), openedBefore);
    // One line comes from readTags and one from lyricsInTag: each call checks the file and reports
    // it for itself.
    QCOMPARE(log.lines().filter(QStringLiteral("Taking as untagged")).size(), 2);
}

// Refused on the main thread's default stack, before TagLib sees the file:
// nothing read, one warning per read naming the file, lyrics unreadable.
void TestTagGuard::refusesCraftedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());

    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(path));
    QVERIFY(!verdict.safe);
    QVERIFY2(QString(verdict.reason).contains(reason), verdict.reason);

    LogCapture log;
    const quint64 openedBefore = tagFilesOpened();
    QVERIFY(!readTags(path).has_value());
    // Counts run from the creation of the LogCapture: one after readTags, then two once
    // lyricsInTag has refused the same file again.
    QCOMPARE(refusalsOf(log, path).size(), 1);
    QVERIFY(refusalsOf(log, path).first().contains(reason));
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
    QCOMPARE(refusalsOf(log, path).size(), 2);
    QCOMPARE(tagFilesOpened(), openedBefore);
}

void TestTagGuard::readsLegitimateFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<TagLyrics>("lyrics");

    // Also the base of the rows that put junk before the tag or silence after the audio, which
    // therefore expect the same title and lyrics.
    const QByteArray withLyrics = taglibSong("mp3", lyricSong);
    QTest::newRow("mp3") << "a.mp3" << withLyrics << lyricSong.title << TagLyrics::Present;
    QTest::newRow("flac") << "a.flac" << taglibSong("flac", plainSong) << plainSong.title << TagLyrics::Absent;
    QTest::newRow("m4a written by TagLib") << "a.m4a" << taglibSong("m4a", lyricSong) << lyricSong.title
                                           << TagLyrics::Present;
    QTest::newRow("mp3 with chapters") << "a.mp3" << mp3WithChapters(3) << plainSong.title << TagLyrics::Absent;
    // Large frames side by side: a size read the other way spans several.
    QTest::newRow("mp3 with 200 illustrated chapters")
        << "a.mp3" << mp3WithChapters(200, 20000) << plainSong.title << TagLyrics::Absent;
    // Compressed chapters are refused for their depth, not for being compressed: three levels must
    // pass and give their title.
    QTest::newRow("mp3 chapters in a compressed frame")
        << "a.mp3" << nestedChapterTag(4, 3, "Packed", false, ChapterCoding::Compressed) + mp3Tail() << "Packed"
        << TagLyrics::Absent;
    QTest::newRow("wav with chapters") << "a.wav" << wavWithId3(nestedChapterTag(3, 2, "Wave")) << "Wave"
                                       << TagLyrics::Absent;
    QTest::newRow("aiff with chapters") << "a.aiff" << aiffWithId3(nestedChapterTag(4, 2, "Iff")) << "Iff"
                                        << TagLyrics::Absent;
    // TagLib takes the first "ID3" before the first MPEG frame as the tag.
    QTest::newRow("mp3 tag after some junk") << "a.mp3" << QByteArray(100000, '\x11') + withLyrics
                                             << lyricSong.title << TagLyrics::Present;
    // Read without audio properties: the tag is the same.
    QTest::newRow("mp3 with a long silent tail") << "a.mp3" << withLyrics + QByteArray(4 * int(maxMpegJunk), '\0')
                                                 << lyricSong.title << TagLyrics::Present;
    // Here the junk is short enough for the file to pass the check. No tag turns up, so the result
    // is a value with an empty title, not a failed read.
    QTest::newRow("mp3 without tag after junk") << "a.mp3" << QByteArray(100000, '\x11') + silentMp3Frames(8)
                                                << QString() << TagLyrics::Absent;
}

void TestTagGuard::readsLegitimateFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(TagLyrics, lyrics);
    // Stops at once if a fixture could not be built, rather than reporting a confusing mismatch
    // later.
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());

    QVERIFY2(checkBeforeTagLib(QFile::encodeName(path)).safe, checkBeforeTagLib(QFile::encodeName(path)).reason);
    LogCapture log;
    const std::optional<SongTags> tags = readTags(path);
    QVERIFY(tags.has_value());
    QCOMPARE(tags->title, title);
    QCOMPARE(lyricsInTag(path), lyrics);
    // Covers both reads above, as the log was opened before readTags and lyricsInTag.
    QVERIFY(refusalsOf(log, path).isEmpty());
}

// Nesting up to the limit is read; one level more is refused, in every
// structure and coding.
void TestTagGuard::nestingLimitIsExact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("atLimit");
    QTest::addColumn<QByteArray>("beyond");
    QTest::addColumn<bool>("tagged"); // TagLib gives the file at the limit a tag

    // Each row pairs a file of exactly this depth with one a single level deeper, so an off-by-one
    // error in either direction fails.
    const int limit = maxContainerDepth;
    QTest::newRow("moov") << "a.m4a" << nestedMp4("moov", limit) << nestedMp4("moov", limit + 1) << true;
    // Valid structure, but without a "moov" TagLib calls the file invalid.
    QTest::newRow("meta") << "a.m4a" << nestedMp4("meta", limit, 4) << nestedMp4("meta", limit + 1, 4) << false;
    QTest::newRow("meta, QuickTime style") << "a.m4a" << nestedMp4("meta", limit, 0, true)
                                           << nestedMp4("meta", limit + 1, 0, true) << false;
    QTest::newRow("stsd") << "a.m4a" << nestedMp4("stsd", limit, 8) << nestedMp4("stsd", limit + 1, 8) << false;
    // Each entry combines a tag version, a frame type and a coding. The toc flag selects CTOC
    // frames instead of CHAP, and is also set in two rows whose names do not say so.
    const struct
    {
        const char *row;
        int major;
        bool toc;
        ChapterCoding coding;
    } chapters[] = {
        {"CHAP v2.3", 3, false, ChapterCoding::Plain},
        {"CHAP v2.4", 4, false, ChapterCoding::Plain},
        {"CTOC v2.4", 4, true, ChapterCoding::Plain},
        {"compressed v2.3", 3, false, ChapterCoding::Compressed},
        {"compressed v2.4", 4, true, ChapterCoding::Compressed},
        {"frames unsynchronised", 4, false, ChapterCoding::FrameUnsync},
        {"tag unsynchronised", 3, true, ChapterCoding::TagUnsync},
    };
    for (const auto &c : chapters) {
        QTest::newRow(c.row) << "a.mp3" << nestedChapterTag(c.major, limit, "Limit", c.toc, c.coding) + mp3Tail()
                             << nestedChapterTag(c.major, limit + 1, "Limit", c.toc, c.coding) + mp3Tail() << true;
    }
    QTest::newRow("wav") << "a.wav" << wavWithId3(nestedChapterTag(4, limit, "Limit"))
                         << wavWithId3(nestedChapterTag(4, limit + 1, "Limit")) << true;
}

void TestTagGuard::nestingLimitIsExact()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, atLimit);
    QFETCH(QByteArray, beyond);
    QFETCH(bool, tagged);
    // Separate subfolders let both files keep the same name and suffix, while their full paths
    // still tell their refusals apart in the shared log.
    const QString fine = m_dir->createFile("fine/" + name, atLimit);
    const QString tooDeep = m_dir->createFile("deep/" + name, beyond);

    LogCapture log;
    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(fine));
    QVERIFY2(verdict.safe, verdict.reason);
    const std::optional<SongTags> tags = readTags(fine);
    // At the limit a file may still give no tags, because TagLib itself rejects it. The empty
    // refusal list below shows that the guard was not the cause.
    QCOMPARE(tags.has_value(), tagged);
    // The chapter fixtures carry the title "Limit"; the moov row counts as tagged too, but its
    // builder is given no title to compare.
    if (tagged && name.endsWith(".mp3"))
        QCOMPARE(tags->title, QString("Limit"));
    QVERIFY(refusalsOf(log, fine).isEmpty());
    QVERIFY(!checkBeforeTagLib(QFile::encodeName(tooDeep)).safe);
    QVERIFY(!readTags(tooDeep).has_value());
    QCOMPARE(refusalsOf(log, tooDeep).size(), 1);
}

// Sizes that point past the end of the file stop the walk, as they stop
// TagLib; such files are handed over, not refused.
void TestTagGuard::brokenSizesAreNotRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Depth 0 adds no nested atoms. The mid(20) calls below drop the first 20 bytes of a nested
    // file so that the rest can follow another atom.
    const QByteArray ftyp = nestedMp4("moov", 0);
    // A 32-bit size of 1 means that a 64-bit size follows the name. This one is 2^63 - 16, so
    // adding it to an offset of 16 or more exceeds the signed 64-bit maximum. The explicit length
    // of 16 keeps the zero bytes in the literal.
    QTest::newRow("64-bit atom size near the maximum")
        << "a.m4a" << ftyp + QByteArray("\0\0\0\x01moov\x7f\xff\xff\xff\xff\xff\xff\xf0", 16) + nestedMp4("moov", 3).mid(20);
    QTest::newRow("atom size zero: to the end") << "a.m4a" << ftyp + QByteArray("\0\0\0\0moov", 8) + nestedMp4("udta", 3).mid(20);
    // An atom header takes 8 bytes, so a size of 4 is impossible; a walk that advanced by it would
    // land inside the same header.
    QTest::newRow("atom size below a header") << "a.m4a" << ftyp + QByteArray("\0\0\0\x04moov", 8);
    QTest::newRow("empty m4a") << "a.m4a" << QByteArray();
    QTest::newRow("tag size past the end") << "a.mp3" << nestedChapterTag(4, 3, "Cut").left(40);
    // An ID3v2 header is 10 bytes long; this file ends after 4, before the flags and the size.
    QTest::newRow("tag header cut short") << "a.flac" << QByteArray("ID3\x04", 4);
    QTest::newRow("chunk size past the end") << "a.wav" << wavWithId3(nestedChapterTag(4, 3, "Cut")).left(80);
}

void TestTagGuard::brokenSizesAreNotRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());
    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(path));
    QVERIFY2(verdict.safe, verdict.reason);
    LogCapture log;
    // The result is ignored on purpose: whether TagLib gets tags out of such a file is its own
    // affair, and only a refusal would be wrong.
    readTags(path);
    QVERIFY(refusalsOf(log, path).isEmpty());
}

// Small files of the shapes TagLib takes seconds over at full size (25
// million FLAC metadata blocks; MPEG frames followed by 200 MB of junk,
// which TagLib picks by content where the suffix tells it nothing): refused
// before TagLib, or read as untagged without the walk over the whole file.
void TestTagGuard::slowShapesAreBounded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read as untagged

    // STREAMINFO, the padding blocks, the last block.
    const QByteArray tooManyBlocks = slowFlac(int(maxStructureItems) - 1);
    QTest::newRow("flac, one block too many") << "a.flac" << tooManyBlocks << "too many FLAC metadata blocks";
    // Without a suffix the format has to be recognised from the content; the next row hides the
    // FLAC marker behind an ID3v2 tag instead.
    QTest::newRow("flac blocks, no suffix") << "a" << tooManyBlocks << "too many FLAC metadata blocks";
    QTest::newRow("flac blocks behind an ID3v2 tag")
        << "a.flac" << id3Tag(4, id3Frame("TIT2", id3Text("x"))) + tooManyBlocks
        << "too many FLAC metadata blocks";
    QTest::newRow("flac at the block limit") << "a.flac" << slowFlac(int(maxStructureItems) - 2) << QString();
    QTest::newRow("flac marker after the junk") << "a.flac" << QByteArray(int(maxMpegJunk) + 10, '\x11') + minimalFlacStream()
                                                << "no FLAC stream near the start";

    QByteArray junk = silentMp3Frames(8);
    // A fixed seed gives the same junk on every run. The arithmetic wraps at 32 bits, and the top
    // byte is used because the low bits of such a generator repeat quickly. The first step gives
    // 1,025,555,898, whose top byte is 0x3D.
    quint32 state = 7;
    while (junk.size() < 2 * 1024 * 1024) {
        state = state * 1664525u + 1013904223u;
        junk += char(state >> 24);
    }
    // The same bytes go under five names, since the suffix influences which reader TagLib picks;
    // all of them must come out untagged.
    for (const char *name : {"a.dat", "a", "a.mp2", "a.aac", "a.mp3"})
        QTest::newRow((QByteArray("MPEG frames and junk, ") + name).constData()) << name << junk << QString();
}

void TestTagGuard::slowShapesAreBounded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());

    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(path));
    // The refusal column also decides the expected verdict: a row with no refusal text must be
    // judged safe and still return tags.
    QCOMPARE(verdict.safe, refusal.isEmpty());
    QVERIFY2(QString(verdict.reason).contains(refusal), verdict.reason);
    LogCapture log;
    const std::optional<SongTags> tags = readTags(path);
    QCOMPARE(tags.has_value(), refusal.isEmpty());
    if (tags)
        QVERIFY(tags->title.isEmpty() && tags->artist.isEmpty() && tags->year == 0);
    QCOMPARE(refusalsOf(log, path).size(), refusal.isEmpty() ? 0 : 1);
    // No other warning may appear beside the expected refusal. A read that was only cut short by
    // the time or read limit would log its own line and fail here, so the bound is tested without
    // measuring time.
    QCOMPARE(log.appLines().size(), refusal.isEmpty() ? 0 : 1);
}

// A structure the check does not walk (ASF objects, read flat) still cannot
// keep TagLib reading: the read is stopped, the file left out and named.
void TestTagGuard::readsStoppedWhenTheyGoOn()
{
    const QByteArray bytes = asfWithObjects(100000); // 300,000 reads
    const QString path = m_dir->createFile("objects.wma", bytes);
    // The guard lets this file through, so the failures below come from stopping TagLib during the
    // read.
    QVERIFY(checkBeforeTagLib(QFile::encodeName(path)).safe);

    LogCapture log;
    const quint64 opened = tagFilesOpened();
    QVERIFY(!readTags(path).has_value());
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
    // Unlike a refused file, this one is opened by TagLib on both calls, and each of them is
    // stopped and logged once.
    QCOMPARE(tagFilesOpened(), opened + 2);
    const QStringList lines = log.appLines();
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith("[WARN] Stopped TagLib reading too long") && line.contains(path), qPrintable(line));
}

// A valid song whose unsynchronised ID3v2.3 tag carries a 70 MB picture:
// TagLib reads it, so it is catalogued, not refused as too large to check.
void TestTagGuard::bigPictureIsRead()
{
    // Every fourth byte becomes 0xFF, which makes 17.5 million places where unsynchronisation has
    // to insert a zero, so the stored tag grows to about 87.5 MB.
    QByteArray picture(70 * 1000 * 1000, '\x42');
    for (int i = 0; i < picture.size(); i += 4)
        picture[i] = char(0xFF);
    // The 14 bytes before the picture are the text encoding, "image/jpeg" with its terminator,
    // picture type 3 and an empty description. The length is given because the literal contains
    // zero bytes.
    QByteArray frames = id3Frame("TIT2", id3Text("Big picture"), 3)
                        + id3Frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + picture, 3);
    // Each large buffer is released as soon as the next one holds its content, which keeps peak
    // memory down.
    picture = QByteArray();
    // One extra byte per 0xFF gives the exact final size, so the loop below fills the
    // uninitialised buffer completely and does not run past it.
    QByteArray unsynchronised(frames.size() + int(frames.count(char(0xFF))), Qt::Uninitialized);
    char *to = unsynchronised.data();
    // Writes a zero after every 0xFF, so FF 42 42 42 becomes FF 00 42 42 42 and nothing in the tag
    // looks like the start of an MPEG frame.
    for (const char c : std::as_const(frames)) {
        *to++ = c;
        if (uchar(c) == 0xFF)
            *to++ = '\0';
    }
    frames = QByteArray();
    // Flag 0x80 in the tag header declares the whole tag unsynchronised; without it a reader would
    // take the inserted zeros as content.
    const QString path = m_dir->createFile("big picture.mp3", id3Tag(3, unsynchronised, 0x80) + mp3Tail());
    unsynchronised = QByteArray();
    QVERIFY(!path.isEmpty());

    const TagGuardVerdict verdict = checkBeforeTagLib(QFile::encodeName(path));
    QVERIFY2(verdict.safe, verdict.reason);
    LogCapture log;
    const std::optional<SongTags> tags = readTags(path);
    QVERIFY(tags.has_value());
    QCOMPARE(tags->title, QStringLiteral("Big picture"));
    // An empty log rules out a refusal as well as a read stopped for taking too long.
    QVERIFY(log.appLines().isEmpty());
}

// A folder of crafted files and songs, read as the scan reads it, but on a
// thread whose stack TagLib's recursion would overflow within a few hundred
// levels: the guard, not a big stack, keeps the process alive.
void TestTagGuard::folderReadsOnSmallStack()
{
    const QByteArray deepTag = nestedChapterTag(4, 20000, "Deep");
    const std::map<QString, QByteArray> crafted = {
        {"deep.m4a", nestedMp4("moov", 100000)},
        {"deep-chapters.mp3", deepTag + mp3Tail()},
        {"deep-compressed.mp3", nestedChapterTag(3, 1500, "Deep", false, ChapterCoding::Compressed) + mp3Tail()},
        {"deep.wav", wavWithId3(deepTag)},
        {"deep.aiff", aiffWithId3(deepTag)},
        {"deep.flac", flacWithId3(deepTag)},
    };
    for (const auto &[name, bytes] : crafted)
        QVERIFY(!m_dir->createFile(name, bytes).isEmpty());
    // Maps each ordinary song to the title its read must return; the files themselves are created
    // just below.
    const std::map<QString, QString> songs = {
        {"song.mp3", lyricSong.title}, {"song.flac", plainSong.title}, {"song.m4a", plainSong.title}};
    QVERIFY(!m_dir->createMp3("song.mp3", lyricSong).isEmpty());
    QVERIFY(!m_dir->createFlac("song.flac", plainSong).isEmpty());
    QVERIFY(!m_dir->createM4a("song.m4a", plainSong).isEmpty());

    const QStringList names = QDir(m_dir->path()).entryList(QDir::Files, QDir::Name);
    // Six crafted files and three songs must give nine names, which shows that none is missing and
    // that nothing else is in the folder.
    QCOMPARE(names.size(), int(crafted.size() + songs.size()));
    LogCapture log;
    // Filled only by the worker thread and looked at only after wait has returned, so it needs no
    // lock.
    std::map<QString, std::optional<SongTags>> read;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        for (const QString &name : names)
            read[name] = readTags(m_dir->filePath(name));
    }));
    // Must come before start, because a thread gets its stack size when it is created.
    thread->setStackSize(uint(smallStack));
    thread->start();
    // Fails the test if the folder is not finished within two minutes, so a hanging read cannot
    // block the run.
    QVERIFY(thread->wait(QDeadlineTimer(120000)));

    for (const auto &[name, title] : songs) {
        QVERIFY2(read[name].has_value(), qPrintable(name));
        QCOMPARE(read[name]->title, title);
    }
    for (const auto &[name, bytes] : crafted) {
        QVERIFY2(!read[name].has_value(), qPrintable(name));
        QCOMPARE(refusalsOf(log, m_dir->filePath(name)).size(), 1);
    }
    // With one refusal already found for each crafted file, this total leaves no room for a
    // warning about any of the songs.
    QCOMPARE(log.appLines().size(), int(crafted.size()));
}

// Needs no display, as it sets up a QCoreApplication. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTagGuard)
#include "tst_tagguard.moc"
