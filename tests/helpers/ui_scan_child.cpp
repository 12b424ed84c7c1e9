// A main window in a process of its own that chooses FOLDER as its device
// folder, which scans it: ui_scan_child FOLDER [PERCENT [SLOW_MS]]
// With PERCENT it kills itself with SIGKILL once the scan's busy window
// shows that share of the files to read done (what a window killed during a
// rescan leaves); without, it scans to the end and prints the rows shown.
// With SLOW_MS every read of a song waits that long, as on a slow device,
// so that the scan writes some batches before the kill.
// Exit status 3: bad usage; 4: the scan ended before the kill.

#include "slowreads.h"
#include "windowdriving.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4)
        return 3;
    const int percent = args.size() >= 3 ? args.at(2).toInt() : -1;
    if (args.size() == 4) {
        const QDir folder(args.at(1));
        for (const QString &name : folder.entryList({QStringLiteral("*.mp3")}, QDir::Files))
            markSlowToRead(QFile::encodeName(folder.filePath(name)).constData(), args.at(3).toInt());
    }
    Tunebridge window;
    window.show();
    windowdriving::ModalAnswers answers;
    QTimer watch;
    watch.setInterval(0);
    QString seen; // what the watch saw of the busy window's bar
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&watch, &QTimer::timeout, [percent, &seen, &clock] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            auto *bar = w->isVisible() ? w->findChild<QProgressBar *>(QStringLiteral("progressBar")) : nullptr;
            if (bar && !seen.endsWith(QStringLiteral("%1/%2 ").arg(bar->value()).arg(bar->maximum())))
                seen += QStringLiteral("%1/%2 ").arg(bar->value()).arg(bar->maximum());
            if (bar && bar->maximum() > 0 && bar->value() * 100 >= bar->maximum() * percent) {
                std::fprintf(stderr, "killed at %d of %d, %lld ms after the start\n", bar->value(), bar->maximum(),
                             clock.elapsed());
                std::raise(SIGKILL);
            }
        }
    });
    if (percent >= 0)
        watch.start();
    windowdriving::choose(window, answers, REMOTE, args.at(1));
    if (percent >= 0) {
        std::puts("the scan ended before the kill");
        std::printf("the busy window showed %s\n", qPrintable(seen));
        return 4;
    }
    std::printf("rows %d\n", windowdriving::table(window, REMOTE)->rowCount());
    for (const QString &box : answers.boxes())
        std::printf("box %s\n", box.toUtf8().constData());
    return 0;
}
