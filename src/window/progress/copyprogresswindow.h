#pragma once

#include "window/progress/paintpacer.h"

#include <QProgressDialog>

// The progress window of a copy: one window first for looking at the songs
// (tag reads, slow on a device), then for copying them; it answers Cancel at
// every step and repaints a few times a second.
class CopyProgressWindow final
{
public:
    explicit CopyProgressWindow(int songs);
    Q_DISABLE_COPY_MOVE(CopyProgressWindow)

    // Each returns false once the user asked to cancel.
    bool looked(int done, int total);
    bool copied(int done, int total, const QString &name);

    void lookingOver(); // clears the bar and any cancel, for what follows
    void copyStarts(int files);
    void close();

private:
    QProgressDialog m_dialog;
    PaintPacer m_pacer;
};
