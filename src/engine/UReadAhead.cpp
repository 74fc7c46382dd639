#include "engine/UReadAhead.h"

#include <algorithm>
#include <system_error>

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
  if (limits.Threads == 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "a read-ahead without threads");
  }
  // The first helper starts the others: starting a thread takes a while on some systems
  // (0.1-0.2 ms each under a virtual machine), and the caller has its own work to go on with.
  const std::size_t others = limits.Threads - 1;
  FFirstHelper = std::thread([this, others] {
    StartHelpers(others);
    Work();
  });
}

TReadAhead::~TReadAhead() {
  {
    const std::lock_guard lock(FMutex);
    FStopping = true;
    for (const auto& [sequence, waiter] : FWaitingReads) {
      waiter->FWake.notify_one();  // under the lock: the waiter lives on its thread's stack
    }
  }
  FWorkReady.notify_all();
  FFirstHelper.join();  // after it, the helpers it started are all in FHelpers
  for (std::thread& helper : FHelpers) {
    helper.join();
  }
}

void TReadAhead::StartHelpers(std::size_t count) {
  try {
    FHelpers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      {
        const std::lock_guard lock(FMutex);
        if (FStopping) {
          return;
        }
      }
      FHelpers.emplace_back([this] { Work(); });
    }
  } catch (const std::exception&) {
    // No more threads or memory to be had: the pool reads with the helpers it has.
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
  FEntries.pop_front();
  ++FFirst;
  if (!FEntries.empty()) {
    // The new oldest read is the one the consumer waits for next: its bytes leave the count.
    FBytesAhead -= FEntries.front().FReserved;
  }
  // Reads waiting for bytes may fit now, or the first of them is the oldest now.
  GrantWaiting();
  // One more read may start, when the limit on reads ahead was what held it back.
  const std::size_t maxReadsAhead = std::max<std::size_t>(FLimits.MaxReadsAhead, 1);
  const bool wakeHelper =
      FNextToStart < FFirst + FEntries.size() && FNextToStart + 1 == FFirst + maxReadsAhead;
  lock.unlock();
  if (wakeHelper) {
    FWorkReady.notify_one();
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

bool TReadAhead::Fits(std::size_t sequence, std::size_t bytes) const {
  return sequence == FFirst || bytes <= FLimits.MaxBytesAhead - FBytesAhead;
}

void TReadAhead::Grant(std::size_t sequence, std::size_t bytes) {
  EntryOf(sequence).FReserved += bytes;
  if (sequence != FFirst) {
    FBytesAhead += bytes;
    FPeakBytesAhead = std::max(FPeakBytesAhead, FBytesAhead);
  }
}

void TReadAhead::GrantWaiting() {
  // The oldest read never waits for room, and every read waiting is at least as young.
  while (!FWaitingReads.empty()) {
    const auto first = FWaitingReads.begin();
    const auto [sequence, waiter] = *first;
    if (!Fits(sequence, waiter->FBytes)) {
      return;
    }
    Grant(sequence, waiter->FBytes);
    waiter->FGranted = true;
    waiter->FWake.notify_one();  // under the lock: the waiter lives on its thread's stack
    FWaitingReads.erase(first);
  }
}

void TReadAhead::Reserve(std::size_t sequence, std::size_t bytes) {
  std::unique_lock lock(FMutex);
  if (FStopping) {
    throw TReadAheadStopped();
  }
  // Bytes go to the reads in their order: a later read that fits does not go before an
  // earlier one waiting for room, which would otherwise wait until it is the oldest.
  const bool olderWaiting = !FWaitingReads.empty() && FWaitingReads.begin()->first < sequence;
  if (!olderWaiting && Fits(sequence, bytes)) {
    Grant(sequence, bytes);
    return;
  }
  TWaiter waiter(bytes);
  FWaitingReads.emplace(sequence, &waiter);
  waiter.FWake.wait(lock, [&] { return waiter.FGranted || FStopping; });
  if (!waiter.FGranted) {
    FWaitingReads.erase(sequence);
    throw TReadAheadStopped();
  }
}

void TReadAhead::Work() {
  const std::size_t maxReadsAhead = std::max<std::size_t>(FLimits.MaxReadsAhead, 1);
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
