// Copies one file with copyFileNoReplace in its own process, so that a test
// can run it under an LD_PRELOAD shim. Prints the errno a plain link() gets
// (shows whether a shim is in force), then the outcome.
// Exit status: 0 copied, 1 failed, 2 the destination existed, 3 bad usage.

#include "core/copyengine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 3;
    QTextStream out(stdout);

    errno = 0;
    ::link("/nonexistent-tunebridge-probe/a", "/nonexistent-tunebridge-probe/b");
    out << "link-errno " << errno << '\n';

    bool existed = false;
    const QString reason = copyFileNoReplace(args.at(1), args.at(2), &existed);
    out << (reason.isEmpty() ? QStringLiteral("copied") : reason) << '\n';
    if (reason.isEmpty())
        return 0;
    return existed ? 2 : 1;
}
