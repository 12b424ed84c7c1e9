// The main window on a small screen (1024×700, as the offscreen platform is
// told in main below): where it opens, and that its layout keeps both
// tables, every button and check box, and the status bar in view, in
// Chinese and in English, with long folder names and counts.

#include "mainwindowdriving.h"
#include "modal.h"
#include "song.h"
#include "window/status/elidedlabel.h"
#include "windowsuite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int screenWidth = 1024;
constexpr int screenHeight = 700;

// The widget's rectangle in the window's coordinates.
QRect inWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

} // namespace

class TestSmallScreen : public WindowSuite
{
    Q_OBJECT

private slots:
    void opensWithinTheScreen();
    void everythingInViewAtTheSmallestSize_data();
    void everythingInViewAtTheSmallestSize();
    void everyWindowOpensOnTheScreen_data();
    void everyWindowOpensOnTheScreen();
};

void TestSmallScreen::opensWithinTheScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available.size(), QSize(screenWidth, screenHeight));
    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window itself at most nine tenths of the free area each way; its
    // frame inside the area, centred (the frame's own margins aside).
    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                       .arg(frame.width()).arg(frame.height())));
    QVERIFY(window.width() <= available.width() * 9 / 10);
    QVERIFY(window.height() <= available.height() * 9 / 10);
    QVERIFY(window.width() >= available.width() * 8 / 10); // and not needlessly small
    const int margins = frame.width() - window.width() + frame.height() - window.height();
    QVERIFY((frame.center() - available.center()).manhattanLength() <= margins + 2);
}

void TestSmallScreen::everythingInViewAtTheSmallestSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Chinese, as it opens") << "Chinese" << QSize(screenWidth * 9 / 10, screenHeight * 9 / 10);
    QTest::newRow("English, as it opens") << "English" << QSize(screenWidth * 9 / 10, screenHeight * 9 / 10);
    QTest::newRow("English, the whole screen") << "English" << QSize(screenWidth, screenHeight);
}

void TestSmallScreen::everythingInViewAtTheSmallestSize()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": 1, "language": "%1"})").arg(language).toUtf8());
    // Long folder names and a song or two, so that headings and counts are full.
    const QString local = m_work->createDir(QStringLiteral("a music library with a rather long name/and more of it"));
    const QString device = m_work->createDir(QStringLiteral("a portable player with a long name/Music"));
    m_work->createMp3(QStringLiteral("a music library with a rather long name/and more of it/a.mp3"),
                      Song().title("A").artist("X"));
    m_work->createMp3(QStringLiteral("a portable player with a long name/Music/b.mp3"), Song().title("B").artist("Y"));

    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, local);
    choose(window, REMOTE, device);
    window.resize(size);
    QTRY_COMPARE(window.size(), size); // not held wider or taller by its contents
    window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->selectAll();
    auto *selection = window.findChild<QLabel *>(QStringLiteral("selectionInfo"));
    QTRY_VERIFY(!selection->text().isEmpty()); // the selection's size is worked out after a pause

    const QRect whole = window.rect();
    QStringList problems;
    auto check = [&](const QString &name, bool wholeShown) {
        const QWidget *widget = window.findChild<QWidget *>(name);
        if (!widget) {
            problems << name + QLatin1String(": missing");
            return;
        }
        const QRect at = inWindow(widget, &window);
        if (!widget->isVisible() || at.isEmpty() || !whole.contains(at))
            problems << QStringLiteral("%1: %2,%3 %4x%5 not inside the window")
                            .arg(name)
                            .arg(at.x())
                            .arg(at.y())
                            .arg(at.width())
                            .arg(at.height());
        // Buttons and check boxes are never shortened: their text whole.
        if (wholeShown && widget->width() < widget->sizeHint().width())
            problems << QStringLiteral("%1: %2 wide, needs %3").arg(name).arg(widget->width()).arg(widget->sizeHint().width());
    };
    for (const char *name : {"copyToRemote", "refreshLocal", "copyToLocal", "refreshRemote", "missingOnlyLocal",
                             "missingOnlyRemote"})
        check(QLatin1String(name), true);
    for (const char *name : {"tableWidgetLocal", "tableWidgetRemote", "searchLocal", "searchRemote", "localText",
                             "RemoteText", "folderLocal", "folderRemote", "statusBar", "folderInfoLocal",
                             "folderInfoRemote", "selectionInfo"})
        check(QLatin1String(name), false);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    // The sides do not overlap, and each table shows some rows.
    const QRect left = inWindow(window.findChild<QWidget *>(QStringLiteral("tableWidgetLocal")), &window);
    const QRect right = inWindow(window.findChild<QWidget *>(QStringLiteral("tableWidgetRemote")), &window);
    QVERIFY(left.right() < right.left());
    QVERIFY(left.height() >= 200 && right.height() >= 200);
    QVERIFY(window.findChild<QWidget *>(QStringLiteral("searchLocal"))->width() >= 80);
    // The status bar's labels share its width, each said whole in its tooltip.
    QVERIFY(!selection->text().isEmpty());
    QCOMPARE(selection->toolTip(), selection->text());
    // Each side's figures under its own table and the selection alone in the
    // status bar: none of them needs shortening on this screen.
    for (const char *name : {"folderInfoLocal", "folderInfoRemote", "selectionInfo"}) {
        const auto *label = window.findChild<ElidedLabel *>(QLatin1String(name));
        QVERIFY2(label && !label->text().isEmpty(), name);
        QVERIFY2(!label->isElided(), qPrintable(QStringLiteral("%1 cut: %2").arg(QLatin1String(name), label->text())));
    }
}

void TestSmallScreen::everyWindowOpensOnTheScreen_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("action"); // what opens the window
    for (const char *language : {"Chinese", "English"}) {
        for (const char *action : {"actionSettings", "actionDupeLocal", "actionAbout"})
            QTest::addRow("%s, %s", language, action) << language << action;
    }
}

// Each window the main window opens: inside the screen's free area, and no
// label or button shortened without its whole text in a tooltip (or
// wrapped onto more lines).
void TestSmallScreen::everyWindowOpensOnTheScreen()
{
    QFETCH(QString, language);
    QFETCH(QString, action);
    m_work->createFile(QStringLiteral("settings.json"),
                       QStringLiteral(R"({"sortBy": 1, "language": "%1"})").arg(language).toUtf8());
    TestDir music;
    music.createMp3(QStringLiteral("1.mp3"), Song().title("Same").artist("A"));
    music.createMp3(QStringLiteral("2.mp3"), Song().title("Same").artist("A"));
    Tunebridge window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose(window, LOCAL, music.path());

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    auto problems = std::make_shared<QStringList>();
    auto seen = std::make_shared<bool>(false);
    const auto look = [problems, seen, available](QWidget *opened) {
        *seen = true;
        QCoreApplication::processEvents();
        const QRect frame = opened->frameGeometry();
        if (!available.contains(frame))
            *problems << QStringLiteral("window at %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width())
                             .arg(frame.height());
        for (QWidget *widget : opened->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<QLabel *>(widget);
            const bool wraps = label && label->wordWrap();
            if (!widget->isVisible() || wraps || (!label && !qobject_cast<QAbstractButton *>(widget)))
                continue;
            if (widget->width() < widget->sizeHint().width() && widget->toolTip().isEmpty())
                *problems << QStringLiteral("%1: %2 wide, needs %3, no tooltip")
                                 .arg(widget->objectName())
                                 .arg(widget->width())
                                 .arg(widget->sizeHint().width());
        }
        opened->close();
    };
    if (action == QLatin1String("actionSettings")) {
        window.findChild<QAction *>(action)->trigger();
        QWidget *settings = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("SettingsClass") && top->isVisible())
                settings = top;
        }
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        look(settings);
    } else {
        whenModal<QDialog>(look);
        window.findChild<QAction *>(action)->trigger();
    }
    QVERIFY(*seen);
    QVERIFY2(problems->isEmpty(), qPrintable(problems->join(QLatin1Char('\n'))));
}

// The offscreen platform's screen is 800×600 unless told otherwise: a
// configuration file gives it the small screen, before the application starts.
int main(int argc, char *argv[])
{
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screens.json"));
    {
        QFile json(file);
        if (!json.open(QIODevice::WriteOnly)
            || json.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2,
                                              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                              .arg(screenWidth)
                              .arg(screenHeight)
                              .toUtf8())
                   < 0)
            return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
    QApplication app(argc, argv);
    TestSmallScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_smallscreen.moc"
