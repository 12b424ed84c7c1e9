// The copy on the file systems players and memory cards carry (FAT32,
// exFAT, NTFS through the FUSE implementations Debian ships), copies killed
// midway, and failures only a shim can cause at will.

#include "copytesting.h"
#include "base/filenames.h"
#include "copy/copyengine.h"
#include "devices/folderidentity.h"
#include "copy/targetnames.h"
#include "deviceimage.h"
#include "logcapture.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace copytesting;

namespace {

FolderIdentity testIdentity(const QString &key)
{
    FolderIdentity identity;
    identity.volume = QStringLiteral("test:") + key;
    return identity;
}

// A process id that is free now: that of a process that has ended.
qint64 deadPid()
{
    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    finished.waitForFinished();
    return finished.processId();
}

QStringList temporariesIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : entries(folder)) {
        if (name.startsWith(QLatin1String(".tunebridge-")))
            found << name;
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(DeviceImage::Kind)
Q_DECLARE_METATYPE(WriteMethod)

class TestCopyDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void journalFinishesInterruptedWrites();
    void journalNamesStayInsideTheFolder_data();
    void journalNamesStayInsideTheFolder();
    void killDuringCopy_data();
    void killDuringCopy();

    void caseVariantsBothArrive_data();
    void caseVariantsBothArrive();
    void forbiddenNamesArriveRenamed_data();
    void forbiddenNamesArriveRenamed();
    void refusedNameKeepsTheWayOfWriting();
    void tooBigForFatIsRefusedBeforeWriting();
    void subFoldersOnFat();
    void longNameComesBackShortened();

    void failedFinalFlushIsNotCopied();
    void renameErrorAfterTheData_data();
    void renameErrorAfterTheData();
    void folderThatCannotRename();

private:
    QString journalDir() const { return m_home.filePath(QStringLiteral("Tunebridge/journals")); }
    QTemporaryDir m_home;
};

void TestCopyDevices::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path())); // children inherit it
    const QString child = helperDir() + QStringLiteral("/copy_one");
    QVERIFY2(QFile::exists(child), qPrintable(QStringLiteral("build the target copy_one into %1").arg(helperDir())));
}

void TestCopyDevices::journalFinishesInterruptedWrites()
{
    TestDir target;
    target.createFile(QStringLiteral("whole.mp3"), QByteArray(100, 'w'));
    target.createFile(QStringLiteral("short.mp3"), QByteArray(40, 's'));
    target.createFile(QStringLiteral("Artist/short.mp3"), QByteArray(10, 's'));
    target.createFile(QStringLiteral("writing.mp3"), QByteArray(10, 'b')); // a copy still running
    target.createFile(QStringLiteral("grown.mp3"), QByteArray(500, 'g'));  // not ours any more
    const FolderIdentity identity = testIdentity(QStringLiteral("journal"));
    const QString dead = QString::number(deadPid());

    // What killed copies leave: entries added and never struck, one struck,
    // one line cut short by the kill.
    QDir().mkpath(journalDir());
    const QString journal = journalDir() + QLatin1Char('/') + identity.key() + QStringLiteral(".journal");
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("+ %1 100 whole.mp3\n+ %1 100 short.mp3\n+ %1 50 Artist%2short.mp3\n"
                                  "+ 1 100 writing.mp3\n+ %1 100 gone.mp3\n+ %1 100 grown.mp3\n"
                                  "+ %1 100 done.mp3\n- %1 done.mp3\n+ %1 100 cut")
                       .arg(dead, QStringLiteral("%2F"))
                       .toUtf8());
    }
    target.createFile(QStringLiteral("done.mp3"), QByteArray(60, 'd'));
    target.createFile(QStringLiteral("cut"), QByteArray(1, 'c'));

    const QList<InterruptedWrite> finished = finishInterruptedWrites(target.path(), identity);

    QStringList said;
    for (const InterruptedWrite &write : finished)
        said << QStringLiteral("%1 %2 %3/%4").arg(write.name).arg(int(write.fate)).arg(write.found).arg(write.expected);
    QCOMPARE(said, (QStringList{QStringLiteral("whole.mp3 %1 100/100").arg(int(InterruptedWrite::Kept)),
                                QStringLiteral("short.mp3 %1 40/100").arg(int(InterruptedWrite::Removed)),
                                QStringLiteral("Artist/short.mp3 %1 10/50").arg(int(InterruptedWrite::Removed))}));
    QCOMPARE(entries(target.path()),
             (QStringList{"Artist", "cut", "done.mp3", "grown.mp3", "whole.mp3", "writing.mp3"}));
    QVERIFY(entries(target.filePath(QStringLiteral("Artist"))).isEmpty());
    // Only the running copy's entry stays for later.
    QCOMPARE(contents(journal), QByteArray("+ 1 100 writing.mp3\n"));
    QVERIFY(finishInterruptedWrites(target.path(), identity).isEmpty());
    QVERIFY(QFile::remove(journal));
}

// A journal is a file in the user's data folder: whatever it names is
// checked before anything in the target is looked at, and a name that leads
// out of the target, or is not one of ours, is refused in the log and
// dropped, never removed or kept.
void TestCopyDevices::journalNamesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("entry"); // the name as the journal holds it (percent-encoded)

    QTest::newRow("parent") << "..%2Fvictim.mp3";
    QTest::newRow("parent through a sub-folder") << "Artist%2F..%2F..%2Fnotes.txt";
    QTest::newRow("parent, back into the folder") << "..%2Fmusic%2FArtist%2Fshort.mp3";
    QTest::newRow("dot-dot that stays inside") << "Artist%2F..%2Fshort.mp3";
    QTest::newRow("absolute") << "%ROOT%%2Fvictim.mp3";
    QTest::newRow("empty part") << "Artist%2F%2Fshort.mp3";
    QTest::newRow("dot part") << ".%2Fshort.mp3";
    QTest::newRow("sub-folder linked out") << "out%2Fvictim.mp3";
}

void TestCopyDevices::journalNamesStayInsideTheFolder()
{
    QFETCH(QString, entry);

    // Every file is shorter than the journal says: an entry taken for ours
    // would remove it.
    TestDir top;
    const QString target = top.createDir(QStringLiteral("music"));
    top.createFile(QStringLiteral("victim.mp3"), QByteArray(10, 'v'));
    top.createFile(QStringLiteral("notes.txt"), QByteArray(10, 'n'));
    top.createFile(QStringLiteral("music/short.mp3"), QByteArray(10, 's'));
    top.createFile(QStringLiteral("music/Artist/short.mp3"), QByteArray(10, 'a'));
    top.createFile(QStringLiteral("music/sound.mp3"), QByteArray(10, 'x'));
    QVERIFY(QFile::link(top.path(), top.filePath(QStringLiteral("music/out"))));
    const FolderIdentity identity = testIdentity(QStringLiteral("hostile journal"));
    const QString dead = QString::number(deadPid());
    entry.replace(QLatin1String("%ROOT%"), QString::fromLatin1(QFile::encodeName(top.path()).toPercentEncoding()));

    QDir().mkpath(journalDir());
    const QString journal = journalDir() + QLatin1Char('/') + identity.key() + QStringLiteral(".journal");
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("+ %1 100 %2\n+ %1 100 sound.mp3\n").arg(dead, entry).toUtf8());
    }

    LogCapture log;
    const QList<InterruptedWrite> finished = finishInterruptedWrites(target, identity);

    // Only the sound entry was acted on.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).name, QStringLiteral("sound.mp3"));
    QCOMPARE(finished.at(0).fate, InterruptedWrite::Removed);
    QCOMPARE(entries(top.path()), (QStringList{"music", "notes.txt", "victim.mp3"}));
    QCOMPARE(entries(target), (QStringList{"Artist", "out", "short.mp3"}));
    QCOMPARE(contents(top.filePath(QStringLiteral("victim.mp3"))), QByteArray(10, 'v'));
    QCOMPARE(contents(top.filePath(QStringLiteral("notes.txt"))), QByteArray(10, 'n'));
    QCOMPARE(contents(top.filePath(QStringLiteral("music/short.mp3"))), QByteArray(10, 's'));
    QCOMPARE(contents(top.filePath(QStringLiteral("music/Artist/short.mp3"))), QByteArray(10, 'a'));
    // Refused in the log, naming the journal, and not kept for next time.
    QStringList warnings;
    for (const QString &line : log.appLines()) {
        if (line.startsWith(QLatin1String("[WARN]")) && line.contains(journal))
            warnings << line;
    }
    QVERIFY2(warnings.size() == 1, qPrintable(log.appLines().join(QLatin1Char('\n'))));
    QVERIFY(!QFile::exists(journal));
}

void TestCopyDevices::killDuringCopy_data()
{
    QTest::addColumn<int>("fs"); // -1: the test's own folder (ext4 or tmpfs), else a DeviceImage::Kind
    QTest::addColumn<WriteMethod>("method");
    QTest::addColumn<bool>("refusedFirst"); // a name the target refuses comes first
    QTest::addColumn<bool>("kernelVfat");   // fusefat answers as the kernel's vfat (a shim)
    QTest::newRow("local disk, link") << -1 << WriteMethod::Link << false << false;
    QTest::newRow("local disk, rename without replacing") << -1 << WriteMethod::RenameNoReplace << false << false;
    QTest::newRow("fusefat, rename") << int(DeviceImage::Fat32) << WriteMethod::Rename << false << false;
    QTest::newRow("fusefat, rename after a refused name") << int(DeviceImage::Fat32) << WriteMethod::Rename << true << false;
    QTest::newRow("kernel-like vfat, rename after a refused name")
        << int(DeviceImage::Fat32) << WriteMethod::Rename << true << true;
    QTest::newRow("fusefat, direct") << int(DeviceImage::Fat32) << WriteMethod::Direct << false << false;
    QTest::newRow("exfat-fuse, rename") << int(DeviceImage::ExFat) << WriteMethod::Rename << false << false;
    QTest::newRow("ntfs-3g, link") << int(DeviceImage::Ntfs) << WriteMethod::Link << false << false;
    QTest::newRow("ntfs-3g, direct") << int(DeviceImage::Ntfs) << WriteMethod::Direct << false << false;
}

// A copy killed at any moment never leaves a song or lyric file shorter than
// its source under its own name; a direct write's short file is in the
// journal, and the next copy removes it and copies the song again.
void TestCopyDevices::killDuringCopy()
{
    QFETCH(int, fs);
    QFETCH(WriteMethod, method);
    QFETCH(bool, refusedFirst);
    QFETCH(bool, kernelVfat);

    TestDir source, local;
    std::unique_ptr<DeviceImage> image;
    if (fs >= 0) {
        image = std::make_unique<DeviceImage>(DeviceImage::Kind(fs), QStringLiteral("KILL"), 128);
        TB_MOUNT_OR_SKIP(*image);
    }
    const QString target = image ? image->mountPoint() : local.path();
    QStringList names;
    if (refusedFirst) {
        names << QStringLiteral("What?.mp3");
        source.createFile(names.last(), randomBytes(1000));
        source.createFile(QStringLiteral("What?.lrc"), "lyrics");
    }
    const int songs = 12;
    for (int i = 0; i < songs; ++i) {
        names << QStringLiteral("song %1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        source.createFile(names.last(), randomBytes(1024 * 1024 + i));
        source.createFile(QStringLiteral("song %1.lrc").arg(i, 2, 10, QLatin1Char('0')), randomBytes(3000 + i));
    }
    const QString key = QStringLiteral("kill-%1-%2").arg(fs).arg(methodOption(method));
    const FolderIdentity identity = testIdentity(key);
    const QString journal = journalDir() + QLatin1Char('/') + identity.key() + QStringLiteral(".journal");
    // Posix names: the refused name is tried as it is, as on a target whose
    // kind was not known.
    // A short pause before each song spreads even a fast copy over time, so
    // that each kill lands while it is at work.
    const QStringList args = QStringList{QStringLiteral("--method"), QString::fromLatin1(methodOption(method)),
                                         QStringLiteral("--identity"), key, QStringLiteral("--pause-ms"),
                                         QStringLiteral("5"), source.path(), target}
        + names;

    int killedMidway = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        startCopyOne(child, args,
                     kernelVfat ? QStringList{QStringLiteral("LD_PRELOAD=") + helperDir()
                                                  + QStringLiteral("/vfat_kernel_shim.so"),
                                              QStringLiteral("TB_VFAT_SHIM_ROOT=") + target}
                                : QStringList());
        QVERIFY(child.waitForStarted());
        // Killed while song `at` is on its way, at a random moment in it.
        const int at = 2 + run * 3;
        waitForSong(child, at + (refusedFirst ? 1 : 0));
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        if (child.exitStatus() == QProcess::CrashExit)
            ++killedMidway;

        // Whatever is there under a song's or lyric's own name is whole,
        // unless it was being written directly: then the next copy finds it
        // in the journal.
        QStringList shortOnes;
        for (const QString &name : entries(target)) {
            if (name.startsWith(QLatin1String(".tunebridge-")))
                continue; // a temporary: removed by the next copy
            const QByteArray there = contents(target + QLatin1Char('/') + name);
            const QByteArray original = contents(source.filePath(name));
            if (there == original)
                continue;
            QVERIFY2(method == WriteMethod::Direct && there.size() < original.size(),
                     qPrintable(QStringLiteral("run %1: %2 has %3 of %4 bytes")
                                    .arg(run).arg(name).arg(there.size()).arg(original.size())));
            shortOnes << name;
        }

        // The next copy finishes the job.
        CopyRequest next = request(source.path(), names, target, false, handMadeKind(method));
        next.targetIdentity = identity;
        const CopyOutcome outcome = executeCopy(planCopy(next));
        QStringList removed;
        for (const InterruptedWrite &write : outcome.repairs) {
            if (write.fate == InterruptedWrite::Removed)
                removed << write.name;
        }
        QCOMPARE(removed, shortOnes);
        for (int i = refusedFirst ? 1 : 0; i < names.size(); ++i) {
            const QString lyric = QString::fromUtf8(lyricNameFor(names.at(i).toUtf8()));
            QCOMPARE(contents(target + QLatin1Char('/') + names.at(i)), contents(source.filePath(names.at(i))));
            QCOMPARE(contents(target + QLatin1Char('/') + lyric), contents(source.filePath(lyric)));
        }
        if (refusedFirst)
            QCOMPARE(outcome.songs.first().result, SongResult::NameNotAllowed);
        QVERIFY(temporariesIn(target).isEmpty());
        QVERIFY(!QFile::exists(journal));
        // Take the songs off for the next run.
        for (const QString &name : entries(target)) {
            if (QFileInfo::exists(source.filePath(name)))
                QVERIFY(QFile::remove(target + QLatin1Char('/') + name));
        }
    }
    // Each kill landed while the copy was still at work.
    QCOMPARE(killedMidway, 3);
}

void TestCopyDevices::caseVariantsBothArrive_data()
{
    QTest::addColumn<DeviceImage::Kind>("type");
    QTest::newRow("fusefat") << DeviceImage::Fat32;
    QTest::newRow("exfat-fuse") << DeviceImage::ExFat;
    QTest::newRow("ntfs-3g") << DeviceImage::Ntfs;
}

// The copy learns the target's kind itself, as it does for the window.
void TestCopyDevices::caseVariantsBothArrive()
{
    QFETCH(DeviceImage::Kind, type);

    DeviceImage image(type);
    TB_MOUNT_OR_SKIP(image);
    TestDir source;
    const QStringList names{QStringLiteral("Case.mp3"), QStringLiteral("case.mp3")};
    source.createFile(names.at(0), "upper");
    source.createFile(QStringLiteral("Case.lrc"), "upper lyrics");
    source.createFile(names.at(1), "lower!");
    source.createFile(QStringLiteral("case.lrc"), "lower lyrics");

    const QStringList before = entries(image.mountPoint());
    CopyOutcome outcome;
    bool caseBlind = false;
    {
        const CopyPlan plan = planCopy(request(source.path(), names, image.mountPoint()));
        QVERIFY(plan.targetKind.probed);
        caseBlind = plan.targetKind.caseInsensitive;
        outcome = executeCopy(plan);
    } // the plan holds the folders open until it goes
    QCOMPARE(outcome.copied, 2);
    QVERIFY(image.replug()); // what is on the image, not in a cache

    const QString second = outcome.songs.at(1).targetName;
    QCOMPARE(second, caseBlind ? QStringLiteral("case (2).mp3") : QStringLiteral("case.mp3"));
    QCOMPARE(contents(image.mountPoint() + QStringLiteral("/Case.mp3")), QByteArray("upper"));
    QCOMPARE(contents(image.mountPoint() + QStringLiteral("/Case.lrc")), QByteArray("upper lyrics"));
    QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + second), QByteArray("lower!"));
    QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + QString::fromUtf8(lyricNameFor(second.toUtf8()))),
             QByteArray("lower lyrics"));
    const QStringList there = entries(image.mountPoint());
    QCOMPARE(there.size(), before.size() + 4);

    // Copied again: both are found, nothing is added.
    const CopyOutcome again = copy(source.path(), names, image.mountPoint());
    QCOMPARE(again.copied, 0);
    QCOMPARE(entries(image.mountPoint()), there);
}

void TestCopyDevices::forbiddenNamesArriveRenamed_data()
{
    QTest::addColumn<DeviceImage::Kind>("type");
    QTest::newRow("fusefat") << DeviceImage::Fat32;
    QTest::newRow("exfat-fuse") << DeviceImage::ExFat;
    QTest::newRow("ntfs-3g") << DeviceImage::Ntfs;
}

void TestCopyDevices::forbiddenNamesArriveRenamed()
{
    QFETCH(DeviceImage::Kind, type);
    const QStringList names{QStringLiteral("What?.mp3"), QStringLiteral("A: B.mp3"), QStringLiteral("Star*.mp3"),
                            QStringLiteral("Say \"Hi\".mp3"), QStringLiteral("Pipe|Line.mp3"),
                            QStringLiteral("<Tag>.mp3"), QStringLiteral("Back\\slash.mp3"), QStringLiteral("Dot."),
                            QStringLiteral("CON.mp3")};

    DeviceImage image(type);
    TB_MOUNT_OR_SKIP(image);
    TestDir source;
    for (const QString &name : names) {
        source.createFile(name, name.toUtf8());
        source.createFile(QString::fromUtf8(lyricNameFor(name.toUtf8())), "lyrics of " + name.toUtf8());
    }
    const int before = entries(image.mountPoint()).size(); // fusefat shows the volume label as a file
    const CopyOutcome outcome = copy(source.path(), names, image.mountPoint());
    QCOMPARE(outcome.copied, names.size());
    QVERIFY(image.replug());
    for (int i = 0; i < names.size(); ++i) {
        const QString landed = outcome.songs.at(i).targetName;
        QVERIFY(landed != names.at(i));
        QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + landed), names.at(i).toUtf8());
        QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + QString::fromUtf8(lyricNameFor(landed.toUtf8()))),
                 "lyrics of " + names.at(i).toUtf8());
    }
    QCOMPARE(outcome.renamedSongs().size(), names.size());
    QCOMPARE(entries(image.mountPoint()).size(), before + 2 * names.size());
}

// fusefat refuses "What?.mp3" (EPERM): that song fails with its reason, and
// the songs after it are still written under a temporary name first, never
// directly (a direct write would need the journal).
void TestCopyDevices::refusedNameKeepsTheWayOfWriting()
{
    DeviceImage image(DeviceImage::Fat32);
    TB_MOUNT_OR_SKIP(image);
    TestDir source;
    const QStringList names{QStringLiteral("What?.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")};
    for (const QString &name : names)
        source.createFile(name, randomBytes(50000));

    const QStringList before = entries(image.mountPoint());
    CopyRequest r = request(source.path(), names, image.mountPoint(), true, handMadeKind(WriteMethod::Rename));
    r.targetIdentity = testIdentity(QStringLiteral("refused"));
    const CopyOutcome outcome = executeCopy(planCopy(r));

    QCOMPARE(outcome.songs.at(0).result, SongResult::NameNotAllowed);
    QCOMPARE(outcome.songs.at(1).result, SongResult::Copied);
    QCOMPARE(outcome.songs.at(2).result, SongResult::Copied);
    QCOMPARE(outcome.method, WriteMethod::Rename);
    QVERIFY2(entries(journalDir()).isEmpty(), qPrintable(entries(journalDir()).join(' ')));
    QCOMPARE(entries(image.mountPoint()), sorted(before + QStringList{"a.mp3", "b.mp3"}));
}

void TestCopyDevices::tooBigForFatIsRefusedBeforeWriting()
{
    DeviceImage image(DeviceImage::Fat32);
    TB_MOUNT_OR_SKIP(image);
    TestDir source;
    {
        QFile sparse(source.filePath(QStringLiteral("film.mp3")));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize((4ll << 30) + 1)); // one byte over what FAT32 holds, and no disk used
    }
    source.createFile(QStringLiteral("film.lrc"), "lyrics");
    source.createFile(QStringLiteral("song.mp3"), "song");
    source.createFile(QStringLiteral("song.lrc"), "lyrics");
    const QStringList before = entries(image.mountPoint());

    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("film.mp3"), QStringLiteral("song.mp3")},
                                           image.mountPoint()));
    QCOMPARE(plan.targetKind.maxFileSize, (4ll << 30) - 1);
    QCOMPARE(plan.items.at(0).action, CopyPlan::Item::Refuse);
    QCOMPARE(plan.items.at(0).refusal, SongResult::TooBig);
    QCOMPARE(plan.bytesNeeded, 10);
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.songs.at(0).result, SongResult::TooBig);
    QCOMPARE(outcome.songs.at(1).result, SongResult::Copied);
    QCOMPARE(entries(image.mountPoint()), sorted(before + QStringList{"song.lrc", "song.mp3"}));
}

void TestCopyDevices::subFoldersOnFat()
{
    DeviceImage image(DeviceImage::Fat32);
    TB_MOUNT_OR_SKIP(image);
    TestDir source;
    const QStringList names{QStringLiteral("Artist/Album/one.mp3"), QStringLiteral("Artist/Album/two.mp3"),
                            QStringLiteral("Other/three.mp3")};
    for (const QString &name : names) {
        source.createFile(name, name.toUtf8());
        source.createFile(QString::fromUtf8(lyricNameFor(name.toUtf8())), "lyrics");
    }
    const QStringList before = entries(image.mountPoint());
    const CopyOutcome outcome = copy(source.path(), names, image.mountPoint());
    QCOMPARE(outcome.copied, 3);
    QVERIFY(image.replug());
    for (const QString &name : names) {
        QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + name), name.toUtf8());
        QCOMPARE(contents(image.mountPoint() + QLatin1Char('/') + QString::fromUtf8(lyricNameFor(name.toUtf8()))),
                 QByteArray("lyrics"));
    }
    QCOMPARE(entries(image.mountPoint()), sorted(before + QStringList{"Artist", "Other"}));
}

// 100 Chinese characters are 104 UTF-16 units with ".mp3", which exFAT
// holds, but 304 bytes, which ext4 does not: the copy back to the computer
// shortens the name, keeping its extension, and the lyric file follows.
void TestCopyDevices::longNameComesBackShortened()
{
    DeviceImage image(DeviceImage::ExFat);
    TB_MOUNT_OR_SKIP(image);
    const QString stem = QString(100, QChar(0x6674)); // 晴
    const QString name = stem + QStringLiteral(".mp3");
    {
        QFile song(image.mountPoint() + QLatin1Char('/') + name);
        QFile lyric(image.mountPoint() + QLatin1Char('/') + stem + QStringLiteral(".lrc"));
        QVERIFY(song.open(QIODevice::WriteOnly) && song.write("sunny") == 5);
        QVERIFY(lyric.open(QIODevice::WriteOnly) && lyric.write("lyrics") == 6);
    }
    TestDir local;

    const CopyOutcome outcome = copy(image.mountPoint(), {name}, local.path());

    QCOMPARE(outcome.copied, 1);
    const QString landed = outcome.songs.first().targetName;
    QVERIFY(landed.toUtf8().size() <= 255);
    QVERIFY(landed.endsWith(QLatin1String(".mp3")));
    QVERIFY(landed.startsWith(stem.left(50)));
    QCOMPARE(contents(local.filePath(landed)), QByteArray("sunny"));
    QCOMPARE(contents(local.filePath(QString::fromUtf8(lyricNameFor(landed.toUtf8())))), QByteArray("lyrics"));
    QCOMPARE(outcome.renamedSongs().size(), 1);
}

// The device turns read-only before its folder's entries are flushed: the
// songs are not reported as copied.
void TestCopyDevices::failedFinalFlushIsNotCopied()
{
    TestDir source, target;
    const QStringList names{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("Sub/c.mp3")};
    for (const QString &name : names)
        source.createFile(name, randomBytes(10000));

    const ChildOutcome outcome =
        runCopyOne(QStringList{QStringLiteral("--method"), QStringLiteral("link"), QStringLiteral("--ignore-lyric"),
                               source.path(), target.path()}
                       + names,
                   {QStringLiteral("LD_PRELOAD=") + helperDir() + QStringLiteral("/fault_shim.so"),
                    QStringLiteral("TB_FAULT=dirfsync-erofs")});
    QVERIFY2(outcome.ran, qPrintable(outcome.output));
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.flushError, EROFS);
    QCOMPARE(outcome.results, QList<SongResult>(3, SongResult::NotConfirmed));
    QCOMPARE(outcome.errors, QList<int>(3, EROFS));
}

void TestCopyDevices::renameErrorAfterTheData_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<SongResult>("result");
    QTest::newRow("renamed, then an I/O error (gvfs before 1.58)")
        << QStringList{QStringLiteral("LD_PRELOAD=") + helperDir() + QStringLiteral("/renameeio_shim.so")}
        << SongResult::Copied;
    QTest::newRow("an I/O error, nothing renamed")
        << QStringList{QStringLiteral("LD_PRELOAD=") + helperDir() + QStringLiteral("/fault_shim.so"),
                       QStringLiteral("TB_FAULT=rename-eio")}
        << SongResult::Failed;
}

void TestCopyDevices::renameErrorAfterTheData()
{
    QFETCH(QStringList, environment);
    QFETCH(SongResult, result);

    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), randomBytes(30000));
    const ChildOutcome outcome =
        runCopyOne({QStringLiteral("--method"), QStringLiteral("rename"), QStringLiteral("--ignore-lyric"),
                    source.path(), target.path(), QStringLiteral("a.mp3")},
                   environment);
    QVERIFY2(outcome.ran, qPrintable(outcome.output));
    QCOMPARE(outcome.results, QList<SongResult>{result});
    if (result == SongResult::Copied) {
        QCOMPARE(entries(target.path()), QStringList{QStringLiteral("a.mp3")});
        QCOMPARE(contents(target.filePath(QStringLiteral("a.mp3"))), contents(source.filePath(QStringLiteral("a.mp3"))));
    } else {
        QCOMPARE(outcome.errors, QList<int>{EIO});
        QVERIFY(entries(target.path()).isEmpty()); // the temporary went too
    }
}

// Nothing known of the folder, and it can neither link nor rename (an MTP
// mount, here a shim): the copy's own probe finds that out before the first
// song and writes every song directly, journalled.
void TestCopyDevices::folderThatCannotRename()
{
    const QString shim = helperDir() + QStringLiteral("/norename_shim.so");
    QVERIFY2(QFile::exists(shim), qPrintable(QStringLiteral("build the target norename_shim into %1").arg(helperDir())));
    TestDir source, target;
    const QByteArray bytes = randomBytes(300 * 1024 + 17);
    source.createFile(QStringLiteral("song.mp3"), bytes);
    source.createFile(QStringLiteral("song.lrc"), "lyrics");
    source.createFile(QStringLiteral("other.mp3"), "other");
    target.createFile(QStringLiteral("other.mp3"), "other");

    const ChildOutcome outcome =
        runCopyOne({QStringLiteral("--identity"), QStringLiteral("mtp"), source.path(), target.path(),
                    QStringLiteral("song.mp3"), QStringLiteral("other.mp3")},
                   {QStringLiteral("LD_PRELOAD=") + shim});
    QVERIFY2(outcome.ran, qPrintable(outcome.output));
    QCOMPARE(outcome.results, (QList<SongResult>{SongResult::Copied, SongResult::AlreadyThere}));
    QCOMPARE(outcome.method, int(WriteMethod::Direct));
    QCOMPARE(contents(target.filePath(QStringLiteral("song.mp3"))), bytes);
    QCOMPARE(contents(target.filePath(QStringLiteral("song.lrc"))), QByteArray("lyrics"));
    QCOMPARE(entries(target.path()), (QStringList{"other.mp3", "song.lrc", "song.mp3"}));
    // Written directly through the journal, which is gone now all are whole.
    QVERIFY(QDir(journalDir()).isEmpty());
}

QTEST_GUILESS_MAIN(TestCopyDevices)
#include "tst_copydevices.moc"
