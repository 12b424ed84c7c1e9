#pragma once

#include "catalogue/catalogue.h"

#include <QString>
#include <memory>

class QSqlDatabase;
class QSqlQuery;

// A catalogue connection for the length of one operation: opened on the
// file the catalogue lives in, secured (nothing of the file's own schema
// runs), and closed again when the session ends, so that nothing of a
// device stays open while the window waits for the user and the device can
// be ejected. Queries made on the connection must end before the session
// does.
class CatalogueSession final
{
public:
    // On a side's connection and query object. A session begun while one is
    // open on the same file (a refill inside a scan) uses it and leaves it
    // to the outer one.
    CatalogueSession(QSqlDatabase &db, QSqlQuery &query, const QString &databaseFile);
    // On a connection of its own, registered under a name no other uses and
    // removed again at the end. A catalogue that is a symbolic link is not
    // opened: SQLite would follow it.
    explicit CatalogueSession(const QString &databaseFile);
    ~CatalogueSession();
    CatalogueSession(const CatalogueSession &) = delete;
    CatalogueSession &operator=(const CatalogueSession &) = delete;

    // Opened and its schema read: a damaged file is caught here, not halfway
    // through a scan.
    bool isOpen() const { return m_open; }
    // Opened, and the file holds data only: no view or trigger, musicInfo a table.
    bool isUsable() const { return m_open && m_check.ok(); }
    QString error() const { return m_error; }
    const CatalogueCheck &check() const { return m_check; }

    QSqlDatabase &database() { return *m_db; }
    // The connection's one query object, for Catalogue.
    QSqlQuery &query() { return *m_query; }

private:
    struct OwnConnection;

    void open(const QString &databaseFile);

    std::unique_ptr<OwnConnection> m_own;
    QSqlDatabase *m_db;
    QSqlQuery *m_query;
    bool m_owner = true;
    bool m_open = false;
    QString m_error;
    CatalogueCheck m_check;
};
