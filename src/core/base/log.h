#pragma once

#include <QDebug>

// The diagnostic log: one line per event on the debug output, starting with
// its level tag. Items streamed after the tag follow QDebug's rules: literals
// bare, QString quoted, QByteArray quoted with escapes, numbers in the
// default format. Example: logLine(LogLevel::Info) << "Scanning started";
enum class LogLevel { Info, Warn, Fatal };

QDebug logLine(LogLevel level);
