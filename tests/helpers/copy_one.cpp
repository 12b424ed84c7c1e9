// Copies files with copyFileNoReplace in its own process, so that a test can
// run it under an LD_PRELOAD shim: copy_one FROM TO [FROM TO]...
// Prints the errno a plain link() gets (shows whether a shim is in force),
// then one line per pair. Exit status: 0 all copied, else that of the first
// failure: 1 failed, 2 the destination existed; 3 bad usage.

#include "core/copyengine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() % 2 == 0)
        return 3;
    QTextStream out(stdout);

    errno = 0;
    ::link("/nonexistent-tunebridge-probe/a", "/nonexistent-tunebridge-probe/b");
    out << "link-errno " << errno << '\n';

    int status = 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        bool existed = false;
        const QString reason = copyFileNoReplace(args.at(i), args.at(i + 1), &existed);
        out << (reason.isEmpty() ? QStringLiteral("copied") : reason) << '\n';
        if (!reason.isEmpty() && status == 0)
            status = existed ? 2 : 1;
    }
    return status;
}
