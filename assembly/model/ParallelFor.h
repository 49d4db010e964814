// Work spread over a few threads for the assembler's phases.
#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Best effort: the assembler's threads yield to the user interface.
inline void LowerAssemblyThreadPriority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
}

// Runs work(i) for every i in [0, count) on up to `workers` threads (1..16),
// the calling one among them; each i is taken by exactly one thread. A
// thread that cannot be started leaves its share to the others. The first
// exception thrown by work (running out of memory) stops the rest and is
// thrown again here once every thread has ended.
template <class Work>
void ParallelFor(int64_t count, int workers, const Work& work) {
  std::atomic<int64_t> next{0};
  std::mutex failedLock;
  std::exception_ptr failed;
  auto loop = [&] {
    try {
      for (int64_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
    } catch (...) {
      next.store(count, std::memory_order_relaxed);
      std::lock_guard<std::mutex> hold(failedLock);
      if (!failed) failed = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  const int64_t extra = std::min<int64_t>(count, std::clamp(workers, 1, 16)) - 1;
  for (int64_t w = 0; w < extra; ++w) {
    try {
      threads.emplace_back([&] {
        LowerAssemblyThreadPriority();
        loop();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  loop();
  for (auto& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
}
