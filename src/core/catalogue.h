#pragma once

#include "core/songtags.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QStringList>
#include <functional>

// Every statement run against a folder's musicInfo.db. Works through the
// side's one query object; outside values are always bound, never pasted.
// The file format is shared with other installations: one table, no index,
// no pragma.
class Catalogue
{
public:
    explicit Catalogue(QSqlQuery &query);

    bool createTable();
    // Every fileName, as stored. A failed read (a locked or damaged file) is
    // not an empty catalogue: *ok tells them apart.
    QStringList fileNames(bool *ok = nullptr);
    bool removeFileName(const QString &name); // every row with that name
    bool insert(const SongTags &tags, const QString &fileName);

    // Prepared once, then reused per row: call before a run of removes or inserts.
    bool prepareRemove();
    bool prepareInsert();
    bool prepareUpdate(); // new tag values for every row with a file name
    bool removePrepared(const QString &name);
    bool insertPrepared(const SongTags &tags, const QString &fileName);
    bool updatePrepared(const SongTags &tags, const QString &fileName);

    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    int count();
    // Leaves the query positioned before the first row of title, artist,
    // album, genre, year, track, fileName ordered by the sort column (1
    // title, 2 artist, 3 album, anything else title).
    bool selectAllSorted(int sortBy);
    static QString sortColumn(int sortBy);

    // LIKE search over title, artist and album; the pattern is %text%.
    int countMatching(const QString &text);
    // The same seven columns, in the order selectAllSorted gives for sortBy.
    bool selectMatching(const QString &text, int sortBy = 1);

    // File names of every row carrying one of the (title, artist) pairs,
    // resolved in chunks so that any number of pairs works.
    QStringList fileNamesForPairs(const QList<QPair<QString, QString>> &pairs);

    struct Row
    {
        QString title;
        QString artist;
        QString fileName;
    };
    QList<Row> rowsForDuplicates(); // ordered by title, artist, fileName

    QString lastError() const;

private:
    bool bindTagsAndName(const SongTags &tags, const QString &fileName);

    QSqlQuery &m_query;
};

// Hands the (title, artist) of every row to `each`, in table order, keeping
// none of them. A null value arrives as empty text.
bool forEachSongPair(QSqlQuery &query, const std::function<void(const QString &title, const QString &artist)> &each);
