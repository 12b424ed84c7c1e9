/*
 * Makes and recognises the names that unfinished copies are written under. The process id in the
 * name lets temporaryOwner and processRunning together tell whether its writer may still be alive.
 */
#include "copy/temporaries.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace {

const QByteArray temporaryPrefix = QByteArrayLiteral(".tunebridge-");
const QByteArray temporarySuffix = QByteArrayLiteral(".part");

} // namespace

QByteArray temporaryName()
{
    static std::atomic<unsigned> counter{0};
    // Starts with "." so a folder scan never catalogues a leftover.
    return temporaryPrefix + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(++counter)
        + temporarySuffix;
}

pid_t temporaryOwner(const QByteArray &name)
{
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return 0;
    const QByteArray middle =
        name.mid(temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
    // In ".tunebridge-1234-7.part" the middle is "1234-7", which gives process 1234. Both halves
    // must be numbers, and the first must fit a positive pid_t, or the name is not treated as
    // ours.
    const int dash = middle.indexOf('-');
    if (dash <= 0)
        return 0;
    bool pidOk = false, counterOk = false;
    const qint64 pid = middle.left(dash).toLongLong(&pidOk);
    middle.mid(dash + 1).toULongLong(&counterOk);
    return pidOk && counterOk && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

bool processRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH; // EPERM: alive, only not ours
}
