#pragma once

class QWidget;

// Where the main window's dialogs open: without a parent they would open
// wherever the window manager puts them; over the main window instead.
void centreOver(QWidget *window, const QWidget *mainWindow);
