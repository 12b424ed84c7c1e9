// The main window on folders mounted for the test (tmpfs, a read-only bind
// mount): a read-only folder as a source, a folder turned read-only, a
// device too small for the copy, and a device pulled out before a copy.

#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class TestMountedFolders : public WindowSuite
{
    Q_OBJECT

private slots:
    void readOnlyFolderIsASource();
    void folderTurnedReadOnlyKeepsItsCatalogueHere();
    void tooLittleRoomAsksFirst();
    void unpluggedDeviceReceivesNothing();
    void fullDeviceIsComparedByWhatTheTableShows();
};

// A device filled to its last byte: the scan reads its songs but cannot
// write them into its catalogue. The table shows them, and the marks and
// counts follow the table, not the catalogue left without them.
void TestMountedFolders::fullDeviceIsComparedByWhatTheTableShows()
{
    const QString dir = m_work->createDir(QStringLiteral("full"));
    if (!mountTmpfs(dir, QStringLiteral("size=512k")))
        QSKIP("mounting a tmpfs is not permitted here");
    m_mounts << dir;
    TestDir local;
    for (const char *title : {"A", "B", "C", "D", "E", "F"})
        local.createMp3(QStringLiteral("%1.mp3").arg(QLatin1String(title)), Song().title(title).artist("X"));

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, dir); // an empty catalogue is made there
    QCOMPARE(window.rowsMissingOnOtherSide(LOCAL), 6);

    for (const QString &name : {QStringLiteral("A.mp3"), QStringLiteral("B.mp3"), QStringLiteral("C.mp3")})
        QVERIFY(QFile::copy(local.filePath(name), dir + QLatin1Char('/') + name));
    {
        QFile filler(dir + QStringLiteral("/filler.bin"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    auto box = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QVERIFY2(box->contains(QStringLiteral("无法更新")), qPrintable(*box));
    auto *deviceTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QStringList titles = column(deviceTable, 0);
    titles.sort();
    QCOMPARE(titles, (QStringList{"A", "B", "C"}));
    QCOMPARE(window.rowsMissingOnOtherSide(LOCAL), 3);
    QCOMPARE(window.rowsMissingOnOtherSide(REMOTE), 0);
    auto *localTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    QStringList marked;
    for (int row = 0; row < localTable->rowCount(); ++row) {
        if (!window.missingMark(LOCAL, row).isEmpty())
            marked << cell(localTable, row, 0);
    }
    marked.sort();
    QCOMPARE(marked, (QStringList{"D", "E", "F"}));

    // A whole-table refill that does not scan ("only missing" ticked and
    // unticked) shows them still, and the counts stay with the table.
    auto *onlyMissing = window.findChild<QAbstractButton *>(QStringLiteral("missingOnlyRemote"));
    QVERIFY(onlyMissing);
    onlyMissing->click();
    onlyMissing->click();
    QVERIFY(!onlyMissing->isChecked());
    titles = column(deviceTable, 0);
    titles.sort();
    QCOMPARE(titles, (QStringList{"A", "B", "C"}));
    QCOMPARE(window.rowsMissingOnOtherSide(LOCAL), 3);
}

// A read-only folder (a music share, a locked card) opens with its catalogue
// kept on this computer, says so once, and refuses copies into it.
void TestMountedFolders::readOnlyFolderIsASource()
{
    const QString dir = m_work->createDir(QStringLiteral("readonly"));
    if (!mountTmpfs(dir, QStringLiteral("ro,size=1m")))
        QSKIP("mounting a read-only tmpfs is not permitted here");
    m_mounts << dir;
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));

    Tunebridge window;
    choose(window, LOCAL, local.path());
    LogCapture capture;
    answerFolder(dir);
    auto box = answerMessageBox();
    window.findChild<QAction *>(QStringLiteral("actionRemote"))->trigger();
    QVERIFY2(box->contains(dir) && box->contains(QStringLiteral("只读")), qPrintable(*box));
    QVERIFY(capture.appLines().contains(QStringLiteral("[INFO] Scanning started")));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/musicInfo.db")));

    // Said once: choosing it again asks nothing.
    choose(window, REMOTE, dir);

    // Copying into it says why not, and writes nothing.
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto refused = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY2(refused->contains(QStringLiteral("只读")), qPrintable(*refused));
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A folder that turned read-only after its catalogue was made keeps that
// catalogue on this computer from then on: every song it holds is shown.
void TestMountedFolders::folderTurnedReadOnlyKeepsItsCatalogueHere()
{
    // Inside the working folder, which outlives the mount (undone in cleanup).
    TestDir &music = *m_work;
    const QString folder = music.createDir(QStringLiteral("player"));
    music.createMp3(QStringLiteral("player/a.mp3"), Song().title("A").artist("X"));
    {
        Tunebridge first;
        choose(first, LOCAL, folder);
    }
    music.createMp3(QStringLiteral("player/b.mp3"), Song().title("B").artist("X"));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) != 0)
        QSKIP("bind mounts are not permitted here");
    m_mounts << folder;
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}),
             0);
    const QByteArray before = [&] {
        QFile file(folder + QStringLiteral("/musicInfo.db"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    Tunebridge window;
    auto box = answerMessageBox();
    choose(window, LOCAL, folder);
    QVERIFY2(box->contains(QStringLiteral("只读")) && box->contains(QStringLiteral("这台电脑")), qPrintable(*box));
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0), (QStringList{"A", "B"}));
    QFile file(folder + QStringLiteral("/musicInfo.db"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMountedFolders::tooLittleRoomAsksFirst()
{
    TestDir local;
    const QString dir = m_work->createDir(QStringLiteral("small-device"));
    if (!mountTmpfs(dir, QStringLiteral("size=256k")))
        QSKIP("mounting a tmpfs is not permitted here");
    m_mounts << dir;
    const QString big = local.createMp3(QStringLiteral("big.mp3"), Song().title("Big").artist("X"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(QByteArray(1024 * 1024, '\0')) == 1024 * 1024);
    }
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, dir);
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto *copy = window.findChild<QPushButton *>(QStringLiteral("copyToRemote"));

    // Stop: nothing is written.
    auto question = answerMessageBox(QMessageBox::No);
    copy->click();
    QVERIFY2(question->contains(QStringLiteral("MB")), qPrintable(*question));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});

    // Go on: the copy fails, is reported, and leaves no partial file.
    answerMessageBox(QMessageBox::Yes);
    auto report = answerCopyReport();
    copy->click();
    QVERIFY2(report->startsWith(QStringLiteral("已复制 0 首；1 首失败\n未能复制：")), qPrintable(*report));
    QVERIFY2(report->endsWith(QStringLiteral("\n  big.mp3\n")), qPrintable(*report));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

void TestMountedFolders::unpluggedDeviceReceivesNothing()
{
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    local.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("X"));
    const QString device = m_work->createDir(QStringLiteral("device"));
    if (!mountTmpfs(device, QStringLiteral("size=1m")))
        QSKIP("mounting a tmpfs is not permitted here");
    m_mounts << device;
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "English"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device);
    // The player is pulled out: its folder is now an empty folder of the computer's disk.
    QCOMPARE(QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), device}), 0);

    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto refused = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The window is English, and so is the message.
    QVERIFY2(refused->contains(QStringLiteral("The device is disconnected")), qPrintable(*refused));
    QCOMPARE(QDir(device).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(),
             QStringLiteral("Device: not connected"));
}

QTEST_MAIN(TestMountedFolders)
#include "tst_ui_mountedfolders.moc"
