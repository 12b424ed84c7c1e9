#include "window/placement.h"

#include <QScreen>
#include <QWidget>

void centreOver(QWidget *window, const QWidget *mainWindow)
{
    window->ensurePolished();
    // A window not shown yet has no frame: the main window's stands for it.
    const QSize margins = window->isVisible() ? window->frameGeometry().size() - window->size()
                                              : mainWindow->frameGeometry().size() - mainWindow->size();
    QRect frame(QPoint(0, 0), window->size() + margins);
    const QScreen *screen = mainWindow->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // On a small screen a window larger than its free area shrinks to it,
    // and none opens with an edge (its title bar) off the screen.
    if (screen && (frame.width() > available.width() || frame.height() > available.height())) {
        window->resize(window->size().boundedTo(available.size() - margins));
        frame.setSize(window->size() + margins);
    }
    frame.moveCenter(mainWindow->frameGeometry().center());
    if (screen) {
        // Over the main window wherever that is, else on the screen.
        const QRect room = available.united(mainWindow->frameGeometry());
        frame.moveLeft(qBound(room.left(), frame.left(), qMax(room.left(), room.right() + 1 - frame.width())));
        frame.moveTop(qBound(room.top(), frame.top(), qMax(room.top(), room.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

QRect openingGeometry(const QSize &preferred, const QRect &available)
{
    const QSize most(available.width() * 9 / 10, available.height() * 9 / 10);
    QRect place(QPoint(0, 0), preferred.boundedTo(most));
    place.moveCenter(available.center());
    return place;
}

void placeOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect place = openingGeometry(window->size(), screen->availableGeometry());
    window->resize(place.size());
    window->move(place.topLeft());
}
