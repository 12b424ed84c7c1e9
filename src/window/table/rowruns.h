#pragma once

#include <QList>
#include <QPair>
#include <functional>

class QTableWidget;

// Sets of table rows as runs: sorted [first, last] pairs that neither overlap
// nor touch, so that a selection of 100,000 rows is a handful of pairs.
namespace RowRuns {

using Runs = QList<QPair<int, int>>;

// The runs covering `spans` (pairs [top, bottom] in any order, overlapping or
// not), clipped to the rows 0 .. rowCount - 1.
Runs merged(Runs spans, int rowCount);
// The runs of rows 0 .. rows - 1 for which holds(row) is true.
Runs where(int rows, const std::function<bool(int row)> &holds);
// The rows with any cell selected: read from the selection's ranges, not
// from every selected cell (select-all of 100,000 rows is 600,000 of them).
Runs selected(const QTableWidget *table);
// Makes the runs the table's selection, every column of each row.
void select(QTableWidget *table, const Runs &runs);

} // namespace RowRuns
