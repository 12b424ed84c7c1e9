// Drives the real main window over a demo library and saves pictures of it:
// the main window in Chinese and in English, a search as it is typed, the
// settings window, the copy report, the duplicate report, and a start that
// reopens the last folders while the device is unplugged. With --small, the
// whole screen (run it on a 1024x700 one) with the window as it opens there.
// Run in an empty working directory (the settings file is written there)
// and on a real display, e.g. under xvfb-run.

#include "dialogs/copyresult.h"
#include "dialogs/settings.h"
#include "dialogs/showdupe.h"
#include "modal.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>
#include <cstdio>

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool save(QWidget *window, const QString &outDir, const QString &name)
{
    // The status bar sizes a selection after a short pause: let it.
    QTest::qWait(400);
    const QString path = QDir(outDir).filePath(name);
    if (!window->grab().save(path, "PNG")) {
        err() << "Could not write " << path << Qt::endl;
        return false;
    }
    QTextStream(stdout) << path << Qt::endl;
    return true;
}

void chooseFolder(Tunebridge &window, const char *action, const QString &folder)
{
    whenModal<QFileDialog>([folder](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAction *>(QLatin1String(action))->trigger();
}

Settings *openSettings(Tunebridge &window)
{
    window.findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *settings = qobject_cast<Settings *>(w); settings && settings->isVisible())
            return settings;
    }
    return nullptr;
}

// Interface texts still in Chinese after switching to English (song data in
// the tables and the folder paths are left out).
QStringList untranslatedTexts(Tunebridge &window)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList texts;
    const auto labels = window.findChildren<QLabel *>();
    for (QLabel *label : labels)
        texts << label->text();
    const auto buttons = window.findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        texts << button->text();
    const auto edits = window.findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits)
        texts << edit->placeholderText();
    const auto actions = window.findChildren<QAction *>();
    for (QAction *action : actions)
        texts << action->text();
    const auto menus = window.findChildren<QMenu *>();
    for (QMenu *menu : menus)
        texts << menu->title();
    const auto tables = window.findChildren<QTableWidget *>();
    for (QTableWidget *table : tables) {
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->horizontalHeaderItem(c)->text();
    }
    texts << window.windowTitle();
    QStringList found;
    for (const QString &text : std::as_const(texts)) {
        // The folder labels end in a path whose names may be Chinese.
        const QString words = text.section(QLatin1Char('/'), 0, 0);
        if (words.contains(han))
            found << text;
    }
    return found;
}

// Types into a box key by key, as a user does (also letters QTest has no key for).
void type(QWidget *box, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
        QTest::qWait(60);
    }
}

bool writeSettings(const QByteArray &json)
{
    QFile file(QStringLiteral("settings.json"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
}

// The window as it opens on a small screen, in `language`, both folders
// chosen and a selection made: the whole screen is saved as `name`.
int smallScreenIn(const QDir &library, const QString &outDir, const char *language, const char *name)
{
    if (!writeSettings(QByteArray(R"({"language": ")") + language + R"(", "sortBy": 1})"))
        return 1;
    Tunebridge window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        err() << "The main window never showed; is there a display?\n";
        return 1;
    }
    chooseFolder(window, "actionLocal", library.absoluteFilePath(QStringLiteral("Local")));
    chooseFolder(window, "actionRemote", library.absoluteFilePath(QStringLiteral("Device")));
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    QTest::qWait(400);
    const QString path = QDir(outDir).filePath(QString::fromLatin1(name));
    if (!window.screen()->grabWindow(0).save(path, "PNG")) {
        err() << "Could not write " << path << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << path << Qt::endl;
    return 0;
}

int smallScreen(const QDir &library, const QString &outDir)
{
    const int english = smallScreenIn(library, outDir, "English", "small-screen-en.png");
    return english != 0 ? english : smallScreenIn(library, outDir, "Chinese", "small-screen-zh.png");
}

void selectSongs(QTableWidget *table, const QStringList &titles)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *item = table->item(r, 0);
        if (item && titles.contains(item->text()))
            table->selectionModel()->select(table->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool small = args.size() == 4 && args.at(3) == QLatin1String("--small");
    if (args.size() != 3 && !small) {
        err() << "Usage: tunebridge-screenshots <demo library folder> <output folder> [--small]\n"
              << "Run it in an empty working directory; it copies songs into <demo library>/Device.\n";
        return 2;
    }
    const QDir library(args.at(1));
    const QString outDir = args.at(2);
    if (!QDir().mkpath(outDir)) {
        err() << "Cannot create " << outDir << Qt::endl;
        return 1;
    }
    if (QFile::exists(QStringLiteral("settings.json"))) {
        err() << "A settings.json is in the working directory; run in an empty one\n";
        return 1;
    }

    if (small)
        return smallScreen(library, outDir);

    // Chinese first, whatever the desktop's language.
    if (!writeSettings(R"({"language": "Chinese", "sortBy": 1})")) {
        err() << "Could not write settings.json in the working directory\n";
        return 1;
    }
    bool ok = true;
    Tunebridge window;
    window.resize(1180, 680);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        err() << "The main window never showed; is there a display?\n";
        return 1;
    }
    chooseFolder(window, "actionLocal", library.absoluteFilePath(QStringLiteral("Local")));
    chooseFolder(window, "actionRemote", library.absoluteFilePath(QStringLiteral("Device")));
    auto *local = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"));
    auto *device = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetRemote"));
    if (local->rowCount() == 0 || device->rowCount() == 0) {
        err() << "The demo library's tables are empty; was it written with tunebridge-demo-library?\n";
        return 1;
    }
    ok &= save(&window, outDir, QStringLiteral("main-window-zh.png"));

    // The comparison: what the device lacks, selected in one step.
    window.findChild<QAction *>(QStringLiteral("actionSelectMissingLocal"))->trigger();
    ok &= save(&window, outDir, QStringLiteral("compare-select-missing-zh.png"));
    local->clearSelection();

    Settings *settings = openSettings(window);
    if (!settings) {
        err() << "The settings window did not open\n";
        return 1;
    }
    ok &= QTest::qWaitForWindowExposed(settings);
    ok &= save(settings, outDir, QStringLiteral("settings-zh.png"));
    settings->findChild<QRadioButton *>(QStringLiteral("englishButton"))->click();
    settings->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    QCoreApplication::processEvents();

    const QStringList leftOver = untranslatedTexts(window);
    for (const QString &text : leftOver)
        err() << "Untranslated in English: " << text << Qt::endl;
    ok &= leftOver.isEmpty();
    ok &= save(&window, outDir, QStringLiteral("main-window-en.png"));

    // A search as it is typed: the table follows each pause.
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchLocal"));
    search->setFocus();
    type(search, QStringLiteral("ada"));
    QTest::qWait(400);
    ok &= local->rowCount() > 0 && local->rowCount() < 6;
    ok &= save(&window, outDir, QStringLiteral("search-as-you-type-en.png"));
    QTest::keyClick(search, Qt::Key_Escape);

    // Only the device's songs that the local folder lacks, in a dark palette.
    const QPalette normal = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x62, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(dark);
    auto *missingOnly = window.findChild<QCheckBox *>(QStringLiteral("missingOnlyRemote"));
    if (missingOnly)
        missingOnly->setChecked(true);
    ok &= missingOnly != nullptr;
    ok &= save(&window, outDir, QStringLiteral("compare-filter-dark-en.png"));
    missingOnly->setChecked(false);
    QApplication::setPalette(normal);

    // A selection that shows every kind of report line: already on the
    // device, and no lyrics anywhere.
    selectSongs(local, {QStringLiteral("纸飞机"), QStringLiteral("雨后"), QStringLiteral("Morning Tide"),
                        QStringLiteral("Paper Lanterns"), QStringLiteral("山间的风")});
    bool reportSeen = false;
    whenModal<CopyResult>([&](CopyResult *dialog) {
        dialog->resize(640, 300);
        reportSeen = true;
        ok &= save(dialog, outDir, QStringLiteral("copy-report-en.png"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    window.findChild<QPushButton *>(QStringLiteral("copyToRemote"))->click();

    bool dupesSeen = false;
    whenModal<ShowDupe>([&](ShowDupe *dialog) {
        dupesSeen = true;
        ok &= save(dialog, outDir, QStringLiteral("duplicates-en.png"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("actionDupeLocal"))->trigger();
    ok &= save(&window, outDir, QStringLiteral("main-window-en-after-copy.png"));

    if (!reportSeen || !dupesSeen) {
        err() << "A report window did not open (copy report: " << reportSeen << ", duplicates: " << dupesSeen
              << ")\n";
        return 1;
    }

    // The next start, in Chinese, with the device unplugged: the local folder
    // opens again, the device's is named as not connected.
    const QString deviceFolder = library.absoluteFilePath(QStringLiteral("Device"));
    const QString unplugged = library.absoluteFilePath(QStringLiteral("Device (unplugged)"));
    ok &= writeSettings(R"({"language": "Chinese", "sortBy": 1})");
    ok &= QDir().rename(deviceFolder, unplugged);
    {
        Tunebridge again;
        again.resize(1180, 680);
        again.show();
        ok &= QTest::qWaitForWindowExposed(&again);
        again.reopenLastFolders();
        ok &= again.findChild<QTableWidget *>(QStringLiteral("tableWidgetLocal"))->rowCount() > 0;
        ok &= save(&again, outDir, QStringLiteral("reopened-device-not-connected-zh.png"));
    }
    ok &= QDir().rename(unplugged, deviceFolder);
    return ok ? 0 : 1;
}
