#pragma once

#include "songs/comparison.h"
#include "window/side.h"

#include <QStringView>
#include <array>

// What each side holds of the other: its catalogue's songs as keys and how
// many of its rows carry a song the other side lacks (none counted while a
// side has no folder).
class SidesCompared
{
public:
    const SongKeys &keys(pathType side) const { return m_keys.at(side); }
    int missing(pathType side) const { return m_missing.at(side); }
    // Whether the other side lacks the song; never for an untagged row.
    bool otherLacks(pathType side, QStringView title, QStringView artist) const;

    // Takes the side's songs as read now and counts anew; `comparing` while
    // both sides have a folder. One folder on both sides is one catalogue
    // (`sameFolder`): the other side takes the songs too, or it would compare
    // against its older reading. True when the side's songs changed.
    bool replace(pathType side, SongKeys songs, bool sameFolder, bool comparing);

private:
    std::array<SongKeys, 2> m_keys;
    std::array<int, 2> m_missing = {0, 0};
};
