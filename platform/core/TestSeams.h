// Ways for the tests to reach what a real machine seldom does: a disk that
// fills, a thread that cannot start, a processor without wide vector
// instructions, work split finer than usual. All of them in this one place,
// each off until a test turns it on. The program reads a seam once per
// operation (a search, a write, a thread start), never inside an inner loop,
// so an untouched seam costs one load.
#pragma once

#include <atomic>
#include <cstdint>

// A write fault that kills the process once its bytes are used up: a crash
// part-way through a save.
constexpr int kWriteFaultKill = -9;

struct CTestSeams {
  // Threads that may still start before every further start fails, as when
  // the system has no more to give; -1: no limit.
  std::atomic<int64_t> threadStartsLeft{-1};

  // A failing disk: after writeFaultBudget more bytes have gone through
  // WriteFully (every file write and every save), each further write fails
  // with writeFaultErr (an errno, or kWriteFaultKill). 0: off.
  std::atomic<int> writeFaultErr{0};
  std::atomic<uint64_t> writeFaultBudget{0};
  // Copying a file's extended attributes fails.
  std::atomic<bool> attributeCopyFails{false};

  // Rows the bounded vector searches walk side by side, at most what the
  // processor takes (16 or 8; 1: one row at a time); 0: the widest it takes.
  std::atomic<int> vectorSearchLanes{0};
  // Threads that decode a project's traces as it loads and code them as it
  // is saved; 0: WorkerCount().
  std::atomic<int> projectTraceThreads{0};
  // The fewest bases the site search gives a thread; 0: the usual share.
  std::atomic<int64_t> basesPerSearchThread{0};
  // The most sites the site search sorts by counting (the indices it keeps
  // are 32-bit); 0: as many as those indices reach.
  std::atomic<uint64_t> mostCountingSortSites{0};

  // How long a folder lock is waited for, in milliseconds; 0: the usual
  // kFolderLockWaitMs.
  std::atomic<int> folderLockWaitMs{0};
  // Called by a save that replaces its file only if no other program changed
  // it (SaveMergedFile) once the new content is complete, just before it
  // looks at the file again: a test stops the process there, as a copy
  // stopped between its merge and its replacement, or changes the file.
  std::atomic<void (*)()> beforeCheckedReplace{nullptr};

  void SetWriteFault(int err, uint64_t bytesAllowed) {
    writeFaultBudget = bytesAllowed;
    writeFaultErr = err;
  }

  // Every seam off again.
  void Reset() {
    threadStartsLeft = -1;
    writeFaultErr = 0;
    writeFaultBudget = 0;
    attributeCopyFails = false;
    vectorSearchLanes = 0;
    projectTraceThreads = 0;
    basesPerSearchThread = 0;
    mostCountingSortSites = 0;
    folderLockWaitMs = 0;
    beforeCheckedReplace = nullptr;
  }
};

inline constinit CTestSeams g_TestSeams{};

// Takes one thread start from the seam's allowance: false when the start is
// to fail.
inline bool TestSeamAllowsThreadStart() {
  int64_t left = g_TestSeams.threadStartsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (g_TestSeams.threadStartsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  return true;
}
