// Copies onto targets mounted for the test (tmpfs): read-only, full, and
// unmounted or mounted over between the plan and the copy, or during it.

#include "copytesting.h"
#include "copy/copyengine.h"
#include "devices/folderid.h"
#include "logcapture.h"
#include "testdir.h"
#include "tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <sys/mount.h>

using namespace copytesting;

// Lets folderGoneBeforeCopy_data() store a CopyPlan::Side in a test column and QFETCH read it
// back. It has to stand at namespace scope, ahead of the first use.
Q_DECLARE_METATYPE(CopyPlan::Side)

class TestCopyMounts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before every test and runs none of them if it fails. A slot ending
    // in _data supplies the rows for the slot of the same name without that ending.
    void initTestCase();

    void readOnlyTarget();
    void fullTarget();
    void failedDirectWriteLeavesNothing();
    void folderGoneBeforeCopy_data();
    void folderGoneBeforeCopy();
    void folderGoneDuringCopy_data();
    void folderGoneDuringCopy();

private:
    QTemporaryDir m_home; // the user's data folder (journals) for this run
};

void TestCopyMounts::initTestCase()
{
    // Has to come before the first copy, because failedDirectWriteLeavesNothing() looks for
    // leftover journals below m_home.
    QVERIFY(useDataHome(m_home));
}

void TestCopyMounts::readOnlyTarget()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    const QString out = target.createDir(QStringLiteral("ro"));
    // The folder must exist before something can be mounted on it. The mount is declared after the
    // TestDir, so it is destroyed first, before the folder that holds it.
    TmpfsMount mount(out, MS_RDONLY, "size=1m");
    if (!mount.mounted())
        QSKIP(mount.skipMessage().constData());

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("a.mp3")}, out, true);

    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.songs.first().result, SongResult::Failed);
    QCOMPARE(outcome.songs.first().error, EROFS);
    // The whole list is compared, so a second warning for the same song would fail the test as
    // surely as a missing one. The errno stored in the outcome and the text in the log both come
    // from EROFS.
    QCOMPARE(log.appLines(), QStringList{QStringLiteral("[WARN] Copy failed \"%1/a.mp3\" \"%2\"")
                                             .arg(out, QString::fromUtf8(copyErrorName(EROFS)))});
    QVERIFY(entries(out).isEmpty());
}

void TestCopyMounts::fullTarget()
{
    TestDir source, target;
    source.createFile(QStringLiteral("small.mp3"), randomBytes(4096));
    source.createFile(QStringLiteral("big.mp3"), randomBytes(256 * 1024));
    // Side-car files: the one of the song that does not fit must not stay behind.
    source.createFile(QStringLiteral("small.lrc"), "small");
    source.createFile(QStringLiteral("big.lrc"), "big");
    const QString out = target.createDir(QStringLiteral("tiny"));
    TmpfsMount mount(out, 0, "size=64k");
    if (!mount.mounted())
        QSKIP(mount.skipMessage().constData());

    const CopyPlan plan =
        planCopy(request(source.path(), {QStringLiteral("small.mp3"), QStringLiteral("big.mp3")}, out, false));
    // Lyric files count too, as the request does not ignore them: 4096 + 5 ("small") + 262144 + 3
    // ("big") = 266248 bytes, against a mount of 65536.
    QCOMPARE(plan.bytesNeeded, 4096 + 5 + 256 * 1024 + 3);
    const qint64 free = freeSpaceFor(out);
    // A negative answer is rejected here, so the comparison with the bytes needed rests on a real
    // figure.
    QVERIFY2(free >= 0 && free < plan.bytesNeeded, qPrintable(QString::number(free)));
    // A folder still to be created must report the space of the file system it would be created
    // on.
    QCOMPARE(freeSpaceFor(out + QStringLiteral("/not/yet/there")), free);

    // The plan is run although it cannot fit as a whole: the small pair is copied, and only the
    // song that runs out of space fails.
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.songs.at(1).result, SongResult::Failed);
    QCOMPARE(outcome.songs.at(1).error, ENOSPC);
    // Neither a partial big.mp3 nor its big.lrc may remain, although those 3 bytes of lyrics might
    // still have fitted.
    QCOMPARE(entries(out), (QStringList{QStringLiteral("small.lrc"), QStringLiteral("small.mp3")}));
    QCOMPARE(contents(out + QStringLiteral("/small.mp3")), contents(source.filePath(QStringLiteral("small.mp3"))));
}

// Between the plan and the copy another program takes the name.
void TestCopyMounts::folderGoneBeforeCopy_data()
{
    // The text picks the branch in folderGoneBeforeCopy(), which also tests for the start
    // "replace" and the end "source". Text that matches no branch ends up mounting over the
    // target, so reword rows and branches together.
    QTest::addColumn<QString>("change");
    QTest::addColumn<CopyPlan::Side>("side");
    QTest::newRow("target removed") << "remove target" << CopyPlan::Target;
    QTest::newRow("target replaced by a new folder") << "replace target" << CopyPlan::Target;
    QTest::newRow("source replaced by a new folder") << "replace source" << CopyPlan::Source;
    QTest::newRow("target unmounted lazily") << "unmount target" << CopyPlan::Target;
    QTest::newRow("something mounted over the target") << "mount over target" << CopyPlan::Target;
}

void TestCopyMounts::folderGoneBeforeCopy()
{
    QFETCH(QString, change);
    QFETCH(CopyPlan::Side, side);

    // Source and target share one root, so a single listing of it shows both folders and any
    // ".old" beside them.
    TestDir root;
    const QString source = root.createDir(QStringLiteral("src"));
    root.createFile(QStringLiteral("src/a.mp3"), "a");
    root.createFile(QStringLiteral("src/b.mp3"), "b");
    const QString target = root.createDir(QStringLiteral("tgt"));
    std::unique_ptr<TmpfsMount> mount;
    // This row needs its mount before the ids are taken, so that the recorded id belongs to the
    // mounted tmpfs and not to the folder underneath.
    if (change == QLatin1String("unmount target")) {
        mount = std::make_unique<TmpfsMount>(target, 0, "size=1m");
        if (!mount->mounted())
            QSKIP(mount->skipMessage().constData());
    }

    // As the window records them when the folders are chosen.
    CopyRequest r = request(source, {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}, target, true);
    r.sourceId = folderIdOf(source);
    r.targetId = folderIdOf(target);
    QVERIFY(r.sourceId.valid && r.targetId.valid);

    if (change == QLatin1String("remove target")) {
        QVERIFY(QDir(target).removeRecursively());
    } else if (change.startsWith(QLatin1String("replace"))) {
        const QString folder = change.endsWith(QLatin1String("source")) ? source : target;
        // Renaming keeps the old folder alive, so the new one cannot be given its inode number.
        // The path stays the same while the folder behind it is a different one.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
        QVERIFY(QDir().mkdir(folder));
        // The songs are put back so that the new source differs only in being another folder;
        // missing files cannot be what stops the copy.
        if (folder == source) {
            root.createFile(QStringLiteral("src/a.mp3"), "a");
            root.createFile(QStringLiteral("src/b.mp3"), "b");
        }
    } else if (change == QLatin1String("unmount target")) {
        // MNT_DETACH takes the mount out of the tree at once, even if it is busy. The path then
        // shows the plain, empty folder below, which still exists and could be written to.
        QCOMPARE(::umount2(QFile::encodeName(target).constData(), MNT_DETACH), 0);
    } else {
        mount = std::make_unique<TmpfsMount>(target, 0, "size=1m");
        if (!mount->mounted())
            QSKIP(mount->skipMessage().constData());
    }
    // Taken after the change, so that any later difference is the work of the plan or the copy.
    const QStringList before = entries(root.path());
    const QStringList inTarget = entries(target);

    const CopyPlan plan = planCopy(r);
    // The refusal already shows in the plan: no items, and the side that is gone. Running that
    // plan must still account for both requested songs as not reached.
    QVERIFY(plan.items.isEmpty());
    QCOMPARE(plan.unavailable, side);
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.stopped, side);
    QCOMPARE(outcome.notReached, 2);
    // Nothing written anywhere: not at the path, not in the folder it left.
    QCOMPARE(entries(root.path()), before);
    QCOMPARE(entries(target), inTarget);
    // Exists only where the target was replaced; in the other rows there is no such folder to look
    // into.
    if (QFileInfo::exists(target + QStringLiteral(".old")))
        QVERIFY(entries(target + QStringLiteral(".old")).isEmpty());
}

void TestCopyMounts::folderGoneDuringCopy_data()
{
    QTest::addColumn<bool>("unmount"); // else the folder is replaced
    QTest::newRow("target replaced after the first song") << false;
    QTest::newRow("target unmounted lazily after the first song") << true;
}

void TestCopyMounts::folderGoneDuringCopy()
{
    QFETCH(bool, unmount);

    TestDir root;
    const QStringList names{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")};
    for (const QString &name : names)
        root.createFile(QStringLiteral("src/") + name, name.toUtf8());
    const QString target = root.createDir(QStringLiteral("tgt"));
    std::unique_ptr<TmpfsMount> mount;
    if (unmount) {
        mount = std::make_unique<TmpfsMount>(target, 0, "size=1m");
        if (!mount->mounted())
            QSKIP(mount->skipMessage().constData());
    }

    CopyRequest r = request(root.filePath(QStringLiteral("src")), names, target, true);
    // The id is taken after the optional mount and before the plan, so it names the folder that
    // the callback later takes away.
    r.targetId = folderIdOf(target);
    const CopyPlan plan = planCopy(r);
    QCOMPARE(plan.filesToCopy, 3);

    LogCapture log;
    bool changed = false;
    // The folder is changed from inside the copy, once one song is done. The callback returns true
    // every time, so the stop has to come from the missing target.
    const CopyOutcome outcome = executeCopy(plan, [&](int done, int, const QString &) {
        if (done == 1) {
            // && binds tighter than ?:, so the replacing branch counts as changed only if both the
            // rename and the mkdir succeed.
            changed = unmount ? ::umount2(QFile::encodeName(target).constData(), MNT_DETACH) == 0
                              : QDir().rename(target, target + QStringLiteral(".old")) && QDir().mkdir(target);
        }
        return true;
    });
    // Fails the test if the callback never saw one finished song or the change itself failed; the
    // checks below would mean nothing then.
    QVERIFY(changed);

    // One song copied and two not reached make up the three planned; none is counted as failed.
    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.stopped, CopyPlan::Target);
    QCOMPARE(outcome.notReached, 2);
    QVERIFY(entries(target).isEmpty()); // nothing lands in the mount point or the new folder
    // The first song went into the folder before it was renamed and stays there whole.
    if (!unmount)
        QCOMPARE(entries(target + QStringLiteral(".old")), QStringList{QStringLiteral("a.mp3")});
    // One line for the whole stop, with no warning of its own for b.mp3 or c.mp3.
    QCOMPARE(log.appLines(), QStringList{QStringLiteral("[WARN] Folder no longer available, copy stopped \"%1\"").arg(target)});
}

// A direct write that fails (the device fills up) removes what it wrote and
// strikes its journal entry.
void TestCopyMounts::failedDirectWriteLeavesNothing()
{
    TestDir source, target;
    source.createFile(QStringLiteral("small.mp3"), randomBytes(4096));
    source.createFile(QStringLiteral("big.mp3"), randomBytes(256 * 1024));
    const QString out = target.createDir(QStringLiteral("tiny"));
    TmpfsMount mount(out, 0, "size=64k");
    if (!mount.mounted())
        QSKIP(mount.skipMessage().constData());

    // The hand-made kind forces direct writing, whatever the tmpfs itself could do.
    CopyRequest r = request(source.path(), {QStringLiteral("small.mp3"), QStringLiteral("big.mp3")}, out, true,
                            handMadeKind(WriteMethod::Direct));
    r.targetIdentity.volume = QStringLiteral("test:full");
    const CopyOutcome outcome = executeCopy(planCopy(r));

    QCOMPARE(outcome.method, WriteMethod::Direct);
    QCOMPARE(outcome.songs.at(0).result, SongResult::Copied);
    QCOMPARE(outcome.songs.at(1).result, SongResult::Failed);
    QCOMPARE(outcome.songs.at(1).error, ENOSPC);
    // A direct write uses the final name from the start, so a partial big.mp3 would look like a
    // real song if it stayed.
    QCOMPARE(entries(out), QStringList{QStringLiteral("small.mp3")});
    // QDir::isEmpty() is also true for a folder that does not exist, so this holds whether the
    // journal folder is left empty or is gone.
    QVERIFY(QDir(m_home.filePath(QStringLiteral("Tunebridge/journals"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestCopyMounts)
#include "tst_copymounts.moc"
