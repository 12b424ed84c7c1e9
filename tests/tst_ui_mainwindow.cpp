// The main window driven as a user drives it: real folders chosen through the
// real directory chooser, real catalogues, real copies, real dialogs.

#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "tags/tagreader.h"
#include "dialogs/showdupe.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "slowreads.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <memory>

// Runs the main window through user-level scenarios and compares what tables, labels, message
// boxes, log lines and folders hold afterwards. A case fills its folders through TestDir, writes
// settings.json into the working folder before a Tunebridge is constructed when it needs settings,
// picks folders for the LOCAL and REMOTE sides and then presses widgets looked up by object name.
// Modal dialogs block the click that opens them, so their answers are armed beforehand and what
// they showed is read back through shared pointers. Cases that mount a file system note it in
// m_mounts for cleanup, and are skipped where mounting is not permitted.
class TestMainWindow : public WindowSuite
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared here. A slot ending in _data is not a test of
    // its own: it fills the table for the slot with the same name, which then runs once per row
    // and reads its values with QFETCH.
    void startupReadsSettings_data();
    void startupReadsSettings();
    void chosenLanguageReachesEveryWindow();
    void toolkitButtonsFollowTheLanguage_data();
    void toolkitButtonsFollowTheLanguage();
    void exitActionEndsWithStatusZero();
    void noDisplayIsSaidPlainly();

    void choosingAFolderScansAndFillsTheTable();
    void sortColumnOrdersTheTable_data();
    void sortColumnOrdersTheTable();
    void cancelledChooserKeepsTheSide();
    void damagedCatalogueIsRefusedAndKept();
    void readOnlyFolderIsASource();
    void refreshWithoutFolderOnlyLogs();
    // Paired with sameFolderOnBothSides() by its name, not by its place, so the slot declared
    // between the two changes nothing.
    void sameFolderOnBothSides_data();
    void vanishedFolderIsDisconnectedAndComesBack();
    void sameFolderOnBothSides();
    void folderTurnedReadOnlyKeepsItsCatalogueHere();
    void searchFiltersAndEmptyTextRescans();
    void cancelledScanKeepsWhatWasReadAndCompletesLater();

    void copyCommandsNeedTheSourceFolder_data();
    void copyCommandsNeedTheSourceFolder();
    void copyToDeviceReportsAndRescansAfterTheReport();
    void copySelectsByPairs();
    void copyToLocalIsSymmetric();
    void cancelledCopyReportsWhatWasNotReached_data();
    void cancelledCopyReportsWhatWasNotReached();
    void tooLittleRoomAsksFirst();
    void lyricSwitchTakesEffectAtTheNextCopy();
    void heldBackSongsGoWithOneClick();
    void copyCommandsNeedTheTargetFolder_data();
    void copyCommandsNeedTheTargetFolder();
    void copyWithNothingSelectedSaysSo();
    void unpluggedDeviceReceivesNothing();
    void copyReusesWhatTheScanRead();
    void cancelAnswersDuringASlowLyricCheck();

    void duplicatesWindowMatchesTheLog();
    void duplicatesChosenAreSelectedInTheTable();
    void duplicatesWithoutFolder();

    void anyCellOfARowSelectsIt_data();
    void anyCellOfARowSelectsIt();
    void cellsCannotBeEdited();
    void untaggedRowShowsItsFileAndCopiesOnlyItself();
    void zeroLikeTextsShow_data();
    void zeroLikeTextsShow();
    void hugeTagIsCappedInCellAndTooltip();
    void cutTextShowsWholeInTheTooltip();
    void columnsShareTheWidthByWhatTheyHold();
    void headerClickSortStaysUntilTheUserSortsOtherwise();
    void headerSortFollowsTheLanguage_data();
    void headerSortFollowsTheLanguage();
    void columnsResizedByTheUserAreRemembered();
    void searchBoxAndTableAgreeAfterEveryRescan();
    void searchResultsFollowTheSortSetting();
    void refreshWithoutFolderSaysSo_data();
    void refreshWithoutFolderSaysSo();
    void tabLeavesATableArrowsMoveInside();
    void shortcutsAndAccessKeys();
    void englishWindowBuiltInCodeHasNoChinese();
    void findAndRefreshActOnTheFocusedSide();
    void accessKeysOnEveryButtonAndCheckBox_data();
    void accessKeysOnEveryButtonAndCheckBox();
    void copyShortcutsCopyAndAreNamedInTheTooltips_data();
    void copyShortcutsCopyAndAreNamedInTheTooltips();
    void tabGoesFromTopLeftToBottomRight();
    void busyWindowAndChooserNameTheFolder();
    void windowsOpenCentredOverTheMainWindow();
    void recentFoldersRememberFiveAndGreyOutMissingOnes();

    void desktopLanguageWhenNoneIsChosen_data();
    void desktopLanguageWhenNoneIsChosen();
    void lastFoldersReopenAtStart_data();
    void lastFoldersReopenAtStart();
    void headingShowsTheFolderShortenedInTheMiddle();
    void searchFiltersWhileTyping();
    void newFolderClearsItsSideSearch();
    void statusMessagesFollowTheLanguage();
    void settingsWindowStoresTheFolderHabits();

    void savingSortColumnRescansBothSides();
    void languageChangeAppliesToOpenWindows();
    void unwritableSettingsFileKeepsRunning();
    void settingsWindowShowsTheLanguageInForce_data();
    void settingsWindowShowsTheLanguageInForce();
    void oneSettingsWindowAtATime();
};

// Each row holds the bytes of settings.json, the log lines the constructor must write, the caption
// of the exit action and the language string that getLanguage() must return. The last two are
// separate because an empty stored choice still shows a language, here Chinese.
void TestMainWindow::startupReadsSettings_data()
{
    // The marker keeps "no file" apart from an empty file: zero bytes count as an invalid file and
    // log a different warning.
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("exitText");
    QTest::addColumn<QString>("language");

    const QString missing = QStringLiteral("[WARN] No settings file found, creating new setting file named settings.json");
    const QString invalid = QStringLiteral("[WARN] Invalid settings file, creating new setting file named settings.json");
    QTest::newRow("no file") << QByteArray("<none>") << QStringList{missing} << "退出(&X)" << "";
    QTest::newRow("invalid") << QByteArray("abc") << QStringList{invalid} << "退出(&X)" << "";
    QTest::newRow("empty file") << QByteArray("") << QStringList{invalid} << "退出(&X)" << "";
    // No language chosen: the desktop's, Chinese in this suite's environment.
    QTest::newRow("empty object") << QByteArray("{}") << QStringList{"true"} << "退出(&X)" << "";
    QTest::newRow("top-level array") << QByteArray("[1,2]") << QStringList{"true"} << "退出(&X)" << "";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << QStringList{"true"} << "退出(&X)"
                             << "Chinese";
    // The name is matched with its case: "chinese" is not "Chinese", so the window comes up in
    // English. getLanguage() still returns the stored spelling unchanged.
    QTest::newRow("chinese lower case") << QByteArray(R"({"language":"chinese"})") << QStringList{"true"}
                                        << "E&xit" << "chinese";
    QTest::newRow("English") << QByteArray(R"({"language":"English","sortBy":2})") << QStringList{"true"}
                             << "E&xit" << "English";
}

// Checks the constructor alone: no folder is chosen and the window is not even shown. What is
// compared was therefore settled by the time the constructor returned.
void TestMainWindow::startupReadsSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, log);
    QFETCH(QString, exitText);
    QFETCH(QString, language);

    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);

    // The capture has to exist before the window, because the settings are read and logged during
    // construction. Swapping the two lines would leave the list empty.
    LogCapture capture;
    Tunebridge window;
    QCOMPARE(capture.appLines(), log);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
    // This is the stored choice, not the language on display: in the "no file" row it is empty
    // although the exit action is in Chinese.
    QCOMPARE(window.getLanguage(), language);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tunebridge"));
    // Reading never creates or repairs the file.
    if (content == "<none>")
        QVERIFY(!QFile::exists(QStringLiteral("settings.json")));
    else
        QCOMPARE(QFile(QStringLiteral("settings.json")).size(), qint64(content.size()));
}

// Follows one stored choice into three kinds of text: a window that already existed when the
// settings were read, windows created afterwards, and a message put together in code at the moment
// of a click.
void TestMainWindow::chosenLanguageReachesEveryWindow()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"language":"English"})");
    Tunebridge window;
    window.show();

    // The busy window was built before the settings were read.
    const auto topLevels = QApplication::topLevelWidgets();
    // topLevelWidgets() lists hidden windows too, so the busy window is found although no scan is
    // running.
    LoadingPage *busy = nullptr;
    for (QWidget *w : topLevels) {
        if (auto *page = qobject_cast<LoadingPage *>(w))
            busy = page;
    }
    QVERIFY(busy);
    QCOMPARE(busy->windowTitle(), QStringLiteral("Loading, please wait..."));

    // Neither this window nor the settings window below is given the main window as parent. Their
    // English titles show that the language applies to the whole application and is not handed
    // down from the main window.
    AboutPage about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    Settings settings;
    QCOMPARE(settings.windowTitle(), QStringLiteral("Settings"));

    // Texts built in code follow the language too.
    auto box = answerMessageBox();
    // click() comes back only after the message box has been closed, so the answer had to be armed
    // on the line before. The recorded string is the box's title, a bar and its text.
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*box, QStringLiteral("Error|Please choose a folder first!"));
}

// The row without settings expects Chinese because no choice falls back to the desktop's language,
// which is Chinese in this suite's environment.
void TestMainWindow::toolkitButtonsFollowTheLanguage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ok");
    QTest::newRow("no settings: Chinese source texts") << QByteArray("<none>") << "确定";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << "确定";
    QTest::newRow("English") << QByteArray(R"({"language":"English"})") << "OK";
}

// Standard buttons and the file chooser are Qt's own texts.
void TestMainWindow::toolkitButtonsFollowTheLanguage()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, ok);
    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);
    // Nothing but the constructor runs between writing the settings and the lookup below, so the
    // translation of Qt's own texts must be in place when it returns.
    Tunebridge window;
    // Qt looks up its standard button captions in this context. translate() returns the source
    // text when no translation is found, so the English row gets a plain "OK".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), ok);
}

// Exit ends the whole process, so it is triggered in a separate program. Triggered here it would
// take the test run down with it and leave no exit code to look at.
void TestMainWindow::exitActionEndsWithStatusZero()
{
    const QString child = QString::fromLocal8Bit(qgetenv("TB_TEST_BINARY_DIR")) + QStringLiteral("/ui_exit_child");
    if (!QFile::exists(child))
        QSKIP("ui_exit_child not built next to the tests");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child opens a real main window; the offscreen platform lets it do so on a machine
    // without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(child, {});
    // Returns false if the child could not be started or is still running after 30 seconds. The
    // exit status and code below mean something only once this holds.
    QVERIFY(process.waitForFinished(30000));
    // Checked before the code, since an exit code is valid only for a process that ended normally
    // and not for one that crashed.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The destructor does not run on this path: the child prints a line from it.
    QVERIFY2(!process.readAllStandardOutput().contains("destroyed"), "Exit ran the main window's destructor");
}

// Starts the real application with nothing to draw on. It must give up with exit code 1 and a
// single line on standard error that names the problem and a way round it.
void TestMainWindow::noDisplayIsSaidPlainly()
{
    const QString app = QString::fromLocal8Bit(qgetenv("TB_APP_BINARY"));
    if (app.isEmpty() || !QFile::exists(app))
        QSKIP("TB_APP_BINARY not set (run through CTest)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables go, since either one could lead to a running display. QT_QPA_PLATFORM
    // goes as well: a platform such as offscreen, inherited from the test run, would let the
    // application start without one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(app, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    // Exactly one newline means exactly one finished line, so additional output from Qt about
    // platform plugins would fail here.
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.contains("no display") && err.contains("xvfb-run"), err.constData());
}

// The basic path from chooser to table: the folder is scanned, a catalogue file appears in it,
// rows are filled and sorted, two log lines are written, the side's label is updated and the busy
// window goes away.
void TestMainWindow::choosingAFolderScansAndFillsTheTable()
{
    TestDir music;
    // The titles are picked to tell a case-sensitive order from an alphabetical one. By character
    // code "Apple" (A is 65) and "Zebra" (Z is 90) come before "apple" (a is 97), which is the
    // order expected below.
    music.createMp3(QStringLiteral("b.mp3"), Song().title("Zebra").artist("Z"));
    music.createMp3(QStringLiteral("a.mp3"), Song().title("apple").artist("A"));
    music.createFlac(QStringLiteral("c.flac"),
                     Song().title("Apple").artist("B").album("Fruit").genre("Pop").year(1999).track(3));
    // Neither the text file nor the lyric file may become a row: the folder holds five files but
    // only three songs, and both the table and the label must say three.
    music.createFile(QStringLiteral("notes.txt"), "not music");
    music.createFile(QStringLiteral("c.lrc"), "[00:01]la");

    Tunebridge window;
    window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    LogCapture capture;
    choose(window, LOCAL, music.path());

    QVERIFY(QFile::exists(music.filePath(QStringLiteral("musicInfo.db"))));
    // Title order, not file order: the rows come from c.flac, b.mp3 and a.mp3. The cell checks
    // that follow rely on this, with row 0 being the fully tagged FLAC and row 1 the one without
    // year and track.
    QCOMPARE(column(table, 0), (QStringList{"Apple", "Zebra", "apple"}));
    QCOMPARE(cell(table, 0, 2), QStringLiteral("Fruit"));
    QCOMPARE(cell(table, 0, 4), QStringLiteral("1999"));
    QCOMPARE(cell(table, 0, 5), QStringLiteral("3"));
    QCOMPARE(cell(table, 1, 4), QStringLiteral("<none>")); // no year: empty cell
    QCOMPARE(cell(table, 1, 5), QStringLiteral("<none>"));

    const QStringList log = capture.appLines();
    // The capture began after the window was built, so these are the lines of the scan alone: one
    // at its start, and one at its end whose duration can only be matched by pattern.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), QStringLiteral("[INFO] Scanning started"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[INFO\\] Scanning finished in [0-9.e+-]+ seconds$"))
                 .match(log.at(1))
                 .hasMatch(),
             qPrintable(log.at(1)));

    // The user sees which folder the side holds and how many songs it has.
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    QVERIFY(info);
    // The path is in the tooltip, while the label itself shows only the side and the count.
    QVERIFY(info->toolTip().contains(music.path()));
    QCOMPARE(info->text(), QStringLiteral("本地：3 首歌曲"));
    // The busy window is gone again.
    const auto topLevels = QApplication::topLevelWidgets();
    // The busy window object stays around between scans, so the check is that it is hidden, not
    // that it no longer exists.
    for (QWidget *w : topLevels) {
        if (qobject_cast<LoadingPage *>(w))
            QVERIFY(!w->isVisible());
    }
}

// Each row gives a sortBy value, the column to read back and the order expected in it. The three
// songs are tagged so that title, artist and album each put them in a different order, and a
// mix-up of columns would show.
void TestMainWindow::sortColumnOrdersTheTable_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("title") << 1 << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("artist") << 2 << 1 << QStringList{"Ann", "Bob", "cat"};
    QTest::newRow("album") << 3 << 2 << QStringList{"A1", "B1", "c1"};
    // 1, 2 and 3 stand for title, artist and album. The values 0 and 7, on either side of that
    // range, give the same order as 1.
    QTest::newRow("zero sorts by title") << 0 << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("seven sorts by title") << 7 << 0 << QStringList{"Apple", "Zebra", "apple"};
}

void TestMainWindow::sortColumnOrdersTheTable()
{
    QFETCH(int, sortBy);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    // Written before the window exists, since the sort column is read from the file in the
    // constructor.
    m_work->createFile(QStringLiteral("settings.json"), QStringLiteral("{\"sortBy\": %1}").arg(sortBy).toUtf8());
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Zebra").artist("cat").album("B1"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("apple").artist("Ann").album("c1"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Apple").artist("Bob").album("A1"));
    Tunebridge window;
    choose(window, REMOTE, music.path());
    // The leading :: reaches the helper function; inside this test the name column is the fetched
    // integer, which hides it.
    QCOMPARE(::column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), column), expected);
}

// Cancelling the chooser has two outcomes. With no folder on the side it does nothing and logs
// nothing; with a folder already chosen it scans that folder again. The song added in between
// makes the second case visible, as the table goes from one row to two.
void TestMainWindow::cancelledChooserKeepsTheSide()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("One").artist("X"));
    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLocal"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));

    {
        LogCapture capture;
        cancelFolder();
        action->trigger();
        // Not even a started scan is logged. Pressing refresh without a folder, by contrast, does
        // log one.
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

// A file with the catalogue's name that is not a database must not be overwritten, and the refused
// folder must not replace the earlier one. The test first opens a good folder, so there is
// something to fall back on.
void TestMainWindow::damagedCatalogueIsRefusedAndKept()
{
    TestDir good;
    good.createMp3(QStringLiteral("a.mp3"), Song().title("Kept").artist("X"));
    TestDir damaged;
    // Kept in a variable so that the file can be compared byte for byte at the end: a rebuilt or
    // truncated catalogue would differ.
    const QByteArray garbage(4096, '\x5a');
    damaged.createFile(QStringLiteral("musicInfo.db"), garbage);
    damaged.createMp3(QStringLiteral("b.mp3"), Song().title("Other").artist("Y"));

    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLocal"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    answerFolder(good.path());
    action->trigger();
    QCOMPARE(column(table, 0), QStringList{"Kept"});

    LogCapture capture;
    answerFolder(damaged.path());
    auto box = answerMessageBox();
    action->trigger();
    // The folder is named in the message, since at that point the side itself still shows the
    // earlier one.
    QVERIFY2(box->contains(damaged.path()), qPrintable(*box));
    // Plain words first (what Tunebridge needs there), then the technical reason.
    QVERIFY2(box->contains(QStringLiteral("Tunebridge 需要")) && box->contains(QStringLiteral("musicInfo.db"))
                 && box->contains(QStringLiteral("只读")) && box->contains(QStringLiteral("技术原因：")),
             qPrintable(*box));
    // The warning must be the first line, so no scan was started on the refused folder before its
    // catalogue was opened.
    QVERIFY2(capture.appLines().value(0).startsWith(QStringLiteral("[WARN] Error opening database: \"")),
             qPrintable(capture.appLines().join('\n')));
    QFile file(damaged.filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);

    // The side still holds the earlier folder and catalogue.
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    // The refresh scans whatever folder the side holds. Had the refused one been taken over, this
    // would list "Other" or fail again.
    QCOMPARE(column(table, 0), QStringList{"Kept"});
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    QVERIFY(info->toolTip().contains(good.path()));
}

// A read-only folder (a music share, a locked card) opens with its catalogue
// kept on this computer, says so once, and refuses copies into it.
void TestMainWindow::readOnlyFolderIsASource()
{
    const QString dir = m_work->createDir(QStringLiteral("readonly"));
    if (!mountTmpfs(dir, QStringLiteral("ro,size=1m")))
        QSKIP("mounting a read-only tmpfs is not permitted here");
    // Recorded only after the mount succeeded, and before any check that could leave the test
    // early, so that cleanup knows of it in either case.
    m_mounts << dir;
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));

    Tunebridge window;
    // The local side needs a folder and a song, because the copy at the end must get as far as
    // being refused for its target and not for want of a source.
    choose(window, LOCAL, local.path());
    LogCapture capture;
    answerFolder(dir);
    auto box = answerMessageBox();
    window.findChild<QAction *>(QStringLiteral("actionRemote"))->trigger();
    QVERIFY2(box->contains(dir) && box->contains(QStringLiteral("只读")), qPrintable(*box));
    // The notice does not replace the scan: the folder is read although it cannot be written.
    QVERIFY(capture.appLines().contains(QStringLiteral("[INFO] Scanning started")));
    // The catalogue normally sits in the folder itself; here it has to be elsewhere, as nothing
    // may appear in the folder.
    QVERIFY(!QFile::exists(dir + QStringLiteral("/musicInfo.db")));

    // Said once: choosing it again asks nothing.
    choose(window, REMOTE, dir);

    // Copying into it says why not, and writes nothing.
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto refused = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY2(refused->contains(QStringLiteral("只读")), qPrintable(*refused));
    // Hidden entries are listed as well, so a temporary file left by a refused copy would show up
    // too.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The start of the scan is logged before the path is looked at, so a refresh without a folder
// writes two lines: the start and then the warning. The lists are compared whole, so a finish line
// may not follow.
void TestMainWindow::refreshWithoutFolderOnlyLogs()
{
    Tunebridge window;
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] Scanning started", "[WARN] No path selected"}));
}

// Plays a device being pulled out and plugged in again by renaming its folder. While it is away
// the old rows stay and the side is marked as not connected; after its return an ordinary refresh
// is enough.
void TestMainWindow::vanishedFolderIsDisconnectedAndComesBack()
{
    // The player is a subfolder, so it can be renamed to a sibling without leaving the file system
    // and without touching the TestDir that owns both.
    TestDir music;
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
    QVERIFY(QDir().rename(folder, moved));
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(table->rowCount(), 2);
    // The disconnection is told in the status bar. No message box is armed here, so one that
    // opened would leave the click below waiting.
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("设备已断开连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(), QStringLiteral("设备：未连接"));
    QVERIFY(capture.appLines().contains(QStringLiteral("[WARN] Folder not available \"%1\" 2").arg(folder)));
    QVERIFY(!capture.appLines().contains(QStringLiteral("[INFO] Scanning finished in"), Qt::CaseSensitive));

    QVERIFY(QDir().rename(moved, folder));
    // Added while nobody has scanned: three rows afterwards prove a new scan, where showing the
    // kept rows again would give two.
    music.createMp3(QStringLiteral("player/c.mp3"), Song().title("C").artist("X"));
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(table, 0), (QStringList{"A", "B", "C"}));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text().startsWith(QStringLiteral("设备：3")));
}

void TestMainWindow::sameFolderOnBothSides_data()
{
    QTest::addColumn<bool>("throughLink"); // the device side is given a link to the local folder
    QTest::addColumn<bool>("goOn");        // the answer to the question
    QTest::newRow("same path, go on") << false << true;
    QTest::newRow("same path, keep the earlier folder") << false << false;
    QTest::newRow("through a link, go on") << true << true;
}

// Puts one folder on both sides, by the same path or through a link. The user is asked first. "No"
// keeps the device side's earlier folder and shows no notice; "Yes" opens it twice with a standing
// notice, which goes away as soon as the sides differ again.
void TestMainWindow::sameFolderOnBothSides()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, goOn);
    TestDir music;
    TestDir other;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    other.createMp3(QStringLiteral("o.mp3"), Song().title("O").artist("X"));
    QString second = music.path();
    if (throughLink) {
        // The link's path differs as text from the folder's own, so a plain comparison of paths
        // would not notice that they are the same folder.
        second = m_work->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(music.path(), second));
    }
    Tunebridge window;
    auto *notices = window.findChild<QLabel *>(QStringLiteral("statusNotices"));
    QVERIFY(notices);
    choose(window, LOCAL, music.path());
    choose(window, REMOTE, other.path());
    // Two different folders are open here, which gives the notice an empty starting point to
    // compare with.
    QCOMPARE(notices->text(), QString());

    auto question = answerMessageBox(goOn ? QMessageBox::Yes : QMessageBox::No);
    choose(window, REMOTE, second);
    // The question names the path as it was chosen: in the link row that is the link and not the
    // folder it leads to.
    QVERIFY2(question->startsWith(QStringLiteral("同一个文件夹|")) && question->contains(second), qPrintable(*question));
    auto *deviceTable = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    if (!goOn) {
        // Refusing goes back to the state before the choice, so the device table still lists the
        // other folder's song.
        QCOMPARE(column(deviceTable, 0), QStringList{"O"});
        QCOMPARE(notices->text(), QString());
        return;
    }
    QCOMPARE(column(deviceTable, 0), QStringList{"A"});
    QVERIFY2(notices->text().contains(QStringLiteral("两侧显示的是同一个文件夹")), qPrintable(notices->text()));

    // Both connections then work on one file: neither may keep a read open
    // that blocks the other's writes.
    music.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("X"));
    // Started after the folders are open, so that it holds only the two refreshes. The loop below
    // turns any warning among them, such as a write that found the catalogue locked, into a
    // failure.
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(deviceTable, 0), (QStringList{"A", "B"}));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0), (QStringList{"A", "B"}));
    for (const QString &line : capture.appLines())
        QVERIFY2(!line.startsWith(QStringLiteral("[WARN]")), qPrintable(line));

    // Another folder on the device side: the notice goes.
    choose(window, REMOTE, other.path());
    QCOMPARE(notices->text(), QString());
}

// A folder that turned read-only after its catalogue was made keeps that
// catalogue on this computer from then on: every song it holds is shown.
void TestMainWindow::folderTurnedReadOnlyKeepsItsCatalogueHere()
{
    // Inside the working folder, which outlives the mount (undone in cleanup).
    TestDir &music = *m_work;
    // Made inside the working folder because that is where the mount is undone; a TestDir local to
    // this test would be destroyed while still mounted.
    const QString folder = music.createDir(QStringLiteral("player"));
    music.createMp3(QStringLiteral("player/a.mp3"), Song().title("A").artist("X"));
    {
        // The inner block closes this window before the folder is locked. By then the folder holds
        // a writable-time catalogue that knows song A only.
        Tunebridge first;
        choose(first, LOCAL, folder);
    }
    // Added after the first catalogue was written, so the folder's own file does not list it.
    // Seeing both A and B later shows that the new rows were stored somewhere else.
    music.createMp3(QStringLiteral("player/b.mp3"), Song().title("B").artist("X"));
    // Binding the folder onto itself turns it into a mount point of its own. It can then be made
    // read-only without affecting the rest of the file system.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) != 0)
        QSKIP("bind mounts are not permitted here");
    // Noted between the two mount steps: if the remount below fails, QCOMPARE leaves the test at
    // once and the bind would otherwise be forgotten.
    m_mounts << folder;
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}),
             0);
    // Taken after the lock and before the second window, for the comparison at the end. An
    // unreadable file would give an empty array here, and the open check further down would then
    // fail.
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
    // Byte for byte as before: the folder's catalogue may be read as a starting point but not
    // brought up to date.
    QCOMPARE(file.readAll(), before);
}

// Covers what Return does in the search box. Text filters the rows by title and artist, ignoring
// case and matching anywhere inside; an empty box scans the folder again; and a filter in force
// survives a refresh.
void TestMainWindow::searchFiltersAndEmptyTextRescans()
{
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("ABC").artist("x").year(2001));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("other").artist("xAbCy"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("zzz").artist("q"));
    Tunebridge window;
    choose(window, LOCAL, music.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));

    search->setText(QStringLiteral("abc"));
    QTest::keyClick(search, Qt::Key_Return);
    // "abc" finds the title "ABC" and also the artist "xAbCy", whose row shows the title "other".
    QCOMPARE(column(table, 0), (QStringList{"ABC", "other"}));

    search->setText(QStringLiteral("2001")); // the year is not searched
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 0);

    LogCapture capture;
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 3);
    // Three rows alone could come from lifting the filter; the log line shows that the folder was
    // really read again.
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));

    // A refresh after a search keeps the box's text filtering the new rows.
    search->setText(QStringLiteral("zzz"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 1);
    music.createMp3(QStringLiteral("4.mp3"), Song().title("zzz two").artist("q"));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    // The song added after the search matches it and appears, while the two songs that do not
    // match stay hidden although the scan read them.
    QCOMPARE(column(table, 0), (QStringList{"zzz", "zzz two"}));
    QCOMPARE(search->text(), QStringLiteral("zzz"));
}

// Cancelling a scan keeps the rows read so far but marks the list as incomplete in the side's
// label and in the status bar. A later refresh reads the rest and removes both marks.
void TestMainWindow::cancelledScanKeepsWhatWasReadAndCompletesLater()
{
    TestDir music;
    for (int i = 0; i < 12; ++i)
        music.createMp3(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
                        Song().title(QStringLiteral("Song %1").arg(i)).artist("X"));
    Tunebridge window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    // The busy window's Cancel, pressed as soon as it shows.
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [](LoadingPage *page) {
                                  // Runs while the scan is under way: choose() below does not
                                  // return until the scan has ended, so the press has to be
                                  // arranged in advance.
                                  page->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                              });
    LogCapture capture;
    choose(window, LOCAL, music.path());
    // How many songs were read before the press depends on timing, so only "fewer than all" can be
    // asked for.
    QVERIFY(table->rowCount() < 12);
    // A cancelled scan still logs its finish. The log alone does not tell it from a complete one;
    // the marks checked below do.
    QVERIFY(capture.appLines().constLast().startsWith(QStringLiteral("[INFO] Scanning finished in")));
    // The counts do not pass for the folder's: the list is called
    // incomplete, and the status bar says how to finish it.
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    auto *notices = window.findChild<QLabel *>(QStringLiteral("statusNotices"));
    QVERIFY2(info->text().endsWith(QStringLiteral("（列表不完整）")), qPrintable(info->text()));
    QVERIFY2(notices->text().contains(QStringLiteral("本地列表不完整")) && notices->text().contains(QStringLiteral("F5")),
             qPrintable(notices->text()));

    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(table->rowCount(), 12);
    // Titles are sorted as text, so "Song 10" and "Song 11" come right after "Song 1" and the last
    // of the twelve rows, index 11, is "Song 9".
    QCOMPARE(cell(table, 11, 0), QStringLiteral("Song 9"));
    QCOMPARE(info->text(), QStringLiteral("本地：12 首歌曲"));
    QCOMPARE(notices->text(), QString());
}

void TestMainWindow::copyCommandsNeedTheSourceFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("to device") << "copyToRemote";
    QTest::newRow("to local") << "copyToLocal";
}

// With no folder on either side both copy buttons give the same message, about choosing a path
// first. The message for a missing target comes only when the source side has a folder.
void TestMainWindow::copyCommandsNeedTheSourceFolder()
{
    QFETCH(QString, button);
    Tunebridge window;
    LogCapture capture;
    auto box = answerMessageBox();
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
    QCOMPARE(capture.appLines(), QStringList()); // nothing rescanned
}

// Sends four songs with four different fates: lyrics in a file beside it (A), lyrics in the tag
// (B), no lyrics (C) and already on the device (D). The report, the status bar, the log and the
// device's folder must agree on 2 copied and 2 not.
void TestMainWindow::copyToDeviceReportsAndRescansAfterTheReport()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("with lrc.mp3"), Song().title("Song A").artist("X"));
    local.createFile(QStringLiteral("with lrc.lrc"), "[00:01]a");
    local.createMp3(QStringLiteral("tag lyrics.mp3"), Song().title("Song B").artist("X").lyrics("la la"));
    local.createMp3(QStringLiteral("no lyrics.mp3"), Song().title("Song C").artist("X"));
    // This song has no lyrics either, yet it is reported as already there and not as held back:
    // being on the device is the reason that counts.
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
    // Starts at -1, a number no table can have, so a report that never opened is not mistaken for
    // an empty device list.
    auto rowsWhileOpen = std::make_shared<int>(-1);
    // The report blocks the copy click, so its text and the device's row count are taken in here,
    // while it is still open. The shared pointers carry both values out to the checks after the
    // click.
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
    // The status bar adds the reasons up: one without lyrics and one already there make 2 not
    // copied.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已复制 2 首歌曲，2 首未复制。"));
    QCOMPARE(column(deviceTable, 0), (QStringList{"Song A", "Song B", "Song D"}));
    // The lyric file travels with its song.
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("with lrc.lrc"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("no lyrics.mp3"))));
    const QStringList log = capture.appLines();
    // Paths in the two warnings differ in side: an existing file is named where it stands on the
    // target, an absent lyric file where it was looked for beside the source song.
    QVERIFY(log.contains(QStringLiteral("[WARN] File existed, skipping \"%1\"").arg(device.filePath(QStringLiteral("exists.mp3")))));
    QVERIFY(log.contains(QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                             .arg(local.filePath(QStringLiteral("no lyrics.lrc")))));
}

// Files are picked by the pair of title and artist, not by row or by each value alone. With A, B
// and C among the selected titles and X and Y among the artists, separate matching would also take
// c.mp3 (A, Y), which was never selected.
void TestMainWindow::copySelectsByPairs()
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
        // Two rows read (A, X) and only the first one met is selected. That the other file comes
        // along too is the point of the test.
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
    // Guards the setup: without a selected (A, X) row the comparison below would fail for a reason
    // that has nothing to do with the matching.
    QVERIFY(pickedAX);
    // Both files tagged (A, X) travel together; (A, Y) was never selected.
    QStringList names = window.getSelectedMusic(LOCAL);
    // The order of the returned names is not part of what is tested, so they are sorted before
    // they are compared.
    names.sort();
    QCOMPARE(names, (QStringList{"a.mp3", "b.mp3", "d.mp3", "e.mp3"}));
}

// The same copy in the other direction, with the device as source. There are no settings here, so
// lyrics are required, and d.lrc is what lets the song pass.
void TestMainWindow::copyToLocalIsSymmetric()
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
    // No report is armed, as one song that goes through with its lyric file leaves nothing to
    // report. A report opening here would hold up the click.
    window.findChild<QPushButton *>(QStringLiteral("copyToLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0),
             QStringList{"From device"});
    QVERIFY(QFile::exists(local.filePath(QStringLiteral("d.lrc"))));
    // The first line after the click belongs to the rescan, so a copy without trouble adds no line
    // of its own before it.
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

// Each row names the start of the progress dialog's label in one phase of a copy. The test waits
// for that text and cancels then, so the captions here have to follow the ones in the application.
void TestMainWindow::cancelledCopyReportsWhatWasNotReached_data()
{
    QTest::addColumn<QString>("labelStart"); // the phase in which Cancel is pressed
    QTest::newRow("while the songs are checked") << "正在检查";
    QTest::newRow("while copying") << "正在复制 ";
}

// Cancel is pressed once while the songs are being checked and once while they are being copied.
// Both times no song may arrive, all five must be reported as not copied, and no partial file may
// stay on the device.
void TestMainWindow::cancelledCopyReportsWhatWasNotReached()
{
    QFETCH(QString, labelStart);
    TestDir local;
    TestDir device;
    for (int i = 0; i < 5; ++i)
        local.createMp3(QStringLiteral("%1.mp3").arg(i), Song().title(QStringLiteral("T%1").arg(i)).artist("X"));
    // ignoreLyric is on because the songs have no lyrics: otherwise they would be held back for
    // that reason and not counted as cancelled.
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    // The first function is the condition and the second the action. The label is compared by its
    // start only, so whatever follows the caption does not matter.
    whenTopLevel<QProgressDialog>(
        [labelStart](QProgressDialog *dialog) { return dialog->labelText().startsWith(labelStart); },
        [](QProgressDialog *dialog) { dialog->cancel(); });
    auto report = answerCopyReport();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*report, QStringLiteral("已复制 0 首；已取消，5 首未复制\n"));
    QCOMPARE(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->rowCount(), 0);
    // The catalogue made when the folder was chosen is the only file, hidden ones included.
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

// Uses a device too small for the song. The user is asked before anything is written: "No" leaves
// the device as it was, "Yes" tries anyway, and the copy that then fails has to clean up after
// itself.
void TestMainWindow::tooLittleRoomAsksFirst()
{
    TestDir local;
    const QString dir = m_work->createDir(QStringLiteral("small-device"));
    // The size makes the shortage certain: 256 KiB of room against a song of more than 1 MiB.
    if (!mountTmpfs(dir, QStringLiteral("size=256k")))
        QSKIP("mounting a tmpfs is not permitted here");
    m_mounts << dir;
    const QString big = local.createMp3(QStringLiteral("big.mp3"), Song().title("Big").artist("X"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::Append));
        // Zero bytes added after the MP3 data make the file 1,048,576 bytes longer, while its tags
        // at the front still scan as before.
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
    // The question tells sizes to the user, which is all that is asked of its wording.
    QVERIFY2(question->contains(QStringLiteral("MB")), qPrintable(*question));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});

    // Go on: the copy fails, is reported, and leaves no partial file.
    answerMessageBox(QMessageBox::Yes);
    auto report = answerCopyReport();
    copy->click();
    // Start and end are checked separately, because the reason between them is left open here.
    QVERIFY2(report->startsWith(QStringLiteral("已复制 0 首；1 首失败\n未能复制：")), qPrintable(*report));
    QVERIFY2(report->endsWith(QStringLiteral("\n  big.mp3\n")), qPrintable(*report));
    // Still only the catalogue: the part of the song that did fit has been removed again.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

// The report's "copy these too" sends exactly the songs held back for want
// of lyrics, audio only: the songs without lyrics arrive, and the song the
// first copy sent is not sent again (it would be reported as already there,
// and a copy with its lyrics would bring back the lyric file taken away).
void TestMainWindow::heldBackSongsGoWithOneClick()
{
    // Three songs: one with a lyric file, two without. No settings are written, so lyrics are
    // required and the first copy sends "sung" alone.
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
    const QString deviceLyric = device.filePath(QStringLiteral("sung.lrc"));
    // Stands in for the user at the report. It notes the text, takes the lyric file away from the
    // device, notes the button's caption and presses it. The second copy therefore starts from
    // inside the first report.
    whenModal<CopyResult>([first, second, deviceLyric](CopyResult *dialog) {
        *first = dialog->text();
        // A trap for a second copy that sends too much: if "sung" went again with its lyrics, this
        // file would be back and the check below would find it.
        QFile::remove(deviceLyric);
        auto *send = dialog->findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"));
        *first += QLatin1Char('|') + send->text();
        // A second report only if the second copy has something to say.
        whenModal<CopyResult>([second](CopyResult *next) {
            *second = next->text();
            next->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        }, 1500);
        // Pressed last, after the watch for another report has been set up, so that one opened by
        // the second copy would be recorded in second.
        send->click();
    });
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();

    QCOMPARE(*first, QStringLiteral("已复制 1 首；2 首没有歌词未复制\n没有歌词，未复制（2 首）\n  plain1.mp3\n  plain2.mp3\n"
                                    "|也复制这 2 首没有歌词的歌曲"));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain1.mp3"))));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain2.mp3"))));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("sung.mp3"))));
    QVERIFY(!QFile::exists(deviceLyric));
    QCOMPARE(*second, QString()); // nothing went otherwise than asked
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), 0),
             (QStringList{"Plain 1", "Plain 2", "Sung"}));
    // The status bar counts both copies as one: 1 song from the first and 2 from the second make
    // 3, and nothing is left uncopied.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已复制 3 首歌曲，0 首未复制。"));
    QTest::qWait(1600); // the watch for a second report ends before the next test's copy
}

// The same song is copied twice within one window. It is held back under the default setting and
// goes through after saveSettings() has been called with ignoreLyric on, without a restart or a
// new choice of folders.
void TestMainWindow::lyricSwitchTakesEffectAtTheNextCopy()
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

    // Built by hand and given straight to saveSettings(), so the change is tested without the
    // settings window.
    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 1;
    window.saveSettings(record);
    table->selectAll();
    // No report is armed this time: with the switch on, a song without lyrics is nothing to
    // report.
    copy->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));
}

// The side is stored as an int and turned back into a pathType in the test. The expected messages
// differ by direction, since each names the folder that has yet to be chosen.
void TestMainWindow::copyCommandsNeedTheTargetFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("box");
    QTest::newRow("to device") << "copyToRemote" << int(LOCAL) << "错误|请先选择设备文件夹，再复制到设备。";
    QTest::newRow("to local") << "copyToLocal" << int(REMOTE) << "错误|请先选择本地文件夹，再复制到本地。";
}

// The source side has a folder and a selected song, and only the target is still open. The copy
// must stop with a message that names the target side and must touch neither the log nor the
// source folder.
void TestMainWindow::copyCommandsNeedTheTargetFolder()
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
    // The source keeps exactly its song and its catalogue. entryList() sorts by name, so the two
    // can be compared as a list.
    QCOMPARE(QDir(music.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mp3", "musicInfo.db"}));
}

// Both folders are chosen but no row is selected. That is told in the status bar and not in a
// message box, so the click returns with nothing armed to answer it.
void TestMainWindow::copyWithNothingSelectedSaysSo()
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

// After an unmount the device's path still exists, as an empty folder on the computer's own disk,
// and a copy into it would work. A check that the path exists is therefore not enough to know that
// the device is there.
void TestMainWindow::unpluggedDeviceReceivesNothing()
{
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    local.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("X"));
    const QString device = m_work->createDir(QStringLiteral("device"));
    if (!mountTmpfs(device, QStringLiteral("size=1m")))
        QSKIP("mounting a tmpfs is not permitted here");
    // Recorded although the test unmounts it itself further down: a check that fails before that
    // point would leave the mount behind.
    m_mounts << device;
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "English"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    // Chosen while mounted, so what the side remembers is the device and not the bare folder under
    // it. The lazy unmount that follows works even while files there, such as the catalogue, are
    // open.
    choose(window, REMOTE, device);
    // The player is pulled out: its folder is now an empty folder of the computer's disk.
    QCOMPARE(QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), device}), 0);

    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto refused = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The window is English, and so is the message.
    QVERIFY2(refused->contains(QStringLiteral("The device is disconnected")), qPrintable(*refused));
    // Neither songs nor a new catalogue nor a hidden file may have landed in the folder that was
    // under the mount.
    QCOMPARE(QDir(device).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(),
             QStringLiteral("Device: not connected"));
}

// Whether an unchanged song holds lyrics was read by the scan: the copy
// asks TagLib nothing about it.
void TestMainWindow::copyReusesWhatTheScanRead()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("plain.mp3"), Song().title("Plain").artist("X"));
    local.createMp3(QStringLiteral("sung.mp3"), Song().title("Sung").artist("X").lyrics("la la"));
    // Leaves ignoreLyric out, so lyrics are required and the copy needs an answer for each of the
    // two songs.
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto report = answerCopyReport();
    // A running total that already contains the scans made while choosing the folders, so only the
    // difference matters. If the copy opened both songs again to look for lyrics, it would be 3
    // and not 1.
    const quint64 opened = tagFilesOpened();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY2(report->contains(QStringLiteral("plain.mp3")), qPrintable(*report)); // held back: no lyrics
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("sung.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));
    // Only the device's rescan read a tag: the song it received.
    QCOMPARE(tagFilesOpened() - opened, quint64(1));
}

// Cancel must take effect while a tag is still being read on another thread, not only between two
// songs. The case is built so that the copy has to open the one file, and the file is made slow to
// answer.
void TestMainWindow::cancelAnswersDuringASlowLyricCheck()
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
        // One hour ahead, 3600 seconds, so that the modification time certainly differs from the
        // one the scan saw. The copy can then not rely on what the scan stored.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    // Set only after the folders were chosen; earlier it would have slowed down the scan as well.
    markSlowToRead(QFile::encodeName(song).constData(), 2000);
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    // Pressed once the window has shown (after half a second): the read is under way by then.
    whenTopLevel<QProgressDialog>(
        [](QProgressDialog *dialog) {
            // The label alone is not enough: the dialog can carry its text before it is on screen,
            // and the wait until it shows is what lets the read begin.
            return dialog->isVisible() && dialog->labelText().startsWith(QStringLiteral("正在检查"));
        },
        [](QProgressDialog *dialog) { dialog->cancel(); });
    auto report = answerCopyReport();
    // Read just before the click. An equal count after it shows that the copy did not wait for the
    // file before it ended.
    const quint64 opened = tagFilesOpened();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The copy ended while TagLib was still at the file.
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(*report, QStringLiteral("已复制 0 首；已取消，1 首未复制\n"));
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
    // The abandoned read is still running in the pool. It has to end before the slow mark is
    // lifted and before the folder it reads from goes out of scope.
    tagReaderPool().waitForDone();
    clearSlowReads();
}

// Duplicates are songs that share both title and artist: 1.mp3 and 3.mp3 do, while 2.mp3 has the
// same title by another artist and stays out. The window's rows and the log must name the same
// files in the same order.
void TestMainWindow::duplicatesWindowMatchesTheLog()
{
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("B"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("4.mp3"), Song().title("Alone").artist("A"));
    Tunebridge window;
    choose(window, REMOTE, music.path());

    auto rows = std::make_shared<QStringList>();
    whenModal<ShowDupe>([rows](ShowDupe *dialog) {
        *rows = dialog->fileNames();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    LogCapture capture;
    // Returns after the armed function has closed the window, so rows is filled by the next line.
    window.findChild<QAction *>(QStringLiteral("actionDupeRemote"))->trigger();
    QCOMPARE(*rows, (QStringList{"1.mp3", "3.mp3"}));
    QStringList expectedLog;
    // The expected lines are built from the window's own rows. An extra, absent or reordered line
    // in the log therefore fails the comparison.
    for (const QString &name : std::as_const(*rows))
        expectedLog << QStringLiteral("[INFO] Found duplicated music named \"%1\" at \"%2\"").arg(name, music.path());
    QCOMPARE(capture.appLines(), expectedLog);
}

// "Keep one of each" then "select in the main window": the other files of
// each group are selected in the table, even those a search had hidden.
void TestMainWindow::duplicatesChosenAreSelectedInTheTable()
{
    // Two pairs and one single song. Keeping one of each leaves 2.mp3 and 4.mp3 as the files to
    // select.
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Other").artist("B"));
    music.createMp3(QStringLiteral("4.mp3"), Song().title("Other").artist("B"));
    music.createMp3(QStringLiteral("5.mp3"), Song().title("Alone").artist("A"));
    Tunebridge window;
    choose(window, REMOTE, music.path());
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchRemote"));
    search->setText(QStringLiteral("Alone"));
    QTest::keyClick(search, Qt::Key_Return);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    // The filter hides both pairs, so selecting them later is only possible if the table first
    // shows its rows again.
    QTRY_COMPARE(table->rowCount(), 1);

    whenModal<ShowDupe>([](ShowDupe *dialog) {
        // The order matters: the first button marks the files in the duplicates window, the second
        // hands the marked ones to the main table.
        dialog->findChild<QPushButton *>(QStringLiteral("keepOneButton"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("selectInTableButton"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("actionDupeRemote"))->trigger();

    QCOMPARE(table->rowCount(), 5);
    QStringList selected;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The file name is read from the item's own role, since the visible cell shows the title,
        // which both songs of a pair share.
        if (table->selectionModel()->isRowSelected(row, QModelIndex()))
            selected << table->item(row, 0)->data(RowData::FileName).toString();
    }
    selected.sort();
    QCOMPARE(selected, (QStringList{"2.mp3", "4.mp3"}));
    // The box is emptied along with the filter, as text left in it would no longer match the rows
    // on show.
    QVERIFY(search->text().isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已在设备列表中选中 2 个重复的文件；按 Del 可删除。"));
}

// getDuplicatedMusic() is called directly, so its return value can be checked next to the message
// and the log: an empty list, one box and one warning.
void TestMainWindow::duplicatesWithoutFolder()
{
    Tunebridge window;
    LogCapture capture;
    auto box = answerMessageBox();
    QCOMPARE(window.getDuplicatedMusic(LOCAL), QStringList());
    QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
    QCOMPARE(capture.appLines(), QStringList{"[WARN] No path selected"});
}

// A changed sort column rescans both sides and is written to the file; an unchanged one is only
// written and logged. No folder is chosen, so each of the two scans shows up as a start followed
// by a warning.
void TestMainWindow::savingSortColumnRescansBothSides()
{
    Tunebridge window;
    LogCapture capture;
    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 3;
    // An empty language means no choice. It is stored as an empty string in the file, and no line
    // about a changed language appears in the log.
    record.language = QString();
    window.saveSettings(record);
    // The order is part of the check: both scans come first, the lines about the stored values
    // after them.
    QCOMPARE(capture.appLines(),
             (QStringList{"[INFO] Scanning started", "[WARN] No path selected", "[INFO] Scanning started",
                          "[WARN] No path selected", "[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
    QFile file(QStringLiteral("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as exact bytes, so the indentation, the order of the members and the final newline
    // are fixed here as well as the values.
    QCOMPARE(file.readAll(), QByteArray("{\n    \"ignoreLyric\": true,\n    \"language\": \"\",\n    \"sortBy\": 3\n}\n"));

    // The same sort column again: no scan.
    capture.clear();
    window.saveSettings(record);
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
}

// A change of language has to reach windows that are already open, here the main window and a
// settings window. It is switched to English and back, so that texts already translated once are
// replaced too.
void TestMainWindow::languageChangeAppliesToOpenWindows()
{
    Tunebridge window;
    window.show();
    // Made without a parent and set to delete itself on closing, so the close() at the end of the
    // test also frees it.
    auto *settingsWindow = new Settings(nullptr);
    settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    settingsWindow->show();
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("设置"));

    LogCapture capture;
    Settings::set record;
    record.sortBy = 1;
    record.language = QStringLiteral("English");
    window.saveSettings(record);
    QVERIFY(capture.appLines().contains(QStringLiteral("[INFO] Language changed to \"English\"")));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("E&xit"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(window.getLanguage(), QStringLiteral("English"));

    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("退出(&X)"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("设置"));
    settingsWindow->close();
}

// When the settings cannot be stored, the user is told and a warning is logged, but the values
// confirmed still apply to the running window.
void TestMainWindow::unwritableSettingsFileKeepsRunning()
{
    // A directory in the file's place: nothing can be written there.
    QVERIFY(QDir(m_work->path()).mkdir(QStringLiteral("settings.json")));
    // Titles and artists run in opposite directions. By title the artist column would read B, A;
    // only sorting by artist gives the A, B expected at the end, so the new setting must be in use
    // although it was not saved.
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("b").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("a").artist("B"));
    Tunebridge window;
    choose(window, LOCAL, music.path());

    LogCapture capture;
    auto box = answerMessageBox();
    Settings::set record;
    record.sortBy = 2;
    window.saveSettings(record);
    QVERIFY2(box->contains(QStringLiteral("settings.json")), qPrintable(*box));
    QVERIFY(capture.appLines().contains(QStringLiteral("[WARN] Error opening settings file")));
    // The directory is still a directory: it was not replaced in order to make room for the file.
    QVERIFY(QFileInfo(QStringLiteral("settings.json")).isDir());
    // The confirmed values stay in force for this run.
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 1), (QStringList{"A", "B"}));
}

void TestMainWindow::anyCellOfARowSelectsIt_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("title cell") << 0;
    QTest::newRow("artist cell") << 1;
    QTest::newRow("album cell") << 2;
    // Neither song has a genre, so this column shows that a click works where the table may hold
    // no item at all.
    QTest::newRow("empty genre cell") << 3;
    QTest::newRow("year cell") << 4;
}

// The click goes to the table's viewport, because visualRect() gives positions in the viewport's
// coordinates. Whatever column is hit, the row counts as a whole, both in how it is shown and for
// the copy.
void TestMainWindow::anyCellOfARowSelectsIt()
{
    QFETCH(int, column);
    TestDir local;
    TestDir device;
    // Both songs carry lyrics in the tag, so the default lyric rule would let either through. That
    // b.mp3 stays behind is then due to the selection alone.
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X").album("Al").year(1999).lyrics("la"));
    local.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("Y").album("Bl").year(2000).lyrics("la"));
    Tunebridge window;
    window.show();
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    const int row = rowWithTitle(table, QStringLiteral("A"));
    QVERIFY(row >= 0);

    // A click on the cell, as the user selects it; the cell may hold no item.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, column)).center());
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"a.mp3"});
    // The whole row shows selected, not the one cell.
    QVERIFY(table->selectionModel()->isRowSelected(row, QModelIndex()));
    // One index for each column: exactly one full row is selected and nothing beyond it.
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), table->columnCount());

    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("a.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("b.mp3"))));
}

// Tries the ways into a cell editor on the title and artist columns and expects none to open. As a
// second line of proof, text is typed afterwards wherever the focus is, and the cells must still
// read as before.
void TestMainWindow::cellsCannotBeEdited()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("Song").artist("Singer").lyrics("la"));
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so keys have no focus to go to");
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QVERIFY(activate(window)); // the chooser took the focus
    QTableWidget *table = tableOf(window, LOCAL);

    // Every way in: the edit key, a double click, typing over the cell, and
    // the view's own edit call.
    auto editorOpen = [table] {
        // An item view places its editors as children of its viewport, so a visible line edit
        // there means that a cell is being edited.
        for (QLineEdit *edit : table->viewport()->findChildren<QLineEdit *>()) {
            if (edit->isVisible())
                return true;
        }
        return false;
    };
    for (int column : {0, 1}) {
        const QRect cellRect = table->visualRect(table->model()->index(0, column));
        table->setFocus();
        table->setCurrentCell(0, column);
        QTest::keyClick(table, Qt::Key_F2);
        QVERIFY(!editorOpen());
        QTest::keyClicks(table, QStringLiteral("edited"));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QVERIFY(!editorOpen());
        // The table's own call for opening an editor. It bypasses keys and mouse, so it shows that
        // the cell refuses and not just that the triggers are off.
        table->editItem(table->item(0, column));
        QVERIFY(!editorOpen());
        // Sent to the widget with the focus and not to the table: had an editor opened unnoticed,
        // it would receive the text and Return would store it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("edited"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(cell(table, 0, 0), QStringLiteral("Song"));
    QCOMPARE(cell(table, 0, 1), QStringLiteral("Singer"));

    // Making a cell current also selects its row, which is what the copy after it works on.
    table->setCurrentCell(0, 1);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("a.mp3"))));
}

// Two untagged files share the same empty title and artist, so matching by that pair would take
// both. Such a row has to stand for its own file only, while it shows the file name in place of a
// title.
void TestMainWindow::untaggedRowShowsItsFileAndCopiesOnlyItself()
{
    TestDir local;
    TestDir device;
    local.createUntaggedMp3(QStringLiteral("first untagged.mp3"));
    local.createUntaggedMp3(QStringLiteral("second untagged.mp3"));
    local.createMp3(QStringLiteral("tagged.mp3"), Song().title("Tagged").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QCOMPARE(table->rowCount(), 3);
    // Found by the text on show, which for an untagged song is its file name.
    const int row = rowWithTitle(table, QStringLiteral("second untagged.mp3"));
    QVERIFY2(row >= 0, qPrintable(column(table, 0).join(QLatin1Char('|'))));
    QVERIFY(rowWithTitle(table, QStringLiteral("first untagged.mp3")) >= 0);
    QTableWidgetItem *item = table->item(row, 0);
    QVERIFY(item->font().italic());
    QVERIFY2(item->toolTip().contains(QStringLiteral("没有标签")), qPrintable(item->toolTip()));
    QVERIFY(!table->item(rowWithTitle(table, QStringLiteral("Tagged")), 0)->font().italic());
    // The catalogue is unchanged: its title stays empty.
    QCOMPARE(item->data(Qt::UserRole).toString(), QString());

    table->clearSelection();
    item->setSelected(true);
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"second untagged.mp3"});

    // An untagged row and a tagged one: exactly those two files.
    table->item(rowWithTitle(table, QStringLiteral("Tagged")), 0)->setSelected(true);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QStringList onDevice = QDir(device.path()).entryList(QDir::Files);
    // The device's catalogue is no song and would otherwise count as a third file.
    onDevice.removeAll(QStringLiteral("musicInfo.db"));
    QCOMPARE(onDevice.size(), 2);
    QVERIFY(onDevice.contains(QStringLiteral("second untagged.mp3")));
    QVERIFY(onDevice.contains(QStringLiteral("tagged.mp3")));
    QVERIFY(!onDevice.contains(QStringLiteral("first untagged.mp3")));
}

// The values are texts that turn into zero when read as a number: with further zeros, a space, a
// sign or a decimal point. Each must be shown as text and not be taken for an empty field.
void TestMainWindow::zeroLikeTextsShow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::newRow("title 0") << "0" << "Band";
    QTest::newRow("title 00") << "00" << "Band";
    QTest::newRow("title space 0") << " 0" << "Band";
    QTest::newRow("title +0") << "+0" << "Band";
    QTest::newRow("title -0") << "-0" << "Band";
    QTest::newRow("title 0.0") << "0.0" << "Band";
    QTest::newRow("artist 0") << "Song" << "0";
    QTest::newRow("artist 00") << "Song" << "00";
}

// Only a year or track number of 0 means "none"; texts show as they are.
void TestMainWindow::zeroLikeTextsShow()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    TestDir local;
    TestDir device;
    // The album is a zero as well in every row of the data, so a third text column is covered each
    // time.
    local.createMp3(QStringLiteral("zero.mp3"), Song().title(title).artist(artist).album("0"));
    local.createMp3(QStringLiteral("other.mp3"), Song().title("Other").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    const int row = rowWithTitle(table, title);
    QVERIFY2(row >= 0, qPrintable(column(table, 0).join(QLatin1Char('|'))));
    QCOMPARE(cell(table, row, 1), artist);
    QCOMPARE(cell(table, row, 2), QStringLiteral("0"));
    // The song has no year and no track number, so these two cells are empty while the texts that
    // look like zero beside them are not.
    QCOMPARE(cell(table, row, 4), QStringLiteral("<none>"));
    QCOMPARE(cell(table, row, 5), QStringLiteral("<none>"));

    table->item(row, 0)->setSelected(true);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The selected row is matched to its file by title and artist, so this also shows that a value
    // such as " 0" survives that way unchanged.
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("zero.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("other.mp3"))));
}

// A title of 200,003 characters must not make the table or the tooltip unwieldy. Both show a
// shortened text, while the item keeps the full value in its own role, and that value is the one
// used to find the file.
void TestMainWindow::hugeTagIsCappedInCellAndTooltip()
{
    TestDir local;
    const QString huge = QString(200000, QLatin1Char('t')) + QStringLiteral("END");
    local.createMp3(QStringLiteral("huge.mp3"), Song().title(huge).artist("X"));
    local.createMp3(QStringLiteral("short.mp3"), Song().title("Short").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // The cell holds a cut text, so the long title cannot be searched for. With two rows it is
    // simply the one that is not "Short".
    const int row = rowWithTitle(table, QStringLiteral("Short")) == 0 ? 1 : 0;
    QTableWidgetItem *item = table->item(row, 0);
    QVERIFY(item->text().size() < 1000);
    QVERIFY(item->text().startsWith(QStringLiteral("ttt")));
    // The character is the ellipsis, which marks the text as cut.
    QVERIFY(item->text().endsWith(QChar(0x2026)));
    QVERIFY(!item->toolTip().isEmpty() && item->toolTip().size() < 5000);
    // The catalogue value is kept whole and still selects the file.
    QCOMPARE(item->data(Qt::UserRole).toString(), huge);
    item->setSelected(true);
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"huge.mp3"});
    // One line per row.
    QVERIFY(!table->wordWrap());
    // Fixed row heights keep a long text from stretching its row.
    QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

// A tooltip appears only for a cell whose text does not fit its column, and then shows the text in
// full.
void TestMainWindow::cutTextShowsWholeInTheTooltip()
{
    TestDir local;
    const QString longTitle = QStringLiteral("A rather long title that cannot fit into a narrow column at all");
    local.createMp3(QStringLiteral("1.mp3"), Song().title(longTitle).artist("X"));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("B").artist("Y"));
    Tunebridge window;
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // Asks for the tooltip as Qt does when the mouse rests on a cell, by sending the help event to
    // the viewport, with the position both in the viewport and on the screen. No waiting and no
    // real mouse are needed. An empty string means that none is up.
    auto tooltipAt = [table](int row, int column) {
        const QPoint pos = table->visualRect(table->model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, pos, table->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(table->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const int longRow = rowWithTitle(table, longTitle);
    QVERIFY(longRow >= 0);
    // There are two rows, 0 and 1, so 1 - longRow is the other one. It is asked first, while no
    // tooltip from the long row can still be up.
    QCOMPARE(tooltipAt(1 - longRow, 0), QString()); // fits: no tooltip
    QCOMPARE(tooltipAt(longRow, 0), longTitle);
    // A tooltip belongs to the application and would stay up into the next test.
    QToolTip::hideText();
}

void TestMainWindow::columnsShareTheWidthByWhatTheyHold()
{
    Tunebridge window;
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Title, artist and album get equal widths, genre less, and year and track less again. The
    // difference of one pixel allowed among the first three leaves room for rounding when the
    // width is divided.
    for (pathType side : {LOCAL, REMOTE}) {
        QHeaderView *header = tableOf(window, side)->horizontalHeader();
        const int title = header->sectionSize(0);
        QVERIFY(qAbs(header->sectionSize(1) - title) <= 1);
        QVERIFY(qAbs(header->sectionSize(2) - title) <= 1);
        QVERIFY2(header->sectionSize(3) < title, qPrintable(QString::number(header->sectionSize(3))));
        QVERIFY(header->sectionSize(4) < header->sectionSize(3));
        QVERIFY(header->sectionSize(5) < header->sectionSize(3));
        // Narrow, yet the caption and four digits fit.
        QVERIFY(header->sectionSize(4) >= header->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    }
}

// An order chosen by clicking a column header outlasts refresh, search and the rescan after a
// copy, on each side by itself. Only saving another sort column puts it aside, and then on both
// sides.
void TestMainWindow::headerClickSortStaysUntilTheUserSortsOtherwise()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("1.mp3"), Song().title("b").artist("Z").year(2001).track(10));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("a").artist("Y").year(1999).track(2));
    local.createMp3(QStringLiteral("3.mp3"), Song().title("c").artist("X"));
    device.createMp3(QStringLiteral("9.mp3"), Song().title("d").artist("W"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QHeaderView *header = table->horizontalHeader();
    // Presses the middle of a section, well away from the edges where a press would start to
    // resize the column.
    auto clickHeader = [](QTableWidget *which, int section) {
        QHeaderView *h = which->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
    };
    QCOMPARE(column(table, 0), (QStringList{"a", "b", "c"}));

    clickHeader(table, 1);
    QCOMPARE(column(table, 1), (QStringList{"X", "Y", "Z"}));
    QVERIFY(table->selectedItems().isEmpty()); // a header click selects nothing
    // The second click on the same column turns the order round.
    clickHeader(table, 1);
    QCOMPARE(column(table, 1), (QStringList{"Z", "Y", "X"}));
    clickHeader(table, 5); // numbers as numbers: 2 before 10; the empty cell last
    QCOMPARE(column(table, 5), (QStringList{"2", "10", "<none>"}));

    // The sorted view still copies by what each row holds.
    table->item(0, 0)->setSelected(true);
    // Sorted by track, the first row is the song with track 2, titled "a", which is 2.mp3. The
    // name is worked out from the row on show, so the check is about the row and its file
    // belonging together after sorting.
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{cell(table, 0, 0) == QLatin1String("a") ? "2.mp3" : "1.mp3"});

    // A refresh, a search and a copy's rescan keep it.
    clickHeader(table, 1);
    const QStringList byArtist = {"X", "Y", "Z"};
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table, 1), byArtist);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    QTest::keyClicks(search, QStringLiteral("b"));
    // Only the song titled "b" contains that letter, so the filter leaves a single row. After Esc
    // the full list must come back in the header's order and not in the setting's.
    QTRY_COMPARE(column(table, 0), QStringList{"b"});
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(column(table, 1), byArtist);
    QTableWidget *deviceTable = tableOf(window, REMOTE);
    clickHeader(deviceTable, 1);
    // The device side is given the opposite direction, so a mix-up of the two sides' orders would
    // show.
    clickHeader(deviceTable, 1); // Z to A
    table->selectAll();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // The three songs that arrived are placed among the old one by the header's order: W, already
    // on the device, comes last from Z to A.
    QCOMPARE(column(deviceTable, 1), (QStringList{"Z", "Y", "X", "W"}));
    QCOMPARE(column(table, 1), byArtist);
    QCOMPARE(header->sortIndicatorSection(), 1);

    // A new sort setting gives way to its own order on both sides.
    Settings::set record;
    record.sortBy = 2;
    record.ignoreLyric = true;
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    // A section of -1 means that no column carries the sort arrow any more, so the header does not
    // claim an order that the setting has replaced.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(deviceTable->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(column(deviceTable, 1), (QStringList{"W", "X", "Y", "Z"}));
}

void TestMainWindow::headerSortFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles"); // in the order a header sort gives
    // Pinyin: a, bei, mao, shan, zhong; code points would give 中 北 山 猫 阿.
    QTest::newRow("Chinese by pinyin") << "Chinese"
                                       << QStringList{"阿姨", "北京", "猫咪", "山川", "中国"};
    // Letters before case and accents, numbers inside text as numbers.
    QTest::newRow("English by letters")
        << "English" << QStringList{"apple", "Apple", "Äpple", "banana", "Track 2", "Track 10"};
}

// Sorting by a header compares texts by the rules of the language in use. The titles in the data
// are listed in the order expected, and the songs are made with file numbers running the other
// way.
void TestMainWindow::headerSortFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, titles);
    TestDir local;
    // Written in reverse, so that neither the files nor the catalogue hold the order.
    for (qsizetype i = 0; i < titles.size(); ++i)
        local.createMp3(QStringLiteral("%1.mp3").arg(titles.size() - i), Song().title(titles.at(i)).artist("X"));
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": 2, "language": "%1"})").arg(language).toUtf8());
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // The list is first put into descending order, so that the ascending sort after it has to move
    // rows and cannot pass by finding them in place.
    table->sortItems(0, Qt::DescendingOrder);
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder); // as a header click does
    QCOMPARE(column(table, 0), titles);
}

// Drags the edge of every column, checks that the widths hold when the window is resized, and then
// opens a second window, which must come up with the same widths on the local side only.
void TestMainWindow::columnsResizedByTheUserAreRemembered()
{
    QList<int> dragged;
    {
        Tunebridge window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = tableOf(window, LOCAL)->horizontalHeader();
        // Each column's right edge dragged, as the user does.
        for (int section = 0; section < 6; ++section) {
            // Read afresh for each column, since the drags before it have already moved this one
            // to the left.
            const int before = header->sectionSize(section);
            // The last pixel inside the section. A press that close to the edge takes hold of it
            // for resizing instead of counting as a click on the header.
            const int edge = header->sectionViewportPosition(section) + before - 1;
            const int y = header->height() / 2;
            auto send = [header, y](QEvent::Type type, int x, Qt::MouseButtons buttons) {
                const QPoint at(x, y);
                // A move event names no button of its own and only tells which ones are held,
                // while press and release name the left one. A move without a held button would
                // not drag anything.
                QMouseEvent event(type, at, header->viewport()->mapToGlobal(at),
                                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(header->viewport(), &event);
            };
            send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
            // Two moves and then the release 20 pixels left of the edge, as a drag passes through
            // places in between.
            send(QEvent::MouseMove, edge - 10, Qt::LeftButton);
            send(QEvent::MouseMove, edge - 20, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, edge - 20, Qt::NoButton);
            QVERIFY2(header->sectionSize(section) < before,
                     qPrintable(QStringLiteral("column %1: %2 -> %3").arg(section).arg(before).arg(header->sectionSize(section))));
            // The dragged column is now in the user's hands; a column still fitted by the table
            // would change again at the next resize.
            QCOMPARE(header->sectionResizeMode(section), QHeaderView::Interactive);
        }
        for (int section = 0; section < 6; ++section)
            dragged << header->sectionSize(section);
        // The user's widths are not fitted again when the window changes size.
        window.resize(1100, 650);
        // Lets the resize reach the header before its widths are compared.
        QCoreApplication::processEvents();
        for (int section = 0; section < 6; ++section)
            QCOMPARE(header->sectionSize(section), dragged.at(section));
    }
    // Built after the first window was destroyed at the end of its block, so the widths it shows
    // can only come from what was stored.
    Tunebridge again;
    again.resize(1200, 700);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QList<int> restored;
    QList<int> otherSide;
    for (int section = 0; section < 6; ++section) {
        restored << tableOf(again, LOCAL)->horizontalHeader()->sectionSize(section);
        otherSide << tableOf(again, REMOTE)->horizontalHeader()->sectionSize(section);
    }
    QCOMPARE(restored, dragged);
    QVERIFY(otherSide != dragged); // the device side still fits its table
}

// What the search box says and what the table shows must match after every kind of rescan: the one
// after a copy, the one after a change of settings and the one started from the box itself.
void TestMainWindow::searchBoxAndTableAgreeAfterEveryRescan()
{
    TestDir local;
    TestDir device;
    for (const char *title : {"Blue one", "Red", "Blue two"})
        local.createMp3(QString::fromLatin1(title).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".mp3"),
                        Song().title(QString::fromLatin1(title)).artist("X").lyrics("la"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *localTable = tableOf(window, LOCAL);
    QTableWidget *deviceTable = tableOf(window, REMOTE);
    auto *localSearch = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    auto *deviceSearch = window.findChild<QLineEdit *>(QStringLiteral("searchRemote"));

    localSearch->setText(QStringLiteral("blue"));
    QTest::keyClick(localSearch, Qt::Key_Return);
    QCOMPARE(column(localTable, 0), (QStringList{"Blue one", "Blue two"}));
    // Set without pressing Return, while the device table is still empty. The filter has to be
    // picked up by the rescan that follows the copy.
    deviceSearch->setText(QStringLiteral("two"));

    // A copy's rescan of the device side keeps its box filtering.
    localTable->selectAll();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    // Two songs arrived on the device, and only the one that matches the box is listed.
    QCOMPARE(column(deviceTable, 0), QStringList{"Blue two"});
    QCOMPARE(deviceSearch->text(), QStringLiteral("two"));

    // A settings change rescans both sides: both stay filtered, in the new order.
    Settings::set record;
    record.sortBy = 2;
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    // Only the number is compared: every song has the artist X, so sorting by artist does not
    // settle the order of the two rows.
    QCOMPARE(column(localTable, 0).size(), 2);
    QCOMPARE(column(deviceTable, 0), QStringList{"Blue two"});

    // Emptying the box brings every row back.
    deviceSearch->clear();
    QTest::keyClick(deviceSearch, Qt::Key_Return);
    QCOMPARE(sortedColumn(deviceTable, 0), (QStringList{"Blue one", "Blue two"}));
}

// Rows found by a search follow the sort setting like the full list does. All three titles contain
// "mix", so the search drops none and only the order is at stake.
void TestMainWindow::searchResultsFollowTheSortSetting()
{
    TestDir local;
    // Inserted in file-name order, which is neither title nor artist order.
    local.createMp3(QStringLiteral("1.mp3"), Song().title("Mix c").artist("A").album("3"));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("Mix a").artist("C").album("1"));
    local.createMp3(QStringLiteral("3.mp3"), Song().title("Mix b").artist("B").album("2"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 2, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    search->setText(QStringLiteral("mix"));
    QTest::keyClick(search, Qt::Key_Return);
    // By artist the files come as 1, 3, 2. By title they would come as 2, 3, 1, and as inserted 1,
    // 2, 3, so this order can only come from the setting.
    QCOMPARE(column(tableOf(window, LOCAL), 1), (QStringList{"A", "B", "C"}));

    Settings::set record;
    record.sortBy = 3;
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    // Saving a new sort column scans again with the search still in the box, and the matching rows
    // change over to album order.
    QCOMPARE(column(tableOf(window, LOCAL), 2), (QStringList{"1", "2", "3"}));
}

void TestMainWindow::refreshWithoutFolderSaysSo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("named");
    QTest::newRow("local") << "refreshLocal" << "本地文件夹";
    QTest::newRow("device") << "refreshRemote" << "设备文件夹";
}

// The log is checked elsewhere; here it is the user who must be told, in the status bar and with
// the name of the side whose folder has not been chosen.
void TestMainWindow::refreshWithoutFolderSaysSo()
{
    QFETCH(QString, button);
    QFETCH(QString, named);
    Tunebridge window;
    window.show();
    window.findChild<QPushButton *>(button)->click();
    const QString message = window.statusBar()->currentMessage();
    QVERIFY2(message.contains(named), qPrintable(message));
}

// Arrow keys move between the cells of a table, but Tab goes on to the next control instead of to
// the next cell. Otherwise a long list would hold a keyboard user captive.
void TestMainWindow::tabLeavesATableArrowsMoveInside()
{
    TestDir local;
    TestDir device;
    for (int i = 0; i < 3; ++i) {
        local.createMp3(QStringLiteral("%1.mp3").arg(i), Song().title(QStringLiteral("L%1").arg(i)).artist("X"));
        device.createMp3(QStringLiteral("%1.mp3").arg(i), Song().title(QStringLiteral("D%1").arg(i)).artist("X"));
    }
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so Tab has no focus to move");
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    // Keys go to the active window, so it has to be made active again before the focus can be
    // checked.
    QVERIFY(activate(window)); // the chooser took the focus

    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(window, side);
        table->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), table);
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Right);
        // From cell (0, 0), Down and Right lead to row 1, column 1, which shows that arrows do
        // stay inside.
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(table->currentColumn(), 1);
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() != table, qPrintable(table->objectName()));
        // Onwards to the button under the table.
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 side == LOCAL ? QStringLiteral("copyToRemote") : QStringLiteral("copyToLocal"));
        // Shift and Tab lead back into the same table, so it can be entered from both sides.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), table);
    }
}

// Fixes the shortcuts of the main actions and the form of the menu texts: an access key in each,
// and an ellipsis exactly where an item opens a window.
void TestMainWindow::shortcutsAndAccessKeys()
{
    Tunebridge window;
    auto action = [&](const char *name) { return window.findChild<QAction *>(QLatin1String(name)); };
    QCOMPARE(action("actionExit")->shortcut(), QKeySequence(QKeySequence::Quit));
    QVERIFY(!action("actionSettings")->shortcut().isEmpty());
    QCOMPARE(action("actionLocal")->shortcut(), QKeySequence(QKeySequence::Open));
    QVERIFY(!action("actionRemote")->shortcut().isEmpty());
    QVERIFY(action("actionRemote")->shortcut() != action("actionLocal")->shortcut());
    QCOMPARE(action("actionFind")->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(action("actionRefresh")->shortcut(), QKeySequence(Qt::Key_F5));

    // Every menu and item of the menus carries an access key; items that
    // open a window end in an ellipsis.
    const QList<QMenu *> menus = window.menuBar()->findChildren<QMenu *>();
    QVERIFY(menus.size() >= 5);
    for (QMenu *menu : menus) {
        if (menu->objectName() == QLatin1String("menuRecent"))
            continue; // folder names
        QVERIFY2(menu->title().contains(QLatin1Char('&')), qPrintable(menu->title()));
        // Separators have no text, and an entry that leads to a submenu is covered when that menu
        // has its own turn in the loop.
        for (QAction *item : menu->actions()) {
            if (item->isSeparator() || item->menu())
                continue;
            QVERIFY2(item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
            // The actions listed do their work at once. Any other item is taken to open a window,
            // so a new item that acts directly has to be added here.
            const bool opensWindow = item != action("actionExit") && item != action("actionFind")
                && item != action("actionRefresh") && item != action("actionSelectMissingLocal")
                && item != action("actionSelectMissingRemote") && item != action("actionCopyToDevice")
                && item != action("actionCopyToLocal");
            // Compared in both directions: an ellipsis on an item that acts at once is as wrong as
            // none on an item that opens a window.
            QCOMPARE(item->text().endsWith(QChar(0x2026)), opensWindow);
        }
    }
}

// Texts the window builds in code (menus, status bar, tooltips) are looked up
// in its own context; one missing from the English file stays Chinese.
void TestMainWindow::englishWindowBuiltInCodeHasNoChinese()
{
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    // Adds a row whose tooltip is put together in code, so the loop over the row tooltips below
    // has such a text to look at.
    local.createUntaggedMp3(QStringLiteral("untagged.mp3"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "English"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QMenu *recent = window.findChild<QMenu *>(QStringLiteral("menuRecent"));
    QVERIFY(recent);
    // The recent folders menu is filled when it is about to open. Emitting the signal by hand
    // fills it without showing the menu.
    emit recent->aboutToShow();

    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList leftovers;
    // Gathers what it finds instead of stopping at the first, so that one run lists every text
    // still in Chinese. The folder's path is taken out first, as it is no text of the window.
    auto check = [&](const QString &what, const QString &text) {
        // Folder paths are the user's own names.
        if (QString(text).remove(local.path()).contains(han))
            leftovers << what + QLatin1String(": ") + text;
    };
    for (QAction *action : window.findChildren<QAction *>())
        check(action->objectName(), action->text() + action->toolTip());
    for (QAction *action : recent->actions())
        check(QStringLiteral("recent"), action->text() + action->toolTip());
    for (QMenu *menu : window.findChildren<QMenu *>())
        check(menu->objectName(), menu->title());
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            check(label->objectName(), label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            check(button->objectName(), button->text());
        // Applies to every widget, whatever its kind, since any of them may carry a tooltip.
        check(widget->objectName(), widget->toolTip());
    }
    QTableWidget *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    for (int row = 0; row < table->rowCount(); ++row)
        check(QStringLiteral("row tooltip"), table->item(row, 0)->toolTip());
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char('\n'))));
}

// Ctrl+F and F5 have no side of their own and act on the one that has the focus, be it the table,
// the search box or the check box. Each side is tried in turn and the other one is checked for
// staying as it was.
void TestMainWindow::findAndRefreshActOnTheFocusedSide()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("l.mp3"), Song().title("L").artist("X"));
    device.createMp3(QStringLiteral("d.mp3"), Song().title("D").artist("X"));
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so shortcuts do not reach it");
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QVERIFY(activate(window)); // the chooser took the focus
    auto *deviceSearch = window.findChild<QLineEdit *>(QStringLiteral("searchRemote"));
    auto *localSearch = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));

    // The side they act on is marked: its caption is bold.
    auto *localCaption = window.findChild<QLabel *>(QStringLiteral("localText"));
    auto *deviceCaption = window.findChild<QLabel *>(QStringLiteral("RemoteText"));
    tableOf(window, REMOTE)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tableOf(window, REMOTE));
    QVERIFY(deviceCaption->font().bold());
    QVERIFY(!localCaption->font().bold());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), deviceSearch);

    // Both folders get a new song, but F5 is pressed on the device side only: it goes to 2 rows
    // while the local table stays at 1 until its own turn.
    device.createMp3(QStringLiteral("e.mp3"), Song().title("E").artist("X"));
    local.createMp3(QStringLiteral("m.mp3"), Song().title("M").artist("X"));
    QTest::keyClick(deviceSearch, Qt::Key_F5);
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 2);
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 1);

    // The check box above the table belongs to its side too.
    window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setFocus();
    QTRY_VERIFY(localCaption->font().bold());
    QVERIFY(!deviceCaption->font().bold());
    tableOf(window, LOCAL)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tableOf(window, LOCAL));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), localSearch);
}

// The chooser and the busy window tell the user which side they are about: the chooser in its
// title, the busy window in its label together with the path.
void TestMainWindow::busyWindowAndChooserNameTheFolder()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    Tunebridge window;
    window.show();

    auto chooserTitle = std::make_shared<QString>();
    whenModal<QFileDialog>([chooserTitle, &music](QFileDialog *dialog) {
        *chooserTitle = dialog->windowTitle();
        dialog->setDirectory(music.path());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto busyText = std::make_shared<QString>();
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [busyText](LoadingPage *page) {
                                  *busyText = page->findChild<QLabel *>(QStringLiteral("label"))->text();
                              });
    // The chooser and the scan both happen within this call, so both texts have been recorded when
    // it returns.
    window.findChild<QAction *>(QStringLiteral("actionRemote"))->trigger();
    QVERIFY2(chooserTitle->contains(QStringLiteral("设备文件夹")), qPrintable(*chooserTitle));
    QVERIFY2(busyText->contains(music.path()) && busyText->contains(QStringLiteral("设备")), qPrintable(*busyText));
    // The window's title keeps its fixed text.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoadingPage *>(w))
            QCOMPARE(w->windowTitle(), QStringLiteral("正在加载，请等待..."));
    }

    whenModal<QFileDialog>([chooserTitle](QFileDialog *dialog) {
        *chooserTitle = dialog->windowTitle();
        // Only the title is wanted here. The local side has no folder yet, so rejecting the
        // chooser starts no scan.
        dialog->reject();
    });
    window.findChild<QAction *>(QStringLiteral("actionLocal"))->trigger();
    QVERIFY2(chooserTitle->contains(QStringLiteral("本地文件夹")), qPrintable(*chooserTitle));
}

// Each window the main one opens must appear over its middle: the about page, the settings, the
// busy window and the list of duplicates. The main window is moved off its default place first, so
// a window centred on the screen would not pass by chance.
void TestMainWindow::windowsOpenCentredOverTheMainWindow()
{
    Tunebridge window;
    window.resize(900, 600);
    window.move(150, 90);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken once the window is on screen, when the size of its frame is known; the main window
    // does not move after that.
    const QPoint centre = window.frameGeometry().center();
    // Allows 4 pixels in total over both directions, which leaves room for halves lost when sizes
    // are divided.
    auto near = [centre](QWidget *w) {
        const QPoint offset = w->frameGeometry().center() - centre;
        return offset.manhattanLength() <= 4;
    };

    auto aboutCentred = std::make_shared<bool>(false);
    whenModal<AboutPage>([aboutCentred, near](AboutPage *about) {
        *aboutCentred = near(about);
        about->close();
    });
    window.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    QVERIFY(*aboutCentred);

    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    // The settings window does not block, so trigger() returns while it is open and it can be
    // looked up directly instead of from an armed function.
    Settings *settings = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<Settings *>(w); s && s->isVisible())
            settings = s;
    }
    QVERIFY(settings);
    QVERIFY(near(settings));
    settings->close();

    TestDir music;
    // Both songs have the same title and artist, because the last part needs a pair of duplicates
    // to list.
    music.createMp3(QStringLiteral("a.mp3"), Song().title("Same").artist("X"));
    music.createMp3(QStringLiteral("b.mp3"), Song().title("Same").artist("X"));
    auto busyCentred = std::make_shared<bool>(false);
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [busyCentred, near](LoadingPage *page) { *busyCentred = near(page); });
    choose(window, LOCAL, music.path());
    QVERIFY(*busyCentred);

    auto dupeCentred = std::make_shared<bool>(false);
    whenModal<ShowDupe>([dupeCentred, near](ShowDupe *dialog) {
        *dupeCentred = near(dialog);
        dialog->close();
    });
    window.findChild<QAction *>(QStringLiteral("actionDupeLocal"))->trigger();
    QVERIFY(*dupeCentred);
}

// The menu keeps five folders for each side, the latest first. A folder chosen again moves to the
// top, and one that no longer exists stays listed but cannot be picked.
void TestMainWindow::recentFoldersRememberFiveAndGreyOutMissingOnes()
{
    // Held by pointer so that the folders stay where they are while the list grows. They must live
    // until the second window has looked for them.
    std::vector<std::unique_ptr<TestDir>> folders;
    // Six folders, one more than the menu keeps. Chosen as 0 to 5 and then 3 again, they must be
    // listed as 3, 5, 4, 2, 1, with 0 dropped as the oldest.
    for (int i = 0; i < 6; ++i) {
        folders.push_back(std::make_unique<TestDir>());
        folders.back()->createMp3(QStringLiteral("s.mp3"), Song().title(QStringLiteral("Song %1").arg(i)).artist("X"));
    }
    TestDir device;
    device.createMp3(QStringLiteral("d.mp3"), Song().title("On device").artist("X"));
    const QString gone = m_work->createDir(QStringLiteral("unplugged"));
    {
        Tunebridge first;
        choose(first, REMOTE, gone);
        choose(first, REMOTE, device.path());
        for (const auto &folder : folders)
            choose(first, LOCAL, folder->path());
        choose(first, LOCAL, folders.at(3)->path()); // again: moves to the top, not listed twice
    }
    // Removed after it was remembered and before the second window starts, like a device left
    // unplugged between two runs.
    QVERIFY(QDir(gone).removeRecursively());

    // A returning user: the menu lists both sides, most recent first.
    Tunebridge window;
    auto *recent = window.findChild<QMenu *>(QStringLiteral("menuRecent"));
    QVERIFY(recent);
    // The entries of each side as the menu shows them when it opens.
    auto entries = [recent](pathType side) {
        // The menu is rebuilt each time it is about to open, so the entries are asked for again at
        // every use; those taken earlier may no longer be the menu's own.
        emit recent->aboutToShow();
        QList<QAction *> local;
        QList<QAction *> devices;
        QList<QAction *> *into = nullptr;
        // The entries are told apart by the separators: those after the first belong to the local
        // side, those after the next to the device side. Actions that carry no folder, such as
        // captions, are passed over.
        for (QAction *action : recent->actions()) {
            if (action->isSeparator())
                into = into ? &devices : &local;
            else if (into && !action->data().toString().isEmpty())
                into->append(action);
        }
        return side == LOCAL ? local : devices;
    };
    auto folderNames = [](const QList<QAction *> &actions) {
        QStringList out;
        for (QAction *action : actions)
            out << action->data().toString();
        return out;
    };
    QCOMPARE(folderNames(entries(LOCAL)), (QStringList{folders.at(3)->path(), folders.at(5)->path(), folders.at(4)->path(),
                                                       folders.at(2)->path(), folders.at(1)->path()}));
    const QList<QAction *> deviceEntries = entries(REMOTE);
    QCOMPARE(folderNames(deviceEntries), (QStringList{device.path(), gone}));
    // The folder still there can be clicked, and the removed one is listed but greyed out.
    QVERIFY(deviceEntries.at(0)->isEnabled());
    QVERIFY(!deviceEntries.at(1)->isEnabled());

    // Two clicks to both tables.
    entries(LOCAL).at(0)->trigger();
    entries(REMOTE).at(0)->trigger();
    QCOMPARE(column(tableOf(window, LOCAL), 0), QStringList{"Song 3"});
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"On device"});
}

// Pairs what the main window shows with the button that must be ticked. For a language that is not
// recognised both say English, and with no choice both follow the desktop.
void TestMainWindow::settingsWindowShowsTheLanguageInForce_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QString>("exitText");   // what the window shows
    QTest::addColumn<QString>("ticked");
    // No language chosen: the desktop's, Chinese in this suite's environment.
    QTest::newRow("no file") << QByteArray("<none>") << "退出(&X)" << "chineseButton";
    QTest::newRow("invalid file") << QByteArray("{") << "退出(&X)" << "chineseButton";
    QTest::newRow("no language") << QByteArray("{}") << "退出(&X)" << "chineseButton";
    QTest::newRow("unknown language") << QByteArray(R"({"language":"Klingon"})") << "E&xit" << "englishButton";
    QTest::newRow("chinese lower case") << QByteArray(R"({"language":"chinese"})") << "E&xit" << "englishButton";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << "退出(&X)" << "chineseButton";
    QTest::newRow("English") << QByteArray(R"({"language":"English"})") << "E&xit" << "englishButton";
}

// The settings window must tick the language actually on show and not just repeat what is stored.
// Confirming it without a change must then leave the window as it was.
void TestMainWindow::settingsWindowShowsTheLanguageInForce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, exitText);
    QFETCH(QString, ticked);
    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);
    Tunebridge window;
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    // A QPointer turns null when its object is deleted, so the wait after the confirmation can
    // tell that the window is gone without touching a dead object.
    QPointer<Settings> settings;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<Settings *>(w); s && s->isVisible())
            settings = s;
    }
    QVERIFY(settings);
    QVERIFY(settings->findChild<QRadioButton *>(ticked)->isChecked());

    // Confirming untouched keeps the language shown.
    settings->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    // The window is deleted some time after the click, once control is back in the event loop,
    // hence the wait.
    QTRY_VERIFY(settings.isNull());
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
}

// A second click on the settings action brings back the window that is open instead of making
// another one; after it has been closed, a click makes a new one.
void TestMainWindow::oneSettingsWindowAtATime()
{
    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionSettings"));
    // Counts visible windows only, since one that has been closed can remain among the top-level
    // widgets until it is deleted.
    auto openWindows = [] {
        QList<Settings *> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *s = qobject_cast<Settings *>(w); s && s->isVisible())
                open << s;
        }
        return open;
    };
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    QPointer<Settings> first = openWindows().constFirst();
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    // The same object and not just the same number: a window replaced by a new one would lose what
    // the user had entered.
    QCOMPARE(openWindows().constFirst(), first.data());

    // Once it is closed, the next click opens a fresh one.
    first->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    QTRY_VERIFY(first.isNull());
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    openWindows().constFirst()->close();
}

// The rows cover the order in which the locale variables count, LC_ALL before LC_MESSAGES before
// LANG, and when the desktop counts at all: only if the settings hold no choice. Chinese of any
// region gives the Chinese texts, every other locale tried gives English.
void TestMainWindow::desktopLanguageWhenNoneIsChosen_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=value; the others of LANG, LC_ALL, LC_MESSAGES, LANGUAGE unset
    QTest::addColumn<QByteArray>("content");      // settings.json; "<none>": no file
    QTest::addColumn<QString>("exitText");

    const QString chinese = QStringLiteral("退出(&X)");
    const QString english = QStringLiteral("E&xit");
    QTest::newRow("English desktop, no file") << QStringList{"LANG=en_US.UTF-8"} << QByteArray("<none>") << english;
    QTest::newRow("Chinese desktop, no file") << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray("<none>") << chinese;
    QTest::newRow("Taiwanese desktop") << QStringList{"LANG=zh_TW.UTF-8"} << QByteArray("<none>") << chinese;
    QTest::newRow("German desktop") << QStringList{"LANG=de_DE.UTF-8"} << QByteArray("<none>") << english;
    QTest::newRow("bare C locale") << QStringList{"LANG=C.UTF-8"} << QByteArray("<none>") << english;
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=zh_CN.UTF-8", "LC_ALL=en_US.UTF-8"} << QByteArray("<none>")
                                      << english;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"} << QByteArray("<none>") << chinese;
    QTest::newRow("English desktop, empty language")
        << QStringList{"LANG=en_US.UTF-8"} << QByteArray(R"({"language": ""})") << english;
    QTest::newRow("Chinese desktop, no language member")
        << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray(R"({"sortBy": 2})") << chinese;
    // The content is broken JSON. It is treated like no choice at all, so the desktop decides here
    // too.
    QTest::newRow("Chinese desktop, unreadable file") << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray("{") << chinese;
    QTest::newRow("chosen Chinese on an English desktop")
        << QStringList{"LANG=en_US.UTF-8"} << QByteArray(R"({"language": "Chinese"})") << chinese;
    QTest::newRow("chosen English on a Chinese desktop")
        << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray(R"({"language": "English"})") << english;
}

// The desktop's language is read once per process: each case starts one.
void TestMainWindow::desktopLanguageWhenNoneIsChosen()
{
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, content);
    QFETCH(QString, exitText);
    const QString child = QString::fromLocal8Bit(qgetenv("TB_TEST_BINARY_DIR")) + QStringLiteral("/ui_language_child");
    if (!QFile::exists(child))
        QSKIP("ui_language_child not built next to the tests");
    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All four go, so that the locale of the machine running the tests does not mix with the one
    // the row asks for.
    for (const char *name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    // Splits each entry at its first equals sign: "LANG=en_US.UTF-8" gives the name "LANG" and the
    // value "en_US.UTF-8". The second call takes everything from there on, so a value could hold
    // an equals sign itself.
    for (const QString &entry : std::as_const(environment))
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // An empty settings folder of its own, so the child does not see what other tests have stored
    // through QSettings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work->createDir(QStringLiteral("child-config")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(child, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The child's whole output is the caption of the exit action; trimmed() takes off the newline
    // at its end.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), exitText);
}

void TestMainWindow::lastFoldersReopenAtStart_data()
{
    QTest::addColumn<bool>("reopen");        // the setting
    QTest::addColumn<bool>("devicePresent"); // at the start
    QTest::newRow("both folders there") << true << true;
    QTest::newRow("device not connected") << true << false;
    QTest::newRow("turned off") << false << true;
}

// A first window chooses both folders and is closed; a second one is then asked to reopen them.
// Depending on the row they come back, or the device is away and only named, or the setting is off
// and nothing is opened. The device row goes on until the folder has returned.
void TestMainWindow::lastFoldersReopenAtStart()
{
    QFETCH(bool, reopen);
    QFETCH(bool, devicePresent);
    TestDir local;
    local.createMp3(QStringLiteral("l.mp3"), Song().title("Local song").artist("X"));
    const QString device = m_work->createDir(QStringLiteral("player"));
    m_work->createMp3(QStringLiteral("player/d.mp3"), Song().title("Device song").artist("X"));
    // Where the device's folder is moved to while it counts as unplugged, so that it can be moved
    // back later with its song and catalogue.
    const QString unplugged = m_work->filePath(QStringLiteral("elsewhere"));
    {
        Tunebridge first;
        choose(first, LOCAL, local.path());
        choose(first, REMOTE, device);
    }
    // Written straight into the application's own store. The object is a temporary, so it is gone
    // again, its value written, before the second window is built.
    QSettings(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"))
        .setValue(QStringLiteral("startup/reopenLastFolders"), reopen);
    if (!devicePresent)
        QVERIFY(QDir().rename(device, unplugged));

    Tunebridge window;
    window.show();
    auto busySeen = std::make_shared<int>(0);
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [busySeen](LoadingPage *) { ++*busySeen; });
    // Reopening is a separate call and not part of the constructor, which lets the watch for the
    // busy window be set up first.
    window.reopenLastFolders();
    auto *localHeading = window.findChild<QLabel *>(QStringLiteral("folderLocal"));
    auto *deviceHeading = window.findChild<QLabel *>(QStringLiteral("folderRemote"));
    QVERIFY(localHeading && deviceHeading);
    // With the setting off the headings stay empty as well: the remembered folders are not even
    // named.
    if (!reopen) {
        QCOMPARE(tableOf(window, LOCAL)->rowCount(), 0);
        QCOMPARE(tableOf(window, REMOTE)->rowCount(), 0);
        QCOMPARE(localHeading->text(), QString());
        QCOMPARE(deviceHeading->text(), QString());
        return;
    }
    QCOMPARE(column(tableOf(window, LOCAL), 0), QStringList{"Local song"});
    QCOMPARE(localHeading->text(), local.path());
    QVERIFY(*busySeen >= 1); // scanned as a choice is, with the busy window
    if (devicePresent) {
        QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"Device song"});
        QCOMPARE(deviceHeading->text(), device);
        return;
    }

    // Not connected: named, greyed out, and nothing scanned in its place.
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 0);
    QCOMPARE(deviceHeading->text(), QStringLiteral("%1（未连接）").arg(device));
    // Greyed: its text halfway to the window's colour.
    const QColor normal = localHeading->palette().color(QPalette::Active, QPalette::WindowText);
    // Worked example for the check below: with text of lightness 0 on a window of 240, the greyed
    // text must be at 120, and 118 to 122 is accepted because colours are rounded to whole
    // numbers.
    const QColor background = window.palette().color(QPalette::Active, QPalette::Window);
    const QColor greyed = deviceHeading->palette().color(QPalette::Active, QPalette::WindowText);
    QVERIFY(greyed != normal);
    QVERIFY(qAbs(greyed.lightness() - (normal.lightness() + background.lightness()) / 2) <= 2);
    // The status bar says it too.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(), QStringLiteral("设备：未连接"));
    // Looking for the folder must not create it, for instance by opening a catalogue at the old
    // path.
    QVERIFY(!QFile::exists(device));

    // A refresh before it is back says so and creates nothing.
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("仍未连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(!QFile::exists(device));

    // Plugged in again: the next refresh opens it by itself.
    QVERIFY(QDir().rename(unplugged, device));
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    // The refresh did more than scan: it opened the folder that could not be opened at the start,
    // without the chooser.
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"Device song"});
    QCOMPARE(deviceHeading->text(), device);
    // The heading is back to the same colour as the local one, so the greyed look does not outlive
    // the disconnection.
    QCOMPARE(deviceHeading->palette().color(QPalette::Active, QPalette::WindowText),
             localHeading->palette().color(QPalette::Active, QPalette::WindowText));
}

// The heading keeps the full path as its text and shortens it only for display, in the middle, so
// that the start and the folder's own name can both still be read.
void TestMainWindow::headingShowsTheFolderShortenedInTheMiddle()
{
    const QString deep = m_work->createDir(QStringLiteral("a rather long folder name at the start/"
                                                          "and another long folder name in the middle/"
                                                          "and a third one/Music at the end"));
    m_work->createMp3(QStringLiteral("a rather long folder name at the start/and another long folder name in the "
                                     "middle/and a third one/Music at the end/s.mp3"),
                      Song().title("S").artist("X"));
    Tunebridge window;
    window.resize(1024, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, deep);
    auto *heading = window.findChild<QLabel *>(QStringLiteral("folderLocal"));
    // text() is the whole path, so the shortening cannot be read from the label and is worked out
    // again below with the label's own font and width.
    QCOMPARE(heading->text(), deep);
    QVERIFY2(heading->toolTip().contains(deep), qPrintable(heading->toolTip()));
    // Too long for half the window: shortened, both ends kept.
    QVERIFY(heading->fontMetrics().horizontalAdvance(deep) > heading->width());
    const QString shown = heading->fontMetrics().elidedText(deep, Qt::ElideMiddle, heading->contentsRect().width());
    QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(deep.left(3)) && shown.endsWith(QStringLiteral("end")),
             qPrintable(shown));
    // The heading stays inside its half of the window.
    const QRect inWindow(heading->mapTo(&window, QPoint(0, 0)), heading->size());
    QVERIFY(inWindow.right() < tableOf(window, REMOTE)->mapTo(&window, QPoint(0, 0)).x());
}

// Filtering while typing works on the rows already read and never scans; only Return on an empty
// box does. The ways of emptying the box, by Backspace, Esc and its clear button, must each bring
// all rows back.
void TestMainWindow::searchFiltersWhileTyping()
{
    TestDir music;
    for (const char *title : {"Blue one", "Red", "Blue two", "Green"})
        music.createMp3(QString::fromLatin1(title).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".mp3"),
                        Song().title(QString::fromLatin1(title)).artist("X"));
    Tunebridge window;
    window.show();
    choose(window, LOCAL, music.path());
    QTableWidget *table = tableOf(window, LOCAL);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    QCOMPARE(table->rowCount(), 4);
    QVERIFY(search->isClearButtonEnabled());

    LogCapture capture;
    // Every title has an "e": all rows stay; one more letter leaves one.
    QTest::keyClicks(search, QStringLiteral("e"));
    // The row count does not change here, so there is nothing to wait for, and a fixed pause gives
    // the filter time to run. The later steps do change it and can use QTRY.
    QTest::qWait(400);
    QCOMPARE(table->rowCount(), 4);
    QTest::keyClicks(search, QStringLiteral("e"));
    // The box now holds "ee", which is found only in "Green".
    QTRY_COMPARE(column(table, 0), QStringList{"Green"});
    QTest::keyClick(search, Qt::Key_Backspace);
    QTRY_COMPARE(table->rowCount(), 4);
    QTest::keyClick(search, Qt::Key_Backspace);

    QTest::keyClicks(search, QStringLiteral("bl"));
    QTRY_COMPARE(column(table, 0), (QStringList{"Blue one", "Blue two"}));
    QTest::keyClicks(search, QStringLiteral("ue t"));
    // The box reads "blue t" by now, which is six characters, hence the six presses of Backspace
    // in the loop below.
    QTRY_COMPARE(column(table, 0), QStringList{"Blue two"});
    // Deleting the text shows everything again, without a scan.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    QTRY_COMPARE(table->rowCount(), 4);

    // Esc clears the box at once.
    QTest::keyClicks(search, QStringLiteral("green"));
    QTRY_COMPARE(column(table, 0), QStringList{"Green"});
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(search->text(), QString());
    // Checked without waiting, as Esc takes effect within the key press itself.
    QCOMPARE(table->rowCount(), 4);

    // The box's clear button.
    QTest::keyClicks(search, QStringLiteral("red"));
    QTRY_COMPARE(column(table, 0), QStringList{"Red"});
    const QList<QToolButton *> clearButtons = search->findChildren<QToolButton *>();
    // The clear button is the only tool button in the box, which is what makes the next line press
    // the right one.
    QCOMPARE(clearButtons.size(), 1);
    clearButtons.constFirst()->click();
    QCOMPARE(search->text(), QString());
    QTRY_COMPARE(table->rowCount(), 4);
    QCOMPARE(capture.appLines(), QStringList()); // typing never scans

    // Return on an empty box still scans the folder.
    music.createMp3(QStringLiteral("new.mp3"), Song().title("New").artist("X"));
    QTest::keyClick(search, Qt::Key_Return);
    // The four songs from before and the one added just now, which the filter alone could not have
    // found.
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

// A search belongs to the folder it was typed for. Choosing another folder empties the box of that
// side only, while choosing the same folder again leaves it alone.
void TestMainWindow::newFolderClearsItsSideSearch()
{
    TestDir first;
    TestDir second;
    TestDir device;
    first.createMp3(QStringLiteral("a.mp3"), Song().title("Alpha").artist("X"));
    second.createMp3(QStringLiteral("b.mp3"), Song().title("Beta").artist("X"));
    second.createMp3(QStringLiteral("c.mp3"), Song().title("Gamma").artist("X"));
    device.createMp3(QStringLiteral("d.mp3"), Song().title("Alpha two").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, first.path());
    choose(window, REMOTE, device.path());
    auto *localSearch = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    auto *deviceSearch = window.findChild<QLineEdit *>(QStringLiteral("searchRemote"));
    localSearch->setText(QStringLiteral("alpha"));
    QTest::keyClick(localSearch, Qt::Key_Return);
    deviceSearch->setText(QStringLiteral("alpha"));
    QTest::keyClick(deviceSearch, Qt::Key_Return);

    // Rescanning the same folder keeps the search.
    choose(window, LOCAL, first.path());
    QCOMPARE(localSearch->text(), QStringLiteral("alpha"));

    choose(window, LOCAL, second.path());
    QCOMPARE(localSearch->text(), QString());
    QCOMPARE(column(tableOf(window, LOCAL), 0), (QStringList{"Beta", "Gamma"}));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->text().left(3), QStringLiteral("本地："));
    // The label mentions how many rows are shown only while a filter is in force, so this word
    // must be gone along with the search.
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->text().contains(QStringLiteral("显示")));
    // The other side's search stays.
    QCOMPARE(deviceSearch->text(), QStringLiteral("alpha"));
    // The device table is still filtered by its own text, untouched by the change on the local
    // side.
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"Alpha two"});
}

// A message already standing in the status bar is put into the new language when it changes, and
// not left in the old one until it times out.
void TestMainWindow::statusMessagesFollowTheLanguage()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("没有选中要复制的歌曲。"));

    Settings::set record;
    record.sortBy = 1;
    record.language = QStringLiteral("English");
    window.saveSettings(record);
    // Nothing was copied or clicked since the Chinese message, so this is the same message said
    // again in English.
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("No songs selected to copy."));
    // A passing message goes after a few seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), QString(), 15000);
}

// The two folder habits live in the application's QSettings store and not in settings.json. The
// test changes both in the settings window, confirms, and looks in both places.
void TestMainWindow::settingsWindowStoresTheFolderHabits()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QPointer<Settings> settings;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<Settings *>(w); s && s->isVisible())
            settings = s;
    }
    QVERIFY(settings);
    auto *reopenBox = settings->findChild<QCheckBox *>(QStringLiteral("reopenFoldersBox"));
    auto *subfoldersBox = settings->findChild<QCheckBox *>(QStringLiteral("includeSubfoldersBox"));
    // The values before the user has touched anything: folders are reopened at the start, and
    // subfolders are not scanned.
    QVERIFY(reopenBox->isChecked());
    QVERIFY(!subfoldersBox->isChecked());
    reopenBox->setChecked(false);
    subfoldersBox->setChecked(true);
    settings->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    // Waiting for the window to be deleted also makes sure that its confirmation has been dealt
    // with before the store is read.
    QTRY_VERIFY(settings.isNull());

    const QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    QCOMPARE(store.value(QStringLiteral("startup/reopenLastFolders")), QVariant(false));
    QCOMPARE(store.value(QStringLiteral("scan/includeSubfolders")), QVariant(true));
    // settings.json keeps its three members.
    QFile file(QStringLiteral("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact content shows that neither habit was added to the file, and that the stored
    // language and sort column came through the settings window unchanged.
    QCOMPARE(file.readAll(), QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"Chinese\",\n    \"sortBy\": 1\n}\n"));
}

void TestMainWindow::accessKeysOnEveryButtonAndCheckBox_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "Chinese";
    QTest::newRow("English") << "English";
}

// Alt and a letter reach every button and check box, and the menus; no
// letter is taken twice.
void TestMainWindow::accessKeysOnEveryButtonAndCheckBox()
{
    QFETCH(QString, language);
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"language": "%1"})").arg(language).toUtf8());
    Tunebridge window;
    QStringList controls;
    for (QPushButton *button : window.findChildren<QPushButton *>())
        controls << button->objectName() + QLatin1Char('|') + button->text();
    for (QCheckBox *box : window.findChildren<QCheckBox *>())
        controls << box->objectName() + QLatin1Char('|') + box->text();
    // Four buttons and two check boxes. The number guards the search itself, and a control added
    // to the window has to be counted here.
    QCOMPARE(controls.size(), 6);
    for (QAction *menu : window.menuBar()->actions())
        controls << QStringLiteral("menu|") + menu->text();
    // From the key to the control that uses it, so that the failure message can name both controls
    // when a letter is taken twice.
    QMap<QString, QString> byKey;
    for (const QString &control : std::as_const(controls)) {
        // Turns the letter after the ampersand into its key combination: "E&xit" gives Alt+X. The
        // result is empty for a caption without an access key.
        const QKeySequence key = QKeySequence::mnemonic(control.section(QLatin1Char('|'), 1));
        QVERIFY2(!key.isEmpty(), qPrintable(control));
        QVERIFY2(!byKey.contains(key.toString()),
                 qPrintable(control + QLatin1String(" and ") + byKey.value(key.toString())));
        byKey.insert(key.toString(), control);
    }
}

// The arrow in each shortcut points towards the side that receives the songs.
void TestMainWindow::copyShortcutsCopyAndAreNamedInTheTooltips_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("to the device") << int(LOCAL) << "actionCopyToDevice" << "copyToRemote"
                                   << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right);
    QTest::newRow("to the local folder") << int(REMOTE) << "actionCopyToLocal" << "copyToLocal"
                                         << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left);
}

// Each copy command is reachable in three ways that must agree: the shortcut on the action, its
// name in the tooltip of the button, and the entry in the menu. The shortcut is then pressed to
// see that it copies.
void TestMainWindow::copyShortcutsCopyAndAreNamedInTheTooltips()
{
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(QKeySequence, keys);
    TestDir local;
    TestDir device;
    // References let one body serve both directions: the song is always put on the source side and
    // looked for on the target side.
    TestDir &source = from == LOCAL ? local : device;
    TestDir &target = from == LOCAL ? device : local;
    source.createMp3(QStringLiteral("song.mp3"), Song().title("Song").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    QCOMPARE(window.findChild<QAction *>(action)->shortcut(), keys);
    const QString tip = window.findChild<QPushButton *>(button)->toolTip();
    // Native text is the way the platform writes the keys, which is the form the user sees in
    // menus as well.
    QVERIFY2(tip.contains(keys.toString(QKeySequence::NativeText)), qPrintable(tip));
    // Listed in the Music menu, where the shortcut shows too.
    QVERIFY(window.findChild<QMenu *>(QStringLiteral("menu_3"))->actions().contains(window.findChild<QAction *>(action)));

    if (!activate(window))
        QSKIP("the platform does not activate windows, so shortcuts do not reach it");
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QVERIFY(activate(window)); // the chooser took the focus
    QTableWidget *table = tableOf(window, pathType(from));
    table->setFocus();
    // The focus may arrive only after the event loop has run, so it is waited for before any key
    // is sent.
    QTRY_COMPARE(QApplication::focusWidget(), table);
    // Not selectRow(): it reads the modifiers the last key event left behind.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keySequence(table, keys);
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("song.mp3"))));
    // The song is listed on the other side as well as copied there, so the shortcut leads to the
    // same rescan as the button.
    QCOMPARE(column(tableOf(window, otherSide(pathType(from))), 0), QStringList{"Song"});
}

// Tab runs through the local half from top to bottom and then through the device half in the same
// order. The list holds both halves, so a control placed between them has to be added here.
void TestMainWindow::tabGoesFromTopLeftToBottomRight()
{
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so Tab has no focus to move");
    const QStringList order = {"missingOnlyLocal", "searchLocal",  "tableWidgetLocal",  "copyToRemote", "refreshLocal",
                               "missingOnlyRemote", "searchRemote", "tableWidgetRemote", "copyToLocal",  "refreshRemote"};
    window.findChild<QWidget *>(order.constFirst())->setFocus();
    // Waited for, because every later key is sent to whichever widget has the focus at that time.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.constFirst());
    QStringList reached = {order.constFirst()};
    // Nine presses for ten controls, since the first one has the focus already. The names are
    // gathered and compared as a whole, so a failure shows the entire path taken.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, order);
    // And back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // One step back from the last control, at index 9, is index 8, the button "copyToLocal".
    QCOMPARE(QApplication::focusWidget()->objectName(), order.at(order.size() - 2));
}

QTEST_MAIN(TestMainWindow)
#include "tst_ui_mainwindow.moc"
