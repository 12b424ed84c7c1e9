/*
 * Checks how raw file name bytes become catalogue text and come back unchanged, and which relative
 * names are accepted. Valid UTF-8 is stored as its own text. Anything else is stored with percent
 * escapes and a closing slash, a character no file name can hold, so the two forms cannot collide.
 * The data functions supply rows of names. The round-trip test sends each row through storing,
 * decoding, display and path building, and the safety test puts each name through three checks
 * that must agree.
 */
#include "base/filenames.h"

#include <QtTest>

class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void escapedNeverEqualsPlain();
    void safeRelativeNames_data();
    void safeRelativeNames();
};

void TestFileNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("escaped");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ascii") << QByteArray("song.mp3") << false << QStringLiteral("song.mp3");
    QTest::newRow("utf-8 chinese") << QStringLiteral("晴天.mp3").toUtf8() << false << QStringLiteral("晴天.mp3");
    // The "%25" here belongs to the name. Valid UTF-8 is stored plain, so it must not be decoded
    // to "%".
    QTest::newRow("utf-8 with percent") << QByteArray("100%25 love.mp3") << false << QStringLiteral("100%25 love.mp3");
    // 晴天 in GBK
    QTest::newRow("gbk") << QByteArray("\xC7\xE7\xCC\xEC.mp3") << true << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD.mp3");
    QTest::newRow("latin-1") << QByteArray("caf\xE9.mp3") << true << QStringLiteral("caf\uFFFD.mp3");
    // The name's own percent sign has to survive in a text that also uses percent for its escapes.
    QTest::newRow("latin-1 with percent") << QByteArray("50% caf\xE9.mp3") << true
                                          << QStringLiteral("50% caf\uFFFD.mp3");
    QTest::newRow("shift-jis") << QByteArray("\x83\x65\x83\x58\x83\x67.flac") << true
                               << QString::fromUtf8(QByteArray("\x83\x65\x83\x58\x83\x67.flac"));
    // E6 99 B4 is a valid character, but the single FF byte makes the whole name take the escaped
    // form.
    QTest::newRow("mixed utf-8 and invalid") << QByteArray("\xE6\x99\xB4-\xFF.mp3") << true
                                             << QStringLiteral("晴-\uFFFD.mp3");
    // C0 AF is a two-byte spelling of "/" that UTF-8 forbids. A lax decoder would bring a
    // separator into the name.
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF.mp3") << true << QStringLiteral("a\uFFFD\uFFFD.mp3");
    // ED A0 80 would be U+D800, half of a surrogate pair, which UTF-8 does not allow. Each of the
    // three bytes shows as one U+FFFD.
    QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80.mp3") << true
                                       << QStringLiteral("a\uFFFD\uFFFD\uFFFD.mp3");
    QTest::newRow("truncated sequence at end") << QByteArray("a.mp3\xE6\x99") << true
                                               << QStringLiteral("a.mp3\uFFFD\uFFFD");
}

void TestFileNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, escaped);
    QFETCH(QString, shown);

    const QString stored = catalogueNameFromBytes(bytes);
    QCOMPARE(isEscapedName(stored), escaped);
    QCOMPARE(fileNameBytes(stored), bytes);
    // The slash that marks an escaped name must be gone after decoding.
    QVERIFY(!fileNameBytes(stored).contains('/'));
    QCOMPARE(displayFileName(stored), shown);
    // The path is built from the original bytes, not the stored text, because only those bytes
    // name the file on disk.
    QCOMPARE(filePathBytes(QStringLiteral("/music"), stored), QByteArray("/music/") + bytes);
    if (!escaped)
        QCOMPARE(stored, QString::fromUtf8(bytes));
}

// The escaped text of a Latin-1 name, taken as a real UTF-8 file name, must
// not be confused with it: both round-trip to their own bytes.
void TestFileNames::escapedNeverEqualsPlain()
{
    const QByteArray latin1("caf\xE9.mp3");
    const QString stored = catalogueNameFromBytes(latin1);
    const QByteArray lookalike = stored.chopped(1).toUtf8(); // "caf%E9.mp3", a valid name
    QCOMPARE(lookalike, QByteArray("caf%E9.mp3"));
    const QString lookalikeStored = catalogueNameFromBytes(lookalike);
    QVERIFY(lookalikeStored != stored);
    QCOMPARE(fileNameBytes(lookalikeStored), lookalike);
    QCOMPARE(fileNameBytes(stored), latin1);
}

// The one check every name from outside this process passes before use, in
// each of the forms names arrive in: the catalogue's text, its UTF-8 as
// SQLite hands it, the exact bytes.
void TestFileNames::safeRelativeNames_data()
{
    QTest::addColumn<QString>("name"); // catalogue text
    QTest::addColumn<bool>("safe");

    QTest::newRow("song") << "song.mp3" << true;
    QTest::newRow("in sub-folders") << "Artist/Album/song.mp3" << true;
    // Only a part that is exactly "." or ".." is refused, not one that merely starts with dots.
    QTest::newRow("parts that start with dots") << "..song/...mp3" << true;
    QTest::newRow("escaped") << catalogueNameFromBytes("caf\xE9.mp3") << true;
    // The closing slash marks the escaped form and does not count as an empty last part.
    QTest::newRow("escaped in a sub-folder") << "Artist/caf%E9.mp3/" << true;
    QTest::newRow("parent") << "../song.mp3" << false;
    QTest::newRow("parent alone") << ".." << false;
    QTest::newRow("parent last") << "Artist/.." << false;
    // Refused although it resolves to "song.mp3" inside the folder: no ".." part is accepted,
    // wherever it leads.
    QTest::newRow("parent that stays inside") << "Artist/../song.mp3" << false;
    QTest::newRow("dot alone") << "." << false;
    QTest::newRow("dot part") << "./song.mp3" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("empty part") << "Artist//song.mp3" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("slash alone") << "/" << false;
    QTest::newRow("nul") << QString(QStringLiteral("song") + QChar(0) + QStringLiteral(".mp3")) << false;
    // Decodes to "..", so the check has to look at the decoded bytes, not at the stored text.
    QTest::newRow("escaped parent") << "%2E%2E/" << false;
    QTest::newRow("escaped parent path") << "%2E%2E%2Fsong.mp3/" << false;
    QTest::newRow("escaped absolute") << "%2Fetc%2Fpasswd/" << false;
    QTest::newRow("escaped empty part") << "Artist%2F%2Fsong.mp3/" << false;
    QTest::newRow("escaped nul") << "song%00.mp3/" << false;
}

void TestFileNames::safeRelativeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);

    QCOMPARE(isSafeRelativeName(name), safe);
    QCOMPARE(isSafeRelativeKey(name.toUtf8()), safe);
    // This form is already decoded: "%2Fetc%2Fpasswd/" arrives here as "/etc/passwd".
    QCOMPARE(isSafeRelativePath(fileNameBytes(name)), safe);
}

QTEST_APPLESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
