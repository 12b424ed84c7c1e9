/*
 * Counts songs on a worker thread and shows the result in a line that stays hidden while the count
 * is zero. recount() ends the old walk, makes its count stale and starts a new one; the worker
 * posts its result back, so that m_found and the widgets are touched on this object's thread
 * alone. countWhileWindowPaints() takes the same path, but runs the event loop until the walk is
 * over.
 */
#include "window/status/subfolderhint.h"

#include "window/wording/statustexts.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <chrono>

SubfolderHint::SubfolderHint(pathType side, QGridLayout *grid, int row, int column, int entryLimit)
    : m_side(side)
    , m_entryLimit(entryLimit)
{
    m_line = new QWidget(grid->parentWidget());
    m_line->setObjectName(ofSide(side, QStringLiteral("subfolderHintLocal"), QStringLiteral("subfolderHintRemote")));
    auto *layout = new QHBoxLayout(m_line);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(m_line);
    m_label->setObjectName(
        ofSide(side, QStringLiteral("subfolderHintTextLocal"), QStringLiteral("subfolderHintTextRemote")));
    m_label->setWordWrap(true);
    m_include = new QToolButton(m_line);
    m_include->setObjectName(
        ofSide(side, QStringLiteral("includeSubfoldersLocal"), QStringLiteral("includeSubfoldersRemote")));
    connect(m_include, &QToolButton::clicked, this, &SubfolderHint::includeRequested);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_include);
    m_line->hide();
    grid->addWidget(m_line, row, column);
}

SubfolderHint::~SubfolderHint()
{
    stop();
}

void SubfolderHint::recount(const QString &folder, bool subfoldersIncluded)
{
    stop();
    // stop() has joined the old walk, but a count it posted before may still be queued. Raising
    // the generation makes that one stale: posted under 3, it finds 4 and is dropped.
    ++m_generation;
    m_found = SubfolderSongs();
    show();
    if (!folder.isEmpty() && !subfoldersIncluded)
        startWalk(folder);
}

bool SubfolderHint::countWhileWindowPaints(const QString &folder, bool subfoldersIncluded,
                                           const std::function<bool()> &cancelled)
{
    recount(folder, subfoldersIncluded);
    if (!m_walk.valid())
        return true;
    // Events handled in the loop may lead to recount() or stop(), which replace m_stop or empty
    // m_walk. The copy keeps this walk's own flag for the result, and valid() is asked again at
    // each turn for the same reason.
    const std::shared_ptr<std::atomic<bool>> stopFlag = m_stop;
    while (m_walk.valid() && m_walk.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (cancelled && cancelled())
            stopFlag->store(true);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (m_walk.valid())
        m_walk.get();
    // The walk's count was posted to this thread; take it in now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return !stopFlag->load();
}

// A finished walk that was not collected is still valid(); the wait then returns at once. The
// generation is left alone, so a full count already posted still shows.
void SubfolderHint::stop()
{
    if (!m_walk.valid())
        return;
    m_stop->store(true);
    m_walk.wait();
    m_walk = {};
}

// The previous walk must be joined first: assigning over a running std::async future would block
// until that walk ended by itself.
void SubfolderHint::startWalk(const QString &folder)
{
    const quint64 generation = m_generation;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_walk = std::async(std::launch::async,
                        [this, folder, generation, stop = m_stop, limit = m_entryLimit] {
                            const SubfolderSongs found = countSongsInSubfolders(folder, limit, stop.get());
                            // This object joins the walk before it goes, so it is there to
                            // post to; a stopped walk's part count is no count.
                            QMetaObject::invokeMethod(
                                this,
                                [this, found, generation] {
                                    if (generation != m_generation || found.stopped)
                                        return;
                                    m_found = found;
                                    show();
                                },
                                Qt::QueuedConnection);
                        });
}

QString SubfolderHint::text() const
{
    // isHidden() rather than isVisible(): the line counts as shown even while its window is not on
    // screen.
    return m_line && !m_line->isHidden() && m_label ? m_label->text() : QString();
}

void SubfolderHint::show()
{
    if (!m_line)
        return;
    if (m_found.songs <= 0) {
        m_line->hide();
        return;
    }
    const QString text = StatusTexts::songsInSubfolders(m_found.songs, m_found.complete);
    m_label->setText(text);
    m_label->setToolTip(text + QLatin1Char('\n') + StatusTexts::songsInSubfoldersHelp());
    m_include->setText(QCoreApplication::translate("Tunebridge", "包括子文件夹"));
    m_include->setToolTip(StatusTexts::songsInSubfoldersHelp());
    m_line->show();
}
