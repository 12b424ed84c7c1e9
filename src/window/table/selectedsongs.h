#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

class QTableWidget;

// The songs of a table's selected rows, as the catalogue values each row
// carries: a row counts when any of its cells is selected.
struct SelectedSongs
{
    QList<QPair<QString, QString>> pairs; // (title, artist) of the tagged rows, in row order
    // A song without tags is its own file: the empty pair would match every
    // untagged file of the folder.
    QStringList ownFiles;

    static SelectedSongs of(const QTableWidget *table);
};
