#pragma once

#include "scan/folderscan.h"

class LoadingPage;
class QSqlQuery;

// Scans a folder into its catalogue while the busy window shows how far it
// got, a few times a second, and answers its Cancel between files.
ScanOutcome scanShowingProgress(LoadingPage &page, QSqlQuery &query, const QString &folder,
                                const QString &catalogueFile, const ScanOptions &options = {});
