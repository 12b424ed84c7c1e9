#include "window/table/songtable.h"

#include "window/config/preferences.h"
#include "window/table/celldelegate.h"
#include "window/table/tablefill.h"

#include <QHeaderView>
#include <QPalette>
#include <QStyle>
#include <QTableWidget>
#include <QVariant>
#include <QTableWidgetItem>

void SongTable::setUp(QTableWidget *table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; arrows move within the table.
    table->setTabKeyNavigation(false);
    // A song is a row: a click on any of its cells selects all of them.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setItemDelegate(new CellDelegate(table));
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    // A header click sorts the view (a second click reverses it) and does
    // not select the column. The sort stays through every fill until the
    // user sorts otherwise or changes the sort setting; with no sort column
    // the rows follow the sort setting's column in the same order.
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem *caption = table->horizontalHeaderItem(column))
            caption->setData(Qt::InitialSortOrderRole, Qt::AscendingOrder); // first click: A to Z
    }
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
}

void SongTable::rememberHeaderSort(QTableWidget *table, pathType side)
{
    QHeaderView *header = table->horizontalHeader();
    const Preferences::HeaderSort last = Preferences::headerSort(side);
    if (last.column < table->columnCount())
        header->setSortIndicator(last.column, last.order);
    // A fill sets the sort aside quietly; what is heard here is the user's
    // click, a new sort setting or a language's new order.
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, table, [side](int column, Qt::SortOrder order) {
        Preferences::setHeaderSort(side, {column, order});
    });
}

void SongTable::clearHeaderSort(QTableWidget *table)
{
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void SongTable::sortAgain(QTableWidget *table)
{
    const QHeaderView *header = table->horizontalHeader();
    if (header->sortIndicatorSection() != -1)
        table->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
    else
        TableFill::orderBySetting(table);
}

void SongTable::showAvailable(QTableWidget *table, bool available)
{
    if (table->property("unavailable").toBool() == !available)
        return;
    table->setProperty("unavailable", !available);
    QPalette palette = table->palette();
    const QPalette normal = table->style()->standardPalette();
    palette.setColor(QPalette::Active, QPalette::Text,
                     available ? normal.color(QPalette::Active, QPalette::Text)
                               : normal.color(QPalette::Disabled, QPalette::Text));
    palette.setColor(QPalette::Inactive, QPalette::Text,
                     available ? normal.color(QPalette::Inactive, QPalette::Text)
                               : normal.color(QPalette::Disabled, QPalette::Text));
    table->setPalette(palette);
    table->viewport()->update();
}
