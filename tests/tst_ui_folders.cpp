// Choosing the two folders in the main window: through the real directory
// chooser, the scan and the busy window, a cancelled choice or scan, a
// damaged catalogue, a folder gone and back, the same folder on both sides,
// refresh without a folder, and the heading that names the folder.

#include "dialogs/loadingpage.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "slowreads.h"
#include "song.h"
#include "tags/tagreader.h"
#include "windowsuite.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

// Runs the real main window in-process and checks what a user would see after picking folders:
// table rows, labels, status bar and log lines. Each test builds its own music folders, constructs
// a window, and arms the reply to a chooser, message box or busy window before the action that
// opens it. The checks follow directly after that action, so they rely on the chooser and the scan
// having finished when the call returns. Settings files and some folders go into the inherited
// m_work directory; everything else is local to one test.
class TestFolders : public WindowSuite
{
    Q_OBJECT

private slots:
    void choosingAFolderScansAndFillsTheTable();
    // Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, so
    // renaming one of a pair without the other breaks the link.
    void sortColumnOrdersTheTable_data();
    void sortColumnOrdersTheTable();
    void sortColumnOrdersChineseByPinyin_data();
    void sortColumnOrdersChineseByPinyin();
    void cancelledChooserKeepsTheSide();
    void damagedCatalogueIsRefusedAndKept();
    void refreshWithoutFolderOnlyLogs();
    void refreshWithoutFolderSaysSo_data();
    void refreshWithoutFolderSaysSo();
    void vanishedFolderIsDisconnectedAndComesBack();
    void sameFolderOnBothSides_data();
    void sameFolderOnBothSides();
    void cancelledScanKeepsWhatWasReadAndCompletesLater();
    void busyWindowAndChooserNameTheFolder();
    void busyWindowNamesTheSongBeingRead();
    void headingShowsTheFolderShortenedInTheMiddle();
};

// Takes one choice from start to end: five files go in, three of them songs, and the table, the
// log, the tooltip and the song count must agree on three.
void TestFolders::choosingAFolderScansAndFillsTheTable()
{
    TestDir music;
    music.createMp3(QStringLiteral("b.mp3"), Song().title("Zebra").artist("Z"));
    music.createMp3(QStringLiteral("a.mp3"), Song().title("apple").artist("A"));
    // The only song with album, year and track. It differs from a.mp3 in the title's case alone,
    // which fixes it at row 1, where the column checks below look for it.
    music.createFlac(QStringLiteral("c.flac"),
                     Song().title("Apple").artist("B").album("Fruit").genre("Pop").year(1999).track(3));
    // Neither this file nor the lyrics file, which shares its base name with c.flac, may add a row
    // or raise the count.
    music.createFile(QStringLiteral("notes.txt"), "not music");
    music.createFile(QStringLiteral("c.lrc"), "[00:01]la");

    Tunebridge window;
    window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    // Started after the window is built, so that the exact count of two lines below covers the
    // choice and its scan only.
    LogCapture capture;
    choose(window, LOCAL, music.path());

    // The catalogue is written into the chosen folder itself, next to the songs.
    QVERIFY(QFile::exists(music.filePath(QStringLiteral("musicInfo.db"))));
    // By title as a reader orders it: case after letter.
    QCOMPARE(column(table, 0), (QStringList{"apple", "Apple", "Zebra"}));
    QCOMPARE(cell(table, 1, 2), QStringLiteral("Fruit"));
    QCOMPARE(cell(table, 1, 4), QStringLiteral("1999"));
    QCOMPARE(cell(table, 1, 5), QStringLiteral("3"));
    QCOMPARE(cell(table, 0, 4), QStringLiteral("<none>")); // no year: empty cell
    QCOMPARE(cell(table, 0, 5), QStringLiteral("<none>"));

    const QStringList log = capture.appLines();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), QStringLiteral("[INFO] Scanning started"));
    // The duration is a floating point number that may be printed with an exponent, such as 1e-05,
    // hence e, plus and minus in the character class.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[INFO\\] Scanning finished in [0-9.e+-]+ seconds$"))
                 .match(log.at(1))
                 .hasMatch(),
             qPrintable(log.at(1)));

    // The user sees which folder the side holds and how many songs it has.
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    QVERIFY(info);
    QVERIFY(info->toolTip().contains(music.path()));
    QCOMPARE(info->text(), QStringLiteral("本地：3 首歌曲"));
    // The busy window is gone again.
    for (LoadingPage *page : topLevelsOf<LoadingPage>())
        QVERIFY(!page->isVisible());
}

// Settings 1, 2 and 3 select title, artist and album, shown in table columns 0, 1 and 2. The
// values 0 and 7 lie on either side of that range and must fall back to the title.
void TestFolders::sortColumnOrdersTheTable_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("title") << 1 << 0 << QStringList{"apple", "Apple", "Zebra"};
    QTest::newRow("artist") << 2 << 1 << QStringList{"Ann", "Bob", "cat"};
    QTest::newRow("album") << 3 << 2 << QStringList{"A1", "B1", "c1"};
    QTest::newRow("zero sorts by title") << 0 << 0 << QStringList{"apple", "Apple", "Zebra"};
    QTest::newRow("seven sorts by title") << 7 << 0 << QStringList{"apple", "Apple", "Zebra"};
}

// Sorting by album puts the files in the order 3, 1, 2, while title gives 2, 3, 1, so an album
// setting that is ignored is noticed.
void TestFolders::sortColumnOrdersTheTable()
{
    QFETCH(int, sortBy);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    // Written before the window is constructed, because this file is the only way the sort setting
    // reaches it. For the album row the content is {"sortBy": 3}.
    m_work->createFile(QStringLiteral("settings.json"), QStringLiteral("{\"sortBy\": %1}").arg(sortBy).toUtf8());
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Zebra").artist("cat").album("B1"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("apple").artist("Ann").album("c1"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Apple").artist("Bob").album("A1"));
    Tunebridge window;
    choose(window, REMOTE, music.path());
    // The leading :: is needed: the fetched int named column hides the helper function of the same
    // name.
    QCOMPARE(::column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), column), expected);
}

// The sort setting orders as a header click does: in Chinese, Chinese by
// pinyin (by character code it would be 北 U+5317, 周 U+5468, 阿 U+963F)
// and before Latin.
void TestFolders::sortColumnOrdersChineseByPinyin_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("title") << 1 << "Chinese" << 0 << QStringList{"阿", "北", "周", "Zoo"};
    QTest::newRow("artist") << 2 << "Chinese" << 1 << QStringList{"阿", "北", "周", "Zoo"};
    QTest::newRow("album") << 3 << "Chinese" << 2 << QStringList{"阿", "北", "周", "Zoo"};
    // English has no pinyin: Latin first, Chinese by its default order.
    QTest::newRow("title, English") << 1 << "English" << 0 << QStringList{"Zoo", "北", "周", "阿"};
}

// Each song carries one value as title, artist and album, so the same expected list serves
// whichever column is sorted. The files are created as 北, Zoo, 阿, 周, which matches neither
// expected order, so rows left in creation order fail.
void TestFolders::sortColumnOrdersChineseByPinyin()
{
    QFETCH(int, sortBy);
    QFETCH(QString, language);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    // The first arg fills %1 and the second %2, giving for example {"sortBy": 1, "language":
    // "Chinese"}. Both settings must be in place before the window is built.
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": %1, "language": "%2"})").arg(sortBy).arg(language).toUtf8());
    TestDir music;
    int n = 0;
    for (const char *name : {"北", "Zoo", "阿", "周"}) {
        const QString value = QString::fromUtf8(name);
        music.createMp3(QStringLiteral("%1.mp3").arg(++n), Song().title(value).artist(value).album(value));
    }
    Tunebridge window;
    choose(window, LOCAL, music.path());
    QCOMPARE(::column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), column), expected);
}

// Cancels twice, once while the side is empty and once while it holds a folder, because the two
// cases differ: the first does nothing at all, the second scans again.
void TestFolders::cancelledChooserKeepsTheSide()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("One").artist("X"));
    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLocal"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));

    {
        LogCapture capture;
        // The reply has to be armed first, since trigger() runs the chooser and comes back only
        // after it has closed.
        cancelFolder();
        action->trigger();
        // No log line at all: with no folder to fall back on, not even the start of a scan is
        // reported.
        QCOMPARE(capture.appLines(), QStringList());
        QCOMPARE(table->rowCount(), 0);
    }
    answerFolder(music.path());
    action->trigger();
    QCOMPARE(table->rowCount(), 1);

    // A cancelled choice for a side that has a folder scans that folder again.
    music.createMp3(QStringLiteral("b.mp3"), Song().title("Two").artist("X"));
    LogCapture capture;
    cancelFolder();
    action->trigger();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

// A side that already holds a good folder is pointed at one whose catalogue cannot be opened. The
// switch must fail as a whole: message shown, file untouched, earlier folder still in use.
void TestFolders::damagedCatalogueIsRefusedAndKept()
{
    TestDir good;
    good.createMp3(QStringLiteral("a.mp3"), Song().title("Kept").artist("X"));
    TestDir damaged;
    // One repeated byte makes a file that does not open as a database. It is kept in a variable so
    // the file can be compared with it byte for byte afterwards.
    const QByteArray garbage(4096, '\x5a');
    damaged.createFile(QStringLiteral("musicInfo.db"), garbage);
    // A readable song beside the bad catalogue: had the side switched over, this title would turn
    // up in the table.
    damaged.createMp3(QStringLiteral("b.mp3"), Song().title("Other").artist("Y"));

    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLocal"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    answerFolder(good.path());
    action->trigger();
    QCOMPARE(column(table, 0), QStringList{"Kept"});

    LogCapture capture;
    answerFolder(damaged.path());
    // The returned text is filled in when the box appears during trigger(), so it may be read only
    // after that call.
    auto box = answerMessageBox();
    action->trigger();
    QVERIFY2(box->contains(damaged.path()), qPrintable(*box));
    // Plain words first (what Tunebridge needs there), then the technical reason.
    QVERIFY2(box->contains(QStringLiteral("Tunebridge 需要")) && box->contains(QStringLiteral("musicInfo.db"))
                 && box->contains(QStringLiteral("只读")) && box->contains(QStringLiteral("技术原因：")),
             qPrintable(*box));
    QVERIFY2(capture.appLines().value(0).startsWith(QStringLiteral("[WARN] Error opening database: \"")),
             qPrintable(capture.appLines().join('\n')));
    // The refused file must not be repaired, emptied or replaced by a new catalogue, as it may be
    // the user's data.
    QFile file(damaged.filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);

    // The side still holds the earlier folder and catalogue.
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table, 0), QStringList{"Kept"});
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    QVERIFY(info->toolTip().contains(good.path()));
}

// The start is logged before the folder is checked, so a refresh with nothing chosen leaves
// exactly these two lines and no line about finishing.
void TestFolders::refreshWithoutFolderOnlyLogs()
{
    Tunebridge window;
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] Scanning started", "[WARN] No path selected"}));
}

// The first column is the object name of the button to click, the second the words by which the
// status message must name that side.
void TestFolders::refreshWithoutFolderSaysSo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("named");
    QTest::newRow("local") << "refreshLocal" << "本地文件夹";
    QTest::newRow("device") << "refreshRemote" << "设备文件夹";
}

void TestFolders::refreshWithoutFolderSaysSo()
{
    QFETCH(QString, button);
    QFETCH(QString, named);
    Tunebridge window;
    window.show();
    window.findChild<QPushButton *>(button)->click();
    const QString message = window.statusBar()->currentMessage();
    QVERIFY2(message.contains(named), qPrintable(message));
}

// Goes through three states of one side: connected with two songs, folder missing, folder back
// with a third song.
void TestFolders::vanishedFolderIsDisconnectedAndComesBack()
{
    TestDir music;
    // A subfolder is used so that it can be renamed away and back while the temporary directory
    // around it stays in place.
    const QString folder = music.createDir(QStringLiteral("player"));
    music.createMp3(QStringLiteral("player/a.mp3"), Song().title("A").artist("X"));
    music.createMp3(QStringLiteral("player/b.mp3"), Song().title("B").artist("X"));
    Tunebridge window;
    choose(window, REMOTE, folder);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QCOMPARE(table->rowCount(), 2);

    // The device goes away (here: the folder moves). Not a permission
    // problem and no message box: the side says it is not connected and
    // keeps its rows.
    const QString moved = music.filePath(QStringLiteral("moved"));
    // The rename takes the catalogue along with the songs, so both disappear together and both
    // return together.
    QVERIFY(QDir().rename(folder, moved));
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(table->rowCount(), 2);
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("设备已断开连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(), QStringLiteral("设备：未连接"));
    QVERIFY(capture.appLines().contains(QStringLiteral("[WARN] Folder not available \"%1\" 2").arg(folder)));
    QVERIFY(!capture.appLines().contains(QStringLiteral("[INFO] Scanning finished in"), Qt::CaseSensitive));

    QVERIFY(QDir().rename(moved, folder));
    // Added before the refresh: the old rows were kept while the folder was away, so only a third
    // row proves that the folder was really scanned again.
    music.createMp3(QStringLiteral("player/c.mp3"), Song().title("C").artist("X"));
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(table, 0), (QStringList{"A", "B", "C"}));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text().startsWith(QStringLiteral("设备：3")));
}

void TestFolders::sameFolderOnBothSides_data()
{
    QTest::addColumn<bool>("throughLink"); // the device side is given a link to the local folder
    QTest::addColumn<bool>("goOn");        // the answer to the question
    QTest::newRow("same path, go on") << false << true;
    QTest::newRow("same path, keep the earlier folder") << false << false;
    QTest::newRow("through a link, go on") << true << true;
}

// The device side starts with a different folder, so that answering No has something to go back
// to: O stays in the table. With Yes the table shows A from the shared folder.
void TestFolders::sameFolderOnBothSides()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, goOn);
    TestDir music;
    TestDir other;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    other.createMp3(QStringLiteral("o.mp3"), Song().title("O").artist("X"));
    QString second = music.path();
    if (throughLink) {
        // The link's path differs from the local folder's path as text, so comparing the two
        // strings would not find the match. It is placed outside the music folder to keep that
        // folder's content the same in all rows.
        second = m_work->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(music.path(), second));
    }
    Tunebridge window;
    auto *notices = window.findChild<QLabel *>(QStringLiteral("statusNotices"));
    QVERIFY(notices);
    choose(window, LOCAL, music.path());
    choose(window, REMOTE, other.path());
    // Starting point for the later checks: two different folders give no notice.
    QCOMPARE(notices->text(), QString());

    // Armed only now, as the two choices above are of different folders and raise no question.
    auto question = answerMessageBox(goOn ? QMessageBox::Yes : QMessageBox::No);
    choose(window, REMOTE, second);
    // The question must name the path as it was chosen, which in the link case is the link and not
    // its target.
    QVERIFY2(question->startsWith(QStringLiteral("同一个文件夹|")) && question->contains(second), qPrintable(*question));
    auto *deviceTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    // After No nothing is shared, so the rest, which needs both sides on one folder, does not
    // apply.
    if (!goOn) {
        QCOMPARE(column(deviceTable, 0), QStringList{"O"});
        QCOMPARE(notices->text(), QString());
        return;
    }
    QCOMPARE(column(deviceTable, 0), QStringList{"A"});
    QVERIFY2(notices->text().contains(QStringLiteral("两侧显示的是同一个文件夹")), qPrintable(notices->text()));

    // Both connections then work on one file: neither may keep a read open
    // that blocks the other's writes.
    music.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("X"));
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(deviceTable, 0), (QStringList{"A", "B"}));
    // The device refresh has just added B to the shared catalogue. The local side must now read
    // the same file and show B too, without either refresh logging a warning.
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0), (QStringList{"A", "B"}));
    for (const QString &line : capture.appLines())
        QVERIFY2(!line.startsWith(QStringLiteral("[WARN]")), qPrintable(line));

    // Another folder on the device side: the notice goes.
    choose(window, REMOTE, other.path());
    QCOMPARE(notices->text(), QString());
}

// Cancels a scan of twelve songs part way, checks that the short list is marked as such, then
// refreshes and expects the full list with the marks gone.
void TestFolders::cancelledScanKeepsWhatWasReadAndCompletesLater()
{
    TestDir music;
    // Width 2 with fill '0' gives file names such as 03.mp3, while the titles stay unpadded, as in
    // Song 3. Compared as plain text, Song 11 would come before Song 2 and Song 9 would be last.
    for (int i = 0; i < 12; ++i)
        music.createMp3(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
                        Song().title(QStringLiteral("Song %1").arg(i)).artist("X"));
    Tunebridge window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    // The busy window's Cancel, pressed as soon as it shows.
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [](LoadingPage *page) {
                                  page->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                              });
    LogCapture capture;
    choose(window, LOCAL, music.path());
    // How many songs were read before the click depends on timing, so only the upper limit is
    // checked.
    QVERIFY(table->rowCount() < 12);
    // A cancelled scan ends its log like a complete one, so this line does not tell the two apart;
    // the labels below do.
    QVERIFY(capture.appLines().constLast().startsWith(QStringLiteral("[INFO] Scanning finished in")));
    // The counts do not pass for the folder's: the list is called
    // incomplete, and the status bar says how to finish it.
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    auto *notices = window.findChild<QLabel *>(QStringLiteral("statusNotices"));
    QVERIFY2(info->text().endsWith(QStringLiteral("（列表不完整）")), qPrintable(info->text()));
    QVERIFY2(notices->text().contains(QStringLiteral("本地列表不完整")) && notices->text().contains(QStringLiteral("F5")),
             qPrintable(notices->text()));

    // The refresh needs no reset after the cancel: it brings in the songs still lacking and clears
    // both the heading's suffix and the notice.
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(cell(table, 11, 0), QStringLiteral("Song 11")); // numbers in titles as numbers
    QCOMPARE(info->text(), QStringLiteral("本地：12 首歌曲"));
    QCOMPARE(notices->text(), QString());
}

// A song that a slow device takes seconds to read is named in the busy
// window under the folder while the scan waits for it; the line goes with
// the scan.
void TestFolders::busyWindowNamesTheSongBeingRead()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    const QString slow = music.createFlac(QStringLiteral("b.flac"), Song().title("B").artist("X"));
    QVERIFY(!slow.isEmpty());
    music.createMp3(QStringLiteral("c.mp3"), Song().title("C").artist("X"));
    // The path is passed in the encoding of the file system, as a plain char string. The delay
    // holds the scan at this file long enough for its name to reach the busy window.
    markSlowToRead(QFile::encodeName(slow).constData(), 1500);
    Tunebridge window;
    window.show();
    // Shared with the callback, which holds its own copy of the pointer, so the string outlives
    // this function should the callback run after an early return.
    auto busyText = std::make_shared<QString>();
    // Being visible is not enough here: the window can show the folder before the slow song is
    // reached, so the condition waits for the file name. The text is copied before Cancel is
    // clicked, because the line disappears with the scan.
    whenTopLevel<LoadingPage>(
        [](LoadingPage *page) {
            return page->isVisible()
                && page->findChild<QLabel *>(QStringLiteral("label"))->text().contains(QStringLiteral("b.flac"));
        },
        [busyText](LoadingPage *page) {
            *busyText = page->findChild<QLabel *>(QStringLiteral("label"))->text();
            page->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        });
    choose(window, LOCAL, music.path());
    // Cancelling the scan need not end a read already under way. The pool has to be idle before
    // the delay is lifted and before the temporary folder is removed with the file in it.
    tagReaderPool().waitForDone();
    clearSlowReads();

    const QStringList lines = busyText->split(QLatin1Char('\n'));
    // Exactly two lines: the folder with its path first, then the song by its file name alone,
    // without the path.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).contains(music.path()), qPrintable(*busyText));
    QCOMPARE(lines.at(1), QStringLiteral("正在读取 b.flac"));
    // Pages may still exist after they are hidden, so their labels are checked for a leftover
    // reading line.
    for (LoadingPage *page : topLevelsOf<LoadingPage>())
        QVERIFY2(!page->findChild<QLabel *>(QStringLiteral("label"))->text().contains(QStringLiteral("正在读取")),
                 qPrintable(page->findChild<QLabel *>(QStringLiteral("label"))->text()));
}

// Opens the chooser once for each side and compares titles; the first round also goes on to a scan
// to catch the busy window's text.
void TestFolders::busyWindowAndChooserNameTheFolder()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    Tunebridge window;
    window.show();

    auto chooserTitle = std::make_shared<QString>();
    // Capturing music by reference works because trigger() below runs the whole dialog while music
    // is still in scope.
    whenModal<QFileDialog>([chooserTitle, &music](QFileDialog *dialog) {
        *chooserTitle = dialog->windowTitle();
        dialog->setDirectory(music.path());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto busyText = std::make_shared<QString>();
    // This watch is set before the trigger as well: the busy window comes and goes inside that
    // call, and its text could not be read afterwards.
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [busyText](LoadingPage *page) {
                                  *busyText = page->findChild<QLabel *>(QStringLiteral("label"))->text();
                              });
    window.findChild<QAction *>(QStringLiteral("actionRemote"))->trigger();
    QVERIFY2(chooserTitle->contains(QStringLiteral("设备文件夹")), qPrintable(*chooserTitle));
    QVERIFY2(busyText->contains(music.path()) && busyText->contains(QStringLiteral("设备")), qPrintable(*busyText));
    // The window's title keeps its fixed text.
    for (LoadingPage *page : topLevelsOf<LoadingPage>())
        QCOMPARE(page->windowTitle(), QStringLiteral("正在加载，请等待..."));

    // A reply is armed anew for the second dialog. It overwrites the earlier title, so if no
    // dialog opened, the old device title would remain and the last check would fail.
    whenModal<QFileDialog>([chooserTitle](QFileDialog *dialog) {
        *chooserTitle = dialog->windowTitle();
        dialog->reject();
    });
    window.findChild<QAction *>(QStringLiteral("actionLocal"))->trigger();
    QVERIFY2(chooserTitle->contains(QStringLiteral("本地文件夹")), qPrintable(*chooserTitle));
}

// Uses a path too wide for its half of the window and checks three things: the label keeps the
// full path, the shortened form shows both ends, and the label does not spread into the other
// half.
void TestFolders::headingShowsTheFolderShortenedInTheMiddle()
{
    const QString deep = m_work->createDir(QStringLiteral("a rather long folder name at the start/"
                                                          "and another long folder name in the middle/"
                                                          "and a third one/Music at the end"));
    m_work->createMp3(QStringLiteral("a rather long folder name at the start/and another long folder name in the "
                                     "middle/and a third one/Music at the end/s.mp3"),
                      Song().title("S").artist("X"));
    Tunebridge window;
    // A fixed width makes the result independent of the default window size: each half gets
    // roughly 512 pixels, less than the path needs.
    window.resize(1024, 700);
    window.show();
    // Label widths are meaningful only once the window is on screen and laid out, so the measuring
    // below waits for that.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, deep);
    auto *heading = window.findChild<QLabel *>(QStringLiteral("folderLocal"));
    // The label's text stays the full path even though it does not fit; the shortened form is not
    // stored there.
    QCOMPARE(heading->text(), deep);
    QVERIFY2(heading->toolTip().contains(deep), qPrintable(heading->toolTip()));
    // Too long for half the window: shortened, both ends kept.
    QVERIFY(heading->fontMetrics().horizontalAdvance(deep) > heading->width());
    // Works out the shortened form from the label's own font and inner width. The result must
    // contain the ellipsis U+2026, begin with the path's first three characters and finish with
    // "end".
    const QString shown = heading->fontMetrics().elidedText(deep, Qt::ElideMiddle, heading->contentsRect().width());
    QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(deep.left(3)) && shown.endsWith(QStringLiteral("end")),
             qPrintable(shown));
    // The heading stays inside its half of the window.
    const QRect inWindow(heading->mapTo(&window, QPoint(0, 0)), heading->size());
    QVERIFY(inWindow.right() < tableOf(window, REMOTE)->mapTo(&window, QPoint(0, 0)).x());
}

// Supplies main() with the QApplication that widgets need and runs the slots in order of
// declaration. The moc output is included below because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_MAIN(TestFolders)
#include "tst_ui_folders.moc"
