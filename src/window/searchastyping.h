#pragma once

#include "window/side.h"

#include <QObject>
#include <QTimer>
#include <array>

class QLineEdit;

// The search boxes filter while the user types: a pause in typing (or the
// box's clear button, or Esc) asks for the side's table to be shown again
// through the box's text. Setting a box's text from code asks nothing.
class SearchAsTyping final : public QObject
{
    Q_OBJECT

public:
    static constexpr int pauseMs = 200;

    SearchAsTyping(std::array<QLineEdit *, 2> boxes, QObject *parent);

    // Empties the box without asking for a filter (the caller shows the side).
    void clear(pathType side);
    // A filter asked for by Return: no second one after the pause.
    void cancelPending(pathType side) { m_pause.at(side).stop(); }

signals:
    void filterRequested(pathType side);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QLineEdit *, 2> m_boxes;
    std::array<QTimer, 2> m_pause;
};
