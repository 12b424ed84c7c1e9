/*
 * Orders the cells of a song table and lets them show values held by their row's title cell.
 * operator< compares numbers or cached sort keys; on a tie, cells placed in a row pass the
 * question to their title cells, which compare the linked cells and finally the rowids. All cells
 * share one collator, and its generation number tells which cached keys are out of date. Cells
 * hold plain pointers to each other, so a row's cells must not be compared or read once its title
 * cell is gone.
 */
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

// Only these two types count as numbers; a value of another type, such as a double, sorts as text.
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

SongCell &SongCell::operator=(const SongCell &other)
{
    QTableWidgetItem::operator=(other);
    m_key.reset(); // worked out again when needed
    m_row = other.m_row;
    // No key generation is 0, so the copy cannot take a key for current.
    m_keyGeneration = 0;
    m_column = other.m_column;
    m_number = other.m_number;
    m_fromRow = other.m_fromRow;
    m_tiesByRow = other.m_tiesByRow;
    m_numberValue = other.m_numberValue;
    return *this;
}

bool SongCell::setSortLanguage(const QLocale &language)
{
    SortOrder &order = sortOrder();
    if (order.collator.locale() == language)
        return false;
    order.collator.setLocale(language);
    order.collator.setNumericMode(true);
    // Raising the generation makes every cached key stale without visiting the cells: a key made
    // at generation 1 is rebuilt when its cell is next compared at generation 2. Nothing is sorted
    // here.
    ++order.generation;
    return true;
}

const QCollatorSortKey &SongCell::sortKey() const
{
    const SortOrder &order = sortOrder();
    if (!m_key || m_keyGeneration != order.generation) {
        m_key = std::make_unique<QCollatorSortKey>(order.collator.sortKey(text()));
        m_keyGeneration = order.generation;
    }
    return *m_key;
}

void SongCell::placeInRow(TitleCell *row, int column)
{
    if (m_fromRow && (row != m_row || column != m_column)) {
        // data() has to read the old row's value while m_fromRow is still set; clearing the flag
        // first would give the item's own stored text instead.
        QTableWidgetItem::setData(Qt::DisplayRole, data(Qt::DisplayRole)); // keeps the text it showed
        m_fromRow = false;
    }
    m_row = row;
    m_column = qint8(column);
    // Passing null takes the cell out of its row, and equal values then stay equal.
    m_tiesByRow = row != nullptr;
}

void SongCell::showRowValue(TitleCell *row, int column, bool number)
{
    m_row = row;
    m_column = qint8(column);
    // Ties are left to placeInRow(). Calling that afterwards with the same row and column keeps
    // the cell showing the row's value.
    m_fromRow = row != nullptr;
    m_number = number;
    m_key.reset();
}

// Call this after setting the text: setData() works the number out anew from the value, and for a
// text such as "4.2 MB" that would clear it.
void SongCell::setSortNumber(qint64 number)
{
    m_number = true;
    m_numberValue = number;
}

qint64 SongCell::numberValue() const
{
    return m_fromRow ? m_row->rowValue(m_column).toLongLong() : m_numberValue;
}

bool SongCell::isCut() const
{
    const QString shown = text();
    // Both signs are needed, since a short title may end in an ellipsis of its own.
    return shown.size() > TableFill::cellTextLimit && shown.endsWith(QChar(0x2026));
}

int SongCell::compareValue(const SongCell &other) const
{
    if (m_number != other.m_number)
        return m_number ? -1 : 1; // numbers before text
    if (m_number) {
        const qint64 mine = numberValue();
        const qint64 theirs = other.numberValue();
        return mine < theirs ? -1 : mine > theirs ? 1 : 0;
    }
    return sortKey().compare(other.sortKey());
}

bool SongCell::operator<(const QTableWidgetItem &other) const
{
    if (other.type() != cellType) {
        const QVariant theirs = other.data(Qt::DisplayRole);
        if (m_number != isNumber(theirs))
            return m_number;
        if (m_number)
            return numberValue() < theirs.toLongLong();
        // A foreign item has no cached key, so the collator compares the two strings directly.
        return sortOrder().collator.compare(text(), other.text()) < 0;
    }
    const auto &cell = static_cast<const SongCell &>(other);
    const int order = compareValue(cell);
    if (order != 0 || !m_tiesByRow || !cell.m_tiesByRow)
        return order < 0;
    // placeInRow() sets the tie flag only together with a row, and both cells need it before their
    // rows are compared.
    return m_row->compareTies(*cell.m_row, m_column) < 0;
}

QTableWidgetItem *SongCell::clone() const
{
    auto *copy = new SongCell(*this);
    // The copy still points at the original's row; leaving it turns a value shown from there into
    // the copy's own text.
    copy->placeInRow(nullptr, -1);
    return copy;
}

QVariant SongCell::data(int role) const
{
    if (m_fromRow && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_row->rowValue(m_column);
    return QTableWidgetItem::data(role);
}

void SongCell::setData(int role, const QVariant &value)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        m_key.reset();
        m_number = isNumber(value);
        // A cell given its own value stops showing the row's, but keeps its place, so ties still
        // go by the row.
        m_fromRow = false;
        m_numberValue = m_number ? value.toLongLong() : 0;
    }
    QTableWidgetItem::setData(role, value);
}

void TitleCell::setRowValues(const QString &title, const QString &artist, const QString &fileName, qint64 rowid)
{
    // Only the members change: no cell is notified and sort keys already cached stay. Fill in the
    // values before the row's cells are shown or sorted.
    m_title = title;
    m_artist = artist;
    m_fileName = fileName;
    m_rowid = rowid;
}

void TitleCell::setShownValues(const QString &album, const QString &genre, qint64 year, qint64 track)
{
    m_album = album;
    m_genre = genre;
    m_year = year;
    m_track = track;
}

QVariant TitleCell::rowValue(int column) const
{
    switch (column) {
    case 0:
        return m_title;
    case 1:
        return m_artist;
    case 2:
        return m_album;
    case 3:
        return m_genre;
    case 4:
        // The type is one isNumber() accepts, so a year set through setData() would sort as a
        // number as well.
        return qlonglong(m_year);
    case 5:
        return qlonglong(m_track);
    default:
        return {};
    }
}

void TitleCell::linkRow(SongCell *artist, SongCell *album, SongCell *track)
{
    m_artistCell = artist;
    m_albumCell = album;
    m_trackCell = track;
    // The title cell is its own row. Only columns 0, 1, 2 and 5 are placed here; a cell in another
    // column needs its own placeInRow() call to have its ties settled.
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
    // Stops at the first column that differs. For two rows equal in artist and album with tracks 2
    // and 10, a sort by artist passes column 2, decides at column 5 and does not reach the title.
    const auto order = [&](const auto &columns) {
        for (int next : columns) {
            const SongCell *mine = cellAt(next);
            const SongCell *theirs = other.cellAt(next);
            if (!mine || !theirs) {
                // Two missing cells are equal and the next column decides; if one is missing, its
                // row comes first, so a row without a track cell precedes track 1.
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
    // Rows with equal rowids, such as two not yet written that both hold 0, remain tied.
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
    case Qt::ToolTipRole:
        // A song in a sub-folder tells where it is, unless the cell says more.
        if (const QVariant own = SongCell::data(role); own.isValid() || !m_fileName.contains(QLatin1Char('/')))
            return own;
        return TableFill::fileToolTip(m_fileName);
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
    // This drops the links to the original's cells and, if the title was shown from the original
    // row, stores it as the copy's own text. It also makes the copy its own row, which the next
    // call undoes.
    copy->linkRow(nullptr, nullptr, nullptr);
    copy->placeInRow(nullptr, 0);
    return copy;
}
