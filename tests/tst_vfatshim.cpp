// The LD_PRELOAD shim that makes a fusefat mount answer as the kernel's vfat
// driver does: other suites rely on it to stand for a real FAT32 card.

#include "deviceimage.h"
#include "testdir.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

// Gives an empty string when the variable is unset; the helper paths then start at the root
// folder, and initTestCase stops with its build hint.
QString helperDir()
{
    return QString::fromLocal8Bit(qgetenv("TB_TEST_BINARY_DIR"));
}

// Puts an errno value in the form the expected answers use, so they compare as text with the lines
// fs_calls prints: 0 becomes "ok", EINVAL becomes "22" on Linux.
QString code(int error)
{
    return error == 0 ? QStringLiteral("ok") : QString::number(error);
}

} // namespace

// The tests share the one FAT32 image that initTestCase mounts. Each makes its calls in a child
// process through calls(), then checks both the answers and, through listing(), the names really
// left on disk. The listing is taken by the test process itself, which this code never puts under
// the shim.
class TestVfatShim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsTheKernel_data();
    void answersAsTheKernel();
    void fusefatAloneAnswersOtherwise();
    void onlyUnderItsRoot();

private:
    // Runs fs_calls on `folder`, under the shim when `root` is given.
    QStringList calls(const QString &folder, const QStringList &arguments, const QString &root);
    // Hidden and system entries count too, so a stray file of either kind fails the comparison.
    // Sorting by name lets the expected lists be written in a fixed order.
    QStringList listing(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    std::unique_ptr<DeviceImage> m_image;
    // Raised before use, so folders run row1, row2 and so on. They are not emptied between rows,
    // so a repeated number would show one row the names of another.
    int m_row = 0;
};

void TestVfatShim::initTestCase()
{
    // The dynamic loader only warns about a preload library it cannot find and runs the program
    // anyway, so without this check the calls would go unshimmed.
    QVERIFY2(QFile::exists(helperDir() + QStringLiteral("/vfat_kernel_shim.so"))
                 && QFile::exists(helperDir() + QStringLiteral("/fs_calls")),
             qPrintable(QStringLiteral("build the targets vfat_kernel_shim and fs_calls into %1").arg(helperDir())));
    m_image = std::make_unique<DeviceImage>(DeviceImage::Fat32);
    TB_MOUNT_OR_SKIP(*m_image);
}

// Returns one entry per non-empty output line. On failure the single entry holds the error output,
// so the caller's QCOMPARE shows the reason.
QStringList TestVfatShim::calls(const QString &folder, const QStringList &arguments, const QString &root)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!root.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), helperDir() + QStringLiteral("/vfat_kernel_shim.so"));
        env.insert(QStringLiteral("TB_VFAT_SHIM_ROOT"), root);
        // A preloaded library comes before the ASan runtime, which a sanitizer build would
        // otherwise refuse at start.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    }
    process.setProcessEnvironment(env);
    process.start(helperDir() + QStringLiteral("/fs_calls"), QStringList{folder} + arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {QStringLiteral("fs_calls failed: ") + QString::fromLocal8Bit(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestVfatShim::answersAsTheKernel_data()
{
    // A flat list: each call's name followed by its one or two paths. The answers column holds one
    // entry per call, not per argument.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("after");

    const QString inval = code(EINVAL);
    QStringList refused;
    QStringList refusedAnswers;
    for (const char *name : {"What?.mp3", "A: B.mp3", "Star*.mp3", "Say \"Hi\".mp3", "Pipe|Line.mp3", "<Tag>.mp3",
                             "Back\\slash.mp3", "tab\t.mp3", "bell\x07.mp3", "song.mp3 "}) {
        refused << QStringLiteral("create") << QString::fromUtf8(name);
        refusedAnswers << inval;
    }
    QTest::newRow("refused names") << refused << refusedAnswers << QStringList();
    // "x.." loses both dots and meets the "x" made just before, hence EEXIST.
    QTest::newRow("trailing dots dropped on create")
        << QStringList{"create", "x.", "create", "x..", "create", "song.mp3."} << QStringList{"ok", code(EEXIST), "ok"}
        << QStringList{"song.mp3", "x"};
    QTest::newRow("through the folder's descriptor")
        << QStringList{"createat", "a:b", "createat", "y.", "createat", "a>b."} << QStringList{inval, "ok", inval}
        << QStringList{"y"};
    QTest::newRow("through openat2") << QStringList{"openat2", "a|b", "openat2", "z."} << QStringList{inval, "ok"}
                                     << QStringList{"z"};
    QTest::newRow("mkdir") << QStringList{"mkdir", "d:", "mkdir", "d."} << QStringList{inval, "ok"}
                           << QStringList{"d"};
    // The refused rename must leave "x" in place, or the second one would have nothing to move.
    QTest::newRow("rename targets") << QStringList{"create", "x", "rename", "x", "y?", "rename", "x", "y."}
                                    << QStringList{"ok", inval, "ok"} << QStringList{"y"};
    // "y" does not exist, so EINVAL here refuses the kind of rename, not a name clash.
    QTest::newRow("rename without replacing") << QStringList{"create", "x", "renamenoreplace", "x", "y"}
                                              << QStringList{"ok", inval} << QStringList{"x"};
    QTest::newRow("no links") << QStringList{"create", "x", "link", "x", "y", "linkat", "x", "z"}
                              << QStringList{"ok", code(EPERM), code(EPERM)} << QStringList{"x"};
    QTest::newRow("unlink finds the name without its dot") << QStringList{"create", "x", "unlink", "x."}
                                                           << QStringList{"ok", "ok"} << QStringList();
    QTest::newRow("ordinary names pass") << QStringList{"create", "Song.mp3", "rename", "Song.mp3", "Other.mp3"}
                                         << QStringList{"ok", "ok"} << QStringList{"Other.mp3"};
}

void TestVfatShim::answersAsTheKernel()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, after);

    // Each row in a fresh folder below the mount.
    const QString folder = m_image->mountPoint() + QStringLiteral("/row%1").arg(++m_row);
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(calls(folder, arguments, m_image->mountPoint()), answers);
    QCOMPARE(listing(folder), after);
}

// Without the shim fusefat says EPERM and keeps the trailing dot: what the
// shim changes.
void TestVfatShim::fusefatAloneAnswersOtherwise()
{
    const QString folder = m_image->mountPoint() + QStringLiteral("/plain");
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(calls(folder, {"create", "What?.mp3", "create", "x."}, QString()), (QStringList{code(EPERM), "ok"}));
    QCOMPARE(listing(folder), QStringList{"x."});
}

void TestVfatShim::onlyUnderItsRoot()
{
    TestDir elsewhere;
    // The shim is loaded, but its root is the mount, so a colon, a trailing dot, a hard link and a
    // no-replace rename all succeed in this folder.
    QCOMPARE(calls(elsewhere.path(), {"create", "a:b.", "link", "a:b.", "c", "renamenoreplace", "c", "d"},
                   m_image->mountPoint()),
             (QStringList{"ok", "ok", "ok"}));
    QCOMPARE(listing(elsewhere.path()), (QStringList{"a:b.", "d"}));
}

QTEST_GUILESS_MAIN(TestVfatShim)
#include "tst_vfatshim.moc"
