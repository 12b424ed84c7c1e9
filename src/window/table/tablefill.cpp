#include "window/table/tablefill.h"

#include "base/filenames.h"
#include "catalogue/catalogue.h"
#include "songs/comparison.h"
#include "window/table/pinyin.h"
#include "window/table/rowdata.h"
#include "window/table/songcell.h"
#include "window/table/songcolumns.h"
#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <array>
#include <optional>

namespace {

using TableFill::capped;
using TableFill::cellTextLimit;
using TableFill::toolTipLimit;

// Cells show the catalogue; an edit would change nothing on disk.
constexpr Qt::ItemFlags cellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

template <typename Cell = SongCell>
Cell *textItem(const QString &text)
{
    auto *item = new Cell(capped(text, cellTextLimit));
    item->setFlags(cellFlags);
    if (text.size() > cellTextLimit)
        item->setToolTip(capped(text, toolTipLimit));
    return item;
}

// A year or track number; 0 means the tag had none and leaves the cell empty.
// Numbers are kept as numbers so that a header click sorts 2 before 10.
// A number is served by the row's title cell.
SongCell *numberItem(TitleCell *row, int column, const QVariant &value, qint64 *number)
{
    bool isNumber = false;
    *number = value.toLongLong(&isNumber);
    if (isNumber) {
        if (*number == 0)
            return nullptr;
        auto *item = new SongCell;
        item->setFlags(cellFlags);
        item->showRowValue(row, column, true);
        return item;
    }
    *number = 0;
    const QString text = value.toString();
    return text.isEmpty() ? nullptr : textItem(text);
}

// A text cell: served by the row's title cell when shown whole, else a cut
// text of its own with the value in its tooltip.
SongCell *valueItem(TitleCell *row, int column, const QString &value)
{
    if (value.isEmpty())
        return nullptr;
    if (value.size() > cellTextLimit)
        return textItem(value);
    auto *item = new SongCell;
    item->setFlags(cellFlags);
    item->showRowValue(row, column, false);
    return item;
}

// A row's cells before they go into the table; null where the value is empty.
using RowCells = std::array<SongCell *, SongColumns::Count>;

// The file's name (with its sub-folder) and format; its size and lyrics
// when the folder can be asked.
void addFileCells(RowCells &cells, const Catalogue::ShownRow &row, const SongColumns::FileFactsOf &facts)
{
    const QString shown = displayFileName(row.fileName);
    cells[SongColumns::File] = textItem(shown);
    const qsizetype dot = shown.lastIndexOf(QLatin1Char('.'));
    if (dot > shown.lastIndexOf(QLatin1Char('/')) + 1)
        cells[SongColumns::Format] = textItem(shown.mid(dot + 1).toUpper());
    if (!facts)
        return;
    const SongColumns::FileFacts known = facts(row.fileName);
    if (known.size >= 0) {
        auto *size = textItem(windowSize(known.size));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        size->setSortNumber(known.size);
        cells[SongColumns::Size] = size;
    }
    const QString mark = SongColumns::lyricsMark(known.lyrics);
    if (!mark.isEmpty())
        cells[SongColumns::Lyrics] = textItem(mark);
}

RowCells makeRow(const QFont &untaggedFont, const Catalogue::ShownRow &row, const TableFill::FileCells *files)
{
    TitleCell *titleItem = nullptr;
    if (row.title.isEmpty() && row.artist.isEmpty()) {
        // Without tags a blank row would say nothing: show the file.
        const QString shown = displayFileName(row.fileName);
        titleItem = new TitleCell(capped(shown, cellTextLimit));
        titleItem->setFlags(cellFlags);
        titleItem->setFont(untaggedFont);
        titleItem->setToolTip(QCoreApplication::translate(
                                  "Tunebridge", "这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1")
                                  .arg(capped(shown, toolTipLimit)));
    } else if (row.title.size() > cellTextLimit) {
        titleItem = textItem<TitleCell>(row.title);
    } else {
        titleItem = new TitleCell;
        titleItem->setFlags(cellFlags);
        titleItem->showRowValue(titleItem, 0, false);
    }
    titleItem->setRowValues(row.title, row.artist, row.fileName, row.rowid);
    RowCells cells{};
    cells[0] = titleItem;
    cells[1] = valueItem(titleItem, 1, row.artist);
    cells[2] = valueItem(titleItem, 2, row.album);
    cells[3] = valueItem(titleItem, 3, row.genre);
    qint64 year = 0;
    qint64 track = 0;
    cells[4] = numberItem(titleItem, 4, row.year, &year);
    cells[5] = numberItem(titleItem, 5, row.track, &track);
    titleItem->setShownValues(row.album, row.genre, year, track);
    if (files && files->shown)
        addFileCells(cells, row, files->facts);
    titleItem->linkRow(cells[1], cells[2], cells[5]);
    return cells;
}

void putRow(QTableWidget *table, int r, const RowCells &cells)
{
    for (int column = 0; column < int(cells.size()); ++column) {
        if (!cells[column])
            continue;
        if (column < table->columnCount())
            table->setItem(r, column, cells[column]);
        else
            delete cells[column];
    }
}

// One table row from a catalogue row's values.
void setRow(QTableWidget *table, int r, const QFont &untaggedFont, const Catalogue::ShownRow &row,
            const TableFill::FileCells *files)
{
    putRow(table, r, makeRow(untaggedFont, row, files));
}

Catalogue::ShownRow shownRow(const CatalogueRow &row)
{
    return {row.tags.title, row.tags.artist,         row.tags.album, row.tags.genre, qlonglong(row.tags.year),
            qlonglong(row.tags.track), row.fileName, row.rowid};
}

QFont italicOf(const QTableWidget *table)
{
    QFont font = table->font();
    font.setItalic(true);
    return font;
}

// Whether a row's value holds typed as SQLite's LIKE finds it: ASCII
// letters without regard to case, every other character as it is.
bool containsLikeSql(const QString &value, const QString &typedLower)
{
    const auto folded = [](QChar c) { return c.unicode() < 0x80 ? c.toLower() : c; };
    const qsizetype n = typedLower.size();
    for (qsizetype at = 0; at + n <= value.size(); ++at) {
        qsizetype i = 0;
        while (i < n && folded(value.at(at + i)) == typedLower.at(i))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// A search of a table that shows Chinese songs may be pinyin: such a search
// reads every row and keeps those the search box finds as text or as pinyin.
struct PinyinSearch
{
    QString lower; // as the text is matched
    QString plain; // as the pinyin is matched
    bool matches(const Catalogue::ShownRow &row) const
    {
        return containsLikeSql(row.title, lower) || containsLikeSql(row.artist, lower)
               || containsLikeSql(row.album, lower) || Pinyin::matches(row.title, plain)
               || Pinyin::matches(row.artist, plain);
    }
};

const char *const chineseRowsProperty = "showsChinese";

std::optional<PinyinSearch> pinyinSearch(const QTableWidget *table, const QString &filter)
{
    if (!table->property(chineseRowsProperty).toBool() || !Pinyin::couldBeTyped(filter))
        return std::nullopt;
    return PinyinSearch{filter.toLower(), Pinyin::normalized(filter)};
}

// After a fill of every row, or rows added: whether any is Chinese, which
// makes a later search look at pinyin too.
void noteChinese(QTableWidget *table, bool chinese)
{
    if (chinese && !table->property(chineseRowsProperty).toBool()) {
        table->setProperty(chineseRowsProperty, true);
        Pinyin::warmUp();
    }
}

bool isChinese(const Catalogue::ShownRow &row)
{
    return Pinyin::hasHan(row.title) || Pinyin::hasHan(row.artist);
}

// The catalogue's rows (all, or those matching filter) into the table's
// first rows; returns how many.
int fillRows(QTableWidget *table, Catalogue &catalogue, const QString &filter, SongKeys *keys,
             const SongKeys *skipPresentIn, const TableFill::FileCells *files)
{
    const int rows = table->rowCount();
    const QFont untaggedFont = italicOf(table);
    const std::optional<PinyinSearch> pinyin = pinyinSearch(table, filter);
    bool chinese = false;
    int r = 0;
    // In the order stored: the rows are ordered once all are in.
    catalogue.readShownRows(pinyin ? QString() : filter, Catalogue::storedOrder, [&](const Catalogue::ShownRow &row) {
        if (r >= rows)
            return false;
        if (pinyin && !pinyin->matches(row))
            return true;
        if (keys)
            keys->addRow(row.title, row.artist);
        if (filter.isEmpty() && !chinese)
            chinese = isChinese(row);
        if (skipPresentIn) {
            const quint64 key = songKey(row.title, row.artist);
            if (key == 0 || skipPresentIn->contains(key))
                return true;
        }
        setRow(table, r, untaggedFont, row, files);
        ++r;
        return true;
    });
    if (keys)
        keys->finish();
    if (filter.isEmpty()) {
        table->setProperty(chineseRowsProperty, false);
        noteChinese(table, chinese);
    }
    return r;
}

// The column the sort setting orders by (1 title, 2 artist, 3 album).
int settingColumn(int sortBy)
{
    return sortBy == 2 ? 1 : sortBy == 3 ? 2 : 0;
}

const char *const settingColumnProperty = "settingSortColumn";

// Rows removed one by one cost far more than a refill beyond this many.
constexpr qsizetype maxRowsMoved = 200;

} // namespace

QString TableFill::fileToolTip(const QString &fileName)
{
    return QCoreApplication::translate("Tunebridge", "文件：%1").arg(capped(displayFileName(fileName), toolTipLimit));
}

QString TableFill::capped(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    if (text.at(limit - 1).isHighSurrogate())
        --limit; // never split a character in two
    return text.left(limit) + QChar(0x2026);
}

void TableFill::fill(QTableWidget *table, QSqlQuery &query, const QString &filter, int sortBy, SongKeys *keys,
                     const SongKeys *skipPresentIn, const FileCells *files)
{
    Catalogue catalogue(query);
    // A pinyin search knows its rows once it has read them all: room for
    // every row, the rest cut off after.
    const int n = filter.isEmpty() || pinyinSearch(table, filter) ? catalogue.count() : catalogue.countMatching(filter);

    table->setUpdatesEnabled(false);
    // Rows must land where the statement puts them, not be moved one by one
    // as they come: the user's header sort is set aside (on an empty table,
    // so nothing is re-sorted) and orders the rows once all are in. The
    // header is quiet meanwhile: to its listeners the sort never changed.
    QHeaderView *header = table->horizontalHeader();
    const int sortColumn = table->isSortingEnabled() ? header->sortIndicatorSection() : -1;
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    table->clearContents();
    if (sortColumn != -1) {
        table->setRowCount(0);
        const QSignalBlocker quiet(header);
        header->setSortIndicator(-1, sortOrder);
    }
    table->setRowCount(n);
    int filled = 0;
    {
        // The view hears of the new cells once, not once per cell: it has
        // nothing to measure (rows one line high, columns sized apart).
        const QSignalBlocker quiet(table->model());
        filled = fillRows(table, catalogue, filter, filter.isEmpty() ? keys : nullptr, skipPresentIn, files);
    }
    // Rows the other side has were skipped, or the catalogue had fewer rows
    // than counted: no row is left showing what an earlier fill put there.
    if (filled < table->rowCount())
        table->setRowCount(filled);
    if (filled > 0) {
        QAbstractItemModel *model = table->model();
        emit model->dataChanged(model->index(0, 0), model->index(filled - 1, table->columnCount() - 1));
    }
    table->setProperty(settingColumnProperty, settingColumn(sortBy));
    if (sortColumn != -1) {
        {
            const QSignalBlocker quiet(header);
            header->setSortIndicator(sortColumn, sortOrder);
        }
        table->model()->sort(sortColumn, sortOrder);
    } else {
        TableFill::orderBySetting(table);
    }
    table->setUpdatesEnabled(true);
}

void TableFill::orderBySetting(QTableWidget *table)
{
    const QVariant column = table->property(settingColumnProperty);
    if (column.isValid())
        table->model()->sort(column.toInt(), Qt::AscendingOrder);
}

int TableFill::countMatching(const QTableWidget *table, QSqlQuery &query, const QString &filter)
{
    Catalogue catalogue(query);
    const std::optional<PinyinSearch> pinyin = pinyinSearch(table, filter);
    if (!pinyin)
        return catalogue.countMatching(filter);
    int count = 0;
    catalogue.readShownRows(QString(), 1, [&](const Catalogue::ShownRow &row) {
        count += pinyin->matches(row) ? 1 : 0;
        return true;
    });
    return count;
}

bool TableFill::narrows(const QString &shown, const QString &typed)
{
    return typed.size() > shown.size() && typed.startsWith(shown);
}

void TableFill::appendRows(QTableWidget *table, const QList<CatalogueRow> &rows, const FileCells *files)
{
    if (rows.isEmpty())
        return;
    const QFont untaggedFont = italicOf(table);
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false); // rows land where they are put, then the view's sort applies
    int r = table->rowCount();
    table->setRowCount(r + int(rows.size()));
    bool chinese = false;
    for (const CatalogueRow &row : rows) {
        const Catalogue::ShownRow shown = shownRow(row);
        chinese = chinese || isChinese(shown);
        setRow(table, r++, untaggedFont, shown, files);
    }
    noteChinese(table, chinese);
    table->setSortingEnabled(sorting);
}

bool TableFill::applyChanges(QTableWidget *table, const ScanChanges &changes, int sortBy, const FileCells *files)
{
    // Under a header sort rows would not stay where they are put.
    if (changes.removed.size() + changes.updated.size() > maxRowsMoved
        || table->horizontalHeader()->sortIndicatorSection() != -1)
        return false;
    QSet<qint64> going;
    for (qint64 rowid : changes.removed)
        going.insert(rowid);
    for (const CatalogueRow &row : changes.updated)
        going.insert(row.rowid);
    if (!going.isEmpty()) {
        for (int r = table->rowCount() - 1; r >= 0; --r) {
            const QTableWidgetItem *title = table->item(r, 0);
            if (title && going.contains(title->data(RowData::RowId).toLongLong()))
                table->removeRow(r);
        }
    }

    const QFont untaggedFont = italicOf(table);
    QList<RowCells> coming;
    for (const auto *list : {&changes.updated, &changes.added}) {
        for (const CatalogueRow &row : *list)
            coming.append(makeRow(untaggedFont, shownRow(row), files));
    }
    // The order a fill leaves: rows read by rowid, then sorted by the
    // setting's column as a header sort orders it; rows with nothing in that
    // column stay after the others, by rowid.
    const int column = settingColumn(sortBy);
    const auto rowidOf = [](const QTableWidgetItem *title) { return title->data(RowData::RowId).toLongLong(); };
    const auto before = [&](const QTableWidgetItem *value, const QTableWidgetItem *title, const RowCells &cells) {
        const SongCell *place = cells[column];
        if (!value || !place)
            return !place && (value || rowidOf(title) < rowidOf(cells[0]));
        return *value < *place;
    };
    std::sort(coming.begin(), coming.end(),
              [&](const RowCells &a, const RowCells &b) { return before(a[column], a[0], b); });
    int from = 0; // rows come in order: each lands after the one before
    for (const RowCells &cells : coming) {
        int low = from;
        int high = table->rowCount();
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (before(table->item(mid, column), table->item(mid, 0), cells))
                low = mid + 1;
            else
                high = mid;
        }
        table->insertRow(low);
        noteChinese(table, Pinyin::hasHan(cells[0]->data(RowData::Title).toString())
                               || Pinyin::hasHan(cells[0]->data(RowData::Artist).toString()));
        putRow(table, low, cells);
        from = low + 1;
    }
    return true;
}
