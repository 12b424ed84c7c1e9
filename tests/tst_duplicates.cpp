/*
 * Checks which songs of a catalogue count as duplicates: rows whose title and artist are both
 * exactly equal, unless both are empty. The tables write rows as short strings, which rows() turns
 * into catalogue rows, and compare the flat list from duplicateFileNames() with the groups from
 * duplicateGroups(). Two further tests leave the tables behind: one reads its rows back from a
 * real SQLite catalogue, the other fills in file sizes from a folder on disk.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguewriter.h"
#include "songs/duplicates.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Lets QTest carry a list of rows in a data column.
Q_DECLARE_METATYPE(QList<Catalogue::Row>)

namespace {

// "title|artist|file" per row keeps the table readable.
QList<Catalogue::Row> rows(const QStringList &specs)
{
    QList<Catalogue::Row> out;
    for (const QString &spec : specs) {
        // split() keeps empty parts, so "||a.mp3" gives an empty title, an empty artist and the
        // file. A "|" inside a name would make a fourth part and trip the assertion below. Fields
        // not named here keep their defaults.
        const QStringList parts = spec.split(QLatin1Char('|'));
        Q_ASSERT(parts.size() == 3);
        Catalogue::Row row;
        row.title = parts.at(0);
        row.artist = parts.at(1);
        row.fileName = parts.at(2);
        out.append(row);
    }
    return out;
}

} // namespace

class TestDuplicates : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data()
    {
        QTest::addColumn<QList<Catalogue::Row>>("input");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no rows") << rows({}) << QStringList();
        QTest::newRow("all different") << rows({"A|x|a.mp3", "B|x|b.mp3", "C|y|c.mp3"}) << QStringList();
        // The input is in reverse order, so the row also shows that the result is sorted.
        QTest::newRow("two identical") << rows({"Song|Singer|2.mp3", "Song|Singer|1.mp3"})
                                       << QStringList{"1.mp3", "2.mp3"};
        QTest::newRow("three identical, each once")
            << rows({"Song|Singer|b.mp3", "Song|Singer|c.flac", "Song|Singer|a.mp3"})
            << QStringList{"a.mp3", "b.mp3", "c.flac"};
        QTest::newRow("other artist with the same title in between")
            << rows({"Song|Alpha|1.mp3", "Song|Beta|2.mp3", "Song|Alpha|3.mp3"}) << QStringList{"1.mp3", "3.mp3"};
        QTest::newRow("same title, different artists") << rows({"Song|Alpha|1.mp3", "Song|Beta|2.mp3"})
                                                       << QStringList();
        QTest::newRow("same artist, different titles") << rows({"One|Alpha|1.mp3", "Two|Alpha|2.mp3"})
                                                       << QStringList();
        // Joined without a separator, both rows would read "xyz". Title and artist must be
        // compared as two values.
        QTest::newRow("xy+z is not x+yz") << rows({"xy|z|1.mp3", "x|yz|2.mp3"}) << QStringList();
        QTest::newRow("title letter case differs") << rows({"Song|Singer|1.mp3", "song|Singer|2.mp3"})
                                                   << QStringList();
        QTest::newRow("artist letter case differs") << rows({"Song|Singer|1.mp3", "Song|SINGER|2.mp3"})
                                                    << QStringList();
        QTest::newRow("trailing space differs") << rows({"Song|Singer|1.mp3", "Song |Singer|2.mp3"})
                                                << QStringList();
        // Two empty tags say nothing about the song, so such files are left out altogether rather
        // than put into one large group.
        QTest::newRow("untagged files are not duplicates of each other")
            << rows({"||b.mp3", "Song|Singer|s.mp3", "||a.mp3"}) << QStringList();
        // Only rows with both tags empty are left out. "|Singer" still counts as a song, but here
        // it has just one file and so makes no pair.
        QTest::newRow("empty title alone is its own pair") << rows({"|Singer|1.mp3", "||2.mp3"}) << QStringList();
        QTest::newRow("empty title with an artist still groups")
            << rows({"|Singer|2.mp3", "||3.mp3", "|Singer|1.mp3"}) << QStringList{"1.mp3", "2.mp3"};
        QTest::newRow("empty artist with a title still groups")
            << rows({"Song||2.mp3", "Song||1.mp3"}) << QStringList{"1.mp3", "2.mp3"};
        QTest::newRow("groups by title, then artist")
            << rows({"B|x|b2.mp3", "A|y|ay2.mp3", "B|x|b1.mp3", "A|x|ax1.mp3", "A|y|ay1.mp3", "A|x|ax2.mp3"})
            << QStringList{"ax1.mp3", "ax2.mp3", "ay1.mp3", "ay2.mp3", "b1.mp3", "b2.mp3"};
        // Names are ordered by character code, not as a person would sort them: "B" (66) comes
        // before "a" (97), and "z/10" before "z/9" because "1" is less than "9".
        QTest::newRow("files in a group by name, not by input order")
            << rows({"S|a|z/10.mp3", "S|a|B.mp3", "S|a|a.mp3", "S|a|z/9.mp3"})
            << QStringList{"B.mp3", "a.mp3", "z/10.mp3", "z/9.mp3"};
        // The third artist differs in its last character only, the traditional form in place of
        // the simplified one, and that is enough to make it another song.
        QTest::newRow("non-ASCII tags compared exactly")
            << rows({"夜曲|周杰伦|2.mp3", "夜曲|周杰伦|1.mp3", "夜曲|周杰倫|3.mp3"}) << QStringList{"1.mp3", "2.mp3"};
    }

    void grouping()
    {
        QFETCH(QList<Catalogue::Row>, input);
        QFETCH(QStringList, expected);
        QCOMPARE(duplicateFileNames(input), expected);
    }

    // The duplicate window lists the groups: read one after the other they
    // are the found list, each group one song.
    void groupsAreTheFoundList_data() { grouping_data(); }
    // Runs on the same table as grouping(), so a new row there is checked both ways. The inner
    // comparisons make sure that each file really has the tags in its group's heading.
    void groupsAreTheFoundList()
    {
        QFETCH(QList<Catalogue::Row>, input);
        QFETCH(QStringList, expected);
        QStringList flattened;
        QStringList headings;
        for (const DuplicateGroup &group : duplicateGroups(input)) {
            QVERIFY2(group.files.size() >= 2, qPrintable(group.title));
            headings << group.title + QLatin1Char('|') + group.artist;
            for (const Catalogue::Row &row : group.files) {
                QCOMPARE(row.title, group.title);
                QCOMPARE(row.artist, group.artist);
                flattened << row.fileName;
            }
        }
        QCOMPARE(flattened, expected);
        // removeDuplicates() returns how many entries it took out. 0 means that no song was split
        // over two groups, which the flattened list alone would not reveal.
        QCOMPARE(headings.removeDuplicates(), 0); // each song once
    }

    void groupHeadings_data()
    {
        QTest::addColumn<QList<Catalogue::Row>>("input");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("none") << rows({"A|x|1.mp3", "B|x|2.mp3"}) << QStringList();
        QTest::newRow("title, then artist")
            << rows({"B|x|b2.mp3", "A|y|ay2.mp3", "B|x|b1.mp3", "A|x|ax1.mp3", "A|y|ay1.mp3", "A|x|ax2.mp3"})
            << QStringList{"A|x", "A|y", "B|x"};
        // A|y has the same title as the group but only one file, so it gets no heading.
        QTest::newRow("a single file of a song is no group")
            << rows({"A|x|1.mp3", "A|x|2.mp3", "A|y|3.mp3"}) << QStringList{"A|x"};
        // The heading is built as title, "|", artist, so an empty artist leaves the bar at the
        // end.
        QTest::newRow("empty artist") << rows({"Song||2.mp3", "Song||1.mp3"}) << QStringList{"Song|"};
    }

    void groupHeadings()
    {
        QFETCH(QList<Catalogue::Row>, input);
        QFETCH(QStringList, headings);
        QStringList got;
        for (const DuplicateGroup &group : duplicateGroups(input))
            got << group.title + QLatin1Char('|') + group.artist;
        QCOMPARE(got, headings);
    }

    // The rows as the catalogue file delivers them.
    void throughACatalogueFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString connection = QStringLiteral("tst_duplicates");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(dir.filePath(QStringLiteral("musicInfo.db")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            Catalogue catalogue(query);
            CatalogueWriter writer(catalogue.handle());
            QVERIFY(writer.createTable());
            const auto add = [&](const QString &title, const QString &artist, const QString &file) {
                SongTags tags;
                tags.title = title;
                tags.artist = artist;
                return writer.insert(tags, file) != 0;
            };
            // The order of the inserts matters, because the row ids are checked below: 3.mp3 gets
            // 1, 2.mp3 gets 2 and 1.mp3 gets 3.
            QVERIFY(add(QStringLiteral("Song"), QStringLiteral("Alpha"), QStringLiteral("3.mp3")));
            QVERIFY(add(QStringLiteral("Song"), QStringLiteral("Beta"), QStringLiteral("2.mp3")));
            // Album and year are set here but not for 3.mp3, and the two must still form a pair:
            // only title and artist decide.
            SongTags full;
            full.title = QStringLiteral("Song");
            full.artist = QStringLiteral("Alpha");
            full.album = QStringLiteral("Live");
            full.year = 1999;
            QVERIFY(writer.insert(full, QStringLiteral("1.mp3")));
            QVERIFY(add(QStringLiteral("xy"), QStringLiteral("z"), QStringLiteral("xy.mp3")));
            QVERIFY(add(QStringLiteral("x"), QStringLiteral("yz"), QStringLiteral("x.mp3")));
            QVERIFY(add(QString(), QString(), QStringLiteral("untagged-b.mp3")));
            QVERIFY(add(QString(), QString(), QStringLiteral("untagged-a.mp3")));

            QCOMPARE(duplicateFileNames(catalogue.rowsForDuplicates()), (QStringList{"1.mp3", "3.mp3"}));
            // What each line of the window shows, and the row it selects.
            const QList<DuplicateGroup> groups = duplicateGroups(catalogue.rowsForDuplicates());
            QCOMPARE(groups.size(), 1);
            // Sorted by file name, 1.mp3 comes first although it was inserted third, hence row id
            // 3 here and row id 1 for the second file. An id taken from the position in the list
            // would fail.
            const Catalogue::Row &first = groups.at(0).files.at(0);
            QCOMPARE(first.album, QStringLiteral("Live"));
            QCOMPARE(first.year, 1999);
            QCOMPARE(first.rowid, 3);
            QCOMPARE(groups.at(0).files.at(1).rowid, 1);
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // Sizes come from regular files inside the folder only; a missing file,
    // a folder, a link out or an unsafe name has none.
    void sizesOnlyFromFilesInside()
    {
        QTemporaryDir base; // the folder is base/lib, so that "../x.mp3" stays in the test's own space
        QTemporaryDir outside;
        QVERIFY(base.isValid() && outside.isValid());
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("lib")));
        const QDir dir(base.filePath(QStringLiteral("lib")));
        // True only if all the bytes were accepted. The file closes when the lambda returns, so
        // the size on disk is final before anything reads it.
        const auto write = [](const QString &path, int bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
        };
        // Makes a folder with the name of a song, and with it "sub", which has to exist before
        // a.mp3 can be written there.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub/dir.mp3")));
        QVERIFY(write(dir.filePath(QStringLiteral("sub/a.mp3")), 300));
        QVERIFY(write(dir.filePath(QStringLiteral("b.mp3")), 7));
        QVERIFY(write(outside.filePath(QStringLiteral("far.mp3")), 50));
        // The link leads to a real file of 50 bytes. A size of -1 for it therefore means that the
        // link was refused, not that it led nowhere.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("far.mp3")), dir.filePath(QStringLiteral("out.mp3"))));
        // This file exists as well, with 9 bytes, so its -1 below can only come from the name that
        // climbs out of the folder.
        QVERIFY(write(dir.filePath(QStringLiteral("../x.mp3")), 9));

        QList<DuplicateGroup> groups = duplicateGroups(
            rows({"S|A|sub/a.mp3", "S|A|out.mp3", "S|A|gone.mp3", "T|B|b.mp3", "T|B|sub/dir.mp3", "T|B|../x.mp3"}));
        // Fills in sizes within the groups it is given, one entry for each file and in the same
        // order; -1 stands for no size.
        sizeDuplicateFiles(dir.path(), groups);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).sizes, (QList<qint64>{-1, -1, 300})); // gone, out, sub/a: ordered by file name
        // The order is ../x.mp3, b.mp3, sub/dir.mp3, since "." sorts before letters: the unsafe
        // name, the one real file with 7 bytes, and the folder.
        QCOMPARE(groups.at(1).sizes, (QList<qint64>{-1, 7, -1}));
    }
};

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
