#pragma once

#include "tags/tagreader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// What the application remembers of one catalogued file: its size and
// modification time when its tags were read, and whether its tags held
// lyrics then.
struct FileRecord
{
    qint64 size = -1;
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    std::optional<TagLyrics> lyrics; // nothing: not looked at (the record was taken without a read)
    // False: the file was read and is not a song (no tags); not read again
    // while its size and time stay as recorded.
    bool song = true;

    bool matches(qint64 fileSize, qint64 fileMtimeNs) const { return size == fileSize && mtimeNs == fileMtimeNs; }
};

// The per-file records of one folder, kept in the user's data folder (never
// in the music folder), one SQLite file of our own per folder identity. The
// scan writes them right after each batch of catalogue rows (catalogue
// first: a kill in between only costs a read next time); a file is read
// again when its size or time differs from its record. Names are catalogue
// names (see filenames.h).
class FileRecords
{
public:
    FileRecords();
    ~FileRecords();
    Q_DISABLE_COPY_MOVE(FileRecords)

    // appDataDir("records") + "/" + identityKey + ".db"; empty when the data
    // folder cannot be made.
    static QString pathFor(const QString &identityKey);

    // Opens (creating when needed) the records file. A damaged file is
    // replaced by an empty one: it only costs reads.
    bool open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Hands every record to `each` (name as UTF-8 bytes, valid during the
    // call). A record whose name is not a safe relative one is refused in
    // the log and removed instead. False when the file could not be read.
    bool forEach(const std::function<void(const char *name, int length, const FileRecord &record)> &each);

    // One record, read from the file (no load() needed): for a few names.
    std::optional<FileRecord> lookUp(const QByteArray &catalogueName);

    // Reads every record into memory for the look-ups below.
    bool load();
    std::optional<FileRecord> find(const QString &catalogueName) const;
    // The lyric presence read with the tags, when the file has not changed
    // since (its listing's size and time equal the record's); else nothing.
    std::optional<TagLyrics> lyricsIfUnchanged(const QString &catalogueName, qint64 size, qint64 mtimeNs) const;

    // Writes go inside begin() and commit().
    bool begin();
    bool commit();
    void rollback();
    bool put(const QByteArray &catalogueName, const FileRecord &record);
    bool remove(const QByteArray &catalogueName);

    QString lastError() const { return m_error; }

private:
    bool openOnce(const QString &path);
    bool fail();
    sqlite3_stmt *statement(int which, const char *sql);

    QString m_path;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statements[4] = {};
    QHash<QByteArray, FileRecord> m_loaded;
    QString m_error;
};
