// Libraries kept in sub-folders (Artist/Album/song.mp3), through the real
// main window: the hint for a folder whose songs are all below it, the scan
// with sub-folders on, the tables, a copy that keeps the relative paths, the
// songs held back for want of lyrics, and a removal from the device.

#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "longpaths.h"
#include "mainwindowdriving.h"
#include "modal.h"
#include "window/table/rowdata.h"
#include "song.h"
#include "testdir.h"
#include "tunebridge.h"
#include "window/config/preferences.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Every file below a folder, relative, sorted.
QStringList treeOf(const QString &folder)
{
    QStringList out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << root.relativeFilePath(it.next());
    out.sort();
    return out;
}

// Answers the sub-folder hint with the button named `button` (or declines)
// and keeps its text.
std::shared_ptr<QString> answerHint(bool include)
{
    auto text = std::make_shared<QString>();
    whenModal<QMessageBox>([text, include](QMessageBox *box) {
        *text = box->text();
        auto *button = box->findChild<QPushButton *>(QStringLiteral("includeSubfoldersButton"));
        if (include && button)
            button->click();
        else
            box->reject();
    });
    return text;
}

// What a side's lasting sub-folder hint says; empty while it is hidden.
QString hintOf(Tunebridge &window, pathType side)
{
    auto *line = window.findChild<QWidget *>(side == LOCAL ? QStringLiteral("subfolderHintLocal")
                                                           : QStringLiteral("subfolderHintRemote"));
    auto *text = window.findChild<QLabel *>(side == LOCAL ? QStringLiteral("subfolderHintTextLocal")
                                                          : QStringLiteral("subfolderHintTextRemote"));
    return line && text && !line->isHidden() ? text->text() : QString();
}

// `onTop` songs in the folder itself and `below` in Artist/Album/.
void writeMixed(TestDir &dir, int onTop, int below)
{
    for (int n = 0; n < onTop; ++n)
        dir.createMp3(QStringLiteral("top%1.mp3").arg(n), Song().title(QStringLiteral("Top %1").arg(n)).artist("A"));
    for (int n = 0; n < below; ++n)
        dir.createMp3(QStringLiteral("Artist/Album/below%1.mp3").arg(n),
                      Song().title(QStringLiteral("Below %1").arg(n)).artist("Artist"));
}

} // namespace

class TestUiSubfolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hintTurnsSubfoldersOnAndScansAgain();
    void declinedHintLeavesTheTreeUnread();
    void lastingHintCountsWhatIsBelow_data();
    void lastingHintCountsWhatIsBelow();
    void lastingHintFollowsRefreshAndSwitchesOn();
    void settingsWindowTurnsSubfoldersOnAndScansAgain();
    void nestedLibraryFromChoiceToRemoval();
    void unreadableSubfolderIsNamedOnce();

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_place; // holds the library and the device side by side
    QString m_library;
    QString m_device;
    QString m_previousDir;
};

void TestUiSubfolders::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
}

void TestUiSubfolders::init()
{
    // As a new user has it: the preference is kept in the configuration,
    // and an earlier test may have turned it on.
    Preferences::setIncludeSubfolders(false);
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_home.path()));
    m_place = std::make_unique<QTemporaryDir>();
    QVERIFY(m_place->isValid());
    QDir place(m_place->path());
    QVERIFY(place.mkdir(QStringLiteral("library")) && place.mkdir(QStringLiteral("device")));
    m_library = place.filePath(QStringLiteral("library"));
    m_device = place.filePath(QStringLiteral("device"));
    TestDir maker; // writes songs; moved into the library below
    QVERIFY(!maker.createMp3(QStringLiteral("Artist/Album/song.mp3"), Song().title("Song").artist("Artist")).isEmpty());
    maker.createFile(QStringLiteral("Artist/Album/song.lrc"), "[00:00.00]la\n");
    QVERIFY(!maker.createMp3(QStringLiteral("Other/plain.mp3"), Song().title("Plain").artist("Other")).isEmpty());
    maker.createFile(QStringLiteral(".hidden/secret.mp3"), "not a song");
    for (const QString &name : {QStringLiteral("Artist/Album/song.mp3"), QStringLiteral("Artist/Album/song.lrc"),
                                QStringLiteral("Other/plain.mp3")}) {
        QVERIFY(QDir(m_library).mkpath(QFileInfo(name).path()));
        QVERIFY(QFile::copy(maker.filePath(name), QDir(m_library).filePath(name)));
    }
    QVERIFY(QDir(m_library).mkpath(QStringLiteral(".hidden")));
    QVERIFY(QFile::copy(maker.filePath(QStringLiteral("Other/plain.mp3")),
                        QDir(m_library).filePath(QStringLiteral(".hidden/secret.mp3"))));
}

void TestUiSubfolders::cleanup()
{
    m_place.reset();
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    QDir::setCurrent(m_previousDir);
}

void TestUiSubfolders::hintTurnsSubfoldersOnAndScansAgain()
{
    Tunebridge window;
    QVERIFY(!window.includeSubfolders());
    auto hint = answerHint(true);
    choose(window, LOCAL, m_library);
    QCOMPARE(*hint, QStringLiteral("这个文件夹里没有歌曲；子文件夹里有 2 首。"));
    QVERIFY(window.includeSubfolders());
    QTableWidget *table = tableOf(window, LOCAL);
    QCOMPARE(filesShown(table), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = table->item(row, 0)->data(RowData::FileName).toString();
        QCOMPARE(table->item(row, 0)->toolTip(), QStringLiteral("文件：%1").arg(name));
    }
}

void TestUiSubfolders::declinedHintLeavesTheTreeUnread()
{
    Tunebridge window;
    auto hint = answerHint(false);
    choose(window, LOCAL, m_library);
    QCOMPARE(*hint, QStringLiteral("这个文件夹里没有歌曲；子文件夹里有 2 首。"));
    QVERIFY(!window.includeSubfolders());
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 0);
    // "Not now" is not forgotten: the heading keeps saying what is left out.
    QTRY_COMPARE(hintOf(window, LOCAL), QStringLiteral("子文件夹里还有 2 首歌曲"));
}

void TestUiSubfolders::lastingHintCountsWhatIsBelow_data()
{
    QTest::addColumn<int>("onTop");
    QTest::addColumn<int>("below");
    QTest::addColumn<bool>("subfoldersOn");
    QTest::addColumn<QString>("hint");

    QTest::newRow("a mixed folder") << 27 << 6 << false << "子文件夹里还有 6 首歌曲";
    QTest::newRow("one song below") << 2 << 1 << false << "子文件夹里还有 1 首歌曲";
    QTest::newRow("nothing below") << 2 << 0 << false << "";
    QTest::newRow("sub-folders read already") << 2 << 6 << true << "";
}

// Whatever the top holds, the songs below it are said while they are left out.
void TestUiSubfolders::lastingHintCountsWhatIsBelow()
{
    QFETCH(int, onTop);
    QFETCH(int, below);
    QFETCH(bool, subfoldersOn);
    QFETCH(QString, hint);
    Preferences::setIncludeSubfolders(subfoldersOn);
    TestDir mixed;
    writeMixed(mixed, onTop, below);
    Tunebridge window;
    choose(window, LOCAL, mixed.path());
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), subfoldersOn ? onTop + below : onTop);
    if (hint.isEmpty()) {
        // The count runs on a worker: give it the time it takes, then look.
        QTest::qWait(300);
        QCOMPARE(hintOf(window, LOCAL), QString());
        return;
    }
    QTRY_COMPARE(hintOf(window, LOCAL), hint);
    QCOMPARE(hintOf(window, REMOTE), QString());
}

// F5 counts again; the hint's button reads every song on both sides.
void TestUiSubfolders::lastingHintFollowsRefreshAndSwitchesOn()
{
    TestDir mixed;
    writeMixed(mixed, 27, 6);
    Tunebridge window;
    choose(window, LOCAL, mixed.path());
    answerHint(false);
    choose(window, REMOTE, m_library); // songs only below: the question, declined
    QTRY_COMPARE(hintOf(window, LOCAL), QStringLiteral("子文件夹里还有 6 首歌曲"));
    QTRY_COMPARE(hintOf(window, REMOTE), QStringLiteral("子文件夹里还有 2 首歌曲"));
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 27);

    QVERIFY(!mixed.createMp3(QStringLiteral("Artist/Other/late.mp3"), Song().title("Late").artist("Artist")).isEmpty());
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QTRY_COMPARE(hintOf(window, LOCAL), QStringLiteral("子文件夹里还有 7 首歌曲"));

    auto *include = window.findChild<QToolButton *>(QStringLiteral("includeSubfoldersLocal"));
    QVERIFY(include && include->isVisibleTo(&window));
    include->click();
    QVERIFY(window.includeSubfolders());
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 34);
    QCOMPARE(filesShown(tableOf(window, REMOTE)), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));
    QCOMPARE(hintOf(window, LOCAL), QString());
    QCOMPARE(hintOf(window, REMOTE), QString());
}

// The same choice later, from the settings window: both sides read again.
void TestUiSubfolders::settingsWindowTurnsSubfoldersOnAndScansAgain()
{
    Tunebridge window;
    answerHint(false);
    choose(window, LOCAL, m_library);
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 0);

    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    Settings *settings = shownWindowOf<Settings>();
    QVERIFY(settings);
    auto *box = settings->findChild<QCheckBox *>(QStringLiteral("includeSubfoldersBox"));
    QVERIFY(box && !box->isChecked());
    box->setChecked(true);
    settings->findChild<QAbstractButton *>(QStringLiteral("confirmButton"))->click();

    QVERIFY(window.includeSubfolders());
    QCOMPARE(filesShown(tableOf(window, LOCAL)), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));
}

// Choose a nested library, turn sub-folders on from the hint, select what
// the device lacks, copy, send the song held back for want of lyrics,
// delete one song from the device; both tables and the marks follow.
void TestUiSubfolders::nestedLibraryFromChoiceToRemoval()
{
    Tunebridge window;
    answerHint(true);
    choose(window, LOCAL, m_library);
    QVERIFY(window.includeSubfolders());
    choose(window, REMOTE, m_device); // empty: no hint
    QCOMPARE(markedFiles(window, LOCAL), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));

    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    auto first = std::make_shared<QString>();
    whenModal<CopyResult>([first](CopyResult *dialog) {
        *first = dialog->text();
        dialog->findChild<QPushButton *>(QStringLiteral("sendHeldBackButton"))->click();
    });
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(*first, QStringLiteral("已复制 1 首；1 首没有歌词未复制\n没有歌词，未复制（1 首）\n  Other/plain.mp3\n"));

    // The relative paths, inside the device folder and nowhere else.
    QCOMPARE(treeOf(m_device),
             (QStringList{"Artist/Album/song.lrc", "Artist/Album/song.mp3", "Other/plain.mp3", "musicInfo.db"}));
    QCOMPARE(QDir(m_place->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"device", "library"}));
    QCOMPARE(filesShown(tableOf(window, REMOTE)), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));
    QCOMPARE(markedFiles(window, LOCAL), QStringList());

    // Delete one from the device: for good, with its lyric file.
    QTableWidget *device = tableOf(window, REMOTE);
    for (int row = 0; row < device->rowCount(); ++row) {
        if (device->item(row, 0)->data(RowData::FileName).toString() == QLatin1String("Artist/Album/song.mp3"))
            device->selectRow(row);
    }
    whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    window.findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();
    QCOMPARE(treeOf(m_device), (QStringList{"Other/plain.mp3", "musicInfo.db"}));
    QCOMPARE(filesShown(device), QStringList{"Other/plain.mp3"});
    QCOMPARE(markedFiles(window, LOCAL), QStringList{"Artist/Album/song.mp3"});
    QCOMPARE(markedFiles(window, REMOTE), QStringList());
}

// A sub-folder that cannot be read (here a path longer than the system
// takes) hides nothing else: the window names it once, with the list in the
// details, and shows the other songs; a rescan that meets the same folder
// does not say it again.
void TestUiSubfolders::unreadableSubfolderIsNamedOnce()
{
    Preferences::setIncludeSubfolders(true);
    TooLongPath deep(m_library, "Deep");
    QVERIFY(deep.isValid());
    Tunebridge window;
    auto said = std::make_shared<QString>();
    whenModal<QMessageBox>([said](QMessageBox *box) {
        *said = box->objectName() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->detailedText();
        box->accept();
    });
    choose(window, LOCAL, m_library);
    QTRY_VERIFY(!said->isEmpty());
    const QStringList parts = said->split(QLatin1Char('|'));
    QCOMPARE(parts.value(0), QStringLiteral("subfoldersUnreadable"));
    QCOMPARE(parts.value(1), QStringLiteral("1 个子文件夹无法读取，已跳过；其余歌曲照常显示。"));
    QVERIFY2(parts.value(2).startsWith(QDir::toNativeSeparators(m_library + QStringLiteral("/Deep/"))),
             qPrintable(parts.value(2)));
    QVERIFY2(parts.value(2).endsWith(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))), qPrintable(parts.value(2)));
    QCOMPARE(filesShown(tableOf(window, LOCAL)), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));

    // The scan and its messages run inside the click: a box would have been
    // answered by the time it returns.
    auto again = std::make_shared<QString>();
    const QPointer<QTimer> watch = whenModal<QMessageBox>([again](QMessageBox *box) {
        *again = box->text();
        box->accept();
    });
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(filesShown(tableOf(window, LOCAL)), (QStringList{"Artist/Album/song.mp3", "Other/plain.mp3"}));
    QCOMPARE(*again, QString());
    delete watch.data();
}

QTEST_MAIN(TestUiSubfolders)
#include "tst_ui_subfolders.moc"
