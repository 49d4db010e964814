// One running copy of the program in a child process, for tests of what
// copies sharing a data folder do to the files in it: the child starts (loads
// what a copy loads), waits for its turn, then runs its exit (its change and
// the exit save) and ends with the status that returns (2: an exception).
// A copy whose exit sets g_TestSeams.beforeCheckedReplace to StopHere stops
// in its exit save between its merge and its replacement, as one the system
// stopped there would, until Resume; it goes on without stopping again.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/core/TestSeams.h"

class ProgramCopy {
 public:
  std::string log;  // where its error stream goes from its exit on, when set

  ProgramCopy() = default;
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  ~ProgramCopy() {
    if (m_pid <= 0) return;  // a test that failed half-way leaves no child behind
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    ::close(m_go);
  }

  template <typename StartFn, typename ExitFn>
  void Start(StartFn start, ExitFn exit) {
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    m_pid = ::fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that hangs and is killed
      ::close(toChild[1]);
      ::close(toParent[0]);
      start();
      char c = 'l';
      if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(3);
      if (!log.empty()) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(4);
      }
      int status = 2;
      try {
        status = exit();
      } catch (...) {
      }
      ::_exit(status);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    m_go = toChild[1];
    char c;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);  // started
    ::close(toParent[0]);
  }

  // Lets it run its exit.
  void Release() {
    char c = 'g';
    ASSERT_EQ(::write(m_go, &c, 1), 1);
  }
  // Waits for its end: its status, -1 when it did not end normally.
  int Wait() {
    int status = 0;
    EXPECT_EQ(::waitpid(m_pid, &status, 0), m_pid);
    m_pid = -1;
    ::close(m_go);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits until it stopped itself at StopHere; Resume lets it go on.
  void WaitStopped() {
    int status = 0;
    ASSERT_EQ(::waitpid(m_pid, &status, WUNTRACED), m_pid);
    if (WIFSTOPPED(status)) return;
    m_pid = -1;
    ::close(m_go);
    FAIL() << "it ended instead, status " << status;
  }
  void Resume() { ASSERT_EQ(::kill(m_pid, SIGCONT), 0); }

  // In this process: the next merged save, once merged, finds the file at
  // path rewritten with bytes, as another copy saving again in that instant
  // leaves it; its next turn goes through.
  static void SavesAgainBeforeTheReplace(const std::string& path, const std::string& bytes) {
    s_againPath = path;
    s_againBytes = bytes;
    g_TestSeams.beforeCheckedReplace = [] {
      g_TestSeams.beforeCheckedReplace = nullptr;
      std::ofstream(s_againPath, std::ios::binary) << s_againBytes;
    };
  }

  // Stops the process once: a later turn of the same save goes through.
  static void StopHere() {
    g_TestSeams.beforeCheckedReplace = nullptr;
    ::raise(SIGSTOP);
  }

 private:
  pid_t m_pid = -1;
  int m_go = -1;
  static inline std::string s_againPath, s_againBytes;
};
