/*
 * Checks readTags, lyricsInTag and readSong against audio files that the tests write into a
 * TestDir, with fixed expected values in some tests and TagLib's own answer as the reference in
 * others. A slot whose name ends in _data fills a table, and the slot of the same name without
 * that ending then runs once per row and fetches the columns. init and cleanup run around each of
 * those rows, so no row sees the files of another. The counters tagFilesOpened and tagBytesRead
 * carry on from test to test, which is why a test notes the value before the call and compares the
 * difference. Tests of readSong also open a folder descriptor first, hand it over with a name
 * relative to it and close it themselves.
 */
#include "base/safeopen.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "song.h"
#include "testdir.h"

#include <QtTest>

#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tfilestream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

// Needed for these types to serve as test table columns through addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(TagLyrics)
Q_DECLARE_METATYPE(SongSpec)
Q_DECLARE_METATYPE(SampleFormat)

namespace {

// What lyricsInTag means by definition: the file's own property map, read
// by TagLib the plain way.
TagLyrics lyricsByPropertyMap(const QString &path)
{
    // The false skips the audio properties, which have no part in this answer.
    TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    // A null ref means that TagLib found no file type for the path or could not open the file as
    // that type.
    if (ref.isNull())
        return TagLyrics::Unreadable;
    if (!ref.tag())
        return TagLyrics::NoTag;
    // Asks the file and not ref.tag(), because the combined tag of TagLib 1.x leaves this key out.
    // PropertyMap ignores the case of keys, so a field written as "lyrics" counts too.
    return ref.file()->properties().contains("LYRICS") ? TagLyrics::Present : TagLyrics::Absent;
}

// The open and close events of the files in one folder, as inotify reports them.
class FolderWatch
{
public:
    // IN_NONBLOCK is what lets take() stop at an empty queue; with a blocking descriptor its last
    // read would wait for an event that never comes.
    explicit FolderWatch(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Events are queued from here on, so whatever a test does to the folder before it builds
        // the watch stays out of the counts.
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                              IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_ATTRIB);
    }
    // Closing the inotify descriptor also drops the watch that belongs to it.
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }

    // Tallies for one file name. A plain read shows up as opens 1 and closedReadOnly 1, with the
    // other two at 0.
    struct Counts
    {
        int opens = 0;
        int closedAfterWriting = 0; // also an open for writing that wrote nothing
        int closedReadOnly = 0;
        // Writes and metadata changes together, so a changed permission or a reset timestamp
        // counts as well as changed content.
        int changes = 0;
    };
    // The events so far for `name`.
    Counts take(const QByteArray &name)
    {
        // Starts from zero on each call. Reading takes the events off the queue, those for other
        // names included, so a second call sees just what happened after the first.
        Counts counts;
        // The kernel fills this with inotify_event records that are read in place through a cast,
        // so the buffer needs the alignment of that struct.
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the read fail with EAGAIN and return -1, which is the normal
            // way out of the loop.
            if (got <= 0)
                break;
            // One read can return several records packed one after the other.
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Events about the watched folder itself carry no name and have len 0, so opening
                // the folder is not mistaken for opening a song. The name is padded with NUL
                // bytes; comparing it as a C string stops at the first.
                if (event->len > 0 && name == event->name) {
                    counts.opens += (event->mask & IN_OPEN) ? 1 : 0;
                    counts.closedAfterWriting += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
                    counts.closedReadOnly += (event->mask & IN_CLOSE_NOWRITE) ? 1 : 0;
                    counts.changes += (event->mask & (IN_MODIFY | IN_ATTRIB)) ? 1 : 0;
                }
                // Records differ in size: len counts the name with its padding, so the next record
                // starts that far behind the fixed header.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    }

private:
    // Owned by this object; -1 when inotify could not be started, which isValid() reports.
    int m_fd;
};

} // namespace

// Qt Test finds the tests through the meta-object, so a new one must be declared under private
// slots to run, and its table function must carry the same name plus _data.
class TestTagReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixturesAreRealAudio();
    void mp3LyricsAreAnUsltFrame();

    void readsTags_data();
    void readsTags();
    void unreadableFilesGiveNothing_data();
    void unreadableFilesGiveNothing();
    void mpegWithoutTagReadsEmpty_data();
    void mpegWithoutTagReadsEmpty();
    void fifoDoesNotBlock();
    void countsOpenedFiles();

    void lyricPresence_data();
    void lyricPresence();

    void readsEveryFormat_data();
    void readsEveryFormat();
    void lyricsMatchThePropertyMap_data();
    void lyricsMatchThePropertyMap();
    void opensOnceReadOnly_data();
    void opensOnceReadOnly();
    void readsEachByteOnce_data();
    void readsEachByteOnce();
    void readSongStaysInsideItsFolder_data();
    void readSongStaysInsideItsFolder();
    void brokenFilesReadAsTagLibReadsThem_data();
    void brokenFilesReadAsTagLibReadsThem();

private:
    // Holds the folder of the current row; null before init and after cleanup.
    std::unique_ptr<TestDir> m_dir;
};

void TestTagReader::init()
{
    // A new folder per row lets rows reuse names such as a.mp3 without meeting an older file.
    m_dir = std::make_unique<TestDir>();
    QVERIFY(m_dir->isValid());
}

void TestTagReader::cleanup()
{
    // Runs after a failed row too: a failing QVERIFY merely returns from the test function.
    m_dir.reset();
}

// Looks at the fixtures through TagLib alone, without the reader. A failure here points to the
// helpers that write the files, and makes the results of the other tests doubtful.
void TestTagReader::fixturesAreRealAudio()
{
    const SongSpec spec = Song().title("T").artist("A").album("Al").genre("Rock").year(2001).track(3);
    const QString mp3 = m_dir->createMp3("a.mp3", spec);
    const QString flac = m_dir->createFlac("b.flac", spec);
    const QString bare = m_dir->createUntaggedMp3("c.mp3");
    QVERIFY(!mp3.isEmpty());
    QVERIFY(!flac.isEmpty());
    QVERIFY(!bare.isEmpty());

    TagLib::MPEG::File mpeg(QFile::encodeName(mp3).constData());
    QVERIFY(mpeg.isValid());
    // With an ID3v2 tag and no ID3v1 tag, the values that other tests read from such a file can
    // come from one place only.
    QVERIFY(mpeg.hasID3v2Tag());
    QVERIFY(!mpeg.hasID3v1Tag());
    // audioProperties() returns a pointer, so it is tested before the sample rate is taken from
    // it.
    QVERIFY(mpeg.audioProperties());
    QCOMPARE(mpeg.audioProperties()->sampleRate(), 44100);

    TagLib::FLAC::File flacFile(QFile::encodeName(flac).constData());
    QVERIFY(flacFile.isValid());
    QVERIFY(flacFile.hasXiphComment());
    QCOMPARE(flacFile.audioProperties()->sampleRate(), 44100);
    QCOMPARE(flacFile.audioProperties()->channels(), 2);

    TagLib::MPEG::File untagged(QFile::encodeName(bare).constData());
    QVERIFY(untagged.isValid());
    QVERIFY(!untagged.hasID3v2Tag());
    QVERIFY(!untagged.hasID3v1Tag());
    // Four frames of 417 bytes make 1668, so the file has no room for a tag of any kind.
    QCOMPARE(QFileInfo(bare).size(), qint64(4 * 417));
}

// Pins down where createMp3 puts the lyrics: in exactly one USLT frame, which TagLib lists as
// LYRICS.
void TestTagReader::mp3LyricsAreAnUsltFrame()
{
    const QString mp3 = m_dir->createMp3("l.mp3", Song().title("T").artist("A").lyrics("la la"));
    TagLib::MPEG::File mpeg(QFile::encodeName(mp3).constData());
    QVERIFY(mpeg.hasID3v2Tag());
    QCOMPARE(mpeg.ID3v2Tag()->frameListMap()["USLT"].size(), 1u);
    const TagLib::PropertyMap properties = mpeg.properties();
    QVERIFY(properties.contains("LYRICS"));
    // to8Bit(true) yields UTF-8, the encoding that fromStdString expects; without the true it
    // would be Latin-1.
    QCOMPARE(QString::fromStdString(properties["LYRICS"].front().to8Bit(true)), QStringLiteral("la la"));
}

void TestTagReader::readsTags_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<SongSpec>("spec");

    const SongSpec full = Song().title("Title").artist("Artist").album("Album").genre("Pop").year(1999).track(7);
    const SongSpec chinese = Song().title("晴天").artist("周杰伦").album("叶惠美").genre("流行").year(2003).track(3);
    // Quotes, commas, an apostrophe, a percent sign and an underscore must come back unchanged,
    // neither escaped nor cut.
    const SongSpec punctuation =
        Song().title("Say \"Hi\", (live) 100% it's").artist("O'Brien, \"The\" Band").album("a%b_c").year(2020).track(1);
    // Leaves album, genre, year and track at the defaults of the spec, and the reader has to
    // report those same values.
    const SongSpec noNumbers = Song().title("Only Title").artist("Someone");
    // A cover picture is most of a real song's tag: the fields around it
    // still read as written.
    SongSpec withCover = chinese;
    // Changed on a copy, so the rows that use chinese itself stay without a cover.
    withCover.cover = fakeJpeg(40000);

    QTest::newRow("mp3 all fields") << "mp3" << full;
    QTest::newRow("flac all fields") << "flac" << full;
    QTest::newRow("m4a all fields") << "m4a" << full;
    QTest::newRow("ogg all fields") << "ogg" << full;
    QTest::newRow("mp3 chinese texts") << "mp3" << chinese;
    QTest::newRow("flac chinese texts") << "flac" << chinese;
    QTest::newRow("mp3 quotes and punctuation") << "mp3" << punctuation;
    QTest::newRow("flac quotes and punctuation") << "flac" << punctuation;
    QTest::newRow("mp3 no year, no track") << "mp3" << noNumbers;
    QTest::newRow("flac no year, no track") << "flac" << noNumbers;
    QTest::newRow("mp3 beside an APIC cover") << "mp3" << withCover;
    QTest::newRow("flac beside a picture block") << "flac" << withCover;
    QTest::newRow("m4a beside a covr atom") << "m4a" << withCover;
    QTest::newRow("ogg beside a picture comment") << "ogg" << withCover;
}

void TestTagReader::readsTags()
{
    QFETCH(QString, suffix);
    QFETCH(SongSpec, spec);
    // The non-ASCII file name makes the path go through the file name encoding as well, whatever
    // the tag texts are.
    const QString name = QStringLiteral("歌.") + suffix;
    QString path;
    if (suffix == QLatin1String("mp3"))
        path = m_dir->createMp3(name, spec);
    else if (suffix == QLatin1String("flac"))
        path = m_dir->createFlac(name, spec);
    else if (suffix == QLatin1String("m4a"))
        path = m_dir->createM4a(name, spec);
    else
        path = m_dir->createOgg(name, spec);
    QVERIFY(!path.isEmpty());
    // Without this the cover rows could pass on files that have no cover. For specs with an empty
    // cover it just asks for a file that is not empty.
    QVERIFY2(QFileInfo(path).size() > spec.cover.size(), "the cover was not stored");

    const std::optional<SongTags> tags = readTags(path);
    // Guards the dereferences below: reading through an empty optional is undefined behaviour.
    QVERIFY(tags.has_value());
    QCOMPARE(tags->title, spec.title);
    QCOMPARE(tags->artist, spec.artist);
    QCOMPARE(tags->album, spec.album);
    QCOMPARE(tags->genre, spec.genre);
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(tags->year, quint32(spec.year));
    QCOMPARE(tags->track, quint32(spec.track));
}

void TestTagReader::unreadableFilesGiveNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // The extension promises FLAC but the content is text, so a reader that went by the name alone
    // would get this row wrong.
    QTest::newRow("text file named .flac") << "notes.flac" << QByteArray("plain text\n");
    QTest::newRow("picture") << "cover.jpg" << QByteArray("\xFF\xD8\xFF\xE0 not really");
    QTest::newRow("text file") << "notes.txt" << QByteArray("hello");
    QTest::newRow("no extension") << "README" << QByteArray("hello");
}

void TestTagReader::unreadableFilesGiveNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());
    QVERIFY(!readTags(path).has_value());
    // The answer has to be Unreadable and not Absent: Absent would claim that the tag was looked
    // at and held no lyrics.
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
}

void TestTagReader::mpegWithoutTagReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("untagged mp3") << silentMp3Frames();
    QTest::newRow("text file named .mp3") << QByteArray("just some text, not audio\n");
    // A file of zero bytes is the extreme case, since there is nothing at all to recognise.
    QTest::newRow("empty file named .mp3") << QByteArray();
}

void TestTagReader::mpegWithoutTagReadsEmpty()
{
    // TagLib 1.x accepts any .mp3 as MPEG and gives it an empty tag, so such a
    // file reads as a song without values; it never reads as having lyrics.
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile("bare.mp3", bytes);
    const std::optional<SongTags> tags = readTags(path);
    // From TagLib 2 on both outcomes are accepted: no tags, or tags whose values are all empty.
    if (TAGLIB_MAJOR_VERSION < 2)
        QVERIFY(tags.has_value());
    if (tags) {
        QVERIFY(tags->title.isEmpty());
        QVERIFY(tags->artist.isEmpty());
        QVERIFY(tags->album.isEmpty());
        QVERIFY(tags->genre.isEmpty());
        QCOMPARE(tags->year, 0u);
        QCOMPARE(tags->track, 0u);
    }
    // Rules out just the one wrong answer, as which of the others comes back may differ with the
    // TagLib version.
    QVERIFY(lyricsInTag(path) != TagLyrics::Present);
}

// Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader that
// opened the path in the plain way would hang this test instead of failing it.
void TestTagReader::fifoDoesNotBlock()
{
    const QString path = m_dir->filePath("pipe.mp3");
    // Mode 0600 lets the owner read and write the pipe, so a refusal is not down to permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const quint64 before = tagFilesOpened();
    QVERIFY(!readTags(path).has_value());
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
    // Neither call may count the pipe as an opened tag file.
    QCOMPARE(tagFilesOpened(), before);

    // A missing file and a folder with a song's name also give nothing. They come after the
    // counter check, so the test makes no statement on whether they are counted.
    QVERIFY(!readTags(m_dir->filePath("missing.mp3")).has_value());
    QVERIFY(!readTags(m_dir->createDir("folder.mp3")).has_value());
}

// Fixes what the counter means: it goes up per open, not per song or per distinct file.
void TestTagReader::countsOpenedFiles()
{
    const QString song = m_dir->createMp3("a.mp3", Song().title("T").artist("A"));
    const QString text = m_dir->createFile("b.mp3", "text");
    const quint64 before = tagFilesOpened();
    readTags(song);
    readTags(text);
    lyricsInTag(song);
    // The three are the song for its tags, the text file even though it holds no audio, and the
    // song again for its lyrics.
    QCOMPARE(tagFilesOpened(), before + 3);
}

void TestTagReader::lyricPresence_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<TagLyrics>("expected");

    QTest::newRow("mp3 with USLT lyrics") << "mp3" << "first line\nsecond line" << TagLyrics::Present;
    QTest::newRow("flac with LYRICS comment") << "flac" << QStringLiteral("歌词") << TagLyrics::Present;
    QTest::newRow("mp3 without lyrics") << "mp3" << QString() << TagLyrics::Absent;
    QTest::newRow("flac without lyrics") << "flac" << QString() << TagLyrics::Absent;
    // Absent and not NoTag, because TagLib gives an MPEG file an empty tag object even when the
    // file stores none.
    QTest::newRow("untagged mp3") << "bare" << QString() << TagLyrics::Absent;
    QTest::newRow("text named .flac") << "text" << QString() << TagLyrics::Unreadable;
}

void TestTagReader::lyricPresence()
{
    // The kind picks the helper that writes the file; "text" has no branch of its own and ends in
    // the last else, which writes words under a .flac name.
    QFETCH(QString, kind);
    QFETCH(QString, lyrics);
    QFETCH(TagLyrics, expected);

    const SongSpec spec = Song().title("T").artist("A").album("Al").lyrics(lyrics);
    QString path;
    if (kind == "mp3")
        path = m_dir->createMp3("s.mp3", spec);
    else if (kind == "flac")
        path = m_dir->createFlac("s.flac", spec);
    else if (kind == "bare")
        path = m_dir->createUntaggedMp3("s.mp3");
    else
        path = m_dir->createFile("s.flac", "words, not audio");
    QVERIFY(!path.isEmpty());

    QCOMPARE(lyricsInTag(path), expected);

    // The reason for asking the file: TagLib 1.x's union tag hides the key.
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    // Limited to the rows with lyrics, where a tag is known to exist; for the text row ref.tag()
    // would have nothing to return. If this fails, the reason given above no longer holds.
    if (expected == TagLyrics::Present && TAGLIB_MAJOR_VERSION < 2)
        QVERIFY(!ref.tag()->properties().contains("LYRICS"));
}

// Every format the reader takes, tagged by TagLib, through readSong: the six
// values, and the lyrics as the file's property map has them.
void TestTagReader::readsEveryFormat_data()
{
    QTest::addColumn<SampleFormat>("format");
    QTest::addColumn<SongSpec>("spec");
    QTest::addColumn<int>("pictureSize");

    const SongSpec plain = Song().title("晴天").artist("Artist").album("Album").genre("Pop").year(2003).track(3);
    const SongSpec lyrics =
        Song().title("Title").artist("周杰伦").album("Album").genre("Rock").year(1999).track(12).lyrics("歌词\nline");
    for (const SampleFormat format : allSampleFormats()) {
        // Rows are named after the file suffix, which says nothing of the ID3 version, so the v2.3
        // format gets a mark of its own, as in "mp3 v2.3 plain".
        const QByteArray name = QByteArray(sampleSuffix(format)) + (format == SampleFormat::Mp3v23 ? " v2.3" : "");
        QTest::newRow((name + " plain").constData()) << format << plain << 0;
        QTest::newRow((name + " lyrics and a cover").constData()) << format << lyrics << 50000;
    }
}

void TestTagReader::readsEveryFormat()
{
    QFETCH(SampleFormat, format);
    QFETCH(SongSpec, spec);
    QFETCH(int, pictureSize);
    const QString name = QStringLiteral("song.") + sampleSuffix(format);
    QVERIFY(writeSample(m_dir->filePath(name), format, spec, pictureSize));
    const TagLyrics expected = lyricsByPropertyMap(m_dir->filePath(name));
    // Checks the sample before the reader: if the lyrics had not been stored, reference and reader
    // would agree on Absent and the test would pass without showing anything.
    QCOMPARE(expected, spec.lyrics.isEmpty() ? TagLyrics::Absent : TagLyrics::Present);

    // readSong looks names up from this descriptor, so it has to stay open until both reads are
    // done.
    const int folder = openFolderFd(QFile::encodeName(m_dir->path()));
    QVERIFY(folder >= 0);
    const SongRead song = readSong(folder, QFile::encodeName(name), true);
    // Leaves out the third argument, which asks for lyrics. The tags must still arrive, and the
    // lyrics field must stay at Unreadable even for files that have lyrics.
    const SongRead tagsOnly = readSong(folder, QFile::encodeName(name));
    ::close(folder);
    QVERIFY(song.tags.has_value());
    QCOMPARE(song.tags->title, spec.title);
    QCOMPARE(song.tags->artist, spec.artist);
    QCOMPARE(song.tags->album, spec.album);
    QCOMPARE(song.tags->genre, spec.genre);
    QCOMPARE(song.tags->year, quint32(spec.year));
    QCOMPARE(song.tags->track, quint32(spec.track));
    QCOMPARE(song.lyrics, expected);
    QVERIFY(!song.outside && !song.notRegular);
    QVERIFY(tagsOnly.tags.has_value());
    QCOMPARE(tagsOnly.tags->title, spec.title);
    QCOMPARE(tagsOnly.lyrics, TagLyrics::Unreadable); // not asked
}

// Where lyrics may hide and where a look for the frame alone would be
// wrong: the answer must be the property map's.
void TestTagReader::lyricsMatchThePropertyMap_data()
{
    // There is no column for the expected answer: the test works it out from the edited file, so
    // the table holds with whatever the installed TagLib makes of a case.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edit");

    QTest::newRow("mp3 USLT with a description") << "a.mp3" << "uslt-described";
    QTest::newRow("mp3 USLT described as lyrics") << "a.mp3" << "uslt-lyrics";
    QTest::newRow("mp3 TXXX LYRICS") << "a.mp3" << "txxx-lyrics";
    QTest::newRow("mp3 TXXX UNSYNCEDLYRICS") << "a.mp3" << "txxx-unsynced";
    QTest::newRow("mp3 TXXX other") << "a.mp3" << "txxx-other";
    QTest::newRow("mp3 lyrics only in an otherwise empty ID3v2, ID3v1 titled") << "a.mp3" << "uslt-alone-id3v1";
    QTest::newRow("mp3 lyrics in an APE tag") << "a.mp3" << "ape-lyrics";
    QTest::newRow("mp3 APE lyrics behind a titled ID3v2") << "a.mp3" << "ape-lyrics-behind-id3v2";
    QTest::newRow("flac UNSYNCEDLYRICS field") << "a.flac" << "xiph-unsynced";
    QTest::newRow("flac LYRICS field") << "a.flac" << "xiph-lyrics";
    QTest::newRow("flac lyrics in an ID3v2 tag before the stream") << "a.flac" << "flac-id3v2-lyrics";
    QTest::newRow("m4a free-form LYRICS") << "a.m4a" << "mp4-freeform";
    QTest::newRow("m4a lyrics item") << "a.m4a" << "mp4-lyr";
    QTest::newRow("m4a without lyrics") << "a.m4a" << "mp4-none";
}

void TestTagReader::lyricsMatchThePropertyMap()
{
    QFETCH(QString, name);
    QFETCH(QString, edit);
    const SongSpec titled = Song().title("T").artist("A").album("Al");
    QString path;
    // These two edits start from a bare file, because the ID3v2 title that createMp3 writes would
    // spoil the case. "ape-lyrics-behind-id3v2" needs that title and so starts from the tagged
    // file.
    if (name.endsWith(".mp3"))
        path = edit == "uslt-alone-id3v1" || edit == "ape-lyrics" ? m_dir->createUntaggedMp3(name)
                                                                  : m_dir->createMp3(name, titled);
    else if (name.endsWith(".flac"))
        path = m_dir->createFlac(name, titled);
    else
        path = m_dir->createM4a(name, titled);
    QVERIFY(!path.isEmpty());
    const QByteArray encoded = QFile::encodeName(path);
    // Builds a USLT frame on the heap. addFrame hands it to the tag, which deletes it later, so
    // the test must not.
    const auto lyricsFrame = [](const char *description) {
        auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        frame->setDescription(description);
        frame->setText("words");
        return frame;
    };
    // The same for a TXXX frame, where the description serves as the field's name; ownership
    // passes to the tag here too.
    const auto userText = [](const char *description) {
        auto *frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(description);
        frame->setText("words");
        return frame;
    };
    if (name.endsWith(".mp3")) {
        TagLib::MPEG::File file(encoded.constData());
        // The mask names the tag types that save() writes. An edit that fills another type must
        // add its bit, or its change never reaches the file.
        int tags = TagLib::MPEG::File::ID3v2;
        if (edit == "uslt-described")
            file.ID3v2Tag(true)->addFrame(lyricsFrame("verse"));
        else if (edit == "uslt-lyrics")
            file.ID3v2Tag(true)->addFrame(lyricsFrame("Lyrics"));
        else if (edit == "txxx-lyrics")
            file.ID3v2Tag(true)->addFrame(userText("lyrics"));
        else if (edit == "txxx-unsynced")
            file.ID3v2Tag(true)->addFrame(userText("UNSYNCEDLYRICS"));
        else if (edit == "txxx-other")
            file.ID3v2Tag(true)->addFrame(userText("MOOD"));
        else if (edit == "uslt-alone-id3v1") {
            // Splits the song over two tags: the lyrics are in ID3v2 and the title is in ID3v1, so
            // a reader that settled for the tag with the title would miss the lyrics.
            file.ID3v2Tag(true)->addFrame(lyricsFrame(""));
            file.ID3v1Tag(true)->setTitle("Old title");
            tags |= TagLib::MPEG::File::ID3v1;
        } else if (edit == "ape-lyrics" || edit == "ape-lyrics-behind-id3v2") {
            file.APETag(true)->addValue("LYRICS", "words");
            file.APETag(true)->setTitle("Ape title");
            tags |= TagLib::MPEG::File::APE;
        }
        // StripNone keeps tag types that the mask leaves out; the default would remove them from
        // the file.
        QVERIFY(file.save(tags, TagLib::File::StripNone));
    } else if (name.endsWith(".flac")) {
        TagLib::FLAC::File file(encoded.constData());
        if (edit == "xiph-unsynced")
            file.xiphComment(true)->addField("UNSYNCEDLYRICS", "words");
        else if (edit == "xiph-lyrics")
            file.xiphComment(true)->addField("LYRICS", "words");
        // Must come before the raw copy below, which works on the bytes on disk.
        QVERIFY(file.save());
        if (edit == "flac-id3v2-lyrics") {
            // TagLib keeps an ID3v2 tag in a FLAC file only when it finds
            // one: put one before the stream by hand.
            QFile raw(path);
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QByteArray stream = raw.readAll();
            raw.close();
            // The explicit length is needed because the data begins with a NUL, at which a plain C
            // string would end. The 10 bytes are 1 for the text encoding, 3 for the language
            // "eng", 1 NUL that ends an empty description and 5 for "words".
            const QByteArray uslt = id3Frame("USLT", QByteArray("\0eng\0words", 10));
            const QByteArray tag = id3Tag(4, id3Frame("TIT2", id3Text("Id3 title")) + uslt);
            // Writes the file anew under the same name, with the ID3v2 tag ahead of the untouched
            // FLAC stream.
            QVERIFY(!m_dir->createFile(name, tag + stream).isEmpty());
        }
    } else {
        TagLib::MP4::File file(encoded.constData());
        if (edit == "mp4-freeform")
            file.tag()->setItem("----:com.apple.iTunes:LYRICS", TagLib::StringList("words"));
        else if (edit == "mp4-lyr")
            file.tag()->setItem("\251lyr", TagLib::StringList("words"));
        QVERIFY(file.save());
    }

    // Read only now, after the blocks above have closed their TagLib files, so the reference sees
    // the finished file.
    const TagLyrics expected = lyricsByPropertyMap(path);
    // An edit that ruined the file could make both sides answer Unreadable, and the comparison
    // would then pass for the wrong reason.
    QVERIFY(expected == TagLyrics::Present || expected == TagLyrics::Absent);
    // The same answer is asked for twice, by full path here and through the folder descriptor
    // below.
    QCOMPARE(lyricsInTag(path), expected);
    const int folder = openFolderFd(QFile::encodeName(m_dir->path()));
    QCOMPARE(readSong(folder, QFile::encodeName(name), true).lyrics, expected);
    ::close(folder);
}

// A read opens the song once, read-only (TagLib's default by name is
// read-write, which starts an edit session on a phone), and changes nothing.
void TestTagReader::opensOnceReadOnly_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("readSong, tags") << "readSong";
    QTest::newRow("readSong, tags and lyrics") << "readSong lyrics";
    QTest::newRow("readTags") << "readTags";
    QTest::newRow("lyricsInTag") << "lyricsInTag";
}

void TestTagReader::opensOnceReadOnly()
{
    QFETCH(QString, call);
    const QString path = m_dir->createMp3("watched.mp3", Song().title("T").artist("A").album("Al").lyrics("la la"));
    const int folder = openFolderFd(QFile::encodeName(m_dir->path()));
    QVERIFY(folder >= 0);
    // Created after the song is written and the folder is open, so the events counted for the song
    // belong to the read under test.
    FolderWatch watch(m_dir->path());
    QVERIFY(watch.isValid());
    const quint64 opened = tagFilesOpened();
    if (call == "readSong")
        QVERIFY(readSong(folder, "watched.mp3").tags.has_value());
    else if (call == "readSong lyrics")
        QCOMPARE(readSong(folder, "watched.mp3", true).lyrics, TagLyrics::Present);
    else if (call == "readTags")
        QVERIFY(readTags(path).has_value());
    else
        QCOMPARE(lyricsInTag(path), TagLyrics::Present);
    ::close(folder);
    // The reader's own count must say one open; the inotify counts below check that from outside,
    // without relying on the reader.
    QCOMPARE(tagFilesOpened(), opened + 1);
    // inotify reports names relative to the watched folder, so this is the bare file name and not
    // the path.
    const FolderWatch::Counts counts = watch.take("watched.mp3");
    QCOMPARE(counts.opens, 1);
    // Also shows that the descriptor was closed again by the time the call returned.
    QCOMPARE(counts.closedReadOnly, 1);
    // An open for writing would show here even if not a byte was written.
    QCOMPARE(counts.closedAfterWriting, 0);
    QCOMPARE(counts.changes, 0);
}

// The structure check and TagLib share what was read: no stretch of the
// file comes from the disk twice, and a long song is read only where its
// tags are.
void TestTagReader::readsEachByteOnce_data()
{
    QTest::addColumn<SampleFormat>("format");
    QTest::addColumn<int>("pictureSize");
    QTest::addColumn<int>("audioTail"); // bytes of audio after the sample
    QTest::addColumn<qint64>("atMost");  // -1: the file's size

    QTest::newRow("mp3 v2.4, 200 KB cover") << SampleFormat::Mp3v24 << 200000 << 0 << qint64(-1);
    QTest::newRow("mp3 v2.3, 200 KB cover") << SampleFormat::Mp3v23 << 200000 << 0 << qint64(-1);
    QTest::newRow("flac, 200 KB cover") << SampleFormat::Flac << 200000 << 0 << qint64(-1);
    QTest::newRow("m4a, 200 KB cover") << SampleFormat::M4a << 200000 << 0 << qint64(-1);
    QTest::newRow("ogg, 200 KB cover") << SampleFormat::OggVorbis << 200000 << 0 << qint64(-1);
    // Here the file's size would be far too generous a limit: a reader may take 16384 bytes of
    // roughly 5 MB, so it cannot run through the audio.
    QTest::newRow("mp3 with 5 MB of audio") << SampleFormat::Mp3v24 << 0 << 5000000 << qint64(16384);
}

void TestTagReader::readsEachByteOnce()
{
    QFETCH(SampleFormat, format);
    QFETCH(int, pictureSize);
    QFETCH(int, audioTail);
    QFETCH(qint64, atMost);
    const QString name = QStringLiteral("song.") + sampleSuffix(format);
    const QString path = m_dir->filePath(name);
    // The values are matched to the fields of SongSpec by position, so a change in their order
    // there would change this sample.
    QVERIFY(writeSample(path, format, {"Title", "A", "", "", 0, 0, "words"}, pictureSize));
    if (audioTail > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Whole frames only: 5000000 / 417 gives 11990 frames, or 4999830 bytes.
        QVERIFY(file.write(silentMp3Frames(audioTail / 417)) > 0);
    }
    // Taken after the append, so that the limit and the failure message use the final size.
    const qint64 size = QFileInfo(path).size();
    const int folder = openFolderFd(QFile::encodeName(m_dir->path()));
    // Noted right before the call, so the difference covers this one read with its tags and
    // lyrics.
    const quint64 before = tagBytesRead();
    const SongRead song = readSong(folder, QFile::encodeName(name), true);
    const quint64 read = tagBytesRead() - before;
    ::close(folder);
    QVERIFY(song.tags.has_value());
    QCOMPARE(song.tags->title, QStringLiteral("Title"));
    QCOMPARE(song.lyrics, TagLyrics::Present);
    // A counter that never moved would meet the upper limit below, so it has to have counted
    // something.
    QVERIFY2(read > 0, "nothing counted");
    // Compares the total, not single ranges: reading a 200000-byte cover twice would alone cost
    // 400000 bytes.
    QVERIFY2(qint64(read) <= (atMost < 0 ? size : atMost),
             qPrintable(QStringLiteral("%1 bytes read of a %2-byte file").arg(read).arg(size)));
}

void TestTagReader::readSongStaysInsideItsFolder_data()
{
    QTest::addColumn<QByteArray>("name"); // inside the folder "in"
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<bool>("notRegular");

    // At most one of the two flags is set. A missing file sets neither, which tells it apart from
    // a name that was refused for its place or its kind.
    QTest::newRow("song") << QByteArray("song.mp3") << true << false << false;
    QTest::newRow("link inside the folder") << QByteArray("inner link.mp3") << true << false << false;
    QTest::newRow("link out of the folder") << QByteArray("outer link.mp3") << false << true << false;
    QTest::newRow("dot-dot out of the folder") << QByteArray("../outside.mp3") << false << true << false;
    QTest::newRow("fifo") << QByteArray("pipe.mp3") << false << false << true;
    QTest::newRow("folder") << QByteArray("folder.mp3") << false << false << true;
    QTest::newRow("missing") << QByteArray("missing.mp3") << false << false << false;
}

void TestTagReader::readSongStaysInsideItsFolder()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, tagged);
    QFETCH(bool, outside);
    QFETCH(bool, notRegular);
    const SongSpec spec = Song().title("Inside").artist("A");
    QVERIFY(!m_dir->createMp3("in/song.mp3", spec).isEmpty());
    // Lies beside the folder "in" and bears another title, so a read that strayed to it could not
    // pass for the right song.
    QVERIFY(!m_dir->createMp3("outside.mp3", Song().title("Outside").artist("A")).isEmpty());
    // A relative target is resolved from the folder of the link, so this one leads to in/song.mp3
    // and has to be followed.
    QVERIFY(QFile::link("song.mp3", m_dir->filePath("in/inner link.mp3")));
    QVERIFY(QFile::link(m_dir->filePath("outside.mp3"), m_dir->filePath("in/outer link.mp3")));
    // As in fifoDoesNotBlock, no writer ever opens this pipe, so readSong must turn it down
    // without waiting.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("in/pipe.mp3")).constData(), 0600), 0);
    QVERIFY(!m_dir->createDir("in/folder.mp3").isEmpty());

    const int folder = openFolderFd(QFile::encodeName(m_dir->filePath("in")));
    QVERIFY(folder >= 0);
    const quint64 opened = tagFilesOpened();
    const SongRead song = readSong(folder, name, true);
    ::close(folder);
    QCOMPARE(song.tags.has_value(), tagged);
    // For the inner link this confirms that the song behind it was read.
    if (tagged)
        QCOMPARE(song.tags->title, spec.title);
    QCOMPARE(song.outside, outside);
    QCOMPARE(song.notRegular, notRegular);
    // The song was written without lyrics, so a successful read says Absent; a name that gave no
    // tags stays at Unreadable.
    QCOMPARE(song.lyrics, tagged ? TagLyrics::Absent : TagLyrics::Unreadable);
    // Names that are refused or missing must leave the counter alone.
    QCOMPARE(tagFilesOpened(), opened + (tagged ? 1 : 0));
}

// Broken files found by mutation where the reader's stream once answered
// otherwise than TagLib's own file stream.
void TestTagReader::brokenFilesReadAsTagLibReadsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // A 64-bit atom size that points past what the file system can hold.
    QTest::newRow("m4a atom far past the end")
        << "a.m4a"
        << QByteArray::fromHex("00000014667479707fffffffffffffffffffffffffff00206d6f6f76000000186d6f6f7600000001"
                               "ed6f6f760000ffffffff6f76");
}

void TestTagReader::brokenFilesReadAsTagLibReadsThem()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile(name, bytes);
    QVERIFY(!path.isEmpty());
    // The true opens the stream read-only. It is declared before the FileRef, which uses it
    // without owning it, and so is destroyed after it.
    TagLib::FileStream stream(QFile::encodeName(path).constData(), true);
    TagLib::FileRef plain(&stream, false);
    // What TagLib makes of the file is the expectation. The row states none of its own, since the
    // answer to a broken file may change with the TagLib version.
    const bool tagged = !plain.isNull() && plain.tag();
    QCOMPARE(readTags(path).has_value(), tagged);
}

// Runs the tests under a QCoreApplication, so no display is needed. The include below brings in
// the generated meta-object code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestTagReader)
#include "tst_tagreader.moc"
