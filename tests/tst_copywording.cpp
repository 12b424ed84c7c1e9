/*
 * Checks the wording people read after a copy: the reason for a single error and the report on a
 * whole run, in Chinese and in English. The data functions fill tables with outcomes built by
 * hand, and the test of the same name asks for each text twice, once directly for the Chinese and
 * once inside inEnglish() for the English. The last test makes a real copy between two temporary
 * folders instead, so it also covers the outcome that the copy itself fills in. That copy needs
 * the data folder which initTestCase() sets up before any test runs.
 */
#include "inenglish.h"
#include "copytesting.h"
#include "copy/copyengine.h"
#include "testdir.h"
#include "window/wording/copywording.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

#include <cerrno>

using namespace copytesting;

namespace {

// Builds one line of an outcome. An empty targetName means the song kept its name, so a row counts
// as renamed only when it passes a fourth argument, as "What?.mp3" does with "What_.mp3".
SongOutcome song(const QString &name, SongResult result, int error = 0, const QString &targetName = QString())
{
    SongOutcome s;
    s.name = name;
    s.targetName = targetName.isEmpty() ? name : targetName;
    s.result = result;
    s.error = error;
    return s;
}

// Takes the song by value, so it can wrap a fresh song() and hand back the changed copy. The
// lyric's error has its own field and leaves the song's error alone: a song can be Copied with
// error 0 while its lyric Failed with EACCES.
SongOutcome withLyric(SongOutcome s, LyricResult lyric, int error = 0)
{
    s.lyric = lyric;
    s.lyricError = error;
    return s;
}

} // namespace

// QTest keeps column values as QVariant, so the type must be declared, at global scope, before
// addColumn and QFETCH use it below.
Q_DECLARE_METATYPE(CopyOutcome)

class TestCopyWording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void errorTexts_data();
    void errorTexts();
    void reportText_data();
    void reportText();
    void reportOfARealCopy();
};

void TestCopyWording::initTestCase()
{
    // On the heap because the folder must outlive this function: it is still needed when the last
    // test makes its copy.
    QTemporaryDir *home = new QTemporaryDir; // the journals' folder for the real copy
    home->setAutoRemove(true);
    QVERIFY(home->isValid());
    // Has to happen before the first copy, or the journals would go to the data folder of whoever
    // runs the tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
    // The test object goes away after its last test, and the folder is deleted with it.
    connect(this, &QObject::destroyed, [home] { delete home; });
}

// The error column holds two kinds of number: errno values and the copy's own codes. The own codes
// are cast to int because QTest insists that each value has exactly the type of its column.
void TestCopyWording::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("toDevice");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("no space") << ENOSPC << true << "目标位置空间不足" << "not enough space on the target";
    // Different errors may share a sentence when the reader can do the same about them: EDQUOT
    // reads like ENOSPC, and EPERM below reads like EACCES.
    QTest::newRow("quota") << EDQUOT << true << "目标位置空间不足" << "not enough space on the target";
    QTest::newRow("read-only") << EROFS << true << "目标位置是只读的" << "the target is read-only";
    QTest::newRow("permission") << EACCES << true << "没有权限" << "permission denied";
    QTest::newRow("not permitted") << EPERM << true << "没有权限" << "permission denied";
    QTest::newRow("not found") << ENOENT << true << "找不到文件" << "file not found";
    QTest::newRow("i/o error") << EIO << true << "读写错误" << "input/output error";
    QTest::newRow("name too long") << ENAMETOOLONG << true << "文件名太长" << "file name too long";
    QTest::newRow("exists") << EEXIST << true << "文件已存在" << "file already exists";
    QTest::newRow("not a regular file") << int(NotRegularFile) << true << "不是普通文件" << "not a regular file";
    QTest::newRow("size differs") << int(WrittenSizeDiffers) << true << "写入的大小与源文件不同"
                                  << "written size differs from the source";
    QTest::newRow("no temporary") << int(NoTemporaryName) << true << "无法创建临时文件"
                                  << "cannot create a temporary file";
    QTest::newRow("leads outside") << int(LeadsOutside) << true << "它是指向文件夹之外的链接"
                                   << "it is a link that leads outside its folder";
    // One code with two texts. NameNotAllowed names the device when toDevice is true and the local
    // folder when it is false, so it is the code listed with both values.
    QTest::newRow("name refused by the device") << int(NameNotAllowed) << true << "设备不允许这个文件名"
                                                << "this name is not allowed on the device";
    QTest::newRow("name refused by the local folder") << int(NameNotAllowed) << false << "本地文件夹不允许这个文件名"
                                                      << "this name is not allowed in the local folder";
    QTest::newRow("no journal") << int(NoJournal) << true << "无法记录正在写入的文件"
                                << "cannot record the files being written";
}

void TestCopyWording::errorTexts()
{
    QFETCH(int, error);
    QFETCH(bool, toDevice);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    QCOMPARE(copyErrorText(error, toDevice), chinese);
    // The call sits inside the lambda so that the text is made while inEnglish() runs it. A string
    // made beforehand would already be Chinese.
    QCOMPARE(inEnglish([&] { return copyErrorText(error, toDevice); }), english);
}

// Each row is compared as one whole string, so the order of the groups, the indents and the final
// line feed all count. The rows set copied and notReached by hand, but no number for failed,
// already there, without lyrics or completed: those have to come from the list of songs.
void TestCopyWording::reportText_data()
{
    QTest::addColumn<CopyOutcome>("outcome");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    // A lyric file that was already there is not worth a message, so KeptExisting leaves the
    // report empty, without even the "Copied 2" line.
    CopyOutcome nothing;
    nothing.songs << song("a.mp3", SongResult::Copied) << withLyric(song("b.mp3", SongResult::Copied), LyricResult::KeptExisting);
    nothing.copied = 2;
    QTest::newRow("all copied: nothing to say") << nothing << "" << "";

    // The outcome first; then failures by reason, the songs without lyrics,
    // the songs copied without their lyric file, those already there.
    CopyOutcome failures;
    // The songs are shuffled on purpose. full.mp3 and full2.mp3 are not neighbours but must share
    // one group, and exists.mp3 comes first here but last in the report. The three failures are
    // ../x.mp3, full.mp3 and full2.mp3. sung.mp3 counts as copied, since only its lyric failed.
    // Reasons follow their first appearance: the invalid name comes before the lack of space, as
    // in the list.
    failures.songs << song("exists.mp3", SongResult::AlreadyThere) << song("plain.mp3", SongResult::NoLyrics)
                   << song("../x.mp3", SongResult::UnsafeName) << song("full.mp3", SongResult::Failed, ENOSPC)
                   << withLyric(song("sung.mp3", SongResult::Copied), LyricResult::Failed, EACCES)
                   << song("full2.mp3", SongResult::Failed, ENOSPC) << song("plain2.mp3", SongResult::NoLyrics);
    failures.copied = 1;
    QTest::newRow("grouped by reason")
        << failures
        << "已复制 1 首；2 首没有歌词未复制；1 首已在目标位置；3 首失败\n"
           "未能复制：文件名无效（1 首）\n  ../x.mp3\n"
           "未能复制：目标位置空间不足（2 首）\n  full.mp3\n  full2.mp3\n"
           "没有歌词，未复制（2 首）\n  plain.mp3\n  plain2.mp3\n"
           "已复制，但歌词文件未复制：没有权限（1 首）\n  sung.mp3\n"
           "已在目标位置，未复制（1 首）\n  exists.mp3\n"
        << "Copied 1; 2 without lyrics not copied; 1 already there; 3 failed\n"
           "Not copied: invalid file name (1)\n  ../x.mp3\n"
           "Not copied: not enough space on the target (2)\n  full.mp3\n  full2.mp3\n"
           "Not copied because they have no lyrics (2)\n  plain.mp3\n  plain2.mp3\n"
           "Copied, but not their lyric file: permission denied (1)\n  sung.mp3\n"
           "Already there, not copied (1)\n  exists.mp3\n";

    // Each refusal has a result of its own and so its own sentence; the five of them make up "5
    // failed". old.mp3 is in neither number of the first line: its song was there already and only
    // the lyric failed, so it appears just in its own group.
    CopyOutcome refusals;
    // One byte less than 4 GiB. Divided by 1024 three times it is 3.9999999991, which rounds to
    // the "4.0 GB" expected below; dividing by 1000 instead would give 4.3.
    refusals.maxFileSize = 4294967295;
    refusals.songs << song("musicInfo.db-journal", SongResult::CatalogueFile)
                   << song("link.mp3", SongResult::LeadsOutside) << song("What?.mp3", SongResult::NameNotAllowed)
                   << song("film.mp3", SongResult::TooBig)
                   << song("late.mp3", SongResult::NotConfirmed, EROFS)
                   << withLyric(song("old.mp3", SongResult::AlreadyThere), LyricResult::Failed, EIO);
    QTest::newRow("refusals")
        << refusals
        << "已复制 0 首；5 首失败\n"
           "未能复制：这是音乐目录自己的文件（1 首）\n  musicInfo.db-journal\n"
           "未能复制：它是指向文件夹之外的链接（1 首）\n  link.mp3\n"
           "未能复制：设备不允许这个文件名（1 首）\n  What?.mp3\n"
           "未能复制：文件太大，目标位置的文件最大为 4.0 GB（1 首）\n  film.mp3\n"
           "未能复制：无法确认已写入目标位置（目标位置是只读的）（1 首）\n  late.mp3\n"
           "已在目标位置，但补上歌词文件失败：读写错误（1 首）\n  old.mp3\n"
        << "Copied 0; 5 failed\n"
           "Not copied: it is one of the catalogue's own files (1)\n  musicInfo.db-journal\n"
           "Not copied: it is a link that leads outside its folder (1)\n  link.mp3\n"
           "Not copied: this name is not allowed on the device (1)\n  What?.mp3\n"
           "Not copied: too big for the target (files there can be at most 4.0 GB) (1)\n  film.mp3\n"
           "Not copied: cannot confirm it reached the target (the target is read-only) (1)\n  late.mp3\n"
           "Already there, but adding the lyric file failed: input/output error (1)\n  old.mp3\n";

    // Renamed songs and added lyric files come after the failures; the
    // cancel is part of the first line.
    CopyOutcome mixed;
    // Renamed means Copied with a target name that differs from the name, whether a character was
    // replaced or "(2)" was added. "not yet.mp3" gets no group: songs that were not reached appear
    // only as a number in the first line.
    mixed.songs << song("What?.mp3", SongResult::Copied, 0, "What_.mp3") << song("gone.mp3", SongResult::Failed, EIO)
                << song("kept.mp3", SongResult::LyricCompleted) << song("case.mp3", SongResult::Copied, 0, "case (2).mp3")
                << song("not yet.mp3", SongResult::NotReached);
    // Stands for What?.mp3 and case.mp3. kept.mp3 is left out because only its lyric file was
    // added, which the first line counts apart.
    mixed.copied = 2;
    mixed.cancelled = true;
    mixed.notReached = 1;
    QTest::newRow("renamed, completed, cancelled")
        << mixed
        << "已复制 2 首；1 首补上了歌词文件；1 首失败；已取消，1 首未复制\n"
           "未能复制：读写错误（1 首）\n  gone.mp3\n"
           "以另一个名字复制（2 首）\n  What?.mp3 → What_.mp3\n  case.mp3 → case (2).mp3\n"
           "补上了歌词文件（1 首）\n  kept.mp3\n"
        << "Copied 2; 1 given their lyric file; 1 failed; cancelled, 1 not copied\n"
           "Not copied: input/output error (1)\n  gone.mp3\n"
           "Copied under another name (2)\n  What?.mp3 → What_.mp3\n  case.mp3 → case (2).mp3\n"
           "Missing lyric file added (1)\n  kept.mp3\n";

    CopyOutcome thousands;
    // All copied under their own names, so no group follows and the report is a single line. The
    // numbers are above 999 to show the comma, 1,421 and 1,000, in both languages.
    for (int i = 0; i < 1421; ++i)
        thousands.songs << song(QStringLiteral("%1.mp3").arg(i), SongResult::Copied);
    thousands.copied = 1421;
    thousands.cancelled = true;
    // No song in the list is marked NotReached, so the 1,000 in the text can only come from this
    // field.
    thousands.notReached = 1000;
    QTest::newRow("counts with digit groups") << thousands << "已复制 1,421 首；已取消，1,000 首未复制\n"
                                              << "Copied 1,421; cancelled, 1,000 not copied\n";

    CopyOutcome repaired;
    // The fate of kept is left at its default, and the row expects "complete, kept" for it, so the
    // default has to mean that the file stays.
    InterruptedWrite kept, removed;
    kept.name = QStringLiteral("whole.mp3");
    removed.name = QStringLiteral("short.mp3");
    removed.fate = InterruptedWrite::Removed;
    repaired.repairs << kept << removed;
    // The same name as the removed file: the incomplete one was deleted and the song was then
    // copied afresh, so it counts in "Copied 1" and is listed under the interrupted copy too.
    repaired.songs << song("short.mp3", SongResult::Copied);
    repaired.copied = 1;
    QTest::newRow("an interrupted copy finished first")
        << repaired
        << "已复制 1 首\n上次中断的复制留下的文件（2 个）\n  whole.mp3：已完整，已保留\n  short.mp3：不完整，已删除\n"
        << "Copied 1\nFiles left by an interrupted copy (2)\n  whole.mp3: complete, kept\n"
           "  short.mp3: incomplete, removed\n";

    // Names holding a line feed, a tab, a carriage return or an escape
    // stay on their line, in every group and in what an interrupted copy left.
    CopyOutcome controls;
    InterruptedWrite leftWithNewline;
    leftWithNewline.name = QStringLiteral("left\nover.mp3");
    controls.repairs << leftWithNewline;
    // The literals hold real control characters, while the expected texts hold a backslash and a
    // letter: a line feed becomes \n and the escape character \x1b. Unescaped, a line feed would
    // break a name over two lines of the report. The renamed song has one on both sides of the
    // arrow. Here the read error is listed before the invalid name, again in the order of the
    // songs.
    controls.songs << song("two\nlines.mp3", SongResult::Failed, EIO) << song("tab\there.mp3", SongResult::NoLyrics)
                   << song("back\rhome.mp3", SongResult::Copied, 0, "back\rhome (2).mp3")
                   << song("../\x1b[2J.mp3", SongResult::UnsafeName);
    controls.copied = 1;
    QTest::newRow("control characters in names escaped")
        << controls
        << "已复制 1 首；1 首没有歌词未复制；2 首失败\n"
           "未能复制：读写错误（1 首）\n  two\\nlines.mp3\n"
           "未能复制：文件名无效（1 首）\n  ../\\x1b[2J.mp3\n"
           "没有歌词，未复制（1 首）\n  tab\\there.mp3\n"
           "以另一个名字复制（1 首）\n  back\\rhome.mp3 → back\\rhome (2).mp3\n"
           "上次中断的复制留下的文件（1 个）\n  left\\nover.mp3：已完整，已保留\n"
        << "Copied 1; 1 without lyrics not copied; 2 failed\n"
           "Not copied: input/output error (1)\n  two\\nlines.mp3\n"
           "Not copied: invalid file name (1)\n  ../\\x1b[2J.mp3\n"
           "Not copied because they have no lyrics (1)\n  tab\\there.mp3\n"
           "Copied under another name (1)\n  back\\rhome.mp3 → back\\rhome (2).mp3\n"
           "Files left by an interrupted copy (1)\n  left\\nover.mp3: complete, kept\n";

    // Which folder the report names depends on stopped and toDevice together. toDevice keeps its
    // default here, which the expected text takes as a copy to the device, so a lost target is the
    // device folder.
    CopyOutcome lostDevice;
    lostDevice.stopped = CopyPlan::Target;
    lostDevice.notReached = 2;
    QTest::newRow("device folder gone") << lostDevice << "已复制 0 首；设备文件夹已不可用，复制已停止，2 首未复制\n"
                                        << "Copied 0; the device folder is no longer available, copying stopped, 2 not copied\n";
    CopyOutcome lostLocal = lostDevice;
    lostLocal.toDevice = false; // copying to the computer, the target is the local folder
    QTest::newRow("local folder gone") << lostLocal << "已复制 0 首；本地文件夹已不可用，复制已停止，2 首未复制\n"
                                       << "Copied 0; the local folder is no longer available, copying stopped, 2 not copied\n";
    // toDevice is still true, so the source is the local folder. The report therefore reads
    // exactly as for lostLocal, which reaches the same folder as a target.
    CopyOutcome lostSource = lostDevice;
    lostSource.stopped = CopyPlan::Source;
    QTest::newRow("source of a copy to the device gone")
        << lostSource << "已复制 0 首；本地文件夹已不可用，复制已停止，2 首未复制\n"
        << "Copied 0; the local folder is no longer available, copying stopped, 2 not copied\n";
}

void TestCopyWording::reportText()
{
    QFETCH(CopyOutcome, outcome);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    QCOMPARE(copyReportText(outcome), chinese);
    QCOMPARE(inEnglish([&] { return copyReportText(outcome); }), english);
}

// The report of a real copy: names as people read them, grouped.
void TestCopyWording::reportOfARealCopy()
{
    TestDir source, target;
    // Quotes, brackets, a comma and Chinese characters must all come out as they are, with no
    // quoting or escaping added around the names.
    const QString quoted = QStringLiteral("it's \"live\", (demo).mp3");
    const QString chinese = QStringLiteral("晴天 (周杰伦).mp3");
    const QString comma = QStringLiteral("a,b.mp3");
    // The same name with the same content on both sides makes the song "already there". It has no
    // lyrics either, yet it is not held back for that.
    source.createFile(quoted, "same");
    target.createFile(quoted, "same");
    SongSpec tags;
    tags.title = QStringLiteral("T");
    // Tagged but without lyrics and with no .lrc file beside it, so this song is held back.
    source.createMp3(chinese, tags);
    // Its .lrc file lets this song through. The target has another song under the same name, so
    // the copy must leave that one alone and becomes "a,b (2).mp3".
    source.createFile(comma, "new");
    source.createFile(QStringLiteral("a,b.lrc"), "lyrics");
    target.createFile(comma, "another song");

    const CopyOutcome outcome = copy(source.path(), {quoted, chinese, comma}, target.path());

    // The numbers, not the positions, decide which name goes where: %2 is the Chinese name and
    // stands first because the songs without lyrics are listed before those already there. Passing
    // all four names to one arg() call fills them in a single pass, so no name is searched for
    // placeholders.
    QCOMPARE(copyReportText(outcome), QStringLiteral("已复制 1 首；1 首没有歌词未复制；1 首已在目标位置\n"
                                                     "没有歌词，未复制（1 首）\n  %2\n"
                                                     "已在目标位置，未复制（1 首）\n  %1\n"
                                                     "以另一个名字复制（1 首）\n  %3 → %4\n")
                                          .arg(quoted, chinese, comma, QStringLiteral("a,b (2).mp3")));
    // The offer to send them too names exactly the held-back songs.
    QCOMPARE(copyReport(outcome).heldForLyrics, QStringList{chinese});
}

QTEST_MAIN(TestCopyWording)
#include "tst_copywording.moc"
