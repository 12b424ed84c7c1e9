#include "window/progress/timeleft.h"

#include "window/wording/sidewording.h"

#include <QCoreApplication>
#include <cmath>

void TimeLeft::restart()
{
    m_clock.restart();
    m_lastMs = 0;
    m_lastDone = 0;
    m_rate = 0;
    m_seconds.reset();
}

std::optional<qint64> TimeLeft::update(qint64 done, qint64 total, qint64 elapsedMs)
{
    const qint64 now = elapsedMs >= 0 ? elapsedMs : m_clock.elapsed();
    if (done < m_lastDone) { // counted from a new start
        m_lastDone = 0;
        m_lastMs = 0;
        m_rate = 0;
    }
    // The pace of the stretch since the last look, blended into what came
    // before; a look too soon after the last one waits for more.
    if (now - m_lastMs >= 500 || m_rate == 0) {
        if (now > m_lastMs && done > m_lastDone) {
            const double recent = double(done - m_lastDone) / double(now - m_lastMs);
            m_rate = m_rate == 0 ? double(done) / double(qMax<qint64>(now, 1)) : 0.7 * m_rate + 0.3 * recent;
            m_lastMs = now;
            m_lastDone = done;
        }
    }
    if (done >= total) {
        m_seconds = 0;
    } else if (now >= settleMs && done >= settleItems && m_rate > 0) {
        m_seconds = qint64(std::ceil(double(total - done) / m_rate / 1000.0));
    } else {
        m_seconds.reset();
    }
    return m_seconds;
}

QString timeLeftText(std::optional<qint64> seconds)
{
    if (!seconds)
        return {};
    const qint64 s = *seconds;
    if (s < 60)
        return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "还剩约 %n 秒"), qMax<qint64>(s, 1));
    if (s < 3600) {
        // Seconds matter only while the minutes are few.
        if (s >= 600)
            return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "还剩约 %n 分钟"), (s + 30) / 60);
        return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "还剩约 %n 分 %1 秒"), s / 60)
            .arg(windowNumbers().toString(s % 60));
    }
    return windowCount(QT_TRANSLATE_N_NOOP("Tunebridge", "还剩约 %n 小时 %1 分钟"), s / 3600)
        .arg(windowNumbers().toString((s % 3600) / 60));
}
