// Whole runs, their report's lines and closing message, and the folder normalisation of the
// Check button.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "engine/UJsonReport.h"
#include "support/UExpectedReport.h"
#include "support/UMemoryFileSystem.h"
#include "support/UPeWriter.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"

namespace tarnwick::test {
namespace {

// A run's report as the window's memo shows it below the banner: its lines, each ending with
// a line feed.
struct TLinesReport {
  std::string FText;
  int FFailOnLine = -1;  // the line (counted from 0) whose writing raises, or -1
  int FWritten = 0;
  TReportLines FLines{[this](std::string_view line) {
                        if (FWritten++ == FFailOnLine) {
                          throw std::runtime_error("memo full");
                        }
                        FText += line;
                        FText += '\n';
                      },
                      false};
};

// Whether the closing message of `result` is `text` in the box "Проверка завершена" with
// `icon`.
void ExpectClosingMessage(const TRunResult& result, std::string_view text, TMessageIcon icon) {
  const TClosingMessage message = ClosingMessage(result);
  EXPECT_EQ(message.Caption, "Проверка завершена");
  EXPECT_EQ(message.Text, text);
  EXPECT_EQ(message.Icon, icon);
}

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

// Whole runs: an installation, how the run ends, the report's text and the closing message.
TEST(CheckRun, WholeRuns) {
  struct TCase {
    const char* FWhat;
    // Writes the installation into the folder given; returns the folder to check.
    std::function<std::string(const TTempFolder& folder)> FMake;
    int FFailOnLine;  // the report's line whose writing raises (counted from 0), or -1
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
    TLinesReport report;
    report.FFailOnLine = test.FFailOnLine;

    const TRunResult result = RunCheck(game, {}, report.FLines);
    EXPECT_EQ(result.Outcome, test.FOutcome);
    // A run that failed says why, as the last of its problems.
    if (test.FOutcome == TRunOutcome::roFailed) {
      ASSERT_FALSE(result.Problems.empty());
      EXPECT_EQ(result.Problems.back(),
                (TCheckProblem{TProblemKind::pkRunFailed, game, "memo full"}));
    }
    // The found items come back to the caller as the summary lists them.
    std::string summary;
    for (const std::string& item : result.Found) {
      summary += "   " + item + "\n";
    }
    EXPECT_TRUE(report.FText.ends_with(result.Found.empty() ? "\n" : summary));
    EXPECT_EQ(report.FText, Lines({" * Версия Torvane: " + std::string(test.FEdition),
                                   " * Версия exe-файла: " + std::string(test.FExeVersion), ""}) +
                                FirstScanningLines(game, test.FScanningLines) + test.FTail(game));
    ExpectClosingMessage(result, test.FBox, test.FIcon);
  }
}

// The JSON document of a run that ended with an error names the error under its problems.
TEST(CheckRun, AFailedRunsDocumentSaysWhy) {
  // The document, with the third stock archive's scanning raising as a full disk would.
  class TFailingDocument final : public TCheckEvents {
   public:
    TJsonReport FDocument{"tarnwick-check", "1.0"};
    void RunStarted(const TRunHeader& header) override { FDocument.RunStarted(header); }
    void StockArchiveScanning(std::string_view path) override {
      if (++FScanned == 3) {
        throw std::runtime_error("no space left for the document");
      }
      FDocument.StockArchiveScanning(path);
    }
    void StockArchiveRead(const TStockArchive& archive) override {
      FDocument.StockArchiveRead(archive);
    }
    void ReferenceSetBuilt() override { FDocument.ReferenceSetBuilt(); }
    void ItemJudged(const TItemVerdict& item) override { FDocument.ItemJudged(item); }
    void RunSummarised(std::span<const std::string> found,
                       std::span<const TCheckProblem> problems) override {
      FDocument.RunSummarised(found, problems);
    }
    void RunFailed(std::span<const TCheckProblem> problems) override {
      FDocument.RunFailed(problems);
    }
    void GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) override {
      FDocument.GameFolderRefused(gameDir, check);
    }

   private:
    int FScanned = 0;
  };
  const TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  TFailingDocument events;
  const TRunResult result = RunCheck(game.Path(), {}, events);
  EXPECT_EQ(result.Outcome, TRunOutcome::roFailed);
  std::string compact = events.FDocument.Text();
  std::erase_if(compact, [](char c) { return c == '\n'; });
  EXPECT_NE(compact.find("\"problem\": \"check_failed\""), std::string::npos) << compact;
  EXPECT_NE(compact.find("\"reason\": \"no space left for the document\""), std::string::npos)
      << compact;
  EXPECT_NE(compact.find("\"outcome\": \"failed\""), std::string::npos);
}

// A folder that cannot be checked is not: one line says why, the JSON document names the
// problem, and the closing message says the folder was not checked.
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
    TLinesReport report;
    const TRunResult result = RunCheck(test.FFolder, {}, report.FLines);
    EXPECT_EQ(result.Outcome, TRunOutcome::roIncomplete);
    EXPECT_EQ(
        result.Problems,
        (std::vector<TCheckProblem>{{TProblemKind::pkGameFolder, test.FFolder, test.FReason}}));
    EXPECT_EQ(report.FText, test.FLine + "\n");
    ExpectClosingMessage(result, "Папка не проверена (см. логи).", TMessageIcon::miError);

    TJsonReport document("tarnwick-check", "1.0");
    RunCheck(test.FFolder, {}, document);
    std::string compact = document.Text();
    std::erase_if(compact, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_NE(compact.find("\"problems\":[{\"problem\":\"game_folder\""), std::string::npos)
        << document.Text();
    EXPECT_TRUE(compact.ends_with("\"outcome\":\"failed\"}")) << document.Text();
  }
  // A folder the disk refuses to open.
  TMemoryFileSystem files("/game");
  files.AddFile("data/data.pak", MakeZip({"GameMechanics/a"}));
  ASSERT_TRUE(files.FailListing(""));
  TLinesReport report;
  EXPECT_EQ(RunCheck("/game", {}, report.FLines, files).Outcome, TRunOutcome::roIncomplete);
  EXPECT_EQ(report.FText,
            " Папка не читается: /game (the listing of the folder broke off: "
            "Input/output error)\n");
}

// What the disk refuses to give is a problem of the run, whichever way it is read, and the
// rest of the installation is checked all the same; the report names each problem after the
// summary, and the closing message says the check is incomplete.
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
    TLinesReport report;

    const TRunResult result = RunCheck(game, {}, report.FLines, files);
    EXPECT_EQ(result.Problems, test.FProblems);
    EXPECT_EQ(result.Outcome,
              test.FProblems.empty() ? TRunOutcome::roFound : TRunOutcome::roIncomplete);
    std::vector<std::string> verdicts;
    std::vector<std::string> tail;  // the lines after the summary's heading or not-found line
    bool summarised = false;
    for (std::size_t at = 0; at < report.FText.size();) {
      const std::size_t end = report.FText.find('\n', at);
      const std::string line = report.FText.substr(at, end - at);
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
    ExpectClosingMessage(result, test.FProblems.empty() ? FoundBox : IncompleteBox,
                         TMessageIcon::miError);
  }
}

// An error that the run's error line raises as well reaches the caller.
TEST(CheckRun, ErrorWhileWritingTheErrorLineReachesTheCaller) {
  TReportLines refusing([](std::string_view) { throw std::runtime_error("memo gone"); }, false);
  TTempFolder game;
  EXPECT_THROW(RunCheck(game.Path(), {}, refusing), std::runtime_error);
}

// The JSON document handed on in parts as it is made is the one kept whole, however its parts
// fall (an add-on's list alone longer than a part); and a sink that cannot take a part ends
// the run with its error, as the text report's does.
TEST(CheckRun, TheJsonDocumentInPartsIsTheWholeOne) {
  TMemoryFileSystem files("/game");
  files.AddFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  std::vector<TZipWriterEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    entries.push_back({.Name = "GameMechanics/Units/unit_" + std::to_string(i) + ".xdb"});
  }
  files.AddFile("UserMODs/Big.pak", MakeZip(entries));
  files.AddFile("UserMODs/Other.pak", MakeZip({"GameMechanics/a.xdb"}));
  TRunOptions options;
  options.Details = true;
  TJsonReport whole("tarnwick-check", "1.0");
  RunCheck("/game", options, whole, files);
  std::vector<std::string> parts;
  TJsonReport inParts("tarnwick-check", "1.0",
                      [&parts](std::string_view part) { parts.emplace_back(part); });
  RunCheck("/game", options, inParts, files);
  std::string joined;
  for (const std::string& part : parts) {
    joined += part;
  }
  EXPECT_GT(parts.size(), 1u);
  EXPECT_EQ(joined, whole.Text());
  EXPECT_TRUE(inParts.Text().empty());

  TJsonReport refusing("tarnwick-check", "1.0",
                       [](std::string_view) { throw std::runtime_error("output gone"); });
  EXPECT_THROW(RunCheck("/game", options, refusing, files), std::runtime_error);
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
// the same folder, and the paths formed from it have `\` alone; elsewhere `\` is a character
// of a name.
TEST(NormalizeGameFolder, BothSeparatorsOnWindowsOnly) {
  constexpr bool Windows = PathDelimiter == '\\';
  struct TCase {
    const char* FText;
    const char* FOnWindows;
    const char* FElsewhere;
  } cases[] = {
      {"C:/Games/Torvane/data", "C:\\Games\\Torvane", "C:/Games/Torvane"},
      {"C:/Games/Torvane/data/", "C:\\Games\\Torvane", "C:/Games/Torvane"},
      {"C:\\Games\\Torvane/UserMODs/", "C:\\Games\\Torvane", "C:\\Games\\Torvane"},
      {"C:/Games/Torvane\\bin\\", "C:\\Games\\Torvane", "C:/Games/Torvane\\bin\\"},
      {"C:/Games/Torvane\\Maps", "C:\\Games\\Torvane", "C:/Games/Torvane\\Maps"},
      {"C:/Games/Torvane/", "C:\\Games\\Torvane", "C:/Games/Torvane"},
      {"C:/Games/Torvane//", "C:\\Games\\Torvane\\", "C:/Games/Torvane/"},
      {"C:/Games/Torvane/mydata", "C:\\Games\\Torvane\\mydata", "C:/Games/Torvane/mydata"},
      {"//server/share/Torvane", "\\\\server\\share\\Torvane", "//server/share/Torvane"},
      {"data", "data", "data"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NormalizeGameFolder(c.FText), Windows ? c.FOnWindows : c.FElsewhere) << c.FText;
  }
}

}  // namespace
}  // namespace tarnwick::test
