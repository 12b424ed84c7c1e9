#pragma once

#include <QStyledItemDelegate>

// Draws the cells of a song table one line high; a cell whose text does not
// fit shows it whole (up to the cap) in its tooltip, without a tooltip per cell.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
