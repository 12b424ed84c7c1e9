#pragma once

#include "window/side.h"
#include "window/status/elidedlabel.h"

#include <QPointer>
#include <array>

class QLabel;
class QStatusBar;
class QWidget;

// The status bar's permanent labels, so that a passing message (after a
// copy) hides none of them: each side's songs, then the selection. Each
// gives up width when the window is narrow, its whole text in the tooltip.
class StatusLabels final
{
public:
    StatusLabels(QStatusBar *bar, QWidget *owner);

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
