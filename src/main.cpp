#include "base/allocatortuning.h"
#include "tunebridge.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Without a display the toolkit aborts deep inside its platform plugin; say
// plainly what is missing instead.
bool displayAvailable(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
        return true;
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable(argc, argv)) {
        std::fprintf(stderr, "Tunebridge: no display found (DISPLAY is not set); start it on a desktop, "
                             "or without one as: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    keepFreedMemoryForRefills();
    QApplication app(argc, argv);
    // Recent folders go to ~/.config/Tunebridge/Tunebridge.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Tunebridge"));
    QCoreApplication::setApplicationName(QStringLiteral("Tunebridge"));
    int result = 0;
    {
        Tunebridge window;
        window.setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
        window.show();
        // Once the window is on screen, so that the busy window has it to
        // stand over.
        QTimer::singleShot(0, &window, &Tunebridge::reopenLastFolders);
        result = app.exec();
    }
    return result;
}
