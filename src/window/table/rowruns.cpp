#include "window/table/rowruns.h"

#include <QItemSelection>
#include <QTableWidget>
#include <algorithm>

RowRuns::Runs RowRuns::merged(Runs spans, int rowCount)
{
    for (auto &[top, bottom] : spans) {
        top = qMax(0, top);
        bottom = qMin(bottom, rowCount - 1);
    }
    std::sort(spans.begin(), spans.end());
    Runs runs;
    for (const auto &[top, bottom] : std::as_const(spans)) {
        if (top > bottom)
            continue;
        if (!runs.isEmpty() && top <= runs.last().second + 1)
            runs.last().second = qMax(runs.last().second, bottom);
        else
            runs.append({top, bottom});
    }
    return runs;
}

RowRuns::Runs RowRuns::where(int rows, const std::function<bool(int)> &holds)
{
    Runs runs;
    int first = -1;
    for (int row = 0; row <= rows; ++row) {
        const bool held = row < rows && holds(row);
        if (held && first < 0) {
            first = row;
        } else if (!held && first >= 0) {
            runs.append({first, row - 1});
            first = -1;
        }
    }
    return runs;
}

RowRuns::Runs RowRuns::selected(const QTableWidget *table)
{
    Runs spans;
    const QItemSelection selection = table->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        spans.append({range.top(), range.bottom()});
    return merged(spans, table->rowCount());
}

void RowRuns::select(QTableWidget *table, const Runs &runs)
{
    QAbstractItemModel *model = table->model();
    const int lastColumn = table->columnCount() - 1;
    QItemSelection selection;
    for (const auto &[first, last] : runs)
        selection.append(QItemSelectionRange(model->index(first, 0), model->index(last, lastColumn)));
    QItemSelectionModel *selectionModel = table->selectionModel();
    // Replacing one selection of many ranges by another compares every
    // range with every other; from an empty selection it is one pass. The
    // view, while not updating, skips the region of every range (slow for
    // thousands of them) and repaints once instead. The ranges already span
    // every column: the Rows flag would merge each one into all before it.
    table->setUpdatesEnabled(false);
    if (selectionModel->hasSelection())
        selectionModel->clearSelection();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    table->setUpdatesEnabled(true);
}
