#pragma once

#include "window/side.h"
#include "window/status/elidedlabel.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>

class QGridLayout;
class QLabel;

// What a side's heading says after its fixed caption ("本地文件夹："): the
// folder it shows, a device's name where one is known, or a remembered
// folder that is not there now. Plain words from plain values, so that
// tests read them without a window.
namespace HeadingText {

struct Folder
{
    QString path;       // the side's folder; empty when it has none
    QString deviceName; // a file system's label or a phone's model; empty when unknown
    bool present = true; // false: remembered, but not there now (waiting for a refresh)
};

QString text(pathType side, const Folder &folder); // empty for no folder
QString toolTip(pathType side, const Folder &folder);
// The colour of a folder that is not there now.
QColor greyed(const QPalette &palette);

} // namespace HeadingText

// A side's heading: the fixed caption, and under it the folder, in a line of
// the side's whole width that shortens it in the middle (the whole of it in
// the tooltip), greyed out while a remembered folder is not there. The
// caption of the side that Ctrl+F and F5 act on is bold and underlined.
class FolderHeading final
{
public:
    // Puts the folder's line into `grid` at (row, column), under the caption's.
    FolderHeading(pathType side, QLabel *caption, QGridLayout *grid, int row, int column);

    void show(const HeadingText::Folder &folder);
    void setActive(bool active);
    void retranslate() { show(m_folder); } // the texts are built anew in the language now in force

    ElidedLabel *folderLabel() const { return m_label; }

private:
    pathType m_side;
    QPointer<QLabel> m_caption;
    QPointer<ElidedLabel> m_label;
    HeadingText::Folder m_folder;
};
