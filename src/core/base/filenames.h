#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names are bytes on Linux; the catalogue's fileName column is text.
// A name that is valid UTF-8 is stored as that text, unchanged. Any other
// name (GBK, Big5, Shift-JIS, Latin-1 archives) is stored in an escaped
// form: its valid UTF-8 runs as text with "%" written "%25", each other
// byte as "%XX" (upper-case hex), and a final "/". No real file name can
// end in "/", so the escaped form never equals a plain name, and older
// copies of the application that join it into a path refuse it (unsafe
// name) or reach no regular file: the column never names a different file.

// The catalogue text for a name as the folder listing returns it.
QString catalogueNameFromBytes(const QByteArray &name);

// The exact bytes of a file name stored in the catalogue.
QByteArray fileNameBytes(const QString &catalogueName);

// Whether the catalogue text is the escaped form of a non-UTF-8 name.
bool isEscapedName(const QString &catalogueName);

// The name for people: plain names as they are, escaped names with each
// undecodable byte shown as U+FFFD.
QString displayFileName(const QString &catalogueName);

// folder + "/" + the name's exact bytes: the path to hand to open() and
// friends. The folder is a path as the application holds it (UTF-8).
QByteArray filePathBytes(const QString &folder, const QString &catalogueName);

// Whether a name may be joined to its folder: one or more parts separated
// by "/", none empty, "." or "..", no NUL, not absolute. Every name that was
// not made by this process (a foreign catalogue's, a journal's, a record's)
// is checked this way before any use.
bool isSafeRelativePath(QByteArrayView name); // the exact bytes
bool isSafeRelativeName(const QString &catalogueName);
// The same for a catalogue name held as its UTF-8 text (as SQLite hands it).
bool isSafeRelativeKey(QByteArrayView catalogueNameUtf8);

// The catalogue's own files: "musicInfo.db" and the files SQLite keeps
// beside it ("-journal", "-wal", "-shm", "-mj..." super-journals). Never
// songs: never catalogued, shown, copied or overwritten. Compared without
// letter case when `caseInsensitive` (the folder's file system does not
// tell case apart); a name in a sub-folder is never one of them.
bool isCatalogueFileName(const QString &catalogueName, bool caseInsensitive);

// The catalogue's file name inside a folder.
inline QString catalogueFileName() { return QStringLiteral("musicInfo.db"); }

// The side-car lyric file of a song: its last suffix replaced by ".lrc" (or
// ".lrc" appended when it has none), in the same folder.
QString lyricPathFor(const QString &audioPath);
QByteArray lyricNameFor(const QByteArray &audioName);
