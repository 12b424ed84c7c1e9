#pragma once

#include "cataloguedlibrary.h"
#include "modal.h"
#include "tunebridge.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QList>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>

// Wall-clock milliseconds of one run of `work`.
template <typename F>
double wallMs(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of `runs` runs: the machine is shared, and a single run carries
// other people's work.
template <typename F>
double medianMs(F &&work, int runs = 5)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << wallMs(work);
    std::sort(times.begin(), times.end());
    return times.at(runs / 2);
}

// Writes a catalogued library of `rows` songs titled by `titleOf` into
// `folder`, shows the window and chooses the folder for its local side
// through the real chooser; the local table, or null (said on stderr) when
// something failed.
inline QTableWidget *openLocalLibrary(Tunebridge &window, const QString &folder, int rows,
                                      const std::function<QString(int)> &titleOf)
{
    if (!writeCataloguedLibrary(folder, 0, rows, 6, titleOf)) {
        std::fprintf(stderr, "could not write the library\n");
        return nullptr;
    }
    window.resize(1200, 720);
    window.show();
    whenModal<QFileDialog>([folder](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.on_actionLocal_triggered(false);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    if (table->rowCount() != rows) {
        std::fprintf(stderr, "expected %d rows, table has %d\n", rows, table->rowCount());
        return nullptr;
    }
    return table;
}
