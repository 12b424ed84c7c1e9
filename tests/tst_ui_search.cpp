// The search boxes of the main window: what they filter, while typing and
// on Return, and how they and the tables agree after rescans, a new sort
// setting and a new folder.

#include "dialogs/settings.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

// Drives the main window through its two search boxes and reads the result back from the table
// cells. Each test fills temporary folders with tagged songs, opens them on the local or the
// device side, then types, presses Return, rescans or saves settings. Two paths are told apart:
// Return acts at once and its result is compared directly, while typed letters filter after a
// short pause and are polled for. The captured log shows whether an action scanned the folder,
// which typing must not do and Return on an empty box must.
class TestSearch : public WindowSuite
{
    Q_OBJECT

private slots:
    void searchFiltersAndEmptyTextRescans();
    void searchFiltersWhileTyping();
    void searchBoxAndTableAgreeAfterEveryRescan();
    void searchResultsFollowTheSortSetting();
    void newFolderClearsItsSideSearch();
    // The rows filled here run the slot below once each, every time with a new folder and window.
    void pinyinFindsChineseSongs_data();
    void pinyinFindsChineseSongs();
};

void TestSearch::searchFiltersAndEmptyTextRescans()
{
    // The folder is declared before the window, so it is destroyed after it and exists for as long
    // as the window does.
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("ABC").artist("x").year(2001));
    // Matches "abc" only through its artist, in the middle of the word and in mixed case. Together
    // with the first song it shows that title and artist are both searched and that case does not
    // count.
    music.createMp3(QStringLiteral("2.mp3"), Song().title("other").artist("xAbCy"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("zzz").artist("q"));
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

    // Started only now, so that the scan made when the folder was chosen is not in the log and the
    // first captured line belongs to the Return below.
    LogCapture capture;
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 3);
    // value(0) gives an empty string when nothing was logged, so a scan that did not happen fails
    // the comparison instead of reading past the end of the list.
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));

    // A refresh after a search keeps the box's text filtering the new rows.
    search->setText(QStringLiteral("zzz"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 1);
    // The file is written behind the window's back, so only a scan can bring it in. It matches
    // "zzz" as well, which makes two rows: a refresh that dropped the filter would show four.
    music.createMp3(QStringLiteral("4.mp3"), Song().title("zzz two").artist("q"));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table, 0), (QStringList{"zzz", "zzz two"}));
    QCOMPARE(search->text(), QStringLiteral("zzz"));
}

void TestSearch::searchFiltersWhileTyping()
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

    // Opened after the folder's own scan and read only near the end, so it covers every edit in
    // between: letters, Backspace, Esc and the clear button.
    LogCapture capture;
    // Every title has an "e": all rows stay; one more letter leaves one.
    QTest::keyClicks(search, QStringLiteral("e"));
    QTest::qWait(400); // past the typing pause: nothing to wait for when no row goes
    QCOMPARE(table->rowCount(), 4);
    QTest::keyClicks(search, QStringLiteral("e"));
    // The box now holds "ee", which only "Green" contains. The filter follows typing with a delay,
    // so the table is polled until it agrees.
    QTRY_COMPARE(column(table, 0), QStringList{"Green"});
    QTest::keyClick(search, Qt::Key_Backspace);
    QTRY_COMPARE(table->rowCount(), 4);
    // Empties the box, and the next letters follow without waiting for the table: the earlier edit
    // must not overrule the later text.
    QTest::keyClick(search, Qt::Key_Backspace);

    QTest::keyClicks(search, QStringLiteral("bl"));
    QTRY_COMPARE(column(table, 0), (QStringList{"Blue one", "Blue two"}));
    // The box now reads "blue t", which "Blue two" contains and "Blue one" does not. That is six
    // characters, hence the six Backspaces below.
    QTest::keyClicks(search, QStringLiteral("ue t"));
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
    // Compared without polling, unlike the checks after Backspace and the clear button: Esc may
    // not wait for the typing pause.
    QCOMPARE(table->rowCount(), 4);

    // The box's clear button.
    QTest::keyClicks(search, QStringLiteral("red"));
    QTRY_COMPARE(column(table, 0), QStringList{"Red"});
    // The clear button is a child that QLineEdit creates itself, found here by its type. The size
    // is checked before the first one is clicked, since constFirst needs a list that is not empty.
    const QList<QToolButton *> clearButtons = search->findChildren<QToolButton *>();
    QCOMPARE(clearButtons.size(), 1);
    clearButtons.constFirst()->click();
    QCOMPARE(search->text(), QString());
    QTRY_COMPARE(table->rowCount(), 4);
    QCOMPARE(capture.appLines(), QStringList()); // typing never scans

    // Return on an empty box still scans the folder.
    music.createMp3(QStringLiteral("new.mp3"), Song().title("New").artist("X"));
    QTest::keyClick(search, Qt::Key_Return);
    // Four songs from the start plus the new file. The log was empty up to here, so its first line
    // comes from this Return.
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(capture.appLines().value(0), QStringLiteral("[INFO] Scanning started"));
}

void TestSearch::searchBoxAndTableAgreeAfterEveryRescan()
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
    // Set without Return while the device folder is still empty. The text has to take effect
    // through the rescan that follows the copy.
    deviceSearch->setText(QStringLiteral("two"));

    // A copy's rescan of the device side keeps its box filtering.
    localTable->selectAll();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(column(deviceTable, 0), QStringList{"Blue two"});
    QCOMPARE(deviceSearch->text(), QStringLiteral("two"));

    // A settings change rescans both sides: both stay filtered, in the new order.
    Settings::set record;
    record.sortBy = 2;
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    // Only the number of local rows is compared: every artist is X, so sorting by artist does not
    // settle which of the two comes first.
    QCOMPARE(column(localTable, 0).size(), 2);
    QCOMPARE(column(deviceTable, 0), QStringList{"Blue two"});

    // Emptying the box brings every row back.
    deviceSearch->clear();
    QTest::keyClick(deviceSearch, Qt::Key_Return);
    // Both copied songs are there and "Red" is not, so the copy took only the filtered rows. The
    // titles are sorted before the comparison because the equal artists leave the table's order
    // open.
    QCOMPARE(sortedColumn(deviceTable, 0), (QStringList{"Blue one", "Blue two"}));
}

void TestSearch::searchResultsFollowTheSortSetting()
{
    TestDir local;
    // Inserted in file-name order, which is neither title nor artist order.
    local.createMp3(QStringLiteral("1.mp3"), Song().title("Mix c").artist("A").album("3"));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("Mix a").artist("C").album("1"));
    local.createMp3(QStringLiteral("3.mp3"), Song().title("Mix b").artist("B").album("2"));
    // Written before the window is built, so that the settings are in place when it starts.
    m_work->createFile(QStringLiteral("settings.json"), R"({"sortBy": 2, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    search->setText(QStringLiteral("mix"));
    QTest::keyClick(search, Qt::Key_Return);
    // Column 1 holds the artists, the order that sortBy 2 asks for. All three titles contain
    // "mix", so the filter hides no row and only the order is tested.
    QCOMPARE(column(tableOf(window, LOCAL), 1), (QStringList{"A", "B", "C"}));

    Settings::set record;
    record.sortBy = 3;
    record.language = QStringLiteral("Chinese");
    // No key is pressed after this: saving the settings must by itself put the filtered rows in
    // album order, which column 2 shows.
    window.saveSettings(record);
    QCOMPARE(column(tableOf(window, LOCAL), 2), (QStringList{"1", "2", "3"}));
}

void TestSearch::newFolderClearsItsSideSearch()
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
    // The same word is put in both boxes, so that clearing one side and keeping the other can be
    // told apart at the end.
    localSearch->setText(QStringLiteral("alpha"));
    QTest::keyClick(localSearch, Qt::Key_Return);
    deviceSearch->setText(QStringLiteral("alpha"));
    QTest::keyClick(deviceSearch, Qt::Key_Return);

    // Rescanning the same folder keeps the search.
    choose(window, LOCAL, first.path());
    QCOMPARE(localSearch->text(), QStringLiteral("alpha"));

    // Neither "Beta" nor "Gamma" contains "alpha", so an old text still filtering would leave the
    // table empty instead of showing both songs.
    choose(window, LOCAL, second.path());
    QCOMPARE(localSearch->text(), QString());
    QCOMPARE(column(tableOf(window, LOCAL), 0), (QStringList{"Beta", "Gamma"}));
    // The first three characters are the side's name and its full-width colon. The next check
    // makes sure that the label no longer speaks of shown rows once the filter is gone.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->text().left(3), QStringLiteral("本地："));
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("folderInfoLocal"))->text().contains(QStringLiteral("显示")));
    // The other side's search stays.
    QCOMPARE(deviceSearch->text(), QStringLiteral("alpha"));
    QCOMPARE(column(tableOf(window, REMOTE), 0), QStringList{"Alpha two"});
}

void TestSearch::pinyinFindsChineseSongs_data()
{
    QTest::addColumn<QString>("typed"); // letter by letter, as a user types
    QTest::addColumn<QStringList>("titles"); // found, in title order
    // The initials of zhou jie lun, the artist of three songs. The expected titles are in code
    // point order, Latin before Chinese, because the test sorts the column before comparing; a new
    // row must list them the same way.
    QTest::newRow("initials of the artist") << "zjl" << QStringList{"七里香", "晴天", "稻香 Live"};
    QTest::newRow("capitals") << "ZJL" << QStringList{"七里香", "晴天", "稻香 Live"};
    // Found in two ways at once: as the syllable of the artist's first character in three songs,
    // and as plain text, whatever the case, in the Latin title.
    QTest::newRow("first syllable, and a Latin title holding it")
        << "zhou" << QStringList{"Zhou's way", "七里香", "晴天", "稻香 Live"};
    QTest::newRow("spelled with a space") << "jiang nan" << QStringList{"江南"};
    QTest::newRow("initials of the title") << "qt" << QStringList{"晴天"};
    // The letters come from dao and xiang, and the last one from the Latin word "Live", so a Latin
    // word gives its first letter to the initials.
    QTest::newRow("initials across a Latin word") << "dxl" << QStringList{"稻香 Live"};
    QTest::newRow("the artist's surname") << "lin" << QStringList{"江南"};
    QTest::newRow("no song") << "zz" << QStringList{};
    QTest::newRow("not pinyin: as text only") << "'s" << QStringList{"Zhou's way"};
}

void TestSearch::pinyinFindsChineseSongs()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, titles);
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("晴天").artist("周杰伦"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("七里香").artist("周杰伦"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("稻香 Live").artist("周杰伦"));
    music.createMp3(QStringLiteral("4.mp3"), Song().title("江南").artist("林俊杰"));
    music.createMp3(QStringLiteral("5.mp3"), Song().title("Zhou's way").artist("Band"));
    Tunebridge window;
    window.show();
    choose(window, LOCAL, music.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // All five rows are in place before typing starts. Each data row expects fewer than five, so
    // the polling below cannot succeed on the table as it was before the filter.
    QCOMPARE(table->rowCount(), 5);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    search->setFocus();
    QTest::keyClicks(search, typed);
    // Polled, since the filter runs after the typing pause. For the text that finds nothing, this
    // waits until the table is empty.
    QTRY_COMPARE(sortedColumn(table, 0), titles);
}

QTEST_MAIN(TestSearch)
#include "tst_ui_search.moc"
