#include "window/table/songcell.h"

#include "window/table/rowdata.h"
#include "window/table/tablefill.h"

#include <QCollator>

namespace {

struct SortOrder
{
    QCollator collator;
    quint32 generation = 1; // 0: no key worked out yet
};

SortOrder &sortOrder()
{
    static SortOrder order = [] {
        SortOrder first;
        first.collator.setNumericMode(true);
        return first;
    }();
    return order;
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

} // namespace

SongCell::SongCell()
    : QTableWidgetItem(cellType)
{
}

SongCell::SongCell(const QString &text)
    : QTableWidgetItem(text, cellType)
{
}

SongCell::SongCell(const SongCell &other)
    : QTableWidgetItem(cellType)
{
    *this = other;
}

bool SongCell::setSortLanguage(const QLocale &language)
{
    SortOrder &order = sortOrder();
    if (order.collator.locale() == language)
        return false;
    order.collator.setLocale(language);
    order.collator.setNumericMode(true);
    ++order.generation;
    return true;
}

const QCollatorSortKey &SongCell::sortKey() const
{
    const SortOrder &order = sortOrder();
    if (!m_key || m_keyGeneration != order.generation) {
        m_key = order.collator.sortKey(text());
        m_keyGeneration = order.generation;
    }
    return *m_key;
}

void SongCell::placeInRow(TitleCell *row, int column)
{
    m_row = row;
    m_column = qint8(column);
}

void SongCell::setSortNumber(qint64 number)
{
    m_number = true;
    m_numberValue = number;
}

bool SongCell::isCut() const
{
    const QString shown = text();
    return shown.size() > TableFill::cellTextLimit && shown.endsWith(QChar(0x2026));
}

int SongCell::compareValue(const SongCell &other) const
{
    if (m_number != other.m_number)
        return m_number ? -1 : 1; // numbers before text
    if (m_number)
        return m_numberValue < other.m_numberValue ? -1 : m_numberValue > other.m_numberValue ? 1 : 0;
    return sortKey().compare(other.sortKey());
}

bool SongCell::operator<(const QTableWidgetItem &other) const
{
    if (other.type() != cellType) {
        const QVariant theirs = other.data(Qt::DisplayRole);
        if (m_number != isNumber(theirs))
            return m_number;
        if (m_number)
            return m_numberValue < theirs.toLongLong();
        return sortOrder().collator.compare(text(), other.text()) < 0;
    }
    const auto &cell = static_cast<const SongCell &>(other);
    const int order = compareValue(cell);
    if (order != 0 || !m_row || !cell.m_row)
        return order < 0;
    return m_row->compareTies(*cell.m_row, m_column) < 0;
}

QTableWidgetItem *SongCell::clone() const
{
    auto *copy = new SongCell(*this);
    copy->placeInRow(nullptr, -1);
    return copy;
}

void SongCell::setData(int role, const QVariant &value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        m_key.reset();
        m_number = isNumber(value);
        m_numberValue = m_number ? value.toLongLong() : 0;
    }
    QTableWidgetItem::setData(role, value);
}

void TitleCell::setRowValues(const QString &title, const QString &artist, const QString &fileName, qint64 rowid)
{
    m_title = title;
    m_artist = artist;
    m_fileName = fileName;
    m_rowid = rowid;
}

void TitleCell::linkRow(SongCell *artist, SongCell *album, SongCell *track)
{
    m_artistCell = artist;
    m_albumCell = album;
    m_trackCell = track;
    placeInRow(this, 0);
    for (auto [cell, column] : {std::pair{artist, 1}, {album, 2}, {track, 5}}) {
        if (cell)
            cell->placeInRow(this, column);
    }
}

const SongCell *TitleCell::cellAt(int column) const
{
    switch (column) {
    case 0:
        return this;
    case 1:
        return m_artistCell;
    case 2:
        return m_albumCell;
    case 5:
        return m_trackCell;
    default:
        return nullptr;
    }
}

int TitleCell::compareTies(const TitleCell &other, int column) const
{
    // Album before track: an album's tracks stay together (the catalogue
    // keeps no disc number). Title by itself goes on by artist.
    static constexpr int afterTitle[] = {1, 2, 5};
    static constexpr int afterArtist[] = {2, 5, 0};
    static constexpr int afterAlbum[] = {5, 0};
    static constexpr int afterOther[] = {1, 2, 5, 0};
    const auto order = [&](const auto &columns) {
        for (int next : columns) {
            const SongCell *mine = cellAt(next);
            const SongCell *theirs = other.cellAt(next);
            if (!mine || !theirs) {
                if (mine != theirs)
                    return mine ? 1 : -1; // an empty value first
                continue;
            }
            if (const int c = mine->compareValue(*theirs))
                return c;
        }
        return 0;
    };
    int c = 0;
    switch (column) {
    case 0:
        c = order(afterTitle);
        break;
    case 1:
        c = order(afterArtist);
        break;
    case 2:
        c = order(afterAlbum);
        break;
    default:
        c = order(afterOther);
    }
    if (c != 0)
        return c;
    return m_rowid < other.m_rowid ? -1 : m_rowid > other.m_rowid ? 1 : 0;
}

QVariant TitleCell::data(int role) const
{
    switch (role) {
    case RowData::Title:
        return m_title;
    case RowData::Artist:
        return m_artist;
    case RowData::FileName:
        return m_fileName;
    case RowData::RowId:
        return qlonglong(m_rowid);
    default:
        return SongCell::data(role);
    }
}

void TitleCell::setData(int role, const QVariant &value)
{
    switch (role) {
    case RowData::Title:
        m_title = value.toString();
        break;
    case RowData::Artist:
        m_artist = value.toString();
        break;
    case RowData::FileName:
        m_fileName = value.toString();
        break;
    case RowData::RowId:
        m_rowid = value.toLongLong();
        break;
    default:
        SongCell::setData(role, value);
    }
}

QTableWidgetItem *TitleCell::clone() const
{
    auto *copy = new TitleCell(*this);
    copy->linkRow(nullptr, nullptr, nullptr);
    copy->placeInRow(nullptr, 0);
    return copy;
}
