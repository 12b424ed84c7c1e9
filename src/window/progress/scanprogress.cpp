#include "window/progress/scanprogress.h"

#include "catalogue/catalogue.h"
#include "window/progress/paintpacer.h"

#include <QCoreApplication>

ScanOutcome scanShowingProgress(BusyWindow &busy, QSqlQuery &query, const QString &folder,
                                const QString &catalogueFile, const ScanOptions &options)
{
    Catalogue catalogue(query);
    // The bar repaints at once when its value changes: only when the pacer
    // says so.
    PaintPacer pacer;
    return scanFolder(catalogue, folder, catalogueFile, [&](int done, int total) {
        if (pacer.due(done, total)) {
            busy.setProgress(done, total);
            QCoreApplication::processEvents();
            pacer.painted();
        }
        return !busy.cancelRequested();
    }, options);
}
