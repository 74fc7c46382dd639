// Text helpers for the engine's UTF-8 strings: one simple case fold used for every
// comparison that ignores letter case, the listing order of names, the code pages old
// archivers used, and the one UTF-8 decoder and UTF-16 surrogate helper of the platform layer.
// Not a Unicode library: no normalisation, no locale, no full case mapping.
#pragma once

#include <cstddef>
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

// True when every byte of `text` is below 0x80.
bool IsAscii(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `text` with its control characters made visible, for a terminal that would act on them:
// C0 controls and DEL as \t, \n, \r, \e or \xNN, C1 controls (U+0080-U+009F) as the
// \xNN of their two UTF-8 bytes, and bytes outside well-formed UTF-8 that a terminal could
// take for C1 controls (0x80-0x9F) as \xNN. Everything else is kept byte for byte.
std::string EscapeControlCharacters(std::string_view text);

// Length of the well-formed UTF-8 sequence that begins at `at` (at < text.size()), with its
// code point in `codePoint`; 0 when the byte there does not begin one (the only UTF-8
// decoder of the platform layer).
std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t& codePoint);

// Appends the UTF-8 form of `codePoint` to `out`. Only for code points up to U+10FFFF that
// are not surrogates: anything else gives bytes that are not well-formed UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-8 that arrives in pieces (one write after another), decoded to UTF-16 as it comes: the
// start of a sequence at the end of one piece is held back and completed by the next, and
// each maximal ill-formed part becomes one U+FFFD, as the Unicode standard recommends and the
// system converters of Windows do.
class TUtf8Decoder {
 public:
  // Appends to `out` what `bytes`, after what was held back, make up.
  void Decode(std::string_view bytes, std::u16string& out);
  // The end of the text: a sequence still held back incomplete becomes U+FFFD.
  void Finish(std::u16string& out);

 private:
  std::string FHeld;  // the start of a sequence, at most three bytes
};

// UTF-16 surrogates: the pair that stands for a code point past U+FFFF, and back.
constexpr bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}
struct TSurrogatePair {
  char16_t FHigh;
  char16_t FLow;
};
// `codePoint` must lie in U+10000-U+10FFFF.
constexpr TSurrogatePair SplitIntoSurrogates(char32_t codePoint) {
  codePoint -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (codePoint >> 10)),
          static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF))};
}
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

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
// Append the decoded form of `bytes` to `out` (lets hot loops reuse one buffer).
void AppendDecodedCp866(std::string& out, std::string_view bytes);
void AppendDecodedCp1251(std::string& out, std::string_view bytes);

}  // namespace tarnwick
