#include "copytesting.h"
#include "core/copyengine.h"
#include "testdir.h"
#include "window/copywording.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

#include <cerrno>

using namespace copytesting;

namespace {

const QString englishQm = QStringLiteral(":/translations/Translation_en_US.qm");

SongOutcome song(const QString &name, SongResult result, int error = 0, const QString &targetName = QString())
{
    SongOutcome s;
    s.name = name;
    s.targetName = targetName.isEmpty() ? name : targetName;
    s.result = result;
    s.error = error;
    return s;
}

SongOutcome withLyric(SongOutcome s, LyricResult lyric, int error = 0)
{
    s.lyric = lyric;
    s.lyricError = error;
    return s;
}

// The text in English, with the application's own translation loaded.
template<typename F>
QString inEnglish(F &&make)
{
    QTranslator translator;
    if (!translator.load(englishQm))
        return QStringLiteral("<no English translation at %1>").arg(englishQm);
    QCoreApplication::installTranslator(&translator);
    const QString text = make();
    QCoreApplication::removeTranslator(&translator);
    return text;
}

} // namespace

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
    QTemporaryDir *home = new QTemporaryDir; // the journals' folder for the real copy
    home->setAutoRemove(true);
    QVERIFY(home->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
    connect(this, &QObject::destroyed, [home] { delete home; });
}

void TestCopyWording::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("toDevice");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("no space") << ENOSPC << true << "目标位置空间不足" << "not enough space on the target";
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
    QCOMPARE(inEnglish([&] { return copyErrorText(error, toDevice); }), english);
}

void TestCopyWording::reportText_data()
{
    QTest::addColumn<CopyOutcome>("outcome");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    CopyOutcome nothing;
    nothing.songs << song("a.mp3", SongResult::Copied) << withLyric(song("b.mp3", SongResult::Copied), LyricResult::KeptExisting);
    QTest::newRow("all copied") << nothing << "" << "";

    CopyOutcome failures;
    failures.songs << song("exists.mp3", SongResult::AlreadyThere) << song("plain.mp3", SongResult::NoLyrics)
                   << song("../x.mp3", SongResult::UnsafeName) << song("full.mp3", SongResult::Failed, ENOSPC)
                   << withLyric(song("sung.mp3", SongResult::Copied), LyricResult::Failed, EACCES);
    QTest::newRow("the reasons the window has always given")
        << failures
        << "复制exists.mp3失败：文件已存在\n复制plain.mp3失败：找不到歌词文件\n复制../x.mp3失败：文件名无效\n"
           "复制full.mp3失败：目标位置空间不足\n已复制sung.mp3，但未复制其歌词文件：没有权限\n"
        << "Copying exists.mp3 failed: file already exists\nplain.mp3 not copied: it has no lyrics\n"
           "Copying ../x.mp3 failed: invalid file name\nCopying full.mp3 failed: not enough space on the target\n"
           "Copied sung.mp3, but not its lyric file: permission denied\n";

    CopyOutcome refusals;
    refusals.maxFileSize = 4294967295;
    refusals.songs << song("musicInfo.db-journal", SongResult::CatalogueFile)
                   << song("link.mp3", SongResult::LeadsOutside) << song("What?.mp3", SongResult::NameNotAllowed)
                   << song("film.mp3", SongResult::TooBig)
                   << song("late.mp3", SongResult::NotConfirmed, EROFS);
    QTest::newRow("refusals")
        << refusals
        << "复制musicInfo.db-journal失败：这是音乐目录自己的文件\n复制link.mp3失败：它是指向文件夹之外的链接\n"
           "复制What?.mp3失败：设备不允许这个文件名\n复制film.mp3失败：文件太大，目标位置的文件最大为 4.0 GB\n"
           "复制late.mp3失败：无法确认已写入目标位置（目标位置是只读的）\n"
        << "Copying musicInfo.db-journal failed: it is one of the catalogue's own files\n"
           "Copying link.mp3 failed: it is a link that leads outside its folder\n"
           "Copying What?.mp3 failed: this name is not allowed on the device\n"
           "Copying film.mp3 failed: too big for the target (files there can be at most 4.0 GB)\n"
           "Copying late.mp3 failed: cannot confirm it reached the target (the target is read-only)\n";

    // Renamed songs and added lyric files are said after the failures, apart.
    CopyOutcome mixed;
    mixed.songs << song("What?.mp3", SongResult::Copied, 0, "What_.mp3") << song("gone.mp3", SongResult::Failed, EIO)
                << song("kept.mp3", SongResult::LyricCompleted) << song("case.mp3", SongResult::Copied, 0, "case (2).mp3")
                << song("not yet.mp3", SongResult::NotReached);
    mixed.cancelled = true;
    mixed.notReached = 1;
    QTest::newRow("renamed, completed, cancelled")
        << mixed
        << "复制gone.mp3失败：读写错误\nWhat?.mp3 已复制为 What_.mp3\ncase.mp3 已复制为 case (2).mp3\n"
           "已补上kept.mp3的歌词文件\n已取消：1 首歌曲未复制\n"
        << "Copying gone.mp3 failed: input/output error\nWhat?.mp3 was copied as What_.mp3\n"
           "case.mp3 was copied as case (2).mp3\nAdded the missing lyric file of kept.mp3\n"
           "Cancelled: 1 song(s) not copied\n";

    CopyOutcome repaired;
    InterruptedWrite kept, removed;
    kept.name = QStringLiteral("whole.mp3");
    removed.name = QStringLiteral("short.mp3");
    removed.fate = InterruptedWrite::Removed;
    repaired.repairs << kept << removed;
    repaired.songs << song("short.mp3", SongResult::Copied);
    QTest::newRow("an interrupted copy finished first")
        << repaired << "上次中断的复制留下的whole.mp3已完整，已保留\n上次中断的复制留下的short.mp3不完整，已删除\n"
        << "whole.mp3, left by an interrupted copy, was complete and is kept\n"
           "short.mp3, left by an interrupted copy, was incomplete and has been removed\n";

    CopyOutcome lostDevice;
    lostDevice.stopped = CopyPlan::Target;
    lostDevice.notReached = 2;
    QTest::newRow("device folder gone") << lostDevice << "设备文件夹已不可用，复制已停止：2 首歌曲未复制\n"
                                        << "The device folder is no longer available; copying stopped: 2 song(s) not copied\n";
    CopyOutcome lostLocal = lostDevice;
    lostLocal.toDevice = false; // copying to the computer, the target is the local folder
    QTest::newRow("local folder gone") << lostLocal << "本地文件夹已不可用，复制已停止：2 首歌曲未复制\n"
                                       << "The local folder is no longer available; copying stopped: 2 song(s) not copied\n";
    CopyOutcome lostSource = lostDevice;
    lostSource.stopped = CopyPlan::Source;
    QTest::newRow("source of a copy to the device gone")
        << lostSource << "本地文件夹已不可用，复制已停止：2 首歌曲未复制\n"
        << "The local folder is no longer available; copying stopped: 2 song(s) not copied\n";
}

void TestCopyWording::reportText()
{
    QFETCH(CopyOutcome, outcome);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    QCOMPARE(copyReportText(outcome), chinese);
    QCOMPARE(inEnglish([&] { return copyReportText(outcome); }), english);
}

// The lines of a real copy: failures in input order, names as people read
// them, then the renamed songs.
void TestCopyWording::reportOfARealCopy()
{
    TestDir source, target;
    const QString quoted = QStringLiteral("it's \"live\", (demo).mp3");
    const QString chinese = QStringLiteral("晴天 (周杰伦).mp3");
    const QString comma = QStringLiteral("a,b.mp3");
    source.createFile(quoted, "same");
    target.createFile(quoted, "same");
    SongSpec tags;
    tags.title = QStringLiteral("T");
    source.createMp3(chinese, tags);
    source.createFile(comma, "new");
    source.createFile(QStringLiteral("a,b.lrc"), "lyrics");
    target.createFile(comma, "another song");

    const CopyOutcome outcome = copy(source.path(), {quoted, chinese, comma}, target.path());

    QCOMPARE(copyReportText(outcome), QStringLiteral("复制%1失败：文件已存在\n复制%2失败：找不到歌词文件\n%3 已复制为 %4\n")
                                          .arg(quoted, chinese, comma, QStringLiteral("a,b (2).mp3")));
}

QTEST_MAIN(TestCopyWording)
#include "tst_copywording.moc"
