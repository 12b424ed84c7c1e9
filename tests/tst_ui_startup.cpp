// The main window as it starts and ends, and the language it speaks: the
// settings file read at start, the chosen or the desktop's language in every
// window and text, a change of language, Exit, and no display at all.

#include "dialogs/aboutpage.h"
#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

// Drives the main window through start-up, language changes and its exits. In-process tests mostly
// write settings.json through m_work first and then construct Tunebridge, because the constructor
// is what reads the file; after that they compare texts, log lines or the status bar. What cannot
// be tried inside the test's own process, namely Exit, a start with no display and the desktop's
// language, runs in a child process whose environment and working folder the test prepares. The
// child tests skip when their binary is not there.
class TestStartup : public WindowSuite
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. It calls one ending in _data first, to fill
    // a table, and then runs its namesake once per row.
    void startupReadsSettings_data();
    void startupReadsSettings();
    void chosenLanguageReachesEveryWindow();
    void toolkitButtonsFollowTheLanguage_data();
    void toolkitButtonsFollowTheLanguage();
    void exitActionEndsWithStatusZero();
    void noDisplayIsSaidPlainly();
    void desktopLanguageWhenNoneIsChosen_data();
    void desktopLanguageWhenNoneIsChosen();
    void languageChangeAppliesToOpenWindows();
    void statusMessagesFollowTheLanguage();
    void englishWindowBuiltInCodeHasNoChinese();
};

void TestStartup::startupReadsSettings_data()
{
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
    // An array is valid JSON, so it is logged like an object and brings no warning; it just has no
    // language member to offer.
    QTest::newRow("top-level array") << QByteArray("[1,2]") << QStringList{"true"} << "退出(&X)" << "";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << QStringList{"true"} << "退出(&X)"
                             << "Chinese";
    // The name is matched with its case. "chinese" is not taken for "Chinese", so the window
    // speaks English, yet getLanguage() still returns the word as the file spelt it.
    QTest::newRow("chinese lower case") << QByteArray(R"({"language":"chinese"})") << QStringList{"true"}
                                        << "E&xit" << "chinese";
    QTest::newRow("English") << QByteArray(R"({"language":"English","sortBy":2})") << QStringList{"true"}
                             << "E&xit" << "English";
}

void TestStartup::startupReadsSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, log);
    QFETCH(QString, exitText);
    QFETCH(QString, language);

    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);

    // The capture has to exist before the window does, since the lines it waits for are logged
    // during construction.
    LogCapture capture;
    Tunebridge window;
    // The whole list is compared, so an extra line fails the test just as a missing one does.
    QCOMPARE(capture.appLines(), log);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), exitText);
    QCOMPARE(window.getLanguage(), language);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tunebridge"));
    // Reading never creates or repairs the file.
    if (content == "<none>")
        QVERIFY(!QFile::exists(QStringLiteral("settings.json")));
    else
        QCOMPARE(QFile(QStringLiteral("settings.json")).size(), qint64(content.size()));
}

void TestStartup::chosenLanguageReachesEveryWindow()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"language":"English"})");
    Tunebridge window;
    window.show();

    // The busy window was built before the settings were read.
    LoadingPage *busy = topLevelOf<LoadingPage>();
    QVERIFY(busy);
    QCOMPARE(busy->windowTitle(), QStringLiteral("Loading, please wait..."));

    // Neither window is handed the main window or a language, so an English title here means that
    // the choice holds for the whole application.
    AboutPage about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    Settings settings;
    QCOMPARE(settings.windowTitle(), QStringLiteral("Settings"));

    // Texts built in code follow the language too.
    auto box = answerMessageBox();
    // The answer is arranged before the click, because a modal box would keep click() from
    // returning until someone closed it. The recorded string is the box's title, a bar, then its
    // text.
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*box, QStringLiteral("Error|Please choose a folder first!"));
}

void TestStartup::toolkitButtonsFollowTheLanguage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ok");
    QTest::newRow("no settings: Chinese source texts") << QByteArray("<none>") << "确定";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << "确定";
    QTest::newRow("English") << QByteArray(R"({"language":"English"})") << "OK";
}

// Standard buttons and the file chooser are Qt's own texts.
void TestStartup::toolkitButtonsFollowTheLanguage()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, ok);
    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);
    // Built only for its effect: constructing the window is what puts the chosen language in place
    // for the lookup below.
    Tunebridge window;
    // Qt looks up its standard button texts in the "QPlatformTheme" context, so asking for "OK"
    // there gives the button's text without opening a dialog. With no translation found,
    // translate() returns the source text, which is what the English row expects.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), ok);
}

// Exit ends the process it runs in and would take the remaining tests with it, so a small child
// program does it.
void TestStartup::exitActionEndsWithStatusZero()
{
    const QString child = QString::fromLocal8Bit(qgetenv("TB_TEST_BINARY_DIR")) + QStringLiteral("/ui_exit_child");
    if (!QFile::exists(child))
        QSKIP("ui_exit_child not built next to the tests");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(child, {});
    // Up to 30 seconds. It also returns false if the child could not be started.
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The destructor does not run on this path: the child prints a line from it.
    QVERIFY2(!process.readAllStandardOutput().contains("destroyed"), "Exit ran the main window's destructor");
}

void TestStartup::noDisplayIsSaidPlainly()
{
    const QString app = QString::fromLocal8Bit(qgetenv("TB_APP_BINARY"));
    if (app.isEmpty() || !QFile::exists(app))
        QSKIP("TB_APP_BINARY not set (run through CTest)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With either display variable left in place the application could find a screen, and with an
    // inherited QT_QPA_PLATFORM such as offscreen it would start without needing one. All three
    // have to go.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(app, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    // One newline means one line in all: a further message from the toolkit or the application
    // would fail here.
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.contains("no display") && err.contains("xvfb-run"), err.constData());
}

void TestStartup::desktopLanguageWhenNoneIsChosen_data()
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
    // The usual order of the locale variables: LC_ALL beats LC_MESSAGES, which beats LANG. This
    // row and the next each set two that disagree, so that reading the wrong one gives the wrong
    // text.
    QTest::newRow("LC_ALL over LANG") << QStringList{"LANG=zh_CN.UTF-8", "LC_ALL=en_US.UTF-8"} << QByteArray("<none>")
                                      << english;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"} << QByteArray("<none>") << chinese;
    QTest::newRow("English desktop, empty language")
        << QStringList{"LANG=en_US.UTF-8"} << QByteArray(R"({"language": ""})") << english;
    QTest::newRow("Chinese desktop, no language member")
        << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray(R"({"sortBy": 2})") << chinese;
    // The lone brace does not parse, so the file names no language and the desktop decides, as it
    // does with no file.
    QTest::newRow("Chinese desktop, unreadable file") << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray("{") << chinese;
    QTest::newRow("chosen Chinese on an English desktop")
        << QStringList{"LANG=en_US.UTF-8"} << QByteArray(R"({"language": "Chinese"})") << chinese;
    QTest::newRow("chosen English on a Chinese desktop")
        << QStringList{"LANG=zh_CN.UTF-8"} << QByteArray(R"({"language": "English"})") << english;
}

// The desktop's language is read once per process: each case starts one.
void TestStartup::desktopLanguageWhenNoneIsChosen()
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
    // The machine's own locale must not leak in. An LC_ALL=en_US.UTF-8 exported by whoever runs
    // the tests would otherwise override a row that sets only LANG=zh_CN.UTF-8.
    for (const char *name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    // Splits at the first equals sign: "LC_ALL=en_US.UTF-8" gives the name LC_ALL and the value
    // en_US.UTF-8. The second call takes everything after that sign, so a value could hold another
    // one.
    for (const QString &entry : std::as_const(environment))
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A configuration folder of its own keeps the child away from preferences stored by the user
    // or by other tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work->createDir(QStringLiteral("child-config")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(child, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The child's output is the Exit action's text; trimming drops the line end.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), exitText);
}

void TestStartup::languageChangeAppliesToOpenWindows()
{
    Tunebridge window;
    window.show();
    auto *settingsWindow = new Settings(nullptr);
    // Closing the window deletes it, so the pointer must not be used after the close() that ends
    // this test.
    settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    settingsWindow->show();
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("设置"));

    LogCapture capture;
    Settings::set record;
    record.sortBy = 1;
    record.language = QStringLiteral("English");
    // The comparisons below follow without waiting for events, so the open windows must have their
    // new texts by the time this call returns.
    window.saveSettings(record);
    QVERIFY(capture.appLines().contains(QStringLiteral("[INFO] Language changed to \"English\"")));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("E&xit"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(window.getLanguage(), QStringLiteral("English"));

    // Changing back shows that the English texts do not stay behind once another language has been
    // applied.
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("退出(&X)"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("设置"));
    settingsWindow->close();
}

void TestStartup::statusMessagesFollowTheLanguage()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    // Both folders are chosen but no row is selected, so the click copies nothing and leaves a
    // message in the status bar.
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("没有选中要复制的歌曲。"));

    Settings::set record;
    record.sortBy = 1;
    record.language = QStringLiteral("English");
    // The message is already showing when the language changes, and it has to be said again in the
    // new language, not cleared or left as it was.
    window.saveSettings(record);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("No songs selected to copy."));
    // A passing message goes after a few seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), QString(), 15000);
}

// Texts the window builds in code (menus, status bar, tooltips) are looked up
// in its own context; one missing from the English file stays Chinese.
void TestStartup::englishWindowBuiltInCodeHasNoChinese()
{
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X"));
    // With a tagged song beside it, this gives the table both kinds of row, so the tooltips of
    // both are checked.
    local.createUntaggedMp3(QStringLiteral("untagged.mp3"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 1, "language": "English"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QMenu *recent = window.findChild<QMenu *>(QStringLiteral("menuRecent"));
    QVERIFY(recent);
    // Sends the signal an opening menu would send, without putting a popup on screen, so that
    // entries made at that moment are there to be checked.
    emit recent->aboutToShow();

    // Matches Chinese characters only. Full-width punctuation such as "：" belongs to no single
    // script and would pass unnoticed.
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList leftovers;
    // Collects what it finds, so that one run names all the leftovers. The path is removed from a
    // copy, because remove() changes the string it is called on and the report should show the
    // full text.
    auto check = [&](const QString &what, const QString &text) {
        // Folder paths are the user's own names.
        if (QString(text).remove(local.path()).contains(han))
            leftovers << what + QLatin1String(": ") + text;
    };
    for (QAction *action : window.findChildren<QAction *>())
        check(action->objectName(), action->text() + action->toolTip());
    // A menu can list actions that are not children of the window, so its own list is read as
    // well. An action met by both loops is merely reported twice.
    for (QAction *action : recent->actions())
        check(QStringLiteral("recent"), action->text() + action->toolTip());
    for (QMenu *menu : window.findChildren<QMenu *>())
        check(menu->objectName(), menu->title());
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            check(label->objectName(), label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            check(button->objectName(), button->text());
        // Outside the chain above, so labels and buttons have their tooltips checked as well as
        // their texts.
        check(widget->objectName(), widget->toolTip());
    }
    QTableWidget *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    for (int row = 0; row < table->rowCount(); ++row)
        check(QStringLiteral("row tooltip"), table->item(row, 0)->toolTip());
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char('\n'))));
}

// One QApplication serves the whole run, which is why the cases that need a different environment
// at start-up launch a process of their own.
QTEST_MAIN(TestStartup)
#include "tst_ui_startup.moc"
