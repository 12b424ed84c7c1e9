#pragma once

#include "catalogue/catalogue.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>

// Songs first .. first+count-1 as catalogue rows, each with a file of
// `fileBytes` bytes under its name, so that a scan of the folder reads no tags
// and the figures are those of listing, refill and comparison.
inline bool writeCataloguedLibrary(const QString &folder, int first, int count, int nameDigits,
                                   const std::function<QString(int)> &titleOf, int fileBytes = 0)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(folder + QStringLiteral("/musicInfo.db"));
        if (!db.open())
            return false;
        QSqlQuery query(db);
        Catalogue catalogue(query);
        catalogue.createTable();
        catalogue.beginTransaction();
        catalogue.prepareInsert();
        const QByteArray content(fileBytes, 'x');
        for (int i = first; i < first + count; ++i) {
            const QString name = QStringLiteral("song%1.mp3").arg(i, nameDigits, 10, QLatin1Char('0'));
            SongTags tags;
            tags.title = titleOf(i);
            tags.artist = QStringLiteral("Artist %1").arg(i % 997);
            tags.album = QStringLiteral("Album %1").arg(i % 4999);
            tags.genre = QStringLiteral("Pop");
            tags.year = 1990 + quint32(i % 30);
            tags.track = quint32(i % 12);
            catalogue.insertPrepared(tags, name);
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return false;
        }
        catalogue.commitTransaction();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return true;
}
