#pragma once

#include <QByteArray>
#include <sys/types.h>

// The names copies write under before a file is whole, and who wrote them:
// what lets the next copy tell a dead copy's leftover from a running one's.

// Hidden temporary names of this process: ".tunebridge-<pid>-<n>.part".
QByteArray temporaryName();
// The process that wrote a temporary of ours, or 0 when the name is not one.
pid_t temporaryOwner(const QByteArray &name);
bool processRunning(pid_t pid);
