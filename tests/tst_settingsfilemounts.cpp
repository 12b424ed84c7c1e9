// Writing the settings file where writing fails: a missing folder, a
// directory in its place, and a tmpfs mounted read-only or filled up.

#include "base/settingsfile.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <memory>

namespace {

// True only if the program started, ended within ten seconds without crashing and returned 0. A
// program that is not installed therefore counts as a failure too, which is how a missing mount
// command leads to a skipped row.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

// Each row prepares a place where the write has to fail, then one shared part checks the result.
// The tmpfs rows need the right to mount and are skipped without it; the other two run for any
// user.
class TestSettingsFileMounts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new TestDir);
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("settings.json"));
    }
    void cleanup()
    {
        // Unmounted before the folder is released, because a mount point cannot be removed while
        // it is in use. Clearing the name keeps the next row from unmounting it again.
        if (!m_mountPoint.isEmpty()) {
            run(QStringLiteral("umount"), {m_mountPoint});
            m_mountPoint.clear();
        }
        m_dir.reset();
    }
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder does not exist") << QStringLiteral("no folder");
        QTest::newRow("settings.json is a directory") << QStringLiteral("directory");
        QTest::newRow("read-only file system") << QStringLiteral("read-only");
        QTest::newRow("file system full") << QStringLiteral("full");
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(QString, how);
        // Differs from the values written below in both members, so even a partly replaced file
        // would be noticed.
        const QByteArray old("{\"sortBy\": 3, \"language\": \"Chinese\"}");
        QString path = m_path;
        if (how == QLatin1String("no folder")) {
            path = m_dir->filePath(QStringLiteral("missing/settings.json"));
        } else if (how == QLatin1String("directory")) {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings.json")));
        } else {
            // Kept small so that the "full" row reaches the limit after a few writes.
            path = mountTmpfs(QStringLiteral("size=16k"));
            if (path.isEmpty())
                QSKIP("mounting a tmpfs is not allowed here");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), qint64(old.size()));
            // Closing flushes the buffered bytes to the tmpfs. It must also come before the
            // remount, which is refused while a file is open for writing.
            file.close();
            if (how == QLatin1String("read-only")) {
                QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_mountPoint}));
            } else {
                QFile filler(m_mountPoint + QStringLiteral("/filler"));
                // Unbuffered, so each write() returns the file system's own answer. With a buffer,
                // writes would seem to succeed after the space had run out.
                QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                const QByteArray block(512, 'x');
                // Ends at the first write that is short or fails, that is, when no room is left
                // for another 512 bytes.
                while (filler.write(block) == block.size()) {
                }
                filler.close();
                // Makes sure the row tests what its name says before the result of the write is
                // judged.
                QVERIFY(QStorageInfo(m_mountPoint).bytesFree() == 0);
            }
        }

        QString error;
        QVERIFY(!writeSettingsFile(path, SettingsValues{true, 2, QStringLiteral("English")}, &error));
        QVERIFY(!error.isEmpty());
        if (how == QLatin1String("no folder")) {
            QVERIFY(!QFileInfo::exists(path));
        } else if (how == QLatin1String("directory")) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QCOMPARE(fileBytes(path), old);
            // No temporary file left beside it either.
            const QStringList left = QDir(m_mountPoint).entryList(QDir::Files | QDir::Hidden);
            // filter() matches parts of names, so a temporary file with settings.json in its name
            // would be listed too, while the filler is left out.
            QCOMPARE(left.filter(QStringLiteral("settings.json")), QStringList{QStringLiteral("settings.json")});
        }
    }


private:
    // Returns the settings path inside a fresh tmpfs, or empty when mounting
    // is not permitted.
    QString mountTmpfs(const QString &options)
    {
        const QString point = m_dir->createDir(QStringLiteral("mnt"));
        if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                           QStringLiteral("tmpfs"), point}))
            return QString();
        // Set only after the mount has succeeded, so cleanup() never tries to unmount a plain
        // folder.
        m_mountPoint = point;
        return point + QStringLiteral("/settings.json");
    }

    std::unique_ptr<TestDir> m_dir;
    QString m_path;
    QString m_mountPoint;
};

QTEST_GUILESS_MAIN(TestSettingsFileMounts)
#include "tst_settingsfilemounts.moc"
