/*
 * Connects a folder scan to the busy window: one callback notes the file being read, the other
 * paints at the pacer's rate and returns false once the user cancels.
 */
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
    QString reading;
    ScanOptions told = options;
    // Only stores the name, as painting here would bypass the pacer. It replaces a `reading`
    // callback the caller may have set.
    told.reading = [&reading](const QString &name) { reading = name; };
    const ScanOutcome outcome = scanFolder(catalogue, folder, catalogueFile, [&](int done, int total) {
        if (pacer.due(done, total)) {
            busy.setProgress(done, total);
            busy.setSong(done < total ? reading : QString());
            QCoreApplication::processEvents();
            pacer.painted();
        }
        return !busy.cancelRequested();
    }, told);
    // A cancelled scan may stop with a name still showing.
    busy.setSong(QString());
    return outcome;
}
