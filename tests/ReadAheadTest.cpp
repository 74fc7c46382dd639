// The read-ahead pool: order, the bound on bytes held ahead, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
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

}  // namespace
}  // namespace tarnwick::test
