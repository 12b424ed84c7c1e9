// The phone fixture answers each call as gvfs does on an MTP phone, so that
// the tests built on it can trust it.
#include "phonemount.h"
#include "testdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <thread>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Profile = PhoneMount::Profile;
using Rename = PhoneMount::Rename;

// Lets the two enums be used as QtTest columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PhoneMount::Profile)
Q_DECLARE_METATYPE(PhoneMount::Rename)

namespace {

// Each byte is the digit of its own offset, so a changed content shows at once which positions
// were written or cut.
const QByteArray kSong = "0123456789";

// For use inside a call: the temporary lives until the end of the full expression, so constData()
// on it stays valid for the system call but must not be kept.
QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

// "EPERM" rather than a number in a failure's message.
QByteArray errorName(int error)
{
    if (error == 0)
        return "success";
    // A glibc function that returns null for a number it does not know; such an error is shown as
    // its number.
    const char *name = strerrorname_np(error);
    return name ? QByteArray(name) : QByteArray::number(error);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // False if the file cannot be opened or takes fewer bytes than given. The QFile closes when
    // the function returns, so the data are written out by then.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

PhoneMount::Options phone(Profile profile, Rename rename = Rename::Works, int delayMs = 0)
{
    // Fields not set here, such as the maker, the rate or the log path, keep their defaults.
    PhoneMount::Options options;
    options.profile = profile;
    options.rename = rename;
    options.delayMs = delayMs;
    return options;
}

QString profileName(Profile profile)
{
    return profile == Profile::Edit ? QStringLiteral("edit") : QStringLiteral("noedit");
}

// The fields of the line of /proc/self/mountinfo for `path`, empty if none.
QList<QByteArray> mountInfoFor(const QString &path)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    // The whole file is read at once, because files under /proc report a size of 0 and cannot be
    // read by size.
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The fifth field of a line, index 4, is the mount point. The size check also passes over
        // the empty piece after the last newline. The kernel writes a space in a path as \040, so
        // only a path without spaces can match.
        if (fields.size() > 4 && fields[4] == bytes(path))
            return fields;
    }
    return {};
}

// Entries of a folder with the type the listing gave, without "." and "..".
QMap<QByteArray, unsigned char> listing(const QString &folder)
{
    // The map sorts by name, so tests can compare keys() whatever order the folder gave. A folder
    // that cannot be opened also yields an empty map.
    QMap<QByteArray, unsigned char> entries;
    DIR *dir = ::opendir(bytes(folder).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.insert(name, entry->d_type);
    }
    ::closedir(dir);
    return entries;
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    // lstat() looks at a link itself and not at its target. 0 stands for failure, which
    // newInodeNumbersOnEveryMount() checks for.
    return ::lstat(bytes(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Writing calls, each on the Music folder holding "song.mp3" (kSong).
enum class WriteCall {
    Create,        // O_CREAT | O_EXCL, then a write
    CopyWithCp,    // a plain `cp` of a file from this computer
    SeekAndWrite,  // write, seek back, write again
    Ftruncate,
    TruncatePath,
    OpenTruncate,  // O_TRUNC
    Read,
    Mkdir,
    Unlink,
    Rmdir,
};

// Returns the errno of the first step that failed, 0 if none did.
int runWriteCall(WriteCall call, const QString &music, QByteArray *read)
{
    const QByteArray song = bytes(music + QStringLiteral("/song.mp3"));
    const QByteArray created = bytes(music + QStringLiteral("/new.mp3"));
    // Saves errno before closing, since close() may set it anew. It has to be called directly
    // after the step that failed; fd is -1 if the open itself failed.
    auto fail = [](int fd) {
        const int error = errno;
        if (fd != -1)
            ::close(fd);
        return error;
    };
    int fd = -1;
    switch (call) {
    case WriteCall::Create:
        // || stops at the first step that fails, so errno still belongs to that step when fail()
        // reads it.
        if ((fd = ::open(created.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644)) == -1
            || ::write(fd, "abc", 3) != 3)
            return fail(fd);
        break;
    case WriteCall::CopyWithCp: {
        // A folder outside the mount; it and the source file are deleted when this case returns.
        QTemporaryDir local;
        if (!writeFile(local.filePath(QStringLiteral("new.mp3")), "abc"))
            return EIO;
        QProcess cp;
        // Runs the real program, whose sequence of system calls is its own and not that of the
        // Create case.
        cp.start(QStringLiteral("cp"), {local.filePath(QStringLiteral("new.mp3")), QFile::decodeName(created)});
        if (!cp.waitForFinished() || cp.exitStatus() != QProcess::NormalExit)
            return EIO;
        if (cp.exitCode() == 0)
            return 0;
        // The exit code of cp does not say which error it met, so its message is searched for the
        // system's text for ENOTSUP. Every other failure becomes EIO, which no row of
        // writeCalls_data() expects.
        const QByteArray message = cp.readAllStandardError();
        return message.contains(strerror(ENOTSUP)) ? ENOTSUP : EIO;
    }
    case WriteCall::SeekAndWrite:
        // On "0123456789", "ab" replaces offsets 0 and 1 and, after the seek, "XY" replaces 6 and
        // 7: "ab2345XY89". The file keeps its length.
        if ((fd = ::open(song.constData(), O_WRONLY)) == -1 || ::write(fd, "ab", 2) != 2
            || ::lseek(fd, 6, SEEK_SET) != 6 || ::write(fd, "XY", 2) != 2)
            return fail(fd);
        break;
    case WriteCall::Ftruncate:
        // Cuts to four bytes through an open handle and leaves "0123"; the next case does the same
        // by name.
        if ((fd = ::open(song.constData(), O_WRONLY)) == -1 || ::ftruncate(fd, 4) != 0)
            return fail(fd);
        break;
    case WriteCall::TruncatePath:
        return ::truncate(song.constData(), 4) == 0 ? 0 : errno;
    case WriteCall::OpenTruncate:
        // Opening is the whole operation here: O_TRUNC empties the file before anything is
        // written.
        if ((fd = ::open(song.constData(), O_WRONLY | O_TRUNC)) == -1)
            return fail(fd);
        break;
    case WriteCall::Read: {
        if ((fd = ::open(song.constData(), O_RDONLY)) == -1)
            return fail(fd);
        // Larger than the ten bytes of kSong, so a song with extra bytes at its end would show in
        // the comparison.
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
            return fail(fd);
        *read = QByteArray(buffer, int(got));
        break;
    }
    case WriteCall::Mkdir:
        return ::mkdir(bytes(music + QStringLiteral("/Podcasts")).constData(), 0755) == 0 ? 0 : errno;
    case WriteCall::Unlink:
        return ::unlink(song.constData()) == 0 ? 0 : errno;
    case WriteCall::Rmdir:
        return ::rmdir(bytes(music + QStringLiteral("/Old")).constData()) == 0 ? 0 : errno;
    }
    // The cases that left the switch by break have an open fd. A file system may report a failed
    // write only at close, so the result of close() counts as a step too.
    return ::close(fd) == 0 ? 0 : errno;
}

// Calls whose answer does not depend on what was written before.
enum class FixedCall {
    Link,
    Symlink,
    Fsync,
    Fdatasync,
    SetTimes,
    SetTimesToNow,
    SetTimesOnHandle,
    Chmod,
    ExclusiveCreateOfExisting,
};

// Returns the errno of the one call under test, 0 if it succeeded. An open needed beforehand
// reports its own errno.
int runFixedCall(FixedCall call, const QString &music)
{
    const QByteArray song = bytes(music + QStringLiteral("/song.mp3"));
    const QByteArray other = bytes(music + QStringLiteral("/other.mp3"));
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    // Opens the song for reading only, runs the call on the handle and takes errno before close()
    // can change it.
    auto onHandle = [&song](auto action) {
        const int fd = ::open(song.constData(), O_RDONLY);
        if (fd == -1)
            return errno;
        const int error = action(fd) == 0 ? 0 : errno;
        ::close(fd);
        return error;
    };
    // The system call runs while the argument is evaluated, and nothing comes between it and this
    // check, so errno is still its own.
    auto answer = [](int rc) { return rc == 0 ? 0 : errno; };
    switch (call) {
    case FixedCall::Link:
        return answer(::link(song.constData(), other.constData()));
    case FixedCall::Symlink:
        return answer(::symlink("song.mp3", other.constData()));
    case FixedCall::Fsync:
        return onHandle([](int fd) { return ::fsync(fd); });
    case FixedCall::Fdatasync:
        return onHandle([](int fd) { return ::fdatasync(fd); });
    case FixedCall::SetTimes:
        return answer(::utimensat(AT_FDCWD, song.constData(), times, 0));
    case FixedCall::SetTimesToNow:
        // Null means the current time. The kernel applies other permission rules to this than to
        // explicit times, so it is a case of its own.
        return answer(::utimensat(AT_FDCWD, song.constData(), nullptr, 0));
    case FixedCall::SetTimesOnHandle:
        return onHandle([&times](int fd) { return ::futimens(fd, times); });
    case FixedCall::Chmod:
        return answer(::chmod(song.constData(), 0600));
    case FixedCall::ExclusiveCreateOfExisting: {
        // O_EXCL demands that the file does not exist yet, so the call has to fail on the song and
        // leave it as it is.
        const int fd = ::open(song.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        const int error = fd == -1 ? errno : 0;
        if (fd != -1)
            ::close(fd);
        return error;
    }
    }
    // Reached only with a value outside the enum. No row expects EINVAL, so the test would fail.
    return EINVAL;
}

} // namespace

// Placed after the unnamed namespace, because the enums must be declared first and the macro must
// stand at global scope.
Q_DECLARE_METATYPE(WriteCall)
Q_DECLARE_METATYPE(FixedCall)

class TestMtpFs : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeGvfs();
    void unmountsWhenDestroyed();
    void reportsWhyItCannotMount_data();
    void reportsWhyItCannotMount();
    void requestCounter_data();
    void requestCounter();
    void writeCalls_data();
    void writeCalls();
    void rename_data();
    void rename();
    void fixedAnswers_data();
    void fixedAnswers();
    void locksStayOnThisComputer();
    void wholeSecondTimes_data();
    void wholeSecondTimes();
    void newInodeNumbersOnEveryMount();
    void listingAsksForEachEntry_data();
    void listingAsksForEachEntry();
    void fileRequestsByKind();
    void delayBeforeEveryRequest_data();
    void delayBeforeEveryRequest();
};

void TestMtpFs::looksLikeGvfs()
{
    PhoneMount::Options options;
    // Maker, model and serial are set here so that the folder name expected below can be written
    // out in full.
    options.maker = QStringLiteral("Google");
    options.model = QStringLiteral("Pixel 7");
    options.serial = QStringLiteral("28021FDH2000AB");
    PhoneMount mount(options);
    TB_MOUNT_PHONE(mount);

    const QList<QByteArray> fields = mountInfoFor(mount.mountPoint());
    // A mountinfo line has a varying number of optional fields before a single "-". The file
    // system type and the source come right after it, so they are found from the dash and not by a
    // fixed index.
    const int dash = fields.indexOf("-");
    QVERIFY2(dash > 0 && dash + 2 < fields.size(), "no line for the mount in /proc/self/mountinfo");
    QCOMPARE(fields[dash + 1], QByteArray("fuse.gvfsd-fuse"));
    QCOMPARE(fields[dash + 2], QByteArray("gvfsd-fuse"));

    // The three parts are joined by underscores, and the space in "Pixel 7" becomes one as well.
    QCOMPARE(mount.hostFolderName(), QStringLiteral("mtp:host=Google_Pixel_7_28021FDH2000AB"));
    // Exactly one entry at the top: no helper file of the fixture may appear in the listing.
    QCOMPARE(listing(mount.mountPoint()).keys(), QList<QByteArray>{bytes(mount.hostFolderName())});
    QCOMPARE(listing(mount.storagePath()).keys(), QList<QByteArray>{"Music"});
    QVERIFY(QFileInfo(mount.musicPath()).isDir());
    QVERIFY(mount.musicPath().endsWith(
        QStringLiteral("/mtp:host=Google_Pixel_7_28021FDH2000AB/Internal shared storage/Music")));

    // The same folder as the backing store has it.
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/song.mp3"), kSong));
    // Written directly into the backing folder and read through the mount, which shows that both
    // are the same data.
    QCOMPARE(fileBytes(mount.musicPath() + QStringLiteral("/song.mp3")), kSong);

    QVERIFY2(mount.unmount(), qPrintable(mount.errorString()));
    QVERIFY(!mount.isMounted());
    QVERIFY(mountInfoFor(mount.mountPoint()).isEmpty());
    // The path is gone together with the mount, while the check after this one finds the song
    // still in the backing folder.
    QVERIFY(!QFileInfo::exists(mount.musicPath()));
    QCOMPARE(fileBytes(mount.backingMusicPath() + QStringLiteral("/song.mp3")), kSong);
}

void TestMtpFs::unmountsWhenDestroyed()
{
    QString mountPoint;
    int held = -1;
    {
        // The inner block ends the life of the PhoneMount while held is still an open file on it.
        PhoneMount mount;
        TB_MOUNT_PHONE(mount);
        mountPoint = mount.mountPoint();
        QVERIFY(!mountInfoFor(mountPoint).isEmpty());
        // A file left open does not keep the phone mounted.
        held = ::open(bytes(mount.musicPath() + QStringLiteral("/held.mp3")).constData(),
                      O_CREAT | O_WRONLY, 0644);
        QVERIFY(held != -1);
    }
    // Both must be gone although the handle is open: the line in the mount table and the folder it
    // was mounted on.
    QVERIFY(mountInfoFor(mountPoint).isEmpty());
    QVERIFY(!QFileInfo::exists(mountPoint));
    ::close(held);
}

void TestMtpFs::reportsWhyItCannotMount_data()
{
    QTest::addColumn<QByteArray>("binary");
    QTest::addColumn<QString>("reason");
    // An empty value and a path to nothing are two different reasons, and each has to be named in
    // the skip reason.
    QTest::newRow("not built") << QByteArray() << QStringLiteral("not built");
    QTest::newRow("binary gone") << QByteArray("/nonexistent/tb_mtpfs") << QStringLiteral("missing");
}

void TestMtpFs::reportsWhyItCannotMount()
{
    QFETCH(QByteArray, binary);
    QFETCH(QString, reason);
    const QByteArray saved = qgetenv("TB_MTPFS_BINARY");
    qputenv("TB_MTPFS_BINARY", binary);
    PhoneMount mount;
    const bool mounted = mount.mount();
    // Put back before the first check: a QVERIFY that fails leaves the function, and the tests
    // after it would then run without their binary.
    qputenv("TB_MTPFS_BINARY", saved);
    QVERIFY(!mounted);
    QVERIFY2(mount.skipReason().contains(reason), qPrintable(mount.skipReason()));
    // A mount that failed must not leave an entry in the mount table behind.
    QVERIFY(mountInfoFor(mount.mountPoint()).isEmpty());
}

void TestMtpFs::requestCounter_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::newRow("edit") << Profile::Edit;
    QTest::newRow("noedit") << Profile::NoEdit;
}

void TestMtpFs::requestCounter()
{
    QFETCH(Profile, profile);
    PhoneMount mount(phone(profile));
    TB_MOUNT_PHONE(mount);
    // Goes to the backing folder, past the mount, so that it causes no request.
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/a.mp3"), kSong));
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/b.mp3"), kSong));
    // Looks up the folders on the way first, so that the file below costs one lookup and not one
    // for each part of its path.
    QVERIFY(QFileInfo(mount.musicPath()).isDir());

    const qint64 before = mount.requestCount();
    // Mounting and the lookups so far must have been counted; with a counter stuck at 0 the next
    // check would prove nothing.
    QVERIFY(before > 0);
    QCOMPARE(mount.requestCount(), before); // reading it is no request

    QVERIFY(QFileInfo::exists(mount.musicPath() + QStringLiteral("/a.mp3")));
    QCOMPARE(mount.requestCount(), before + 1);

    QVERIFY(mount.resetRequestCount());
    QCOMPARE(mount.requestCount(), qint64(0));
    // A name not asked for before, because the kernel might answer a second question about a.mp3
    // by itself.
    QVERIFY(QFileInfo::exists(mount.musicPath() + QStringLiteral("/b.mp3")));
    QCOMPARE(mount.requestCount(), qint64(1));

    // Hidden from listings, and not a file of the phone.
    QVERIFY(!listing(mount.mountPoint()).contains(".tb-mtpfs-stats"));
    QVERIFY(!QFileInfo::exists(mount.backingMusicPath() + QStringLiteral("/../../../.tb-mtpfs-stats")));

    // A new mount counts from 0 again.
    QVERIFY2(mount.remount(), qPrintable(mount.errorString()));
    QCOMPARE(mount.requestCount(), qint64(0));
}

void TestMtpFs::writeCalls_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<WriteCall>("call");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");   // what to look at afterwards
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content"); // its bytes, if a file

    const QString song = QStringLiteral("song.mp3");
    const QString created = QStringLiteral("new.mp3");
    // One row serves both profiles. The content without editing needs no field: it is the
    // untouched kSong if the file exists, and nothing otherwise.
    struct Row
    {
        const char *name;
        WriteCall call;
        QString look;
        bool existsWithEdit;
        QByteArray withEdit;
        bool existsWithout;
    };
    const Row rows[] = {
        {"create", WriteCall::Create, created, true, "abc", false},
        {"plain cp", WriteCall::CopyWithCp, created, true, "abc", false},
        {"seek while writing", WriteCall::SeekAndWrite, song, true, "ab2345XY89", true},
        {"ftruncate", WriteCall::Ftruncate, song, true, "0123", true},
        {"truncate by name", WriteCall::TruncatePath, song, true, "0123", true},
        {"open with O_TRUNC", WriteCall::OpenTruncate, song, true, "", true},
    };
    // Each entry gives two test rows. With editing the call succeeds; without it the same call
    // must answer ENOTSUP, leave song.mp3 at its ten bytes and not create new.mp3.
    for (const Row &row : rows) {
        QTest::addRow("edit: %s", row.name)
            << Profile::Edit << row.call << 0 << row.look << row.existsWithEdit << row.withEdit;
        // Without the editing extension nothing is written, nothing created.
        QTest::addRow("noedit: %s", row.name) << Profile::NoEdit << row.call << int(ENOTSUP) << row.look
                                              << row.existsWithout << (row.existsWithout ? kSong : QByteArray());
    }
    // These calls answer the same under both profiles, so the expected values are written once.
    for (Profile profile : {Profile::Edit, Profile::NoEdit}) {
        const QByteArray name = profileName(profile).toLatin1();
        QTest::addRow("%s: read", name.constData()) << profile << WriteCall::Read << 0 << song << true << kSong;
        // Folders and deletions need no editing extension.
        QTest::addRow("%s: mkdir", name.constData())
            << profile << WriteCall::Mkdir << 0 << QStringLiteral("Podcasts") << true << QByteArray();
        QTest::addRow("%s: unlink", name.constData()) << profile << WriteCall::Unlink << 0 << song << false << QByteArray();
        QTest::addRow("%s: rmdir", name.constData())
            << profile << WriteCall::Rmdir << 0 << QStringLiteral("Old") << false << QByteArray();
    }
}

void TestMtpFs::writeCalls()
{
    QFETCH(Profile, profile);
    QFETCH(WriteCall, call);
    QFETCH(int, error);
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);

    PhoneMount mount(phone(profile));
    // The song and the folder for the rmdir case are put into the backing folder, since a phone
    // without editing would not take the song through the mount.
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/song.mp3"), kSong));
    QVERIFY(QDir(mount.backingMusicPath()).mkdir(QStringLiteral("Old")));
    TB_MOUNT_PHONE(mount);

    QByteArray read;
    const int answer = runWriteCall(call, mount.musicPath(), &read);
    // Compares names and not numbers, so a failure reads "EPERM" against "ENOTSUP".
    QCOMPARE(errorName(answer), errorName(error));
    if (call == WriteCall::Read)
        QCOMPARE(read, kSong);

    // Looks at the backing folder and not at the mount, so what counts is what reached the phone
    // and not what the kernel remembers.
    const QFileInfo backing(mount.backingMusicPath() + QLatin1Char('/') + name);
    QCOMPARE(backing.exists(), exists);
    // A folder has no bytes to compare, so for mkdir its existence is the whole check.
    if (exists && backing.isFile())
        QCOMPARE(fileBytes(backing.filePath()), content);
}

void TestMtpFs::rename_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<Rename>("behaviour");
    QTest::addColumn<QString>("target"); // relative to the Music folder
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("renamed");   // else still under its old name

    const QString here = QStringLiteral("renamed.mp3");
    const QString elsewhere = QStringLiteral("../Podcasts/renamed.mp3");
    QTest::newRow("works, same folder") << Profile::Edit << Rename::Works << here << 0 << true;
    QTest::newRow("works, other folder") << Profile::Edit << Rename::Works << elsewhere << 0 << true;
    QTest::newRow("eio, same folder") << Profile::Edit << Rename::IoError << here << int(EIO) << false;
    // This behaviour fails only inside one folder: the same rename into another folder goes
    // through. Unsupported fails in both cases.
    QTest::newRow("eio, other folder") << Profile::Edit << Rename::IoError << elsewhere << 0 << true;
    QTest::newRow("unsupported, same folder")
        << Profile::Edit << Rename::Unsupported << here << int(ENOTSUP) << false;
    QTest::newRow("unsupported, other folder")
        << Profile::Edit << Rename::Unsupported << elsewhere << int(ENOTSUP) << false;
    // Renaming needs no editing extension.
    QTest::newRow("noedit, works") << Profile::NoEdit << Rename::Works << here << 0 << true;
    QTest::newRow("noedit, eio") << Profile::NoEdit << Rename::IoError << here << int(EIO) << false;
}

void TestMtpFs::rename()
{
    QFETCH(Profile, profile);
    QFETCH(Rename, behaviour);
    QFETCH(QString, target);
    QFETCH(int, error);
    QFETCH(bool, renamed);

    PhoneMount mount(phone(profile, behaviour));
    // The target of the "other folder" rows; it lies beside Music and must exist before the
    // rename.
    QVERIFY(QDir(mount.backingMusicPath()).mkpath(QStringLiteral("../Podcasts")));
    // The bytes count up in steps of 7 and wrap at 256: byte 36 is 252 and byte 37 is 259 - 256 =
    // 3. As 7 is odd, all 256 values occur before the pattern repeats.
    QByteArray data(200 * 1024, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    // Where the phone can take them, the data are sent first, as a copy
    // to a temporary name does.
    if (profile == Profile::NoEdit)
        QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/part.tmp"), data));
    TB_MOUNT_PHONE(mount);
    const QString from = mount.musicPath() + QStringLiteral("/part.tmp");
    // With editing, the file is written through the mount just before the rename; without it, the
    // file was put into the backing folder before mounting.
    if (profile == Profile::Edit)
        QVERIFY(writeFile(from, data));

    const QString to = mount.musicPath() + QLatin1Char('/') + target;
    const int answer = ::rename(bytes(from).constData(), bytes(to).constData()) == 0 ? 0 : errno;
    QCOMPARE(errorName(answer), errorName(error));

    const QString oldBacking = mount.backingMusicPath() + QStringLiteral("/part.tmp");
    const QString newBacking = mount.backingMusicPath() + QLatin1Char('/') + target;
    // Together with the next check this means that exactly one of the two names exists: a failed
    // rename leaves no copy, a successful one no old name.
    QCOMPARE(QFileInfo::exists(oldBacking), !renamed);
    QCOMPARE(QFileInfo::exists(newBacking), renamed);
    QVERIFY(fileBytes(renamed ? newBacking : oldBacking) == data);
    // And the mount shows the same.
    QCOMPARE(QFileInfo::exists(from), !renamed);
    QCOMPARE(QFileInfo::exists(to), renamed);
}

void TestMtpFs::fixedAnswers_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<FixedCall>("call");
    QTest::addColumn<int>("error");
    struct Row
    {
        const char *name;
        FixedCall call;
        int error;
    };
    const Row rows[] = {
        {"link", FixedCall::Link, EPERM},
        {"symlink", FixedCall::Symlink, EPERM},
        {"fsync", FixedCall::Fsync, 0},
        {"fdatasync", FixedCall::Fdatasync, 0},
        {"utimensat", FixedCall::SetTimes, ENOTSUP},
        {"utimensat to now", FixedCall::SetTimesToNow, ENOTSUP},
        {"futimens", FixedCall::SetTimesOnHandle, ENOTSUP},
        {"chmod", FixedCall::Chmod, ENOTSUP},
        {"O_EXCL on an existing file", FixedCall::ExclusiveCreateOfExisting, EEXIST},
    };
    // Both profiles are run against the same expected answers: none of these calls depends on the
    // editing extension.
    for (Profile profile : {Profile::Edit, Profile::NoEdit})
        for (const Row &row : rows)
            QTest::addRow("%s: %s", qPrintable(profileName(profile)), row.name) << profile << row.call << row.error;
}

void TestMtpFs::fixedAnswers()
{
    QFETCH(Profile, profile);
    QFETCH(FixedCall, call);
    QFETCH(int, error);
    PhoneMount mount(phone(profile));
    const QString song = mount.backingMusicPath() + QStringLiteral("/song.mp3");
    QVERIFY(writeFile(song, kSong));
    struct stat before {};
    // Taken from the backing file before mounting, as the state that every call has to leave
    // unchanged.
    QCOMPARE(::stat(bytes(song).constData(), &before), 0);
    TB_MOUNT_PHONE(mount);

    const int answer = runFixedCall(call, mount.musicPath());
    QCOMPARE(errorName(answer), errorName(error));

    // The song is untouched, and nothing appeared beside it.
    struct stat after {};
    QCOMPARE(::stat(bytes(song).constData(), &after), 0);
    QCOMPARE(fileBytes(song), kSong);
    // Mode and time to the nanosecond: a chmod or a change of times that reports an error must not
    // have been carried out all the same.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // A link or symlink that was refused would show here as other.mp3 if it had been made after
    // all.
    QCOMPARE(listing(mount.backingMusicPath()).keys(), QList<QByteArray>{"song.mp3"});
}

void TestMtpFs::locksStayOnThisComputer()
{
    PhoneMount mount;
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/song.mp3"), kSong));
    TB_MOUNT_PHONE(mount);
    const QString song = mount.musicPath() + QStringLiteral("/song.mp3");
    // Open for writing too, because fcntl() grants a write lock only on a handle that can write.
    const int fd = ::open(bytes(song).constData(), O_RDWR);
    QVERIFY(fd != -1);

    // Reset after the open, so that the locks alone could raise the count.
    QVERIFY(mount.resetRequestCount());
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Start and length stay 0, which means the whole file. Linux keeps these record locks apart
    // from those of flock(), so both kinds are tried, and neither call waits.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(fd, F_SETLK, &range), 0);
    QCOMPARE(mount.requestCount(), qint64(0)); // the phone never heard of them

    // Yet another process on this computer sees them.
    QProcess other;
    // -n makes the program give up at once if the lock is taken, and -E 42 sets its exit code for
    // that case. If it got the lock it would run "true" and exit with 0.
    other.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("42"),
                                          song, QStringLiteral("true")});
    QVERIFY(other.waitForFinished());
    QCOMPARE(other.exitCode(), 42);
    ::close(fd);
}

void TestMtpFs::wholeSecondTimes_data()
{
    QTest::addColumn<long>("nanoseconds");
    QTest::newRow("none") << 0L;
    QTest::newRow("one") << 1L;
    QTest::newRow("half a second") << 500000000L;
    // Tells cutting from rounding: a time rounded to the nearest second would come out one second
    // late.
    QTest::newRow("almost a second") << 999999999L;
}

void TestMtpFs::wholeSecondTimes()
{
    QFETCH(long, nanoseconds);
    PhoneMount mount;
    const QString backing = mount.backingMusicPath() + QStringLiteral("/song.mp3");
    QVERIFY(writeFile(backing, kSong));
    // The first entry is the access time and the second the modification time. Their seconds
    // differ, so a mix-up of the two would show.
    const timespec times[2] = {{1700000001, nanoseconds}, {1700000002, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, bytes(backing).constData(), times, 0), 0);
    TB_MOUNT_PHONE(mount);

    struct stat st {};
    QCOMPARE(::stat(bytes(mount.musicPath() + QStringLiteral("/song.mp3")).constData(), &st), 0);
    // The fraction is dropped: with 999999999 nanoseconds the file still shows 1700000001 and not
    // 1700000002.
    QCOMPARE(st.st_atim.tv_sec, time_t(1700000001));
    QCOMPARE(st.st_mtim.tv_sec, time_t(1700000002));
    QCOMPARE(st.st_atim.tv_nsec, 0L);
    QCOMPARE(st.st_mtim.tv_nsec, 0L);
    QCOMPARE(st.st_ctim.tv_nsec, 0L);

    // A file written through the mount just now too.
    const QString written = mount.musicPath() + QStringLiteral("/new.mp3");
    QVERIFY(writeFile(written, kSong));
    QCOMPARE(::stat(bytes(written).constData(), &st), 0);
    // Only the fraction is checked, since the second in which the file was written is not known
    // beforehand.
    QCOMPARE(st.st_mtim.tv_nsec, 0L);
    QCOMPARE(st.st_ctim.tv_nsec, 0L);
}

void TestMtpFs::newInodeNumbersOnEveryMount()
{
    PhoneMount mount;
    // Two files and a folder; the Music folder itself is added as a fourth entry by the lambda
    // below.
    const QStringList names = {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("Album")};
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/a.mp3"), kSong));
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/b.mp3"), kSong));
    QVERIFY(QDir(mount.backingMusicPath()).mkdir(QStringLiteral("Album")));
    TB_MOUNT_PHONE(mount);
    QVERIFY(writeFile(mount.musicPath() + QStringLiteral("/written.mp3"), "kept"));

    // Always returns the numbers in the same order, names first and Music last, so index i means
    // the same entry on every mount.
    auto inodes = [&] {
        QList<ino_t> numbers;
        for (const QString &name : names)
            numbers << inodeOf(mount.musicPath() + QLatin1Char('/') + name);
        numbers << inodeOf(mount.musicPath());
        return numbers;
    };
    QList<QList<ino_t>> mounts{inodes()};
    QCOMPARE(inodes(), mounts.first()); // stable within one mount
    // A set drops duplicates: four different entries must have four different numbers, 3 + 1.
    QCOMPARE(QSet<ino_t>(mounts.first().begin(), mounts.first().end()).size(), names.size() + 1);
    // 0 is what inodeOf() returns when it fails, and without this check a single missing file
    // would pass as a number.
    QVERIFY(!mounts.first().contains(0));

    for (int replug = 1; replug <= 2; ++replug) {
        QVERIFY2(mount.remount(), qPrintable(mount.errorString()));
        mounts << inodes();
        // Compares each entry with its number on the mount just before: the first remount with
        // mounts[0], the second with mounts[1].
        for (int i = 0; i < mounts.last().size(); ++i)
            QVERIFY2(mounts.last()[i] != mounts[replug - 1][i], qPrintable(QStringLiteral("entry %1").arg(i)));
        // The phone kept what was written to it.
        QCOMPARE(fileBytes(mount.musicPath() + QStringLiteral("/written.mp3")), QByteArray("kept"));
    }
}

void TestMtpFs::listingAsksForEachEntry_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("empty folder") << 0;
    QTest::newRow("one file") << 1;
    QTest::newRow("300 files") << 300;
}

void TestMtpFs::listingAsksForEachEntry()
{
    QFETCH(int, files);
    PhoneMount mount;
    QSet<QByteArray> names;
    for (int i = 0; i < files; ++i) {
        // Four digits with leading zeros, as in "Song 0007.mp3"; the space also takes such a name
        // through the fixture.
        const QString name = QStringLiteral("Song %1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(writeFile(mount.backingMusicPath() + QLatin1Char('/') + name, kSong));
        names << bytes(name);
    }
    TB_MOUNT_PHONE(mount);
    // Looks up the path beforehand, so that these lookups are not charged to the listing.
    QVERIFY(QFileInfo(mount.musicPath()).isDir());

    // Opening the folder asks for the handles and then for every entry's
    // information; the names come without attributes all the same.
    QVERIFY(mount.resetRequestCount());
    const QMap<QByteArray, unsigned char> entries = listing(mount.musicPath());
    const QMap<QByteArray, qint64> forListing = mount.requestCounts();
    QCOMPARE(QSet<QByteArray>(entries.keyBegin(), entries.keyEnd()), names);
    // Without a type in the listing, a program has to ask for each entry's attributes to tell a
    // file from a folder.
    for (unsigned char type : entries)
        QCOMPARE(int(type), int(DT_UNKNOWN));
    QCOMPARE(forListing.value("opendir"), qint64(1));
    QCOMPARE(forListing.value("entry"), qint64(files));
    QCOMPARE(forListing.value("close"), qint64(1));
    // Leaves room for the kernel to check the folder itself again, but far too little for one
    // lookup per file.
    QVERIFY2(forListing.value("lookup") <= 2, qPrintable(QString::number(forListing.value("lookup"))));
    // The total must be the sum of the kinds, so no request goes uncounted or under two names.
    QCOMPARE(mount.requestCount(), qint64(std::accumulate(forListing.begin(), forListing.end(), qint64(0))));

    // Then each entry's attributes take one lookup of their own.
    for (const QByteArray &name : names) {
        struct stat st {};
        // The name is appended to the encoded path as raw bytes, just as the listing gave it.
        QCOMPARE(::lstat(bytes(mount.musicPath() + QLatin1Char('/')).append(name).constData(), &st), 0);
    }
    const QMap<QByteArray, qint64> after = mount.requestCounts();
    const qint64 forEntries = after.value("lookup") - forListing.value("lookup");
    // At least one lookup per entry, and up to two more for the folder: 300 to 302 for 300 files.
    // Were the listing's answers reused, the number would stay below that.
    QVERIFY2(forEntries >= files && forEntries <= files + 2,
             qPrintable(QStringLiteral("%1 requests for %2 entries").arg(forEntries).arg(files)));
    // Still the single opendir of the listing: asking for attributes does not list the folder
    // again.
    QCOMPARE(after.value("opendir"), qint64(1));
}

// What reading, writing, closing and syncing a file cost, by kind; and the
// log names the thread that asked.
void TestMtpFs::fileRequestsByKind()
{
    PhoneMount::Options options = phone(Profile::Edit);
    // Declared before the mount and therefore destroyed after it, so the folder of the log exists
    // for as long as the mount can write to it.
    TestDir logs;
    options.logPath = logs.path() + QStringLiteral("/requests.log");
    PhoneMount mount(options);
    QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/a.mp3"), QByteArray(100000, 'a')));
    TB_MOUNT_PHONE(mount);
    QVERIFY(QFileInfo(mount.musicPath()).isDir());
    // The lookups of the folder path are made before the reset, so that the counts cover the calls
    // on the files.
    QVERIFY(mount.resetRequestCount());

    const int fd = ::open(bytes(mount.musicPath() + QStringLiteral("/a.mp3")).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    char buffer[4096];
    QCOMPARE(::pread(fd, buffer, sizeof buffer, 0), ssize_t(sizeof buffer));
    QCOMPARE(::pwrite(fd, "b", 1, 0), ssize_t(1));
    QCOMPARE(::fsync(fd), 0);
    QCOMPARE(::close(fd), 0);
    // The call has to fail, yet it counts as a request: the phone side was asked and refused.
    QCOMPARE(::link(bytes(mount.musicPath() + QStringLiteral("/a.mp3")).constData(),
                    bytes(mount.musicPath() + QStringLiteral("/b.mp3")).constData()), -1);

    const QMap<QByteArray, qint64> counts = mount.requestCounts();
    QCOMPARE(counts.value("open"), qint64(1));
    QCOMPARE(counts.value("close"), qint64(1)); // a flush and an fsync ask nothing
    // A minimum only, because the kernel may read ahead and split one pread() into several
    // requests.
    QVERIFY(counts.value("read") >= 1);
    QCOMPARE(counts.value("write"), qint64(1));
    QCOMPARE(counts.value("opendir"), qint64(0));
    QCOMPARE(counts.value("link"), qint64(1));

    // Every request of this test came from this thread, and says so.
    const QList<PhoneMount::LoggedRequest> logged = mount.loggedRequests();
    QVERIFY(!logged.isEmpty());
    const auto fromHere = std::count_if(logged.begin(), logged.end(), [](const PhoneMount::LoggedRequest &request) {
        return request.tid == qint64(::gettid());
    });
    // Counts on the open and the write alone, 1 + 1 = 2, as the least that must carry this
    // thread's id.
    QVERIFY2(fromHere >= counts.value("open") + counts.value("write"), qPrintable(QString::number(fromHere)));
    QVERIFY(std::any_of(logged.begin(), logged.end(), [](const PhoneMount::LoggedRequest &request) {
        return request.kind == "open" && request.path.endsWith("/Music/a.mp3");
    }));
    // A thread of its own is told apart.
    qint64 otherTid = 0;
    // The name does not exist, so the stat() fails; the lookup it causes is all that matters, and
    // its result is ignored.
    std::thread other([&] {
        otherTid = ::gettid();
        struct stat st {};
        ::stat(bytes(mount.musicPath() + QStringLiteral("/no such song.mp3")).constData(), &st);
    });
    // Once the thread has been joined, otherTid may be read here and its request has been made
    // before the log is fetched.
    other.join();
    const QList<PhoneMount::LoggedRequest> later = mount.loggedRequests();
    // Starts after the entries already seen; this relies on the log only growing between the two
    // calls.
    QVERIFY(std::any_of(later.begin() + logged.size(), later.end(), [&](const PhoneMount::LoggedRequest &request) {
        return request.tid == otherTid && request.kind == "lookup";
    }));
}

void TestMtpFs::delayBeforeEveryRequest_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("fileSize");
    // At least 24 requests of 25 ms each: 600 ms or more for the eight files.
    QTest::newRow("per request") << 25 << qint64(0) << 10;
    // Eight files of 200000 bytes are 1600000 bytes, which take 1600 ms at 1000000 bytes per
    // second.
    QTest::newRow("per byte") << 0 << qint64(1000000) << 200000;
    // Both costs add up: 800 ms for the bytes at twice the rate, and 10 ms more for each request.
    QTest::newRow("both") << 10 << qint64(2000000) << 200000;
}

// The simulated pipe is never faster than its delay and rate allow.
void TestMtpFs::delayBeforeEveryRequest()
{
    QFETCH(int, delayMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, fileSize);
    PhoneMount::Options options = phone(Profile::Edit, Rename::Works, delayMs);
    options.bytesPerSecond = bytesPerSecond;
    PhoneMount mount(options);
    // Eight separate files, each read once, so that no content can come from what the kernel kept
    // of an earlier read.
    for (int i = 0; i < 8; ++i)
        QVERIFY(writeFile(mount.backingMusicPath() + QStringLiteral("/%1.mp3").arg(i), QByteArray(fileSize, 'x')));
    TB_MOUNT_PHONE(mount);
    QVERIFY(QFileInfo(mount.musicPath()).isDir());

    QVERIFY(mount.resetRequestCount());
    QElapsedTimer clock;
    clock.start();
    qint64 bytesRead = 0;
    for (int i = 0; i < 8; ++i) {
        QFile file(mount.musicPath() + QStringLiteral("/%1.mp3").arg(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytesRead += file.readAll().size();
    }
    const qint64 elapsed = clock.elapsed();
    // The kernel sends a close's release after close() returned: the last
    // one may be paid for after the clock stopped.
    const qint64 requests = mount.requestCount() - mount.requestCounts().value("close");
    QCOMPARE(bytesRead, qint64(8) * fileSize);
    QVERIFY(requests >= 8 * 3); // a lookup, an open and a read each
    // A rate of 0 means no limit, and the test for it also avoids dividing by zero. Whole-number
    // division rounds down, so the bound is never above the true cost.
    const qint64 least = requests * delayMs + (bytesPerSecond ? bytesRead * 1000 / bytesPerSecond : 0);
    // Checks a lower limit only: a slow or busy computer makes the run longer and cannot make it
    // fail.
    QVERIFY2(elapsed >= least,
             qPrintable(QStringLiteral("%1 requests, %2 bytes in %3 ms").arg(requests).arg(bytesRead).arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestMtpFs)
#include "tst_mtpfs.moc"
