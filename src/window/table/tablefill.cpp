#include "window/table/tablefill.h"

#include "base/filenames.h"
#include "catalogue/catalogue.h"
#include "songs/comparison.h"
#include "window/table/pinyin.h"
#include "window/table/rowdata.h"
#include "window/table/songcell.h"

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
using RowCells = std::array<SongCell *, 6>;

RowCells makeRow(const QFont &untaggedFont, const Catalogue::ShownRow &row)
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
    titleItem->linkRow(cells[1], cells[2], cells[5]);
    return cells;
}

void putRow(QTableWidget *table, int r, const RowCells &cells)
{
    for (int column = 0; column < int(cells.size()); ++column) {
        if (cells[column])
            table->setItem(r, column, cells[column]);
    }
}

// One table row from a catalogue row's values.
void setRow(QTableWidget *table, int r, const QFont &untaggedFont, const Catalogue::ShownRow &row)
{
    putRow(table, r, makeRow(untaggedFont, row));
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
int fillRows(QTableWidget *table, Catalogue &catalogue, const QString &filter, int sortBy, SongKeys *keys,
             const SongKeys *skipPresentIn)
{
    const int rows = table->rowCount();
    const QFont untaggedFont = italicOf(table);
    const std::optional<PinyinSearch> pinyin = pinyinSearch(table, filter);
    bool chinese = false;
    int r = 0;
    catalogue.readShownRows(pinyin ? QString() : filter, sortBy, [&](const Catalogue::ShownRow &row) {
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
        setRow(table, r, untaggedFont, row);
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

// SQLite's default order of texts: by character code, which is UTF-8's
// byte order. UTF-16 code units agree except that surrogates (characters
// past U+FFFF) must come after U+E000..U+FFFF.
int compareByCode(QStringView a, QStringView b)
{
    const auto order = [](char16_t c) { return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : int(c); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return order(x) < order(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A row's place in the catalogue's order: its sort column's value, then its rowid.
struct SortPlace
{
    QString key;
    qint64 rowid = 0;
};

bool before(const SortPlace &a, const SortPlace &b)
{
    const int c = compareByCode(a.key, b.key);
    return c < 0 || (c == 0 && a.rowid < b.rowid);
}

QString sortValue(const CatalogueRow &row, int sortBy)
{
    return sortBy == 2 ? row.tags.artist : sortBy == 3 ? row.tags.album : row.tags.title;
}

// The place of table row r; false when its value was cut for display.
bool placeOfRow(const QTableWidget *table, int r, int sortBy, SortPlace *place)
{
    const QTableWidgetItem *title = table->item(r, 0);
    if (!title)
        return false;
    place->rowid = title->data(RowData::RowId).toLongLong();
    if (sortBy == 2) {
        place->key = title->data(RowData::Artist).toString();
    } else if (sortBy == 3) {
        const QTableWidgetItem *album = table->item(r, 2);
        place->key = album ? album->text() : QString();
        if (place->key.size() >= TableFill::cellTextLimit && place->key.endsWith(QChar(0x2026)))
            return false; // perhaps cut short
    } else {
        place->key = title->data(RowData::Title).toString();
    }
    return true;
}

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
                     const SongKeys *skipPresentIn)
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
        filled = fillRows(table, catalogue, filter, sortBy, filter.isEmpty() ? keys : nullptr, skipPresentIn);
    }
    // Rows the other side has were skipped, or the catalogue had fewer rows
    // than counted: no row is left showing what an earlier fill put there.
    if (filled < table->rowCount())
        table->setRowCount(filled);
    if (filled > 0) {
        QAbstractItemModel *model = table->model();
        emit model->dataChanged(model->index(0, 0), model->index(filled - 1, table->columnCount() - 1));
    }
    if (sortColumn != -1) {
        {
            const QSignalBlocker quiet(header);
            header->setSortIndicator(sortColumn, sortOrder);
        }
        table->model()->sort(sortColumn, sortOrder);
    }
    table->setUpdatesEnabled(true);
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

void TableFill::appendRows(QTableWidget *table, const QList<CatalogueRow> &rows)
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
        setRow(table, r++, untaggedFont, shown);
    }
    noteChinese(table, chinese);
    table->setSortingEnabled(sorting);
}

bool TableFill::applyChanges(QTableWidget *table, const ScanChanges &changes, int sortBy)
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

    QList<const CatalogueRow *> coming;
    for (const CatalogueRow &row : changes.updated)
        coming.append(&row);
    for (const CatalogueRow &row : changes.added)
        coming.append(&row);
    std::sort(coming.begin(), coming.end(), [sortBy](const CatalogueRow *a, const CatalogueRow *b) {
        return before({sortValue(*a, sortBy), a->rowid}, {sortValue(*b, sortBy), b->rowid});
    });

    bool exact = true;
    if (!going.isEmpty()) {
        for (int r = table->rowCount() - 1; r >= 0; --r) {
            const QTableWidgetItem *title = table->item(r, 0);
            if (title && going.contains(title->data(RowData::RowId).toLongLong()))
                table->removeRow(r);
        }
    }
    const QFont untaggedFont = italicOf(table);
    int from = 0; // rows come in order: each lands after the one before
    for (const CatalogueRow *row : coming) {
        const SortPlace place{sortValue(*row, sortBy), row->rowid};
        int low = from;
        int high = table->rowCount();
        while (exact && low < high) {
            const int mid = low + (high - low) / 2;
            SortPlace there;
            exact = placeOfRow(table, mid, sortBy, &there);
            if (before(there, place))
                low = mid + 1;
            else
                high = mid;
        }
        if (!exact)
            break;
        table->insertRow(low);
        const Catalogue::ShownRow shown = shownRow(*row);
        noteChinese(table, isChinese(shown));
        setRow(table, low, untaggedFont, shown);
        from = low + 1;
    }
    return exact;
}
