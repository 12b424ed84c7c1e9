#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>

// One connection to a catalogue file for the length of one operation (a
// scan, a fill, a copy's catalogue writes): opened on construction, closed
// and removed on destruction, with its query, so that no descriptor of the
// file stays open while the window waits for the user and a device can be
// ejected. Queries made on database() must end before this object does.
class CatalogueConnection
{
public:
    explicit CatalogueConnection(const QString &databaseFile);
    ~CatalogueConnection();
    CatalogueConnection(const CatalogueConnection &) = delete;
    CatalogueConnection &operator=(const CatalogueConnection &) = delete;

    // Open, and its schema readable: a damaged file is caught here, not
    // halfway through a scan.
    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }
    QString connectionName() const { return m_name; }

    QSqlDatabase &database() { return m_db; }
    // The connection's one query object, for Catalogue.
    QSqlQuery &query() { return *m_query; }

private:
    QString m_name;
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_open = false;
    QString m_error;
};
