// Whole runs against an in-memory window, and the folder normalisation of the Check button.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UExpectedReport.h"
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

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

const std::string Banner = MakeBanner();

TEST(CheckRun, StockOnlyInstallationEndsWithNotFoundAndInformationBox) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  game.WriteFile("profiles/autoexec.cfg");
  game.WriteFile("profiles/autoexec_a2.cfg");
  game.MakeFolder("UserMODs");
  TMemoryWindow window;
  TCheckRun run(window, Banner);

  EXPECT_EQ(run.RunCheck(game.Path()), TRunOutcome::roNothingFound);
  EXPECT_EQ(
      window.FText,
      Banner +
          Lines({" * Версия Torvane: Torvane - Мирдаска", " * Версия exe-файла: Неизвестна", ""}) +
          ScanningLines(game.Path()) +
          Lines({"", "", "", " Файли/папки модифицирующие Torvane не найдены"}));
  ASSERT_EQ(window.FBoxes.size(), 1u);
  EXPECT_EQ(window.FBoxes[0].FText, "Файли/папки модифицирующие Torvane не найдены.");
  EXPECT_EQ(window.FBoxes[0].FCaption, "Проверка завершена");
  EXPECT_EQ(window.FBoxes[0].FIcon, TMessageIcon::miInformation);
  // Pending messages are handled after each of the checker's lines, not the run's own.
  EXPECT_EQ(window.FProcessed, 7);
}

TEST(CheckRun, LooseModifyingFolderIsSummarisedAndRaisesTheErrorBox) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  game.MakeFolder("data/GameMechanics");
  game.WriteFile("bin/VX_Game.exe", MakePeWithVersion({1, 3, 0, 2}));
  TMemoryWindow window;
  TCheckRun run(window, Banner);

  EXPECT_EQ(run.RunCheck(game.Path()), TRunOutcome::roFound);
  const std::string folder = game.PathOf("data/GameMechanics/");
  EXPECT_EQ(window.FText,
            Banner + Lines({" * Версия Torvane: Неизвестна", " * Версия exe-файла: 1.3.0.2", ""}) +
                ScanningLines(game.Path()) +
                Lines({"", "[!!!]  " + folder, "", "",
                       " Файли/папки модифицирующие Torvane:", "   " + folder}));
  ASSERT_EQ(window.FBoxes.size(), 1u);
  EXPECT_EQ(window.FBoxes[0].FText, "Найдены файли/папки модифицирующие Torvane (см. логи).");
  EXPECT_EQ(window.FBoxes[0].FIcon, TMessageIcon::miError);
}

TEST(CheckRun, MissingInstallationFolderRunsWithUnknownsAndEmptyScans) {
  TTempFolder parent;
  const std::string game = parent.PathOf("nowhere");
  TMemoryWindow window;
  TCheckRun run(window, Banner);
  EXPECT_EQ(run.RunCheck(game), TRunOutcome::roNothingFound);
  EXPECT_EQ(window.FText,
            Banner +
                Lines({" * Версия Torvane: Неизвестна", " * Версия exe-файла: Неизвестна", ""}) +
                ScanningLines(game) +
                Lines({"", "", "", " Файли/папки модифицирующие Torvane не найдены"}));
}

TEST(CheckRun, ErrorInsideTheRunEndsItWithTheErrorLineAndErrorBox) {
  TTempFolder game;
  TMemoryWindow window;
  window.FFailOnAppend = 5;  // the third scanning line, written through the checker's sink
  TCheckRun run(window, Banner);

  EXPECT_EQ(run.RunCheck(game.Path()), TRunOutcome::roFailed);
  const std::string scanning = ScanningLines(game.Path());
  const std::string firstTwo = scanning.substr(0, scanning.find('\n', scanning.find('\n') + 1) + 1);
  EXPECT_EQ(window.FText,
            Banner +
                Lines({" * Версия Torvane: Неизвестна", " * Версия exe-файла: Неизвестна", ""}) +
                firstTwo + Lines({"", "", " Проверка завершена с ошибками (см. выше)"}));
  ASSERT_EQ(window.FBoxes.size(), 1u);
  EXPECT_EQ(window.FBoxes[0].FText, "Найдены файли/папки модифицирующие Torvane (см. логи).");
  EXPECT_EQ(window.FBoxes[0].FIcon, TMessageIcon::miError);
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

TEST(Banner, SevenLinesEachEndingWithALineBreak) {
  const std::string banner = MakeBanner();
  EXPECT_EQ(banner.rfind(WithPlatformLineBreaks("Tarnwick\nVersion :  1.0\n\n"), 0), 0u);
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 7);
  EXPECT_TRUE(banner.ends_with(WithPlatformLineBreaks("\n\n\n")));
}

}  // namespace
}  // namespace tarnwick::test
