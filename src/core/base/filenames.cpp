/*
 * Converts file names between their raw bytes and the text a catalogue holds, without losing names
 * that are not valid UTF-8. Valid names are kept as they are; others have their bad bytes written
 * as %XX and end in a "/" mark, which tells fileNameBytes() to undo the escapes. The path, display
 * and relative-name helpers build on that decoding, so they work on the real name and not on its
 * escaped text. The remaining functions recognise the catalogue's own files and derive a song's
 * lyric file name.
 */
#include "base/filenames.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A file's name cannot end in "/", so the mark cannot be confused with a plain name.
const QChar escapedMark = QLatin1Char('/');

// Length of the valid UTF-8 sequence starting at data[i], or 0.
int validSequenceAt(const QByteArray &data, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return uchar(data.at(k)); };
    const uchar lead = byte(i);
    const qsizetype left = data.size() - i;
    // A zero byte counts as invalid, so a name holding one takes the escaped form.
    if (lead < 0x80)
        return lead == 0 ? 0 : 1;
    auto cont = [&](qsizetype k) { return k < data.size() && (byte(k) & 0xC0) == 0x80; };
    // Leads 0xC0 and 0xC1 could only start overlong forms; they fall through to the final 0, as do
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && cont(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2))
            return 0;
        const uchar second = byte(i + 1);
        if (lead == 0xE0 && second < 0xA0)
            return 0; // overlong
        if (lead == 0xED && second >= 0xA0)
            return 0; // UTF-16 surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const uchar second = byte(i + 1);
        if (lead == 0xF0 && second < 0x90)
            return 0; // overlong
        if (lead == 0xF4 && second >= 0x90)
            return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString catalogueNameFromBytes(const QByteArray &name)
{
    bool valid = true;
    for (qsizetype i = 0; i < name.size() && valid;) {
        const int length = validSequenceAt(name, i);
        // A length of 0 leaves i where it is, so clearing `valid` is what ends the loop.
        valid = length > 0;
        i += length;
    }
    if (valid) {
        const QString text = QString::fromUtf8(name);
        if (text.toUtf8() == name) // guards against any decoder quirk
            return text;
    }

    QString escaped;
    escaped.reserve(name.size() * 2 + 1);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < name.size();) {
        const int length = validSequenceAt(name, i);
        if (length > 0) {
            const QString piece = QString::fromUtf8(name.constData() + i, length);
            // Inside an escaped name a real "%" must be escaped too, or decoding would take it for
            // the start of a byte. The bytes a, %, 0xFF become "a%25%FF/". A valid name such as
            // "100%.mp3" keeps its "%" because it carries no mark.
            if (piece == QLatin1String("%"))
                escaped += QLatin1String("%25");
            else
                escaped += piece;
            i += length;
        } else {
            const uchar b = uchar(name.at(i));
            escaped += QLatin1Char('%');
            escaped += QLatin1Char(hex[b >> 4]);
            escaped += QLatin1Char(hex[b & 0xF]);
            ++i;
        }
    }
    escaped += escapedMark;
    return escaped;
}

bool isEscapedName(const QString &catalogueName)
{
    // A lone "/" has no body to decode and counts as plain.
    return catalogueName.size() > 1 && catalogueName.endsWith(escapedMark);
}

QByteArray fileNameBytes(const QString &catalogueName)
{
    if (!isEscapedName(catalogueName))
        return catalogueName.toUtf8();
    QByteArray bytes;
    const QString body = catalogueName.left(catalogueName.size() - 1);
    bytes.reserve(body.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) != QLatin1Char('%'))
            continue;
        // Copies the plain text since the last escape; `start` marks where the next such run
        // begins.
        bytes += QStringView(body).mid(start, i - start).toUtf8();
        // Both digits must lie within the body: "%4" at its end gives -1 and stays as text.
        const int high = i + 2 < body.size() ? hexValue(body.at(i + 1)) : -1;
        const int low = i + 2 < body.size() ? hexValue(body.at(i + 2)) : -1;
        if (high < 0 || low < 0) {
            bytes += '%'; // not written by us; keep the text as it stands
            start = i + 1;
            continue;
        }
        bytes += char(high * 16 + low);
        i += 2;
        start = i + 1;
    }
    bytes += QStringView(body).mid(start).toUtf8();
    return bytes;
}

QString displayFileName(const QString &catalogueName)
{
    if (!isEscapedName(catalogueName))
        return catalogueName;
    // For showing only: bytes that are not UTF-8 become replacement characters, so the result
    // cannot be turned back into the file's name.
    return QString::fromUtf8(fileNameBytes(catalogueName));
}

QByteArray filePathBytes(const QString &folder, const QString &catalogueName)
{
    return QFile::encodeName(folder) + '/' + fileNameBytes(catalogueName);
}

bool isSafeRelativePath(QByteArrayView name)
{
    if (name.isEmpty() || name.contains('\0'))
        return false;
    for (qsizetype start = 0;;) {
        const qsizetype slash = name.indexOf('/', start);
        // Each part between slashes is checked, so "/a", "a//b" and "a/" fail on an empty part and
        // "a/../b" on "..", while "a/b.mp3" passes.
        const QByteArrayView part = name.sliced(start, (slash < 0 ? name.size() : slash) - start);
        if (part.isEmpty() || part == "." || part == "..")
            return false;
        if (slash < 0)
            return true;
        start = slash + 1;
    }
}

bool isSafeRelativeName(const QString &catalogueName)
{
    // The decoded bytes are checked, not the text: "%2E%2E/" shows no ".." but decodes to it, and
    // is refused.
    return isSafeRelativePath(fileNameBytes(catalogueName));
}

bool isSafeRelativeKey(QByteArrayView catalogueNameUtf8)
{
    // Only the escaped form ends in "/"; a plain name is its own bytes.
    if (catalogueNameUtf8.size() > 1 && catalogueNameUtf8.endsWith('/'))
        return isSafeRelativeName(QString::fromUtf8(catalogueNameUtf8));
    return isSafeRelativePath(catalogueNameUtf8);
}

bool isCatalogueFileName(const QString &catalogueName, bool caseInsensitive)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString base = catalogueFileName();
    if (!catalogueName.startsWith(base, cs))
        return false;
    // What follows the catalogue's name decides: nothing, one of SQLite's side-file suffixes or a
    // super-journal's beginning. Another ending, such as ".bak", is an ordinary file.
    const QStringView rest = QStringView(catalogueName).mid(base.size());
    if (rest.isEmpty())
        return true;
    for (const char *side : {"-journal", "-wal", "-shm"}) {
        if (rest.compare(QLatin1String(side), cs) == 0)
            return true;
    }
    // Super-journals: "-mj" and eight hex digits.
    return rest.startsWith(QLatin1String("-mj"), cs);
}

QString lyricPathFor(const QString &audioPath)
{
    return QFile::decodeName(lyricNameFor(QFile::encodeName(audioPath)));
}

// Replaces the last extension with ".lrc": "a/song.live.mp3" gives "a/song.live.lrc". Leading dots
// belong to the stem, so ".mp3" gives ".mp3.lrc". A dot in a folder's name lies before the stem
// and is not taken for an extension: "a.b/song" gives "a.b/song.lrc".
QByteArray lyricNameFor(const QByteArray &audioName)
{
    const int nameStart = audioName.lastIndexOf('/') + 1;
    int stemStart = nameStart;
    while (stemStart < audioName.size() && audioName.at(stemStart) == '.')
        ++stemStart;
    const int dot = audioName.lastIndexOf('.');
    if (dot < stemStart)
        return audioName + ".lrc";
    return audioName.left(dot) + ".lrc";
}
