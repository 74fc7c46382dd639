// The console check end to end where names are bytes and the registry is a Wine prefix's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/UJsonWriter.h"
#include "support/UJsonCheck.h"
#include "support/URunProgram.h"
#include "support/UTempFolder.h"
#include "support/UWineFixture.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

TProgramResult RunCheckProgram(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {},
                               const std::string& outPath = {}) {
  return RunProgram(TARNWICK_CHECK_PROGRAM, arguments, environment, {"WINEPREFIX", "HOME"},
                    outPath);
}

// A pseudo-terminal: what the program writes to its other end is read back here.
class TTerminal {
 public:
  TTerminal() : FMaster(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (FMaster >= 0 && grantpt(FMaster) == 0 && unlockpt(FMaster) == 0) {
      FName = ptsname(FMaster);
    }
    termios settings;
    const int slave = FName.empty() ? -1 : open(FName.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0 && tcgetattr(slave, &settings) == 0) {
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no "\r\n" for "\n"
      tcsetattr(slave, TCSANOW, &settings);
    }
    FSlave = slave;
  }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;
  ~TTerminal() {
    if (FSlave >= 0) {
      close(FSlave);
    }
    if (FMaster >= 0) {
      close(FMaster);
    }
  }
  const std::string& Name() const { return FName; }
  // Everything written so far (the program has ended).
  std::string Written() const {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd ready{FMaster, POLLIN, 0};
      if (poll(&ready, 1, 0) <= 0) {
        return text;
      }
      const ssize_t got = read(FMaster, buffer, sizeof buffer);
      if (got <= 0) {
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int FMaster;
  int FSlave = -1;
  std::string FName;
};

// Runs the console check with its standard output on `terminal` (standard error is not
// kept); gives the exit status, or -1.
int RunCheckProgramOnTerminal(const std::vector<std::string>& arguments,
                              const TTerminal& terminal) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, terminal.Name().c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argumentTexts{TARNWICK_CHECK_PROGRAM};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentTexts) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  int result = -1;
  if (posix_spawn(&child, TARNWICK_CHECK_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

TEST(CheckProgram, NamesThatAreNotUtf8AreWrittenRaw) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  game.WriteFile("UserMODs/caf\xe9.txt");
  const TProgramResult result = RunCheckProgram({game.Path()});
  EXPECT_EQ(result.FStatus, 0);
  EXPECT_NE(result.FOut.find("[???]  " + game.Path() + "/UserMODs/caf\xe9.txt\n"),
            std::string::npos);
}

// Output that cannot be written is trouble, whatever was asked for.
TEST(CheckProgram, AFullOutputExitsTwo) {
  for (const char* argument : {"--help", "--version", TARNWICK_SAMPLE_INSTALL}) {
    const TProgramResult result = RunCheckProgram({argument}, {}, "/dev/full");
    EXPECT_EQ(result.FStatus, 2) << argument;
    EXPECT_NE(result.FErr.find("cannot write"), std::string::npos) << argument;
  }
}

TEST(CheckProgram, WithoutAFolderChecksTheInstallationRecordedByWine) {
  TTempFolder home;
  home.WriteFile("games/Torvane/data/data.pak", MakeZip({"GameMechanics/a"}));
  home.MakeFolder("games/Torvane/UserMODs/GameMechanics");
  home.MakeFolder(".wine/drive_c");
  std::filesystem::create_directories(home.PathOf(".wine/dosdevices"));
  std::filesystem::create_directory_symlink(home.PathOf("games"),
                                            home.PathOf(".wine/dosdevices/d:"));
  home.WriteFile(".wine/system.reg",
                 "WINE REGISTRY Version 2\n"
                 ";; All keys relative to \\\\Machine\n"
                 "\n"
                 "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\VX_Game.exe] "
                 "1700000000\n"
                 "#time=1d9a8e6f0a1b2c3\n"
                 "\"Path\"=\"D:\\\\Torvane\\\\bin\"\n");
  const TProgramResult result = RunCheckProgram({}, {"HOME=" + home.Path()});
  EXPECT_EQ(result.FStatus, 1) << result.FErr;
  // Where the mapped path leads through the prefix's drive link is the registry's business;
  // what matters here is that the recorded installation was found and checked.
  EXPECT_NE(result.FOut.find("/Torvane/UserMODs/GameMechanics/\n"), std::string::npos)
      << result.FOut;
}

// An installation with one item of every kind the explanations tell apart.
class ExplainedInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    FGame.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb", "Textures/t.dds", "Maps/m"}));
    FGame.WriteFile("data/texts.pak", MakeZip({"Texts/ru.txt"}));
    FGame.WriteFile("data/sound.pak", "not an archive");
    FGame.WriteFile("UserMODs/Broken.pak", "not an archive either");
    FGame.WriteFile("UserMODs/Mod.pak", MakeZip({"textures/x.dds", "Extra/y", "GameMechanics/z",
                                                 "TEXTURES/w", "texts/w"}));
    FGame.WriteFile("UserMODs/Own.pak", MakeZip({"Own/x"}));
    TZipWriterOptions spanned;
    spanned.FDiskNumber = 1;
    FGame.WriteFile("UserMODs/Part.pak", MakeZip({{"Textures/t"}}, spanned));
    ASSERT_EQ(mkfifo(In("UserMODs/Pipe.pak").c_str(), 0600), 0);
    FGame.WriteFile("UserMODs/readme.txt");
    FGame.MakeFolder("UserMODs/gamemechanics");
    FGame.MakeFolder("UserMODs/Other");
  }

  std::string In(std::string_view relative) const { return FGame.PathOf(relative); }

  TTempFolder FGame;
};

TEST_F(ExplainedInstallation, ExplainAddsOneLineAfterEachVerdictAndKeepsTheExitStatus) {
  const TProgramResult plain = RunCheckProgram({FGame.Path()});
  const TProgramResult explained = RunCheckProgram({"--explain", FGame.Path()});
  EXPECT_EQ(plain.FStatus, 2);  // sound.pak is there but cannot be read
  EXPECT_EQ(explained.FStatus, plain.FStatus);
  const std::string verdicts =
      "[???]  " + In("UserMODs/Broken.pak") +
      "\n"
      "       архив не прочитан: это не ZIP-архив или он обрезан (нет записи о конце архива)\n"
      "[!!!]  " +
      In("UserMODs/Mod.pak") +
      "\n"
      "       заменяет стандартное содержимое: Textures, GameMechanics, Texts\n"
      "[???]  " +
      In("UserMODs/Own.pak") +
      "\n"
      "       архив не затрагивает стандартное содержимое\n"
      "[???]  " +
      In("UserMODs/Part.pak") +
      "\n"
      "       архив не прочитан: архив разбит на несколько томов\n"
      "[???]  " +
      In("UserMODs/Pipe.pak") +
      "\n"
      "       архив не прочитан: это не обычный файл\n"
      "[???]  " +
      In("UserMODs/readme.txt") +
      "\n"
      "       файл, не архив: его действие неизвестно\n"
      "[!!!]  " +
      In("UserMODs/gamemechanics/") +
      "\n"
      "       папка совпадает со стандартным именем: GameMechanics\n"
      "[???]  " +
      In("UserMODs/Other/") +
      "\n"
      "       папка не совпадает ни с одним стандартным именем\n";
  EXPECT_NE(explained.FOut.find(verdicts), std::string::npos) << explained.FOut;
  // Without the explanations, the report is the default one, byte for byte.
  std::string withoutExplanations;
  std::size_t at = 0;
  while (at < explained.FOut.size()) {
    const std::size_t end = explained.FOut.find('\n', at) + 1;
    const std::string_view line(explained.FOut.data() + at, end - at);
    if (!line.starts_with("       ")) {
      withoutExplanations += line;
    }
    at = end;
  }
  EXPECT_EQ(withoutExplanations, plain.FOut);
}

TEST_F(ExplainedInstallation, JsonIsOneDocumentWithEveryItemAndTheSameExitStatus) {
  FGame.WriteFile("UserMODs/caf\xe9 \"1\".txt");
  const TProgramResult result = RunCheckProgram({"--json", FGame.Path()});
  EXPECT_EQ(result.FStatus, 2);  // sound.pak is there but cannot be read
  EXPECT_EQ(result.FErr, "tarnwick-check: cannot read the stock archive " + In("data/sound.pak") +
                             ": cannot read the archive's directory: no end of central directory "
                             "record\n");
  std::string error;
  const std::optional<std::string> canonical = CanonicalJson(result.FOut, &error);
  ASSERT_TRUE(canonical) << result.FOut << error;
  const auto stock = [this](const char* name, const std::string& rest) {
    return "{\"path\":\"" + In(std::string("data/") + name) + "\",\"entries\":" + rest + "}";
  };
  const auto item = [this](const char* path, const char* verdict, const char* kind,
                           const std::string& rest) {
    return "{\"path\":\"" + In(path) + "\",\"verdict\":\"" + verdict + "\",\"kind\":\"" + kind +
           "\",\"touches\":" + rest + "}";
  };
  const std::string missing = "null,\"unreadable\":\"missing\"";
  EXPECT_EQ(
      *canonical,
      "{\"tool\":\"tarnwick-check\",\"version\":\"1.0\",\"game_folder\":\"" + FGame.Path() +
          "\",\"edition\":{\"id\":\"unknown\",\"label\":"
          "\"\\u041d\\u0435\\u0438\\u0437\\u0432\\u0435"
          "\\u0441\\u0442\\u043d\\u0430\"},\"exe_version\":null,\"stock_archives\":[" +
          stock("a2p1-data.pak", missing) + "," + stock("a2p1-texts.pak", missing) + "," +
          stock("data.pak", "3") + "," +
          stock("sound.pak", "null,\"unreadable\":\"no_end_record\"") + "," +
          stock("soundsfx.pak", missing) + "," + stock("texts.pak", "1") + "],\"items\":[" +
          item("UserMODs/Broken.pak", "uncertain", "archive",
               "[],\"unreadable\":\"no_end_record\"") +
          ",{\"path\":\"" + In("UserMODs/caf\\ufffd \\\"1\\\".txt") + "\",\"path_base64\":\"" +
          Base64(In("UserMODs/caf\xe9 \"1\".txt")) +
          "\",\"verdict\":\"uncertain\",\"kind\":\"file\",\"touches\":[]}," +
          item("UserMODs/Mod.pak", "modifies", "archive",
               "[\"Textures\",\"GameMechanics\",\"Texts\"]") +
          "," + item("UserMODs/Own.pak", "uncertain", "archive", "[]") + "," +
          item("UserMODs/Part.pak", "uncertain", "archive", "[],\"unreadable\":\"split_archive\"") +
          "," +
          item("UserMODs/Pipe.pak", "uncertain", "archive",
               "[],\"unreadable\":\"not_regular_file\"") +
          "," + item("UserMODs/readme.txt", "uncertain", "file", "[]") + "," +
          item("UserMODs/gamemechanics/", "modifies", "folder", "[\"GameMechanics\"]") + "," +
          item("UserMODs/Other/", "uncertain", "folder", "[]") + "],\"found\":[{\"path\":\"" +
          In("UserMODs/Mod.pak") + "\"},{\"path\":\"" + In("UserMODs/gamemechanics/") +
          "\"}],\"outcome\":\"found\"}");
}

TEST(CheckProgram, LocateSaysWhereTheInstallationIsRecordedOrWhereItLooked) {
  TTempFolder home;
  const TProgramResult nothing = RunCheckProgram({"--locate"}, {"HOME=" + home.Path()});
  EXPECT_EQ(nothing.FStatus, 1);
  EXPECT_TRUE(nothing.FOut.starts_with("No installation of Torvane is recorded."));
  EXPECT_NE(nothing.FOut.find("  Wine " + home.PathOf(".wine") + ": missing\n"), std::string::npos)
      << nothing.FOut;

  const std::string prefix = home.PathOf(".local/share/Steam/steamapps/compatdata/9/pfx");
  const std::string driveC = MakeWinePrefix(prefix, WineFileTypeRecord("C:\\Games\\Torvane"));
  std::filesystem::create_directories(driveC + "/Games/Torvane/bin");
  const TProgramResult found = RunCheckProgram({"--locate"}, {"HOME=" + home.Path()});
  EXPECT_EQ(found.FStatus, 0);
  EXPECT_EQ(found.FOut,
            driveC + "/Games/Torvane\n  found in: Steam prefix " + prefix +
                "\n  registry: HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command\n");

  const TProgramResult chosen =
      RunCheckProgram({"--locate"}, {"HOME=" + home.Path(), "WINEPREFIX=" + home.Path()});
  EXPECT_EQ(chosen.FStatus, 1);
  EXPECT_EQ(RunCheckProgram({"--locate", home.Path()}).FStatus, 2);

  // Without GAMEDIR, a recorded folder that is gone is named as the reason, on stderr.
  std::filesystem::remove_all(driveC + "/Games/Torvane");
  const TProgramResult gone = RunCheckProgram({}, {"HOME=" + home.Path()});
  EXPECT_EQ(gone.FStatus, 2);
  EXPECT_EQ(gone.FOut, "");
  EXPECT_NE(gone.FErr.find("\n  Steam " + prefix + ": records C:\\Games\\Torvane (" + driveC +
                           "/Games/Torvane), which does not exist\n"),
            std::string::npos)
      << gone.FErr;
}

TEST(CheckProgram, AGameFolderThatCannotBeCheckedExitsTwoWithOneLineAndNoReport) {
  TTempFolder temp;
  const std::string file = temp.WriteFile("file");
  const std::string closed = temp.MakeFolder("closed");
  chmod(closed.c_str(), 0);
  struct TCase {
    std::string FFolder;
    const char* FWhy;
  };
  std::vector<TCase> cases = {{temp.PathOf("nonexistent"), "no such folder"},
                              {file, "not a folder"},
                              {"", "no such folder"}};
  if (geteuid() != 0) {  // root reads any folder
    cases.push_back({closed, "cannot be read"});
  }
  for (const TCase& test : cases) {
    const TProgramResult result = RunCheckProgram({test.FFolder});
    EXPECT_EQ(result.FStatus, 2) << test.FFolder;
    EXPECT_EQ(result.FOut, "") << test.FFolder;
    EXPECT_EQ(result.FErr,
              "tarnwick-check: cannot check '" + test.FFolder + "': " + test.FWhy + "\n");
  }
}

TEST(CheckProgram, StockArchivesThereButUnreadableAreNamedAfterTheReportAndExitTwo) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  game.WriteFile("data/texts.pak", "not an archive");
  game.WriteFile("UserMODs/Mod.pak", MakeZip({"Text/a"}));
  const TProgramResult result = RunCheckProgram({game.Path()});
  EXPECT_EQ(result.FStatus, 2);
  EXPECT_TRUE(result.FOut.ends_with(
      "Проверка завершена: Файли/папки модифицирующие Torvane не найдены.\n"));
  EXPECT_EQ(result.FErr,
            "tarnwick-check: cannot read the stock archive " + game.PathOf("data/texts.pak") +
                ": cannot read the archive's directory: no end of central directory record\n");
  // Missing stock archives say nothing, as before.
  std::filesystem::remove(game.PathOf("data/texts.pak"));
  const TProgramResult missing = RunCheckProgram({game.Path()});
  EXPECT_EQ(missing.FStatus, 0);
  EXPECT_EQ(missing.FErr, "");
}

TEST(CheckProgram, ControlCharactersInNamesAreEscapedOnATerminalOnly) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  // A name that would end its line and rewrite the one before it on a terminal, and one with
  // a C1 control in UTF-8 and a stray byte a terminal could take for one.
  const std::string sneaky = "x\n[!!!]\r\x1b[2K\x7f.txt";
  const std::string c1 = "y\xc2\x9b\x9b.txt";
  game.WriteFile("UserMODs/" + sneaky);
  game.WriteFile("UserMODs/" + c1);
  const std::string mods = game.PathOf("UserMODs") + "/";

  const TProgramResult piped = RunCheckProgram({game.Path()});
  EXPECT_NE(piped.FOut.find("[???]  " + mods + sneaky + "\n"), std::string::npos);

  const TTerminal terminal;
  ASSERT_FALSE(terminal.Name().empty());
  EXPECT_EQ(RunCheckProgramOnTerminal({game.Path()}, terminal), 0);
  const std::string shown = terminal.Written();
  EXPECT_NE(shown.find("[???]  " + mods + "x\\n[!!!]\\r\\e[2K\\x7f.txt\n"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("[???]  " + mods + "y\\xc2\\x9b\\x9b.txt\n"), std::string::npos) << shown;
  // Text other than names is untouched.
  EXPECT_NE(shown.find(" * Версия Torvane: Неизвестна\n"), std::string::npos);
}

// Under a limit on the address space (ulimit -v) the check must still open every folder and
// read every archive: the heap must not ask for room ahead that the limit would refuse, and
// the read-ahead makes do with the threads it can start. The sanitizers reserve terabytes of
// address space, so only a build without them can show this.
TEST(CheckProgram, AnAddressSpaceLimitChangesNothingInTheReport) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
#endif
#endif
  TTempFolder game;
  std::filesystem::copy(TARNWICK_SAMPLE_INSTALL, game.Path(),
                        std::filesystem::copy_options::recursive);
  const TProgramResult free = RunCheckProgram({game.Path()});
  ASSERT_EQ(free.FStatus, 1) << free.FErr;
  for (const char* limit : {"--as=41000000", "--as=100000000"}) {
    const TProgramResult limited =
        RunProgram("/usr/bin/prlimit", {limit, "--", TARNWICK_CHECK_PROGRAM, game.Path()}, {},
                   {"WINEPREFIX", "HOME"});
    EXPECT_EQ(limited.FStatus, 1) << limit << ": " << limited.FErr;
    EXPECT_EQ(limited.FOut, free.FOut) << limit;
  }
}

}  // namespace
}  // namespace tarnwick::test
