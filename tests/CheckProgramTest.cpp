// The console check end to end: its stdout bytes, stderr and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/UExpectedReport.h"
#include "support/URunProgram.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// Runs the console check with `arguments`, away from the developer's own Wine prefix.
TProgramResult RunCheckProgram(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) {
  // Both names go in as a separate last argument, apart from the values in `environment`. The
  // usage-error test also passes its own HOME, so a value given there has to win over what this
  // list does to the inherited one.
  return RunProgram(TARNWICK_CHECK_PROGRAM, arguments, environment, {"WINEPREFIX", "HOME"});
}

TEST(CheckProgram, ReportsTheSampleInstallationAndExitsOne) {
  const std::string sample = TARNWICK_SAMPLE_INSTALL;
  // Captures `sample` by reference, so it must not outlive this test body.
  const auto in = [&](std::string_view relative) { return InFolder(sample, relative); };
  // The folder is normalised like the window's: a trailing separator and a known tail go.
  // On Windows the closing quote of the command line follows that separator and still ends
  // the folder.
  const TProgramResult result = RunCheckProgram({in("UserMODs/")});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(
      result.Out,
      WithPlatformLineBreaks(
          Lines({" * Версия Torvane: Torvane - Таврелон", " * Версия exe-файла: 3.1.0.0", ""}) +
          ScanningLines(sample) +
          Lines({"", "[???]  " + in("data/readme.txt"), "[!!!]  " + in("data/GameMechanics/"),
                 "[!!!]  " + in("UserMODs/BetterArmies.pak"), "[???]  " + in("UserMODs/Broken.pak"),
                 "[???]  " + in("UserMODs/MapPack.pak"), "[???]  " + in("Maps/Island.vxm"),
                 "[???]  " + in("UserCampaigns/Saga.vxc"), "", "",
                 " Файли/папки модифицирующие Torvane:", "   " + in("data/GameMechanics/"),
                 "   " + in("UserMODs/BetterArmies.pak"),
                 "Проверка завершена: Найдены файли/папки модифицирующие Torvane (см. логи)."})));
}

TEST(CheckProgram, NothingFoundExitsZero) {
  TTempFolder game;
  // The GameMechanics entry sits inside data/data.pak here and must not count as a modification,
  // unlike the loose data/GameMechanics/ folder of the sample.
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  game.WriteFile("UserMODs/Ёлка.txt");
  const TProgramResult result = RunCheckProgram({game.Path()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(
      result.Out.find(WithPlatformLineBreaks("[???]  " + game.PathOf("UserMODs/Ёлка.txt") + "\n")),
      std::string::npos);
  EXPECT_TRUE(result.Out.ends_with(WithPlatformLineBreaks(
      " Файли/папки модифицирующие Torvane не найдены\n"
      "Проверка завершена: Файли/папки модифицирующие Torvane не найдены.\n")));
}

TEST(CheckProgram, UsageErrorsExitTwoWithNothingOnStandardOutput) {
  // The four cases are an unknown long option, an unknown short one, two folders and no argument
  // at all. The vector type is spelled out because a nested braced list has no type a range-for
  // could deduce.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--frobnicate"}, {"-x"}, {"one", "two"}, {}}) {
    TTempFolder home;  // no Wine prefix here, so nothing is recorded
    const TProgramResult result = RunCheckProgram(arguments, {"HOME=" + home.Path()});
    EXPECT_EQ(result.Status, 2) << testing::PrintToString(arguments);
    EXPECT_EQ(result.Out, "") << testing::PrintToString(arguments);
    // Only the presence of a message is checked, so its wording can change freely.
    EXPECT_NE(result.Err, "") << testing::PrintToString(arguments);
  }
}

TEST(CheckProgram, HelpAndVersion) {
  const TProgramResult help = RunCheckProgram({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.starts_with("Usage: tarnwick-check "));
  for (const char* option : {"--explain", "--json", "--locate", "--help", "--version"}) {
    // The line break, two-space indent and trailing space make each option match at the start of
    // its own help line, so a mention in the usage line is not enough.
    EXPECT_NE(help.Out.find(WithPlatformLineBreaks("\n  ") + option + " "), std::string::npos)
        << option;
  }
  const TProgramResult version = RunCheckProgram({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, WithPlatformLineBreaks("tarnwick-check 1.0\n"));
}

TEST(CheckProgram, FolderAfterDoubleDashMayLookLikeAnOption) {
  TTempFolder parent;
  parent.WriteFile("-odd/data/data.pak", MakeZip({"GameMechanics/a"}));
  const TProgramResult result = RunCheckProgram({"--", parent.PathOf("-odd")});
  EXPECT_EQ(result.Status, 0);
  // The folder holds nothing but data/data.pak, so the version is reported as unknown, and that by
  // itself does not change the exit status.
  EXPECT_NE(result.Out.find(WithPlatformLineBreaks(" * Версия Torvane: Неизвестна\n")),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick::test
