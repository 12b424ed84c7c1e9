/*
 * Starts a qDebug() line with its level tag; the caller streams the rest.
 */
#include "base/log.h"

QDebug logLine(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return qDebug() << "[INFO]";
    case LogLevel::Warn:
        return qDebug() << "[WARN]";
    case LogLevel::Fatal:
        break;
    }
    // Values outside the enum land here too.
    return qDebug() << "[FATAL]";
}
