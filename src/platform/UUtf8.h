// UTF-8, the encoding of every text the platform layer hands on: the one decoder of a
// sequence, the encoder, a strict validity test, a decoder for UTF-8 that arrives in pieces,
// and the UTF-16 surrogate helpers the Windows side needs. Not a Unicode library: no
// normalisation, no case, no code pages (see UCaseFold and UCodePages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// True when `byte` continues a multi-byte sequence rather than beginning a character.
constexpr bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// True when every byte of `text` is below 0x80.
bool IsAscii(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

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
  char16_t High;
  char16_t Low;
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

}  // namespace tarnwick
