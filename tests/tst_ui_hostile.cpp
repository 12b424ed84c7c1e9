// Folders from elsewhere through the main window: a friend's player or a
// second-hand card whose catalogue and files were made to mislead. Nothing
// of the catalogue's own files is shown or copied, no link leads a read or a
// write out of the chosen folders, a catalogue holding code is refused by
// name, and two windows scanning one new folder leave one row per file.

#include "copytesting.h"
#include "song.h"
#include "testdir.h"
#include "windowdriving.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace copytesting;
using namespace windowdriving;

namespace {

const Song strangerSong = Song().artist(QStringLiteral("Stranger"));

// Runs statements on an SQLite file of the test's own making.
bool runSql(const QString &file, const QStringList &statements, QString *error = nullptr)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crafted"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (ok && !query.exec(statement)) {
                ok = false;
                if (error)
                    *error = query.lastError().text() + QStringLiteral(" in ") + statement;
            }
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("crafted"));
    return ok;
}

const QString createTable = QStringLiteral(
    "CREATE TABLE musicInfo(title TEXT, artist TEXT, album TEXT, genre TEXT, year INT, track INT, fileName TEXT)");

QString row(const QString &title, const QString &fileName)
{
    return QStringLiteral("INSERT INTO musicInfo VALUES('%1', 'Stranger', '', '', 0, 0, '%2')").arg(title, fileName);
}

} // namespace

class TestUiHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void catalogueFilesAreNeverSongs();
    void lyricLinkOutsideIsNotCopied();
    void catalogueLinkChangesNothingOutside_data();
    void catalogueLinkChangesNothingOutside();
    void catalogueWithCodeIsRefusedByName_data();
    void catalogueWithCodeIsRefusedByName();
    void twoWindowsScanningOneNewFolder();

private:
    QTemporaryDir m_home;
    QString m_previousDir;
    QElapsedTimer m_clock;
};

void TestUiHostile::initTestCase()
{
    m_clock.start();
    QVERIFY(m_home.isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(useHome(m_home, R"({"ignoreLyric": false, "sortBy": 1, "language": "Chinese"})"));
}

void TestUiHostile::cleanupTestCase()
{
    QDir::setCurrent(m_previousDir);
    qInfo("tst_ui_hostile took %.1f s", m_clock.elapsed() / 1000.0);
}

void TestUiHostile::init()
{
    QVERIFY(QDir::setCurrent(m_home.path()));
}

// A device catalogue listing the catalogue's side files as songs (and the
// files there, crafted): neither shown nor copied next to the local catalogue.
void TestUiHostile::catalogueFilesAreNeverSongs()
{
    TestDir device;
    device.createMp3(QStringLiteral("real.mp3"), strangerSong.title("Real"));
    device.createFile(QStringLiteral("real.lrc"), "[00:01]real");
    QString error;
    QVERIFY2(runSql(device.filePath(QStringLiteral("musicInfo.db")),
                    {createTable, row(QStringLiteral("Real"), QStringLiteral("real.mp3")),
                     row(QStringLiteral("Forged journal"), QStringLiteral("musicInfo.db-journal")),
                     row(QStringLiteral("Forged wal"), QStringLiteral("musicInfo.db-wal")),
                     row(QStringLiteral("Forged db"), QStringLiteral("musicInfo.db"))},
                    &error),
             qPrintable(error));
    // Crafted side files beside it, under the names the rows give.
    device.createFile(QStringLiteral("musicInfo.db-wal"), "forged");
    TestDir local;
    local.createMp3(QStringLiteral("mine.mp3"), strangerSong.title("Mine"));
    local.createFile(QStringLiteral("mine.lrc"), "[00:01]mine");

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, device.path());
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Real"});
    QCOMPARE(catalogueColumn(device.filePath(QStringLiteral("musicInfo.db")), QStringLiteral("fileName")), QStringList{"real.mp3"});

    copyAll(window, REMOTE);
    QCOMPARE(failedLines(answers.lastReport()), QStringList());
    QCOMPARE(entries(local.path()),
             (QStringList{"mine.lrc", "mine.mp3", "musicInfo.db", "real.lrc", "real.mp3"}));
    QCOMPARE(sortedColumn(tableOf(window, LOCAL)), (QStringList{"Mine", "Real"}));
    QCOMPARE(catalogueColumn(local.filePath(QStringLiteral("musicInfo.db")), QStringLiteral("fileName")), (QStringList{"mine.mp3", "real.mp3"}));
}

// A device's lyric file that links to a file outside its folder: the song
// may come, the linked file's bytes never do, and the report says why.
void TestUiHostile::lyricLinkOutsideIsNotCopied()
{
    TestDir elsewhere;
    const QString secret = elsewhere.createFile(QStringLiteral("secret.txt"), "not for the player");
    TestDir device;
    device.createMp3(QStringLiteral("song.mp3"), strangerSong.title("Linked"));
    QCOMPARE(::symlink(QFile::encodeName(secret).constData(),
                       QFile::encodeName(device.filePath(QStringLiteral("song.lrc"))).constData()),
             0);
    TestDir local;

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, device.path());
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Linked"});
    copyAll(window, REMOTE);
    QVERIFY2(answers.lastReport().contains(QStringLiteral("song")), qPrintable(answers.lastReport()));
    QVERIFY2(answers.lastReport().contains(QStringLiteral("指向文件夹之外的链接")), qPrintable(answers.lastReport()));
    QVERIFY(!QFile::exists(local.filePath(QStringLiteral("song.lrc"))));
    for (const QString &name : entries(local.path()))
        QVERIFY2(!contents(local.filePath(name)).contains("not for the player"), qPrintable(name));
}

void TestUiHostile::catalogueLinkChangesNothingOutside_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("dangling link") << true;
    QTest::newRow("link to another SQLite file") << false;
}

// A musicInfo.db that is a link: not followed. Nothing is created at a
// dangling link's target, another database it leads to stays as it was,
// and the folder still works (its catalogue kept on this computer, said so).
void TestUiHostile::catalogueLinkChangesNothingOutside()
{
    QFETCH(bool, dangling);
    TestDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("other.db"));
    if (!dangling) {
        QVERIFY(runSql(target, {QStringLiteral("CREATE TABLE notes(text TEXT)"),
                                QStringLiteral("INSERT INTO notes VALUES('mine')")}));
    }
    const QStringList before = entries(elsewhere.path());
    const QByteArray targetBytes = contents(target);
    TestDir device;
    device.createMp3(QStringLiteral("a.mp3"), strangerSong.title("A"));
    QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                       QFile::encodeName(device.filePath(QStringLiteral("musicInfo.db"))).constData()),
             0);
    TestDir local;
    local.createMp3(QStringLiteral("b.mp3"), strangerSong.title("B"));
    local.createFile(QStringLiteral("b.lrc"), "[00:01]b");

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, device.path());
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"A"});
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().contains(QStringLiteral("链接")), qPrintable(answers.boxes().constFirst()));
    copyAll(window, LOCAL);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), (QStringList{"A", "B"}));
    refresh(window, REMOTE);

    QCOMPARE(entries(elsewhere.path()), before);
    QCOMPARE(contents(target), targetBytes);
    QVERIFY(QFileInfo(device.filePath(QStringLiteral("musicInfo.db"))).isSymLink());
}

void TestUiHostile::catalogueWithCodeIsRefusedByName_data()
{
    QTest::addColumn<QStringList>("schema");
    QTest::addColumn<QString>("named");
    QTest::newRow("musicInfo a recursive view")
        << QStringList{QStringLiteral("CREATE VIEW musicInfo AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n) SELECT 'x' AS title, 'y' AS artist, '' AS album, '' AS genre, 0 AS year, "
                                      "0 AS track, 'a.mp3' AS fileName FROM n")}
        << "musicInfo";
    QTest::newRow("a trigger forging rows")
        << QStringList{createTable,
                       QStringLiteral("CREATE TRIGGER forge AFTER INSERT ON musicInfo BEGIN INSERT INTO musicInfo "
                                      "SELECT 'Forged', 'x', '', '', 0, 0, 'forged.mp3' WHERE NEW.title <> 'Forged'; END")}
        << "forge";
    QTest::newRow("a view beside the table")
        << QStringList{createTable, QStringLiteral("CREATE VIEW peek AS SELECT title FROM musicInfo")} << "peek";
}

// A catalogue holding code is refused, naming what it holds; the folder is
// not taken, the file not changed, the window answers at once.
void TestUiHostile::catalogueWithCodeIsRefusedByName()
{
    QFETCH(QStringList, schema);
    QFETCH(QString, named);
    TestDir device;
    device.createMp3(QStringLiteral("a.mp3"), strangerSong.title("A"));
    QString error;
    QVERIFY2(runSql(device.filePath(QStringLiteral("musicInfo.db")), schema, &error), qPrintable(error));
    const QByteArray before = contents(device.filePath(QStringLiteral("musicInfo.db")));

    ModalAnswers answers;
    Tunebridge window;
    QElapsedTimer clock;
    clock.start();
    choose(window, answers, REMOTE, device.path());
    QVERIFY2(clock.elapsed() < 20000, "the window stood still");
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().startsWith(QStringLiteral("不使用这个音乐目录|")), qPrintable(answers.boxes().constFirst()));
    QVERIFY2(answers.boxes().constFirst().contains(named), qPrintable(answers.boxes().constFirst()));
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 0);
    QCOMPARE(folderInfo(window, REMOTE), QStringLiteral("设备：未选择文件夹"));
    QCOMPARE(contents(device.filePath(QStringLiteral("musicInfo.db"))), before);
}

// Two windows (two processes) scanning one new folder at the same moment
// leave one row per file, and a third window shows each song once.
void TestUiHostile::twoWindowsScanningOneNewFolder()
{
    TestDir device;
    const int songs = 300;
    QStringList titles;
    for (int i = 0; i < songs; ++i) {
        titles << QStringLiteral("Twice %1").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(!device
                     .createMp3(QStringLiteral("t%1.mp3").arg(i, 3, 10, QLatin1Char('0')), strangerSong.title(titles.last()))
                     .isEmpty());
    }
    QProcess first, second;
    for (QProcess *child : {&first, &second}) {
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(helperDir() + QStringLiteral("/ui_scan_child"), {device.path()});
    }
    for (QProcess *child : {&first, &second}) {
        QVERIFY(child->waitForFinished(120000));
        const QString output = QString::fromUtf8(child->readAll());
        QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("rows %1\n").arg(songs)), qPrintable(output));
    }
    const QStringList rows = catalogueColumn(device.filePath(QStringLiteral("musicInfo.db")), QStringLiteral("fileName"));
    QCOMPARE(rows.size(), songs);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), songs);

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, REMOTE, device.path());
    QCOMPARE(column(tableOf(window, REMOTE)), titles);
}

QTEST_MAIN(TestUiHostile)
#include "tst_ui_hostile.moc"
