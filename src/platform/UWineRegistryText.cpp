// Wine's registry files, read as Wine itself reads them: line by line, one key section after
// another, with the string escapes of its writer. Only the sections of the wanted keys are
// decoded; every other line costs a glance at its first character.
#include "platform/UWineRegistryText.h"

#include "platform/UCaseFold.h"
#include "platform/UUtf8.h"

namespace tarnwick {

namespace {

constexpr std::string_view RegistryHeader = "WINE REGISTRY Version 2";

constexpr char16_t ReplacementCharacter = 0xFFFD;

// The letter escapes of control characters and the code units they stand for.
constexpr std::string_view LetterEscapes = "abefnrtv";
constexpr char16_t LetterEscapeUnits[] = {0x07, 0x08, 0x1B, 0x0C, 0x0A, 0x0D, 0x09, 0x0B};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(std::string_view& text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
}

bool EndsWithBackslash(std::string_view line) {
  while (!line.empty() && IsSpace(line.back())) {
    line.remove_suffix(1);
  }
  return !line.empty() && line.back() == '\\';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

void AppendCodePoint(std::u16string& out, char32_t codePoint) {
  if (codePoint >= 0x10000) {
    const TSurrogatePair pair = SplitIntoSurrogates(codePoint);
    out += pair.High;
    out += pair.Low;
  } else {
    out += static_cast<char16_t>(codePoint);
  }
}

// Decodes one UTF-8 sequence at the front of `text` and removes it; a byte that does not
// begin a well-formed sequence becomes the replacement character and is removed alone.
char32_t TakeUtf8(std::string_view& text) {
  char32_t codePoint = 0;
  const std::size_t length = DecodeUtf8At(text, 0, codePoint);
  if (length == 0) {
    text.remove_prefix(1);
    return ReplacementCharacter;
  }
  text.remove_prefix(length);
  return codePoint;
}

// Reads a name or string as Wine writes it, up to the first `end` that is not escaped, and
// appends its UTF-16 code units to `out`; `text` is left just past that `end`. False (with
// `text` undefined) when no such `end` is found.
bool ReadEscaped(std::string_view& text, char end, std::u16string& out) {
  while (!text.empty()) {
    const char c = text.front();
    if (c == end) {
      text.remove_prefix(1);
      return true;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      AppendCodePoint(out, TakeUtf8(text));
      continue;
    }
    text.remove_prefix(1);
    if (c != '\\') {
      out += static_cast<char16_t>(c);
      continue;
    }
    if (text.empty()) {
      return false;
    }
    if (static_cast<unsigned char>(text.front()) >= 0x80) {
      AppendCodePoint(out, TakeUtf8(text));  // an escaped character above ASCII is itself
      continue;
    }
    const char escaped = text.front();
    text.remove_prefix(1);
    if (const std::size_t at = LetterEscapes.find(escaped); at != std::string_view::npos) {
      out += LetterEscapeUnits[at];
    } else if (escaped == 'x') {
      // Up to four hexadecimal digits make one UTF-16 code unit; none leaves an "x".
      unsigned unit = 0;
      int digits = 0;
      while (digits < 4 && !text.empty() && HexDigitValue(text.front()) >= 0) {
        unit = unit * 16 + static_cast<unsigned>(HexDigitValue(text.front()));
        text.remove_prefix(1);
        ++digits;
      }
      out += digits == 0 ? u'x' : static_cast<char16_t>(unit);
    } else if (IsOctalDigit(escaped)) {
      unsigned unit = static_cast<unsigned>(escaped - '0');
      for (int more = 0; more < 2 && !text.empty() && IsOctalDigit(text.front()); ++more) {
        unit = unit * 8 + static_cast<unsigned>(text.front() - '0');
        text.remove_prefix(1);
      }
      out += static_cast<char16_t>(unit);
    } else {
      out += static_cast<char16_t>(escaped);  // \\, \", \[, \] and any other: itself
    }
  }
  return false;
}

// Appends `units` as UTF-8, up to their first NUL when `stopAtNul` (a string value ends
// there). Paired surrogates make one character; a lone one becomes the replacement character.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view units, bool stopAtNul) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit == 0 && stopAtNul) {
      return;
    }
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, JoinSurrogates(unit, units[i + 1]));
      ++i;
    } else if (IsSurrogate(unit)) {
      AppendUtf8(out, ReplacementCharacter);
    } else {
      AppendUtf8(out, unit);
    }
  }
}

enum class TValueKind { vkPlainString, vkOtherString, vkOther };

// A value line split into its name (UTF-16, in the caller's buffer), its kind and what follows
// the type tag: for the string kinds the text after the opening quote.
struct TValueLine {
  TValueKind FKind = TValueKind::vkOther;
  bool FHexData = false;
  std::string_view FData;
};

// Parses `@=…` or `"name"=…` with its type tag; false for a line Wine would reject.
bool ParseValueLine(std::string_view line, std::u16string& name, TValueLine& value) {
  name.clear();
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    line.remove_prefix(1);  // the opening quote
    if (!ReadEscaped(line, '"', name)) {
      return false;
    }
  }
  SkipSpace(line);
  if (line.empty() || line.front() != '=') {
    return false;
  }
  line.remove_prefix(1);
  SkipSpace(line);

  struct TTag {
    std::string_view FText;
    TValueKind FKind;
    bool FHexData;
  };
  static constexpr TTag Tags[] = {
      {"\"", TValueKind::vkPlainString, false},
      {"str:\"", TValueKind::vkPlainString, false},
      {"str(2):\"", TValueKind::vkOtherString, false},
      {"str(7):\"", TValueKind::vkOtherString, false},
      {"hex:", TValueKind::vkOther, true},
      {"hex(", TValueKind::vkOther, true},
      {"dword:", TValueKind::vkOther, false},
  };
  for (const TTag& tag : Tags) {
    if (line.starts_with(tag.FText)) {
      value.FKind = tag.FKind;
      value.FHexData = tag.FHexData;
      value.FData = line.substr(tag.FText.size());
      return true;
    }
  }
  return false;
}

// Whether the key name at the front of `raw` (as the file holds it, up to an unescaped `]`)
// can be `wanted` (folded): a quick walk over both that stops at the first character that
// certainly differs. Names are mostly plain ASCII with `\\` between parts, and mostly differ
// early, so nearly every key line is passed over without being decoded. Anything the walk
// cannot judge on the spot (other escapes, bytes above ASCII) is left to the full decoding.
bool MayNameKey(std::string_view raw, std::string_view wanted) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == ']') {
      return at == wanted.size();
    }
    if (c == '\\') {
      if (i + 1 == raw.size() || raw[i + 1] != '\\') {
        return true;
      }
      ++i;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      return true;
    }
    if (at == wanted.size()) {
      return false;  // the name goes on past the wanted one
    }
    // The fold pairs no letter above ASCII with an ASCII one, so ASCII lowering is exact here.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != wanted[at]) {
      return false;
    }
    ++at;
  }
  return true;
}

// One pass over a registry file's text, following which wanted key each section belongs to
// and keeping the last definition of the wanted value in each.
class TRegistryScan {
 public:
  TRegistryScan(std::span<const std::string> keys, std::string_view valueName)
      : FValueName(valueName),
        FFound(keys.size()),
        FIsLink(keys.size(), false),
        FCurrent(keys.size()) {
    FWanted.reserve(keys.size());
    for (const std::string& key : keys) {
      FWanted.push_back(FoldCase(key));
    }
  }

  // The values found in `text`; all nullopt when it is not a registry file.
  std::vector<std::optional<std::string>> Scan(std::string_view text) {
    bool first = true;
    bool continued = false;  // the previous line ended a hex value with `\`
    while (!text.empty()) {
      const std::size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (first) {
        if (line != RegistryHeader) {
          return std::move(FFound);
        }
        first = false;
      } else if (continued) {
        continued = EndsWithBackslash(line);
      } else {
        SkipSpace(line);
        continued = ScanLine(line);
      }
    }
    for (std::size_t i = 0; i < FFound.size(); ++i) {
      if (FIsLink[i]) {
        FFound[i].reset();  // a link holds no values of its own
      }
    }
    return std::move(FFound);
  }

 private:
  bool InWantedKey() const { return FCurrent < FWanted.size(); }

  // Takes in one line (without its leading white space); true when the next line continues it.
  bool ScanLine(std::string_view line) {
    if (line.empty()) {
      return false;
    }
    switch (line.front()) {
      case '[':
        ScanKeyLine(line.substr(1));
        return false;
      case '@':
      case '"':
        return ScanValueLine(line);
      case '#':
        // Options: before the first key they concern the file (#arch=…), after it the key.
        if (InWantedKey() && line.starts_with("#link")) {
          FIsLink[FCurrent] = true;
        }
        return false;
      default:
        return false;  // comments (;) and anything Wine would not recognise
    }
  }

  void ScanKeyLine(std::string_view line) {
    FCurrent = FWanted.size();
    bool mayBeWanted = false;
    for (const std::string& wanted : FWanted) {
      mayBeWanted = mayBeWanted || MayNameKey(line, wanted);
    }
    if (!mayBeWanted) {
      return;
    }
    FUnits.clear();
    if (!ReadEscaped(line, ']', FUnits)) {
      return;  // a malformed key: its values belong to no key
    }
    FName.clear();
    AppendUtf16AsUtf8(FName, FUnits, false);
    for (std::size_t i = 0; i < FWanted.size(); ++i) {
      // The fold keeps lengths, so most keys are told apart before any folding.
      if (FName.size() != FWanted[i].size()) {
        continue;
      }
      FFolded.clear();
      AppendFoldedCase(FFolded, FName);
      if (FFolded == FWanted[i]) {
        FCurrent = i;
        return;
      }
    }
  }

  bool ScanValueLine(std::string_view line) {
    // Outside the wanted keys a line matters only when it continues on the next one.
    if (!InWantedKey() && !EndsWithBackslash(line)) {
      return false;
    }
    TValueLine value;
    if (!ParseValueLine(line, FUnits, value)) {
      return false;
    }
    const bool continues = value.FHexData && EndsWithBackslash(line);
    if (!InWantedKey()) {
      return continues;
    }
    FName.clear();
    AppendUtf16AsUtf8(FName, FUnits, false);
    if (!EqualsNoCase(FName, FValueName)) {
      return continues;
    }
    std::optional<std::string>& found = FFound[FCurrent];
    if (value.FKind == TValueKind::vkOther) {
      found.reset();  // a later value of another type replaces the string
      return continues;
    }
    FUnits.clear();
    if (!ReadEscaped(value.FData, '"', FUnits)) {
      return continues;  // an unterminated string is dropped, as Wine drops it
    }
    if (value.FKind == TValueKind::vkPlainString) {
      found.emplace();
      AppendUtf16AsUtf8(*found, FUnits, true);
    } else {
      found.reset();
    }
    return continues;
  }

  std::string_view FValueName;
  std::vector<std::string> FWanted;  // the keys, folded
  std::vector<std::optional<std::string>> FFound;
  std::vector<bool> FIsLink;
  std::size_t FCurrent;  // the wanted key whose section this is; FWanted.size() for none
  // Buffers reused from line to line, so a long file costs no allocation per line.
  std::u16string FUnits;
  std::string FName;
  std::string FFolded;
};

}  // namespace

std::vector<std::optional<std::string>> FindWineRegistryStrings(std::string_view text,
                                                                std::span<const std::string> keys,
                                                                std::string_view valueName) {
  return TRegistryScan(keys, valueName).Scan(text);
}

}  // namespace tarnwick
