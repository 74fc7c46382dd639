#include "platform/UConsole.h"

#include "platform/UUtf8.h"

namespace tarnwick {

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
    const auto byte = static_cast<unsigned char>(text[at]);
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
        escapeByte(static_cast<unsigned char>(text[at + i]));
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

bool WriteAndFlush(std::FILE* file, std::string_view text) {
  // fwrite may not be given the null data of an empty view.
  return (text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size()) &&
         std::fflush(file) == 0;
}

}  // namespace tarnwick
