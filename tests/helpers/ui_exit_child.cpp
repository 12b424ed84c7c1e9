// Child process for the Exit test: opens the main window, triggers Exit, and
// says so if the window's destructor or the end of main is ever reached.
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {
class ProbeWindow : public Tunebridge
{
public:
    ~ProbeWindow() override
    {
        std::puts("destroyed");
        std::fflush(stdout);
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProbeWindow window;
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.findChild<QAction *>(QStringLiteral("actionExit"))->trigger(); });
    app.exec();
    std::puts("returned");
    return 3;
}
