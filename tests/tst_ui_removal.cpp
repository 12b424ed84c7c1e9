// Taking songs out of a folder through the real main window: Del and the
// rows' context menu, the confirmation, the desktop's trash for the
// computer's folder (an XDG trash in a temporary home), deletion for good
// on a device, the catalogue, table, marks and counts that follow, and the
// songs that could not be removed.

#include "mainwindowdriving.h"
#include "modal.h"
#include "window/table/rowdata.h"
#include "slowremovals.h"
#include "song.h"
#include "testdir.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Finds rows by the file name stored in the first column's item, not by row number, so it keeps
// working however the table is sorted. A name that no row carries is passed over silently.
void selectFiles(QTableWidget *table, const QStringList &names)
{
    // Each select below adds its row to the selection, so rows left from an earlier selection
    // would otherwise stay in it.
    table->clearSelection();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (names.contains(table->item(row, 0)->data(RowData::FileName).toString()))
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The fileName column of a catalogue file, read apart from the window.
QStringList catalogueNames(const QString &folder)
{
    QStringList names;
    // A connection name of its own keeps this check apart from the default connection and from
    // those the application opens under other names.
    const QString connection = QStringLiteral("tst_ui_removal_check");
    {
        // The inner block makes the query and the database handle go out of scope before
        // removeDatabase, which Qt requires: a connection still in use at that point draws a
        // warning and its queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("musicInfo.db")));
        // Read-only, so the check cannot change the catalogue, and SQLite does not create an empty
        // one where none exists.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT fileName FROM musicInfo"), db);
            while (query.next())
                names << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // SELECT without ORDER BY promises no order. The sort is case-sensitive, so "Artist/..." comes
    // before "a.mp3" in the expected lists too.
    names.sort();
    return names;
}

// The question's words: its text, the details and the button that goes on.
QString questionWords(const QMessageBox *box)
{
    // The parts are joined as text|details|button, so a test can match the start of the question
    // with startsWith and the button with endsWith("|..."). A box without a Yes button ends in a
    // bare "|".
    return box->text() + QLatin1Char('|') + box->informativeText() + QLatin1Char('|')
        + (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->text() : QString());
}

} // namespace

// Catches the URLs the window hands to the desktop, so nothing is launched.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to stay a slot taking a QUrl: QDesktopServices calls it by its name, given as the string
    // "open".
    void open(const QUrl &url) { urls << url; }
};

// Each test slot gets a fresh window over two fresh folders from init(), and cleanup() takes them
// down again. The temporary home is shared by the whole run, so what a test leaves in it has to be
// cleared between tests.
class TestUiRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every test slot, and once per data row for a slot
    // with a _data function.
    void init();
    void cleanup();

    void localSongsGoToTheTrashWithTheirLyrics();
    void deviceSongsAreDeletedForGood();
    void cancelLeavesEverything();
    void songsThatCannotGoAreReported();
    void contextMenuByTheMenuKey();
    void aTrashThatRefusesOffersDeletionForGood_data();
    void aTrashThatRefusesOffersDeletionForGood();
    void deviceLosesTheAlbumFolderItEmptied();
    void aLongRemovalShowsProgressAndStopsOnCancel();

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDir> m_local;
    std::unique_ptr<TestDir> m_device;
    // Declared after the two folders, so even without cleanup() the window is destroyed before the
    // directories it shows.
    std::unique_ptr<Tunebridge> m_window;
    // Saved by init() and restored by cleanup(), since each test runs with the temporary home as
    // its working directory.
    QString m_previousDir;
};

void TestUiRemoval::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The trash, the records and the settings live in a home of the test's own.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The XDG trash lies in "Trash" under this folder, which is why the tests look for removed
    // files in data/Trash of the temporary home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("data")));
}

// The starting state the tests count from: a.mp3 with lyrics on both sides, b.mp3 only on the
// computer, c.mp3 only on the device. So b.mp3 is what the device lacks and c.mp3 what the
// computer lacks.
void TestUiRemoval::init()
{
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_home.path())); // settings.json goes here
    m_local = std::make_unique<TestDir>();
    m_device = std::make_unique<TestDir>();
    QVERIFY(!m_local->createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X")).isEmpty());
    m_local->createFile(QStringLiteral("a.lrc"), "[00:00.00]a\n");
    QVERIFY(!m_local->createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("Y")).isEmpty());
    QVERIFY(!m_device->createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X")).isEmpty());
    m_device->createFile(QStringLiteral("a.lrc"), "[00:00.00]a\n");
    QVERIFY(!m_device->createMp3(QStringLiteral("c.mp3"), Song().title("C").artist("Z")).isEmpty());
    m_window = std::make_unique<Tunebridge>();
    m_window->show();
    choose(*m_window, LOCAL, m_local->path());
    choose(*m_window, REMOTE, m_device->path());
    // Checks the starting state itself. A failure here makes Qt Test skip the test function, so a
    // broken setup is not mistaken for a broken removal.
    QCOMPARE(filesShown(tableOf(*m_window, LOCAL)), (QStringList{"a.mp3", "b.mp3"}));
    QCOMPARE(markedFiles(*m_window, REMOTE), QStringList{"c.mp3"});
}

void TestUiRemoval::cleanup()
{
    // The window goes first, while the folders it has open still exist.
    m_window.reset();
    m_local.reset();
    m_device.reset();
    // A leftover a.mp3 in the trash would take the name the next test expects there, and the plain
    // file put in place of the info folder would make later moves to the trash fail.
    QDir(m_home.filePath(QStringLiteral("data/Trash"))).removeRecursively();
    QDir::setCurrent(m_previousDir);
}

void TestUiRemoval::localSongsGoToTheTrashWithTheirLyrics()
{
    QTableWidget *table = tableOf(*m_window, LOCAL);
    selectFiles(table, {QStringLiteral("a.mp3")});
    m_window->activateWindow(); // the folder choosers had it
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    table->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), table);
    // Arranged before the key press because the box is modal: the checks after keyClick read the
    // question and the disk without waiting, so the box must be answered while keyClick is still
    // running.
    auto question = answerMessageBox(QMessageBox::Yes, questionWords);
    QTest::keyClick(table, Qt::Key_Delete);

    QVERIFY2(question->startsWith(QStringLiteral("要把选中的 1 首歌曲（")), qPrintable(*question));
    QVERIFY2(question->contains(QStringLiteral("回收站")) && question->endsWith(QStringLiteral("|移到回收站")),
             qPrintable(*question));
    // A trashed file is two entries: the file itself under files/ and a record of the same name
    // plus .trashinfo under info/. The lyrics must have followed the song.
    const QDir trash(m_home.filePath(QStringLiteral("data/Trash")));
    QVERIFY(trash.exists(QStringLiteral("files/a.mp3")));
    QVERIFY(trash.exists(QStringLiteral("files/a.lrc")));
    QVERIFY(trash.exists(QStringLiteral("info/a.mp3.trashinfo")));
    QVERIFY(!QFile::exists(m_local->filePath(QStringLiteral("a.mp3"))));
    QVERIFY(!QFile::exists(m_local->filePath(QStringLiteral("a.lrc"))));
    QVERIFY(QFile::exists(m_local->filePath(QStringLiteral("b.mp3"))));

    // The table and the catalogue on disk are checked separately, as a row could vanish from one
    // and stay in the other.
    QCOMPARE(filesShown(table), QStringList{"b.mp3"});
    QCOMPARE(catalogueNames(m_local->path()), QStringList{"b.mp3"});
    // The device's a.mp3 is now missing locally; the device's files are untouched.
    QCOMPARE(markedFiles(*m_window, REMOTE), (QStringList{"a.mp3", "c.mp3"}));
    QVERIFY(QFile::exists(m_device->filePath(QStringLiteral("a.mp3"))));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("已将 1 首歌曲移到回收站。"));
    // Only b.mp3 is left here and the device lacks it: 1 song, 1 missing. The device still has
    // a.mp3 and c.mp3, and now neither is on the computer: 2 songs, 2 missing.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->text(),
             QStringLiteral("本地：1 首歌曲，1 首设备上没有"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("folderInfoRemote"))->text(),
             QStringLiteral("设备：2 首歌曲，2 首本地没有"));
}

void TestUiRemoval::deviceSongsAreDeletedForGood()
{
    QTableWidget *table = tableOf(*m_window, REMOTE);
    selectFiles(table, {QStringLiteral("a.mp3"), QStringLiteral("c.mp3")});
    auto question = answerMessageBox(QMessageBox::Yes, questionWords);
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();

    QVERIFY2(question->startsWith(QStringLiteral("要从设备上永久删除选中的 2 首歌曲（")), qPrintable(*question));
    QVERIFY2(question->contains(QStringLiteral("无法恢复")) && question->endsWith(QStringLiteral("|永久删除")),
             qPrintable(*question));
    // Hidden files are listed as well, so this also shows that a.lrc went with its song and that
    // no temporary file stayed behind. The catalogue remains, with no rows.
    QCOMPARE(QDir(m_device->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"musicInfo.db"});
    // Either the trash was never created or it holds nothing; both mean the device's songs did not
    // pass through it.
    QVERIFY(!QDir(m_home.filePath(QStringLiteral("data/Trash/files"))).exists()
            || QDir(m_home.filePath(QStringLiteral("data/Trash/files"))).isEmpty());
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(catalogueNames(m_device->path()), QStringList());
    // Before the removal only b.mp3 was marked; with the device's a.mp3 gone, the computer's a.mp3
    // is missing there too.
    QCOMPARE(markedFiles(*m_window, LOCAL), (QStringList{"a.mp3", "b.mp3"}));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("已永久删除 2 首歌曲。"));
}

void TestUiRemoval::cancelLeavesEverything()
{
    QTableWidget *table = tableOf(*m_window, REMOTE);
    selectFiles(table, {QStringLiteral("c.mp3")});
    // The question's words are not needed here, so the returned string is dropped; the box still
    // has to be answered or trigger() would wait on it.
    answerMessageBox(QMessageBox::Cancel, questionWords);
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();
    QVERIFY(QFile::exists(m_device->filePath(QStringLiteral("c.mp3"))));
    QCOMPARE(filesShown(table), (QStringList{"a.mp3", "c.mp3"}));
    QCOMPARE(catalogueNames(m_device->path()), (QStringList{"a.mp3", "c.mp3"}));
}

// A file turned into a folder since the scan stays, with its reason; a file
// already gone leaves the list; the others go.
void TestUiRemoval::songsThatCannotGoAreReported()
{
    QVERIFY(!m_device->createMp3(QStringLiteral("d.mp3"), Song().title("D").artist("W")).isEmpty());
    // d.mp3 was added after init() scanned the device, so it needs a rescan to get a row.
    m_window->findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QTableWidget *table = tableOf(*m_window, REMOTE);
    QCOMPARE(filesShown(table), (QStringList{"a.mp3", "c.mp3", "d.mp3"}));
    // From here the disk changes behind the table's back: c.mp3 becomes a folder and d.mp3
    // disappears, while both keep their rows and can still be selected.
    QVERIFY(QFile::remove(m_device->filePath(QStringLiteral("c.mp3"))));
    QVERIFY(QDir(m_device->path()).mkdir(QStringLiteral("c.mp3")));
    QVERIFY(QFile::remove(m_device->filePath(QStringLiteral("d.mp3"))));

    selectFiles(table, {QStringLiteral("a.mp3"), QStringLiteral("c.mp3"), QStringLiteral("d.mp3")});
    // Shared pointers, captured by value, keep the strings alive for callbacks that run later,
    // from inside trigger().
    auto question = std::make_shared<QString>();
    auto report = std::make_shared<QString>();
    whenModal<QMessageBox>([question, report](QMessageBox *box) {
        *question = box->text();
        // The report comes once the question is answered.
        whenModal<QMessageBox>([report](QMessageBox *next) {
            *report = next->text() + QLatin1Char('|') + next->informativeText();
            next->button(QMessageBox::Ok)->click();
        });
        // Clicked last: the handler for the report must be waiting before the answer sets the
        // removal going.
        box->button(QMessageBox::Yes)->click();
    });
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();

    // Of the three selected songs, a.mp3 is the one to delete and c.mp3 the one that cannot be;
    // d.mp3, already gone, is in neither count.
    QVERIFY2(question->contains(QStringLiteral("1 首歌曲")) && question->contains(QStringLiteral("另有 1 首无法删除")),
             qPrintable(*question));
    QCOMPARE(*report, QStringLiteral("已永久删除 1 首歌曲，1 首未删除。|c.mp3：不是普通文件"));
    QVERIFY(QFileInfo(m_device->filePath(QStringLiteral("c.mp3"))).isDir());
    QVERIFY(!QFile::exists(m_device->filePath(QStringLiteral("a.mp3"))));
    // Both a.mp3 and d.mp3 lose their rows, though only a.mp3 is counted as deleted; c.mp3 keeps
    // its row and its catalogue entry.
    QCOMPARE(filesShown(table), QStringList{"c.mp3"});
    QCOMPARE(catalogueNames(m_device->path()), QStringList{"c.mp3"});
}

// The Menu key opens the rows' menu at the current row: it offers the copy,
// the removal, the missing songs and the file manager at the song's folder.
void TestUiRemoval::contextMenuByTheMenuKey()
{
    QVERIFY(!m_local->createMp3(QStringLiteral("Artist/Album/n.mp3"), Song().title("N").artist("V")).isEmpty());
    // Set before the refresh, as the song added above lies two folders down and the rescan has to
    // go into them.
    m_window->setIncludeSubfolders(true);
    m_window->findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QTableWidget *table = tableOf(*m_window, LOCAL);
    QCOMPARE(filesShown(table), (QStringList{"Artist/Album/n.mp3", "a.mp3", "b.mp3"}));
    // The row is looked up by name, so the test does not depend on where sorting puts the nested
    // song.
    int nested = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(RowData::FileName).toString().startsWith(QLatin1String("Artist")))
            nested = row;
    }
    table->setCurrentCell(nested, 1);
    table->setFocus();
    // What the Menu key sends to the focused table (QTest's key events do
    // not go through the platform, which makes that event of the key).
    const auto menuKey = [table] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), table->viewport()->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(table->viewport(), &event);
    };

    UrlCatcher catcher;
    // Replaces the desktop's handling of file URLs for the whole process until it is unset below.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    menuKey();
    // sendEvent returns while the menu is open, so the test polls for the popup instead of
    // arranging an answer as it does for modal boxes.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            names << action->objectName() + QLatin1Char('=') + action->text();
    }
    QCOMPARE(names, (QStringList{"rowMenuCopy=复制到设备", "rowMenuDelete=删除选中的歌曲",
                                 "rowMenuSelectMissing=选中设备上没有的歌曲", "rowMenuOpenFolder=打开所在的文件夹"}));
    menu->findChild<QAction *>(QStringLiteral("rowMenuOpenFolder"))->trigger();
    // Triggering an action from code does not close its menu. Left open, it would be taken for the
    // second menu further down.
    menu->close();
    // The catcher lives on this function's stack, so the handler must be unset before it is
    // destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The nested song's own folder is opened, not the song and not the top of the chosen folder.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_local->filePath(QStringLiteral("Artist/Album")))});

    // Select what the device lacks, from the menu.
    menuKey();
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    menu->findChild<QAction *>(QStringLiteral("rowMenuSelectMissing"))->trigger();
    menu->close();
    QStringList selected;
    for (const QModelIndex &index : table->selectionModel()->selectedRows(0))
        selected << table->item(index.row(), 0)->data(RowData::FileName).toString();
    // selectedRows gives no useful order, so the names are sorted before comparing. a.mp3 is
    // absent because the device has it.
    selected.sort();
    QCOMPARE(selected, (QStringList{"Artist/Album/n.mp3", "b.mp3"}));
}

// The trash's info folder is a file (as root, a folder without write
// permission would not stop the test): the trash refuses, the window asks
// once whether to delete for good and does what the answer says.
void TestUiRemoval::aTrashThatRefusesOffersDeletionForGood_data()
{
    QTest::addColumn<bool>("deleteForGood");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");

    // Both rows report 0 songs moved to the trash; they differ in whether the one refused song is
    // then deleted or stays listed.
    QTest::newRow("deleted for good") << true << QStringList{"b.mp3"}
                                      << QStringLiteral("已将 0 首歌曲移到回收站，1 首已永久删除。");
    QTest::newRow("kept") << false << QStringList{"a.mp3", "b.mp3"}
                          << QStringLiteral("已将 0 首歌曲移到回收站，1 首未删除。");
}

void TestUiRemoval::aTrashThatRefusesOffersDeletionForGood()
{
    QFETCH(bool, deleteForGood);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);

    const QString trash = m_home.filePath(QStringLiteral("data/Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    // With a plain file named "info", no record can be created beneath it, and the system answers
    // ENOTDIR whoever runs the test.
    QFile info(trash + QStringLiteral("/info"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.close();

    QTableWidget *table = tableOf(*m_window, LOCAL);
    selectFiles(table, {QStringLiteral("a.mp3")});
    auto offer = std::make_shared<QString>();
    auto report = std::make_shared<QString>();
    // Up to three boxes follow one another, each handler arranged inside the one before: the
    // question (Yes), the offer to delete for good (Yes or Cancel) and, after Cancel, a last box
    // listing what is left.
    whenModal<QMessageBox>([=](QMessageBox *question) {
        whenModal<QMessageBox>([=](QMessageBox *second) {
            *offer = second->text() + QLatin1Char('|') + second->informativeText();
            if (!deleteForGood) // the songs left are then listed once more
                whenModal<QMessageBox>([report](QMessageBox *last) {
                    *report = last->text();
                    last->button(QMessageBox::Ok)->click();
                });
            second->button(deleteForGood ? QMessageBox::Yes : QMessageBox::Cancel)->click();
        });
        question->button(QMessageBox::Yes)->click();
    });
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteLocal"))->trigger();

    // The system's own words for ENOTDIR are fetched at run time, so the comparison holds whatever
    // language strerror answers in.
    QCOMPARE(*offer, QStringLiteral("回收站无法接受 1 首歌曲，它们还在原处。\n\n要把它们永久删除吗？删除后无法恢复。|"
                                    "a.mp3：回收站没有接受它（回收站的 info 文件夹无法写入：")
                         + QString::fromLocal8Bit(strerror(ENOTDIR)) + QStringLiteral("），文件保持原样"));
    // The lyrics share the song's fate in both cases: deleted with it or kept with it.
    QCOMPARE(QFile::exists(m_local->filePath(QStringLiteral("a.mp3"))), !deleteForGood);
    QCOMPARE(QFile::exists(m_local->filePath(QStringLiteral("a.lrc"))), !deleteForGood);
    // The refused song must not have been left half moved, with a file in the trash and no record
    // of it.
    QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
    QCOMPARE(filesShown(table), shown);
    QCOMPARE(catalogueNames(m_local->path()), shown);
    QCOMPARE(m_window->statusBar()->currentMessage(), status);
    // When the song is deleted for good no third box comes, so the string stays empty; when it is
    // kept, the box says the same as the status bar.
    QCOMPARE(*report, deleteForGood ? QString() : status);
}

// A device emptied of an album loses the album's folder; the artist's
// folder stays while it holds another album.
void TestUiRemoval::deviceLosesTheAlbumFolderItEmptied()
{
    QVERIFY(!m_device->createMp3(QStringLiteral("Artist/Album/x.mp3"), Song().title("X").artist("A")).isEmpty());
    m_device->createFile(QStringLiteral("Artist/Album/x.lrc"), "[00:00.00]x\n");
    QVERIFY(!m_device->createMp3(QStringLiteral("Artist/Other/y.mp3"), Song().title("Y").artist("A")).isEmpty());
    m_window->setIncludeSubfolders(true);
    m_window->findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QTableWidget *table = tableOf(*m_window, REMOTE);
    QCOMPARE(filesShown(table), (QStringList{"Artist/Album/x.mp3", "Artist/Other/y.mp3", "a.mp3", "c.mp3"}));

    selectFiles(table, {QStringLiteral("Artist/Album/x.mp3")});
    answerMessageBox(QMessageBox::Yes, questionWords);
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();

    QTRY_COMPARE(filesShown(table), (QStringList{"Artist/Other/y.mp3", "a.mp3", "c.mp3"}));
    // The folder also held x.lrc, so its absence shows that the lyrics were removed as well.
    QVERIFY(!QFileInfo::exists(m_device->filePath(QStringLiteral("Artist/Album"))));
    QVERIFY(QFileInfo(m_device->filePath(QStringLiteral("Artist/Other/y.mp3"))).isFile());
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("已永久删除 1 首歌曲。"));
}

// Many songs on a slow device: the progress window comes up naming the song
// going and how far the removal got; its Cancel stops between two songs, the
// rest stay on the device, in its catalogue and table, and the status line
// counts both.
void TestUiRemoval::aLongRemovalShowsProgressAndStopsOnCancel()
{
    QStringList many;
    for (int i = 1; i <= 40; ++i) {
        // Padded to two digits so that sorting by name gives the numeric order, s01 to s40, which
        // the checks on what was left rely on.
        many << QStringLiteral("s%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(!m_device->createMp3(many.last(), Song().title(many.last()).artist("Many")).isEmpty());
    }
    m_window->findChild<QPushButton *>(QStringLiteral("refreshRemote"))->click();
    QTableWidget *table = tableOf(*m_window, REMOTE);
    // The 40 new songs plus a.mp3 and c.mp3 from init().
    QCOMPARE(filesShown(table).size(), 42);
    selectFiles(table, many);

    answerMessageBox(QMessageBox::Yes, questionWords);
    auto label = std::make_shared<QString>();
    whenTopLevel<QProgressDialog>(
        [](QProgressDialog *dialog) {
            // Waits until the label names a song; every selected name starts with "s", so an
            // earlier label without a name does not match.
            return dialog->isVisible() && dialog->labelText().startsWith(QStringLiteral("正在删除 s"));
        },
        [label](QProgressDialog *dialog) {
            *label = dialog->labelText();
            dialog->cancel();
        });
    // Slowed just around the removal, to give the progress window time to appear and Cancel time
    // to be heard. It is set back to 0 right after, so cleanup() is not slowed.
    slowDownRemovals(30);
    m_window->findChild<QAction *>(QStringLiteral("actionDeleteRemote"))->trigger();
    slowDownRemovals(0);

    // "正在删除 s03.mp3（3 / 40）": the song named was going when Cancel came.
    static const QRegularExpression line(QStringLiteral("^正在删除 (s\\d\\d\\.mp3)（(\\d+) / 40）"));
    const QRegularExpressionMatch named = line.match(*label);
    QVERIFY2(named.hasMatch(), qPrintable(*label));
    // Cancel does not interrupt the song in hand: the one named in the label is removed
    // completely.
    QVERIFY(!QFile::exists(m_device->filePath(named.captured(1))));
    QStringList left;
    for (const QString &song : std::as_const(many)) {
        if (QFile::exists(m_device->filePath(song)))
            left << song;
    }
    const qsizetype removed = many.size() - left.size();
    // If the label read "3 / 40", at least 3 songs must be gone. More is allowed, as the removal
    // may get further before it notices Cancel, but not all 40.
    QVERIFY2(removed >= named.captured(2).toInt() && !left.isEmpty(), qPrintable(QString::number(removed)));
    // With 3 removed, mid(3) is s04 to s40, and exactly those must remain; a gap or a different
    // order would make the lists differ.
    QCOMPARE(many.mid(removed), left); // in the selection's order, none skipped

    // The two songs that were not selected are still there, so they join the remaining ones in
    // both the table and the catalogue.
    QStringList shown = left + QStringList{"a.mp3", "c.mp3"};
    shown.sort();
    QCOMPARE(filesShown(table), shown);
    QCOMPARE(catalogueNames(m_device->path()), shown);
    // The two counts add up to the 40 selected songs, for example 3 deleted and 37 not.
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("已永久删除 %1 首歌曲，%2 首未删除。删除已取消，其余歌曲未动。").arg(removed).arg(left.size()));
}

QTEST_MAIN(TestUiRemoval)
#include "tst_ui_removal.moc"
