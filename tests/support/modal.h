#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Looks for a window with `find` from the event loop every `intervalMs`,
// and hands the first one found to `action`, until `timeoutMs` have passed
// (never with a negative timeout). Polling from the event loop also reaches
// nested modal loops and long operations that let the loop run now and
// then. The timer is the application's, so a window that never came leaves
// nothing behind; delete it to stop looking.
template <typename T>
QPointer<QTimer> whenFound(std::function<T *()> find, std::function<void(T *)> action, int intervalMs,
                           int timeoutMs)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(intervalMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, find, action, timeoutMs] {
        T *found = find();
        if (found || (timeoutMs >= 0 && clock->elapsed() > timeoutMs)) {
            // Stopped first: the action may open windows and loops of its own.
            timer->stop();
            timer->deleteLater();
        }
        if (found)
            action(found);
    });
    timer->start();
    return timer;
}

// Answers the next modal window of type T once it is the active modal
// window: the test arms this, then triggers the action that opens it.
template <typename T>
QPointer<QTimer> whenModal(std::function<void(T *)> action, int timeoutMs = 20000)
{
    return whenFound<T>([] { return qobject_cast<T *>(QApplication::activeModalWidget()); }, action, 10, timeoutMs);
}

// The top-level windows of type T; with `shownOnly`, those on screen (the
// settings window, which is not modal, is found so).
template <typename T>
QList<T *> topLevelsOf(bool shownOnly = false)
{
    QList<T *> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (T *window = qobject_cast<T *>(w); window && (!shownOnly || window->isVisible()))
            found << window;
    }
    return found;
}

// Runs `action` on the first top-level window of type T that `ready` accepts
// (a window that is not modal, or not yet), at the very first chance the
// event loop gives; no time limit.
template <typename T>
QPointer<QTimer> whenTopLevel(std::function<bool(T *)> ready, std::function<void(T *)> action)
{
    return whenFound<T>(
        [ready]() -> T * {
            for (T *window : topLevelsOf<T>()) {
                if (ready(window))
                    return window;
            }
            return nullptr;
        },
        action, 0, -1);
}

template <typename T>
QList<T *> shownWindowsOf()
{
    return topLevelsOf<T>(true);
}

// The last top-level window of type T found, shown or not; null when none.
template <typename T>
T *topLevelOf()
{
    const QList<T *> found = topLevelsOf<T>();
    return found.isEmpty() ? nullptr : found.constLast();
}

template <typename T>
T *shownWindowOf()
{
    const QList<T *> found = shownWindowsOf<T>();
    return found.isEmpty() ? nullptr : found.constLast();
}

// What a message box says, as the tests keep it.
inline QString titleAndText(const QMessageBox *box)
{
    return box->windowTitle() + QLatin1Char('|') + box->text();
}

inline QString boxText(const QMessageBox *box)
{
    return box->text();
}

// Answers the next message box with `button` (closes it when it has no such
// button) and keeps what `said` reads of it, empty until it came.
inline std::shared_ptr<QString> answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok,
                                                 QString (*said)(const QMessageBox *) = titleAndText)
{
    auto text = std::make_shared<QString>();
    whenModal<QMessageBox>([text, button, said](QMessageBox *box) {
        *text = said(box);
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return text;
}
