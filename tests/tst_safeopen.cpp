// Opening beneath a folder: every case twice, once as this kernel does it
// (openat2) and once in a child whose openat2 is refused as an older
// kernel or a seccomp sandbox refuses it, so the walk part by part answers
// as openat2 does.
#include "base/safeopen.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Plain data without pointers or owned handles, because the child sends it through a pipe as raw
// bytes. Device and inode stand in for the descriptor, which would mean nothing in another
// process.
struct Opened
{
    int error = 0; // errno, 0 when opened
    dev_t device = 0;
    ino_t inode = 0;
    bool openat2Refused = false; // in the child: the filter took hold
    bool noFilter = false;       // in the child: the filter could not be set
};

// Turns the result of openBeneath into values that outlive the descriptor. The mode 0644 matters
// just for the rows that pass O_CREAT.
Opened openHere(int folderFd, const QByteArray &name, int flags)
{
    Opened opened;
    const int fd = openBeneath(folderFd, name, flags, 0644);
    if (fd < 0) {
        // errno is saved before any other call can overwrite it.
        opened.error = errno;
        return opened;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        opened.device = st.st_dev;
        opened.inode = st.st_ino;
    }
    ::close(fd);
    return opened;
}

// openat2 answers ENOSYS from now on in this process, as before Linux 5.6.
bool refuseOpenat2()
{
    // The filter loads the call number and compares it with SYS_openat2. On a match it jumps 0
    // ahead, to the ENOSYS answer; otherwise it jumps 1 ahead, over that answer to ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    // The order matters: without CAP_SYS_ADMIN the kernel accepts a filter just from a process
    // that has given up gaining privileges. Neither step can be undone, so this must run in a
    // throwaway child, or the later openat2 rows would be refused too.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Forks a child that installs the filter, opens there and sends its Opened back. The child
// inherits folderFd, so both ways start from the same open folder.
Opened openWithoutOpenat2(int folderFd, const QByteArray &name, int flags)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        Opened opened;
        if (!refuseOpenat2()) {
            opened.noFilter = true;
        } else {
            // Probes with a plain open of the folder itself, so that ENOSYS shows the refusal at
            // work and not a problem with the name under test.
            open_how how{};
            how.flags = O_RDONLY | O_DIRECTORY;
            const bool refused = ::syscall(SYS_openat2, folderFd, ".", &how, sizeof how) < 0 && errno == ENOSYS;
            opened = openHere(folderFd, name, flags);
            // Set after openHere, whose returned Opened replaces the whole struct and would wipe
            // the flag.
            opened.openat2Refused = refused;
        }
        // The struct is far smaller than a pipe's buffer, so the write does not wait for the
        // parent to read. _exit then leaves without running the exit handlers or flushing the
        // stdio buffers copied from the parent.
        const ssize_t written = ::write(channel[1], &opened, sizeof opened);
        ::_exit(written == ssize_t(sizeof opened) ? 0 : 1);
    }
    ::close(channel[1]);
    Opened opened;
    // Covers a failed fork: child is -1, the read is passed over and the row ends as skipped.
    opened.noFilter = true;
    // The parent has closed its own write end by now, so a child that dies early gives end of
    // file, a short read, instead of blocking here forever.
    if (child > 0 && ::read(channel[0], &opened, sizeof opened) != ssize_t(sizeof opened))
        opened.noFilter = true;
    ::close(channel[0]);
    // Reaps the child so that no zombie stays behind; its exit status is not looked at, since a
    // short read already tells of failure.
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return opened;
}

} // namespace

class TestSafeOpen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row, so a file made by a "created" row is not there for
    // the next one.
    void init();
    void cleanup();

    void staysInsideTheFolder_data();
    void staysInsideTheFolder();

private:
    std::unique_ptr<TestDir> m_top; // the folder is "in" inside it
};

void TestSafeOpen::init()
{
    m_top = std::make_unique<TestDir>();
    const auto make = [this](const char *name, const char *bytes) {
        return !m_top->createFile(QString::fromUtf8(name), bytes).isEmpty();
    };
    // The target is stored as given and not checked, so it may be missing. A relative one is
    // resolved from the folder holding the link: "../song.mp3" in in/sub leads to in/song.mp3.
    const auto link = [this](const QString &target, const char *name) {
        const QByteArray at = QFile::encodeName(m_top->filePath(QString::fromUtf8(name)));
        return ::symlink(QFile::encodeName(target).constData(), at.constData()) == 0;
    };
    const QString top = m_top->path();
    QVERIFY(make("outside.mp3", "outside"));
    QVERIFY(make("outdir/victim.mp3", "victim"));
    QVERIFY(make("in/song.mp3", "song"));
    QVERIFY(make("in/sub/deep.mp3", "deep"));
    QVERIFY(link(QStringLiteral("song.mp3"), "in/inner link.mp3"));
    QVERIFY(link(top + QStringLiteral("/in/song.mp3"), "in/absolute inner link.mp3"));
    QVERIFY(link(QStringLiteral("../song.mp3"), "in/sub/up.mp3"));
    QVERIFY(link(QStringLiteral("sub"), "in/linked sub"));
    QVERIFY(link(QStringLiteral("."), "in/self"));
    QVERIFY(link(top + QStringLiteral("/outside.mp3"), "in/outer link.mp3"));
    QVERIFY(link(QStringLiteral("../outside.mp3"), "in/relative outer link.mp3"));
    QVERIFY(link(QStringLiteral("../outdir"), "in/linked out"));
    QVERIFY(link(top + QStringLiteral("/outdir"), "in/absolute linked out"));
    QVERIFY(link(QStringLiteral("loop"), "in/loop"));
    // Nothing exists at the target, so an O_CREAT that followed this link would make a new file
    // beside "in".
    QVERIFY(link(QStringLiteral("../new outside.mp3"), "in/dangling out.mp3"));
}

void TestSafeOpen::cleanup()
{
    m_top.reset();
}

void TestSafeOpen::staysInsideTheFolder_data()
{
    QTest::addColumn<bool>("withoutOpenat2");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("error");    // 0: opened; -1: refused, whatever the reason
    QTest::addColumn<QString>("opens"); // below the test's folder, when opened

    const int read = O_RDONLY;
    const int folder = O_RDONLY | O_DIRECTORY;
    const int create = O_WRONLY | O_CREAT;
    for (const bool without : {false, true}) {
        // Fills the first column and returns the row, so each use below streams the other four.
        // The suffix keeps the names of the two passes apart.
        const auto row = [without](const char *name) -> QTestData & {
            const QString way = without ? QStringLiteral(", without openat2") : QStringLiteral(", openat2");
            return QTest::newRow(qPrintable(QString::fromUtf8(name) + way)) << without;
        };
        row("song") << QByteArray("song.mp3") << read << 0 << "in/song.mp3";
        row("in a sub-folder") << QByteArray("sub/deep.mp3") << read << 0 << "in/sub/deep.mp3";
        row("link inside") << QByteArray("inner link.mp3") << read << 0 << "in/song.mp3";
        row("absolute link inside") << QByteArray("absolute inner link.mp3") << read << 0 << "in/song.mp3";
        row("link climbing back inside") << QByteArray("sub/up.mp3") << read << 0 << "in/song.mp3";
        row("through a linked sub-folder") << QByteArray("linked sub/deep.mp3") << read << 0 << "in/sub/deep.mp3";
        row("through a link to the folder") << QByteArray("self/song.mp3") << read << 0 << "in/song.mp3";
        row("created") << QByteArray("sub/new.mp3") << create << 0 << "in/sub/new.mp3";
        row("link out") << QByteArray("outer link.mp3") << read << EXDEV << "";
        row("relative link out") << QByteArray("relative outer link.mp3") << read << EXDEV << "";
        row("through a sub-folder linked out") << QByteArray("linked out/victim.mp3") << read << EXDEV << "";
        row("through an absolute link out") << QByteArray("absolute linked out/victim.mp3") << read << EXDEV << "";
        row("parent") << QByteArray("../outside.mp3") << read << EXDEV << "";
        row("parent as the last part") << QByteArray("sub/..") << folder << EXDEV << "";
        row("parent alone") << QByteArray("..") << folder << EXDEV << "";
        // A ".." in the name itself is refused even where it would end inside, unlike the one
        // within the target of sub/up.mp3, which is accepted.
        row("dot-dot that stays inside") << QByteArray("sub/../song.mp3") << read << EXDEV << "";
        row("absolute name") << QByteArray("/") << folder << EXDEV << "";
        row("link not to be followed") << QByteArray("inner link.mp3") << (read | O_NOFOLLOW) << ELOOP << "";
        row("link to itself") << QByteArray("loop") << read << ELOOP << "";
        row("missing") << QByteArray("missing.mp3") << read << ENOENT << "";
        row("created through a dangling link out") << QByteArray("dangling out.mp3") << create << -1 << "";
    }
}

void TestSafeOpen::staysInsideTheFolder()
{
    QFETCH(bool, withoutOpenat2);
    QFETCH(QByteArray, name);
    QFETCH(int, flags);
    QFETCH(int, error);
    QFETCH(QString, opens);

    const int folder = openFolderFd(QFile::encodeName(m_top->filePath(QStringLiteral("in"))));
    QVERIFY(folder >= 0);
    const Opened opened = withoutOpenat2 ? openWithoutOpenat2(folder, name, flags) : openHere(folder, name, flags);
    ::close(folder);
    if (withoutOpenat2) {
        // Checked before openat2Refused, which stays false when no filter was set and would fail
        // the row instead of skipping it.
        if (opened.noFilter)
            QSKIP("this system lets no seccomp filter refuse openat2");
        QVERIFY(opened.openat2Refused);
    }

    if (error < 0)
        QVERIFY2(opened.error != 0, "opened");
    else
        QCOMPARE(opened.error, error);
    if (error == 0) {
        // Compares identity, not just success: device and inode together name one file, so opening
        // a wrong file inside the folder fails as well.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(m_top->filePath(opens)).constData(), &st), 0);
        QCOMPARE(opened.device, st.st_dev);
        QCOMPARE(opened.inode, st.st_ino);
    }
    // Nothing written outside the folder, nothing there changed.
    QCOMPARE(QDir(m_top->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"in", "outdir", "outside.mp3"}));
    QCOMPARE(QDir(m_top->filePath(QStringLiteral("outdir"))).entryList(QDir::Files), QStringList{"victim.mp3"});
}

QTEST_GUILESS_MAIN(TestSafeOpen)
#include "tst_safeopen.moc"
