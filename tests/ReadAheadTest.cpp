// The read-ahead pool: order, the bound on bytes held ahead, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/UReadAhead.h"

namespace tarnwick::test {
namespace {

TEST(ReadAhead, ConsumerTakesEveryReadInOrderAndTheBytesAheadStayUnderTheBound) {
  // Sizes around the bound, one far above it: a read larger than the bound must still run
  // once the consumer waits for it, and never while it is ahead.
  constexpr std::size_t Bound = 1000;
  const std::vector<std::size_t> sizes = {300, 700, 50, 5000, 999, 1, 1000, 400, 400, 400};
  for (const std::size_t threads : {1u, 3u, 16u}) {
    std::vector<int> produced(200, -1);
    TReadAhead pool({threads, Bound, 64});
    for (std::size_t i = 0; i < produced.size(); ++i) {
      pool.Push([&produced, &sizes, i](TReadAllowance& allowance) {
        // Two reservations per read, as an archive's tail and then its directory.
        allowance.Reserve(sizes[i % sizes.size()] / 2);
        allowance.Reserve(sizes[i % sizes.size()] - sizes[i % sizes.size()] / 2);
        produced[i] = static_cast<int>(i);
      });
    }
    for (std::size_t i = 0; i < produced.size(); ++i) {
      pool.TakeNext();
      ASSERT_EQ(produced[i], static_cast<int>(i)) << threads << " threads";
    }
    EXPECT_LE(pool.PeakBytesAhead(), Bound) << threads << " threads";
  }
}

// Bytes go to the reads in their order: a small read may not slip past a larger one that
// waits for room, or the larger one waits until it is the consumer's next (a stock archive's
// large directory would then be read only once the check has reached it).
TEST(ReadAhead, ReadsGetTheirBytesInTheirOrder) {
  // Each read asks only when told, so the order they ask in is the one described.
  std::atomic<bool> release = false;
  std::atomic<int> mayAsk = 1;
  std::mutex mutex;
  std::vector<int> reserved;
  {
    TReadAhead pool({4, 100, 1000});
    pool.Push([&](TReadAllowance&) {
      while (!release) {
        std::this_thread::yield();
      }
    });
    const auto reading = [&](int read, std::size_t bytes) {
      return [&, read, bytes](TReadAllowance& allowance) {
        while (mayAsk < read) {
          std::this_thread::yield();
        }
        allowance.Reserve(bytes);
        {
          const std::lock_guard lock(mutex);
          reserved.push_back(read);
        }
        if (read == 1) {
          mayAsk = 2;
        }
      };
    };
    pool.Push(reading(1, 60));  // fits
    pool.Push(reading(2, 60));  // does not fit beside the first: waits
    pool.Push(reading(3, 30));  // would fit, but asks after one that waits
    while (pool.ReadsWaitingForBytes() < 1) {
      std::this_thread::yield();
    }
    mayAsk = 3;
    // Time for the last read to slip past, were it let.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      const std::lock_guard lock(mutex);
      EXPECT_EQ(reserved, std::vector<int>{1});
    }
    release = true;
    for (int i = 0; i < 4; ++i) {
      pool.TakeNext();
    }
  }
  EXPECT_EQ(reserved.size(), 3u);
}

TEST(ReadAhead, StoppingEndsReadsWaitingForBytesAndStartsNoMore) {
  std::atomic<int> started = 0;
  std::atomic<int> stopped = 0;
  std::atomic<int> finished = 0;
  {
    TReadAhead pool({4, 100, 1000});
    for (int i = 0; i < 50; ++i) {
      pool.Push([&](TReadAllowance& allowance) {
        ++started;
        try {
          allowance.Reserve(60);  // two such reads ahead do not fit: the rest wait
        } catch (const TReadAheadStopped&) {
          ++stopped;
          throw;
        }
        ++finished;
      });
    }
    // The first read goes on as the consumer's next and the second fits ahead of it; the
    // next four fill the helpers, waiting for bytes.
    while (started < 6) {
      std::this_thread::yield();
    }
    pool.TakeNext();  // lets the third through; the consumer then leaves
  }
  EXPECT_GE(finished, 2);
  EXPECT_LE(finished, 3);
  EXPECT_GE(stopped, 3);
  EXPECT_EQ(started, finished + stopped);
  EXPECT_LE(started, 7);  // no read starts once the pool stops
}

// The first helper starts the others while the caller goes on: a pool stopped at once, or
// after one read, ends cleanly whatever number of helpers it was given.
TEST(ReadAhead, PoolStoppedWhileItsHelpersStartEndsCleanly) {
  for (const std::size_t threads : {1u, 2u, 16u, 64u}) {
    { const TReadAhead stoppedAtOnce({threads, 100, 10}); }
    TReadAhead pool({threads, 100, 10});
    std::atomic<int> ran = 0;
    pool.Push([&ran](TReadAllowance&) { ++ran; });
    pool.TakeNext();
    EXPECT_EQ(ran, 1) << threads << " threads";
  }
}

}  // namespace
}  // namespace tarnwick::test
