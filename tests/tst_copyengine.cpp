#include "core/copyengine.h"
#include "core/filenames.h"
#include "core/tagreader.h"
#include "hostilefiles.h"
#include "slowreads.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <QSemaphore>
#include <QThreadPool>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the debug output of the code under test, one entry per line.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList LogCapture::s_lines;

// A tmpfs mounted over a folder for one test; unmounted when it goes.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, unsigned long flags, const char *options)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", flags, options) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    bool mounted() const { return m_mounted; }
    QByteArray skipMessage() const
    {
        return "cannot mount a tmpfs here (" + m_error.toLocal8Bit()
            + "); needs root with CAP_SYS_ADMIN";
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Every entry, hidden ones included: a leftover temporary shows up here.
QStringList entries(const QString &folder)
{
    return sorted(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::NoSort));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QString reason(int error)
{
    return copyErrorText(error);
}

QString existsLine(const QString &name)
{
    return QStringLiteral("复制%1失败：文件已存在").arg(name);
}

QString noLyricsLine(const QString &name)
{
    return QStringLiteral("复制%1失败：找不到歌词文件").arg(name);
}

SongSpec song(const QString &lyrics = QString())
{
    SongSpec spec;
    spec.title = QStringLiteral("Title");
    spec.artist = QStringLiteral("Artist");
    spec.lyrics = lyrics;
    return spec;
}

CopyRequest request(const QString &source, const QStringList &names, const QString &target, bool ignoreLyric)
{
    CopyRequest r;
    r.sourceFolder = source;
    r.names = names;
    r.targetFolder = target;
    r.ignoreLyric = ignoreLyric;
    return r;
}

CopyOutcome copy(const QString &source, const QStringList &names, const QString &target,
                 bool ignoreLyric = false)
{
    return executeCopy(planCopy(request(source, names, target, ignoreLyric)));
}

QString helperDir()
{
    const QString fromCtest = qEnvironmentVariable("TB_TEST_BINARY_DIR");
    return fromCtest.isEmpty() ? QCoreApplication::applicationDirPath() : fromCtest;
}

// Every entry name as raw bytes, sorted: shows names that are not UTF-8 exactly.
QList<QByteArray> byteEntries(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file's content, found by the exact bytes of its path.
QByteArray contentsAt(const QByteArray &path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

// Takes away, on this thread, root's power to read any file, so that a
// file without read permission is unreadable also when the tests run as root.
class NoReadOverride
{
public:
    NoReadOverride()
    {
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~mask;
        m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoReadOverride()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    NoReadOverride(const NoReadOverride &) = delete;
    NoReadOverride &operator=(const NoReadOverride &) = delete;
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

enum SongKind { Mp3Lyrics, FlacLyrics, Mp3NoLyrics, FlacNoLyrics, UntaggedMp3, TextFile };

} // namespace

Q_DECLARE_METATYPE(SongKind)

class TestCopyEngine : public QObject
{
    Q_OBJECT

private slots:
    void lyricPath_data();
    void lyricPath();
    void safeFileName_data();
    void safeFileName();

    void decision_data();
    void decision();
    void existingDestination_data();
    void existingDestination();
    void destinationHoldsOnlyTheLyricFile();
    void planCountsWhatIsCopied();
    void guards_data();
    void guards();
    void missingTargetIsNeverCreated();
    void reportKeepsInputOrderAndNames();
    void unsafeNamesTouchNothing_data();
    void unsafeNamesTouchNothing();
    void failedCopiesAreReported_data();
    void failedCopiesAreReported();
    void readOnlyTarget();
    void fullTarget();
    void progressAndCancel();
    void copyNeverReplaces_data();
    void copyNeverReplaces();
    void copyWithoutLinkOrRename();

    void folderGoneBeforeCopy_data();
    void folderGoneBeforeCopy();
    void folderGoneDuringCopy_data();
    void folderGoneDuringCopy();
    void leftoverTemporaries();
    void unreadableLyricFileIsReported();
    void namesThatAreNotUtf8TravelExactly();
    void slowLyricCheckDoesNotHoldCancel();
    void errorTexts_data();
    void errorTexts();
};

void TestCopyEngine::lyricPath_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("lyric");
    QTest::newRow("mp3") << "/m/song.mp3" << "/m/song.lrc";
    QTest::newRow("upper-case suffix") << "/m/song.MP3" << "/m/song.lrc";
    QTest::newRow("any suffix") << "/m/track.m4a" << "/m/track.lrc";
    QTest::newRow("only the last suffix") << "/m/song.flac.mp3" << "/m/song.flac.lrc";
    QTest::newRow("dotted folder kept") << "/music/old.mp3s/song.flac" << "/music/old.mp3s/song.lrc";
    QTest::newRow("dotted folder, no suffix") << "/music/old.mp3s/song" << "/music/old.mp3s/song.lrc";
    QTest::newRow("no suffix") << "/m/song" << "/m/song.lrc";
    QTest::newRow("leading dot only") << "/m/.hidden" << "/m/.hidden.lrc";
    QTest::newRow("hidden with suffix") << "/m/.hidden.mp3" << "/m/.hidden.lrc";
    QTest::newRow("bare name") << "song.ape" << "song.lrc";
    QTest::newRow("chinese") << "/音乐/晴天.flac" << "/音乐/晴天.lrc";
}

void TestCopyEngine::lyricPath()
{
    QFETCH(QString, audio);
    QFETCH(QString, lyric);
    QCOMPARE(lyricPathFor(audio), lyric);
}

void TestCopyEngine::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "song.mp3" << true;
    QTest::newRow("punctuation and chinese") << "it's \"晴天\", (live).mp3" << true;
    QTest::newRow("hidden") << ".song.mp3" << true;
    QTest::newRow("dots inside") << "a..b.mp3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent path") << "../escape.mp3" << false;
    QTest::newRow("sub folder") << "sub/song.mp3" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b.mp3")) << false;
    // Names that are not UTF-8 are judged by their bytes, not their stored text.
    QTest::newRow("escaped GBK name") << "%C7%E7%CC%EC.mp3/" << true;
    QTest::newRow("escaped percent") << "100%25 %FF.mp3/" << true;
    QTest::newRow("escaped dot dot") << "%2E%2E/" << false;
    QTest::newRow("escaped slash") << "a%2Fb%FF.mp3/" << false;
    QTest::newRow("escaped nul") << "a%00%FF.mp3/" << false;
}

void TestCopyEngine::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeFileName(name), safe);
}

void TestCopyEngine::decision_data()
{
    QTest::addColumn<bool>("ignoreLyric");
    QTest::addColumn<bool>("sideCar");
    QTest::addColumn<SongKind>("kind");
    QTest::addColumn<bool>("audioCopied");
    QTest::addColumn<bool>("reported");

    struct Kind
    {
        SongKind kind;
        const char *label;
        bool copiedWithoutLyricFile;
    };
    // TagLib gives every MPEG file a tag (it even takes text for MPEG), so an
    // untagged MP3 counts as tagged without lyrics. A text file named .flac
    // is one TagLib cannot open: copied.
    const Kind kinds[] = {
        {Mp3Lyrics, "mp3 with lyrics in ID3v2", true},
        {FlacLyrics, "flac with lyrics in the Vorbis comment", true},
        {Mp3NoLyrics, "mp3 tagged without lyrics", false},
        {FlacNoLyrics, "flac tagged without lyrics", false},
        {UntaggedMp3, "untagged mp3", false},
        {TextFile, "text file named .flac", true},
    };
    for (const bool ignoreLyric : {false, true}) {
        for (const bool sideCar : {true, false}) {
            for (const Kind &k : kinds) {
                const bool copied = ignoreLyric || sideCar || k.copiedWithoutLyricFile;
                QTest::addRow("%s, %s, %s", ignoreLyric ? "lyrics ignored" : "lyrics required",
                              sideCar ? "side-car" : "no side-car", k.label)
                    << ignoreLyric << sideCar << k.kind << copied << !copied;
            }
        }
    }
}

void TestCopyEngine::decision()
{
    QFETCH(bool, ignoreLyric);
    QFETCH(bool, sideCar);
    QFETCH(SongKind, kind);
    QFETCH(bool, audioCopied);
    QFETCH(bool, reported);

    TestDir source, target;
    const QString lyrics = QStringLiteral("[00:01.00]la la");
    QString name = QStringLiteral("song.mp3");
    switch (kind) {
    case Mp3Lyrics:
        source.createMp3(name, song(lyrics));
        break;
    case Mp3NoLyrics:
        source.createMp3(name, song());
        break;
    case FlacLyrics:
        name = QStringLiteral("song.flac");
        source.createFlac(name, song(lyrics));
        break;
    case FlacNoLyrics:
        name = QStringLiteral("song.flac");
        source.createFlac(name, song());
        break;
    case UntaggedMp3:
        source.createUntaggedMp3(name);
        break;
    case TextFile:
        name = QStringLiteral("x.flac");
        source.createFile(name, "just some text, not audio\n");
        break;
    }
    const QString lyricName = QFileInfo(name).completeBaseName() + QStringLiteral(".lrc");
    const QByteArray lyricBytes = "[00:00.00]side-car\n";
    if (sideCar)
        source.createFile(lyricName, lyricBytes);

    const QString out = target.path();
    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {name}, out, ignoreLyric);

    const bool lyricCopied = sideCar && !ignoreLyric;
    QCOMPARE(tagFilesOpened() - opened, quint64(!ignoreLyric && !sideCar ? 1 : 0));
    QStringList expectedEntries;
    if (lyricCopied)
        expectedEntries << lyricName;
    if (audioCopied)
        expectedEntries << name;
    QCOMPARE(entries(out), sorted(expectedEntries));
    if (audioCopied)
        QCOMPARE(contents(out + QLatin1Char('/') + name), contents(source.filePath(name)));
    if (lyricCopied)
        QCOMPARE(contents(out + QLatin1Char('/') + lyricName), lyricBytes);
    QCOMPARE(outcome.copied, audioCopied ? 1 : 0);
    QCOMPARE(outcome.reportLines, reported ? QStringList{noLyricsLine(name)} : QStringList());
    const QStringList expectedLog{QStringLiteral("[WARN] Lyric file not found, skipping \"%1\"")
                                      .arg(source.filePath(lyricName))};
    QCOMPARE(log.lines(), reported ? expectedLog : QStringList());
}

void TestCopyEngine::existingDestination_data()
{
    QTest::addColumn<bool>("ignoreLyric");
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("audio there, lyrics required") << false << false;
    QTest::newRow("audio there, lyrics ignored") << true << false;
    QTest::newRow("dangling link there") << false << true;
}

void TestCopyEngine::existingDestination()
{
    QFETCH(bool, ignoreLyric);
    QFETCH(bool, danglingLink);

    TestDir source, target;
    source.createMp3(QStringLiteral("song.mp3"), song(QStringLiteral("words")));
    source.createFile(QStringLiteral("song.lrc"), "[00:00.00]side-car\n");
    const QString destination = target.filePath(QStringLiteral("song.mp3"));
    if (danglingLink)
        QVERIFY(QFile::link(target.filePath(QStringLiteral("nowhere")), destination));
    else
        target.createFile(QStringLiteral("song.mp3"), "old");

    LogCapture log;
    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("song.mp3")}, target.path(), ignoreLyric));
    QCOMPARE(plan.items.size(), 1);
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Exists);
    QCOMPARE(plan.filesToCopy, 0);
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.reportLines, QStringList{existsLine(QStringLiteral("song.mp3"))});
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[WARN] File existed, skipping \"%1\"").arg(destination)});
    QCOMPARE(entries(target.path()), QStringList{QStringLiteral("song.mp3")});
    if (danglingLink)
        QVERIFY(QFileInfo(destination).isSymLink());
    else
        QCOMPARE(contents(destination), QByteArray("old"));
}

void TestCopyEngine::destinationHoldsOnlyTheLyricFile()
{
    TestDir source, target;
    source.createMp3(QStringLiteral("song.mp3"), song());
    source.createFile(QStringLiteral("song.lrc"), "new lyrics");
    target.createFile(QStringLiteral("song.lrc"), "the user's own lyrics");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("song.mp3")}, target.path());

    QCOMPARE(outcome.copied, 1);
    QVERIFY(outcome.reportLines.isEmpty());
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    QCOMPARE(contents(target.filePath(QStringLiteral("song.lrc"))), QByteArray("the user's own lyrics"));
    QCOMPARE(contents(target.filePath(QStringLiteral("song.mp3"))), contents(source.filePath(QStringLiteral("song.mp3"))));
    QCOMPARE(entries(target.path()), (QStringList{QStringLiteral("song.lrc"), QStringLiteral("song.mp3")}));
}

void TestCopyEngine::planCountsWhatIsCopied()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), QByteArray(1000, 'a'));
    source.createFile(QStringLiteral("a.lrc"), QByteArray(100, 'l'));
    source.createFile(QStringLiteral("b.flac"), QByteArray(2000, 'b')); // unreadable by TagLib: copied
    source.createMp3(QStringLiteral("c.mp3"), song());                  // no lyrics: not copied
    source.createFile(QStringLiteral("d.mp3"), QByteArray(4000, 'd'));
    target.createFile(QStringLiteral("d.mp3"), "old");

    const CopyPlan plan = planCopy(request(source.path(),
                                               {QStringLiteral("a.mp3"), QStringLiteral("b.flac"),
                                                QStringLiteral("c.mp3"), QStringLiteral("d.mp3")},
                                               target.path(), false));
    QCOMPARE(plan.items.size(), 4);
    QCOMPARE(plan.items.at(0).action, CopyPlan::Item::AudioLyric);
    QCOMPARE(plan.items.at(0).lyricSource, source.filePath(QStringLiteral("a.lrc")));
    QCOMPARE(plan.items.at(0).lyricDestination, target.filePath(QStringLiteral("a.lrc")));
    QCOMPARE(plan.items.at(0).bytes, 1100);
    QCOMPARE(plan.items.at(1).action, CopyPlan::Item::Audio);
    QCOMPARE(plan.items.at(1).bytes, 2000);
    QCOMPARE(plan.items.at(2).action, CopyPlan::Item::NoLyrics);
    QCOMPARE(plan.items.at(3).action, CopyPlan::Item::Exists);
    QCOMPARE(plan.bytesNeeded, 3100);
    QCOMPARE(plan.filesToCopy, 2);
    QCOMPARE(plan.targetFolder, target.path());
}

void TestCopyEngine::guards_data()
{
    QTest::addColumn<bool>("noSource");
    QTest::addColumn<bool>("noNames");
    QTest::addColumn<bool>("noTarget");
    QTest::newRow("empty list") << false << true << false;
    QTest::newRow("empty source folder") << true << false << false;
    QTest::newRow("empty target folder") << false << false << true;
}

void TestCopyEngine::guards()
{
    QFETCH(bool, noSource);
    QFETCH(bool, noNames);
    QFETCH(bool, noTarget);

    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    const QString out = target.path() + QStringLiteral("/new/deeper");
    const CopyRequest r = request(noSource ? QString() : source.path(),
                                  noNames ? QStringList() : QStringList{QStringLiteral("a.mp3")},
                                  noTarget ? QString() : out, true);

    LogCapture log;
    const CopyPlan plan = planCopy(r);
    QVERIFY(plan.items.isEmpty());
    QCOMPARE(plan.filesToCopy, 0);
    int calls = 0;
    const CopyOutcome outcome = executeCopy(plan, [&](int, int, const QString &) { return ++calls > 0; });
    QCOMPARE(calls, 0);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(copyReportText(outcome), QString());
    QVERIFY(log.lines().isEmpty());
    QVERIFY(entries(target.path()).isEmpty());
}

void TestCopyEngine::missingTargetIsNeverCreated()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    const QString out = target.path() + QStringLiteral("/one/two");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("a.mp3")}, out, true);

    QCOMPARE(outcome.copied, 0);
    QVERIFY(entries(target.path()).isEmpty());
    QCOMPARE(copyReportText(outcome), QStringLiteral("设备文件夹已不可用，复制已停止：1 首歌曲未复制\n"));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[WARN] Folder no longer available, copy stopped \"%1\"").arg(out)});
}

void TestCopyEngine::reportKeepsInputOrderAndNames()
{
    TestDir source, target;
    const QString quoted = QStringLiteral("it's \"live\", (demo).mp3");
    const QString chinese = QStringLiteral("晴天 (周杰伦).mp3");
    const QString comma = QStringLiteral("a,b.mp3");
    const QString flac = QStringLiteral("\"quoted\".flac");
    const QString night = QStringLiteral("夜曲.mp3");
    source.createMp3(quoted, song(QStringLiteral("words")));
    target.createFile(quoted, "old");
    source.createMp3(chinese, song());
    source.createMp3(comma, song());
    source.createFile(QStringLiteral("a,b.lrc"), "lyrics a,b");
    source.createFlac(flac, song(QStringLiteral("words")));
    target.createFile(flac, "old");
    source.createMp3(night, song());
    source.createFile(QStringLiteral("夜曲.lrc"), "lyrics 夜曲");

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {quoted, chinese, comma, flac, night}, target.path());

    QCOMPARE(outcome.copied, 2);
    const QString expected = existsLine(quoted) + QLatin1Char('\n') + noLyricsLine(chinese) + QLatin1Char('\n')
        + existsLine(flac) + QLatin1Char('\n');
    QCOMPARE(copyReportText(outcome), expected);
    QCOMPARE(log.lines().size(), 3);
    QCOMPARE(entries(target.path()),
             sorted({flac, comma, QStringLiteral("a,b.lrc"), quoted, QStringLiteral("夜曲.lrc"), night}));
    QCOMPARE(contents(target.filePath(QStringLiteral("夜曲.lrc"))), QStringLiteral("lyrics 夜曲").toUtf8());
}

void TestCopyEngine::unsafeNamesTouchNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent path") << "../escape.mp3";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("sub folder") << "sub/x.mp3";
    QTest::newRow("nul") << QString(QStringLiteral("escape.mp3") + QChar(0) + QStringLiteral("x"));
    QTest::newRow("escaped dot dot") << "%2E%2E/";
    QTest::newRow("escaped parent path") << "%2E%2E%2Fescape.mp3/";
    QTest::newRow("escaped nul") << "escape.mp3%00x/";
}

void TestCopyEngine::unsafeNamesTouchNothing()
{
    QFETCH(QString, name);

    TestDir root;
    root.createMp3(QStringLiteral("escape.mp3"), song()); // reading it would open a tag
    root.createMp3(QStringLiteral("src/sub/x.mp3"), song());
    root.createMp3(QStringLiteral("src/escape.mp3"), song());
    const QString target = root.createDir(QStringLiteral("tgt/in"));

    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyPlan plan = planCopy(request(root.filePath(QStringLiteral("src")), {name}, target, false));
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(plan.items.size(), 1);
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Refuse);
    QVERIFY(plan.items.first().source.isEmpty());
    QVERIFY(plan.items.first().destination.isEmpty());

    const CopyOutcome outcome = executeCopy(plan);
    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.reportLines, QStringList{QStringLiteral("复制%1失败：文件名无效").arg(name)});
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().startsWith(QStringLiteral("[WARN] Refusing unsafe file name \"")),
             qPrintable(log.lines().first()));
    QCOMPARE(entries(root.path()), (QStringList{QStringLiteral("escape.mp3"), QStringLiteral("src"), QStringLiteral("tgt")}));
    QCOMPARE(entries(root.filePath(QStringLiteral("tgt"))), QStringList{QStringLiteral("in")});
    QVERIFY(entries(target).isEmpty());
}

void TestCopyEngine::failedCopiesAreReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("vanished source") << "gone.mp3" << reason(ENOENT);
    QTest::newRow("fifo") << "pipe.mp3" << reason(NotRegularFile);
    QTest::newRow("folder named like a song") << "folder.mp3" << reason(NotRegularFile);
}

void TestCopyEngine::failedCopiesAreReported()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    TestDir source, target;
    QVERIFY(::mkfifo(QFile::encodeName(source.filePath(QStringLiteral("pipe.mp3"))).constData(), 0644) == 0);
    source.createDir(QStringLiteral("folder.mp3"));

    const quint64 opened = tagFilesOpened();
    LogCapture log;
    const CopyPlan plan = planCopy(request(source.path(), {name}, target.path(), false));
    QCOMPARE(plan.items.first().action, CopyPlan::Item::Audio);
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(tagFilesOpened(), opened);
    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.reportLines, QStringList{QStringLiteral("复制%1失败：%2").arg(name, reason)});
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[WARN] Copy failed \"%1\" \"%2\"").arg(target.filePath(name), reason)});
    QVERIFY(entries(target.path()).isEmpty());
}

void TestCopyEngine::readOnlyTarget()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");
    const QString out = target.createDir(QStringLiteral("ro"));
    TmpfsMount mount(out, MS_RDONLY, "size=1m");
    if (!mount.mounted())
        QSKIP(mount.skipMessage().constData());

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("a.mp3")}, out, true);

    QCOMPARE(outcome.copied, 0);
    QCOMPARE(outcome.reportLines, QStringList{QStringLiteral("复制a.mp3失败：%1").arg(reason(EROFS))});
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[WARN] Copy failed \"%1/a.mp3\" \"%2\"").arg(out, reason(EROFS))});
    QVERIFY(entries(out).isEmpty());
}

void TestCopyEngine::fullTarget()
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
    QCOMPARE(plan.bytesNeeded, 4096 + 5 + 256 * 1024 + 3);
    const qint64 free = freeSpaceFor(out);
    QVERIFY2(free >= 0 && free < plan.bytesNeeded, qPrintable(QString::number(free)));
    QCOMPARE(freeSpaceFor(out + QStringLiteral("/not/yet/there")), free);

    LogCapture log;
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.reportLines, QStringList{QStringLiteral("复制big.mp3失败：%1").arg(reason(ENOSPC))});
    QCOMPARE(entries(out), (QStringList{QStringLiteral("small.lrc"), QStringLiteral("small.mp3")}));
    QCOMPARE(contents(out + QStringLiteral("/small.mp3")), contents(source.filePath(QStringLiteral("small.mp3"))));
}

void TestCopyEngine::progressAndCancel()
{
    TestDir source, target;
    const QStringList names{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")};
    for (const QString &name : names)
        source.createFile(name, name.toUtf8());
    const CopyPlan plan = planCopy(request(source.path(), names, target.createDir(QStringLiteral("all")), true));
    const CopyPlan cancelPlan = planCopy(request(source.path(), names, target.createDir(QStringLiteral("some")), true));

    QStringList calls;
    const auto record = [&calls](int done, int total, const QString &name) {
        calls << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(name);
        return true;
    };
    const CopyOutcome full = executeCopy(plan, record);
    QCOMPARE(calls, (QStringList{"0/3 a.mp3", "1/3 b.mp3", "2/3 c.mp3", "3/3 "}));
    QCOMPARE(full.copied, 3);
    QVERIFY(!full.cancelled);
    QCOMPARE(copyReportText(full), QString());

    calls.clear();
    const CopyOutcome cancelled = executeCopy(cancelPlan, [&](int done, int total, const QString &name) {
        record(done, total, name);
        return done != 1;
    });
    QCOMPARE(calls, (QStringList{"0/3 a.mp3", "1/3 b.mp3"}));
    QCOMPARE(cancelled.copied, 1);
    QVERIFY(cancelled.cancelled);
    QCOMPARE(cancelled.notReached, 2);
    QCOMPARE(entries(target.path() + QStringLiteral("/some")), QStringList{QStringLiteral("a.mp3")});
    QCOMPARE(copyReportText(cancelled), QStringLiteral("已取消：2 首歌曲未复制\n"));
}

void TestCopyEngine::copyNeverReplaces_data()
{
    QTest::addColumn<QString>("already");
    QTest::newRow("regular file") << "file";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("link to a file") << "link";
}

void TestCopyEngine::copyNeverReplaces()
{
    QFETCH(QString, already);

    TestDir dir;
    const QString from = dir.createFile(QStringLiteral("new.mp3"), "new");
    const QString other = dir.createFile(QStringLiteral("other"), "other");
    const QString to = dir.filePath(QStringLiteral("song.mp3"));
    if (already == QLatin1String("file"))
        dir.createFile(QStringLiteral("song.mp3"), "old");
    else
        QVERIFY(QFile::link(already == QLatin1String("link") ? other : dir.filePath(QStringLiteral("nowhere")), to));
    const QStringList before = entries(dir.path());

    bool existed = false;
    QCOMPARE(copyFileNoReplace(from, to, &existed), reason(EEXIST));
    QVERIFY(existed);
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(QFileInfo(to).isSymLink(), already != QLatin1String("file"));
    QCOMPARE(contents(other), QByteArray("other"));
    if (already == QLatin1String("file"))
        QCOMPARE(contents(to), QByteArray("old"));
}

void TestCopyEngine::copyWithoutLinkOrRename()
{
    const QString shim = helperDir() + QStringLiteral("/norename_shim.so");
    const QString child = helperDir() + QStringLiteral("/copy_one");
    QVERIFY2(QFile::exists(shim) && QFile::exists(child),
             qPrintable(QStringLiteral("build the targets norename_shim and copy_one into %1").arg(helperDir())));

    TestDir source, target;
    const QByteArray bytes = randomBytes(300 * 1024 + 17);
    const QString from = source.createFile(QStringLiteral("song.mp3"), bytes);
    const QString lyric = source.createFile(QStringLiteral("song.lrc"), "lyrics");
    const QString other = source.createFile(QStringLiteral("other.mp3"), "other");
    const QString to = target.filePath(QStringLiteral("song.mp3"));
    const QString lyricTo = target.filePath(QStringLiteral("song.lrc"));

    const auto run = [&](const QStringList &pairs) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), shim);
        // A sanitizer build would refuse a preload that comes before its runtime.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
        process.setProcessEnvironment(env);
        process.start(child, pairs);
        process.waitForFinished(30000);
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty())
            qWarning("copy_one: %s", errors.constData());
        return qMakePair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };

    // The second pair goes to a folder already known to refuse links.
    const auto first = run({from, to, lyric, lyricTo});
    // The probe proves the shim was in force: without it link() gives ENOENT.
    QCOMPARE(first.second, QStringLiteral("link-errno %1\ncopied\ncopied\n").arg(EXDEV));
    QCOMPARE(first.first, 0);
    QCOMPARE(contents(to), bytes);
    QCOMPARE(contents(lyricTo), QByteArray("lyrics"));
    QCOMPARE(entries(target.path()), (QStringList{QStringLiteral("song.lrc"), QStringLiteral("song.mp3")}));

    const auto second = run({other, to, other, lyricTo});
    QCOMPARE(second.first, 2);
    QCOMPARE(second.second,
             QStringLiteral("link-errno %1\n%2\n%2\n").arg(QString::number(EXDEV), reason(EEXIST)));
    QCOMPARE(contents(to), bytes);
    QCOMPARE(contents(lyricTo), QByteArray("lyrics"));
    QCOMPARE(entries(target.path()), (QStringList{QStringLiteral("song.lrc"), QStringLiteral("song.mp3")}));
}

void TestCopyEngine::folderGoneBeforeCopy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("deviceLine"); // which folder the report names
    QTest::newRow("target removed") << "remove target" << true;
    QTest::newRow("target replaced by a new folder") << "replace target" << true;
    QTest::newRow("source replaced by a new folder") << "replace source" << false;
    QTest::newRow("target unmounted lazily") << "unmount target" << true;
    QTest::newRow("something mounted over the target") << "mount over target" << true;
}

void TestCopyEngine::folderGoneBeforeCopy()
{
    QFETCH(QString, change);
    QFETCH(bool, deviceLine);

    TestDir root;
    const QString source = root.createDir(QStringLiteral("src"));
    root.createFile(QStringLiteral("src/a.mp3"), "a");
    root.createFile(QStringLiteral("src/b.mp3"), "b");
    const QString target = root.createDir(QStringLiteral("tgt"));
    std::unique_ptr<TmpfsMount> mount;
    if (change == QLatin1String("unmount target")) {
        mount = std::make_unique<TmpfsMount>(target, 0, "size=1m");
        if (!mount->mounted())
            QSKIP(mount->skipMessage().constData());
    }

    // As the window records them when the folders are chosen.
    CopyRequest r = request(source, {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}, target, true);
    r.sourceId = folderIdentity(source);
    r.targetId = folderIdentity(target);
    QVERIFY(r.sourceId.valid && r.targetId.valid);

    if (change == QLatin1String("remove target")) {
        QVERIFY(QDir(target).removeRecursively());
    } else if (change.startsWith(QLatin1String("replace"))) {
        const QString folder = change.endsWith(QLatin1String("source")) ? source : target;
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
        QVERIFY(QDir().mkdir(folder));
        if (folder == source) {
            root.createFile(QStringLiteral("src/a.mp3"), "a");
            root.createFile(QStringLiteral("src/b.mp3"), "b");
        }
    } else if (change == QLatin1String("unmount target")) {
        QCOMPARE(::umount2(QFile::encodeName(target).constData(), MNT_DETACH), 0);
    } else {
        mount = std::make_unique<TmpfsMount>(target, 0, "size=1m");
        if (!mount->mounted())
            QSKIP(mount->skipMessage().constData());
    }
    const QStringList before = entries(root.path());
    const QStringList inTarget = entries(target);

    const CopyPlan plan = planCopy(r);
    QVERIFY(plan.items.isEmpty());
    const CopyOutcome outcome = executeCopy(plan);

    QCOMPARE(outcome.copied, 0);
    const QString line = deviceLine ? QStringLiteral("设备文件夹已不可用，复制已停止：2 首歌曲未复制\n")
                                    : QStringLiteral("本地文件夹已不可用，复制已停止：2 首歌曲未复制\n");
    QCOMPARE(copyReportText(outcome), line);
    // Nothing written anywhere: not at the path, not in the folder it left.
    QCOMPARE(entries(root.path()), before);
    QCOMPARE(entries(target), inTarget);
    if (QFileInfo::exists(target + QStringLiteral(".old")))
        QVERIFY(entries(target + QStringLiteral(".old")).isEmpty());
}

void TestCopyEngine::folderGoneDuringCopy_data()
{
    QTest::addColumn<bool>("unmount"); // else the folder is replaced
    QTest::newRow("target replaced after the first song") << false;
    QTest::newRow("target unmounted lazily after the first song") << true;
}

void TestCopyEngine::folderGoneDuringCopy()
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
    r.targetId = folderIdentity(target);
    const CopyPlan plan = planCopy(r);
    QCOMPARE(plan.filesToCopy, 3);

    LogCapture log;
    bool changed = false;
    const CopyOutcome outcome = executeCopy(plan, [&](int done, int, const QString &) {
        if (done == 1) {
            changed = unmount ? ::umount2(QFile::encodeName(target).constData(), MNT_DETACH) == 0
                              : QDir().rename(target, target + QStringLiteral(".old")) && QDir().mkdir(target);
        }
        return true;
    });
    QVERIFY(changed);

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(copyReportText(outcome), QStringLiteral("设备文件夹已不可用，复制已停止：2 首歌曲未复制\n"));
    QVERIFY(entries(target).isEmpty()); // nothing lands in the mount point or the new folder
    if (!unmount)
        QCOMPARE(entries(target + QStringLiteral(".old")), QStringList{QStringLiteral("a.mp3")});
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[WARN] Folder no longer available, copy stopped \"%1\"").arg(target)});
}

void TestCopyEngine::leftoverTemporaries()
{
    TestDir source, target;
    source.createFile(QStringLiteral("a.mp3"), "audio");

    // A process that has ended: its pid is free.
    QProcess finished;
    finished.start(QStringLiteral("true"), QStringList());
    QVERIFY(finished.waitForStarted());
    const qint64 deadPid = finished.processId();
    QVERIFY(finished.waitForFinished());
    QVERIFY2(::kill(pid_t(deadPid), 0) != 0 && errno == ESRCH, "the finished process's pid is in use again");

    const QString dead = QStringLiteral(".tunebridge-%1-3.part").arg(deadPid);
    const QString ours = QStringLiteral(".tunebridge-%1-999999.part").arg(::getpid());
    const QString init = QStringLiteral(".tunebridge-1-2.part"); // a running process
    const QString other = QStringLiteral(".tunebridge-notes.part");
    for (const QString &name : {dead, ours, init, other})
        target.createFile(name, QByteArray(1000, 'x'));

    LogCapture log;
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("a.mp3")}, target.path(), true);

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(entries(target.path()), sorted({QStringLiteral("a.mp3"), ours, init, other}));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[INFO] Removed leftover temporary file \"%1\"")
                                          .arg(target.filePath(dead))});
}

void TestCopyEngine::unreadableLyricFileIsReported()
{
    TestDir source, target;
    source.createMp3(QStringLiteral("song.mp3"), song());
    const QString lyric = source.createFile(QStringLiteral("song.lrc"), "[00:00.00]words\n");
    QVERIFY(QFile::setPermissions(lyric, QFileDevice::WriteOwner));

    NoReadOverride noOverride; // the copy runs on this thread
    if (!noOverride.ok())
        QSKIP("cannot drop the read-override capability on this thread");
    {
        QFile probe(lyric);
        QVERIFY2(!probe.open(QIODevice::ReadOnly), "the lyric file is still readable");
    }
    const CopyOutcome outcome = copy(source.path(), {QStringLiteral("song.mp3")}, target.path());

    QCOMPARE(outcome.copied, 1);
    QCOMPARE(outcome.reportLines,
             QStringList{QStringLiteral("已复制song.mp3，但未复制其歌词文件：%1").arg(reason(EACCES))});
    QCOMPARE(entries(target.path()), QStringList{QStringLiteral("song.mp3")});
}

void TestCopyEngine::namesThatAreNotUtf8TravelExactly()
{
    TestDir local, device, back;
    const QByteArray audio("\xC7\xE7\xCC\xEC - \xD6\xDC.mp3"); // GBK: 晴天 - 周
    const QByteArray lyric("\xC7\xE7\xCC\xEC - \xD6\xDC.lrc");
    const QByteArray lyricBytes = "[00:00.00]GBK lyrics\n";
    QVERIFY(!local.createMp3Bytes(audio, song()).isEmpty());
    QVERIFY(!local.createFileBytes(lyric, lyricBytes).isEmpty());
    const QString name = catalogueNameFromBytes(audio);
    QVERIFY(isEscapedName(name));

    const CopyOutcome there = copy(local.path(), {name}, device.path());
    QCOMPARE(there.copied, 1);
    QVERIFY(there.reportLines.isEmpty());
    QCOMPARE(byteEntries(QFile::encodeName(device.path())), (QList<QByteArray>{lyric, audio}));

    const CopyOutcome home = copy(device.path(), {name}, back.path());
    QCOMPARE(home.copied, 1);
    QCOMPARE(byteEntries(QFile::encodeName(back.path())), (QList<QByteArray>{lyric, audio}));
    const QByteArray song = contentsAt(local.filePathBytes(audio));
    QVERIFY(song.size() > 100);
    QCOMPARE(contentsAt(back.filePathBytes(audio)), song);
    QCOMPARE(contentsAt(back.filePathBytes(lyric)), lyricBytes);

    // A report names the song readably, never in its stored form.
    const CopyOutcome again = copy(local.path(), {name}, device.path());
    QCOMPARE(again.reportLines, QStringList{existsLine(displayFileName(name))});
    QVERIFY(!again.reportLines.first().contains(QLatin1Char('%')));
}

void TestCopyEngine::slowLyricCheckDoesNotHoldCancel()
{
    TestDir source, target;
    // A song that answers reads late, as on a slow device: its read takes seconds.
    const QString slow = source.createFlac(QStringLiteral("slow.flac"), {QStringLiteral("Slow"), {}, {}, {}, 0, 0, {}});
    QVERIFY(!slow.isEmpty());
    markSlowToRead(QFile::encodeName(slow).constData(), 1500);

    const quint64 opened = tagFilesOpened();
    int calls = 0;
    const CopyPlan plan = planCopy(request(source.path(), {QStringLiteral("slow.flac")}, target.path(), false),
                                   [&](int, int) { return ++calls < 3; });
    // Cancel was seen while TagLib still worked on the file.
    const quint64 openedAtReturn = tagFilesOpened();
    QVERIFY(plan.cancelled);
    QCOMPARE(calls, 3);
    QCOMPARE(openedAtReturn, opened);
    QVERIFY(executeCopy(plan).copied == 0);
    QVERIFY(entries(target.path()).isEmpty());
    tagReaderPool().waitForDone(); // the abandoned read ends on its own
    clearSlowReads();
    QCOMPARE(tagFilesOpened(), opened + 1);
}

void TestCopyEngine::errorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("no space") << ENOSPC << "目标位置空间不足" << "not enough space on the target";
    QTest::newRow("quota") << EDQUOT << "目标位置空间不足" << "not enough space on the target";
    QTest::newRow("read-only") << EROFS << "目标位置是只读的" << "the target is read-only";
    QTest::newRow("permission") << EACCES << "没有权限" << "permission denied";
    QTest::newRow("not permitted") << EPERM << "没有权限" << "permission denied";
    QTest::newRow("not found") << ENOENT << "找不到文件" << "file not found";
    QTest::newRow("i/o error") << EIO << "读写错误" << "input/output error";
    QTest::newRow("name too long") << ENAMETOOLONG << "文件名太长" << "file name too long";
    QTest::newRow("exists") << EEXIST << "文件已存在" << "file already exists";
    QTest::newRow("not a regular file") << int(NotRegularFile) << "不是普通文件" << "not a regular file";
    QTest::newRow("size differs") << int(WrittenSizeDiffers) << "写入的大小与源文件不同"
                                  << "written size differs from the source";
    QTest::newRow("no temporary") << int(NoTemporaryName) << "无法创建临时文件" << "cannot create a temporary file";
}

void TestCopyEngine::errorTexts()
{
    QFETCH(int, error);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    QCOMPARE(copyErrorText(error), chinese);
    const QString qm = helperDir() + QStringLiteral("/../Translation_en_US.qm");
    QTranslator translator;
    QVERIFY2(translator.load(qm), qPrintable(QStringLiteral("build the translations first (%1)").arg(qm)));
    QCoreApplication::installTranslator(&translator);
    const QString translatedText = copyErrorText(error);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(translatedText, english);
}

QTEST_GUILESS_MAIN(TestCopyEngine)
#include "tst_copyengine.moc"
