// Running copies of the program take turns on a folder while one of them
// reads, compares and writes a shared file in it (the settings file, the
// vector list, the enzyme database), so that two copies ending together
// never write over each other's changes.
#pragma once

#include <string>

// How long a save waits for another copy's lock before it goes on without.
inline constexpr int kFolderLockWaitMs = 3000;

// Holds an exclusive advisory lock on a folder while it lives. Locking is a
// courtesy between running copies: a folder that cannot be locked (some
// network file systems) is saved without it, and so is one whose lock
// another process holds for longer than kFolderLockWaitMs (said on the error
// stream, as the message log has closed by the exit saves).
class CFolderLock {
 public:
  explicit CFolderLock(const std::string& folder);
  ~CFolderLock();
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

  // Whether the lock is held (false: saving without it).
  bool IsLocked() const { return m_bLocked; }

 private:
  int m_fd;
  bool m_bLocked = false;
};
