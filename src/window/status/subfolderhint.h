#pragma once

#include "scan/folderlisting.h"
#include "window/side.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

// A side's lasting word that its folder's sub-folders hold songs the table
// leaves out (the sub-folder setting is off), whatever the top holds, with
// a button that turns the setting on. The songs are counted on a worker
// thread through a bounded walk, so a large tree never stops the window;
// past the bound it says "more than" what it found.
class SubfolderHint final : public QObject
{
    Q_OBJECT

public:
    // Its line goes into `grid` at (row, column), hidden until songs are found.
    SubfolderHint(pathType side, QGridLayout *grid, int row, int column, int entryLimit = 20000);
    ~SubfolderHint() override;

    // Counts the songs below `folder` anew; an empty folder, or sub-folders
    // already read, hide the line at once.
    void recount(const QString &folder, bool subfoldersIncluded);
    // The same at once, on the calling thread, for a device: nothing of it
    // may stay open after the scan that asked (the user may eject it then).
    void countNow(const QString &folder, bool subfoldersIncluded);
    void clear() { recount(QString(), false); }
    void retranslate() { show(); }

    // What the line says now (empty when hidden).
    QString text() const;

signals:
    void includeRequested();

private:
    void show();

    pathType m_side;
    int m_entryLimit;
    QPointer<QWidget> m_line;
    QPointer<QLabel> m_label;
    QPointer<QToolButton> m_include;
    quint64 m_generation = 0; // a count started before the last recount is stale
    SubfolderSongs m_found;
};
