// A run's events on their way to a window's memo: each passed on to the listener it wraps,
// and after each of the checker's own (a stock archive about to be read, the reference set
// built, an item judged) the window's pending events handled, the first time at once, then at
// most every interval: often enough for the window to stay painted and movable, seldom enough
// that a run of thousands of lines is not spent redrawing the memo. Knows no toolkit.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "window/UForwardingEvents.h"

namespace tarnwick {

class TPacedEvents final : public TForwardingEvents {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  // `handlePending` lets the window handle what is waiting; `clock` tells the time between
  // events. `inner` must outlive this object.
  TPacedEvents(TCheckEvents& inner, std::function<void()> handlePending, TClock clock,
               std::chrono::milliseconds interval);

  void StockArchiveScanning(std::string_view path) override;
  void ReferenceSetBuilt() override;
  void ItemJudged(const TItemVerdict& item) override;

 private:
  // Handles the pending events when the interval has passed since the last time.
  void HandlePendingWhenDue();

  std::function<void()> FHandlePending;
  TClock FClock;
  std::chrono::milliseconds FInterval;
  std::chrono::steady_clock::time_point FHandledAt;
  bool FHandled = false;  // pending events handled at least once
};

}  // namespace tarnwick
