// The folder scan through the main window: the busy window's progress, a
// catalogue locked by another program, edited tags and byte names as the
// user sees them in the table.

#include "dialogs/loadingpage.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <memory>
#include <unistd.h>

class TestScanWindow : public WindowSuite
{
    Q_OBJECT

private slots:
    void progressIsNotPaintedPerFile();
    void lockedCatalogueIsSaidAndTheTableKept();
    void editedTagsAndByteNamesReachTheTable();
};

void TestScanWindow::progressIsNotPaintedPerFile()
{
    // A bar whose text changes repaints at once: per file, painting costs
    // more than the reads.
    constexpr int count = 5000;
    TestDir music;
    const QByteArray bytes = [&music] {
        QFile file(music.createMp3(QStringLiteral("template.mp3"), Song().title("Same").artist("Artist")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QFile::remove(music.filePath(QStringLiteral("template.mp3"))));
    for (int i = 0; i < count; ++i)
        QVERIFY(!music.createFile(QStringLiteral("song %1.mp3").arg(i, 4, 10, QLatin1Char('0')), bytes).isEmpty());

    Tunebridge window;
    LoadingPage *page = topLevelOf<LoadingPage>();
    QVERIFY(page);
    auto *bar = page->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    QSignalSpy changes(bar, &QProgressBar::valueChanged);
    QElapsedTimer clock;
    clock.start();
    choose(window, LOCAL, music.path());
    const qint64 elapsedMs = clock.elapsed();

    QCOMPARE(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->rowCount(), count);
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.constLast().constFirst().toInt(), count); // the final value is shown
    // At most one change per paint interval (100 ms), plus the first and the
    // last, however fast or slow the machine; and never near one per file.
    const qsizetype limit = qMin<qsizetype>(count / 10, elapsedMs / 100 + 3);
    QVERIFY2(changes.size() <= limit,
             qPrintable(QStringLiteral("%1 value changes in %2 ms").arg(changes.size()).arg(elapsedMs)));
}

void TestScanWindow::lockedCatalogueIsSaidAndTheTableKept()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("Artist"));
    Tunebridge window;
    choose(window, REMOTE, music.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QCOMPARE(column(table), QStringList{"A"});
    music.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("Artist"));

    // Another program holds a write transaction longer than the scan waits.
    const QString holder = QStringLiteral("tst_ui_scan_holder");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        other.setDatabaseName(music.filePath(QStringLiteral("musicInfo.db")));
        QVERIFY(other.open());
        QSqlQuery hold(other);
        QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        auto box = answerMessageBox(QMessageBox::Ok, boxText);
        LogCapture capture;
        window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
        QVERIFY2(box->contains(QDir::toNativeSeparators(music.path())), qPrintable(*box));
        QVERIFY2(box->contains(QStringLiteral("locked")), qPrintable(*box)); // SQLite's reason
        QCOMPARE(column(table), QStringList{"A"});
        const QStringList log = capture.appLines();
        QVERIFY(std::any_of(log.cbegin(), log.cend(), [&music](const QString &line) {
            return line.startsWith(QStringLiteral("[WARN] Cannot read catalogue in \"%1\"").arg(music.path()));
        }));

        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        hold.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(holder);

    // The lock gone, the next refresh catches up, one row per file.
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(table), (QStringList{"A", "B"}));
}

void TestScanWindow::editedTagsAndByteNamesReachTheTable()
{
    TestDir music;
    const QString plain = music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("Artist"));
    QVERIFY(!music.createMp3Bytes("\xC7\xE7\xCC\xEC.mp3", Song().title("GBK name").artist("Artist")).isEmpty());
    Tunebridge window;
    choose(window, LOCAL, music.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    QCOMPARE(column(table), (QStringList{"A", "GBK name"}));

    QVERIFY(writeMp3Tags(plain, Song().title("A, corrected").artist("Artist")));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table), (QStringList{"A, corrected", "GBK name"}));
    QCOMPARE(::unlink(music.filePathBytes("\xC7\xE7\xCC\xEC.mp3").constData()), 0);
}

QTEST_MAIN(TestScanWindow)
#include "tst_ui_scan.moc"
