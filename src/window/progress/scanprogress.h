#pragma once

#include "scan/folderscan.h"

class QSqlQuery;

// The busy window of a side's scan as the side sees it: shown over the main
// window with what is scanned, then how far the scan got, and the user's
// Cancel. The main window lends its loading page through this.
class BusyWindow
{
public:
    // `text` says what is scanned, with `folder` in place of its %1.
    virtual void begin(const QString &text, const QString &folder) = 0;
    virtual void setProgress(int done, int total) = 0;
    // The file being read now (its name in the folder); empty: none.
    virtual void setSong(const QString &song) = 0;
    virtual bool cancelRequested() const = 0;
    virtual void end() = 0;

protected:
    ~BusyWindow() = default;
};

// Scans a folder into its catalogue while the busy window shows how far it
// got and the file it reads, a few times a second, and answers its Cancel
// between files.
ScanOutcome scanShowingProgress(BusyWindow &busy, QSqlQuery &query, const QString &folder,
                                const QString &catalogueFile, const ScanOptions &options = {});
