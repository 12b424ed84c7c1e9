// The main window by keyboard: Tab order and arrows, shortcuts, access keys,
// the side that Find and Refresh act on, and where windows open.

#include "dialogs/aboutpage.h"
#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "dialogs/showdupe.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

// Drives a Tunebridge window with simulated keys and triggered actions, then reads the result back
// from focus, table rows, fonts, menu texts and files on disk. Cases that depend on keyboard focus
// call activate() first and skip where the platform refuses it; those that then choose folders
// must activate again before sending keys. Widgets and actions are looked up by object name, so
// renaming one in the window breaks the lookups here. Cases that need particular settings write
// settings.json through the inherited m_work before they construct the window. Handlers for modal
// dialogs are registered before the action that opens the dialog.
class TestKeyboard : public WindowSuite
{
    Q_OBJECT

private slots:
    void tabGoesFromTopLeftToBottomRight();
    void tabLeavesATableArrowsMoveInside();
    void shortcutsAndAccessKeys();
    void accessKeysOnEveryButtonAndCheckBox_data();
    void accessKeysOnEveryButtonAndCheckBox();
    void copyShortcutsCopyAndAreNamedInTheTooltips_data();
    void copyShortcutsCopyAndAreNamedInTheTooltips();
    void findAndRefreshActOnTheFocusedSide();
    void windowsOpenCentredOverTheMainWindow();
};

void TestKeyboard::tabGoesFromTopLeftToBottomRight()
{
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so Tab has no focus to move");
    // The expected chain runs through the whole local side, then the whole remote side, with the
    // same five stops on each. A new control that takes Tab focus has to be added here at its
    // place in the chain.
    const QStringList order = {"missingOnlyLocal", "searchLocal",  "tableWidgetLocal",  "copyToRemote", "refreshLocal",
                               "missingOnlyRemote", "searchRemote", "tableWidgetRemote", "copyToLocal",  "refreshRemote"};
    window.findChild<QWidget *>(order.constFirst())->setFocus();
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.constFirst());
    QStringList reached = {order.constFirst()};
    // Starts at 1 because the first stop is already recorded, so ten names take nine Tab presses.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The key goes to whichever widget holds the focus now, since each press moves it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, order);
    // And back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Focus stood on the last entry, refreshRemote, so one step back must land on index 8 of 10,
    // copyToLocal.
    QCOMPARE(QApplication::focusWidget()->objectName(), order.at(order.size() - 2));
}

// By default a QTableWidget uses Tab to step through its cells, which would trap a keyboard user
// in a long table. This checks on both sides that Tab leaves the table while the arrow keys still
// move inside it.
void TestKeyboard::tabLeavesATableArrowsMoveInside()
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
    QVERIFY(activate(window)); // the chooser took the focus

    for (pathType side : {LOCAL, REMOTE}) {
        QTableWidget *table = tableOf(window, side);
        table->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), table);
        // From cell (0, 0), Down leads to (1, 0) and Right to (1, 1), the position compared below.
        // This needs at least two rows, which the three songs per side provide.
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Right);
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(table->currentColumn(), 1);
        QTest::keyClick(table, Qt::Key_Tab);
        // Checked before the exact target so that a table which kept the focus is reported by its
        // own name.
        QVERIFY2(QApplication::focusWidget() != table, qPrintable(table->objectName()));
        // Onwards to the button under the table.
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 side == LOCAL ? QStringLiteral("copyToRemote") : QStringLiteral("copyToLocal"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), table);
    }
}

// Fixed keys are compared exactly. For actionSettings and actionRemote only the presence of a
// shortcut is required, so their keys may change freely as long as actionRemote does not take the
// one of actionLocal.
void TestKeyboard::shortcutsAndAccessKeys()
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
    // Keeps the loop below from passing without checking anything if the menus were not found.
    QVERIFY(menus.size() >= 5);
    for (QMenu *menu : menus) {
        if (menu->objectName() == QLatin1String("menuRecent"))
            continue; // folder names
        QVERIFY2(menu->title().contains(QLatin1Char('&')), qPrintable(menu->title()));
        for (QAction *item : menu->actions()) {
            // An item that opens a submenu is passed over here because findChildren() searches
            // recursively, so the submenu comes up as a menu of its own and has its title checked
            // there.
            if (item->isSeparator() || item->menu())
                continue;
            QVERIFY2(item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
            // Lists the actions that do their work at once; every other item is expected to open a
            // window. A new menu action that opens none must be added here, or the comparison
            // below demands an ellipsis from it.
            const bool opensWindow = item != action("actionExit") && item != action("actionFind")
                && item != action("actionRefresh") && item != action("actionSelectMissingLocal")
                && item != action("actionSelectMissingRemote") && item != action("actionCopyToDevice")
                && item != action("actionCopyToLocal");
            // Works both ways: a missing ellipsis fails, and so does one on an action that opens
            // nothing. It must be the single character U+2026; three full stops do not match.
            QCOMPARE(item->text().endsWith(QChar(0x2026)), opensWindow);
        }
    }
}

// The access letter is part of the translated text, so a clash can exist in one language and not
// in the other; each gets its own row.
void TestKeyboard::accessKeysOnEveryButtonAndCheckBox_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << "Chinese";
    QTest::newRow("English") << "English";
}

// Alt and a letter reach every button and check box, and the menus; no
// letter is taken twice.
void TestKeyboard::accessKeysOnEveryButtonAndCheckBox()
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
    // Counts buttons and check boxes together, before the menu titles are appended. Adding either
    // kind of control to the window means raising this number.
    QCOMPARE(controls.size(), 6);
    for (QAction *menu : window.menuBar()->actions())
        controls << QStringLiteral("menu|") + menu->text();
    QMap<QString, QString> byKey;
    for (const QString &control : std::as_const(controls)) {
        // Each entry is "name|text", and section() from 1 returns what follows the first bar:
        // "x|&Copy" gives "&Copy", whose mnemonic is Alt+C. A text without an ampersand gives an
        // empty sequence and fails next.
        const QKeySequence key = QKeySequence::mnemonic(control.section(QLatin1Char('|'), 1));
        QVERIFY2(!key.isEmpty(), qPrintable(control));
        // The map keeps the control that claimed each key first, so a clash names both controls.
        QVERIFY2(!byKey.contains(key.toString()),
                 qPrintable(control + QLatin1String(" and ") + byKey.value(key.toString())));
        byKey.insert(key.toString(), control);
    }
}

void TestKeyboard::copyShortcutsCopyAndAreNamedInTheTooltips_data()
{
    // The side travels as a plain int and is cast back with pathType(from) in the test.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("to the device") << int(LOCAL) << "actionCopyToDevice" << "copyToRemote"
                                   << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right);
    QTest::newRow("to the local folder") << int(REMOTE) << "actionCopyToLocal" << "copyToLocal"
                                         << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left);
}

void TestKeyboard::copyShortcutsCopyAndAreNamedInTheTooltips()
{
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(QKeySequence, keys);
    TestDir local;
    TestDir device;
    // References pick the roles, so one body serves both directions: with from equal to LOCAL, the
    // song starts in local and must arrive in device.
    TestDir &source = from == LOCAL ? local : device;
    TestDir &target = from == LOCAL ? device : local;
    source.createMp3(QStringLiteral("song.mp3"), Song().title("Song").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    // The shortcut, tooltip and menu checks need no focus, so they stand before activate() and
    // still run where the rest is skipped.
    QCOMPARE(window.findChild<QAction *>(action)->shortcut(), keys);
    const QString tip = window.findChild<QPushButton *>(button)->toolTip();
    // NativeText is the platform's own spelling of the keys, which is the form the tooltip has to
    // show.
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
    QTRY_COMPARE(QApplication::focusWidget(), table);
    // Not selectRow(): it reads the modifiers the last key event left behind.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keySequence(table, keys);
    // Looked up without waiting, so the copy has to be finished by the time the key events return.
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("song.mp3"))));
    QCOMPARE(column(tableOf(window, otherSide(pathType(from))), 0), QStringList{"Song"});
}

void TestKeyboard::findAndRefreshActOnTheFocusedSide()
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

    // Both folders gain a file behind the window's back, so the row counts tell which side a
    // refresh really read again.
    device.createMp3(QStringLiteral("e.mp3"), Song().title("E").artist("X"));
    local.createMp3(QStringLiteral("m.mp3"), Song().title("M").artist("X"));
    QTest::keyClick(deviceSearch, Qt::Key_F5);
    // F5 came from the device's search field, so only that table grows from 1 to 2; the local one
    // stays at 1 although m.mp3 is already on disk.
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 2);
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 1);

    // The check box above the table belongs to its side too.
    window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setFocus();
    QTRY_VERIFY(localCaption->font().bold());
    QVERIFY(!deviceCaption->font().bold());
    tableOf(window, LOCAL)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tableOf(window, LOCAL));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    // The file m.mp3 added earlier appears only now, once F5 is pressed with the focus on the
    // local side.
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), localSearch);
}

void TestKeyboard::windowsOpenCentredOverTheMainWindow()
{
    Tunebridge window;
    window.resize(900, 600);
    window.move(150, 90);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken once, after the window is exposed, and copied into the lambda below; the window must
    // not move for the rest of the test.
    const QPoint centre = window.frameGeometry().center();
    auto near = [centre](QWidget *w) {
        const QPoint offset = w->frameGeometry().center() - centre;
        // Horizontal and vertical offsets are added: 2 and 2 pass, 3 and 2 make 5 and fail. The
        // slack leaves room for rounding when sizes are halved.
        return offset.manhattanLength() <= 4;
    };

    // The flag is shared with the callback, so it stays valid whenever that runs. It starts as
    // false, so a dialog that never appears fails the test as well.
    auto aboutCentred = std::make_shared<bool>(false);
    whenModal<AboutPage>([aboutCentred, near](AboutPage *about) {
        *aboutCentred = near(about);
        about->close();
    });
    window.findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    QVERIFY(*aboutCentred);

    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    // Settings is fetched after trigger() has returned, unlike the two dialogs handled through
    // whenModal, and is closed here by hand.
    Settings *settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    QVERIFY(near(settings));
    settings->close();

    TestDir music;
    // Two files with the same title and artist give the duplicates dialog at the end something to
    // list.
    music.createMp3(QStringLiteral("a.mp3"), Song().title("Same").artist("X"));
    music.createMp3(QStringLiteral("b.mp3"), Song().title("Same").artist("X"));
    auto busyCentred = std::make_shared<bool>(false);
    // The loading page is measured while choose() is still working, and only once it is visible,
    // because its position before that need not be the final one.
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

QTEST_MAIN(TestKeyboard)
#include "tst_ui_keyboard.moc"
