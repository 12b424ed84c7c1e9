#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder for one test, with writers for real audio files
// made by TagLib: silent MPEG frames with an ID3v2 tag, a minimal FLAC
// stream with a Vorbis comment, a minimal MP4 file with an iTunes-style tag,
// a minimal Ogg Vorbis stream with its comment header. Removed with the object.
struct SongSpec
{
    QString title;
    QString artist;
    QString album;
    QString genre;
    unsigned year = 0;
    unsigned track = 0;
    QString lyrics; // empty: no LYRICS in the tag
    QByteArray cover = QByteArray(); // empty: no picture; else stored as the front cover (JPEG)
};

class TestDir
{
public:
    TestDir();
    bool isValid() const;
    QString path() const;                  // the folder, no trailing slash
    QString filePath(const QString &name) const;

    // Creates sub-folders as needed. Returns the full path.
    QString createFile(const QString &name, const QByteArray &bytes = QByteArray());
    QString createMp3(const QString &name, const SongSpec &tags);
    QString createFlac(const QString &name, const SongSpec &tags);
    QString createM4a(const QString &name, const SongSpec &tags);
    QString createOgg(const QString &name, const SongSpec &tags);
    QString createUntaggedMp3(const QString &name); // MPEG frames, no tag at all
    QString createDir(const QString &name);

    // Files whose names are raw bytes (not necessarily UTF-8), made through
    // the byte-path calls so that no locale is involved. Return the full
    // path as bytes, empty on failure.
    QByteArray filePathBytes(const QByteArray &name) const;
    QByteArray createFileBytes(const QByteArray &name, const QByteArray &bytes = QByteArray());
    QByteArray createMp3Bytes(const QByteArray &name, const SongSpec &tags);

private:
    QTemporaryDir m_dir;
};

// The whole file, empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// Raw bytes of a few silent MPEG-1 Layer III frames / a minimal FLAC stream,
// for writers that need them elsewhere (benchmarks, the demo library).
QByteArray silentMp3Frames(int frames = 4);
QByteArray minimalFlacStream();
QByteArray minimalMp4File(); // "ftyp", a "moov" with only "mvhd", an empty "mdat"
// Three pages: the identification header, the comment and setup headers, one
// second of (meaningless) audio.
QByteArray minimalOggVorbisStream();
// Bytes that start and end like a JPEG picture, `bytes` long; TagLib stores
// a picture without decoding it.
QByteArray fakeJpeg(int bytes);

// Writes tags (and lyrics, and the cover) into an existing MP3, FLAC, MP4 or
// Ogg Vorbis file with TagLib.
bool writeMp3Tags(const QString &path, const SongSpec &tags);
bool writeMp3Tags(const QByteArray &path, const SongSpec &tags);
bool writeFlacTags(const QString &path, const SongSpec &tags);
bool writeM4aTags(const QString &path, const SongSpec &tags);
bool writeOggTags(const QString &path, const SongSpec &tags);
