// Letter case for the engine's UTF-8 names: one simple case fold used for every comparison
// that ignores letter case (the reference set, paths found on disk, ends-with tests), the
// lowering of ASCII letters alone, and the order in which folders list their names.
// Not a Unicode library: no locale, no full case mapping; bytes that are not UTF-8 are kept.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Lowers A-Z only; every other byte stays as it is.
std::string LowerAscii(std::string_view text);
// Appends `text` lowered as LowerAscii does (lets hot loops reuse one buffer).
void AppendLowerAscii(std::string& out, std::string_view text);

// The lower-case partner of `codePoint` in the simple case fold, or `codePoint` itself when
// it has none. Pairs cover ASCII, Latin-1 Supplement, Latin Extended-A and Cyrillic
// (U+0400-U+04FF); İ, ı, ĸ, ŉ and ſ have no partner here, so no letter outside ASCII ever
// equals an ASCII one. A letter and its partner always have UTF-8 forms of the same length.
char32_t FoldCodePoint(char32_t codePoint);
// The upper-case partner of `codePoint` in the same pairs, or `codePoint` itself.
char32_t UpperCodePoint(char32_t codePoint);

// The simple case fold: every upper-case letter of ASCII, Latin-1 Supplement,
// Latin Extended-A and Cyrillic (U+0400-U+04FF) becomes its lower-case partner.
// Bytes that are not part of valid UTF-8 are kept as they are. The result has the same
// length in bytes as `text`.
std::string FoldCase(std::string_view text);
// Appends the folded form of `text` to `out` (lets hot loops reuse one buffer: nothing is
// allocated when `out` has room).
void AppendFoldedCase(std::string& out, std::string_view text);

// True when the folded forms of `a` and `b` are equal. Allocates nothing.
bool EqualsNoCase(std::string_view a, std::string_view b);
// True when `text` ends with `tail` under the fold; the tail must begin where a character
// of `text` begins (never inside a UTF-8 sequence). The empty tail ends every text.
bool EndsWithNoCase(std::string_view text, std::string_view tail);

// Listing order of folder entries on file systems that do not define one: names compared
// by their upper-cased forms, ties broken by raw bytes; bytes that are not part of valid
// UTF-8 compare as themselves. Negative, zero or positive like strcmp.
int CompareForListing(std::string_view a, std::string_view b);

}  // namespace tarnwick
