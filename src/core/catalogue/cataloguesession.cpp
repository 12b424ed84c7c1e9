#include "catalogue/cataloguesession.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <sys/stat.h>

namespace {
std::atomic<int> connectionNumber{0};
}

struct CatalogueSession::OwnConnection
{
    QString name = QStringLiteral("tunebridge-catalogue-%1").arg(connectionNumber.fetch_add(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    std::unique_ptr<QSqlQuery> query = std::make_unique<QSqlQuery>(db);
};

CatalogueSession::CatalogueSession(QSqlDatabase &db, QSqlQuery &query, const QString &databaseFile)
    : m_db(&db)
    , m_query(&query)
{
    if (m_db->isOpen() && m_db->databaseName() == databaseFile) {
        m_owner = false;
        m_open = true;
        return;
    }
    if (m_db->isOpen())
        m_db->close();
    open(databaseFile);
}

CatalogueSession::CatalogueSession(const QString &databaseFile)
    : m_own(std::make_unique<OwnConnection>())
    , m_db(&m_own->db)
    , m_query(m_own->query.get())
{
    // SQLite follows a link when it opens a file.
    struct stat st;
    if (::lstat(QFile::encodeName(databaseFile).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        m_error = QStringLiteral("the catalogue is a symbolic link");
        return;
    }
    open(databaseFile);
}

void CatalogueSession::open(const QString &databaseFile)
{
    m_db->setDatabaseName(databaseFile);
    // Another program's write usually ends within moments: wait for it
    // briefly before a scan calls the catalogue unreadable.
    m_db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!m_db->open()) {
        m_error = m_db->lastError().text();
        return;
    }
    // SQLite opens lazily: reading the schema here catches a damaged file
    // before a scan starts.
    m_check = secureCatalogueConnection(*m_db, 2000);
    if (!m_check.readable) {
        m_error = m_check.error;
        m_db->close();
        return;
    }
    m_open = true;
}

CatalogueSession::~CatalogueSession()
{
    if (!m_owner)
        return;
    m_query->finish();
    m_db->close();
    if (!m_own)
        return;
    // The query goes first, so that the connection is unused when removed;
    // removing it drops the last handle on the driver, which closes the file.
    m_own->query.reset();
    m_own->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_own->name);
}
