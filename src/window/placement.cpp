#include "window/placement.h"

#include <QScreen>
#include <QWidget>

void centreOver(QWidget *window, const QWidget *mainWindow)
{
    window->ensurePolished();
    QRect frame = window->frameGeometry();
    frame.moveCenter(mainWindow->frameGeometry().center());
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
