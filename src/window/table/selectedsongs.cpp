/*
 * Reads the selected rows' catalogue values from their column 0 items, run by run from the top.
 * Rows with a title or an artist become pairs; a row lacking both is listed by its file name.
 */
#include "window/table/selectedsongs.h"

#include "window/table/rowdata.h"
#include "window/table/rowruns.h"

#include <QTableWidget>

SelectedSongs SelectedSongs::of(const QTableWidget *table)
{
    SelectedSongs songs;
    if (table->rowCount() == 0)
        return songs;
    for (const auto &[first, last] : RowRuns::selected(table)) {
        for (int row = first; row <= last; ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            // Without a title item a row has no values to read, so it is left out.
            if (!item)
                continue;
            const QString title = item->data(RowData::Title).toString();
            const QString artist = item->data(RowData::Artist).toString();
            if (title.isEmpty() && artist.isEmpty())
                songs.ownFiles.append(item->data(RowData::FileName).toString());
            else
                songs.pairs.append({title, artist});
        }
    }
    return songs;
}
