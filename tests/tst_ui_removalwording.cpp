// What the window says about removing songs: the question before, the
// reasons and the summary after, in Chinese and in English.

#include "inenglish.h"
#include "window/wording/removalwording.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

#include <cerrno>

namespace {

// Builds one entry of an outcome. The name is decoded as UTF-8, so a literal such as U+2028
// arrives as one character. The defaults describe a song that met no error and has no lyric file
// to report; the fields without a parameter, lyricError and trash, are set by the tests on the
// entry afterwards.
RemovedSong removed(const char *name, RemovalResult result, int error = 0,
                    LyricRemoval lyric = LyricRemoval::None, const QString &detail = QString())
{
    RemovedSong song;
    song.song.fileName = QString::fromUtf8(name);
    song.result = result;
    song.error = error;
    song.lyric = lyric;
    song.detail = detail;
    return song;
}

} // namespace

// The problems rows carry a whole outcome as a column, and addColumn and QFETCH move values
// through Qt's meta-type system.
Q_DECLARE_METATYPE(RemovalOutcome)

class TestRemovalWording : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data runs first and fills the rows that
    // QFETCH reads in its partner. Renaming only one of the two breaks that link.
    void question_data();
    void question();
    void problems_data();
    void problems();
    void questionSaysWhichLyricsStay_data();
    void questionSaysWhichLyricsStay();
    void trashRefusedAreOfferedForDeletion();
};

void TestRemovalWording::question_data()
{
    QTest::addColumn<bool>("toTrash");
    QTest::addColumn<int>("refused"); // songs the plan refused (a folder), besides one already gone
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    QTest::newRow("trash") << true << 0
                           << "要把选中的 2 首歌曲（3.0 MB）移到回收站吗？\n\n它们的歌词文件也会一起移走。"
                           << "Move the 2 selected songs (3.0 MB) to the trash?\n\nTheir lyric files go with them.";
    // The plan for this row holds four items: two removable, one already gone and one folder. The
    // last paragraph must therefore say 1, not 2.
    QTest::newRow("device, one refused")
        << false << 1
        << "要从设备上永久删除选中的 2 首歌曲（3.0 MB）吗？\n\n设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除。"
           "\n\n另有 1 首无法删除，会在删除后列出原因。"
        << "Delete the 2 selected songs (3.0 MB) from the device for good?\n\nThe device has no trash: they cannot be "
           "brought back. Their lyric files are deleted with them.\n\n1 more cannot be deleted; the reasons are listed "
           "afterwards.";
}

void TestRemovalWording::question()
{
    QFETCH(bool, toTrash);
    QFETCH(int, refused);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    RemovalPlan plan;
    // The count and the size are set by hand beside the items, so they must be kept in step with
    // them. The size is 3145728 bytes, which the texts show as 3.0 MB, in units of 1024.
    plan.removable = 2;
    plan.bytes = 3 * 1024 * 1024;
    plan.items.resize(2);
    RemovalItem gone;
    gone.refusal = RemovalResult::NotFound; // only leaves the list: not counted as refused
    plan.items.append(gone);
    for (int i = 0; i < refused; ++i) {
        RemovalItem folder;
        folder.refusal = RemovalResult::NotRegularFile;
        plan.items.append(folder);
    }
    QCOMPARE(RemovalWording::question(plan, toTrash), chinese);
    // The question is asked again inside inEnglish. A string made beforehand would already be in
    // Chinese.
    QCOMPARE(inEnglish([&] { return RemovalWording::question(plan, toTrash); }), english);
}

void TestRemovalWording::problems_data()
{
    QTest::addColumn<RemovalOutcome>("outcome");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    // Nine songs give the counts in the summary: ok.mp3 and sung.mp3 are the 2 removed, gone.mp3
    // is in neither count and gets no line, and the other six are the 6 not deleted. The lines
    // follow the order of the songs, so moving an entry here means moving its line in both texts.
    RemovalOutcome mixed;
    mixed.toTrash = true;
    mixed.removed = 2;
    mixed.songs << removed("ok.mp3", RemovalResult::Removed) << removed("gone.mp3", RemovalResult::NotFound)
                << removed("../x.mp3", RemovalResult::UnsafeName) << removed("link.mp3", RemovalResult::LeadsOutside)
                << removed("dir.mp3", RemovalResult::NotRegularFile)
                << removed("full.mp3", RemovalResult::TrashFailed, 0, LyricRemoval::None, QStringLiteral("quota"))
                << removed("far.mp3", RemovalResult::NoTrash) << removed("lock.mp3", RemovalResult::Failed, EACCES)
                << removed("sung.mp3", RemovalResult::Removed, 0, LyricRemoval::Failed);
    // The lyric file has its own error beside the song's, which is 0 here because the song itself
    // was removed. This line relies on sung.mp3 being the last entry.
    mixed.songs.last().lyricError = EIO;
    QTest::newRow("every reason")
        << mixed
        << "已将 2 首歌曲移到回收站，6 首未删除。\n../x.mp3：文件名无效\nlink.mp3：它是指向文件夹之外的链接\n"
           "dir.mp3：不是普通文件\nfull.mp3：回收站没有接受它（quota），文件保持原样\n"
           "far.mp3：找不到可用的回收站，文件保持原样\nlock.mp3：没有权限\n"
           "sung.mp3：歌曲已删除，但歌词文件没有删除：读写错误"
        << "Moved 2 songs to the trash, 6 not deleted.\n../x.mp3: invalid file name\n"
           "link.mp3: it is a link that leads outside its folder\ndir.mp3: not a regular file\n"
           "full.mp3: the trash did not take it (quota); the file is left as it was\n"
           "far.mp3: no usable trash was found; the file is left as it was\nlock.mp3: permission denied\n"
           "sung.mp3: the song was deleted, but not its lyric file: input/output error";

    // A name holding a line feed, a tab or an escape stays on its line.
    RemovalOutcome controls;
    controls.toTrash = true;
    // Two of these songs fail and the third is removed but keeps its lyric file, so escaping is
    // checked in both kinds of line. In the expected texts a doubled backslash is the visible
    // escape, while a single \n is the break between two songs.
    controls.songs << removed("two\nlines.mp3", RemovalResult::Failed, EACCES)
                   << removed("tab\tand\x1b[2Jescape.mp3", RemovalResult::NotRegularFile)
                   << removed("para\u2028graph.mp3", RemovalResult::Removed, 0, LyricRemoval::Failed);
    controls.songs.last().lyricError = EIO;
    controls.removed = 1;
    QTest::newRow("control characters in names escaped")
        << controls
        << "已将 1 首歌曲移到回收站，2 首未删除。\n"
           "two\\nlines.mp3：没有权限\ntab\\tand\\x1b[2Jescape.mp3：不是普通文件\n"
           "para\\u2028graph.mp3：歌曲已删除，但歌词文件没有删除：读写错误"
        << "Moved 1 song to the trash, 2 not deleted.\n"
           "two\\nlines.mp3: permission denied\ntab\\tand\\x1b[2Jescape.mp3: not a regular file\n"
           "para\\u2028graph.mp3: the song was deleted, but not its lyric file: input/output error";

    // toTrash is left unset, and the expected summary speaks of deletion for good. A lyric file
    // that stays because it is shared is no problem to report, so the whole text is the summary
    // alone.
    RemovalOutcome clean;
    clean.removed = 1;
    clean.songs << removed("a.mp3", RemovalResult::Removed, 0, LyricRemoval::Shared);
    QTest::newRow("for good, nothing to say") << clean << "已永久删除 1 首歌曲。" << "Deleted 1 song for good.";
}

void TestRemovalWording::problems()
{
    QFETCH(RemovalOutcome, outcome);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    // A lambda rather than a string, because it has to run twice, once in each language.
    const auto words = [&] {
        int notRemoved = 0;
        for (const RemovedSong &song : outcome.songs)
            notRemoved += song.rowGoes() ? 0 : 1;
        // The summary is handed the number of songs left behind, counted above by rowGoes, and
        // does not get it from the outcome alone. Joining puts a line feed only between entries,
        // so an outcome without problems ends without an empty line.
        QStringList lines{RemovalWording::summary(outcome, notRemoved)};
        lines += RemovalWording::problemLines(outcome);
        return lines.join(QLatin1Char('\n'));
    };
    QCOMPARE(words(), chinese);
    QCOMPARE(inEnglish(words), english);
}

// The lyric files in the question follow what the plan will do with each.
void TestRemovalWording::questionSaysWhichLyricsStay_data()
{
    QTest::addColumn<bool>("toTrash");
    QTest::addColumn<QList<int>>("lyrics"); // LyricRemoval of each removable song
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    // The column holds plain integers, which the test casts back to LyricRemoval for each item.
    const int going = int(LyricRemoval::Removed), shared = int(LyricRemoval::Shared),
              link = int(LyricRemoval::NotRegularFile), none = int(LyricRemoval::None);
    // The song without a lyric file changes nothing: both files that exist go, so the sentence has
    // no exception.
    QTest::newRow("trash, every lyric file goes")
        << true << QList<int>{going, none, going}
        << "要把选中的 3 首歌曲（3.0 MB）移到回收站吗？\n\n它们的歌词文件也会一起移走。"
        << "Move the 3 selected songs (3.0 MB) to the trash?\n\nTheir lyric files go with them.";
    QTest::newRow("trash, a shared one stays")
        << true << QList<int>{going, shared, going}
        << "要把选中的 3 首歌曲（3.0 MB）移到回收站吗？\n\n它们的歌词文件也会一起移走，只有 1 个留在原处：其他歌曲也在用它们。"
        << "Move the 3 selected songs (3.0 MB) to the trash?\n\nTheir lyric files go with them, except 1 that stay: "
           "other songs use them too.";
    // Two lyric files exist and both stay. The sentence about files going along is replaced by one
    // that gives their number, 2, and not the number of songs, 3.
    QTest::newRow("device, every one shared")
        << false << QList<int>{shared, shared, none}
        << "要从设备上永久删除选中的 3 首歌曲（3.0 MB）吗？\n\n设备没有回收站，删除后无法恢复。它们的 2 个歌词文件留在原处："
           "其他歌曲也在用它们。"
        << "Delete the 3 selected songs (3.0 MB) from the device for good?\n\nThe device has no trash: they cannot be "
           "brought back. Their 2 lyric files stay: other songs use them too.";
    QTest::newRow("device, a link stays")
        << false << QList<int>{going, link, none}
        << "要从设备上永久删除选中的 3 首歌曲（3.0 MB）吗？\n\n设备没有回收站，删除后无法恢复。它们的歌词文件也会一起删除，"
           "只有 1 个留在原处：它们不是普通文件。"
        << "Delete the 3 selected songs (3.0 MB) from the device for good?\n\nThe device has no trash: they cannot be "
           "brought back. Their lyric files are deleted with them, except 1 that stay: they are not plain files.";
    // The two kinds of staying file are added up, one shared and one link making 2, and both
    // reasons are named in one sentence.
    QTest::newRow("trash, shared and a link, none goes")
        << true << QList<int>{shared, link, none}
        << "要把选中的 3 首歌曲（3.0 MB）移到回收站吗？\n\n它们的 2 个歌词文件留在原处：其他歌曲也在用它们，或它们不是普通文件。"
        << "Move the 3 selected songs (3.0 MB) to the trash?\n\nTheir 2 lyric files stay: other songs use them too, or "
           "they are not plain files.";
}

void TestRemovalWording::questionSaysWhichLyricsStay()
{
    QFETCH(bool, toTrash);
    QFETCH(QList<int>, lyrics);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    RemovalPlan plan;
    // Three in each row. The refused song added below is not part of it, so the first sentence
    // keeps saying 3.
    plan.removable = int(lyrics.size());
    plan.bytes = 3 * 1024 * 1024;
    for (int lyric : lyrics) {
        RemovalItem item;
        item.lyric = LyricRemoval(lyric);
        plan.items.append(item);
    }
    // A refused song's lyric file is not counted: it stays with its song.
    RemovalItem refused;
    // Its lyric file is marked shared so that a wrong count would show: the row where every file
    // goes would gain an exception of 1, and the last row would say 3 instead of 2.
    refused.refusal = RemovalResult::LeadsOutside;
    refused.lyric = LyricRemoval::Shared;
    plan.items.append(refused);
    // Each row has the same single refused song, so its paragraph is added here instead of being
    // repeated in the table.
    const QString refusedLine = QStringLiteral("\n\n另有 1 首无法删除，会在删除后列出原因。");
    QCOMPARE(RemovalWording::question(plan, toTrash), chinese + refusedLine);
    // Only the start of the English refusal is compared, up to its number; question() checks the
    // full sentence.
    QVERIFY(inEnglish([&] { return RemovalWording::question(plan, toTrash); }).startsWith(english + "\n\n1 more"));
}

// The songs the trash would not take, offered for deletion for good, then
// said in the summary once deleted.
void TestRemovalWording::trashRefusedAreOfferedForDeletion()
{
    RemovalOutcome outcome;
    outcome.toTrash = true;
    outcome.removed = 1;
    // Three songs are left behind, but the trash is the reason for only two of them. dir.mp3 is
    // refused for what it is, so it must be missing from the question and from the lines under it.
    outcome.songs << removed("ok.mp3", RemovalResult::Removed) << removed("full.mp3", RemovalResult::TrashFailed, EACCES)
                  << removed("far.mp3", RemovalResult::NoTrash) << removed("dir.mp3", RemovalResult::NotRegularFile);
    // Index 1 is full.mp3. The failed step and its EACCES together make the reason in brackets:
    // the info folder cannot be written, permission denied.
    outcome.songs[1].trash = TrashFailure::InfoFolder;
    const auto words = [&] {
        return (QStringList{RemovalWording::trashRefusedQuestion(outcome)} + RemovalWording::trashRefusedLines(outcome))
            .join(QLatin1Char('\n'));
    };
    QCOMPARE(words(), QStringLiteral("回收站无法接受 2 首歌曲，它们还在原处。\n\n要把它们永久删除吗？删除后无法恢复。\n"
                                     "full.mp3：回收站没有接受它（回收站的 info 文件夹无法写入：没有权限），文件保持原样\n"
                                     "far.mp3：找不到可用的回收站，文件保持原样"));
    QCOMPARE(inEnglish(words),
             QStringLiteral("The trash cannot take 2 songs; they are still in place.\n\nDelete them for good? They "
                            "cannot be brought back.\nfull.mp3: the trash did not take it (the trash's info folder "
                            "cannot be written: permission denied); the file is left as it was\n"
                            "far.mp3: no usable trash was found; the file is left as it was"));

    // The state after the user agreed: full.mp3 and far.mp3 are now deleted for good. The numbers
    // must agree with each other: 3 removed, of which 2 for good, leaves 1 in the trash, and
    // dir.mp3 is the 1 passed as not deleted.
    RemovalOutcome deleted = outcome;
    deleted.removed = 3;
    deleted.deletedForGood = 2;
    deleted.songs[1].result = RemovalResult::Removed;
    deleted.songs[2].result = RemovalResult::Removed;
    QCOMPARE(RemovalWording::summary(deleted, 1), QStringLiteral("已将 1 首歌曲移到回收站，2 首已永久删除，1 首未删除。"));
    QCOMPARE(inEnglish([&] { return RemovalWording::summary(deleted, 1); }),
             QStringLiteral("Moved 1 song to the trash, 2 deleted for good, 1 not deleted."));
}

// The test class is declared in this source file, so the moc output has to be included after it;
// the slots are found through that meta-object.
QTEST_MAIN(TestRemovalWording)
#include "tst_ui_removalwording.moc"
