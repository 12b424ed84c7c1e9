/*
 * Draws a bar at the left edge of a marked row's cell and puts the mark's text into its tooltip.
 * Painting asks the first callback and tooltips ask the second, each by row number at the moment
 * of use, so no mark is cached here. Whatever is not marked goes on to CellDelegate.
 */
#include "window/table/missingmarkdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <utility>

MissingMarkDelegate::MissingMarkDelegate(std::function<bool(int)> lacks, std::function<QString(int)> mark,
                                         QObject *parent)
    : CellDelegate(parent)
    , m_lacks(std::move(lacks))
    , m_mark(std::move(mark))
{
}

void MissingMarkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_lacks(index.row())) {
        CellDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background under the bar, the bar, then the cell moved
    // right by the bar's width so the text stays whole.
    constexpr int barWidth = 5;
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    QStyle *style = panel.widget ? panel.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, panel.widget);
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), barWidth, option.rect.height()),
                      QColor(0xf3, 0x9c, 0x12));
    QStyleOptionViewItem rest = option;
    // Only the left edge moves, so the cell narrows by 6 pixels: one spanning 0 to 99 is painted
    // by CellDelegate in 6 to 99.
    rest.rect.setLeft(option.rect.left() + barWidth + 1);
    CellDelegate::paint(painter, rest, index);
}

bool MissingMarkDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const QString mark = event->type() == QEvent::ToolTip ? m_mark(index.row()) : QString();
    // An empty mark stands for an unmarked row as well as for any event other than a tooltip.
    if (mark.isEmpty())
        return CellDelegate::helpEvent(event, view, option, index);
    QString own = index.data(Qt::ToolTipRole).toString();
    if (own.isEmpty() && sizeHint(option, index).width() > view->visualRect(index).width())
        own = index.data(Qt::DisplayRole).toString(); // cut off in the cell
    // The mark's tooltip takes the place of the cell's own, so that text follows on a second line.
    QToolTip::showText(event->globalPos(), own.isEmpty() ? mark : mark + QLatin1Char('\n') + own, view);
    return true;
}
