#pragma once

#include "window/table/rowdata.h"

#include <QStringList>
#include <QTableWidget>

// Reading a song table as a person and the window's operations see it.

// A cell's text; "<none>" where the row has no item in that column (an
// empty cell of a song without that tag).
inline QString cell(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// One column's cells, top to bottom.
inline QStringList column(const QTableWidget *table, int index = 0)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << cell(table, row, index);
    return out;
}

inline QStringList sortedColumn(const QTableWidget *table, int index = 0)
{
    QStringList out = column(table, index);
    out.sort();
    return out;
}

// The first row whose title cell reads `title`; -1 when none does.
inline int rowWithTitle(const QTableWidget *table, const QString &title)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == title)
            return row;
    }
    return -1;
}

// The file names a table shows, sorted.
inline QStringList filesShown(const QTableWidget *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, 0)->data(RowData::FileName).toString();
    out.sort();
    return out;
}

// Every cell's text and the rowid, row by row in the table's order.
inline QStringList rowsShown(const QTableWidget &table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        cells << (table.item(r, 0) ? table.item(r, 0)->data(RowData::RowId).toString() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
