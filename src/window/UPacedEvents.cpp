#include "window/UPacedEvents.h"

#include <utility>

namespace tarnwick {

TPacedEvents::TPacedEvents(TCheckEvents& inner, std::function<void()> handlePending, TClock clock,
                           std::chrono::milliseconds interval)
    : FInner(inner),
      FHandlePending(std::move(handlePending)),
      FClock(std::move(clock)),
      FInterval(interval) {}

void TPacedEvents::RunStarted(const TRunHeader& header) {
  FInner.RunStarted(header);
}

void TPacedEvents::StockArchiveScanning(std::string_view path) {
  FInner.StockArchiveScanning(path);
  HandlePendingWhenDue();
}

void TPacedEvents::StockArchiveRead(const TStockArchive& archive) {
  FInner.StockArchiveRead(archive);
}

void TPacedEvents::ReferenceSetBuilt() {
  FInner.ReferenceSetBuilt();
  HandlePendingWhenDue();
}

void TPacedEvents::ItemJudged(const TItemVerdict& item) {
  FInner.ItemJudged(item);
  HandlePendingWhenDue();
}

void TPacedEvents::CollisionsFound(std::span<const std::string> found,
                                   std::span<const TCollision> collisions) {
  FInner.CollisionsFound(found, collisions);
}

void TPacedEvents::RunSummarised(std::span<const std::string> found,
                                 std::span<const TCheckProblem> problems) {
  FInner.RunSummarised(found, problems);
}

void TPacedEvents::RunFailed(std::span<const TCheckProblem> problems) {
  FInner.RunFailed(problems);
}

void TPacedEvents::GameFolderRefused(std::string_view gameDir, const TFolderCheck& check) {
  FInner.GameFolderRefused(gameDir, check);
}

void TPacedEvents::HandlePendingWhenDue() {
  const auto now = FClock();
  if (FHandled && now - FHandledAt < FInterval) {
    return;
  }
  FHandlePending();
  FHandledAt = FClock();
  FHandled = true;
}

}  // namespace tarnwick
