/*
 * Checks, with tables of names, the functions that make a relative file name acceptable to a
 * target under Windows or Posix rules, put a number into it, and fold it for comparison. Each slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name without that ending
 * once for each row. Columns are matched by name, so addColumn and QFETCH must agree in text and
 * type. Names hold folders separated by slashes, and each part is treated on its own. The slots
 * share no state, so rows can be added or moved freely.
 */
#include "base/filenames.h"
#include "copy/targetnames.h"

#include <QtTest>

// Needed so that a NameRules value can be stored in a table column and fetched again.
Q_DECLARE_METATYPE(NameRules)

namespace {

// Counts whole pieces, not units: times(emoji, 125) is 250 UTF-16 units and 500 UTF-8 bytes.
QString times(const QString &piece, int n)
{
    return piece.repeated(n);
}

// These two samples pull the limits apart: 100 of this character and ".mp3" are 104 units, which
// fit in 255, but 304 bytes, which do not.
const QString han = QStringLiteral("晴"); // 1 UTF-16 unit, 3 UTF-8 bytes
const QString emoji = QStringLiteral("🎵"); // 2 UTF-16 units, 4 UTF-8 bytes

// The catalogue text of a name made of raw bytes.
QString raw(const QByteArray &bytes)
{
    return catalogueNameFromBytes(bytes);
}

} // namespace

class TestTargetNames : public QObject
{
    Q_OBJECT

private slots:
    void forTarget_data();
    void forTarget();
    void numbered_data();
    void numbered();
    void folded_data();
    void folded();
};

// The expected column has a second use: where it equals the name, forTarget() also demands that
// nameFits() accepts the name as it is.
void TestTargetNames::forTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameRules>("rules");
    QTest::addColumn<QString>("expected");

    const NameRules win = NameRules::Windows;
    const NameRules posix = NameRules::Posix;

    // Each refused character turns into one underscore, so the length stays the same; double
    // quotes become single ones instead.
    QTest::newRow("question mark") << QStringLiteral("What?.mp3") << win << QStringLiteral("What_.mp3");
    QTest::newRow("colon") << QStringLiteral("A: B.mp3") << win << QStringLiteral("A_ B.mp3");
    QTest::newRow("star") << QStringLiteral("Star*.mp3") << win << QStringLiteral("Star_.mp3");
    QTest::newRow("double quotes") << QStringLiteral("Say \"Hi\".mp3") << win << QStringLiteral("Say 'Hi'.mp3");
    QTest::newRow("pipe") << QStringLiteral("Pipe|Line.mp3") << win << QStringLiteral("Pipe_Line.mp3");
    QTest::newRow("angle brackets") << QStringLiteral("<Tag>.mp3") << win << QStringLiteral("_Tag_.mp3");
    QTest::newRow("backslash") << QStringLiteral("Back\\slash.mp3") << win << QStringLiteral("Back_slash.mp3");
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01.mp3") << win << QStringLiteral("a_b_.mp3");
    QTest::newRow("delete is allowed") << QStringLiteral("a\x7f.mp3") << win << QStringLiteral("a\x7f.mp3");
    // Windows names may not end in a dot or a space, so these are dropped from the end. A part
    // with nothing left becomes "_", as an empty part is no name.
    QTest::newRow("trailing dot") << QStringLiteral("x.") << win << QStringLiteral("x");
    QTest::newRow("trailing dot and space") << QStringLiteral("x. ") << win << QStringLiteral("x");
    QTest::newRow("leading space kept") << QStringLiteral(" x.mp3") << win << QStringLiteral(" x.mp3");
    QTest::newRow("only dots") << QStringLiteral("...") << win << QStringLiteral("_");
    QTest::newRow("only a space") << QStringLiteral(" ") << win << QStringLiteral("_");
    // The underscore goes right after the device name, before the first dot or the space:
    // "Aux.tar.gz" gives "Aux_.tar.gz". Putting it before the last suffix would leave "Aux" as the
    // text before the first dot, still a device.
    QTest::newRow("CON with extension") << QStringLiteral("CON.mp3") << win << QStringLiteral("CON_.mp3");
    QTest::newRow("com1 bare") << QStringLiteral("com1") << win << QStringLiteral("com1_");
    QTest::newRow("lpt9 lower case") << QStringLiteral("lpt9.txt") << win << QStringLiteral("lpt9_.txt");
    QTest::newRow("aux two suffixes") << QStringLiteral("Aux.tar.gz") << win << QStringLiteral("Aux_.tar.gz");
    QTest::newRow("nul space before dot") << QStringLiteral("nul .mp3") << win << QStringLiteral("nul_ .mp3");
    QTest::newRow("prn trailing dot") << QStringLiteral("PRN.") << win << QStringLiteral("PRN_");
    QTest::newRow("COM10 is no device") << QStringLiteral("COM10.mp3") << win << QStringLiteral("COM10.mp3");
    QTest::newRow("LPT0 is no device") << QStringLiteral("LPT0") << win << QStringLiteral("LPT0");
    QTest::newRow("CONSOLE is no device") << QStringLiteral("CONSOLE.mp3") << win << QStringLiteral("CONSOLE.mp3");
    QTest::newRow("device name as extension") << QStringLiteral("x.con") << win << QStringLiteral("x.con");
    // A percent sign typed in a name must come through as it is, not be read as an escape for a
    // byte.
    QTest::newRow("percent sign") << QStringLiteral("100%25.mp3") << win << QStringLiteral("100%25.mp3");
    // "What?." loses its dot and has its question mark replaced; "x .mp3" keeps its space, which
    // is not at the end of the part.
    QTest::newRow("each part") << QStringLiteral("A: B/CON/What?./x .mp3") << win
                               << QStringLiteral("A_ B/CON_/What_/x .mp3");
    // A byte that is not valid UTF-8 becomes one underscore, so the two bytes in the next row give
    // two.
    QTest::newRow("not utf-8") << raw("caf\xE9.mp3") << win << QStringLiteral("caf_.mp3");
    QTest::newRow("not utf-8 with percent") << raw("50% \xC7\xE7.mp3") << win << QStringLiteral("50% __.mp3");
    QTest::newRow("not utf-8 in one part") << raw("Art?/caf\xE9.mp3") << win << QStringLiteral("Art_/caf_.mp3");

    // The Windows limit counts 255 UTF-16 units and the Posix one 255 bytes. ".mp3" takes 4 of
    // either, leaving 251: 251 characters on Windows, or 83 of three bytes (249) on Posix.
    QTest::newRow("100 han fit windows") << times(han, 100) + ".mp3" << win << times(han, 100) + ".mp3";
    QTest::newRow("300 han on windows") << times(han, 300) + ".mp3" << win << times(han, 251) + ".mp3";
    QTest::newRow("100 han on posix") << times(han, 100) + ".mp3" << posix << times(han, 83) + ".mp3";
    // The limit holds for each part. The folder has no extension to keep, so 255 / 3 = 85
    // characters stay there, against 83 in the file name.
    QTest::newRow("300 han on posix in a folder")
        << times(han, 300) + "/" + times(han, 300) + ".mp3" << posix << times(han, 85) + "/" + times(han, 83) + ".mp3";
    // 251 units of room: the 126th emoji would be split.
    QTest::newRow("emoji at the cut windows") << times(emoji, 130) + ".mp3" << win << times(emoji, 125) + ".mp3";
    // Here the cut falls between two emoji: 1 + 125 * 2 = 251 units, filling the room exactly.
    QTest::newRow("emoji after one unit windows")
        << "a" + times(emoji, 130) + ".mp3" << win << "a" + times(emoji, 125) + ".mp3";
    // 251 bytes of room: 62 whole emoji and 3 bytes that would split the 63rd.
    QTest::newRow("emoji at the cut posix") << times(emoji, 70) + ".mp3" << posix << times(emoji, 62) + ".mp3";
    QTest::newRow("no extension") << times("a", 300) << win << times("a", 255);
    // The first 255 units end in the space, which Windows refuses there, so the end must be
    // cleaned after the cut, leaving 254.
    QTest::newRow("space at the cut") << times("a", 254) + " " + times("b", 9) << win << times("a", 254);
    // 300 characters after the dot cannot be kept as an extension, so the name is cut at its end:
    // 2 + 253 = 255 bytes.
    QTest::newRow("long text after a dot is no extension") << "x." + times("b", 300) << posix << "x." + times("b", 253);
    QTest::newRow("255 bytes fit") << times("a", 251) + ".mp3" << posix << times("a", 251) + ".mp3";

    QTest::newRow("posix keeps windows-refused names")
        << QStringLiteral("What?: \"x\" CON.") << posix << QStringLiteral("What?: \"x\" CON.");
    QTest::newRow("posix keeps bytes") << raw("caf\xE9.mp3") << posix << raw("caf\xE9.mp3");
    // A raw byte counts as the one byte it takes on disk, however the catalogue text spells it.
    QTest::newRow("posix shortens bytes")
        << raw(QByteArray(300, '\xE9') + ".mp3") << posix << raw(QByteArray(251, '\xE9') + ".mp3");
    // After 250 raw bytes one byte of room is left, too little for a three-byte character, so both
    // characters go.
    QTest::newRow("posix never splits a sequence beside bytes")
        << raw(QByteArray(250, '\xE9') + "晴晴.mp3") << posix << raw(QByteArray(250, '\xE9') + ".mp3");
}

void TestTargetNames::forTarget()
{
    QFETCH(QString, name);
    QFETCH(NameRules, rules);
    QFETCH(QString, expected);

    const QString result = nameForTarget(name, rules);
    QCOMPARE(result, expected);
    // Ties the two functions together: a name fits exactly when nameForTarget() has nothing to
    // change.
    QCOMPARE(nameFits(name, rules), expected == name);
    QVERIFY(nameFits(result, rules));
    // A second pass must change nothing; "CON_.mp3" may not gain another underscore.
    QCOMPARE(nameForTarget(result, rules), result);
    QVERIFY(isSafeRelativeName(result));
}

void TestTargetNames::numbered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<NameRules>("rules");
    QTest::addColumn<QString>("expected");

    const NameRules win = NameRules::Windows;
    const NameRules posix = NameRules::Posix;

    QTest::newRow("before the extension") << QStringLiteral("case.mp3") << 2 << win << QStringLiteral("case (2).mp3");
    // The dot in the folder "A.b" must not be taken for the start of an extension.
    QTest::newRow("last part only") << QStringLiteral("A.b/Case.flac") << 3 << win
                                    << QStringLiteral("A.b/Case (3).flac");
    QTest::newRow("no extension") << QStringLiteral("case") << 2 << win << QStringLiteral("case (2)");
    QTest::newRow("leading dot is no extension")
        << QStringLiteral(".hidden") << 2 << posix << QStringLiteral(".hidden (2)");
    QTest::newRow("two suffixes") << QStringLiteral("song.tar.gz") << 10 << posix << QStringLiteral("song.tar (10).gz");
    // " (2)" and ".mp3" take 8 units, so 247 of the 251 letters stay.
    QTest::newRow("full name windows") << times("a", 251) + ".mp3" << 2 << win << times("a", 247) + " (2).mp3";
    // " (12).mp3" takes 9 bytes, leaving 246, exactly 82 characters of three bytes.
    QTest::newRow("full name posix han") << times(han, 83) + ".mp3" << 12 << posix << times(han, 82) + " (12).mp3";
    // 247 units are left, an odd number: 123 emoji fill 246, and a 124th would be split.
    QTest::newRow("full name windows emoji")
        << times(emoji, 125) + ".mp3" << 2 << win << times(emoji, 123) + " (2).mp3";
    QTest::newRow("bytes kept") << raw("caf\xE9.mp3") << 2 << posix << raw("caf\xE9 (2).mp3");
}

void TestTargetNames::numbered()
{
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(NameRules, rules);
    QFETCH(QString, expected);

    const QString result = numberedName(name, n, rules);
    QCOMPARE(result, expected);
    QVERIFY(nameFits(result, rules));
}

void TestTargetNames::folded_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("ascii case") << QStringLiteral("Case.mp3") << QStringLiteral("case.MP3") << true;
    QTest::newRow("folders too") << QStringLiteral("Pop/Case.mp3") << QStringLiteral("POP/case.mp3") << true;
    QTest::newRow("different names") << QStringLiteral("Case.mp3") << QStringLiteral("Cases.mp3") << false;
    QTest::newRow("accented") << QStringLiteral("Éte.mp3") << QStringLiteral("éTE.mp3") << true;
    // Lower-casing alone would not do: the final sigma is a separate lower-case letter, and
    // folding has to bring both forms together.
    QTest::newRow("greek final sigma") << QStringLiteral("ΣΟΣ") << QStringLiteral("σος") << true;
    // Folding goes letter by letter and does not expand one letter into two.
    QTest::newRow("sharp s is not ss") << QStringLiteral("Straße") << QStringLiteral("STRASSE") << false;
    QTest::newRow("han") << QStringLiteral("晴天") << QStringLiteral("晴天") << true;
    QTest::newRow("escaped bytes by case") << raw("A\xE9") << raw("a\xE9") << true;
    // In Latin-1 these bytes would be one letter in two cases, but as undecodable bytes they have
    // no case and must stay different.
    QTest::newRow("escaped bytes differ") << raw("a\xE9") << raw("a\xC9") << false;
}

void TestTargetNames::folded()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);

    QCOMPARE(foldedName(a) == foldedName(b), same);
}

QTEST_APPLESS_MAIN(TestTargetNames)
#include "tst_targetnames.moc"
