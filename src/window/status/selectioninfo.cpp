/*
 * Turns the selection in either song table into one line of figures: the songs, their bytes, what
 * a copy would take and the room on the other side. A selection change restarts a short pause;
 * start() then collects the rows and sizeSlice() goes through them in portions, letting the event
 * loop run in between. Both work on m_sizing, which start() replaces whole. Free space is asked on
 * a separate thread, and its answer returns through the event loop to complete the line.
 */
#include "window/status/selectioninfo.h"

#include "base/filenames.h"
#include "base/scopedfd.h"
#include "convert/songconversion.h"
#include "copy/copyengine.h"
#include "window/table/rowdata.h"
#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QLabel>
#include <QTableWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

SelectionInfo::SelectionInfo(QLabel *label, std::array<QTableWidget *, 2> tables,
                             std::function<QString(pathType)> folderOf)
    : m_label(label)
    , m_tables(tables)
    , m_folderOf(std::move(folderOf))
{
    m_selectionTimer.setSingleShot(true);
    // Each further change restarts the pause, so dragging over many rows sizes them once.
    m_selectionTimer.setInterval(150);
    connect(&m_selectionTimer, &QTimer::timeout, this, &SelectionInfo::start);
    m_sizingTimer.setSingleShot(true);
    m_sizingTimer.setInterval(0);
    connect(&m_sizingTimer, &QTimer::timeout, this, &SelectionInfo::sizeSlice);
    for (pathType side : {LOCAL, REMOTE})
        connect(m_tables.at(side)->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, side] { selectionChanged(side); });
}

void SelectionInfo::setLyrics(std::function<bool()> required, std::function<KnownLyrics(pathType)> known)
{
    m_lyricsRequired = std::move(required);
    m_knownLyrics = std::move(known);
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
    // A free-space answer that arrives during the sizing must not show half-counted figures.
    m_figuresReady = false;
    pathType side = m_selectionSide;
    // The last change may have emptied its table's selection; the line then describes the other
    // table's.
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
    // Runs include both ends: rows 3 to 5 and 9 to 9 make 3 + 1 = 4.
    for (const auto &[top, bottom] : std::as_const(m_sizing.rows))
        m_sizing.rowCount += bottom - top + 1;
    m_sizing.row = m_sizing.rows.first().first;
    m_sizing.lyricsRequired = m_lyricsRequired && m_lyricsRequired();
    if (m_sizing.lyricsRequired && m_knownLyrics)
        m_sizing.known = m_knownLyrics(side);
    m_sizing.target = m_folderOf(otherSide(side));
    m_sizing.targetRefuses = m_refuses && m_refuses(otherSide(side));
    if (m_conversion && !m_sizing.target.isEmpty())
        m_sizing.conversion = m_conversion(otherSide(side));
    show(StatusTexts::selectionSizing(m_sizing.rowCount));
    // The first slice runs at once, so a small selection has its figures without another turn of
    // the event loop.
    sizeSlice();
}

// A song as a copy would count it: its file, its lyric file, and whether
// the other side has it already (the same name and size: never held back)
// or its tags (as the scan read them) would hold it back. A file that
// cannot be looked at counts as nothing.
void SelectionInfo::sizeSong(const QString &folder, const QString &name, int row)
{
    const QByteArray path = filePathBytes(folder, name);
    struct stat audio {};
    if (::stat(path.constData(), &audio) != 0)
        return;
    struct stat lyric {};
    // -1 means no lyric file, as distinct from an empty one of 0 bytes.
    const qint64 lyricBytes = ::stat(lyricNameFor(path).constData(), &lyric) == 0 && S_ISREG(lyric.st_mode)
        ? qint64(lyric.st_size)
        : -1;
    // The song with its lyric file, as the removal question sizes it.
    m_sizing.figures.fileBytes += qint64(audio.st_size) + qMax<qint64>(lyricBytes, 0);
    struct stat there {};
    // A row that m_lacks reports is spared the stat in the target folder; without that callback
    // the stat alone decides.
    if (!m_sizing.target.isEmpty() && !(m_lacks && m_lacks(m_sizing.side, row)) && ::stat(filePathBytes(m_sizing.target, name).constData(), &there) == 0
        && S_ISREG(there.st_mode) && there.st_size == audio.st_size) {
        ++m_sizing.figures.alreadyThere;
        m_sizing.size.addSong(audio.st_size, lyricBytes, m_sizing.lyricsRequired, std::nullopt);
        return;
    }
    // Looked up only when lyrics are required and no lyric file was found. The time is in
    // nanoseconds: 2 s and 5 ns give 2000000005.
    std::optional<TagLyrics> tagLyrics;
    if (m_sizing.lyricsRequired && lyricBytes < 0 && m_sizing.known)
        tagLyrics = m_sizing.known(name, audio.st_size, qint64(audio.st_mtim.tv_sec) * 1000000000 + audio.st_mtim.tv_nsec);
    m_sizing.size.addSong(convertedSize(path, audio), lyricBytes, m_sizing.lyricsRequired, tagLyrics);
}

// What the song's file takes on the other side: estimated from its length
// when a copy there converts it, by the copy's own rule.
qint64 SelectionInfo::convertedSize(const QByteArray &path, const struct stat &audio)
{
    if (!m_sizing.conversion.converts())
        return audio.st_size;
    // O_NONBLOCK keeps the open from hanging on a named pipe; fstat then turns away what is not a
    // regular file, and the size already known is used.
    const ScopedFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return audio.st_size;
    const ConversionChoice choice = chooseConversion(fd.get(), m_sizing.conversion);
    if (!choice.convert)
        return audio.st_size;
    // One estimated song makes the whole total an estimate.
    m_sizing.figures.estimated = true;
    return estimatedConvertedBytes(choice.seconds, audio.st_size, m_sizing.conversion);
}

void SelectionInfo::sizeSlice()
{
    // A song whose header is read for its length takes far longer than a stat.
    const int rowsPerSlice = m_sizing.conversion.converts() ? 100 : 5000;
    const QTableWidget *table = m_tables.at(m_sizing.side);
    const QString folder = m_folderOf(m_sizing.side);
    for (int done = 0; done < rowsPerSlice && m_sizing.span < m_sizing.rows.size(); ++done) {
        if (const QTableWidgetItem *item = table->item(m_sizing.row, 0); item && !folder.isEmpty())
            sizeSong(folder, item->data(RowData::FileName).toString(), m_sizing.row);
        // Past a run's last row the next run starts at its first: with runs 3 to 5 and 9 to 9, row
        // 5 becomes 6, span becomes 1 and row 9. After the last run span equals the number of
        // runs, which ends the loop.
        if (++m_sizing.row > m_sizing.rows.at(m_sizing.span).second && ++m_sizing.span < m_sizing.rows.size())
            m_sizing.row = m_sizing.rows.at(m_sizing.span).first;
    }
    if (m_sizing.span < m_sizing.rows.size()) {
        m_sizingTimer.start();
        return;
    }
    if (!m_label)
        return;
    StatusTexts::SelectionFigures &figures = m_sizing.figures;
    figures.songs = m_sizing.rowCount;
    figures.copyBytes = m_sizing.size.bytes;
    figures.heldForLyrics = m_sizing.size.heldForLyrics;
    figures.otherSide = !m_sizing.target.isEmpty() && !m_sizing.targetRefuses;
    m_figuresReady = true;
    // The line below does not wait for the answer: room known from an earlier question about the
    // same folder is shown meanwhile.
    if (figures.otherSide)
        askFree(m_sizing.target);
    showFigures();
}

void SelectionInfo::showFigures()
{
    // A copy, because the other side is left out only for now; m_sizing keeps the flag for when
    // the answer arrives.
    StatusTexts::SelectionFigures figures = m_sizing.figures;
    if (figures.otherSide && (!m_freeKnown || m_freeFolder != m_sizing.target))
        figures.otherSide = false; // its room is said once it is known
    figures.free = figures.otherSide ? m_free : -1;
    show(StatusTexts::selection(m_sizing.side, figures));
}

void SelectionInfo::askFree(const QString &folder)
{
    // One question runs at a time; those asked meanwhile leave a single flag, so a slow device
    // does not pile up threads.
    if (m_freeAsking) {
        m_freeAgain = true;
        return;
    }
    m_freeAsking = true;
    // This object may be gone before the detached thread is done, so the answer is posted to qApp
    // and the pointer tested there.
    const QPointer<SelectionInfo> self(this);
    std::thread([self, folder] {
        const qint64 free = freeSpaceFor(folder);
        QMetaObject::invokeMethod(
            qApp, [self, folder, free] {
                if (self)
                    self->freeAnswered(folder, free);
            },
            Qt::QueuedConnection);
    }).detach();
}

void SelectionInfo::freeAnswered(const QString &folder, qint64 free)
{
    m_freeAsking = false;
    m_freeFolder = folder;
    m_free = free;
    m_freeKnown = true;
    if (m_freeAgain) {
        m_freeAgain = false;
        // Asks about the present target, not the folder named while busy. During a sizing nothing
        // is asked here, as sizeSlice() does so at its end.
        if (m_figuresReady && m_sizing.figures.otherSide)
            askFree(m_sizing.target);
    }
    // An answer about a folder that is no longer the target leaves the line alone.
    if (m_figuresReady && m_sizing.target == folder)
        showFigures();
}

void SelectionInfo::show(const QString &text)
{
    if (!m_label)
        return;
    m_label->setText(text); // shortened when the window is narrow
    m_label->setToolTip(text);
}
