#pragma once

#include "window/table/celldelegate.h"

#include <functional>

// Marks the title cell of a row whose song the other side lacks: a bar in a
// colour that reads on light and dark palettes alike, and a tooltip. Asks for
// every painted row, so a mark follows its row when the rows move.
class MissingMarkDelegate final : public CellDelegate
{
public:
    // `lacks` says whether a row is marked; `mark` gives its tooltip text.
    MissingMarkDelegate(std::function<bool(int row)> lacks, std::function<QString(int row)> mark, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    std::function<bool(int)> m_lacks;
    std::function<QString(int)> m_mark;
};
