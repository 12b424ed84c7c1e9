#pragma once

#include "modal.h"
#include "window/table/rowdata.h"
#include "tunebridge.h"

#include <QAction>
#include <QFileDialog>
#include <QStringList>
#include <QTableWidget>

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

inline QTableWidget *tableOf(Tunebridge &window, pathType side)
{
    return window.findChild<QTableWidget *>(side == LOCAL ? QStringLiteral("tableWidgetLocal")
                                                          : QStringLiteral("tableWidgetRemote"));
}

// The file names a table shows, sorted.
inline QStringList filesShown(QTableWidget *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, 0)->data(RowData::FileName).toString();
    out.sort();
    return out;
}

// The file names of a side's rows that the other side lacks, sorted.
inline QStringList markedFiles(Tunebridge &window, pathType side)
{
    QStringList out;
    for (int row = 0; row < tableOf(window, side)->rowCount(); ++row) {
        if (window.lacksOnOtherSide(side, row))
            out << tableOf(window, side)->item(row, 0)->data(RowData::FileName).toString();
    }
    out.sort();
    return out;
}
