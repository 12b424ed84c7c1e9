#include "window/table/columnwidths.h"

#include "window/config/preferences.h"
#include "window/table/songcolumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>

namespace {

constexpr int columns = SongColumns::Count;
constexpr int tagColumns = SongColumns::File; // what widths saved before the file columns held

// Whether a table with rows has no value in the column (a scan from the
// top: a column that holds anything usually holds it in its first rows).
bool holdsNothing(const QTableWidget *table, int column)
{
    if (table->rowCount() == 0)
        return false; // nothing known yet
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, column))
            return false;
    }
    return true;
}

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
    connect(header, &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
        // A column shown or hidden from the header's menu is no resize.
        if (oldSize == 0 || newSize == 0)
            m_fitTimer.start();
        else if (!m_applying)
            resizedByUser();
    });
    // After a fill: empty columns narrow, the others take their room.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, [this] {
        if (!m_byUser)
            fit();
    });
    QAbstractItemModel *model = table->model();
    const auto refit = [this] { m_fitTimer.start(); };
    connect(model, &QAbstractItemModel::layoutChanged, this, refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    table->installEventFilter(this);
    m_viewport->installEventFilter(this);

    const QList<int> remembered = Preferences::columnWidths(side);
    if (remembered.size() == columns || remembered.size() == tagColumns) {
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
    const auto atLeast = [&](int column, const QString &sample) {
        return qMax(header->sectionSizeHint(column), metrics.horizontalAdvance(sample) + 16);
    };
    QList<int> widths(columns, 0);
    for (int column : {4, 5})
        widths[column] = holdsNothing(m_table, column) ? header->sectionSizeHint(column) : atLeast(column, QStringLiteral("0000"));
    widths[SongColumns::Format] = atLeast(SongColumns::Format, QStringLiteral("FLAC"));
    widths[SongColumns::Size] = atLeast(SongColumns::Size, QStringLiteral("999.9 MB"));
    widths[SongColumns::Lyrics] =
        atLeast(SongColumns::Lyrics, SongColumns::lyricsMark(SongColumns::FileFacts::Lyrics::SideCar));
    int rest = m_table->viewport()->width();
    for (int column : {4, 5, int(SongColumns::Format), int(SongColumns::Size), int(SongColumns::Lyrics)}) {
        if (!m_table->isColumnHidden(column))
            rest -= widths[column];
    }
    // Genre: room for a long one, but never more than a fifth of the rest,
    // or a narrow window would leave title, artist and album nothing.
    const int genre = qMax(header->sectionSizeHint(3), metrics.horizontalAdvance(QStringLiteral("Alternative Rock")));
    widths[3] = holdsNothing(m_table, 3) ? header->sectionSizeHint(3) : qMax(header->sectionSizeHint(3), qMin(genre, rest / 5));
    if (!m_table->isColumnHidden(3))
        rest -= widths[3];
    // Title, artist, album and the file's name share the rest.
    QList<int> sharing;
    for (int column : {0, 1, 2, int(SongColumns::File)}) {
        if (!m_table->isColumnHidden(column))
            sharing << column;
    }
    const int shares = qMax(1, int(sharing.size()));
    const int each = qMax(rest / shares, header->minimumSectionSize());
    for (int column : {0, 1, 2, int(SongColumns::File)})
        widths[column] = each;
    widths[0] += qMax(0, rest - shares * each); // the odd pixels
    apply(widths);
}

void ColumnWidths::apply(const QList<int> &widths)
{
    m_applying = true;
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < columns && column < widths.size() && column < m_table->columnCount(); ++column)
        header->resizeSection(column, widths.at(column));
    m_applying = false;
}

void ColumnWidths::resizedByUser()
{
    m_byUser = true;
    const QHeaderView *header = m_table->horizontalHeader();
    m_widths.clear();
    for (int column = 0; column < columns && column < m_table->columnCount(); ++column)
        m_widths << (header->isSectionHidden(column) ? header->defaultSectionSize() : header->sectionSize(column));
    m_saveTimer.start();
}

void ColumnWidths::save()
{
    m_saveTimer.stop();
    if (m_widths.size() == columns)
        Preferences::setColumnWidths(m_side, m_widths);
}
