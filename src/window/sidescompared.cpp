/*
 * Keeps both sides' song keys and recounts what each lacks of the other whenever either side's
 * songs are replaced.
 */
#include "window/sidescompared.h"

#include <utility>

bool SidesCompared::otherLacks(pathType side, QStringView title, QStringView artist) const
{
    const quint64 key = songKey(title, artist);
    return key != 0 && !m_keys.at(otherSide(side)).contains(key);
}

bool SidesCompared::replace(pathType side, SongKeys songs, bool sameFolder, bool comparing)
{
    // Has to come before the next line, which moves the new keys out of `songs`.
    const bool changed = songs != m_keys.at(side);
    m_keys.at(side) = std::move(songs);
    if (sameFolder)
        m_keys.at(otherSide(side)) = m_keys.at(side);
    m_missing.at(LOCAL) = comparing ? m_keys.at(LOCAL).rowsMissingFrom(m_keys.at(REMOTE)) : 0;
    m_missing.at(REMOTE) = comparing ? m_keys.at(REMOTE).rowsMissingFrom(m_keys.at(LOCAL)) : 0;
    return changed;
}
