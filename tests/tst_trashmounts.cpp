// Songs of a file system other than the home's go to the trash at its top:
// $top/.Trash/$uid under a real sticky .Trash, else $top/.Trash-$uid; a
// link there is never followed. Each case on a tmpfs of its own.

#include "songs/songremoval.h"
#include "testdir.h"
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Mounts a tmpfs over a fresh folder for each data row, lays out its top as the row asks, removes
// one song through planRemoval and removeSongs in trash mode, and then reads the disk to see where
// the song and its record ended up. initTestCase points HOME and XDG_DATA_HOME into m_home
// beforehand, so a song that strays into the home's trash can be noticed. A row with an empty
// trash folder expects a refusal that leaves the song where it was.
class TestTrashMounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trashAtTheTop_data();
    void trashAtTheTop();

private:
    QTemporaryDir m_home;
};

void TestTrashMounts::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // This puts the home's trash at data/Trash under m_home, the folder looked into after the
    // removal.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

void TestTrashMounts::trashAtTheTop_data()
{
    QTest::addColumn<QString>("prepare"); // what the top holds before
    QTest::addColumn<QString>("trash");   // where the song lands, relative to the top; empty: nowhere

    const QString uid = QString::number(::getuid());
    QTest::newRow("nothing yet: a trash of the user's own is made") << "" << ".Trash-" + uid;
    QTest::newRow("a shared sticky .Trash") << "sticky" << ".Trash/" + uid;
    QTest::newRow(".Trash without the sticky bit is not trusted") << "plain" << ".Trash-" + uid;
    QTest::newRow(".Trash a link to a sticky folder is not followed") << "link" << ".Trash-" + uid;
    QTest::newRow("the user's trash a link: no trash") << "own-link" << "";
}

void TestTrashMounts::trashAtTheTop()
{
    QFETCH(QString, prepare);
    QFETCH(QString, trash);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    const TmpfsMount mount(top.path(), 0, "mode=0755");
    // The mount depends on what the test run is permitted to do, so a failure skips the row
    // instead of failing it.
    if (!mount.mounted())
        QSKIP(mount.skipMessage().constData());
    const QDir at(top.path());
    QVERIFY(at.mkpath(QStringLiteral("Music/Album")));
    QVERIFY(at.mkpath(QStringLiteral("elsewhere")));
    const QByteArray elsewhere = QFile::encodeName(at.filePath(QStringLiteral("elsewhere")));
    if (prepare == QLatin1String("sticky") || prepare == QLatin1String("plain")) {
        QVERIFY(at.mkdir(QStringLiteral(".Trash")));
        // mkdir's mode is cut by the umask, so the bits are set afterwards; 01777 and 0777 differ
        // in the sticky bit alone.
        QCOMPARE(::chmod(QFile::encodeName(at.filePath(QStringLiteral(".Trash"))).constData(),
                         prepare == QLatin1String("sticky") ? 01777 : 0777),
                 0);
    } else if (prepare == QLatin1String("link")) {
        // The link's target is sticky, so a check of the mode that followed the link would accept
        // it.
        QCOMPARE(::chmod(elsewhere.constData(), 01777), 0);
        QCOMPARE(::symlink(elsewhere.constData(), QFile::encodeName(at.filePath(QStringLiteral(".Trash"))).constData()), 0);
    } else if (prepare == QLatin1String("own-link")) {
        const QString own = at.filePath(QStringLiteral(".Trash-") + QString::number(::getuid()));
        QCOMPARE(::symlink(elsewhere.constData(), QFile::encodeName(own).constData()), 0);
    }
    QFile song(at.filePath(QStringLiteral("Music/Album/song.mp3")));
    QVERIFY(song.open(QIODevice::WriteOnly) && song.write("audio") == 5);
    song.close();

    const RemovalOutcome outcome =
        removeSongs(planRemoval(at.filePath(QStringLiteral("Music")), {{QStringLiteral("Album/song.mp3"), 1}}),
                    RemovalMode::Trash);
    // An entry here, hidden ones included, would mean the removal had written through a link.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QVERIFY(!QDir(m_home.filePath(QStringLiteral("data/Trash/files"))).exists()
            || QDir(m_home.filePath(QStringLiteral("data/Trash/files"))).isEmpty());
    if (trash.isEmpty()) {
        QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::NoTrash));
        QCOMPARE(fileBytes(at.filePath(QStringLiteral("Music/Album/song.mp3"))), QByteArray("audio"));
        return;
    }
    QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::Removed));
    QCOMPARE(fileBytes(at.filePath(trash + QStringLiteral("/files/song.mp3"))), QByteArray("audio"));
    const QByteArray record = fileBytes(at.filePath(trash + QStringLiteral("/info/song.mp3.trashinfo")));
    // The newlines on both sides make the match a whole line holding the song's full former path.
    QVERIFY2(record.contains("\nPath=" + QFile::encodeName(at.filePath(QStringLiteral("Music/Album/song.mp3"))) + '\n'),
             record.constData());
    QFileInfo own(at.filePath(trash));
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    QVERIFY(own.isDir() && !own.isSymLink());
    QCOMPARE(own.ownerId(), ::getuid());
}

QTEST_GUILESS_MAIN(TestTrashMounts)
#include "tst_trashmounts.moc"
