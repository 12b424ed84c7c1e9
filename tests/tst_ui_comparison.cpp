// The comparison of the two sides in the real main window: marks, the
// select-missing actions, the missing-only filter and the status bar, over
// real folders chosen through the real directory chooser.

#include "copy/copyengine.h"
#include "dialogs/copyresult.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "windowsuite.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QSettings>
#include <QTest>
#include <QToolTip>
#include <memory>

namespace {

// Songs are written "title|artist"; "|" is a file without tags.
void writeSongs(TestDir &dir, const QStringList &songs, const QString &prefix = QStringLiteral("s"))
{
    // The number grows for untagged entries too, so it equals the place in the list: {"A|X", "|",
    // "B|Y"} gives s0, s1 and s2. Tests that name files such as s2.mp3 rely on this.
    int n = 0;
    for (const QString &song : songs) {
        const QString name = QStringLiteral("%1%2.mp3").arg(prefix).arg(n++);
        if (song == QLatin1String("|")) {
            QVERIFY(!dir.createUntaggedMp3(name).isEmpty());
            continue;
        }
        // The first bar splits the entry, and either half may be empty: "Solo|" is a title without
        // an artist.
        const Song tags = Song().title(song.section(QLatin1Char('|'), 0, 0)).artist(song.section(QLatin1Char('|'), 1));
        QVERIFY(!dir.createMp3(name, tags).isEmpty());
    }
}

// The name has to be that of a label in the window, since the found pointer is used without a
// check.
QString label(Tunebridge &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name))->text();
}

// Gives a row back in the form writeSongs takes, so expected lists can be written like the input;
// a row with neither tag becomes "|".
QString song(const QTableWidgetItem *title)
{
    return title->data(RowData::Title).toString() + QLatin1Char('|') + title->data(RowData::Artist).toString();
}

// The songs of the rows that carry a mark, read through the window's query.
QStringList marked(Tunebridge &window, pathType side)
{
    QTableWidget *table = tableOf(window, side);
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The mark's text and the yes-or-no query have to agree for the row. On a mismatch the
        // helper returns one line of explanation in place of the songs, which differs from every
        // expected list and so shows up in the caller's QCOMPARE.
        const QString mark = window.missingMark(side, row);
        if (window.lacksOnOtherSide(side, row) != !mark.isEmpty())
            return {QStringLiteral("<mark text and mark disagree in row %1>").arg(row)};
        if (!mark.isEmpty()) {
            // The wording names the other side: a local row is missing on the device, a device row
            // is missing locally.
            if (mark != (side == LOCAL ? QStringLiteral("设备上没有") : QStringLiteral("本地没有")))
                return {QStringLiteral("<mark text %1>").arg(mark)};
            out << song(table->item(row, 0));
        }
    }
    // Sorted so the table's order plays no part; duplicates stay, so two files of one song give
    // two entries.
    out.sort();
    return out;
}

// Rows selected whole, and a check that no row is selected only in part.
QStringList selectedWhole(Tunebridge &window, pathType side)
{
    QTableWidget *table = tableOf(window, side);
    QItemSelectionModel *selection = table->selectionModel();
    QStringList out;
    int cells = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (selection->isRowSelected(row, QModelIndex())) {
            out << song(table->item(row, 0));
            // Adds up the cells that whole rows account for. With two whole rows in a table of six
            // columns that is 12; a 13th selected cell can then come only from a row selected in
            // part, and the comparison after the loop reports it.
            cells += table->columnCount();
        }
    }
    if (selection->selectedIndexes().size() != cells)
        return {QStringLiteral("<rows selected in part>")};
    out.sort();
    return out;
}

// rowCount() includes hidden rows, so the filter and the search have to leave rows out of the
// table, not hide them, for the expected lists to match. Untagged rows would show up as empty
// strings.
QStringList titlesShown(QTableWidget *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, 0)->data(RowData::Title).toString();
    out.sort();
    return out;
}

} // namespace

// Each test writes its songs into temporary folders, builds a window and chooses the folders in
// it, then compares what the tables, labels and actions say with lists written by hand or with
// figures worked out from the files. Settings a test depends on are written to m_work before the
// window is built. Songs are identified by title and artist, and rows are looked up by content,
// since the tables are free to order them differently from the files.
class TestComparisonWindow : public WindowSuite
{
    Q_OBJECT

private slots:
    void marksCountsAndSelectMissing_data();
    void marksCountsAndSelectMissing();
    void filterShowsOnlyMissingWithTheSearch();
    void selectionCountsRowsSizeAndRoom();
    void selectionSizeIsTheCopysSize_data();
    void selectionSizeIsTheCopysSize();
    void selectMissingThenCopyLeavesNothingMissing();
};

// The expected lists have to be in sorted order, because marked() and selectedWhole() sort what
// they read. The two info texts repeat the outcome as counts, so a new row needs its lists and its
// numbers to agree.
void TestComparisonWindow::marksCountsAndSelectMissing_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("device");
    QTest::addColumn<QString>("deviceFolder"); // "own", "none" or "local"
    QTest::addColumn<QStringList>("markedLocal");
    QTest::addColumn<QStringList>("markedDevice");
    QTest::addColumn<QString>("localInfo");
    QTest::addColumn<QString>("deviceInfo");

    // The device gets the songs in the opposite order, so equal row or file numbers cannot pass
    // for a match.
    QTest::newRow("songs on both sides")
        << QStringList{"A|X", "B|Y"} << QStringList{"B|Y", "A|X"} << "own" << QStringList{} << QStringList{}
        << "本地：2 首歌曲，0 首设备上没有" << "设备：2 首歌曲，0 首本地没有";
    QTest::newRow("songs on one side only")
        << QStringList{"A|X", "B|Y"} << QStringList{"A|X", "C|Z"} << "own" << QStringList{"B|Y"}
        << QStringList{"C|Z"} << "本地：2 首歌曲，1 首设备上没有" << "设备：2 首歌曲，1 首本地没有";
    // Tags are compared exactly: a different capital makes two songs, each missing on the other
    // side.
    QTest::newRow("letter case differs")
        << QStringList{"Song|Band"} << QStringList{"song|Band"} << "own" << QStringList{"Song|Band"}
        << QStringList{"song|Band"} << "本地：1 首歌曲，1 首设备上没有" << "设备：1 首歌曲，1 首本地没有";
    QTest::newRow("trailing space")
        << QStringList{"Song|Band", "Tune|Group"} << QStringList{"Song |Band", "Tune|Group "} << "own"
        << QStringList{"Song|Band", "Tune|Group"} << QStringList{"Song |Band", "Tune|Group "}
        << "本地：2 首歌曲，2 首设备上没有" << "设备：2 首歌曲，2 首本地没有";
    // Title A and artist Y both exist locally, but in different songs. Title and artist have to
    // match as a pair, so all three songs are marked.
    QTest::newRow("cross pairs")
        << QStringList{"A|X", "B|Y"} << QStringList{"A|Y"} << "own" << QStringList{"A|X", "B|Y"}
        << QStringList{"A|Y"} << "本地：2 首歌曲，2 首设备上没有" << "设备：1 首歌曲，1 首本地没有";
    // A row without tags counts as a song but gets no mark, hence 3 songs and 2 missing. A title
    // without an artist is enough to be compared, so "Solo|" is marked.
    QTest::newRow("untagged rows")
        << QStringList{"|", "A|X", "Solo|"} << QStringList{"|"} << "own" << QStringList{"A|X", "Solo|"}
        << QStringList{} << "本地：3 首歌曲，2 首设备上没有" << "设备：1 首歌曲，0 首本地没有";
    // Files are counted, not distinct songs: both copies are marked and the count is 2.
    QTest::newRow("two files of one song")
        << QStringList{"A|X", "A|X"} << QStringList{} << "own" << QStringList{"A|X", "A|X"} << QStringList{}
        << "本地：2 首歌曲，2 首设备上没有" << "设备：0 首歌曲，0 首本地没有";
    // Without a second folder there is no comparison, so the text gives no missing count at all,
    // not a count of 0.
    QTest::newRow("device not chosen")
        << QStringList{"A|X"} << QStringList{} << "none" << QStringList{} << QStringList{}
        << "本地：1 首歌曲" << "设备：未选择文件夹";
    // The device list is unused here, as the local folder is chosen for both sides; the untagged
    // row stays unmarked as well.
    QTest::newRow("same folder on both sides")
        << QStringList{"A|X", "|", "B|Y"} << QStringList{} << "local" << QStringList{} << QStringList{}
        << "本地：3 首歌曲，0 首设备上没有" << "设备：3 首歌曲，0 首本地没有";
}

void TestComparisonWindow::marksCountsAndSelectMissing()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, device);
    QFETCH(QString, deviceFolder);
    QFETCH(QStringList, markedLocal);
    QFETCH(QStringList, markedDevice);
    QFETCH(QString, localInfo);
    QFETCH(QString, deviceInfo);

    TestDir localDir, deviceDir;
    writeSongs(localDir, local);
    writeSongs(deviceDir, device);
    Tunebridge window;
    // With "none" neither branch below applies, so the device side stays without a folder.
    choose(window, LOCAL, localDir.path());
    if (deviceFolder == QLatin1String("own"))
        choose(window, REMOTE, deviceDir.path());
    else if (deviceFolder == QLatin1String("local")) {
        // The answer is arranged before the choice, because the question comes up while choose()
        // is still running.
        answerMessageBox(QMessageBox::Yes); // the same folder twice: go on
        choose(window, REMOTE, localDir.path());
    }

    QCOMPARE(marked(window, LOCAL), markedLocal);
    QCOMPARE(marked(window, REMOTE), markedDevice);
    QCOMPARE(label(window, "folderInfoLocal"), localInfo);
    QCOMPARE(label(window, "folderInfoRemote"), deviceInfo);

    // A mark belongs to its row's song, not to a row number.
    for (pathType side : {LOCAL, REMOTE})
        tableOf(window, side)->sortItems(0, Qt::DescendingOrder);
    // The same lists must come back from the reversed tables; a mark kept by row number would now
    // sit on another song.
    QCOMPARE(marked(window, LOCAL), markedLocal);
    QCOMPARE(marked(window, REMOTE), markedDevice);

    if (deviceFolder == QLatin1String("none")) {
        // Both actions refuse while one side is unset, even the local one, whose table does have
        // rows. The text read back is the box's title and message joined by a bar.
        for (const char *action : {"actionSelectMissingLocal", "actionSelectMissingRemote"}) {
            auto box = answerMessageBox();
            window.findChild<QAction *>(QLatin1String(action))->trigger();
            QCOMPARE(*box, QStringLiteral("错误|请先选择路径！"));
        }
        QVERIFY(!tableOf(window, LOCAL)->selectionModel()->hasSelection());
        return;
    }
    // Whatever was selected before goes.
    for (pathType side : {LOCAL, REMOTE}) {
        // Selects a single cell, not a row. If the action added to the selection instead of
        // replacing it, a first row that is not missing would stay selected in part, and
        // selectedWhole() would report it. An empty table has no cell to select.
        QTableWidget *table = tableOf(window, side);
        if (table->rowCount() > 0)
            table->setCurrentCell(0, 1, QItemSelectionModel::Select);
    }
    // Both actions run before either table is checked, so selecting on the device side must also
    // leave the local selection as it was.
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingRemote"))->trigger();
    QCOMPARE(selectedWhole(window, LOCAL), markedLocal);
    QCOMPARE(selectedWhole(window, REMOTE), markedDevice);
}

void TestComparisonWindow::filterShowsOnlyMissingWithTheSearch()
{
    TestDir localDir, deviceDir;
    // Alpine and Beta are missing on the device, while "Alp" matches Alpha and Alpine. Filter and
    // search therefore keep two songs each and share just Alpine, which shows whether both are
    // applied together.
    writeSongs(localDir, {"Alpha|X", "Beta|Y", "Alpine|Z", "|"});
    writeSongs(deviceDir, {"Alpha|X"});
    Tunebridge window;
    auto *onlyMissing = window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"));
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    QTableWidget *table = tableOf(window, LOCAL);
    QVERIFY(onlyMissing && search);

    // With one side only there is nothing to compare: the box hides nothing.
    choose(window, LOCAL, localDir.path());
    onlyMissing->setChecked(true);
    // All four rows stay, the untagged one included, although the box is ticked.
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：4 首歌曲"));

    // Choosing the device applies it at once; the untagged row is no missing song.
    choose(window, REMOTE, deviceDir.path());
    QCOMPARE(titlesShown(table), (QStringList{"Alpine", "Beta"}));
    // Three separate figures: rows shown, songs in the folder, and songs missing on the device.
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：显示 2 首，共 4 首歌曲，2 首设备上没有"));

    search->setText(QStringLiteral("Alp"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(titlesShown(table), QStringList{"Alpine"});
    // The missing count stays 2 though one row is shown, since it describes the folder and not the
    // filtered view.
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：显示 1 首，共 4 首歌曲，2 首设备上没有"));

    // Unticking the box leaves the search in force: Alpha comes back and Beta stays out.
    onlyMissing->setChecked(false);
    QCOMPARE(titlesShown(table), (QStringList{"Alpha", "Alpine"}));
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：显示 2 首，共 4 首歌曲，2 首设备上没有"));

    // The device's only song is local too.
    window.findChild<QCheckBox *>(QStringLiteral("missingOnlyRemote"))->setChecked(true);
    // An empty table still reports the folder's one song in its text.
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 0);
    QCOMPARE(label(window, "folderInfoRemote"), QStringLiteral("设备：显示 0 首，共 1 首歌曲，0 首本地没有"));
}

void TestComparisonWindow::selectionCountsRowsSizeAndRoom()
{
    TestDir localDir, deviceDir;
    writeSongs(localDir, {"A|X", "B|Y", "C|Z"});
    // Overwrites the tagged file C with plain bytes, so its row has an empty title and is found
    // below by looking for one.
    localDir.createFile(QStringLiteral("s2.mp3"), QByteArray(3 * 1024 * 1024, 'x')); // C: 3 MB, tags gone
    localDir.createFile(QStringLiteral("s2.lrc"), QByteArray(1024, 'l'));            // with its lyric file
    writeSongs(deviceDir, {"D|W"});
    Tunebridge window;
    choose(window, LOCAL, localDir.path());
    QLabel *info = window.findChild<QLabel *>(QStringLiteral("selectionInfo"));
    QVERIFY(info);
    QCOMPARE(info->text(), QString());
    QTableWidget *local = tableOf(window, LOCAL);
    QCOMPARE(local->rowCount(), 3);

    // Two cells of one row and one cell of another: two songs.
    auto rowOf = [local](const QString &title) {
        // Rows are searched by title because the table's order need not follow the file numbers;
        // -1 stands for not found and is checked before use.
        for (int row = 0; row < local->rowCount(); ++row)
            if (local->item(row, 0)->data(RowData::Title).toString() == title)
                return row;
        return -1;
    };
    const int a = rowOf(QStringLiteral("A"));
    const int untagged = rowOf(QString());
    QVERIFY(a >= 0 && untagged >= 0);
    QItemSelectionModel *selection = local->selectionModel();
    // Three cells in two rows are selected, so a count of cells would give 3 where 2 is right.
    selection->select(local->model()->index(a, 1), QItemSelectionModel::Select);
    selection->select(local->model()->index(a, 2), QItemSelectionModel::Select);
    selection->select(local->model()->index(untagged, 4), QItemSelectionModel::Select);

    // Lyrics are required: A (tagged, no lyrics) would be held back, yet
    // its file counts in the selection's size as a removal counts it; the
    // 3 MB file goes with its lyric file.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // 3,145,728 bytes for the big file, 1,024 for its lyric file, and whatever size the small
    // tagged file A came out with.
    const qint64 bytes = 3 * 1024 * 1024 + 1024 + QFileInfo(localDir.filePath(QStringLiteral("s0.mp3"))).size();
    // The traditional format divides by 1024 but writes KB and MB; the label has to use the same
    // locale, one decimal and format.
    const QString size = locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    // No device folder: no room to tell.
    QTRY_COMPARE(info->text(), QStringLiteral("已选 2 首，%1；其中 1 首没有歌词，不会复制").arg(size));
    // Guards the expected text itself: 3,146,752 bytes plus A's file still round to 3.0 as long as
    // A stays below about 50 KB.
    QVERIFY(size.startsWith(QLatin1String("3.0 ")));

    choose(window, REMOTE, deviceDir.path());
    // Free room differs between machines and may change during the run, so the pattern accepts any
    // number and unit there. The size is escaped because its dot would otherwise match any
    // character. The two songs are still selected after the device folder was chosen.
    const QRegularExpression withRoom(QStringLiteral("^已选 2 首，%1；设备剩余 [0-9.,]+ [KMGT]?B；其中 1 首没有歌词，不会复制$")
                                          .arg(QRegularExpression::escape(size)));
    QTRY_VERIFY2(withRoom.match(info->text()).hasMatch(), qPrintable(info->text()));

    // The device table's selection, sized against the local folder's room.
    local->clearSelection();
    tableOf(window, REMOTE)->selectRow(0);
    QTRY_VERIFY2(info->text().contains(QStringLiteral("；本地剩余 ")), qPrintable(info->text()));
    QVERIFY(info->text().startsWith(QStringLiteral("已选 1 首，")));
    tableOf(window, REMOTE)->clearSelection();
    QTRY_COMPARE(info->text(), QString());
}

void TestComparisonWindow::selectionSizeIsTheCopysSize_data()
{
    QTest::addColumn<bool>("ignoreLyric");
    QTest::addRow("lyrics required") << false;
    QTest::addRow("lyrics ignored") << true;
}

// The status bar's held-back count is the copy plan's, song for song (tags
// without lyrics held back while lyrics are required); its size is the
// selection's files with their lyric files, the removal question's figure.
void TestComparisonWindow::selectionSizeIsTheCopysSize()
{
    QFETCH(bool, ignoreLyric);
    // Written before the window is built, so that it starts with this lyric rule; the plan made
    // below gets the same rule through its request.
    m_work->createFile(QStringLiteral("settings.json"),
                       ignoreLyric ? R"({"ignoreLyric": true, "sortBy": 1})" : R"({"ignoreLyric": false, "sortBy": 1})");
    TestDir localDir, deviceDir;
    // These become s0 to s3, and F is added as s4. B has lyrics in a file beside it and F in its
    // tag, so both places where lyrics can be found are covered.
    writeSongs(localDir, {"A|X", "B|Y", "|", "E|V"});
    localDir.createFile(QStringLiteral("s1.lrc"), QByteArray(70000, 'l')); // B: a lyric file
    SongSpec sung = Song().title("F").artist("U").lyrics("la la");
    QVERIFY(!localDir.createMp3(QStringLiteral("s4.mp3"), sung).isEmpty()); // lyrics in its tag
    Tunebridge window;
    choose(window, LOCAL, localDir.path());
    choose(window, REMOTE, deviceDir.path());
    QTableWidget *local = tableOf(window, LOCAL);
    QCOMPARE(local->rowCount(), 5);
    local->selectAll();

    // The plan is made straight from the folders, apart from the window, and gives a second source
    // to hold the window's held-back count against.
    CopyRequest request;
    request.sourceFolder = localDir.path();
    request.targetFolder = deviceDir.path();
    request.ignoreLyric = ignoreLyric;
    for (int n = 0; n < 5; ++n)
        request.names << QStringLiteral("s%1.mp3").arg(n);
    const CopyPlan plan = planCopy(request);
    // A, E and the untagged s2 have no lyrics anywhere the copy looks.
    QCOMPARE(plan.size.heldForLyrics, ignoreLyric ? 0 : 3);
    // Of the five songs, three are held back while lyrics are required, which leaves B and F.
    QCOMPARE(plan.size.songs, ignoreLyric ? 5 : 2);

    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Starts with B's lyric file and adds all five songs, held back or not. The window's figure is
    // thus the same under both lyric rules, unlike the plan's.
    qint64 files = 70000;
    for (const QString &name : std::as_const(request.names))
        files += QFileInfo(localDir.filePath(name)).size();
    const QString size = locale.formattedDataSize(files, 1, QLocale::DataSizeTraditionalFormat);
    // The end anchor is added later, after the optional part about lyrics. With lyrics ignored, a
    // held-back note in the label would therefore fail the match.
    QString expected = QStringLiteral("^已选 5 首，%1；设备剩余 [0-9.,]+ [KMGT]?B").arg(QRegularExpression::escape(size));
    if (!ignoreLyric)
        expected += QStringLiteral("；其中 3 首没有歌词，不会复制");
    QLabel *info = window.findChild<QLabel *>(QStringLiteral("selectionInfo"));
    QTRY_VERIFY2(QRegularExpression(expected + QLatin1Char('$')).match(info->text()).hasMatch(), qPrintable(info->text()));
    // The lyric file's 70,000 bytes are in the figure only while lyrics are required.
    const qint64 lyricShare = ignoreLyric ? 0 : 70000;
    // Sums the audio the plan really takes: all five files when lyrics are ignored, otherwise s1
    // and s4.
    qint64 audio = 0;
    for (const QString &name : std::as_const(request.names)) {
        if (ignoreLyric || name == QLatin1String("s1.mp3") || name == QLatin1String("s4.mp3"))
            audio += QFileInfo(localDir.filePath(name)).size();
    }
    QCOMPARE(plan.size.bytes, audio + lyricShare);
}

void TestComparisonWindow::selectMissingThenCopyLeavesNothingMissing()
{
    // None of these songs has lyrics, so B and C would be held back if lyrics were required. The
    // language is set because the texts compared below are Chinese.
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    TestDir localDir, deviceDir;
    writeSongs(localDir, {"A|X", "B|Y", "C|Z", "|"});
    // The prefix gives the device d0.mp3 and d1.mp3. Under the usual prefix D would be s1.mp3, the
    // very name B has locally, and the copy would run into it.
    writeSongs(deviceDir, {"A|X", "D|W"}, QStringLiteral("d"));
    Tunebridge window;
    window.resize(1200, 720);
    window.show();
    // The tooltip's position and the mouse click further down need a window that is laid out and
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, localDir.path());
    choose(window, REMOTE, deviceDir.path());
    QTableWidget *local = tableOf(window, LOCAL);
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：4 首歌曲，2 首设备上没有"));

    // The mark says what it means when the pointer rests on it.
    int b = -1;
    for (int row = 0; row < local->rowCount(); ++row)
        if (local->item(row, 0)->data(RowData::Title).toString() == QLatin1String("B"))
            b = row;
    QVERIFY(b >= 0);
    // The item's rectangle is in the viewport's coordinates, which is why the event goes to the
    // viewport and its global position is mapped from there. Sending the event directly saves
    // waiting for the pointer to rest.
    const QPoint at = local->visualItemRect(local->item(b, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, local->viewport()->mapToGlobal(at));
    QApplication::sendEvent(local->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("设备上没有"));
    QToolTip::hideText();

    window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setChecked(true);
    QCOMPARE(titlesShown(local), (QStringList{"B", "C"}));
    // The action works together with the filter: the shown rows B and C are both selected whole.
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    QCOMPARE(selectedWhole(window, LOCAL), (QStringList{"B|Y", "C|Z"}));
    auto report = std::make_shared<QString>();
    // Set up before the click, since a report would come up while the click is still being
    // handled. It closes the report and keeps its text; if none appears, the string stays empty.
    whenModal<CopyResult>([report](CopyResult *dialog) {
        *report = dialog->text();
        dialog->reject();
    });
    // The lines after the click read the disk and the tables without waiting, so the click must
    // not return before the copy and the device's rescan are done.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("copyToRemote")), Qt::LeftButton);
    QCOMPARE(*report, QString()); // every song copied: no report

    // s1 and s2 are B and C, the second and third entries of the local list.
    QVERIFY(QFile::exists(deviceDir.filePath(QStringLiteral("s1.mp3"))));
    QVERIFY(QFile::exists(deviceDir.filePath(QStringLiteral("s2.mp3"))));
    // A appears once, so the song already on the device was not copied a second time.
    QCOMPARE(titlesShown(tableOf(window, REMOTE)), (QStringList{"A", "B", "C", "D"}));
    // Right after the device's rescan: the filtered local table is empty
    // and nothing is marked or counted as missing on the device.
    QCOMPARE(local->rowCount(), 0);
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：显示 0 首，共 4 首歌曲，0 首设备上没有"));
    // D is the device's one song without a local counterpart, and the copy towards the device does
    // not change that.
    QCOMPARE(label(window, "folderInfoRemote"), QStringLiteral("设备：4 首歌曲，1 首本地没有"));
    window.findChild<QCheckBox *>(QStringLiteral("missingOnlyLocal"))->setChecked(false);
    QCOMPARE(local->rowCount(), 4);
    // With all four rows back, the untagged one was not copied, yet it still carries no mark.
    QCOMPARE(marked(window, LOCAL), QStringList());
    QCOMPARE(marked(window, REMOTE), QStringList{"D|W"});
    QCOMPARE(label(window, "folderInfoLocal"), QStringLiteral("本地：4 首歌曲，0 首设备上没有"));

    // Nothing left to select: the action says so instead of doing nothing.
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    // The copied songs are no longer missing, so no row may be selected here.
    QVERIFY(!local->selectionModel()->hasSelection());
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("设备上已有本地列出的全部歌曲"));
}

QTEST_MAIN(TestComparisonWindow)
#include "tst_ui_comparison.moc"
