/*
 * Checks the exact text logLine() puts out for one message. Each row of line_data() pairs a small
 * function that writes one log line with the text expected from it. line() creates a LogCapture
 * first and only then calls the function, because the line must be written while the capture is in
 * place.
 */
#include "base/log.h"
#include "logcapture.h"

#include <QtTest>

using Emit = void (*)();
// QtTest columns hold only declared metatypes. A lambda converts to this plain function pointer
// only if it captures nothing, so the rows use literals and wrap each lambda in Emit().
Q_DECLARE_METATYPE(Emit)

// The log line format other units and users grep for: level tag, items
// separated by one space, strings quoted, numbers bare.
class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        QTest::addColumn<Emit>("emitLine");
        QTest::addColumn<QString>("expected");

        QTest::newRow("literal prints bare")
            << Emit([] { logLine(LogLevel::Info) << "Scanning started"; }) << QStringLiteral("[INFO] Scanning started");
        QTest::newRow("warn tag")
            << Emit([] { logLine(LogLevel::Warn) << "No path selected"; }) << QStringLiteral("[WARN] No path selected");
        QTest::newRow("fatal tag")
            << Emit([] { logLine(LogLevel::Fatal) << "Error opening settings file"; })
            << QStringLiteral("[FATAL] Error opening settings file");
        QTest::newRow("QString is quoted")
            << Emit([] { logLine(LogLevel::Warn) << "File existed, skipping" << QStringLiteral("/a b/c.mp3"); })
            << QStringLiteral("[WARN] File existed, skipping \"/a b/c.mp3\"");
        QTest::newRow("non-ASCII QString kept as text")
            << Emit([] { logLine(LogLevel::Info) << "Language changed to" << QStringLiteral("中文"); })
            << QStringLiteral("[INFO] Language changed to \"中文\"");
        QTest::newRow("quote inside a QString escaped")
            << Emit([] { logLine(LogLevel::Info) << QStringLiteral("say \"hi\""); })
            << QStringLiteral("[INFO] \"say \\\"hi\\\"\"");
        QTest::newRow("small double")
            << Emit([] { logLine(LogLevel::Info) << "Scan took" << 0.0421 << "s"; })
            << QStringLiteral("[INFO] Scan took 0.0421 s");
        QTest::newRow("double with a half") << Emit([] { logLine(LogLevel::Info) << 3.5; }) << QStringLiteral("[INFO] 3.5");
        QTest::newRow("tiny double in exponent form")
            << Emit([] { logLine(LogLevel::Info) << 1e-07; }) << QStringLiteral("[INFO] 1e-07");
        // The seventh digit is rounded away, not cut off: 1.23456789 becomes 1.23457.
        QTest::newRow("six significant digits")
            << Emit([] { logLine(LogLevel::Info) << 1.23456789; }) << QStringLiteral("[INFO] 1.23457");
        QTest::newRow("integer and bool bare")
            << Emit([] { logLine(LogLevel::Info) << "SortBy:" << 2 << true; }) << QStringLiteral("[INFO] SortBy: 2 true");
        // The byte 0xE4 is not valid UTF-8 here, so it is printed as \xE4, in capitals.
        QTest::newRow("byte string quoted with escapes")
            << Emit([] { logLine(LogLevel::Info) << QByteArray("a\"b\xe4z"); })
            << QStringLiteral("[INFO] \"a\\\"b\\xE4z\"");
    }

    void line()
    {
        QFETCH(Emit, emitLine);
        QFETCH(QString, expected);
        LogCapture log;
        emitLine();
        // LogCapture keeps debug messages only: every level, fatal too, must
        // go out on the debug channel and never abort by itself.
        QCOMPARE(log.lines(), QStringList{expected});
        // The comparison above has established that there is exactly one line, so constFirst() is
        // valid.
        QVERIFY(!log.lines().constFirst().endsWith(QLatin1Char(' ')));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
