#include "platform/core/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/core/TestSeams.h"

CFolderLock::CFolderLock(const std::string& folder)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (m_fd < 0) return;
  // Polled rather than waited for: a holder that never lets go (a copy
  // stopped during its own save, a hung network folder) must not keep this
  // one from ending.
  const int waitMs = g_TestSeams.folderLockWaitMs > 0 ? g_TestSeams.folderLockWaitMs.load() : kFolderLockWaitMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here: saved without
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr,
                   "tessarin: the folder %s stayed locked by another program for %d s; saving without waiting "
                   "for it\n",
                   folder.c_str(), (waitMs + 999) / 1000);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_bLocked = true;
}

CFolderLock::~CFolderLock() {
  if (m_fd >= 0) ::close(m_fd);
}
