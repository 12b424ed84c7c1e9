// Taking songs out of a folder: which files go, trash or delete, and what is
// refused with which reason; nothing else in the folder or outside it moves.

#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "base/filenames.h"
#include "scan/filerecords.h"
#include "songs/songremoval.h"
#include "logcapture.h"
#include "song.h"
#include "testdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// Every entry below a folder (links not followed), relative, sorted.
QStringList entries(const QString &folder)
{
    QStringList out;
    // QDir::System is needed to list links whose target is missing; without it a dangling link
    // could appear or vanish unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(folder).relativeFilePath(it.filePath());
    }
    // The iterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}

// The target is stored as given, so a relative one is resolved from the folder of the link.
// symlink() does not check that the target exists, and it fails if something is already at the
// link's path.
bool link(const QString &target, const QString &at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

const Song adaSong = Song().artist(QStringLiteral("Ada Vance"));

} // namespace

// The tests follow the path of a removal: planRemoval() examines the songs without changing
// anything, removeSongs() carries the plan out and reports on each song, and forgetRemovedSongs()
// drops the matching catalogue rows. init() builds the library anew for every row, while the home
// folder with its trash is shared by all tests, so what one test leaves in the trash is there for
// the next.
class TestSongRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void removeOne_data();
    void removeOne();
    void sizesForTheConfirmation();
    void swappedForALinkAfterThePlanIsRefused();
    void trashTakesTheSongAndItsLyric();
    void trashRefusesANameItCannotBeGiven();
    void noTrashLeavesTheSongWhereItIs();
    void catalogueLosesTheRowsByRowid();
    void emptiedFoldersGo_data();
    void emptiedFoldersGo();
    void stopsBetweenSongs_data();
    void stopsBetweenSongs();
    void refusalsAreLoggedWithTheirReason_data();
    void refusalsAreLoggedWithTheirReason();

private:
    std::unique_ptr<TestDir> m_music;
    std::unique_ptr<TestDir> m_outside;
    QTemporaryDir m_home; // the desktop's trash lives here
};

// Runs once before all tests. Pointing both variables into a temporary folder keeps the trash of
// the user who runs the tests out of it.
void TestSongRemoval::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Before anything reads them: the trash is looked up under these.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

// A library with a song at the top, one nested, one whose lyric another
// song shares, links inside and out, a folder named like a song, and files
// outside the folder that must never move.
void TestSongRemoval::init()
{
    m_music = std::make_unique<TestDir>();
    m_outside = std::make_unique<TestDir>();
    // The create functions are checked for an empty result, so an incomplete library stops the
    // test here instead of giving misleading results later.
    QVERIFY(!m_outside->createMp3(QStringLiteral("victim.mp3"), adaSong.title("Victim")).isEmpty());
    QVERIFY(!m_outside->createFile(QStringLiteral("victim.lrc"), "[00:01]outside").isEmpty());
    QVERIFY(!m_outside->createMp3(QStringLiteral("ext/far.mp3"), adaSong.title("Far")).isEmpty());

    QVERIFY(!m_music->createMp3(QStringLiteral("top.mp3"), adaSong.title("Top")).isEmpty());
    QVERIFY(!m_music->createFile(QStringLiteral("top.lrc"), "[00:01]top").isEmpty());
    QVERIFY(!m_music->createMp3(QStringLiteral("Artist/Album/song.mp3"), adaSong.title("Song")).isEmpty());
    QVERIFY(!m_music->createFile(QStringLiteral("Artist/Album/song.lrc"), "[00:01]song").isEmpty());
    QVERIFY(!m_music->createMp3(QStringLiteral("Artist/Album/other.mp3"), adaSong.title("Other")).isEmpty());
    // Both songs have the base name "shared" and so the same shared.lrc. This is the case where a
    // lyric file must outlive one of its songs.
    QVERIFY(!m_music->createMp3(QStringLiteral("shared.mp3"), adaSong.title("Shared")).isEmpty());
    QVERIFY(!m_music->createFlac(QStringLiteral("shared.flac"), adaSong.title("Shared")).isEmpty());
    QVERIFY(!m_music->createFile(QStringLiteral("shared.lrc"), "[00:01]shared").isEmpty());
    QVERIFY(!m_music->createMp3(QStringLiteral("lyriclink.mp3"), adaSong.title("Lyric link")).isEmpty());
    QVERIFY(
        link(m_outside->filePath(QStringLiteral("victim.lrc")), m_music->filePath(QStringLiteral("lyriclink.lrc"))));
    // A relative target, resolved inside the music folder: this link stays within the library,
    // while the next two lead out of it.
    QVERIFY(link(QStringLiteral("top.mp3"), m_music->filePath(QStringLiteral("inside.mp3"))));
    QVERIFY(link(m_outside->filePath(QStringLiteral("victim.mp3")), m_music->filePath(QStringLiteral("out.mp3"))));
    // With this link "ext/far.mp3" looks like a path inside the library, but its file lies
    // outside. Only resolving the folders on the way shows that.
    QVERIFY(link(m_outside->filePath(QStringLiteral("ext")), m_music->filePath(QStringLiteral("ext"))));
    QVERIFY(!m_music->createDir(QStringLiteral("folder.mp3")).isEmpty());
    // Not a real database: it has to be refused for its name, whatever it contains.
    QVERIFY(!m_music->createFile(QStringLiteral("musicInfo.db"), "not touched").isEmpty());
}

void TestSongRemoval::cleanup()
{
    m_music.reset();
    m_outside.reset();
}

// "result" is expected twice, as the plan's verdict and as the outcome of the removal. "gone"
// lists every entry that may disappear; everything else must still be there.
void TestSongRemoval::removeOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lyric");
    QTest::addColumn<QStringList>("gone");

    const int removed = int(RemovalResult::Removed);
    QTest::newRow("song and its lyric file")
        << "top.mp3" << removed << int(LyricRemoval::Removed) << QStringList{"top.lrc", "top.mp3"};
    QTest::newRow("nested song and its lyric file, the folders stay")
        << "Artist/Album/song.mp3" << removed << int(LyricRemoval::Removed)
        << QStringList{"Artist/Album/song.lrc", "Artist/Album/song.mp3"};
    QTest::newRow("nested song without lyrics")
        << "Artist/Album/other.mp3" << removed << int(LyricRemoval::None) << QStringList{"Artist/Album/other.mp3"};
    QTest::newRow("a lyric file another song uses stays")
        << "shared.mp3" << removed << int(LyricRemoval::Shared) << QStringList{"shared.mp3"};
    // The song itself goes, but the lyric link is neither removed nor followed, so the file
    // outside stays as well.
    QTest::newRow("a lyric file that is a link stays")
        << "lyriclink.mp3" << removed << int(LyricRemoval::NotRegularFile) << QStringList{"lyriclink.mp3"};
    QTest::newRow("a link inside goes, its target stays")
        << "inside.mp3" << removed << int(LyricRemoval::None) << QStringList{"inside.mp3"};
    // A missing file is no success, yet its catalogue row may go, as the rowGoes() check in
    // removeOne() expects.
    QTest::newRow("gone already") << "missing.mp3" << int(RemovalResult::NotFound) << int(LyricRemoval::None)
                                  << QStringList();
    QTest::newRow("a link out") << "out.mp3" << int(RemovalResult::LeadsOutside) << int(LyricRemoval::None)
                                << QStringList();
    QTest::newRow("a folder on the way leads out")
        << "ext/far.mp3" << int(RemovalResult::LeadsOutside) << int(LyricRemoval::None) << QStringList();
    QTest::newRow("climbs out") << "../victim.mp3" << int(RemovalResult::UnsafeName) << int(LyricRemoval::None)
                                << QStringList();
    // The file system would accept the double slash and find an existing song. The name is refused
    // for its form, before it matters what it leads to.
    QTest::newRow("empty part") << "Artist//Album/song.mp3" << int(RemovalResult::UnsafeName) << int(LyricRemoval::None)
                                << QStringList();
    QTest::newRow("absolute") << "/etc/hostname" << int(RemovalResult::UnsafeName) << int(LyricRemoval::None)
                              << QStringList();
    QTest::newRow("the catalogue") << "musicInfo.db" << int(RemovalResult::CatalogueFile) << int(LyricRemoval::None)
                                   << QStringList();
    QTest::newRow("a folder named like a song")
        << "folder.mp3" << int(RemovalResult::NotRegularFile) << int(LyricRemoval::None) << QStringList();
}

void TestSongRemoval::removeOne()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(int, lyric);
    QFETCH(QStringList, gone);

    // Both trees are listed, because a removal that followed a link would show only in the folder
    // outside.
    const QStringList before = entries(m_music->path());
    const QStringList outsideBefore = entries(m_outside->path());
    RemovalOptions options;
    options.staying = {QStringLiteral("shared.flac"), QStringLiteral("top.mp3"), QStringLiteral("inside.mp3")};
    // The song under test is taken out, so that no row names one song as both going and staying.
    // For "shared.mp3" the set still holds shared.flac, which keeps the lyric file.
    options.staying.remove(name);
    // The 7 is an arbitrary rowid; it only has to come back unchanged with the song.
    const RemovalPlan plan = planRemoval(m_music->path(), {{name, 7}}, options);
    QCOMPARE(plan.items.size(), 1);
    // A song the plan accepts has the refusal value Removed, so this one field holds either the
    // reason or the go-ahead.
    QCOMPARE(int(plan.items.at(0).refusal), result);
    QCOMPARE(plan.removable, result == int(RemovalResult::Removed) ? 1 : 0);
    QCOMPARE(entries(m_music->path()), before); // looking changes nothing

    // The plan is handed on even when its only song was refused: such a song must still appear in
    // the outcome, with its reason.
    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Delete);
    QCOMPARE(outcome.songs.size(), 1);
    const RemovedSong &song = outcome.songs.at(0);
    QCOMPARE(song.song.fileName, name);
    QCOMPARE(song.song.rowid, 7);
    QCOMPARE(int(song.result), result);
    QCOMPARE(int(song.lyric), lyric);
    QCOMPARE(outcome.removed, result == int(RemovalResult::Removed) ? 1 : 0);
    // The row may go when the file is gone, whether it was removed now or was missing before.
    // After any other result the file is still there and so is its row.
    QCOMPARE(song.rowGoes(), result == int(RemovalResult::Removed) || result == int(RemovalResult::NotFound));

    QStringList expected = before;
    // removeOne() is false for a name that was not in the listing, so a misspelt row fails here.
    for (const QString &file : gone)
        QVERIFY2(expected.removeOne(file), qPrintable(file));
    QCOMPARE(entries(m_music->path()), expected);
    QCOMPARE(entries(m_outside->path()), outsideBefore);
}

void TestSongRemoval::sizesForTheConfirmation()
{
    const qint64 top = QFileInfo(m_music->filePath(QStringLiteral("top.mp3"))).size();
    const qint64 topLyric = QFileInfo(m_music->filePath(QStringLiteral("top.lrc"))).size();
    const qint64 other = QFileInfo(m_music->filePath(QStringLiteral("Artist/Album/other.mp3"))).size();
    const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("top.mp3"), 1},
                                                           {QStringLiteral("out.mp3"), 2},
                                                           {QStringLiteral("Artist/Album/other.mp3"), 3}});
    QCOMPARE(plan.removable, 2);
    // The size of a song includes the lyric file that goes with it.
    QCOMPARE(plan.items.at(0).bytes, top + topLyric);
    // A refused song counts for nothing, so the total covers top.mp3, top.lrc and other.mp3 only.
    QCOMPARE(plan.items.at(1).bytes, 0);
    QCOMPARE(plan.bytes, top + topLyric + other);

    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Delete);
    QCOMPARE(outcome.removed, 2);
    // Without a change on disk in between, the removal must report the same number of bytes as the
    // plan announced.
    QCOMPARE(outcome.bytes, top + topLyric + other);
}

// Between the confirmation and the removal the song became a link out: the
// link is refused and its target stays.
void TestSongRemoval::swappedForALinkAfterThePlanIsRefused()
{
    const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("top.mp3"), 1}});
    QCOMPARE(int(plan.items.at(0).refusal), int(RemovalResult::Removed));
    QVERIFY(QFile::remove(m_music->filePath(QStringLiteral("top.mp3"))));
    QVERIFY(link(m_outside->filePath(QStringLiteral("victim.mp3")), m_music->filePath(QStringLiteral("top.mp3"))));

    // The plan still says Removed, so the expected refusal can only come from checking the path
    // again at the moment of removal.
    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Delete);
    QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::LeadsOutside));
    QVERIFY(!outcome.songs.at(0).rowGoes());
    // isSymLink() looks at the link itself; exists() would follow it to the file outside.
    QVERIFY(QFileInfo(m_music->filePath(QStringLiteral("top.mp3"))).isSymLink());
    QVERIFY(QFile::exists(m_music->filePath(QStringLiteral("top.lrc")))); // its lyric stays with it
    QVERIFY(QFile::exists(m_outside->filePath(QStringLiteral("victim.mp3"))));
}

void TestSongRemoval::trashTakesTheSongAndItsLyric()
{
    const QString trash = m_home.filePath(QStringLiteral("data/Trash"));
    // Read before the removal, to be compared with the file found in the trash afterwards.
    const QByteArray song = [&] {
        QFile file(m_music->filePath(QStringLiteral("Artist/Album/song.mp3")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("Artist/Album/song.mp3"), 4}});
    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Trash);
    QVERIFY(outcome.toTrash);
    QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::Removed));
    QCOMPARE(int(outcome.songs.at(0).lyric), int(LyricRemoval::Removed));
    QVERIFY(!QFile::exists(m_music->filePath(QStringLiteral("Artist/Album/song.mp3"))));
    QVERIFY(!QFile::exists(m_music->filePath(QStringLiteral("Artist/Album/song.lrc"))));

    // The folders are not kept: both files lie side by side under their bare names. The exact list
    // also requires a trash that was empty before, so no earlier test may put anything into it.
    QCOMPARE(entries(trash + QStringLiteral("/files")), (QStringList{"song.lrc", "song.mp3"}));
    QFile moved(trash + QStringLiteral("/files/song.mp3"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), song);
    // The trash remembers where it came from, so the desktop can put it back.
    QFile info(trash + QStringLiteral("/info/song.mp3.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    // The path in the info file is percent-encoded with its slashes kept, so the expected text is
    // encoded in the same way.
    QVERIFY2(text.contains(QUrl::toPercentEncoding(m_music->filePath(QStringLiteral("Artist/Album/song.mp3")), "/")),
             text.constData());
}

void TestSongRemoval::trashRefusesANameItCannotBeGiven()
{
    // The byte b8 cannot begin a UTF-8 character, so this name is not valid UTF-8, though the file
    // system accepts it.
    const QByteArray name("gbk-\xb8\xe8.mp3");
    QVERIFY(!m_music->createMp3Bytes(name, adaSong.title("GBK")).isEmpty());
    // The catalogue name is a QString made from the raw bytes. The plan must find the file through
    // it, which the Removed below confirms.
    const QString catalogueName = catalogueNameFromBytes(name);
    const RemovalPlan plan = planRemoval(m_music->path(), {{catalogueName, 9}});
    QCOMPARE(int(plan.items.at(0).refusal), int(RemovalResult::Removed));
    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Trash);
    QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::TrashFailed));
    // EILSEQ marks an invalid byte sequence: the trash step fails because of the name, and the
    // file has to stay where it is.
    QCOMPARE(outcome.songs.at(0).error, EILSEQ);
    QVERIFY(!outcome.songs.at(0).rowGoes());
    // Asked with the raw bytes, since going through a QString and back could end at a different
    // name.
    QCOMPARE(::access(m_music->filePathBytes(name).constData(), F_OK), 0);

    // Deleted for good (a device) it goes.
    const RemovalOutcome deleted = removeSongs(plan, RemovalMode::Delete);
    // The same plan can be used again: the failed attempt left the file in place, and deleting
    // does not need the name to be valid text.
    QCOMPARE(int(deleted.songs.at(0).result), int(RemovalResult::Removed));
    QVERIFY(::access(m_music->filePathBytes(name).constData(), F_OK) != 0);
}

// QFile would move it into the working directory: it is not asked to.
void TestSongRemoval::noTrashLeavesTheSongWhereItIs()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString previous = QDir::currentPath();
    // A new, empty working directory, so that a file moved there by mistake shows up in the last
    // check.
    QVERIFY(QDir::setCurrent(work.path()));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // A regular file stands where the data folder's parent would have to be, so no trash can be
    // created below it, not even by a user with full rights.
    const QString blocker = m_home.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));

    const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("top.mp3"), 1}});
    const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Trash);
    // Both settings belong to the whole process and are restored before the first check on the
    // outcome: a failing check returns at once and would leave them changed for the tests that
    // follow.
    qputenv("XDG_DATA_HOME", dataHome);
    QDir::setCurrent(previous);

    QCOMPARE(int(outcome.songs.at(0).result), int(RemovalResult::NoTrash));
    QCOMPARE(outcome.removed, 0);
    QVERIFY(QFile::exists(m_music->filePath(QStringLiteral("top.mp3"))));
    QVERIFY(QFile::exists(m_music->filePath(QStringLiteral("top.lrc"))));
    QCOMPARE(entries(work.path()), QStringList());
}

void TestSongRemoval::catalogueLosesTheRowsByRowid()
{
    // The block below ends before removeDatabase() is called, because Qt expects no QSqlDatabase
    // or QSqlQuery to be using a connection when it is removed.
    const QString connection = QStringLiteral("tst_songremoval");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(m_home.filePath(QStringLiteral("musicInfo.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TABLE IF EXISTS musicInfo")));
        Catalogue catalogue(query);
        CatalogueWriter writer(catalogue.handle());
        QVERIFY(writer.createTable());
        // top.mp3 is inserted twice on purpose: only its first row is selected later, which tells
        // deleting by rowid from deleting by name.
        for (const char *name : {"top.mp3", "Artist/Album/song.mp3", "out.mp3", "missing.mp3", "top.mp3"}) {
            SongTags tags;
            tags.title = QString::fromUtf8(name);
            QVERIFY(writer.insert(tags, QString::fromUtf8(name)));
        }
        // rowids 1..5; row 5 is a second row of top.mp3 that was not selected.
        FileRecords records;
        QVERIFY(records.open(m_home.filePath(QStringLiteral("records.db"))));
        QVERIFY(records.begin());
        FileRecord record;
        record.size = 1;
        // missing.mp3 gets no record, so forgetting it also covers a song that has a row but
        // nothing stored here.
        for (const char *name : {"top.mp3", "Artist/Album/song.mp3", "out.mp3"})
            QVERIFY(records.put(QByteArray(name), record));
        QVERIFY(records.commit());

        const RemovalPlan plan = planRemoval(m_music->path(), {{QStringLiteral("top.mp3"), 1},
                                                               {QStringLiteral("Artist/Album/song.mp3"), 2},
                                                               {QStringLiteral("out.mp3"), 3},
                                                               {QStringLiteral("missing.mp3"), 4}});
        const RemovalOutcome outcome = removeSongs(plan, RemovalMode::Delete);
        QString error;
        const QList<qint64> dropped = forgetRemovedSongs(catalogue.handle(), &records, outcome, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Rows 1 and 2 were deleted and 4 was already missing. Row 3 is the link out, which was
        // refused and therefore keeps its row.
        QCOMPARE(dropped, (QList<qint64>{1, 2, 4}));

        QVERIFY(query.exec(QStringLiteral("SELECT rowid, fileName FROM musicInfo ORDER BY rowid")));
        QStringList left;
        while (query.next())
            left << query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        // Row 5 stays although the file it names is gone: only the rows that were handed in are
        // dropped.
        QCOMPARE(left, (QStringList{"3:out.mp3", "5:top.mp3"}));
        QVERIFY(records.load());
        // A record belongs to the file name, not to a row, so it goes although row 5 still names
        // top.mp3.
        QVERIFY(!records.find(QStringLiteral("top.mp3")));
        QVERIFY(!records.find(QStringLiteral("Artist/Album/song.mp3")));
        QVERIFY(records.find(QStringLiteral("out.mp3")));

        // A row another program renamed since it was shown is left alone.
        QVERIFY(query.exec(QStringLiteral("UPDATE musicInfo SET fileName = 'renamed.mp3' WHERE rowid = 5")));
        // Built by hand to pair rowid 5 with the name it had before the update. The row now says
        // renamed.mp3, so rowid and name no longer agree and nothing may be deleted.
        RemovalOutcome stale;
        RemovedSong gone;
        gone.song = {QStringLiteral("top.mp3"), 5};
        gone.result = RemovalResult::NotFound;
        stale.songs.append(gone);
        // Passing no records is allowed, and the error argument can be left out.
        QCOMPARE(forgetRemovedSongs(catalogue.handle(), nullptr, stale), QList<qint64>());
        // The links' row 3 and the renamed row 5 are what is left.
        QCOMPARE(catalogue.count(), 2);
    }
    QSqlDatabase::removeDatabase(connection);
}

// A device-like folder: Artist/Album with two songs and a lyric file, a
// second album of the same artist, an album with a cover, one with a hidden
// file, and a song at the top.
void TestSongRemoval::emptiedFoldersGo_data()
{
    QTest::addColumn<QStringList>("songs");
    QTest::addColumn<int>("mode");
    // The order counts: an album comes before its artist, since a folder can only be removed once
    // the folders in it are gone.
    QTest::addColumn<QStringList>("foldersGone");

    const int del = int(RemovalMode::Delete);
    QTest::newRow("an album's last songs: the album and its emptied artist go")
        << QStringList{"Solo/One/a.mp3", "Solo/One/b.mp3"} << del << QStringList{"Solo/One", "Solo"};
    QTest::newRow("one song of two: the album stays") << QStringList{"Solo/One/a.mp3"} << del << QStringList();
    // Duo still holds Second, so clearing folders stops at the first one that is not empty.
    QTest::newRow("an artist with another album keeps the artist")
        << QStringList{"Duo/First/c.mp3"} << del << QStringList{"Duo/First"};
    QTest::newRow("a cover left keeps the album") << QStringList{"Cover/Art/d.mp3"} << del << QStringList();
    // A hidden file counts as content too, even an empty one that a file manager would not show.
    QTest::newRow("a hidden file left keeps the album") << QStringList{"Hidden/Dot/e.mp3"} << del << QStringList();
    QTest::newRow("a song at the top: the folder itself stays") << QStringList{"top.mp3"} << del << QStringList();
    QTest::newRow("to the trash the folders stay, to put songs back into")
        << QStringList{"Solo/One/a.mp3", "Solo/One/b.mp3"} << int(RemovalMode::Trash) << QStringList();
}

void TestSongRemoval::emptiedFoldersGo()
{
    QFETCH(QStringList, songs);
    QFETCH(int, mode);
    QFETCH(QStringList, foldersGone);

    // A folder of its own instead of m_music, whose links and refused entries would only get in
    // the way here.
    TestDir device;
    for (const char *name : {"Solo/One/a.mp3", "Solo/One/b.mp3", "Duo/First/c.mp3", "Duo/Second/f.mp3",
                             "Cover/Art/d.mp3", "Hidden/Dot/e.mp3", "top.mp3"})
        QVERIFY(!device.createMp3(QString::fromLatin1(name), adaSong.title(QString::fromLatin1(name))).isEmpty());
    QVERIFY(!device.createFile(QStringLiteral("Solo/One/a.lrc"), "[00:01]a").isEmpty());
    QVERIFY(!device.createFile(QStringLiteral("Cover/Art/cover.jpg"), "jpeg").isEmpty());
    QVERIFY(!device.createFile(QStringLiteral("Hidden/Dot/.nomedia"), "").isEmpty());
    const QStringList before = entries(device.path());

    QList<SongToRemove> toRemove;
    // The rowids are simply 1, 2 and so on, because the size is read before the song is appended.
    for (const QString &song : songs)
        toRemove.append({song, toRemove.size() + 1});
    const RemovalOutcome outcome = removeSongs(planRemoval(device.path(), toRemove), RemovalMode(mode));
    QCOMPARE(outcome.removed, songs.size());
    // Compared as a list, so both the set of folders and the order of their removal must match.
    QCOMPARE(outcome.foldersRemoved, foldersGone);

    QStringList expected = before;
    for (const QString &song : songs) {
        expected.removeOne(song);
        // The result is not checked, because only a.mp3 has a lyric file; for the other songs
        // there is nothing to take out of the list.
        expected.removeOne(QString(song).replace(QLatin1String(".mp3"), QLatin1String(".lrc")));
    }
    for (const QString &folder : foldersGone)
        QVERIFY2(expected.removeOne(folder), qPrintable(folder));
    QCOMPARE(entries(device.path()), expected);
    // The chosen folder itself must survive, since removing emptied parents has to stop below it.
    QVERIFY(QFileInfo(device.path()).isDir());
}

void TestSongRemoval::stopsBetweenSongs_data()
{
    QTest::addColumn<int>("stopAt"); // the progress call that answers no
    QTest::addColumn<int>("reached");  // songs of the outcome
    QTest::addColumn<QStringList>("gone");

    // The plan: top.mp3, out.mp3 (refused: no call for it), the album's song, other.mp3.
    QTest::newRow("before the first song: nothing goes") << 0 << 0 << QStringList();
    // The call with 0 lets top.mp3 go, out.mp3 is then recorded without a call, and the call with
    // 1 says stop. That makes two songs in the outcome and two not reached.
    QTest::newRow("after the first: its lyric goes with it, the refused one is reported")
        << 1 << 2 << QStringList{"top.lrc", "top.mp3"};
    // other.mp3 was not reached and still lies in the album, so neither the album nor the artist
    // folder is empty.
    QTest::newRow("mid-album: the album's folder stays")
        << 2 << 3 << QStringList{"Artist/Album/song.lrc", "Artist/Album/song.mp3", "top.lrc", "top.mp3"};
    QTest::newRow("never: all go and the emptied folders with them")
        << -1 << 4
        << QStringList{"Artist", "Artist/Album", "Artist/Album/other.mp3", "Artist/Album/song.lrc",
                       "Artist/Album/song.mp3", "top.lrc", "top.mp3"};
}

// A Cancel between two songs: the ones before are gone, the rest untouched
// and counted, each call saying how far the removal got and which song is next.
void TestSongRemoval::stopsBetweenSongs()
{
    QFETCH(int, stopAt);
    QFETCH(int, reached);
    QFETCH(QStringList, gone);

    const QList<SongToRemove> songs{{QStringLiteral("top.mp3"), 1},
                                    {QStringLiteral("out.mp3"), 2},
                                    {QStringLiteral("Artist/Album/song.mp3"), 3},
                                    {QStringLiteral("Artist/Album/other.mp3"), 4}};
    const RemovalPlan plan = planRemoval(m_music->path(), songs);
    // Three of the four songs can go. This is also the total that the progress calls report, so
    // the refused link is not counted in it.
    QCOMPARE(plan.removable, 3);
    const QStringList before = entries(m_music->path());
    QStringList calls;
    const RemovalOutcome outcome =
        removeSongs(plan, RemovalMode::Delete, [&](int done, int total, const QString &song) {
            calls << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(song);
            // Returning false stops the removal before the song just named. With stopAt -1 this
            // never happens, as done starts at 0.
            return done != stopAt;
        });

    const QStringList allCalls{"0/3 top.mp3", "1/3 Artist/Album/song.mp3", "2/3 Artist/Album/other.mp3"};
    // The call that says stop is itself recorded, hence the one more: stopAt 1 expects "0/3" and
    // "1/3".
    QCOMPARE(calls, allCalls.mid(0, stopAt < 0 ? 3 : stopAt + 1));
    QCOMPARE(outcome.cancelled, stopAt >= 0);
    QCOMPARE(outcome.songs.size(), reached);
    QCOMPARE(outcome.notReached, songs.size() - reached);
    // Each call comes before its song, so the call with number n finds n songs removed, and
    // stopping there leaves the count at n.
    QCOMPARE(outcome.removed, stopAt < 0 ? 3 : stopAt);
    // With nothing reached there is no second entry to look at; every other row gets as far as the
    // refused link.
    if (reached > 1)
        QCOMPARE(int(outcome.songs.at(1).result), int(RemovalResult::LeadsOutside));
    QStringList expected = before;
    for (const QString &file : gone)
        QVERIFY2(expected.removeOne(file), qPrintable(file));
    QCOMPARE(entries(m_music->path()), expected);
}

// The log says why a song stayed, never the "Success" of an errno of 0.
void TestSongRemoval::refusalsAreLoggedWithTheirReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");

    const int del = int(RemovalMode::Delete);
    QTest::newRow("climbs out") << "../victim.mp3" << del << "unsafe name";
    QTest::newRow("the catalogue") << "musicInfo.db" << del << "catalogue file";
    QTest::newRow("a folder") << "folder.mp3" << del << "not a regular file";
    QTest::newRow("a link out") << "out.mp3" << del << "leads outside the folder";
    // The system's text is taken from strerror() at run time, so the row does not depend on the
    // language of the messages.
    QTest::newRow("a trash whose info is a file")
        << "top.mp3" << int(RemovalMode::Trash)
        << QString("the trash refused it: trash info folder unusable: ") + QString::fromLocal8Bit(strerror(ENOTDIR));
}

void TestSongRemoval::refusalsAreLoggedWithTheirReason()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QString, reason);

    const QString trash = m_home.filePath(QStringLiteral("data/Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    // Trash tests that ran before may have left info as a folder, which could not be opened as a
    // file below.
    QDir(trash + QStringLiteral("/info")).removeRecursively();
    QFile info(trash + QStringLiteral("/info"));
    // A regular file in the place of the info folder makes the trash unusable in a way that ends
    // in ENOTDIR. The rows that delete do not depend on it.
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.close();

    LogCapture log;
    const RemovalOutcome outcome =
        removeSongs(planRemoval(m_music->path(), {{name, 1}}), RemovalMode(mode));
    // Removed before the checks on the outcome, so that a failing one does not leave the damaged
    // trash behind for the next row.
    QVERIFY(QDir(trash).removeRecursively());
    QCOMPARE(outcome.removed, 0);
    const QStringList lines = log.appLines().filter(QStringLiteral("Not removed"));
    // Exactly one line for the one refused song: neither silence nor the same refusal logged
    // twice.
    QCOMPARE(lines.size(), 1);
    // The reason has to be the end of the line, so nothing may be added after it. The space in
    // front keeps it from matching the tail of a longer word.
    QVERIFY2(lines.at(0).endsWith(QLatin1Char(' ') + reason), qPrintable(lines.at(0)));
    QVERIFY2(!lines.at(0).contains(QLatin1String("Success")), qPrintable(lines.at(0)));
}

QTEST_GUILESS_MAIN(TestSongRemoval)
#include "tst_songremoval.moc"
