// Text helpers for the engine's UTF-8 strings: one simple case fold used for every
// comparison that ignores letter case, the listing order of names, and the decoding of
// ZIP entry names from the code pages old archivers used.
// Not a Unicode library: no normalisation, no locale, no full case mapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// The platform's line break, as text written for a person ends its lines.
#ifdef _WIN32
inline constexpr std::string_view LineBreak = "\r\n";
#else
inline constexpr std::string_view LineBreak = "\n";
#endif

// Lowers A-Z only; every other byte stays as it is.
std::string LowerAscii(std::string_view text);
// Appends `text` lowered as LowerAscii does (lets hot loops reuse one buffer).
void AppendLowerAscii(std::string& out, std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of `codePoint` to `out`. Only for code points up to U+10FFFF that
// are not surrogates: anything else gives bytes that are not well-formed UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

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

// Single-byte code pages to UTF-8 (bytes below 0x80 are ASCII in both). Windows-1251 leaves
// 0x98 undefined; it becomes U+FFFD, the replacement character.
std::string DecodeCp866(std::string_view bytes);
std::string DecodeCp1251(std::string_view bytes);

// An entry name as stored in a ZIP central directory, turned into UTF-8: bit 11 of the
// general-purpose flags means UTF-8; else an MS-DOS host (high byte of version-made-by 0)
// means code page 866; else the bytes are UTF-8 when valid and Windows-1251 when not.
// Returns a view of `stored` when no conversion is needed, else a view of `scratch`.
// Under the flag the bytes are taken as stored even when they are not valid UTF-8.
std::string_view DecodeZipEntryName(std::string_view stored, std::uint16_t flags,
                                    std::uint16_t versionMadeBy, std::string& scratch);

}  // namespace tarnwick
