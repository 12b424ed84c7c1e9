#pragma once

#include "window/rowruns.h"
#include "window/side.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class QLabel;
class QTableWidget;

// The status bar's selection label: the selected songs (rows), the size of
// their files and the room left where a copy of them would go. The files are
// sized a slice per turn of the event loop, so that select-all of a large
// table keeps the window live.
class SelectionInfo final : public QObject
{
    Q_OBJECT

public:
    // `folderOf` gives a side's folder, empty while none is chosen.
    SelectionInfo(QLabel *label, std::array<QTableWidget *, 2> tables, std::function<QString(pathType)> folderOf);

    // Says it anew once a burst of changes is over.
    void update() { m_selectionTimer.start(); }

private:
    void selectionChanged(pathType side);
    void start();
    void sizeSlice();
    void show(const QString &text);

    QPointer<QLabel> m_label;
    std::array<QTableWidget *, 2> m_tables;
    std::function<QString(pathType)> m_folderOf;
    pathType m_selectionSide = LOCAL; // the table whose selection changed last
    QTimer m_selectionTimer;          // sizes the selection once a burst of changes is over
    QTimer m_sizingTimer;             // the next slice of sizing, at the event loop's next turn
    struct Sizing
    {
        pathType side = LOCAL;
        RowRuns::Runs rows;  // first and last row of each run, in order
        qsizetype span = 0;  // the run being sized
        int row = 0;         // the next row to size
        qint64 songs = 0;
        qint64 bytes = 0;
    };
    Sizing m_sizing;
};
