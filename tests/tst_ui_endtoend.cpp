// One user's road through Tunebridge, start to finish, on real folders:
// choose both folders through the directory chooser, copy songs to the
// device, list duplicates, switch sort column and language in the settings
// window, and start again to find the settings kept. Each step builds on the
// one before, so the functions run in the order declared.

#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "dialogs/showdupe.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "testdir.h"
#include "tunebridge.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

QStringList headers(QTableWidget *table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << table->horizontalHeaderItem(c)->text();
    return out;
}

const QByteArray lyricFile("[ti:晨光]\n[00:00.00]晨光照进窗\n");

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void chooseBothFoldersThroughTheChooser();
    void copySelectedSongsToTheDevice();
    void findDuplicatesOnTheLocalSide();
    void switchSortColumnAndLanguageInTheSettingsWindow();
    void restartKeepsTheSettings();
    void copyOneSongByKeyboardAlone();

private:
    QTableWidget *table(pathType side) const;
    QString text(const char *objectName) const;
    void clickTitle(QTableWidget *table, const QString &title);

    std::unique_ptr<TestDir> m_work;  // the working directory: settings.json lives here
    std::unique_ptr<TestDir> m_local; // the computer's music folder
    std::unique_ptr<TestDir> m_device;
    std::unique_ptr<Tunebridge> m_window;
    QString m_previousDir;
    QByteArray m_deviceHarbour; // the device's own copy, which must survive
};

QTableWidget *TestEndToEnd::table(pathType side) const
{
    return tableOf(*m_window, side);
}

QString TestEndToEnd::text(const char *objectName) const
{
    QObject *object = m_window->findChild<QObject *>(QLatin1String(objectName));
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(objectName));
}

// A Ctrl+click on the song's title cell, as a user adds a row to the selection.
void TestEndToEnd::clickTitle(QTableWidget *tableWidget, const QString &title)
{
    const QList<QTableWidgetItem *> found = tableWidget->findItems(title, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(title));
    QTableWidgetItem *item = found.first();
    QCOMPARE(item->column(), 0);
    tableWidget->scrollToItem(item);
    QTest::mouseClick(tableWidget->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tableWidget->visualItemRect(item).center());
    QVERIFY(item->isSelected());
}

void TestEndToEnd::initTestCase()
{
    m_work = std::make_unique<TestDir>();
    m_local = std::make_unique<TestDir>();
    m_device = std::make_unique<TestDir>();
    QVERIFY(m_work->isValid() && m_local->isValid() && m_device->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_work->path()));
    // Recent folders and the chooser's state stay out of the user's configuration.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_work->createDir(QStringLiteral("config")));

    const Song demo = Song().album(QStringLiteral("Demo")).year(2020).track(1);
    // Lyrics beside the file, lyrics in the tag, no lyrics, already on the
    // device, and a second file of the first song under another name.
    QVERIFY(!m_local->createMp3(QStringLiteral("a1.mp3"), demo.title("晨光").artist("林小雨")).isEmpty());
    QVERIFY(!m_local->createFile(QStringLiteral("a1.lrc"), lyricFile).isEmpty());
    QVERIFY(!m_local->createFlac(QStringLiteral("b2.flac"),
                                 demo.title("Paper Lanterns").artist("Ada Vance").lyrics("[00:01]la"))
                 .isEmpty());
    QVERIFY(!m_local->createMp3(QStringLiteral("c3.mp3"), demo.title("Slow River").artist("Ada Vance")).isEmpty());
    QVERIFY(
        !m_local->createMp3(QStringLiteral("d4.mp3"), demo.title("Harbour").artist("Zed").lyrics("[00:01]la")).isEmpty());
    QVERIFY(!m_local->createMp3(QStringLiteral("e5.mp3"), demo.title("晨光").artist("林小雨")).isEmpty());

    const SongSpec onDevice = demo.title("Harbour").artist("Zed").album("The device's own");
    QVERIFY(!m_device->createMp3(QStringLiteral("d4.mp3"), onDevice).isEmpty());
    m_deviceHarbour = fileBytes(m_device->filePath(QStringLiteral("d4.mp3")));
}

void TestEndToEnd::cleanupTestCase()
{
    m_window.reset();
    QDir::setCurrent(m_previousDir);
}

void TestEndToEnd::chooseBothFoldersThroughTheChooser()
{
    QVERIFY(!QFile::exists(QStringLiteral("settings.json")));
    LogCapture capture;
    m_window = std::make_unique<Tunebridge>();
    m_window->resize(1100, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(capture.appLines(),
             QStringList{"[WARN] No settings file found, creating new setting file named settings.json"});
    QCOMPARE(text("localText"), QStringLiteral("本地文件夹："));
    QCOMPARE(text("folderInfoLocal"), QStringLiteral("本地：未选择文件夹"));

    capture.clear();
    choose(*m_window, LOCAL, m_local->path());
    choose(*m_window, REMOTE, m_device->path());

    const QStringList log = capture.appLines();
    QCOMPARE(log.size(), 4);
    const QRegularExpression finished(QStringLiteral("^\\[INFO\\] Scanning finished in [0-9.e+-]+ seconds$"));
    for (int i : {0, 2}) {
        QCOMPARE(log.at(i), QStringLiteral("[INFO] Scanning started"));
        QVERIFY2(finished.match(log.at(i + 1)).hasMatch(), qPrintable(log.at(i + 1)));
    }
    QVERIFY(QFile::exists(m_local->filePath(QStringLiteral("musicInfo.db"))));
    QVERIFY(QFile::exists(m_device->filePath(QStringLiteral("musicInfo.db"))));

    // Sorted by title until the settings say otherwise.
    // Chinese order: Chinese before Latin, as the header sort has it.
    QCOMPARE(column(table(LOCAL), 0), (QStringList{"晨光", "晨光", "Harbour", "Paper Lanterns", "Slow River"}));
    QCOMPARE(column(table(LOCAL), 1), (QStringList{"林小雨", "林小雨", "Zed", "Ada Vance", "Ada Vance"}));
    QCOMPARE(column(table(LOCAL), 4), QStringList(5, QStringLiteral("2020")));
    QCOMPARE(column(table(REMOTE), 0), QStringList{"Harbour"});
    QCOMPARE(column(table(REMOTE), 2), QStringList{"The device's own"});
    QCOMPARE(text("folderInfoLocal"), QStringLiteral("本地：5 首歌曲，4 首设备上没有"));
    QCOMPARE(text("folderInfoRemote"), QStringLiteral("设备：1 首歌曲，0 首本地没有"));
    // The whole text (shortened in a narrow window) and the folder.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->toolTip(),
             QStringLiteral("本地：5 首歌曲，4 首设备上没有\n本地文件夹：%1").arg(m_local->path()));
}

void TestEndToEnd::copySelectedSongsToTheDevice()
{
    QVERIFY(m_window);
    QTableWidget *local = table(LOCAL);
    local->clearSelection();
    // One 晨光 row stands for both files tagged 晨光 / 林小雨.
    for (const char *title : {"晨光", "Paper Lanterns", "Slow River", "Harbour"})
        clickTitle(local, QString::fromUtf8(title));

    auto report = std::make_shared<QString>();
    auto title = std::make_shared<QString>();
    auto deviceRowsWhileOpen = std::make_shared<int>(-1);
    QTableWidget *device = table(REMOTE);
    QPointer<CopyResult> reportWindow;
    whenModal<CopyResult>([=, &reportWindow](CopyResult *dialog) {
        reportWindow = dialog;
        *title = dialog->windowTitle();
        *report = dialog->text();
        *deviceRowsWhileOpen = device->rowCount();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
    });
    LogCapture capture;
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("copyToRemote")), Qt::LeftButton);

    QCOMPARE(*title, QStringLiteral("复制结果"));
    // The device's d4.mp3 is another file (its own tags): the local one
    // arrives beside it under a number.
    QCOMPARE(*report, QStringLiteral("已复制 3 首；2 首没有歌词未复制\n"
                                     "没有歌词，未复制（2 首）\n  c3.mp3\n  e5.mp3\n"
                                     "以另一个名字复制（1 首）\n  d4.mp3 → d4 (2).mp3\n"));
    QCOMPARE(*deviceRowsWhileOpen, 1); // the device is scanned again only once the report is closed
    QTRY_VERIFY(reportWindow.isNull()); // the button released the window

    const QStringList log = capture.appLines();
    QVERIFY(log.contains(QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                             .arg(m_local->filePath(QStringLiteral("c3.lrc")))));
    QCOMPARE(log.value(log.size() - 2), QStringLiteral("[INFO] Scanning started"));

    QCOMPARE(column(device, 0), (QStringList{"晨光", "Harbour", "Harbour", "Paper Lanterns"}));
    QCOMPARE(text("folderInfoRemote"), QStringLiteral("设备：4 首歌曲，0 首本地没有"));
    // The copied songs joined the table where a fill from the catalogue
    // puts them (equal titles by rowid), without a refill.
    const QStringList joined = rowsShown(*device);
    m_window->showMusic(REMOTE);
    QCOMPARE(rowsShown(*device), joined);
    QStringList onDisk = QDir(m_device->path()).entryList(QDir::Files);
    onDisk.removeAll(QStringLiteral("musicInfo.db"));
    QCOMPARE(onDisk, (QStringList{"a1.lrc", "a1.mp3", "b2.flac", "d4 (2).mp3", "d4.mp3"}));
    QCOMPARE(fileBytes(m_device->filePath(QStringLiteral("a1.lrc"))), lyricFile);
    QCOMPARE(fileBytes(m_device->filePath(QStringLiteral("b2.flac"))),
             fileBytes(m_local->filePath(QStringLiteral("b2.flac"))));
    QCOMPARE(fileBytes(m_device->filePath(QStringLiteral("d4.mp3"))), m_deviceHarbour);
    QCOMPARE(fileBytes(m_device->filePath(QStringLiteral("d4 (2).mp3"))),
             fileBytes(m_local->filePath(QStringLiteral("d4.mp3"))));
}

void TestEndToEnd::findDuplicatesOnTheLocalSide()
{
    QVERIFY(m_window);
    auto rows = std::make_shared<QStringList>();
    auto heading = std::make_shared<QString>();
    whenModal<ShowDupe>([rows, heading](ShowDupe *dialog) {
        *heading = dialog->windowTitle() + QLatin1Char('|')
            + dialog->findChild<QLabel *>(QStringLiteral("label"))->text();
        *rows = dialog->fileNames();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
    });
    LogCapture capture;
    m_window->findChild<QAction *>(QStringLiteral("actionDupeLocal"))->trigger();

    QCOMPARE(*heading, QStringLiteral("重复文件扫描结果|重复的文件列表："));
    QCOMPARE(*rows, (QStringList{"a1.mp3", "e5.mp3"}));
    QCOMPARE(capture.appLines(),
             (QStringList{QStringLiteral("[INFO] Found duplicated music named \"a1.mp3\" at \"%1\"").arg(m_local->path()),
                          QStringLiteral("[INFO] Found duplicated music named \"e5.mp3\" at \"%1\"").arg(m_local->path())}));
}

void TestEndToEnd::switchSortColumnAndLanguageInTheSettingsWindow()
{
    QVERIFY(m_window);
    m_window->findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QPointer<Settings> settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    QCOMPARE(settings->windowTitle(), QStringLiteral("设置"));
    QVERIFY(settings->findChild<QRadioButton *>(QStringLiteral("titleSelect"))->isChecked());

    QVERIFY(QTest::qWaitForWindowExposed(settings));
    // On the indicator: a radio button takes clicks on its circle and label only.
    auto click = [&settings](const char *name) {
        auto *button = settings->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    };
    click("artistSelect");
    click("englishButton");
    LogCapture capture;
    click("confirmButton");
    QTRY_VERIFY(settings.isNull()); // confirmed: hidden and released

    const QStringList log = capture.appLines();
    QVERIFY2(log.contains(QStringLiteral("[INFO] Language changed to \"English\"")), qPrintable(log.join('\n')));
    QVERIFY(log.contains(QStringLiteral("[INFO] SortBy: 2")));
    QCOMPARE(log.count(QStringLiteral("[INFO] Scanning started")), 2); // both sides, for the new order

    QCOMPARE(column(table(LOCAL), 1), (QStringList{"Ada Vance", "Ada Vance", "Zed", "林小雨", "林小雨"}));
    QCOMPARE(column(table(REMOTE), 1), (QStringList{"Ada Vance", "Zed", "Zed", "林小雨"}));

    QCOMPARE(text("actionExit"), QStringLiteral("E&xit"));
    QCOMPARE(text("localText"), QStringLiteral("Local folder:"));
    QCOMPARE(text("copyToRemote"), QStringLiteral("Copy the selected music to the &device"));
    QCOMPARE(headers(table(LOCAL)).mid(0, 3), (QStringList{"Title", "Artist", "Album"}));
    QCOMPARE(text("folderInfoLocal"), QStringLiteral("Local: 5 songs, 1 not on the device")); // Slow River

    QCOMPARE(fileBytes(QStringLiteral("settings.json")),
             QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"English\",\n    \"sortBy\": 2\n}\n"));
}

void TestEndToEnd::restartKeepsTheSettings()
{
    QVERIFY(m_window);
    m_window.reset();

    LogCapture capture;
    m_window = std::make_unique<Tunebridge>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(capture.appLines(), QStringList{"true"}); // the English translation loaded
    QCOMPARE(m_window->getLanguage(), QStringLiteral("English"));
    QCOMPARE(text("actionExit"), QStringLiteral("E&xit"));
    QCOMPARE(text("copyToLocal"), QStringLiteral("Copy the selected music to the &local folder"));
    QCOMPARE(text("folderInfoRemote"), QStringLiteral("Device: no folder chosen"));

    // Folders are chosen again each run; the stored order applies to them.
    choose(*m_window, LOCAL, m_local->path());
    choose(*m_window, REMOTE, m_device->path());
    QCOMPARE(column(table(LOCAL), 1), (QStringList{"Ada Vance", "Ada Vance", "Zed", "林小雨", "林小雨"}));
    QCOMPARE(column(table(REMOTE), 1), (QStringList{"Ada Vance", "Zed", "Zed", "林小雨"}));
    QCOMPARE(text("folderInfoRemote"), QStringLiteral("Device: 4 songs, 0 not in the local folder"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->toolTip(),
             QStringLiteral("Device: 4 songs, 0 not in the local folder\nDevice folder: %1").arg(m_device->path()));

    // A new settings window shows what is stored; cancelling changes nothing.
    m_window->findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QPointer<Settings> settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    QCOMPARE(settings->windowTitle(), QStringLiteral("Settings"));
    QVERIFY(settings->findChild<QRadioButton *>(QStringLiteral("artistSelect"))->isChecked());
    QVERIFY(settings->findChild<QRadioButton *>(QStringLiteral("englishButton"))->isChecked());
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    QTRY_VERIFY(settings.isNull());
    QCOMPARE(fileBytes(QStringLiteral("settings.json")),
             QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"English\",\n    \"sortBy\": 2\n}\n"));
}

// No mouse: Tab to the search box, refresh with F5, search, Tab into the
// table, an arrow to a cell (its row), Tab to the copy button, Space.
void TestEndToEnd::copyOneSongByKeyboardAlone()
{
    QVERIFY(m_window);
    SongSpec quiet;
    quiet.title = QStringLiteral("Quiet Hours");
    quiet.artist = QStringLiteral("Nia");
    quiet.lyrics = QStringLiteral("[00:01]hush");
    QVERIFY(!m_local->createMp3(QStringLiteral("f6.mp3"), quiet).isEmpty());

    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        QSKIP("the platform does not activate windows, so keys have no focus to go to");
    auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    };
    auto *search = m_window->findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    for (int i = 0; i < 12 && QApplication::focusWidget() != search; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), search);

    press(Qt::Key_F5); // the focused side: the local one
    QCOMPARE(table(LOCAL)->rowCount(), 6);
    QTRY_COMPARE(QApplication::focusWidget(), search); // back where it was after the busy window

    QTest::keyClicks(search, QStringLiteral("quiet"));
    press(Qt::Key_Return);
    QCOMPARE(column(table(LOCAL), 0), QStringList{"Quiet Hours"});

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table(LOCAL));
    press(Qt::Key_Right); // to the artist cell: its row is the selection
    QCOMPARE(table(LOCAL)->currentColumn(), 1);
    QVERIFY(table(LOCAL)->selectionModel()->isRowSelected(0, QModelIndex()));
    QCOMPARE(table(LOCAL)->selectedItems().size(), 2); // title and artist; the other cells are empty
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("copyToRemote"));
    press(Qt::Key_Space);

    QVERIFY(QFile::exists(m_device->filePath(QStringLiteral("f6.mp3"))));
    QCOMPARE(column(table(REMOTE), 0), (QStringList{"Paper Lanterns", "Quiet Hours", "Harbour", "Harbour", "晨光"}));
    // Back on the button once the busy window has gone.
    QTRY_COMPARE(QApplication::focusWidget(), m_window->findChild<QWidget *>(QStringLiteral("copyToRemote")));

    // Back to the whole local table: find, clear, Return.
    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), search);
    press(Qt::Key_Backspace); // the text is selected
    press(Qt::Key_Return);
    QCOMPARE(table(LOCAL)->rowCount(), 6);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_ui_endtoend.moc"
