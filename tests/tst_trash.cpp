// Songs into the desktop's trash by handle: the files/info pair, names too
// long for the trash's records, a trash that cannot take them (it says why,
// never hangs, never loses the song), and a folder swapped for a link while
// songs go, which must never send a file from outside to the trash.

#include "songs/songremoval.h"
#include "songs/trash.h"
#include "testdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A removal that does not finish in this time has hung.
constexpr auto hangLimit = std::chrono::seconds(20);

// Runs the removal on a thread of its own: a removal that hangs ends the
// whole suite (the thread cannot be stopped), which fails it.
RemovalOutcome removeWithin(const RemovalPlan &plan, RemovalMode mode)
{
    // Shared with the thread, which holds its own copy of the pointer, so the promise does not
    // depend on this function's stack.
    auto done = std::make_shared<std::promise<RemovalOutcome>>();
    std::future<RemovalOutcome> outcome = done->get_future();
    // Plan and mode are copied into the detached thread for the same reason. A future from
    // std::async would not do here: its destructor waits for the task, so a hang would block the
    // test as well.
    std::thread([plan, mode, done] { done->set_value(removeSongs(plan, mode)); }).detach();
    if (outcome.wait_for(hangLimit) != std::future_status::ready)
        qFatal("the removal did not finish within %lld s", qlonglong(hangLimit.count()));
    return outcome.get();
}

// Entry names of a folder, sorted; bytes as they are.
QList<QByteArray> names(const QString &folder)
{
    // Hidden and System are included so that dot files and broken links left behind show up in the
    // comparison too.
    QList<QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The folder's path and one slash are cut off each entry, so the folder must be passed without
    // a trailing slash. A folder that does not exist gives an empty list.
    while (it.hasNext())
        out << QFile::encodeName(it.next()).mid(QFile::encodeName(folder).size() + 1);
    // Directory order is not fixed; callers must sort their expected lists in the same byte order.
    std::sort(out.begin(), out.end());
    return out;
}

bool link(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

QByteArray chinese(int characters)
{
    // The characters are consecutive from U+4E00 and so all different, and a shorter text is the
    // beginning of a longer one: chinese(65) is what remains of chinese(81) after a correct cut.
    QByteArray text;
    for (int i = 0; i < characters; ++i)
        text += QString(QChar(0x4E00 + i)).toUtf8(); // three bytes each
    return text;
}

QByteArray infoLine(const QByteArray &record, const QByteArray &key)
{
    // The key must start the line and be followed directly by '='. The first match wins, and a
    // missing key gives an empty array, the same as an empty value.
    for (const QByteArray &line : record.split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QByteArray();
}

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each data row, so rows
    // share neither songs nor trash.
    void initTestCase();
    void init();
    void cleanup();

    void trashNames_data();
    void trashNames();
    void songsGoWithTheirRecords_data();
    void songsGoWithTheirRecords();
    void aTrashThatCannotTakeThemSaysWhy_data();
    void aTrashThatCannotTakeThemSaysWhy();
    void aFolderSwappedForALinkNeverSendsAnOutsideFile();

private:
    // Must match the XDG_DATA_HOME set in initTestCase(): the home trash is the Trash folder below
    // it.
    QString trash() const { return m_home.filePath(QStringLiteral("data/Trash")); }

    // Lives as long as the test object, because the environment points into it; the two folders
    // below are replaced for each row.
    QTemporaryDir m_home;
    std::unique_ptr<TestDir> m_music;
    std::unique_ptr<TestDir> m_outside;
};

// The environment has to be set before the first removal, or the songs would go to the trash of
// whoever runs the tests.
void TestTrash::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

void TestTrash::init()
{
    m_music = std::make_unique<TestDir>();
    m_outside = std::make_unique<TestDir>();
    QVERIFY(m_music->isValid() && m_outside->isValid());
}

void TestTrash::cleanup()
{
    m_music.reset();
    m_outside.reset();
    // A row may leave info with mode 0500, in which a normal user can delete no entries, so write
    // access is given back before the folder is removed. The result of chmod is not checked, since
    // many rows have no info folder.
    const QString data = m_home.filePath(QStringLiteral("data"));
    ::chmod(QFile::encodeName(trash() + QStringLiteral("/info")).constData(), 0700);
    // The whole data folder goes, so that the next row starts without a trash. A leftover "x.mp3"
    // would push the next one to "x (2).mp3".
    QDir(data).removeRecursively();
}

void TestTrash::trashNames_data()
{
    // Names are bytes here, not QString, because the limit is counted in bytes.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("short, first try") << QByteArray("song.mp3") << 1 << QByteArray("song.mp3");
    QTest::newRow("short, third try") << QByteArray("song.mp3") << 3 << QByteArray("song (3).mp3");
    QTest::newRow("no extension") << QByteArray("README") << 2 << QByteArray("README (2)");
    QTest::newRow("a leading dot is no extension") << QByteArray(".hidden") << 2 << QByteArray(".hidden (2)");
    // The limit is 200 bytes: 196 + 4 is kept whole, and the next row has one byte more and loses
    // one letter.
    QTest::newRow("exactly the limit stays") << QByteArray(196, 'a') + ".mp3" << 1 << QByteArray(196, 'a') + ".mp3";
    QTest::newRow("one over is cut, extension kept")
        << QByteArray(197, 'a') + ".mp3" << 1 << QByteArray(196, 'a') + ".mp3";
    // " (12)" takes 5 bytes and ".mp3" 4, so 200 - 9 = 191 letters stay.
    QTest::newRow("counter fits in the limit")
        << QByteArray(196, 'a') + ".mp3" << 12 << QByteArray(191, 'a') + " (12).mp3";
    // 81 characters of three bytes and ".mp3": 247 bytes. 196 bytes of stem
    // would split the 66th character: 65 stay.
    QTest::newRow("Chinese cut at a character") << chinese(81) + ".mp3" << 1 << chinese(65) + ".mp3";
    // An extension of 251 bytes could not be kept within 200, so the name is cut at its end as
    // plain text: "a." and 198 letters.
    QTest::newRow("a long extension is part of the name")
        << QByteArray("a.") + QByteArray(250, 'x') << 1 << (QByteArray("a.") + QByteArray(250, 'x')).left(200);
}

void TestTrash::trashNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(QByteArray, expected);
    const QByteArray made = trashNameFor(name, attempt);
    QCOMPARE(made, expected);
    QVERIFY(made.size() <= maxTrashNameBytes);
    // fromUtf8() puts a replacement character where a sequence is broken, so a split character
    // would not come back as the same bytes.
    QCOMPARE(QString::fromUtf8(made).toUtf8(), made); // no character split
}

void TestTrash::songsGoWithTheirRecords_data()
{
    QTest::addColumn<QList<QByteArray>>("songs"); // relative names, created in this order
    QTest::addColumn<QList<QByteArray>>("inTrash"); // their names in the trash, in the same order

    // 81 * 3 + 4 = 247 bytes is a valid file name, but with ".trashinfo" added it would be 257,
    // over the usual limit of 255. Cut to at most 200, the record's name has at most 210.
    const QByteArray long247 = chinese(81) + ".mp3";
    QCOMPARE(long247.size(), 247);
    QTest::newRow("a short name") << QList<QByteArray>{"a.mp3"} << QList<QByteArray>{"a.mp3"};
    QTest::newRow("247 bytes of Chinese")
        << QList<QByteArray>{long247} << QList<QByteArray>{chinese(65) + ".mp3"};
    QTest::newRow("255 bytes") << QList<QByteArray>{QByteArray(251, 'b') + ".ogg"}
                               << QList<QByteArray>{QByteArray(196, 'b') + ".ogg"};
    // The second song finds "x.mp3" taken and gets the counter, so the expected names depend on
    // the songs being handled in list order.
    QTest::newRow("one name from two folders")
        << QList<QByteArray>{"A/x.mp3", "B/x.mp3"} << QList<QByteArray>{"x.mp3", "x (2).mp3"};
    // Both would shorten to 65 characters. The second also has to fit " (2)": 200 - 8 = 192 bytes,
    // exactly 64 characters.
    QTest::newRow("two long names that shorten alike")
        << QList<QByteArray>{"A/" + long247, "B/" + long247}
        << QList<QByteArray>{chinese(65) + ".mp3", chinese(64) + " (2).mp3"};
}

void TestTrash::songsGoWithTheirRecords()
{
    QFETCH(QList<QByteArray>, songs);
    QFETCH(QList<QByteArray>, inTrash);

    QList<SongToRemove> toRemove;
    for (const QByteArray &song : songs) {
        if (song.contains('/'))
            QVERIFY(QDir().mkpath(QFile::decodeName(m_music->filePathBytes(song.left(song.lastIndexOf('/'))))));
        // The content carries the song's own path, so that the checks below can tell which of two
        // equally named songs landed under which name.
        QVERIFY(!m_music->createFileBytes(song, "audio of " + song).isEmpty());
        toRemove.append({QString::fromUtf8(song), toRemove.size() + 1});
    }
    const RemovalOutcome outcome = removeWithin(planRemoval(m_music->path(), toRemove), RemovalMode::Trash);
    QCOMPARE(outcome.removed, songs.size());

    QList<QByteArray> expectedInfo;
    for (const QByteArray &name : inTrash)
        expectedInfo << name + ".trashinfo";
    // A copy is sorted because inTrash must keep the order of songs for the loop below. Sorting
    // does change it: "x (2).mp3" comes before "x.mp3", as a space sorts before a dot.
    QList<QByteArray> sortedFiles = inTrash;
    std::sort(sortedFiles.begin(), sortedFiles.end());
    std::sort(expectedInfo.begin(), expectedInfo.end());
    // Comparing the full lists also catches a spare record or a half-made entry, not just a
    // missing one.
    QCOMPARE(names(trash() + QStringLiteral("/files")), sortedFiles);
    QCOMPARE(names(trash() + QStringLiteral("/info")), expectedInfo);
    for (qsizetype i = 0; i < songs.size(); ++i) {
        QVERIFY(::access(m_music->filePathBytes(songs.at(i)).constData(), F_OK) != 0);
        const QByteArray moved = QFile::encodeName(trash()) + "/files/" + inTrash.at(i);
        QCOMPARE(fileBytes(QFile::decodeName(moved)), "audio of " + songs.at(i));
        const QByteArray record = fileBytes(QFile::decodeName(QFile::encodeName(trash()) + "/info/" + inTrash.at(i)
                                                              + ".trashinfo"));
        QVERIFY2(record.startsWith("[Trash Info]\n"), record.constData());
        // Decoded, the path must lead back to the song's old place; the next check pins the
        // spelling too, with slashes left as they are and other special bytes percent-encoded.
        QCOMPARE(QByteArray::fromPercentEncoding(infoLine(record, "Path")), m_music->filePathBytes(songs.at(i)));
        QCOMPARE(infoLine(record, "Path"), QUrl::toPercentEncoding(m_music->filePathBytes(songs.at(i)), "/"));
        // The record's date has no time zone and is read as local time, like currentDateTime().
        // Two minutes of tolerance allow for a slow machine.
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(infoLine(record, "DeletionDate")),
                                                     QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        QVERIFY2(when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTime())) < 120, record.constData());
    }
}

void TestTrash::aTrashThatCannotTakeThemSaysWhy_data()
{
    QTest::addColumn<QString>("spoil"); // what is done to the trash before
    QTest::addColumn<int>("result");
    // Enum values travel as int, so the table and QCOMPARE need nothing declared for those types.
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("error"); // -1: whichever the kernel gives for a link

    const int refused = int(RemovalResult::TrashFailed);
    QTest::newRow("info is a file") << "info-file" << refused << int(TrashFailure::InfoFolder) << ENOTDIR;
    QTest::newRow("info is a link to a folder elsewhere")
        << "info-link" << refused << int(TrashFailure::InfoFolder) << -1;
    // Mode 0500 lets the folder be opened and listed but no record be created in it, hence EACCES.
    QTest::newRow("info not writable") << "info-0500" << refused << int(TrashFailure::InfoFolder) << EACCES;
    QTest::newRow("files is a link to a folder elsewhere")
        << "files-link" << refused << int(TrashFailure::FilesFolder) << -1;
    // With the trash folder itself a link there is no usable trash at all, so the result is
    // NoTrash rather than TrashFailed.
    QTest::newRow("the trash is a link to a folder elsewhere")
        << "trash-link" << int(RemovalResult::NoTrash) << int(TrashFailure::NoTrash) << -1;
}

void TestTrash::aTrashThatCannotTakeThemSaysWhy()
{
    QFETCH(QString, spoil);
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(int, error);

    if (spoil == QLatin1String("info-0500") && ::geteuid() == 0)
        QSKIP("root writes into a folder of mode 0500; the file and link rows cover root");
    // A sound trash folder is made first and then spoiled in one place, so a refusal can be traced
    // to that one fault.
    QVERIFY(QDir().mkpath(trash()));
    const QString elsewhere = m_outside->createDir(QStringLiteral("elsewhere"));
    if (spoil == QLatin1String("trash-link")) {
        // symlink() fails where something already exists, so the real folder has to go first.
        QVERIFY(QDir(trash()).removeRecursively());
        QVERIFY(link(elsewhere, trash()));
    } else {
        QVERIFY(QDir(trash()).mkpath(QStringLiteral("files")));
        // The start of the row's word picks the folder to spoil and its end the way: "info-link"
        // replaces info with a link, "files-link" does so with files.
        const QString part = trash() + (spoil.startsWith(QLatin1String("files")) ? "/files" : "/info");
        QDir(part).removeRecursively();
        if (spoil.endsWith(QLatin1String("-file")))
            QVERIFY(!m_outside->createFile(QStringLiteral("x"), "").isEmpty() && QFile::copy(m_outside->filePath("x"), part));
        else if (spoil.endsWith(QLatin1String("-link")))
            QVERIFY(link(elsewhere, part));
        else
            QVERIFY(QDir().mkpath(part) && ::chmod(QFile::encodeName(part).constData(), 0500) == 0);
    }
    // A name the old trash looped on, and a plain one.
    const QByteArray long247 = chinese(81) + ".mp3";
    QVERIFY(!m_music->createFileBytes(long247, "long").isEmpty());
    QVERIFY(!m_music->createFile(QStringLiteral("a.mp3"), "a").isEmpty());
    // Lies beside a.mp3 under the same base name: it must stay when its song is refused and go
    // when the song is deleted.
    QVERIFY(!m_music->createFile(QStringLiteral("a.lrc"), "lyric").isEmpty());
    // Taken after the spoiling, to be compared with the state after the removal. In the
    // "files-link" row there is no info folder yet, and the refused removal may not leave one.
    const QStringList trashBefore = QDir(trash()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const RemovalPlan plan =
        planRemoval(m_music->path(), {{QString::fromUtf8(long247), 1}, {QStringLiteral("a.mp3"), 2}});
    const RemovalOutcome outcome = removeWithin(plan, RemovalMode::Trash);
    QCOMPARE(outcome.removed, 0);
    for (const RemovedSong &song : outcome.songs) {
        QCOMPARE(int(song.result), result);
        QCOMPARE(int(song.trash), failure);
        // Rows with -1 accept whatever error number comes, but the log check below still applies
        // to them.
        if (error >= 0)
            QCOMPARE(song.error, error);
        QVERIFY(song.trashRefused());
        // A refused song is still on disk, so its row has to stay.
        QVERIFY(!song.rowGoes());
        // "Success" is the system's text for error number 0; finding it would mean the real error
        // was lost on the way to the log.
        QVERIFY(!refusalForLog(song).contains("Success"));
    }
    // Nothing lost, nothing left half-way.
    QCOMPARE(fileBytes(QFile::decodeName(m_music->filePathBytes(long247))), QByteArray("long"));
    QCOMPARE(fileBytes(m_music->filePath(QStringLiteral("a.mp3"))), QByteArray("a"));
    QCOMPARE(fileBytes(m_music->filePath(QStringLiteral("a.lrc"))), QByteArray("lyric"));
    // Stays empty in each row: nothing may be written through a link into the folder it leads to.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(trash()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), trashBefore);

    // Deleting them for good instead takes them, lyric file along.
    const RemovalOutcome deleted = deleteTrashRefused(plan, outcome);
    // The first outcome tells which songs the trash refused, and the plan what belongs to them.
    // The count is of songs, so the lyric file does not make it 3.
    QCOMPARE(deleted.removed, 2);
    QCOMPARE(deleted.deletedForGood, 2);
    // The new outcome is still marked as a trash removal, although both songs were deleted for
    // good.
    QVERIFY(deleted.toTrash);
    for (const RemovedSong &song : deleted.songs)
        QVERIFY(song.rowGoes());
    // An empty folder also proves that a.lrc went with its song.
    QCOMPARE(QDir(m_music->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A sub-folder of the library swapped, again and again, for a link to a
// folder outside holding a file of the same name, while a song of it goes
// to the trash: the song goes or is refused, the outside file never moves.
void TestTrash::aFolderSwappedForALinkNeverSendsAnOutsideFile()
{
    const QByteArray album = QFile::encodeName(m_music->path()) + "/Artist/Album";
    // Beside the album in the same folder, so each swap is a plain rename on one file system.
    const QByteArray parked = album + ".parked";
    const QString outsideAlbum = m_outside->createDir(QStringLiteral("Album"));
    QVERIFY(!m_outside->createFile(QStringLiteral("Album/song.mp3"), "outside").isEmpty());
    QVERIFY(!m_music->createDir(QStringLiteral("Artist/Album")).isEmpty());
    const QByteArray outsideTarget = QFile::encodeName(outsideAlbum);

    int moved = 0, refused = 0;
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        // Each round needs a new song, as the last one was moved or unlinked. No swapper is
        // running here, so the path leads to the real folder.
        QVERIFY(!m_music->createFile(QStringLiteral("Artist/Album/song.mp3"), "inside").isEmpty());
        // Planned before the swapping starts, so that the plan is sound in every round and the
        // race falls on the removal alone.
        const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("Artist/Album/song.mp3"), 1}});
        QCOMPARE(plan.removable, 1);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            // The flag is read only between full cycles of parking the folder, linking, unlinking
            // and moving it back, so the thread does not stop with the link in place.
            while (!stop.load()) {
                if (::rename(album.constData(), parked.constData()) != 0)
                    continue;
                ::symlink(outsideTarget.constData(), album.constData());
                // Each state held a little while, so that the removal's steps
                // fall on both sides of a swap.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                ::unlink(album.constData());
                ::rename(parked.constData(), album.constData());
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        const RemovalOutcome outcome = removeWithin(plan, RemovalMode::Trash);
        stop = true;
        // No check may stand between starting the thread and this join: a failing one would return
        // at once, and destroying a thread that is not joined ends the process.
        swapper.join();
        // isDir() follows links, so the second test is needed to show that the real folder is
        // back.
        QVERIFY(QFileInfo(QFile::decodeName(album)).isDir() && !QFileInfo(QFile::decodeName(album)).isSymLink());

        QCOMPARE(fileBytes(m_outside->filePath(QStringLiteral("Album/song.mp3"))), QByteArray("outside"));
        // Whatever reached the trash must have the inside content, whether the removal reports
        // success or not.
        const QDir files(trash() + QStringLiteral("/files"));
        for (const QString &name : files.entryList(QDir::Files))
            QCOMPARE(fileBytes(files.filePath(name)), QByteArray("inside"));
        if (outcome.removed == 1) {
            ++moved;
            // Holds because the trash is emptied at the end of each round.
            QCOMPARE(files.entryList(QDir::Files).size(), 1);
        } else {
            ++refused;
            // Does two jobs: it fails if a refused song is no longer in its place, and it clears
            // the way for the next round's file.
            QVERIFY(::unlink((album + "/song.mp3").constData()) == 0);
        }
        QVERIFY(QDir(trash()).removeRecursively());
    }
    // The split depends on timing, so it is reported and not checked; a run in which one count is
    // 0 still passes.
    qInfo("%d of %d rounds moved the song, %d refused it", moved, rounds, refused);
}

// Creates a core application without a GUI, so the suite runs without a display.
QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
