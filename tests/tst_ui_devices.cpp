// The whole road through the main window on the file systems players and
// memory cards carry: FAT32 (fusefat answering as the kernel's vfat, and
// fusefat as it is), exFAT and NTFS, mounted through the FUSE drivers Debian
// ships. Names the device cannot hold, copies both ways, eject with the
// window open, unplug and replug, a full device, and edits noticed whatever
// the clock says. One image per file system serves the whole suite; each
// test works in a folder of its own on it.

#include "copytesting.h"
#include "catalogue/catalogue.h"
#include "scan/filerecords.h"
#include "tags/tagreader.h"
#include "deviceimage.h"
#include "song.h"
#include "testdir.h"
#include "tmpfsmount.h"
#include "windowdriving.h"
#include "window/sidefolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace copytesting;
using namespace windowdriving;

namespace {

// The file systems of the table.
enum Fs { KernelVfat, Fusefat, ExFat, Ntfs };

DeviceImage::Kind imageKind(Fs fs)
{
    return fs == ExFat ? DeviceImage::ExFat : fs == Ntfs ? DeviceImage::Ntfs : DeviceImage::Fat32;
}

bool shimLoaded()
{
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("vfat_kernel_shim"));
}

QString lyricName(const QString &song)
{
    return song.left(song.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lrc");
}

const Song roadSong = Song().artist(QStringLiteral("Road")).album(QStringLiteral("Devices"));

// Pads a song with silence after its frames, so that writing it takes a while.
bool pad(const QString &path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(QByteArray(bytes, '\0')) == bytes;
}

QStringList songFiles(const QString &folder)
{
    QStringList out;
    for (const QString &name : entries(folder)) {
        if (name.endsWith(QLatin1String(".mp3")))
            out << name;
    }
    return out;
}

QStringList temporaries(const QString &folder)
{
    QStringList out;
    for (const QString &name : entries(folder)) {
        if (name.startsWith(QLatin1String(".tunebridge")))
            out << name;
    }
    return out;
}

// Writes `path` until the file system says it is full.
bool fillUp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(256 * 1024, 'f');
    while (file.write(chunk) == chunk.size()) {
    }
    const QByteArray small(512, 'f');
    while (file.write(small) == small.size()) {
    }
    file.flush();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Fs)

class TestUiDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void namesTravelBothWays_data() { fileSystems(); }
    void namesTravelBothWays();
    void killedCopyLeavesNoShortSong_data() { fileSystems(); }
    void killedCopyLeavesNoShortSong();
    void ejectWorksWhileTheWindowIsOpen_data() { fileSystems(); }
    void ejectWorksWhileTheWindowIsOpen();
    void unplugAndReplug_data() { fileSystems(); }
    void unplugAndReplug();
    void anotherCardAtThePathIsNotWritten_data() { fileSystems(); }
    void anotherCardAtThePathIsNotWritten();
    void fullDeviceKeepsItsTable_data() { fileSystems(); }
    void fullDeviceKeepsItsTable();
    void editsAreNoticedWhateverTheClock_data() { fileSystems(); }
    void editsAreNoticedWhateverTheClock();
    void killedRescanLeavesNoStaleTitle_data() { fileSystems(); }
    void killedRescanLeavesNoStaleTitle();

private:
    void fileSystems();
    // The file system's image, mounted (again, after a test unplugged it);
    // null when the machine cannot mount it (m_skip says why).
    DeviceImage *image(Fs fs);
    // A new empty folder on the image, one per test.
    QString freshFolder(DeviceImage *device);
    bool replugAsNew(DeviceImage *device);

    QTemporaryDir m_home; // data, configuration and the working directory
    QString m_previousDir;
    std::map<int, std::unique_ptr<DeviceImage>> m_images;
    QString m_skip;
    int m_folders = 0;
    QElapsedTimer m_clock;
};

#define DEVICE_OR_SKIP(var, fs)                                                                                        \
    DeviceImage *var = image(fs);                                                                                      \
    do {                                                                                                               \
        if (!var) {                                                                                                    \
            if (m_skip.startsWith(QLatin1String("skip:")))                                                             \
                QSKIP(qPrintable(m_skip.mid(5)));                                                                      \
            QFAIL(qPrintable(m_skip));                                                                                 \
        }                                                                                                              \
    } while (false)

void TestUiDevices::initTestCase()
{
    m_clock.start();
    QVERIFY(m_home.isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(useHome(m_home, R"({"ignoreLyric": false, "sortBy": 1, "language": "Chinese"})"));
    QVERIFY2(QFile::exists(helperDir() + QStringLiteral("/copy_one"))
                 && QFile::exists(helperDir() + QStringLiteral("/ui_scan_child")),
             qPrintable(QStringLiteral("build the targets copy_one and ui_scan_child into %1").arg(helperDir())));
}

void TestUiDevices::cleanupTestCase()
{
    m_images.clear(); // unmounts and detaches every loop device
    QDir::setCurrent(m_previousDir);
    qInfo("tst_ui_devices took %.1f s", m_clock.elapsed() / 1000.0);
}

void TestUiDevices::init()
{
    QVERIFY(QDir::setCurrent(m_home.path()));
}

void TestUiDevices::cleanup()
{
    // A test that failed midway may have left its image unplugged or another
    // image at its place: the next test mounts it again.
    QDir::setCurrent(m_home.path());
}

void TestUiDevices::fileSystems()
{
    QTest::addColumn<Fs>("fs");
    QTest::newRow("FAT32 as the kernel's vfat") << KernelVfat;
    QTest::newRow("FAT32 through fusefat") << Fusefat;
    QTest::newRow("exFAT") << ExFat;
    QTest::newRow("NTFS") << Ntfs;
}

DeviceImage *TestUiDevices::image(Fs fs)
{
    m_skip.clear();
    if (fs == KernelVfat && !shimLoaded()) {
        m_skip = QStringLiteral("skip:the vfat shim is not preloaded (build vfat_kernel_shim into %1)").arg(helperDir());
        return nullptr;
    }
    std::unique_ptr<DeviceImage> &slot = m_images[int(fs)];
    if (!slot) {
        slot = std::make_unique<DeviceImage>(imageKind(fs), QStringLiteral("ROAD%1").arg(int(fs)), 64);
        if (fs == KernelVfat)
            slot->nameImageAsSource(); // the kernel's mount names the card
    }
    if (!slot->isMounted() && !slot->replug()) {
        m_skip = slot->skipReason().isEmpty() ? slot->error() : QStringLiteral("skip:") + slot->skipReason();
        return nullptr;
    }
    if (fs == KernelVfat)
        qputenv("TB_VFAT_SHIM_ROOT", QFile::encodeName(slot->mountPoint()));
    return slot.get();
}

// Plugs the device in again under a new device number, as a card plugged
// in again gets one: a mount made meanwhile takes the number it had.
bool TestUiDevices::replugAsNew(DeviceImage *device)
{
    struct stat before {};
    ::stat(QFile::encodeName(device->mountPoint()).constData(), &before);
    if (device->isMounted() && !device->eject())
        return false;
    const QString holder = m_home.filePath(QStringLiteral("holder"));
    QDir().mkpath(holder);
    TmpfsMount takesTheNumber(holder, 0, "size=64k");
    if (!device->replug())
        return false;
    struct stat after {};
    ::stat(QFile::encodeName(device->mountPoint()).constData(), &after);
    if (after.st_dev == before.st_dev)
        qInfo("the device came back under its old device number");
    return true;
}

QString TestUiDevices::freshFolder(DeviceImage *device)
{
    const QString folder = device->mountPoint() + QStringLiteral("/Music%1").arg(++m_folders);
    return QDir().mkpath(folder) ? folder : QString();
}

// Names from the internet that FAT, exFAT and NTFS refuse arrive under names
// they hold, each with its lyric file; letter case apart, two songs stay two;
// copied back, a name too long for ext4 comes back shortened with its lyric.
void TestUiDevices::namesTravelBothWays()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    QVERIFY(!deviceFolder.isEmpty());

    struct SongName
    {
        QString name;
        QString arrives; // on the device
    };
    const QList<SongName> songs = {
        {"What?.mp3", "What_.mp3"},
        {"A: B.mp3", "A_ B.mp3"},
        {"Star*.mp3", "Star_.mp3"},
        {"Say \"Hi\".mp3", "Say 'Hi'.mp3"},
        {"Pipe|Line.mp3", "Pipe_Line.mp3"},
        {"<Tag>.mp3", "_Tag_.mp3"},
        {"Back\\slash.mp3", "Back_slash.mp3"},
        {"x..mp3", "x..mp3"},
        {"Trail .mp3", "Trail .mp3"},
        {"CON.mp3", "CON_.mp3"},
        {"Case.mp3", "Case.mp3"},
        {"case.mp3", "case (2).mp3"},
    };
    TestDir local;
    QHash<QString, QByteArray> sourceBytes; // by title
    QStringList titles;
    for (int i = 0; i < songs.size(); ++i) {
        const QString title = QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'));
        titles << title;
        QVERIFY(!local.createMp3(songs[i].name, roadSong.title(title)).isEmpty());
        QVERIFY(!local.createFile(lyricName(songs[i].name), "[00:01]" + title.toUtf8()).isEmpty());
        sourceBytes.insert(title, contents(local.filePath(songs[i].name)));
    }
    // Valid on the device (100 UTF-16 units), 304 bytes on ext4. fusefat
    // takes no name outside ASCII (the kernel's vfat does): there the long
    // name's leg is left out.
    const bool takesLongName = fs == ExFat || fs == Ntfs;
    const QString longName = QString(100, QChar(0x6B4C)) + QStringLiteral(".mp3");
    QStringList onDeviceFirst;
    if (takesLongName) {
        QFile file(deviceFolder + QLatin1Char('/') + longName);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.write(silentMp3Frames());
        file.close();
        QVERIFY(writeMp3Tags(file.fileName(), roadSong.title("Long Name")));
        QFile lyric(deviceFolder + QLatin1Char('/') + lyricName(longName));
        QVERIFY(lyric.open(QIODevice::WriteOnly));
        lyric.write("[00:01]long");
        onDeviceFirst << QStringLiteral("Long Name");
    } else {
        qInfo("fusefat takes no name outside ASCII: no long Chinese name on this row");
    }
    const QByteArray longBytes = contents(deviceFolder + QLatin1Char('/') + longName);

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    QCOMPARE(sortedColumn(tableOf(window, LOCAL)), titles);
    QCOMPARE(column(tableOf(window, REMOTE)), onDeviceFirst);

    copyAll(window, LOCAL);
    const QString report = answers.lastReport();
    QCOMPARE(failedLines(report), QStringList());
    for (const SongName &song : songs) {
        if (song.arrives != song.name && song.name != QLatin1String("case.mp3")) {
            QVERIFY2(report.contains(QStringLiteral("%1 → %2").arg(song.name, song.arrives)), qPrintable(report));
        }
    }
    QVERIFY2(temporaries(deviceFolder).isEmpty(), qPrintable(temporaries(deviceFolder).join(QLatin1Char(' '))));
    for (int i = 0; i < songs.size(); ++i) {
        QString arrived = songs[i].arrives;
        // Case.mp3 and case.mp3: whichever came second got a number, or both
        // their own names where the file system tells case apart.
        if (songs[i].name.compare(QLatin1String("case.mp3"), Qt::CaseInsensitive) == 0) {
            const QStringList candidates = {songs[i].name, QStringLiteral("Case (2).mp3"), QStringLiteral("case (2).mp3")};
            arrived.clear();
            for (const QString &candidate : candidates) {
                if (contents(deviceFolder + QLatin1Char('/') + candidate) == sourceBytes.value(titles[i])
                    && QFileInfo(deviceFolder + QLatin1Char('/') + candidate).fileName() == candidate)
                    arrived = candidate;
            }
            QVERIFY2(!arrived.isEmpty(), qPrintable(songs[i].name + QStringLiteral(" did not arrive: ")
                                                    + entries(deviceFolder).join(QLatin1Char('|'))));
        }
        QCOMPARE(contents(deviceFolder + QLatin1Char('/') + arrived), sourceBytes.value(titles[i]));
        QCOMPARE(contents(deviceFolder + QLatin1Char('/') + lyricName(arrived)), "[00:01]" + titles[i].toUtf8());
    }
    QCOMPARE(songFiles(deviceFolder).size(), songs.size() + onDeviceFirst.size());
    QStringList all = titles + onDeviceFirst;
    all.sort();
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), all);
    QVERIFY2(folderInfo(window, LOCAL).contains(QStringLiteral("0 首设备上没有")), qPrintable(folderInfo(window, LOCAL)));

    // A rescan finds the same; nothing to say.
    answers.clear();
    refresh(window, REMOTE);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), all);
    QCOMPARE(answers.boxes(), QStringList());

    // Back to a new folder on this computer (ext4): every song, with its lyrics.
    TestDir back;
    choose(window, answers, LOCAL, back.path());
    QCOMPARE(tableOf(window, LOCAL)->rowCount(), 0);
    copyAll(window, REMOTE);
    const QString backReport = answers.lastReport();
    QCOMPARE(failedLines(backReport), QStringList());
    QCOMPARE(sortedColumn(tableOf(window, LOCAL)), all);
    QStringList deviceSongs = songFiles(deviceFolder);
    deviceSongs.removeAll(longName);
    for (const QString &name : std::as_const(deviceSongs)) {
        QCOMPARE(contents(back.filePath(name)), contents(deviceFolder + QLatin1Char('/') + name));
        QCOMPARE(contents(back.filePath(lyricName(name))), contents(deviceFolder + QLatin1Char('/') + lyricName(name)));
    }
    if (!takesLongName)
        return;
    QString shortened;
    for (const QString &name : songFiles(back.path())) {
        if (contents(back.filePath(name)) == longBytes)
            shortened = name;
    }
    QVERIFY2(!shortened.isEmpty(), qPrintable(songFiles(back.path()).join(QLatin1Char('|'))));
    QVERIFY(QFile::encodeName(shortened).size() <= 255);
    QVERIFY(shortened.startsWith(QString(50, QChar(0x6B4C))));
    QCOMPARE(contents(back.filePath(lyricName(shortened))), QByteArray("[00:01]long"));
    QVERIFY2(backReport.contains(QStringLiteral("%1 → %2").arg(longName, shortened)), qPrintable(backReport));
}

// A copy killed at any moment, a refused name first, never leaves a song or
// lyric file shorter than its source under its own name; the next copy
// through the window brings every song whole.
void TestUiDevices::killedCopyLeavesNoShortSong()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    TestDir local;
    QStringList names{QStringLiteral("What?.mp3")};
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("song %1.mp3").arg(i);
    QHash<QString, QString> arrives; // source name -> device name
    QStringList titles;
    for (const QString &name : std::as_const(names)) {
        titles << QStringLiteral("Kill ") + name;
        const QString path = local.createMp3(name, roadSong.title(titles.last()));
        QVERIFY(pad(path, 512 * 1024 + int(titles.size())));
        local.createFile(lyricName(name), QByteArray(3000, 'l') + name.toUtf8());
        arrives.insert(name, name == QLatin1String("What?.mp3") ? QStringLiteral("What_.mp3") : name);
    }
    const QString key = QStringLiteral("ui-kill-%1").arg(int(fs));
    // The child learns the device's kind with a probe of its own, as the window does.
    const QStringList args =
        QStringList{QStringLiteral("--identity"), key, QStringLiteral("--pause-ms"), QStringLiteral("10"), local.path(),
                    deviceFolder}
        + names;

    auto noShortFile = [&](const QString &when) {
        for (const QString &name : std::as_const(names)) {
            for (const auto &[from, to] : {std::pair{name, arrives.value(name)},
                                           std::pair{lyricName(name), lyricName(arrives.value(name))}}) {
                const QString there = deviceFolder + QLatin1Char('/') + to;
                if (QFile::exists(there) && contents(there) != contents(local.filePath(from)))
                    return QStringLiteral("%1: %2 is %3 bytes of %4").arg(when, to).arg(QFileInfo(there).size())
                        .arg(QFileInfo(local.filePath(from)).size());
            }
        }
        return QString();
    };
    int killedMidway = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        startCopyOne(child, args);
        QVERIFY(child.waitForStarted());
        const int at = 1 + QRandomGenerator::global()->bounded(names.size() - 1);
        waitForSong(child, at);
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        if (child.state() == QProcess::Running) {
            ::kill(pid_t(child.processId()), SIGKILL);
            ++killedMidway;
        }
        child.waitForFinished();
        const QString problem = noShortFile(QStringLiteral("after kill %1").arg(run + 1));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QVERIFY2(killedMidway > 0, "every copy ended before its kill");

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    copyAll(window, LOCAL);
    const QString report = answers.lastReport();
    QCOMPARE(failedLines(report), QStringList());
    for (const QString &name : std::as_const(names)) {
        QCOMPARE(contents(deviceFolder + QLatin1Char('/') + arrives.value(name)), contents(local.filePath(name)));
        QCOMPARE(contents(deviceFolder + QLatin1Char('/') + lyricName(arrives.value(name))),
                 contents(local.filePath(lyricName(name))));
    }
    QVERIFY2(temporaries(deviceFolder).isEmpty(), qPrintable(temporaries(deviceFolder).join(QLatin1Char(' '))));
    titles.sort();
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
}

// `umount` (neither lazy nor forced) of the device succeeds with the window
// open and idle: after choosing (and so scanning) the folder, after a
// rescan and after a copy.
void TestUiDevices::ejectWorksWhileTheWindowIsOpen()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    TestDir local;
    local.createMp3(QStringLiteral("one.mp3"), roadSong.title("One"));
    local.createFile(QStringLiteral("one.lrc"), "[00:01]one");
    {
        QFile song(deviceFolder + QStringLiteral("/there.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(silentMp3Frames());
        song.close();
        QVERIFY(writeMp3Tags(song.fileName(), roadSong.title("There")));
    }

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"There"});
    QVERIFY2(device->eject(), qPrintable(QStringLiteral("after choosing: ") + device->error()));
    QVERIFY2(replugAsNew(device), qPrintable(device->error()));

    refresh(window, REMOTE);
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"There"});
    QVERIFY2(device->eject(), qPrintable(QStringLiteral("after a rescan: ") + device->error()));
    QVERIFY2(replugAsNew(device), qPrintable(device->error()));

    copyAll(window, LOCAL);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), (QStringList{"One", "There"}));
    QVERIFY2(device->eject(), qPrintable(QStringLiteral("after a copy: ") + device->error()));
    QVERIFY2(replugAsNew(device), qPrintable(device->error()));
    QCOMPARE(contents(deviceFolder + QStringLiteral("/one.mp3")), contents(local.filePath(QStringLiteral("one.mp3"))));
    QCOMPARE(answers.choosersAnswered(), 2);
}

// Unplugged: a refresh says disconnected (not a permission problem), the
// rows stay, no room is shown for the device and nothing is copied to the
// bare mount point. Plugged back in (a new loop device where one is used):
// a refresh and a copy work without choosing the folder again.
void TestUiDevices::unplugAndReplug()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    TestDir local;
    for (const char *title : {"Ash", "Birch", "Cedar"}) {
        const QString name = QString::fromLatin1(title).toLower() + QStringLiteral(".mp3");
        local.createMp3(name, roadSong.title(QString::fromLatin1(title)));
        local.createFile(lyricName(name), "[00:01]" + QByteArray(title));
    }
    {
        QFile song(deviceFolder + QStringLiteral("/oak.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(silentMp3Frames());
        song.close();
        QVERIFY(writeMp3Tags(song.fileName(), roadSong.title("Oak")));
    }

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Oak"});
    tableOf(window, LOCAL)->selectAll();
    QTRY_VERIFY2(selectionInfo(window).startsWith(QStringLiteral("已选 3 首，"))
                     && !selectionInfo(window).contains(QStringLiteral("正在计算")),
                 qPrintable(selectionInfo(window)));
    // fusefat answers no free space (0 blocks in all): there the room is not known.
    const bool roomKnown = selectionInfo(window).contains(QStringLiteral("设备剩余"));
    QVERIFY2(roomKnown || fs == KernelVfat || fs == Fusefat, qPrintable(selectionInfo(window)));

    QVERIFY2(device->eject(), qPrintable(device->error()));
    answers.clear();
    refresh(window, REMOTE);
    const QString status = window.statusBar()->currentMessage();
    QVERIFY2(status.contains(QStringLiteral("设备已断开连接")), qPrintable(status));
    for (const QString &said : answers.boxes() + QStringList{status})
        QVERIFY2(!said.contains(QStringLiteral("权限")) && !said.contains(QStringLiteral("只读")), qPrintable(said));
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Oak"});
    QCOMPARE(folderInfo(window, REMOTE), QStringLiteral("设备：未连接"));
    // The room on the computer's own disk is not the device's: the label
    // says so without the selection changing.
    QTRY_VERIFY2(selectionInfo(window).startsWith(QStringLiteral("已选 3 首，"))
                     && !selectionInfo(window).contains(QStringLiteral("正在计算"))
                     && !selectionInfo(window).contains(QStringLiteral("剩余")),
                 qPrintable(selectionInfo(window)));

    answers.clear();
    copyAll(window, LOCAL);
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().contains(QStringLiteral("设备已断开连接")), qPrintable(answers.boxes().constFirst()));
    QCOMPARE(entries(device->mountPoint()), QStringList());

    QVERIFY2(replugAsNew(device), qPrintable(device->error()));
    answers.clear();
    refresh(window, REMOTE);
    QCOMPARE(answers.boxes(), QStringList());
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"Oak"});
    QVERIFY2(folderInfo(window, REMOTE).startsWith(QStringLiteral("设备：1 首")), qPrintable(folderInfo(window, REMOTE)));
    copyAll(window, LOCAL);
    QCOMPARE(failedLines(answers.lastReport()), QStringList());
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), (QStringList{"Ash", "Birch", "Cedar", "Oak"}));
    QCOMPARE(contents(deviceFolder + QStringLiteral("/birch.lrc")), QByteArray("[00:01]Birch"));
    QCOMPARE(answers.choosersAnswered(), 2); // the folder was never chosen again
}

// Another card at the folder's path (the first one unplugged, another one
// mounted in its place) is neither scanned nor written without asking.
void TestUiDevices::anotherCardAtThePathIsNotWritten()
{
    QFETCH(Fs, fs);
    if (fs == Fusefat)
        QSKIP("fusefat names no device in the mount table: another image at the same place cannot be told apart");
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    TestDir local;
    local.createMp3(QStringLiteral("a.mp3"), roadSong.title("A"));
    local.createFile(QStringLiteral("a.lrc"), "[00:01]a");

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    QVERIFY2(device->eject(), qPrintable(device->error()));

    DeviceImage other(imageKind(fs), QStringLiteral("OTHER"), 64, device->mountPoint());
    if (fs == KernelVfat)
        other.nameImageAsSource();
    TB_MOUNT_OR_SKIP(other);
    QVERIFY(QDir().mkpath(deviceFolder)); // the same path inside it
    const QStringList before = entries(deviceFolder);

    answers.clear();
    answers.answerNextQuestion(QMessageBox::No);
    refresh(window, REMOTE);
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY2(answers.boxes().constFirst().startsWith(QStringLiteral("另一个设备|")), qPrintable(answers.boxes().constFirst()));
    answers.answerNextQuestion(QMessageBox::No);
    copyAll(window, LOCAL);
    QCOMPARE(entries(deviceFolder), before);
    QCOMPARE(answers.reports(), QStringList());

    QVERIFY2(other.unmount(), qPrintable(other.error()));
    QVERIFY2(device->replug(), qPrintable(device->error()));
    answers.clear();
    copyAll(window, LOCAL);
    QCOMPARE(answers.boxes(), QStringList());
    QCOMPARE(contents(deviceFolder + QStringLiteral("/a.mp3")), contents(local.filePath(QStringLiteral("a.mp3"))));
    QCOMPARE(column(tableOf(window, REMOTE)), QStringList{"A"});
}

// A copy that fills the device, and songs that arrive on a full device: the
// table shows every song the device holds, never fewer, and the catalogue
// on the device catches up at the next scan that can write it.
void TestUiDevices::fullDeviceKeepsItsTable()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    const QString filler = device->mountPoint() + QStringLiteral("/filler.bin");
    const auto roomAgain = qScopeGuard([&] { QFile::remove(filler); }); // for the tests after a failure
    TestDir local;
    QStringList titles;
    for (int i = 0; i < 10; ++i) {
        titles << QStringLiteral("Full %1").arg(i);
        const QString name = QStringLiteral("full%1.mp3").arg(i);
        QVERIFY(pad(local.createMp3(name, roadSong.title(titles.last())), 400 * 1024));
        local.createFile(lyricName(name), "[00:01]full");
    }

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    choose(window, answers, REMOTE, deviceFolder);
    // Room for about half of the songs.
    QVERIFY(fillUp(filler));
    {
        QFile file(filler);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 2 * 1024 * 1024));
    }
    answers.answerNextQuestion(QMessageBox::Yes); // copy despite the little room
    copyAll(window, LOCAL);
    QVERIFY2(answers.lastReport().contains(QStringLiteral("失败")), qPrintable(answers.lastReport()));
    const int held = songFiles(deviceFolder).size();
    QVERIFY2(held > 0 && held < titles.size(), qPrintable(QString::number(held)));
    QCOMPARE(tableOf(window, REMOTE)->rowCount(), held);
    for (const QString &name : songFiles(deviceFolder))
        QCOMPARE(contents(deviceFolder + QLatin1Char('/') + name), contents(local.filePath(name)));

    // Songs put there by another program until not a byte is left: the scan
    // reads them but cannot write the catalogue; it says so, shows them all.
    QVERIFY(QFile::remove(filler));
    const QStringList onDevice = songFiles(deviceFolder);
    for (int i = 0; i < titles.size(); ++i) {
        const QString name = QStringLiteral("full%1.mp3").arg(i);
        if (!onDevice.contains(name))
            QVERIFY(QFile::copy(local.filePath(name), deviceFolder + QLatin1Char('/') + name));
    }
    QVERIFY(fillUp(filler));
    answers.clear();
    refresh(window, REMOTE);
    QCOMPARE(songFiles(deviceFolder).size(), titles.size());
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    // fusefat answers a write to a full volume with EPERM, which is all the
    // window can go by on that row; the others say the device is full.
    const bool saidNotUpdated = !answers.boxes().isEmpty()
        && answers.boxes().constLast().startsWith(QStringLiteral("无法更新音乐目录|"))
        && (fs == Fusefat || answers.boxes().constLast().contains(QStringLiteral("设备已满")));
    QVERIFY2(saidNotUpdated || answers.boxes().isEmpty(), qPrintable(answers.boxes().join(QLatin1Char('\n'))));
    if (answers.boxes().isEmpty())
        qInfo("the catalogue still fitted on the full device");

    // Room again: the next scan writes what it could not.
    QVERIFY(QFile::remove(filler));
    answers.clear();
    refresh(window, REMOTE);
    QCOMPARE(answers.boxes(), QStringList());
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    QCOMPARE(catalogueColumn(deviceFolder + QStringLiteral("/musicInfo.db")), titles);
}

// Edits are noticed by each file's size and time as recorded when it was
// read: one stamped five hours in the past (a player writing local time) is
// read again, and a rescan of an unchanged folder opens no song.
void TestUiDevices::editsAreNoticedWhateverTheClock()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    for (int i = 0; i < 4; ++i) {
        QFile song(deviceFolder + QStringLiteral("/s%1.mp3").arg(i));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(silentMp3Frames());
        song.close();
        QVERIFY(writeMp3Tags(song.fileName(), roadSong.title(QStringLiteral("Title %1").arg(i))));
    }
    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, REMOTE, deviceFolder);
    QCOMPARE(column(tableOf(window, REMOTE)), (QStringList{"Title 0", "Title 1", "Title 2", "Title 3"}));
    answers.clear(); // where the catalogue is kept, said once on FAT

    quint64 opened = tagFilesOpened();
    refresh(window, REMOTE);
    QCOMPARE(tagFilesOpened() - opened, quint64(0));

    // The same size, a time five hours before the scan.
    const QString edited = deviceFolder + QStringLiteral("/s2.mp3");
    const qint64 size = QFileInfo(edited).size();
    QVERIFY(writeMp3Tags(edited, roadSong.title("Title X")));
    QCOMPARE(QFileInfo(edited).size(), size);
    const time_t past = time(nullptr) - 5 * 3600;
    struct utimbuf stamp {past, past};
    QCOMPARE(::utime(QFile::encodeName(edited).constData(), &stamp), 0);
    opened = tagFilesOpened();
    refresh(window, REMOTE);
    QCOMPARE(column(tableOf(window, REMOTE)), (QStringList{"Title 0", "Title 1", "Title 3", "Title X"}));
    QCOMPARE(tagFilesOpened() - opened, quint64(1));

    opened = tagFilesOpened();
    refresh(window, REMOTE);
    QCOMPARE(tagFilesOpened() - opened, quint64(0));
    QCOMPARE(answers.boxes(), QStringList());
}

// A window killed during a rescan of edited songs: the next scan re-reads
// exactly the songs whose rows were not yet updated, and no stale title stays.
void TestUiDevices::killedRescanLeavesNoStaleTitle()
{
    QFETCH(Fs, fs);
    DEVICE_OR_SKIP(device, fs);
    const QString deviceFolder = freshFolder(device);
    const int count = 120;
    QStringList newTitles;
    for (int i = 0; i < count; ++i) {
        QFile song(deviceFolder + QStringLiteral("/k%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(silentMp3Frames());
        song.close();
        QVERIFY(
            writeMp3Tags(song.fileName(), roadSong.title(QStringLiteral("Old %1").arg(i, 3, 10, QLatin1Char('0')))));
        newTitles << QStringLiteral("New %1").arg(i, 3, 10, QLatin1Char('0'));
    }
    {
        ModalAnswers answers;
        Tunebridge window;
        choose(window, answers, REMOTE, deviceFolder);
        QCOMPARE(tableOf(window, REMOTE)->rowCount(), count);
    }
    // The same size; a time an hour back, so that no edit shares its time
    // with the one recorded (FAT keeps times in 2 s steps).
    const time_t hourBack = time(nullptr) - 3600;
    for (int i = 0; i < count; ++i) {
        const QString path = deviceFolder + QStringLiteral("/k%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(writeMp3Tags(path, roadSong.title(newTitles.at(i))));
        struct utimbuf stamp {hourBack, hourBack};
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &stamp), 0);
    }

    // A window of its own, killed once 80% of the edited songs are read (each
    // read slowed, so that some batches are written before).
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(helperDir() + QStringLiteral("/ui_scan_child"), {deviceFolder, QStringLiteral("80"), QStringLiteral("100")});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit,
             qPrintable(QStringLiteral("the scan was not killed: ") + QString::fromLocal8Bit(child.readAllStandardOutput())));

    // What the killed scan left: rows still holding an old title.
    const SideFolder place = SideFolder::learn(deviceFolder);
    const QStringList left = catalogueColumn(place.home.databaseFile());
    QCOMPARE(left.size(), count);
    const int stale = int(std::count_if(left.begin(), left.end(),
                                        [](const QString &t) { return t.startsWith(QLatin1String("Old")); }));
    qInfo("the killed scan left %d of %d rows to read again", stale, count);

    ModalAnswers answers;
    Tunebridge window;
    const quint64 opened = tagFilesOpened();
    choose(window, answers, REMOTE, deviceFolder);
    QCOMPARE(column(tableOf(window, REMOTE)), newTitles);
    QCOMPARE(tagFilesOpened() - opened, quint64(stale));
}

int main(int argc, char **argv)
{
    // The kernel's vfat is stood for by a shim that must be in the process
    // from its start: start again under it.
    if (!shimLoaded()) {
        const QByteArray dir = qgetenv("TB_TEST_BINARY_DIR");
        const QByteArray shim = (dir.isEmpty() ? QByteArray(".") : dir) + "/vfat_kernel_shim.so";
        if (::access(shim.constData(), R_OK) == 0) {
            const QByteArray preload = qgetenv("LD_PRELOAD");
            qputenv("LD_PRELOAD", preload.isEmpty() ? shim : shim + ':' + preload);
            const QByteArray asan = qgetenv("ASAN_OPTIONS");
            qputenv("ASAN_OPTIONS", (asan.isEmpty() ? QByteArray() : asan + ':') + "verify_asan_link_order=0");
            ::execv("/proc/self/exe", argv);
        }
    }
    QApplication app(argc, argv);
    TestUiDevices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_devices.moc"
