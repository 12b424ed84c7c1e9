/*
 * Counts the selected rows and adds up their files' sizes for one label. A selection change notes
 * its side and restarts a 150 ms timer; start() then picks the side, resets m_sizing and runs the
 * first sizeSlice(), which re-arms a zero timer until the last run is done. m_sizing holds the
 * position between slices, so a new selection has to stop that timer first.
 */
#include "window/selectioninfo.h"

#include "core/copyengine.h"
#include "core/filenames.h"
#include "rowdata.h"
#include "window/statustexts.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableWidget>
#include <sys/stat.h>
#include <utility>

SelectionInfo::SelectionInfo(QLabel *label, std::array<QTableWidget *, 2> tables,
                             std::function<QString(pathType)> folderOf)
    : m_label(label)
    , m_tables(tables)
    , m_folderOf(std::move(folderOf))
{
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(150);
    connect(&m_selectionTimer, &QTimer::timeout, this, &SelectionInfo::start);
    m_sizingTimer.setSingleShot(true);
    m_sizingTimer.setInterval(0);
    connect(&m_sizingTimer, &QTimer::timeout, this, &SelectionInfo::sizeSlice);
    for (pathType side : {LOCAL, REMOTE})
        connect(m_tables.at(side)->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, side] { selectionChanged(side); });
}

void SelectionInfo::selectionChanged(pathType side)
{
    m_selectionSide = side;
    m_sizingTimer.stop(); // its rows are no longer the selection
    m_selectionTimer.start();
}

void SelectionInfo::start()
{
    if (!m_label)
        return;
    m_sizingTimer.stop();
    pathType side = m_selectionSide;
    // When the table that changed last has nothing selected, rows still selected in the other one
    // are shown instead.
    if (!m_tables.at(side)->selectionModel()->hasSelection())
        side = otherSide(side);
    if (!m_tables.at(side)->selectionModel()->hasSelection()) {
        show(QString());
        return;
    }
    // A row counts once, whichever of its cells are selected.
    m_sizing = Sizing();
    m_sizing.side = side;
    m_sizing.rows = RowRuns::selected(m_tables.at(side));
    if (m_sizing.rows.isEmpty()) {
        show(QString());
        return;
    }
    // Both ends of a run count: runs 2-4 and 7-7 give 3 + 1 = 4 songs.
    for (const auto &[top, bottom] : std::as_const(m_sizing.rows))
        m_sizing.songs += bottom - top + 1;
    m_sizing.row = m_sizing.rows.first().first;
    show(StatusTexts::selectionSizing(m_sizing.songs));
    sizeSlice();
}

void SelectionInfo::sizeSlice()
{
    constexpr int rowsPerSlice = 5000;
    const QTableWidget *table = m_tables.at(m_sizing.side);
    const QString folder = m_folderOf(m_sizing.side);
    for (int done = 0; done < rowsPerSlice && m_sizing.span < m_sizing.rows.size(); ++done) {
        const QTableWidgetItem *item = table->item(m_sizing.row, 0);
        struct stat info {};
        // A row without an item, or whose file stat() cannot find, adds no bytes but stays in the
        // song count.
        if (item && !folder.isEmpty()
            && ::stat(filePathBytes(folder, item->data(RowData::FileName).toString()).constData(), &info) == 0)
            m_sizing.bytes += info.st_size;
        // Past a run's end the row jumps to the next run: with runs 2-4 and 7-7, row 5 becomes 7,
        // and row 8 ends the loop with span at 2.
        if (++m_sizing.row > m_sizing.rows.at(m_sizing.span).second && ++m_sizing.span < m_sizing.rows.size())
            m_sizing.row = m_sizing.rows.at(m_sizing.span).first;
    }
    // 12,000 rows take three slices: 5000, 5000 and 2000.
    if (m_sizing.span < m_sizing.rows.size()) {
        m_sizingTimer.start();
        return;
    }
    if (!m_label)
        return;
    const qint64 free = freeSpaceFor(m_folderOf(otherSide(m_sizing.side)));
    show(StatusTexts::selection(m_sizing.side, m_sizing.songs, m_sizing.bytes, free));
}

void SelectionInfo::show(const QString &text)
{
    if (!m_label)
        return;
    m_label->setText(text); // shortened when the window is narrow
    m_label->setToolTip(text);
}
