#pragma once

#include "window/table/rowdata.h"

#include <QStringList>
#include <QTableWidget>

// Every cell's text and the rowid, row by row in the table's order: what a
// person and the window's operations see of a song table.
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
