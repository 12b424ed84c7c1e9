#pragma once

#include "songs/songremoval.h"

#include <QCoreApplication>

class QWidget;
class Side;
class StatusMessages;

// Takes the selected songs out of a side's folder: the computer's into the
// desktop's trash, a device's for good (it has no trash), after the user
// said yes; the songs the trash would not take are offered for deletion for
// good instead. The catalogue loses their rows and the table, marks and counts
// follow without a scan; the songs that stayed are said, and why.
class RemovalFlow final
{
    Q_DECLARE_TR_FUNCTIONS(Tunebridge)

public:
    RemovalFlow(QWidget *window, StatusMessages &messages)
        : m_window(window), m_messages(messages)
    {
    }

    void removeSelection(Side &side);

private:
    bool confirmed(const RemovalPlan &plan, bool toTrash) const;
    // The trash refused some songs: whether the user wants them deleted
    // for good instead (asked once; no answer leaves them in place).
    bool deleteForGood(const RemovalOutcome &outcome) const;
    // The catalogue without the songs that went; the table follows.
    void forget(Side &side, const RemovalOutcome &outcome);
    void report(const RemovalOutcome &outcome);

    QWidget *m_window;
    StatusMessages &m_messages;
};
