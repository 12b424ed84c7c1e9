#pragma once

#include <QCollatorSortKey>
#include <QLocale>
#include <QTableWidgetItem>
#include <optional>

// A cell of a song table. A header sort orders its text as readers of the
// window's language expect (Chinese by pinyin, "Track 2" before "Track 10",
// "apple" beside "Apple"), and numbers (year, track) as numbers, before any
// text in the same column. Each cell works out its sort key once per
// language, so a sort of 100,000 rows compares bytes, not strings.
class SongCell final : public QTableWidgetItem
{
public:
    static constexpr int cellType = QTableWidgetItem::UserType + 1;

    SongCell();
    explicit SongCell(const QString &text);
    // QTableWidgetItem's own copy would forget the cell's type.
    SongCell(const SongCell &other);
    SongCell &operator=(const SongCell &other) = default;

    bool operator<(const QTableWidgetItem &other) const override;
    QTableWidgetItem *clone() const override;
    void setData(int role, const QVariant &value) override;

    // The language whose order header sorts follow from now on; false when
    // it is the one they follow already.
    static bool setSortLanguage(const QLocale &language);

private:
    const QCollatorSortKey &sortKey() const;

    mutable std::optional<QCollatorSortKey> m_key;
    mutable quint32 m_keyGeneration = 0;
    bool m_number = false; // the cell shows a number (year, track)
};
