#include "core/tagreader.h"
#include "testdir.h"

#include <QtTest>

#include <memory>
#include <sys/stat.h>

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tpropertymap.h>

Q_DECLARE_METATYPE(TagLyrics)
Q_DECLARE_METATYPE(SongSpec)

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

private:
    std::unique_ptr<TestDir> m_dir;
};

void TestTagReader::init()
{
    m_dir = std::make_unique<TestDir>();
    QVERIFY(m_dir->isValid());
}

void TestTagReader::cleanup()
{
    m_dir.reset();
}

void TestTagReader::fixturesAreRealAudio()
{
    const SongSpec spec{"T", "A", "Al", "Rock", 2001, 3, QString()};
    const QString mp3 = m_dir->createMp3("a.mp3", spec);
    const QString flac = m_dir->createFlac("b.flac", spec);
    const QString bare = m_dir->createUntaggedMp3("c.mp3");
    QVERIFY(!mp3.isEmpty());
    QVERIFY(!flac.isEmpty());
    QVERIFY(!bare.isEmpty());

    TagLib::MPEG::File mpeg(QFile::encodeName(mp3).constData());
    QVERIFY(mpeg.isValid());
    QVERIFY(mpeg.hasID3v2Tag());
    QVERIFY(!mpeg.hasID3v1Tag());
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
    QCOMPARE(QFileInfo(bare).size(), qint64(4 * 417));
}

void TestTagReader::mp3LyricsAreAnUsltFrame()
{
    const QString mp3 = m_dir->createMp3("l.mp3", {"T", "A", "", "", 0, 0, "la la"});
    TagLib::MPEG::File mpeg(QFile::encodeName(mp3).constData());
    QVERIFY(mpeg.hasID3v2Tag());
    QCOMPARE(mpeg.ID3v2Tag()->frameListMap()["USLT"].size(), 1u);
    const TagLib::PropertyMap properties = mpeg.properties();
    QVERIFY(properties.contains("LYRICS"));
    QCOMPARE(QString::fromStdString(properties["LYRICS"].front().to8Bit(true)), QStringLiteral("la la"));
}

void TestTagReader::readsTags_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<SongSpec>("spec");

    const SongSpec full{"Title", "Artist", "Album", "Pop", 1999, 7, QString()};
    const SongSpec chinese{QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"),
                           QStringLiteral("流行"), 2003, 3, QString()};
    const SongSpec punctuation{"Say \"Hi\", (live) 100% it's", "O'Brien, \"The\" Band", "a%b_c", "", 2020, 1,
                               QString()};
    const SongSpec noNumbers{"Only Title", "Someone", "", "", 0, 0, QString()};
    // A cover picture is most of a real song's tag: the fields around it
    // still read as written.
    SongSpec withCover = chinese;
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
    QVERIFY2(QFileInfo(path).size() > spec.cover.size(), "the cover was not stored");

    const std::optional<SongTags> tags = readTags(path);
    QVERIFY(tags.has_value());
    QCOMPARE(tags->title, spec.title);
    QCOMPARE(tags->artist, spec.artist);
    QCOMPARE(tags->album, spec.album);
    QCOMPARE(tags->genre, spec.genre);
    QCOMPARE(tags->year, quint32(spec.year));
    QCOMPARE(tags->track, quint32(spec.track));
}

void TestTagReader::unreadableFilesGiveNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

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
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
}

void TestTagReader::mpegWithoutTagReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("untagged mp3") << silentMp3Frames();
    QTest::newRow("text file named .mp3") << QByteArray("just some text, not audio\n");
    QTest::newRow("empty file named .mp3") << QByteArray();
}

void TestTagReader::mpegWithoutTagReadsEmpty()
{
    // TagLib 1.x accepts any .mp3 as MPEG and gives it an empty tag, so such a
    // file reads as a song without values; it never reads as having lyrics.
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->createFile("bare.mp3", bytes);
    const std::optional<SongTags> tags = readTags(path);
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
    QVERIFY(lyricsInTag(path) != TagLyrics::Present);
}

void TestTagReader::fifoDoesNotBlock()
{
    const QString path = m_dir->filePath("pipe.mp3");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const quint64 before = tagFilesOpened();
    QVERIFY(!readTags(path).has_value());
    QCOMPARE(lyricsInTag(path), TagLyrics::Unreadable);
    QCOMPARE(tagFilesOpened(), before);

    QVERIFY(!readTags(m_dir->filePath("missing.mp3")).has_value());
    QVERIFY(!readTags(m_dir->createDir("folder.mp3")).has_value());
}

void TestTagReader::countsOpenedFiles()
{
    const QString song = m_dir->createMp3("a.mp3", {"T", "A", "", "", 0, 0, QString()});
    const QString text = m_dir->createFile("b.mp3", "text");
    const quint64 before = tagFilesOpened();
    readTags(song);
    readTags(text);
    lyricsInTag(song);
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
    QTest::newRow("untagged mp3") << "bare" << QString() << TagLyrics::Absent;
    QTest::newRow("text named .flac") << "text" << QString() << TagLyrics::Unreadable;
}

void TestTagReader::lyricPresence()
{
    QFETCH(QString, kind);
    QFETCH(QString, lyrics);
    QFETCH(TagLyrics, expected);

    const SongSpec spec{"T", "A", "Al", "", 0, 0, lyrics};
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
    if (expected == TagLyrics::Present && TAGLIB_MAJOR_VERSION < 2)
        QVERIFY(!ref.tag()->properties().contains("LYRICS"));
}

QTEST_GUILESS_MAIN(TestTagReader)
#include "tst_tagreader.moc"
