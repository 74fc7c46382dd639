#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/UWineRegistryText.h"
#include "support/UWineFixture.h"

namespace tarnwick {
namespace {

// Where this is joined to a literal it is first turned into a std::string, since a string_view has
// no operator+ with a char array.
constexpr std::string_view MachineHeader = test::WineMachineHeader;

// `text` read piece by piece, each piece `pieceSize(n)` bytes at most (n counts the pieces);
// `unread`, when given, is how many bytes were left unread.
std::vector<std::optional<std::string>> ReadInPieces(
    std::string_view text, std::span<const TWineRegistryQuery> queries,
    const std::function<std::size_t(std::size_t)>& pieceSize, std::size_t* unread = nullptr) {
  std::size_t pieces = 0;
  const auto source = [&](std::span<char> buffer) {
    const std::size_t size = std::min({buffer.size(), text.size(), pieceSize(pieces++)});
    std::copy_n(text.data(), size, buffer.data());
    text.remove_prefix(size);
    return size;
  };
  std::vector<std::optional<std::string>> found = ReadWineRegistryStrings(source, queries);
  if (unread != nullptr) {
    *unread = text.size();
  }
  return found;
}

// The values the whole text gives for `keys`; the reading piece by piece must give the same.
std::vector<std::optional<std::string>> FindEach(std::string_view text,
                                                 std::span<const std::string> keys,
                                                 std::string_view valueName) {
  std::vector<std::optional<std::string>> found = FindWineRegistryStrings(text, keys, valueName);
  std::vector<TWineRegistryQuery> queries;
  for (const std::string& key : keys) {
    queries.push_back({key, std::string(valueName)});
  }
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size() + 1}) {
    EXPECT_EQ(ReadInPieces(text, queries, [piece](std::size_t) { return piece; }), found)
        << "pieces of " << piece << " bytes:\n"
        << text;
  }
  return found;
}

std::optional<std::string> FindOne(std::string_view text, const std::string& key,
                                   std::string_view valueName) {
  const std::string keys[] = {key};
  return FindEach(text, keys, valueName).at(0);
}

// One value line in a key section as Wine writes it, read back as "Path" of that key.
struct TValueCase {
  // Holds no line end; the loop adds it.
  const char* Line;
  std::optional<std::string> Expected;
};

// Octal escapes take up to three digits: \101 is A, \60 is 0, \1234 is S followed by 4, and \18 is
// byte 1 followed by 8. Hex escapes take up to four: \x0041F is A followed by F, while \xz has no
// digit and leaves xz. The units d83d and de00 join into U+1F600, and the lone d800 becomes
// U+FFFD.
TEST(WineRegistryText, DecodesPlainStringsAndIgnoresOtherTypes) {
  // The octal row's expected text is split in two literals because C++ would otherwise take the 8
  // as a further digit of \x01.
  const TValueCase cases[] = {
      {R"("Path"="C:\\Games\\Torvane")", "C:\\Games\\Torvane"},
      {R"("Path"=str:"C:\\Games")", "C:\\Games"},
      {R"("PATH" = "value names ignore case")", "value names ignore case"},
      {R"(  "Path"="leading space")", "leading space"},
      {R"("Path"="say \"hi\" \\ there")", "say \"hi\" \\ there"},
      // A Cyrillic folder name, as Wine writes letters above ASCII: one UTF-16 unit each.
      {R"("Path"="C:\\Program Files (x86)\\Studio\\\x418\x433\x440\x430")",
       "C:\\Program Files (x86)\\Studio\\Игра"},
      {"\"Path\"=\"C:\\\\Игра\"", "C:\\Игра"},  // raw UTF-8 is read as it stands
      {R"("Path"="\a\b\t\n\v\f\r\e")", "\a\b\t\n\v\f\r\x1b"},
      {R"("Path"="\101\60\1234\18")",
       "A0S4\x01"
       "8"},
      {R"("Path"="\x41g\x0041F\xz")", "AgAFxz"},
      {R"("Path"="\xd83d\xde00 \xd800!")", "\xF0\x9F\x98\x80 \xEF\xBF\xBD!"},
      {R"("Path"="\q\[\]\'")", "q[]'"},
      {R"("Path"="cut\0here")", "cut"},  // a plain string ends at its first NUL
      {R"("Path"="cut\x0here")", "cut"},
      {R"("Path"="")", ""},
      {R"("Path"="C:\\unterminated)", std::nullopt},
      {R"("Path"="C:\\ends with escape\)", std::nullopt},
      {R"("Path"=str(2):"%ProgramFiles%\\Torvane")", std::nullopt},
      {R"("Path"=str(7):"C:\\A\0C:\\B\0")", std::nullopt},
      {R"("Path"=hex(1):43,00,3a,00,00,00)", std::nullopt},
      {R"("Path"=hex:43,3a)", std::nullopt},
      {R"("Path"=dword:00000001)", std::nullopt},
      {R"("Path"=unknown:"C:\\")", std::nullopt},
      {R"("Path""C:\\no equals sign")", std::nullopt},
      {R"("Pa\"th"="another name")", std::nullopt},
      {R"("Paths"="another name")", std::nullopt},
      {R"(@="the default value")", std::nullopt},
  };
  for (const TValueCase& c : cases) {
    std::string text(MachineHeader);
    // After C++ unescaping the text holds two backslashes in the key name, the file's escape for
    // one, while the lookup below passes a single one. The #time line stands between key and value
    // to show that it does not end the section.
    text += "[Software\\\\Test] 1797312706\n#time=1d9a5b0c3e4f123\n";
    text += c.Line;
    text += "\n";
    // The streamed line names the failing row, as all rows share this one check.
    EXPECT_EQ(FindOne(text, "Software\\Test", "Path"), c.Expected) << c.Line;
  }
}

// The file writes a key's default value as an unquoted @, and a caller asks for it with an empty
// name. Asking for "@" looks for a value really named so, and finds none here.
TEST(WineRegistryText, FindsDefaultValues) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\Test] 1797312706\n"
                           "\"Name\"=\"named\"\n"
                           "@ = \"default\"\n";
  EXPECT_EQ(FindOne(text, "Software\\Test", ""), "default");
  EXPECT_EQ(FindOne(text, "Software\\Test", "@"), std::nullopt);
}

// Whole files: which key section a value belongs to.
struct TFileCase {
  const char* Name;
  std::string Body;  // after the header
  std::optional<std::string> Expected;
};

// Every body is searched for Path under Software\Test, so the outcome depends on which section is
// open when a value line is met. A section may be reopened: a, then b in a second Software\Test,
// gives b. A later dword clears the earlier string, but a later line with no closing quote leaves
// it. In the last hex row the key line is swallowed as data, so Path still belongs to
// Software\Other and nothing is found.
TEST(WineRegistryText, FindsTheWantedKeySection) {
  const TFileCase cases[] = {
      {"exact key", "[Software\\\\Test] 1797312706\n\"Path\"=\"a\"\n", "a"},
      {"no timestamp", "[Software\\\\Test]\n\"Path\"=\"a\"\n", "a"},
      {"key case", "[SOFTWARE\\\\tEST] 1\n\"Path\"=\"a\"\n", "a"},
      {"escaped letters in the key", "[Software\\\\T\\x65st] 1\n\"Path\"=\"a\"\n", "a"},
      {"parent key only", "[Software] 1\n\"Path\"=\"a\"\n", std::nullopt},
      {"child key only", "[Software\\\\Test\\\\Child] 1\n\"Path\"=\"a\"\n", std::nullopt},
      {"longer name", "[Software\\\\Tests] 1\n\"Path\"=\"a\"\n", std::nullopt},
      {"next key ends the section", "[Software\\\\Test] 1\n[Software\\\\Other] 1\n\"Path\"=\"a\"\n",
       std::nullopt},
      {"value before any key", "\"Path\"=\"a\"\n[Software\\\\Test] 1\n", std::nullopt},
      {"malformed key line ends the section",
       "[Software\\\\Test] 1\n[Software\\\\Broken 1\n\"Path\"=\"a\"\n", std::nullopt},
      {"comments and key options",
       "[Software\\\\Test] 1\n#time=1d9a\n#class=\"x\"\n; \"Path\"=\"comment\"\n\"Path\"=\"a\"\n",
       "a"},
      {"the last definition wins",
       "[Software\\\\Test] 1\n\"Path\"=\"a\"\n[Software\\\\Other] 1\n[Software\\\\Test] 1\n"
       "\"Path\"=\"b\"\n",
       "b"},
      {"a later value of another type replaces the string",
       "[Software\\\\Test] 1\n\"Path\"=\"a\"\n\"Path\"=dword:00000001\n", std::nullopt},
      {"a malformed later value is dropped", "[Software\\\\Test] 1\n\"Path\"=\"a\"\n\"Path\"=\"b\n",
       "a"},
      {"a link holds no values", "[Software\\\\Test] 1\n#link\n\"Path\"=\"a\"\n", std::nullopt},
      {"a link elsewhere changes nothing",
       "[Software\\\\Wow6432Node\\\\Classes] 1\n#link\n"
       "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n[Software\\\\Test] 1\n\"Path\"=\"a\"\n",
       "a"},
      {"hex values continue after a trailing backslash",
       "[Software\\\\Test] 1\n\"Blob\"=hex:00,01,02,\\\n  03,04,\\\n  05\n\"Path\"=\"a\"\n", "a"},
      // Wine takes the line after a trailing backslash as more hex data, whatever it holds.
      {"a continuation line is not a value",
       "[Software\\\\Test] 1\n\"Blob\"=hex:00,\\\n  \"Path\"=\"swallowed\"\n", std::nullopt},
      {"a continuation line is not a key",
       "[Software\\\\Other] 1\n\"Blob\"=hex(3):00,\\\n[Software\\\\Test] 1\n\"Path\"=\"a\"\n",
       std::nullopt},
      {"a string line is never continued",
       "[Software\\\\Test] 1\n\"Other\"=\"a\" \\\n\"Path\"=\"a\"\n", "a"},
  };
  for (const TFileCase& c : cases) {
    EXPECT_EQ(FindOne(std::string(MachineHeader) + c.Body, "Software\\Test", "Path"), c.Expected)
        << c.Name;
  }
}

// An escaped bracket belongs to the name and does not close the key line. Letter case is ignored
// beyond ASCII too, for names written as \x escapes and as raw UTF-8 alike.
TEST(WineRegistryText, KeyNamesMayHoldEscapesAndLettersAboveAscii) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\a\\[b\\]] 1\n\"Path\"=\"brackets\"\n"
                           "[Software\\\\\\x418\\x433\\x440\\x430] 1\n\"Path\"=\"cyrillic\"\n";
  EXPECT_EQ(FindOne(text, "Software\\a[b]", "Path"), "brackets");
  EXPECT_EQ(FindOne(text, "software\\игра", "Path"), "cyrillic");
  const std::string raw = std::string(MachineHeader) + "[Software\\\\Игра\\\\Bin] 1\n@=\"raw\"\n";
  EXPECT_EQ(FindOne(raw, "SOFTWARE\\иГРА\\bin", ""), "raw");
  // Only the child key Bin has a section, and its values are not credited to the parent.
  EXPECT_EQ(FindOne(raw, "Software\\Игра", ""), std::nullopt);
}

// The same body is found or not depending on the first line alone: another version, a byte order
// mark, a different format or a blank line in front each give no answer. Empty text and a header
// without a line end are also accepted as input and simply yield nothing.
TEST(WineRegistryText, OnlyARegistryHeaderMakesARegistry) {
  const std::string body = "[Software\\\\Test] 1\n\"Path\"=\"a\"\n";
  EXPECT_EQ(FindOne("WINE REGISTRY Version 2\n" + body, "Software\\Test", "Path"), "a");
  EXPECT_EQ(FindOne("WINE REGISTRY Version 1\n" + body, "Software\\Test", "Path"), std::nullopt);
  EXPECT_EQ(FindOne("\xEF\xBB\xBFWINE REGISTRY Version 2\n" + body, "Software\\Test", "Path"),
            std::nullopt);
  EXPECT_EQ(FindOne("REGEDIT4\n" + body, "Software\\Test", "Path"), std::nullopt);
  EXPECT_EQ(FindOne("\n" + body, "Software\\Test", "Path"), std::nullopt);
  EXPECT_EQ(FindOne("", "Software\\Test", "Path"), std::nullopt);
  EXPECT_EQ(FindOne("WINE REGISTRY Version 2", "Software\\Test", "Path"), std::nullopt);
}

// The carriage return is part of the line end for the header, the key, the continued hex value and
// the string, and does not show up in the result.
TEST(WineRegistryText, AcceptsCrLfLineEnds) {
  const std::string text =
      "WINE REGISTRY Version 2\r\n#arch=win64\r\n\r\n[Software\\\\Test] 1\r\n"
      "\"Blob\"=hex:00,\\\r\n  01\r\n\"Path\"=\"C:\\\\Games\"\r\n";
  EXPECT_EQ(FindOne(text, "Software\\Test", "Path"), "C:\\Games");
}

TEST(WineRegistryText, AnswersSeveralKeysInOnePass) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\Microsoft\\\\App] 1\n\"Path\"=\"native\"\n"
                           "[Software\\\\Unrelated] 1\n\"Path\"=\"unrelated\"\n"
                           "[Software\\\\Wow6432Node\\\\Microsoft\\\\App] 1\n\"Path\"=\"32-bit\"\n";
  const std::string keys[] = {"Software\\Wow6432Node\\Microsoft\\App", "Software\\Missing",
                              "Software\\Microsoft\\App"};
  const auto found = FindEach(text, keys, "Path");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "32-bit");
  EXPECT_EQ(found[1], std::nullopt);
  EXPECT_EQ(found[2], "native");
}

// Generated registry files, each read whole and piece by piece (in pieces of random sizes).
// A file as Wine writes it, its keys in Wine's order (a key before its subkeys, each key's
// subkeys sorted without regard to case, each key once), gives the same values either way,
// though the reading stops early; so does a file whose keys break that order at its start,
// which is then read to its end.
class TRegistryGenerator {
 public:
  explicit TRegistryGenerator(unsigned seed) : FRandom(seed) {}

  // A key path (parts joined by `\`) from a few parts that differ in case, order and escapes.
  std::string Key() {
    static constexpr const char* Parts[] = {
        "Software", "SOFTWARE", "Classes", "Test",          "test",        "App Paths",
        "a_b",      "aB",       "A",       "vxc_auto_file", "Wow6432Node", "Игра",
        "b]",       "Z",        "zz",      "Microsoft"};
    std::string key;
    const std::size_t depth = 1 + Below(4);
    for (std::size_t i = 0; i < depth; ++i) {
      key += (i == 0 ? "" : "\\");
      key += Parts[Below(std::size(Parts))];
    }
    return key;
  }

  // A whole file with `keys` in the order given, each followed by a few random lines; with
  // `outOfOrder`, two keys out of Wine's order come first.
  std::string File(const std::vector<std::string>& keys, bool outOfOrder) {
    const char* const end = Below(4) == 0 ? "\r\n" : "\n";
    std::string text = std::string("WINE REGISTRY Version 2") + end + "#arch=win64" + end;
    if (outOfOrder) {
      text = text + "[#1] 1" + end + "[#0] 1" + end;
    }
    for (const std::string& key : keys) {
      text += end;
      text += '[';
      for (const char c : key) {
        if (c == '\\') {
          text += "\\\\";
        } else if (c == ']' || c == '[') {
          text += '\\';
          text += c;
        } else {
          text += c;
        }
      }
      text += "] 1797312706";
      text += end;
      for (std::size_t line = Below(5); line > 0; --line) {
        static constexpr const char* Lines[] = {
            "\"Path\"=\"C:\\\\Games\\\\Torvane\"", "\"PATH\"=str:\"upper\"",
            "@=\"C:\\\\Torvane\\\\bin\\\\VX_Game.exe\"", "\"Path\"=str(2):\"%x%\"",
            "\"Path\"=dword:00000001", "\"Path\"=\"unterminated", "#link", "#time=1d9a5b0c3e4f123",
            "; \"Path\"=\"comment\"", "\"Blob\"=hex:00,01,\\",
            // A key line, but continuing hex data:
            "\"Blob\"=hex:00,\\\n  [Software\\\\Test] 1",
            "\"Path\"=\"\\x418\\x433\\x440\\x430 \\\"q\\\"\"", "\"Other\"=\"x\" \\", ""};
        text += Lines[Below(std::size(Lines))];
        text += end;
      }
    }
    if (Below(3) == 0 && !text.empty()) {
      text.resize(text.size() - 1);  // the last line without its line break
    }
    return text;
  }

  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(FRandom);
  }

 private:
  std::mt19937 FRandom;
};

// Wine's order for the keys the generator makes: part by part, each compared ignoring the
// case of ASCII letters (lowered; the reader never relies on the order of `_` against a
// letter, nor of what lies beyond ASCII).
bool BeforeInWineOrder(const std::string& a, const std::string& b) {
  std::string x = a;
  std::string y = b;
  for (std::string* key : {&x, &y}) {
    std::transform(key->begin(), key->end(), key->begin(), [](char c) {
      return c == '\\' ? '\0' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    });
  }
  return x < y;
}

TEST(WineRegistryText, ReadingPieceByPieceGivesWhatTheWholeTextGives) {
  TRegistryGenerator generate(20270104);
  int stoppedEarly = 0;  // files in Wine's order whose reading stopped before their end
  for (int round = 0; round < 3000; ++round) {
    const bool wineOrder = round % 2 == 0;
    std::vector<std::string> keys;
    for (std::size_t count = 1 + generate.Below(12); count > 0; --count) {
      keys.push_back(generate.Key());
    }
    if (wineOrder) {
      std::sort(keys.begin(), keys.end(), BeforeInWineOrder);
      keys.erase(std::unique(keys.begin(), keys.end(),
                             [](const std::string& a, const std::string& b) {
                               return !BeforeInWineOrder(a, b) && !BeforeInWineOrder(b, a);
                             }),
                 keys.end());
    }
    const std::string text = generate.File(keys, !wineOrder);
    std::vector<std::string> wanted;
    for (std::size_t count = 1 + generate.Below(3); count > 0; --count) {
      wanted.push_back(generate.Below(2) == 0 ? keys[generate.Below(keys.size())] : generate.Key());
    }
    const std::string_view valueName = generate.Below(3) == 0 ? "" : "Path";
    const std::vector<std::optional<std::string>> whole =
        FindWineRegistryStrings(text, wanted, valueName);
    std::vector<TWineRegistryQuery> queries;
    for (const std::string& key : wanted) {
      queries.push_back({key, std::string(valueName)});
    }
    const std::size_t largest = 1 + generate.Below(300);
    std::size_t unread = 0;
    EXPECT_EQ(
        ReadInPieces(
            text, queries,
            [&generate, largest](std::size_t) { return 1 + generate.Below(largest); }, &unread),
        whole)
        << "value \"" << valueName << "\" of " << testing::PrintToString(wanted) << " in\n"
        << text;
    stoppedEarly += unread > 0 ? 1 : 0;
  }
  EXPECT_GT(stoppedEarly, 100);  // the stop is taken, not only the reading to the end
}

TEST(WineRegistryText, ReadingStopsPastTheWantedKeysOfAFileInWineOrder) {
  // What follows the first key past the wanted ones is not read when the keys were in order
  // so far: here it would be a second definition, which Wine never writes.
  const std::string inOrder = std::string(MachineHeader) +
                              "[Software\\\\Test] 1\n\"Path\"=\"first\"\n"
                              "[Software\\\\Zeta] 1\n"
                              "[Software\\\\Test] 1\n\"Path\"=\"again\"\n";
  const TWineRegistryQuery query[] = {{"Software\\Test", "Path"}};
  const auto whole = [](std::size_t) { return std::size_t{1} << 20; };
  EXPECT_EQ(ReadInPieces(inOrder, query, whole).at(0), "first");
  // A file out of order is read to its end, as the whole text is.
  const std::string outOfOrder = std::string(MachineHeader) +
                                 "[Software\\\\Test] 1\n\"Path\"=\"first\"\n"
                                 "[Software\\\\Other] 1\n[Software\\\\Zeta] 1\n"
                                 "[Software\\\\Test] 1\n\"Path\"=\"again\"\n";
  EXPECT_EQ(ReadInPieces(outOfOrder, query, whole).at(0), "again");
  EXPECT_EQ(FindOne(outOfOrder, "Software\\Test", "Path"), "again");
  // Each query with its own value name, the same key asked twice.
  const std::string text =
      std::string(MachineHeader) + "[Software\\\\Test] 1\n@=\"default\"\n\"Path\"=\"path\"\n";
  const TWineRegistryQuery two[] = {{"Software\\Test", ""}, {"SOFTWARE\\TEST", "path"}};
  EXPECT_EQ(ReadInPieces(text, two, whole),
            (std::vector<std::optional<std::string>>{"default", "path"}));
}

}  // namespace
}  // namespace tarnwick
