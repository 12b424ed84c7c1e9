#include "window/placement.h"

#include <QWidget>

void centreOver(QWidget *window, const QWidget *mainWindow)
{
    window->ensurePolished();
    QRect frame = window->frameGeometry();
    frame.moveCenter(mainWindow->frameGeometry().center());
    window->move(frame.topLeft());
}
