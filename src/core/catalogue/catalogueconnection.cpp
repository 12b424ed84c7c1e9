#include "catalogue/catalogueconnection.h"

#include <QFile>
#include <QSqlError>

#include <atomic>
#include <sys/stat.h>

namespace {
std::atomic<int> connectionNumber{0};
}

CatalogueConnection::CatalogueConnection(const QString &databaseFile)
    : m_name(QStringLiteral("tunebridge-catalogue-%1").arg(connectionNumber.fetch_add(1)))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_query = std::make_unique<QSqlQuery>(m_db);
    // SQLite follows a link when it opens a file: a catalogue that became a
    // link since the folder was chosen is not opened.
    struct stat st;
    if (::lstat(QFile::encodeName(databaseFile).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        m_error = QStringLiteral("the catalogue is a symbolic link");
        return;
    }
    m_db.setDatabaseName(databaseFile);
    // Another program's write usually ends within moments: wait for it
    // briefly before calling the catalogue unreadable.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    // SQLite opens lazily: reading the schema finds a damaged file now.
    m_open = m_query->exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    if (!m_open)
        m_error = m_query->lastError().text();
    m_query->finish();
}

CatalogueConnection::~CatalogueConnection()
{
    // The query goes first, so that the connection is unused when removed;
    // removing it drops the last handle on the driver, which closes the file.
    m_query.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}
