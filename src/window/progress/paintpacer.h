#pragma once

#include <QElapsedTimer>

// When a long scan or copy lets the event loop paint: at its start, at its
// end and every tenth of a second between, never per file, or painting
// costs more than the work.
class PaintPacer
{
public:
    PaintPacer() { m_sincePaint.start(); }

    bool due(int done, int total) const
    {
        return done == 0 || done == total || m_sincePaint.elapsed() >= intervalMs;
    }
    void painted() { m_sincePaint.restart(); }

private:
    static constexpr qint64 intervalMs = 100;
    QElapsedTimer m_sincePaint;
};
