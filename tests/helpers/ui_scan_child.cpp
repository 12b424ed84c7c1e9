// A main window in a process of its own that chooses FOLDER as its device
// folder, which scans it: ui_scan_child FOLDER [PERCENT]
// With PERCENT it kills itself with SIGKILL once the scan's busy window
// shows that share of the files to read done (what a window killed during a
// rescan leaves); without, it scans to the end and prints the rows shown.
// Exit status 3: bad usage; 4: the scan ended before the kill.

#include "windowdriving.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 3)
        return 3;
    const int percent = args.size() == 3 ? args.at(2).toInt() : -1;
    Tunebridge window;
    window.show();
    windowdriving::ModalAnswers answers;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [percent] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            auto *bar = w->isVisible() ? w->findChild<QProgressBar *>(QStringLiteral("progressBar")) : nullptr;
            if (bar && bar->maximum() > 0 && bar->value() * 100 >= bar->maximum() * percent)
                std::raise(SIGKILL);
        }
    });
    if (percent >= 0)
        watch.start();
    windowdriving::choose(window, answers, REMOTE, args.at(1));
    if (percent >= 0) {
        std::puts("the scan ended before the kill");
        return 4;
    }
    std::printf("rows %d\n", windowdriving::table(window, REMOTE)->rowCount());
    for (const QString &box : answers.boxes())
        std::printf("box %s\n", box.toUtf8().constData());
    return 0;
}
