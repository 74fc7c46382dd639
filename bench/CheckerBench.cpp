// Inspecting a 200,000-entry add-on against the reference set of a game whose stock archive
// holds a few dozen top-level names: once when nothing touches the game (every name is looked
// at) and once when only the last entry does.
#include <benchmark/benchmark.h>

#include <string>

#include "UBenchArchive.h"
#include "engine/UModChecker.h"
#include "support/UTempFolder.h"

namespace tarnwick::test {
namespace {

// A game folder with one stock archive and the two add-ons, written once.
struct TBenchGame {
  TBenchGame() {
    std::vector<TZipWriterEntry> stock;
    for (int i = 0; i < 40; ++i) {
      stock.push_back({.Name = "StockFolder" + std::to_string(i) + "/a.xdb"});
    }
    stock.push_back({.Name = "GameMechanics/Unit/x.xdb"});
    FFolder.WriteFile("data/data.pak", MakeZip(stock));
    auto entries = BenchArchiveEntries(BenchArchiveEntryCount);
    FUntouched =
        FFolder.WriteFile("UserMODs/untouched.pak", MakeZip(entries, {.Zip64EndRecord = true}));
    entries.back().Name = "GameMechanics/Unit/y.xdb";
    FTouchedLast =
        FFolder.WriteFile("UserMODs/touched-last.pak", MakeZip(entries, {.Zip64EndRecord = true}));
    FChecker.BuildReferenceSet(FFolder.PathOf("data"));
  }
  TTempFolder FFolder;
  std::string FUntouched;
  std::string FTouchedLast;
  TModChecker FChecker;
};

const TBenchGame& Game() {
  static const TBenchGame game;
  return game;
}

void BM_ArchiveTouchesReference(benchmark::State& state, bool touchedLast) {
  const TBenchGame& game = Game();
  const std::string& path = touchedLast ? game.FTouchedLast : game.FUntouched;
  for (auto _ : state) {
    benchmark::DoNotOptimize(game.FChecker.ArchiveTouchesReference(path));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BenchArchiveEntryCount));
}
BENCHMARK_CAPTURE(BM_ArchiveTouchesReference, untouched, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArchiveTouchesReference, touched_last, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick::test
