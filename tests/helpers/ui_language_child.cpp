// Child process for the desktop-language tests: builds the main window in
// the environment it was started with (LANG, LC_ALL, LC_MESSAGES, LANGUAGE,
// settings.json in the working directory) and prints the text of its Exit
// item, then ends.
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 1;
    {
        Tunebridge window;
        if (auto *exit = window.findChild<QAction *>(QStringLiteral("actionExit"))) {
            std::printf("%s\n", exit->text().toUtf8().constData());
            status = 0;
        }
    }
    std::fflush(stdout);
    return status;
}
