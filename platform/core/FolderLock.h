// Running copies of the program take turns on a folder while one of them
// reads, compares and writes a shared file in it (the settings file, the
// vector list, the enzyme database), so that two copies ending together
// never write over each other's changes.
#pragma once

#include <string>

// Holds an exclusive advisory lock on a folder while it lives. Locking is a
// courtesy between running copies: a folder that cannot be locked (some
// network file systems) is saved without it.
class CFolderLock {
 public:
  explicit CFolderLock(const std::string& folder);
  ~CFolderLock();
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

 private:
  int m_fd;
};
