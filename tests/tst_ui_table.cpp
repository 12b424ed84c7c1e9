// The song tables of the main window: rows selected whole, cells that cannot
// be edited, untagged, zero-like and huge tags, tooltips of cut text, the
// columns' widths, and the order of a header click.

#include "dialogs/settings.h"
#include "mainwindowdriving.h"
#include "song.h"
#include "window/table/rowdata.h"
#include "windowsuite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QSettings>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <algorithm>

// Drives the program's real main window through its tables. A test writes small songs into folders
// of its own, lets choose() point one side of the window at them, then clicks, types or copies and
// compares what the table shows, what is selected and which files arrived. A slot ending in _data
// fills the rows that the slot of the same name reads with QFETCH, one run per row. Where a test
// needs certain settings, it stores them before it builds the window. Columns are addressed by
// number: 0 title, 1 artist, 2 album, 3 genre, 4 year, 5 track, and from 6 on the file columns.
class TestTable : public WindowSuite
{
    Q_OBJECT

private slots:
    void anyCellOfARowSelectsIt_data();
    void anyCellOfARowSelectsIt();
    void cellsCannotBeEdited();
    void untaggedRowShowsItsFileAndCopiesOnlyItself();
    void zeroLikeTextsShow_data();
    void zeroLikeTextsShow();
    void hugeTagIsCappedInCellAndTooltip();
    void cutTextShowsWholeInTheTooltip();
    void columnsShareTheWidthByWhatTheyHold();
    void columnsResizedByTheUserAreRemembered();
    void headerClickSortStaysUntilTheUserSortsOtherwise();
    void headerSortFollowsTheLanguage_data();
    void headerSortFollowsTheLanguage();
    void artistOrderKeepsAnAlbumsTracksInOrder_data();
    void artistOrderKeepsAnAlbumsTracksInOrder();
    void headerSortIsRememberedAcrossStarts();
    void columnMenuShowsAndHidesColumnsRemembered_data();
    void columnMenuShowsAndHidesColumnsRemembered();
    void fileColumnsTellCopiesApart_data();
    void fileColumnsTellCopiesApart();
};

namespace {

// The header's context menu of a side's table, as a right click opens it.
QMenu *columnMenu(QTableWidget *table)
{
    // The signal is emitted by hand, so no real right click is needed. The menu is looked for as
    // soon as emit returns, so the handler has to open it without blocking; one that ran the
    // menu's own event loop would never get as far as the search.
    QHeaderView *header = table->horizontalHeader();
    emit header->customContextMenuRequested(QPoint(5, header->height() / 2));
    // An earlier one, closed, may wait to be deleted.
    for (QMenu *menu : header->findChildren<QMenu *>(QStringLiteral("columnMenu"))) {
        if (menu->isVisible())
            return menu;
    }
    // Null means that no menu is open. Callers check for it before they look up an entry.
    return nullptr;
}

// Finds an entry by its object name, "showColumn3" for column 3, and not by its text, which
// changes with the language. Gives null if the menu has no such entry.
QAction *columnEntry(QMenu *menu, int column)
{
    return menu->findChild<QAction *>(QStringLiteral("showColumn%1").arg(column));
}

// The table's cell texts in `column` by title.
QMap<QString, QString> byTitle(QTableWidget *table, int column)
{
    QMap<QString, QString> cells;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, column);
        cells.insert(table->item(row, 0)->text(), item ? item->text() : QStringLiteral("<none>"));
    }
    return cells;
}

} // namespace

void TestTable::anyCellOfARowSelectsIt_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("title cell") << 0;
    QTest::newRow("artist cell") << 1;
    QTest::newRow("album cell") << 2;
    // The songs of this test are written without a genre, so the click has to work on a cell that
    // has nothing in it.
    QTest::newRow("empty genre cell") << 3;
    QTest::newRow("year cell") << 4;
}

void TestTable::anyCellOfARowSelectsIt()
{
    QFETCH(int, column);
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("A").artist("X").album("Al").year(1999).lyrics("la"));
    local.createMp3(QStringLiteral("b.mp3"), Song().title("B").artist("Y").album("Bl").year(2000).lyrics("la"));
    Tunebridge window;
    window.show();
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // The row is looked up by title, so the test does not depend on the order in which the table
    // happens to be filled.
    const int row = rowWithTitle(table, QStringLiteral("A"));
    QVERIFY(row >= 0);

    // A click on the cell, as the user selects it; the cell may hold no item.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, column)).center());
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"a.mp3"});
    // The whole row shows selected, not the one cell.
    QVERIFY(table->selectionModel()->isRowSelected(row, QModelIndex()));
    // One full row gives exactly as many indexes as there are columns. The selection model is
    // asked, and not the view, because its list also counts columns that are hidden.
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), table->columnCount());

    // The copy must act on the same selection that the checks above saw. The files are looked for
    // right after click(), so the copy has to be finished when it returns.
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("a.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("b.mp3"))));
}

void TestTable::cellsCannotBeEdited()
{
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("a.mp3"), Song().title("Song").artist("Singer").lyrics("la"));
    Tunebridge window;
    if (!activate(window))
        QSKIP("the platform does not activate windows, so keys have no focus to go to");
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QVERIFY(activate(window)); // the chooser took the focus
    QTableWidget *table = tableOf(window, LOCAL);

    // Every way in: the edit key, a double click, typing over the cell, and
    // the view's own edit call.
    auto editorOpen = [table] {
        // The view makes a cell's editor a child of its viewport. A closed editor can live on
        // until its deletion is processed, so only a visible one counts as open.
        for (QLineEdit *edit : table->viewport()->findChildren<QLineEdit *>()) {
            if (edit->isVisible())
                return true;
        }
        return false;
    };
    for (int column : {0, 1}) {
        const QRect cellRect = table->visualRect(table->model()->index(0, column));
        // The focus is set anew for each column, since the end of the previous pass typed into
        // whichever widget had it. F2 acts on the current cell, so that is set as well.
        table->setFocus();
        table->setCurrentCell(0, column);
        QTest::keyClick(table, Qt::Key_F2);
        QVERIFY(!editorOpen());
        QTest::keyClicks(table, QStringLiteral("edited"));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
        QVERIFY(!editorOpen());
        // This call is not held back by the view's edit triggers. What stops it is the item's own
        // flags, so the check fails if the cells are protected by the triggers alone.
        table->editItem(table->item(0, column));
        QVERIFY(!editorOpen());
        // The keys go to whatever has the focus now. Had an editor opened unnoticed, this would
        // write "edited" into it and Return would commit it, which the comparisons of the cell
        // texts below would show.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("edited"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(cell(table, 0, 0), QStringLiteral("Song"));
    QCOMPARE(cell(table, 0, 1), QStringLiteral("Singer"));

    // Making a cell current also selects its row, so the copy works from the artist cell too.
    table->setCurrentCell(0, 1);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("a.mp3"))));
}

void TestTable::untaggedRowShowsItsFileAndCopiesOnlyItself()
{
    TestDir local;
    TestDir device;
    // Two files without tags look the same to anything that compares tags. A copy that picked
    // songs by title and artist would take both; the test wants the chosen one alone.
    local.createUntaggedMp3(QStringLiteral("first untagged.mp3"));
    local.createUntaggedMp3(QStringLiteral("second untagged.mp3"));
    local.createMp3(QStringLiteral("tagged.mp3"), Song().title("Tagged").artist("X"));
    // The language is fixed because the tooltip is checked for Chinese words further down.
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");

    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QCOMPARE(table->rowCount(), 3);
    // The cell shows the file name where the title is missing, so the row can be found by that
    // name.
    const int row = rowWithTitle(table, QStringLiteral("second untagged.mp3"));
    QVERIFY2(row >= 0, qPrintable(column(table, 0).join(QLatin1Char('|'))));
    QVERIFY(rowWithTitle(table, QStringLiteral("first untagged.mp3")) >= 0);
    QTableWidgetItem *item = table->item(row, 0);
    // Italics mark a file name that stands in for a title; the tagged row is checked below to be
    // upright.
    QVERIFY(item->font().italic());
    QVERIFY2(item->toolTip().contains(QStringLiteral("没有标签")), qPrintable(item->toolTip()));
    QVERIFY(!table->item(rowWithTitle(table, QStringLiteral("Tagged")), 0)->font().italic());
    // The catalogue is unchanged: its title stays empty.
    QCOMPARE(item->data(Qt::UserRole).toString(), QString());

    // Starts from an empty selection, so that the list compared next holds just the row selected
    // here.
    table->clearSelection();
    item->setSelected(true);
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"second untagged.mp3"});

    // An untagged row and a tagged one: exactly those two files.
    table->item(rowWithTitle(table, QStringLiteral("Tagged")), 0)->setSelected(true);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QStringList onDevice = QDir(device.path()).entryList(QDir::Files);
    // The database is no song and must not count among the copied files. If it is not there,
    // removeAll() changes nothing.
    onDevice.removeAll(QStringLiteral("musicInfo.db"));
    QCOMPARE(onDevice.size(), 2);
    QVERIFY(onDevice.contains(QStringLiteral("second untagged.mp3")));
    QVERIFY(onDevice.contains(QStringLiteral("tagged.mp3")));
    QVERIFY(!onDevice.contains(QStringLiteral("first untagged.mp3")));
}

void TestTable::zeroLikeTextsShow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::newRow("title 0") << "0" << "Band";
    QTest::newRow("title 00") << "00" << "Band";
    QTest::newRow("title space 0") << " 0" << "Band";
    QTest::newRow("title +0") << "+0" << "Band";
    QTest::newRow("title -0") << "-0" << "Band";
    QTest::newRow("title 0.0") << "0.0" << "Band";
    QTest::newRow("artist 0") << "Song" << "0";
    QTest::newRow("artist 00") << "Song" << "00";
}

// Only a year or track number of 0 means "none"; texts show as they are.
void TestTable::zeroLikeTextsShow()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    TestDir local;
    TestDir device;
    local.createMp3(QStringLiteral("zero.mp3"), Song().title(title).artist(artist).album("0"));
    local.createMp3(QStringLiteral("other.mp3"), Song().title("Other").artist("X"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // The exact text is searched for, so " 0" must keep its leading blank in the cell.
    const int row = rowWithTitle(table, title);
    QVERIFY2(row >= 0, qPrintable(column(table, 0).join(QLatin1Char('|'))));
    QCOMPARE(cell(table, row, 1), artist);
    QCOMPARE(cell(table, row, 2), QStringLiteral("0"));
    QCOMPARE(cell(table, row, 4), QStringLiteral("<none>"));
    QCOMPARE(cell(table, row, 5), QStringLiteral("<none>"));

    table->item(row, 0)->setSelected(true);
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QVERIFY(QFile::exists(device.filePath(QStringLiteral("zero.mp3"))));
    QVERIFY(!QFile::exists(device.filePath(QStringLiteral("other.mp3"))));
}

void TestTable::hugeTagIsCappedInCellAndTooltip()
{
    TestDir local;
    // 200003 characters in all. The "END" at the tail shows later whether the stored value was
    // kept to its last character or cut like the text in the cell.
    const QString huge = QString(200000, QLatin1Char('t')) + QStringLiteral("END");
    local.createMp3(QStringLiteral("huge.mp3"), Song().title(huge).artist("X"));
    local.createMp3(QStringLiteral("short.mp3"), Song().title("Short").artist("X"));
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // The shown text of the huge title is cut and so not known beforehand. With two rows, it is
    // simply the one that is not "Short": if "Short" is in row 0 the huge one is in row 1, else in
    // row 0.
    const int row = rowWithTitle(table, QStringLiteral("Short")) == 0 ? 1 : 0;
    QTableWidgetItem *item = table->item(row, 0);
    QVERIFY(item->text().size() < 1000);
    QVERIFY(item->text().startsWith(QStringLiteral("ttt")));
    // The ellipsis is part of the item's own text, so the cut was made when the cell was filled
    // and not by the view as it paints.
    QVERIFY(item->text().endsWith(QChar(0x2026)));
    QVERIFY(!item->toolTip().isEmpty() && item->toolTip().size() < 5000);
    // The catalogue value is kept whole and still selects the file.
    QCOMPARE(item->data(Qt::UserRole).toString(), huge);
    item->setSelected(true);
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{"huge.mp3"});
    // One line per row.
    QVERIFY(!table->wordWrap());
    // With a fixed mode the rows are not measured by their contents, so a long text cannot make
    // its row higher.
    QCOMPARE(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void TestTable::cutTextShowsWholeInTheTooltip()
{
    TestDir local;
    const QString longTitle = QStringLiteral("A rather long title that cannot fit into a narrow column at all");
    local.createMp3(QStringLiteral("1.mp3"), Song().title(longTitle).artist("X"));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("B").artist("Y"));
    Tunebridge window;
    // The width decides the outcome: the long title must not fit into its column, while "B" must.
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // Sends the event that resting the mouse over the cell would cause, without the wait for it,
    // and reads back the tooltip. An empty string means that none is showing.
    auto tooltipAt = [table](int row, int column) {
        const QPoint pos = table->visualRect(table->model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, pos, table->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(table->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const int longRow = rowWithTitle(table, longTitle);
    QVERIFY(longRow >= 0);
    // The short title is asked first because the application has one shared tooltip: one still
    // showing for the long title would be taken for the answer of this cell. With two rows, 1 -
    // longRow is the other row.
    QCOMPARE(tooltipAt(1 - longRow, 0), QString()); // fits: no tooltip
    QCOMPARE(tooltipAt(longRow, 0), longTitle);
    // Keeps the shared tooltip from staying open into a later test.
    QToolTip::hideText();
}

void TestTable::columnsShareTheWidthByWhatTheyHold()
{
    // No folder is chosen here, so these are the widths of empty tables.
    Tunebridge window;
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (pathType side : {LOCAL, REMOTE}) {
        QHeaderView *header = tableOf(window, side)->horizontalHeader();
        const int title = header->sectionSize(0);
        // Title, artist and album get equal shares. One pixel of difference is allowed because a
        // width does not always divide evenly.
        QVERIFY(qAbs(header->sectionSize(1) - title) <= 1);
        QVERIFY(qAbs(header->sectionSize(2) - title) <= 1);
        QVERIFY2(header->sectionSize(3) < title, qPrintable(QString::number(header->sectionSize(3))));
        QVERIFY(header->sectionSize(4) < header->sectionSize(3));
        QVERIFY(header->sectionSize(5) < header->sectionSize(3));
        // Narrow, yet the caption and four digits fit.
        QVERIFY(header->sectionSize(4) >= header->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    }
}

void TestTable::columnsResizedByTheUserAreRemembered()
{
    QList<int> dragged;
    {
        // The inner block ends this window before the second one is built, as closing and starting
        // the program would. The widths must be stored by then.
        Tunebridge window;
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = tableOf(window, LOCAL)->horizontalHeader();
        // Each column's right edge dragged, as the user does.
        for (int section = 0; section < 6; ++section) {
            const int before = header->sectionSize(section);
            // The last pixel that belongs to the section: one at position 100 that is 80 wide
            // gives 179. A press this close to the border takes hold of the edge and does not
            // count as a click on the caption.
            const int edge = header->sectionViewportPosition(section) + before - 1;
            const int y = header->height() / 2;
            // A move event names no button of its own and lists the left one as held; the release
            // names the left button and lists none as held. The header needs this difference to
            // see one unbroken drag.
            auto send = [header, y](QEvent::Type type, int x, Qt::MouseButtons buttons) {
                const QPoint at(x, y);
                QMouseEvent event(type, at, header->viewport()->mapToGlobal(at),
                                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(header->viewport(), &event);
            };
            send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
            send(QEvent::MouseMove, edge - 10, Qt::LeftButton);
            send(QEvent::MouseMove, edge - 20, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, edge - 20, Qt::NoButton);
            // Asks for a narrower column and not for exactly 20 pixels less, since a minimum width
            // may stop the drag earlier.
            QVERIFY2(header->sectionSize(section) < before,
                     qPrintable(QStringLiteral("column %1: %2 -> %3").arg(section).arg(before).arg(header->sectionSize(section))));
            // An interactive section keeps its width until someone drags it again, whereas a
            // stretched one would be laid out anew with the window.
            QCOMPARE(header->sectionResizeMode(section), QHeaderView::Interactive);
        }
        for (int section = 0; section < 6; ++section)
            dragged << header->sectionSize(section);
        // The user's widths are not fitted again when the window changes size.
        window.resize(1100, 650);
        // Lets waiting resize events run first; otherwise the widths could be compared before the
        // header had a chance to change them.
        QCoreApplication::processEvents();
        for (int section = 0; section < 6; ++section)
            QCOMPARE(header->sectionSize(section), dragged.at(section));
    }
    Tunebridge again;
    again.resize(1200, 700);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QList<int> restored;
    QList<int> otherSide;
    for (int section = 0; section < 6; ++section) {
        restored << tableOf(again, LOCAL)->horizontalHeader()->sectionSize(section);
        otherSide << tableOf(again, REMOTE)->horizontalHeader()->sectionSize(section);
    }
    QCOMPARE(restored, dragged);
    QVERIFY(otherSide != dragged); // the device side still fits its table
}

void TestTable::headerClickSortStaysUntilTheUserSortsOtherwise()
{
    TestDir local;
    TestDir device;
    // By title the files come as 2, 1, 3 and by artist as 3, 2, 1, so the rows show which of the
    // two orders is in force. The third song has neither year nor track and gives the empty cell.
    local.createMp3(QStringLiteral("1.mp3"), Song().title("b").artist("Z").year(2001).track(10));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("a").artist("Y").year(1999).track(2));
    local.createMp3(QStringLiteral("3.mp3"), Song().title("c").artist("X"));
    device.createMp3(QStringLiteral("9.mp3"), Song().title("d").artist("W"));
    m_work->createFile(QStringLiteral("settings.json"), R"({"ignoreLyric": true, "sortBy": 1, "language": "Chinese"})");
    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local.path());
    choose(window, REMOTE, device.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QHeaderView *header = table->horizontalHeader();
    // Clicks the middle of the caption, away from the borders, where a press would start to resize
    // the column.
    auto clickHeader = [](QTableWidget *which, int section) {
        QHeaderView *h = which->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
    };
    // Before any click the setting rules: sortBy 1 is the order by title.
    QCOMPARE(column(table, 0), (QStringList{"a", "b", "c"}));

    clickHeader(table, 1);
    QCOMPARE(column(table, 1), (QStringList{"X", "Y", "Z"}));
    QVERIFY(table->selectedItems().isEmpty()); // a header click selects nothing
    // A second click on the same caption turns the order round.
    clickHeader(table, 1);
    QCOMPARE(column(table, 1), (QStringList{"Z", "Y", "X"}));
    clickHeader(table, 5); // numbers as numbers: 2 before 10; the empty cell last
    QCOMPARE(column(table, 5), (QStringList{"2", "10", "<none>"}));

    // The sorted view still copies by what each row holds.
    table->item(0, 0)->setSelected(true);
    // Row 0 now holds track 2, whose title is "a", so 2.mp3 is expected. The name is worked out
    // from the cell, so the check stays right whichever song is on top.
    QCOMPARE(window.getSelectedMusic(LOCAL), QStringList{cell(table, 0, 0) == QLatin1String("a") ? "2.mp3" : "1.mp3"});

    // A refresh, a search and a copy's rescan keep it.
    clickHeader(table, 1);
    const QStringList byArtist = {"X", "Y", "Z"};
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    QCOMPARE(column(table, 1), byArtist);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    QTest::keyClicks(search, QStringLiteral("b"));
    // The comparison is repeated for a while, as the search may take effect only after the typing.
    // "b" matches one title and none of the artists.
    QTRY_COMPARE(column(table, 0), QStringList{"b"});
    // Escape ends the search and brings the other rows back, which must take their places in the
    // artist order.
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(column(table, 1), byArtist);
    QTableWidget *deviceTable = tableOf(window, REMOTE);
    clickHeader(deviceTable, 1);
    // The device holds one song so far, so these clicks change nothing visible. They set the order
    // into which the copied songs must then fall: Z, Y, X, and the song of W last.
    clickHeader(deviceTable, 1); // Z to A
    table->selectAll();
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();
    QCOMPARE(column(deviceTable, 1), (QStringList{"Z", "Y", "X", "W"}));
    QCOMPARE(column(table, 1), byArtist);
    QCOMPARE(header->sortIndicatorSection(), 1);

    // A new sort setting gives way to its own order on both sides.
    Settings::set record;
    // 2 is the order by artist. It differs from what the device shows now, Z to W, so the change
    // to W, X, Y, Z below proves that the setting took over.
    record.sortBy = 2;
    record.ignoreLyric = true;
    record.language = QStringLiteral("Chinese");
    window.saveSettings(record);
    // -1 is the header's value for no sorted column.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(deviceTable->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(column(deviceTable, 1), (QStringList{"W", "X", "Y", "Z"}));
}

void TestTable::headerSortFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles"); // in the order a header sort gives
    // Pinyin: a, bei, mao, shan, zhong; code points would give 中 北 山 猫 阿.
    QTest::newRow("Chinese by pinyin") << "Chinese"
                                       << QStringList{"阿姨", "北京", "猫咪", "山川", "中国"};
    // Letters before case and accents, numbers inside text as numbers.
    QTest::newRow("English by letters")
        << "English" << QStringList{"apple", "Apple", "Äpple", "banana", "Track 2", "Track 10"};
}

void TestTable::headerSortFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, titles);
    TestDir local;
    // Written in reverse, so that neither the files nor the catalogue hold the order.
    for (qsizetype i = 0; i < titles.size(); ++i)
        local.createMp3(QStringLiteral("%1.mp3").arg(titles.size() - i), Song().title(titles.at(i)).artist("X"));
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": 2, "language": "%1"})").arg(language).toUtf8());
    Tunebridge window;
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    // Sorts downwards first, so that the expected order cannot be left over from the fill, and so
    // that the indicator really changes on the next line; setting it to what it already is would
    // not sort anything.
    table->sortItems(0, Qt::DescendingOrder);
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder); // as a header click does
    QCOMPARE(column(table, 0), titles);
}

void TestTable::artistOrderKeepsAnAlbumsTracksInOrder_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("byHeader"); // a click on the artist caption, else the sort setting
    QTest::addColumn<QStringList>("artists"); // in the order expected
    // Titles run against the tracks, so that an order by title shows.
    QTest::newRow("header click") << "English" << true << QStringList{"Abba", "Queen"};
    // Pinyin a, lin, zhou; by character code 周 林 阿.
    QTest::newRow("header click, Chinese by pinyin") << "Chinese" << true << QStringList{"阿杜", "林俊杰", "周杰伦"};
}

void TestTable::artistOrderKeepsAnAlbumsTracksInOrder()
{
    QFETCH(QString, language);
    QFETCH(bool, byHeader);
    QFETCH(QStringList, artists);
    TestDir local;
    // Each artist: two albums of three tracks; written in reverse of the
    // expected order, titles from Z down, so that neither the files, the
    // catalogue nor the titles hold the order.
    QStringList expected; // "artist/album/track"
    // File names count down from 100: the song expected first is 100.mp3, the next 99.mp3, and so
    // on.
    int file = 100;
    for (const QString &artist : artists) {
        // "Album 2" comes before "Album 10" only if numbers inside text are compared as numbers;
        // character by character it would be the other way round. Tracks 2 and 10 test the same
        // for the number column.
        for (const QString &album : {QStringLiteral("Album 2"), QStringLiteral("Album 10")}) {
            for (unsigned track : {1u, 2u, 10u})
                expected << QStringLiteral("%1/%2/%3").arg(artist, album).arg(track);
        }
    }
    // The titles run down from Z by one letter per song. Three artists make 18 songs, so i reaches
    // 17 and the last title is "I"; more than 26 songs would run out of letters.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QStringList parts = expected.at(i).split(QLatin1Char('/'));
        local.createMp3(QStringLiteral("%1.mp3").arg(file--),
                        Song().title(QString(QChar(u'Z' - char16_t(i)))).artist(parts.at(0)).album(parts.at(1))
                            .track(parts.at(2).toUInt()));
    }
    // For the header click the setting is 1, the order by title, so that the artist order can come
    // from the click alone.
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": %1, "language": "%2"})").arg(byHeader ? 1 : 2).arg(language).toUtf8());
    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    if (byHeader) {
        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 1);
    }
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << QStringLiteral("%1/%2/%3").arg(cell(table, row, 1), cell(table, row, 2), cell(table, row, 5));
    QCOMPARE(shown, expected);

    // A song copied in later lands in its place, as a refill would put it.
    local.createMp3(QStringLiteral("1.mp3"), Song().title("A").artist(artists.at(0)).album("Album 2").track(3));
    window.findChild<QPushButton *>(QStringLiteral("refreshLocal"))->click();
    // Tracks 1 and 2 of the first artist's "Album 2" fill rows 0 and 1, so the new track 3 belongs
    // in row 2 and track 10 moves down to row 3.
    QCOMPARE(cell(table, 2, 0), QStringLiteral("A"));
    QCOMPARE(cell(table, 3, 5), QStringLiteral("10"));
    QCOMPARE(table->rowCount(), int(expected.size()) + 1);
}

void TestTable::headerSortIsRememberedAcrossStarts()
{
    TestDir local;
    local.createMp3(QStringLiteral("1.mp3"), Song().title("b").artist("Y"));
    local.createMp3(QStringLiteral("2.mp3"), Song().title("a").artist("Z"));
    local.createMp3(QStringLiteral("3.mp3"), Song().title("c").artist("X"));
    {
        Tunebridge window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        choose(window, LOCAL, local.path());
        QHeaderView *header = tableOf(window, LOCAL)->horizontalHeader();
        // Worked out once and used for both clicks, so the second is sure to hit the same caption
        // and reverse its order.
        const QPoint artistCaption(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artistCaption);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artistCaption); // Z to A
        QCOMPARE(column(tableOf(window, LOCAL), 1), (QStringList{"Z", "Y", "X"}));
    }
    {
        Tunebridge again;
        // The folder comes from what the first window remembered, so the stored sort has to be
        // applied to a table filled this way too, without choose().
        again.reopenLastFolders();
        QTableWidget *table = tableOf(again, LOCAL);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(column(table, 1), (QStringList{"Z", "Y", "X"}));
        // A new sort setting sets the header's sort aside, also for the next start.
        Settings::set record;
        record.sortBy = 2;
        record.language = QStringLiteral("Chinese");
        again.saveSettings(record);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(column(table, 1), (QStringList{"X", "Y", "Z"}));
    }
    // The window before has ended at its closing brace, so this start sees what it left behind. An
    // old header sort that had stayed in the store would come back here.
    Tunebridge third;
    third.reopenLastFolders();
    QCOMPARE(tableOf(third, LOCAL)->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(column(tableOf(third, LOCAL), 1), (QStringList{"X", "Y", "Z"}));
}


// Columns 6..9: file, format, size, lyrics; hidden until shown from the
// header's menu. Genre (3) shows until hidden. Either way the choice holds
// for the side after a restart, and the other side keeps its own.
void TestTable::columnMenuShowsAndHidesColumnsRemembered_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("shownAtFirst");
    QTest::newRow("file name shown") << 6 << false;
    QTest::newRow("format shown") << 7 << false;
    QTest::newRow("size shown") << 8 << false;
    QTest::newRow("lyrics shown") << 9 << false;
    QTest::newRow("genre hidden") << 3 << true;
}

void TestTable::columnMenuShowsAndHidesColumnsRemembered()
{
    QFETCH(int, column);
    QFETCH(bool, shownAtFirst);
    {
        Tunebridge window;
        window.show();
        QTableWidget *table = tableOf(window, LOCAL);
        // Hidden is the opposite of shown: for the file name (6, false) the column must be hidden,
        // for the genre (3, true) it must not.
        QCOMPARE(table->isColumnHidden(column), !shownAtFirst);
        QMenu *menu = columnMenu(table);
        QVERIFY(menu);
        QVERIFY(!columnEntry(menu, 0)->isEnabled()); // a row always shows its title
        QAction *entry = columnEntry(menu, column);
        QVERIFY(entry);
        QCOMPARE(entry->isChecked(), shownAtFirst);
        QVERIFY(!entry->text().isEmpty());
        // One trigger flips the entry, so afterwards the column is hidden exactly if it was shown
        // at first.
        entry->trigger();
        QCOMPARE(table->isColumnHidden(column), shownAtFirst);
        menu->close();
    }
    Tunebridge again;
    again.show();
    QCOMPARE(tableOf(again, LOCAL)->isColumnHidden(column), shownAtFirst);
    QCOMPARE(tableOf(again, REMOTE)->isColumnHidden(column), !shownAtFirst);
    QMenu *menu = columnMenu(tableOf(again, LOCAL));
    QVERIFY(menu);
    // The entry's tick must follow the remembered state, not just the column itself.
    QCOMPARE(columnEntry(menu, column)->isChecked(), !shownAtFirst);
    menu->close();
}

// Two copies of one song look alike by their tags; the file columns tell
// them apart: name, format, size, and where the lyrics are.
void TestTable::fileColumnsTellCopiesApart_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected"); // by file: lrc.mp3, tagged.mp3, none.flac
    QTest::newRow("file") << 6 << "Chinese" << QStringList{"lrc.mp3", "sub/tagged.mp3", "none.flac"};
    QTest::newRow("format") << 7 << "English" << QStringList{"MP3", "MP3", "FLAC"};
    QTest::newRow("lyrics: side-car, in tags, none") << 9 << "Chinese" << QStringList{"歌词文件", "标签中", "无"};
    QTest::newRow("lyrics, English") << 9 << "English" << QStringList{"Lyric file", "In tags", "None"};
}

void TestTable::fileColumnsTellCopiesApart()
{
    QFETCH(int, column);
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    m_work->createFile(QStringLiteral("settings.json"), QStringLiteral(R"({"language": "%1"})").arg(language).toUtf8());
    TestDir local;
    local.createMp3(QStringLiteral("lrc.mp3"), Song().title("One").artist("X"));
    // The lyric file shares its base name with lrc.mp3, which makes it that song's side-car. The
    // other two songs cover lyrics in the tags and no lyrics at all.
    local.createFile(QStringLiteral("lrc.lrc"), "[00:01]la");
    local.createDir(QStringLiteral("sub"));
    local.createMp3(QStringLiteral("sub/tagged.mp3"), Song().title("Two").artist("X").lyrics("la la"));
    local.createFlac(QStringLiteral("none.flac"), Song().title("Three").artist("X"));
    // Must be stored before the window is built. Without subfolders sub/tagged.mp3 would not be
    // found and the table would have two rows instead of three. The temporary object writes its
    // value out when it is destroyed at the end of this statement.
    QSettings(QStringLiteral("Tunebridge"), QStringLiteral("Tunebridge"))
        .setValue(QStringLiteral("scan/includeSubfolders"), true);
    Tunebridge window;
    window.show();
    choose(window, LOCAL, local.path());
    QTableWidget *table = tableOf(window, LOCAL);
    QCOMPARE(table->rowCount(), 3);
    // A hidden column has no items yet. Showing it through the menu has to fill the rows that are
    // already in the table.
    QCOMPARE(byTitle(table, column).value(QStringLiteral("One")), QStringLiteral("<none>")); // filled once shown
    QMenu *menu = columnMenu(table);
    QVERIFY(menu);
    columnEntry(menu, column)->trigger();
    // Closed before the next call of columnMenu(), which returns the first visible menu it finds
    // and could otherwise hand back this one.
    menu->close();
    const QMap<QString, QString> cells = byTitle(table, column);
    QCOMPARE((QStringList{cells.value("One"), cells.value("Two"), cells.value("Three")}), expected);

    // The size column orders by bytes, whatever its text says.
    menu = columnMenu(table);
    QVERIFY(menu);
    columnEntry(menu, 8)->trigger();
    menu->close();
    const QMap<QString, QString> sizes = byTitle(table, 8);
    // The cell shows the size with a unit, so an order by text would go wrong: "10 KB" comes
    // before "9 KB" character by character.
    QVERIFY2(sizes.value("One").endsWith(QLatin1Char('B')), qPrintable(sizes.value("One")));
    table->sortItems(8);
    QList<qint64> bytes;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The stored name is joined to the folder's path, so it has to be relative to that folder,
        // as in "sub/tagged.mp3". The real sizes are then read from disk in the order of the rows.
        const QString name = table->item(row, 0)->data(RowData::FileName).toString();
        bytes << QFileInfo(local.filePath(name)).size();
    }
    // Songs of equal size may stand in either order; is_sorted() accepts both.
    QVERIFY(std::is_sorted(bytes.begin(), bytes.end()));
}

// Supplies main() with the application object that widgets need and runs the private slots. The
// include after it is required because a class with Q_OBJECT is declared in a source file here and
// not in a header.
QTEST_MAIN(TestTable)
#include "tst_ui_table.moc"
