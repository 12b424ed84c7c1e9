/*
 * Turns a song's relative name into one the target folder can hold and that nothing else there
 * uses. A name is split at '/', and replacing and shortening work on units that keep undecodable
 * bytes apart from readable characters, before the bytes are joined again. TargetNames then
 * compares the result with cached folder listings or the file system, and with the names already
 * claimed. landingName does not record its answer, so the caller has to claim it before asking for
 * the next song.
 */
#include "copy/targetnames.h"

#include "base/filenames.h"
#include "copy/copyfolders.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int highestNumber = 999; // numbered names tried before giving up
constexpr int maxPartLength = 255; // UTF-16 units (Windows) or bytes (Posix)
// Longer "extensions" are not kept whole when a name is shortened: they are
// more likely a dot inside a title than a file type.
constexpr int maxKeptExtension = 16;

// One character of a name part as the listing gave it: a valid UTF-8
// sequence, or a single byte that is not UTF-8.
struct Unit
{
    QByteArray bytes;
    QString text; // empty for a byte that is not UTF-8
    bool valid() const { return !text.isEmpty(); }
};

// Splits the bytes of one part into characters. The catalogue's escaped form
// already marks every byte that is not UTF-8, so it is read back from there.
QList<Unit> unitsOf(const QByteArray &part)
{
    QList<Unit> units;
    const QString name = catalogueNameFromBytes(part);
    const bool escaped = isEscapedName(name);
    const QString body = escaped ? name.chopped(1) : name;
    for (qsizetype i = 0; i < body.size();) {
        // In an escaped name "%FF" stands for the raw byte 0xFF and becomes a unit without text,
        // while "%25" is a plain percent sign and stays valid.
        if (escaped && body.at(i) == QLatin1Char('%') && i + 2 < body.size()) {
            const QString hex = body.mid(i + 1, 2);
            bool ok = false;
            const int value = hex.toInt(&ok, 16);
            if (ok && hex.size() == 2) {
                if (value == '%')
                    units.append({QByteArray("%"), QStringLiteral("%")});
                else
                    units.append({QByteArray(1, char(value)), QString()});
                i += 3;
                continue;
            }
        }
        // A surrogate pair stays one unit, so shortening cannot cut it in half; it counts as 2
        // under Windows rules and as 4 bytes under Posix rules.
        const int length = body.at(i).isHighSurrogate() && i + 1 < body.size() ? 2 : 1;
        const QString text = body.mid(i, length);
        units.append({text.toUtf8(), text});
        i += length;
    }
    return units;
}

QByteArray joinUnits(const QList<Unit> &units)
{
    QByteArray bytes;
    for (const Unit &u : units)
        bytes += u.bytes;
    return bytes;
}

// A byte that is not UTF-8 has no text and counts 0 under Windows rules, so partForTarget replaces
// such bytes before it measures.
int sizeOf(const Unit &u, NameRules rules)
{
    return rules == NameRules::Windows ? int(u.text.size()) : int(u.bytes.size());
}

int sizeOf(const QList<Unit> &units, NameRules rules)
{
    int total = 0;
    for (const Unit &u : units)
        total += sizeOf(u, rules);
    return total;
}

bool refusedOnWindows(const QString &c)
{
    if (c.size() != 1)
        return false;
    const char16_t u = c.at(0).unicode();
    // '/' is not listed because names are split at it before their parts get here.
    return u < 0x20 || u == '"' || u == '*' || u == ':' || u == '<' || u == '>' || u == '?' || u == '\\' || u == '|';
}

bool dropsAtEnd(const Unit &u)
{
    return u.text == QLatin1String(".") || u.text == QLatin1String(" ");
}

// Where the stem of a DOS device name ends (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, before the first dot, trailing spaces aside), or -1.
int deviceStemEnd(const QList<Unit> &units)
{
    QString stem;
    for (const Unit &u : units) {
        if (u.text == QLatin1String("."))
            break;
        // The placeholder keeps an undecodable byte from vanishing, which would make "CO", a stray
        // byte and "N" read as CON.
        stem += u.valid() ? u.text : QStringLiteral("\uFFFD");
    }
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    const QString upper = stem.toUpper();
    static const QStringList plain{
        QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    bool device = plain.contains(upper);
    if (!device && upper.size() == 4 &&
        (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        device = upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
    // The length also serves as an index into the units, since each character of a device name is
    // one UTF-16 unit and one Unit.
    return device ? int(stem.size()) : -1;
}

// The index where a part's extension starts (its last dot), or the part's
// size when it has none worth keeping.
int extensionStart(const QList<Unit> &units, NameRules rules)
{
    // Stopping before index 0 means a leading dot starts no extension: ".hidden" is all stem. Only
    // the last dot is judged, and its length includes the dot itself.
    for (int i = int(units.size()) - 1; i > 0; --i) {
        if (units.at(i).text == QLatin1String(".")) {
            const QList<Unit> extension = units.mid(i);
            return sizeOf(extension, rules) <= maxKeptExtension ? i : int(units.size());
        }
    }
    return int(units.size());
}

// stem + insert + extension, the stem cut (at whole characters) so that the
// whole stays within the limit.
QList<Unit> fitWithin(const QList<Unit> &units, const QList<Unit> &insert, NameRules rules)
{
    const int at = extensionStart(units, rules);
    QList<Unit> stem = units.mid(0, at);
    const QList<Unit> extension = units.mid(at);
    // For " (2)" and ".mp3" this leaves 255 - 4 - 4 = 247. Under Posix rules a stem of three-byte
    // characters then keeps 82 of them, 246 bytes.
    int room = maxPartLength - sizeOf(insert, rules) - sizeOf(extension, rules);
    int used = 0;
    int keep = 0;
    while (keep < stem.size() && used + sizeOf(stem.at(keep), rules) <= room) {
        used += sizeOf(stem.at(keep), rules);
        ++keep;
    }
    stem = stem.mid(0, keep);
    // Without an insert or extension the cut itself becomes the end of the name, and may have
    // exposed a dot or space that Windows rules refuse there.
    if (rules == NameRules::Windows && extension.isEmpty() && insert.isEmpty()) {
        while (!stem.isEmpty() && dropsAtEnd(stem.last()))
            stem.removeLast();
    }
    return stem + insert + extension;
}

bool partFits(const QByteArray &part, NameRules rules)
{
    if (rules == NameRules::Posix)
        return part.size() <= maxPartLength;
    const QList<Unit> units = unitsOf(part);
    for (const Unit &u : units) {
        if (!u.valid() || refusedOnWindows(u.text))
            return false;
    }
    // Empty parts come from a leading or doubled '/' and have nothing to refuse.
    if (units.isEmpty())
        return true;
    if (dropsAtEnd(units.last()) || deviceStemEnd(units) >= 0)
        return false;
    return sizeOf(units, rules) <= maxPartLength;
}

QByteArray partForTarget(const QByteArray &part, NameRules rules)
{
    QList<Unit> units = unitsOf(part);
    const Unit underscore{QByteArray("_"), QStringLiteral("_")};
    if (rules == NameRules::Windows) {
        for (Unit &u : units) {
            if (u.text == QLatin1String("\""))
                u = {QByteArray("'"), QStringLiteral("'")};
            else if (!u.valid() || refusedOnWindows(u.text))
                u = underscore;
        }
        // Trimming comes before the device check, so that "CON." becomes "CON" and is then caught;
        // a part of nothing but dots ends up as "_".
        while (!units.isEmpty() && dropsAtEnd(units.last()))
            units.removeLast();
        if (units.isEmpty())
            units.append(underscore);
        const int stemEnd = deviceStemEnd(units);
        // The underscore goes directly after the stem, before any spaces: "CON  .mp3" becomes
        // "CON_  .mp3". It adds a character, so the length is checked afterwards.
        if (stemEnd >= 0)
            units.insert(stemEnd, underscore);
    }
    if (sizeOf(units, rules) > maxPartLength)
        units = fitWithin(units, {}, rules);
    // Shortening can empty a part again: 255 spaces and a letter lose the letter to the limit and
    // then the spaces to the trimming.
    if (units.isEmpty())
        units.append(underscore);
    return joinUnits(units);
}

} // namespace

bool nameFits(const QString &catalogueName, NameRules rules)
{
    const QList<QByteArray> parts = fileNameBytes(catalogueName).split('/');
    for (const QByteArray &part : parts) {
        if (!partFits(part, rules))
            return false;
    }
    return true;
}

QString nameForTarget(const QString &catalogueName, NameRules rules)
{
    if (catalogueName.isEmpty() || nameFits(catalogueName, rules))
        return catalogueName;
    QList<QByteArray> parts = fileNameBytes(catalogueName).split('/');
    for (QByteArray &part : parts)
        part = partForTarget(part, rules);
    return catalogueNameFromBytes(parts.join('/'));
}

QString numberedName(const QString &catalogueName, int n, NameRules rules)
{
    QList<QByteArray> parts = fileNameBytes(catalogueName).split('/');
    const QList<Unit> insert = unitsOf(QStringLiteral(" (%1)").arg(n).toUtf8());
    // Only the last part gets the number, so the song stays in the same folder.
    parts.last() = joinUnits(fitWithin(unitsOf(parts.last()), insert, rules));
    return catalogueNameFromBytes(parts.join('/'));
}

QString foldedName(const QString &catalogueName)
{
    // Simple folding of each UTF-16 unit, as FAT, exFAT and NTFS compare
    // names (their tables cover the BMP only): "ß" and "SS" stay two names.
    QString folded = catalogueName;
    for (QChar &c : folded)
        c = c.toCaseFolded();
    return folded;
}

qint64 TargetNames::exactSize(const QByteArray &relative)
{
    const SplitName parts = splitName(relative);
    int error = 0;
    const int dir = m_tree.open(parts.folder, &error);
    // The listing is asked first because the file system would also answer for a name in other
    // letter case. A folder that cannot be opened counts as holding no such file.
    if (dir < 0 || (m_kind.caseInsensitive && !listing(parts.folder).exact.contains(parts.file)))
        return -1;
    struct stat st;
    if (::fstatat(dir, parts.file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : -2;
}

bool TargetNames::taken(const QString &targetName, const QString &source)
{
    // Claims win over what is on the target: a name this source claimed itself is not taken for
    // it, even if a file is there.
    const auto claimed = m_claimed.constFind(key(targetName));
    if (claimed != m_claimed.constEnd())
        return claimed.value() != source;
    const QByteArray bytes = fileNameBytes(targetName);
    // This counts -2 as taken too, so a folder or symbolic link of that name also blocks it.
    if (!m_kind.caseInsensitive)
        return exactSize(bytes) != -1;
    const SplitName parts = splitName(bytes);
    return listing(parts.folder).folded.contains(foldedName(catalogueNameFromBytes(parts.file)));
}

bool TargetNames::claimedBy(const QString &targetName, const QString &source) const
{
    // An unclaimed name yields a null string, which equals an empty one, so `source` must not be
    // empty.
    return m_claimed.value(key(targetName)) == source;
}

void TargetNames::claim(const QString &targetName, const QString &source)
{
    m_claimed.insert(key(targetName), source);
}

QString TargetNames::landingName(const QString &name, qint64 size, const NameRules rules, bool *same)
{
    const QString fitted = nameForTarget(name, rules);
    // Numbers are put on the fitted name, not on the previous candidate, giving "case (2)" and
    // then "case (3)". The first round tries the name without a number.
    for (int n = 1; n <= highestNumber; ++n) {
        const QString candidate = n == 1 ? fitted : numberedName(fitted, n, rules);
        const qint64 there = exactSize(fileNameBytes(candidate));
        // A negative `size` accepts a regular file of whatever size. If "case.mp3" holds 100 bytes
        // and the song has 120, the first round finds it taken; a "case (2).mp3" of 120 bytes is
        // then reported as the same song. `same` is never cleared here, so the caller must set it
        // to false beforehand.
        if ((there >= 0 && (size < 0 || there == size)) || claimedBy(candidate, name)) {
            *same = true;
            return candidate;
        }
        if (!taken(candidate, name))
            return candidate;
    }
    return QString();
}

QString TargetNames::key(const QString &targetName) const
{
    // Claims are stored and looked up through this one form, so "Case.mp3" and "case.mp3" collide
    // where the target takes them for one name.
    return m_kind.caseInsensitive ? foldedName(targetName) : targetName;
}

// Reads a folder once and keeps the result for the life of this object, so files created later do
// not show up. A folder that cannot be read is kept as empty. The reference points into the hash
// and should be used before another folder is listed.
const TargetNames::Listing &TargetNames::listing(const QByteArray &folder)
{
    auto it = m_listings.find(folder);
    if (it != m_listings.end())
        return it.value();
    Listing names;
    int error = 0;
    const int dir = m_tree.open(folder, &error);
    // closedir() closes the descriptor it was given, so a duplicate is used and the tree's own
    // stays open. Both share one read position, hence the rewind.
    if (DIR *entries = dir >= 0 ? ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0)) : nullptr) {
        ::rewinddir(entries);
        while (const dirent *entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            names.exact.insert(name);
            names.folded.insert(foldedName(catalogueNameFromBytes(name)));
        }
        ::closedir(entries);
    }
    return m_listings.insert(folder, names).value();
}
