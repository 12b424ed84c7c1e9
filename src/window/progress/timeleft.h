#pragma once

#include <QElapsedTimer>
#include <QString>
#include <optional>

// How long a long piece of work has left, from its pace so far: none until
// a few seconds and a few items have gone by, then the remaining items at a
// smoothed rate, so that one slow file does not make the figure jump.
class TimeLeft
{
public:
    TimeLeft() { m_clock.start(); }

    // Starts counting anew (the work's second stage).
    void restart();
    // `done` of `total` items after `elapsedMs` (the clock's own when
    // negative); the seconds left once they can be told.
    std::optional<qint64> update(qint64 done, qint64 total, qint64 elapsedMs = -1);
    std::optional<qint64> seconds() const { return m_seconds; }

    static constexpr qint64 settleMs = 3000; // before this no figure is said
    static constexpr qint64 settleItems = 3;

private:
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_lastDone = 0;
    double m_rate = 0; // items per millisecond, smoothed
    std::optional<qint64> m_seconds;
};

// "还剩约 2 分 5 秒", in the window's language; empty while unknown.
QString timeLeftText(std::optional<qint64> seconds);
