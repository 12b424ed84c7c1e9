#pragma once

#include "window/side.h"

class QTableWidget;

// How a song table looks and sorts: read-only one-line cells, a click that
// selects the whole row, header clicks that sort the view.
namespace SongTable {

// Once, after the form is set up.
void setUp(QTableWidget *table);
// The header sort the side's table had at the last close comes back, and
// every change of it by the user is remembered.
void rememberHeaderSort(QTableWidget *table, pathType side);
// The sort setting changed: the header's sort gives way to it.
void clearHeaderSort(QTableWidget *table);
// The header's sort, or else the sort setting's, once more (its order changed
// with the language).
void sortAgain(QTableWidget *table);
// A table whose folder is not there now keeps its rows, drawn as not
// available (greyed text); the rows can still be looked at and selected.
void showAvailable(QTableWidget *table, bool available);

} // namespace SongTable
