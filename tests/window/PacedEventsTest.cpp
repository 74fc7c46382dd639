// A run's events on their way to a window: every one passed on in order, and the window's
// pending events handled after the checker's own, at most once per interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/UCheckRun.h"
#include "support/UTempFolder.h"
#include "support/UZipWriter.h"
#include "window/UPacedEvents.h"

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;

// The names of the events received, in order.
class TEventNames final : public TCheckEvents {
 public:
  std::vector<std::string> FNames;

  void RunStarted(const TRunHeader&) override { FNames.push_back("started"); }
  void StockArchiveScanning(std::string_view) override { FNames.push_back("scanning"); }
  void StockArchiveRead(const TStockArchive&) override { FNames.push_back("read"); }
  void ReferenceSetBuilt() override { FNames.push_back("built"); }
  void ItemJudged(const TItemVerdict&) override { FNames.push_back("judged"); }
  void RunSummarised(std::span<const std::string>, std::span<const TCheckProblem>) override {
    FNames.push_back("summarised");
  }
  void RunFailed(std::span<const TCheckProblem>) override { FNames.push_back("failed"); }
  void GameFolderRefused(std::string_view, const TFolderCheck&) override {
    FNames.push_back("refused");
  }
};

// A run on one stock archive and two add-ons, its events paced by a clock that moves `step`
// each time it is asked: the events as they arrive, with "events" where the window handled
// its pending ones.
std::vector<std::string> PacedRun(std::chrono::milliseconds step) {
  TTempFolder game;
  game.WriteFile("data/data.pak", MakeZip({"GameMechanics/a.xdb"}));
  game.WriteFile("UserMODs/a.pak", MakeZip({"GameMechanics/b"}));
  game.WriteFile("UserMODs/b.pak", MakeZip({"Other/c"}));
  TEventNames names;
  std::chrono::steady_clock::time_point now;
  TPacedEvents paced(
      names, [&names] { names.FNames.push_back("events"); }, [&] { return now += step; }, 20ms);
  RunCheck(game.Path(), {}, paced);
  return names.FNames;
}

TEST(PacedEvents, PendingEventsAfterTheCheckersOwnAtMostOncePerInterval) {
  const std::vector<std::string> everyTime = {
      "started",  "scanning", "events",   "read",     "scanning",  "events", "read",
      "scanning", "events",   "read",     "scanning", "events",    "read",   "scanning",
      "events",   "read",     "scanning", "events",   "read",      "built",  "events",
      "judged",   "events",   "judged",   "events",   "summarised"};
  EXPECT_EQ(PacedRun(21ms), everyTime);
  // A clock that moves less than the interval each time: only every other time is due.
  std::vector<std::string> alternate = PacedRun(11ms);
  EXPECT_EQ(std::count(alternate.begin(), alternate.end(), "events"), 5);
  std::erase(alternate, "events");
  std::vector<std::string> unpaced = everyTime;
  std::erase(unpaced, "events");
  EXPECT_EQ(alternate, unpaced);
  // A frozen clock: once, at the first of them.
  const std::vector<std::string> frozen = PacedRun(0ms);
  EXPECT_EQ(std::count(frozen.begin(), frozen.end(), "events"), 1);
  EXPECT_EQ(frozen[2], "events");
}

}  // namespace
}  // namespace tarnwick::test
