#pragma once

#include "window/side.h"

#include <QPointer>
#include <array>

class QLabel;
class QStatusBar;
class QWidget;

// The status bar's permanent labels, so that a passing message (after a
// copy) hides none of them: each side's songs, then the selection.
class StatusLabels final
{
public:
    StatusLabels(QStatusBar *bar, QWidget *owner);

    QLabel *selection() const { return m_selection; }
    // The side's songs, how many of them are shown and how many the other
    // side lacks; the folder in the tooltip, also on the side's heading.
    void showFolder(pathType side, QLabel *heading, const QString &folder, int shown, int catalogueRows, int missing,
                    bool comparing);
    // The side's folder is not there now (unplugged): says so instead of its counts.
    void showDisconnected(pathType side, const QString &folder);

private:
    std::array<QPointer<QLabel>, 2> m_folders;
    QPointer<QLabel> m_selection;
};
