#pragma once

#include <QString>

// What the machine and this process are doing, for the lines around the figures.

// The 1, 5 and 15 minute load averages, "0.52 0.40 0.31".
QString loadAverage();

// This process's resident memory now (VmRSS) and at its peak (VmHWM), MiB.
double residentMiB();
double peakMiB();
// Starts the peak afresh, so that it covers only what follows; false where
// the kernel does not allow it.
bool resetPeakMemory();
// Page faults served without the disk, so far.
long minorFaults();

// Writes out and drops the page cache, so that what follows reads from the
// disk: the cold figures. Needs root; false without.
bool dropPageCache();
