/*
 * Exercises the Settings window from outside: the tests build it, find its parts by object name,
 * click them and compare what it shows, returns or emits. Qt Test runs the private slots in turn;
 * a slot ending in _data fills the table whose rows are fed one by one to the slot of the same
 * name. The working directory and the redirected configuration path are the state shared with the
 * window, and init() and cleanup() renew them around each row. A test that needs a settings.json
 * or stored habits must write them before it constructs the window, because the window takes its
 * values then.
 */
#include "dialogs/settings.h"
#include "logcapture.h"
#include "testdir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Both texts are compared with the captured log as whole strings, so a change of a single
// character in the program's message fails the rows that expect it.
const QString noFileWarning =
    QStringLiteral("[WARN] No settings file found, creating new setting file named settings.json");
const QString invalidWarning = QStringLiteral("[WARN] Invalid settings file, creating new setting file named settings.json");

// A radio button or check box takes clicks on its indicator and label only,
// not on the stretched rest of its row; the indicator sits on the left.
void clickIndicator(QAbstractButton *button)
{
    // Without a position, mouseClick() aims at the centre, which in a wide row can miss the label.
    // Six pixels from the left edge and half the height hits the indicator: (6, 10) for a button
    // 20 pixels high.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Gives an empty string when nothing in the group is checked, so a comparison fails with both
// names printed instead of crashing on a null button.
QString checkedName(const QButtonGroup *group)
{
    return group->checkedButton() ? group->checkedButton()->objectName() : QString();
}

} // namespace

// The settings window reads settings.json from the working directory, so
// every test runs in a fresh folder of its own.
class TestUiSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<TestDir>();
        QVERIFY(m_dir->isValid());
        // Must be saved before the change of directory below, since cleanup() uses it to get back.
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // The folder habits are read from here, not the user's configuration.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->createDir(QStringLiteral("config")));
    }

    void cleanup()
    {
        // Leave the folder before its TestDir is destroyed. Windows refuses to remove a directory
        // that is still a process's working directory, and elsewhere relative paths would be left
        // pointing at nothing.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void presets_data()
    {
        // A separate flag is needed because a missing file and an empty one both have empty
        // content, yet they are expected to log different warnings.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("sortButton");
        // The language ticked is the one start-up applies to the same file;
        // with none chosen, the desktop's (Chinese in this suite's environment).
        QTest::addColumn<QString>("languageButton");
        QTest::addColumn<QStringList>("log");

        const QString title = QStringLiteral("titleSelect");
        const QString artist = QStringLiteral("artistSelect");
        const QString album = QStringLiteral("albumSelect");
        const QString chinese = QStringLiteral("chineseButton");
        const QString english = QStringLiteral("englishButton");

        QTest::newRow("no file") << false << QByteArray() << false << title << chinese << QStringList{noFileWarning};
        // The closing brace is missing. Although sortBy 3 and ignoreLyric true can be made out in
        // the text, neither may be applied: a file that fails to parse counts as a whole as having
        // no values.
        QTest::newRow("invalid file")
            << true << QByteArray("{\"sortBy\": 3, \"ignoreLyric\": true") << false << title << chinese
            << QStringList{invalidWarning};
        // Zero bytes are not a JSON document, so this warns like broken text, while the empty
        // object below is valid and stays silent.
        QTest::newRow("empty file") << true << QByteArray() << false << title << chinese << QStringList{invalidWarning};
        QTest::newRow("empty object") << true << QByteArray("{}") << false << title << chinese << QStringList{};
        // Valid JSON without named members: the defaults apply and nothing is logged.
        QTest::newRow("top-level array") << true << QByteArray("[]") << false << title << chinese << QStringList{};
        QTest::newRow("ignoreLyric true") << true << QByteArray("{\"ignoreLyric\": true}") << true << title << chinese
                                          << QStringList{};
        // No conversion from number to boolean: 1 leaves the box unticked, only a JSON true ticks
        // it.
        QTest::newRow("ignoreLyric 1") << true << QByteArray("{\"ignoreLyric\": 1}") << false << title << chinese
                                       << QStringList{};
        QTest::newRow("sortBy 1") << true << QByteArray("{\"sortBy\": 1}") << false << title << chinese << QStringList{};
        QTest::newRow("sortBy 2") << true << QByteArray("{\"sortBy\": 2}") << false << artist << chinese << QStringList{};
        // JSON has a single number type, so 2.0 selects the same button as 2.
        QTest::newRow("sortBy 2.0") << true << QByteArray("{\"sortBy\": 2.0}") << false << artist << chinese
                                    << QStringList{};
        // A string is not read as a number, so "2" falls back to the title button just as a
        // missing sortBy does.
        QTest::newRow("sortBy \"2\"") << true << QByteArray("{\"sortBy\": \"2\"}") << false << title << chinese
                                      << QStringList{};
        QTest::newRow("sortBy 3") << true << QByteArray("{\"sortBy\": 3}") << false << album << chinese << QStringList{};
        // Outside the known choices 1 to 3, so the default, title, is taken rather than leaving
        // the group with nothing checked.
        QTest::newRow("sortBy 7") << true << QByteArray("{\"sortBy\": 7}") << false << title << chinese << QStringList{};
        QTest::newRow("language Chinese") << true << QByteArray("{\"language\": \"Chinese\"}") << false << title
                                          << chinese << QStringList{};
        QTest::newRow("language English") << true << QByteArray("{\"language\": \"English\"}") << false << title
                                          << english << QStringList{};
        // The comparison is case-sensitive. "chinese" is not "Chinese", and a non-empty name that
        // does not match ends at English, not at the desktop's language.
        QTest::newRow("language chinese") << true << QByteArray("{\"language\": \"chinese\"}") << false << title
                                          << english << QStringList{};
        QTest::newRow("language english") << true << QByteArray("{\"language\": \"english\"}") << false << title
                                          << english << QStringList{};
        // An empty name is treated as no choice at all, unlike the unmatched names above, so the
        // desktop's language decides.
        QTest::newRow("language empty") << true << QByteArray("{\"language\": \"\"}") << false << title << chinese
                                        << QStringList{};
        QTest::newRow("all three") << true
                                   << QByteArray("{\"ignoreLyric\": true, \"language\": \"English\", \"sortBy\": 3}")
                                   << true << album << english << QStringList{};
    }

    void presets()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(bool, ticked);
        QFETCH(QString, sortButton);
        QFETCH(QString, languageButton);
        QFETCH(QStringList, log);

        if (exists)
            m_dir->createFile(QStringLiteral("settings.json"), content);
        // The capture has to start before the window is built, because the warnings are logged
        // during construction.
        LogCapture capture;
        Settings window;
        QCOMPARE(capture.appLines(), log);
        QCOMPARE(check<QCheckBox>(window, "ignoreLyricBox")->isChecked(), ticked);
        QCOMPARE(checkedName(group(window, "sortByGroup")), sortButton);
        QCOMPARE(checkedName(group(window, "buttonGroup")), languageButton);
        // Reading only: the file is neither created nor rewritten.
        QCOMPARE(QFile::exists(QStringLiteral("settings.json")), exists);
        if (exists) {
            QFile file(QStringLiteral("settings.json"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    void getSettings_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QStringList>("clicks");
        // The members are, in order, the ignore-lyrics flag, the sort number (1 title, 2 artist, 3
        // album) and the language name.
        QTest::addColumn<Settings::set>("expected");

        QTest::newRow("untouched, no file") << QByteArray() << QStringList{} << Settings::set{false, 1, "Chinese"};
        QTest::newRow("box ticked") << QByteArray() << QStringList{"ignoreLyricBox"} << Settings::set{true, 1, "Chinese"};
        QTest::newRow("artist") << QByteArray() << QStringList{"artistSelect"} << Settings::set{false, 2, "Chinese"};
        QTest::newRow("album") << QByteArray() << QStringList{"albumSelect"} << Settings::set{false, 3, "Chinese"};
        // Going back to the default must undo the earlier click: the result is 1 again, not the 3
        // that album gave.
        QTest::newRow("album then title") << QByteArray() << QStringList{"albumSelect", "titleSelect"}
                                          << Settings::set{false, 1, "Chinese"};
        // Chinese is already checked here; clicking a checked radio button in an exclusive group
        // leaves it checked.
        QTest::newRow("Chinese") << QByteArray() << QStringList{"chineseButton"} << Settings::set{false, 1, "Chinese"};
        QTest::newRow("English") << QByteArray() << QStringList{"englishButton"} << Settings::set{false, 1, "English"};
        // The result describes the buttons, not the file. sortBy 7 was shown as title and comes
        // back as 1, and "chinese" was shown as English and comes back as "English".
        QTest::newRow("untouched, file with sortBy 7 and a lower-case language")
            << QByteArray("{\"sortBy\": 7, \"language\": \"chinese\"}") << QStringList{}
            << Settings::set{false, 1, "English"};
        // Each click moves away from a value loaded from the file: the ticked box becomes false,
        // sort 2 becomes 3 and English becomes Chinese.
        QTest::newRow("file values changed")
            << QByteArray("{\"ignoreLyric\": true, \"sortBy\": 2, \"language\": \"English\"}")
            << QStringList{"ignoreLyricBox", "albumSelect", "chineseButton"} << Settings::set{false, 3, "Chinese"};
    }

    void getSettings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, clicks);
        QFETCH(Settings::set, expected);

        // In this table empty content stands for a missing file, so an existing but empty file
        // cannot be expressed here; presets() covers that case.
        if (!content.isEmpty())
            m_dir->createFile(QStringLiteral("settings.json"), content);
        Settings window;
        window.show();
        // Clicks need the final layout: clickIndicator() works out its point from the button's
        // height, which is settled once the window has been shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString &name : clicks) {
            auto *button = window.findChild<QAbstractButton *>(name);
            QVERIFY2(button, qPrintable(name));
            clickIndicator(button);
        }
        QCOMPARE(window.getSettings(), expected);
    }

    void confirmEmitsOnceHidesAndDeletes()
    {
        // Created with new because confirming makes the window delete itself; an object on the
        // stack would be destroyed twice. The QPointer turns null at the moment of deletion, which
        // is what the last check looks at.
        QPointer<Settings> window = new Settings;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        clickIndicator(check<QRadioButton>(*window, "albumSelect"));
        clickIndicator(check<QRadioButton>(*window, "englishButton"));

        QSignalSpy spy(window.data(), &Settings::confirmPressed);
        // Starts as true so that the check below can pass only if the slot ran and saw a hidden
        // window.
        bool visibleDuringEmission = true;
        // Sender and receiver live in one thread, so the lambda runs inside the emission itself
        // and records visibility at that instant. Hiding the window only after emitting would fail
        // the test.
        connect(window.data(), &Settings::confirmPressed, this,
                [&](const Settings::set &) { visibleDuringEmission = window->isVisible(); });
        QTest::mouseClick(check<QPushButton>(*window, "confirmButton"), Qt::LeftButton);

        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Settings::set>(), (Settings::set{false, 3, QStringLiteral("English")}));
        QVERIFY(!visibleDuringEmission);
        QVERIFY(window); // deleted only once control is back at the event loop
        // The test body has no running event loop to carry out deferred deletions, so they are
        // delivered by hand; the null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    void cancelAndCloseEmitNothing_data()
    {
        QTest::addColumn<bool>("viaCancelButton");
        QTest::newRow("cancel button") << true;
        QTest::newRow("title bar close") << false;
    }

    void cancelAndCloseEmitNothing()
    {
        QFETCH(bool, viaCancelButton);
        m_dir->createFile(QStringLiteral("settings.json"), "{\"sortBy\": 2}");
        auto window = std::make_unique<Settings>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy spy(window.get(), &Settings::confirmPressed);
        // Begins only after construction and showing, so the captured lines can come from nothing
        // but the closing.
        LogCapture capture;

        // Two ways out with one expected outcome. close() returns true only if the window accepted
        // the close event, so a refusal is caught at once.
        if (viaCancelButton)
            QTest::mouseClick(check<QPushButton>(*window, "cancel"), Qt::LeftButton);
        else
            QVERIFY(window->close());

        QVERIFY(window->isHidden());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(capture.appLines(), QStringList());
        QFile file(QStringLiteral("settings.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"sortBy\": 2}"));
    }

    void topLevelWithCloseAndHelpOnly()
    {
        Settings window;
        window.show();
        QVERIFY(window.isWindow());
        QVERIFY(!window.parentWidget());
        QVERIFY(!window.isModal());
        const Qt::WindowFlags flags = window.windowFlags();
        // The mask strips the hints and leaves the window type. Equality is stricter than
        // testFlag(): Qt::Dialog includes the Qt::Window bit, so a dialog would pass a plain bit
        // test.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.windowTitle(), QStringLiteral("设置"));
    }

    // The window is as large as its contents need and no larger, fits a
    // 1024×700 screen in either language, and each choice's caption sits on
    // the line of its first choice.
    void compactWindow_data() { languageRows(); }

    void compactWindow()
    {
        QFETCH(QString, translation);
        QTranslator translator;
        QVERIFY(install(&translator, translation));
        Settings window;
        // Language changes still queued are delivered now, so that the texts are final before the
        // window is shown and measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taking the translator out only queues a language change for the window. Nothing
        // processes events before the measurements below, so they still see the layout of the
        // language under test. In the source-text row nothing was installed and the call has no
        // effect.
        QCoreApplication::removeTranslator(&translator);

        QVERIFY2(window.width() <= 1024 && window.height() <= 700,
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        // No stretch of empty space: from the options down to the window's
        // edge, each part follows the one above within a margin.
        const auto bounds = [&window](const char *name) {
            // The parts sit at different depths of nesting, so each position is mapped to the
            // window's own coordinates before it is compared.
            const QWidget *widget = check<QWidget>(window, name);
            return QRect(widget->mapTo(&window, QPoint()), widget->size());
        };
        int above = bounds("reopenFoldersHelp").bottom();
        for (const char *next : {"titleSelect", "sortByHelp", "chineseButton", "languageHelp", "confirmButton"}) {
            // With the previous bottom at 100, the next top may be at most 124. Only gaps are
            // limited: parts that overlap give a negative difference and pass.
            QVERIFY2(bounds(next).top() - above <= 24, next);
            above = bounds(next).bottom();
        }
        // The last part is held to the same limit against the window's lower edge: in a window 400
        // high, a bottom at 376 passes and 375 does not.
        QVERIFY2(window.height() - above <= 24, qPrintable(QString::number(window.height() - above)));
        for (const auto &[caption, first] : {std::pair{"sortByText", "titleSelect"}, {"languageLabel", "chineseButton"}}) {
            const QWidget *label = check<QWidget>(window, caption);
            const QWidget *choice = check<QWidget>(window, first);
            const QRect labelAt(label->mapTo(&window, QPoint()), label->size());
            const QRect choiceAt(choice->mapTo(&window, QPoint()), choice->size());
            // Being on one line means that the vertical ranges overlap, whatever the heights: 100
            // to 120 and 110 to 130 pass, since 100 < 130 and 110 < 120.
            QVERIFY2(labelAt.top() < choiceAt.bottom() && choiceAt.top() < labelAt.bottom(), caption);
            // The caption must end left of the choice, at most 40 pixels away: with its right edge
            // at 80, the choice may start from 81 to 120.
            QVERIFY2(labelAt.right() < choiceAt.left() && choiceAt.left() - labelAt.right() <= 40, caption);
        }
    }

    void metaTypeName()
    {
        // Lookup by string gives an invalid type unless one is registered under exactly this
        // spelling, including the scope.
        const QMetaType type = QMetaType::fromName("Settings::set");
        QVERIFY(type.isValid());
        QCOMPARE(type, QMetaType::fromType<Settings::set>());
        // A default-constructed value through the meta type: false, 0, empty.
        const QVariant value(type);
        // These are the bare values of the type, not the window's defaults: the sort number is 0
        // here, while an untouched window reports 1.
        QCOMPARE(value.value<Settings::set>(), Settings::set());
        QCOMPARE(QMetaMethod::fromSignal(&Settings::confirmPressed).parameterMetaType(0), type);
    }

    void eachWindowKeepsItsCreationMoment()
    {
        // Three windows are built around two writes and a removal, and asked for their values only
        // when the file is gone. A window that read the file late, or shared its values with the
        // others, would return the wrong record.
        m_dir->createFile(QStringLiteral("settings.json"), "{\"sortBy\": 2, \"language\": \"English\"}");
        Settings first;
        m_dir->createFile(QStringLiteral("settings.json"), "{\"sortBy\": 3, \"ignoreLyric\": true}");
        Settings second;
        QVERIFY(QFile::remove(QStringLiteral("settings.json")));
        Settings third;
        first.show();
        second.show();
        third.show();

        QCOMPARE(first.getSettings(), (Settings::set{false, 2, QStringLiteral("English")}));
        // No language in its file: the desktop's (Chinese in this suite's environment).
        QCOMPARE(second.getSettings(), (Settings::set{true, 3, QStringLiteral("Chinese")}));
        QCOMPARE(third.getSettings(), (Settings::set{false, 1, QStringLiteral("Chinese")}));
    }

    void languageChangeRetranslates()
    {
        Settings window;
        auto *box = check<QCheckBox>(window, "ignoreLyricBox");
        QCOMPARE(box->text(), QStringLiteral("忽略歌词(&I)"));
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Translation_en_US.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The change reaches the window as a posted event, so the text is polled until it differs.
        // The exact wording is compared afterwards, against the translator's own entry in the
        // form's context.
        QTRY_VERIFY(box->text() != QStringLiteral("忽略歌词(&I)"));
        QCOMPARE(box->text(), translator.translate("SettingsClass", "忽略歌词(&I)"));
        QCoreApplication::removeTranslator(&translator);
        // With the translator gone the source text must return, again through a posted event and
        // therefore polled.
        QTRY_COMPARE(box->text(), QStringLiteral("忽略歌词(&I)"));
    }

    void formHelpTexts()
    {
        Settings window;
        auto *box = check<QCheckBox>(window, "ignoreLyricBox");
        QCOMPARE(box->whatsThis(),
                 QStringLiteral("<html><head/><body><p>打开此选项将禁止程序检查外部lrc文件和歌词标签。"
                                "如果您不需要程序复制歌词，请打开此选项。</p></body></html>"));
        // The tooltip says what ticking it does, and what happens otherwise.
        QVERIFY2(box->toolTip().contains(QStringLiteral(".lrc")) && box->toolTip().contains(QStringLiteral("标签"))
                     && box->toolTip().contains(QStringLiteral("不会被复制")),
                 qPrintable(box->toolTip()));
        // Exclusive groups are what allow getSettings() to report a single sort number and a
        // single language.
        QVERIFY(group(window, "sortByGroup")->exclusive());
        QVERIFY(group(window, "buttonGroup")->exclusive());
        QCOMPARE(group(window, "sortByGroup")->buttons().size(), 3);
        QCOMPARE(group(window, "buttonGroup")->buttons().size(), 2);
    }

    void folderHabitsComeFromTheConfiguration_data()
    {
        QTest::addColumn<QVariant>("reopen");     // stored value; invalid: none stored
        QTest::addColumn<QVariant>("subfolders");
        QTest::addColumn<bool>("reopenTicked");
        QTest::addColumn<bool>("subfoldersTicked");
        // The two defaults differ: without a stored value, reopening is on and sub-folders are
        // off.
        QTest::newRow("nothing stored: reopen, no sub-folders") << QVariant() << QVariant() << true << false;
        QTest::newRow("reopen turned off") << QVariant(false) << QVariant() << false << false;
        QTest::newRow("sub-folders turned on") << QVariant() << QVariant(true) << true << true;
        QTest::newRow("both changed") << QVariant(false) << QVariant(true) << false << true;
    }

    // Kept beside the recent folders, never in settings.json.
    void folderHabitsComeFromTheConfiguration()
    {
        QFETCH(QVariant, reopen);
        QFETCH(QVariant, subfolders);
        QFETCH(bool, reopenTicked);
        QFETCH(bool, subfoldersTicked);
        {
            // The inner block destroys the store before the window is built, and a QSettings
            // writes its pending changes when destroyed. This constructor uses the native format
            // and user scope, the same pair init() points at the test folder.
            QSettings store(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"));
            if (reopen.isValid())
                store.setValue(QStringLiteral("startup/reopenLastFolders"), reopen);
            if (subfolders.isValid())
                store.setValue(QStringLiteral("scan/includeSubfolders"), subfolders);
        }
        m_dir->createFile(QStringLiteral("settings.json"), "{\"sortBy\": 2}");
        Settings window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *reopenBox = check<QCheckBox>(window, "reopenFoldersBox");
        auto *subfoldersBox = check<QCheckBox>(window, "includeSubfoldersBox");
        QCOMPARE(reopenBox->isChecked(), reopenTicked);
        QCOMPARE(subfoldersBox->isChecked(), subfoldersTicked);
        QCOMPARE(window.reopensLastFolders(), reopenTicked);
        QCOMPARE(window.includesSubfolders(), subfoldersTicked);

        // Each click flips its box, so both accessors must give the opposite of the loaded value
        // at once, without the window being confirmed.
        clickIndicator(reopenBox);
        clickIndicator(subfoldersBox);
        QCOMPARE(window.reopensLastFolders(), !reopenTicked);
        QCOMPARE(window.includesSubfolders(), !subfoldersTicked);
        // The record of settings.json keeps its three members.
        QCOMPARE(window.getSettings(), (Settings::set{false, 2, QStringLiteral("Chinese")}));
    }

    // Every button and check box has an access key, none twice.
    void accessKeysAreUnique_data() { languageRows(); }

    void accessKeysAreUnique()
    {
        QFETCH(QString, translation);
        QTranslator translator;
        QVERIFY(install(&translator, translation));
        Settings window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QStringList keys;
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            const QKeySequence key = QKeySequence::mnemonic(button->text());
            QVERIFY2(!key.isEmpty(), qPrintable(button->objectName() + QLatin1String(": ") + button->text()));
            keys << key.toString();
        }
        QCoreApplication::removeTranslator(&translator);
        // Three sort choices, two languages, three check boxes, confirm and cancel make ten. A new
        // button in the form has to be counted here too.
        QCOMPARE(keys.size(), 10);
        // A set drops repeats, so two buttons sharing a key would make it 9 against 10.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }

    void formGridCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("columnSpan");

        QTest::newRow("options") << "optionsBox" << 0 << 0 << 2;
        QTest::newRow("sort caption") << "sortByText" << 1 << 0 << 1;
        QTest::newRow("sort choice") << "sortByBox" << 1 << 1 << 1;
        QTest::newRow("language caption") << "languageLabel" << 2 << 0 << 1;
        QTest::newRow("language choice") << "languageBox" << 2 << 1 << 1;
        // Unlike the other rows this one names a nested layout, not a widget, which is why the
        // search below looks at both.
        QTest::newRow("buttons") << "horizontalLayout_4" << 3 << 0 << 2;
    }

    void formGridCells()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, columnSpan);

        Settings window;
        auto *grid = window.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        // spacing() returns -1 when the horizontal and vertical spacing differ, so this checks
        // both at once.
        QCOMPARE(grid->spacing(), 6);
        QCOMPARE(grid->contentsMargins().left(), 5);
        QCOMPARE(grid->contentsMargins().right(), 5);
        int index = -1;
        for (int i = 0; i < grid->count(); ++i) {
            QLayoutItem *item = grid->itemAt(i);
            // A grid item holds a layout or a widget; both are viewed as QObject to read the name.
            // A spacer has neither, which leaves a null pointer for the next line to skip.
            const QObject *held = item->layout() ? static_cast<const QObject *>(item->layout()) : item->widget();
            if (held && held->objectName() == name)
                index = i;
        }
        QVERIFY2(index >= 0, qPrintable(name));
        int r = -1, c = -1, rowSpan = -1, span = -1;
        grid->getItemPosition(index, &r, &c, &rowSpan, &span);
        QCOMPARE(r, row);
        QCOMPARE(c, column);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(span, columnSpan);
    }

private:
    // The window in each language: the source texts, then English.
    static void languageRows()
    {
        // Call this only from a _data slot: columns and rows go into the table Qt Test is filling
        // at that time.
        QTest::addColumn<QString>("translation"); // empty: the source texts
        QTest::newRow("Chinese") << QString();
        QTest::newRow("English") << QStringLiteral(":/translations/Translation_en_US.qm");
    }

    // An empty path succeeds with nothing installed. Otherwise a failed load stops before
    // installation. The application keeps only the pointer, so the caller's translator must stay
    // alive until it is removed.
    static bool install(QTranslator *translator, const QString &translation)
    {
        return translation.isEmpty() || (translator->load(translation) && QCoreApplication::installTranslator(translator));
    }

    // Never returns null, so callers use the result directly. A missing name, or one of another
    // type than T, ends the whole test program through qFatal(), because QVERIFY cannot return
    // from a function that has a result.
    template <typename T>
    static T *check(const QWidget &window, const char *name)
    {
        T *widget = window.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no %s in the settings form", name);
        return widget;
    }

    // A button group is a plain QObject child without a place in the layout, yet findChild()
    // reaches it by name like a widget.
    static QButtonGroup *group(const QWidget &window, const char *name) { return check<QButtonGroup>(window, name); }

    std::unique_ptr<TestDir> m_dir;
    // Working directory from before init(), valid until cleanup() restores it.
    QString m_oldCwd;
};

// Supplies main() with a QApplication, which must exist before a widget is created. The moc output
// is included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestUiSettings)
#include "tst_ui_settings.moc"
