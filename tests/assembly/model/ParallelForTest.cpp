#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "assembly/model/ParallelFor.h"

// Every index is taken exactly once, whatever the number of workers and
// items (none, fewer than workers, many).
TEST(ParallelFor, EachIndexRunsOnceOnAnyNumberOfThreads) {
  for (int workers : {0, 1, 3, 8, 40})
    for (int64_t count : {0, 1, 5, 5000}) {
      std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
      ParallelFor(count, workers, [&](int64_t i) { seen[static_cast<size_t>(i)].fetch_add(1); });
      for (int64_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << workers << " workers, " << count << " items, item " << i;
    }
}

// A failing item stops the run: the exception reaches the caller after all
// threads have ended, on the calling thread or another alike.
TEST(ParallelFor, AnExceptionReachesTheCallerAfterEveryThreadEnded) {
  for (int64_t failing : {0, 1, 777}) {
    std::atomic<int> running{0};
    EXPECT_THROW(ParallelFor(1000, 8,
                             [&](int64_t i) {
                               if (i == failing) throw std::runtime_error("no memory");
                               running.fetch_add(1);
                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                               running.fetch_sub(1);
                             }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
  }
}
