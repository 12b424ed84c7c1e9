#pragma once

#include "catalogue/catalogue.h"

#include <QList>
#include <QStringList>

// Songs that occur more than once: rows grouped by the exact (title, artist)
// pair. Groups come in title then artist order, files within a group by file
// name. Rows whose title and artist are both empty are left out.
struct DuplicateGroup
{
    QString title;
    QString artist;
    QList<Catalogue::Row> files; // two or more
    QList<qint64> sizes;         // per file, once sized (-1: could not be looked at)
};
QList<DuplicateGroup> duplicateGroups(QList<Catalogue::Row> rows);

// Fills each group's sizes from the files in `folder`: -1 for a file that
// is missing, not regular, or reached only through a link out of the folder.
void sizeDuplicateFiles(const QString &folder, QList<DuplicateGroup> &groups);

// Every file of every group of two or more, once each, in group order.
QStringList duplicateFileNames(QList<Catalogue::Row> rows);
