#include "window/catalogueopen.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

bool openCatalogueIn(QSqlDatabase &db, QSqlQuery &query, const QString &folder, QString *error)
{
    const QString previousName = db.databaseName();
    const bool wasOpen = db.isOpen();

    db.setDatabaseName(folder + QStringLiteral("/musicInfo.db"));
    // Another program's write usually ends within moments: wait for it
    // briefly before a scan calls the catalogue unreadable.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    bool opened = db.open();
    QString reason = db.lastError().text();
    if (opened) {
        // SQLite opens lazily: read the schema so that a damaged file is
        // caught here, not halfway through a scan.
        opened = query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!opened)
            reason = query.lastError().text();
        query.finish();
    }
    if (opened)
        return true;
    db.close();
    db.setDatabaseName(previousName);
    if (wasOpen)
        db.open();
    if (error)
        *error = reason;
    return false;
}
