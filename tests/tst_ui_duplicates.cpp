// Duplicates in the main window: the list and the log, the files chosen in
// the list selected in the table, and a side without a folder.

#include "dialogs/showdupe.h"
#include "logcapture.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>
#include <memory>

// Each test fills a temporary folder with small songs, opens the main window on it and starts the
// duplicate search, mostly through the menu action. The results window is modal, so its handler is
// registered before the action is triggered; it notes what the window shows, presses a button or
// closes it, and control then returns to the test. Notes leave the handler through shared pointers
// and are compared afterwards, together with the log, the table or the status bar.
class TestDuplicates : public WindowSuite
{
    Q_OBJECT

private slots:
    void duplicatesWindowMatchesTheLog();
    void duplicatesChosenAreSelectedInTheTable();
    void duplicatesWithoutFolder();
    void duplicatesSayWhichCopyHasLyricsAndIsLarger_data();
    void duplicatesSayWhichCopyHasLyricsAndIsLarger();
};

void TestDuplicates::duplicatesWindowMatchesTheLog()
{
    // Only 1.mp3 and 3.mp3 share both title and artist. 2.mp3 matches by title alone and 4.mp3 by
    // artist alone, so neither may be listed.
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("B"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("4.mp3"), Song().title("Alone").artist("A"));
    Tunebridge window;
    choose(window, REMOTE, music.path());

    // Shared, because the handler keeps its own reference and does not depend on this function's
    // locals.
    auto rows = std::make_shared<QStringList>();
    whenModal<ShowDupe>([rows](ShowDupe *dialog) {
        *rows = dialog->fileNames();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    // Starts after the folder is chosen, so the lines logged by that scan stay out of the
    // comparison.
    LogCapture capture;
    window.findChild<QAction *>(QStringLiteral("actionDupeRemote"))->trigger();
    QCOMPARE(*rows, (QStringList{"1.mp3", "3.mp3"}));
    // Built from the rows the window listed: the log must name the same files in the same order,
    // and hold nothing else.
    QStringList expectedLog;
    for (const QString &name : std::as_const(*rows))
        expectedLog << QStringLiteral("[INFO] Found duplicated music named \"%1\" at \"%2\"").arg(name, music.path());
    QCOMPARE(capture.appLines(), expectedLog);
}

// "Keep one of each" then "select in the main window": the other files of
// each group are selected in the table, even those a search had hidden.
void TestDuplicates::duplicatesChosenAreSelectedInTheTable()
{
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Other").artist("B"));
    music.createMp3(QStringLiteral("4.mp3"), Song().title("Other").artist("B"));
    music.createMp3(QStringLiteral("5.mp3"), Song().title("Alone").artist("A"));
    Tunebridge window;
    choose(window, REMOTE, music.path());
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchRemote"));
    // Leaves only 5.mp3 in the table, so none of the four duplicates has a row when the results
    // window opens.
    search->setText(QStringLiteral("Alone"));
    QTest::keyClick(search, Qt::Key_Return);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    QTRY_COMPARE(table->rowCount(), 1);

    whenModal<ShowDupe>([](ShowDupe *dialog) {
        // The order matters: the first button picks 2.mp3 and 4.mp3 in the list, the second
        // carries that choice over to the table.
        dialog->findChild<QPushButton *>(QStringLiteral("keepOneButton"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("selectInTableButton"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("actionDupeRemote"))->trigger();

    // All five rows are back, so the search no longer filters the table.
    QCOMPARE(table->rowCount(), 5);
    QStringList selected;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->selectionModel()->isRowSelected(row, QModelIndex()))
            selected << table->item(row, 0)->data(RowData::FileName).toString();
    }
    // Rows come in the table's sort order; sorting the names keeps the comparison independent of
    // it.
    selected.sort();
    QCOMPARE(selected, (QStringList{"2.mp3", "4.mp3"}));
    QVERIFY(search->text().isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已在设备列表中选中 2 个重复的文件；按 Del 可删除。"));
}

void TestDuplicates::duplicatesWithoutFolder()
{
    Tunebridge window;
    LogCapture capture;
    // Set up before the call, which shows the message box; afterwards it holds the title and the
    // text, joined by a bar.
    auto box = answerMessageBox();
    QCOMPARE(window.getDuplicatedMusic(LOCAL), QStringList());
    QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
    QCOMPARE(capture.appLines(), QStringList{"[WARN] No path selected"});
}


// Each copy's line says where its lyrics are; the one larger than the
// others shows its size in bold, with a tooltip saying so.
void TestDuplicates::duplicatesSayWhichCopyHasLyricsAndIsLarger_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("lyrics"); // 1.mp3, 2.mp3, 3.mp3
    QTest::newRow("Chinese") << "Chinese" << QStringList{"歌词文件", "标签中", "无"};
    QTest::newRow("English") << "English" << QStringList{"Lyric file", "In tags", "None"};
}

void TestDuplicates::duplicatesSayWhichCopyHasLyricsAndIsLarger()
{
    QFETCH(QString, language);
    QFETCH(QStringList, lyrics);
    // Written before the window is built, since the window takes its language from this file as it
    // starts.
    m_work->createFile(QStringLiteral("settings.json"), QStringLiteral(R"({"language": "%1"})").arg(language).toUtf8());
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createFile(QStringLiteral("1.lrc"), "[00:01]la");
    // 4000 letters in the tag make this file larger than the other two, which carry the same title
    // and artist but no lyrics.
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("A").lyrics(QString(4000, QLatin1Char('l'))));
    music.createMp3(QStringLiteral("3.mp3"), Song().title("Same").artist("A"));
    Tunebridge window;
    choose(window, LOCAL, music.path());

    auto lines = std::make_shared<QList<QStringList>>();
    whenModal<ShowDupe>([lines](ShowDupe *dialog) {
        // The three copies form one group. Without a group the pointer is null, the loop is
        // skipped and the comparison below fails instead of the test crashing.
        const QTreeWidgetItem *group = dialog->findChild<QTreeWidget *>(QStringLiteral("groupTree"))->topLevelItem(0);
        for (int f = 0; group && f < group->childCount(); ++f) {
            const QTreeWidgetItem *line = group->child(f);
            *lines << QStringList{line->text(0), line->text(4), line->font(2).bold() ? QStringLiteral("bold") : QString(),
                                  line->toolTip(2).isEmpty() ? QString() : QStringLiteral("tip")};
        }
        dialog->reject();
    });
    window.findChild<QAction *>(QStringLiteral("actionDupeLocal"))->trigger();
    QCOMPARE(*lines, (QList<QStringList>{{"1.mp3", lyrics.at(0), "", ""},
                                         {"2.mp3", lyrics.at(1), "bold", "tip"},
                                         {"3.mp3", lyrics.at(2), "", ""}}));
}

QTEST_MAIN(TestDuplicates)
#include "tst_ui_duplicates.moc"
