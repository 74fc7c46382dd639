// A small pool of threads that runs reads ahead of one consumer, which takes their results
// strictly in the order the reads were queued. Reads start in that order and ask for the bytes
// they are about to hold before holding them; the pool keeps the bytes held by reads the
// consumer has not reached (the one it waits for next aside) under a bound, and the number of
// reads ahead of it under another. The reads only fetch: what they produce is handed to the
// consumer's thread, which does everything else. Knows nothing of files or archives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

// Thrown inside a read that asks for bytes while the pool is stopping: the read gives up.
class TReadAheadStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "read-ahead stopped"; }
};

// What a running read may ask of its pool.
class TReadAllowance {
 public:
  // Waits until `bytes` more fit under the pool's bound, or until this read is the one the
  // consumer takes next (which always goes on, however large). The bytes count as held until
  // the consumer takes the read. Throws TReadAheadStopped when the pool stops meanwhile.
  virtual void Reserve(std::size_t bytes) = 0;

 protected:
  ~TReadAllowance() = default;
};

class TReadAhead {
 public:
  struct TLimits {
    std::size_t Threads;        // helper threads (none: the pool cannot start)
    std::size_t MaxBytesAhead;  // bytes held by reads beyond the consumer's next
    std::size_t MaxReadsAhead;  // reads started and not yet taken, at least one
  };

  // A read runs on a helper thread and stores what it produces where its consumer will look.
  // It must not throw, except TReadAheadStopped from Reserve.
  using TRead = std::function<void(TReadAllowance&)>;

  // Starts the first helper. Throws std::system_error when it cannot be started (the system
  // has no thread to give, or the limits allow none).
  explicit TReadAhead(const TLimits& limits);
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;
  // Stops: reads waiting for bytes give up, reads not started never start, and the helpers
  // are joined once the reads running finish their current system call.
  ~TReadAhead();

  // Queues a read after all others.
  void Push(TRead read);
  // Waits until the oldest read not yet taken has run (there must be one), then takes it:
  // its bytes no longer count.
  void TakeNext();

  // The most bytes ever held by reads beyond the consumer's next: never above the bound.
  std::size_t PeakBytesAhead() const;
  // How many reads are waiting for bytes now.
  std::size_t ReadsWaitingForBytes() const;

 private:
  class TAllowance;
  struct TEntry {
    TRead FRead;
    std::size_t FReserved = 0;
    bool FDone = false;
  };
  // A read waiting in Reserve, on its own thread's stack; woken only when its bytes are
  // granted or the pool stops.
  struct TWaiter {
    explicit TWaiter(std::size_t bytes) : FBytes(bytes) {}
    std::size_t FBytes;
    bool FGranted = false;
    std::condition_variable FWake;
  };

  // Runs on the first helper: starts `count` more, fewer when the system has no more threads
  // to give or the pool is stopping.
  void StartHelpers(std::size_t count);
  void Work();
  void Reserve(std::size_t sequence, std::size_t bytes);
  // Whether `bytes` for read `sequence` may be held now, regardless of reads waiting.
  bool Fits(std::size_t sequence, std::size_t bytes) const;
  void Grant(std::size_t sequence, std::size_t bytes);
  // Grants the waiting reads, in order, as long as the first of them fits.
  void GrantWaiting();
  TEntry& EntryOf(std::size_t sequence) { return FEntries[sequence - FFirst]; }

  const TLimits FLimits;
  mutable std::mutex FMutex;
  // Each waits for one thing, so that an event wakes only those it concerns: with many
  // helpers and thousands of small reads, waking all of them at each step costs more than
  // the reads. For the same reason a read waiting for bytes is woken alone, once they are
  // its own.
  std::condition_variable FWorkReady;   // helpers: a read may be started, or stop
  std::condition_variable FOldestDone;  // the consumer, in TakeNext
  std::deque<TEntry> FEntries;          // the reads not yet taken, oldest first
  std::size_t FFirst = 0;               // the sequence number of FEntries.front()
  std::size_t FNextToStart = 0;         // the sequence number of the next read to start
  std::size_t FBytesAhead = 0;          // reserved by reads not taken, the oldest aside
  std::size_t FPeakBytesAhead = 0;
  std::map<std::size_t, TWaiter*> FWaitingReads;  // the reads waiting in Reserve, by sequence
  bool FStopping = false;
  // Last: started once everything above is ready. The first helper starts the others; only
  // it writes FHelpers, which is read once it has been joined.
  std::vector<std::thread> FHelpers;
  std::thread FFirstHelper;
};

}  // namespace tarnwick
