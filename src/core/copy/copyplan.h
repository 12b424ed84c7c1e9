#pragma once

#include "copy/copytypes.h"

#include <QString>

// Opens both folders, checks they are still the chosen ones, finishes the
// target's unfinished direct writes (see finishInterruptedWrites), and
// decides per name what to do and under which name it lands; reads tags
// where the decision needs them (on the tag reader threads) unless the
// request knows them. Writes nothing else. An empty source, target or list
// gives an empty plan.
CopyPlan planCopy(const CopyRequest &request, const PlanProgress &progress = {});

// Free bytes on the file system that holds (or will hold) the folder; -1
// when unknown (freeBytes() of the nearest folder that exists).
qint64 freeSpaceFor(const QString &folder);
