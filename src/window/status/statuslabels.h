#pragma once

#include "window/side.h"
#include "window/status/elidedlabel.h"

#include <QPointer>
#include <array>

class QGridLayout;
class QLabel;
class QStatusBar;
class QWidget;

// The window's lasting figures: each side's songs in a line under its own
// table (`row` of the sides' grid, in its columns 0 and 2), so that the
// figures of both sides and the selection need not share one status bar
// line; the selection in the status bar, permanent, so that a passing
// message (after a copy) hides it not. Each gives up width when the window
// is narrow, its whole text in the tooltip.
class StatusLabels final
{
public:
    StatusLabels(QStatusBar *bar, QGridLayout *grid, int row, QWidget *owner);

    ElidedLabel *folder(pathType side) const { return m_folders.at(side); }
    QLabel *selection() const;

private:
    std::array<QPointer<ElidedLabel>, 2> m_folders;
    QPointer<ElidedLabel> m_selection;
};

// What a side's status label says: its songs, how many of them are shown
// and how many the other side lacks, or that it has no folder.
class FolderStatus final
{
public:
    FolderStatus(pathType side, ElidedLabel *label);

    // Marked when its last scan was cancelled (`incomplete`); the folder in
    // the tooltip. Without a folder, whether a remembered one is awaited.
    void show(const QString &folder, int shown, int catalogueRows, int missing, bool comparing, bool incomplete,
              bool awaited);
    // The folder is not there now (unplugged): says so instead of its counts.
    void showDisconnected(const QString &folder);

private:
    pathType m_side;
    QPointer<ElidedLabel> m_label;
};
