// Scans a folder in its own process and kills itself with SIGKILL once
// `killAt` files have been read, so that a test can see what a killed scan
// leaves: scan_killed FOLDER CATALOGUE RECORDS KILLAT
// Exit status 3: bad usage; 4: the scan ended before the kill.

#include "catalogue/catalogue.h"
#include "scan/folderscan.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 3;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(args.at(2));
    if (!db.open())
        return 3;
    QSqlQuery query(db);
    Catalogue catalogue(query);
    ScanOptions options;
    options.recordsFile = args.at(3);
    options.batchMs = 0; // a batch per file: the kill lands between batches
    const int killAt = args.at(4).toInt();
    scanFolder(catalogue, args.at(1), args.at(2), [killAt](int done, int) {
        if (done >= killAt)
            std::raise(SIGKILL);
        return true;
    }, options);
    return 4;
}
