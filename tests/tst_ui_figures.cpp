// The figures the window says about a selection and a copy: the status bar,
// the report and the status line after it agree, in both languages, with
// plural forms that fit the count; sizes in the window's language; the
// time left of long work; a message that stopped being true goes.

#include "dialogs/copyresult.h"
#include "inenglish.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "window/progress/timeleft.h"
#include "window/wording/removalwording.h"
#include "window/wording/statustexts.h"
#include "windowdriving.h"
#include "windowsuite.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

using namespace windowdriving;

class TestFigures : public WindowSuite
{
    Q_OBJECT

private slots:
    void timeLeft_data();
    void timeLeft();
    void pluralForms_data();
    void pluralForms();
    void figuresAgreeWithTheReport_data();
    void figuresAgreeWithTheReport();
    void sizesSpeakTheWindowsLanguage();
    void selectionSizeIsTheRemovalsSize_data();
    void selectionSizeIsTheRemovalsSize();
    void unpluggedMessageGoesWhenTheFolderIsBack();
};

using Steps = QList<QPair<qint64, qint64>>; // (done, elapsed ms)

void TestFigures::timeLeft_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("least"); // -1: no figure yet
    QTest::addColumn<qint64>("most");

    QTest::newRow("too soon to tell") << Steps{{10, 1000}, {20, 2000}} << qint64(100) << qint64(-1) << qint64(-1);
    QTest::newRow("too few items to tell") << Steps{{1, 5000}, {2, 10000}} << qint64(100) << qint64(-1) << qint64(-1);
    QTest::newRow("a steady second per song")
        << Steps{{1, 1000}, {2, 2000}, {3, 3000}, {4, 4000}} << qint64(100) << qint64(96) << qint64(96);
    // Ten songs a second for ten seconds, then one that took twenty: the
    // figure rises, but not to the pace of that one song alone (a song per
    // twenty seconds would leave 1,780 s).
    QTest::newRow("one slow song does not make it jump")
        << Steps{{10, 1000}, {20, 2000}, {30, 3000}, {40, 4000}, {50, 5000}, {60, 6000}, {70, 7000}, {80, 8000},
                 {90, 9000}, {100, 10000}, {101, 30000}}
        << qint64(190) << qint64(10) << qint64(400);
    QTest::newRow("all done") << Steps{{1, 1000}, {50, 5000}} << qint64(50) << qint64(0) << qint64(0);
}

void TestFigures::timeLeft()
{
    QFETCH(Steps, steps);
    QFETCH(qint64, total);
    QFETCH(qint64, least);
    QFETCH(qint64, most);
    TimeLeft left;
    std::optional<qint64> seconds;
    for (const auto &[done, ms] : steps)
        seconds = left.update(done, total, ms);
    if (least < 0) {
        QVERIFY2(!seconds, qPrintable(QString::number(seconds.value_or(-1))));
        QCOMPARE(timeLeftText(seconds), QString());
        return;
    }
    QVERIFY(seconds);
    QVERIFY2(*seconds >= least && *seconds <= most, qPrintable(QString::number(*seconds)));
}

void TestFigures::pluralForms_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    enum { Held, There, Trash, ForGood, Seconds, Below, BelowAtLeast };
    QTest::newRow("held back: one") << int(Held) << qint64(1) << "其中 1 首没有歌词，不会复制" << "1 held back (no lyrics)";
    QTest::newRow("already there: none") << int(There) << qint64(0) << "" << "";
    QTest::newRow("already there: one") << int(There) << qint64(1) << "其中 1 首已在目标位置" << "1 already there";
    QTest::newRow("already there: many, grouped")
        << int(There) << qint64(16000) << "其中 16,000 首已在目标位置" << "16,000 already there";
    QTest::newRow("trash: none") << int(Trash) << qint64(0) << "已将 0 首歌曲移到回收站。" << "Moved 0 songs to the trash.";
    QTest::newRow("trash: one") << int(Trash) << qint64(1) << "已将 1 首歌曲移到回收站。" << "Moved 1 song to the trash.";
    QTest::newRow("trash: many") << int(Trash) << qint64(1500) << "已将 1,500 首歌曲移到回收站。"
                                 << "Moved 1,500 songs to the trash.";
    QTest::newRow("for good: one") << int(ForGood) << qint64(1) << "已永久删除 1 首歌曲。" << "Deleted 1 song for good.";
    QTest::newRow("for good: two") << int(ForGood) << qint64(2) << "已永久删除 2 首歌曲。" << "Deleted 2 songs for good.";
    QTest::newRow("a second left") << int(Seconds) << qint64(1) << "还剩约 1 秒" << "about 1 second left";
    QTest::newRow("seconds left") << int(Seconds) << qint64(45) << "还剩约 45 秒" << "about 45 seconds left";
    QTest::newRow("minutes and seconds") << int(Seconds) << qint64(125) << "还剩约 2 分 5 秒" << "about 2 min 5 s left";
    QTest::newRow("an hour") << int(Seconds) << qint64(3660) << "还剩约 1 小时 1 分钟" << "about 1 hour 1 min left";
    QTest::newRow("below: one") << int(Below) << qint64(1) << "子文件夹里还有 1 首歌曲" << "1 more song in sub-folders";
    QTest::newRow("below: many") << int(Below) << qint64(6) << "子文件夹里还有 6 首歌曲" << "6 more songs in sub-folders";
    QTest::newRow("below: the count stopped")
        << int(BelowAtLeast) << qint64(2500) << "子文件夹里还有 2,500 首以上的歌曲" << "More than 2,500 songs in sub-folders";
}

void TestFigures::pluralForms()
{
    QFETCH(int, what);
    QFETCH(qint64, count);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    const auto words = [what, count]() -> QString {
        RemovalOutcome removal;
        removal.removed = int(count);
        removal.toTrash = what == 2;
        switch (what) {
        case 0:
            return StatusTexts::heldForLyrics(count);
        case 1:
            return StatusTexts::alreadyThere(count);
        case 2:
        case 3:
            return RemovalWording::summary(removal, 0);
        case 5:
        case 6:
            return StatusTexts::songsInSubfolders(count, what == 5);
        default:
            return timeLeftText(count);
        }
    };
    QCOMPARE(words(), chinese);
    QCOMPARE(inEnglish(words), english);
}

void TestFigures::figuresAgreeWithTheReport_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("after");

    // Five songs: one with its lyric file, two without lyrics, two the
    // device has already (one of them without lyrics: there, not held back).
    QTest::newRow("Chinese") << "Chinese" << "；其中 2 首没有歌词，不会复制；其中 2 首已在目标位置"
                             << "已复制 1 首；2 首没有歌词未复制；2 首已在目标位置"
                             << "；其中 2 首没有歌词，不会复制；其中 3 首已在目标位置";
    QTest::newRow("English") << "English" << "; 2 held back (no lyrics); 2 already there"
                             << "Copied 1; 2 without lyrics not copied; 2 already there"
                             << "; 2 held back (no lyrics); 3 already there";
}

// What the status bar says a copy of the selection would do is what the
// copy then does, and after it the status bar counts the selection anew.
void TestFigures::figuresAgreeWithTheReport()
{
    QFETCH(QString, language);
    QFETCH(QString, before);
    QFETCH(QString, summary);
    QFETCH(QString, after);
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"ignoreLyric": false, "sortBy": 1, "language": "%1"})").arg(language).toUtf8());
    TestDir local, device;
    local.createMp3(QStringLiteral("sung.mp3"), Song().title("Sung").artist("X"));
    local.createFile(QStringLiteral("sung.lrc"), "[00:01]la");
    local.createMp3(QStringLiteral("plain1.mp3"), Song().title("Plain 1").artist("X"));
    local.createMp3(QStringLiteral("plain2.mp3"), Song().title("Plain 2").artist("X"));
    for (const char *name : {"there.mp3", "there plain.mp3"}) {
        const QString file = QString::fromLatin1(name);
        local.createMp3(file, Song().title(file).artist("Y"));
        QVERIFY(QFile::copy(local.filePath(file), device.filePath(file)));
    }
    local.createFile(QStringLiteral("there.lrc"), "[00:01]here");
    device.createFile(QStringLiteral("there.lrc"), "[00:01]here");

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QCOMPARE(table->rowCount(), 5);
    table->selectAll();
    QTRY_VERIFY2(selectionInfo(window).endsWith(before), qPrintable(selectionInfo(window)));

    const std::shared_ptr<QString> report = answerCopyReport();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QTRY_VERIFY(!report->isEmpty());
    QCOMPARE(report->section(QLatin1Char('\n'), 0, 0), summary);
    // The status line after the copy is the report's.
    QCOMPARE(window.statusBar()->currentMessage(), summary);
    // Counted again: the song just copied is there now.
    QTRY_VERIFY2(selectionInfo(window).endsWith(after), qPrintable(selectionInfo(window)));
}

// A desktop in Chinese, the window in English: no Chinese unit in a size.
void TestFigures::sizesSpeakTheWindowsLanguage()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": false, "sortBy": 1, "language": "English"})");
    TestDir local;
    local.createMp3(QStringLiteral("plain.mp3"), Song().title("Plain").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    tableOf(window, LOCAL)->selectAll();
    // Held back, so a copy writes nothing of it; the size is its file's.
    const QString size = QLocale(QLocale::English, QLocale::UnitedStates)
                             .formattedDataSize(QFileInfo(local.filePath(QStringLiteral("plain.mp3"))).size(), 1,
                                                QLocale::DataSizeTraditionalFormat);
    QTRY_COMPARE(selectionInfo(window), QStringLiteral("1 selected, %1; 1 held back (no lyrics)").arg(size));
}

// The selection's size in the status bar is the removal question's, with
// and without lyric files, whether a copy would hold the song back or not.
void TestFigures::selectionSizeIsTheRemovalsSize_data()
{
    QTest::addColumn<bool>("withLyrics");
    QTest::addColumn<bool>("ignoreLyric");
    QTest::newRow("no lyrics, held back") << false << false;
    QTest::newRow("no lyrics, copied all the same") << false << true;
    QTest::newRow("a lyric file") << true << false;
}

void TestFigures::selectionSizeIsTheRemovalsSize()
{
    QFETCH(bool, withLyrics);
    QFETCH(bool, ignoreLyric);
    m_work->createFile(QStringLiteral("settings.json"), ignoreLyric ? R"({"ignoreLyric": true, "sortBy": 1})"
                                                                    : R"({"ignoreLyric": false, "sortBy": 1})");
    TestDir local;
    local.createMp3(QStringLiteral("one.mp3"), Song().title("One").artist("X"));
    if (withLyrics)
        local.createFile(QStringLiteral("one.lrc"), QByteArray(40000, 'l'));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    tableOf(window, LOCAL)->selectAll();
    QTRY_VERIFY2(selectionInfo(window).startsWith(QStringLiteral("已选 1 首，"))
                     && !selectionInfo(window).contains(QStringLiteral("正在计算")),
                 qPrintable(selectionInfo(window)));
    const QString shown = selectionInfo(window).section(QStringLiteral("，"), 1).section(QStringLiteral("；"), 0, 0);
    auto question = std::make_shared<QString>();
    whenModal<QMessageBox>([question](QMessageBox *box) {
        *question = box->text();
        box->reject();
    });
    window.findChild<QAction *>(QStringLiteral("actionDeleteLocal"))->trigger();
    QVERIFY2(question->contains(QStringLiteral("（%1）").arg(shown)), qPrintable(*question + QLatin1Char('|') + shown));
    QVERIFY(!shown.startsWith(QLatin1String("0 ")));
}

// The word that the device is unplugged goes once a refresh finds it again.
void TestFigures::unpluggedMessageGoesWhenTheFolderIsBack()
{
    TestDir device;
    const QString folder = device.filePath(QStringLiteral("player"));
    QVERIFY(QDir().mkpath(folder));
    TestDir songs;
    songs.createMp3(QStringLiteral("kept.mp3"), Song().title("Kept").artist("X"));
    QVERIFY(QFile::copy(songs.filePath(QStringLiteral("kept.mp3")), folder + QStringLiteral("/kept.mp3")));
    Tunebridge window;
    ModalAnswers answers;
    choose(window, answers, REMOTE, folder);
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 1);

    const QString away = device.filePath(QStringLiteral("away"));
    QVERIFY(QDir().rename(folder, away));
    refresh(window, REMOTE);
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("设备已断开连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(QDir().rename(away, folder));
    refresh(window, REMOTE);
    QVERIFY2(!window.statusBar()->currentMessage().contains(QStringLiteral("设备已断开连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QCOMPARE(folderInfo(window, REMOTE), QStringLiteral("设备：1 首歌曲"));
}

QTEST_MAIN(TestFigures)
#include "tst_ui_figures.moc"
