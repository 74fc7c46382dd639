// Whole runs against an in-memory window, and the folder normalisation of the Check button.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UExpectedReport.h"
#include "support/UMemoryFileSystem.h"
#include "support/UPeWriter.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// The window as the run sees it: the memo as a list of lines, and the boxes shown.
class TMemoryWindow final : public TCheckWindow, private TMemoLines {
 public:
  struct TBox {
    std::string FText;
    std::string FCaption;
    TMessageIcon FIcon;
  };

  TMemoLines& MemoLines() override { return *this; }
  void ProcessPendingMessages() override { ++FProcessed; }
  void ShowMessageBox(std::string_view text, std::string_view caption, TMessageIcon icon) override {
    FBoxes.push_back({std::string(text), std::string(caption), icon});
  }

  std::string FText;  // the memo's whole text, lines ending with a line feed
  std::vector<TBox> FBoxes;
  int FProcessed = 0;
  int FFailOnAppend = -1;  // the append (counted from 0) that raises, or -1

 private:
  void SetText(std::string_view text) override {
    FText = text;
    FAppended = 0;
  }
  void Append(std::string_view line) override {
    if (FAppended++ == FFailOnAppend) {
      throw std::runtime_error("memo full");
    }
    FText += line;
    FText += '\n';
  }
  int FAppended = 0;
};

const std::string Banner = MakeBanner();

// The scanning lines for `game`, the first `count` of them when `count` is not negative.
std::string FirstScanningLines(const std::string& game, int count) {
  const std::string all = ScanningLines(game);
  std::size_t end = 0;
  for (int i = 0; i < count && end != std::string::npos; ++i) {
    end = all.find('\n', end) + 1;
  }
  return count < 0 ? all : all.substr(0, end);
}

constexpr std::string_view FoundBox = "Найдены файли/папки модифицирующие Torvane (см. логи).";
constexpr std::string_view NotFoundBox = "Файли/папки модифицирующие Torvane не найдены.";
constexpr std::string_view FailedBox = "Проверка завершена с ошибками (см. логи).";
constexpr std::string_view IncompleteBox = "Проверка неполная (см. логи).";

// Whole runs: an installation, how the run ends, the memo's text and the closing box.
TEST(CheckRun, WholeRuns) {
  struct TCase {
    const char* FWhat;
    // Writes the installation into the folder given; returns the folder to check.
    std::function<std::string(const TTempFolder& folder)> FMake;
    int FFailOnAppend;  // the memo's append that raises (counted from 0), or -1
    TRunOutcome FOutcome;
    std::string_view FEdition;
    std::string_view FExeVersion;
    int FScanningLines;  // how many scanning lines are written; -1 for all
    // The lines after the scanning lines, given the folder checked.
    std::function<std::string(const std::string& game)> FTail;
    std::string_view FBox;
    TMessageIcon FIcon;
  };
  const auto notFound = [](const std::string&) {
    return Lines({"", "", "", " Файли/папки модифицирующие Torvane не найдены"});
  };
  const std::vector<TCase> cases = {
      {"stock only",
       [](const TTempFolder& game) {
         game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
         game.WriteFile("profiles/autoexec.cfg");
         game.WriteFile("profiles/autoexec_a2.cfg");
         game.MakeFolder("UserMODs");
         return game.Path();
       },
       -1, TRunOutcome::roNothingFound, "Torvane - Мирдаска", "Неизвестна", -1, notFound,
       NotFoundBox, TMessageIcon::miInformation},
      {"a loose modifying folder",
       [](const TTempFolder& game) {
         game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
         game.MakeFolder("data/GameMechanics");
         game.WriteFile("bin/VX_Game.exe", MakePeWithVersion({1, 3, 0, 2}));
         return game.Path();
       },
       -1, TRunOutcome::roFound, "Неизвестна", "1.3.0.2", -1,
       [](const std::string& game) {
         const std::string folder = InFolder(game, "data/GameMechanics/");
         return Lines({"", "[!!!]  " + folder, "", "",
                       " Файли/папки модифицирующие Torvane:", "   " + folder});
       },
       FoundBox, TMessageIcon::miError},
      // The third scanning line, written through the checker's sink, fails.
      {"an error inside the run", [](const TTempFolder& game) { return game.Path(); }, 5,
       TRunOutcome::roFailed, "Неизвестна", "Неизвестна", 2,
       [](const std::string&) {
         return Lines({"", "", " Проверка завершена с ошибками (см. выше)"});
       },
       FailedBox, TMessageIcon::miError},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    const TTempFolder folder;
    const std::string game = test.FMake(folder);
    TMemoryWindow window;
    window.FFailOnAppend = test.FFailOnAppend;
    TCheckRun run(window, Banner);

    const TRunResult result = run.RunCheck(game);
    EXPECT_EQ(result.Outcome, test.FOutcome);
    // The found items come back to the caller as the summary lists them.
    std::string summary;
    for (const std::string& item : result.Found) {
      summary += "   " + item + "\n";
    }
    EXPECT_TRUE(window.FText.ends_with(result.Found.empty() ? "\n" : summary));
    EXPECT_EQ(window.FText,
              Banner +
                  Lines({" * Версия Torvane: " + std::string(test.FEdition),
                         " * Версия exe-файла: " + std::string(test.FExeVersion), ""}) +
                  FirstScanningLines(game, test.FScanningLines) + test.FTail(game));
    ASSERT_EQ(window.FBoxes.size(), 1u);
    EXPECT_EQ(window.FBoxes[0].FText, test.FBox);
    EXPECT_EQ(window.FBoxes[0].FCaption, "Проверка завершена");
    EXPECT_EQ(window.FBoxes[0].FIcon, test.FIcon);
  }
}

// A folder that cannot be checked is not: after the banner one line says why, and the box
// says the folder was not checked.
TEST(CheckRun, AGameFolderThatCannotBeCheckedGivesOneLineAndTheErrorBox) {
  const TTempFolder parent;
  const std::string file = parent.WriteFile("file");
  struct TCase {
    std::string FFolder;
    std::string FLine;
    std::string FReason;  // as the problem gives it
  } cases[] = {
      {parent.PathOf("Nope"), " Папка не найдена: " + parent.PathOf("Nope"), "no such folder"},
      {file, " Это не папка: " + file, "not a folder"},
      {"", " Папка не указана", "no such folder"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FFolder);
    TMemoryWindow window;
    TCheckRun run(window, Banner);
    const TRunResult result = run.RunCheck(test.FFolder);
    EXPECT_EQ(result.Outcome, TRunOutcome::roIncomplete);
    EXPECT_EQ(
        result.Problems,
        (std::vector<TCheckProblem>{{TProblemKind::pkGameFolder, test.FFolder, test.FReason}}));
    EXPECT_EQ(window.FText, Banner + test.FLine + "\n");
    ASSERT_EQ(window.FBoxes.size(), 1u);
    EXPECT_EQ(window.FBoxes[0].FText, "Папка не проверена (см. логи).");
    EXPECT_EQ(window.FBoxes[0].FCaption, "Проверка завершена");
    EXPECT_EQ(window.FBoxes[0].FIcon, TMessageIcon::miError);
  }
  // A folder the disk refuses to open.
  TMemoryFileSystem files("/game");
  files.AddFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  ASSERT_TRUE(files.FailListing(""));
  TMemoryWindow window;
  TCheckRun run(window, Banner, files);
  EXPECT_EQ(run.RunCheck("/game").Outcome, TRunOutcome::roIncomplete);
  EXPECT_EQ(window.FText, Banner +
                              " Папка не читается: /game (the listing of the folder broke off: "
                              "Input/output error)\n");
}

// What the disk refuses to give is a problem of the run, whichever way it is read, and the
// rest of the installation is checked all the same; the memo names each problem after the
// summary, and the box says the check is incomplete.
TEST(CheckRun, WhatCannotBeReadIsAProblem) {
  const std::string game = "/game";
  const auto in = [&game](std::string_view relative) { return InFolder(game, relative); };
  struct TCase {
    const char* FWhat;
    std::function<void(TMemoryFileSystem& files)> FBreak;
    std::vector<TCheckProblem> FProblems;
    std::vector<std::string> FVerdicts;  // the report's verdict lines
    bool FStock = true;                  // whether data holds a stock archive
  };
  const std::string mods = "[!!!]  " + in("UserMODs/A.pak");
  const std::string moreMods = "[!!!]  " + in("UserMODs/B.pak");
  const std::string map = "[???]  " + in("Maps/Island.vxm");
  const std::vector<TCase> cases = {
      {"nothing broken", [](TMemoryFileSystem&) {}, {}, {mods, moreMods, map}},
      {"UserMODs' listing breaks off after one name",
       [](TMemoryFileSystem& files) { ASSERT_TRUE(files.FailListing("UserMODs", 1)); },
       {{TProblemKind::pkFolder, in("UserMODs/"),
         "the listing of the folder broke off: Input/output error"}},
       {mods, map}},
      {"UserMODs' attributes cannot be read",
       [](TMemoryFileSystem& files) { ASSERT_TRUE(files.FailAttributes("UserMODs")); },
       {{TProblemKind::pkFolder, in("UserMODs/"), "cannot open the folder: Input/output error"}},
       {map}},
      {"a stock archive's attributes cannot be read",
       [](TMemoryFileSystem& files) { ASSERT_TRUE(files.FailAttributes("data/data.pak")); },
       {{TProblemKind::pkStockArchive, in("data/data.pak"), "cannot open: Input/output error"}},
       {"[???]  " + in("UserMODs/A.pak"), "[???]  " + in("UserMODs/B.pak"), map}},
      // Named once, though both the reference build and the scan need it; its archives are
      // unread, not missing.
      {"the data folder's attributes cannot be read",
       [](TMemoryFileSystem& files) { ASSERT_TRUE(files.FailAttributes("data")); },
       {{TProblemKind::pkFolder, in("data/"), "cannot open the folder: Input/output error"}},
       {"[???]  " + in("UserMODs/A.pak"), "[???]  " + in("UserMODs/B.pak"), map}},
      // The stock archives are found by name all the same.
      {"the data folder's listing breaks off",
       [](TMemoryFileSystem& files) { ASSERT_TRUE(files.FailListing("data")); },
       {{TProblemKind::pkFolder, in("data/"),
         "the listing of the folder broke off: Input/output error"}},
       {mods, moreMods, map}},
      {"no stock archive at all",
       [](TMemoryFileSystem&) {},
       {{TProblemKind::pkNoStockArchives, in("data"), ""}},
       {"[???]  " + in("UserMODs/A.pak"), "[???]  " + in("UserMODs/B.pak"), map},
       false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FWhat);
    TMemoryFileSystem files(game);
    if (test.FStock) {
      files.AddFile("data/data.pak", MakeZip({"GameMechanics/a"}));
    }
    files.AddFile("UserMODs/A.pak", MakeZip({"GameMechanics/b"}));
    files.AddFile("UserMODs/B.pak", MakeZip({"GameMechanics/c"}));
    files.AddFile("Maps/Island.vxm", MakeZip({"Maps/Island/map.xdb"}));
    test.FBreak(files);
    TMemoryWindow window;
    TCheckRun run(window, Banner, files);

    const TRunResult result = run.RunCheck(game);
    EXPECT_EQ(result.Problems, test.FProblems);
    EXPECT_EQ(result.Outcome,
              test.FProblems.empty() ? TRunOutcome::roFound : TRunOutcome::roIncomplete);
    std::vector<std::string> verdicts;
    std::vector<std::string> tail;  // the lines after the summary's heading or not-found line
    bool summarised = false;
    for (std::size_t at = 0; at < window.FText.size();) {
      const std::size_t end = window.FText.find('\n', at);
      const std::string line = window.FText.substr(at, end - at);
      if (line.starts_with("[")) {
        verdicts.push_back(line);
      } else if (summarised && !line.starts_with("   ")) {
        tail.push_back(line);
      }
      summarised = summarised || line.starts_with(" Файли/папки");
      at = end + 1;
    }
    EXPECT_EQ(verdicts, test.FVerdicts);
    std::vector<std::string> problemLines;
    for (const TCheckProblem& problem : test.FProblems) {
      problemLines.push_back(problem.Kind == TProblemKind::pkNoStockArchives
                                 ? " Стандартные архивы Torvane не найдены в " + problem.Path +
                                       ": это не папка с установленной игрой?"
                                 : " Не прочитано: " + problem.Path + " (" + problem.Reason + ")");
    }
    EXPECT_EQ(tail, problemLines);
    ASSERT_EQ(window.FBoxes.size(), 1u);
    EXPECT_EQ(window.FBoxes[0].FText, test.FProblems.empty() ? FoundBox : IncompleteBox);
    EXPECT_EQ(window.FBoxes[0].FIcon, TMessageIcon::miError);
  }
}

// Pending messages are handled after each of the checker's lines, not the run's own.
TEST(CheckRun, PendingMessagesAfterEachOfTheCheckersLines) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  TMemoryWindow window;
  TCheckRun run(window, Banner);
  run.RunCheck(game.Path());
  EXPECT_EQ(window.FProcessed, 7);
}

TEST(CheckRun, ErrorWhileWritingTheErrorLineReachesTheCallerWithoutABox) {
  // A memo that refuses every line: the run's own error line fails as well.
  struct TFailingWindow final : TCheckWindow, TMemoLines {
    TMemoLines& MemoLines() override { return *this; }
    void ProcessPendingMessages() override {}
    void ShowMessageBox(std::string_view, std::string_view, TMessageIcon) override { ++FBoxes; }
    void SetText(std::string_view) override {}
    void Append(std::string_view) override { throw std::runtime_error("memo gone"); }
    int FBoxes = 0;
  } window;
  TTempFolder game;
  TCheckRun run(window, Banner);
  EXPECT_THROW(run.RunCheck(game.Path()), std::runtime_error);
  EXPECT_EQ(window.FBoxes, 0);
}

TEST(CheckRun, SecondRunStartsFromTheBannerAgain) {
  TTempFolder game;
  game.MakeFolder("data/GameMechanics");
  TMemoryWindow window;
  TCheckRun run(window, Banner);
  run.RunCheck(game.Path());
  const std::string first = window.FText;
  run.RunCheck(game.Path());
  EXPECT_EQ(window.FText, first);
  EXPECT_EQ(window.FBoxes.size(), 2u);
}

TEST(NormalizeGameFolder, RemovesOneSeparatorThenAtMostOneKnownTail) {
  struct TCase {
    const char* FText;
    const char* FFolder;
  } cases[] = {
      {"/games/torvane/data/", "/games/torvane"},
      {"/games/torvane/UserMODs", "/games/torvane"},
      {"/games/torvane/bin/", "/games/torvane"},
      {"/games/torvane/BIN", "/games/torvane"},
      {"/games/torvane/usercampaigns", "/games/torvane"},
      {"/games/torvane/Maps/Maps", "/games/torvane/Maps"},  // one tail only
      {"/games/torvane/data//", "/games/torvane/data/"},    // one separator only
      {"/games/torvane/mydata", "/games/torvane/mydata"},
      {"/games/torvane", "/games/torvane"},
      {"/data", ""},
      {"/", ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NormalizeGameFolder(NativePath(c.FText)), NativePath(c.FFolder)) << c.FText;
  }
}

// Windows takes `/` as a separator as well as `\`, so the text a player types with either is
// the same folder; elsewhere `\` is a character of a name.
TEST(NormalizeGameFolder, BothSeparatorsOnWindowsOnly) {
  constexpr bool Windows = PathDelimiter == '\\';
  struct TCase {
    const char* FText;
    const char* FOnWindows;
    const char* FElsewhere;
  } cases[] = {
      {"C:/Games/Torvane/data", "C:/Games/Torvane", "C:/Games/Torvane"},
      {"C:/Games/Torvane/data/", "C:/Games/Torvane", "C:/Games/Torvane"},
      {"C:\\Games\\Torvane/UserMODs/", "C:\\Games\\Torvane", "C:\\Games\\Torvane"},
      {"C:/Games/Torvane\\bin\\", "C:/Games/Torvane", "C:/Games/Torvane\\bin\\"},
      {"C:/Games/Torvane\\Maps", "C:/Games/Torvane", "C:/Games/Torvane\\Maps"},
      {"C:/Games/Torvane/", "C:/Games/Torvane", "C:/Games/Torvane"},
      {"C:/Games/Torvane//", "C:/Games/Torvane/", "C:/Games/Torvane/"},
      {"C:/Games/Torvane/mydata", "C:/Games/Torvane/mydata", "C:/Games/Torvane/mydata"},
      {"data", "data", "data"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NormalizeGameFolder(c.FText), Windows ? c.FOnWindows : c.FElsewhere) << c.FText;
  }
}

TEST(Banner, SevenLinesEachEndingWithALineBreak) {
  const std::string banner = MakeBanner();
  EXPECT_EQ(banner.rfind(WithPlatformLineBreaks("Tarnwick\nVersion :  1.0\n\n"), 0), 0u);
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 7);
  EXPECT_TRUE(banner.ends_with(WithPlatformLineBreaks("\n\n\n")));
}

}  // namespace
}  // namespace tarnwick::test
