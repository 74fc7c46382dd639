// The console check end to end where names are bytes and the registry is a Wine prefix's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "engine/UJsonWriter.h"
#include "support/UJsonCheck.h"
#include "support/URunProgram.h"
#include "support/UTempFolder.h"
#include "support/UWineFixture.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// Every run made here hands RunProgram the names WINEPREFIX and HOME, the two variables that
// decide which Wine prefixes are searched. A test that needs one of them gives its own value
// through `environment`. An empty `outPath` is the ordinary case; the full-disk test passes a
// device instead.
TProgramResult RunCheckProgram(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {},
                               const std::string& outPath = {}) {
  return RunProgram(TARNWICK_CHECK_PROGRAM, arguments, environment, {"WINEPREFIX", "HOME"},
                    outPath);
}

// A pseudo-terminal: what the program writes to its other end is read back here.
class TTerminal {
 public:
  // O_NOCTTY keeps the new terminal from becoming the test runner's controlling terminal. A failed
  // open leaves FMaster negative, and the later steps and the destructor test for that.
  TTerminal() : FMaster(posix_openpt(O_RDWR | O_NOCTTY)) {
    // The order is required: the other end cannot be opened until grantpt and unlockpt have
    // succeeded. If one of them fails, FName stays empty, which is how a caller learns that there
    // is no terminal.
    if (FMaster >= 0 && grantpt(FMaster) == 0 && unlockpt(FMaster) == 0) {
      FName = ptsname(FMaster);
    }
    termios settings;
    const int slave = FName.empty() ? -1 : open(FName.c_str(), O_RDWR | O_NOCTTY);
    // The current settings are read first so that only the one output flag changes and the rest
    // are written back as they were.
    if (slave >= 0 && tcgetattr(slave, &settings) == 0) {
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no "\r\n" for "\n"
      tcsetattr(slave, TCSANOW, &settings);
    }
    // The other end stays open for the object's whole life. The child's exit is then not the last
    // close, so the terminal keeps its settings and the master sees no hang-up before Written()
    // has read the output.
    FSlave = slave;
  }
  // The object owns two descriptors; a copy would close them a second time, perhaps after the
  // numbers had been reused.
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
  // Empty when the terminal could not be set up, so check it before running a program on it.
  const std::string& Name() const { return FName; }
  // Everything written so far (the program has ended).
  std::string Written() const {
    // Reading takes the bytes out of the terminal, so a second call gives only what was written
    // since the first, although the method is const. Nothing reads the master while the child
    // runs, so the child's output has to fit in the kernel's terminal buffer.
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd ready{FMaster, POLLIN, 0};
      // A timeout of zero asks only whether bytes are waiting. A plain read would block once the
      // terminal is drained, because FSlave is still open and no end of file arrives.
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
// kept) and `environment` (NAME=value) over this one's; gives the exit status, or -1.
int RunCheckProgramOnTerminal(const std::vector<std::string>& arguments, const TTerminal& terminal,
                              const std::vector<std::string>& environment = {}) {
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
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    const std::string_view name = text.substr(0, text.find('=') + 1);
    if (std::none_of(environment.begin(), environment.end(),
                     [name](const std::string& given) { return given.starts_with(name); })) {
      variables.emplace_back(text);
    }
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  pid_t child = 0;
  int result = -1;
  if (posix_spawn(&child, TARNWICK_CHECK_PROGRAM, &actions, nullptr, argv.data(), envp.data()) ==
      0) {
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
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find("[???]  " + game.Path() + "/UserMODs/caf\xe9.txt\n"),
            std::string::npos);
}

// Output that cannot be written is trouble, whatever was asked for.
TEST(CheckProgram, AFullOutputExitsTwo) {
  for (const char* argument : {"--help", "--version", TARNWICK_SAMPLE_INSTALL}) {
    const TProgramResult result = RunCheckProgram({argument}, {}, "/dev/full");
    EXPECT_EQ(result.Status, 2) << argument;
    EXPECT_NE(result.Err.find("cannot write"), std::string::npos) << argument;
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
  EXPECT_EQ(result.Status, 1) << result.Err;
  // Where the mapped path leads through the prefix's drive link is the registry's business;
  // what matters here is that the recorded installation was found and checked.
  EXPECT_NE(result.Out.find("/Torvane/UserMODs/GameMechanics/\n"), std::string::npos) << result.Out;
}

// An installation with one item of every kind the explanations tell apart.
class ExplainedInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    FGame.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb", "Textures/t.dds", "Maps/m"}));
    FGame.WriteFile("data/texts.pak", MakeZip({"Texts/ru.txt"}));
    FGame.WriteFile("data/sound.pak", "not an archive");
    FGame.WriteFile("UserMODs/Broken.pak", "not an archive either");
    FGame.WriteFile("UserMODs/Mod.pak",
                    MakeZip({"textures/x.dds", "Extra/y", "GameMechanics/z", "TEXTURES/w",
                             "texts/w", "Textures/T.DDS", "GameMechanics\\a.xdb"}));
    FGame.WriteFile("UserMODs/Own.pak", MakeZip({"Own/x"}));
    TZipWriterOptions spanned;
    spanned.DiskNumber = 1;
    FGame.WriteFile("UserMODs/Part.pak", MakeZip({{"Textures/t"}}, spanned));
    ASSERT_EQ(mkfifo(In("UserMODs/Pipe.pak").c_str(), 0600), 0);
    FGame.WriteFile("UserMODs/readme.txt");
    FGame.WriteFile("UserMODs/gamemechanics/A.XDB");
    FGame.WriteFile("UserMODs/gamemechanics/sub/new.txt");
    // Links to folders inside a modifying folder are not followed, neither round in a loop
    // nor out of the folder.
    FGame.WriteFile("elsewhere/GameMechanics/a.xdb");
    std::filesystem::create_directory_symlink(".", In("UserMODs/gamemechanics/loop"));
    std::filesystem::create_directory_symlink(In("elsewhere"), In("UserMODs/gamemechanics/away"));
    FGame.MakeFolder("UserMODs/Other");
  }

  std::string In(std::string_view relative) const { return FGame.PathOf(relative); }

  TTempFolder FGame;
};

TEST_F(ExplainedInstallation, ExplainAddsOneLineAfterEachVerdictAndKeepsTheExitStatus) {
  const TProgramResult plain = RunCheckProgram({FGame.Path()});
  const TProgramResult explained = RunCheckProgram({"--explain", FGame.Path()});
  EXPECT_EQ(plain.Status, 2);  // sound.pak is there but cannot be read
  EXPECT_EQ(explained.Status, plain.Status);
  const std::string verdicts =
      "[???]  " + In("UserMODs/Broken.pak") +
      "\n"
      "       архив не прочитан: это не ZIP-архив или он обрезан (нет записи о конце архива)\n"
      "[!!!]  " +
      In("UserMODs/Mod.pak") +
      "\n"
      "       заменяет стандартное содержимое: Textures, GameMechanics, Texts\n"
      "       файлы: заменяет 2, добавляет 4\n"
      "       заменяет: Textures/T.DDS, GameMechanics/a.xdb\n"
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
      "       файлы: заменяет 1, добавляет 1\n"
      "       заменяет: gamemechanics/A.XDB\n"
      "[???]  " +
      In("UserMODs/Other/") +
      "\n"
      "       папка не совпадает ни с одним стандартным именем\n";
  EXPECT_NE(explained.Out.find(verdicts), std::string::npos) << explained.Out;
  // The files both modifying items carry end the report, before the closing line.
  const std::string collisions =
      "\n"
      " Одни и те же файлы в нескольких дополнениях (какое из них загрузит игра, неизвестно):\n"
      "   " +
      In("UserMODs/Mod.pak") + "\n   " + In("UserMODs/gamemechanics/") +
      "\n"
      "       общих файлов: 1 (GameMechanics/a.xdb)\n"
      "Проверка завершена: ";
  const std::size_t section = explained.Out.find(collisions);
  ASSERT_NE(section, std::string::npos) << explained.Out;
  // Without the explanations and that section, the report is the default one, byte for byte.
  const std::string withoutSection =
      explained.Out.substr(0, section) +
      explained.Out.substr(section + collisions.size() - std::strlen("Проверка завершена: "));
  std::string withoutExplanations;
  std::size_t at = 0;
  while (at < withoutSection.size()) {
    const std::size_t end = withoutSection.find('\n', at) + 1;
    const std::string_view line(withoutSection.data() + at, end - at);
    if (!line.starts_with("       ")) {
      withoutExplanations += line;
    }
    at = end;
  }
  EXPECT_EQ(withoutExplanations, plain.Out);
}

TEST_F(ExplainedInstallation, JsonIsOneDocumentWithEveryItemAndTheSameExitStatus) {
  FGame.WriteFile("UserMODs/caf\xe9 \"1\".txt");
  const TProgramResult result = RunCheckProgram({"--json", FGame.Path()});
  EXPECT_EQ(result.Status, 2);  // sound.pak is there but cannot be read
  EXPECT_EQ(result.Err, "tarnwick-check: cannot read the stock archive " + In("data/sound.pak") +
                            ": cannot read the archive's directory: no end of central directory "
                            "record\n");
  std::string error;
  const std::optional<std::string> canonical = CanonicalJson(result.Out, &error);
  ASSERT_TRUE(canonical) << result.Out << error;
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
               "[\"Textures\",\"GameMechanics\",\"Texts\"],\"replaces\":[\"Textures/T.DDS\","
               "\"GameMechanics/a.xdb\"],\"adds\":[\"textures/x.dds\",\"GameMechanics/z\","
               "\"TEXTURES/w\",\"texts/w\"]") +
          "," + item("UserMODs/Own.pak", "uncertain", "archive", "[]") + "," +
          item("UserMODs/Part.pak", "uncertain", "archive", "[],\"unreadable\":\"split_archive\"") +
          "," +
          item("UserMODs/Pipe.pak", "uncertain", "archive",
               "[],\"unreadable\":\"not_regular_file\"") +
          "," + item("UserMODs/readme.txt", "uncertain", "file", "[]") + "," +
          item("UserMODs/gamemechanics/", "modifies", "folder",
               "[\"GameMechanics\"],\"replaces\":[\"gamemechanics/A.XDB\"],\"adds\":["
               "\"gamemechanics/sub/new.txt\"]") +
          "," + item("UserMODs/Other/", "uncertain", "folder", "[]") +
          "],\"collisions\":[{\"items\":[{\"path\":\"" + In("UserMODs/Mod.pak") +
          "\"},{\"path\":\"" + In("UserMODs/gamemechanics/") +
          "\"}],\"paths\":[\"GameMechanics/a.xdb\"]}],\"found\":[{\"path\":\"" +
          In("UserMODs/Mod.pak") + "\"},{\"path\":\"" + In("UserMODs/gamemechanics/") +
          "\"}],\"problems\":[{\"problem\":\"unreadable_stock_archive\",\"path\":\"" +
          In("data/sound.pak") +
          "\",\"reason\":\"cannot read the archive's directory: no end of central directory "
          "record\"}],\"outcome\":\"failed\"}");
}

// An end record for one volume whose two entry counts differ is damaged, not split: the
// reason says so in both forms. JSON always carries the reasons, so --explain adds nothing
// to it and changes nothing in it.
TEST(CheckProgram, ADamagedEntryCountIsToldAsSuchAndJsonAlwaysCarriesTheReasons) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  TZipWriterOptions damaged;
  damaged.DiskCountAdjustment = -1;
  game.WriteFile("UserMODs/Count.pak", MakeZip({{"GameMechanics/b"}, {"Own/c"}}, damaged));
  const TProgramResult explained = RunCheckProgram({"--explain", game.Path()});
  EXPECT_EQ(explained.Status, 0);
  EXPECT_NE(explained.Out.find("[???]  " + game.PathOf("UserMODs/Count.pak") +
                               "\n       архив не прочитан: в записи о конце архива повреждено "
                               "число записей\n"),
            std::string::npos)
      << explained.Out;
  const TProgramResult json = RunCheckProgram({"--json", game.Path()});
  EXPECT_NE(json.Out.find("\"unreadable\": \"damaged_entry_count\""), std::string::npos)
      << json.Out;
  for (const std::vector<std::string>& both :
       {std::vector<std::string>{"--json", "--explain", game.Path()},
        std::vector<std::string>{"--explain", "--json", game.Path()}}) {
    const TProgramResult result = RunCheckProgram(both);
    EXPECT_EQ(result.Status, json.Status);
    EXPECT_EQ(result.Out, json.Out);
    EXPECT_EQ(result.Err, "");
  }
}

// A script that disables what was found must find it: the JSON's paths are those on disk,
// with the report's spelling beside them where it differs.
TEST(CheckProgram, JsonPathsAreThePathsOnDisk) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  game.WriteFile("usermods/Mod.pak", MakeZip({"GameMechanics/b"}));
  game.MakeFolder("usermods/ GameMechanics\t");
  const TProgramResult result = RunCheckProgram({"--json", game.Path()});
  EXPECT_EQ(result.Status, 1) << result.Err;
  std::string error;
  const std::optional<std::string> canonical = CanonicalJson(result.Out, &error);
  ASSERT_TRUE(canonical) << result.Out << error;
  const std::string mod = "{\"path\":\"" + game.PathOf("usermods/Mod.pak") +
                          "\",\"report_path\":\"" + game.PathOf("UserMODs/Mod.pak") + "\"";
  const std::string folder = "{\"path\":\"" + game.PathOf("usermods/ GameMechanics\\t/") +
                             "\",\"report_path\":\"" + game.PathOf("UserMODs/GameMechanics/") +
                             "\"";
  EXPECT_NE(canonical->find("\"items\":[" + mod + ",\"verdict\":\"modifies\""), std::string::npos)
      << *canonical;
  EXPECT_NE(canonical->find(folder + ",\"verdict\":\"modifies\",\"kind\":\"folder\""),
            std::string::npos)
      << *canonical;
  EXPECT_NE(
      canonical->find("\"found\":[{\"path\":\"" + game.PathOf("usermods/Mod.pak") +
                      "\"},{\"path\":\"" + game.PathOf("usermods/ GameMechanics\\t/") + "\"}]"),
      std::string::npos)
      << *canonical;
}

// A folder's files named on disk in bytes that are not UTF-8 keep those bytes: raw in the
// text report, as its item lines have them, and in base64 beside the JSON's lists.
TEST(CheckProgram, AFoldersFilesKeepTheirBytesInTheReportAndTheJson) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/b"}));
  game.WriteFile("data/GameMechanics/caf\xe9.xdb");
  game.WriteFile("UserMODs/GameMechanics/b");
  game.WriteFile("UserMODs/GameMechanics/caf\xe9.xdb");
  game.WriteFile("UserMODs/GameMechanics/plain.xdb");
  const TProgramResult explained = RunCheckProgram({"--explain", game.Path()});
  EXPECT_EQ(explained.Status, 1) << explained.Err;
  EXPECT_NE(explained.Out.find("   " + game.PathOf("UserMODs/GameMechanics/") +
                               "\n       общих файлов: 1 (GameMechanics/caf\xe9.xdb)\n"),
            std::string::npos)
      << explained.Out;
  const TProgramResult json = RunCheckProgram({"--json", game.Path()});
  EXPECT_EQ(json.Status, 1) << json.Err;
  std::string error;
  const std::optional<std::string> canonical = CanonicalJson(json.Out, &error);
  ASSERT_TRUE(canonical) << json.Out << error;
  const std::string bytes = Base64("GameMechanics/caf\xe9.xdb");
  for (const std::string& part :
       {"\"replaces\":[],\"adds\":[\"GameMechanics/caf\\ufffd.xdb\"],\"adds_base64\":[\"" + bytes +
            "\"]}",
        "\"replaces\":[\"GameMechanics/b\"],\"adds\":[\"GameMechanics/caf\\ufffd.xdb\","
        "\"GameMechanics/plain.xdb\"],\"adds_base64\":[\"" +
            bytes + "\",null]}",
        "\"paths\":[\"GameMechanics/caf\\ufffd.xdb\"],\"paths_base64\":[\"" + bytes + "\"]}]"}) {
    EXPECT_NE(canonical->find(part), std::string::npos) << part << "\n" << *canonical;
  }
}

TEST(CheckProgram, LocateSaysWhereTheInstallationIsRecordedOrWhereItLooked) {
  TTempFolder home;
  const TProgramResult nothing = RunCheckProgram({"--locate"}, {"HOME=" + home.Path()});
  EXPECT_EQ(nothing.Status, 1);
  EXPECT_TRUE(nothing.Out.starts_with("No installation of Torvane is recorded."));
  EXPECT_NE(nothing.Out.find("  Wine " + home.PathOf(".wine") + ": missing\n"), std::string::npos)
      << nothing.Out;

  const std::string prefix = home.PathOf(".local/share/Steam/steamapps/compatdata/9/pfx");
  const std::string driveC = MakeWinePrefix(prefix, WineFileTypeRecord("C:\\Games\\Torvane"));
  std::filesystem::create_directories(driveC + "/Games/Torvane/bin");
  const TProgramResult found = RunCheckProgram({"--locate"}, {"HOME=" + home.Path()});
  EXPECT_EQ(found.Status, 0);
  EXPECT_EQ(found.Out,
            driveC + "/Games/Torvane\n  found in: Steam prefix " + prefix +
                "\n  registry: HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command\n");

  const TProgramResult chosen =
      RunCheckProgram({"--locate"}, {"HOME=" + home.Path(), "WINEPREFIX=" + home.Path()});
  EXPECT_EQ(chosen.Status, 1);
  EXPECT_EQ(RunCheckProgram({"--locate", home.Path()}).Status, 2);

  // Without GAMEDIR, a recorded folder that is gone is named as the reason, on stderr.
  std::filesystem::remove_all(driveC + "/Games/Torvane");
  const TProgramResult gone = RunCheckProgram({}, {"HOME=" + home.Path()});
  EXPECT_EQ(gone.Status, 2);
  EXPECT_EQ(gone.Out, "");
  EXPECT_NE(gone.Err.find("\n  Steam " + prefix + ": records C:\\Games\\Torvane (" + driveC +
                          "/Games/Torvane), which does not exist\n"),
            std::string::npos)
      << gone.Err;
}

// Permissions bind every user but root. Run as root, the program is run as nobody, which
// needs setpriv and a program and folders that nobody may reach; without them the rows that
// need permissions are skipped, and the test says so.
class TUnprivilegedRuns {
 public:
  TUnprivilegedRuns() {
    if (geteuid() != 0) {
      FAvailable = true;
      return;
    }
    if (access(Setpriv, X_OK) != 0) {
      FWhyNot = std::string(Setpriv) + " is missing";
      return;
    }
    FAvailable = Run({"--version"}).Status == 0;
    if (!FAvailable) {
      FWhyNot = std::string("nobody cannot run ") + TARNWICK_CHECK_PROGRAM;
    }
  }

  bool Available() const { return FAvailable; }
  const std::string& WhyNot() const { return FWhyNot; }

  TProgramResult Run(const std::vector<std::string>& arguments) const {
    // A user other than root is already bound by permissions and runs the program directly.
    if (geteuid() != 0) {
      return RunCheckProgram(arguments);
    }
    // Clearing the groups takes away root's supplementary groups, which could otherwise still
    // grant access. The "--" ends setpriv's own options, so that one such as --json reaches the
    // program.
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                    TARNWICK_CHECK_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(Setpriv, all, {}, {"WINEPREFIX", "HOME"});
  }

 private:
  static constexpr const char* Setpriv = "/usr/bin/setpriv";
  bool FAvailable = false;
  std::string FWhyNot;
};

// The program's own words follow LC_ALL, LC_MESSAGES and LANG, as the C library's messages
// do; the report is the same bytes in every language.
TEST(CheckProgram, ItsOwnWordsAreInThePlayersLanguageAndTheReportIsTheSame) {
  const std::vector<std::string> languageVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};
  const std::vector<std::string> russian = {"LANG=ru_RU.UTF-8"};
  const std::vector<std::string> english = {"LC_ALL=C", "LANG=ru_RU.UTF-8"};
  const auto run = [&](const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
    return RunProgram(TARNWICK_CHECK_PROGRAM, arguments, environment, languageVariables);
  };
  EXPECT_EQ(run({"--help"}, russian).Out.rfind("Использование: tarnwick-check", 0), 0u);
  EXPECT_EQ(run({"--help"}, english).Out.rfind("Usage: tarnwick-check", 0), 0u);
  EXPECT_EQ(run({"--help"}, {"LC_MESSAGES=ru_RU.UTF-8", "LANG=en_US.UTF-8"})
                .Out.rfind("Использование: tarnwick-check", 0),
            0u);
  const TProgramResult unknown = run({"--bogus"}, russian);
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_EQ(unknown.Err,
            "tarnwick-check: неизвестный параметр --bogus\nПодробнее: 'tarnwick-check --help'.\n");
  TTempFolder temp;
  const std::string missing = temp.Path() + "/nope";
  EXPECT_EQ(run({missing}, russian).Err,
            "tarnwick-check: нельзя проверить «" + missing + "»: такой папки нет\n");
  EXPECT_EQ(run({missing}, english).Err,
            "tarnwick-check: cannot check '" + missing + "': no such folder\n");

  // Why each place looked at gave no installation, both where --locate prints it and where a
  // check without GAMEDIR does (standard error).
  const std::string home = "HOME=" + temp.Path();
  const std::string wine = "  Wine " + temp.Path() + "/.wine: ";
  const TProgramResult locateRussian = run({"--locate"}, {home, "LANG=ru_RU.UTF-8"});
  EXPECT_EQ(locateRussian.Status, 1);
  EXPECT_NE(locateRussian.Out.find("Где искалась:\n" + wine + "отсутствует\n"), std::string::npos)
      << locateRussian.Out;
  EXPECT_NE(run({"--locate"}, {home, "LC_ALL=C"}).Out.find("looked at:\n" + wine + "missing\n"),
            std::string::npos);
  const TProgramResult noGameDir = run({}, {home, "LANG=ru_RU.UTF-8"});
  EXPECT_EQ(noGameDir.Status, 2);
  EXPECT_NE(noGameDir.Err.find("\n" + wine + "отсутствует\n"), std::string::npos) << noGameDir.Err;

  const TProgramResult inRussian = run({TARNWICK_SAMPLE_INSTALL}, russian);
  const TProgramResult inEnglish = run({TARNWICK_SAMPLE_INSTALL}, english);
  EXPECT_EQ(inRussian.Status, 1);
  EXPECT_EQ(inRussian.Status, inEnglish.Status);
  EXPECT_EQ(inRussian.Out, inEnglish.Out);
}

// The system's reason for what could not be read is the C library's, in the language of the
// locale's messages: English in the C locale, Russian in a Russian one (made here with
// localedef, as the machine may have none installed). Everything else in the report stays.
TEST(CheckProgram, TheSystemsReasonsAreInTheLocalesLanguage) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  std::filesystem::create_symlink("texts.pak", game.Path() + "/data/texts.pak");  // ELOOP
  const std::vector<std::string> languageVariables = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE",
                                                      "LOCPATH"};
  const TProgramResult english =
      RunProgram(TARNWICK_CHECK_PROGRAM, {game.Path()}, {"LC_ALL=C"}, languageVariables);
  EXPECT_EQ(english.Status, 2);
  const std::string englishLine = " Не прочитано: " + game.Path() +
                                  "/data/texts.pak (cannot open: " + std::strerror(ELOOP) + ")\n";
  ASSERT_NE(english.Out.find(englishLine), std::string::npos) << english.Out;

  TTempFolder locales;
  const TProgramResult made = RunProgram(
      "/usr/bin/localedef", {"-i", "ru_RU", "-f", "UTF-8", locales.Path() + "/ru_RU.UTF-8"});
  if (made.Status != 0) {
    GTEST_SKIP() << "no Russian locale can be made here: " << made.Err;
  }
  // glibc keeps a few bytes of a locale found through LOCPATH to the end.
  const TProgramResult russian =
      RunProgram(TARNWICK_CHECK_PROGRAM, {game.Path()},
                 {"LOCPATH=" + locales.Path(), "LANG=ru_RU.UTF-8", "ASAN_OPTIONS=detect_leaks=0"},
                 languageVariables);
  EXPECT_EQ(russian.Status, 2);
  const std::size_t line = english.Out.find(englishLine);
  const std::string before = english.Out.substr(0, line) + " Не прочитано: " + game.Path() +
                             "/data/texts.pak (cannot open: ";
  const std::string after = ")\n" + english.Out.substr(line + englishLine.size());
  ASSERT_TRUE(russian.Out.starts_with(before)) << russian.Out;
  ASSERT_TRUE(russian.Out.ends_with(after)) << russian.Out;
  const std::string reason =
      russian.Out.substr(before.size(), russian.Out.size() - before.size() - after.size());
  EXPECT_NE(reason, std::strerror(ELOOP));
  EXPECT_NE(reason.find("\xD0"), std::string::npos) << reason;  // Cyrillic, in UTF-8
  EXPECT_NE(russian.Err.find(reason), std::string::npos);
}

TEST(CheckProgram, AGameFolderThatCannotBeCheckedExitsTwoWithOneLineAndNoReport) {
  TTempFolder temp;
  const std::string file = temp.WriteFile("file");
  const std::string closed = temp.MakeFolder("closed");
  const std::string listedOnly = temp.MakeFolder("listed-only");  // chmod -R 644, say
  temp.WriteFile("listed-only/data/data.pak", MakeZip({"GameMechanics/a"}));
  chmod(closed.c_str(), 0);
  chmod(listedOnly.c_str(), 0644);
  struct TCase {
    std::string FFolder;
    const char* FWhy;
    bool FUnprivileged = false;
  };
  const std::vector<TCase> cases = {
      {temp.PathOf("nonexistent"), "no such folder"},
      {file, "not a folder"},
      {"", "no such folder"},
      {closed, "cannot list the folder: Permission denied", true},
      {listedOnly, "cannot search the folder: Permission denied", true},
  };
  const TUnprivilegedRuns unprivileged;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FFolder);
    if (test.FUnprivileged && !unprivileged.Available()) {
      std::cout << "skipped " << test.FFolder << ": " << unprivileged.WhyNot() << "\n";
      continue;
    }
    const TProgramResult result =
        test.FUnprivileged ? unprivileged.Run({test.FFolder}) : RunCheckProgram({test.FFolder});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err,
              "tarnwick-check: cannot check '" + test.FFolder + "': " + test.FWhy + "\n");
  }
}

// Whatever the check could not read, it says after the report, one line each, and exits 2;
// the report is written as usual, and the JSON document's outcome and problems agree.
TEST(CheckProgram, WhatTheCheckCouldNotReadEndsItWithErrors) {
  const std::vector<std::string_view> stockNames = {"a2p1-data.pak", "a2p1-texts.pak", "data.pak",
                                                    "sound.pak",     "soundsfx.pak",   "texts.pak"};
  struct TCase {
    const char* FWhat;
    // Changes the installation below; gives the folder to check.
    std::function<std::string(const TTempFolder& game)> FChange;
    bool FUnprivileged;
    int FStatus;
    // The report's line for UserMODs/Mod.pak, or nothing when the folder could not be listed.
    std::string FModLine;
    // The lines on standard error, given the installation's folder.
    std::function<std::string(const std::string& game)> FErr;
  };
  const auto path = [](const TTempFolder& game) { return game.Path(); };
  const auto none = [](const std::string&) { return std::string(); };
  const auto noStock = [](const std::string& data) {
    return "tarnwick-check: none of Torvane's stock archives is in " + data +
           ": this is probably not the game's folder\n";
  };
  const std::vector<TCase> cases = {
      {"everything readable", path, false, 1, "[!!!]", none},
      {"one stock archive missing (a base edition)",
       [](const TTempFolder& game) {
         std::filesystem::remove(game.PathOf("data/texts.pak"));
         return game.Path();
       },
       false, 1, "[!!!]", none},
      {"a stock archive that is no archive",
       [](const TTempFolder& game) {
         game.WriteFile("data/texts.pak", "not an archive");
         return game.Path();
       },
       false, 2, "[!!!]",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the stock archive " + game +
                "/data/texts.pak: cannot read the archive's directory: no end of central "
                "directory record\n";
       }},
      {"a stock archive without permissions",
       [](const TTempFolder& game) {
         chmod(game.PathOf("data/texts.pak").c_str(), 0);
         return game.Path();
       },
       true, 2, "[!!!]",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the stock archive " + game +
                "/data/texts.pak: cannot open: Permission denied\n";
       }},
      {"data may be listed but not searched",
       [](const TTempFolder& game) {
         chmod(game.PathOf("data").c_str(), 0644);
         return game.Path();
       },
       true, 2, "[???]",
       [&stockNames](const std::string& game) {
         std::string lines;
         for (const std::string_view name : stockNames) {
           lines += "tarnwick-check: cannot read the stock archive " + game + "/data/" +
                    std::string(name) + ": cannot open: Permission denied\n";
         }
         // Then the scan of data finds its names listed and nothing in it to be opened.
         return lines + "tarnwick-check: cannot read the folder " + game +
                "/data/: cannot search the folder: Permission denied\n";
       }},
      {"UserMODs without permissions",
       [](const TTempFolder& game) {
         chmod(game.PathOf("UserMODs").c_str(), 0);
         return game.Path();
       },
       true, 2, "",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the folder " + game +
                "/UserMODs/: cannot list the folder: Permission denied\n";
       }},
      {"UserMODs may be searched but not listed",
       [](const TTempFolder& game) {
         chmod(game.PathOf("UserMODs").c_str(), 0111);
         return game.Path();
       },
       true, 2, "",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the folder " + game +
                "/UserMODs/: cannot list the folder: Permission denied\n";
       }},
      // The common chmod -R 644: the names are there, and nothing in the folder opens.
      {"UserMODs may be listed but not searched",
       [](const TTempFolder& game) {
         chmod(game.PathOf("UserMODs").c_str(), 0644);
         return game.Path();
       },
       true, 2, "[???]",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the folder " + game +
                "/UserMODs/: cannot search the folder: Permission denied\n";
       }},
      {"Maps may be listed but not searched",
       [](const TTempFolder& game) {
         chmod(game.PathOf("Maps").c_str(), 0644);
         return game.Path();
       },
       true, 2, "[!!!]",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the folder " + game +
                "/Maps/: cannot search the folder: Permission denied\n";
       }},
      // Not read, so not known to touch nothing.
      {"an add-on without permissions",
       [](const TTempFolder& game) {
         chmod(game.PathOf("UserMODs/Mod.pak").c_str(), 0);
         return game.Path();
       },
       true, 2, "[???]",
       [](const std::string& game) {
         return "tarnwick-check: cannot read the archive " + game +
                "/UserMODs/Mod.pak: cannot open: Permission denied\n";
       }},
      {"stock archives that hold no names",
       [](const TTempFolder& game) {
         game.WriteFile("data/data.pak", "");
         game.WriteFile("data/texts.pak", MakeZip({"Maps/m.xdb", "Textures/"}));
         return game.Path();
       },
       false, 2, "[???]",
       [](const std::string& game) {
         return "tarnwick-check: the stock archives in " + game +
                "/data hold no names: there is nothing to judge the add-ons against\n";
       }},
      {"data holds none of the stock archives",
       [&stockNames](const TTempFolder& game) {
         for (const std::string_view name : stockNames) {
           std::filesystem::remove(game.PathOf("data/" + std::string(name)));
         }
         return game.Path();
       },
       false, 2, "[???]", [&noStock](const std::string& game) { return noStock(game + "/data"); }},
      {"no data folder",
       [](const TTempFolder& game) {
         std::filesystem::remove_all(game.PathOf("data"));
         return game.Path();
       },
       false, 2, "[???]", [&noStock](const std::string& game) { return noStock(game + "/data"); }},
      // Checked as the folder data, which holds add-ons of its own here.
      {"a typo that lands on data/data",
       [](const TTempFolder& game) {
         game.WriteFile("data/UserMODs/Mod.pak", MakeZip({"GameMechanics/b"}));
         game.WriteFile("data/Maps/Island.vxm", MakeZip({"Maps/Island/map.xdb"}));
         return game.PathOf("data/data");
       },
       false, 2, "[???]", [&noStock](const std::string& game) { return noStock(game + "/data"); }},
  };
  const TUnprivilegedRuns unprivileged;
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    if (test.FUnprivileged && !unprivileged.Available()) {
      std::cout << "skipped '" << test.FWhat << "': " << unprivileged.WhyNot() << "\n";
      continue;
    }
    TTempFolder game;
    game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
    game.WriteFile("data/texts.pak", MakeZip({"Texts/a"}));
    game.WriteFile("UserMODs/Mod.pak", MakeZip({"GameMechanics/b"}));
    game.WriteFile("Maps/Island.vxm", MakeZip({"Maps/Island/map.xdb"}));
    const std::string folder = test.FChange(game);
    const std::string checked = NormalizeGameFolder(folder);
    // The arguments are given whole: g++ 12's optimiser warns, wrongly, of a string pushed
    // onto a vector made from an empty list.
    const auto run = [&](const std::vector<std::string>& arguments) {
      return test.FUnprivileged ? unprivileged.Run(arguments) : RunCheckProgram(arguments);
    };

    const TProgramResult result = run({folder});
    EXPECT_EQ(result.Status, test.FStatus);
    EXPECT_EQ(result.Err, test.FErr(checked));
    // The report is written as usual, to its closing box.
    const std::string mod = checked + "/UserMODs/Mod.pak";
    EXPECT_NE(result.Out.find("[???]  " + checked + "/Maps/Island.vxm\n"), std::string::npos)
        << result.Out;
    EXPECT_EQ(result.Out.find(mod) != std::string::npos, !test.FModLine.empty());
    if (!test.FModLine.empty()) {
      EXPECT_NE(result.Out.find(test.FModLine + "  " + mod + "\n"), std::string::npos);
    }
    EXPECT_NE(result.Out.rfind("Проверка завершена: "), std::string::npos);

    // One outcome for each exit status, and one problem for each line on standard error.
    const TProgramResult json = run({"--json", folder});
    EXPECT_EQ(json.Status, test.FStatus);
    EXPECT_EQ(json.Err, result.Err);
    const char* outcome = test.FStatus == 0   ? "nothing_found"
                          : test.FStatus == 1 ? "found"
                                              : "failed";
    EXPECT_NE(json.Out.find(std::string("\"outcome\": \"") + outcome + "\""), std::string::npos)
        << json.Out;
    std::size_t problems = 0;
    for (std::size_t at = json.Out.find("\"problem\": "); at != std::string::npos;
         at = json.Out.find("\"problem\": ", at + 1)) {
      ++problems;
    }
    const std::string err = test.FErr(checked);
    EXPECT_EQ(problems, static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')));
  }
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
  EXPECT_NE(piped.Out.find("[???]  " + mods + sneaky + "\n"), std::string::npos);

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

// Folder names from the disk and the registry could retitle or clear a terminal: --locate
// escapes them there as the report does, and writes them as they are to a pipe.
TEST(CheckProgram, LocateEscapesControlCharactersOnATerminal) {
  TTempFolder home;
  const std::string prefix = home.PathOf(
      "pre\x1b]0;title\x07"
      "fix");
  MakeWinePrefix(prefix, WineFileTypeRecord("C:\\Games\\Tor\x1b[2Jvane\xc2\x9b"));
  const std::vector<std::string> environment = {"HOME=" + home.Path(), "WINEPREFIX=" + prefix};
  const std::string escapedPrefix = home.PathOf("pre\\e]0;title\\x07fix");
  const std::string escapedGame = "C:\\Games\\Tor\\e[2Jvane\\xc2\\x9b";

  const TTerminal notFound;
  ASSERT_FALSE(notFound.Name().empty());
  EXPECT_EQ(RunCheckProgramOnTerminal({"--locate"}, notFound, environment), 1);
  const std::string shown = notFound.Written();
  EXPECT_NE(shown.find("  WINEPREFIX " + escapedPrefix + ": records " + escapedGame + " (" +
                       escapedPrefix +
                       "/drive_c/Games/Tor\\e[2Jvane\\xc2\\x9b), which does "
                       "not exist\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  const TProgramResult piped = RunCheckProgram({"--locate"}, environment);
  EXPECT_NE(piped.Out.find("  WINEPREFIX " + prefix + ": records C:\\Games\\Tor\x1b[2J"),
            std::string::npos)
      << piped.Out;

  std::filesystem::create_directories(prefix + "/drive_c/Games/Tor\x1b[2Jvane\xc2\x9b/bin");
  const TTerminal found;
  EXPECT_EQ(RunCheckProgramOnTerminal({"--locate"}, found, environment), 0);
  EXPECT_EQ(found.Written(),
            escapedPrefix +
                "/drive_c/Games/Tor\\e[2Jvane\\xc2\\x9b\n  found in: "
                "WINEPREFIX prefix " +
                escapedPrefix +
                "\n  registry: HKEY_CLASSES_ROOT\\vxc_auto_file\\shell\\open\\command\n");
}

// Drops the files below `folder` from the system's cache, as after a reboot: written back
// first, then let go (no root needed for a file's own clean pages).
void EvictFromCache(const std::string& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const int descriptor = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
      fsync(descriptor);
      posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
      close(descriptor);
    }
  }
}

// Under a limit on the address space (ulimit -v) or on open files (ulimit -n) the check must
// still open every folder and read every archive: the heap must not ask for room ahead that the
// limit would refuse, and the read-ahead makes do with the threads, memory and descriptors it
// can have, handing back to the check what it cannot read. Each limit runs warm and cold (the
// read-ahead's helpers start only on an empty cache), plain and explained (every directory read
// to its end), and must give the report of a run without limits. The sanitizers reserve
// terabytes of address space, so only a build without them can show this.
TEST(CheckProgram, ALimitOnMemoryOrFilesChangesNothingInTheReport) {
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
  // A directory of about 9 MB, touching a stock name only near its end: read by a helper, its
  // first window is as large as the read-ahead's bound allows.
  std::vector<TZipWriterEntry> entries(80000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].Name = "Maps/Large/" + std::string(80, 'm') + std::to_string(i);
  }
  entries.back().Name = "GameMechanics/Unit/Peasant.xdb";
  game.WriteFile("UserMODs/Large.pak", MakeZip(entries));
  for (int i = 0; i < 40; ++i) {
    game.WriteFile("UserMODs/Small" + std::to_string(i) + ".pak",
                   MakeZip({i % 2 == 0 ? "GameMechanics/x" : "Maps/x"}));
  }
  for (const bool explain : {false, true}) {
    std::vector<std::string> arguments;
    if (explain) {
      arguments.emplace_back("--explain");
    }
    arguments.push_back(game.Path());
    const TProgramResult free = RunCheckProgram(arguments);
    ASSERT_EQ(free.Status, 1) << free.Err;
    for (const char* limit : {"--as=41000000", "--as=61440000", "--as=100000000", "--as=122880000",
                              "--nofile=16", "--nofile=24"}) {
      for (const bool cold : {false, true}) {
        SCOPED_TRACE(std::string(limit) + (cold ? ", cold" : ", warm") +
                     (explain ? ", explained" : ""));
        if (cold) {
          EvictFromCache(game.Path());
        }
        std::vector<std::string> limited = {limit, "--", TARNWICK_CHECK_PROGRAM};
        limited.insert(limited.end(), arguments.begin(), arguments.end());
        const TProgramResult result =
            RunProgram("/usr/bin/prlimit", limited, {}, {"WINEPREFIX", "HOME"});
        EXPECT_EQ(result.Status, 1) << result.Err;
        EXPECT_EQ(result.Out, free.Out);
        EXPECT_EQ(result.Err, "");
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::test
