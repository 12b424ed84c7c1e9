// Copying through the main window: the buttons and what they need, the
// selection by song, the report and the rescan after it, Cancel in each
// phase, the lyric switch, and the songs held back for want of lyrics.

#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "slowreads.h"
#include "song.h"
#include "tags/tagreader.h"
#include "windowsuite.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QTest>
#include <memory>
#include <unistd.h>

class TestCopy : public WindowSuite
{
    Q_OBJECT

private slots:
    void copyCommandsNeedTheSourceFolder_data();
    void copyCommandsNeedTheSourceFolder();
    void copyCommandsNeedTheTargetFolder_data();
    void copyCommandsNeedTheTargetFolder();
    void copyWithNothingSelectedSaysSo();
    void copyToDeviceReportsAndRescansAfterTheReport();
    void copySelectsByPairs();
    void copyToLocalIsSymmetric();
    void namesInAnyEncodingShowRightAfterACopy();
    void cancelledCopyReportsWhatWasNotReached_data();
    void cancelledCopyReportsWhatWasNotReached();
    void lyricSwitchTakesEffectAtTheNextCopy();
    void heldBackSongsGoWithOneClick();
    void copyReusesWhatTheScanRead();
    void cancelAnswersDuringASlowLyricCheck();
};

void TestCopy::copyCommandsNeedTheSourceFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("to device") << "copyToRemote";
    QTest::newRow("to local") << "copyToLocal";
}

void TestCopy::copyCommandsNeedTheSourceFolder()
{
    QFETCH(QString, button);
    Tunebridge window;
    LogCapture capture;
    auto box = answerMessageBox();
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
    QCOMPARE(capture.appLines(), QStringList()); // nothing rescanned
}

void TestCopy::copyCommandsNeedTheTargetFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("box");
    QTest::newRow("to device") << "copyToRemote" << int(LOCAL) << "错误|请先选择设备文件夹，再复制到设备。";
    QTest::newRow("to local") << "copyToLocal" << int(REMOTE) << "错误|请先选择本地文件夹，再复制到本地。";
}

void TestCopy::copyCommandsNeedTheTargetFolder()
{
    QFETCH(QString, button);
    QFETCH(int, source);
    QFETCH(QString, box);
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, pathType(source), music.path());
    window.findChild<QTableWidget *>(source == LOCAL ? QStringLiteral("tableWidgetLocal")
                                                     : QStringLiteral("tableWidgetRemote"))
        ->selectAll();

    LogCapture capture;
    auto answered = answerMessageBox();
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(*answered, box);
    QCOMPARE(capture.appLines(), QStringList()); // nothing copied, nothing rescanned
    QCOMPARE(QDir(music.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mp3", "musicInfo.db"}));
}

void TestCopy::copyWithNothingSelectedSaysSo()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());

    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("没有选中要复制的歌曲。"));
    QCOMPARE(capture.appLines(), QStringList()); // nothing changed, so no rescan
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

void TestCopy::copyToDeviceReportsAndRescansAfterTheReport()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("with lrc.mp3"), Song().title("Song A").artist("X"));
    local.createFile(QStringLiteral("with lrc.lrc"), "[00:01]a");
    local.createMp3(QStringLiteral("tag lyrics.mp3"), Song().title("Song B").artist("X").lyrics("la la"));
    local.createMp3(QStringLiteral("no lyrics.mp3"), Song().title("Song C").artist("X"));
    local.createMp3(QStringLiteral("exists.mp3"), Song().title("Song D").artist("X"));
    device.createMp3(QStringLiteral("exists.mp3"), Song().title("Song D").artist("X"));

    Tunebridge window;
    window.show();
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *localTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *deviceTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QCOMPARE(localTable->rowCount(), 4);
    QCOMPARE(deviceTable->rowCount(), 1);

    localTable->selectAll();
    auto report = std::make_shared<QString>();
    auto rowsWhileOpen = std::make_shared<int>(-1);
    whenModal<CopyResult>([report, rowsWhileOpen, deviceTable](CopyResult *dialog) {
        *report = dialog->text();
        *rowsWhileOpen = deviceTable->rowCount();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();

    // The outcome first, then the songs by reason.
    QCOMPARE(*report, QStringLiteral("已复制 2 首；1 首没有歌词未复制；1 首已在目标位置\n"
                                     "没有歌词，未复制（1 首）\n  no lyrics.mp3\n"
                                     "已在目标位置，未复制（1 首）\n  exists.mp3\n"));
    QCOMPARE(*rowsWhileOpen, 1); // rescanned only after the report closed
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已复制 2 首；1 首没有歌词未复制；1 首已在目标位置"));
    QCOMPARE(column(deviceTable, 0), (QStringList{"Song A", "Song B", "Song D"}));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("with lrc.lrc"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("no lyrics.mp3"))));
    const QStringList log = capture.appLines();
    QVERIFY(log.contains(QStringLiteral("[WARN] File existed, skipping \"%1\"").arg(device.filePath(QStringLiteral("exists.mp3")))));
    QVERIFY(log.contains(QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                             .arg(local.filePath(QStringLiteral("no lyrics.lrc")))));
}

void TestCopy::copySelectsByPairs()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    local.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("Y"));
    local.createMp3(QStringLiteral("c.mp3"), Song().title("A").artist("Y"));
    local.createMp3(QStringLiteral("d.mp3"), Song().title("C").artist("X"));
    local.createMp3(QStringLiteral("e.mp3"), Song().title("A").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1})");

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));

    // Select one (A, X) row through its title cell, (B, Y) through its whole
    // row and (C, X) through its artist cell alone: each row counts.
    bool pickedAX = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString title = cell(table, r, 0);
        const QString artist = cell(table, r, 1);
        if (title == QLatin1String("A") && artist == QLatin1String("X") && !pickedAX) {
            table->item(r, 0)->setSelected(true);
            pickedAX = true;
        }
        if (title == QLatin1String("B")) // as a click on the row header with Ctrl held
            table->selectionModel()->select(table->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (title == QLatin1String("C"))
            table->item(r, 1)->setSelected(true);
    }
    QVERIFY(pickedAX);
    // Both files tagged (A, X) travel together; (A, Y) was never selected.
    QStringList names = window.getSelectedMusic(LOCAL);
    names.sort();
    QCOMPARE(names, (QStringList{"a.mp3", "b.mp3", "d.mp3", "e.mp3"}));
}

void TestCopy::copyToLocalIsSymmetric()
{
    TestDir local;
    TestDir device;
    device.createMp3(QStringLiteral("d.mp3"), Song().title("From device").artist("X"));
    device.createFile(QStringLiteral("d.lrc"), "[00:01]x");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->selectAll();
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("copyToLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0),
             QStringList{"From device"});
    QVERIFY(QFile::exists(local.filePath(QStringLiteral("d.lrc"))));
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

// Songs whose file names are GBK, Big5, Latin-1 or Shift-JIS bytes appear
// in the device's table right after the copy, as a scan finds them, and
// the comparison counts them as there.
void TestCopy::namesInAnyEncodingShowRightAfterACopy()
{
    TestDir local;
    TestDir device;
    const QList<QPair<QByteArray, QString>> songs = {
        {QByteArray("\xc4\xe3\xba\xc3.mp3"), QStringLiteral("GBK")},          // 你好
        {QByteArray("\xa7\x41\xa6\x6e.mp3"), QStringLiteral("Big5")},         // 你好
        {QByteArray("caf\xe9.mp3"), QStringLiteral("Latin-1")},                 // café
        {QByteArray("\x82\xb1\x82\xf1\x82\xc9.mp3"), QStringLiteral("Shift-JIS")}, // こんに
        {QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd.mp3"), QStringLiteral("UTF-8")},   // 你好
    };
    // QTemporaryDir removes by decoded names: these go by their bytes.
    const auto removeByBytes = qScopeGuard([&] {
        for (const auto &song : songs) {
            ::unlink(local.filePathBytes(song.first).constData());
            ::unlink(device.filePathBytes(song.first).constData());
        }
    });
    for (const auto &[name, title] : songs)
        QVERIFY(!local.createMp3Bytes(name, Song().title(title).artist("X").lyrics("la")).isEmpty());

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *localTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *deviceTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QCOMPARE(localTable->rowCount(), int(songs.size()));
    localTable->selectAll();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();

    for (const auto &[name, title] : songs)
        QVERIFY2(::access(device.filePathBytes(name).constData(), F_OK) == 0, name.toHex().constData());
    QStringList titles = column(deviceTable, 0);
    titles.sort();
    QCOMPARE(titles, (QStringList{"Big5", "GBK", "Latin-1", "Shift-JIS", "UTF-8"}));
    QCOMPARE(window.rowsMissingOnOtherSide(LOCAL), 0);
}

void TestCopy::cancelledCopyReportsWhatWasNotReached_data()
{
    QTest::addColumn<QString>("labelStart"); // the phase in which Cancel is pressed
    QTest::newRow("while the songs are checked") << "正在检查";
    QTest::newRow("while copying") << "正在复制 ";
}

void TestCopy::cancelledCopyReportsWhatWasNotReached()
{
    QFETCH(QString, labelStart);
    TestDir local;
    TestDir device;
    for (int i = 0; i < 5; ++i)
        local.createMp3(QStringLiteral("%1.mp3").arg(i), Song().title(QStringLiteral("T%1").arg(i)).artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    whenTopLevel<QProgressDialog>(
        [labelStart](QProgressDialog *dialog) { return dialog->labelText().startsWith(labelStart); },
        [](QProgressDialog *dialog) { dialog->cancel(); });
    auto report = answerCopyReport();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*report, QStringLiteral("已复制 0 首；已取消，5 首未复制\n"));
    QCOMPARE(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->rowCount(), 0);
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

void TestCopy::lyricSwitchTakesEffectAtTheNextCopy()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("plain.mp3"), Song().title("Plain").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *copy = window.findChild<QPushButton *>(QStringLiteral("copyToRemote"));

    table->selectAll();
    auto report = answerCopyReport();
    copy->click();
    QCOMPARE(*report, QStringLiteral("已复制 0 首；1 首没有歌词未复制\n没有歌词，未复制（1 首）\n  plain.mp3\n"));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));

    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 1;
    window.saveSettings(record);
    table->selectAll();
    copy->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));
}

// The report's "copy these too" sends exactly the songs held back for want
// of lyrics, audio only: the songs without lyrics arrive, and the song the
// first copy sent is not sent again (it would be reported as already there,
// and a copy with its lyrics would bring back the lyric file taken away).
void TestCopy::heldBackSongsGoWithOneClick()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("sung.mp3"), Song().title("Sung").artist("X"));
    local.createFile(QStringLiteral("sung.lrc"), "[00:00.00]la\n");
    local.createMp3(QStringLiteral("plain1.mp3"), Song().title("Plain 1").artist("X"));
    local.createMp3(QStringLiteral("plain2.mp3"), Song().title("Plain 2").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    auto first = std::make_shared<QString>();
    auto second = std::make_shared<QString>();
    auto secondWatch = std::make_shared<QPointer<QTimer>>();
    const QString deviceLyric = device.filePath(QStringLiteral("sung.lrc"));
    whenModal<CopyResult>([first, second, secondWatch, deviceLyric](CopyResult *dialog) {
        *first = dialog->text();
        QFile::remove(deviceLyric);
        auto *send = dialog->findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"));
        *first += QLatin1Char('|') + send->text();
        // A second report only if the second copy has something to say.
        *secondWatch = whenModal<CopyResult>([second](CopyResult *next) {
            *second = next->text();
            next->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        }, 1500);
        send->click();
    });
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // Both copies and their reports come inside the click: no report is left
    // to watch for, and the watch would answer the next test's.
    delete secondWatch->data();

    QCOMPARE(*first, QStringLiteral("已复制 1 首；2 首没有歌词未复制\n没有歌词，未复制（2 首）\n  plain1.mp3\n  plain2.mp3\n"
                                    "|也复制这 2 首没有歌词的歌曲"));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain1.mp3"))));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain2.mp3"))));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("sung.mp3"))));
    QVERIFY(!QFile::exists(deviceLyric));
    QCOMPARE(*second, QString()); // nothing went otherwise than asked
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), 0),
             (QStringList{"Plain 1", "Plain 2", "Sung"}));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已复制 3 首"));
}

// Whether an unchanged song holds lyrics was read by the scan: the copy
// asks TagLib nothing about it.
void TestCopy::copyReusesWhatTheScanRead()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("plain.mp3"), Song().title("Plain").artist("X"));
    local.createMp3(QStringLiteral("sung.mp3"), Song().title("Sung").artist("X").lyrics("la la"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto report = answerCopyReport();
    const quint64 opened = tagFilesOpened();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY2(report->contains(QStringLiteral("plain.mp3")), qPrintable(*report)); // held back: no lyrics
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("sung.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));
    // Only the device's rescan read a tag: the song it received.
    QCOMPARE(tagFilesOpened() - opened, quint64(1));
}

void TestCopy::cancelAnswersDuringASlowLyricCheck()
{
    TestDir local;
    TestDir device;
    const QString song =
        local.createFlac(QStringLiteral("slow.flac"), Song().title("Slow").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    // Now the song changed since the scan read it (so what the scan read no
    // longer answers), it answers reads late, as on a slow device (its read
    // takes seconds), and lyrics are required: the copy must ask it.
    {
        QFile file(song);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    markSlowToRead(QFile::encodeName(song).constData(), 2000);
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    // Pressed once the window has shown (after half a second): the read is under way by then.
    whenTopLevel<QProgressDialog>(
        [](QProgressDialog *dialog) {
            return dialog->isVisible() && dialog->labelText().startsWith(QStringLiteral("正在检查"));
        },
        [](QProgressDialog *dialog) { dialog->cancel(); });
    auto report = answerCopyReport();
    const quint64 opened = tagFilesOpened();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The copy ended while TagLib was still at the file.
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(*report, QStringLiteral("已复制 0 首；已取消，1 首未复制\n"));
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
    tagReaderPool().waitForDone();
    clearSlowReads();
}

QTEST_MAIN(TestCopy)
#include "tst_ui_copy.moc"
