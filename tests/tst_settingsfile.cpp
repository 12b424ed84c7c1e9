/*
 * Checks how settings.json is read and written and which translation resource a language selects.
 * The reading tests place content, or something that is not a regular file, at the settings path
 * and compare what readSettingsFile() returns and logs. The writing tests compare exact bytes and
 * then read them back, so both directions must agree on names and types. init() and cleanup() run
 * around every data row and give it a folder of its own, so no row sees a file left by another.
 */
#include "base/settingsfile.h"
#include "logcapture.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// QTest::addColumn() and QFETCH carry values by meta type, so this must stand at global scope and
// before the first column of SettingsValues.
Q_DECLARE_METATYPE(SettingsValues)

namespace {

// Compared as a whole line, level prefix included, so any change to the wording or the prefix in
// the program has to be made here too.
const QString noFileWarning =
    QStringLiteral("[WARN] No settings file found, creating new setting file named settings.json");
const QString invalidWarning = QStringLiteral("[WARN] Invalid settings file, creating new setting file named settings.json");

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // Only the path is worked out here and no file is created: the "no file" row relies on that.
    void init()
    {
        m_dir.reset(new TestDir);
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("settings.json"));
    }

    void cleanup()
    {
        // The working directory is put back before the folder is released, so the process does not
        // stay in a directory that is going away. An empty m_oldCwd means the test never changed
        // it.
        if (!m_oldCwd.isEmpty()) {
            QDir::setCurrent(m_oldCwd);
            m_oldCwd.clear();
        }
        m_dir.reset();
    }

    // What reading does with the file's presence and shape, and that it
    // never touches the file.
    void readStatus_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        // The status travels as an int, which QtTest already knows, so the enum needs no meta type
        // declaration.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("sortBy");

        const int missing = SettingsFileRead::Missing;
        const int invalid = SettingsFileRead::Invalid;
        const int ok = SettingsFileRead::Ok;
        QTest::newRow("no file") << false << QByteArray() << missing << QStringList{noFileWarning} << 0;
        QTest::newRow("empty file") << true << QByteArray() << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("abc") << true << QByteArray("abc") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("bare number") << true << QByteArray("5") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("bare string") << true << QByteArray("\"Chinese\"") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("bare true") << true << QByteArray("true") << invalid << QStringList{invalidWarning} << 0;
        // The first object alone would give sortBy 2. The expected 0 shows that the content must
        // parse as a whole and that nothing is taken from a readable beginning.
        QTest::newRow("text after the closing bracket")
            << true << QByteArray("{\"sortBy\": 2} x") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("second object after the first")
            << true << QByteArray("{\"sortBy\": 2}{}") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("unclosed object") << true << QByteArray("{\"sortBy\": 2") << invalid << QStringList{invalidWarning} << 0;
        QTest::newRow("empty object") << true << QByteArray("{}") << ok << QStringList{} << 0;
        QTest::newRow("whitespace around the object")
            << true << QByteArray("\n  {\"sortBy\": 2}\n\n") << ok << QStringList{} << 2;
        // The array is valid JSON, so the status is Ok and nothing is logged, yet the 2 in its
        // nested object must not be picked up.
        QTest::newRow("top-level array") << true << QByteArray("[1, {\"sortBy\": 2}]") << ok << QStringList{} << 0;
    }

    void readStatus()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QStringList, log);
        QFETCH(int, sortBy);

        if (exists)
            m_dir->createFile(QStringLiteral("settings.json"), content);
        // Starts after the file is set up and directly before the read, so the compared lines come
        // from the read alone.
        LogCapture capture;
        const SettingsFileRead read = readSettingsFile(m_path);

        QCOMPARE(int(read.status), status);
        QCOMPARE(capture.lines(), log);
        // The parsed document is kept for Ok only; Missing and Invalid must both leave it null.
        QCOMPARE(read.document.isNull(), status != SettingsFileRead::Ok);
        // An array, even one holding an object, reads as an object without members.
        QCOMPARE(read.values, (SettingsValues{false, sortBy, QString()}));
        // Checked in both directions: reading must not create the file that the warning announces,
        // nor change or remove one it could not parse.
        QCOMPARE(QFile::exists(m_path), exists);
        if (exists)
            QCOMPARE(fileBytes(m_path), content);
    }

    // Only a regular file is read; anything else warns as a missing file.
    // A FIFO would block the open until a writer came, a device could be
    // read forever: start-up must not wait on either.
    void notRegularCountsAsMissing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << "directory";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to a character device") << "device";
    }

    void notRegularCountsAsMissing()
    {
        QFETCH(QString, kind);
        // mkfifo() and symlink() take bytes in the file system's encoding, not a QString.
        const QByteArray path = QFile::encodeName(m_path);
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.json")));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(path.constData(), 0644) == 0);
        else
            QVERIFY(::symlink("/dev/null", path.constData()) == 0); // read as a file, it would be "invalid"

        LogCapture capture;
        SettingsFileRead read;
        // The read runs in its own thread so that a blocking open turns into a failed test after
        // ten seconds instead of a test program that never ends. The result is looked at only
        // after wait() has returned true, so the two threads never use it at once.
        std::unique_ptr<QThread> reader(QThread::create([&read, this] { read = readSettingsFile(m_path); }));
        reader->start();
        if (!reader->wait(QDeadlineTimer(10000))) {
            // Release a reader stuck on the FIFO before failing.
            const int writer = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            // QFAIL returns from the function, which would destroy the thread object and the
            // result while the thread still uses them, so the thread has to end first.
            reader->wait();
            QFAIL("reading the settings file hung");
        }
        QCOMPARE(int(read.status), int(SettingsFileRead::Missing));
        QCOMPARE(capture.lines(), QStringList{noFileWarning});
        QCOMPARE(read.values, SettingsValues());
    }

    void defaultPathIsTheWorkingDirectory()
    {
        // Stored before the change, so that cleanup() can go back even when a check below fails
        // and returns early.
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        m_dir->createFile(QStringLiteral("settings.json"), "{\"language\": \"English\"}");
        // Called without a path: the default argument has to resolve against the current
        // directory, which is now the test folder.
        QCOMPARE(readSettingsFile().values.language, QStringLiteral("English"));
    }

    // Each member is converted by itself; a bad one never spoils the others.
    void members_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<SettingsValues>("expected");

        // Passing {} for the language makes a null QString. It compares equal to an empty one, so
        // the same expectation serves a missing language, one of the wrong type and "".
        const auto values = [](bool ignoreLyric, int sortBy, const QString &language) {
            return SettingsValues{ignoreLyric, sortBy, language};
        };
        QTest::newRow("ignoreLyric true") << QByteArray("{\"ignoreLyric\": true}") << values(true, 0, {});
        QTest::newRow("ignoreLyric false") << QByteArray("{\"ignoreLyric\": false}") << values(false, 0, {});
        // No conversion between JSON types: the number 1 and the string "true" both leave the
        // default false.
        QTest::newRow("ignoreLyric 1") << QByteArray("{\"ignoreLyric\": 1}") << values(false, 0, {});
        QTest::newRow("ignoreLyric \"true\"") << QByteArray("{\"ignoreLyric\": \"true\"}") << values(false, 0, {});
        QTest::newRow("sortBy 2") << QByteArray("{\"sortBy\": 2}") << values(false, 2, {});
        // JSON has one number type, so 2, 2.0 and 2e0 are the same value and all are accepted. 2.5
        // is not a whole number and gives the default 0; it is not cut down to 2.
        QTest::newRow("sortBy 2.0") << QByteArray("{\"sortBy\": 2.0}") << values(false, 2, {});
        QTest::newRow("sortBy 2e0") << QByteArray("{\"sortBy\": 2e0}") << values(false, 2, {});
        QTest::newRow("sortBy 2.5") << QByteArray("{\"sortBy\": 2.5}") << values(false, 0, {});
        QTest::newRow("sortBy \"2\"") << QByteArray("{\"sortBy\": \"2\"}") << values(false, 0, {});
        QTest::newRow("sortBy true") << QByteArray("{\"sortBy\": true}") << values(false, 0, {});
        QTest::newRow("sortBy INT_MAX") << QByteArray("{\"sortBy\": 2147483647}") << values(false, 2147483647, {});
        // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would be
        // a negated wider literal.
        QTest::newRow("sortBy INT_MIN") << QByteArray("{\"sortBy\": -2147483648}") << values(false, -2147483647 - 1, {});
        QTest::newRow("sortBy 2147483648") << QByteArray("{\"sortBy\": 2147483648}") << values(false, 0, {});
        QTest::newRow("sortBy -2147483649") << QByteArray("{\"sortBy\": -2147483649}") << values(false, 0, {});
        // 4294967298 is 2^32 + 2, so keeping only the low 32 bits would give a believable 2. The
        // expected 0 shows the range is checked before the conversion to int.
        QTest::newRow("sortBy 2^32+2 (no wrap)") << QByteArray("{\"sortBy\": 4294967298}") << values(false, 0, {});
        // Reading limits sortBy only to the range of int: 7 and -3 come through unchanged, so
        // users of the value must cope with numbers they do not know.
        QTest::newRow("sortBy 7") << QByteArray("{\"sortBy\": 7}") << values(false, 7, {});
        QTest::newRow("sortBy -3") << QByteArray("{\"sortBy\": -3}") << values(false, -3, {});
        QTest::newRow("language Chinese") << QByteArray("{\"language\": \"Chinese\"}") << values(false, 0, "Chinese");
        QTest::newRow("language chinese") << QByteArray("{\"language\": \"chinese\"}") << values(false, 0, "chinese");
        QTest::newRow("language English") << QByteArray("{\"language\": \"English\"}") << values(false, 0, "English");
        // The language is kept as written, with its case and spaces. Choosing a translation for it
        // is left to translationResourceFor().
        QTest::newRow("language untrimmed") << QByteArray("{\"language\": \" English \"}") << values(false, 0, " English ");
        QTest::newRow("language empty") << QByteArray("{\"language\": \"\"}") << values(false, 0, {});
        QTest::newRow("language 5") << QByteArray("{\"language\": 5}") << values(false, 0, {});
        QTest::newRow("all missing") << QByteArray("{\"other\": 1}") << values(false, 0, {});
        QTest::newRow("keys are case-sensitive")
            << QByteArray("{\"IgnoreLyric\": true, \"sortby\": 2, \"Language\": \"English\"}") << values(false, 0, {});
        QTest::newRow("bad member next to good ones")
            << QByteArray("{\"ignoreLyric\": true, \"sortBy\": \"3\", \"language\": \"English\"}")
            << values(true, 0, "English");
        QTest::newRow("all three") << QByteArray("{\"sortBy\": 3, \"language\": \"Chinese\", \"ignoreLyric\": true}")
                                   << values(true, 3, "Chinese");
    }

    void members()
    {
        QFETCH(QByteArray, json);
        QFETCH(SettingsValues, expected);
        m_dir->createFile(QStringLiteral("settings.json"), json);
        LogCapture capture;
        const SettingsFileRead read = readSettingsFile(m_path);
        QCOMPARE(int(read.status), int(SettingsFileRead::Ok));
        QCOMPARE(read.values, expected);
        // A member of the wrong type falls back to its default without a log line; the warnings
        // are for the file as a whole.
        QCOMPARE(capture.lines(), QStringList());
    }

    // The expected bytes fix the layout: members in alphabetical order, four spaces of indentation
    // and a newline after the closing brace.
    void writtenBytes_data()
    {
        QTest::addColumn<SettingsValues>("values");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("true, 2, English")
            << SettingsValues{true, 2, QStringLiteral("English")}
            << QByteArray("{\n    \"ignoreLyric\": true,\n    \"language\": \"English\",\n    \"sortBy\": 2\n}\n");
        // A null QString has to be written as "" and not as a JSON null, and it still compares
        // equal after being read back.
        QTest::newRow("false, 1, empty language")
            << SettingsValues{false, 1, QString()}
            << QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"\",\n    \"sortBy\": 1\n}\n");
        QTest::newRow("Chinese as UTF-8 JSON string")
            << SettingsValues{false, 3, QStringLiteral("中文")}
            << QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"\xe4\xb8\xad\xe6\x96\x87\",\n    \"sortBy\": 3\n}\n");
    }

    void writtenBytes()
    {
        QFETCH(SettingsValues, values);
        QFETCH(QByteArray, expected);
        // The text is checked before the file, so a mismatch here points to the formatting and one
        // further down to the writing or reading.
        QCOMPARE(settingsJson(values), expected);

        QString error;
        QVERIFY2(writeSettingsFile(m_path, values, &error), qPrintable(error));
        QCOMPARE(fileBytes(m_path), expected);
        QCOMPARE(readSettingsFile(m_path).values, values);
    }

    void saveDropsOtherMembers()
    {
        m_dir->createFile(QStringLiteral("settings.json"),
                          "{\"sortBy\": 3, \"theme\": \"dark\", \"ignoreLyric\": true, \"language\": \"Chinese\"}");
        QString error;
        QVERIFY2(writeSettingsFile(m_path, SettingsValues{false, 1, QStringLiteral("English")}, &error),
                 qPrintable(error));
        // "theme" is gone although the old file had it: a save replaces the whole file with the
        // three known members and merges nothing.
        QCOMPARE(fileBytes(m_path),
                 QByteArray("{\n    \"ignoreLyric\": false,\n    \"language\": \"English\",\n    \"sortBy\": 1\n}\n"));
        // Nothing else is left in the folder: the temporary file was renamed.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("settings.json")});
    }

    void translationResource_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("resource");
        const QString zh = QStringLiteral(":/translations/Translation_zh_Hans.qm");
        const QString en = QStringLiteral(":/translations/Translation_en_US.qm");
        QTest::newRow("Chinese") << QStringLiteral("Chinese") << zh;
        // The comparison is exact: another case or a trailing space already selects the English
        // resource, as do an empty and an unknown language.
        QTest::newRow("chinese") << QStringLiteral("chinese") << en;
        QTest::newRow("CHINESE") << QStringLiteral("CHINESE") << en;
        QTest::newRow("Chinese with a space") << QStringLiteral("Chinese ") << en;
        QTest::newRow("English") << QStringLiteral("English") << en;
        QTest::newRow("empty") << QString() << en;
        QTest::newRow("other") << QStringLiteral("French") << en;
    }

    void translationResource()
    {
        QFETCH(QString, language);
        QFETCH(QString, resource);
        QCOMPARE(translationResourceFor(language), resource);
    }

private:
    std::unique_ptr<TestDir> m_dir;
    QString m_path;
    // Set only while a test has changed the working directory; cleanup() takes a non-empty value
    // as the order to restore it.
    QString m_oldCwd;
};


// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
