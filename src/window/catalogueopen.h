#pragma once

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// Points a side's catalogue connection at a folder's musicInfo.db and makes
// sure it can be read; on failure the connection is left as it was.
// False on failure, with the driver's reason in `error`.
bool openCatalogueIn(QSqlDatabase &db, QSqlQuery &query, const QString &folder, QString *error);
