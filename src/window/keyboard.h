#pragma once

#include "window/side.h"

#include <QList>
#include <QObject>
#include <array>
#include <optional>

class QAction;
class QLineEdit;
class QMainWindow;
class QWidget;
class Ui_TunebridgeClass;

// The controls of one side, in tab order: search box, table, copy button,
// refresh button.
struct SideControls
{
    QLineEdit *search = nullptr;
    QList<QWidget *> others;
};

// The side whose controls hold `focus` (the widget itself or one inside it);
// none when the focus is elsewhere.
std::optional<pathType> sideHolding(const QWidget *focus, const std::array<SideControls, 2> &sides);

// Keyboard use of the main window: the standard shortcuts on its actions,
// find and refresh with their access keys, the tab order (left side, then
// right) and the side the keyboard was on last, for find and refresh.
class Keyboard final : public QObject
{
    Q_OBJECT

public:
    Keyboard(Ui_TunebridgeClass &ui, QMainWindow *window);

    pathType focusedSide() const { return m_lastSide; }
    void retranslate();

signals:
    void refreshRequested(pathType side);

private:
    void focusSearch();

    std::array<SideControls, 2> m_sides;
    QAction *m_find = nullptr;
    QAction *m_refresh = nullptr;
    pathType m_lastSide = LOCAL; // for find and refresh when focus is outside both sides
};
