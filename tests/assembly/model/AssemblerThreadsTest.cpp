#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "assembly/model/ParallelFor.h"
#include "platform/core/TestSeams.h"

extern char** environ;

namespace {
constexpr const char* kNicedCopy = "TESSARIN_NICED_COPY";

// The nice value of the calling thread.
int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}
}  // namespace

// The assembler's loops run below normal priority on every thread that
// takes an item, so the user interface stays quick while it works: below
// the program's own nice value, whatever the program was started with (the
// test runs once more in a copy of this program started further down). A
// calling thread at normal priority is never lowered: it leaves its share
// to one more worker, and works only when no worker can start; one already
// below normal (a job thread) takes its share.
TEST(AssemblerThreads, WorkersRunBelowNormalPriority) {
  struct SeamsOff {
    ~SeamsOff() { g_TestSeams.Reset(); }
  } off;
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  const int below = std::min(19, base + 5);
  struct Case {
    const char* what;
    bool callerBelow;   // the loop is run from a thread lowered for its life
    int64_t startsLeft;  // -1: every start succeeds
    int started;         // threads started besides the calling one
    int callerItems;     // -1: any number
  } cases[] = {
      {"from a thread at normal priority", false, -1, 4, 0},
      {"from a thread at normal priority, no thread starting", false, 0, 0, 64},
      {"from a job thread below normal", true, -1, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex lock;
    std::set<int> nices;
    std::atomic<int> callerItems{0};
    int callerAfter = -100;
    constexpr int64_t kAllowance = 1000;
    g_TestSeams.threadStartsLeft = c.startsLeft < 0 ? kAllowance : c.startsLeft;
    auto run = [&] {
      if (c.callerBelow) LowerCallingThread(kBelowNormalNiceStep);
      const pid_t caller = static_cast<pid_t>(syscall(SYS_gettid));
      ParallelFor(64, 4, [&](int64_t) {
        // Long enough that every started thread takes items.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (static_cast<pid_t>(syscall(SYS_gettid)) == caller) {
          callerItems.fetch_add(1);
          if (!c.callerBelow) return;  // works at its own priority, checked after
        }
        const int nice = OwnNice();
        std::lock_guard<std::mutex> hold(lock);
        nices.insert(nice);
      });
      callerAfter = OwnNice();
    };
    if (c.callerBelow) {
      std::thread(run).join();
    } else {
      run();
    }
    const int64_t left = g_TestSeams.threadStartsLeft.load();
    EXPECT_EQ(c.startsLeft < 0 ? kAllowance - left : 0, c.started);
    if (c.started > 0) {
      EXPECT_EQ(nices, std::set<int>{below});
    }
    if (c.callerItems >= 0) {
      EXPECT_EQ(callerItems.load(), c.callerItems);
    }
    if (!c.callerBelow) {
      EXPECT_EQ(callerAfter, base) << "the calling thread was lowered";
    }
  }
  if (std::getenv(kNicedCopy)) return;

  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string marker = std::string(kNicedCopy) + "=1";
  std::string filter = "--gtest_filter=AssemblerThreads.WorkersRunBelowNormalPriority";
  std::string env = "env", nice = "nice", by = "-n", steps = "7";
  char* argv[] = {env.data(), marker.data(), nice.data(), by.data(), steps.data(), exe, filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "env", nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "under nice -n 7 the workers ran at the wrong nice value";
}
