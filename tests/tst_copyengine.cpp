/*
 * Runs the copy engine on real files in temporary folders and compares what it reports with what
 * is then on disk. A test usually fills a source folder, has planCopy turn a request into a list
 * of actions, lets executeCopy carry them out (or does both through copy), and checks the outcome,
 * the target's entries and the captured log lines. The count of files opened for tags is shared by
 * the whole process, so tests take it just before the step they measure and look at the
 * difference. Songs without any lyrics are the central case: they are held back unless the request
 * ignores lyrics.
 */
#include "copytesting.h"
#include "copy/copyengine.h"
#include "base/filenames.h"
#include "tags/tagreader.h"
#include "hostilefiles.h"
#include "logcapture.h"
#include "slowreads.h"
#include "song.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace copytesting;

namespace {

// The plain song most tests start from: tagged, but without lyrics. It is const, so
// titled.lyrics(...) yields another Song and this one stays without lyrics for the next test.
const Song titled = Song().title(QStringLiteral("Title")).artist(QStringLiteral("Artist"));

// Every entry name as raw bytes, sorted: shows names that are not UTF-8 exactly.
QList<QByteArray> byteEntries(const QByteArray &folder)
{
    // Read with opendir and readdir because QDir would hand the names over as QString, and bytes
    // that are not UTF-8 would not survive that. A folder that cannot be opened gives an empty
    // list, the same as an empty folder.
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    // readdir promises no order, so without the sort a comparison with a fixed list would depend
    // on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// A file's content, found by the exact bytes of its path.
QByteArray contentsAt(const QByteArray &path)
{
    // The file is opened by descriptor because QFile takes its path as a QString. A file that
    // cannot be opened and an empty one both give an empty array, so a caller comparing two files
    // must also check that one of them has content.
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

// Takes away, on this thread, root's power to read any file, so that a
// file without read permission is unreadable also when the tests run as root.
class NoReadOverride
{
public:
    // Saves the thread's capability sets, then sets them again with two bits removed. When either
    // call fails m_ok is false, the destructor leaves everything alone, and the caller is expected
    // to skip its test.
    NoReadOverride()
    {
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        // Version 3 of the capability interface passes 64 bits as two 32-bit halves, hence two
        // structs.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is 2 | 4 = 6 and both
        // bits lie in the first half. Either of them alone would still let root read the file.
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // Only the effective set is reduced. The permitted set keeps both bits, and that is what
        // allows the destructor to raise them again.
        reduced[0].effective &= ~mask;
        m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Gives the saved sets back at the end of the scope, also when a failed QVERIFY or QCOMPARE
    // returns early from the test.
    ~NoReadOverride()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the capabilities as soon as it went out of scope, while the first
    // object is still meant to hold them down.
    NoReadOverride(const NoReadOverride &) = delete;
    NoReadOverride &operator=(const NoReadOverride &) = delete;
    // Must be asked before relying on the object: when false, root may still read everything.
    bool ok() const { return m_ok; }

private:
    // Pid 0 means the calling thread. Work done on other threads keeps its own capabilities.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

// The source files decision() can build. They differ in what a tag reader finds in them: lyrics, a
// tag without lyrics, no tag written, or no audio at all.
enum SongKind { Mp3Lyrics, FlacLyrics, Mp3NoLyrics, FlacNoLyrics, UntaggedMp3, TextFile };

} // namespace

// Lets SongKind be a column type for QTest::addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SongKind)
Q_DECLARE_METATYPE(CopyPlan::Item::Action)
Q_DECLARE_METATYPE(SongResult)
Q_DECLARE_METATYPE(WriteMethod)

class TestCopyEngine : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once, before the first test.
    void initTestCase();

    // QtTest pairs slots by name: the one ending in _data fills a table, and the slot without that
    // ending then runs once for each row.
    void lyricPath_data();
    void lyricPath();

    void decision_data();
    void decision();
    void knownLyricsSpareTheTagRead();
    void heldBackSongsGoWithoutLyricsOnRequest();
    void destinationHoldsOnlyTheLyricFile();
    void planCountsWhatIsCopied();
    void copySize_data();
    void copySize();
    void guards_data();
    void guards();
    void missingTargetIsNeverCreated();
    void outcomeKeepsInputOrderAndNames();
    void unsafeNamesTouchNothing_data();
    void unsafeNamesTouchNothing();
    void failedCopiesAreReported_data();
    void failedCopiesAreReported();
    void progressAndCancel();


    void leftoverTemporaries();
    void unreadableLyricFileIsReported();
    void namesThatAreNotUtf8TravelExactly();
    void slowLyricCheckDoesNotHoldCancel();

private:
    QTemporaryDir m_home; // the user's data folder (journals) for this run
};

void TestCopyEngine::initTestCase()
{
    // When this fails QtTest runs none of the tests, so no copy starts without the temporary data
    // folder in place.
    QVERIFY(useDataHome(m_home));
}

// The rows pin down which dot starts a suffix: the last one in the file name, unless it is the
// name's first character. Dots in folder names do not count: cutting "/music/old.mp3s/song" at its
// last dot would give "/music/old.lrc" instead of "/music/old.mp3s/song.lrc".
void TestCopyEngine::lyricPath_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("lyric");
    QTest::newRow("mp3") << "/m/song.mp3" << "/m/song.lrc";
    QTest::newRow("upper-case suffix") << "/m/song.MP3" << "/m/song.lrc";
    QTest::newRow("any suffix") << "/m/track.m4a" << "/m/track.lrc";
    QTest::newRow("only the last suffix") << "/m/song.flac.mp3" << "/m/song.flac.lrc";
    QTest::newRow("dotted folder kept") << "/music/old.mp3s/song.flac" << "/music/old.mp3s/song.lrc";
    QTest::newRow("dotted folder, no suffix") << "/music/old.mp3s/song" << "/music/old.mp3s/song.lrc";
    QTest::newRow("no suffix") << "/m/song" << "/m/song.lrc";
    QTest::newRow("leading dot only") << "/m/.hidden" << "/m/.hidden.lrc";
    QTest::newRow("hidden with suffix") << "/m/.hidden.mp3" << "/m/.hidden.lrc";
    QTest::newRow("bare name") << "song.ape" << "song.lrc";
    QTest::newRow("relative name") << "Artist/Album.x/song" << "Artist/Album.x/song.lrc";
    QTest::newRow("chinese") << "/音乐/晴天.flac" << "/音乐/晴天.lrc";
}

void TestCopyEngine::lyricPath()
{
    QFETCH(QString, audio);
    QFETCH(QString, lyric);
    QCOMPARE(lyricPathFor(audio), lyric);
}

// Builds every combination of two switches and six kinds of file, 2 * 2 * 6 = 24 rows, and works
// out the expected result for each.
void TestCopyEngine::decision_data()
{
    QTest::addColumn<bool>("ignoreLyric");
    QTest::addColumn<bool>("sideCar");
    QTest::addColumn<SongKind>("kind");
    QTest::addColumn<bool>("audioCopied");
    QTest::addColumn<bool>("heldBack");

    struct Kind
    {
        SongKind kind;
        const char *label;
        // Looked at only when lyrics are required and no lyric file lies beside the song. In the
        // other cases the song is copied whatever its tags hold.
        bool copiedWithoutLyricFile;
    };
    // TagLib gives every MPEG file a tag (it even takes text for MPEG), so an
    // untagged MP3 counts as tagged without lyrics. A text file named .flac
    // is one TagLib cannot open: copied.
    const Kind kinds[] = {
        {Mp3Lyrics, "mp3 with lyrics in ID3v2", true},
        {FlacLyrics, "flac with lyrics in the Vorbis comment", true},
        {Mp3NoLyrics, "mp3 tagged without lyrics", false},
        {FlacNoLyrics, "flac tagged without lyrics", false},
        {UntaggedMp3, "untagged mp3", false},
        {TextFile, "text file named .flac", true},
    };
    for (const bool ignoreLyric : {false, true}) {
        for (const bool sideCar : {true, false}) {
            for (const Kind &k : kinds) {
                // The whole rule in one line. An untagged MP3 with lyrics required and no side-car
                // gives false || false || false, so it is held back; with a side-car the second
                // term alone makes it go. The target starts empty, so "not copied" can only mean
                // "held back".
                const bool copied = ignoreLyric || sideCar || k.copiedWithoutLyricFile;
                QTest::addRow("%s, %s, %s", ignoreLyric ? "lyrics ignored" : "lyrics required",
                              sideCar ? "side-car" : "no side-car", k.label)
                    << ignoreLyric << sideCar << k.kind << copied << !copied;
            }
        }
    }
}

void TestCopyEngine::decision()
{
    QFETCH(bool, ignoreLyric);
    QFETCH(bool, sideCar);
    QFETCH(SongKind, kind);
    QFETCH(bool, audioCopied);
    QFETCH(bool, heldBack);

    TestDir source, target;
    const QString lyrics = QStringLiteral("[00:01.00]la la");
    QString name = QStringLiteral("song.mp3");
    switch (kind) {
    case Mp3Lyrics:
        source.createMp3(name, titled.lyrics(lyrics));
        break;
    case Mp3NoLyrics:
        source.createMp3(name, titled);
        break;
    case FlacLyrics:
        name = QStringLiteral("song.flac");
        source.createFlac(name, titled.lyrics(lyrics));
        break;
    case FlacNoLyrics:
        name = QStringLiteral("song.flac");
        source.createFlac(name, titled);
        break;
    case UntaggedMp3:
        source.createUntaggedMp3(name);
        break;
    case TextFile:
        name = QStringLiteral("x.flac");
        source.createFile(name, "just some text, not audio\n");
        break;
    }
    // completeBaseName drops the last suffix only: "song.flac" gives "song" and so "song.lrc".
    const QString lyricName = QFileInfo(name).completeBaseName() + QStringLiteral(".lrc");
    const QByteArray lyricBytes = "[00:00.00]side-car\n";
    if (sideCar)
        source.createFile(lyricName, lyricBytes);

    const QString out = target.path();
    // Counter and log capture both start after the source files are made, so whatever making them
    // did is not charged to the copy.
    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {name}, out, ignoreLyric);

    // A lyric file beside the song is left behind when lyrics are ignored, even though it exists.
    const bool lyricCopied = sideCar && !ignoreLyric;
    // Tags are read only when the decision needs them.
    QCOMPARE(tagFilesOpened() > opened, !ignoreLyric && !sideCar);
    QStringList expectedEntries;
    if (lyricCopied)
        expectedEntries << lyricName;
    if (audioCopied)
        expectedEntries << name;
    // Compares the complete listing, so a temporary file left behind or an unwanted lyric file
    // fails the test too.
    QCOMPARE(entries(out), sorted(expectedEntries));
    if (audioCopied)
        QCOMPARE(contents(out + QLatin1Char('/') + name), contents(source.filePath(name)));
    if (lyricCopied)
        QCOMPARE(contents(out + QLatin1Char('/') + lyricName), lyricBytes);
    QCOMPARE(outcome.copied, audioCopied ? 1 : 0);
    QCOMPARE(outcome.songs.size(), 1);
    QCOMPARE(outcome.songs.first().result, heldBack ? SongResult::NoLyrics : SongResult::Copied);
    QCOMPARE(outcome.songs.first().lyric, lyricCopied ? LyricResult::Copied : LyricResult::None);
    QCOMPARE(outcome.heldForLyrics(), heldBack ? QStringList{name} : QStringList());
    // The warning names the lyric file that was looked for in the source, not the song. It is the
    // only line expected, and a copied song must log nothing.
    const QStringList expectedLog{QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                                      .arg(source.filePath(lyricName))};
    QCOMPARE(log.appLines(), heldBack ? expectedLog : QStringList());
}

// Gives both files the same tags without lyrics and then claims otherwise for one of them. The
// plan can only call "told.mp3" Audio if it believed the callback instead of opening the file.
void TestCopyEngine::knownLyricsSpareTheTagRead()
{
    TestDir source, target;
    const QString path = source.createMp3(QStringLiteral("told.mp3"), titled);
    source.createMp3(QStringLiteral("unknown.mp3"), titled);
    const QFileInfo info(path);
    // Qt gives milliseconds here, so the last six digits of this value are zero. A file system may
    // keep finer times, which is why the callback divides both sides by 1000000: 5123456789 and
    // 5123000000 both become 5123.
    const qint64 modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;

    QStringList asked;
    CopyRequest r = request(source.path(), {QStringLiteral("told.mp3"), QStringLiteral("unknown.mp3")}, target.path());
    // The scan read "told.mp3" with lyrics in its tag; it knows nothing of the other.
    r.knownLyrics = [&](const QString &name, qint64 size, qint64 modified) -> std::optional<TagLyrics> {
        asked << name;
        if (name == QLatin1String("told.mp3") && size == info.size() && modified / 1000000 == modifiedNs / 1000000)
            return TagLyrics::Present;
        // No value means "not known", and the planner then has to read the tag itself.
        return std::nullopt;
    };
    const quint64 opened = tagFilesOpened();
    const CopyPlan plan = planCopy(r);
    const quint64 readForUnknown = tagFilesOpened() - opened;

    // Each song is asked about once, in the order of the request.
    QCOMPARE(asked, (QStringList{QStringLiteral("told.mp3"), QStringLiteral("unknown.mp3")}));
    QCOMPARE(plan.items.at(0).action, CopyPlan::Item::Audio);    // as told, not as its tag says
    QCOMPARE(plan.items.at(1).action, CopyPlan::Item::NoLyrics); // read: no lyrics
    // Without this check the last comparison could pass as 0 == 2 * 0 if no tag were ever read.
    QVERIFY(readForUnknown > 0);

    // Told nothing, the same two files cost twice the reads.
    r.knownLyrics = {};
    const quint64 before = tagFilesOpened();
    const CopyPlan unaided = planCopy(r);
    QCOMPARE(unaided.items.at(0).action, CopyPlan::Item::NoLyrics);
    // Both files carry the same tags, so each costs the same number of opens. The factor 2 also
    // shows that the first plan's reading of "unknown.mp3" was not reused.
    QCOMPARE(tagFilesOpened() - before, 2 * readForUnknown);
}

// Copies in two rounds, feeding heldForLyrics() of the first straight into the second. That works
// only because the list holds the names exactly as they were requested, in request order.
void TestCopyEngine::heldBackSongsGoWithoutLyricsOnRequest()
{
    TestDir source, target;
    source.createMp3(QStringLiteral("plain 1.mp3"), titled);
    source.createMp3(QStringLiteral("plain 2.mp3"), titled);
    source.createMp3(QStringLiteral("sung.mp3"), titled);
    source.createFile(QStringLiteral("sung.lrc"), "[00:00.00]words\n");
    source.createMp3(QStringLiteral("tagged.mp3"), titled.lyrics("words"));
    const QStringList names{QStringLiteral("plain 1.mp3"), QStringLiteral("sung.mp3"), QStringLiteral("plain 2.mp3"),
                            QStringLiteral("tagged.mp3")};

    const CopyOutcome first = copy(source.path(), names, target.path());
    // "sung.mp3" goes because of its lyric file and "tagged.mp3" because of its tag.
    QCOMPARE(first.copied, 2);
    const QStringList held = first.heldForLyrics();
    QCOMPARE(held, (QStringList{QStringLiteral("plain 1.mp3"), QStringLiteral("plain 2.mp3")}));

    // The second copy of exactly those, audio only: nothing else is touched.
    const QStringList before = entries(target.path());
    const CopyOutcome second = copy(source.path(), held, target.path(), true);
    QCOMPARE(second.copied, 2);
    QVERIFY(second.heldForLyrics().isEmpty());
    // Three entries from the first round (two songs and one lyric file) plus the two held songs
    // make five. A second copy that brought anything else would show here.
    QCOMPARE(entries(target.path()), sorted(before + held));
}

// An existing lyric file in the target is never overwritten, and it does not stop the audio from
// being copied. Keeping it is reported in the outcome but is not worth a log line.
void TestCopyEngine::destinationHoldsOnlyTheLyricFile()
{
    TestDir source, target;
    source.createMp3(QStringLiteral("song.mp3"), titled);
    source.createFile(QStringLiteral("song.lrc"), "new lyrics");
    target.createFile(QStringLiteral("song.lrc"), "the user's own lyrics");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("song.mp3")}, target.path());

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.songs.first().result, SongResult::Copied);
    QCOMPARE(outcome.songs.first().lyric, LyricResult::KeptExisting);
    QVERIFY2(log.appLines().isEmpty(), qPrintable(log.appLines().join('\n')));
    QCOMPARE(contents(target.filePath(QStringLiteral("song.lrc"))), QByteArray("the user's own lyrics"));
    QCOMPARE(contents(target.filePath(QStringLiteral("song.mp3"))), contents(source.filePath(QStringLiteral("song.mp3"))));
    QCOMPARE(entries(target.path()), (QStringList{QStringLiteral("song.lrc"), QStringLiteral("song.mp3")}));
}

// Four songs lead to four different actions: audio with lyrics, audio alone, held back, and lyrics
// alone. The sums are then checked against file sizes chosen to be told apart.
void TestCopyEngine::planCountsWhatIsCopied()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), QByteArray(1000, 'a'));
    source.createFile(QStringLiteral("a.lrc"), QByteArray(100, 'l'));
    source.createFile(QStringLiteral("b.flac"), QByteArray(2000, 'b')); // unreadable by TagLib: copied
    source.createMp3(QStringLiteral("c.mp3"), titled);                  // no lyrics: not copied
    source.createFile(QStringLiteral("d.mp3"), QByteArray(4000, 'd'));
    source.createFile(QStringLiteral("d.lrc"), QByteArray(300, 'l'));
    target.createFile(QStringLiteral("d.mp3"), QByteArray(4000, 'd')); // its lyric file is missing

    const CopyPlan plan = planCopy(request(source.path(),
                                           {QStringLiteral("a.mp3"), QStringLiteral("b.flac"), QStringLiteral("c.mp3"),
                                            QStringLiteral("d.mp3")},
                                           target.path(), false));
    QCOMPARE(plan.items.size(), 4);
    QCOMPARE(plan.items.at(0).action, CopyPlan::Item::AudioLyric);
    QCOMPARE(plan.items.at(0).lyricSource, source.filePath(QStringLiteral("a.lrc")));
    QCOMPARE(plan.items.at(0).lyricDestination, target.filePath(QStringLiteral("a.lrc")));
    QCOMPARE(plan.items.at(0).bytes, 1100);
    QCOMPARE(plan.items.at(1).action, CopyPlan::Item::Audio);
    QCOMPARE(plan.items.at(1).bytes, 2000);
    QCOMPARE(plan.items.at(2).action, CopyPlan::Item::NoLyrics);
    QCOMPARE(plan.items.at(3).action, CopyPlan::Item::LyricOnly);
    QCOMPARE(plan.items.at(3).bytes, 300);
    // 1100 for a with its lyrics, 2000 for b, nothing for c and 300 for d's lyric file.
    QCOMPARE(plan.bytesNeeded, 3400);
    // Counts songs with something to copy, not files: a, b and d make 3, although four files are
    // written (a.mp3, a.lrc, b.flac, d.lrc).
    QCOMPARE(plan.filesToCopy, 3);
    QCOMPARE(plan.targetFolder, target.path());
    // Two songs add two rows to the catalogue; every file takes whole blocks.
    QCOMPARE(plan.catalogueBytes, 2 * 256 + 4 * 4096);
    struct statvfs volume;
    QCOMPARE(::statvfs(QFile::encodeName(target.path()).constData(), &volume), 0);
    const qint64 unit = qint64(volume.f_frsize);
    // The four files hold 1000, 100, 2000 and 300 bytes, and each fits in one block as long as the
    // unit is at least 2000 bytes. With 4096 the room is 16384 + 16896 = 33280.
    QCOMPARE(plan.roomNeeded, 4 * unit + plan.catalogueBytes);
    // As the selection counts them: d's files as well (it cannot know the
    // target has d), c held back.
    QCOMPARE(plan.size.songs, 3);
    // 7400 in all, against 3400 in bytesNeeded: the difference is the 4000 bytes of d.mp3, which
    // the target already has.
    QCOMPARE(plan.size.bytes, 1100 + 2000 + 4300);
    QCOMPARE(plan.size.heldForLyrics, 1);
}

// In the audio and lyric columns -1 means that there is no such file, while 0 is a file that
// exists but is empty. An empty lyric file therefore still lets a song without lyrics in its tags
// go.
void TestCopyEngine::copySize_data()
{
    QTest::addColumn<qint64>("audio");
    QTest::addColumn<qint64>("lyric");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("tag"); // -1: not known
    QTest::addColumn<qint64>("songs");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("held");

    QTest::newRow("lyric file counted") << qint64(1000) << qint64(100) << true << -1 << qint64(1) << qint64(1100) << qint64(0);
    QTest::newRow("lyric file not wanted") << qint64(1000) << qint64(100) << false << -1 << qint64(1) << qint64(1000) << qint64(0);
    QTest::newRow("tags without lyrics: held") << qint64(1000) << qint64(-1) << true << int(TagLyrics::Absent) << qint64(0) << qint64(0) << qint64(1);
    QTest::newRow("tags without lyrics, lyrics ignored") << qint64(1000) << qint64(-1) << false << int(TagLyrics::Absent) << qint64(1) << qint64(1000) << qint64(0);
    QTest::newRow("lyric file beats the tags") << qint64(1000) << qint64(0) << true << int(TagLyrics::Absent) << qint64(1) << qint64(1000) << qint64(0);
    QTest::newRow("lyrics in the tag") << qint64(1000) << qint64(-1) << true << int(TagLyrics::Present) << qint64(1) << qint64(1000) << qint64(0);
    QTest::newRow("no tag: goes") << qint64(1000) << qint64(-1) << true << int(TagLyrics::NoTag) << qint64(1) << qint64(1000) << qint64(0);
    QTest::newRow("tags not known: counted") << qint64(1000) << qint64(-1) << true << -1 << qint64(1) << qint64(1000) << qint64(0);
    // A missing audio file still counts as a song, but the -1 must not be added to the bytes.
    QTest::newRow("no audio file") << qint64(-1) << qint64(-1) << true << -1 << qint64(1) << qint64(0) << qint64(0);
}

void TestCopyEngine::copySize()
{
    QFETCH(qint64, audio);
    QFETCH(qint64, lyric);
    QFETCH(bool, required);
    QFETCH(int, tag);
    QFETCH(qint64, songs);
    QFETCH(qint64, bytes);
    QFETCH(qint64, held);
    CopySize size;
    size.bytes = 5; // adds to what is there
    // The table holds plain ints, so -1 is turned into "no value" here. This works only while no
    // TagLyrics value is negative. The first row ends at 5 + 1000 + 100 = 1105 bytes.
    size.addSong(audio, lyric, required, tag < 0 ? std::nullopt : std::optional<TagLyrics>(TagLyrics(tag)));
    QCOMPARE(size.songs, songs);
    QCOMPARE(size.bytes, 5 + bytes);
    QCOMPARE(size.heldForLyrics, held);
}

// Each row leaves out exactly one of the three things a request needs, so every guard is tested on
// its own.
void TestCopyEngine::guards_data()
{
    QTest::addColumn<bool>("noSource");
    QTest::addColumn<bool>("noNames");
    QTest::addColumn<bool>("noTarget");
    QTest::newRow("empty list") << false << true << false;
    QTest::newRow("empty source folder") << true << false << false;
    QTest::newRow("empty target folder") << false << false << true;
}

void TestCopyEngine::guards()
{
    QFETCH(bool, noSource);
    QFETCH(bool, noNames);
    QFETCH(bool, noTarget);

    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    // Two levels that do not exist, so that a folder created by mistake would show up in the
    // target's listing.
    const QString out = target.path() + QStringLiteral("/new/deeper");
    const CopyRequest r = request(noSource ? QString() : source.path(),
                                  noNames ? QStringList() : QStringList{QStringLiteral("a.mp3")},
                                  noTarget ? QString() : out, true);

    LogCapture log;
    const CopyPlan plan = planCopy(r);
    QVERIFY(plan.items.isEmpty());
    QCOMPARE(plan.filesToCopy, 0);
    int calls = 0;
    // The callback would answer "go on", so a count of zero means that it was not called, not that
    // it stopped the copy.
    const CopyOutcome outcome = executeCopy(plan, [&](int, int, const QString &) { return ++calls > 0; });
    QCOMPARE(calls, 0);
    QCOMPARE(outcome.copied, 0);
    QVERIFY(outcome.songs.isEmpty());
    // Nothing to do is not an interruption. A target folder that is named but does not exist is
    // reported as stopped, see missingTargetIsNeverCreated().
    QCOMPARE(outcome.stopped, CopyPlan::None);
    QCOMPARE(outcome.notReached, 0);
    QVERIFY(log.appLines().isEmpty());
    QVERIFY(entries(target.path()).isEmpty());
}

void TestCopyEngine::missingTargetIsNeverCreated()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    const QString out = target.path() + QStringLiteral("/one/two");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("a.mp3")}, out, true);

    QCOMPARE(outcome.copied, 0);
    QVERIFY(entries(target.path()).isEmpty());
    QCOMPARE(outcome.stopped, CopyPlan::Target);
    // The song counts as not reached rather than failed, and the log has one line for the folder
    // instead of one for each song.
    QCOMPARE(outcome.notReached, 1);
    QCOMPARE(log.appLines(), QStringList{QStringLiteral("[WARN] Folder no longer available, copy stopped \"%1\"").arg(out)});
}

// Mixes songs that are already there, held back and copied, with quotes, commas, brackets and
// Chinese characters in their names. Results must come back one for each requested name, in the
// same order.
void TestCopyEngine::outcomeKeepsInputOrderAndNames()
{
    TestDir source, target;
    const QString quoted = QStringLiteral("it's \"live\", (demo).mp3");
    const QString chinese = QStringLiteral("晴天 (周杰伦).mp3");
    const QString comma = QStringLiteral("a,b.mp3");
    const QString flac = QStringLiteral("\"quoted\".flac");
    const QString night = QStringLiteral("夜曲.mp3");
    source.createMp3(quoted, titled.lyrics("words"));
    // An exact copy placed in the target beforehand is what makes this song count as already
    // there.
    QVERIFY(QFile::copy(source.filePath(quoted), target.filePath(quoted)));
    source.createMp3(chinese, titled);
    source.createMp3(comma, titled);
    source.createFile(QStringLiteral("a,b.lrc"), "lyrics a,b");
    source.createFlac(flac, titled.lyrics("words"));
    QVERIFY(QFile::copy(source.filePath(flac), target.filePath(flac)));
    source.createMp3(night, titled);
    source.createFile(QStringLiteral("夜曲.lrc"), "lyrics 夜曲");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {quoted, chinese, comma, flac, night}, target.path());

    QCOMPARE(outcome.copied, 2);
    QStringList names, results;
    for (const SongOutcome &song : outcome.songs) {
        names << song.name;
        // As lists of strings, all results fit in one QCOMPARE, which can then say at which
        // position they differ.
        results << QString::number(int(song.result));
    }
    QCOMPARE(names, (QStringList{quoted, chinese, comma, flac, night}));
    const auto code = [](SongResult r) { return QString::number(int(r)); };
    QCOMPARE(results, (QStringList{code(SongResult::AlreadyThere), code(SongResult::NoLyrics), code(SongResult::Copied),
                                   code(SongResult::AlreadyThere), code(SongResult::Copied)}));
    // The song without lyrics accounts for one line, and decision() shows that copied songs log
    // nothing, which leaves one for each of the two songs already there.
    QCOMPARE(log.appLines().size(), 3);
    QCOMPARE(entries(target.path()),
             sorted({flac, comma, QStringLiteral("a,b.lrc"), quoted, QStringLiteral("夜曲.lrc"), night}));
    QCOMPARE(contents(target.filePath(QStringLiteral("夜曲.lrc"))), QStringLiteral("lyrics 夜曲").toUtf8());
}

void TestCopyEngine::unsafeNamesTouchNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent path") << "../escape.mp3";
    QTest::newRow("parent inside a path") << "sub/../../escape.mp3";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("empty part") << "sub//x.mp3";
    QTest::newRow("absolute") << "/tmp/escape.mp3";
    // Joined from parts because a QString made from a C string would end at the NUL.
    QTest::newRow("nul") << QString(QStringLiteral("escape.mp3") + QChar(0) + QStringLiteral("x"));
    // From here on the names carry percent escapes: %2E is a dot, %2F a slash and %00 a NUL.
    // "%2E%2E%2Fescape.mp3" looks harmless as text but decodes to "../escape.mp3", so the check
    // has to see the decoded form.
    QTest::newRow("escaped dot dot") << "%2E%2E/";
    QTest::newRow("escaped parent path") << "%2E%2E%2Fescape.mp3/";
    QTest::newRow("escaped nul") << "escape.mp3%00x/";
}

// Places real songs where the bad names would lead if they were followed: "../escape.mp3" from src
// is the file in root, "sub//x.mp3" the one in src/sub, and a name cut at its NUL becomes
// src/escape.mp3. A name that got through would thus find something to open or copy.
void TestCopyEngine::unsafeNamesTouchNothing()
{
    QFETCH(QString, name);

    TestDir root;
    root.createMp3(QStringLiteral("escape.mp3"), titled); // reading it would open a tag
    root.createMp3(QStringLiteral("src/sub/x.mp3"), titled);
    root.createMp3(QStringLiteral("src/escape.mp3"), titled);
    // The target lies one level down, so "../escape.mp3" would write into tgt, which is still
    // inside the test's folder and is checked below.
    const QString target = root.createDir(QStringLiteral("tgt/in"));

    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyPlan plan = planCopy(request(root.filePath(QStringLiteral("src")), {name}, target, false));
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(plan.items.size(), 1);
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Refuse);
    QCOMPARE(plan.items.first().refusal, SongResult::UnsafeName);
    // A refused item carries no paths, so executeCopy has nothing to open or write for it.
    QVERIFY(plan.items.first().source.isEmpty());
    QVERIFY(plan.items.first().destination.isEmpty());

    const CopyOutcome outcome = executeCopy(plan);
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.songs.first().result, SongResult::UnsafeName);
    QCOMPARE(log.appLines().size(), 1);
    QVERIFY2(log.appLines().first().startsWith(QStringLiteral("[WARN] Refusing unsafe file name \"")),
             qPrintable(log.appLines().first()));
    QCOMPARE(entries(root.path()), (QStringList{QStringLiteral("escape.mp3"), QStringLiteral("src"), QStringLiteral("tgt")}));
    QCOMPARE(entries(root.filePath(QStringLiteral("tgt"))), QStringList{QStringLiteral("in")});
    QVERIFY(entries(target).isEmpty());
}

void TestCopyEngine::failedCopiesAreReported_data()
{
    QTest::addColumn<QString>("name");
    // Holds system error numbers and the engine's own NotRegularFile alike, so the latter is cast
    // to int.
    QTest::addColumn<int>("error");
    QTest::newRow("vanished source") << "gone.mp3" << ENOENT;
    QTest::newRow("fifo") << "pipe.mp3" << int(NotRegularFile);
    QTest::newRow("folder named like a song") << "folder.mp3" << int(NotRegularFile);
}

void TestCopyEngine::failedCopiesAreReported()
{
    QFETCH(QString, name);
    QFETCH(int, error);

    TestDir source, target;
    // Opening a FIFO for reading blocks until somebody writes to it. A tag read or copy that
    // opened it in the ordinary way would hang here.
    QVERIFY(::mkfifo(QFile::encodeName(source.filePath(QStringLiteral("pipe.mp3"))).constData(), 0644) == 0);
    source.createDir(QStringLiteral("folder.mp3"));

    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyPlan plan = planCopy(request(source.path(), {name}, target.path(), false));
    // Lyrics are required and none are found, yet the song is not held back: a source that is
    // missing or not a regular file is planned as audio, and the failure is reported when the copy
    // is carried out.
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Audio);
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.songs.first().result, SongResult::Failed);
    QCOMPARE(outcome.songs.first().error, error);
    QCOMPARE(log.appLines(), QStringList{QStringLiteral("[WARN] Copy failed \"%1\" \"%2\"")
                                             .arg(target.filePath(name), QString::fromUtf8(copyErrorName(error)))});
    QVERIFY(entries(target.path()).isEmpty());
}

void TestCopyEngine::progressAndCancel()
{
    TestDir source, target;
    const QStringList names{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")};
    for (const QString &name : names)
        source.createFile(name, name.toUtf8());
    // Both plans are made up front with separate target folders, otherwise the second run would
    // find the songs of the first already there.
    const CopyPlan plan = planCopy(request(source.path(), names, target.createDir(QStringLiteral("all")), true));
    const CopyPlan cancelPlan = planCopy(request(source.path(), names, target.createDir(QStringLiteral("some")), true));

    QStringList calls;
    const auto record = [&calls](int done, int total, const QString &name) {
        calls << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(name);
        return true;
    };
    const CopyOutcome full = executeCopy(plan, record);
    // The callback runs before each song with the number already done, and once more at the end
    // with an empty name, so three songs make four calls.
    QCOMPARE(calls, (QStringList{"0/3 a.mp3", "1/3 b.mp3", "2/3 c.mp3", "3/3 "}));
    QCOMPARE(full.copied, 3);
    QVERIFY(!full.cancelled);
    QCOMPARE(full.notReached, 0);

    calls.clear();
    const CopyOutcome cancelled = executeCopy(cancelPlan, [&](int done, int total, const QString &name) {
        record(done, total, name);
        // Says stop when one song is done, which is the call just before b.mp3. So a.mp3 stays
        // copied, while b and c are not reached.
        return done != 1;
    });
    QCOMPARE(calls, (QStringList{"0/3 a.mp3", "1/3 b.mp3"}));
    QCOMPARE(cancelled.copied, 1);
    QVERIFY(cancelled.cancelled);
    QCOMPARE(cancelled.notReached, 2);
    QCOMPARE(cancelled.songs.at(1).result, SongResult::NotReached);
    QCOMPARE(entries(target.path() + QStringLiteral("/some")), QStringList{QStringLiteral("a.mp3")});
}

// Temporary files carry the pid of the process that wrote them, and a copy removes only those
// whose process is gone. Files of a running process, this one included, and names without a pid
// must stay.
void TestCopyEngine::leftoverTemporaries()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    source.createFile(QStringLiteral("Sub/b.mp3"), "audio");

    // A process that has ended: its pid is free.
    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    QVERIFY(finished.waitForStarted());
    // Read while the process object still counts as running, since QProcess reports 0 once the
    // program has ended.
    const qint64 deadPid = finished.processId();
    QVERIFY(finished.waitForFinished());
    // Signal 0 sends nothing and only asks whether the pid exists. ESRCH means that it does not,
    // whereas EPERM would mean a process owned by somebody else.
    QVERIFY2(::kill(pid_t(deadPid), 0) != 0 && errno == ESRCH, "the finished process's pid is in use again");

    const QString dead = QStringLiteral(".tunebridge-%1-3.part").arg(deadPid);
    const QString ours = QStringLiteral(".tunebridge-%1-999999.part").arg(::getpid());
    const QString init = QStringLiteral(".tunebridge-1-2.part"); // a running process
    const QString other = QStringLiteral(".tunebridge-notes.part");
    for (const QString &name : {dead, ours, init, other})
        target.createFile(name, QByteArray(1000, 'x'));
    // The sub-folder the copy writes into is cleaned too.
    target.createFile(QStringLiteral("Sub/") + dead, "x");

    LogCapture log;
    const CopyOutcome outcome =
        copy(source.path(), {QStringLiteral("a.mp3"), QStringLiteral("Sub/b.mp3")}, target.path(), true);

    QCOMPARE(outcome.copied, 2);
    QCOMPARE(entries(target.path()), sorted({QStringLiteral("a.mp3"), QStringLiteral("Sub"), ours, init, other}));
    QCOMPARE(entries(target.filePath(QStringLiteral("Sub"))), QStringList{QStringLiteral("b.mp3")});
    // Both sides are sorted because it does not matter which folder is cleaned first.
    QCOMPARE(sorted(log.appLines()),
             sorted({QStringLiteral("[INFO] Removed leftover temporary file \"%1\"").arg(target.filePath(dead)),
                     QStringLiteral("[INFO] Removed leftover temporary file \"%1\"")
                         .arg(target.filePath(QStringLiteral("Sub/") + dead))}));
}

void TestCopyEngine::unreadableLyricFileIsReported()
{
    TestDir source, target;
    source.createMp3(QStringLiteral("song.mp3"), titled);
    const QString lyric = source.createFile(QStringLiteral("song.lrc"), "[00:00.00]words\n");
    // Leaves the owner with write permission only, so an ordinary user gets EACCES on reading.
    // Root would pass regardless of the mode, hence the object below.
    QVERIFY(QFile::setPermissions(lyric, QFileDevice::WriteOwner));

    // Declared after the two folders, so it is destroyed first and the capabilities are back
    // before the folders are cleaned up.
    NoReadOverride noOverride; // the copy runs on this thread
    if (!noOverride.ok())
        QSKIP("cannot drop the read-override capability on this thread");
    {
        // Proves that the set-up works: if the file could still be read, the copy would succeed
        // and the failure below would point at the wrong place.
        QFile probe(lyric);
        QVERIFY2(!probe.open(QIODevice::ReadOnly), "the lyric file is still readable");
    }
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("song.mp3")}, target.path());

    // A lyric file that fails does not take its song with it: the audio counts as copied, the
    // error is kept beside it, and no empty lyric file is left in the target.
    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.songs.first().lyric, LyricResult::Failed);
    QCOMPARE(outcome.songs.first().lyricError, EACCES);
    QCOMPARE(entries(target.path()), QStringList{QStringLiteral("song.mp3")});
}

// Sends a song and its lyric file to a second folder and back to a third, using the same escaped
// name each way, and compares names and contents byte for byte.
void TestCopyEngine::namesThatAreNotUtf8TravelExactly()
{
    TestDir local, device, back;
    // A \x escape takes in all hex digits that follow it. Here a space, a dot or another backslash
    // ends each one, and a letter from a to f put right after would become part of the number.
    const QByteArray audio("\xC7\xE7\xCC\xEC - \xD6\xDC.mp3"); // GBK: 晴天 - 周
    const QByteArray lyric("\xC7\xE7\xCC\xEC - \xD6\xDC.lrc");
    const QByteArray lyricBytes = "[00:00.00]GBK lyrics\n";
    QVERIFY(!local.createMp3Bytes(audio, titled).isEmpty());
    QVERIFY(!local.createFileBytes(lyric, lyricBytes).isEmpty());
    const QString name = catalogueNameFromBytes(audio);
    // Makes sure the name really needs escaping, otherwise the test would only cover ordinary
    // names.
    QVERIFY(isEscapedName(name));

    const CopyOutcome there = copy(local.path(), {name}, device.path());
    QCOMPARE(there.copied, 1);
    QCOMPARE(there.songs.first().targetName, name);
    // The two names differ only in their suffix, and "lrc" sorts before "mp3".
    QCOMPARE(byteEntries(QFile::encodeName(device.path())), (QList<QByteArray>{lyric, audio}));

    const CopyOutcome home = copy(device.path(), {name}, back.path());
    QCOMPARE(home.copied, 1);
    QCOMPARE(byteEntries(QFile::encodeName(back.path())), (QList<QByteArray>{lyric, audio}));
    const QByteArray song = contentsAt(local.filePathBytes(audio));
    // contentsAt() returns an empty array on failure, so two failed reads would compare equal
    // without this check.
    QVERIFY(song.size() > 100);
    QCOMPARE(contentsAt(back.filePathBytes(audio)), song);
    QCOMPARE(contentsAt(back.filePathBytes(lyric)), lyricBytes);

    const CopyOutcome again = copy(local.path(), {name}, device.path());
    // The existing file is recognised through the same escaped name, so copying again does not
    // produce a second one.
    QCOMPARE(again.songs.first().result, SongResult::AlreadyThere);
}

void TestCopyEngine::slowLyricCheckDoesNotHoldCancel()
{
    TestDir source, target;
    // A song that answers reads late, as on a slow device: its read takes seconds.
    const QString slow = source.createFlac(QStringLiteral("slow.flac"), Song().title("Slow"));
    QVERIFY(!slow.isEmpty());
    markSlowToRead(QFile::encodeName(slow).constData(), 1500);

    const quint64 opened = tagFilesOpened();
    int calls = 0;
    // The third call answers "stop". There is just one song, so three calls mean that the callback
    // is also asked while its tag is being read, not once for each song.
    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("slow.flac")}, target.path(), false),
                                   [&](int, int) { return ++calls < 3; });
    // Cancel was seen while TagLib still worked on the file.
    const quint64 openedAtReturn = tagFilesOpened();
    QVERIFY(plan.cancelled);
    QCOMPARE(calls, 3);
    // The counter has not moved yet although the read was under way, so planCopy returned without
    // waiting for it.
    QCOMPARE(openedAtReturn, opened);
    // A cancelled plan can still be passed on, and nothing is copied from it.
    QVERIFY(executeCopy(plan).copied == 0);
    QVERIFY(entries(target.path()).isEmpty());
    // Has to come before the slow reads are cleared and the source folder is removed, as the
    // reader still uses the file. A read ending later would also disturb the tag counts of another
    // test.
    tagReaderPool().waitForDone(); // the abandoned read ends on its own
    clearSlowReads();
    // Shows that the tag read did happen in the end, so the unchanged count above was not due to a
    // file that was never opened.
    QVERIFY(tagFilesOpened() > opened);
}

// The guiless variant creates a QCoreApplication, so the tests run without a display. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCopyEngine)
#include "tst_copyengine.moc"
