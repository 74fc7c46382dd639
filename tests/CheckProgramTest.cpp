// The console check end to end: its stdout bytes, stderr and exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/UExpectedReport.h"
#include "support/UTempFolder.h"
#include "support/UWineFixture.h"
#include "support/UZipWriter.h"

extern char** environ;

namespace tarnwick::test {
namespace {

struct TProgramResult {
  std::string FOut;
  std::string FErr;
  int FStatus = -1;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Runs the console check with `arguments`, stdout and stderr captured through files so that
// neither can fill a pipe while the other is read; or stdout sent to `outPath` when given.
TProgramResult RunCheckProgram(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {},
                               const std::string& outPathGiven = {}) {
  TTempFolder scratch;
  const std::string outPath = outPathGiven.empty() ? scratch.PathOf("out") : outPathGiven;
  const std::string errPath = scratch.PathOf("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<std::string> argumentTexts{TARNWICK_CHECK_PROGRAM};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentTexts) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentTexts = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (!text.starts_with("WINEPREFIX=") && !text.starts_with("HOME=")) {
      environmentTexts.push_back(text);
    }
  }
  std::vector<char*> envp;
  for (std::string& variable : environmentTexts) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  pid_t child = 0;
  TProgramResult result;
  if (posix_spawn(&child, TARNWICK_CHECK_PROGRAM, &actions, nullptr, argv.data(), envp.data()) ==
      0) {
    int status = 0;
    waitpid(child, &status, 0);
    result.FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  for (auto [path, text] : {std::pair{outPath, &result.FOut}, std::pair{errPath, &result.FErr}}) {
    if (path == outPathGiven) {
      continue;  // not ours to read back
    }
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      *text = ReadAll(fd);
      close(fd);
    }
  }
  return result;
}

TEST(CheckProgram, ReportsTheSampleInstallationAndExitsOne) {
  const std::string sample = TARNWICK_SAMPLE_INSTALL;
  // The folder is normalised like the window's: a trailing separator and a known tail go.
  const TProgramResult result = RunCheckProgram({sample + "/UserMODs/"});
  EXPECT_EQ(result.FStatus, 1);
  EXPECT_EQ(result.FErr, "");
  EXPECT_EQ(result.FOut,
            " * Версия Torvane: Torvane - Таврелон\n"
            " * Версия exe-файла: 3.1.0.0\n"
            "\n" +
                ScanningLines(sample) +
                "\n"
                "[???]  " +
                sample +
                "/data/readme.txt\n"
                "[!!!]  " +
                sample +
                "/data/GameMechanics/\n"
                "[!!!]  " +
                sample +
                "/UserMODs/BetterArmies.pak\n"
                "[???]  " +
                sample +
                "/UserMODs/Broken.pak\n"
                "[???]  " +
                sample +
                "/UserMODs/MapPack.pak\n"
                "[???]  " +
                sample +
                "/Maps/Island.vxm\n"
                "[???]  " +
                sample +
                "/UserCampaigns/Saga.vxc\n"
                "\n"
                "\n"
                " Файли/папки модифицирующие Torvane:\n"
                "   " +
                sample +
                "/data/GameMechanics/\n"
                "   " +
                sample +
                "/UserMODs/BetterArmies.pak\n"
                "Проверка завершена: Найдены файли/папки модифицирующие Torvane "
                "(см. логи).\n");
}

TEST(CheckProgram, NothingFoundExitsZeroAndNamesThatAreNotUtf8AreWrittenRaw) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  game.WriteFile("UserMODs/caf\xe9.txt");
  const TProgramResult result = RunCheckProgram({game.Path()});
  EXPECT_EQ(result.FStatus, 0);
  EXPECT_NE(result.FOut.find("[???]  " + game.Path() + "/UserMODs/caf\xe9.txt\n"),
            std::string::npos);
  EXPECT_TRUE(result.FOut.ends_with(
      " Файли/папки модифицирующие Torvane не найдены\n"
      "Проверка завершена: Файли/папки модифицирующие Torvane не найдены.\n"));
}

TEST(CheckProgram, UsageErrorsExitTwoWithNothingOnStandardOutput) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x"}, {"one", "two"}, {}}) {
    TTempFolder home;  // no Wine prefix here, so nothing is recorded
    const TProgramResult result = RunCheckProgram(arguments, {"HOME=" + home.Path()});
    EXPECT_EQ(result.FStatus, 2) << testing::PrintToString(arguments);
    EXPECT_EQ(result.FOut, "") << testing::PrintToString(arguments);
    EXPECT_NE(result.FErr, "") << testing::PrintToString(arguments);
  }
}

TEST(CheckProgram, HelpAndVersion) {
  const TProgramResult help = RunCheckProgram({"--help"});
  EXPECT_EQ(help.FStatus, 0);
  EXPECT_TRUE(help.FOut.starts_with("Usage: tarnwick-check [GAMEDIR]\n"));
  const TProgramResult version = RunCheckProgram({"--version"});
  EXPECT_EQ(version.FStatus, 0);
  EXPECT_EQ(version.FOut, "tarnwick-check 1.0\n");
}

// Output that cannot be written is trouble, whatever was asked for.
TEST(CheckProgram, AFullOutputExitsTwo) {
  for (const char* argument : {"--help", "--version", TARNWICK_SAMPLE_INSTALL}) {
    const TProgramResult result = RunCheckProgram({argument}, {}, "/dev/full");
    EXPECT_EQ(result.FStatus, 2) << argument;
    EXPECT_NE(result.FErr.find("cannot write"), std::string::npos) << argument;
  }
}

TEST(CheckProgram, FolderAfterDoubleDashMayLookLikeAnOption) {
  TTempFolder parent;
  const TProgramResult result = RunCheckProgram({"--", parent.PathOf("-odd")});
  EXPECT_EQ(result.FStatus, 0);
  EXPECT_NE(result.FOut.find(" * Версия Torvane: Неизвестна\n"), std::string::npos);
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
}

}  // namespace
}  // namespace tarnwick::test
