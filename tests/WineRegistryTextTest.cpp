/*
 * Checks how FindWineRegistryStrings reads string values out of the text of a Wine registry file.
 * Most tests build such a text in memory, a header followed by key sections, and ask through
 * FindOne for one value of one key. Two tables drive the bulk of it: one varies a single value
 * line inside a fixed section, the other varies the whole body after the header. The remaining
 * tests cover default values, key spelling, the header itself, line ends and lookups of several
 * keys at once. The tests share only constants and touch no files, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/UWineRegistryText.h"
#include "support/UWineFixture.h"

namespace tarnwick {
namespace {

// Where this is joined to a literal it is first turned into a std::string, since a string_view has
// no operator+ with a char array.
constexpr std::string_view MachineHeader = test::WineMachineHeader;

// Wraps the key in an array of one and returns the answer in that array's only place. An empty
// optional means no usable string was found, which differs from a value that is present but empty.
std::optional<std::string> FindOne(std::string_view text, const std::string& key,
                                   std::string_view valueName) {
  const std::string keys[] = {key};
  return FindWineRegistryStrings(text, keys, valueName).at(0);
}

// One value line in a key section as Wine writes it, read back as "Path" of that key.
struct TValueCase {
  // Holds no line end; the loop adds it.
  const char* Line;
  // An empty string here expects a present, empty value; nullopt expects no string at all.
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
  // Asked in a different order from the text, with an absent key in the middle, so that answers
  // given in file order or with gaps closed up would fail.
  const std::string keys[] = {"Software\\Wow6432Node\\Microsoft\\App", "Software\\Missing",
                              "Software\\Microsoft\\App"};
  const auto found = FindWineRegistryStrings(text, keys, "Path");
  // An ASSERT, because the indexing below needs three elements.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "32-bit");
  EXPECT_EQ(found[1], std::nullopt);
  EXPECT_EQ(found[2], "native");
}

}  // namespace
}  // namespace tarnwick
