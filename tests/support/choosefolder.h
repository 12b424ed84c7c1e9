#pragma once

#include "modal.h"
#include "tunebridge.h"

#include <QAction>
#include <QFileDialog>

// Chooses a side's folder as a user does: through the menu and the real
// directory chooser, answered as soon as it shows.
inline void choose(Tunebridge &window, pathType side, const QString &folder)
{
    whenModal<QFileDialog>([folder](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAction *>(side == LOCAL ? QStringLiteral("actionLocal") : QStringLiteral("actionRemote"))
        ->trigger();
}
