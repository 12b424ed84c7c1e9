#pragma once

#include "core/catalogue.h"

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
};
QList<DuplicateGroup> duplicateGroups(QList<Catalogue::Row> rows);

// Every file of every group of two or more, once each, in group order.
QStringList duplicateFileNames(QList<Catalogue::Row> rows);
