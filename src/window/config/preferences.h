#pragma once

#include "window/side.h"

#include <QList>

// What the window remembers of the user's habits beyond settings.json: kept
// in the user's configuration next to the recent folders, never in a music
// folder. Every part of the application reads these values here.
namespace Preferences {

// Start-up opens the folders the user last had (on by default).
bool reopenLastFolders();
void setReopenLastFolders(bool on);

// Scans descend into sub-folders (off by default).
bool includeSubfolders();
void setIncludeSubfolders(bool on);

// The widths the user gave a side's table columns; empty until the user
// resizes one.
QList<int> columnWidths(pathType side);
void setColumnWidths(pathType side, const QList<int> &widths);

// The header sort a side's table last had: its column (-1 for none) and order.
struct HeaderSort
{
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};
HeaderSort headerSort(pathType side);
void setHeaderSort(pathType side, HeaderSort sort);

// The columns a side's table hides; `byDefault` until the user shows or
// hides one from the header's menu.
QList<int> hiddenColumns(pathType side, const QList<int> &byDefault);
void setHiddenColumns(pathType side, const QList<int> &columns);

// The catalogue kept on this computer for the folder a side last had, when
// it is kept here (a device's working copy); empty for a folder that keeps
// its catalogue inside it.
QString keptCatalogue(pathType side, const QString &folder);
void setKeptCatalogue(pathType side, const QString &folder, const QString &catalogueFile);

} // namespace Preferences
