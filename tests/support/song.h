#pragma once

#include "testdir.h"

// A song's tags by name, for the writers of TestDir:
//   music.createMp3("a.mp3", Song().title("Blue").artist("X").year(2001));
// What is not named stays empty (no year, no track, no lyrics, no cover).
// Each setter returns a changed copy, so that a suite can keep the tags its
// songs share in one place: const Song road = Song().artist("Road");
// then road.title("A"), road.title("B").
class Song
{
public:
    Song title(const QString &value) const { return with(&SongSpec::title, value); }
    Song artist(const QString &value) const { return with(&SongSpec::artist, value); }
    Song album(const QString &value) const { return with(&SongSpec::album, value); }
    Song genre(const QString &value) const { return with(&SongSpec::genre, value); }
    Song year(unsigned value) const { return with(&SongSpec::year, value); }
    Song track(unsigned value) const { return with(&SongSpec::track, value); }
    Song lyrics(const QString &value) const { return with(&SongSpec::lyrics, value); }
    Song cover(const QByteArray &value) const { return with(&SongSpec::cover, value); }

    operator SongSpec() const { return m_spec; }

private:
    template <typename T>
    Song with(T SongSpec::*field, const T &value) const
    {
        Song changed = *this;
        changed.m_spec.*field = value;
        return changed;
    }

    SongSpec m_spec;
};
