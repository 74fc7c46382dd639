// The launchers' files as text. Lutris writes its game files with PyYAML's dumper, so most of
// the YAML cases are written at test time by that dumper (Debian's python3-yaml, through
// Debian's /usr/bin/python3), with the options that change how it writes a path, and read
// back here: what the dumper wrote must give the path it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/UCheckMessages.h"
#include "platform/ULauncherFiles.h"
#include "support/UTempFolder.h"

namespace tarnwick {
namespace {

using test::TTempFolder;

// What the error says is what the console check tells an English-speaking player (it words
// the fault and the line itself, in the player's language).
TEST(LauncherFileError, SaysInEnglishWhatTheConsoleCheckSays) {
  // The loop casts every number from 0 through this one to a fault, so it covers the whole
  // enumeration only while lfFlowWithoutComma is its last value and the values run on from zero
  // without gaps. A fault added behind it has to take its place here.
  const auto last = static_cast<std::size_t>(TLauncherFault::lfFlowWithoutComma);
  for (std::size_t i = 0; i <= last; ++i) {
    for (const std::size_t line : {std::size_t{0}, std::size_t{7}}) {
      const TLauncherFileError error(static_cast<TLauncherFault>(i), line);
      // The expected text is worded from error.Fault(), so the fault the error stored and the text
      // of what() must belong together.
      EXPECT_EQ(error.what(), SayLauncherFault(TUserLanguage::ulEnglish, error.Fault(), line));
      EXPECT_EQ(error.Line(), line);
    }
  }
}

// A well-formed file must give exactly the expected folders, in the file's order. A malformed one
// must throw, not give the libraries read before the fault: the unclosed block, for one, holds a
// complete path.
TEST(SteamLibraryFolders, ReadsBothLayoutsAndRefusesBrokenFiles) {
  const struct {
    const char* Name;
    // A numbered key with a text value is a library only directly under the root, as "1" with
    // /mnt/old is in the older layout. The app "228980" with its "1234" lies deeper and must not
    // be listed, nor may the older layout's TimeNextStatsReport and ContentStatsID, which stand
    // beside the library but have no number for a name. The root key is spelled in two letter
    // cases, and both must be accepted.
    const char* Text;
    // An empty list means that the file was read and names no library, which is different from a
    // refusal by exception.
    std::vector<std::string> Expected;
  } cases[] = {
      {"current layout",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1234\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {"/home/p/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"older layout",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
       "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"/mnt/old\"\n}\n",
       {"/mnt/old"}},
      {"escapes, comments and conditions",
       "// written by Steam\n\"libraryfolders\" {\n \"0\" { \"path\" \"/mnt/a \\\"b\\\" \\\\c\" "
       "[$LINUX] }\n}\n",
       {"/mnt/a \"b\" \\c"}},
      {"a path outside a library block", "\"libraryfolders\" { \"path\" \"/mnt/x\" }", {}},
      {"no library yet", "\"libraryfolders\" { }", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SteamLibraryFolders(c.Text), c.Expected) << c.Name;
  }
  // The braces balance, 100 of each, so no block is left open. The fault is the second opening
  // brace, which stands where a key has to be.
  const std::string deep = "\"libraryfolders\" " + std::string(100, '{') + std::string(100, '}');
  const std::string nested = "\"libraryfolders\" " + std::string(20, ' ') + [] {
    std::string text;
    for (int i = 0; i < 20; ++i) {
      text += "\"k\" { ";
    }
    return text + std::string(20, '}');
  }();
  const struct {
    const char* Name;
    // A std::string and not a plain pointer, because the garbage case holds a zero byte. Its
    // length of 13 is passed along, since a pointer alone would end the text at that byte and drop
    // the last two.
    std::string Text;
  } broken[] = {
      {"another file", "\"config\" { \"0\" { \"path\" \"/mnt/x\" } }"},
      {"unterminated string", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/x } }"},
      {"unclosed block", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/x\" }"},
      {"extra closing brace", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/x\" } } }"},
      {"key without value", "\"libraryfolders\" { \"0\" { \"path\" } }"},
      {"unclosed condition", "\"libraryfolders\" { \"0\" { \"path\" \"/x\" [$LINUX } }"},
      {"garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01{{{\"\x00\xff", 13)},
      {"empty", ""},
      {"a block without a name", deep},
      {"nested too deeply", nested},
  };
  for (const auto& c : broken) {
    // Empty text is refused here, although a root block with nothing in it is a valid file without
    // libraries. LutrisGamePrefix treats empty text the other way, as a file without a prefix.
    EXPECT_THROW(SteamLibraryFolders(c.Text), TLauncherFileError) << c.Name;
  }
}

// YAML that PyYAML's dumper does not write for a game file but a person or another version
// might: each must give the prefix a YAML loader gives, or be refused.
TEST(LutrisGamePrefix, ReadsTheGameSectionsPrefixInEveryYamlForm) {
  // The paths named /wrong stand where a search for the word prefix line by line would find them:
  // in a block scalar, on the second line of a quoted value, in another section. Only a reader
  // that follows the structure of the YAML passes over them.
  const struct {
    const char* Name;
    const char* Text;
    // nullopt stands for a file that reads well but has no usable prefix: no game section, no such
    // key at its own depth, a value that is empty or null, or a mapping. Quotes decide between
    // null and text, so 'null' gives the four letters.
    std::optional<std::string> Expected;
  } cases[] = {
      {"as Lutris writes it",
       "game:\n  exe: /home/p/Games/torvane/drive_c/Games/Torvane/bin/VX_Game.exe\n"
       "  prefix: /home/p/Games/torvane\ngame_slug: torvane\nname: Torvane\nrunner: wine\n"
       "wine:\n  version: lutris-7.2\n",
       "/home/p/Games/torvane"},
      {"single quotes", "game:\n  prefix: '/home/p/It''s here'\n", "/home/p/It's here"},
      {"double quotes", "game:\n  prefix: \"/home/p/a \\\"b\\\"\"\n", "/home/p/a \"b\""},
      {"comment and CRLF", "game:\r\n  prefix: /home/p/x  # the bottle\r\n", "/home/p/x"},
      {"a hash inside a word", "game:\n  prefix: /home/p/a#b\n", "/home/p/a#b"},
      {"only in the game section", "wine:\n  prefix: /home/p/wrong\n", std::nullopt},
      {"only at the game section's own depth", "game:\n  exe: x\n  sub:\n    prefix: /p\n",
       std::nullopt},
      {"the last of two, as a loader keeps it", "game:\n  prefix: /a\n  prefix: /b\n", "/b"},
      {"a key that looks like one inside another value",
       "game:\n  exe: \"x\n    prefix: /wrong\"\n  prefix: /right\n", "/right"},
      {"sections before it hold every kind of node",
       "system:\n  env:\n    A: '1'\n  list:\n  - a\n  - {b: c}\n  - [d, e]\n  text: |\n"
       "    prefix: /wrong\n  folded: >-\n    x\ngame:\n  prefix: /right\n",
       "/right"},
      {"a sequence at its key's indentation", "args:\n- a\n- b\ngame:\n  prefix: /p\n", "/p"},
      {"flow mapping", "game: {exe: x.exe, prefix: /home/p/flow}\n", "/home/p/flow"},
      {"flow mapping over lines",
       "game: {exe: x.exe,\n  prefix: \"/home/p/\\u0418\",\n  working_dir: /w}\n",
       "/home/p/\xD0\x98"},
      {"quoted keys", "'game':\n  \"prefix\": /q\n", "/q"},
      {"anchors and tags", "game: &g\n  prefix: !!str /tagged\n", "/tagged"},
      {"document markers", "---\ngame:\n  prefix: /doc\n...\n", "/doc"},
      {"literal block scalar", "game:\n  prefix: |-\n    /home/p/block\n", "/home/p/block"},
      {"byte order mark", "\xEF\xBB\xBFgame:\n  prefix: /bom\n", "/bom"},
      {"four spaces of indentation", "game:\n    exe: x\n    prefix: /four\n", "/four"},
      {"empty", "game:\n  prefix:\n", std::nullopt},
      {"empty quoted", "game:\n  prefix: ''\n", std::nullopt},
      {"null", "game:\n  prefix: null\n", std::nullopt},
      {"tilde", "game:\n  prefix: ~\n", std::nullopt},
      {"a quoted null is text", "game:\n  prefix: 'null'\n", "null"},
      {"a mapping", "game:\n  prefix:\n    a: b\n", std::nullopt},
      {"no game section", "name: x\n", std::nullopt},
      {"no file", "", std::nullopt},
      {"only comments", "# nothing\n\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // An error is caught for each case, so that the failure names the text that was refused and
    // the loop goes on. Uncaught, it would end the test at the first such case.
    try {
      EXPECT_EQ(LutrisGamePrefix(c.Text), c.Expected) << c.Name;
    } catch (const TLauncherFileError& error) {
      ADD_FAILURE() << c.Name << ": " << error.what();
    }
  }

  const struct {
    const char* Name;
    const char* Text;
    const char* Line;
  } broken[] = {
      {"unclosed quote", "game:\n  prefix: '/home/p\n", "line 3"},
      {"unknown escape", "game:\n  prefix: \"/a\\q\"\n", "line 2"},
      {"short escape", "game:\n  prefix: \"/a\\u04\"\n", "line 2"},
      {"surrogate", "game:\n  prefix: \"/a\\uD800\"\n", "line 2"},
      {"past the last code point", "game:\n  prefix: \"/a\\U00110000\"\n", "line 2"},
      {"a tab in the indentation", "game:\n\tprefix: /a\n", "line 2"},
      {"a key indented more than its mapping", "game:\n  exe: x\n    prefix: /a\n", "line 3"},
      {"a mapping on a value's line", "game: prefix: /a\n", "line 1"},
      {"text after a quoted value", "game:\n  prefix: '/a' b\n", "line 2"},
      {"complex key", "? game\n: x\n", "line 1"},
      {"two documents", "a: 1\n---\nb: 2\n", "line 2"},
      {"unclosed flow mapping", "game: {prefix: /a\n", "line 2"},
  };
  for (const auto& c : broken) {
    // Written out in place of EXPECT_THROW because the error itself is examined. ADD_FAILURE is
    // reached only when the text was read without an exception.
    try {
      LutrisGamePrefix(c.Text);
      ADD_FAILURE() << c.Name << ": read";
    } catch (const TLauncherFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Line), std::string::npos)
          << c.Name << ": " << error.what();
      EXPECT_EQ("line " + std::to_string(error.Line()), c.Line) << c.Name;
    }
  }
  // The length is given because the text holds a zero byte: 6 characters for the first line, 10 up
  // to the value, 2 for /a and the zero byte make 19. Cut before that byte, the text would be a
  // valid file with the prefix /a.
  EXPECT_THROW(LutrisGamePrefix(std::string("game:\n  prefix: /a\0\n", 19)), TLauncherFileError);
  // Nesting is bounded.
  std::string deep;
  // Each key is indented one space more than the one before it and so becomes that key's value:
  // 200 mappings, one inside the other.
  for (int i = 0; i < 200; ++i) {
    deep += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  }
  // Apart from its depth this is valid YAML without a game section, for which a reader with no
  // bound would give nullopt. The refusal can therefore only come from the nesting.
  EXPECT_THROW(LutrisGamePrefix(deep), TLauncherFileError);
  // Flow collections nest without any indentation, so they are tried apart from the block
  // mappings.
  EXPECT_THROW(LutrisGamePrefix("game: " + std::string(200, '[')), TLauncherFileError);
}

// Each case: the prefix, then how the dumper is called. The paths are those a player's
// folders give (Cyrillic, long and folded, quotes, blanks at the ends, controls, a byte that
// is not UTF-8), then a few hundred drawn at random from the same characters.
constexpr const char* DumperScript = R"PY(
import random, sys, yaml
folder = sys.argv[1]
paths = [
    "/home/player/Games/torvane",
    "/home/игрок/Игры/Torvane",
    "/home/игрок/Игры/Очень длинное имя папки с пробелами/и ещё одна папка с длинным названием/pfx",
    "/home/p/Games/a very long folder name with spaces that goes on and on/and another long folder/pfx",
    "/home/p/" + "x" * 150,
    "/home/p/it's: \"quoted\" #hash\ttab\\back",
    " /leading and trailing blanks ",
    "/two  spaces   and    more     in a row that are long enough to fold over several lines",
    "/controls\x07\x1b[31m\x7f\x85\x9b\u00a0\u2028\u2029end",
    "/emoji \U0001F600 and BMP \uFFFD",
    "/not utf-8 \udcff\udc80",
    "/line\nbreaks\n\nin it",
    "null", "~", "123", "yes", "- dash", "@at", "%percent", "[bracket", "{brace", "/a: b",
]
alphabet = (list("abc XYZ/-_.:#'\"\\,[]{}!&*?|>%@`") + ["  ", "\t", "\n", "\x1b", "\x85",
            "\u00e9", "Ж", "ё", "\u3042", "\U0001F600", "\udcfe"])
rng = random.Random(2027)
for _ in range(300):
    paths.append("".join(rng.choice(alphabet) for _ in range(rng.randint(1, 120))))
styles = [
    {}, {"allow_unicode": True}, {"width": 20}, {"width": 20, "allow_unicode": True},
    {"default_style": '"'}, {"default_style": "'"}, {"default_style": '"', "width": 10},
    {"default_flow_style": True}, {"default_flow_style": None}, {"indent": 4},
]
index = 0
for number, path in enumerate(paths):
    for style_number, style in enumerate(styles):
        if number >= 22 and style_number % 3 != number % 3:
            continue
        game = {"game": {"exe": path + "/drive_c/Games/Torvane/bin/VX_Game.exe", "prefix": path,
                         "working_dir": path},
                "game_slug": "torvane", "name": "Torvane", "runner": "wine",
                "system": {"env": {"DXVK_HUD": "1"}, "prefix_command": ""},
                "wine": {"version": "lutris-7.2", "dxvk": False}}
        if number % 2:
            game = {"system": game.pop("system"), **game}  # the game section after another
        text = yaml.safe_dump(game, **style)
        if yaml.safe_load(text)["game"]["prefix"] != path:
            continue  # what the dumper cannot write back is no file Lutris has
        with open(f"{folder}/{index}.yml", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
        print(index, path.encode("utf-8", "surrogateescape").hex())
        index += 1
)PY";

// Game files as a person might write them: block and flow collections, comments, every
// scalar style with folded lines, escapes and block scalars, nested at random; each one
// PyYAML loads with a text prefix is a case, with the prefix PyYAML gives.
constexpr const char* LoaderScript = R"PY(import random, sys, yaml
folder = sys.argv[1]
rng = random.Random(7)
words = ["a", "b c", "/p/x", "Игра", "x: y", "#c", "it's", 'q"t', "- d", "~", "null", "1", " s", "t ", "a\\b", "{f}", "[g]"]
def plain_ok(w):
    try:
        return yaml.safe_load("k: " + w) == {"k": w}
    except Exception:
        return False
def scalar(indent):
    w = rng.choice(words) + rng.choice(["", " " + rng.choice(words)])
    style = rng.randrange(7)
    if style == 0 and plain_ok(w):
        if rng.random() < 0.3 and " " in w:
            head, tail = w.split(" ", 1)
            return head + "\n" + " " * (indent + 2 + rng.randrange(3)) + tail
        return w
    if style == 1:
        return "'" + w.replace("'", "''") + "'"
    if style == 2:
        s = w.replace("\\", "\\\\").replace('"', '\\"')
        s = "".join(("\\u%04X" % ord(c)) if ord(c) > 127 and rng.random() < 0.5 else c for c in s)
        if rng.random() < 0.3 and len(s) > 2:
            i = rng.randrange(1, len(s))
            if s[i - 1] != "\\":
                s = s[:i] + "\\\n" + " " * (indent + 2) + s[i:]
        return '"' + s + '"'
    if style == 3:
        return "|" + rng.choice(["", "-", "+"]) + "\n" + " " * (indent + 2) + w.strip() + "\n" + " " * (indent + 2) + "second"
    if style == 4:
        return ">" + rng.choice(["", "-"]) + "\n" + " " * (indent + 2) + w.strip() + "\n" + " " * (indent + 2) + "more"
    if style == 5:
        return "[" + ", ".join("'" + rng.choice(words).replace("'", "''") + "'" for _ in range(rng.randrange(3))) + "]"
    return "{k: '" + w.replace("'", "''") + "'}"
def mapping(indent, depth, prefix=None):
    lines = []
    keys = [rng.choice(["exe", "args", "env", "wine", "x y", "'q k'"]) for _ in range(rng.randrange(0, 4))]
    entries = [(k, None) for k in keys]
    if prefix is not None:
        entries.insert(rng.randrange(len(entries) + 1), ("prefix", prefix))
    for k, v in entries:
        pad = " " * indent
        if rng.random() < 0.15:
            lines.append(pad + "# comment")
        if v is None and depth < 3 and rng.random() < 0.3:
            lines.append(pad + k + ":")
            lines.extend(mapping(indent + rng.choice([2, 4]), depth + 1))
            continue
        if v is None and rng.random() < 0.2:
            lines.append(pad + k + ":")
            item_pad = pad if rng.random() < 0.5 else pad + "  "
            for _ in range(rng.randrange(1, 3)):
                lines.append(item_pad + "- " + scalar(len(item_pad) + 2))
            continue
        lines.append(pad + k + ": " + (v if v is not None else scalar(indent)))
    return lines
index = 0
for n in range(400):
    ind = rng.choice([2, 4])
    doc = []
    top = ["name", "system", "game", "runner"]
    rng.shuffle(top)
    for t in top:
        if t == "game":
            doc.append("game:")
            doc.extend(mapping(ind, 1, prefix=scalar(ind)))
        else:
            doc.append(t + ":" + ("" if rng.random() < 0.6 else " " + scalar(0)))
            if doc[-1].endswith(":"):
                doc.extend(mapping(ind, 1))
    text = "\n".join(doc) + "\n"
    try:
        data = yaml.safe_load(text)
        prefix = data["game"]["prefix"]
    except Exception:
        continue
    if not isinstance(prefix, str) or prefix == "":
        continue
    with open(f"{folder}/r{index}.yml", "w", encoding="utf-8") as f:
        f.write(text)
    print(f"r{index}", prefix.encode("utf-8", "surrogateescape").hex())
    index += 1
)PY";

// Turns pairs of hexadecimal digits into bytes: "2f70" gives "/p". The result may hold any byte,
// including ones that are not UTF-8.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  // The condition asks for a whole pair, so empty input gives an empty string and a single digit
  // left at the end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    // std::stoi gives 0 to 255 for a pair of digits, and the cast keeps that as one byte. It
    // throws std::invalid_argument where a pair does not begin with a number.
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// Runs `script` (Python, with the folder to write into), which writes game files and prints
// for each its name and the prefix PyYAML reads from it (hexadecimal UTF-8); each file must
// give that prefix here. Gives the number of cases.
std::size_t ExpectThePrefixPyYamlReads(const char* script) {
  const TTempFolder folder;
  const std::string scriptFile = folder.WriteFile("cases.py", script);
  const std::string listing = folder.PathOf("listing.txt");
  // Both output streams go to the listing, so a script may print nothing but its pairs of name and
  // prefix. The single quotes keep blanks in the paths from splitting the arguments, and require
  // paths that hold no single quote themselves.
  const std::string command =
      "/usr/bin/python3 '" + scriptFile + "' '" + folder.Path() + "' >'" + listing + "' 2>&1";
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // has to give a count. After a failed script the loop below therefore still reads what the
  // listing holds.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream cases(listing);
  std::string name;
  // Hexadecimal, because a prefix can hold blanks and line breaks, at which reading a word from a
  // stream stops.
  std::string hex;
  std::size_t read = 0;
  // Words are taken in pairs whatever the lines, so an empty prefix would print no second word and
  // shift all pairs after it. Neither script prints one: LoaderScript skips empty prefixes, and
  // DumperScript's paths have at least one character.
  while (cases >> name >> hex) {
    // Binary, so that the bytes reach the reader just as the script wrote them.
    std::ifstream file(folder.PathOf(name + ".yml"), std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened leaves the text empty. LutrisGamePrefix gives nullopt for that,
    // which never equals the expected prefix, so a missing file fails its case.
    text << file.rdbuf();
    try {
      EXPECT_EQ(LutrisGamePrefix(text.str()), std::optional<std::string>(FromHex(hex)))
          << name << ".yml:\n"
          << text.str();
    } catch (const TLauncherFileError& error) {
      ADD_FAILURE() << name << ".yml: " << error.what() << "\n" << text.str();
    }
    // Failed cases count too. The number tells how many files the script supplied, and each
    // failure is reported where it happens.
    ++read;
  }
  return read;
}

// The 22 listed paths are dumped in all 10 styles, which makes 220. The 300 random ones take only
// the styles whose number has the same remainder by 3 as their own, four or three each, which
// makes 1000 more. Of these 1220, the ones PyYAML does not load back to the same path are left
// out.
TEST(LutrisGamePrefix, ReadsWhatPyYamlsDumperWrites) {
  // The lower bound keeps the test from passing because the script wrote few files or none. It is
  // no exact count, since PyYAML's own behaviour decides how many cases remain.
  EXPECT_GT(ExpectThePrefixPyYamlReads(DumperScript), 1000u);
}

// Up to 400 random documents are tried, and those that PyYAML refuses, or whose prefix is empty or
// no text, such as a list, a mapping or a plain null, are dropped. The fixed seed makes the draws
// repeat from run to run.
TEST(LutrisGamePrefix, ReadsWhatPyYamlsLoaderReads) {
  // More than half of the 400 documents must survive that selection. A change to the script's
  // words or styles that makes more of them invalid shows up here.
  EXPECT_GT(ExpectThePrefixPyYamlReads(LoaderScript), 200u);
}

}  // namespace
}  // namespace tarnwick
