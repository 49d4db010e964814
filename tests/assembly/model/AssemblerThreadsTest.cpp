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
#include <string>
#include <thread>

#include "assembly/model/ParallelFor.h"

extern char** environ;

namespace {
constexpr const char* kNicedCopy = "TESSARIN_NICED_COPY";
}

// The assembler's loops run below normal priority: the user interface
// stays quick while it works. Below the program's own nice value, whatever
// the program was started with: the test runs once more in a copy of this
// program started further down.
TEST(AssemblerThreads, WorkersRunBelowNormalPriority) {
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  std::atomic<int> workers{-100};
  ParallelFor(64, 4, [&](int64_t) {
    // Long enough that every started thread takes items.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return;  // the calling thread keeps its own
    errno = 0;
    workers = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  ASSERT_NE(workers.load(), -100) << "no worker took an item";
  EXPECT_EQ(workers.load(), std::min(19, base + 5));
  errno = 0;
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), base) << "the calling thread was lowered";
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
