// What the main window keeps between runs and from its settings window: the
// sort column, the language shown, recent folders, the last folders opened
// again at start, and a settings file that cannot be written.

#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowdriving.h"
#include "windowsuite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QStyle>
#include <QTest>
#include <memory>
#include <unistd.h>

// Drives the main window through its actions, menus and folder choices, and checks what ends up in
// settings.json, in the QSettings store and on screen. State passes from one window to the next
// through these two stores and the folders on disk, so some tests create a first window in an
// inner block, where it is destroyed before the second is built. m_work is the directory in which
// the relative name settings.json is resolved. What a window should find at its start has to be
// prepared before it is constructed, and the last folders are opened again only by a separate call
// to reopenLastFolders().
class TestHabits : public WindowSuite
{
    Q_OBJECT

private slots:
    void savingSortColumnRescansBothSides();
    void unwritableSettingsFileKeepsRunning();
    void settingsWindowShowsTheLanguageInForce_data();
    void settingsWindowShowsTheLanguageInForce();
    void oneSettingsWindowAtATime();
    void settingsWindowStoresTheFolderHabits();
    void recentFoldersRememberFiveAndGreyOutMissingOnes();
    void lastFoldersReopenAtStart_data();
    void lastFoldersReopenAtStart();
    void unpluggedDeviceShowsItsLastRowsGreyed_data();
    void unpluggedDeviceShowsItsLastRowsGreyed();
};

void TestHabits::savingSortColumnRescansBothSides()
{
    Tunebridge window;
    // Created after the window, so that the lines checked below are those of saveSettings() alone.
    LogCapture capture;
    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 3;
    record.language = QString();
    window.saveSettings(record);
    // A new sort column scans both sides, and as no folder was chosen each scan ends with the
    // warning: two pairs of lines. The two settings are logged after the scans; the language is
    // not logged.
    QCOMPARE(capture.appLines(),
             (QStringList{"[INFO] Scanning started", "[WARN] No path selected", "[INFO] Scanning started",
                          "[WARN] No path selected", "[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
    QFile file(QStringLiteral("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is compared byte by byte, so the indentation, the alphabetical order of the members
    // and the closing line break are all fixed here.
    QCOMPARE(file.readAll(), QByteArray("{\n    \"ignoreLyric\": true,\n    \"language\": \"\",\n    \"sortBy\": 3\n}\n"));

    // The same sort column again: no scan.
    capture.clear();
    window.saveSettings(record);
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
}

void TestHabits::unwritableSettingsFileKeepsRunning()
{
    // A directory in the file's place: nothing can be written there.
    QVERIFY(QDir(m_work->path()).mkdir(QStringLiteral("settings.json")));
    TestDir music;
    // Title and artist sort in opposite ways: by title, 2.mp3 comes first and the artists read B,
    // A; by artist they read A, B. The last check can therefore tell which column was used.
    music.createMp3(QStringLiteral("1.mp3"), Song().title("b").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("a").artist("B"));
    Tunebridge window;
    choose(window, LOCAL, music.path());

    LogCapture capture;
    // Set up before saving, because the message box blocks saveSettings() until it is answered.
    // The text of the box is kept for the check below.
    auto box = answerMessageBox();
    Settings::set record;
    record.sortBy = 2;
    window.saveSettings(record);
    QVERIFY2(box->contains(QStringLiteral("settings.json")), qPrintable(*box));
    QVERIFY(capture.appLines().contains(QStringLiteral("[WARN] Error opening settings file")));
    // The directory must still be there: a failed save may not replace or remove what stands in
    // the way.
    QVERIFY(QFileInfo(QStringLiteral("settings.json")).isDir());
    // The confirmed values stay in force for this run.
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 1), (QStringList{"A", "B"}));
}

void TestHabits::settingsWindowShowsTheLanguageInForce_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QString>("exitText");   // what the window shows
    QTest::addColumn<QString>("ticked");
    // No language chosen: the desktop's, Chinese in this suite's environment.
    QTest::newRow("no file") << QByteArray("<none>") << "退出(&X)" << "chineseButton";
    QTest::newRow("invalid file") << QByteArray("{") << "退出(&X)" << "chineseButton";
    QTest::newRow("no language") << QByteArray("{}") << "退出(&X)" << "chineseButton";
    // A name that is not known gives English, unlike a missing one, which follows the desktop. The
    // next row shows that case counts: "chinese" is treated as unknown.
    QTest::newRow("unknown language") << QByteArray(R"({"language":"Klingon"})") << "E&xit" << "englishButton";
    QTest::newRow("chinese lower case") << QByteArray(R"({"language":"chinese"})") << "E&xit" << "englishButton";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << "退出(&X)" << "chineseButton";
    QTest::newRow("English") << QByteArray(R"({"language":"English"})") << "E&xit" << "englishButton";
}

void TestHabits::settingsWindowShowsTheLanguageInForce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, exitText);
    QFETCH(QString, ticked);
    // Written before the window exists, since the texts are checked right after its construction.
    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);
    Tunebridge window;
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    // The QPointer turns null when the settings window is deleted, which is how the test learns
    // that it is gone.
    QPointer<Settings> settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    QVERIFY(settings->findChild<QRadioButton *>(ticked)->isChecked());

    // Confirming untouched keeps the language shown.
    settings->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    // The deletion comes later through the event loop, so the check is repeated while events are
    // processed.
    QTRY_VERIFY(settings.isNull());
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
}

void TestHabits::oneSettingsWindowAtATime()
{
    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionSettings"));
    // Asks for the open windows anew at each use; a list kept from earlier would not show a
    // change.
    auto openWindows = [] { return shownWindowsOf<Settings>(); };
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    QPointer<Settings> first = openWindows().constFirst();
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    // The same window must still be there, not a new one that took the place of the old.
    QCOMPARE(openWindows().constFirst(), first.data());

    // Once it is closed, the next click opens a fresh one.
    first->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    // The window has to be gone before the next click, or that click would meet the old one again.
    QTRY_VERIFY(first.isNull());
    action->trigger();
    QCOMPARE(openWindows().size(), 1);
    openWindows().constFirst()->close();
}

void TestHabits::settingsWindowStoresTheFolderHabits()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QPointer<Settings> settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    auto *reopenBox = settings->findChild<QCheckBox *>(QStringLiteral("reopenFoldersBox"));
    auto *subfoldersBox = settings->findChild<QCheckBox *>(QStringLiteral("includeSubfoldersBox"));
    // Checks the starting state, ticked and unticked, before both boxes are reversed. What is
    // stored afterwards then differs from what was shown, so values merely left as they were
    // cannot pass.
    QVERIFY(reopenBox->isChecked());
    QVERIFY(!subfoldersBox->isChecked());
    reopenBox->setChecked(false);
    subfoldersBox->setChecked(true);
    settings->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    QTRY_VERIFY(settings.isNull());

    // The folder habits go to the QSettings store under these two names, apart from settings.json.
    const QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
    QCOMPARE(store.value(QStringLiteral("startup/reopenLastFolders")), QVariant(false));
    QCOMPARE(store.value(QStringLiteral("scan/includeSubfolders")), QVariant(true));
    // settings.json keeps its three members.
    QFile file(QStringLiteral("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file written at the start had no ignoreLyric; confirming adds it as false, while the
    // language and the sort column keep their values.
    QCOMPARE(file.readAll(), QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"Chinese\",\n    \"sortBy\": 1\n}\n"));
}

void TestHabits::recentFoldersRememberFiveAndGreyOutMissingOnes()
{
    // Held until the end of the test, so that the folders still exist when the second window
    // decides which entries are enabled.
    std::vector<std::unique_ptr<TestDir>> folders;
    // Six folders are one more than the menu remembers, so the first one has to drop out.
    for (int i = 0; i < 6; ++i) {
        folders.push_back(std::make_unique<TestDir>());
        folders.back()->createMp3(QStringLiteral("s.mp3"), Song().title(QStringLiteral("Song %1").arg(i)).artist("X"));
    }
    TestDir device;
    device.createMp3(QStringLiteral("d.mp3"), Song().title("On device").artist("X"));
    const QString gone = m_work->createDir(QStringLiteral("unplugged"));
    {
        Tunebridge first;
        // Chosen before the real device, which puts it second in the list, and while it still
        // exists; it is deleted only after the first window is gone.
        choose(first, REMOTE, gone);
        choose(first, REMOTE, device.path());
        for (const auto &folder : folders)
            choose(first, LOCAL, folder->path());
        choose(first, LOCAL, folders.at(3)->path()); // again: moves to the top, not listed twice
    }
    QVERIFY(QDir(gone).removeRecursively());

    // A returning user: the menu lists both sides, most recent first.
    Tunebridge window;
    auto *recent = window.findChild<QMenu *>(QStringLiteral("menuRecent"));
    QVERIFY(recent);
    // The entries of each side as the menu shows them when it opens.
    auto entries = [recent](pathType side) {
        // The signal is emitted by hand because the menu is not really opened here.
        emit recent->aboutToShow();
        QList<QAction *> local;
        QList<QAction *> devices;
        QList<QAction *> *into = nullptr;
        for (QAction *action : recent->actions()) {
            // The separators divide the menu: entries before the first are ignored, those after it
            // are local, and those after the second belong to devices. Entries without a folder in
            // their data are skipped.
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
    // After folders 0 to 5 the list reads 5, 4, 3, 2, 1, with 0 dropped. Choosing 3 again moves it
    // to the front: 3, 5, 4, 2, 1.
    QCOMPARE(folderNames(entries(LOCAL)), (QStringList{folders.at(3)->path(), folders.at(5)->path(), folders.at(4)->path(),
                                                       folders.at(2)->path(), folders.at(1)->path()}));
    const QList<QAction *> deviceEntries = entries(REMOTE);
    QCOMPARE(folderNames(deviceEntries), (QStringList{device.path(), gone}));
    QVERIFY(deviceEntries.at(0)->isEnabled());
    // A folder that is missing stays listed but cannot be clicked, so the user still sees that it
    // is remembered.
    QVERIFY(!deviceEntries.at(1)->isEnabled());

    // Two clicks to both tables.
    entries(LOCAL).at(0)->trigger();
    // The entries are fetched again instead of being kept from before, since the first click has
    // itself changed what was last used.
    entries(REMOTE).at(0)->trigger();
    QCOMPARE(column(tableOf(window, LOCAL), 0), QStringList{"Song 3"});
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"On device"});
}

void TestHabits::lastFoldersReopenAtStart_data()
{
    QTest::addColumn<bool>("reopen");        // the setting
    QTest::addColumn<bool>("devicePresent"); // at the start
    QTest::newRow("both folders there") << true << true;
    QTest::newRow("device not connected") << true << false;
    QTest::newRow("turned off") << false << true;
}

void TestHabits::lastFoldersReopenAtStart()
{
    QFETCH(bool, reopen);
    QFETCH(bool, devicePresent);
    TestDir local;
    local.createMp3(QStringLiteral("l.mp3"), Song().title("Local song").artist("X"));
    const QString device = m_work->createDir(QStringLiteral("player"));
    m_work->createMp3(QStringLiteral("player/d.mp3"), Song().title("Device song").artist("X"));
    // Unplugging is imitated by renaming the device folder to this path, and plugging in by
    // renaming it back, so its contents survive.
    const QString unplugged = m_work->filePath(QStringLiteral("elsewhere"));
    {
        Tunebridge first;
        choose(first, LOCAL, local.path());
        choose(first, REMOTE, device);
    }
    // The temporary object is destroyed at the end of the statement, which writes the value out
    // before the second window reads it.
    QSettings(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"))
        .setValue(QStringLiteral("startup/reopenLastFolders"), reopen);
    if (!devicePresent)
        QVERIFY(QDir().rename(device, unplugged));

    Tunebridge window;
    window.show();
    // Shared with the handler, which keeps its own reference and so may outlive this function's
    // variables without harm.
    auto busySeen = std::make_shared<int>(0);
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [busySeen](LoadingPage *) { ++*busySeen; });
    // Called after the handler is registered, or the busy window could come and go unseen.
    window.reopenLastFolders();
    auto *localHeading = window.findChild<QLabel *>(QStringLiteral("folderLocal"));
    auto *deviceHeading = window.findChild<QLabel *>(QStringLiteral("folderRemote"));
    QVERIFY(localHeading && deviceHeading);
    // With the habit turned off, both tables and both headings stay empty although the folders
    // exist.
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
    const QColor background = window.palette().color(QPalette::Active, QPalette::Window);
    const QColor greyed = deviceHeading->palette().color(QPalette::Active, QPalette::WindowText);
    QVERIFY(greyed != normal);
    // The lightness runs from 0 to 255, and the margin of 2 allows for rounding. With text at 0
    // and a background at 240, for example, 118 to 122 would pass.
    QVERIFY(qAbs(greyed.lightness() - (normal.lightness() + background.lightness()) / 2) <= 2);
    // The status bar says it too.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(), QStringLiteral("设备：未连接"));
    // Looking for the missing device must not create its folder, or it would seem connected the
    // next time.
    QVERIFY(!QFile::exists(device));

    // A refresh before it is back says so and creates nothing.
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("仍未连接")),
             qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(!QFile::exists(device));

    // Plugged in again: the next refresh opens it by itself.
    QVERIFY(QDir().rename(unplugged, device));
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"Device song"});
    QCOMPARE(deviceHeading->text(), device);
    // The heading takes the same colour as the local one again; a grey left behind would still say
    // that the device is missing.
    QCOMPARE(deviceHeading->palette().color(QPalette::Active, QPalette::WindowText),
             localHeading->palette().color(QPalette::Active, QPalette::WindowText));
}

void TestHabits::unpluggedDeviceShowsItsLastRowsGreyed_data()
{
    QTest::addColumn<bool>("keptHere"); // the folder's catalogue is kept on this computer
    QTest::addColumn<QStringList>("shown");
    // A musicInfo.db that is a link is never used: the catalogue is kept here.
    QTest::newRow("catalogue kept on this computer") << true << QStringList{"Device song", "Other song"};
    QTest::newRow("catalogue inside the folder") << false << QStringList{};
}

// A restart with the device unplugged: what its catalogue on this computer
// held, greyed as after an unplug, until a refresh finds the device.
void TestHabits::unpluggedDeviceShowsItsLastRowsGreyed()
{
    QFETCH(bool, keptHere);
    QFETCH(QStringList, shown);
    const QString device = m_work->createDir(QStringLiteral("player"));
    m_work->createMp3(QStringLiteral("player/d.mp3"), Song().title("Device song").artist("X"));
    m_work->createMp3(QStringLiteral("player/o.mp3"), Song().title("Other song").artist("Y"));
    if (keptHere) {
        // The link is made before the first window scans the folder, since this is when the place
        // of the catalogue is decided. symlink() returns 0 on success.
        QCOMPARE(::symlink(QFile::encodeName(m_work->filePath(QStringLiteral("nowhere.db"))).constData(),
                           QFile::encodeName(device + QStringLiteral("/musicInfo.db")).constData()),
                 0);
    }
    {
        // Declared before the window, so it is ready when the message appears during the choice
        // and is destroyed after the window.
        windowdriving::ModalAnswers answers; // the word that the catalogue is kept here
        Tunebridge first;
        windowdriving::choose(first, answers, REMOTE, device);
        QCOMPARE(tableOf(first, REMOTE)->rowCount(), 2);
    }
    const QString unplugged = m_work->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().rename(device, unplugged));

    Tunebridge window;
    window.show();
    window.reopenLastFolders();
    QTableWidget *table = tableOf(window, REMOTE);
    QCOMPARE(column(table, 0), shown);
    // The rows use the style's own colour for disabled text, not the halfway colour of the
    // heading.
    const QColor greyed = table->style()->standardPalette().color(QPalette::Disabled, QPalette::Text);
    // The colour is checked only where rows are expected; an empty table has nothing to grey.
    if (keptHere)
        QCOMPARE(table->palette().color(QPalette::Active, QPalette::Text), greyed);
    QVERIFY(!QFile::exists(device));

    QVERIFY(QDir().rename(unplugged, device));
    windowdriving::refresh(window, REMOTE);
    // After the refresh both cases must agree: the rows come from the device again, and the grey
    // is gone.
    QCOMPARE(column(table, 0), (QStringList{"Device song", "Other song"}));
    QVERIFY(table->palette().color(QPalette::Active, QPalette::Text) != greyed);
}

QTEST_MAIN(TestHabits)
#include "tst_ui_habits.moc"
