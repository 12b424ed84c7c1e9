#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Answers the next modal window of type T once it is the active modal
// window: the test arms this, then triggers the action that opens it.
// Polls from the event loop, so it also fires inside nested modal loops.
template <typename T>
void whenModal(std::function<void(T *)> action, int timeoutMs = 20000)
{
    // Owned by the application, so a window that never came leaves no timer behind.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action, timeoutMs] {
        if (T *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(window);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
