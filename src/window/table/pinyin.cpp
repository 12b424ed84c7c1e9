/*
 * Spells Chinese text in plain letters and looks for typed letters in the result. ICU's
 * transliterator loads once on another thread; matches() reaches it through syllableOf(), which
 * remembers the spelling of every character it has met. Callers pass typed text through
 * normalized() first, because matches() compares it as it stands.
 */
#include "window/table/pinyin.h"

#include <QHash>

#include <future>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {

bool isHan(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2EBEF)
           || (c >= 0xF900 && c <= 0xFAFF);
}

// The static starts the load on the first call from anywhere, and later calls get the same future.
// A failed load yields a null pointer, which leaves every spelling empty.
std::shared_future<std::shared_ptr<icu::Transliterator>> &loading()
{
    static std::shared_future<std::shared_ptr<icu::Transliterator>> future =
        std::async(std::launch::async, [] {
            UErrorCode error = U_ZERO_ERROR;
            std::shared_ptr<icu::Transliterator> made(
                icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, error));
            return U_FAILURE(error) ? nullptr : made;
        }).share();
    return future;
}

// A character's spelling, plain letters in lower case ("zhōu" -> "zhou");
// empty when ICU has none. Asked on the window's thread only.
const QString &syllableOf(char32_t han)
{
    static QHash<char32_t, QString> known;
    const auto found = known.constFind(han);
    if (found != known.constEnd())
        return *found;
    QString plain;
    // get() waits while the load is still running, and starts it if warmUp() was not called.
    if (const std::shared_ptr<icu::Transliterator> &latin = loading().get()) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32 *>(&han), 1);
        latin->transliterate(text);
        // Form D splits an accented letter into its base and combining marks, and the ASCII test
        // below drops the marks: "lǜ" becomes "lu".
        const QString spelled =
            QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length()).normalized(QString::NormalizationForm_D);
        for (QChar c : spelled) {
            if (c.unicode() < 0x80 && c.isLetter())
                plain += c.toLower();
        }
    }
    // An empty spelling is stored too, so ICU is not asked again. The reference may not outlast
    // the next insertion into the hash; matches() is done with it before it asks for another
    // character.
    return *known.insert(han, plain);
}

} // namespace

void Pinyin::warmUp()
{
    loading();
}

bool Pinyin::couldBeTyped(const QString &typed)
{
    bool letter = false;
    for (QChar c : typed) {
        if (c == QLatin1Char(' '))
            continue;
        if (c.unicode() >= 0x80 || !c.isLetter())
            return false;
        letter = true;
    }
    // Empty input, or nothing but spaces, is not pinyin.
    return letter;
}

QString Pinyin::normalized(const QString &typed)
{
    QString plain;
    plain.reserve(typed.size());
    for (QChar c : typed) {
        if (c != QLatin1Char(' '))
            plain += c.toLower();
    }
    return plain;
}

bool Pinyin::hasHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // 0x3400 is the lowest code isHan() accepts; surrogates lie above it and go on to be
        // joined.
        if (c.unicode() < 0x3400)
            continue;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        if (isHan(code))
            return true;
    }
    return false;
}

bool Pinyin::matches(const QString &text, const QString &typed)
{
    if (typed.isEmpty() || !hasHan(text))
        return false;
    // Chinese characters by their syllables, other letters and digits as
    // they are; a word of other letters gives its first as an initial.
    QString full;
    QString initials;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        if (isHan(code)) {
            const QString &syllable = syllableOf(code);
            full += syllable;
            if (!syllable.isEmpty())
                initials += syllable.at(0);
            // A Chinese character ends a word, so a letter right after it counts as an initial
            // again.
            inWord = false;
        } else if (code < 0x80 && c.isLetterOrNumber()) {
            full += c.toLower();
            if (!inWord)
                initials += c.toLower();
            inWord = true;
        } else {
            inWord = false;
        }
    }
    // "周杰伦 Live 2" gives "zhoujielunlive2" and "zjll2". Neither has separators, so a match may
    // start inside one syllable and end in the next.
    return full.contains(typed) || initials.contains(typed);
}
