// The threads the program starts besides the user interface's: how many it
// runs side by side, how one is started, and how far below the program a
// background one runs.
#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/TestSeams.h"

// The most threads one piece of work is spread over.
constexpr int kMostWorkers = 16;

// How many threads work spread over the processors uses: one per processor
// online, 1..kMostWorkers. The one rule for every side-by-side job (the
// assembler's worker count, project loads and saves, the site search,
// first-touching a large block).
inline int WorkerCount() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostWorkers);
}

enum class EWorkerPriority {
  kNormal,
  // Long background work (the assembler) yields to the user interface.
  kBelowNormal,
};

// How much a below-normal thread's nice value exceeds the program's.
constexpr int kBelowNormalNiceStep = 5;

// The nice value a thread `step` below the program runs at: the program's
// own (its main thread's, which the user set with nice or renice) plus
// step, at most 19. Relative to the program, never to the thread asking, so
// a background thread starting more of them does not push them further down,
// and a program started under nice never has workers above itself.
inline int NiceBelowProgram(int step) {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (nice == -1 && errno != 0) nice = 0;
  return std::min(19, nice + std::max(0, step));
}

// Puts the calling thread `step` below the program; best effort (a thread
// already further down stays there: coming back up takes rights the
// program seldom has).
inline void LowerCallingThread(int step) {
  if (step > 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceBelowProgram(step));
}

// A thread running f, or std::system_error when none can be started (the
// system has no more, or a test's seam says so).
template <class F>
std::thread StartThread(F&& f) {
  if (!TestSeamAllowsThreadStart())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::forward<F>(f));
}
