#include "engine/UJsonWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/UUtf8.h"

namespace tarnwick {

namespace {

// The length of the well-formed UTF-8 sequence at the front of `text`, or 0 when it does not
// begin with one.
std::size_t Utf8SequenceLength(std::string_view text) {
  // `text` must not be empty. The lead byte only suggests a length, for example 3 for 0xE2; a
  // stray continuation byte such as 0x80 suggests 2 and is then turned down by IsValidUtf8.
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size() || !IsValidUtf8(text.substr(0, length))) {
    return 0;
  }
  return length;
}

bool NeedsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\';
}

// Whether any of the eight bytes of `word` needs an escape (or is beyond ASCII). Each sum is
// taken over the low seven bits of a byte, so none carries into the next byte.
bool AnyNeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101u;
  constexpr std::uint64_t Highs = 0x8080808080808080u;
  const std::uint64_t low = word & ~Highs;
  const std::uint64_t below20 = ~(low + (0x80 - 0x20) * Ones);
  const std::uint64_t is7F = low + Ones;
  const std::uint64_t isQuote = ~((low ^ ('"' * Ones)) + ~Highs);
  const std::uint64_t isBackslash = ~((low ^ ('\\' * Ones)) + ~Highs);
  return ((word | below20 | is7F | isQuote | isBackslash) & Highs) != 0;
}

// How many bytes at the front of `text` go into the document as they are: eight at a time
// while no byte of them needs a look.
std::size_t PlainLength(std::string_view text) {
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    if (AnyNeedsEscape(word)) {
      break;
    }
  }
  while (at < text.size() && !NeedsEscape(text[at])) {
    ++at;
  }
  return at;
}

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  while (!text.empty()) {
    // Most of a path needs no escape: such a stretch goes in at once.
    const std::size_t plain = PlainLength(text);
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) {
      break;
    }
    const char c = text.front();
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text);
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that begins no character
        text.remove_prefix(1);
      } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
        // A C1 control (U+0080-U+009F), which a terminal would act on: escaped like C0 ones,
        // so the document is safe to show wherever it goes, and reads back the same.
        out += "\\u00";
        out += Hex[static_cast<unsigned char>(text[1]) >> 4];
        out += Hex[static_cast<unsigned char>(text[1]) & 0xF];
        text.remove_prefix(2);
      } else {
        out.append(text.substr(0, length));
        text.remove_prefix(length);
      }
      continue;
    }
    text.remove_prefix(1);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out += Hex[byte >> 4];
          out += Hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

void TJsonWriter::NewLine() {
  FOut += '\n';
  FOut.append(2 * FHasMembers.size(), ' ');
}

void TJsonWriter::BeforeValue() {
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  if (FHasMembers.empty()) {
    return;  // the document's one value
  }
  if (FHasMembers.back()) {
    FOut += ',';
  }
  FHasMembers.back() = true;
  NewLine();
}

void TJsonWriter::Open(char bracket) {
  BeforeValue();
  // The bracket counts as a member of the level around it, so BeforeValue has to run before the
  // new level is pushed.
  FOut += bracket;
  FHasMembers.push_back(false);
}

void TJsonWriter::Close(char bracket) {
  // A level must be open. It is popped before NewLine so that the bracket lines up with the line
  // that opened it; an empty level closes at once, as [] or {}.
  const bool hadMembers = FHasMembers.back();
  FHasMembers.pop_back();
  if (hadMembers) {
    NewLine();
  }
  FOut += bracket;
}

void TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  FOut += '"';
  AppendEscaped(FOut, name);
  FOut += "\": ";
  FAfterKey = true;
}

void TJsonWriter::String(std::string_view text) {
  BeforeValue();
  FOut += '"';
  AppendEscaped(FOut, text);
  FOut += '"';
}

void TJsonWriter::Number(std::uint64_t value) {
  BeforeValue();
  FOut += std::to_string(value);
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  FOut += value ? "true" : "false";
}

void TJsonWriter::Null() {
  BeforeValue();
  FOut += "null";
}

std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    const std::size_t here = std::min<std::size_t>(3, bytes.size() - i);
    if (here > 1) {
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    if (here > 2) {
      group |= static_cast<unsigned char>(bytes[i + 2]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // `here` bytes fill `here` + 1 digits and padding takes the rest: the single byte "M" (0x4D)
      // gives digits 19 and 16, so "TQ==".
      out += k <= here ? Digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

}  // namespace tarnwick
