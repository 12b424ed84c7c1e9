#pragma once

#include "window/side.h"

#include <QList>
#include <QObject>
#include <array>
#include <optional>

class QAction;
class QKeySequence;
class QLineEdit;
class QMainWindow;
class QWidget;
class Ui_TunebridgeClass;

// The controls of one side, in tab order: the filter check box, the search
// box, then the others (table, copy button, refresh button).
struct SideControls
{
    QLineEdit *search = nullptr;
    QList<QWidget *> others;
    QWidget *filter = nullptr;
};

// The side whose controls hold `focus` (the widget itself or one inside it);
// none when the focus is elsewhere.
std::optional<pathType> sideHolding(const QWidget *focus, const std::array<SideControls, 2> &sides);

// Keyboard use of the main window: the standard shortcuts on its actions,
// find, refresh and both copies with their access keys and shortcuts (the
// copy buttons' tooltips name them), the tab order (left side, then right,
// each top to bottom) and the side the keyboard was on last, which find and
// refresh act on.
class Keyboard final : public QObject
{
    Q_OBJECT

public:
    Keyboard(Ui_TunebridgeClass &ui, QMainWindow *window);

    pathType focusedSide() const { return m_lastSide; }
    void retranslate();

    // The shortcut of the copy from `side` to the other.
    QKeySequence copyShortcut(pathType from) const;
    // Copies from `from` are refused for `why` (the other side takes no
    // files): its button and menu action are disabled and say why; an
    // empty `why` enables them again.
    void refuseCopies(pathType from, const QString &why);

signals:
    void refreshRequested(pathType side);
    void copyRequested(pathType from);
    // The side find and refresh act on changed (also once at the start).
    void sideChanged(pathType side);

private:
    void focusSearch();

    std::array<SideControls, 2> m_sides;
    QAction *m_find = nullptr;
    QAction *m_refresh = nullptr;
    std::array<QAction *, 2> m_copy = {nullptr, nullptr}; // by the side copied from
    std::array<QWidget *, 2> m_copyButtons = {nullptr, nullptr};
    std::array<QString, 2> m_copyRefused; // why, by the side copied from; empty while allowed
    std::array<QWidget *, 2> m_refreshButtons = {nullptr, nullptr};
    pathType m_lastSide = LOCAL; // for find and refresh when focus is outside both sides
};
