#include "platform/ULauncherFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/UCaseFold.h"
#include "platform/UUtf8.h"

namespace tarnwick {

namespace {

constexpr int MaxVdfDepth = 16;
// A game file is a few levels deep; deeper nesting is not one, and would cost stack.
constexpr int MaxYamlDepth = 64;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// What each fault is, in the order of TLauncherFault: the exception's own text.
constexpr std::string_view FaultTexts[] = {
    "a condition that never ends",
    "a string that never ends",
    "a block that is never closed",
    "no \"libraryfolders\" block",
    "a '}' that closes no block",
    "a block without a name",
    "blocks nested too deeply",
    "a key without a value",
    "not a text file (a NUL byte)",
    "text after the document's end",
    "more than one document",
    "more text after a value",
    "a tab in the indentation",
    "nested too deeply",
    "properties without a node",
    "a sequence where none may begin",
    "a complex key",
    "a scalar that begins with a reserved character",
    "a mapping where none may begin",
    "a line indented more than the mapping it is in",
    "a mapping key that is not a scalar",
    "a mapping key without ':'",
    "a line indented more than the sequence it is in",
    "a quoted scalar that never ends",
    "an unknown escape in a double-quoted scalar",
    "an escape without its hexadecimal digits",
    "an escape that is no character",
    "a flow collection that never ends",
    "a flow collection without ',' between its items",
};
static_assert(std::size(FaultTexts) ==
              static_cast<std::size_t>(TLauncherFault::lfFlowWithoutComma) + 1);

std::string FaultText(TLauncherFault fault, std::size_t line) {
  const std::string_view what = FaultTexts[static_cast<std::size_t>(fault)];
  return line == 0 ? std::string(what) : "line " + std::to_string(line) + ": " + std::string(what);
}

// ---- Steam's KeyValues ------------------------------------------------------------------

// The tokens of Valve's KeyValues text: quoted or bare strings and braces.
class TVdfTokens {
 public:
  enum class TKind { tkEnd, tkString, tkOpen, tkClose };

  explicit TVdfTokens(std::string_view text) : FText(text) {}

  // The next token; a string's text is left in Text(). Throws at a token that never ends.
  TKind Next() {
    for (;;) {
      while (!FText.empty() && IsSpace(FText.front())) {
        FText.remove_prefix(1);
      }
      if (FText.starts_with("//")) {
        const std::size_t end = FText.find('\n');
        FText.remove_prefix(end == std::string_view::npos ? FText.size() : end);
        continue;
      }
      if (FText.starts_with('[')) {
        // A platform condition after a value ([$WIN32]) says nothing about where files are.
        const std::size_t end = FText.find(']');
        if (end == std::string_view::npos) {
          throw TLauncherFileError(TLauncherFault::lfConditionNeverEnds);
        }
        FText.remove_prefix(end + 1);
        continue;
      }
      break;
    }
    if (FText.empty()) {
      return TKind::tkEnd;
    }
    const char c = FText.front();
    if (c == '{' || c == '}') {
      FText.remove_prefix(1);
      return c == '{' ? TKind::tkOpen : TKind::tkClose;
    }
    FString.clear();
    if (c != '"') {
      while (!FText.empty() && !IsSpace(FText.front()) && FText.front() != '{' &&
             FText.front() != '}' && FText.front() != '"') {
        FString += FText.front();
        FText.remove_prefix(1);
      }
      return TKind::tkString;
    }
    FText.remove_prefix(1);
    while (!FText.empty()) {
      char next = FText.front();
      FText.remove_prefix(1);
      if (next == '"') {
        return TKind::tkString;
      }
      if (next == '\\' && !FText.empty()) {
        const char escaped = FText.front();
        FText.remove_prefix(1);
        switch (escaped) {
          case 'n':
            next = '\n';
            break;
          case 't':
            next = '\t';
            break;
          case '\\':
          case '"':
            next = escaped;
            break;
          default:
            FString += '\\';
            next = escaped;
            break;
        }
      }
      FString += next;
    }
    throw TLauncherFileError(TLauncherFault::lfStringNeverEnds);
  }

  const std::string& Text() const { return FString; }

 private:
  std::string_view FText;
  std::string FString;
};

bool IsAllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ---- YAML -------------------------------------------------------------------------------

// A node of a YAML document: null, a scalar, a mapping (keys and values side by side) or a
// sequence (its items in Values).
struct TYamlNode {
  enum class TKind { ykNull, ykScalar, ykMapping, ykSequence };
  TKind FKind = TKind::ykNull;
  std::string FText;    // a scalar's value
  bool FPlain = false;  // a scalar written without quotes, where ~ and null mean none
  std::vector<std::string> FKeys;
  std::vector<TYamlNode> FValues;

  // The value of `key` in a mapping (the last one, as a YAML loader keeps it), or nullptr.
  const TYamlNode* Find(std::string_view key) const {
    if (FKind != TKind::ykMapping) {
      return nullptr;
    }
    for (std::size_t i = FKeys.size(); i-- > 0;) {
      if (FKeys[i] == key) {
        return &FValues[i];
      }
    }
    return nullptr;
  }
};

// Reads one YAML document into nodes. Block structure is followed by indentation, as the
// YAML loaders do; every scalar style is decoded, with line folding and escapes.
class TYamlReader {
 public:
  explicit TYamlReader(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
      text.remove_prefix(3);
    }
    // Line breaks are normalised first: CR LF and a lone CR are one break each, as in YAML.
    FText.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        throw TLauncherFileError(TLauncherFault::lfNulByte);
      }
      if (text[i] == '\r') {
        FText += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
      } else {
        FText += text[i];
      }
    }
  }

  TYamlNode ReadDocument() {
    NextContentLine(0, true);
    TYamlNode root;
    if (FMarker == "---") {
      // The document's own start: what follows begins like a mapping's value.
      FAt += 3;
      FMarker = {};
      root = BlockNode(-1, TPlace::ypMappingValue, 0);
    } else if (FIndent != NoLine) {
      root = BlockNode(-1, TPlace::ypDocument, 0);
    }
    if (FIndent != NoLine) {
      Fail(TLauncherFault::lfTextAfterDocumentEnd);
    }
    if (FMarker == "---") {
      Fail(TLauncherFault::lfMoreThanOneDocument);
    }
    return root;
  }

 private:
  using TColumn = std::ptrdiff_t;
  static constexpr TColumn NoLine = -1;  // no further content line (or a document marker)

  // Where a block node begins: at the document's start, after `key:`, or after `- `.
  enum class TPlace { ypDocument, ypMappingValue, ypSequenceItem };

  [[noreturn]] void Fail(TLauncherFault fault) const {
    const std::size_t end = std::min(FAt, FText.size());
    const auto line =
        1 + std::count(FText.begin(), FText.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    throw TLauncherFileError(fault, static_cast<std::size_t>(line));
  }

  char Peek(std::size_t ahead = 0) const {
    return FAt + ahead < FText.size() ? FText[FAt + ahead] : '\0';
  }
  bool AtEnd() const { return FAt >= FText.size(); }
  TColumn Column() const { return static_cast<TColumn>(FAt - FLineStart); }
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsBlankOrBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }
  static bool IsFlowIndicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
  }

  void SkipBlanks() {
    while (IsBlank(Peek())) {
      ++FAt;
    }
  }
  // At a line's end: its break, the text's end, or a comment (a # after a blank).
  bool AtLineEnd() const {
    const char c = Peek();
    return c == '\n' || AtEnd() || (c == '#' && (FAt == FLineStart || IsBlank(FText[FAt - 1])));
  }
  void ExpectLineEnd() {
    SkipBlanks();
    if (!AtLineEnd()) {
      Fail(TLauncherFault::lfMoreTextAfterValue);
    }
  }

  // From `from`, anywhere in a line, to the first character of the next line holding content
  // (neither blank nor only a comment): FIndent becomes its indentation, or NoLine at the
  // text's end or at a document marker (---, ...), which ends every block.
  // `atLineStart`: `from` is the start of a line, which is looked at too.
  void NextContentLine(std::size_t from, bool atLineStart = false) {
    std::size_t at = from;
    bool firstLine = atLineStart;
    for (;;) {
      if (!firstLine) {
        const std::size_t end = FText.find('\n', at);
        if (end == std::string::npos) {
          FAt = FText.size();
          FIndent = NoLine;
          return;
        }
        at = end + 1;
      }
      firstLine = false;
      const std::size_t lineStart = at;
      while (at < FText.size() && FText[at] == ' ') {
        ++at;
      }
      std::size_t content = at;
      while (content < FText.size() && IsBlank(FText[content])) {
        ++content;
      }
      if (content >= FText.size()) {
        FAt = FText.size();
        FIndent = NoLine;
        return;
      }
      if (FText[content] == '\n' || FText[content] == '#') {
        continue;
      }
      FLineStart = lineStart;
      FAt = at;
      if (content != at) {
        Fail(TLauncherFault::lfTabInIndentation);
      }
      FIndent = static_cast<TColumn>(at - lineStart);
      const std::string_view rest = std::string_view(FText).substr(at);
      if (FIndent == 0 && (rest.starts_with("---") || rest.starts_with("...")) &&
          IsBlankOrBreak(rest.size() > 3 ? rest[3] : '\0')) {
        FMarker = rest.substr(0, 3);
        FIndent = NoLine;
      }
      return;
    }
  }

  bool AtSequenceEntry() const { return Peek() == '-' && IsBlankOrBreak(Peek(1)); }

  // Anchors (&name) and tags (!tag) before a node: neither changes a path's text.
  void SkipProperties(bool flow) {
    while (Peek() == '&' || Peek() == '!') {
      while (!AtEnd() && !IsBlankOrBreak(Peek()) && !(flow && IsFlowIndicator(Peek()))) {
        ++FAt;
      }
      SkipBlanks();
    }
  }

  TYamlNode BlockNode(TColumn parent, TPlace place, int depth) {
    if (depth > MaxYamlDepth) {
      Fail(TLauncherFault::lfNestedTooDeeply);
    }
    bool lineStart = place == TPlace::ypDocument;
    if (!lineStart) {
      SkipBlanks();
      SkipProperties(false);
      if (AtLineEnd()) {
        NextContentLine(FAt);
        // A mapping's value may be a sequence at the key's own indentation.
        const bool sequenceAtKey =
            place == TPlace::ypMappingValue && FIndent == parent && AtSequenceEntry();
        if (FIndent == NoLine || (FIndent <= parent && !sequenceAtKey)) {
          return {};
        }
        lineStart = true;
      }
    }
    if (lineStart) {
      SkipProperties(false);
      if (AtLineEnd()) {
        Fail(TLauncherFault::lfPropertiesWithoutNode);
      }
    }
    const TColumn column = Column();
    const char c = Peek();
    if (AtSequenceEntry()) {
      if (!lineStart && place != TPlace::ypSequenceItem) {
        Fail(TLauncherFault::lfSequenceNotAllowed);
      }
      return BlockSequence(column, depth);
    }
    if (c == '|' || c == '>') {
      return BlockScalar(parent);
    }
    if (c == '[' || c == '{') {
      TYamlNode node = FlowNode(depth);
      ExpectLineEnd();
      NextContentLine(FAt);
      return node;
    }
    if (c == '*') {
      SkipWord(false);
      ExpectLineEnd();
      NextContentLine(FAt);
      return {};  // an alias: a dumper writes none for text
    }
    if ((c == '?' || c == ':') && IsBlankOrBreak(Peek(1))) {
      Fail(TLauncherFault::lfComplexKey);
    }
    if (c == '%' || c == '@' || c == '`' || c == ',' || c == ']' || c == '}') {
      Fail(TLauncherFault::lfReservedCharacter);
    }
    TYamlNode scalar;
    scalar.FKind = TYamlNode::TKind::ykScalar;
    const bool quoted = c == '"' || c == '\'';
    if (quoted) {
      scalar.FText = Quoted(c);
      SkipBlanks();
    } else {
      scalar.FPlain = true;
      scalar.FText = PlainLine(false);
    }
    if (Peek() == ':' && IsBlankOrBreak(Peek(1))) {
      if (!lineStart && place != TPlace::ypSequenceItem) {
        Fail(TLauncherFault::lfMappingNotAllowed);
      }
      return BlockMapping(column, std::move(scalar.FText), depth);
    }
    if (quoted) {
      ExpectLineEnd();
      NextContentLine(FAt);
    } else {
      PlainRest(parent, scalar.FText);
    }
    return scalar;
  }

  TYamlNode BlockMapping(TColumn column, std::string key, int depth) {
    TYamlNode node;
    node.FKind = TYamlNode::TKind::ykMapping;
    for (;;) {
      ++FAt;  // the ':'
      node.FKeys.push_back(std::move(key));
      node.FValues.push_back(BlockNode(column, TPlace::ypMappingValue, depth + 1));
      if (FIndent == NoLine || FIndent < column) {
        return node;
      }
      if (FIndent > column) {
        Fail(TLauncherFault::lfOverIndentedInMapping);
      }
      const char c = Peek();
      if (c == '"' || c == '\'') {
        key = Quoted(c);
        SkipBlanks();
      } else if (c == '?' && IsBlankOrBreak(Peek(1))) {
        Fail(TLauncherFault::lfComplexKey);
      } else if (AtSequenceEntry() || c == '[' || c == '{' || c == '|' || c == '>') {
        Fail(TLauncherFault::lfKeyNotScalar);
      } else {
        SkipProperties(false);
        key = PlainLine(false);
      }
      if (Peek() != ':' || !IsBlankOrBreak(Peek(1))) {
        Fail(TLauncherFault::lfKeyWithoutColon);
      }
    }
  }

  TYamlNode BlockSequence(TColumn column, int depth) {
    TYamlNode node;
    node.FKind = TYamlNode::TKind::ykSequence;
    for (;;) {
      ++FAt;  // the '-'
      node.FValues.push_back(BlockNode(column, TPlace::ypSequenceItem, depth + 1));
      // A sequence at its mapping key's indentation ends where the next key begins.
      if (FIndent == NoLine || FIndent < column || (FIndent == column && !AtSequenceEntry())) {
        return node;
      }
      if (FIndent > column) {
        Fail(TLauncherFault::lfOverIndentedInSequence);
      }
    }
  }

  // A literal (|) or folded (>) block scalar: its header, then the lines indented past
  // `parent`.
  TYamlNode BlockScalar(TColumn parent) {
    const bool folded = Peek() == '>';
    ++FAt;
    char chomping = ' ';
    TColumn explicitIndent = 0;
    for (int i = 0; i < 2; ++i) {
      if (Peek() == '+' || Peek() == '-') {
        chomping = Peek();
        ++FAt;
      } else if (Peek() >= '1' && Peek() <= '9') {
        explicitIndent = Peek() - '0';
        ++FAt;
      }
    }
    ExpectLineEnd();
    const std::size_t headerEnd = FText.find('\n', FAt);
    std::size_t at = headerEnd == std::string::npos ? FText.size() : headerEnd + 1;
    const TColumn base = parent < 0 ? 0 : parent + 1;
    TColumn indent = explicitIndent > 0 ? (parent < 0 ? 0 : parent) + explicitIndent : 0;
    std::string text;
    std::string breaks;  // line breaks not yet added: they depend on what follows
    bool lastMoreIndented = false;
    bool any = false;
    std::size_t lastContentEnd = FText.size();
    while (at < FText.size()) {
      std::size_t end = FText.find('\n', at);
      if (end == std::string::npos) {
        end = FText.size();
      }
      const std::string_view line = std::string_view(FText).substr(at, end - at);
      const std::size_t spaces = std::min(line.find_first_not_of(' '), line.size());
      if (spaces == line.size()) {  // an empty line
        breaks += '\n';
        at = end + 1;
        continue;
      }
      if (indent == 0) {
        indent = static_cast<TColumn>(spaces);
        if (indent < base) {
          break;
        }
      }
      if (static_cast<TColumn>(spaces) < indent) {
        break;
      }
      const std::string_view content = line.substr(static_cast<std::size_t>(indent));
      const bool moreIndented = IsBlank(content.front());
      if (any) {
        if (folded && !moreIndented && !lastMoreIndented) {
          text += breaks.empty() ? std::string(" ") : breaks;
        } else {
          text += '\n';
          text += breaks;
        }
      } else {
        text += breaks;
      }
      breaks.clear();
      text += content;
      any = true;
      lastMoreIndented = moreIndented;
      lastContentEnd = end;
      at = end + 1;
    }
    if (any && chomping != '-') {
      text += '\n';
      if (chomping == '+') {
        text += breaks;
      }
    }
    NextContentLine(any ? lastContentEnd : std::min(headerEnd, FText.size()));
    TYamlNode node;
    node.FKind = TYamlNode::TKind::ykScalar;
    node.FText = std::move(text);
    return node;
  }

  void SkipWord(bool flow) {
    ++FAt;
    while (!AtEnd() && !IsBlankOrBreak(Peek()) && !(flow && IsFlowIndicator(Peek()))) {
      ++FAt;
    }
  }

  // A plain scalar's text up to the end of its line, a key's ':', a comment or (in a flow
  // collection) a flow indicator, without the blanks before that.
  std::string PlainLine(bool flow) {
    const std::size_t start = FAt;
    std::size_t end = FAt;
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '\n') {
        break;
      }
      if (c == ':' && (IsBlankOrBreak(Peek(1)) || (flow && IsFlowIndicator(Peek(1))))) {
        break;
      }
      if (c == '#' && FAt > start && IsBlank(FText[FAt - 1])) {
        break;
      }
      if (flow && IsFlowIndicator(c)) {
        break;
      }
      ++FAt;
      if (!IsBlank(c)) {
        end = FAt;
      }
    }
    return FText.substr(start, end - start);
  }

  // The lines that continue a plain scalar begun on this line: those indented past `parent`
  // up to an empty line's end, a comment or a line less indented, folded as YAML folds them.
  void PlainRest(TColumn parent, std::string& text) {
    for (;;) {
      SkipBlanks();
      if (!AtEnd() && Peek() != '\n') {
        // A comment ends the scalar; a key's ':' after its first line is no key.
        if (Peek() == ':') {
          Fail(TLauncherFault::lfMappingNotAllowed);
        }
        NextContentLine(FAt);
        return;
      }
      std::size_t at = FAt;
      std::size_t breaks = 0;
      // Empty lines become line breaks; a line of content decides whether the scalar goes on.
      for (;;) {
        if (at >= FText.size()) {
          NextContentLine(FAt);
          return;
        }
        ++at;  // the break
        std::size_t content = at;
        while (content < FText.size() && IsBlank(FText[content])) {
          ++content;
        }
        if (content < FText.size() && FText[content] == '\n') {
          ++breaks;
          at = content;
          continue;
        }
        std::size_t spaces = at;
        while (spaces < FText.size() && FText[spaces] == ' ') {
          ++spaces;
        }
        const TColumn indent = static_cast<TColumn>(spaces - at);
        const std::string_view rest = std::string_view(FText).substr(content);
        const bool marker = indent == 0 && (rest.starts_with("---") || rest.starts_with("...")) &&
                            IsBlankOrBreak(rest.size() > 3 ? rest[3] : '\0');
        if (content >= FText.size() || FText[content] == '#' || indent <= parent || marker) {
          NextContentLine(FAt);
          return;
        }
        FLineStart = at;
        FAt = content;
        break;
      }
      if (breaks == 0) {
        text += ' ';
      } else {
        text.append(breaks, '\n');
      }
      text += PlainLine(false);
    }
  }

  // A single- or double-quoted scalar from its opening quote, over as many lines as it takes.
  std::string Quoted(char quote) {
    ++FAt;
    std::string out;
    std::string blanks;  // blanks written as they are: dropped before a line break
    for (;;) {
      if (AtEnd()) {
        Fail(TLauncherFault::lfQuotedNeverEnds);
      }
      const char c = Peek();
      if (c == quote) {
        out += blanks;
        if (quote == '\'' && Peek(1) == '\'') {
          out += '\'';
          blanks.clear();
          FAt += 2;
          continue;
        }
        ++FAt;
        return out;
      }
      if (c == '\n') {
        blanks.clear();
        out += FoldBreaks(true);
        continue;
      }
      if (IsBlank(c)) {
        blanks += c;
        ++FAt;
        continue;
      }
      out += blanks;
      blanks.clear();
      if (quote == '"' && c == '\\') {
        ++FAt;
        if (Peek() == '\n') {
          out += FoldBreaks(false);  // an escaped break joins the lines
        } else {
          Escape(out);
        }
        continue;
      }
      out += c;
      ++FAt;
    }
  }

  // At a line break inside a quoted scalar: the break and the blank lines after it, with the
  // indentation of the line that goes on. One break folds into a space (none when it was
  // escaped); each empty line after it is a line break.
  std::string FoldBreaks(bool foldToSpace) {
    std::string out;
    bool first = true;
    while (Peek() == '\n') {
      ++FAt;
      FLineStart = FAt;
      if (!first) {
        out += '\n';
      }
      first = false;
      SkipBlanks();
    }
    if (out.empty() && foldToSpace) {
      out = " ";
    }
    return out;
  }

  // The escape after a backslash in a double-quoted scalar, decoded onto `out`.
  void Escape(std::string& out) {
    const char c = Peek();
    ++FAt;
    int digits = 0;
    switch (c) {
      case '0':
        out += '\0';
        return;
      case 'a':
        out += '\a';
        return;
      case 'b':
        out += '\b';
        return;
      case 't':
      case '\t':
        out += '\t';
        return;
      case 'n':
        out += '\n';
        return;
      case 'v':
        out += '\v';
        return;
      case 'f':
        out += '\f';
        return;
      case 'r':
        out += '\r';
        return;
      case 'e':
        out += '\x1b';
        return;
      case ' ':
      case '"':
      case '/':
      case '\\':
        out += c;
        return;
      case 'N':
        AppendUtf8(out, 0x85);
        return;
      case '_':
        AppendUtf8(out, 0xA0);
        return;
      case 'L':
        AppendUtf8(out, 0x2028);
        return;
      case 'P':
        AppendUtf8(out, 0x2029);
        return;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        --FAt;
        Fail(TLauncherFault::lfUnknownEscape);
    }
    std::uint32_t codePoint = 0;
    for (int i = 0; i < digits; ++i) {
      const char h = Peek();
      int value = -1;
      if (h >= '0' && h <= '9') {
        value = h - '0';
      } else if (h >= 'a' && h <= 'f') {
        value = h - 'a' + 10;
      } else if (h >= 'A' && h <= 'F') {
        value = h - 'A' + 10;
      }
      if (value < 0) {
        Fail(TLauncherFault::lfEscapeWithoutDigits);
      }
      codePoint = codePoint << 4 | static_cast<std::uint32_t>(value);
      ++FAt;
    }
    if (codePoint >= 0xDC80 && codePoint <= 0xDCFF) {
      // Python's stand-in for a byte of a file name that is not UTF-8.
      out += static_cast<char>(codePoint - 0xDC00);
    } else if (codePoint > 0x10FFFF || IsSurrogate(codePoint)) {
      Fail(TLauncherFault::lfEscapeNoCharacter);
    } else {
      AppendUtf8(out, codePoint);
    }
  }

  void SkipFlowSpace() {
    for (;;) {
      const char c = Peek();
      if (IsBlank(c)) {
        ++FAt;
      } else if (c == '\n') {
        ++FAt;
        FLineStart = FAt;
      } else if (c == '#' && (FAt == 0 || IsBlankOrBreak(FText[FAt - 1]))) {
        while (!AtEnd() && Peek() != '\n') {
          ++FAt;
        }
      } else {
        return;
      }
    }
  }

  // A node inside a flow collection (or the collection itself), its lines folded.
  TYamlNode FlowNode(int depth) {
    if (depth > MaxYamlDepth) {
      Fail(TLauncherFault::lfNestedTooDeeply);
    }
    SkipFlowSpace();
    SkipProperties(true);
    SkipFlowSpace();
    TYamlNode node;
    const char c = Peek();
    if (AtEnd()) {
      Fail(TLauncherFault::lfFlowNeverEnds);
    }
    if (c == '[' || c == '{') {
      const bool mapping = c == '{';
      const char close = mapping ? '}' : ']';
      node.FKind = mapping ? TYamlNode::TKind::ykMapping : TYamlNode::TKind::ykSequence;
      ++FAt;
      for (;;) {
        SkipFlowSpace();
        if (Peek() == close) {
          ++FAt;
          return node;
        }
        TYamlNode key = FlowNode(depth + 1);
        SkipFlowSpace();
        TYamlNode value;
        const bool pair = Peek() == ':';
        if (pair) {
          ++FAt;
          SkipFlowSpace();
          if (Peek() != ',' && Peek() != close) {
            value = FlowNode(depth + 1);
          }
        }
        if (mapping || pair) {
          if (key.FKind != TYamlNode::TKind::ykScalar && key.FKind != TYamlNode::TKind::ykNull) {
            Fail(TLauncherFault::lfKeyNotScalar);
          }
          TYamlNode* target = &node;
          if (!mapping) {  // [a: b] is a sequence holding a one-pair mapping
            TYamlNode& one = node.FValues.emplace_back();
            one.FKind = TYamlNode::TKind::ykMapping;
            target = &one;
          }
          target->FKeys.push_back(std::move(key.FText));
          target->FValues.push_back(std::move(value));
        } else {
          node.FValues.push_back(std::move(key));
        }
        SkipFlowSpace();
        if (Peek() == ',') {
          ++FAt;
        } else if (Peek() != close) {
          Fail(TLauncherFault::lfFlowWithoutComma);
        }
      }
    }
    if (c == '"' || c == '\'') {
      node.FKind = TYamlNode::TKind::ykScalar;
      node.FText = Quoted(c);
      return node;
    }
    if (c == '*') {
      SkipWord(true);
      return node;
    }
    if (c == ',' || c == ']' || c == '}' || c == ':') {
      return node;  // an empty node
    }
    node.FKind = TYamlNode::TKind::ykScalar;
    node.FPlain = true;
    node.FText = PlainLine(true);
    for (;;) {
      // A plain scalar goes on over line breaks until a flow indicator or a comment.
      SkipBlanks();
      if (Peek() != '\n') {
        return node;
      }
      std::size_t breaks = 0;
      while (Peek() == '\n') {
        ++FAt;
        FLineStart = FAt;
        SkipBlanks();
        ++breaks;
      }
      const char next = Peek();
      if (AtEnd() || IsFlowIndicator(next) || next == '#' ||
          (next == ':' && IsBlankOrBreak(Peek(1)))) {
        return node;
      }
      if (breaks == 1) {
        node.FText += ' ';
      } else {
        node.FText.append(breaks - 1, '\n');
      }
      node.FText += PlainLine(true);
    }
  }

  std::string FText;
  std::size_t FAt = 0;
  std::size_t FLineStart = 0;
  TColumn FIndent = NoLine;  // the indentation of the content line FAt is on
  std::string_view FMarker;  // the document marker that ended the blocks, if one did
};

}  // namespace

TLauncherFileError::TLauncherFileError(TLauncherFault fault, std::size_t line)
    : std::runtime_error(FaultText(fault, line)), FFault(fault), FLine(line) {}

std::vector<std::string> SteamLibraryFolders(std::string_view vdfText) {
  std::vector<std::string> folders;
  TVdfTokens tokens(vdfText);
  int depth = 0;
  bool sawLibraryFolders = false;
  bool inLibraryFolders = false;
  for (;;) {
    TVdfTokens::TKind kind = tokens.Next();
    if (kind == TVdfTokens::TKind::tkEnd) {
      if (depth != 0) {
        throw TLauncherFileError(TLauncherFault::lfBlockNeverClosed);
      }
      if (!sawLibraryFolders) {
        throw TLauncherFileError(TLauncherFault::lfNoLibraryFoldersBlock);
      }
      return folders;
    }
    if (kind == TVdfTokens::TKind::tkClose) {
      if (--depth < 0) {
        throw TLauncherFileError(TLauncherFault::lfCloseWithoutBlock);
      }
      continue;
    }
    if (kind != TVdfTokens::TKind::tkString) {
      throw TLauncherFileError(TLauncherFault::lfBlockWithoutName);
    }
    const std::string key = tokens.Text();
    kind = tokens.Next();
    if (kind == TVdfTokens::TKind::tkOpen) {
      if (++depth > MaxVdfDepth) {
        throw TLauncherFileError(TLauncherFault::lfBlocksTooDeep);
      }
      if (depth == 1) {
        inLibraryFolders = EqualsNoCase(key, "libraryfolders");
        sawLibraryFolders = sawLibraryFolders || inLibraryFolders;
      }
      continue;
    }
    if (kind != TVdfTokens::TKind::tkString) {
      throw TLauncherFileError(TLauncherFault::lfKeyWithoutValue);
    }
    // "path" inside a numbered library block; the older layout numbers the paths themselves.
    const bool isLibrary = inLibraryFolders && ((depth == 2 && EqualsNoCase(key, "path")) ||
                                                (depth == 1 && IsAllDigits(key)));
    if (isLibrary && !tokens.Text().empty()) {
      folders.push_back(tokens.Text());
    }
  }
}

std::optional<std::string> LutrisGamePrefix(std::string_view yamlText) {
  TYamlReader reader(yamlText);
  const TYamlNode root = reader.ReadDocument();
  const TYamlNode* game = root.Find("game");
  const TYamlNode* prefix = game != nullptr ? game->Find("prefix") : nullptr;
  if (prefix == nullptr || prefix->FKind != TYamlNode::TKind::ykScalar || prefix->FText.empty()) {
    return std::nullopt;
  }
  if (prefix->FPlain && (prefix->FText == "~" || prefix->FText == "null" ||
                         prefix->FText == "Null" || prefix->FText == "NULL")) {
    return std::nullopt;
  }
  return prefix->FText;
}

}  // namespace tarnwick
