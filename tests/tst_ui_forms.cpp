// The designer forms and the small windows built from them: structure of the
// main form, behaviour of the dialogs, the icon and the two translations.

#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/loadingpage.h"
#include "dialogs/showdupe.h"
#include "modal.h"
#include "ui_Settings.h"
#include "ui_Tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTranslator>
#include <memory>

namespace {

// Builds the designer forms and the small dialogs and checks their object names, grid cells,
// menus, sizes, texts and behaviour from outside, by finding children by object name. A slot
// ending in _data fills a table, and the slot with the same name without that ending runs once per
// row, building its objects anew each time. Text checks go through Windows, which holds one of
// each window, and through shownText; a translator has to be installed and the language change
// delivered before a text is read. Modal dialogs are answered by a handler registered with
// whenModal before exec(), because exec() returns only once the dialog has finished.
const QString iconPath = QStringLiteral(":/Tunebridge.ico");
// A path that starts with :/ is looked up in the Qt resource system, so these files have to be
// compiled into the test program and do not depend on the working directory.
const QString englishQm = QStringLiteral(":/translations/Translation_en_US.qm");
const QString chineseQm = QStringLiteral(":/translations/Translation_zh_Hans.qm");

// The text a user reads on a form object: a widget's caption, a line edit's
// placeholder, a menu's title; an empty name means the window's title.
QString shownText(QWidget *window, const QString &objectName)
{
    if (objectName.isEmpty())
        return window->windowTitle();
    // The search is recursive and asks for QObject rather than QWidget, because a QAction is no
    // widget and would not be found otherwise.
    QObject *object = window->findChild<QObject *>(objectName);
    // A missing object yields a marker text instead of a null dereference, so the caller's
    // comparison fails with the name of the object in its message.
    if (!object)
        return QStringLiteral("<no %1>").arg(objectName);
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    // QAbstractButton covers push buttons, radio buttons and check boxes with one cast.
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    // The placeholder is read, not text(), since text() holds what the user typed and takes no
    // part in translation.
    if (auto *edit = qobject_cast<QLineEdit *>(object))
        return edit->placeholderText();
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->title();
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    return QStringLiteral("<no text on %1>").arg(objectName);
}

QStringList headerCaptions(QTableWidget *table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) {
        QTableWidgetItem *item = table->horizontalHeaderItem(c);
        out << (item ? item->text() : QStringLiteral("<none>"));
    }
    return out;
}

// Names of a menu's entries in order; a submenu stands by its menu's name.
QStringList entryNames(QWidget *menuOrBar)
{
    QStringList out;
    for (QAction *action : menuOrBar->actions()) {
        // The action that stands for a submenu is made by the QMenu itself, so the menu's own name
        // is used for it. menu() is null for an ordinary entry, which then goes by its own name,
        // or by "<separator>" since separators need no name.
        if (auto *sub = action->menu<QMenu *>())
            out << sub->objectName();
        else
            out << (action->isSeparator() ? QStringLiteral("<separator>") : action->objectName());
    }
    return out;
}

// Every window with form texts, built fresh, the main form on a bare window.
struct Windows
{
    // The dialogs set themselves up in their constructors; the two bare widgets get their form
    // here, before a test can ask for a text or a size.
    Windows()
    {
        mainUi.setupUi(&main);
        settingsUi.setupUi(&settings);
    }

    // Maps the short window names of the data tables to the members. Whatever matches none of the
    // five names gets the settings window, "settings" included, so a new window needs a branch of
    // its own before the last return.
    QWidget *byName(const QString &name)
    {
        if (name == QLatin1String("main"))
            return &main;
        if (name == QLatin1String("loading"))
            return &loading;
        if (name == QLatin1String("about"))
            return &about;
        if (name == QLatin1String("copyresult"))
            return &copyResult;
        if (name == QLatin1String("showdupe"))
            return &showDupe;
        return &settings;
    }

    // The application posts LanguageChange to its windows; deliver it now.
    // Bare forms have no changeEvent and are re-applied by hand, as their
    // owners do.
    void applyLanguageChange()
    {
        // A null receiver means every object with such an event waiting. Without this call the
        // dialogs would keep their old texts, because the test does not return to an event loop
        // between the change and the reading.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        mainUi.retranslateUi(&main);
        settingsUi.retranslateUi(&settings);
    }

    // The Ui_ objects hold plain pointers to widgets owned by main and settings through Qt's
    // parent links. They are valid only as long as those two windows live, which is why each pair
    // sits together in this struct.
    QMainWindow main;
    Ui_TunebridgeClass mainUi;
    QWidget settings;
    Ui_SettingsClass settingsUi;
    LoadingPage loading;
    AboutPage about;
    CopyResult copyResult;
    ShowDupe showDupe;
};

} // namespace

// QTest calls the private slots in the order declared here, and runs a slot ending in _data first
// to fill the rows of its partner. There are no fields: each test creates what it needs, so no
// test relies on what an earlier one left.
class TestUiForms : public QObject
{
    Q_OBJECT

private slots:
    void mainFormObjects_data();
    void mainFormObjects();
    void mainFormFocusChain();
    void tabFromLocalSearchGoesToDeviceTable();
    void mainFormMenus_data();
    void mainFormMenus();
    void mainFormActionsInOrder();
    void mainFormGridCells_data();
    void mainFormGridCells();
    void mainFormTables();
    void exitActionClosesWindow();

    void windowSizes_data();
    void windowSizes();
    void aboutCannotBeResizedAndClosesOnButton();
    void copyResultButtonClosesAndReleases();
    void copyResultShowsTheReportGrouped();
    void copyResultOffersTheHeldBackSongs();
    void showDupeGroupsAndChoosesFiles();
    void loadingProgressText_data();
    void loadingProgressText();
    void loadingShowResetsAndCancelRequests();
    void loadingTitleBarCloseRequestsCancel();

    void iconLoadsWithAllSizes();
    void windowsCarryTheIcon();

    void translationFilesLoad_data();
    void translationFilesLoad();
    void textsFollowLanguageChange_data();
    void textsFollowLanguageChange();
    void englishLeavesNoChineseText();
};

void TestUiForms::mainFormObjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");

    // Each pair is an object name and the exact class expected for it. Layouts and actions are
    // listed beside widgets, since the check looks for plain QObjects.
    const QList<QPair<const char *, const char *>> objects = {
        {"centralWidget", "QWidget"},         {"gridLayout_2", "QGridLayout"},
        {"gridLayout", "QGridLayout"},        {"LocalControl", "QHBoxLayout"},
        {"copyToRemote", "QPushButton"},      {"refreshLocal", "QPushButton"},
        {"localHead", "QHBoxLayout"},         {"localText", "QLabel"},
        {"searchLocal", "QLineEdit"},         {"tableWidgetRemote", "QTableWidget"},
        {"RemoteHead", "QHBoxLayout"},        {"RemoteText", "QLabel"},
        {"searchRemote", "QLineEdit"},        {"tableWidgetLocal", "QTableWidget"},
        {"RemoteControl", "QHBoxLayout"},     {"copyToLocal", "QPushButton"},
        {"refreshRemote", "QPushButton"},     {"menuBar", "QMenuBar"},
        {"menu", "QMenu"},                    {"menu_2", "QMenu"},
        {"menu_3", "QMenu"},                  {"menu_4", "QMenu"},
        {"statusBar", "QStatusBar"},          {"actionExit", "QAction"},
        {"actionLocal", "QAction"},           {"actionRemote", "QAction"},
        {"actionAbout", "QAction"},           {"actionDupeLocal", "QAction"},
        {"actionDupeRemote", "QAction"},      {"actionSettings", "QAction"},
    };
    // The object name doubles as the row's tag, so a failure report names the object concerned.
    for (const auto &[name, className] : objects)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className);
}

void TestUiForms::mainFormObjects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);

    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    // The window starts without a name, so this one comes from setupUi.
    QCOMPARE(window.objectName(), QStringLiteral("TunebridgeClass"));
    // All matches are collected instead of the first one, so that a name used twice fails the
    // count of 1. findChild would hide the second object.
    const QList<QObject *> found = window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // className() gives the most derived class, so replacing a QTableWidget by a subclass with its
    // own Q_OBJECT would fail here, where a cast would still succeed.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
}

void TestUiForms::mainFormFocusChain()
{
    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    // This list serves twice: as the filter for the walk below and as the expected order. It has
    // to begin with copyToRemote, where the walk starts.
    const QStringList focusable = {QStringLiteral("copyToRemote"),      QStringLiteral("refreshLocal"),
                                   QStringLiteral("searchLocal"),       QStringLiteral("tableWidgetRemote"),
                                   QStringLiteral("searchRemote"),      QStringLiteral("tableWidgetLocal"),
                                   QStringLiteral("copyToLocal"),       QStringLiteral("refreshRemote")};
    QStringList chain;
    QWidget *w = ui.copyToRemote;
    // The focus chain is a ring, so the walk ends when it is back at its first widget. The test
    // sits at the bottom of the loop because start and end are the same widget. Widgets outside
    // the list, such as the inner parts of the tables, are passed over without being recorded.
    do {
        if (focusable.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ui.copyToRemote);

    QCOMPARE(chain, focusable);
}

void TestUiForms::tabFromLocalSearchGoesToDeviceTable()
{
    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window. Where the platform refuses that, the test is skipped
    // rather than failed, since the form is not at fault.
    if (!QTest::qWaitForWindowActive(&window))
        QSKIP("the platform does not activate windows, so Tab has no focus to move");

    ui.searchLocal->setFocus();
    // This comparison is retried while events are processed, so the key is sent only after the
    // focus has arrived. keyClick then delivers Tab directly, which is why a plain comparison is
    // enough after it.
    QTRY_COMPARE(QApplication::focusWidget(), ui.searchLocal);
    QTest::keyClick(ui.searchLocal, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.tableWidgetRemote);
}

void TestUiForms::mainFormMenus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    // A string literal streamed into a row is stored as a QString, which has to match the type
    // declared for the column; another type would abort the test.
    QTest::newRow("menu bar") << "menuBar" << QStringList{"menu", "menu_3"};
    QTest::newRow("file") << "menu"
                          << QStringList{"menu_2", "actionSettings", "actionAbout", "actionExit"};
    QTest::newRow("open folder") << "menu_2" << QStringList{"actionLocal", "actionRemote"};
    QTest::newRow("music") << "menu_3"
                           << QStringList{"menu_4", "actionSelectMissingLocal", "actionSelectMissingRemote"};
    QTest::newRow("duplicates") << "menu_4" << QStringList{"actionDupeLocal", "actionDupeRemote"};
}

void TestUiForms::mainFormMenus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);

    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    // QMenuBar and QMenu have only QWidget as a common base, and actions() lives there, so one
    // lookup serves the bar and the menus alike.
    auto *widget = window.findChild<QWidget *>(menu);
    QVERIFY(widget);
    QCOMPARE(entryNames(widget), entries);
    // QMainWindow::menuBar() creates an empty bar if none was set, so comparing it with the form's
    // pointer shows that the form installed its own.
    QCOMPARE(window.menuBar(), ui.menuBar);
    QCOMPARE(ui.menuBar->geometry(), QRect(0, 0, 1200, 20));
}

void TestUiForms::mainFormActionsInOrder()
{
    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    QStringList names;
    // Only direct children are taken, because the actions that stand for submenus belong to their
    // menus and would otherwise appear too. Children are listed in the order they were created, so
    // the names below also fix the order in which the form makes its actions.
    for (auto *action : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        // No action may bring a shortcut, a check mark or an icon; the message names the first one
        // that does.
        QVERIFY2(action->shortcut().isEmpty() && !action->isCheckable() && action->icon().isNull(),
                 qPrintable(action->objectName()));
        names << action->objectName();
    }
    QCOMPARE(names, (QStringList{"actionExit", "actionLocal", "actionRemote", "actionAbout",
                                 "actionDupeLocal", "actionDupeRemote", "actionSettings",
                                 "actionSelectMissingLocal", "actionSelectMissingRemote"}));
}

void TestUiForms::mainFormGridCells_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // Local parts stand in column 0 and device parts in column 2. In both, the head is in row 0,
    // the table in row 5 and the buttons in row 6, so that the two sides line up.
    QTest::newRow("local buttons") << "LocalControl" << 6 << 0;
    QTest::newRow("local head") << "localHead" << 0 << 0;
    QTest::newRow("device table") << "tableWidgetRemote" << 5 << 2;
    QTest::newRow("device head") << "RemoteHead" << 0 << 2;
    QTest::newRow("local table") << "tableWidgetLocal" << 5 << 0;
    QTest::newRow("device buttons") << "RemoteControl" << 6 << 2;
}

void TestUiForms::mainFormGridCells()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);

    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    // These margins and spacings belong to the whole form and are checked again with each row of
    // the table. gridLayout_2 is the outer grid, gridLayout the one that holds the cells.
    QCOMPARE(ui.gridLayout_2->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(ui.gridLayout_2->spacing(), 6);
    QCOMPARE(ui.gridLayout->contentsMargins(), QMargins(10, 10, 10, 10));
    QCOMPARE(ui.gridLayout->horizontalSpacing(), 15);
    QCOMPARE(ui.gridLayout->verticalSpacing(), 6);

    // getItemPosition() takes an index, not a name, so the item is searched for first; -1 stays if
    // nothing carries the name.
    int index = -1;
    for (int i = 0; i < ui.gridLayout->count(); ++i) {
        QLayoutItem *item = ui.gridLayout->itemAt(i);
        // A cell may hold a nested layout, such as LocalControl, or a widget, such as a table. The
        // cast gives both branches one type, which the compiler cannot find by itself for a
        // QLayout and a QWidget pointer. A spacer has neither, leaving a null that the next line
        // skips.
        QObject *object = item->layout() ? static_cast<QObject *>(item->layout()) : item->widget();
        if (object && object->objectName() == name)
            index = i;
    }
    QVERIFY2(index >= 0, qPrintable(name));
    int r, c, rowSpan, columnSpan;
    ui.gridLayout->getItemPosition(index, &r, &c, &rowSpan, &columnSpan);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    // A span of 1 by 1 shows that the item keeps to its cell; a wider one could start in the right
    // cell and still cover its neighbour.
    QCOMPARE(rowSpan, 1);
    QCOMPARE(columnSpan, 1);
}

void TestUiForms::mainFormTables()
{
    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);

    // No translator is installed, so these are the source texts of the form, in column order and
    // the same for both tables.
    const QStringList captions = {"标题", "艺术家", "专辑", "流派", "年份", "音轨号"};
    QCOMPARE(headerCaptions(ui.tableWidgetLocal), captions);
    QCOMPARE(headerCaptions(ui.tableWidgetRemote), captions);
    QVERIFY(!ui.tableWidgetLocal->isSortingEnabled());
    QVERIFY(!ui.tableWidgetRemote->isSortingEnabled());
    // The corner button selects the whole table. The form turns it off for the local table and
    // leaves it on for the device table, so the two lines differ on purpose.
    QVERIFY(!ui.tableWidgetLocal->isCornerButtonEnabled());
    QVERIFY(ui.tableWidgetRemote->isCornerButtonEnabled());
    // A minimum height of 0 sets no lower limit from the form; only the width of 150 is held.
    QCOMPARE(ui.copyToRemote->minimumSize(), QSize(150, 0));
    QCOMPARE(ui.copyToLocal->minimumSize(), QSize(150, 0));
}

void TestUiForms::exitActionClosesWindow()
{
    QMainWindow window;
    Ui_TunebridgeClass ui;
    ui.setupUi(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // trigger() runs the connected slots before it returns, so the window is already hidden on the
    // next line. The window is a plain QMainWindow without code of its own, which means the
    // connection to close it is made by setupUi.
    ui.actionExit->trigger();
    QVERIFY(!window.isVisible());
}

void TestUiForms::windowSizes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");

    QTest::newRow("main") << "main" << QSize(1200, 720);
    QTest::newRow("busy") << "loading" << QSize(591, 124);
    QTest::newRow("about") << "about" << QSize(330, 158);
    QTest::newRow("copy report") << "copyresult" << QSize(797, 581);
    QTest::newRow("duplicate report") << "showdupe" << QSize(940, 711);
}

void TestUiForms::windowSizes()
{
    QFETCH(QString, window);
    QFETCH(QSize, size);

    // The sizes are read before any window is shown, so they are those set during construction,
    // untouched by a window manager.
    Windows windows;
    QCOMPARE(windows.byName(window)->size(), size);
}

void TestUiForms::aboutCannotBeResizedAndClosesOnButton()
{
    AboutPage about;
    // Equal minimum and maximum sizes are what fixes the window: a request for 600 by 400 is
    // clamped to 330 by 158.
    QCOMPARE(about.minimumSize(), QSize(330, 158));
    QCOMPARE(about.maximumSize(), QSize(330, 158));
    about.resize(600, 400);
    QCOMPARE(about.size(), QSize(330, 158));

    auto *ok = about.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QVERIFY(ok);
    // Registered before exec(), which blocks until the dialog is closed; a click placed after
    // exec() would never be reached. The captured button is a child of about and lives as long as
    // it does.
    whenModal<AboutPage>([ok](AboutPage *) { ok->click(); });
    about.exec();
    QVERIFY(!about.isVisible());
}

void TestUiForms::copyResultButtonClosesAndReleases()
{
    // The copy engine keeps no pointer to its report: the button must free it.
    QPointer<CopyResult> report = new CopyResult;
    // One group with a heading and a single song is enough here, since this test is about the
    // lifetime of the dialog and not about its contents.
    CopyReport words;
    words.summary = QStringLiteral("已复制 0 首；1 首已在目标位置");
    words.groups.append({QStringLiteral("已在目标位置，未复制（1 首）"), {QStringLiteral("a.mp3")}, false});
    report->setReport(words);
    whenModal<CopyResult>([](CopyResult *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    report->exec();

    // The dialog must still exist when exec() returns, because the caller goes on using it; only
    // its deletion is pending at this point.
    QVERIFY(report);
    QVERIFY(!report->isVisible());
    // Deferred deletions are normally carried out by an event loop, and none runs here after
    // exec(). Asking for this event type delivers them now, after which the QPointer has turned
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(report.isNull());
}

namespace {

// Builds the same summary and groups for two tests; only the list of songs held back for lyrics
// varies. An empty list hides the button that sends them, a filled one shows it.
CopyReport twoGroups(const QStringList &heldForLyrics)
{
    CopyReport report;
    report.summary = QStringLiteral("已复制 1 首；2 首没有歌词未复制；1 首失败");
    report.groups.append({QStringLiteral("未能复制：读写错误（1 首）"), {QStringLiteral("bad.mp3")}, true});
    report.groups.append({QStringLiteral("没有歌词，未复制（2 首）"), {QStringLiteral("p1.mp3"), QStringLiteral("p2.mp3")}, true});
    report.heldForLyrics = heldForLyrics;
    return report;
}

} // namespace

// The outcome leads, each reason is a heading over its songs, and the lines
// are copied as selected (a heading brings its songs), with the keyboard too.
void TestUiForms::copyResultShowsTheReportGrouped()
{
    CopyResult report;
    report.setReport(twoGroups({}));
    QCOMPARE(report.findChild<QLabel *>(QStringLiteral("summaryLabel"))->text(),
             QStringLiteral("已复制 1 首；2 首没有歌词未复制；1 首失败"));
    auto *tree = report.findChild<QTreeWidget *>(QStringLiteral("reportTree"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("没有歌词，未复制（2 首）"));
    QCOMPARE(tree->topLevelItem(1)->childCount(), 2);
    QVERIFY(tree->topLevelItem(1)->isExpanded());
    // text() is the whole report as plain lines: the summary, then each heading with its songs
    // below, indented by two spaces, and a line break after the last line too.
    QCOMPARE(report.text(), QStringLiteral("已复制 1 首；2 首没有歌词未复制；1 首失败\n未能复制：读写错误（1 首）\n  bad.mp3\n"
                                           "没有歌词，未复制（2 首）\n  p1.mp3\n  p2.mp3\n"));
    // The dialog is not shown yet, so isVisible() would be false for every child. isHidden() tells
    // whether this button itself was hidden.
    QVERIFY(report.findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"))->isHidden());

    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    // Emptied first, so that text left by something else cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    tree->clearSelection();
    tree->topLevelItem(1)->child(1)->setSelected(true);
    tree->setFocus();
    // The tree needs a shown window and the focus set above to receive the keys. The standard Copy
    // sequence is used in place of a fixed Ctrl+C because it differs between platforms.
    QTest::keySequence(tree, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("  p2.mp3\n"));

    tree->clearSelection();
    // Only the heading is selected, yet three lines are expected: the heading and the two songs
    // under it.
    tree->topLevelItem(1)->setSelected(true);
    report.findChild<QPushButton *>(QStringLiteral("copyLinesButton"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("没有歌词，未复制（2 首）\n  p1.mp3\n  p2.mp3\n"));

    // With nothing selected the button copies the full report, summary included, not an empty
    // text.
    tree->clearSelection();
    report.findChild<QPushButton *>(QStringLiteral("copyLinesButton"))->click();
    QCOMPARE(QApplication::clipboard()->text(), report.text());
}

void TestUiForms::copyResultOffersTheHeldBackSongs()
{
    QPointer<CopyResult> report = new CopyResult;
    report->setReport(twoGroups({QStringLiteral("p1.mp3"), QStringLiteral("p2.mp3")}));
    auto *send = report->findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"));
    // The two names passed in as held back make the button appear, and their number, 2, is part of
    // its caption.
    QVERIFY(!send->isHidden());
    QCOMPARE(send->text(), QStringLiteral("也复制这 2 首没有歌词的歌曲"));
    whenModal<CopyResult>([](CopyResult *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"))->click();
    });
    // The result code tells the caller that the held songs are wanted; it is cast because exec()
    // returns a plain int. Read it before the pending deletion below is delivered.
    QCOMPARE(report->exec(), int(CopyResult::SendHeldBack));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(report.isNull());
}

// Each group once, headed by title and artist, a line per file; what is
// chosen comes back as catalogue rows.
void TestUiForms::showDupeGroupsAndChoosesFiles()
{
    // Each group has a title, an artist, its files and a list of sizes parallel to the files. The
    // last number of a file is its row id, by which the choices are checked further down. The
    // values cover the gaps: an empty title, a year of 0 and a size of -1.
    QList<DuplicateGroup> groups;
    groups.append({QStringLiteral("Same"), QStringLiteral("A"),
                   {{QStringLiteral("Same"), QStringLiteral("A"), QStringLiteral("1.mp3"), QStringLiteral("X"), 2001, 11},
                    {QStringLiteral("Same"), QStringLiteral("A"), QStringLiteral("d/3.mp3"), QString(), 0, 13}},
                   {2048, -1}});
    groups.append({QString(), QStringLiteral("B"),
                   {{QString(), QStringLiteral("B"), QStringLiteral("5.mp3"), QString(), 0, 15},
                    {QString(), QStringLiteral("B"), QStringLiteral("6.mp3"), QString(), 0, 16},
                    {QString(), QStringLiteral("B"), QStringLiteral("7.mp3"), QString(), 0, 17}},
                   {1, 2, 3}});
    ShowDupe window;
    window.setGroups(groups);
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("groupTree"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Same — A（2 个文件）"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("（无标题） — B（3 个文件）"));
    const QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
    // 2048 bytes appear as "2.0 kB", so a kB is 1024 bytes here.
    QCOMPARE((QStringList{first->text(0), first->text(1), first->text(2), first->text(3)}),
             (QStringList{"1.mp3", "X", "2.0 kB", "2001"}));
    const QTreeWidgetItem *unsized = tree->topLevelItem(0)->child(1);
    // A size of -1 and a year of 0 both mean unknown and leave their cells empty, instead of
    // showing the number.
    QCOMPARE((QStringList{unsized->text(0), unsized->text(2), unsized->text(3)}), (QStringList{"d/3.mp3", "", ""}));
    QCOMPARE(window.fileNames(), (QStringList{"1.mp3", "d/3.mp3", "5.mp3", "6.mp3", "7.mp3"}));

    auto *select = window.findChild<QPushButton *>(QStringLiteral("selectInTableButton"));
    QVERIFY(!select->isEnabled());
    // Reduces the chosen files to their row ids and asks the window anew at each call, so it can
    // be used after each change of the selection.
    const auto rowids = [&] {
        QList<qint64> ids;
        for (const Catalogue::Row &row : window.chosenFiles())
            ids << row.rowid;
        return ids;
    };
    window.findChild<QPushButton *>(QStringLiteral("keepOneButton"))->click();
    // The first file of each group is the one kept, 11 and 15, and the rest are chosen: 13 from
    // the first group, 16 and 17 from the second.
    QCOMPARE(rowids(), (QList<qint64>{13, 16, 17}));
    QVERIFY(select->isEnabled());

    tree->clearSelection();
    tree->topLevelItem(1)->setSelected(true); // a heading brings its files
    tree->topLevelItem(0)->child(0)->setSelected(true);
    // The second group was selected first, yet 11 leads: the result follows the order of the tree,
    // not the order of selecting.
    QCOMPARE(rowids(), (QList<qint64>{11, 15, 16, 17}));

    whenModal<ShowDupe>([](ShowDupe *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("selectInTableButton"))->click();
    });
    QCOMPARE(window.exec(), int(ShowDupe::SelectInTable));
}

void TestUiForms::loadingProgressText_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");

    QTest::newRow("started") << 0 << 5 << "0 / 5";
    QTest::newRow("part way") << 3 << 10 << "3 / 10";
    QTest::newRow("finished") << 10 << 10 << "10 / 10";
}

void TestUiForms::loadingProgressText()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, text);

    LoadingPage page;
    // The page is shown before progress is set, because showing it resets the bar and would wipe
    // an earlier count.
    page.showPage();
    page.setProgress(done, total);
    auto *bar = page.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    // text() returns the string even when the bar does not paint it, so its visibility is checked
    // separately.
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->text(), text);
    page.stopPage();
}

void TestUiForms::loadingShowResetsAndCancelRequests()
{
    LoadingPage page;
    auto *bar = page.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *cancel = page.findChild<QPushButton *>(QStringLiteral("cancelButton"));
    auto *label = page.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(bar && cancel && label);
    QVERIFY(!page.isVisible());

    page.showPage();
    QVERIFY(page.isVisible());
    // Application modal: while the page is up, the other windows take no input, and the cancel
    // button stays within reach.
    QCOMPARE(page.windowModality(), Qt::ApplicationModal);
    QCOMPARE(bar->maximum(), 0); // busy until the first count arrives
    QVERIFY(!page.cancelRequested());

    page.setProgress(4, 9);
    // The click records the request and disables the button; the label keeps its loading text.
    // Whoever runs the scan has to ask cancelRequested() and end the page with stopPage().
    cancel->click();
    QVERIFY(page.cancelRequested());
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(label->text(), QStringLiteral("正在加载，请等待..."));

    page.stopPage();
    QVERIFY(!page.isVisible());

    // The same window serves the next scan, fresh.
    page.showPage();
    QVERIFY(page.isVisible());
    // The earlier request, the disabled button and the maximum of 9 must not carry over, or the
    // next scan would start out cancelled.
    QVERIFY(!page.cancelRequested());
    QVERIFY(cancel->isEnabled());
    QCOMPARE(bar->maximum(), 0);
    // A total of 0 leaves the maximum at 0, which QProgressBar draws as a busy bar without a
    // percentage.
    page.setProgress(0, 0);
    QCOMPARE(bar->maximum(), 0);
    page.stopPage();
}

void TestUiForms::loadingTitleBarCloseRequestsCancel()
{
    LoadingPage page;
    page.showPage();
    // Closing by the title bar is taken, and the page goes away, but it has to count as a cancel,
    // or the scan would go on without a window to stop it.
    QVERIFY(page.close());
    QVERIFY(page.cancelRequested());

    page.showPage();
    QVERIFY(!page.cancelRequested());
    page.stopPage();
    QVERIFY(!page.cancelRequested()); // hiding after a scan is no cancel
}

void TestUiForms::iconLoadsWithAllSizes()
{
    const QIcon icon(iconPath);
    // An icon made from a file name can be non-null although the file yields no picture, so the
    // sizes below are the real check.
    QVERIFY(!icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    // Sorted by width, so that the order of the pictures inside the file does not matter.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128},
                                   {256, 256}}));
    const QImage small = icon.pixmap(16, 16).toImage();
    QCOMPARE(small.size(), QSize(16, 16));
    QVERIFY(small.pixelColor(0, 0) != small.pixelColor(4, 12)); // drawn, not blank
}

void TestUiForms::windowsCarryTheIcon()
{
    Windows windows;
    // main and settings are left out, since they are plain Qt widgets with only the form applied.
    // The casts give the list a single element type.
    for (QWidget *w : {static_cast<QWidget *>(&windows.loading), static_cast<QWidget *>(&windows.about),
                       static_cast<QWidget *>(&windows.copyResult),
                       static_cast<QWidget *>(&windows.showDupe)}) {
        QVERIFY2(!w->windowIcon().availableSizes().isEmpty(), w->metaObject()->className());
    }
}

void TestUiForms::translationFilesLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // A translation is found by context and source text together. Form texts use the class name
    // set in the form, such as TunebridgeClass, and texts from code use Tunebridge. The Chinese
    // file maps each text to itself.
    QTest::newRow("english menu") << englishQm << "TunebridgeClass" << "退出(&X)" << "E&xit";
    QTest::newRow("english code text") << englishQm << "Tunebridge" << "%1 首没有歌词未复制"
                                       << "%1 without lyrics not copied";
    QTest::newRow("english settings") << englishQm << "SettingsClass" << "忽略歌词(&I)" << "&Ignore lyrics";
    QTest::newRow("chinese menu") << chineseQm << "TunebridgeClass" << "退出(&X)" << "退出(&X)";
    QTest::newRow("chinese code text") << chineseQm << "Tunebridge" << "请先选择路径！" << "请先选择路径！";
}

void TestUiForms::translationFilesLoad()
{
    QFETCH(QString, file);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    QTranslator translator;
    QVERIFY(translator.load(file));
    QVERIFY(!translator.isEmpty());
    // The translator is asked directly without being installed, so the answer comes from this file
    // alone. An entry that is not found gives a null string and fails. The source text is passed
    // as UTF-8, the encoding used for the keys.
    QCOMPARE(translator.translate(qPrintable(context), source.toUtf8().constData()), expected);
}

void TestUiForms::textsFollowLanguageChange_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    // An empty object name selects the window title. This title is the same in both languages, so
    // the row shows that it survives the change.
    QTest::newRow("main title") << "main" << "" << "Tunebridge" << "Tunebridge";
    QTest::newRow("main copy button") << "main" << "copyToRemote" << "复制选中的音乐到设备(&D)"
                                      << "Copy the selected music to the &device";
    QTest::newRow("main refresh") << "main" << "refreshRemote" << "刷新列表(&E)" << "R&efresh list";
    QTest::newRow("main search") << "main" << "searchLocal" << "搜索" << "Search";
    QTest::newRow("main menu") << "main" << "menu_4" << "扫描重复音乐(&D)" << "Scan for &duplicate music";
    QTest::newRow("main action") << "main" << "actionExit" << "退出(&X)" << "E&xit";
    QTest::newRow("busy title") << "loading" << "" << "正在加载，请等待..." << "Loading, please wait...";
    QTest::newRow("busy cancel") << "loading" << "cancelButton" << "取消" << "Cancel";
    QTest::newRow("about title") << "about" << "" << "关于" << "About";
    QTest::newRow("about button") << "about" << "pushButton" << "确定" << "OK";
    QTest::newRow("copy report title") << "copyresult" << "" << "复制结果" << "Copy result";
    QTest::newRow("duplicate label") << "showdupe" << "label" << "重复的文件列表：" << "Duplicated files:";
    QTest::newRow("settings sort") << "settings" << "sortByText" << "排序依据：" << "Sort by:";
}

void TestUiForms::textsFollowLanguageChange()
{
    QFETCH(QString, window);
    QFETCH(QString, object);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    Windows windows;
    QWidget *w = windows.byName(window);
    // Without a translator the source texts show, and these are Chinese.
    QCOMPARE(shownText(w, object), chinese);

    auto translator = std::make_unique<QTranslator>();
    QVERIFY(translator->load(englishQm));
    QVERIFY(QCoreApplication::installTranslator(translator.get()));
    windows.applyLanguageChange();
    // The English text is only stored here. A failing QCOMPARE leaves the function at once, so the
    // translator is removed and the windows are set back before anything is compared.
    const QString shownInEnglish = shownText(w, object);
    QCoreApplication::removeTranslator(translator.get());
    windows.applyLanguageChange();

    QCOMPARE(shownInEnglish, english);
    // The way back is checked too: a text that was set once and not renewed on a language change
    // would stay English.
    QCOMPARE(shownText(w, object), chinese);
}

void TestUiForms::englishLeavesNoChineseText()
{
    Windows windows;
    QTranslator translator;
    QVERIFY(translator.load(englishQm));
    QCoreApplication::installTranslator(&translator);
    windows.applyLanguageChange();

    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList leftovers;
    // Collects findings instead of failing at the first, so that a single run lists all texts
    // still to be translated, each with its object's name.
    auto check = [&](const QObject *owner, const QString &text) {
        // A language's own name stays readable to its speakers.
        if (text.contains(han) && owner->objectName() != QLatin1String("chineseButton"))
            leftovers << owner->objectName() + QLatin1String(": ") + text;
    };
    for (QWidget *window : {windows.byName("main"), windows.byName("loading"), windows.byName("about"),
                            windows.byName("copyresult"), windows.byName("showdupe"),
                            windows.byName("settings")}) {
        check(window, window->windowTitle());
        // The search goes through all levels below the window. An object is read by the first
        // class that fits, with the same kinds as shownText plus the table headers, joined into
        // one text.
        for (QObject *o : window->findChildren<QObject *>()) {
            if (auto *label = qobject_cast<QLabel *>(o))
                check(o, label->text());
            else if (auto *button = qobject_cast<QAbstractButton *>(o))
                check(o, button->text());
            else if (auto *edit = qobject_cast<QLineEdit *>(o))
                check(o, edit->placeholderText());
            else if (auto *menu = qobject_cast<QMenu *>(o))
                check(o, menu->title());
            else if (auto *action = qobject_cast<QAction *>(o))
                check(o, action->text());
            else if (auto *table = qobject_cast<QTableWidget *>(o))
                check(o, headerCaptions(table).join(QLatin1Char(' ')));
            // Not part of the chain above, so that labels and buttons have their help texts
            // checked as well as their captions.
            if (auto *widget = qobject_cast<QWidget *>(o))
                check(o, widget->whatsThis() + widget->toolTip());
        }
    }
    // Removed before the check, which may leave the function early.
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char('\n'))));
}

// Provides main() with a QApplication, which the widgets need before they can be created.
QTEST_MAIN(TestUiForms)
#include "tst_ui_forms.moc"
