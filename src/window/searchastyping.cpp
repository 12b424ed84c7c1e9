/*
 * Turns edits in either search box into one filter request per pause. Each box has its own
 * single-shot timer, so typing in one does not delay the other: an edit restarts it and its
 * timeout emits the signal. Esc skips the wait through the event filter.
 */
#include "window/searchastyping.h"

#include <QKeyEvent>
#include <QLineEdit>

SearchAsTyping::SearchAsTyping(std::array<QLineEdit *, 2> boxes, QObject *parent)
    : QObject(parent)
    , m_boxes(boxes)
{
    for (pathType side : {LOCAL, REMOTE}) {
        QLineEdit *box = m_boxes.at(side);
        box->setClearButtonEnabled(true);
        box->installEventFilter(this);
        QTimer &pause = m_pause.at(side);
        pause.setSingleShot(true);
        pause.setInterval(pauseMs);
        connect(&pause, &QTimer::timeout, this, [this, side] { emit filterRequested(side); });
        // Typing, pasting and the clear button; not setText() from code.
        connect(box, &QLineEdit::textEdited, &pause, qOverload<>(&QTimer::start));
    }
}

void SearchAsTyping::clear(pathType side)
{
    // A pause still running from an earlier key would otherwise ask for a filter after the box was
    // emptied.
    m_pause.at(side).stop();
    m_boxes.at(side)->clear();
}

bool SearchAsTyping::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        for (pathType side : {LOCAL, REMOTE}) {
            if (watched == m_boxes.at(side) && !m_boxes.at(side)->text().isEmpty()) {
                clear(side);
                emit filterRequested(side);
                // Esc is used up here; in an empty box it goes on to the box itself.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
