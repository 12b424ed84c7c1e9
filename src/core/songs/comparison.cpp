/*
 * Reduces a catalogue to sorted 64-bit keys with row counts, so that two sides can be compared
 * without keeping any text. addRow collects one songKey per tagged row, and finish sorts them and
 * folds repeats into counts. contains, rowsMissingFrom and add rely on sorted, distinct keys, so
 * finish must have run before them; load does the whole build itself.
 */
#include "songs/comparison.h"

#include "catalogue/catalogue.h"

#include <QHash>
#include <algorithm>

// Collision odds rest on a full 64-bit hash.
static_assert(sizeof(size_t) == 8, "songKey needs a 64-bit qHash");

quint64 songKey(QStringView title, QStringView artist)
{
    if (title.isEmpty() && artist.isEmpty())
        return 0;
    // A fixed non-zero seed: Qt then uses its strongest hash the processor offers.
    constexpr size_t seed = 0x9e3779b97f4a7c15ULL;
    const size_t titleHash = qHash(title, seed);
    quint64 key = qHash(artist, titleHash ^ (size_t(title.size()) * 0xff51afd7ed558ccdULL));
    return key == 0 ? 1 : key; // 0 stays the mark of an untagged row
}

bool SongKeys::load(QSqlQuery &query)
{
    // Without this, a second load would add its rows to those of the first.
    clear();
    const bool ok = forEachSongPair(query, [this](const QString &title, const QString &artist) {
        addRow(title, artist);
    });
    finish();
    if (!ok)
        clear();
    return ok;
}

void SongKeys::clear()
{
    m_keys = {};
    m_rowsPerKey = {};
    m_rows = 0;
}

void SongKeys::addRow(QStringView title, QStringView artist)
{
    ++m_rows;
    if (const quint64 key = songKey(title, artist))
        m_keys.push_back(key);
}

// Must not run twice on one build: the second run would find each key once and set its count to 1.
void SongKeys::finish()
{
    std::sort(m_keys.begin(), m_keys.end());
    m_rowsPerKey.clear();
    size_t distinct = 0;
    for (size_t i = 0; i < m_keys.size();) {
        size_t j = i + 1;
        while (j < m_keys.size() && m_keys[j] == m_keys[i])
            ++j;
        // Distinct keys are written over the front of the same array. distinct never passes i, so
        // no unread key is lost: sorted keys 5, 5, 9 become 5, 9 with counts 2, 1.
        m_keys[distinct++] = m_keys[i];
        m_rowsPerKey.push_back(quint32(j - i));
        i = j;
    }
    m_keys.resize(distinct);
    m_keys.shrink_to_fit();
    m_rowsPerKey.shrink_to_fit();
}

void SongKeys::add(const SongKeys &more)
{
    std::vector<quint64> keys;
    std::vector<quint32> counts;
    keys.reserve(m_keys.size() + more.m_keys.size());
    counts.reserve(keys.capacity());
    size_t i = 0;
    size_t j = 0;
    while (i < m_keys.size() || j < more.m_keys.size()) {
        // Equal heads make both flags true: one key is pushed, the counts are summed and both
        // sides advance. With 3, 7 here and 7, 9 in more, the result is 3, 7, 9, and 7 carries
        // both counts.
        const bool mine = j == more.m_keys.size() || (i < m_keys.size() && m_keys[i] <= more.m_keys[j]);
        const bool theirs = i == m_keys.size() || (j < more.m_keys.size() && more.m_keys[j] <= m_keys[i]);
        keys.push_back(mine ? m_keys[i] : more.m_keys[j]);
        counts.push_back((mine ? m_rowsPerKey[i++] : 0) + (theirs ? more.m_rowsPerKey[j++] : 0));
    }
    m_keys = std::move(keys);
    m_rowsPerKey = std::move(counts);
    m_rows += more.m_rows;
}

bool SongKeys::contains(quint64 key) const
{
    return key != 0 && std::binary_search(m_keys.begin(), m_keys.end(), key);
}

int SongKeys::rowsMissingFrom(const SongKeys &other) const
{
    // Both sorted: one merge walk.
    qint64 missing = 0;
    size_t j = 0;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // j never moves back, because the next key on this side is larger still.
        while (j < other.m_keys.size() && other.m_keys[j] < m_keys[i])
            ++j;
        if (j == other.m_keys.size() || other.m_keys[j] != m_keys[i])
            missing += m_rowsPerKey[i];
    }
    return int(missing);
}

qsizetype SongKeys::memoryBytes() const
{
    return qsizetype(m_keys.capacity() * sizeof(quint64) + m_rowsPerKey.capacity() * sizeof(quint32));
}

bool SongKeys::operator==(const SongKeys &other) const
{
    return m_rows == other.m_rows && m_keys == other.m_keys && m_rowsPerKey == other.m_rowsPerKey;
}
