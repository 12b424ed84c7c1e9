// The main window driven as a user drives it: real folders chosen through the
// real directory chooser, real catalogues, real copies, real dialogs.

#include "dialogs/aboutpage.h"
#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "dialogs/showdupe.h"
#include "logcapture.h"
#include "modal.h"
#include "testdir.h"
#include "tunebridge.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <memory>

namespace {

QString cell(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QStringList column(QTableWidget *table, int columnIndex)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << cell(table, r, columnIndex);
    return out;
}

void answerFolder(const QString &path)
{
    whenModal<QFileDialog>([path](QFileDialog *dialog) {
        dialog->setDirectory(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Picks the folder for a side through the menu and the real chooser.
void choose(Tunebridge &window, pathType side, const QString &folder)
{
    answerFolder(folder);
    window.findChild<QAction *>(side == LOCAL ? QStringLiteral("actionLocal") : QStringLiteral("actionRemote"))
        ->trigger();
}

void cancelFolder()
{
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
}

// Answers the next message box and keeps its text.
std::shared_ptr<QString> answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok)
{
    auto text = std::make_shared<QString>();
    whenModal<QMessageBox>([text, button](QMessageBox *box) {
        *text = box->windowTitle() + QLatin1Char('|') + box->text();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return text;
}

// Runs `action` on the first top-level window of type T that `ready` accepts,
// polling from the event loop (long operations let it run a few times a second).
template <typename T>
void whenTopLevel(std::function<bool(T *)> ready, std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(0); // at the very first chance the operation gives the event loop
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, action] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (T *window = qobject_cast<T *>(w); window && ready(window)) {
                timer->stop();
                timer->deleteLater();
                action(window);
                return;
            }
        }
    });
    timer->start();
}

std::shared_ptr<QString> answerCopyReport()
{
    auto text = std::make_shared<QString>();
    whenModal<CopyResult>([text](CopyResult *dialog) {
        *text = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    return text;
}

bool mountTmpfs(const QString &dir, const QString &options)
{
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                              QStringLiteral("tmpfs"), dir})
        == 0;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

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
    void readOnlyFolderIsRefused();
    void refreshWithoutFolderOnlyLogs();
    void unreadableFolderKeepsItsCatalogue();
    void sameFolderOnBothSides();
    void catalogueThatCannotBeWrittenIsSaid();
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

    void duplicatesWindowMatchesTheLog();
    void duplicatesWithoutFolder();

    void savingSortColumnRescansBothSides();
    void languageChangeAppliesToOpenWindows();
    void unwritableSettingsFileKeepsRunning();

private:
    std::unique_ptr<TestDir> m_work;
    QString m_previousDir;
    QStringList m_mounts;
};

void TestMainWindow::init()
{
    m_work = std::make_unique<TestDir>();
    QVERIFY(m_work->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
}

void TestMainWindow::cleanup()
{
    for (const QString &mount : std::as_const(m_mounts))
        QProcess::execute(QStringLiteral("umount"), {mount});
    m_mounts.clear();
    QDir::setCurrent(m_previousDir);
    m_work.reset();
}

void TestMainWindow::startupReadsSettings_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("exitText");
    QTest::addColumn<QString>("language");

    const QString missing = QStringLiteral("[WARN] No settings file found, creating new setting file named settings.json");
    const QString invalid = QStringLiteral("[WARN] Invalid settings file, creating new setting file named settings.json");
    QTest::newRow("no file") << QByteArray("<none>") << QStringList{missing} << "退出" << "";
    QTest::newRow("invalid") << QByteArray("abc") << QStringList{invalid} << "退出" << "";
    QTest::newRow("empty file") << QByteArray("") << QStringList{invalid} << "退出" << "";
    QTest::newRow("empty object") << QByteArray("{}") << QStringList{"true"} << "Exit" << "";
    QTest::newRow("top-level array") << QByteArray("[1,2]") << QStringList{"true"} << "Exit" << "";
    QTest::newRow("Chinese") << QByteArray(R"({"language":"Chinese"})") << QStringList{"true"} << "退出"
                             << "Chinese";
    QTest::newRow("chinese lower case") << QByteArray(R"({"language":"chinese"})") << QStringList{"true"}
                                        << "Exit" << "chinese";
    QTest::newRow("English") << QByteArray(R"({"language":"English","sortBy":2})") << QStringList{"true"}
                             << "Exit" << "English";
}

void TestMainWindow::startupReadsSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, log);
    QFETCH(QString, exitText);
    QFETCH(QString, language);

    if (content != "<none>")
        m_work->createFile(QStringLiteral("settings.json"), content);

    LogCapture capture;
    Tunebridge window;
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

void TestMainWindow::chosenLanguageReachesEveryWindow()
{
    m_work->createFile(QStringLiteral("settings.json"), R"({"language":"English"})");
    Tunebridge window;
    window.show();

    // The busy window was built before the settings were read.
    const auto topLevels = QApplication::topLevelWidgets();
    LoadingPage *busy = nullptr;
    for (QWidget *w : topLevels) {
        if (auto *page = qobject_cast<LoadingPage *>(w))
            busy = page;
    }
    QVERIFY(busy);
    QCOMPARE(busy->windowTitle(), QStringLiteral("Loading, please wait..."));

    AboutPage about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    Settings settings;
    QCOMPARE(settings.windowTitle(), QStringLiteral("Settings"));

    // Texts built in code follow the language too.
    auto box = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*box, QStringLiteral("Error|Please choose a folder first!"));
}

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
    Tunebridge window;
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), ok);
}

void TestMainWindow::exitActionEndsWithStatusZero()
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
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The destructor does not run on this path: the child prints a line from it.
    QVERIFY2(!process.readAllStandardOutput().contains("destroyed"), "Exit ran the main window's destructor");
}

void TestMainWindow::noDisplayIsSaidPlainly()
{
    const QString app = QString::fromLocal8Bit(qgetenv("TB_APP_BINARY"));
    if (app.isEmpty() || !QFile::exists(app))
        QSKIP("TB_APP_BINARY not set (run through CTest)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    process.start(app, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.contains("no display") && err.contains("xvfb-run"), err.constData());
}

void TestMainWindow::choosingAFolderScansAndFillsTheTable()
{
    TestDir music;
    music.createMp3(QStringLiteral("b.mp3"), {QStringLiteral("Zebra"), QStringLiteral("Z"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("a.mp3"), {QStringLiteral("apple"), QStringLiteral("A"), {}, {}, 0, 0, {}});
    music.createFlac(QStringLiteral("c.flac"),
                     {QStringLiteral("Apple"), QStringLiteral("B"), QStringLiteral("Fruit"), QStringLiteral("Pop"),
                      1999, 3, {}});
    music.createFile(QStringLiteral("notes.txt"), "not music");
    music.createFile(QStringLiteral("c.lrc"), "[00:01]la");

    Tunebridge window;
    window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    LogCapture capture;
    choose(window, LOCAL, music.path());

    QVERIFY(QFile::exists(music.filePath(QStringLiteral("musicInfo.db"))));
    QCOMPARE(column(table, 0), (QStringList{"Apple", "Zebra", "apple"}));
    QCOMPARE(cell(table, 0, 2), QStringLiteral("Fruit"));
    QCOMPARE(cell(table, 0, 4), QStringLiteral("1999"));
    QCOMPARE(cell(table, 0, 5), QStringLiteral("3"));
    QCOMPARE(cell(table, 1, 4), QStringLiteral("<none>")); // no year: empty cell
    QCOMPARE(cell(table, 1, 5), QStringLiteral("<none>"));

    const QStringList log = capture.appLines();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), QStringLiteral("[INFO] Scanning started"));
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
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget *w : topLevels) {
        if (qobject_cast<LoadingPage *>(w))
            QVERIFY(!w->isVisible());
    }
}

void TestMainWindow::sortColumnOrdersTheTable_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("title") << 1 << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("artist") << 2 << 1 << QStringList{"Ann", "Bob", "cat"};
    QTest::newRow("album") << 3 << 2 << QStringList{"A1", "B1", "c1"};
    QTest::newRow("zero sorts by title") << 0 << 0 << QStringList{"Apple", "Zebra", "apple"};
    QTest::newRow("seven sorts by title") << 7 << 0 << QStringList{"Apple", "Zebra", "apple"};
}

void TestMainWindow::sortColumnOrdersTheTable()
{
    QFETCH(int, sortBy);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    m_work->createFile(QStringLiteral("settings.json"), QStringLiteral("{\"sortBy\": %1}").arg(sortBy).toUtf8());
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), {QStringLiteral("Zebra"), QStringLiteral("cat"), QStringLiteral("B1"), {}, 0, 0, {}});
    music.createMp3(QStringLiteral("2.mp3"), {QStringLiteral("apple"), QStringLiteral("Ann"), QStringLiteral("c1"), {}, 0, 0, {}});
    music.createMp3(QStringLiteral("3.mp3"), {QStringLiteral("Apple"), QStringLiteral("Bob"), QStringLiteral("A1"), {}, 0, 0, {}});
    Tunebridge window;
    choose(window, REMOTE, music.path());
    QCOMPARE(::column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), column), expected);
}

void TestMainWindow::cancelledChooserKeepsTheSide()
{
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), {QStringLiteral("One"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    Tunebridge window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLocal"));
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));

    {
        LogCapture capture;
        cancelFolder();
        action->trigger();
        QCOMPARE(capture.appLines(), QStringList());
        QCOMPARE(table->rowCount(), 0);
    }
    answerFolder(music.path());
    action->trigger();
    QCOMPARE(table->rowCount(), 1);

    // A cancelled choice for a side that has a folder scans that folder again.
    music.createMp3(QStringLiteral("b.mp3"), {QStringLiteral("Two"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    LogCapture capture;
    cancelFolder();
    action->trigger();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

void TestMainWindow::damagedCatalogueIsRefusedAndKept()
{
    TestDir good;
    good.createMp3(QStringLiteral("a.mp3"), {QStringLiteral("Kept"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    TestDir damaged;
    const QByteArray garbage(4096, '\x5a');
    damaged.createFile(QStringLiteral("musicInfo.db"), garbage);
    damaged.createMp3(QStringLiteral("b.mp3"), {QStringLiteral("Other"), QStringLiteral("Y"), {}, {}, 0, 0, {}});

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
    QVERIFY2(box->contains(damaged.path()), qPrintable(*box));
    QVERIFY2(capture.appLines().value(0).startsWith(QStringLiteral("[WARN] Error opening database: \"")),
             qPrintable(capture.appLines().join('\n')));
    QFile file(damaged.filePath(QStringLiteral("musicInfo.db")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);

    // The side still holds the earlier folder and catalogue.
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table, 0), QStringList{"Kept"});
    auto *info = window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"));
    QVERIFY(info->toolTip().contains(good.path()));
}

void TestMainWindow::readOnlyFolderIsRefused()
{
    const QString dir = m_work->createDir(QStringLiteral("readonly"));
    if (!mountTmpfs(dir, QStringLiteral("ro,size=1m")))
        QSKIP("mounting a read-only tmpfs is not permitted here");
    m_mounts << dir;

    Tunebridge window;
    LogCapture capture;
    answerFolder(dir);
    auto box = answerMessageBox();
    window.findChild<QAction *>(QStringLiteral("actionRemote"))->trigger();
    QVERIFY2(box->contains(dir), qPrintable(*box));
    QVERIFY(!capture.appLines().contains(QStringLiteral("[INFO] Scanning started")));

    // The side stays without a folder.
    capture.clear();
    auto noFolder = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("copyToLocal"))->click();
    QVERIFY(noFolder->contains(QStringLiteral("请先选择路径！")));
}

void TestMainWindow::refreshWithoutFolderOnlyLogs()
{
    Tunebridge window;
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] Scanning started", "[WARN] No path selected"}));
}

void TestMainWindow::unreadableFolderKeepsItsCatalogue()
{
    TestDir music;
    const QString folder = music.createDir(QStringLiteral("player"));
    music.createMp3(QStringLiteral("player/a.mp3"), {QStringLiteral("A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("player/b.mp3"), {QStringLiteral("B"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, REMOTE, folder);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QCOMPARE(table->rowCount(), 2);

    // The device goes away (here: the folder moves); the open catalogue stays.
    const QString moved = music.filePath(QStringLiteral("moved"));
    QVERIFY(QDir().rename(folder, moved));
    LogCapture capture;
    auto box = answerMessageBox();
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QVERIFY2(box->contains(folder), qPrintable(*box));
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(capture.appLines().constLast().startsWith(QStringLiteral("[WARN] Cannot read folder \"%1\"").arg(folder)));

    QVERIFY(QDir().rename(moved, folder));
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(table, 0), (QStringList{"A", "B"}));
}

void TestMainWindow::sameFolderOnBothSides()
{
    // Both connections then work on one file: neither may keep a read open
    // that blocks the other's writes.
    TestDir music;
    music.createMp3(QStringLiteral("a.mp3"), {QStringLiteral("A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, LOCAL, music.path());
    choose(window, REMOTE, music.path());
    music.createMp3(QStringLiteral("b.mp3"), {QStringLiteral("B"), QStringLiteral("X"), {}, {}, 0, 0, {}});

    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote")), 0), (QStringList{"A", "B"}));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0), (QStringList{"A", "B"}));
    for (const QString &line : capture.appLines())
        QVERIFY2(!line.startsWith(QStringLiteral("[WARN]")), qPrintable(line));
}

void TestMainWindow::catalogueThatCannotBeWrittenIsSaid()
{
    // Inside the working folder, which outlives the mount (undone in cleanup).
    TestDir &music = *m_work;
    const QString folder = music.createDir(QStringLiteral("player"));
    music.createMp3(QStringLiteral("player/a.mp3"), {QStringLiteral("A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    {
        Tunebridge first;
        choose(first, LOCAL, folder);
    }
    music.createMp3(QStringLiteral("player/b.mp3"), {QStringLiteral("B"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}) != 0)
        QSKIP("bind mounts are not permitted here");
    m_mounts << folder;
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}),
             0);

    Tunebridge window;
    auto box = answerMessageBox();
    choose(window, LOCAL, folder);
    QVERIFY2(box->contains(QStringLiteral("musicInfo.db")), qPrintable(*box));
    // What the catalogue holds is still shown.
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0), QStringList{"A"});
}

void TestMainWindow::searchFiltersAndEmptyTextRescans()
{
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), {QStringLiteral("ABC"), QStringLiteral("x"), {}, {}, 2001, 0, {}});
    music.createMp3(QStringLiteral("2.mp3"), {QStringLiteral("other"), QStringLiteral("xAbCy"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("3.mp3"), {QStringLiteral("zzz"), QStringLiteral("q"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, LOCAL, music.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));

    search->setText(QStringLiteral("abc"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(column(table, 0), (QStringList{"ABC", "other"}));

    search->setText(QStringLiteral("2001")); // the year is not searched
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 0);

    LogCapture capture;
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));

    // A refresh after a search shows everything while the box keeps its text.
    search->setText(QStringLiteral("zzz"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 1);
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(search->text(), QStringLiteral("zzz"));
}

void TestMainWindow::cancelledScanKeepsWhatWasReadAndCompletesLater()
{
    TestDir music;
    for (int i = 0; i < 12; ++i)
        music.createMp3(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
                        {QStringLiteral("Song %1").arg(i), QStringLiteral("X"), {}, {}, 0, 0, {}});
    Tunebridge window;
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    // The busy window's Cancel, pressed as soon as it shows.
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [](LoadingPage *page) {
                                  page->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                              });
    LogCapture capture;
    choose(window, LOCAL, music.path());
    QVERIFY(table->rowCount() < 12);
    QVERIFY(capture.appLines().constLast().startsWith(QStringLiteral("[INFO] Scanning finished in")));

    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(cell(table, 11, 0), QStringLiteral("Song 9"));
}

void TestMainWindow::copyCommandsNeedTheSourceFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("to device") << "copyToRemote";
    QTest::newRow("to local") << "copyToLocal";
}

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

void TestMainWindow::copyToDeviceReportsAndRescansAfterTheReport()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("with lrc.mp3"), {QStringLiteral("Song A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    local.createFile(QStringLiteral("with lrc.lrc"), "[00:01]a");
    local.createMp3(QStringLiteral("tag lyrics.mp3"),
                    {QStringLiteral("Song B"), QStringLiteral("X"), {}, {}, 0, 0, QStringLiteral("la la")});
    local.createMp3(QStringLiteral("no lyrics.mp3"), {QStringLiteral("Song C"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    local.createMp3(QStringLiteral("exists.mp3"), {QStringLiteral("Song D"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    device.createMp3(QStringLiteral("exists.mp3"), {QStringLiteral("Song D"), QStringLiteral("X"), {}, {}, 0, 0, {}});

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
    auto rowsWhileOpen = std::make_shared<int>(-1);
    whenModal<CopyResult>([report, rowsWhileOpen, deviceTable](CopyResult *dialog) {
        *report = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
        *rowsWhileOpen = deviceTable->rowCount();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();

    // Report lines in the order of the copy list (catalogue order: names inserted sorted).
    QCOMPARE(*report, QStringLiteral("复制exists.mp3失败：文件已存在\n复制no lyrics.mp3失败：找不到歌词文件\n"));
    QCOMPARE(*rowsWhileOpen, 1); // rescanned only after the report closed
    QCOMPARE(column(deviceTable, 0), (QStringList{"Song A", "Song B", "Song D"}));
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("with lrc.lrc"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("no lyrics.mp3"))));
    const QStringList log = capture.appLines();
    QVERIFY(log.contains(QStringLiteral("[WARN] File existed, skipping \"%1\"").arg(device.filePath(QStringLiteral("exists.mp3")))));
    QVERIFY(log.contains(QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                             .arg(local.filePath(QStringLiteral("no lyrics.lrc")))));
}

void TestMainWindow::copySelectsByPairs()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), {QStringLiteral("A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    local.createMp3(QStringLiteral("b.mp3"), {QStringLiteral("B"), QStringLiteral("Y"), {}, {}, 0, 0, {}});
    local.createMp3(QStringLiteral("c.mp3"), {QStringLiteral("A"), QStringLiteral("Y"), {}, {}, 0, 0, {}});
    local.createMp3(QStringLiteral("d.mp3"), {QStringLiteral("C"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    local.createMp3(QStringLiteral("e.mp3"), {QStringLiteral("A"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1})");

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));

    // Select one (A, X) row through its title cell and (B, Y) through its
    // whole row; the artist cell of (C, X) alone does not count.
    bool pickedAX = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString title = cell(table, r, 0);
        const QString artist = cell(table, r, 1);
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
    QVERIFY(pickedAX);
    // Both files tagged (A, X) travel together; (A, Y) was never selected.
    QStringList names = window.getSelectedMusic(LOCAL);
    names.sort();
    QCOMPARE(names, (QStringList{"a.mp3", "b.mp3", "e.mp3"}));
}

void TestMainWindow::copyToLocalIsSymmetric()
{
    TestDir local;
    TestDir device;
    device.createMp3(QStringLiteral("d.mp3"), {QStringLiteral("From device"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    device.createFile(QStringLiteral("d.lrc"), "[00:01]x");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->selectAll();
    LogCapture capture;
    window.findChild<QPushButton *>(QStringLiteral("copyToLocal"))->click();
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 0),
             QStringList{"From device"});
    QVERIFY(QFile::exists(local.filePath(QStringLiteral("d.lrc"))));
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

void TestMainWindow::cancelledCopyReportsWhatWasNotReached_data()
{
    QTest::addColumn<QString>("labelStart"); // the phase in which Cancel is pressed
    QTest::newRow("while the songs are checked") << "正在检查";
    QTest::newRow("while copying") << "正在复制 ";
}

void TestMainWindow::cancelledCopyReportsWhatWasNotReached()
{
    QFETCH(QString, labelStart);
    TestDir local;
    TestDir device;
    for (int i = 0; i < 5; ++i)
        local.createMp3(QStringLiteral("%1.mp3").arg(i), {QStringLiteral("T%1").arg(i), QStringLiteral("X"), {}, {}, 0, 0, {}});
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();

    whenTopLevel<QProgressDialog>(
        [labelStart](QProgressDialog *dialog) { return dialog->labelText().startsWith(labelStart); },
        [](QProgressDialog *dialog) { dialog->cancel(); });
    auto report = answerCopyReport();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*report, QStringLiteral("已取消：5 首歌曲未复制\n"));
    QCOMPARE(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"))->rowCount(), 0);
    QCOMPARE(QDir(device.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

void TestMainWindow::tooLittleRoomAsksFirst()
{
    TestDir local;
    const QString dir = m_work->createDir(QStringLiteral("small-device"));
    if (!mountTmpfs(dir, QStringLiteral("size=256k")))
        QSKIP("mounting a tmpfs is not permitted here");
    m_mounts << dir;
    const QString big = local.createMp3(QStringLiteral("big.mp3"), {QStringLiteral("Big"), QStringLiteral("X"), {}, {}, 0, 0, {}});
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
    QVERIFY2(report->startsWith(QStringLiteral("复制big.mp3失败：")), qPrintable(*report));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
}

void TestMainWindow::lyricSwitchTakesEffectAtTheNextCopy()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("plain.mp3"), {QStringLiteral("Plain"), QStringLiteral("X"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *copy = window.findChild<QPushButton *>(QStringLiteral("copyToRemote"));

    table->selectAll();
    auto report = answerCopyReport();
    copy->click();
    QCOMPARE(*report, QStringLiteral("复制plain.mp3失败：找不到歌词文件\n"));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));

    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 1;
    window.saveSettings(record);
    table->selectAll();
    copy->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("plain.mp3"))));
}

void TestMainWindow::duplicatesWindowMatchesTheLog()
{
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), {QStringLiteral("Same"), QStringLiteral("A"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("2.mp3"), {QStringLiteral("Same"), QStringLiteral("B"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("3.mp3"), {QStringLiteral("Same"), QStringLiteral("A"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("4.mp3"), {QStringLiteral("Alone"), QStringLiteral("A"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, REMOTE, music.path());

    auto rows = std::make_shared<QStringList>();
    whenModal<ShowDupe>([rows](ShowDupe *dialog) {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("listWidget"));
        for (int i = 0; i < list->count(); ++i)
            *rows << list->item(i)->text();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    LogCapture capture;
    window.findChild<QAction *>(QStringLiteral("actionDupeRemote"))->trigger();
    QCOMPARE(*rows, (QStringList{"1.mp3", "3.mp3"}));
    QStringList expectedLog;
    for (const QString &name : std::as_const(*rows))
        expectedLog << QStringLiteral("[INFO] Found duplicated music named \"%1\" at \"%2\"").arg(name, music.path());
    QCOMPARE(capture.appLines(), expectedLog);
}

void TestMainWindow::duplicatesWithoutFolder()
{
    Tunebridge window;
    LogCapture capture;
    auto box = answerMessageBox();
    QCOMPARE(window.getDuplicatedMusic(LOCAL), QStringList());
    QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
    QCOMPARE(capture.appLines(), QStringList{"[WARN] No path selected"});
}

void TestMainWindow::savingSortColumnRescansBothSides()
{
    Tunebridge window;
    LogCapture capture;
    Settings::set record;
    record.ignoreLyric = true;
    record.sortBy = 3;
    record.language = QString();
    window.saveSettings(record);
    QCOMPARE(capture.appLines(),
             (QStringList{"[INFO] Scanning started", "[WARN] No path selected", "[INFO] Scanning started",
                          "[WARN] No path selected", "[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
    QFile file(QStringLiteral("settings.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\n    \"ignoreLyric\": true,\n    \"language\": \"\",\n    \"sortBy\": 3\n}\n"));

    // The same sort column again: no scan.
    capture.clear();
    window.saveSettings(record);
    QCOMPARE(capture.appLines(), (QStringList{"[INFO] IgnoreLyric: true", "[INFO] SortBy: 3"}));
}

void TestMainWindow::languageChangeAppliesToOpenWindows()
{
    Tunebridge window;
    window.show();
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
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("Exit"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(window.getLanguage(), QStringLiteral("English"));

    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionExit"))->text(), QStringLiteral("退出"));
    QCOMPARE(settingsWindow->windowTitle(), QStringLiteral("设置"));
    settingsWindow->close();
}

void TestMainWindow::unwritableSettingsFileKeepsRunning()
{
    // A directory in the file's place: nothing can be written there.
    QVERIFY(QDir(m_work->path()).mkdir(QStringLiteral("settings.json")));
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), {QStringLiteral("b"), QStringLiteral("A"), {}, {}, 0, 0, {}});
    music.createMp3(QStringLiteral("2.mp3"), {QStringLiteral("a"), QStringLiteral("B"), {}, {}, 0, 0, {}});
    Tunebridge window;
    choose(window, LOCAL, music.path());

    LogCapture capture;
    auto box = answerMessageBox();
    Settings::set record;
    record.sortBy = 2;
    window.saveSettings(record);
    QVERIFY2(box->contains(QStringLiteral("settings.json")), qPrintable(*box));
    QVERIFY(capture.appLines().contains(QStringLiteral("[WARN] Error opening settings file")));
    QVERIFY(QFileInfo(QStringLiteral("settings.json")).isDir());
    // The confirmed values stay in force for this run.
    QCOMPARE(column(window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal")), 1), (QStringList{"A", "B"}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_ui_mainwindow.moc"
