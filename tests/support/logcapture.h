/*
 * While an instance lives, Qt's message handler is a static function that finds the instance
 * through s_current, keeps debug messages under a mutex and passes messages of every type on to
 * the handler installed before. Readers get a copy of the list, so other threads may log
 * meanwhile. Keep one instance at a time, as s_current holds a single pointer.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the diagnostic log lines while alive (and still prints them, so a
// failing test shows its log).
class LogCapture
{
public:
    LogCapture()
    {
        // Set before installing, since handler() drops whatever arrives while this is null.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Only the lines of the application's own log (level-tagged, or the
    // start-up translation's bare true/false).
    QStringList appLines() const
    {
        QStringList out;
        // Takes no lock here: lines() does, and QMutex is not recursive.
        for (const QString &line : lines()) {
            if (line.startsWith(QLatin1String("[INFO]")) || line.startsWith(QLatin1String("[WARN]"))
                || line.startsWith(QLatin1String("[FATAL]")) || line == QLatin1String("true")
                || line == QLatin1String("false"))
                out << line;
        }
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *self = s_current) {
            {
                // Covers only the append, so slow printing below does not block lines() or
                // clear().
                QMutexLocker lock(&self->m_mutex);
                if (type == QtDebugMsg)
                    self->m_lines << message;
            }
            if (self->m_previous)
                self->m_previous(type, context, message);
        }
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
