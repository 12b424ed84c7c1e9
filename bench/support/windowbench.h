#pragma once

// The main window driven as a person drives it, offscreen, for the window
// benchmarks (they link the window's library; the others do not include
// this).

#include "base/allocatortuning.h"
#include "dialogs/copyresult.h"
#include "libraries.h"
#include "modal.h"
#include "timing.h"
#include "tunebridge.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Before the QApplication: offscreen unless the caller's environment says
// otherwise, and the allocator as main() sets it unless told to leave the C
// library's defaults.
inline void prepareWindowProcess(bool defaultHeap = false)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!defaultHeap)
        keepFreedMemoryForRefills();
}

// The window's working folder (settings.json, written from `settings` when
// given) and the user's configuration, data and cache folders in a fresh
// temporary folder, removed with the object: nothing of the user's own
// settings or records is read or written.
class WindowHome
{
public:
    explicit WindowHome(const QByteArray &settings = QByteArray())
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
        QDir::setCurrent(m_dir.path());
        QFile file(QStringLiteral("settings.json"));
        m_ok = m_dir.isValid()
               && (settings.isEmpty() || (file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size()));
    }
    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The window logs every scan and warning: figures only on the terminal.
inline void silenceLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// The window's child of that name; the benchmark ends when there is none
// (the window changed, and the figures would mean nothing).
template <typename T>
T *child(const QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found) {
        std::fprintf(stderr, "the main window has no %s named %s\n", T::staticMetaObject.className(), qPrintable(name));
        std::exit(2);
    }
    return found;
}

inline QTableWidget *tableOf(const Tunebridge &window, pathType side)
{
    return child<QTableWidget>(window, side == LOCAL ? QStringLiteral("tableWidgetLocal")
                                                     : QStringLiteral("tableWidgetRemote"));
}

// Chooses `folder` for the side through its menu action and the real
// directory chooser; the time from the chooser's answer until the action
// returned (the scan and the table's fill). The chooser is shown the
// parent with the folder's name typed in: shown the folder itself it would
// list (and stat) all its files in its own thread while the scan runs.
inline Span chooseFolder(Tunebridge &window, pathType side, const QString &folder)
{
    auto answered = std::make_shared<Stamp>(now());
    whenModal<QFileDialog>([folder, answered](QFileDialog *dialog) {
        const QFileInfo info(folder);
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
        *answered = now();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    child<QAction>(window, side == LOCAL ? QStringLiteral("actionLocal") : QStringLiteral("actionRemote"))->trigger();
    return between(*answered, now());
}

// Writes a catalogued library of `rows` songs titled by `titleOf` into
// `folder`, shows the window and chooses the folder for its local side; the
// local table, or null (said on stderr) when something failed.
inline QTableWidget *openLocalLibrary(Tunebridge &window, const QString &folder, int rows,
                                      const std::function<QString(int)> &titleOf)
{
    if (!writeCataloguedLibrary(folder, 0, rows, titleOf)) {
        std::fprintf(stderr, "could not write the library\n");
        return nullptr;
    }
    window.resize(1200, 720);
    window.show();
    chooseFolder(window, LOCAL, folder);
    QTableWidget *table = tableOf(window, LOCAL);
    if (table->rowCount() != rows) {
        std::fprintf(stderr, "expected %d rows, table has %d\n", rows, table->rowCount());
        return nullptr;
    }
    return table;
}

// While alive, closes every copy report and answers every message box No
// (printing it: a benchmark expects none), so that nothing a session brings
// up blocks it. The busy and progress windows are left alone, the chooser
// to chooseFolder.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *report = qobject_cast<CopyResult *>(modal)) {
            report->close();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            std::printf("  !! message box \"%s\": %s (answered No)\n", qPrintable(box->windowTitle()),
                        qPrintable(box->text().left(300)));
            box->done(QMessageBox::No);
        }
    }

    QTimer m_timer;
};
