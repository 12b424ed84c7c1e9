// A phone chosen while the user's data folder (where the working copy of its
// catalogue, its records and the copy journal live) cannot be written: full,
// or a file where the folder should be (the tests run as root, whom a
// read-only mode does not stop). The phone's table still shows its songs,
// the window names the data folder and the system's reason as the cause,
// nothing is written to the phone's catalogue, and a copy that needs the
// journal says the data folder is why it was refused.

#include "copytesting.h"
#include "phonemount.h"
#include "song.h"
#include "testdir.h"
#include "tmpfsmount.h"
#include "windowdriving.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace copytesting;
using namespace windowdriving;

namespace {

const Song phoneSong = Song().artist(QStringLiteral("Phone")).album(QStringLiteral("Pocket"));
constexpr int songsOnPhone = 20;

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the file system of `folder` to its last byte.
bool fill(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    qint64 written = 0;
    for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;)
        written += n;
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full && written > 0;
}

} // namespace

class TestUiDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void phoneWithUnwritableDataFolder_data();
    void phoneWithUnwritableDataFolder();

private:
    QTemporaryDir m_home;
    QString m_previousDir;
};

void TestUiDataFolder::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(useHome(m_home, R"({"ignoreLyric": false, "sortBy": 1, "language": "Chinese"})"));
}

void TestUiDataFolder::cleanupTestCase()
{
    QDir::setCurrent(m_previousDir);
}

void TestUiDataFolder::init()
{
    QVERIFY(QDir::setCurrent(m_home.path()));
    QVERIFY(useHome(m_home, R"({"ignoreLyric": false, "sortBy": 1, "language": "Chinese"})"));
}

void TestUiDataFolder::phoneWithUnwritableDataFolder_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("error");
    QTest::newRow("full") << true << ENOSPC;
    QTest::newRow("a file where the folder should be") << false << ENOTDIR;
}

void TestUiDataFolder::phoneWithUnwritableDataFolder()
{
    QFETCH(bool, full);
    QFETCH(int, error);

    // Without rename every song is written under its own name, journalled.
    PhoneMount::Options options;
    options.rename = PhoneMount::Rename::Unsupported;
    options.serial = QStringLiteral("DATA%1").arg(int(full));
    PhoneMount phone(options);
    TB_MOUNT_PHONE(phone);
    QVERIFY(QDir().mkpath(phone.backingMusicPath()));
    QStringList titles;
    for (int i = 0; i < songsOnPhone; ++i) {
        titles << QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = phone.backingMusicPath() + QStringLiteral("/song%1.mp3").arg(i);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(silentMp3Frames());
        file.close();
        QVERIFY(writeMp3Tags(path, phoneSong.title(titles.last())));
    }
    TestDir local;
    local.createMp3(QStringLiteral("mine.mp3"), phoneSong.title(QStringLiteral("Mine")));
    local.createFile(QStringLiteral("mine.lrc"), "[00:01]mine");

    // The phone's catalogue, written by a window on a sound data folder.
    const QString catalogue = phone.backingMusicPath() + QStringLiteral("/musicInfo.db");
    {
        ModalAnswers answers;
        Tunebridge window;
        choose(window, answers, REMOTE, phone.musicPath());
        QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    }
    QCOMPARE(sorted(catalogueColumn(catalogue)), titles);
    const QByteArray phoneCatalogue = readAllOf(catalogue);

    QTemporaryDir broken;
    QVERIFY(broken.isValid());
    const QString dataHome = broken.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(dataHome));
    std::unique_ptr<TmpfsMount> tmpfs;
    if (full) {
        tmpfs = std::make_unique<TmpfsMount>(dataHome, 0, "size=256k,mode=0700");
        if (!tmpfs->mounted())
            QSKIP(tmpfs->skipMessage().constData());
        QVERIFY(fill(dataHome));
    } else {
        QFile inTheWay(dataHome + QStringLiteral("/Tunebridge"));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString dataFolder = QDir::toNativeSeparators(dataHome + QStringLiteral("/Tunebridge"));
    const QString reason = QString::fromLocal8Bit(std::strerror(error));

    ModalAnswers answers;
    Tunebridge window;
    choose(window, answers, LOCAL, local.path());
    answers.clear();
    choose(window, answers, REMOTE, phone.musicPath());
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    const QString boxes = answers.boxes().join(QLatin1Char('\n'));
    QVERIFY2(answers.boxes().size() == 1, qPrintable(boxes));
    QVERIFY2(boxes.startsWith(QStringLiteral("无法写入数据文件夹|")), qPrintable(boxes));
    QVERIFY2(boxes.contains(dataFolder) && boxes.contains(reason), qPrintable(boxes));
    for (const QString &blame : {QStringLiteral("损坏"), QStringLiteral("只读"), QStringLiteral("设备已满")})
        QVERIFY2(!boxes.contains(blame), qPrintable(boxes));
    QCOMPARE(readAllOf(catalogue), phoneCatalogue);

    // A rescan still shows them, and still writes nothing to the phone.
    answers.clear();
    refresh(window, REMOTE);
    QCOMPARE(sortedColumn(tableOf(window, REMOTE)), titles);
    QCOMPARE(readAllOf(catalogue), phoneCatalogue);

    // A copy to the phone needs the journal: refused, the data folder named.
    const QStringList before = entries(phone.backingMusicPath());
    answers.clear();
    copyAll(window, LOCAL);
    const QStringList failed = failedLines(answers.lastReport());
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.constFirst().contains(dataFolder) && failed.constFirst().contains(reason),
             qPrintable(answers.lastReport()));
    QVERIFY2(failed.constFirst().endsWith(QStringLiteral("mine.mp3")), qPrintable(answers.lastReport()));
    QCOMPARE(entries(phone.backingMusicPath()), before);
    QCOMPARE(readAllOf(catalogue), phoneCatalogue);
}

QTEST_MAIN(TestUiDataFolder)
#include "tst_ui_datafolder.moc"
