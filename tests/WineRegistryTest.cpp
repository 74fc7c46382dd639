/*
 * Tests the reader of Wine's registry files on two levels. The first tests hand text to
 * FindWineRegistryStrings and pin down its rules for headers, key sections, values and escapes,
 * with no files involved. The later ones build a prefix in a temporary folder and go through
 * TWineRegistry, which adds the choice between user and machine files, the 32-bit view and the
 * mapping of Windows paths, up to locating an installation. The choice of the prefix from the
 * environment comes after that, and last a check against files that an installed Wine has written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/UTorvaneLocate.h"
#include "platform/UWineRegistry.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TTempFolder;

// The opening of every registry file Wine writes.
constexpr std::string_view MachineHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n";
constexpr std::string_view UserHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n";

// Asks for a single key. The search gives one result per key in the order asked, so the answer is
// at index 0; at() throws if that rule is broken, where [] would read past the end.
std::optional<std::string> FindOne(std::string_view text, const std::string& key,
                                   std::string_view valueName) {
  const std::string keys[] = {key};
  return FindWineRegistryStrings(text, keys, valueName).at(0);
}

// One value line in a key section as Wine writes it, read back as "Path" of that key.
struct TValueCase {
  const char* Line;
  // No value means that no string was found, which is not the same as an empty string: "Path"=""
  // has to give the latter.
  std::optional<std::string> Expected;
};

// Each line is read under a valid header and key, so the result depends on that line alone. Only a
// plain string, with or without str: in front, counts; str(2), str(7), hex and dword values are
// passed over, as is a string without its closing quote.
TEST(WineRegistryText, DecodesPlainStringsAndIgnoresOtherTypes) {
  // Octal escapes take up to three digits: \101 is A, \60 is 0, \1234 is S followed by 4, and \18
  // is the byte 1 followed by 8. Hex escapes take up to four: \x0041F is A followed by F, while
  // \xz has no digit and leaves xz. The units d83d and de00 form one character, 0x10000 + (0x3d <<
  // 10) + 0x200 = 0x1F600, and a surrogate without its partner becomes U+FFFD.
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
    text += "[Software\\\\Test] 1797312706\n#time=1d9a5b0c3e4f123\n";
    text += c.Line;
    text += "\n";
    EXPECT_EQ(FindOne(text, "Software\\Test", "Path"), c.Expected) << c.Line;
  }
}

TEST(WineRegistryText, FindsDefaultValues) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\Test] 1797312706\n"
                           "\"Name\"=\"named\"\n"
                           "@ = \"default\"\n";
  EXPECT_EQ(FindOne(text, "Software\\Test", ""), "default");
  // The default value is asked for by an empty name. The name @ means a value really called that,
  // and this key has none.
  EXPECT_EQ(FindOne(text, "Software\\Test", "@"), std::nullopt);
}

// Whole files: which key section a value belongs to.
struct TFileCase {
  const char* Name;
  std::string Body;  // after the header
  std::optional<std::string> Expected;
};

// A value belongs to the last key line above it. A key line without its closing bracket still ends
// the section before it, so that the values after it are not credited to the wrong key.
TEST(WineRegistryText, FindsTheWantedKeySection) {
  // A key may occur more than once and later values replace earlier ones: a, then b, gives b, and
  // a, then a dword, gives nothing. A line that cannot be read replaces nothing, so a, then an
  // unclosed "b, still gives a. Only hex data goes on after a trailing backslash, and the line it
  // takes in is lost as a key or value.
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

TEST(WineRegistryText, KeyNamesMayHoldEscapesAndLettersAboveAscii) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\a\\[b\\]] 1\n\"Path\"=\"brackets\"\n"
                           "[Software\\\\\\x418\\x433\\x440\\x430] 1\n\"Path\"=\"cyrillic\"\n";
  EXPECT_EQ(FindOne(text, "Software\\a[b]", "Path"), "brackets");
  // Case is ignored above ASCII too: игра in the question finds the key whose escapes spell Игра.
  EXPECT_EQ(FindOne(text, "software\\игра", "Path"), "cyrillic");
  const std::string raw = std::string(MachineHeader) + "[Software\\\\Игра\\\\Bin] 1\n@=\"raw\"\n";
  EXPECT_EQ(FindOne(raw, "SOFTWARE\\иГРА\\bin", ""), "raw");
  // The file names only the key below this one, and a parent is not made up from its child.
  EXPECT_EQ(FindOne(raw, "Software\\Игра", ""), std::nullopt);
}

// The first line has to be exactly the version 2 header. Another version, a byte order mark, a
// blank line or the header of an exported .reg file in front of the same body gives nothing. The
// comment and #arch lines may be absent, and a header with no line end after it is a registry
// without keys.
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

// The backslash that continues the hex data stands before the carriage return here and has to be
// recognised all the same; otherwise 01 would be read as a line of its own. The carriage return
// must not end up in the value either.
TEST(WineRegistryText, AcceptsCrLfLineEnds) {
  const std::string text =
      "WINE REGISTRY Version 2\r\n#arch=win64\r\n\r\n[Software\\\\Test] 1\r\n"
      "\"Blob\"=hex:00,\\\r\n  01\r\n\"Path\"=\"C:\\\\Games\"\r\n";
  EXPECT_EQ(FindOne(text, "Software\\Test", "Path"), "C:\\Games");
}

// Results follow the order of the keys asked for, not that of the file, and a key that is not
// found keeps its slot. That lets a caller put the preferred key first and match results by index.
TEST(WineRegistryText, AnswersSeveralKeysInOnePass) {
  const std::string text = std::string(MachineHeader) +
                           "[Software\\\\Microsoft\\\\App] 1\n\"Path\"=\"native\"\n"
                           "[Software\\\\Unrelated] 1\n\"Path\"=\"unrelated\"\n"
                           "[Software\\\\Wow6432Node\\\\Microsoft\\\\App] 1\n\"Path\"=\"32-bit\"\n";
  const std::string keys[] = {"Software\\Wow6432Node\\Microsoft\\App", "Software\\Missing",
                              "Software\\Microsoft\\App"};
  const auto found = FindWineRegistryStrings(text, keys, "Path");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "32-bit");
  EXPECT_EQ(found[1], std::nullopt);
  EXPECT_EQ(found[2], "native");
}

// A Wine prefix in a temporary folder: drive C: is the usual relative link to drive_c.
class WinePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    FTemp.MakeFolder("drive_c");
    FTemp.MakeFolder("dosdevices");
    // A relative link is resolved from the folder it stands in, so ../drive_c seen from dosdevices
    // is the drive_c of this prefix.
    fs::create_directory_symlink("../drive_c", FTemp.PathOf("dosdevices/c:"));
    FDriveC = (fs::canonical(FTemp.Path()) / "drive_c").string();
  }

  void WriteSystem(std::string_view body) const {
    FTemp.WriteFile("system.reg", std::string(MachineHeader) + std::string(body));
  }
  void WriteUser(std::string_view body) const {
    FTemp.WriteFile("user.reg", std::string(UserHeader) + std::string(body));
  }
  // A new reader for each call, so files rewritten within a test are read by a reader that has not
  // seen the old ones.
  TWineRegistry Registry() const { return TWineRegistry(FTemp.Path()); }

  TTempFolder FTemp;
  std::string FDriveC;  // where C: leads
};

// A class key is looked up under Software\Classes in both files. Both answers are returned with
// the user's first, which leaves it to the caller to try the next one.
TEST_F(WinePrefix, ClassesComeFromTheUserBeforeTheMachine) {
  WriteUser(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "#time=1d9a5b0c3e4f123\n@=\"user\"\n");
  WriteSystem(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "@=\"machine\"\n");
  EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrClassesRoot,
                                   "\\vxc_auto_file\\shell\\open\\command", ""),
            (std::vector<std::string>{"user", "machine"}));
}

// Values of a key marked #link are not taken as strings, so the user's entry neither appears nor
// hides the machine's.
TEST_F(WinePrefix, AUserLinkGivesWayToTheMachine) {
  WriteUser(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1\n#link\n"
      "@=\"user\"\n");
  WriteSystem(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1\n"
      "@=\"machine\"\n");
  EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrClassesRoot,
                                   "\\vxc_auto_file\\shell\\open\\command", ""),
            (std::vector<std::string>{"machine"}));
}

// For a key under Software the copy in Software\Wow6432Node is asked first, then the key itself.
// The file holds them the other way round, which shows that the file's order does not decide.
TEST_F(WinePrefix, MachineKeysComeFromTheThirtyTwoBitViewFirst) {
  WriteSystem(
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\VX_Game.exe] 1\n"
      "\"Path\"=\"native\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
      "VX_Game.exe] 1\n"
      "\"Path\"=\"32-bit\"\n");
  const auto strings = Registry().ReadStrings(
      TRegistryRoot::rrLocalMachine,
      "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe", "Path");
  EXPECT_EQ(strings, (std::vector<std::string>{"32-bit", "native"}));
  // Keys outside Software have no 32-bit copy; user.reg is no place for machine keys.
  WriteSystem("[System\\\\Setup] 1\n\"Path\"=\"system\"\n");
  WriteUser("[Software\\\\Test] 1\n\"Path\"=\"user\"\n");
  EXPECT_EQ(Registry().ReadStrings(TRegistryRoot::rrLocalMachine, "\\System\\Setup", "Path"),
            (std::vector<std::string>{"system"}));
  EXPECT_TRUE(
      Registry().ReadStrings(TRegistryRoot::rrLocalMachine, "\\Software\\Test", "Path").empty());
}

TEST_F(WinePrefix, MissingOrUnreadableRegistriesHoldNothing) {
  const auto read = [](const TWineRegistry& registry) {
    return registry.ReadStrings(TRegistryRoot::rrClassesRoot, "\\Test", "");
  };
  EXPECT_TRUE(read(Registry()).empty());         // no files at all
  EXPECT_TRUE(read(TWineRegistry("")).empty());  // no prefix
  FTemp.MakeFolder("user.reg");                  // a folder where a file belongs
  // Below the wrong first line stands the very key that is asked for, so the missing header is the
  // only reason to find nothing.
  FTemp.WriteFile("system.reg", "not a registry\n[Software\\\\Classes\\\\Test]\n@=\"x\"\n");
  EXPECT_TRUE(read(Registry()).empty());
  EXPECT_EQ(TWineRegistry("").MapPath("C:\\Games"), std::nullopt);
}

TEST_F(WinePrefix, MapsWindowsPathsIntoThePrefix) {
  FTemp.MakeFolder("drive_c/Games/Torvane");
  FTemp.MakeFolder("outside");
  // An absolute drive link, as Wine makes z: lead to /.
  fs::create_directory_symlink(FTemp.PathOf("outside"), FTemp.PathOf("dosdevices/z:"));
  const std::string outside = fs::canonical(FTemp.PathOf("outside")).string();
  // Only a drive letter followed by a colon and a separator, or by nothing, can be mapped, and
  // only if dosdevices has a link for it. Both kinds of slash separate names and repeated ones
  // count once. The path need not exist: Missing and Mods are added as written, while GAMES takes
  // the spelling Games from the disk.
  const struct {
    const char* Windows;
    std::optional<std::string> Local;
  } cases[] = {
      {"C:\\Games\\Torvane", FDriveC + "/Games/Torvane"},
      {"c:\\GAMES\\torvane", FDriveC + "/Games/Torvane"},  // the names on disk are taken
      {"C:\\Games\\Torvane\\", FDriveC + "/Games/Torvane/"},
      {"C:/Games//Torvane", FDriveC + "/Games/Torvane"},
      {"C:\\Games\\.\\Old\\..\\Torvane", FDriveC + "/Games/Torvane"},
      {"C:\\..\\Games", FDriveC + "/Games"},
      {"C:\\Games\\Missing", FDriveC + "/Games/Missing"},  // mapped all the same
      {"C:\\", FDriveC + "/"},
      {"C:", FDriveC},
      {"Z:\\Mods", outside + "/Mods"},
      {"D:\\Games", std::nullopt},  // the prefix has no drive D:
      {"C:Games", std::nullopt},    // relative to a current folder
      {"\\\\server\\share\\Games", std::nullopt},
      {"\\Games", std::nullopt},
      {"1:\\Games", std::nullopt},
      {"", std::nullopt},
  };
  const TWineRegistry registry = Registry();
  for (const auto& c : cases) {
    EXPECT_EQ(registry.MapPath(c.Windows), c.Local) << c.Windows;
  }
}

// The record is a command line, "C:\...\bin\VX_Game.exe" "%1", so the program has to be taken out
// of its quotes before \bin\VX_Game.exe can be cut off. The App Paths entry ends in \Bin where the
// disk has bin, and must still lead to the same folder.
TEST_F(WinePrefix, LocatesAnInstallationWineRecorded) {
  FTemp.MakeFolder("drive_c/Program Files (x86)/Studio/Игра/bin");
  FTemp.MakeFolder("drive_c/Games/Torvane/bin");
  const std::string studio = FDriveC + "/Program Files (x86)/Studio/Игра";
  WriteSystem(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "#time=1d9a5b0c3e4f123\n"
      "@=\"\\\"C:\\\\Program Files (x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\bin\\\\"
      "VX_Game.exe\\\" \\\"%1\\\"\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
      "VX_Game.exe] 1797312706\n"
      "@=\"C:\\\\Program Files "
      "(x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\bin\\\\VX_Game.exe\"\n"
      "\"Path\"=\"C:\\\\Program Files (x86)\\\\Studio\\\\\\x418\\x433\\x440\\x430\\\\Bin\"\n");
  EXPECT_EQ(LocateByFileType(Registry()), studio);
  EXPECT_EQ(LocateByAppPath(Registry()), studio);

  // The user's own file type wins over the machine's while its folder exists.
  WriteUser(
      "[Software\\\\Classes\\\\vxc_auto_file\\\\shell\\\\open\\\\command] 1797312706\n"
      "@=\"\\\"C:\\\\Games\\\\Torvane\\\\bin\\\\VX_Game.exe\\\" \\\"%1\\\"\"\n");
  EXPECT_EQ(LocateInstallation(Registry()), FDriveC + "/Games/Torvane");
  // With its folder gone, the user's record is passed over and the machine's gets its turn.
  fs::remove_all(FTemp.PathOf("drive_c/Games"));
  EXPECT_EQ(LocateInstallation(Registry()), studio);
}

// Sets an environment variable for one test and puts the old value back.
class TEnvironmentGuard {
 public:
  // The old value is copied before the change, since setenv may invalidate the text that getenv
  // points to. A null value removes the variable for the life of the guard.
  TEnvironmentGuard(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      FOld = old;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A copy would put the old value back a second time, perhaps over a later change.
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;
  // A variable that was not set before is removed again and not left empty, which programs can
  // tell apart.
  ~TEnvironmentGuard() {
    if (FOld) {
      ::setenv(FName, FOld->c_str(), 1);
    } else {
      ::unsetenv(FName);
    }
  }

 private:
  // Only the pointer is kept, so the name has to outlive the guard; the tests pass string
  // literals.
  const char* FName;
  std::optional<std::string> FOld;
};

TEST_F(WinePrefix, TheSystemRegistryIsWinePrefixElseHomeWine) {
  WriteSystem("[Software\\\\Classes\\\\Test] 1\n@=\"C:\\\\\"\n");
  // Opens the registry anew on each call, so it follows the environment that the guards have set
  // at that moment.
  const auto read = [] {
    return OpenSystemRegistry()->ReadStrings(TRegistryRoot::rrClassesRoot, "\\Test", "");
  };
  const std::vector<std::string> found = {"C:\\"};
  {
    const TEnvironmentGuard prefix("WINEPREFIX", FTemp.Path().c_str());
    EXPECT_EQ(read(), found);
    EXPECT_EQ(OpenSystemRegistry()->MapPath("C:\\"), FDriveC + "/");
  }
  {
    // Declared before the guards and so destroyed after them: HOME has its old value back before
    // this folder goes away.
    TTempFolder home;
    fs::create_directory_symlink(FTemp.Path(), home.PathOf(".wine"));
    const TEnvironmentGuard noPrefix("WINEPREFIX", nullptr);
    const TEnvironmentGuard homeFolder("HOME", home.Path().c_str());
    EXPECT_EQ(read(), found);
  }
  {
    // Wine refuses a relative prefix, and so does the reader.
    const fs::path relative = fs::relative(FTemp.Path());
    // The path does lead to the prefix from the current folder, so an empty answer can only come
    // from its being relative.
    const TEnvironmentGuard prefix("WINEPREFIX", relative.c_str());
    EXPECT_TRUE(read().empty());
  }
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    // Without a further colon find gives npos, and substr then takes the whole rest as the last
    // folder. Empty entries, as in a::b, are skipped below.
    const std::size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Keys written by Wine itself, read back from the files it saved.
TEST(WineRegistryWithWine, ReadsWhatWineRecorded) {
  if (!ProgramOnPath("wine") || !ProgramOnPath("wineserver")) {
    GTEST_SKIP() << "wine is not installed: registry files written by Wine are not tested";
  }
  TTempFolder prefix;
  // Leaving mscoree and mshtml without a library keeps Wine from offering to install Mono and
  // Gecko while it creates the prefix, which would hold up an unattended run.
  const std::string wine =
      "WINEPREFIX='" + prefix.Path() + "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  // Each part runs only if the one before it succeeded, so any failure shows in the exit status.
  // Wine's server keeps the registry in memory; wineserver -w returns once the server has ended,
  // and by then the files are written.
  const std::string command =
      wine +
      "wine reg add 'HKCU\\Software\\Classes\\vxc_auto_file\\shell\\open\\command' /ve /d "
      "'\"C:\\Games\\Игра\\bin\\VX_Game.exe\" \"%1\"' /f >/dev/null 2>&1 && " +
      wine +
      "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VX_Game.exe' "
      "/v Path /d 'C:\\Games\\Игра\\BIN' /f >/dev/null 2>&1 && " +
      wine + "wineserver -w";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Made only after Wine has set up the prefix and its drive_c. The lower-case bin also has to
  // match the BIN recorded above.
  fs::create_directories(prefix.PathOf("drive_c/Games/Игра/bin"));
  const TWineRegistry registry(prefix.Path());
  const std::string expected = (fs::canonical(prefix.Path()) / "drive_c/Games/Игра").string();
  EXPECT_EQ(LocateByFileType(registry), expected);
  EXPECT_EQ(LocateByAppPath(registry), expected);
}

}  // namespace
}  // namespace tarnwick
