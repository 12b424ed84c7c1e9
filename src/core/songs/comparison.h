#pragma once

#include <QStringView>
#include <QtGlobal>
#include <vector>

class QSqlQuery;

// The key of a song: a 64-bit hash of its exact (title, artist) pair, case
// and spaces included, as the copy compares them. The title is hashed alone
// and its hash seeds the artist's, so ("ab", "c") and ("a", "bc") differ.
// A row with both texts empty is no song known by its tags: key 0.
quint64 songKey(QStringView title, QStringView artist);

// One side's catalogue reduced to the keys of its songs: the distinct keys,
// sorted, with the number of rows carrying each (12 bytes per distinct song,
// no text kept). Untagged rows count as rows but have no key, so they are
// never present on, nor missing from, the other side.
class SongKeys
{
public:
    // Reads every (title, artist) of the catalogue behind `query`. False when
    // the statement fails; the keys are then empty.
    bool load(QSqlQuery &query);
    void clear();

    // For building without a catalogue: add rows, then finish() once.
    void addRow(QStringView title, QStringView artist);
    void finish();
    // The rows of `more` (finished) added to these (finished): as if both
    // had been built together, in one walk over the two.
    void add(const SongKeys &more);

    int rows() const { return m_rows; } // untagged rows included
    bool contains(quint64 key) const;
    bool contains(QStringView title, QStringView artist) const { return contains(songKey(title, artist)); }
    // How many rows of this side carry a song that `other` lacks.
    int rowsMissingFrom(const SongKeys &other) const;
    // Heap bytes held, for the benchmark's memory figure.
    qsizetype memoryBytes() const;

    bool operator==(const SongKeys &other) const;
    bool operator!=(const SongKeys &other) const { return !(*this == other); }

private:
    std::vector<quint64> m_keys;       // sorted, distinct; during a build one per row
    std::vector<quint32> m_rowsPerKey; // parallel to m_keys once finished
    int m_rows = 0;
};
