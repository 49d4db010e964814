// The threads the program starts besides the user interface's: how many it
// runs side by side, how one is started, and how far below the program a
// background one runs.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/core/Sanitized.h"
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
// program seldom has, so only a thread that does nothing but background
// work is lowered, for its life, and never the user interface's).
inline void LowerCallingThread(int step) {
  if (step > 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), NiceBelowProgram(step));
}

// Whether the calling thread runs at least `step` below the program, as a
// thread started for background work does.
inline bool CallingThreadRunsBelow(int step) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  if (nice == -1 && errno != 0) return true;  // unknown: as before the check
  return nice >= NiceBelowProgram(step);
}

// The stack of every thread the program starts, its pool for painting
// included. The deepest work done on one (the assembler's alignments,
// decoding and coding traces, the site search) takes under 128 KB; the
// system's default, the stack limit (8 MB), reserves that much address
// space per thread, which under an address-space limit (ulimit -v) ran out
// before the memory for the data did. The sanitizers' frames are several
// times larger.
constexpr size_t kThreadStackBytes = kSanitized ? size_t(4) << 20 : size_t(1) << 20;

// A started thread with a stack of kThreadStackBytes, joined or detached
// once as a std::thread is; one still joinable when destroyed ends the
// program, as a std::thread does.
class CWorkerThread {
 public:
  CWorkerThread() = default;
  CWorkerThread(CWorkerThread&& other) noexcept
      : m_thread(other.m_thread), m_joinable(std::exchange(other.m_joinable, false)) {}
  CWorkerThread& operator=(CWorkerThread&&) = delete;
  ~CWorkerThread() {
    if (m_joinable) std::terminate();
  }
  void join() {
    pthread_join(m_thread, nullptr);
    m_joinable = false;
  }
  void detach() {
    pthread_detach(m_thread);
    m_joinable = false;
  }

 private:
  template <class F>
  friend CWorkerThread StartThread(F&& f);
  pthread_t m_thread{};
  bool m_joinable = false;
};

// A thread running f, or std::system_error when none can be started (the
// system has no more, or no address space for another stack, or a test's
// seam says so). Nothing f throws may leave it: that ends the program.
template <class F>
CWorkerThread StartThread(F&& f) {
  if (!TestSeamAllowsThreadStart())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  using Body = std::decay_t<F>;
  auto body = std::make_unique<Body>(std::forward<F>(f));
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) throw std::system_error(err, std::generic_category());
  pthread_attr_setstacksize(&attr, kThreadStackBytes);
  CWorkerThread thread;
  const int err = pthread_create(
      &thread.m_thread, &attr,
      [](void* p) noexcept -> void* {
        std::unique_ptr<Body> run(static_cast<Body*>(p));
        (*run)();
        return nullptr;
      },
      body.get());
  pthread_attr_destroy(&attr);
  if (err) throw std::system_error(err, std::generic_category());
  body.release();  // the thread's now
  thread.m_joinable = true;
  return thread;
}
