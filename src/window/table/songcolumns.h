#pragma once

#include "copy/copytypes.h"
#include "window/side.h"

#include <QList>
#include <QString>
#include <functional>

class QTableWidget;

// The columns of a song table. The first six come from the catalogue's tags;
// the others tell files apart (two copies of one song) and are hidden until
// the user shows them from the header's menu.
namespace SongColumns {

enum : int { Title, Artist, Album, Genre, Year, Track, File, Format, Size, Lyrics, Count };

QList<int> hiddenByDefault();
// Whether the column's cells are read from the folder, not the catalogue.
inline bool readsFiles(int column) { return column == Size || column == Lyrics; }

// The captions of the columns the form does not make, in the window's
// language (again after a language change).
void setCaptions(QTableWidget *table);

// The user's hidden columns come back, and the header's context menu shows
// and hides each column but the title, remembered for the side.
// `filesNeeded` is called when a column whose cells are read from the
// folder comes into view: those cells are only filled while it shows.
void rememberShown(QTableWidget *table, pathType side, const std::function<void()> &filesNeeded);
// Whether a column whose cells are read from the folder shows.
bool showsFiles(const QTableWidget *table);

// What those columns show of a song's file: its size, and where its lyrics
// are (a side-car lyric file, in the tags as the last scan read them, or
// none).
struct FileFacts
{
    qint64 size = -1; // unknown: the file is not there
    enum class Lyrics { Unknown, SideCar, InTags, None } lyrics = Lyrics::Unknown;
};
using FileFactsOf = std::function<FileFacts(const QString &catalogueName)>;
// Facts of the songs in `folder`; `known` is what the scan read of their tags.
FileFactsOf factsIn(const QString &folder, const KnownLyrics &known);
// The lyric column's mark, in the window's language.
QString lyricsMark(FileFacts::Lyrics lyrics);

} // namespace SongColumns
