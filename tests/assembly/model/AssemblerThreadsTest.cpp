#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "assembly/model/ParallelFor.h"

// The assembler's loops run below normal priority: the user interface
// stays quick while it works.
TEST(AssemblerThreads, WorkersRunBelowNormalPriority) {
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, 0);
  std::atomic<int> lowest{-100};
  ParallelFor(64, 4, [&](int64_t) {
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return;  // the calling thread keeps its own
    errno = 0;
    lowest = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  if (lowest != -100) {
    EXPECT_EQ(lowest.load(), std::min(19, base + 5));
  }
}
