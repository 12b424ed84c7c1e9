#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where the main window's dialogs open: without a parent they would open
// wherever the window manager puts them; over the main window instead,
// within the screen's free area (shrunk to it when larger).
void centreOver(QWidget *window, const QWidget *mainWindow);

// Where a window of the `preferred` size opens on a screen whose free area
// (without panels and docks) is `available`: at most nine tenths of it each
// way, centred in it.
QRect openingGeometry(const QSize &preferred, const QRect &available);
// Gives the window that place on its screen.
void placeOnScreen(QWidget *window);
