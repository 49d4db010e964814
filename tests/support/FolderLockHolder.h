// Another process holding a folder's lock for good, as a copy of the program
// stopped during its own save, or a hung network folder, would: a child that
// takes the lock and keeps it until the holder is destroyed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that hangs and is killed
      ::close(ready[0]);
      int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char c = 'l';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c;
    m_bHeld = m_pid > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~FolderLockHolder() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  bool Held() const { return m_bHeld; }

 private:
  pid_t m_pid = -1;
  bool m_bHeld = false;
};
