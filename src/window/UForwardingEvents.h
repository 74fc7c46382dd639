// A run's events passed on, each as it comes, to the listener wrapped: the base of the
// window's listeners that add something to some events (pacing, the reasons of the verdicts)
// and must pass every event on, including events added later. Adds nothing itself.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/UCheckReport.h"

namespace tarnwick {

class TForwardingEvents : public TCheckEvents {
 public:
  // `inner` must outlive this object.
  explicit TForwardingEvents(TCheckEvents& inner) : FInner(inner) {}

  void RunStarted(const TRunHeader& header) override { FInner.RunStarted(header); }
  void StockArchiveScanning(std::string_view path) override { FInner.StockArchiveScanning(path); }
  void StockArchiveRead(const TStockArchive& archive) override { FInner.StockArchiveRead(archive); }
  void ReferenceSetBuilt() override { FInner.ReferenceSetBuilt(); }
  void ItemJudged(const TItemVerdict& item) override { FInner.ItemJudged(item); }
  void CollisionsFound(std::span<const std::string> found,
                       std::span<const TCollision> collisions) override {
    FInner.CollisionsFound(found, collisions);
  }
  void RunSummarised(std::span<const std::string> found,
                     std::span<const TCheckProblem> problems) override {
    FInner.RunSummarised(found, problems);
  }
  void RunFailed(std::span<const TCheckProblem> problems) override { FInner.RunFailed(problems); }
  void GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) override {
    FInner.GameFolderRefused(gameDir, check);
  }

 private:
  TCheckEvents& FInner;
};

}  // namespace tarnwick
