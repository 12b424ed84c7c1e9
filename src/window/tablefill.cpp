#include "window/tablefill.h"

#include "core/catalogue.h"
#include "core/comparison.h"
#include "core/filenames.h"
#include "rowdata.h"
#include "window/songcell.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>
#include <array>

namespace {

using TableFill::capped;
using TableFill::cellTextLimit;
using TableFill::toolTipLimit;

// Cells show the catalogue; an edit would change nothing on disk.
constexpr Qt::ItemFlags cellFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new SongCell(capped(text, cellTextLimit));
    item->setFlags(cellFlags);
    if (text.size() > cellTextLimit)
        item->setToolTip(capped(text, toolTipLimit));
    return item;
}

// A year or track number; 0 means the tag had none and leaves the cell empty.
// Numbers are kept as numbers so that a header click sorts 2 before 10.
QTableWidgetItem *numberItem(const QVariant &value)
{
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    if (isNumber) {
        if (number == 0)
            return nullptr;
        auto *item = new SongCell;
        item->setFlags(cellFlags);
        item->setData(Qt::DisplayRole, number);
        return item;
    }
    const QString text = value.toString();
    return text.isEmpty() ? nullptr : textItem(text);
}

// One table row from a catalogue row's values: title, artist, album,
// genre (texts), year, track (numbers), fileName, rowid.
void setRow(QTableWidget *table, int r, const QFont &untaggedFont, const QString &title, const QString &artist,
        const std::array<QVariant, 4> &rest, const QString &fileName, const QVariant &rowid)
{
    QTableWidgetItem *titleItem = nullptr;
    if (title.isEmpty() && artist.isEmpty()) {
        // Without tags a blank row would say nothing: show the file.
        const QString shown = displayFileName(fileName);
        titleItem = new SongCell(capped(shown, cellTextLimit));
        titleItem->setFlags(cellFlags);
        titleItem->setFont(untaggedFont);
        titleItem->setToolTip(QCoreApplication::translate(
                                  "Tunebridge", "这首歌曲没有标签（没有标题和艺术家），这里显示的是它的文件名：%1")
                                  .arg(capped(shown, toolTipLimit)));
    } else {
        titleItem = textItem(title);
        // A song in a sub-folder tells where it is.
        if (titleItem->toolTip().isEmpty() && fileName.contains(QLatin1Char('/')))
            titleItem->setToolTip(QCoreApplication::translate("Tunebridge", "文件：%1")
                                      .arg(capped(displayFileName(fileName), toolTipLimit)));
    }
    titleItem->setData(RowData::Title, title);
    titleItem->setData(RowData::Artist, artist);
    titleItem->setData(RowData::FileName, fileName);
    titleItem->setData(RowData::RowId, rowid);
    table->setItem(r, 0, titleItem);
    if (!artist.isEmpty())
        table->setItem(r, 1, textItem(artist));
    for (int k = 2; k < 4; ++k) {
        const QString text = rest.at(size_t(k - 2)).toString();
        if (!text.isEmpty())
            table->setItem(r, k, textItem(text));
    }
    for (int k = 4; k < 6; ++k) {
        if (QTableWidgetItem *item = numberItem(rest.at(size_t(k - 2))))
            table->setItem(r, k, item);
    }
}

QFont italicOf(const QTableWidget *table)
{
    QFont font = table->font();
    font.setItalic(true);
    return font;
}

// The rows of the statement `query` has run, into the table's first rows;
// returns how many.
int fillRows(QTableWidget *table, QSqlQuery &query, SongKeys *keys, const SongKeys *skipPresentIn)
{
    const int rows = table->rowCount();
    const SongKeys *other = skipPresentIn;
    const QFont untaggedFont = italicOf(table);
    int r = 0;
    while (r < rows && query.next()) {
        const QString title = query.value(0).toString();
        const QString artist = query.value(1).toString();
        if (keys)
            keys->addRow(title, artist);
        if (other) {
            const quint64 key = songKey(title, artist);
            if (key == 0 || other->contains(key))
                continue;
        }
        setRow(table, r, untaggedFont, title, artist,
               {query.value(2), query.value(3), query.value(4), query.value(5)}, query.value(6).toString(),
               query.value(7));
        ++r;
    }
    query.finish();
    if (keys)
        keys->finish();
    return r;
}

} // namespace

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
    const int n = filter.isEmpty() ? catalogue.count() : catalogue.countMatching(filter);

    table->setUpdatesEnabled(false);
    // Rows must land where the statement puts them, not be moved one by one
    // as they come: the user's header sort is set aside (on an empty table,
    // so nothing is re-sorted) and orders the rows once all are in.
    QHeaderView *header = table->horizontalHeader();
    const int sortColumn = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    table->clearContents();
    if (sortColumn != -1) {
        table->setRowCount(0);
        header->setSortIndicator(-1, sortOrder);
    }
    table->setRowCount(n);
    if (filter.isEmpty())
        catalogue.selectAllSorted(sortBy);
    else
        catalogue.selectMatching(filter, sortBy);
    int filled = 0;
    {
        // The view hears of the new cells once, not once per cell: it has
        // nothing to measure (rows one line high, columns sized apart).
        const QSignalBlocker quiet(table->model());
        filled = fillRows(table, query, filter.isEmpty() ? keys : nullptr, skipPresentIn);
    }
    if (skipPresentIn)
        table->setRowCount(filled); // the rows the other side has were skipped
    if (filled > 0) {
        QAbstractItemModel *model = table->model();
        emit model->dataChanged(model->index(0, 0), model->index(filled - 1, table->columnCount() - 1));
    }
    if (sortColumn != -1)
        header->setSortIndicator(sortColumn, sortOrder);
    table->setUpdatesEnabled(true);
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
    for (const CatalogueRow &row : rows) {
        setRow(table, r++, untaggedFont, row.tags.title, row.tags.artist,
               {row.tags.album, row.tags.genre, qlonglong(row.tags.year), qlonglong(row.tags.track)}, row.fileName,
               row.rowid);
    }
    table->setSortingEnabled(sorting);
}
