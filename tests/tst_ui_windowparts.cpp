// The main window's decisions that need no window: runs of rows, which side
// holds the focus, the status bar's wording, capped cell texts, a table
// following a scan's changes and the comparison's counts. Each is driven directly, without a Tunebridge.

#include "window/status/elidedlabel.h"
#include "window/status/folderheading.h"
#include "window/keyboard.h"
#include "window/config/language.h"
#include "window/placement.h"
#include "window/wording/problemmessages.h"
#include "window/table/rowruns.h"
#include "window/sidescompared.h"
#include "window/status/statusmessages.h"
#include "window/wording/statustexts.h"
#include "window/table/songcell.h"
#include "window/table/songtable.h"
#include "window/table/tablefill.h"
#include "window/table/rowdata.h"
#include "tablerows.h"

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// Runs written "first-last first-last"; "" for none.
RowRuns::Runs runsFrom(const QString &text)
{
    // Expects non-negative rows: splitting "-3-2" at each dash would give three parts, the first
    // of them empty, so mergedRuns() parses its spans by itself.
    RowRuns::Runs runs;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        runs.append({ends.at(0).toInt(), ends.at(1).toInt()});
    }
    return runs;
}

// The reverse of runsFrom(): comparing runs as text makes a failed check print both lists
// readably. No runs give an empty string.
QString textOf(const RowRuns::Runs &runs)
{
    QStringList parts;
    for (const auto &[first, last] : runs)
        parts << QStringLiteral("%1-%2").arg(first).arg(last);
    return parts.join(QLatin1Char(' '));
}

// Each song is "title|artist", and the bar is required because both parts are read by index. "|"
// alone gives an empty title and artist, an untagged row. finish() comes after the last row has
// been added and before the keys are handed out.
SongKeys keysOf(const QStringList &songs)
{
    SongKeys keys;
    for (const QString &song : songs) {
        const QStringList parts = song.split(QLatin1Char('|'));
        keys.addRow(parts.at(0), parts.at(1));
    }
    keys.finish();
    return keys;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named like a test plus "_data" first to
// get its rows. A new test therefore needs its slot declared here, and a renamed one needs its
// "_data" slot renamed with it. Q_OBJECT in a .cpp file is why the .moc file is included at the
// end.
class TestWindowParts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this name and calls it once, before the first test.
    void initTestCase();

    void mergedRuns_data();
    void mergedRuns();
    void runsWhere_data();
    void runsWhere();
    void selectedRunsFromCells_data();
    void selectedRunsFromCells();
    void selectRunsSelectsWholeRows();

    void sideHoldingFocus();

    void folderSummary_data();
    void folderSummary();
    void selectionText_data();
    void selectionText();
    void lowSpaceText();

    void cappedText_data();
    void cappedText();
    void typedTextNarrows_data();
    void typedTextNarrows();
    void changesFollowedLikeARefill_data();
    void changesFollowedLikeARefill();
    void refillLeavesNothingOfEarlierRows();
    void filledCellsShowTheirValues_data();
    void filledCellsShowTheirValues();
    void titleCellKeepsItsRowThroughCopies();

    void comparedCounts_data();
    void comparedCounts();
    void comparedReportsChange();

    void languageToShowFollowsTheDesktop_data();
    void languageToShowFollowsTheDesktop();
    void headingTexts_data();
    void headingTexts();
    void statusMessagesExpireAndNoticesStay();
    void elidedLabelKeepsItsText();
    void openingGeometry_data();
    void openingGeometry();
};

void TestWindowParts::initTestCase()
{
    // The texts are checked in their source language, with the digits
    // grouped as the bare C locale is shown (like en_US).
    QLocale::setDefault(QLocale::c());
}

void TestWindowParts::mergedRuns_data()
{
    // Column names and types must match the QFETCH lines of the test exactly, since Qt Test looks
    // the values up by name and checks their type at run time.
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("runs");

    QTest::newRow("none") << "" << 10 << "";
    QTest::newRow("one") << "2-4" << 10 << "2-4";
    QTest::newRow("out of order") << "6-7 1-2" << 10 << "1-2 6-7";
    QTest::newRow("overlapping") << "1-5 3-8" << 10 << "1-8";
    // Row 3 follows directly on row 2, so the two spans leave no row out between them and become
    // one run.
    QTest::newRow("touching") << "0-2 3-5" << 10 << "0-5";
    // Here row 3 belongs to neither span, which is enough to keep the runs apart.
    QTest::newRow("gap of one row") << "0-2 4-5" << 10 << "0-2 4-5";
    QTest::newRow("nested") << "1-9 3-4" << 10 << "1-9";
    QTest::newRow("same rows, other columns") << "2-3 2-3 2-3" << 10 << "2-3";
    // Ten rows are numbered 0 to 9, so -3 is raised to 0 and 20 lowered to 9. A span wholly
    // outside, as in the next case, is dropped instead of being squeezed onto the last row.
    QTest::newRow("clipped to the table") << "-3-2 8-20" << 10 << "0-2 8-9";
    QTest::newRow("beyond the table") << "12-15" << 10 << "";
    QTest::newRow("empty table") << "0-3" << 0 << "";
}

void TestWindowParts::mergedRuns()
{
    QFETCH(QString, spans);
    QFETCH(int, rowCount);
    QFETCH(QString, runs);
    RowRuns::Runs input;
    // "-3-2": a span from row -3.
    for (const QString &part : spans.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The search starts at the second character so that a leading minus sign is not taken for
        // the separator. In "-3-2" the dash is found at index 2, which leaves "-3" and "2"; in
        // "2-4" it is found at index 1.
        const qsizetype dash = part.indexOf(QLatin1Char('-'), 1);
        input.append({part.left(dash).toInt(), part.mid(dash + 1).toInt()});
    }
    QCOMPARE(textOf(RowRuns::merged(input, rowCount)), runs);
}

void TestWindowParts::runsWhere_data()
{
    QTest::addColumn<QString>("rows"); // 'x' where the rule holds
    QTest::addColumn<QString>("runs");

    QTest::newRow("no rows") << "" << "";
    QTest::newRow("none holds") << "...." << "";
    QTest::newRow("all hold") << "xxxx" << "0-3";
    QTest::newRow("first and last") << "x..x" << "0-0 3-3";
    QTest::newRow("alternating") << ".x.x." << "1-1 3-3";
    // The marks stand at indexes 1, 2 and 5, 6, 7. The dot at the end checks that a run closes
    // before the last row, while "x..x" above checks one that ends with the table.
    QTest::newRow("runs inside") << ".xx..xxx." << "1-2 5-7";
}

void TestWindowParts::runsWhere()
{
    QFETCH(QString, rows);
    QFETCH(QString, runs);
    int asked = 0;
    // The rule counts its calls besides answering. An index outside the string would also trip the
    // assertion in QString::at() in a debug build.
    const RowRuns::Runs found = RowRuns::where(int(rows.size()), [&](int row) {
        ++asked;
        return rows.at(row) == QLatin1Char('x');
    });
    QCOMPARE(textOf(found), runs);
    QCOMPARE(asked, rows.size()); // each row once, none beyond the table
}

void TestWindowParts::selectedRunsFromCells_data()
{
    QTest::addColumn<QString>("cells"); // "row,column row,column"
    QTest::addColumn<QString>("runs");

    QTest::newRow("nothing") << "" << "";
    QTest::newRow("one cell") << "3,2" << "3-3";
    QTest::newRow("two cells of one row") << "3,0 3,4" << "3-3";
    // Rows 1, 2 and 3 each have one selected cell in a different column. The runs are about rows
    // alone, so the columns must not split them.
    QTest::newRow("cells of next rows, other columns") << "1,0 2,5 3,1" << "1-3";
    QTest::newRow("apart") << "0,0 5,5 9,2" << "0-0 5-5 9-9";
}

void TestWindowParts::selectedRunsFromCells()
{
    QFETCH(QString, cells);
    QFETCH(QString, runs);
    // The table holds no items at all. Selections are made of model indexes, so empty cells can be
    // selected just as well.
    QTableWidget table(10, 6);
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    QAbstractItemModel *model = table.model();
    for (const QString &cell : cells.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList at = cell.split(QLatin1Char(','));
        // The Select flag adds to what is selected already, so the cells of one case pile up; a
        // clearing flag would leave just the last of them.
        table.selectionModel()->select(model->index(at.at(0).toInt(), at.at(1).toInt()), QItemSelectionModel::Select);
    }
    QCOMPARE(textOf(RowRuns::selected(&table)), runs);
}

void TestWindowParts::selectRunsSelectsWholeRows()
{
    QTableWidget table(10, 6);
    // One cell outside the wanted runs is selected beforehand, to show that select() replaces a
    // selection and does not add to it.
    table.selectionModel()->select(table.model()->index(0, 0), QItemSelectionModel::Select);
    RowRuns::select(&table, runsFrom(QStringLiteral("2-3 7-7")));
    QCOMPARE(textOf(RowRuns::selected(&table)), QStringLiteral("2-3 7-7"));
    // Rows 2, 3 and 7 are three rows of six columns, 18 indexes. The runs alone would look the
    // same if a single cell per row were selected, hence the count.
    QCOMPARE(table.selectionModel()->selectedIndexes().size(), 3 * 6); // every column, the earlier cell gone

    // An empty list of runs is a valid request and means that nothing is to be selected.
    RowRuns::select(&table, {});
    QVERIFY(!table.selectionModel()->hasSelection());
}

void TestWindowParts::sideHoldingFocus()
{
    // The window owns all the controls and deletes them when it goes out of scope. It is not
    // shown: the focus is passed in as a pointer, so the test does not depend on which window the
    // desktop has made active.
    QWidget window;
    std::array<SideControls, 2> sides;
    auto *localSearch = new QLineEdit(&window);
    auto *localTable = new QTableWidget(&window);
    auto *remoteSearch = new QLineEdit(&window);
    auto *remoteTable = new QTableWidget(&window);
    auto *elsewhere = new QLineEdit(&window);
    // The side values serve as indexes into the two-element array, so they have to stay within 0
    // and 1.
    sides[LOCAL] = {localSearch, {localTable}};
    sides[REMOTE] = {remoteSearch, {remoteTable}};

    const struct
    {
        // The cases are looped over in one test function without data rows, so the name is what
        // tells in a failure which case it was.
        const char *name;
        const QWidget *focus;
        std::optional<pathType> side;
    } cases[] = {
        {"local search box", localSearch, LOCAL},
        {"inside the local table", localTable->viewport(), LOCAL},
        {"remote search box", remoteSearch, REMOTE},
        {"inside the remote table", remoteTable->viewport(), REMOTE},
        {"neither side", elsewhere, std::nullopt},
        {"the window around both", &window, std::nullopt},
        {"no focus", nullptr, std::nullopt},
    };
    for (const auto &c : cases) {
        // A null focus is passed here as well and must give no side, as when no widget of the
        // application has the focus.
        const std::optional<pathType> side = sideHolding(c.focus, sides);
        QVERIFY2(side == c.side, c.name);
    }
}

void TestWindowParts::folderSummary_data()
{
    // The side is carried as an int and cast back to pathType in the test.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("catalogueRows");
    QTest::addColumn<int>("missing");
    QTest::addColumn<bool>("comparing");
    QTest::addColumn<QString>("text");

    // A missing count of 7 is passed although no comparison is on, and the text must leave it out.
    // The wording that names both counts appears when fewer rows are shown than the catalogue has,
    // as with 3 of 1,234 below.
    QTest::newRow("local, all shown") << int(LOCAL) << 1234 << 1234 << 7 << false << "本地：1,234 首歌曲";
    QTest::newRow("local, filtered") << int(LOCAL) << 3 << 1234 << 7 << false << "本地：显示 3 首，共 1,234 首歌曲";
    QTest::newRow("local, comparing") << int(LOCAL) << 10 << 10 << 4 << true << "本地：10 首歌曲，4 首设备上没有";
    QTest::newRow("local, comparing, filtered")
        << int(LOCAL) << 2 << 10 << 4 << true << "本地：显示 2 首，共 10 首歌曲，4 首设备上没有";
    QTest::newRow("device, all shown") << int(REMOTE) << 5 << 5 << 0 << false << "设备：5 首歌曲";
    QTest::newRow("device, filtered") << int(REMOTE) << 0 << 5 << 0 << false << "设备：显示 0 首，共 5 首歌曲";
    // While comparing, a count of zero is still stated: it tells the user that nothing is missing,
    // which is different from not having compared.
    QTest::newRow("device, comparing") << int(REMOTE) << 5 << 5 << 0 << true << "设备：5 首歌曲，0 首本地没有";
    QTest::newRow("device, comparing, filtered")
        << int(REMOTE) << 1 << 5000 << 12 << true << "设备：显示 1 首，共 5,000 首歌曲，12 首本地没有";
    // Songs not counted yet (a search before the first whole fill): the
    // table's rows are all there is.
    QTest::newRow("more shown than counted") << int(REMOTE) << 8 << 0 << 0 << false << "设备：8 首歌曲";
}

void TestWindowParts::folderSummary()
{
    QFETCH(int, side);
    QFETCH(int, shown);
    QFETCH(int, catalogueRows);
    QFETCH(int, missing);
    QFETCH(bool, comparing);
    QFETCH(QString, text);
    QCOMPARE(StatusTexts::folderSummary(pathType(side), shown, catalogueRows, missing, comparing), text);
}

void TestWindowParts::selectionText_data()
{
    // The room and the selection belong to opposite sides: songs selected locally are set against
    // the device's free space, and the other way round. A free value of -1 means that there is no
    // room to report and drops that part of the text.
    QTest::addColumn<int>("side");
    QTest::addColumn<qint64>("songs");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QString>("text");

    // 3 * 1024 * 1024 / 2 is 1,572,864 bytes, one and a half times 1024 * 1024, hence 1.5 MB.
    QTest::newRow("no folder on the other side")
        << int(LOCAL) << qint64(2) << qint64(3 * 1024 * 1024 / 2) << qint64(-1) << qint64(0) << "已选 2 首，1.5 MB";
    // The first factor is a qint64 so that the whole product is computed in 64 bits: 3 * 1024^3 is
    // 3,221,225,472, more than a 32-bit int holds.
    QTest::newRow("local, room on the device")
        << int(LOCAL) << qint64(1200) << qint64(1024) << qint64(1024) * 1024 * 1024 * 3 << qint64(0)
        << "已选 1,200 首，1.0 kB；设备剩余 3.0 GB";
    // Zero bytes free is a real answer and is shown, unlike the -1 of the first case.
    QTest::newRow("device, room locally")
        << int(REMOTE) << qint64(1) << qint64(10 * 1024 * 1024) << qint64(0) << qint64(0)
        << "已选 1 首，10.0 MB；本地剩余 0 bytes";
    QTest::newRow("some held back for want of lyrics")
        << int(LOCAL) << qint64(1500) << qint64(1024) << qint64(1024) << qint64(1001)
        << "已选 1,500 首，1.0 kB；设备剩余 1.0 kB；其中 1,001 首没有歌词，不会复制";
    // The two optional parts are independent: without a figure for the room, the sentence on
    // held-back songs follows the size directly.
    QTest::newRow("held back, no folder on the other side")
        << int(REMOTE) << qint64(1) << qint64(0) << qint64(-1) << qint64(1) << "已选 1 首，0 bytes；其中 1 首没有歌词，不会复制";
}

void TestWindowParts::selectionText()
{
    QFETCH(int, side);
    QFETCH(qint64, songs);
    QFETCH(qint64, bytes);
    QFETCH(qint64, free);
    QFETCH(qint64, held);
    QFETCH(QString, text);
    QCOMPARE(StatusTexts::selection(pathType(side), songs, bytes, free, held), text);
    // An empty text stands for no held-back songs, which is what lets callers leave the sentence
    // out. The check covers both directions, so a count above zero must give some text.
    QCOMPARE(StatusTexts::heldForLyrics(held).isEmpty(), held == 0);
    // While the size is still being worked out the count is already known, so it is shown with the
    // same digit grouping as the final text.
    QCOMPARE(StatusTexts::selectionSizing(songs),
             QStringLiteral("已选 %1 首，正在计算大小…").arg(StatusTexts::numberLocale().toString(songs)));
}

// The room check says the selection's figure and the held-back songs as
// the status bar does, beside the room the copy takes.
void TestWindowParts::lowSpaceText()
{
    // The three amounts differ on purpose, 3.0, 4.0 and 1.0 MB, so that a mix-up between the
    // selection's size, the room the copy takes and the room available shows in the text.
    CopySize size;
    size.bytes = 3 * 1024 * 1024;
    size.songs = 2;
    QCOMPARE(ProblemMessages::lowSpaceText(size, 4 * 1024 * 1024, 1024 * 1024),
             QStringLiteral("选中的歌曲共 3.0 MB，复制时在目标位置占用 4.0 MB，目标位置只有 1.0 MB 可用空间。\n仍然开始复制吗？"));
    // Held-back songs add one line in brackets between the room sentence and the question; the
    // amounts stay as they were.
    size.heldForLyrics = 1200;
    QCOMPARE(ProblemMessages::lowSpaceText(size, 4 * 1024 * 1024, 1024 * 1024),
             QStringLiteral("选中的歌曲共 3.0 MB，复制时在目标位置占用 4.0 MB，目标位置只有 1.0 MB 可用空间。\n"
                            "（%1。）\n仍然开始复制吗？")
                 .arg(StatusTexts::heldForLyrics(1200)));
    // The comparison above takes its expected sentence from heldForLyrics() itself, so it would
    // pass even if the number were lost there. This checks that the grouped number, 1,200, is
    // really in it.
    QVERIFY(StatusTexts::heldForLyrics(1200).contains(StatusTexts::numberLocale().toString(1200)));
}

void TestWindowParts::cappedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");

    // The limit counts UTF-16 units, and this character is a surrogate pair. Cutting between its
    // halves would leave a lone surrogate, which cannot be displayed as a character.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two UTF-16 units
    QTest::newRow("short") << "abc" << 5 << "abc";
    QTest::newRow("exactly the limit") << "abcde" << 5 << "abcde";
    // The ellipsis comes on top of the limit: six characters cut at five give five characters and
    // the ellipsis. A text of exactly five is left alone.
    QTest::newRow("one over") << "abcdef" << 5 << QString::fromUtf8("abcde…");
    // The pair takes units 5 and 6, so a cut at 5 would split it. The cut moves back to 4 and
    // drops the whole character.
    QTest::newRow("pair across the limit") << QString("abcd" + clef + "x") << 5 << QString::fromUtf8("abcd…");
    // Three letters and the pair make exactly five units, so the pair is kept and only "xy" goes.
    QTest::newRow("pair inside the limit") << QString("abc" + clef + "xy") << 5 << QString("abc" + clef + "…");
    QTest::newRow("empty") << "" << 5 << "";
}

void TestWindowParts::cappedText()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QCOMPARE(TableFill::capped(text, limit), shown);
}

// A row of the fixture catalogue: "title|artist|album", "~" for NULL.
using RowSpec = QString;

namespace {

// An invalid QVariant is bound as SQL NULL. NULL and an empty text are different values to the
// database's sort, so the fixtures need a way to write each.
QVariant specValue(const QString &part)
{
    return part == QLatin1String("~") ? QVariant() : QVariant(part);
}

} // namespace

// No expected order is written out here: the test compares with a table filled afresh. In the case
// of an album cut short, 400 m's and the same with a z added are both shown as 300 m's and an
// ellipsis, so the rows tie although their stored values differ.
void TestWindowParts::changesFollowedLikeARefill_data()
{
    QTest::addColumn<int>("sortBy");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QList<int>>("removed"); // indexes into existing
    QTest::addColumn<QStringList>("updated"); // "index|title|artist|album"
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("headerSorted");
    QTest::addColumn<bool>("followed");

    // Rowids are given from 1 in this order, so index 0 is rowid 1. The list mixes equal titles,
    // NULL, an empty title, a private-use character and a lower-case letter, so that inserted rows
    // have to find their place among all of these.
    const QStringList titles{"B|x|1", "A|x|2", "B|x|3", "C|x|4", "~|x|5", "|x|6", "\uE000|x|7", "b|x|8"};
    QTest::newRow("equal titles by rowid, empty first, case apart")
        << 1 << titles << QList<int>{} << QStringList{}
        << QStringList{"B|y|9", "A|y|10", "|y|11", "a|y|12", "C|y|13", "Z|y|14"} << false << true;
    // U+1F600 is held in UTF-16 as a pair starting with D83D. Compared unit by unit it sorts
    // before U+E000 and U+FFFD, compared by code point after both. Following the changes and
    // refilling agree only if both use the same order. U+D7FF lies just below the surrogates.
    QTest::newRow("characters past U+FFFF and private ones")
        << 1 << titles << QList<int>{} << QStringList{}
        << QStringList{"\U0001F600|y|1", "\uFFFD|y|2", "\uD7FF|y|3"} << false << true;
    // Rowids 2 and 5 go, rowid 1 turns from B into D and rowid 3 from B into A. An update can
    // change the sort key, so rewriting the cells in place is not enough; the row has to move too.
    QTest::newRow("removed and rewritten rows move")
        << 1 << titles << QList<int>{1, 4} << QStringList{"0|D|x|1", "2|A|x|3"} << QStringList{"B|new|0"} << false << true;
    // The update changes the album alone, which is not the sort key here, so the row's new cells
    // must appear without its order among equal artists being disturbed.
    QTest::newRow("by artist, all equal: by rowid")
        << 2 << QStringList{"s|Same|1", "t|Same|2", "u|Other|3"} << QList<int>{0} << QStringList{"1|t|Same|9"}
        << QStringList{"v|Same|4", "w|Other|5"} << false << true;
    QTest::newRow("by album")
        << 3 << QStringList{"s|a|Beta", "t|a|Alpha", "u|a|~", "v|a|Beta"} << QList<int>{} << QStringList{}
        << QStringList{"w|a|Alpha", "x|a|Beta", "y|a|", "z|a|Gamma"} << false << true;
    QTest::newRow("by album, rows without one last")
        << 3 << QStringList{"s|a|", "t|a|Beta", "u|a|"} << QList<int>{0} << QStringList{"2|u|a|"}
        << QStringList{"v|a|", "w|a|Alpha"} << false << true;
    // The order is the cells' (as shown, cut short or not), as a refill's.
    QTest::newRow("an album cut short for display")
        << 3 << QStringList{"s|a|" + QString(400, QLatin1Char('m')), "t|a|" + QString(400, QLatin1Char('n'))}
        << QList<int>{} << QStringList{} << QStringList{"u|a|" + QString(400, QLatin1Char('m')) + "z"} << false << true;
    // With a header sort in force applyChanges() must decline by returning false, and its caller
    // then has to refill the table.
    QTest::newRow("a header sort: refilled instead")
        << 1 << titles << QList<int>{} << QStringList{} << QStringList{"B|y|9"} << true << false;
}

void TestWindowParts::changesFollowedLikeARefill()
{
    QFETCH(int, sortBy);
    QFETCH(QStringList, existing);
    QFETCH(QList<int>, removed);
    QFETCH(QStringList, updated);
    QFETCH(QStringList, added);
    QFETCH(bool, headerSorted);
    QFETCH(bool, followed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The connection is named after the data row, so each case has its own. The enclosing
        // braces matter: the database handle and the query must be gone before removeDatabase() is
        // called, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(QTest::currentDataTag()));
        db.setDatabaseName(dir.filePath(QStringLiteral("musicInfo.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE musicInfo (title TEXT, artist TEXT, album TEXT, genre TEXT, "
                                          "year INT, track INT, fileName TEXT)")));
        const auto insert = [&](const QString &spec) {
            const QStringList parts = spec.split(QLatin1Char('|'));
            // Genre, year and track are fixed and must equal those in tagsOf() below. Otherwise
            // the followed table, filled from the reported tags, would differ from the one read
            // from the database.
            query.prepare(QStringLiteral("INSERT INTO musicInfo VALUES (?, ?, ?, 'Pop', 2001, 3, ?)"));
            for (int i = 0; i < 3; ++i)
                query.bindValue(i, specValue(parts.at(i)));
            // The whole spec serves as the file name, and the reported additions build the same
            // name further down; the two have to stay alike.
            query.bindValue(3, QStringLiteral("%1.mp3").arg(spec));
            // SQLite gives out rowids from 1 here, so 0 is free to mean a failed insert.
            return query.exec() ? query.lastInsertId().toLongLong() : qint64(0);
        };
        // Takes the parts as plain text and knows nothing of "~". A spec in the added list must
        // not use it: the database would get NULL while the report said "~".
        const auto tagsOf = [](const QStringList &parts) {
            SongTags tags;
            tags.title = parts.at(0);
            tags.artist = parts.at(1);
            tags.album = parts.at(2);
            tags.genre = QStringLiteral("Pop");
            tags.year = 2001;
            tags.track = 3;
            return tags;
        };
        QList<qint64> rowids;
        for (const QString &spec : existing)
            rowids << insert(spec);

        QTableWidget following(0, 6);
        SongTable::setUp(&following); // sorting enabled, no header sort, as in the window
        TableFill::fill(&following, query, QString(), sortBy, nullptr, nullptr);
        // Sorting by the items also sets the header's sort indicator, so the table is then in the
        // state a click on a header leaves it in.
        if (headerSorted)
            following.sortItems(1);
        // Also catches a failed insert among the existing rows, whose rowids are not checked one
        // by one.
        QCOMPARE(following.rowCount(), existing.size());

        // What a scan writes, and reports.
        ScanChanges changes;
        for (int index : removed) {
            // Removals come before additions, as SQLite gives a new row the highest rowid plus
            // one. Keep the last existing row out of the removed lists: its rowid would be given
            // out again and be reported as both removed and added.
            QVERIFY(query.exec(QStringLiteral("DELETE FROM musicInfo WHERE rowid = %1").arg(rowids.at(index))));
            changes.removed << rowids.at(index);
        }
        for (const QString &spec : updated) {
            QStringList parts = spec.split(QLatin1Char('|'));
            // takeFirst() also takes the index off the list, so the remaining parts line up with
            // title, artist and album both for the bindings and for tagsOf().
            const qint64 rowid = rowids.at(parts.takeFirst().toInt());
            query.prepare(QStringLiteral("UPDATE musicInfo SET title = ?, artist = ?, album = ? WHERE rowid = ?"));
            for (int i = 0; i < 3; ++i)
                query.bindValue(i, parts.at(i));
            query.bindValue(3, rowid);
            QVERIFY(query.exec());
            // An update leaves the file name as it was, built from the row's first spec, so it is
            // read back instead of being made from the new tags. "0|D|x|1" rewrites rowid 1, whose
            // file is still "B|x|1.mp3".
            query.exec(QStringLiteral("SELECT fileName FROM musicInfo WHERE rowid = %1").arg(rowid));
            QVERIFY(query.next());
            changes.updated.append({rowid, tagsOf(parts), query.value(0).toString()});
        }
        for (const QString &spec : added) {
            const qint64 rowid = insert(spec);
            QVERIFY(rowid > 0);
            changes.added.append({rowid, tagsOf(spec.split(QLatin1Char('|'))), spec + QStringLiteral(".mp3")});
        }

        // The changes are in the database already at this point, but applyChanges() is given just
        // the table, the report and the sort column, so everything it shows must come from these.
        QCOMPARE(TableFill::applyChanges(&following, changes, sortBy), followed);
        if (followed) {
            // Filled from the same database after all the writes, this table is the expected
            // result, for the order as well as for the contents.
            QTableWidget refilled(0, 6);
            TableFill::fill(&refilled, query, QString(), sortBy, nullptr, nullptr);
            QCOMPARE(rowsShown(following), rowsShown(refilled));
        }
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(QTest::currentDataTag()));
}

// Everything a cell carries, for comparing tables item by item.
static QString cellState(const QTableWidgetItem *item)
{
    // A missing item is kept apart from an item with an empty text, since a fill leaves out the
    // items of empty values.
    if (!item)
        return QStringLiteral("<none>");
    // The type name is included because 1999 as a number and "1999" as a text look the same on
    // screen but sort differently.
    QStringList state{item->data(Qt::DisplayRole).toString(), item->data(Qt::DisplayRole).typeName(),
                      item->toolTip(), item->font().italic() ? QStringLiteral("italic") : QString(),
                      QString::number(int(item->flags()))};
    for (int role : {RowData::Title, RowData::Artist, RowData::FileName, RowData::RowId})
        state << item->data(role).toString();
    return state.join(QLatin1Char('|'));
}

// A catalogue's table as a scan writes it, in dir, on its own connection.
static bool createCatalogue(const QTemporaryDir &dir, const QString &connection)
{
    // The handle is local but the connection stays registered under its name. Callers fetch it
    // again with QSqlDatabase::database() and have to remove it when they are done.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(dir.filePath(QStringLiteral("musicInfo.db")));
    return db.open()
           && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE musicInfo (title TEXT, artist TEXT, album TEXT, "
                                                "genre TEXT, year INT, track INT, fileName TEXT)"));
}

// A refill over a filled table: nothing the earlier rows carried (a
// tooltip, the untagged row's italics, a number, the selection) stays behind.
void TestWindowParts::refillLeavesNothingOfEarlierRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QVERIFY(createCatalogue(dir, QStringLiteral("refill")));
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("refill")));
        // 401 characters, well past the length at which a cell's text is cut, so this title's cell
        // gets a tooltip with the full text.
        const QString longTitle = QStringLiteral("b") + QString(400, QLatin1Char('x'));
        // Two catalogues whose rows of the same place differ in every way a cell can.
        const QStringList first{
            "INSERT INTO musicInfo VALUES ('a', 'Artist', 'Album', 'Pop', 1999, 3, 'a.mp3')",
            "INSERT INTO musicInfo VALUES ('" + longTitle + "', 'Artist', '', '', 0, 0, 'Sub/b.mp3')",
            "INSERT INTO musicInfo VALUES ('', '', NULL, NULL, NULL, NULL, 'c untagged.mp3')",
            "INSERT INTO musicInfo VALUES ('d', '', 'Album', 'Rock', 'MCMXC', 7, 'd.mp3')"};
        // Three rows against the four of the first catalogue, so a refill has to shrink the table
        // in one direction and grow it in the other.
        const QStringList second{
            "INSERT INTO musicInfo VALUES ('', '', '', '', 0, 0, 'a untagged.mp3')",
            "INSERT INTO musicInfo VALUES ('b', 'Other', 'Long " + QString(400, QLatin1Char('y')) + "', 'Jazz', 2001, 1, 'b.mp3')",
            "INSERT INTO musicInfo VALUES ('c', 'Artist', '', '', 2020, 0, 'Sub/c.mp3')"};
        // Empties the database table first, so each call shows exactly the given rows, sorted by
        // title.
        const auto fillWith = [&](const QStringList &rows, QTableWidget *table) {
            query.exec(QStringLiteral("DELETE FROM musicInfo"));
            for (const QString &row : rows)
                QVERIFY2(query.exec(row), qPrintable(row));
            TableFill::fill(table, query, QString(), 1, nullptr, nullptr);
        };
        const auto states = [](const QTableWidget &table) {
            QStringList all;
            for (int r = 0; r < table.rowCount(); ++r)
                for (int c = 0; c < table.columnCount(); ++c)
                    all << cellState(table.item(r, c));
            return all;
        };
        // Both orders are run because leftovers can depend on the direction: a tooltip can remain
        // where the later row has none, and a row can remain where the later catalogue is shorter.
        for (const auto &[earlier, later] : {std::pair{first, second}, std::pair{second, first}}) {
            QTableWidget reused(0, 6);
            SongTable::setUp(&reused);
            fillWith(earlier, &reused);
            // Selection and current cell are separate states of a view, so both are set here and
            // both are checked after the refill.
            reused.selectRow(1);
            reused.setCurrentCell(1, 2);
            fillWith(later, &reused);
            // What was selected were the earlier rows' songs.
            QVERIFY(reused.selectedItems().isEmpty());
            QCOMPARE(reused.currentRow(), -1);
            // A new table with the same later rows shows what the reused one should look like,
            // without spelling out every cell.
            QTableWidget fresh(0, 6);
            SongTable::setUp(&fresh);
            fillWith(later, &fresh);
            QCOMPARE(reused.rowCount(), int(later.size()));
            QCOMPARE(states(reused), states(fresh));
            // Song cells throughout: a header sort orders them by their own keys.
            for (int r = 0; r < reused.rowCount(); ++r)
                for (int c = 0; c < reused.columnCount(); ++c)
                    QVERIFY(!reused.item(r, c) || reused.item(r, c)->type() == SongCell::cellType);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refill"));
}

void TestWindowParts::filledCellsShowTheirValues_data()
{
    QTest::addColumn<QString>("values"); // the catalogue row as SQL values
    QTest::addColumn<QStringList>("cells"); // text|type|tooltip of columns 0..5
    // With the "A" in front these make the 300 characters a cut cell keeps before its ellipsis.
    // The stored value has 401, and the tooltip carries all of it.
    const QString x299(299, QLatin1Char('x'));
    const QString x400(400, QLatin1Char('x'));
    const QString cut = QStringLiteral("A") + x299 + QChar(0x2026);
    QTest::newRow("every value short")
        << "'Song', 'Artist', 'Album', 'Pop', 1999, 3, 'a.mp3'"
        << QStringList{"Song|QString|", "Artist|QString|", "Album|QString|", "Pop|QString|", "1999|qlonglong|",
                       "3|qlonglong|"};
    // An empty text, NULL and the number 0 all leave the cell without an item. The file's path is
    // told in the title's tooltip because the song lies in a sub-folder; in the first case,
    // without one, there is no tooltip.
    QTest::newRow("in a sub-folder, empty values")
        << "'Song', 'Artist', '', NULL, 0, NULL, 'Sub/a.mp3'"
        << QStringList{QString::fromUtf8("Song|QString|文件：Sub/a.mp3"), "Artist|QString|", "<none>", "<none>",
                       "<none>", "<none>"};
    QTest::newRow("long artist and genre")
        << "'Song', 'A" + x400 + "', 'Album', 'A" + x400 + "', 2001, 12, 'a.mp3'"
        << QStringList{"Song|QString|", cut + "|QString|A" + x400, "Album|QString|", cut + "|QString|A" + x400,
                       "2001|qlonglong|", "12|qlonglong|"};
    // Two tooltips would be possible here, the full title and the path in the sub-folder. The full
    // title wins.
    QTest::newRow("long title in a sub-folder")
        << "'A" + x400 + "', 'Artist', '', '', 0, 0, 'Sub/a.mp3'"
        << QStringList{cut + "|QString|A" + x400, "Artist|QString|", "<none>", "<none>", "<none>", "<none>"};
    QTest::newRow("untagged")
        << "'', '', NULL, NULL, NULL, NULL, 'c.mp3'"
        << QStringList{QString::fromUtf8("c.mp3|QString|这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：c.mp3"),
                       "<none>", "<none>", "<none>", "<none>", "<none>"};
    // The year and track columns are declared INT, so SQLite stores the text '7' as a number. It
    // cannot convert 'MCMXC', which stays a text and is shown as one.
    QTest::newRow("year as text, track as a number's text")
        << "'Song', '', 'Album', '', 'MCMXC', '7', 'd.mp3'"
        << QStringList{"Song|QString|", "<none>", "Album|QString|", "<none>", "MCMXC|QString|", "7|qlonglong|"};
}

// What each filled cell shows and tells, whether it keeps its text or takes
// it from its row: the same for a copy of the cell taken out of its row, and
// a text set on one cell changes that cell alone.
void TestWindowParts::filledCellsShowTheirValues()
{
    QFETCH(QString, values);
    QFETCH(QStringList, cells);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QVERIFY(createCatalogue(dir, QStringLiteral("cells")));
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("cells")));
        // The values are put into the statement as they stand, so each data row writes its own
        // quotes, NULLs and number forms.
        QVERIFY2(query.exec("INSERT INTO musicInfo VALUES (" + values + ")"), qPrintable(query.lastError().text()));
        QTableWidget table(0, 6);
        SongTable::setUp(&table);
        TableFill::fill(&table, query, QString(), 1, nullptr, nullptr);
        QCOMPARE(table.rowCount(), 1);
        // Leaves out the font, the flags and the row's roles that cellState() adds, to match the
        // three parts the data rows give.
        const auto state = [](const QTableWidgetItem *item) {
            if (!item)
                return QStringLiteral("<none>");
            return QStringList{item->text(), item->data(Qt::DisplayRole).typeName(), item->toolTip()}.join('|');
        };
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(state(table.item(0, c)), cells.at(c));
            if (!table.item(0, c))
                continue;
            // clone() hands over a new item that no table owns, so the unique_ptr has to delete
            // it. Outside any row it has no neighbour to take a text from, so equal states show
            // that it brought its own.
            const std::unique_ptr<QTableWidgetItem> copy(table.item(0, c)->clone());
            QCOMPARE(state(copy.get()), cells.at(c));
        }
        // Kept before any change, because cells can share the text of their row: writing to one of
        // the others must not reach the title.
        const QString title = table.item(0, 0)->text();
        for (int c = 1; c < 6; ++c) {
            QTableWidgetItem *cell = table.item(0, c);
            if (!cell)
                continue;
            cell->setText(QStringLiteral("changed"));
            QCOMPARE(cell->text(), QStringLiteral("changed"));
            QCOMPARE(table.item(0, 0)->text(), title);
        }
        // The title is changed last, to check the other direction: a neighbour that was given its
        // own text keeps it.
        table.item(0, 0)->setText(QStringLiteral("changed title"));
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("changed title"));
        if (table.item(0, 1))
            QCOMPARE(table.item(0, 1)->text(), QStringLiteral("changed"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cells"));
}

// The title cell keeps the row's catalogue values beside its roles: a copy
// (the view's clone) keeps them and its type, a role set later replaces one.
void TestWindowParts::titleCellKeepsItsRowThroughCopies()
{
    TitleCell cell(QStringLiteral("Shown title"));
    cell.setToolTip(QStringLiteral("tip"));
    // The shown title and the row's title differ on purpose, so that a mix-up between the cell's
    // text and the value under the Title role would show.
    cell.setRowValues(QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Sub/a.mp3"), 42);
    const std::unique_ptr<QTableWidgetItem> copy(cell.clone());
    // QTableWidgetItem's own clone() does not carry a custom type over, so a cell class has to see
    // to it itself.
    QCOMPARE(copy->type(), SongCell::cellType);
    QCOMPARE(cellState(copy.get()), cellState(&cell));
    // The empty part after the tooltip is the place for "italic", and %1 is filled with the cell's
    // flags. The row's four values follow in the order title, artist, file name, rowid.
    QCOMPARE(cellState(&cell),
             QStringLiteral("Shown title|QString|tip||%1|Title|Artist|Sub/a.mp3|42").arg(int(cell.flags())));
    // The copy is changed and the original checked afterwards: if both used the same stored
    // values, the 42 below would have become 7.
    copy->setData(RowData::RowId, 7);
    copy->setData(RowData::FileName, QStringLiteral("b.mp3"));
    QCOMPARE(copy->data(RowData::RowId).toLongLong(), 7);
    QCOMPARE(copy->data(RowData::FileName).toString(), QStringLiteral("b.mp3"));
    QCOMPARE(copy->text(), QStringLiteral("Shown title"));
    QCOMPARE(cell.data(RowData::RowId).toLongLong(), 42);
    // Other roles are the item's own.
    QVERIFY(!cell.data(Qt::UserRole + 10).isValid());
    // A role outside the row's four has to be stored and returned as by an ordinary item, not be
    // swallowed by the handling of the row's values.
    cell.setData(Qt::UserRole + 10, 5);
    QCOMPARE(cell.data(Qt::UserRole + 10).toInt(), 5);
}

// The typed text narrows the shown one when it begins with it, letter case included, and is
// longer. Equal texts give false, as nothing would be left to narrow.
void TestWindowParts::typedTextNarrows_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("narrows");
    QTest::newRow("first letter after the whole table") << "" << "m" << true;
    QTest::newRow("one more letter") << "mo" << "mor" << true;
    // The wildcard stands after the old text, so the typed text still begins with "mo" and counts
    // as narrower.
    QTest::newRow("a wildcard added") << "mo" << "mo%n" << true;
    QTest::newRow("the same text") << "mor" << "mor" << false;
    QTest::newRow("a letter taken away") << "mor" << "mo" << false;
    QTest::newRow("everything taken away") << "mor" << "" << false;
    // "morn" holds all the letters of "mrn" but does not begin with it, so it may match rows that
    // are not shown now.
    QTest::newRow("typed in the middle") << "mrn" << "morn" << false;
    QTest::newRow("letter case changed") << "Mo" << "mor" << false;
}

void TestWindowParts::typedTextNarrows()
{
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(bool, narrows);
    QCOMPARE(TableFill::narrows(shown, typed), narrows);
}

void TestWindowParts::comparedCounts_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<bool>("comparing");
    QTest::addColumn<int>("missingLocal");
    QTest::addColumn<int>("missingRemote");

    // B|x stands twice because rows are counted, not different songs. C has another artist on each
    // side and so counts as missing both ways. The bare "|" is an untagged row, which is counted
    // as missing on neither side.
    const QStringList local = {"A|x", "B|x", "B|x", "C|y", "|"};
    const QStringList remote = {"A|x", "C|z", "|"};
    QTest::newRow("comparing") << local << remote << true << 3 << 1; // B twice, C|y; C|z
    // The same two lists as above, so that zero can come from nothing but the comparison being
    // off.
    QTest::newRow("one side without folder") << local << remote << false << 0 << 0;
    QTest::newRow("untagged rows only") << QStringList{"|", "|"} << QStringList{"|"} << true << 0 << 0;
    QTest::newRow("same songs") << remote << remote << true << 0 << 0;
    // Four of the five local rows count, with B|x twice; the untagged one is left out.
    QTest::newRow("nothing on the device") << local << QStringList() << true << 4 << 0;
}

void TestWindowParts::comparedCounts()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, remote);
    QFETCH(bool, comparing);
    QFETCH(int, missingLocal);
    QFETCH(int, missingRemote);

    SidesCompared compared;
    // The sides are set one after the other, so the counts are checked after the second call, when
    // both lists are in place.
    compared.replace(LOCAL, keysOf(local), false, comparing);
    compared.replace(REMOTE, keysOf(remote), false, comparing);
    QCOMPARE(compared.missing(LOCAL), missingLocal);
    QCOMPARE(compared.missing(REMOTE), missingRemote);
    // The number of rows takes in duplicates and untagged songs, five for the first list, although
    // these last are left out of the missing count.
    QCOMPARE(compared.keys(LOCAL).rows(), int(local.size()));
    QVERIFY(!compared.otherLacks(LOCAL, QString(), QString())); // untagged: never marked
}

void TestWindowParts::comparedReportsChange()
{
    SidesCompared compared;
    const QStringList local = {"A|x", "B|x"};
    QVERIFY(compared.replace(LOCAL, keysOf(local), false, false));
    // The same keys and settings once more must report no change, so that a caller can skip
    // redrawing its marks.
    QVERIFY(!compared.replace(LOCAL, keysOf(local), false, false));
    // Now the local rows are compared too: A|x is on both sides, B|x is not, which gives the one
    // missing song.
    QVERIFY(compared.replace(REMOTE, keysOf({"A|x"}), false, true));
    QCOMPARE(compared.missing(LOCAL), 1);
    QVERIFY(compared.otherLacks(LOCAL, u"B", u"x"));
    QVERIFY(!compared.otherLacks(LOCAL, u"A", u"x"));

    // One folder on both sides: the other side takes the songs just read,
    // so nothing is missing either way.
    QVERIFY(compared.replace(LOCAL, keysOf({"A|x", "B|x", "D|x"}), true, true));
    // Nothing was read for the remote side here. Its keys were replaced along with the local ones,
    // so the earlier single song is gone.
    QVERIFY(compared.keys(REMOTE) == compared.keys(LOCAL));
    QCOMPARE(compared.missing(LOCAL), 0);
    QCOMPARE(compared.missing(REMOTE), 0);
}

void TestWindowParts::languageToShowFollowsTheDesktop_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("desktop"); // a locale name
    QTest::addColumn<QString>("shown");
    // With nothing chosen the desktop's language decides and its territory does not matter: each
    // Chinese locale gives Chinese, other languages give English.
    QTest::newRow("none chosen, Chinese desktop") << "" << "zh_CN" << "Chinese";
    QTest::newRow("none chosen, Taiwanese desktop") << "" << "zh_TW" << "Chinese";
    QTest::newRow("none chosen, Hong Kong desktop") << "" << "zh_HK" << "Chinese";
    QTest::newRow("none chosen, English desktop") << "" << "en_GB" << "English";
    QTest::newRow("none chosen, Japanese desktop") << "" << "ja_JP" << "English";
    QTest::newRow("none chosen, C locale") << "" << "C" << "English";
    QTest::newRow("Chinese chosen on an English desktop") << "Chinese" << "en_US" << "Chinese";
    QTest::newRow("English chosen on a Chinese desktop") << "English" << "zh_CN" << "English";
    // Any other name stands as chosen (the translation then used is English).
    QTest::newRow("lower-case name kept") << "chinese" << "zh_CN" << "chinese";
}

void TestWindowParts::languageToShowFollowsTheDesktop()
{
    QFETCH(QString, chosen);
    QFETCH(QString, desktop);
    QFETCH(QString, shown);
    // The desktop's locale is passed in, so the result does not depend on the machine the test
    // runs on.
    QCOMPARE(languageToShow(chosen, QLocale(desktop)), shown);
}

void TestWindowParts::headingTexts_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("inToolTip");

    // Without a folder the heading is empty, and it is left to the tooltip to say that none has
    // been chosen.
    QTest::newRow("no folder") << int(LOCAL) << "" << "" << true << "" << QStringList{"还没有选择本地文件夹"};
    QTest::newRow("local folder") << int(LOCAL) << "/home/u/Music" << "" << true << "/home/u/Music"
                                  << QStringList{"本地文件夹：/home/u/Music"};
    QTest::newRow("device with a name") << int(REMOTE) << "/media/u/SANSA/Music" << "SANSA" << true
                                        << "SANSA（/media/u/SANSA/Music）"
                                        << QStringList{"设备文件夹：/media/u/SANSA/Music", "设备：SANSA"};
    // Without a device name the path stands in the heading. When a name is known, as in the next
    // case, it replaces the path, which then has to be found in the tooltip.
    QTest::newRow("device not connected, no name")
        << int(REMOTE) << "/media/u/SANSA/Music" << "" << false << "/media/u/SANSA/Music（未连接）"
        << QStringList{"设备文件夹：/media/u/SANSA/Music", "F5"};
    QTest::newRow("device not connected, named")
        << int(REMOTE) << "/media/u/SANSA/Music" << "SANSA" << false << "SANSA（未连接）"
        << QStringList{"/media/u/SANSA/Music", "设备：SANSA", "F5"};
    // A missing local folder is worded as not found, while a missing device folder is worded as
    // not connected.
    QTest::newRow("local folder not found") << int(LOCAL) << "/mnt/disk/Music" << "" << false
                                            << "/mnt/disk/Music（找不到）" << QStringList{"本地文件夹：/mnt/disk/Music"};
}

void TestWindowParts::headingTexts()
{
    QFETCH(int, side);
    QFETCH(QString, path);
    QFETCH(QString, deviceName);
    QFETCH(bool, present);
    QFETCH(QString, text);
    QFETCH(QStringList, inToolTip);
    const HeadingText::Folder folder{path, deviceName, present};
    QCOMPARE(HeadingText::text(pathType(side), folder), text);
    const QString tip = HeadingText::toolTip(pathType(side), folder);
    // The tooltip is checked for the parts that must be in it, so its remaining wording can change
    // without touching the test. The whole tooltip is printed on failure.
    for (const QString &part : inToolTip)
        QVERIFY2(tip.contains(part), qPrintable(tip));
}

void TestWindowParts::statusMessagesExpireAndNoticesStay()
{
    QStatusBar bar;
    bar.resize(600, 30);
    // The bar has to be shown: isVisible() is false for a child as long as its window is hidden,
    // so the visibility checks below would mean nothing.
    bar.show();
    StatusMessages messages(&bar, 100);
    // The label is found by its object name, so renaming it in the window code breaks this test.
    auto *notices = bar.findChild<QLabel *>(QStringLiteral("statusNotices"));
    QVERIFY(notices);
    QString word = QStringLiteral("first");
    // Notices and messages are passed as functions, not as texts, so that they can be worded again
    // later. The variables they refer to must live for as long as they may be called.
    messages.setNotices({[&word] { return QStringLiteral("notice ") + word; }});
    QCOMPARE(notices->text(), QStringLiteral("notice first"));

    int count = 1;
    messages.show([&count] { return QStringLiteral("copied %1").arg(count); });
    QCOMPARE(bar.currentMessage(), QStringLiteral("copied 1"));
    // A status bar hides its ordinary widgets while it shows a temporary message. The message
    // cannot expire between these lines despite its 100 ms, because no events are processed until
    // the QTRY checks.
    QVERIFY(!notices->isVisible()); // under the message
    // Worded anew from what it says, as a language switch does.
    count = 2;
    word = QStringLiteral("again");
    messages.retranslate();
    QCOMPARE(bar.currentMessage(), QStringLiteral("copied 2"));
    QCOMPARE(notices->text(), QStringLiteral("notice again"));
    // The message goes; the notice is there again.
    QTRY_COMPARE(bar.currentMessage(), QString());
    QTRY_VERIFY(notices->isVisible());
    // Asks for new wording after the message has run out: the expired message must have been
    // forgotten, or this would put it back on the bar.
    messages.retranslate();
    QCOMPARE(bar.currentMessage(), QString()); // an expired message does not return

    messages.setNotices({});
    QCOMPARE(notices->text(), QString());
}

void TestWindowParts::elidedLabelKeepsItsText()
{
    ElidedLabel label(Qt::ElideMiddle);
    const QString text = QStringLiteral("/a/rather/long/path/of/folders/that/will/not/fit/Music");
    label.setText(text);
    // A third of the text's width forces a cut with any font, as the width is measured with the
    // label's own font and not given as a fixed number of pixels.
    label.resize(label.fontMetrics().horizontalAdvance(text) / 3, 20);
    QVERIFY(label.isElided());
    // Eliding concerns the drawing alone; text() must return the full path, or a wider label could
    // not show it again.
    QCOMPARE(label.text(), text);
    // A long text never asks for the window to grow.
    QVERIFY(label.minimumSizeHint().width() < label.fontMetrics().horizontalAdvance(text) / 3);
    // The ten pixels beyond the text's width leave some room to spare, so the check does not hang
    // on an exact fit.
    label.resize(label.fontMetrics().horizontalAdvance(text) + 10, 20);
    QVERIFY(!label.isElided());
}

// Each dimension is the smaller of the preferred size and nine tenths of the available one,
// rounded down, and the result is centred in the available area. Width and height are decided
// separately.
void TestWindowParts::openingGeometry_data()
{
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("place");
    QTest::newRow("room enough: the preferred size, centred")
        << QSize(1200, 720) << QRect(0, 0, 1920, 1040) << QRect(360, 160, 1200, 720);
    // Nine tenths of 1024 is 921.6, cut to 921, and of 700 it is 630. Centring leaves (1024 - 921)
    // / 2 = 51 on the left and 35 above.
    QTest::newRow("1024x700: nine tenths each way")
        << QSize(1200, 720) << QRect(0, 0, 1024, 700) << QRect(51, 35, 921, 630);
    // The width of 1200 fits within nine tenths of 1600 and stays. The height is cut to 691 of
    // 768, which leaves 38 above.
    QTest::newRow("only too tall") << QSize(1200, 720) << QRect(0, 0, 1600, 768) << QRect(200, 38, 1200, 691);
    // The area starts at x = 1980 and is 1220 wide. Nine tenths are 1098, and half the remaining
    // 122 is 61, added to the area's own left edge; without that edge the window would open on the
    // first screen.
    QTest::newRow("a panel on the left, a second screen")
        << QSize(1200, 720) << QRect(1920 + 60, 0, 1280 - 60, 800) << QRect(1920 + 60 + 61, 40, 1098, 720);
}

void TestWindowParts::openingGeometry()
{
    QFETCH(QSize, preferred);
    QFETCH(QRect, available);
    QFETCH(QRect, place);
    // The leading :: is needed because the test slot has the same name and would be found first
    // inside the class.
    QCOMPARE(::openingGeometry(preferred, available), place);
}

// Supplies main() with a QApplication, which has to exist before the widgets in these tests are
// created.
QTEST_MAIN(TestWindowParts)
#include "tst_ui_windowparts.moc"
