#pragma once

#include <QString>

// The tag values the catalogue keeps for one audio file.
struct SongTags
{
    QString title;
    QString artist;
    QString album;
    QString genre;
    quint32 year = 0;  // 0: the tag has no year
    quint32 track = 0; // 0: the tag has no track number
};
