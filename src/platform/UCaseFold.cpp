#include "platform/UCaseFold.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/UUtf8.h"

namespace tarnwick {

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
    FPendingLow = pair.Low;
    return pair.High;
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

}  // namespace tarnwick
