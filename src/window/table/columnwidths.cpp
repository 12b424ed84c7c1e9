#include "window/table/columnwidths.h"

#include "window/config/preferences.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int columns = 6;

} // namespace

ColumnWidths::ColumnWidths(QTableWidget *table, pathType side)
    : QObject(table)
    , m_table(table)
    , m_viewport(table->viewport())
    , m_side(side)
{
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500); // a drag resizes many times; save once it rests
    connect(&m_saveTimer, &QTimer::timeout, this, &ColumnWidths::save);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!m_applying)
            resizedByUser();
    });
    table->installEventFilter(this);
    m_viewport->installEventFilter(this);

    const QList<int> remembered = Preferences::columnWidths(side);
    if (remembered.size() == columns) {
        m_byUser = true;
        apply(remembered);
    } else {
        fit();
    }
}

ColumnWidths::~ColumnWidths()
{
    if (m_saveTimer.isActive())
        save();
}

bool ColumnWidths::eventFilter(QObject *watched, QEvent *event)
{
    // The captions' widths change with the language (the table hears of it
    // after the window has put the new captions in).
    // Only pointers are compared here: the events of a table's destruction
    // pass through too, when it is no longer a table.
    const bool refit = (event->type() == QEvent::Resize && watched == m_viewport)
        || (event->type() == QEvent::LanguageChange && watched == m_table);
    if (refit && !m_byUser)
        fit();
    return QObject::eventFilter(watched, event);
}

void ColumnWidths::fit()
{
    QHeaderView *header = m_table->horizontalHeader();
    const QFontMetrics metrics = m_table->fontMetrics();
    QList<int> widths(columns, 0);
    for (int column : {4, 5})
        widths[column] = qMax(header->sectionSizeHint(column), metrics.horizontalAdvance(QStringLiteral("0000")) + 16);
    const int rest = m_table->viewport()->width() - widths[4] - widths[5];
    // Genre: room for a long one, but never more than a fifth of the rest,
    // or a narrow window would leave title, artist and album nothing.
    const int genre = qMax(header->sectionSizeHint(3), metrics.horizontalAdvance(QStringLiteral("Alternative Rock")));
    widths[3] = qMax(header->sectionSizeHint(3), qMin(genre, rest / 5));
    const int shared = rest - widths[3];
    const int each = qMax(shared / 3, header->minimumSectionSize());
    for (int column = 0; column < 3; ++column)
        widths[column] = each;
    widths[0] += qMax(0, shared - 3 * each); // the odd pixels
    apply(widths);
}

void ColumnWidths::apply(const QList<int> &widths)
{
    m_applying = true;
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < columns && column < widths.size(); ++column)
        header->resizeSection(column, widths.at(column));
    m_applying = false;
}

void ColumnWidths::resizedByUser()
{
    m_byUser = true;
    const QHeaderView *header = m_table->horizontalHeader();
    m_widths.clear();
    for (int column = 0; column < columns; ++column)
        m_widths << header->sectionSize(column);
    m_saveTimer.start();
}

void ColumnWidths::save()
{
    m_saveTimer.stop();
    if (m_widths.size() == columns)
        Preferences::setColumnWidths(m_side, m_widths);
}
