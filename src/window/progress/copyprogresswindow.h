#pragma once

#include "window/progress/paintpacer.h"
#include "window/progress/timeleft.h"

#include <QProgressDialog>

// The progress window of a copy: one window first for looking at the songs
// (tag reads, slow on a device), then for copying them; it answers Cancel at
// every step and repaints a few times a second, with the song it is at,
// how far it got and, once it can be told, the time left.
class CopyProgressWindow final
{
public:
    explicit CopyProgressWindow(int songs);
    Q_DISABLE_COPY_MOVE(CopyProgressWindow)

    // Each returns false once the user asked to cancel.
    bool looked(int done, int total);
    bool copied(int done, int total, const QString &name);

    void lookingOver(); // clears the bar and any cancel, for what follows
    // With `converting`, the label names the song being converted and the time left.
    void copyStarts(int files, bool converting = false);
    void close();
    QString labelText() const; // what the window says now: the song, how far, the time left

private:
    QProgressDialog m_dialog;
    PaintPacer m_pacer;
    TimeLeft m_timeLeft;
    bool m_converting = false;
};
