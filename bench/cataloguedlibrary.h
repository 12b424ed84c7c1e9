#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "catalogue/cataloguewriter.h"

#include <QFile>
#include <QString>
#include <functional>

// Rows 0 .. count-1 written into the catalogue file as a scan writes them,
// in one transaction; rowOf fills in each row's tags and file name.
inline bool writeCatalogueRows(const QString &catalogueFile, int count,
                               const std::function<void(int, SongTags *, QString *)> &rowOf)
{
    CatalogueSession session(catalogueFile);
    if (!session.isOpen())
        return false;
    CatalogueWriter writer(Catalogue(session.query()).handle());
    if (!writer.createTable() || !writer.beginImmediate())
        return false;
    SongTags tags;
    QString name;
    for (int i = 0; i < count; ++i) {
        rowOf(i, &tags, &name);
        if (!writer.insert(tags, name))
            return false;
    }
    return writer.commit();
}

// Songs first .. first+count-1 as catalogue rows, each with a file of
// `fileBytes` bytes under its name, so that a scan of the folder reads no tags
// and the figures are those of listing, refill and comparison.
inline bool writeCataloguedLibrary(const QString &folder, int first, int count, int nameDigits,
                                   const std::function<QString(int)> &titleOf, int fileBytes = 0)
{
    const QByteArray content(fileBytes, 'x');
    const auto nameOf = [&](int i) {
        return QStringLiteral("song%1.mp3").arg(first + i, nameDigits, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QLatin1Char('/') + nameOf(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return writeCatalogueRows(folder + QStringLiteral("/musicInfo.db"), count, [&](int i, SongTags *tags, QString *name) {
        const int song = first + i;
        *name = nameOf(i);
        tags->title = titleOf(song);
        tags->artist = QStringLiteral("Artist %1").arg(song % 997);
        tags->album = QStringLiteral("Album %1").arg(song % 4999);
        tags->genre = QStringLiteral("Pop");
        tags->year = 1990 + quint32(song % 30);
        tags->track = quint32(song % 12);
    });
}
