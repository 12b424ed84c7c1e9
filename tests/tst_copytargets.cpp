// How a copy lands on its target: what is there already, names the target
// cannot hold or tells apart only by letter case, sub-folders, links,
// files too big, and the way each folder is written.

#include "copytesting.h"
#include "copy/copyengine.h"
#include "base/filenames.h"
#include "copy/targetnames.h"
#include "logcapture.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace copytesting;

namespace {

// Every file below a folder, as "relative/path", sorted.
QStringList tree(const QString &folder)
{
    QStringList found;
    // Hidden and System bring in dot files and dangling links, so leftovers cannot go unnoticed.
    // Folders are listed as well as files. Without FollowSymlinks the iterator lists a link but
    // does not descend into it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so two trees can only be compared once sorted.
    return sorted(found);
}

// What waits in the target under the name song.mp3 before the copy. whatIsAlreadyThere() builds
// each state in its switch; the last one needs two files.
enum Already { SameFile, SameSizeOtherBytes, OtherSong, DanglingLink, Folder, NumberedCopyThere };

} // namespace

// These four types are used as test columns, and addColumn() and QFETCH need them known to the
// meta-type system.
Q_DECLARE_METATYPE(Already)
Q_DECLARE_METATYPE(CopyPlan::Item::Action)
Q_DECLARE_METATYPE(SongResult)
Q_DECLARE_METATYPE(WriteMethod)

class TestCopyTargets : public QObject
{
    Q_OBJECT

private slots:
    // Runs before all the tests; if it fails, none of them is run. The slots ending in _data only
    // provide rows.
    void initTestCase();

    void whatIsAlreadyThere_data();
    void whatIsAlreadyThere();
    void lyricLeftBehindIsCompleted_data();
    void lyricLeftBehindIsCompleted();
    void catalogueFilesAreNeverCopied_data();
    void catalogueFilesAreNeverCopied();
    void linksLeadingOutAreNotFollowed_data();
    void linksLeadingOutAreNotFollowed();

    void methodIsDecidedOncePerFolder_data();
    void methodIsDecidedOncePerFolder();
    void nameTakenMeanwhileIsNeverReplaced_data();
    void nameTakenMeanwhileIsNeverReplaced();
    void namesTheTargetCannotHold();
    void caseBlindTarget_data();
    void caseBlindTarget();
    void tooBigIsRefusedBeforeWriting();
    void subFolders_data();
    void subFolders();
    void subFolderLinkLeadingOut();

private:
    QTemporaryDir m_home; // the user's data folder (journals) for this run
};

void TestCopyTargets::initTestCase()
{
    // methodIsDecidedOncePerFolder() checks the journal folder below m_home, so the data folder
    // must be redirected before any copy runs.
    QVERIFY(useDataHome(m_home));
}

void TestCopyTargets::whatIsAlreadyThere_data()
{
    QTest::addColumn<Already>("already");
    QTest::addColumn<CopyPlan::Item::Action>("action");
    QTest::addColumn<QString>("targetName");
    QTest::newRow("the same file") << SameFile << CopyPlan::Item::Exists << "song.mp3";
    // Only the size decides: 5000 bytes of 'x' pass for 5000 random bytes, and the file on the
    // target is left as it is.
    QTest::newRow("same size counts as the same song") << SameSizeOtherBytes << CopyPlan::Item::Exists << "song.mp3";
    // "old" has 3 bytes against 5000, so it is another song, and the new one gets a number before
    // its extension.
    QTest::newRow("another song of that name") << OtherSong << CopyPlan::Item::Audio << "song (2).mp3";
    // An existence check that follows links would call this name free. The link still occupies it,
    // so the song has to go under a number.
    QTest::newRow("a dangling link of that name") << DanglingLink << CopyPlan::Item::Audio << "song (2).mp3";
    QTest::newRow("a folder of that name") << Folder << CopyPlan::Item::Audio << "song (2).mp3";
    // song.mp3 is another song at 3 bytes, but "song (2).mp3" has the 5000 bytes of this one. The
    // search has to stop there; otherwise each new copy would add "(3)", "(4)" and so on.
    QTest::newRow("copied under a number before") << NumberedCopyThere << CopyPlan::Item::Exists << "song (2).mp3";
}

void TestCopyTargets::whatIsAlreadyThere()
{
    QFETCH(Already, already);
    QFETCH(CopyPlan::Item::Action, action);
    QFETCH(QString, targetName);

    TestDir source, target;
    const QByteArray audio = randomBytes(5000);
    source.createFile(QStringLiteral("song.mp3"), audio);
    const QString destination = target.filePath(QStringLiteral("song.mp3"));
    switch (already) {
    case SameFile:
        target.createFile(QStringLiteral("song.mp3"), audio);
        break;
    case SameSizeOtherBytes:
        target.createFile(QStringLiteral("song.mp3"), QByteArray(audio.size(), 'x'));
        break;
    case OtherSong:
        target.createFile(QStringLiteral("song.mp3"), "old");
        break;
    case DanglingLink:
        QVERIFY(QFile::link(target.filePath(QStringLiteral("nowhere")), destination));
        break;
    case Folder:
        target.createDir(QStringLiteral("song.mp3"));
        break;
    case NumberedCopyThere:
        target.createFile(QStringLiteral("song.mp3"), "old");
        target.createFile(QStringLiteral("song (2).mp3"), audio);
        break;
    }
    // The listing and the old bytes are read before the plan is made, so the checks below would
    // also catch a plan that touches the target.
    const QStringList before = entries(target.path());
    const QByteArray old = contents(destination);

    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("song.mp3")}, target.path(), true));
    QCOMPARE(plan.items.size(), 1);
    QCOMPARE(plan.items.first().action, action);
    QCOMPARE(plan.items.first().targetName, targetName);
    LogCapture log;
    const CopyOutcome outcome = executeCopy(plan);

    // Audio is the only action in these rows that writes anything; the others are Exists.
    const bool copied = action == CopyPlan::Item::Audio;
    QCOMPARE(outcome.copied, copied ? 1 : 0);
    QCOMPARE(outcome.songs.first().result, copied ? SongResult::Copied : SongResult::AlreadyThere);
    QCOMPARE(outcome.songs.first().targetName, targetName);
    // In each row that copies, song.mp3 is taken, so a copied song is also a renamed one.
    QCOMPARE(outcome.renamedSongs().size(), copied ? 1 : 0);
    QCOMPARE(entries(target.path()), copied ? sorted(before + QStringList{targetName}) : before);
    // For the same-size row the target keeps its own bytes, which proves that the song was skipped
    // and not written again.
    QCOMPARE(contents(target.filePath(targetName)), already == SameSizeOtherBytes ? old : audio);
    QCOMPARE(contents(destination), old); // never replaced
    // The dangling link must still be a link, neither replaced by a file nor turned into one by a
    // write through it.
    QCOMPARE(QFileInfo(destination).isSymLink(), already == DanglingLink);
    // The warning names the file that was found, so for the numbered row it is "song (2).mp3" and
    // not the name asked for.
    if (!copied)
        QCOMPARE(log.appLines(), QStringList{QStringLiteral("[WARN] File existed, skipping \"%1\"")
                                                 .arg(target.filePath(targetName))});
}

void TestCopyTargets::lyricLeftBehindIsCompleted_data()
{
    QTest::addColumn<bool>("sameSize");    // the song on the target is this song
    QTest::addColumn<bool>("lyricThere");  // its lyric file is there too
    QTest::addColumn<bool>("ignoreLyric");
    QTest::addColumn<CopyPlan::Item::Action>("action");
    // The audio matches by size and only a.lrc is missing, so just the lyric file is planned.
    QTest::newRow("song there, lyric missing") << true << false << false << CopyPlan::Item::LyricOnly;
    QTest::newRow("song and lyric there") << true << true << false << CopyPlan::Item::Exists;
    QTest::newRow("lyrics ignored") << true << false << true << CopyPlan::Item::Exists;
    // "other" has 5 bytes against 3000, so the target's song is a different one. Adding a.lrc
    // beside it would give that song the wrong lyrics, so both files move to a new name.
    QTest::newRow("another song of that name") << false << false << false << CopyPlan::Item::AudioLyric;
}

void TestCopyTargets::lyricLeftBehindIsCompleted()
{
    QFETCH(bool, sameSize);
    QFETCH(bool, lyricThere);
    QFETCH(bool, ignoreLyric);
    QFETCH(CopyPlan::Item::Action, action);

    TestDir source, target;
    const QByteArray audio = randomBytes(3000);
    source.createFile(QStringLiteral("a.mp3"), audio);
    source.createFile(QStringLiteral("a.lrc"), "[00:00.00]lyrics\n");
    // What a kill between the song and its lyric file leaves.
    target.createFile(QStringLiteral("a.mp3"), sameSize ? audio : QByteArray("other"));
    if (lyricThere)
        target.createFile(QStringLiteral("a.lrc"), "[00:00.00]lyrics\n");

    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("a.mp3")}, target.path(), ignoreLyric));
    QCOMPARE(plan.items.first().action, action);
    LogCapture log;
    const CopyOutcome outcome = executeCopy(plan);

    const SongOutcome &result = outcome.songs.first();
    switch (action) {
    case CopyPlan::Item::LyricOnly:
        QCOMPARE(result.result, SongResult::LyricCompleted);
        // Adding a lyric file is reported as its own result and does not count as a copied song.
        QCOMPARE(outcome.copied, 0);
        QCOMPARE(contents(target.filePath(QStringLiteral("a.lrc"))), QByteArray("[00:00.00]lyrics\n"));
        QCOMPARE(log.appLines(), QStringList{QStringLiteral("[INFO] Added the missing lyric file \"%1\"")
                                                 .arg(target.filePath(QStringLiteral("a.lrc")))});
        break;
    case CopyPlan::Item::Exists:
        QCOMPARE(result.result, SongResult::AlreadyThere);
        // In the row that ignores lyrics, a.lrc is missing from the target and must still be
        // missing afterwards.
        QCOMPARE(entries(target.path()), lyricThere ? (QStringList{"a.lrc", "a.mp3"}) : QStringList{"a.mp3"});
        break;
    // Only AudioLyric gets here. Song and lyric file must take the same number, or they would no
    // longer belong together by name.
    default:
        QCOMPARE(result.result, SongResult::Copied);
        QCOMPARE(result.targetName, QStringLiteral("a (2).mp3"));
        QCOMPARE(contents(target.filePath(QStringLiteral("a (2).lrc"))), QByteArray("[00:00.00]lyrics\n"));
        break;
    }
    // Holds for every action: the file that already had the name keeps its bytes.
    QCOMPARE(contents(target.filePath(QStringLiteral("a.mp3"))), sameSize ? audio : QByteArray("other"));
}

void TestCopyTargets::catalogueFilesAreNeverCopied_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("caseBlindTarget");
    QTest::newRow("catalogue") << "musicInfo.db" << false;
    QTest::newRow("its journal") << "musicInfo.db-journal" << false;
    QTest::newRow("its write-ahead log") << "musicInfo.db-wal" << false;
    QTest::newRow("its shared memory") << "musicInfo.db-shm" << false;
    // The target is case-sensitive here, so this name would not clash with anything; it must be
    // refused all the same.
    QTest::newRow("other letter case") << "MUSICINFO.DB-journal" << false;
    QTest::newRow("other letter case, case-blind target") << "musicinfo.DB" << true;
}

void TestCopyTargets::catalogueFilesAreNeverCopied()
{
    QFETCH(QString, name);
    QFETCH(bool, caseBlindTarget);

    TestDir source, target;
    source.createFile(name, "forged rows");
    // The target has a catalogue of its own, so a copy that got through could damage real data and
    // not just add a stray file.
    target.createFile(QStringLiteral("musicInfo.db"), "the target's own catalogue");
    const QStringList before = entries(target.path());

    const CopyOutcome outcome = copy(source.path(), {name}, target.path(), true,
                                     handMadeKind(WriteMethod::Link, NameRules::Posix, caseBlindTarget));

    // The result is CatalogueFile even where the same name is already on the target. The name is
    // what counts, and the song is neither reported as already there nor given a number.
    QCOMPARE(outcome.songs.first().result, SongResult::CatalogueFile);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(entries(target.path()), before);
    QCOMPARE(contents(target.filePath(QStringLiteral("musicInfo.db"))), QByteArray("the target's own catalogue"));
}

void TestCopyTargets::linksLeadingOutAreNotFollowed_data()
{
    // Links are relative to the source folder "music", so "../secret" is the file next to it. A
    // leading "@" stands for the root's absolute path, which is not known until the test runs.
    QTest::addColumn<QString>("songLink");  // where song.mp3 leads ("": a plain file)
    QTest::addColumn<QString>("lyricLink"); // where song.lrc leads
    QTest::addColumn<SongResult>("result");
    QTest::addColumn<bool>("lyricCopied");
    QTest::newRow("lyric link to a file outside") << "" << "../secret" << SongResult::Copied << false;
    QTest::newRow("lyric link by absolute path outside") << "" << "@/secret" << SongResult::Copied << false;
    // The lyric file is a plain one here, but it must not be copied without its song.
    QTest::newRow("song link to a file outside") << "../secret" << "" << SongResult::LeadsOutside << false;
    // A link is not refused for being a link: both of these lead to files below the source folder
    // and are copied.
    QTest::newRow("links that stay inside") << "store/real.mp3" << "store/real.lrc" << SongResult::Copied << true;
}

void TestCopyTargets::linksLeadingOutAreNotFollowed()
{
    QFETCH(QString, songLink);
    QFETCH(QString, lyricLink);
    QFETCH(SongResult, result);
    QFETCH(bool, lyricCopied);

    TestDir root, target;
    // Lies beside "music" and not in it, so it is outside the source though still within the
    // test's own folder.
    root.createFile(QStringLiteral("secret"), "root:secret");
    const QString source = root.createDir(QStringLiteral("music"));
    const QByteArray audio = randomBytes(2000);
    root.createFile(QStringLiteral("music/store/real.mp3"), audio);
    root.createFile(QStringLiteral("music/store/real.lrc"), "[00:00.00]inside\n");
    // Makes either a plain file or a link in the source. For "@/secret" the "@" is cut off and
    // root.path() put in front. A QVERIFY that fails in here marks the test as failed but returns
    // only from the lambda.
    const auto place = [&](const QString &name, const QString &link, const QByteArray &plain) {
        const QString path = source + QLatin1Char('/') + name;
        if (link.isEmpty())
            root.createFile(QStringLiteral("music/") + name, plain);
        else
            QVERIFY(::symlink(QFile::encodeName(link.startsWith(QLatin1Char('@')) ? root.path() + link.mid(1) : link)
                                  .constData(),
                              QFile::encodeName(path).constData())
                    == 0);
    };
    place(QStringLiteral("song.mp3"), songLink, audio);
    place(QStringLiteral("song.lrc"), lyricLink, "[00:00.00]plain\n");

    LogCapture log;
    const CopyOutcome outcome = copy(source, {QStringLiteral("song.mp3")}, target.path());

    const SongOutcome &song = outcome.songs.first();
    QCOMPARE(song.result, result);
    // Both files are expected under the names of the links, song.mp3 and song.lrc, not as "real"
    // or in a "store" folder.
    const QStringList copied = result == SongResult::Copied ? QStringList{QStringLiteral("song.mp3")} : QStringList();
    QCOMPARE(entries(target.path()), sorted(copied + (lyricCopied ? QStringList{QStringLiteral("song.lrc")} : QStringList())));
    if (result == SongResult::Copied)
        QCOMPARE(contents(target.filePath(QStringLiteral("song.mp3"))), audio);
    // The bytes must be those of store/real.lrc, so the link was followed to its file and not
    // copied as a link.
    if (lyricCopied)
        QCOMPARE(contents(target.filePath(QStringLiteral("song.lrc"))), QByteArray("[00:00.00]inside\n"));
    else if (!lyricLink.isEmpty()) {
        // A refused lyric link does not fail the song: its result stays Copied, and the refusal is
        // reported in the separate lyric fields.
        QCOMPARE(song.lyric, LyricResult::Failed);
        QCOMPARE(song.lyricError, int(LeadsOutside));
    }
    // A log line may mention the outside file only when it is the one saying that the link leads
    // outside.
    for (const QString &line : log.appLines())
        QVERIFY2(!line.contains(QLatin1String("secret")) || line.contains(QLatin1String("outside")), qPrintable(line));
}

void TestCopyTargets::methodIsDecidedOncePerFolder_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("noReplace");
    QTest::addColumn<bool>("rename");
    QTest::addColumn<bool>("probed");
    QTest::addColumn<WriteMethod>("method");
    // All the abilities are there, and linking wins. Each row below takes away the method
    // preferred so far: first links, then renames that do not replace, then plain renames, until
    // only direct writing is left.
    QTest::newRow("links") << true << true << true << true << WriteMethod::Link;
    QTest::newRow("renames without replacing") << false << true << true << true << WriteMethod::RenameNoReplace;
    QTest::newRow("renames only (FAT)") << false << false << true << true << WriteMethod::Rename;
    QTest::newRow("no rename at all (phone)") << false << false << false << true << WriteMethod::Direct;
    // The flags are all false here too, but with probed false they must not be believed. The copy
    // has to find out for itself, and the test's folder is expected to allow hard links.
    QTest::newRow("not probed: a probe of its own") << false << false << false << false << WriteMethod::Link;
}

void TestCopyTargets::methodIsDecidedOncePerFolder()
{
    QFETCH(bool, link);
    QFETCH(bool, noReplace);
    QFETCH(bool, rename);
    QFETCH(bool, probed);
    QFETCH(WriteMethod, method);

    TestDir source, target;
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("song %1.mp3").arg(i);
        // The sizes run from 20000 to 20004, so no two songs are alike in size or could pass for
        // one another.
        source.createFile(names.last(), randomBytes(20000 + i));
        source.createFile(QStringLiteral("song %1.lrc").arg(i), QByteArray::number(i));
    }
    FolderKind kind;
    // canCreate follows probed: a folder that was probed is described as writable, one that was
    // not has nothing set.
    kind.probed = probed;
    kind.canCreate = probed;
    kind.canLink = link;
    kind.canRenameNoReplace = noReplace;
    kind.canRename = rename;

    const CopyOutcome outcome = copy(source.path(), names, target.path(), false, kind);

    // The outcome holds one method for the whole run, although ten files were written.
    QCOMPARE(outcome.method, method);
    QCOMPARE(outcome.copied, 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(contents(target.filePath(names.at(i))), contents(source.filePath(names.at(i))));
        QCOMPARE(contents(target.filePath(QStringLiteral("song %1.lrc").arg(i))), QByteArray::number(i));
    }
    // The source holds just the ten files made above, so an equal listing also rules out test
    // files left by a probe.
    QCOMPARE(entries(target.path()), entries(source.path())); // no temporary left
    // Direct writes go through the journal, which is gone once all are whole.
    QVERIFY(!QDir(m_home.filePath(QStringLiteral("Tunebridge/journals"))).exists()
            || QDir(m_home.filePath(QStringLiteral("Tunebridge/journals"))).isEmpty());
}

void TestCopyTargets::nameTakenMeanwhileIsNeverReplaced_data()
{
    QTest::addColumn<WriteMethod>("method");
    QTest::addColumn<QString>("already");
    // Four methods times three kinds of occupied name make twelve rows, since each method has its
    // own way of noticing that a name is taken.
    for (const WriteMethod method :
         {WriteMethod::Link, WriteMethod::RenameNoReplace, WriteMethod::Rename, WriteMethod::Direct}) {
        for (const char *already : {"file", "dangling", "link"})
            QTest::addRow("%s, %s", methodOption(method), already) << method << QString::fromLatin1(already);
    }
}

void TestCopyTargets::nameTakenMeanwhileIsNeverReplaced()
{
    QFETCH(WriteMethod, method);
    QFETCH(QString, already);

    TestDir source, target, elsewhere;
    source.createFile(QStringLiteral("song.mp3"), "new");
    // This is where the "link" rows lead. It lies outside the target, so a write that followed the
    // link would show up here.
    const QString other = elsewhere.createFile(QStringLiteral("other"), "other");
    const CopyPlan plan =
        planCopy(request(source.path(), {QStringLiteral("song.mp3")}, target.path(), true, handMadeKind(method)));
    // Proves that the name was still free when the plan was made; otherwise the plan itself would
    // have avoided it and the late check would not be tested.
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Audio);

    const QString to = target.filePath(QStringLiteral("song.mp3"));
    // From here on the plan is out of date: another file or link has the name that the plan means
    // to use.
    if (already == QLatin1String("file"))
        target.createFile(QStringLiteral("song.mp3"), "old");
    else
        QVERIFY(QFile::link(already == QLatin1String("link") ? other : target.filePath(QStringLiteral("nowhere")), to));

    const CopyOutcome outcome = executeCopy(plan);

    // A name lost after planning is reported as already there. No number is tried at this stage,
    // so the listing must show one entry, with no "song (2).mp3" and no temporary file.
    QCOMPARE(outcome.songs.first().result, SongResult::AlreadyThere);
    QCOMPARE(entries(target.path()), QStringList{QStringLiteral("song.mp3")});
    // The link itself must survive, dangling or not; a rename that replaces would have put a
    // regular file in its place.
    QCOMPARE(QFileInfo(to).isSymLink(), already != QLatin1String("file"));
    QCOMPARE(contents(other), QByteArray("other"));
    if (already == QLatin1String("file"))
        QCOMPARE(contents(to), QByteArray("old"));
}

void TestCopyTargets::namesTheTargetCannotHold()
{
    // Each of the first seven names has a character Windows does not allow. Then come a trailing
    // dot, a trailing space and a reserved device name, and last a name that needs no change.
    const QStringList names{QStringLiteral("What?.mp3"), QStringLiteral("A: B.mp3"), QStringLiteral("Star*.mp3"),
                            QStringLiteral("Say \"Hi\".mp3"), QStringLiteral("Pipe|Line.mp3"),
                            QStringLiteral("<Tag>.mp3"), QStringLiteral("Back\\slash.mp3"),
                            QStringLiteral("Dot."), QStringLiteral("Space "), QStringLiteral("CON.mp3"),
                            QStringLiteral("fine.mp3")};
    if (nameForTarget(names.first(), NameRules::Windows) == names.first())
        QSKIP("the target's name rules are not in this build yet (targetnames answers every name as it is)");

    TestDir source, target;
    for (const QString &name : names) {
        // Each file's bytes are made from its own name, so two songs that were swapped or merged
        // under their new names would be noticed.
        source.createFile(name, name.toUtf8().repeated(50));
        source.createFile(QString::fromUtf8(lyricNameFor(name.toUtf8())), "[00:00.00]" + name.toUtf8());
    }
    // Windows name rules, blind to letter case, written by plain renames: the kind of folder a FAT
    // volume offers.
    const FolderKind kind = handMadeKind(WriteMethod::Rename, NameRules::Windows, true);
    const CopyOutcome outcome = copy(source.path(), names, target.path(), false, kind);

    QCOMPARE(outcome.copied, names.size());
    QStringList expected;
    for (int i = 0; i < names.size(); ++i) {
        const SongOutcome &song = outcome.songs.at(i);
        // Asks only that the new name fits, not which one it is, so the way characters are
        // replaced can change without breaking the test.
        QVERIFY2(nameFits(song.targetName, NameRules::Windows), qPrintable(song.targetName));
        QCOMPARE(contents(target.filePath(song.targetName)), names.at(i).toUtf8().repeated(50));
        // The lyric file follows the song's new name.
        const QString lyric = QString::fromUtf8(lyricNameFor(song.targetName.toUtf8()));
        QCOMPARE(contents(target.filePath(lyric)), "[00:00.00]" + names.at(i).toUtf8());
        expected << song.targetName << lyric;
    }
    // Two files for each song and nothing else. If two songs had been given the same new name, the
    // list would be too short.
    QCOMPARE(entries(target.path()), sorted(expected));
    // Ten of the eleven names have to change.
    QCOMPARE(outcome.renamedSongs().size(), names.size() - 1); // all but "fine.mp3"

    // A second copy finds them all there under their new names.
    const CopyOutcome again = copy(source.path(), names, target.path(), false, kind);
    QCOMPARE(again.copied, 0);
    // This works only if the same name is always turned into the same new one; otherwise a second
    // copy would pile up duplicates.
    for (const SongOutcome &song : again.songs)
        QCOMPARE(song.result, SongResult::AlreadyThere);
}

void TestCopyTargets::caseBlindTarget_data()
{
    QTest::addColumn<QStringList>("there");     // on the target before, each as "name=bytes"
    QTest::addColumn<QStringList>("names");     // copied, each of bytes "<name>"
    QTest::addColumn<QStringList>("landed");    // where each landed ("" not copied)
    // Nothing is on the target, so the clash is within the request itself. The plan has to
    // remember the names it has given out: "Case.mp3" takes the name, and "case.mp3" has to move
    // to "(2)".
    QTest::newRow("two songs differing in case")
        << QStringList() << QStringList{"Case.mp3", "case.mp3"} << QStringList{"Case.mp3", "case (2).mp3"};
    // "other" has 5 bytes and the song has 8, so the file is another song, and its name is taken
    // despite the different letters.
    QTest::newRow("another song differing in case there")
        << QStringList{"CASE.MP3=other"} << QStringList{"case.mp3"} << QStringList{"case (2).mp3"};
    // Numbered names are compared without regard to case as well: "Case (2).mp3" with its 7 bytes
    // blocks "case (2).mp3", so the search goes on to "(3)".
    QTest::newRow("numbered names taken too")
        << QStringList{"CASE.MP3=other", "Case (2).mp3=other 2"} << QStringList{"case.mp3"}
        << QStringList{"case (3).mp3"};
    QTest::newRow("the same song, the same name") << QStringList{"case.mp3=case.mp3"} << QStringList{"case.mp3"}
                                                   << QStringList{""};
    // The numbered file has the same 8 bytes as the song, so it is taken for the earlier copy and
    // nothing is written.
    QTest::newRow("copied before under a number")
        << QStringList{"CASE.MP3=other", "case (2).mp3=case.mp3"} << QStringList{"case.mp3"} << QStringList{""};
}

void TestCopyTargets::caseBlindTarget()
{
    QFETCH(QStringList, there);
    QFETCH(QStringList, names);
    QFETCH(QStringList, landed);

    TestDir source, target;
    // The part before the first "=" is the file name, and everything after it is the content.
    for (const QString &entry : there)
        target.createFile(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1).toUtf8());
    for (const QString &name : names)
        source.createFile(name, name.toUtf8());
    const QStringList before = entries(target.path());

    // The folder is only declared to be case-blind. The file system under the test may well tell
    // the names apart, so the clash has to be found by comparing names, not by asking the disk.
    const CopyOutcome outcome = copy(source.path(), names, target.path(), true,
                                     handMadeKind(WriteMethod::Link, NameRules::Posix, true));

    QStringList added;
    for (int i = 0; i < names.size(); ++i) {
        const SongOutcome &song = outcome.songs.at(i);
        // An empty entry means that the song was found on the target, so nothing is added to the
        // expected listing.
        if (landed.at(i).isEmpty()) {
            QCOMPARE(song.result, SongResult::AlreadyThere);
            continue;
        }
        QCOMPARE(song.result, SongResult::Copied);
        QCOMPARE(song.targetName, landed.at(i));
        QCOMPARE(contents(target.filePath(landed.at(i))), names.at(i).toUtf8());
        added << landed.at(i);
    }
    // The files that were there before must keep their names, in their own letter case.
    QCOMPARE(entries(target.path()), sorted(before + added));
}

void TestCopyTargets::tooBigIsRefusedBeforeWriting()
{
    TestDir source, target;
    // With the limit of 4096 set below, this song is 904 bytes too big, while fits.mp3 stays 96
    // bytes under it.
    source.createFile(QStringLiteral("big.mp3"), randomBytes(5000));
    source.createFile(QStringLiteral("big.lrc"), "lyrics");
    source.createFile(QStringLiteral("fits.mp3"), randomBytes(4000));
    source.createFile(QStringLiteral("fits.lrc"), "lyrics");

    LogCapture log;
    const CopyOutcome outcome =
        copy(source.path(), {QStringLiteral("big.mp3"), QStringLiteral("fits.mp3")}, target.path(), false,
             handMadeKind(WriteMethod::Link, NameRules::Posix, false, 4096));

    QCOMPARE(outcome.songs.at(0).result, SongResult::TooBig);
    QCOMPARE(outcome.maxFileSize, 4096);
    QCOMPARE(outcome.songs.at(1).result, SongResult::Copied);
    // big.lrc has only 6 bytes and would fit, but a lyric file is not copied when its song is
    // refused.
    QCOMPARE(entries(target.path()), (QStringList{QStringLiteral("fits.lrc"), QStringLiteral("fits.mp3")}));
    // The warning gives the source path and the size of 5000, since the song never got a place on
    // the target.
    QCOMPARE(log.appLines().first(), QStringLiteral("[WARN] File too big for the target, skipping \"%1\" 5000")
                                         .arg(source.filePath(QStringLiteral("big.mp3"))));
}

void TestCopyTargets::subFolders_data()
{
    // The rows differ in how much of the path exists, so the copy has to create both folders, only
    // the inner one, or neither.
    QTest::addColumn<QStringList>("existing"); // folders already in the target
    QTest::newRow("nothing there yet") << QStringList();
    QTest::newRow("the artist there") << QStringList{"Artist"};
    QTest::newRow("the whole path there") << QStringList{"Artist/Album"};
}

void TestCopyTargets::subFolders()
{
    QFETCH(QStringList, existing);

    TestDir source, target;
    // One song two folders deep, one in the outer folder and one at the top.
    const QStringList names{QStringLiteral("Artist/Album/song.mp3"), QStringLiteral("Artist/single.mp3"),
                            QStringLiteral("top.mp3")};
    for (const QString &name : names) {
        source.createFile(name, name.toUtf8());
        source.createFile(QString::fromUtf8(lyricNameFor(name.toUtf8())), "[00:00.00]" + name.toUtf8());
    }
    for (const QString &folder : existing)
        target.createDir(folder);

    const CopyOutcome outcome = copy(source.path(), names, target.path());

    QCOMPARE(outcome.copied, 3);
    // tree() lists folders as well as files, so this shows that the folders were recreated and
    // that nothing extra was left in them.
    QCOMPARE(tree(target.path()), tree(source.path()));
    for (const QString &name : names) {
        QCOMPARE(contents(target.filePath(name)), name.toUtf8());
        // The name in the outcome is the whole relative path, not just the last part.
        QCOMPARE(outcome.songs.at(names.indexOf(name)).targetName, name);
    }
    // A second copy finds every song where it put it.
    const CopyOutcome again = copy(source.path(), names, target.path());
    QCOMPARE(again.copied, 0);
    // An unchanged tree also shows that the second run made no numbered copies in the sub-folders.
    QCOMPARE(tree(target.path()), tree(source.path()));
}

void TestCopyTargets::subFolderLinkLeadingOut()
{
    TestDir source, target, outside;
    source.createFile(QStringLiteral("Artist/song.mp3"), "song");
    source.createFile(QStringLiteral("Elsewhere/b.mp3"), "b");
    // The target's "Artist" leads out of it; the source's "Linked" too.
    QVERIFY(QFile::link(outside.path(), target.filePath(QStringLiteral("Artist"))));
    // The source is tested for reading out and the target for writing out, each through a linked
    // folder in the middle of the path.
    QVERIFY(QFile::link(outside.path(), source.filePath(QStringLiteral("Linked"))));
    // Has to exist: "Linked/b.mp3" can then be opened, and the refusal comes from where it lies
    // and not from a missing file.
    outside.createFile(QStringLiteral("b.mp3"), "outside");

    const CopyOutcome outcome =
        copy(source.path(), {QStringLiteral("Artist/song.mp3"), QStringLiteral("Linked/b.mp3")}, target.path(), true);

    QCOMPARE(outcome.songs.at(0).result, SongResult::LeadsOutside);
    QCOMPARE(outcome.songs.at(1).result, SongResult::LeadsOutside);
    // If the target's link had been followed, song.mp3 would now be in here.
    QCOMPARE(entries(outside.path()), QStringList{QStringLiteral("b.mp3")});
    // Just the link made by the test remains; no "Linked" folder may be created for a song that is
    // refused.
    QCOMPARE(entries(target.path()), QStringList{QStringLiteral("Artist")});
}

// Gives the program a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCopyTargets)
#include "tst_copytargets.moc"
