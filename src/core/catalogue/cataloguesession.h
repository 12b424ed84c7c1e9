#pragma once

#include "catalogue/catalogue.h"

#include <QString>

class QSqlDatabase;
class QSqlQuery;

// A side's catalogue connection for the length of one operation: opened on
// the file the catalogue lives in, secured (nothing of the file's own schema
// runs), and closed again when the session ends, so that nothing of a
// device stays open while the window waits for the user. A session begun
// while one is open on the same file (a refill inside a scan) uses it and
// leaves it to the outer one.
class CatalogueSession final
{
public:
    CatalogueSession(QSqlDatabase &db, QSqlQuery &query, const QString &databaseFile);
    ~CatalogueSession();
    CatalogueSession(const CatalogueSession &) = delete;
    CatalogueSession &operator=(const CatalogueSession &) = delete;

    // Opened and its schema read.
    bool isOpen() const { return m_open; }
    // Opened, and the file holds data only: no view or trigger, musicInfo a table.
    bool isUsable() const { return m_open && m_check.ok(); }
    QString error() const { return m_error; }
    const CatalogueCheck &check() const { return m_check; }

private:
    QSqlDatabase &m_db;
    QSqlQuery &m_query;
    bool m_owner = true;
    bool m_open = false;
    QString m_error;
    CatalogueCheck m_check;
};
