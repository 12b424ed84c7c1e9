#pragma once

#include <Qt>

// What the title cell (column 0, a TitleCell) of every table row carries besides its text:
// the row's catalogue values as stored. Cell texts are for people (they may be
// elided or show a file name); selection, comparison and copy read these.
namespace RowData {
constexpr int Title = Qt::UserRole;        // catalogue title, in full
constexpr int Artist = Qt::UserRole + 1;   // catalogue artist, in full
constexpr int FileName = Qt::UserRole + 2; // catalogue fileName (see core/filenames.h)
constexpr int RowId = Qt::UserRole + 3;    // catalogue rowid; 0 for a row read but not yet written
} // namespace RowData
