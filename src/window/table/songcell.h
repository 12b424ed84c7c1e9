#pragma once

#include <QCollatorSortKey>
#include <QLocale>
#include <QTableWidgetItem>
#include <memory>

class TitleCell;

// A cell of a song table. A header sort orders its text as readers of the
// window's language expect (Chinese by pinyin, "Track 2" before "Track 10",
// "apple" beside "Apple"), and numbers (year, track) as numbers, before any
// text in the same column. Each cell works out its sort key once per
// language, so a sort of 100,000 rows compares bytes, not strings.
class SongCell : public QTableWidgetItem
{
public:
    static constexpr int cellType = QTableWidgetItem::UserType + 1;

    SongCell();
    explicit SongCell(const QString &text);
    // QTableWidgetItem's own copy would forget the cell's type.
    SongCell(const SongCell &other);
    SongCell &operator=(const SongCell &other);

    bool operator<(const QTableWidgetItem &other) const override;
    QTableWidgetItem *clone() const override;
    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

    // The language whose order every sort follows from now on; false when
    // it is the one they follow already.
    static bool setSortLanguage(const QLocale &language);

    // The cell's place in its row, for the order between equal values: once
    // the row's cells are all made (see TitleCell::linkRow).
    void placeInRow(TitleCell *row, int column);
    // -1, 0 or 1 as this cell's own value comes before, with or after other's.
    int compareValue(const SongCell &other) const;
    // The cell's text was cut for display: its order may not be the value's.
    bool isCut() const;
    // The cell keeps no text of its own: it shows row's value in `column`
    // (see TitleCell::rowValue) until a text is set on it. A table of
    // 100,000 songs then holds each value once, not once more per cell.
    void showRowValue(TitleCell *row, int column, bool number);
    // A cell whose text stands for a number ("4.2 MB") orders by the number.
    void setSortNumber(qint64 number);

private:
    const QCollatorSortKey &sortKey() const;
    qint64 numberValue() const;

    // Worked out at the first sort. The members are ordered so that a cell
    // takes one allocation class less: a table holds 600,000 of them.
    mutable std::unique_ptr<QCollatorSortKey> m_key;
    TitleCell *m_row = nullptr;
    mutable quint32 m_keyGeneration = 0;
    qint8 m_column = -1;
    bool m_number = false;    // the cell shows a number (year, track) or stands for one ("4.2 MB")
    bool m_fromRow = false;   // the text is m_row's value in m_column
    bool m_tiesByRow = false; // equal values go by the row's other cells
    qint64 m_numberValue = 0; // the number of a cell with a text of its own
};

// The first cell of a row: besides its text it carries the row's catalogue
// values (see rowdata.h), read through data(). They live in members, not in
// the item's list of roles: four roles per row were four list growths per
// row in a fill of 100,000, and more memory than the values themselves.
class TitleCell final : public SongCell
{
public:
    using SongCell::SongCell;
    TitleCell(const TitleCell &other) = default;

    void setRowValues(const QString &title, const QString &artist, const QString &fileName, qint64 rowid);
    // The values the row's other cells may show in its place (0: no number).
    void setShownValues(const QString &album, const QString &genre, qint64 year, qint64 track);
    // The row's value in `column` as its cell shows it: text, or a number.
    QVariant rowValue(int column) const;
    // The row's other cells that order rows of equal values (any may be
    // null: an empty cell). Rows of one artist go by album, track, title;
    // rows equal in all of them by rowid, so that a sort always gives one
    // order, the same for a refill and for rows added one by one.
    void linkRow(SongCell *artist, SongCell *album, SongCell *track);
    // -1, 0 or 1 as this row comes before, with or after other's when both
    // are equal in `column`.
    int compareTies(const TitleCell &other, int column) const;

    QVariant data(int role) const override;
    // The catalogue values are not shown, so setting one repaints nothing.
    void setData(int role, const QVariant &value) override;
    QTableWidgetItem *clone() const override;

private:
    QString m_title;
    QString m_artist;
    QString m_fileName;
    QString m_album;
    QString m_genre;
    qint64 m_rowid = 0;
    qint64 m_year = 0;
    qint64 m_track = 0;
    // Not copied by a clone: a lone cell has no row.
    const SongCell *m_artistCell = nullptr;
    const SongCell *m_albumCell = nullptr;
    const SongCell *m_trackCell = nullptr;

    const SongCell *cellAt(int column) const;
};
