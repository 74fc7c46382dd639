#include "platform/UText.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarnwick {

namespace {

bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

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

namespace {

constexpr std::array<unsigned char, 128> MakeAsciiTable(unsigned char from, unsigned char to) {
  std::array<unsigned char, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto byte = static_cast<unsigned char>(i);
    table[i] =
        byte >= from && byte <= from + 25 ? static_cast<unsigned char>(byte - from + to) : byte;
  }
  return table;
}

// Names are mostly ASCII: those bytes are mapped through a table, never decoded.
constexpr auto LowerAsciiTable = MakeAsciiTable('A', 'a');
constexpr auto UpperAsciiTable = MakeAsciiTable('a', 'A');

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool IsEven(char32_t codePoint) {
  return (codePoint & 1) == 0;
}
bool InRange(char32_t codePoint, char32_t first, char32_t last) {
  return codePoint >= first && codePoint <= last;
}

// Folds in place: every pair maps between code points with two-byte UTF-8 forms, so the
// text keeps its length and only those sequences are rewritten.
void FoldInPlace(char* data, std::size_t size) {
  const std::string_view text(data, size);
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  std::size_t at = 0;
  while (at < size) {
    if (bytes[at] < 0x80) {
      bytes[at] = LowerAsciiTable[bytes[at]];
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8At(text, at, codePoint);
    if (length == 0) {  // not UTF-8: kept as it is
      ++at;
      continue;
    }
    if (length == 2) {
      const char32_t folded = FoldCodePoint(codePoint);
      bytes[at] = static_cast<unsigned char>(0xC0 | (folded >> 6));
      bytes[at + 1] = static_cast<unsigned char>(0x80 | (folded & 0x3F));
    }
    at += length;
  }
}

// Reads a text as the UTF-16 code units of its upper-cased form, the order NTFS keeps
// names in; a byte that is not part of valid UTF-8 is one unit of its own value.
class TListingUnits {
 public:
  // Reads from `at`, which must be where a character begins.
  TListingUnits(std::string_view text, std::size_t at) : FText(text), FAt(at) {}

  // The next unit, or -1 at the end of the text.
  long Next() {
    if (FPendingLow != 0) {
      const long unit = FPendingLow;
      FPendingLow = 0;
      return unit;
    }
    if (FAt >= FText.size()) {
      return -1;
    }
    const unsigned char byte = Bytes(FText)[FAt];
    if (byte < 0x80) {
      ++FAt;
      return UpperAsciiTable[byte];
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8At(FText, FAt, codePoint);
    if (length == 0) {
      ++FAt;
      return byte;
    }
    FAt += length;
    codePoint = UpperCodePoint(codePoint);
    if (codePoint < 0x10000) {
      return static_cast<long>(codePoint);
    }
    const TSurrogatePair pair = SplitIntoSurrogates(codePoint);
    FPendingLow = pair.FLow;
    return pair.FHigh;
  }

 private:
  std::string_view FText;
  std::size_t FAt;
  long FPendingLow = 0;
};

// True when `at` is where a character of `text` begins in a reading from its start, that is
// not inside a valid multi-byte sequence. Such a sequence begins at most three bytes before.
bool IsCharacterStart(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size() || !IsUtf8Continuation(Bytes(text)[at])) {
    return true;
  }
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const std::size_t start = at - back;
    if (!IsUtf8Continuation(Bytes(text)[start])) {
      // A lead byte always begins a character; a valid sequence from it may cover `at`.
      char32_t ignored = 0;
      return DecodeUtf8At(text, start, ignored) <= back;
    }
  }
  return true;  // only stray continuation bytes before it
}

// Code points of the bytes 0x80-0xFF; every one lies in the Basic Multilingual Plane.
constexpr std::array<char16_t, 128> Cp866Table = {
    // 0x80-0xAF: А-Я, а-п
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    // 0xB0-0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0-0xEF: р-я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
    // 0xF0-0xFF: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ and the no-break space
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  //
};

constexpr std::array<char16_t, 128> Cp1251Table = {
    // 0x80-0xBF: the other Cyrillic letters of the code page, punctuation and signs;
    // 0x98 is undefined in the code page.
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    // 0xC0-0xFF: А-Я, а-я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

void AppendDecoded(std::string& out, std::string_view bytes,
                   const std::array<char16_t, 128>& table) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      AppendUtf8(out, table[byte - 0x80]);
    }
  }
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string result;
  AppendLowerAscii(result, text);
  return result;
}

void AppendLowerAscii(std::string& out, std::string_view text) {
  for (const char c : text) {
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (Bytes(text)[at] < 0x80) {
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

std::string EscapeControlCharacters(std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escapeByte = [&out](unsigned char byte) {
    switch (byte) {
      case '\t':
        out += "\\t";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case 0x1B:
        out += "\\e";
        return;
      default:
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 0xF];
    }
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = Bytes(text)[at];
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        escapeByte(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8At(text, at, codePoint);
    if (length == 0) {
      // A stray byte: kept, unless a terminal could read it as a C1 control.
      if (byte <= 0x9F) {
        escapeByte(byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    if (codePoint <= 0x9F) {
      for (std::size_t i = 0; i < length; ++i) {
        escapeByte(Bytes(text)[at + i]);
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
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
        out += pair.FHigh;
        out += pair.FLow;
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

char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) {
    return LowerAsciiTable[c];
  }
  if (c < 0x100) {  // Latin-1 Supplement: À-Þ except ×
    return InRange(c, 0xC0, 0xDE) && c != 0xD7 ? c + 0x20 : c;
  }
  if (c < 0x180) {  // Latin Extended-A
    if (c == 0x178) {
      return 0xFF;  // Ÿ pairs with ÿ of Latin-1
    }
    if (InRange(c, 0x100, 0x12F) || InRange(c, 0x132, 0x137) || InRange(c, 0x14A, 0x177)) {
      return IsEven(c) ? c + 1 : c;
    }
    if (InRange(c, 0x139, 0x148) || InRange(c, 0x179, 0x17E)) {
      return IsEven(c) ? c : c + 1;
    }
    return c;  // İ ı ĸ ŉ ſ
  }
  if (InRange(c, 0x400, 0x40F)) {
    return c + 0x50;
  }
  if (InRange(c, 0x410, 0x42F)) {
    return c + 0x20;
  }
  if (InRange(c, 0x460, 0x481) || InRange(c, 0x48A, 0x4BF) || InRange(c, 0x4D0, 0x4FF)) {
    return IsEven(c) ? c + 1 : c;
  }
  if (c == 0x4C0) {
    return 0x4CF;
  }
  if (InRange(c, 0x4C1, 0x4CE)) {
    return IsEven(c) ? c : c + 1;
  }
  return c;
}

char32_t UpperCodePoint(char32_t c) {
  if (c < 0x80) {
    return UpperAsciiTable[c];
  }
  if (c < 0x100) {
    if (c == 0xFF) {
      return 0x178;
    }
    return InRange(c, 0xE0, 0xFE) && c != 0xF7 ? c - 0x20 : c;
  }
  if (c < 0x180) {
    if (InRange(c, 0x101, 0x12F) || InRange(c, 0x133, 0x137) || InRange(c, 0x14B, 0x177)) {
      return IsEven(c) ? c : c - 1;
    }
    if (InRange(c, 0x13A, 0x148) || InRange(c, 0x17A, 0x17E)) {
      return IsEven(c) ? c - 1 : c;
    }
    return c;
  }
  if (InRange(c, 0x450, 0x45F)) {
    return c - 0x50;
  }
  if (InRange(c, 0x430, 0x44F)) {
    return c - 0x20;
  }
  if (InRange(c, 0x461, 0x481) || InRange(c, 0x48B, 0x4BF) || InRange(c, 0x4D1, 0x4FF)) {
    return IsEven(c) ? c : c - 1;
  }
  if (c == 0x4CF) {
    return 0x4C0;
  }
  if (InRange(c, 0x4C2, 0x4CE)) {
    return IsEven(c) ? c - 1 : c;
  }
  return c;
}

std::string FoldCase(std::string_view text) {
  std::string result;
  AppendFoldedCase(result, text);
  return result;
}

void AppendFoldedCase(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  FoldInPlace(out.data() + start, text.size());
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The fold keeps lengths and the places where characters begin, so the folded forms are
  // equal exactly when the texts split alike and each pair of pieces folds alike.
  if (a.size() != b.size()) {
    return false;
  }
  const unsigned char* x = Bytes(a);
  const unsigned char* y = Bytes(b);
  std::size_t at = 0;
  while (at < a.size()) {
    if (x[at] < 0x80 && y[at] < 0x80) {
      if (LowerAsciiTable[x[at]] != LowerAsciiTable[y[at]]) {
        return false;
      }
      ++at;
      continue;
    }
    char32_t codeA = 0;
    char32_t codeB = 0;
    const std::size_t lengthA = DecodeUtf8At(a, at, codeA);
    const std::size_t lengthB = DecodeUtf8At(b, at, codeB);
    if (lengthA != lengthB) {
      return false;
    }
    if (lengthA == 0) {  // two bytes that are not UTF-8: compared as they are
      if (x[at] != y[at]) {
        return false;
      }
      ++at;
      continue;
    }
    if (FoldCodePoint(codeA) != FoldCodePoint(codeB)) {
      return false;
    }
    at += lengthA;
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) {
    return false;
  }
  const std::size_t start = text.size() - tail.size();
  return IsCharacterStart(text, start) && EqualsNoCase(text.substr(start), tail);
}

int CompareForListing(std::string_view a, std::string_view b) {
  // Sorting a large folder compares mostly ASCII: the common run of ASCII bytes is compared
  // through the table without decoding.
  const unsigned char* x = Bytes(a);
  const unsigned char* y = Bytes(b);
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  for (; at < common && (x[at] | y[at]) < 0x80; ++at) {
    const unsigned char upperX = UpperAsciiTable[x[at]];
    const unsigned char upperY = UpperAsciiTable[y[at]];
    if (upperX != upperY) {
      return upperX < upperY ? -1 : 1;
    }
  }
  TListingUnits unitsA(a, at);
  TListingUnits unitsB(b, at);
  for (;;) {
    const long unitA = unitsA.Next();
    const long unitB = unitsB.Next();
    if (unitA != unitB) {
      return unitA < unitB ? -1 : 1;
    }
    if (unitA < 0) {
      break;
    }
  }
  const int bytes = a.compare(b);  // char_traits<char> compares bytes as unsigned
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

std::string DecodeCp866(std::string_view bytes) {
  std::string result;
  AppendDecoded(result, bytes, Cp866Table);
  return result;
}

std::string DecodeCp1251(std::string_view bytes) {
  std::string result;
  AppendDecoded(result, bytes, Cp1251Table);
  return result;
}

void AppendDecodedCp866(std::string& out, std::string_view bytes) {
  AppendDecoded(out, bytes, Cp866Table);
}

void AppendDecodedCp1251(std::string& out, std::string_view bytes) {
  AppendDecoded(out, bytes, Cp1251Table);
}

}  // namespace tarnwick
