#pragma once

class QTableWidget;

// How a song table looks and sorts: read-only one-line cells, header clicks
// that sort the view, and column widths that fit their captions and values.
namespace SongTable {

// Once, after the form is set up.
void setUp(QTableWidget *table);
// Title, artist and album share the width; year and track take what their
// caption and four digits need; genre a moderate fixed share. Again after
// every language change, as the captions' widths change.
void sizeColumns(QTableWidget *table);
// A table whose folder is not there now keeps its rows, drawn as not
// available (greyed text); the rows can still be looked at and selected.
void showAvailable(QTableWidget *table, bool available);

} // namespace SongTable
