// Wine's registry files, read as Wine itself reads them: line by line, one key section after
// another, with the string escapes of its writer. Only the sections of the wanted keys are
// decoded; every other line costs a glance at its first character, or, read piece by piece,
// nothing at all between the wanted keys, and nothing after them in a file in Wine's order.
#include "platform/UWineRegistryText.h"

#include <algorithm>
#include <cstddef>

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

// Where a key name stands in Wine's order against another: Wine sorts each key's subkeys
// without regard to case and writes a key before its subkeys, so whole names compare part by
// part, a shorter part first. koUnknown where that cannot be told here for sure: a name with
// an escape other than `\\` or a byte above ASCII before the names differ, or two characters
// whose order depends on whether case is folded up or down (`_` against a letter).
enum class TKeyOrder { koBefore, koSame, koAfter, koUnknown };

// The characters of a key name one at a time, with 0 for a separator between parts; -1 at
// the end, -2 where the name cannot be judged (see TKeyOrder).
class TKeyCharacters {
 public:
  // A name as the file holds it (escaped, ending at an unescaped `]`), or as asked (`\` between
  // the parts, nothing escaped).
  TKeyCharacters(std::string_view text, bool escaped, std::size_t from = 0)
      : FText(text), FEscaped(escaped), FAt(from) {}

  // How far the name has been read.
  std::size_t At() const { return FAt; }

  int Next() {
    if (FAt == FText.size()) {
      return FEscaped ? -2 : -1;  // a key line must end with its `]`
    }
    const auto c = static_cast<unsigned char>(FText[FAt++]);
    if (c >= 0x80) {
      return -2;
    }
    if (FEscaped && c == ']') {
      return -1;
    }
    if (c != '\\') {
      return c;
    }
    if (!FEscaped) {
      return 0;
    }
    if (FAt < FText.size() && FText[FAt] == '\\') {
      ++FAt;
      return 0;
    }
    return -2;
  }

 private:
  std::string_view FText;
  bool FEscaped;
  std::size_t FAt;
};

int LowerAsciiLetter(int c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int UpperAsciiLetter(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

TKeyOrder CompareKeys(TKeyCharacters a, TKeyCharacters b, std::size_t* decidedAt = nullptr) {
  const TKeyOrder order = [&a, &b] {
    for (;;) {
      const int x = a.Next();
      const int y = b.Next();
      if (x == -2 || y == -2) {
        return TKeyOrder::koUnknown;
      }
      if (x == y) {
        if (x == -1) {
          return TKeyOrder::koSame;
        }
        continue;
      }
      if (x == -1 || y == -1) {
        return x == -1 ? TKeyOrder::koBefore : TKeyOrder::koAfter;
      }
      const int lower = LowerAsciiLetter(x) - LowerAsciiLetter(y);
      const int upper = UpperAsciiLetter(x) - UpperAsciiLetter(y);
      if (lower == 0) {
        continue;  // the same letter in another case
      }
      if ((lower < 0) != (upper < 0)) {
        return TKeyOrder::koUnknown;
      }
      return lower < 0 ? TKeyOrder::koBefore : TKeyOrder::koAfter;
    }
  }();
  if (decidedAt != nullptr) {
    *decidedAt = a.At();  // where in `a` the order was told
  }
  return order;
}

// How many bytes two key names as the file holds them share at their start, counted in whole
// characters (a separator's two bytes together) and stopping at the end of either name.
std::size_t SharedKeyBytes(std::string_view a, std::string_view b) {
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < size && a[at] == b[at] && a[at] != ']' && static_cast<unsigned char>(a[at]) < 0x80) {
    if (a[at] == '\\') {
      if (at + 1 == size || a[at + 1] != '\\' || b[at + 1] != '\\') {
        break;  // an escape other than a separator: judged by CompareKeys
      }
      ++at;
    }
    ++at;
  }
  return at;
}

// One pass over a registry file's lines, following which wanted key each section belongs to
// and keeping the last definition of each wanted value in it; and whether the lines still to
// come can change anything (see ReadWineRegistryStrings).
class TRegistryScan {
 public:
  explicit TRegistryScan(std::span<const TWineRegistryQuery> queries)
      : FQueries(queries), FFound(queries.size()) {
    for (std::size_t i = 0; i < queries.size(); ++i) {
      std::string folded = FoldCase(queries[i].Key);
      std::size_t key = 0;
      while (key < FKeys.size() && FKeys[key] != folded) {
        ++key;
      }
      if (key == FKeys.size()) {
        FKeys.push_back(std::move(folded));
        FQueriesOf.emplace_back();
      }
      FQueriesOf[key].push_back(i);
    }
    FIsLink.assign(FKeys.size(), false);
    FCurrent = FKeys.size();
    FOrderOf.assign(FKeys.size(), TKeyOrder::koUnknown);
    FDecidedAt.assign(FKeys.size(), 0);
  }

  // Takes in the next line (without its line break); false once no line after it can change
  // an answer.
  bool Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (FFirst) {
      FFirst = false;
      FRegistry = line == RegistryHeader;
    } else if (FRegistry && FContinued) {
      FContinued = EndsWithBackslash(line);
    } else if (FRegistry) {
      SkipSpace(line);
      FContinued = ScanLine(line);
    }
    return FRegistry && !FPastWanted;
  }

  // Whether only a key line can matter next: outside the wanted keys, with no line to go on.
  bool BetweenWantedKeys() const { return FRegistry && !FFirst && !FContinued && !InWantedKey(); }

  // The values found; all nullopt when the text was not a registry file.
  std::vector<std::optional<std::string>> Take() {
    if (!FRegistry) {
      return std::vector<std::optional<std::string>>(FFound.size());
    }
    for (std::size_t key = 0; key < FKeys.size(); ++key) {
      if (FIsLink[key]) {
        for (const std::size_t query : FQueriesOf[key]) {
          FFound[query].reset();  // a link holds no values of its own
        }
      }
    }
    return std::move(FFound);
  }

 private:
  bool InWantedKey() const { return FCurrent < FKeys.size(); }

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

  // Takes in the key line `line` (after its `[`): which wanted key's section begins, if any;
  // whether the file is still in Wine's order; whether the key sorts after every wanted one.
  // Each key is compared with the wanted ones as far as they differ, but a key that shares
  // with the one before it the place where that one differed from a wanted key differs from
  // it likewise: most keys are told apart from the wanted ones by that alone.
  void ScanKeyLine(std::string_view line) {
    const std::size_t shared = FHavePrevious ? SharedKeyBytes(line, FPrevious) : 0;
    if (FInOrder && FHavePrevious) {
      const TKeyOrder order = CompareKeys({line, true, shared}, {FPrevious, true, shared});
      // Not as Wine writes a file: every line may matter.
      FInOrder = order != TKeyOrder::koBefore && order != TKeyOrder::koSame;
    }
    FCurrent = FKeys.size();
    bool mayBeWanted = false;
    bool pastAll = true;
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
      if (!FHavePrevious || shared < FDecidedAt[i]) {
        FOrderOf[i] = CompareKeys({line, true}, {FKeys[i], false}, &FDecidedAt[i]);
      }
      const TKeyOrder order = FOrderOf[i];
      pastAll = pastAll && order == TKeyOrder::koAfter;
      mayBeWanted = mayBeWanted || order == TKeyOrder::koSame ||
                    (order == TKeyOrder::koUnknown && MayNameKey(line, FKeys[i]));
    }
    // Only a key that crosses the place of the wanted ones, after one that did not, ends
    // the reading: a file that begins past them (not as Wine writes one) is read to its end.
    FPastWanted = FInOrder && pastAll && FHavePrevious && !FPreviousPastAll;
    FPrevious.assign(line);
    FHavePrevious = true;
    FPreviousPastAll = pastAll;
    if (!mayBeWanted) {
      return;
    }
    FUnits.clear();
    if (!ReadEscaped(line, ']', FUnits)) {
      return;  // a malformed key: its values belong to no key
    }
    FName.clear();
    AppendUtf16AsUtf8(FName, FUnits, false);
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
      // The fold keeps lengths, so most keys are told apart before any folding.
      if (FName.size() != FKeys[i].size()) {
        continue;
      }
      FFolded.clear();
      AppendFoldedCase(FFolded, FName);
      if (FFolded == FKeys[i]) {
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
    bool decoded = false;
    for (const std::size_t query : FQueriesOf[FCurrent]) {
      if (!EqualsNoCase(FName, FQueries[query].ValueName)) {
        continue;
      }
      std::optional<std::string>& found = FFound[query];
      if (value.FKind == TValueKind::vkOther) {
        found.reset();  // a later value of another type replaces the string
        continue;
      }
      if (!decoded) {
        decoded = true;
        FUnits.clear();
        std::string_view data = value.FData;
        FValueComplete = ReadEscaped(data, '"', FUnits);
      }
      if (!FValueComplete) {
        continue;  // an unterminated string is dropped, as Wine drops it
      }
      if (value.FKind == TValueKind::vkPlainString) {
        found.emplace();
        AppendUtf16AsUtf8(*found, FUnits, true);
      } else {
        found.reset();
      }
    }
    return continues;
  }

  std::span<const TWineRegistryQuery> FQueries;
  std::vector<std::string> FKeys;                    // the wanted keys, folded, each once
  std::vector<std::vector<std::size_t>> FQueriesOf;  // by key: the queries asking for it
  std::vector<std::optional<std::string>> FFound;    // by query
  std::vector<bool> FIsLink;                         // by key
  std::size_t FCurrent = 0;  // the wanted key whose section this is; FKeys.size() for none
  bool FFirst = true;
  bool FRegistry = false;
  bool FContinued = false;  // the previous line ended a hex value with `\`
  bool FValueComplete = false;
  // Wine's order: whether every key so far came after the one before it, that key (as the
  // file holds it), and whether it sorts after every wanted key.
  bool FInOrder = true;
  bool FHavePrevious = false;
  bool FPastWanted = false;
  bool FPreviousPastAll = false;
  // By wanted key: how the previous key line compared with it, and where in that line it
  // was decided.
  std::vector<TKeyOrder> FOrderOf;
  std::vector<std::size_t> FDecidedAt;
  std::string FPrevious;
  // Buffers reused from line to line, so a long file costs no allocation per line.
  std::u16string FUnits;
  std::string FName;
  std::string FFolded;
};

// Where the first line at or after `at` (a line's start) that may be a key line begins: its
// first character other than white space is `[`. npos when there is none in `text`.
std::size_t NextKeyLine(std::string_view text, std::size_t at) {
  for (std::size_t bracket = text.find('[', at); bracket != std::string_view::npos;
       bracket = text.find('[', bracket + 1)) {
    std::size_t start = bracket;
    while (start > at && text[start - 1] != '\n' && IsSpace(text[start - 1])) {
      --start;
    }
    if (start == at || text[start - 1] == '\n') {
      return start;
    }
  }
  return std::string_view::npos;
}

// Hands each line of `text` to `scan` until it wants no more; what is left (a line begun but
// not ended) is returned. Between the wanted keys only key lines matter, so the lines before
// the next one are passed over unseen, unless the last of them ends with `\` (it may go on).
std::string_view ScanLines(TRegistryScan& scan, std::string_view text, bool& more) {
  std::size_t at = 0;
  std::size_t oneByOneUntil = 0;  // where a run of lines that could not be passed over ends
  while (more) {
    if (at >= oneByOneUntil && scan.BetweenWantedKeys()) {
      std::size_t end = NextKeyLine(text, at);
      if (end == std::string_view::npos) {
        const std::size_t last = text.rfind('\n');
        end = last == std::string_view::npos || last < at ? at : last + 1;
      }
      if (end > at) {
        const std::size_t before =
            end == at + 1 ? std::string_view::npos : text.rfind('\n', end - 2);
        const std::size_t start = before == std::string_view::npos || before < at ? at : before + 1;
        if (EndsWithBackslash(text.substr(start, end - 1 - start))) {
          oneByOneUntil = end;
        } else {
          at = end;
          continue;
        }
      }
    }
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) {
      return text.substr(at);
    }
    more = scan.Line(text.substr(at, newline - at));
    at = newline + 1;
  }
  return {};
}

// How much of a file is read at once: small enough to stay in the processor's caches.
constexpr std::size_t PieceBytes = std::size_t{256} << 10;

}  // namespace

std::vector<std::optional<std::string>> FindWineRegistryStrings(std::string_view text,
                                                                std::span<const std::string> keys,
                                                                std::string_view valueName) {
  std::vector<TWineRegistryQuery> queries;
  queries.reserve(keys.size());
  for (const std::string& key : keys) {
    queries.push_back({key, std::string(valueName)});
  }
  TRegistryScan scan(queries);
  // The whole text, whatever the order of its keys.
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    scan.Line(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  }
  return scan.Take();
}

std::vector<std::optional<std::string>> ReadWineRegistryStrings(
    const TWineRegistrySource& source, std::span<const TWineRegistryQuery> queries) {
  TRegistryScan scan(queries);
  std::vector<char> piece(PieceBytes);
  std::string begun;  // a line that goes on into the next piece
  bool more = true;
  while (more) {
    const std::size_t size = source(piece);
    if (size == 0) {
      break;
    }
    std::string_view text(piece.data(), size);
    if (!begun.empty()) {
      const std::size_t newline = text.find('\n');
      begun.append(text.substr(0, newline));
      if (newline == std::string_view::npos) {
        continue;
      }
      more = scan.Line(begun);
      begun.clear();
      text.remove_prefix(newline + 1);
    }
    begun.assign(ScanLines(scan, text, more));
  }
  if (more && !begun.empty()) {
    scan.Line(begun);  // the last line, without a line break
  }
  return scan.Take();
}

}  // namespace tarnwick
