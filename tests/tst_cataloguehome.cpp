/*
 * Puts a folder's catalogue through its whole life and checks the files left at both ends. A test
 * decides a home for the folder, brings the folder's catalogue in, writes rows to the home's
 * database file as a scan would, and writes the result back. Decisions and working copies live
 * under XDG_DATA_HOME, which points at a fresh folder when a test starts; pointing it elsewhere
 * for a while plays the part of another computer. Folder kinds are made by hand or learnt from
 * real mounts, and interrupted writes run in a child process that can be killed.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "catalogue/cataloguewriter.h"
#include "catalogue/cataloguehome.h"
#include "deviceimage.h"
#include "phonemount.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Where a folder's catalogue lives, and a working copy kept in step with the
// folder's musicInfo.db: never a broken catalogue in the folder, never a
// file written through a link, the local copy the truth until written back.
class TestCatalogueHome : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decide_data();
    void decide();
    void decisionRemembered();
    void decideFromProbe_data();
    void decideFromProbe();
    void linkNeverFollowed_data();
    void linkNeverFollowed();
    void bringIn_data();
    void bringIn();
    void writeBack_data();
    void writeBack();
    void writeBackLeavesLinkAlone();
    void writeBackToFullDevice_data();
    void writeBackToFullDevice();
    void writeBackInChild_data();
    void writeBackInChild();
    void wholeFileCheck_data();
    void wholeFileCheck();
    void phone_data();
    void phone();
    void phoneWriteBackKilled();
    void twoWritersOnPhone_data();
    void twoWritersOnPhone();
    void secondWriterWaitsOrSaysBusy();

private:
    // Owned by this object: made in init() and deleted in cleanup(), which also removes the folder
    // from disk. Tests that borrow XDG_DATA_HOME for another computer read its path to put the
    // variable back.
    QTemporaryDir *m_dataHome = nullptr;
};

namespace {

// Hand-made kinds, as the probe would find them.
FolderKind kindNamed(const QString &name)
{
    // Abilities not named for a kind keep FolderKind's defaults, so kinds are told apart by what
    // they set. A phone sets neither canWriteInPlace nor canSetTimes; a read-only folder sets no
    // ability, just the probe error.
    FolderKind kind;
    kind.probed = true;
    if (name == QLatin1String("disk")) {
        kind.canCreate = kind.canWriteInPlace = kind.canLink = kind.canRenameNoReplace = kind.canRename =
            kind.canSetTimes = true;
    } else if (name == QLatin1String("phone") || name == QLatin1String("phone that renames")) {
        kind.phone = true;
        kind.names = NameRules::Windows;
        kind.canCreate = true;
        kind.canRename = name == QLatin1String("phone that renames");
    } else if (name == QLatin1String("phone that takes no files")) {
        kind.phone = true;
        kind.probeError = QStringLiteral("Operation not supported");
    } else if (name == QLatin1String("sequential writes only")) {
        // canWriteInPlace is left out, and decide_data() expects NoWriteInPlace for this kind,
        // although it can create, rename and keep times.
        kind.canCreate = kind.canRename = kind.canSetTimes = true;
    } else if (name == QLatin1String("read-only")) {
        kind.probeError = QStringLiteral("Read-only file system");
    } else {
        // A misspelt kind in a data row ends the run here instead of testing a folder with default
        // abilities.
        qFatal("unknown kind %s", qPrintable(name));
    }
    return kind;
}

FolderIdentity identityFor(const QString &folder)
{
    // The path makes the identity: two calls for one folder agree, so a later decision finds the
    // earlier record, and two test folders differ. The folder /tmp/a gives the volume test:/tmp/a.
    FolderIdentity identity;
    identity.volume = QStringLiteral("test:") + folder;
    return identity;
}

CatalogueHome decideFor(const QString &folder, const QString &kind)
{
    return CatalogueHome::decide(folder, kindNamed(kind), identityFor(folder));
}

// A catalogue holding exactly these titles, written as a scan writes it.
bool writeTitles(const QString &file, const QStringList &titles)
{
    // Removing the old rows and inserting the new ones happen in one transaction, so a reader sees
    // the old titles or exactly the new ones. The file is created when it is missing, and an
    // existing table is kept and refilled. A return before commit() leaves the earlier rows as
    // they were.
    CatalogueSession connection(file);
    if (!connection.isOpen())
        return false;
    CatalogueWriter writer(Catalogue(connection.query()).handle());
    if (!writer.createTable() || !writer.beginImmediate()
        || !connection.query().exec(QStringLiteral("DELETE FROM musicInfo")))
        return false;
    for (const QString &title : titles) {
        SongTags tags;
        tags.title = title;
        tags.artist = QStringLiteral("Artist");
        if (!writer.insert(tags, title + QStringLiteral(".mp3")))
            return false;
    }
    return writer.commit();
}

// Sorted titles of a catalogue file; "<none>" when there is no such file,
// "<unreadable>" when it does not open.
QStringList titlesIn(const QString &file)
{
    // Looks for the file first, because opening a missing database would create it, and the check
    // itself would then leave a file behind.
    if (!QFileInfo(file).isFile())
        return {QStringLiteral("<none>")};
    CatalogueSession connection(file);
    QSqlQuery &query = connection.query();
    // A file that opens but has no musicInfo table counts as unreadable as well.
    if (!connection.isOpen() || !query.exec(QStringLiteral("SELECT title FROM musicInfo ORDER BY title")))
        return {QStringLiteral("<unreadable>")};
    QStringList titles;
    while (query.next())
        titles << query.value(0).toString();
    return titles;
}

QByteArray bytesOf(const QString &file)
{
    // A missing file and an empty one both give an empty array. linkNeverFollowed() relies on that
    // when it compares a dangling link's target before and after.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat statOf(const QString &file)
{
    // lstat looks at a link itself, not at what it leads to. The result starts zeroed and stays so
    // when there is no such file, so its time then reads as 0.
    struct stat st {};
    ::lstat(QFile::encodeName(file).constData(), &st);
    return st;
}

qint64 mtimeNs(const struct stat &st)
{
    // Whole nanoseconds make two times comparable with one ==. The seconds are widened before the
    // multiplication, which would overflow a signed 32-bit number from 3 s on: 2 s and 5 ns give
    // 2000000005.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Moves a file's time away from now, so that a rewrite within the same
// clock tick is still seen as a change.
void ageFile(const QString &file, int seconds)
{
    // The shift counts from the file's present time, so two calls add up: 10 s and then 5 s leave
    // it 15 s back. The access time is passed along unchanged, since utimensat takes both.
    const struct stat st = statOf(file);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= seconds;
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW);
}

QString helperDir()
{
    // The variable wins when it is set; an empty value counts as unset, and the helpers are then
    // looked for beside the test program.
    const QString fromCtest = qEnvironmentVariable("TB_TEST_BINARY_DIR");
    return fromCtest.isEmpty() ? QCoreApplication::applicationDirPath() : fromCtest;
}

// Starts writing the folder's working copy back in a child process under
// the shim (writeback_shim.c), with its settings; null when the helpers are
// not built.
std::unique_ptr<QProcess> startWriteBackChild(const QString &folder, bool renames, const FolderIdentity &identity,
                                              const QMap<QString, QString> &shimSettings)
{
    // Both helpers have to exist before anything starts. Callers turn a null result into a message
    // that names the folder to build them into.
    const QString shim = helperDir() + QStringLiteral("/writeback_shim.so");
    const QString child = helperDir() + QStringLiteral("/writeback_child");
    if (!QFile::exists(shim) || !QFile::exists(child))
        return nullptr;
    auto started = std::make_unique<QProcess>();
    QProcess &process = *started;
    // The child inherits XDG_DATA_HOME as it stands at this moment, which is how it finds the same
    // working copy as the test. A test that has pointed the variable at another computer must put
    // it back before it starts a child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), shim);
    // A sanitizer build would refuse a preload that comes before its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("TB_SHIM_FOLDER"), folder);
    for (auto it = shimSettings.begin(); it != shimSettings.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    // The identity travels as its volume and its path in the mount, so the child can form the same
    // one and reach the same record. start() does not wait for the child to end, which lets
    // twoWritersOnPhone() have two under way together.
    process.start(child, {folder, renames ? QStringLiteral("rename") : QStringLiteral("norename"), identity.volume,
                          identity.pathInMount});
    return started;
}

// The child's exit status and its output once it ended.
QPair<QProcess::ExitStatus, QString> finishedChild(QProcess &process)
{
    // A wait of more than 30 s is reported as CrashExit, the same status a killed child gives, so
    // tests that expect a kill also look at the size of the cut file.
    if (!process.waitForFinished(30000))
        return {QProcess::CrashExit, QStringLiteral("the child did not finish")};
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Exit code 0 drops whatever the child printed, and another code puts a prefix before it: code
    // 3 with the output "full" becomes "exit 3: full". An empty text with NormalExit therefore
    // means success.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0)
        return {QProcess::NormalExit, QStringLiteral("exit %1: ").arg(process.exitCode()) + output};
    return {process.exitStatus(), process.exitStatus() == QProcess::NormalExit ? QString() : output};
}

// Writes the folder's working copy back in a child process under the shim;
// the child's exit status, its output.
QPair<QProcess::ExitStatus, QString> writeBackInChildProcess(const QString &folder, bool renames,
                                                            const FolderIdentity &identity,
                                                            const QMap<QString, QString> &shimSettings)
{
    const std::unique_ptr<QProcess> child = startWriteBackChild(folder, renames, identity, shimSettings);
    if (!child)
        return {QProcess::CrashExit, QStringLiteral("build the targets writeback_shim and writeback_child into ") + helperDir()};
    return finishedChild(*child);
}

QStringList entriesOf(const QString &folder)
{
    // Hidden brings in names that begin with a dot, such as .musicInfo.db.writing, and System
    // brings in FIFOs and dangling links. Without them a leftover could go unseen. Sorting by name
    // lets two lists be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList manyTitles(int count, const QString &prefix)
{
    // The number is padded to five digits so that text order is number order and the list equals
    // what titlesIn() reads back sorted: a count of 2 with the prefix S gives S 00000 and S 00001,
    // each followed by 60 x's. Without the zeros, 10 would sort before 2. The long tail makes a
    // catalogue of several pages out of few rows.
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("%1 %2 %3").arg(prefix).arg(i, 5, 10, QLatin1Char('0')).arg(QString(60, QLatin1Char('x')));
    return titles;
}

// A tmpfs of `kib` KiB mounted at `folder`; false when mounting is not allowed here.
bool mountSmallTmpfs(const QString &folder, int kib)
{
    // A tmpfs refuses writes past its size with ENOSPC, which gives a full device without a real
    // one. The mount call needs root, and the caller skips the test when it is refused.
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

bool resizeTmpfs(const QString &folder, int kib)
{
    // MS_REMOUNT changes the size of the mounted tmpfs and keeps its files, so a device that was
    // full gains room in the middle of a test.
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT, options.constData()) == 0;
}

} // namespace

void TestCatalogueHome::init()
{
    // What the application remembers goes to a fresh data folder per test.
    m_dataHome = new QTemporaryDir;
    // QtTest calls init() before each test function and each of its data rows, and does not run
    // the test when a check fails here.
    QVERIFY(m_dataHome->isValid());
    // Has to be set before a home is decided, because working copies and records are placed under
    // it. It also replaces a value that an earlier test left pointing at another computer.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
}

void TestCatalogueHome::cleanup()
{
    // Deleting the QTemporaryDir removes the working copies and records with it, so no decision is
    // remembered from one data row to the next.
    delete m_dataHome;
    m_dataHome = nullptr;
}

void TestCatalogueHome::decide_data()
{
    // Modes and reasons are carried as int, which needs no metatype registration for the enums;
    // decide() compares them as int too.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry"); // what musicInfo.db is in the folder
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reason");

    using M = CatalogueMode;
    using R = CatalogueHomeReason;
    QTest::newRow("disk, no catalogue yet") << "disk" << "none" << int(M::InPlace) << int(R::None);
    QTest::newRow("disk, a catalogue") << "disk" << "database" << int(M::InPlace) << int(R::None);
    QTest::newRow("phone") << "phone" << "database" << int(M::WorkingCopy) << int(R::Phone);
    QTest::newRow("phone that renames, no catalogue") << "phone that renames" << "none" << int(M::WorkingCopy) << int(R::Phone);
    QTest::newRow("sequential writes only") << "sequential writes only" << "database" << int(M::WorkingCopy)
                                            << int(R::NoWriteInPlace);
    QTest::newRow("read-only folder") << "read-only" << "none" << int(M::LocalOnly) << int(R::ReadOnly);
    QTest::newRow("read-only folder with a catalogue") << "read-only" << "database" << int(M::LocalOnly) << int(R::ReadOnly);
    QTest::newRow("phone that takes no files") << "phone that takes no files" << "database" << int(M::LocalOnly)
                                               << int(R::PhoneTakesNoFiles);
    // What stands at musicInfo.db outweighs what the folder can do: a link gives LocalOnly on a
    // disk, on a phone and in a read-only folder, with the link as the reason in place of Phone or
    // ReadOnly.
    QTest::newRow("dangling link") << "disk" << "dangling link" << int(M::LocalOnly) << int(R::CatalogueIsLink);
    QTest::newRow("link to another database") << "disk" << "link to database" << int(M::LocalOnly) << int(R::CatalogueIsLink);
    QTest::newRow("link on a phone") << "phone" << "link to database" << int(M::LocalOnly) << int(R::CatalogueIsLink);
    QTest::newRow("link in a read-only folder") << "read-only" << "dangling link" << int(M::LocalOnly) << int(R::CatalogueIsLink);
    QTest::newRow("a folder named musicInfo.db") << "disk" << "folder" << int(M::LocalOnly) << int(R::CatalogueNotAFile);
    QTest::newRow("a FIFO named musicInfo.db") << "phone" << "fifo" << int(M::LocalOnly) << int(R::CatalogueNotAFile);
}

void TestCatalogueHome::decide()
{
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(int, mode);
    QFETCH(int, reason);

    TestDir music, elsewhere;
    const QString catalogue = music.filePath(QStringLiteral("musicInfo.db"));
    const QString other = elsewhere.filePath(QStringLiteral("other.db"));
    QVERIFY(writeTitles(other, {QStringLiteral("Other")}));
    // The entry "none" matches no branch and leaves the folder empty. The dangling link points at
    // a name that was not created.
    if (entry == QLatin1String("database"))
        QVERIFY(writeTitles(catalogue, {QStringLiteral("A")}));
    else if (entry == QLatin1String("dangling link"))
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("missing.db")), catalogue));
    else if (entry == QLatin1String("link to database"))
        QVERIFY(QFile::link(other, catalogue));
    else if (entry == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(catalogue));
    else if (entry == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(catalogue).constData(), 0644), 0);
    // Taken after the entry is made and before the decision, so a file that deciding left behind
    // would show up as a difference.
    const QStringList before = entriesOf(music.path());

    const CatalogueHome home = decideFor(music.path(), kind);
    QCOMPARE(int(home.mode()), mode);
    QCOMPARE(int(home.reason()), reason);
    // LocalOnly has to be usable too: a folder that cannot be written to still gets a catalogue on
    // this computer.
    QVERIFY(home.isUsable());
    QCOMPARE(home.folderCatalogue(), catalogue);
    if (CatalogueMode(mode) == CatalogueMode::InPlace) {
        QCOMPARE(home.databaseFile(), catalogue);
    } else {
        // The path is checked against this test's data folder, which shows that the working copy
        // follows XDG_DATA_HOME and does not land in the real home folder.
        QVERIFY2(home.databaseFile().startsWith(m_dataHome->path() + QStringLiteral("/Tunebridge/catalogues/")),
                 qPrintable(home.databaseFile()));
        QVERIFY(home.databaseFile().endsWith(QLatin1String(".db")));
    }
    // Deciding writes nothing into the music folder.
    QCOMPARE(entriesOf(music.path()), before);
}

void TestCatalogueHome::decisionRemembered()
{
    TestDir music;
    // first and again are separate objects; what one decision knows of the other comes from the
    // record kept for the identity. The same decision twice counts as unchanged, and a new reason
    // counts as changed although the folder is the same.
    const CatalogueHome first = decideFor(music.path(), QStringLiteral("phone"));
    QVERIFY(first.decisionChanged());
    const CatalogueHome again = decideFor(music.path(), QStringLiteral("phone"));
    QVERIFY2(!again.decisionChanged(), "the same decision is told again");
    QCOMPARE(again.databaseFile(), first.databaseFile());
    const CatalogueHome refused = decideFor(music.path(), QStringLiteral("phone that takes no files"));
    QVERIFY(refused.decisionChanged());
    QCOMPARE(int(refused.reason()), int(CatalogueHomeReason::PhoneTakesNoFiles));
    // The same working file: what was built while the phone took files stays.
    QCOMPARE(refused.databaseFile(), first.databaseFile());

    // Remembered in the data folder, keyed by the identity, not in the music folder.
    const QString record = QFileInfo(first.databaseFile()).path() + QLatin1Char('/') + identityFor(music.path()).key()
                           + QStringLiteral(".json");
    // bytesOf() gives nothing for a missing file, so this checks both that the record lies where
    // the key says and that it holds the latest reason.
    QVERIFY(bytesOf(record).contains("phone-takes-no-files"));
    QCOMPARE(entriesOf(music.path()), QStringList());

    // Another folder, another identity: its own decision.
    TestDir second;
    QVERIFY(decideFor(second.path(), QStringLiteral("phone")).decisionChanged());
}

void TestCatalogueHome::decideFromProbe_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reason");
    QTest::newRow("a folder on this computer") << "local" << int(CatalogueMode::InPlace) << int(CatalogueHomeReason::None);
    QTest::newRow("a read-only mount") << "read-only" << int(CatalogueMode::LocalOnly) << int(CatalogueHomeReason::ReadOnly);
    // fusefat reads back stale data after a write in place: SQLite cannot work there.
    QTest::newRow("FAT32 card through fusefat") << "FAT32" << int(CatalogueMode::WorkingCopy)
                                                << int(CatalogueHomeReason::NoWriteInPlace);
    QTest::newRow("exFAT card") << "exFAT" << int(CatalogueMode::InPlace) << int(CatalogueHomeReason::None);
}

// The kinds the probe finds on real mounts lead to the expected home, and
// a read-only folder can still be chosen.
void TestCatalogueHome::decideFromProbe()
{
    QFETCH(QString, place);
    QFETCH(int, mode);
    QFETCH(int, reason);
    TestDir local, readOnly;
    std::unique_ptr<DeviceImage> card;
    QString folder = local.path();
    bool bound = false;
    // Runs on whichever return the test takes, and before the TestDir objects declared above it
    // are destroyed, so their folders are removed with the mount already gone. The flag is
    // captured by reference and stays false until the mount has worked.
    const auto unbind = qScopeGuard([&] {
        if (bound)
            ::umount2(QFile::encodeName(readOnly.path()).constData(), MNT_DETACH);
    });
    if (place == QLatin1String("read-only")) {
        // Written through the writable folder before it is bound, since the second path will
        // refuse writes.
        local.createFile(QStringLiteral("song.mp3"), "song");
        QVERIFY(writeTitles(local.filePath(QStringLiteral("musicInfo.db")), {QStringLiteral("A")}));
        const QByteArray from = QFile::encodeName(local.path());
        const QByteArray to = QFile::encodeName(readOnly.path());
        if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("cannot bind-mount here (needs root)");
        bound = true;
        // The kernel ignores MS_RDONLY on the call that makes a bind mount, so it takes a second
        // call that remounts it read-only.
        QCOMPARE(::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        folder = readOnly.path();
    } else if (place != QLatin1String("local")) {
        // Held by pointer because the other places need no image. The object has to outlive the
        // use of folder, which becomes its mount point.
        card = std::make_unique<DeviceImage>(place == QLatin1String("FAT32") ? DeviceImage::Fat32 : DeviceImage::ExFat);
        TB_MOUNT_OR_SKIP(*card);
        folder = card->mountPoint();
    }
    // Listed before the probe, so the comparison below covers learnFolderKind(), identifyFolder()
    // and decide() together: whatever the probe tries out in the folder has to be gone again.
    const QStringList before = entriesOf(folder);

    const FolderKind kind = learnFolderKind(folder);
    CatalogueHome home = CatalogueHome::decide(folder, kind, identifyFolder(folder, kind));
    QCOMPARE(int(home.mode()), mode);
    QCOMPARE(int(home.reason()), reason);
    QCOMPARE(entriesOf(folder), before);
    const BringInResult read = home.bringIn();
    QVERIFY2(read.usable(), qPrintable(read.detail));
    // For an in-place home this is the folder's own file, and write-back has nothing to do; for a
    // working copy the two titles reach the folder through the next call. ok() accepts both.
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("A"), QStringLiteral("B")}));
    QVERIFY(home.writeBack().ok());
    if (place == QLatin1String("read-only")) {
        // Its catalogue was read in, and the scan's rows live on this computer.
        QCOMPARE(int(read.outcome), int(BringInResult::Imported));
        // Read through the writable path of the same folder: it still holds A alone, although the
        // local catalogue now has A and B.
        QCOMPARE(titlesIn(local.filePath(QStringLiteral("musicInfo.db"))), QStringList{QStringLiteral("A")});
    } else {
        QCOMPARE(titlesIn(folder + QStringLiteral("/musicInfo.db")), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    }
}

void TestCatalogueHome::linkNeverFollowed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("dangling link on a disk") << "disk" << true;
    QTest::newRow("link to another database on a disk") << "disk" << false;
    QTest::newRow("dangling link on a phone") << "phone" << true;
    QTest::newRow("link to another database on a phone") << "phone that renames" << false;
}

// A whole session on a folder whose catalogue is a link: choose, bring in,
// scan-like writes, write back. Neither the link nor its target changes.
void TestCatalogueHome::linkNeverFollowed()
{
    QFETCH(QString, kind);
    QFETCH(bool, dangling);
    TestDir music, elsewhere;
    // The two targets cover two kinds of harm: a missing one could be created through the link,
    // and an existing one overwritten.
    const QString target = elsewhere.filePath(dangling ? QStringLiteral("missing.db") : QStringLiteral("other.db"));
    if (!dangling)
        QVERIFY(writeTitles(target, {QStringLiteral("Other")}));
    const QByteArray targetBytes = bytesOf(target);
    const QString link = music.filePath(QStringLiteral("musicInfo.db"));
    QVERIFY(QFile::link(target, link));

    CatalogueHome home = decideFor(music.path(), kind);
    QCOMPARE(int(home.mode()), int(CatalogueMode::LocalOnly));
    QCOMPARE(int(home.reason()), int(CatalogueHomeReason::CatalogueIsLink));
    // NothingToRead and not NoneInFolder: an entry is there, but it is left unread, so Other never
    // reaches the local catalogue.
    QCOMPARE(int(home.bringIn().outcome), int(BringInResult::NothingToRead));
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::NotNeeded));

    // The rows are not lost when nothing is written back: the local catalogue is where this
    // folder's scans live.
    QCOMPARE(titlesIn(home.databaseFile()), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(QFile::symLinkTarget(link), target);
    QCOMPARE(QFileInfo::exists(target), !dangling);
    QCOMPARE(bytesOf(target), targetBytes);
    QCOMPARE(entriesOf(music.path()), QStringList{QStringLiteral("musicInfo.db")});

    // The connection refuses the link too, should the window open it in place.
    CatalogueSession connection(link);
    QVERIFY(!connection.isOpen());
    QCOMPARE(QFileInfo::exists(target), !dangling);
}

namespace {
// What bringIn() prepares before the call it checks. InStep, FolderChanged, LocalChangesKept and
// LocalOnlyKeepsLocal begin with a first import that succeeds; the others meet the folder with no
// local copy yet.
enum class Scenario {
    FirstImport,
    // Half of the file is gone, so its size no longer fits the page count in its header.
    CutShort,
    NotADatabase,
    // Size and header agree, so a check of those two alone would accept the file.
    DamagedPage,
    NoneInFolder,
    InStep,
    FolderChanged,
    LocalChangesKept,
    LocalOnlyKeepsLocal,
    WalCatalogue,
    // Opening a FIFO for reading blocks until someone writes to it, so a plain open would hang the
    // test.
    FolderCatalogueIsFifo,
};
}

void TestCatalogueHome::bringIn_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("titles"); // of the local copy afterwards

    using B = BringInResult;
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    // Stands for no local file at all: a catalogue that was refused must not leave an empty or
    // partial copy.
    const QStringList none{QStringLiteral("<none>")};
    QTest::newRow("first time: the folder's catalogue is copied in")
        << int(Scenario::FirstImport) << "phone" << int(B::Imported) << ab;
    QTest::newRow("read-only folder: copied in once") << int(Scenario::FirstImport) << "read-only" << int(B::Imported) << ab;
    QTest::newRow("cut short by an interrupted write") << int(Scenario::CutShort) << "phone" << int(B::Incomplete) << none;
    QTest::newRow("not a database") << int(Scenario::NotADatabase) << "phone" << int(B::Incomplete) << none;
    QTest::newRow("whole but damaged inside") << int(Scenario::DamagedPage) << "phone" << int(B::Incomplete) << none;
    QTest::newRow("no catalogue in the folder") << int(Scenario::NoneInFolder) << "phone" << int(B::NoneInFolder) << none;
    QTest::newRow("unchanged since read: not read again") << int(Scenario::InStep) << "phone" << int(B::InStep) << ab;
    QTest::newRow("the folder's catalogue changed: read again")
        << int(Scenario::FolderChanged) << "sequential writes only" << int(B::Imported) << QStringList{QStringLiteral("C")};
    // The folder holds C by then, but D exists nowhere except in the local copy, so reading the
    // folder in would lose it.
    QTest::newRow("changes not yet written back stay")
        << int(Scenario::LocalChangesKept) << "phone" << int(B::KeptLocal)
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")};
    QTest::newRow("local only: the local catalogue stays")
        << int(Scenario::LocalOnlyKeepsLocal) << "read-only" << int(B::KeptLocal)
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")};
    QTest::newRow("a catalogue in WAL mode") << int(Scenario::WalCatalogue) << "phone" << int(B::Imported) << ab;
    QTest::newRow("a FIFO in its place does not block")
        << int(Scenario::FolderCatalogueIsFifo) << "phone" << int(B::NothingToRead) << none;
}

void TestCatalogueHome::bringIn()
{
    QFETCH(int, scenario);
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(QStringList, titles);

    TestDir music;
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    const Scenario s = Scenario(scenario);
    // Scenarios that need a real catalogue fall to the last branch. DamagedPage gets 300 long
    // titles there, so that rows lie on pages beyond the first, which are the ones damaged below;
    // the others get A and B.
    if (s == Scenario::FolderCatalogueIsFifo)
        QCOMPARE(::mkfifo(QFile::encodeName(inFolder).constData(), 0644), 0);
    else if (s == Scenario::NotADatabase)
        music.createFile(QStringLiteral("musicInfo.db"), QByteArray(8192, 'x'));
    else if (s != Scenario::NoneInFolder)
        QVERIFY(writeTitles(inFolder, s == Scenario::DamagedPage ? manyTitles(300, QStringLiteral("T")) : ab));

    if (s == Scenario::CutShort) {
        // The header still names the full page count, so a file of 8 pages cut to 4 gives itself
        // away by its size.
        QVERIFY(QFile::resize(inFolder, QFileInfo(inFolder).size() / 2));
    } else if (s == Scenario::DamagedPage) {
        // The table's pages keep their count and size, their insides are gone.
        QFile file(inFolder);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Starts at the second 4096-byte page: the first holds the file header and the schema,
        // which stay intact. A table page begins with its b-tree header and the pointers to its
        // cells, so overwriting 64 bytes there makes it unreadable without changing the file size.
        for (qint64 at = 4096; at < file.size(); at += 4096) {
            file.seek(at);
            file.write(QByteArray(64, '\xff'));
        }
    } else if (s == Scenario::WalCatalogue) {
        // The mode is stored in the file's header and outlasts the connection. Closing the last
        // connection folds the -wal file into the database and deletes it, so the folder holds a
        // single file again before the import.
        CatalogueSession connection(inFolder);
        QVERIFY(connection.query().exec(QStringLiteral("PRAGMA journal_mode=WAL")));
    }

    CatalogueHome home = decideFor(music.path(), kind);
    if (s == Scenario::InStep || s == Scenario::FolderChanged || s == Scenario::LocalChangesKept
        || s == Scenario::LocalOnlyKeepsLocal) {
        QCOMPARE(int(home.bringIn().outcome), int(BringInResult::Imported));
        if (s == Scenario::InStep) {
            // Same size and time: not read again, whatever it holds.
            const struct stat st = statOf(inFolder);
            // Overwrites the last ten bytes without changing the size, and the saved times are put
            // back afterwards. A comparison by content would find a difference here; bringIn() has
            // to answer InStep.
            QFile file(inFolder);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(file.size() - 10);
            file.write("0123456789");
            // Closed before the time is set: bytes still in QFile's buffer would be written later
            // and move the time to the present.
            file.close();
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(inFolder).constData(), times, 0);
        } else {
            ageFile(inFolder, 10);
            // FolderChanged leaves the local copy as imported, so the folder's C may replace it.
            // The other two add D locally, which makes changes on both sides.
            if (s != Scenario::FolderChanged)
                QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
            QVERIFY(writeTitles(inFolder, {QStringLiteral("C")}));
        }
    }

    // The call under test: the first bring-in for some scenarios and the second for others, on the
    // same home object.
    const BringInResult result = home.bringIn();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(titlesIn(home.databaseFile()), titles);
    if (result.outcome == BringInResult::Imported) {
        // The folder's time is the scan's mark of what it carries.
        QCOMPARE(mtimeNs(statOf(home.databaseFile())), mtimeNs(statOf(inFolder)));
        // Kept as every catalogue is: a rollback journal, nothing in WAL.
        const QByteArray header = bytesOf(home.databaseFile()).left(20);
        // In an SQLite header byte 18 is the write version and byte 19 the read version; 1 means a
        // rollback journal and 2 means WAL. The WAL scenario starts with 2 in both, so its copy
        // must have been converted.
        QCOMPARE(int(header.at(18)), 1);
        QCOMPARE(int(header.at(19)), 1);
    }
    // Nothing but the catalogue is left in the folder; the FIFO is still a FIFO.
    QCOMPARE(entriesOf(music.path()), s == Scenario::NoneInFolder ? QStringList() : QStringList{QStringLiteral("musicInfo.db")});
    // A refused catalogue must not leave a partial copy beside the working file either.
    QVERIFY(!QFileInfo::exists(home.databaseFile() + QStringLiteral(".incoming")));
}

void TestCatalogueHome::writeBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    // Written goes with the kinds that get a working copy. In-place and local-only homes answer
    // NotNeeded, which still counts as ok().
    QTest::newRow("phone, no rename") << "phone" << int(WriteBackResult::Written);
    QTest::newRow("phone that renames") << "phone that renames" << int(WriteBackResult::Written);
    QTest::newRow("sequential writes only, keeps times") << "sequential writes only" << int(WriteBackResult::Written);
    QTest::newRow("in place: nothing to write back") << "disk" << int(WriteBackResult::NotNeeded);
    QTest::newRow("read-only: never written back") << "read-only" << int(WriteBackResult::NotNeeded);
    QTest::newRow("phone that takes no files: never written back")
        << "phone that takes no files" << int(WriteBackResult::NotNeeded);
}

void TestCatalogueHome::writeBack()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    TestDir music;
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));
    music.createFile(QStringLiteral("A.mp3"), "song");
    QVERIFY(writeTitles(inFolder, {QStringLiteral("A")}));
    // An import gives the local copy this time, 10 s back, so the rows written to it next are sure
    // to move its time and be seen as a change.
    ageFile(inFolder, 10);
    const QByteArray previous = bytesOf(inFolder);

    CatalogueHome home = decideFor(music.path(), kind);
    QVERIFY(home.bringIn().usable());
    // A scan and a copy later:
    QVERIFY(writeTitles(home.databaseFile(), manyTitles(50, QStringLiteral("S"))));
    // Puts the local copy 5 s into the past. A write-back that does not set times leaves the
    // folder's file at the present, so equal times further down come from the time being carried
    // over and not from chance.
    ageFile(home.databaseFile(), 5);

    const WriteBackResult result = home.writeBack();
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(entriesOf(music.path()), QStringList({QStringLiteral("A.mp3"), QStringLiteral("musicInfo.db")}));
    if (result.outcome == WriteBackResult::NotNeeded) {
        // In place, the scan wrote the folder's own file, so its bytes have changed; for the
        // local-only kinds they must not have.
        if (home.mode() != CatalogueMode::InPlace)
            QCOMPARE(bytesOf(inFolder), previous);
        return;
    }

    QCOMPARE(bytesOf(inFolder), bytesOf(home.databaseFile()));
    QCOMPARE(titlesIn(inFolder), manyTitles(50, QStringLiteral("S")));
    // The equality is compared with the kind's ability, so it is checked both ways: equal where
    // times can be set, different for the phone kinds.
    const bool keepsTimes = kindNamed(kind).canSetTimes;
    QCOMPARE(mtimeNs(statOf(inFolder)) == mtimeNs(statOf(home.databaseFile())), keepsTimes);

    // Written once: the next write-back of the same catalogue writes nothing,
    // and the next refresh does not read back what was written.
    const struct stat written = statOf(inFolder);
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::InStep));
    // An unchanged inode number and time show that the file was not replaced by an identical one,
    // which comparing bytes would miss.
    QCOMPARE(statOf(inFolder).st_ino, written.st_ino);
    QCOMPARE(mtimeNs(statOf(inFolder)), mtimeNs(written));
    QCOMPARE(int(home.bringIn().outcome), int(BringInResult::InStep));

    // The folder's file removed by someone: written again.
    QVERIFY(QFile::remove(inFolder));
    // The local copy has not changed since the last write, so its own state would suggest InStep.
    // The answer has to depend on the folder's file as well.
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));
    QCOMPARE(bytesOf(inFolder), bytesOf(home.databaseFile()));

    // Another computer choosing the phone reads what was written back.
    QTemporaryDir otherComputer;
    // A different data folder has no record and no working copy for this identity, which is what a
    // second computer would see. The variable is not put back, since the test ends here and init()
    // sets it again.
    qputenv("XDG_DATA_HOME", QFile::encodeName(otherComputer.path()));
    CatalogueHome there = decideFor(music.path(), kind);
    QCOMPARE(int(there.bringIn().outcome), int(BringInResult::Imported));
    QCOMPARE(titlesIn(there.databaseFile()), manyTitles(50, QStringLiteral("S")));
}

void TestCatalogueHome::writeBackLeavesLinkAlone()
{
    TestDir music, elsewhere;
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));
    // Decided while the folder is empty, so this home keeps its WorkingCopy mode when the link
    // appears. writeBack() has to look at the folder's entry again and cannot rely on the
    // decision.
    CatalogueHome home = decideFor(music.path(), QStringLiteral("phone that renames"));
    QCOMPARE(int(home.mode()), int(CatalogueMode::WorkingCopy));
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("A")}));

    // Between the choice and the write-back, the catalogue became a link.
    const QString other = elsewhere.filePath(QStringLiteral("other.db"));
    QVERIFY(writeTitles(other, {QStringLiteral("Other")}));
    const QByteArray otherBytes = bytesOf(other);
    QVERIFY(QFile::link(other, inFolder));

    const WriteBackResult result = home.writeBack();
    QCOMPARE(int(result.outcome), int(WriteBackResult::Failed));
    QCOMPARE(int(result.failure), int(WriteBackResult::CatalogueIsLink));
    // Renaming over the link would spare the other database but destroy the link, and writing
    // through it would do the reverse. This check and the next rule out both.
    QCOMPARE(QFile::symLinkTarget(inFolder), other);
    QCOMPARE(bytesOf(other), otherBytes);
    // The link is not read either, so Other does not replace the local A.
    QCOMPARE(int(home.bringIn().outcome), int(BringInResult::NothingToRead));
    QCOMPARE(titlesIn(home.databaseFile()), QStringList{QStringLiteral("A")});
}

void TestCatalogueHome::writeBackToFullDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("left"); // in the folder after the failed write-back
    QTest::newRow("renames: the previous catalogue stays") << "phone that renames" << QStringList{QStringLiteral("A")};
    QTest::newRow("no rename: the previous catalogue stays") << "phone" << QStringList{QStringLiteral("A")};
}

void TestCatalogueHome::writeBackToFullDevice()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, left);
    TestDir music;
    // 64 KiB in all. The filler takes 40 KiB later, so at most 24 KiB are left for the first
    // catalogue and anything written beside it.
    if (!mountSmallTmpfs(music.path(), 64))
        QSKIP("cannot mount a small tmpfs here (needs root)");
    // Unmounts before the TestDir declared earlier is destroyed, and on each early return as well.
    // MNT_DETACH works even while a file is still open.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(music.path()).constData(), MNT_DETACH); });
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));

    CatalogueHome home = decideFor(music.path(), kind);
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("A")}));
    // This success gives the folder a previous catalogue, which the failed write-back could then
    // lose.
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));
    music.createFile(QStringLiteral("filler"), QByteArray(40 * 1024, 'f'));

    // Grown past what the device has room for.
    const QStringList grown = manyTitles(600, QStringLiteral("G"));
    QVERIFY(writeTitles(home.databaseFile(), grown));
    // Makes sure that the failure below comes from size: even an empty device of 64 KiB could not
    // take this file.
    QVERIFY(QFileInfo(home.databaseFile()).size() > 64 * 1024);
    const WriteBackResult result = home.writeBack();
    QCOMPARE(int(result.outcome), int(WriteBackResult::Failed));
    QCOMPARE(int(result.failure), int(WriteBackResult::Full));
    // The old file is still readable, so no room was made by deleting or truncating it first.
    QCOMPARE(titlesIn(inFolder), left);
    // The names used while writing: the hidden one when renames work, the one ending in .new when
    // they do not. Part of a catalogue left under either would keep using up the full device.
    QVERIFY(!entriesOf(music.path()).contains(QStringLiteral(".musicInfo.db.writing")));
    QVERIFY(!entriesOf(music.path()).contains(QStringLiteral("musicInfo.db.new")));

    // The local copy stays the truth, and is written at the next chance.
    QCOMPARE(int(home.bringIn().outcome), left.first() == QLatin1String("<none>") ? int(BringInResult::NoneInFolder)
                                                                                   : int(BringInResult::KeptLocal));
    QCOMPARE(titlesIn(home.databaseFile()), grown);
    // The same home tries again once the device has grown to 4 MiB. Had the failed attempt been
    // remembered as written, the answer would be InStep and the folder would keep A.
    QVERIFY(resizeTmpfs(music.path(), 4096));
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));
    QCOMPARE(titlesIn(inFolder), grown);
}

void TestCatalogueHome::writeBackInChild_data()
{
    QTest::addColumn<bool>("renames");
    QTest::addColumn<int>("renameError"); // answered by every rename into the folder; 0: none
    QTest::addColumn<bool>("killed");     // midway through the write
    QTest::addColumn<bool>("written");

    // This folder is known not to rename, so the write-back takes a way that needs no rename and
    // the error does not matter.
    QTest::newRow("no rename, the device's rename answers EIO") << false << EIO << false << true;
    // Here the kind promises that renames work, so the write-back depends on one: it reports a
    // failure, and the previous catalogue stays.
    QTest::newRow("rename answers EIO though the probe saw it work") << true << EIO << false << false;
    QTest::newRow("killed midway, rename") << true << 0 << true << false;
    QTest::newRow("killed midway, no rename") << false << 0 << true << false;
}

// A write-back in a child process, with a shim that stands for the device:
// killed midway, or refusing renames. The folder keeps its previous
// catalogue or none, never a broken one; the local copy stays the truth.
void TestCatalogueHome::writeBackInChild()
{
    QFETCH(bool, renames);
    QFETCH(int, renameError);
    QFETCH(bool, killed);
    QFETCH(bool, written);
    TestDir music;
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));
    const QString kind = renames ? QStringLiteral("phone that renames") : QStringLiteral("phone");
    CatalogueHome home = decideFor(music.path(), kind);
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("Previous")}));
    // Puts a whole catalogue in the folder through an undisturbed write-back in this process, so
    // the child has something it could damage.
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));
    const QByteArray previous = bytesOf(inFolder);
    const QStringList grown = manyTitles(500, QStringLiteral("New"));
    QVERIFY(writeTitles(home.databaseFile(), grown));
    // The kill comes at half of this size, a point where the child is surely in the middle of the
    // file: 81920 bytes give 40960.
    const qint64 size = QFileInfo(home.databaseFile()).size();

    QMap<QString, QString> shimSettings;
    if (renameError)
        shimSettings.insert(QStringLiteral("TB_SHIM_RENAME_ERRNO"), QString::number(renameError));
    if (killed)
        shimSettings.insert(QStringLiteral("TB_SHIM_KILL_AFTER"), QString::number(size / 2));
    const auto [status, output] = writeBackInChildProcess(music.path(), renames, identityFor(music.path()), shimSettings);
    // CrashExit is expected exactly in the rows that kill, so a child that reached its own end
    // before the limit fails the test.
    QVERIFY2((status == QProcess::CrashExit) == killed, qPrintable(output));
    // finishedChild() gives an empty text with NormalExit for exit code 0 alone, so an empty text
    // has to go with a written catalogue, and the row whose rename fails must come with a message.
    if (!killed)
        QVERIFY2(output.isEmpty() == written, qPrintable(output));
    if (killed) {
        // Killed with half the catalogue sent: a cut file is there to be
        // ignored, beside the previous catalogue.
        const QString cut = music.filePath(renames ? QStringLiteral(".musicInfo.db.writing") : QStringLiteral("musicInfo.db.new"));
        // The size is exact: the child stopped at the byte asked for, and what it had sent lies
        // under the temporary name and not under the final one.
        QCOMPARE(QFileInfo(cut).size(), size / 2);
    }

    // What the folder holds: the new catalogue or the previous one, never a
    // broken one and never none.
    const QByteArray now = bytesOf(inFolder);
    if (written) {
        QCOMPARE(now, bytesOf(home.databaseFile()));
    } else {
        QVERIFY2(now == previous, "the previous catalogue stays whole");
    }

    // Another computer reads the folder's catalogue: the previous one or
    // none, never the cut one.
    {
        // Its empty data folder forces a real import from the music folder. The variable is put
        // back before the block ends, because the rest of the test belongs to the first data
        // folder.
        QTemporaryDir otherComputer;
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherComputer.path()));
        CatalogueHome there = decideFor(music.path(), kind);
        const BringInResult read = there.bringIn();
        QVERIFY(read.usable());
        const QStringList seen = titlesIn(there.databaseFile());
        // The new titles are accepted only when the child wrote them; after a failure or a kill
        // they would mean that a cut file had been read.
        QVERIFY2(seen == QStringList{QStringLiteral("<none>")} || seen == QStringList{QStringLiteral("Previous")}
                     || (written && seen == grown),
                 qPrintable(seen.mid(0, 3).join(QLatin1Char(','))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    }

    // Here, the local copy stays the truth and the next write-back succeeds.
    const BringInResult again = home.bringIn();
    // In the rows where the child did not finish, importing would replace the 500 new titles with
    // an older catalogue.
    QVERIFY(again.outcome != BringInResult::Imported);
    QCOMPARE(titlesIn(home.databaseFile()), grown);
    const WriteBackResult result = home.writeBack();
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(bytesOf(inFolder), bytesOf(home.databaseFile()));
    // The retry also clears away the cut file that a killed child left.
    QCOMPARE(entriesOf(music.path()), QStringList{QStringLiteral("musicInfo.db")});
}

void TestCatalogueHome::wholeFileCheck_data()
{
    // A negative cut is a length to keep: -100 keeps the first 100 bytes, which is the size of an
    // SQLite header.
    QTest::addColumn<int>("cut");      // bytes removed from the end
    QTest::addColumn<int>("patchAt");  // a header byte changed; -1: none
    QTest::addColumn<bool>("whole");
    QTest::newRow("as written") << 0 << -1 << true;
    QTest::newRow("one page short") << 4096 << -1 << false;
    QTest::newRow("one byte short") << 1 << -1 << false;
    QTest::newRow("header only") << -100 << -1 << false;
    // Byte 3 lies in the text "SQLite format 3" that opens a database file.
    QTest::newRow("not SQLite's header") << 0 << 3 << false;
    // Bytes 92 to 95 hold the change counter for which the page count was stored. Once they differ
    // from the counter at byte 24, the count cannot be relied on, so the file is refused.
    QTest::newRow("page count out of date") << 0 << 95 << false;
    // Bytes 16 and 17 hold the page size, high byte first. 4096 is 0x1000; changing the low byte
    // with 0x11 gives 0x1011, which is 4113.
    QTest::newRow("page size not a power of two") << 0 << 17 << false;
}

void TestCatalogueHome::wholeFileCheck()
{
    QFETCH(int, cut);
    QFETCH(int, patchAt);
    QFETCH(bool, whole);
    TestDir dir;
    const QString file = dir.filePath(QStringLiteral("musicInfo.db"));
    QVERIFY(writeTitles(file, manyTitles(200, QStringLiteral("W"))));
    QByteArray bytes = bytesOf(file);
    // More than three pages, so that a file one page short still has its header and data, and only
    // counting pages shows the loss.
    QVERIFY(bytes.size() > 3 * 4096);
    if (cut < 0)
        bytes = bytes.left(-cut);
    else
        bytes.chop(cut);
    // Exclusive or with a value other than zero changes the byte whatever it held.
    if (patchAt >= 0)
        bytes[patchAt] = char(bytes.at(patchAt) ^ 0x11);
    // The function gets the first 100 bytes and the length, not the contents. A refused row must
    // therefore show in the header or in the size; damage inside a page is left to the DamagedPage
    // scenario of bringIn().
    QCOMPARE(isWholeSQLiteFile(bytes.left(100), bytes.size()), whole);
}

void TestCatalogueHome::phone_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("rename");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("written");

    using P = PhoneMount::Profile;
    using N = PhoneMount::Rename;
    // The three rename behaviours expect the same result: the catalogue reaches a phone that takes
    // files whether or not renaming works there.
    QTest::newRow("editing, rename answers EIO (gvfs before 1.58)")
        << int(P::Edit) << int(N::IoError) << int(CatalogueHomeReason::Phone) << int(WriteBackResult::Written);
    QTest::newRow("editing, rename works")
        << int(P::Edit) << int(N::Works) << int(CatalogueHomeReason::Phone) << int(WriteBackResult::Written);
    QTest::newRow("editing, no rename")
        << int(P::Edit) << int(N::Unsupported) << int(CatalogueHomeReason::Phone) << int(WriteBackResult::Written);
    // NotNeeded, because a phone that refuses files gets a local-only home; its catalogue is still
    // read in.
    QTest::newRow("takes no files") << int(P::NoEdit) << int(N::IoError) << int(CatalogueHomeReason::PhoneTakesNoFiles)
                                    << int(WriteBackResult::NotNeeded);
}

// The whole road on a phone as gvfs mounts it: chosen (kind from the probe),
// its catalogue read in, a scan's changes written back, unplugged and
// plugged in again.
void TestCatalogueHome::phone()
{
    QFETCH(int, profile);
    QFETCH(int, rename);
    QFETCH(int, reason);
    QFETCH(int, written);
    PhoneMount::Options options;
    options.profile = PhoneMount::Profile(profile);
    options.rename = PhoneMount::Rename(rename);
    PhoneMount phone(options);
    TB_MOUNT_PHONE(phone);
    // The same file seen from behind the mount. Preparing and checking it here keeps the mount out
    // of the results, while the code under test goes through musicPath().
    const QString onPhone = phone.backingMusicPath() + QStringLiteral("/musicInfo.db");
    QVERIFY(writeTitles(onPhone, {QStringLiteral("Previous")}));
    const QByteArray previous = bytesOf(onPhone);

    const QString folder = phone.musicPath();
    FolderKind kind = learnFolderKind(folder);
    QVERIFY(kind.phone);
    CatalogueHome home = CatalogueHome::decide(folder, kind, identifyFolder(folder, kind));
    QCOMPARE(int(home.reason()), reason);
    const BringInResult read = home.bringIn();
    // A phone that takes no files can still be read, so this holds for every row.
    QCOMPARE(int(read.outcome), int(BringInResult::Imported));
    QCOMPARE(titlesIn(home.databaseFile()), QStringList{QStringLiteral("Previous")});

    const QStringList grown = manyTitles(100, QStringLiteral("P"));
    QVERIFY(writeTitles(home.databaseFile(), grown));
    const WriteBackResult result = home.writeBack();
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(int(result.outcome), written);
    // After a write the phone carries the local bytes; the phone that takes no files keeps exactly
    // what it had.
    QCOMPARE(bytesOf(onPhone), written == WriteBackResult::Written ? bytesOf(home.databaseFile()) : previous);
    // Leftovers of the probe and of the write-back would both show here, hidden names included.
    QCOMPARE(QDir(phone.backingMusicPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("musicInfo.db")});

    // Unplugged and plugged in again: new inode numbers, the same catalogue,
    // not read again.
    QVERIFY2(phone.remount(), qPrintable(phone.errorString()));
    kind = learnFolderKind(folder);
    // The new home is decided from scratch, so what it knows of the earlier session comes from the
    // data folder. An unchanged decision shows that the identity outlasts the remount.
    home = CatalogueHome::decide(folder, kind, identifyFolder(folder, kind));
    QVERIFY(!home.decisionChanged());
    const BringInResult again = home.bringIn();
    // Where the rows were written back, both sides agree; where they could not be, the local rows
    // are ahead of the phone and are kept. Reading the phone again in the second case would bring
    // back Previous.
    QCOMPARE(int(again.outcome), written == WriteBackResult::Written ? int(BringInResult::InStep) : int(BringInResult::KeptLocal));
    QCOMPARE(titlesIn(home.databaseFile()), grown);
}

// Killed midway through writing back to a phone whose rename fails: the
// phone then holds an incomplete catalogue beside the final name, which no
// reader takes, and the next write-back replaces.
void TestCatalogueHome::phoneWriteBackKilled()
{
    PhoneMount::Options options;
    options.rename = PhoneMount::Rename::IoError;
    PhoneMount phone(options);
    TB_MOUNT_PHONE(phone);
    const QString folder = phone.musicPath();
    const QString onPhone = phone.backingMusicPath() + QStringLiteral("/musicInfo.db");
    FolderKind kind = learnFolderKind(folder);
    // The child is told further down that renames do not work, so the probe has to agree, or the
    // test would follow a path that this phone's kind does not take.
    QVERIFY(kind.phone && kind.canCreate && !kind.canRename);
    const FolderIdentity identity = identifyFolder(folder, kind);
    CatalogueHome home = CatalogueHome::decide(folder, kind, identity);
    // Nothing is written back first, so the phone has no catalogue under the final name and the
    // cut file will be the sole trace of one.
    QVERIFY(writeTitles(home.databaseFile(), manyTitles(400, QStringLiteral("K"))));

    // Killed after a third of the catalogue: one of 90000 bytes stops at 30000.
    const auto [status, output] = writeBackInChildProcess(
        folder, false, identity,
        {{QStringLiteral("TB_SHIM_KILL_AFTER"), QString::number(QFileInfo(home.databaseFile()).size() / 3)}});
    QVERIFY2(status == QProcess::CrashExit, qPrintable(output));
    const QByteArray cut = bytesOf(onPhone + QStringLiteral(".new"));
    // Any size between nothing and the whole will do here, unlike the exact half in
    // writeBackInChild().
    QVERIFY2(!cut.isEmpty() && cut.size() < QFileInfo(home.databaseFile()).size(), "the kill did not cut the write");

    {
        QTemporaryDir otherComputer;
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherComputer.path()));
        CatalogueHome there = CatalogueHome::decide(folder, kind, identity);
        // Incomplete and not NoneInFolder: the reader notices the cut file although the final name
        // is missing, and makes no local copy from it.
        QCOMPARE(int(there.bringIn().outcome), int(BringInResult::Incomplete));
        QCOMPARE(titlesIn(there.databaseFile()), QStringList{QStringLiteral("<none>")});
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    }
    // Never written back before: the cut file is looked at, and left aside.
    QCOMPARE(int(home.bringIn().outcome), int(BringInResult::Incomplete));
    // An incomplete catalogue on the phone must not cost the local rows: these 400 titles are
    // whole nowhere else yet.
    QCOMPARE(titlesIn(home.databaseFile()), manyTitles(400, QStringLiteral("K")));
    const WriteBackResult result = home.writeBack();
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(bytesOf(onPhone), bytesOf(home.databaseFile()));
}

void TestCatalogueHome::twoWritersOnPhone_data()
{
    QTest::addColumn<int>("rename");
    QTest::newRow("rename unsupported") << int(PhoneMount::Rename::Unsupported);
    QTest::newRow("rename answers EIO (gvfs before 1.58)") << int(PhoneMount::Rename::IoError);
}

// Two windows writing one phone's catalogue back at once, one of them
// failing midway (killed, or the phone full) at a point that moves from
// round to round: after every round the phone holds a whole catalogue,
// this round's or the one before, which another computer reads.
void TestCatalogueHome::twoWritersOnPhone()
{
    QFETCH(int, rename);
    PhoneMount::Options options;
    options.rename = PhoneMount::Rename(rename);
    PhoneMount phone(options);
    TB_MOUNT_PHONE(phone);
    const QString folder = phone.musicPath();
    const FolderKind kind = learnFolderKind(folder);
    QVERIFY(kind.phone && kind.canCreate && !kind.canRename);
    const FolderIdentity identity = identifyFolder(folder, kind);
    CatalogueHome home = CatalogueHome::decide(folder, kind, identity);
    // What the phone holds before a round. It starts with an undisturbed write-back, so even the
    // first round has a whole catalogue to fall back on.
    QStringList before = manyTitles(300, QStringLiteral("Round 0"));
    QVERIFY(writeTitles(home.databaseFile(), before));
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));

    for (int round = 1; round <= 12; ++round) {
        const QStringList titles = manyTitles(300, QStringLiteral("Round %1").arg(round));
        QVERIFY(writeTitles(home.databaseFile(), titles));
        const qint64 size = QFileInfo(home.databaseFile()).size();
        // A quarter to one and a half catalogues in: into the first file a
        // write-back makes, or into the second.
        const QString fault = round % 2 ? QStringLiteral("TB_SHIM_KILL_AFTER") : QStringLiteral("TB_SHIM_FAIL_AFTER");
        // Rounds 1 to 6 stop at 2, 3, 4, 5, 6 and 1 quarters of the size: with 120000 bytes, round
        // 1 stops at 60000 and round 5 at 180000. Odd rounds use the kill setting and even rounds
        // the failing one. Rounds 7 to 12 repeat the same points, with the two processes free to
        // interleave differently.
        const qint64 at = size * (round % 6 + 1) / 4;
        const std::unique_ptr<QProcess> failing =
            startWriteBackChild(folder, false, identity, {{fault, QString::number(at)}});
        // Started before the first child is waited for, so the two can run side by side on the
        // same working copy.
        const std::unique_ptr<QProcess> sound = startWriteBackChild(folder, false, identity, {});
        if (!failing || !sound)
            QFAIL(qPrintable(QStringLiteral("build the targets writeback_shim and writeback_child into ") + helperDir()));
        // The result is not checked: this child may die, report a failure, or find the catalogue
        // already written by the other and end well.
        finishedChild(*failing);
        const auto [status, output] = finishedChild(*sound);
        // The sound writer wrote, or found the other one had (in step), or
        // gave up waiting: never a failure of its own.
        QVERIFY2(status == QProcess::NormalExit && output.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(output)));

        // A new, empty data folder in each round, so the catalogue is read from the phone and not
        // answered from an earlier round's record.
        QTemporaryDir otherComputer;
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherComputer.path()));
        CatalogueHome there = CatalogueHome::decide(folder, kind, identity);
        const BringInResult read = there.bringIn();
        const QStringList seen = titlesIn(there.databaseFile());
        // Put back before the checks and before the next round: its children inherit the variable
        // and must find the working copy of home, not one in this temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
        QVERIFY2(read.outcome == BringInResult::Imported,
                 qPrintable(QStringLiteral("round %1: %2 %3").arg(round).arg(int(read.outcome)).arg(read.detail)));
        QVERIFY2(seen == titles || seen == before,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(seen.mid(0, 2).join(QLatin1Char(',')))));
        // What the phone was seen to hold, which is the older catalogue when neither writer got
        // through. The next round has to fall back to that and not to this round's titles.
        before = seen;
    }
}

// A write-back finds another one under way: it waits for it, up to a bound,
// then says so and leaves the folder's catalogue as it is.
void TestCatalogueHome::secondWriterWaitsOrSaysBusy()
{
    TestDir music;
    const QString inFolder = music.filePath(QStringLiteral("musicInfo.db"));
    CatalogueHome home = decideFor(music.path(), QStringLiteral("phone"));
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("First")}));
    QCOMPARE(int(home.writeBack().outcome), int(WriteBackResult::Written));
    const QByteArray first = bytesOf(inFolder);
    QVERIFY(writeTitles(home.databaseFile(), {QStringLiteral("Second")}));

    // The other window's lock, on the file beside the working copy.
    const QString lockFile = home.databaseFile().chopped(int(qstrlen(".db"))) + QStringLiteral(".lock");
    // The name is the working copy's without its last three characters, plus .lock: x.db gives
    // x.lock. The file is created if the first write-back left none.
    const int other = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    // flock belongs to the open file description, so this descriptor shuts out another one opened
    // on the same file even within one process. LOCK_NB makes the test fail at once if the first
    // write-back still held the lock.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);

    // The lock stays held for the whole of this call, so waiting longer would not help and Busy is
    // the expected end.
    const WriteBackResult busy = home.writeBack(150);
    QCOMPARE(int(busy.outcome), int(WriteBackResult::Failed));
    QCOMPARE(int(busy.failure), int(WriteBackResult::Busy));
    // Giving up has to come before anything is written: the folder keeps the first catalogue and
    // gains no temporary file.
    QCOMPARE(bytesOf(inFolder), first);
    QCOMPARE(entriesOf(music.path()), QStringList{QStringLiteral("musicInfo.db")});

    // The other one ends while this one waits.
    std::thread ends([other] {
        // Keeps the lock for another 200 ms so that the next writeBack() meets it. Closing the
        // sole descriptor releases the flock, just as the end of another process would.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(other);
    });
    const WriteBackResult waited = home.writeBack(10000);
    // Joined before the checks: a failed QCOMPARE returns from the function, and destroying a
    // thread that was not joined ends the program.
    ends.join();
    QCOMPARE(int(waited.outcome), int(WriteBackResult::Written));
    QCOMPARE(titlesIn(inFolder), QStringList{QStringLiteral("Second")});
}

// Runs on a QCoreApplication, without a display; helperDir() needs that object for the program's
// folder. The moc output is included after it because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestCatalogueHome)
#include "tst_cataloguehome.moc"
