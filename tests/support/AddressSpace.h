// Address-space limits for tests run in a child process.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

// Lets this process's address space grow by at most extra bytes from now.
inline bool LimitAddressSpaceGrowth(uint64_t extra) {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + extra;
  return pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
