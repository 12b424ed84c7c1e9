#include "window/table/songcell.h"

#include "window/table/rowdata.h"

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

bool SongCell::operator<(const QTableWidgetItem &other) const
{
    if (other.type() != cellType) {
        const QVariant theirs = other.data(Qt::DisplayRole);
        if (m_number != isNumber(theirs))
            return m_number;
        if (m_number)
            return data(Qt::DisplayRole).toLongLong() < theirs.toLongLong();
        return sortOrder().collator.compare(text(), other.text()) < 0;
    }
    const auto &cell = static_cast<const SongCell &>(other);
    if (m_number != cell.m_number)
        return m_number; // numbers before text
    if (m_number)
        return data(Qt::DisplayRole).toLongLong() < cell.data(Qt::DisplayRole).toLongLong();
    return sortKey().compare(cell.sortKey()) < 0;
}

QTableWidgetItem *SongCell::clone() const
{
    return new SongCell(*this);
}

void SongCell::setData(int role, const QVariant &value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        m_key.reset();
        m_number = isNumber(value);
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
    return new TitleCell(*this);
}
