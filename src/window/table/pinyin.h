#pragma once

#include <QString>

// Chinese titles and artists found by what people type for them: the full
// pinyin ("zhoujielun", "zhou") or the initials ("zjl") of 周杰伦. Each
// character is spelled once by ICU's Han-Latin transliterator and kept; the
// transliterator itself takes a second to load, so it loads off the window's
// thread from the first warmUp().
namespace Pinyin {

// Starts loading the transliterator, once; returns at once.
void warmUp();

// Whether typed may be pinyin: ASCII letters, perhaps spaced ("zhou jie").
bool couldBeTyped(const QString &typed);
// Typed as compared: lower case, spaces gone.
QString normalized(const QString &typed);

// Whether text holds Chinese characters at all.
bool hasHan(const QString &text);
// Whether the full spelling or the initials of text contain `typed` (as
// normalized()). Text without Chinese characters never matches here.
bool matches(const QString &text, const QString &typed);

} // namespace Pinyin
