// The console check end to end where names are bytes and the registry is a Wine prefix's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
