#pragma once

#include "scan/folderscan.h"
#include "window/table/songcolumns.h"

#include <QList>
#include <QString>

class QSqlQuery;
class QTableWidget;
class SongKeys;

// Fills a song table from the catalogue: one row of cells per catalogue row,
// in the statement's order, the catalogue's values kept on the title cell.
namespace TableFill {

// A tag of megabytes would make every repaint crawl: cells and tooltips show
// a bounded start of it; the catalogue keeps the value as read.
constexpr int cellTextLimit = 300;
constexpr int toolTipLimit = 2000;

// The first `limit` characters of text and an ellipsis, never half a
// character; text itself when it fits.
QString capped(const QString &text, int limit);
// The tooltip of a tagged song's title cell when the song is in a sub-folder.
QString fileToolTip(const QString &fileName);

// The cells of the columns that tell files apart, made only while one of
// them shows; their size and lyrics only while the folder is there.
struct FileCells
{
    bool shown = false;
    SongColumns::FileFactsOf facts;
};

// The side's whole catalogue (empty filter) or the rows matching filter, in
// the order of sortBy (1 title, 2 artist, 3 album: that column as a header
// sort orders it, in the window's language), or of the header's sort when
// the user chose one. `keys` collects the songs of a whole fill; rows whose
// song `skipPresentIn` has are left out.
void fill(QTableWidget *table, QSqlQuery &query, const QString &filter, int sortBy, SongKeys *keys,
          const SongKeys *skipPresentIn, const FileCells *files = nullptr);
// A table without a header sort in the sort setting's order once more (the
// language changed); rows with an empty value in its column stay last.
void orderBySetting(QTableWidget *table);

// The rows fill() shows for filter: those whose title, artist or album holds
// it, and, in a table showing Chinese songs, those whose title or artist's
// pinyin holds it.
int countMatching(const QTableWidget *table, QSqlQuery &query, const QString &filter);

// Whether every row matching `typed` also matches `shown` (the filter the
// table shows): `typed` adds to its end. Then, when as many rows match
// `typed` as the table shows, they are the very rows shown.
bool narrows(const QString &shown, const QString &typed);
// Follows a scan's changes row by row instead of a refill, for a table that
// shows the whole catalogue in the order of sortBy (no search, no header
// sort): removed and rewritten rows go, new and rewritten ones land where a
// fill would put them. False when that could not be done exactly (too many
// rows would move one by one); the table must then be refilled.
bool applyChanges(QTableWidget *table, const ScanChanges &changes, int sortBy, const FileCells *files = nullptr);

// Rows read from the folder but not in the catalogue (it could not be
// written), added at the end of the table.
void appendRows(QTableWidget *table, const QList<CatalogueRow> &rows, const FileCells *files = nullptr);

} // namespace TableFill
