/*
 * Shows a cell's text as a tooltip when the cell is too narrow for it, and leaves cells with a
 * tooltip of their own to Qt.
 */
#include "window/table/celldelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

bool CellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Needing 180 pixels in a cell 120 wide gives a tip; exactly 180 gives none.
    if (!text.isEmpty() && sizeHint(option, index).width() > view->visualRect(index).width()) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), view->visualRect(index));
        return true;
    }
    // Takes down a tip left over from a neighbouring cell.
    QToolTip::hideText();
    event->ignore();
    return false;
}
