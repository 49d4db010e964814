#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/LargeBlockAllocator.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Sanitized.h"

namespace {

struct SeamsOff {
  ~SeamsOff() { g_TestSeams.Reset(); }
};

// A result that depends on every item: each slot written by its item only.
std::vector<uint64_t> Squares(int64_t count, int workers, std::set<std::thread::id>* threads = nullptr) {
  std::vector<uint64_t> out(static_cast<size_t>(count));
  std::mutex lock;
  ParallelFor(count, workers, EWorkerPriority::kNormal, [&](int64_t i) {
    out[static_cast<size_t>(i)] = static_cast<uint64_t>(i) * static_cast<uint64_t>(i) + 7;
    if (threads) {
      std::lock_guard<std::mutex> hold(lock);
      threads->insert(std::this_thread::get_id());
    }
  });
  return out;
}

}  // namespace

// Every index is taken exactly once, whatever the number of workers and
// items (none, fewer than workers, many), on no more threads than asked
// for, the calling one among them: one worker never leaves it.
TEST(ParallelFor, EachIndexRunsOnceOnTheThreadsAskedFor) {
  SeamsOff off;
  for (int workers : {0, 1, 3, 8, 40})
    for (int64_t count : {0, 1, 5, 5000}) {
      const std::string what = std::to_string(workers) + " workers, " + std::to_string(count) + " items";
      // A generous allowance: what is used of it is the threads started.
      constexpr int64_t kAllowance = 1000;
      g_TestSeams.threadStartsLeft = kAllowance;
      std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
      std::mutex lock;
      std::set<std::thread::id> threads;
      ParallelFor(count, workers, EWorkerPriority::kNormal, [&](int64_t i) {
        seen[static_cast<size_t>(i)].fetch_add(1);
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
      });
      const int64_t started = kAllowance - g_TestSeams.threadStartsLeft.load();
      g_TestSeams.threadStartsLeft = -1;
      for (int64_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << what << ", item " << i;
      const int64_t asked = std::min<int64_t>(std::clamp(workers, 1, kMostWorkers), std::max<int64_t>(count, 1));
      EXPECT_EQ(started, asked - 1) << what;
      EXPECT_LE(static_cast<int64_t>(threads.size()), asked) << what;
      if (asked == 1 && count > 0) {
        EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()}) << what;
      }
    }
}

// Threads that cannot start (the first, one in the middle, the last, every
// one) leave their share to the others: the result is the one-thread result,
// on no more threads than started.
TEST(ParallelFor, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  SeamsOff off;
  const std::vector<uint64_t> alone = Squares(20000, 1);
  // 8 workers: the calling thread and 7 started ones, at positions 0..6.
  for (int64_t failingAt : {0, 3, 6, 7}) {
    g_TestSeams.threadStartsLeft = failingAt;
    std::set<std::thread::id> threads;
    EXPECT_EQ(Squares(20000, 8, &threads), alone) << "start " << failingAt << " fails";
    EXPECT_LE(threads.size(), static_cast<size_t>(failingAt + 1)) << "start " << failingAt << " fails";
    if (failingAt == 0) {
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

// The first exception a worker throws, while others still run, reaches the
// caller once every thread has ended; nothing ends the process. With thread
// starts failing too.
TEST(ParallelFor, AWorkersExceptionReachesTheCallerAfterEveryThreadEnded) {
  SeamsOff off;
  enum class Kind { kNoMemory, kFile, kOther };
  for (Kind kind : {Kind::kNoMemory, Kind::kFile, Kind::kOther})
    for (int64_t failing : {0, 1, 777, 999})
      for (int64_t startsLeft : {-1, 0, 3}) {
        g_TestSeams.threadStartsLeft = startsLeft;
        std::atomic<int> running{0};
        std::atomic<int64_t> after{0};
        const std::string what = "kind " + std::to_string(int(kind)) + ", item " + std::to_string(failing) +
                                 ", starts " + std::to_string(startsLeft);
        auto run = [&] {
          ParallelFor(1000, 8, EWorkerPriority::kNormal, [&](int64_t i) {
            running.fetch_add(1);
            if (i == failing) {
              running.fetch_sub(1);
              if (kind == Kind::kNoMemory) throw std::bad_alloc();
              if (kind == Kind::kFile) throw CFileException(CFileException::diskFull, 28, "/tmp/x");
              throw std::runtime_error("other");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            running.fetch_sub(1);
            after.fetch_add(1);
          });
        };
        switch (kind) {
          case Kind::kNoMemory: EXPECT_THROW(run(), std::bad_alloc) << what; break;
          case Kind::kFile: EXPECT_THROW(run(), CFileException) << what; break;
          case Kind::kOther: EXPECT_THROW(run(), std::runtime_error) << what; break;
        }
        EXPECT_EQ(running.load(), 0) << what;
        // The items not yet begun were left.
        if (failing <= 777) {
          EXPECT_LT(after.load(), 900) << what;
        }
      }
}

// A large block, first touched side by side, is whole and zeroed with every
// thread start failing; out of address space, the allocation says so and
// takes nothing.
TEST(LargeBlockAllocator, ALargeBlockWithoutThreadsAndWithoutMemory) {
  SeamsOff off;
  g_TestSeams.threadStartsLeft = 0;
  CLargeBlockAllocator<uint64_t> a;
  const size_t n = (size_t(16) << 20) / sizeof(uint64_t);
  uint64_t* p = a.allocate(n);
  for (size_t i = 0; i < n; i += 4096) ASSERT_EQ(p[i], 0u);
  a.deallocate(p, n);
  g_TestSeams.threadStartsLeft = -1;
  if (kSanitized) return;  // the sanitizers' own reservations exceed any limit
  // In a child: the address space limited below the block.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(1) << 31;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    try {
      CLargeBlockAllocator<char>().allocate(size_t(3) << 30);
    } catch (const std::bad_alloc&) {
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
