// Work spread over a few threads, the calling one among them: the one way
// the program runs a loop side by side.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/core/WorkerThreads.h"

// Runs work(i) for every i in [0, count) on up to `workers` threads
// (1..kMostWorkers; WorkerCount() spreads it over the processors), the
// calling one among them; each i is taken by exactly one thread. A thread
// that cannot be started (no memory for its stack, no threads left) leaves
// its share to the others, down to the calling thread alone.
// Below-normal work runs below normal on every thread that does it: a
// calling thread above that (the user interface, a job thread at normal
// priority) waits while one more worker takes its share, and works itself
// only when no worker could be started. The first exception thrown by work
// (running out of memory, a file error) stops the items not yet begun and
// is thrown again here once every thread has ended; the others' exceptions
// are dropped.
template <class Work>
void ParallelFor(int64_t count, int workers, EWorkerPriority priority, const Work& work) {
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
  const bool callerWorks =
      priority == EWorkerPriority::kNormal || CallingThreadRunsBelow(kBelowNormalNiceStep);
  int64_t extra = std::min<int64_t>(count, std::clamp(workers, 1, kMostWorkers)) - (callerWorks ? 1 : 0);
  std::vector<CWorkerThread> threads;
  try {
    threads.reserve(static_cast<size_t>(std::max<int64_t>(extra, 0)));
  } catch (...) {
    extra = 0;  // no memory even for the list: the calling thread does it all
  }
  for (int64_t w = 0; w < extra; ++w) {
    try {
      threads.push_back(StartThread([&loop, priority] {
        if (priority == EWorkerPriority::kBelowNormal) LowerCallingThread(kBelowNormalNiceStep);
        loop();
      }));
    } catch (...) {
      break;  // the threads started so far and this one do the work
    }
  }
  if (callerWorks || threads.empty()) loop();
  for (CWorkerThread& t : threads) t.join();
  if (failed) std::rethrow_exception(failed);
}
