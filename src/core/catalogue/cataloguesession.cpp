#include "catalogue/cataloguesession.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

CatalogueSession::CatalogueSession(QSqlDatabase &db, QSqlQuery &query, const QString &databaseFile)
    : m_db(db)
    , m_query(query)
{
    if (m_db.isOpen() && m_db.databaseName() == databaseFile) {
        m_owner = false;
        m_open = true;
        return;
    }
    if (m_db.isOpen())
        m_db.close();
    m_db.setDatabaseName(databaseFile);
    // Another program's write usually ends within moments: wait for it
    // briefly before a scan calls the catalogue unreadable.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    // SQLite opens lazily: reading the schema here catches a damaged file
    // before a scan starts.
    m_check = secureCatalogueConnection(m_db, 2000);
    if (!m_check.readable) {
        m_error = m_check.error;
        m_db.close();
        return;
    }
    m_open = true;
}

CatalogueSession::~CatalogueSession()
{
    if (!m_owner)
        return;
    m_query.finish();
    m_db.close();
}
