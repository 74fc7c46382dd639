/*
 * Passes three of the events on before letting the window catch up, so that the handling comes
 * after what they added.
 */
#include "window/UPacedEvents.h"

#include <utility>

namespace tarnwick {

TPacedEvents::TPacedEvents(TCheckEvents& inner, std::function<void()> handlePending, TClock clock,
                           std::chrono::milliseconds interval)
    : TForwardingEvents(inner),
      FHandlePending(std::move(handlePending)),
      FClock(std::move(clock)),
      FInterval(interval) {}

void TPacedEvents::StockArchiveScanning(std::string_view path) {
  TForwardingEvents::StockArchiveScanning(path);
  HandlePendingWhenDue();
}

void TPacedEvents::ReferenceSetBuilt() {
  TForwardingEvents::ReferenceSetBuilt();
  HandlePendingWhenDue();
}

void TPacedEvents::ItemJudged(const TItemVerdict& item) {
  TForwardingEvents::ItemJudged(item);
  HandlePendingWhenDue();
}

void TPacedEvents::HandlePendingWhenDue() {
  const auto now = FClock();
  // FHandledAt means nothing until FHandled is set, so the first call skips the comparison.
  if (FHandled && now - FHandledAt < FInterval) {
    return;
  }
  FHandlePending();
  // The clock is read again so that the interval starts when handling ends; slow handling would
  // otherwise be due again at the next event.
  FHandledAt = FClock();
  FHandled = true;
}

}  // namespace tarnwick
