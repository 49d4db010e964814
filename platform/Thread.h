// Worker threads, child processes and the sleep inhibitor, in the names the
// program's code uses. A HANDLE is a shared, waitable reference to a thread
// or a process; it stays valid after the thread object is gone.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GdiTypes.h"

class CWaitable;
using HANDLE = std::shared_ptr<CWaitable>;

enum : DWORD {
  WAIT_OBJECT_0 = 0,
  WAIT_TIMEOUT = 258,
  STILL_ACTIVE = 259,
  WAIT_FAILED = 0xFFFFFFFF,
  INFINITE = 0xFFFFFFFF,
  CREATE_SUSPENDED = 0x4,
  // The exit code of a thread whose procedure threw (GetThreadException
  // gives what it threw).
  THREAD_EXIT_EXCEPTION = 0xE0000001,
};
enum {
  THREAD_PRIORITY_IDLE = -15,
  THREAD_PRIORITY_LOWEST = -2,
  THREAD_PRIORITY_BELOW_NORMAL = -1,
  THREAD_PRIORITY_NORMAL = 0,
  THREAD_PRIORITY_ABOVE_NORMAL = 1,
};

// Something that ends once: a thread or a process.
class CWaitable {
 public:
  virtual ~CWaitable() = default;
  // True when it has ended within ms milliseconds (INFINITE: no limit).
  virtual bool Wait(DWORD ms) = 0;
  // STILL_ACTIVE while it runs.
  virtual DWORD ExitCode() = 0;
};

// WAIT_OBJECT_0 + index of the first ended (or, waiting for all, WAIT_OBJECT_0
// when all ended), WAIT_TIMEOUT, or WAIT_FAILED for a null handle.
DWORD WaitForSingleObject(const HANDLE& handle, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);
// The same on the user-interface thread, in slices of 300 ms with the
// pending events (timers, paints, posted messages; not user input) handled
// between them, so the windows stay alive while a job runs.
DWORD AfxWaitKeepingUiAlive(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms = INFINITE);
BOOL CloseHandle(HANDLE& handle);

using AFX_THREADPROC = UINT (*)(void* param);

class CWinThread {
 public:
  ~CWinThread();
  // Lets a thread made with CREATE_SUSPENDED run; returns the suspend count
  // before the call (0: it was running already).
  DWORD ResumeThread();
  // THREAD_PRIORITY_*: below normal puts the thread's nice value above the
  // program's own (by 5, lowest by 10, idle to 19), whatever the program
  // was started with; higher than normal is not granted to users and
  // leaves it as it is.
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority() const;

  HANDLE m_hThread;
  DWORD m_nThreadID = 0;  // the kernel's thread id
  // Deleted by its own thread when the procedure returns; clear it to keep
  // the object (then the starter deletes it after waiting).
  BOOL m_bAutoDelete = TRUE;

 private:
  friend CWinThread* AfxBeginThread(AFX_THREADPROC, void*, int, UINT, DWORD);
  friend std::exception_ptr GetThreadException(const HANDLE& thread);
  CWinThread() = default;
  struct State;
  std::shared_ptr<State> m_state;
};

// Once at start-up, before any other thread: bounds what the threads
// reserve of the address space, and starts, while there is room for them,
// the threads Qt paints on and talks to D-Bus on, and keeps them. Under an
// address-space limit (ulimit -v) painting and the sleep inhibitor then
// never wait for a thread that can no longer be started.
void AfxInitThreads();

// Runs first in every thread AfxBeginThread starts, before its procedure
// (the crash handler gives each thread its own signal stack here); null for
// none. Set once at start-up, before any thread starts.
extern void (*g_pfnThreadStartHook)();

// Starts proc(param) on a new thread. A worker never touches windows: it
// posts to them. Nothing the procedure throws leaves the thread: the thread
// ends with THREAD_EXIT_EXCEPTION and keeps the exception for whoever waits
// on it. Null, with nothing left behind, when no thread can be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0);
BOOL GetExitCodeThread(const HANDLE& thread, DWORD* code);
// What the procedure of an ended thread threw; null while it runs, when it
// returned, and for a process.
std::exception_ptr GetThreadException(const HANDLE& thread);

// ---- child processes (user-interface thread only)
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  DWORD dwProcessId = 0;
};
// Starts program (a path, or a name looked up in PATH) with args, each of
// which reaches the program as one argument exactly as given: no shell is
// involved. With outputFile set, its standard output and error go to that
// file (created or truncated); otherwise nowhere. No window is shown. FALSE
// when the program cannot be started.
BOOL AfxCreateProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                      const std::string& outputFile, PROCESS_INFORMATION* info);
BOOL GetExitCodeProcess(const HANDLE& process, DWORD* code);
// Ends the process at once; its exit code becomes code.
BOOL TerminateProcess(const HANDLE& process, UINT code);

// ---- keeping the machine awake
using EXECUTION_STATE = DWORD;
enum : EXECUTION_STATE {
  ES_SYSTEM_REQUIRED = 0x1,
  ES_DISPLAY_REQUIRED = 0x2,
  ES_AWAYMODE_REQUIRED = 0x40,
  ES_CONTINUOUS = 0x80000000,
};
// ES_CONTINUOUS with ES_SYSTEM_REQUIRED (or the display flag) asks to keep
// the machine from sleeping; ES_CONTINUOUS alone withdraws one such request.
// Requests are counted across threads: the desktop's sleep inhibitor (the
// freedesktop portal on the session bus, else logind) is taken with the first
// and released with the last; without a session bus nothing is asked.
// Returns the state before the call.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
// Tests watch the inhibitor: while set, it is called with true when the
// inhibitor would be taken and false when released, instead of the desktop.
void AfxSetSleepInhibitHook(std::function<void(bool inhibit)> hook);
