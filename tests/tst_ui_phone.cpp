// The whole road through the main window on an Android phone mounted over
// MTP as gvfs shows it (the tests' phone file system): choose the phone,
// scan, copy to it, unplug and plug it in again, rescan, copy back; a phone
// that takes no writes; a copy to the phone killed midway; and what an
// unchanged rescan asks of the phone.

#include "copytesting.h"
#include "dialogs/loadingpage.h"
#include "phonemount.h"
#include "song.h"
#include "testdir.h"
#include "windowdriving.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace copytesting;
using namespace windowdriving;

namespace {

QString lyricName(const QString &song)
{
    return song.left(song.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lrc");
}

const Song phoneSong = Song().artist(QStringLiteral("Phone")).album(QStringLiteral("Pocket"));

// A tagged song written straight into the phone's storage, as another
// program put it there.
bool putOnPhone(const PhoneMount &phone, const QString &name, const QString &title, bool withLyric = false)
{
    const QString path = phone.backingMusicPath() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(silentMp3Frames());
    file.close();
    if (!writeMp3Tags(path, phoneSong.title(title)))
        return false;
    if (withLyric) {
        QFile lyric(phone.backingMusicPath() + QLatin1Char('/') + lyricName(name));
        if (!lyric.open(QIODevice::WriteOnly) || lyric.write("[00:01]" + title.toUtf8()) <= 0)
            return false;
    }
    return true;
}

// The longest the event loop went without turning while it was watched:
// a timer's gaps between its turns.
class LoopWatchdog final
{
public:
    LoopWatchdog()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTurn.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTurn.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_sinceTurn.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTurn;
    qint64 m_longest = 0;
};

QString phoneBox(const QStringList &boxes)
{
    return boxes.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(PhoneMount::Rename)

class TestUiPhone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void wholeRoad_data();
    void wholeRoad();
    void phoneThatTakesNoWrites();
    void killedCopyToThePhone();
    void unchangedRescanAsksLittle();
    void slowListingIsOffTheWindowAndCancelKeepsTheTable();
    void windowThreadAsksThePhoneNothing_data();
    void windowThreadAsksThePhoneNothing();

private:
    QTemporaryDir m_home;
    QString m_previousDir;
    QElapsedTimer m_clock;
};

void TestUiPhone::initTestCase()
{
    m_clock.start();
    QVERIFY(m_home.isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(useHome(m_home, R"({"ignoreLyric": false, "sortBy": 1, "language": "Chinese"})"));
    QVERIFY2(QFile::exists(helperDir() + QStringLiteral("/copy_one")),
             qPrintable(QStringLiteral("build the target copy_one into %1").arg(helperDir())));
}

void TestUiPhone::cleanupTestCase()
{
    QDir::setCurrent(m_previousDir);
    qInfo("tst_ui_phone took %.1f s", m_clock.elapsed() / 1000.0);
}

void TestUiPhone::init()
{
    QVERIFY(QDir::setCurrent(m_home.path()));
}

void TestUiPhone::wholeRoad_data()
{
    QTest::addColumn<PhoneMount::Rename>("rename");
    QTest::newRow("gvfs before 1.58: rename fails after the data") << PhoneMount::Rename::IoError;
    QTest::newRow("rename works") << PhoneMount::Rename::Works;
    QTest::newRow("rename not supported") << PhoneMount::Rename::Unsupported;
}

void TestUiPhone::wholeRoad()
{
    QFETCH(PhoneMount::Rename, rename);
    PhoneMount::Options options;
    options.rename = rename;
    options.serial = QStringLiteral("ROAD%1").arg(int(rename));
    PhoneMount phone(options);
    TB_MOUNT_PHONE(phone);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    QVERIFY(putOnPhone(phone, QStringLiteral("pocket.mp3"), QStringLiteral("Pocket Song"), true));

    TestDir local;
    const QStringList names = {"What?.mp3", "A: B.mp3", "Pipe|Line.mp3", "plain.mp3"};
    const QStringList arrives = {"What_.mp3", "A_ B.mp3", "Pipe_Line.mp3", "plain.mp3"};
    QStringList titles{QStringLiteral("Pocket Song")};
    for (int i = 0; i < names.size(); ++i) {
        titles << QStringLiteral("Song %1").arg(i);
        local.createMp3(names[i], phoneSong.title(titles.last()));
        local.createFile(lyricName(names[i]), "[00:01]" + titles.last().toUtf8());
    }
    titles.sort();

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, phone.musicPath());
    // Said once: the catalogue is kept on this computer and written back.
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().contains(QStringLiteral("Pixel 7")), qPrintable(phoneBox(answers.boxes())));
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Pocket Song"});

    answers.clear();
    copyAll(window, LOCAL);
    const QString report = answers.lastReport();
    QCOMPARE(failedLines(report), QStringList());
    QVERIFY2(report.contains(QStringLiteral("What?.mp3 → What_.mp3")), qPrintable(report));
    for (int i = 0; i < names.size(); ++i) {
        const QString there = phone.backingMusicPath() + QLatin1Char('/') + arrives[i];
        QCOMPARE(contents(there), contents(local.filePath(names[i])));
        QCOMPARE(contents(phone.backingMusicPath() + QLatin1Char('/') + lyricName(arrives[i])),
                 contents(local.filePath(lyricName(names[i]))));
    }
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    // The catalogue travels with the phone.
    QCOMPARE(catalogueColumn(phone.backingMusicPath() + QStringLiteral("/musicInfo.db")), titles);
    QCOMPARE(answers.boxes(), QStringList());

    // Unplugged and plugged in again: new inode numbers, the same phone.
    QVERIFY2(phone.remount(), qPrintable(phone.errorString()));
    QVERIFY(putOnPhone(phone, QStringLiteral("later.mp3"), QStringLiteral("Later"), true));
    refresh(window, REMOTE);
    QCOMPARE(answers.boxes(), QStringList());
    titles << QStringLiteral("Later");
    titles.sort();
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);

    // Back to a new folder on this computer.
    TestDir back;
    choose(window, answers, LOCAL, back.path());
    copyAll(window, REMOTE);
    QCOMPARE(failedLines(answers.lastReport()), QStringList());
    QCOMPARE(sortedColumn(tableOf(window, LOCAL)), titles);
    for (const QString &name : arrives)
        QCOMPARE(contents(back.filePath(name)), contents(phone.backingMusicPath() + QLatin1Char('/') + name));
    QCOMPARE(contents(back.filePath(QStringLiteral("What_.lrc"))), contents(local.filePath(QStringLiteral("What?.lrc"))));
    QCOMPARE(answers.choosersAnswered(), 3);
}

// A phone without Android's editing extension: it opens as a source (its
// songs listed from a catalogue kept here), copies from it work, and copies
// to it are refused with the reason.
void TestUiPhone::phoneThatTakesNoWrites()
{
    PhoneMount::Options options;
    options.profile = PhoneMount::Profile::NoEdit;
    options.serial = QStringLiteral("NOEDIT1");
    PhoneMount phone(options);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    TB_MOUNT_PHONE(phone);
    QVERIFY(putOnPhone(phone, QStringLiteral("one.mp3"), QStringLiteral("One")));
    QVERIFY(putOnPhone(phone, QStringLiteral("two.mp3"), QStringLiteral("Two")));
    QFile lyric(phone.backingMusicPath() + QStringLiteral("/one.lrc"));
    QVERIFY(lyric.open(QIODevice::WriteOnly));
    lyric.write("[00:01]one");
    lyric.close();
    const QStringList before = entries(phone.backingMusicPath());

    TestDir local;
    local.createMp3(QStringLiteral("mine.mp3"), phoneSong.title("Mine"));
    local.createFile(QStringLiteral("mine.lrc"), "[00:01]mine");

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, phone.musicPath());
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().contains(QStringLiteral("不接受")), qPrintable(phoneBox(answers.boxes())));
    QCOMPARE(column(tableOf(window, REMOTE)), (QStringList{"One", "Two"}));

    // From the phone: works (two.mp3 has its lyrics nowhere, and says so).
    answers.clear();
    copyAll(window, REMOTE);
    QCOMPARE(failedLines(answers.lastReport()), QStringList{QStringLiteral("没有歌词，未复制（1 首） two.mp3")});
    QCOMPARE(contents(local.filePath(QStringLiteral("one.mp3"))),
             contents(phone.backingMusicPath() + QStringLiteral("/one.mp3")));
    QCOMPARE(contents(local.filePath(QStringLiteral("one.lrc"))), QByteArray("[00:01]one"));
    QCOMPARE(sortedColumn(tableOf(window, LOCAL)), (QStringList{"Mine", "One"}));

    // To the phone: the button and the menu command are off and say why,
    // no room is said for it, and nothing is written.
    const QString why = QStringLiteral("这部手机不接受通过这种连接写入的文件");
    auto *toPhone = window.findChild<QPushButton *>(QStringLiteral("copyToRemote"));
    auto *menuToPhone = window.findChild<QAction *>(QStringLiteral("actionCopyToDevice"));
    QVERIFY(toPhone && menuToPhone);
    QVERIFY(!toPhone->isEnabled());
    QVERIFY2(toPhone->toolTip().contains(why), qPrintable(toPhone->toolTip()));
    QVERIFY(!menuToPhone->isEnabled());
    QVERIFY2(menuToPhone->toolTip().contains(why), qPrintable(menuToPhone->toolTip()));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("copyToLocal"))->isEnabled());
    answers.clear();
    copyTitles(window, LOCAL, {QStringLiteral("Mine")});
    QTRY_VERIFY2(selectionInfo(window).startsWith(QStringLiteral("已选 1 首，"))
                     && !selectionInfo(window).contains(QStringLiteral("正在计算")),
                 qPrintable(selectionInfo(window)));
    QVERIFY2(!selectionInfo(window).contains(QStringLiteral("剩余")), qPrintable(selectionInfo(window)));
    QCOMPARE(answers.boxes(), QStringList());
    QCOMPARE(answers.reports(), QStringList());
    QCOMPARE(entries(phone.backingMusicPath()), before);
}

// A copy to the phone killed midway (songs are written under their own
// names there): the next scan removes a song left short and says so, and
// the next copy brings every song whole.
void TestUiPhone::killedCopyToThePhone()
{
    PhoneMount::Options options;
    options.rename = PhoneMount::Rename::IoError;
    options.serial = QStringLiteral("KILL1");
    options.delayMs = 2; // a song takes a few hundred requests: the kill lands inside one
    PhoneMount phone(options);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    TB_MOUNT_PHONE(phone);

    TestDir local;
    QStringList names;
    QStringList titles;
    for (int i = 0; i < 8; ++i) {
        names << QStringLiteral("track %1.mp3").arg(i);
        titles << QStringLiteral("Track %1").arg(i);
        const QString path = local.createMp3(names.last(), phoneSong.title(titles.last()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(768 * 1024 + i, '\0'));
        file.close();
        local.createFile(lyricName(names.last()), QByteArray(2000, 'l'));
    }
    // Choosing the phone first makes its catalogue and identity as the window has them.
    {
        ModalAnswers answers;
        Tunebridge window;
        choose(window, answers, REMOTE, phone.musicPath());
    }

    // The child learns the phone's kind and identity as the window does.
    const QStringList args = QStringList{QStringLiteral("--pause-ms"), QStringLiteral("10"), local.path(),
                                         phone.musicPath()}
        + names;
    QProcess child;
    startCopyOne(child, args);
    QVERIFY(child.waitForStarted());
    const int at = 2 + QRandomGenerator::global()->bounded(names.size() - 3);
    waitForSong(child, at);
    QThread::usleep(QRandomGenerator::global()->bounded(30000));
    QVERIFY2(child.state() == QProcess::Running, "the copy ended before its kill");
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    QStringList shortOnes;
    for (const QString &name : std::as_const(names)) {
        const QString there = phone.backingMusicPath() + QLatin1Char('/') + name;
        if (QFile::exists(there) && QFileInfo(there).size() < QFileInfo(local.filePath(name)).size())
            shortOnes << name;
    }
    qInfo("the kill left %lld song(s) short under their own names", qlonglong(shortOnes.size()));

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, phone.musicPath());
    for (const QString &name : std::as_const(shortOnes)) {
        QVERIFY2(!QFile::exists(phone.backingMusicPath() + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY2(phoneBox(answers.boxes()).contains(name), qPrintable(phoneBox(answers.boxes())));
    }
    for (int row = 0; row < tableOf(window, REMOTE)->rowCount(); ++row) {
        const QString title = tableOf(window, REMOTE)->item(row, 0)->text();
        const QString name = names.value(titles.indexOf(title));
        QCOMPARE(contents(phone.backingMusicPath() + QLatin1Char('/') + name), contents(local.filePath(name)));
    }

    copyAll(window, LOCAL);
    QCOMPARE(failedLines(answers.lastReport()), QStringList());
    for (const QString &name : std::as_const(names)) {
        QCOMPARE(contents(phone.backingMusicPath() + QLatin1Char('/') + name), contents(local.filePath(name)));
        QCOMPARE(contents(phone.backingMusicPath() + QLatin1Char('/') + lyricName(name)),
                 contents(local.filePath(lyricName(name))));
    }
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
}

// An unchanged rescan asks the phone for one listing of its folder (an
// opening that asks for every entry's information) and one lookup per song,
// no song opened. A pass also has a cost that does not grow with the songs
// (the path's folders looked up when it starts and ends: two dozen requests
// or so), so the per-song cost is what twice the songs adds.
void TestUiPhone::unchangedRescanAsksLittle()
{
    PhoneMount::Options options;
    options.serial = QStringLiteral("COUNT1");
    PhoneMount phone(options);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    TB_MOUNT_PHONE(phone);
    const int songs = 60;
    for (int i = 0; i < songs; ++i)
        QVERIFY(putOnPhone(phone, QStringLiteral("c%1.mp3").arg(i), QStringLiteral("Count %1").arg(i)));

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, REMOTE, phone.musicPath());
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), songs);
    // Slow while counting, as over USB: a pass over the folder takes longer
    // than the kernel keeps what a request answered (1 s), so that a
    // second look at a file costs a request again.
    const auto slow = [&](bool on) {
        phone.setBehaviour(PhoneMount::Profile::Edit, PhoneMount::Rename::Works, on ? 25 : 0);
        return phone.remount();
    };
    // Requests beside the listing's own (its one per entry), and the
    // folder's openings.
    const auto unchangedRescan = [&](int expectedRows, qint64 *openings) -> qint64 {
        if (!slow(true))
            return -1;
        refresh(window, REMOTE); // the phone is back: learned again
        if (tableOf(window, REMOTE)->rowCount() != expectedRows)
            return -1;
        QTest::qWait(1500); // the kernel forgets the phone's answers after 1 s
        if (!phone.resetRequestCount())
            return -1;
        refresh(window, REMOTE);
        const QMap<QByteArray, qint64> counts = phone.requestCounts();
        *openings = counts.value("opendir");
        return tableOf(window, REMOTE)->rowCount() == expectedRows ? phone.requestCount() - counts.value("entry") : -1;
    };
    qint64 openings = -1;
    const qint64 once = unchangedRescan(songs, &openings);
    QCOMPARE(openings, qint64(1));
    for (int i = songs; i < 2 * songs; ++i)
        QVERIFY(putOnPhone(phone, QStringLiteral("c%1.mp3").arg(i), QStringLiteral("Count %1").arg(i)));
    QVERIFY2(slow(false), qPrintable(phone.errorString())); // the new songs read at full speed
    refresh(window, REMOTE);
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), 2 * songs);
    const qint64 twice = unchangedRescan(2 * songs, &openings);
    QCOMPARE(openings, qint64(1));
    qInfo("an unchanged rescan made %lld requests for %d songs, %lld for %d", once, songs, twice, 2 * songs);
    QVERIFY2(once >= songs && twice > once, qPrintable(QStringLiteral("%1, %2").arg(once).arg(twice)));
    QVERIFY2(twice - once <= songs + songs / 10, qPrintable(QStringLiteral("%1 more for %2 more songs").arg(twice - once).arg(songs)));
    QVERIFY2(once - songs <= 30, qPrintable(QStringLiteral("%1 beside the songs").arg(once - songs)));
}

// The listing of a slow phone (seconds at a few ms per request) waits on a
// thread of its own, and so do the catalogue's bringing in and writing back:
// the window's thread asks the phone about no song and not about its
// catalogue, the busy window's Cancel is heard while the phone still
// answers, and the cancelled rescan leaves the table as it was.
void TestUiPhone::slowListingIsOffTheWindowAndCancelKeepsTheTable()
{
    PhoneMount::Options options;
    options.serial = QStringLiteral("SLOWLIST1");
    PhoneMount phone(options);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    const int songs = 30;
    for (int i = 0; i < songs; ++i)
        QVERIFY(putOnPhone(phone, QStringLiteral("s%1.mp3").arg(i), QStringLiteral("Slow %1").arg(i)));
    TB_MOUNT_PHONE(phone);
    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, REMOTE, phone.musicPath());
    const QStringList titles = sortedColumn(tableOf(window, REMOTE));
    QCOMPARE(titles.size(), songs);

    // 40 ms a request: the listing alone takes over a second.
    TestDir logs;
    phone.setLogPath(logs.filePath(QStringLiteral("requests.log")));
    phone.setBehaviour(PhoneMount::Profile::Edit, PhoneMount::Rename::Works, 40);
    QVERIFY2(phone.remount(), qPrintable(phone.errorString()));
    // The phone is back under new inode numbers: learned again (still on the
    // window's thread), and scanned whole. The rescan after it is watched.
    refresh(window, REMOTE);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    QVERIFY(QFile::resize(logs.filePath(QStringLiteral("requests.log")), 0));
    QTest::qWait(1100); // the kernel forgets the earlier answers after 1 s
    bool cancelled = false;
    whenTopLevel<LoadingPage>([](LoadingPage *page) { return page->isVisible(); },
                              [&cancelled](LoadingPage *page) {
                                  page->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                                  cancelled = true;
                              });
    refresh(window, REMOTE);
    QVERIFY(cancelled);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);

    const QList<PhoneMount::LoggedRequest> logged = phone.loggedRequests();
    const qint64 windowThread = ::getpid(); // the main thread's id is the process's
    QVERIFY(std::any_of(logged.begin(), logged.end(), [&](const PhoneMount::LoggedRequest &request) {
        return request.kind == "opendir" && request.tid != windowThread && request.path.endsWith("/Music");
    }));
    // Neither a song nor the catalogue's bringing in and writing back.
    for (const PhoneMount::LoggedRequest &request : logged)
        QVERIFY2(request.tid != windowThread || (!request.path.endsWith(".mp3") && !request.path.contains("musicInfo.db")),
                 qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.kind), QString::fromUtf8(request.path))));
}

void TestUiPhone::windowThreadAsksThePhoneNothing_data()
{
    QTest::addColumn<bool>("byRecentMenu");
    QTest::newRow("chosen in the chooser") << false;
    QTest::newRow("chosen from the recent folders") << true;
}

// A slow phone (every request as over USB) is chosen, scanned, unplugged and
// plugged back in, rescanned and copied to: the window's thread sends the
// phone no request at all, and the event loop keeps turning meanwhile. The
// chooser's own looks at the folder (Qt's dialog, another process on a
// desktop) are left out.
void TestUiPhone::windowThreadAsksThePhoneNothing()
{
    QFETCH(bool, byRecentMenu);
    TestDir logs;
    const QString log = logs.filePath(QStringLiteral("requests.log"));
    PhoneMount::Options options;
    options.serial = QStringLiteral("WATCH%1").arg(int(byRecentMenu));
    options.delayMs = 20;
    options.logPath = log;
    PhoneMount phone(options);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    const int songs = 12;
    QStringList titles;
    for (int i = 0; i < songs; ++i) {
        titles << QStringLiteral("Watched %1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(putOnPhone(phone, QStringLiteral("w%1.mp3").arg(i), titles.last(), i % 3 == 0));
    }
    TB_MOUNT_PHONE(phone);
    TestDir local;
    QStringList mine;
    for (int i = 0; i < 4; ++i) {
        mine << QStringLiteral("Mine %1").arg(i);
        local.createMp3(QStringLiteral("mine%1.mp3").arg(i), phoneSong.title(mine.last()));
        local.createFile(QStringLiteral("mine%1.lrc").arg(i), "[00:01]" + mine.last().toUtf8());
    }

    const qint64 windowThread = ::getpid(); // the main thread's id is the process's
    QStringList asked; // "<step>: <kind> <path>" of each request from the window's thread
    QStringList paused;
    LoopWatchdog watchdog;
    const auto step = [&](const char *name, const std::function<void()> &run) {
        QVERIFY(QFile::resize(log, 0));
        watchdog.start();
        run();
        const qint64 longest = watchdog.stop();
        if (longest > 1000)
            paused << QStringLiteral("%1: %2 ms").arg(QLatin1String(name)).arg(longest);
        for (const PhoneMount::LoggedRequest &request : phone.loggedRequests()) {
            if (request.tid == windowThread)
                asked << QStringLiteral("%1: %2 %3").arg(QLatin1String(name), QString::fromLatin1(request.kind),
                                                        QString::fromUtf8(request.path));
        }
    };

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    if (byRecentMenu) {
        // Chosen once before (unwatched), then again from the menu of recent folders.
        choose(window, answers, REMOTE, phone.musicPath());
        choose(window, answers, REMOTE, local.path());
        // The menu looks whether each folder is there as it opens.
        for (QMenu *menu : window.findChildren<QMenu *>()) {
            if (menu->inherits("RecentFoldersMenu"))
                emit menu->aboutToShow();
        }
        step("chosen from the recent folders", [&] {
            QAction *recent = nullptr;
            for (QAction *action : window.findChildren<QAction *>()) {
                if (action->data().toString() == phone.musicPath())
                    recent = action;
            }
            QVERIFY2(recent, "the phone is not among the recent folders");
            recent->trigger();
        });
    } else {
        // What the chooser itself asked is forgotten once it is accepted.
        answers.afterNextChooser([log] { QFile::resize(log, 0); });
        step("chosen", [&] { choose(window, answers, REMOTE, phone.musicPath()); });
    }
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);

    QVERIFY2(phone.remount(), qPrintable(phone.errorString()));
    QVERIFY(putOnPhone(phone, QStringLiteral("later.mp3"), QStringLiteral("Watched later")));
    titles << QStringLiteral("Watched later");
    step("rescanned after a replug", [&] { refresh(window, REMOTE); });
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    step("rescanned", [&] { refresh(window, REMOTE); });
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);

    answers.clear();
    step("copied to", [&] { copyAll(window, LOCAL); });
    QCOMPARE(failedLines(answers.lastReport()), QStringList());
    titles += mine;
    titles.sort();
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    for (int i = 0; i < mine.size(); ++i) {
        const QString name = QStringLiteral("mine%1.mp3").arg(i);
        QCOMPARE(contents(phone.backingMusicPath() + QLatin1Char('/') + name), contents(local.filePath(name)));
    }

    QVERIFY2(paused.isEmpty(), qPrintable(paused.join(QLatin1Char('\n'))));
    const auto copying = std::stable_partition(asked.begin(), asked.end(),
                                               [](const QString &line) { return !line.startsWith("copied to:"); });
    const QStringList whileCopying(copying, asked.end());
    asked.erase(copying, asked.end());
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
    QEXPECT_FAIL("", "the status bar's size of the selection still looks for each selected song on the other side "
                     "and at its free room from the window's thread",
                 Continue);
    QVERIFY2(whileCopying.isEmpty(), qPrintable(whileCopying.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestUiPhone)

#include "tst_ui_phone.moc"
