// A copy into a FAT card that fills up on the way: whatever errno its
// driver gives for it (fusefat: EPERM), the report says the device is full,
// and before the copy the status bar says its free space is not known.

#include "deviceimage.h"
#include "mainwindowdriving.h"
#include "windowdriving.h"
#include "windowsuite.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTest>

using namespace windowdriving;

class TestDeviceFull : public WindowSuite
{
    Q_OBJECT

private slots:
    void fullCardIsReportedFull();
};

void TestDeviceFull::fullCardIsReportedFull()
{
    DeviceImage card(DeviceImage::Fat32, QStringLiteral("FULLCARD"), 40);
    TB_MOUNT_OR_SKIP(card);
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1})");
    const QString folder = card.mountPoint() + QStringLiteral("/Music");
    QVERIFY(QDir().mkpath(folder));
    TestDir local;
    for (int i = 0; i < 3; ++i)
        local.createFile(QStringLiteral("big%1.mp3").arg(i), QByteArray(512 * 1024, char('a' + i)));

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, folder);
    tableOf(window, LOCAL)->selectAll();
    QTRY_VERIFY2(selectionInfo(window).contains(QStringLiteral("设备剩余空间未知")), qPrintable(selectionInfo(window)));

    // Another program fills the card to its last byte.
    QFile filler(card.mountPoint() + QStringLiteral("/filler.bin"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1024 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    answers.clear();
    copyAll(window, LOCAL);
    const QString report = answers.lastReport();
    QVERIFY2(report.contains(QStringLiteral("未能复制：设备已满（3 首）")), qPrintable(report));
    QVERIFY2(!report.contains(QStringLiteral("没有权限")), qPrintable(report));
}

QTEST_MAIN(TestDeviceFull)
#include "tst_ui_devicefull.moc"
