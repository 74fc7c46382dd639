#include "platform/UUtf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace tarnwick {

std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t left = text.size() - at;
  const unsigned lead = p[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead < 0xC2) {  // a continuation byte, or the lead of an overlong form
    return 0;
  }
  if (lead < 0xE0) {
    if (left < 2 || !IsUtf8Continuation(p[1])) {
      return 0;
    }
    codePoint = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (lead < 0xF0) {
    // E0 needs A0-BF next (no overlongs), ED needs 80-9F (no surrogates).
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    if (left < 3 || p[1] < low || p[1] > high || !IsUtf8Continuation(p[2])) {
      return 0;
    }
    codePoint = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 3;
  }
  if (lead < 0xF5) {
    // F0 needs 90-BF next (no overlongs), F4 needs 80-8F (nothing past U+10FFFF).
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    if (left < 4 || p[1] < low || p[1] > high || !IsUtf8Continuation(p[2]) ||
        !IsUtf8Continuation(p[3])) {
      return 0;
    }
    codePoint =
        ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsAscii(std::string_view text) {
  // No early exit: the compiler turns this loop into wide instructions, which read a name
  // faster than a loop stopping at its first byte beyond ASCII.
  unsigned char seen = 0;
  for (const char c : text) {
    seen |= static_cast<unsigned char>(c);
  }
  return seen < 0x80;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // ASCII, eight bytes at a time: most names are nothing else.
    if (text.size() - at >= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t ignored = 0;
    const std::size_t length = DecodeUtf8At(text, at, ignored);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

namespace {

// How many bytes at `at` begin a sequence that bytes after them could complete (the
// maximal well-formed part there); 0 when the byte at `at` begins none. Every lead byte
// accepts 80 or A0 as each byte after it.
std::size_t WellFormedPart(std::string_view text, std::size_t at) {
  for (std::size_t n = std::min<std::size_t>(text.size() - at, 3); n > 0; --n) {
    for (const char filler : {'\x80', '\xA0'}) {
      std::array<char, 4> probe = {filler, filler, filler, filler};
      std::copy_n(text.data() + at, n, probe.begin());
      char32_t ignored = 0;
      if (DecodeUtf8At(std::string_view(probe.data(), probe.size()), 0, ignored) > n) {
        return n;
      }
    }
  }
  return 0;
}

}  // namespace

void TUtf8Decoder::Decode(std::string_view bytes, std::u16string& out) {
  std::string joined;
  std::string_view text = bytes;
  if (!FHeld.empty()) {
    joined = FHeld;
    joined += bytes;
    text = joined;
    FHeld.clear();
  }
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    if (const std::size_t length = DecodeUtf8At(text, at, codePoint); length > 0) {
      if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
      } else {
        const TSurrogatePair pair = SplitIntoSurrogates(codePoint);
        out += pair.High;
        out += pair.Low;
      }
      at += length;
      continue;
    }
    const std::size_t part = WellFormedPart(text, at);
    if (part > 0 && at + part == text.size()) {
      FHeld.assign(text.substr(at));  // the next piece may complete it
      return;
    }
    out += u'\uFFFD';
    at += std::max<std::size_t>(part, 1);
  }
}

void TUtf8Decoder::Finish(std::u16string& out) {
  if (!FHeld.empty()) {
    out += u'\uFFFD';
    FHeld.clear();
  }
}

}  // namespace tarnwick
