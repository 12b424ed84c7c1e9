#pragma once

#include "core/catalogue.h"

#include <QStringList>

// Songs that occur more than once: rows grouped by the exact (title, artist)
// pair; every file of every group of two or more, once each. Groups come in
// title then artist order, files within a group by file name. Rows whose
// title and artist are both empty are left out.
QStringList duplicateFileNames(QList<Catalogue::Row> rows);
