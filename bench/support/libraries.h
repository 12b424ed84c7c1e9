#pragma once

#include "tags/songtags.h"
#include "testdir.h"

#include <QString>
#include <QStringList>
#include <functional>

// Music folders for the benchmarks: real tagged files (TagLib writes them),
// and catalogues whose rows are written as a scan writes them.

using SpecOf = std::function<SongSpec(int i)>;
using NameOf = std::function<QString(int i)>;

// Song i's file name, "song 0000042.mp3": names sort in song order.
QString songFileName(int i, const QString &suffix = QStringLiteral("mp3"));
// Song i as most benchmarks tag it: "Title i", one of 300 artists, one of
// 1,000 albums, a genre, a year and a track.
SongSpec plainSong(int i);
// Song i with Chinese and English titles and artists, as a user's library
// mixes them; `mark` keeps two libraries' titles apart where wanted.
SongSpec bilingualSong(int i, const QString &mark = QString());
SongTags tagsOf(const SongSpec &spec);

// `count` MP3 files (two silent frames, an ID3v2.4 tag) in `folder`, song i
// named nameOf(i) (songFileName by default; sub-folders are made) and
// tagged specOf(i). The names, or none when a file could not be written
// (said on stderr).
QStringList writeMp3Library(const QString &folder, int count, const SpecOf &specOf = plainSong,
                            const NameOf &nameOf = {});
// MP3, M4A, OGG Vorbis and FLAC in turn, song i tagged specOf(i) (lyrics
// too when it has them) with a front cover of coverBytes(i) bytes (none at
// 0), named songFileName(i, its suffix). The names, or none on failure.
QStringList writeMixedLibrary(const QString &folder, int count, const SpecOf &specOf,
                              const std::function<int(int i)> &coverBytes);

// Rows 0 .. count-1 written into the catalogue file as a scan writes them,
// in one transaction; rowOf fills in each row's tags and file name.
bool writeCatalogueRows(const QString &catalogueFile, int count,
                        const std::function<void(int i, SongTags *tags, QString *name)> &rowOf);

// Songs first .. first+count-1 as catalogue rows titled titleOf(song), each
// with a file of `fileBytes` bytes under its name, so that a scan of the
// folder reads no tags and the figures are those of listing, refill and
// comparison.
bool writeCataloguedLibrary(const QString &folder, int first, int count, const std::function<QString(int)> &titleOf,
                            int fileBytes = 0);
