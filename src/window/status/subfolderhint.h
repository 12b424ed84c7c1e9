#pragma once

#include "scan/folderlisting.h"
#include "window/side.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

class QGridLayout;
class QLabel;
class QToolButton;
class QWidget;

// A side's lasting word that its folder's sub-folders hold songs the table
// leaves out (the sub-folder setting is off), whatever the top holds, with
// a button that turns the setting on. The songs are counted on a worker
// thread through a bounded walk, so a large tree never stops the window;
// past the bound it says "more than" what it found. One walk at a time:
// stopping one (a flag it looks at per entry) waits for its thread, so that
// no folder of a device stays open once it is stopped.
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
    // The same for a device, returning once the count is in: nothing of it
    // may stay open after the scan that asked (the user may eject it then).
    // The window paints meanwhile; `cancelled` is asked between its turns
    // and stops the walk. False when the walk was stopped before its end.
    bool countWhileWindowPaints(const QString &folder, bool subfoldersIncluded,
                                const std::function<bool()> &cancelled);
    // Stops a walk under way and waits for its thread; the line stays.
    void stop();
    void clear() { recount(QString(), false); }
    void retranslate() { show(); }

    // What the line says now (empty when hidden).
    QString text() const;

signals:
    void includeRequested();

private:
    // Starts a walk below `folder` on a thread of its own; its count comes
    // back to this object's thread unless a later walk started since.
    void startWalk(const QString &folder);
    void show();

    pathType m_side;
    int m_entryLimit;
    QPointer<QWidget> m_line;
    QPointer<QLabel> m_label;
    QPointer<QToolButton> m_include;
    quint64 m_generation = 0; // a count started before the last recount is stale
    SubfolderSongs m_found;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::future<void> m_walk;
};
