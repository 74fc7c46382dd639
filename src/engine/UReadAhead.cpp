#include "engine/UReadAhead.h"

#include <algorithm>

namespace tarnwick {

class TReadAhead::TAllowance final : public TReadAllowance {
 public:
  TAllowance(TReadAhead& pool, std::size_t sequence) : FPool(pool), FSequence(sequence) {}
  void Reserve(std::size_t bytes) override { FPool.Reserve(FSequence, bytes); }

 private:
  TReadAhead& FPool;
  std::size_t FSequence;
};

TReadAhead::TReadAhead(const TLimits& limits) : FLimits(limits) {
  const std::size_t threads = std::max<std::size_t>(limits.FThreads, 1);
  FHelpers.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      FHelpers.emplace_back([this] { Work(); });
    }
  } catch (...) {
    // No more threads to be had: stop and join those that started, then give up.
    {
      const std::lock_guard lock(FMutex);
      FStopping = true;
    }
    FWorkReady.notify_all();
    for (std::thread& helper : FHelpers) {
      helper.join();
    }
    throw;
  }
}

TReadAhead::~TReadAhead() {
  {
    const std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWorkReady.notify_all();
  FBytesFreed.notify_all();
  for (std::thread& helper : FHelpers) {
    helper.join();
  }
}

void TReadAhead::Push(TRead read) {
  {
    const std::lock_guard lock(FMutex);
    FEntries.push_back(TEntry{std::move(read)});
  }
  FWorkReady.notify_one();
}

void TReadAhead::TakeNext() {
  std::unique_lock lock(FMutex);
  FOldestDone.wait(lock, [this] { return FEntries.front().FDone; });
  const bool freed = FEntries.front().FReserved > 0;
  FEntries.pop_front();
  ++FFirst;
  if (!FEntries.empty()) {
    // The new oldest read is the one the consumer waits for next: its bytes leave the count.
    FBytesAhead -= FEntries.front().FReserved;
  }
  // Reads waiting for bytes may fit now, or one of them is the oldest now.
  const bool wakeReserving = !FWaitingReads.empty() && (freed || !FEntries.empty());
  // One more read may start, when the limit on reads ahead was what held it back.
  const std::size_t maxReadsAhead = std::max<std::size_t>(FLimits.FMaxReadsAhead, 1);
  const bool wakeHelper =
      FNextToStart < FFirst + FEntries.size() && FNextToStart + 1 == FFirst + maxReadsAhead;
  lock.unlock();
  if (wakeHelper) {
    FWorkReady.notify_one();
  }
  if (wakeReserving) {
    FBytesFreed.notify_all();
  }
}

std::size_t TReadAhead::PeakBytesAhead() const {
  const std::lock_guard lock(FMutex);
  return FPeakBytesAhead;
}

std::size_t TReadAhead::ReadsWaitingForBytes() const {
  const std::lock_guard lock(FMutex);
  return FWaitingReads.size();
}

void TReadAhead::Reserve(std::size_t sequence, std::size_t bytes) {
  std::unique_lock lock(FMutex);
  // Bytes go to the reads in their order: a later read that fits does not go before an
  // earlier one waiting for room, which would otherwise wait until it is the oldest.
  const auto waiting = FWaitingReads.insert(sequence);
  FBytesFreed.wait(lock, [&] {
    return FStopping || sequence == FFirst ||
           (waiting == FWaitingReads.begin() && bytes <= FLimits.FMaxBytesAhead - FBytesAhead);
  });
  FWaitingReads.erase(waiting);
  if (!FWaitingReads.empty()) {
    FBytesFreed.notify_all();  // the next in order may fit too
  }
  if (FStopping) {
    throw TReadAheadStopped();
  }
  EntryOf(sequence).FReserved += bytes;
  if (sequence != FFirst) {
    FBytesAhead += bytes;
    FPeakBytesAhead = std::max(FPeakBytesAhead, FBytesAhead);
  }
}

void TReadAhead::Work() {
  const std::size_t maxReadsAhead = std::max<std::size_t>(FLimits.FMaxReadsAhead, 1);
  std::unique_lock lock(FMutex);
  for (;;) {
    FWorkReady.wait(lock, [&] {
      return FStopping ||
             (FNextToStart < FFirst + FEntries.size() && FNextToStart < FFirst + maxReadsAhead);
    });
    if (FStopping) {
      return;
    }
    const std::size_t sequence = FNextToStart++;
    const TRead read = std::move(EntryOf(sequence).FRead);
    lock.unlock();
    TAllowance allowance(*this, sequence);
    try {
      read(allowance);
    } catch (...) {
      // Stopped while waiting for bytes, or a read that broke its promise: either way the
      // consumer finds no product and treats the read as failed.
    }
    lock.lock();
    EntryOf(sequence).FDone = true;
    if (sequence == FFirst) {
      FOldestDone.notify_one();
    }
  }
}

}  // namespace tarnwick
