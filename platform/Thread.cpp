#include "platform/Thread.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef TESSARIN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#endif

#include "platform/core/System.h"
#include "platform/core/WorkerThreads.h"

namespace {
pid_t ThreadId() { return pid_t(syscall(SYS_gettid)); }

// How far below the program a priority puts a thread, in nice steps.
int NiceStep(int priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority <= THREAD_PRIORITY_LOWEST) return 10;
  if (priority <= THREAD_PRIORITY_BELOW_NORMAL) return kBelowNormalNiceStep;
  return 0;
}

void ApplyPriority(pid_t tid, int priority) {
  const int step = NiceStep(priority);
  if (tid > 0 && step > 0) setpriority(PRIO_PROCESS, id_t(tid), NiceBelowProgram(step));
}

bool AllOrAny(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD* first) {
  bool all = true;
  for (DWORD i = 0; i < count; ++i) {
    if (handles[i]->Wait(0)) {
      if (!waitAll) {
        *first = i;
        return true;
      }
    } else {
      all = false;
    }
  }
  *first = 0;
  return waitAll && all;
}
}  // namespace

// ---------------------------------------------------------------- waiting

DWORD WaitForSingleObject(const HANDLE& handle, DWORD ms) { return WaitForMultipleObjects(1, &handle, FALSE, ms); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || !handles) return WAIT_FAILED;
  for (DWORD i = 0; i < count; ++i)
    if (!handles[i]) return WAIT_FAILED;
  if (count == 1) return handles[0]->Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  const uint64_t start = GetTickCount64();
  for (;;) {
    DWORD first = 0;
    if (AllOrAny(count, handles, waitAll, &first)) return WAIT_OBJECT_0 + first;
    const uint64_t spent = GetTickCount64() - start;
    if (ms != INFINITE && spent >= ms) return WAIT_TIMEOUT;
    // Several objects: look again every few milliseconds.
    DWORD slice = 5;
    if (ms != INFINITE) slice = DWORD(std::min<uint64_t>(slice, ms - spent));
    handles[0]->Wait(slice);
  }
}

DWORD AfxWaitKeepingUiAlive(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  const uint64_t start = GetTickCount64();
  for (;;) {
    DWORD slice = 300;
    const uint64_t spent = GetTickCount64() - start;
    if (ms != INFINITE) slice = DWORD(std::min<uint64_t>(slice, spent >= ms ? 0 : ms - spent));
    DWORD r = WaitForMultipleObjects(count, handles, waitAll, slice);
    if (r != WAIT_TIMEOUT) return r;
    if (ms != INFINITE && GetTickCount64() - start >= ms) return WAIT_TIMEOUT;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

BOOL CloseHandle(HANDLE& handle) {
  if (!handle) return FALSE;
  handle.reset();
  return TRUE;
}

// ---------------------------------------------------------------- threads

void AfxInitThreads() {
  // glibc gives threads that allocate side by side heap arenas of their
  // own, up to eight per processor, and each reserves 64 MB of address
  // space: under a limit it was those reservations, not the data, that ran
  // out. Two arenas cost nothing measurable in the project load and the
  // assembler (fewer were even faster, the pages touched being reused).
  mallopt(M_ARENA_MAX, 2);

  // Qt fills large areas and converts large images on its global pool's
  // threads and waits for them; a pool thread that cannot be started leaves
  // its task unrun and the user interface waiting for ever. So the pool's
  // threads start now, with stacks the size of ours, and never expire;
  // painting then never asks for a new one. More than eight gain nothing
  // there.
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setStackSize(uint(kThreadStackBytes));
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(std::min(pool->maxThreadCount(), 8));
  // Each task holds its thread until every one has started, so that each
  // runs on a thread of its own. The state is shared, not on this stack: a
  // task whose thread could not start is never run, and waiting for it is
  // bounded.
  struct Starting {
    QSemaphore running, release;
  };
  auto starting = std::make_shared<Starting>();
  const int count = pool->maxThreadCount();
  for (int i = 0; i < count; ++i)
    pool->start([starting] {
      starting->running.release();
      starting->release.acquire();
    });
  starting->running.tryAcquire(count, 5000);
  starting->release.release(count);

#ifdef TESSARIN_HAVE_DBUS
  // Qt's D-Bus layer runs on a thread of its own, started on its first use,
  // which then waits for it: the sleep inhibitor's first use, on a job's
  // thread, would wait for ever when no thread can start by then. Any call
  // starts it; disconnecting a connection that was never made does nothing
  // else.
  QDBusConnection::disconnectFromBus(QStringLiteral("tessarin-start-up"));
#endif
}

// The thread's shared state. Every value that passes between threads is an
// atomic with release and acquire ordering; the mutex and condition only put
// waiters to sleep and wake them.
struct CWinThread::State : CWaitable {
  std::mutex lock;
  std::condition_variable changed;
  std::atomic<bool> done{false};
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
  std::atomic<DWORD> suspendCount{0};
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  std::atomic<pid_t> tid{0};
  // What the procedure threw; written before done is set, read after.
  std::exception_ptr failure;

  // Wakes every waiter after a change of the values above.
  void Signal() {
    { std::lock_guard<std::mutex> l(lock); }
    changed.notify_all();
  }
  template <class Pred>
  bool SleepUntil(Pred pred, DWORD ms) {
    std::unique_lock<std::mutex> l(lock);
    if (ms == INFINITE) {
      changed.wait(l, pred);
      return true;
    }
    return changed.wait_for(l, std::chrono::milliseconds(ms), pred);
  }
  bool Wait(DWORD ms) override { return SleepUntil([this] { return done.load(std::memory_order_acquire); }, ms); }
  DWORD ExitCode() override { return exitCode.load(std::memory_order_acquire); }
};

CWinThread::~CWinThread() = default;

void (*g_pfnThreadStartHook)() = nullptr;

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority, UINT, DWORD flags) {
  if (!proc) return nullptr;
  std::shared_ptr<CWinThread::State> state;
  CWinThread* thread = nullptr;
  try {
    // Owned here until the thread runs: a thread that cannot start (no
    // memory, no threads left) takes its object with it.
    std::unique_ptr<CWinThread> owned(new CWinThread);
    state = std::make_shared<CWinThread::State>();
    state->priority = priority;
    state->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    owned->m_state = state;
    owned->m_hThread = state;
    thread = owned.get();
    StartThread([thread, state, proc, param] {
      // The id is filled in before the procedure runs, so it is there when
      // AfxBeginThread returns and the starter never touches the object after.
      thread->m_nThreadID = DWORD(ThreadId());
      state->tid.store(pid_t(thread->m_nThreadID), std::memory_order_release);
      state->Signal();
      state->SleepUntil([&] { return state->suspendCount.load(std::memory_order_acquire) == 0; }, INFINITE);
      ApplyPriority(state->tid, state->priority.load(std::memory_order_acquire));
      UINT code = THREAD_EXIT_EXCEPTION;
      try {
        if (g_pfnThreadStartHook) g_pfnThreadStartHook();
        code = proc(param);
      } catch (...) {
        // Unwinding out of the thread would end the program: the exception
        // waits for whoever waits on the thread.
        state->failure = std::current_exception();
      }
      if (thread->m_bAutoDelete) delete thread;
      state->exitCode.store(code, std::memory_order_release);
      state->done.store(true, std::memory_order_release);
      state->Signal();
    }).detach();
    owned.release();
  } catch (const std::exception&) {
    return nullptr;
  }
  state->SleepUntil([&] { return state->tid.load(std::memory_order_acquire) != 0; }, INFINITE);
  return thread;
}

DWORD CWinThread::ResumeThread() {
  // The last resume releases the worker, which may end at once and, auto
  // deleted, take this object with it: only the state, held here, is
  // touched after the swap.
  const std::shared_ptr<State> state = m_state;
  DWORD before = state->suspendCount.load(std::memory_order_acquire);
  while (before > 0 && !state->suspendCount.compare_exchange_weak(before, before - 1, std::memory_order_acq_rel)) {
  }
  if (before == 1) state->Signal();
  return before;
}

BOOL CWinThread::SetThreadPriority(int priority) {
  m_state->priority.store(priority, std::memory_order_release);
  // A running thread gets its new nice value at once; a suspended one when it starts.
  if (m_state->suspendCount.load(std::memory_order_acquire) == 0 && !m_state->done.load(std::memory_order_acquire))
    ApplyPriority(m_state->tid, priority);
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return m_state->priority.load(std::memory_order_acquire); }

BOOL GetExitCodeThread(const HANDLE& thread, DWORD* code) {
  if (!thread || !code) return FALSE;
  *code = thread->ExitCode();
  return TRUE;
}

std::exception_ptr GetThreadException(const HANDLE& thread) {
  auto* state = dynamic_cast<CWinThread::State*>(thread.get());
  if (!state || !state->done.load(std::memory_order_acquire)) return nullptr;
  return state->failure;
}

// ---------------------------------------------------------------- processes

namespace {
class CProcessHandle : public CWaitable {
 public:
  CProcessHandle() { m_process.setProcessChannelMode(QProcess::MergedChannels); }
  ~CProcessHandle() override {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  bool Wait(DWORD ms) override {
    if (m_process.state() == QProcess::NotRunning) return true;
    return m_process.waitForFinished(ms == INFINITE ? -1 : int(std::min<DWORD>(ms, 0x7FFFFFFF)));
  }
  DWORD ExitCode() override {
    if (!Wait(0)) return STILL_ACTIVE;
    if (m_terminated) return m_code;
    return m_process.exitStatus() == QProcess::NormalExit ? DWORD(m_process.exitCode()) : DWORD(1);
  }
  QProcess m_process;
  bool m_terminated = false;
  DWORD m_code = 0;
};
}  // namespace

BOOL AfxCreateProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                      const std::string& outputFile, PROCESS_INFORMATION* info) {
  if (program.empty() || !info) return FALSE;
  auto handle = std::make_shared<CProcessHandle>();
  QProcess& p = handle->m_process;
  QStringList list;
  for (const std::string& a : args) list.append(QString::fromStdString(a));
  if (!workDir.empty()) p.setWorkingDirectory(QString::fromStdString(workDir));
  if (outputFile.empty()) p.setStandardOutputFile(QProcess::nullDevice());
  else p.setStandardOutputFile(QString::fromStdString(outputFile), QIODevice::Truncate);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(QString::fromStdString(program), list, QIODevice::ReadOnly);
  if (!p.waitForStarted(10000)) return FALSE;
  info->hProcess = handle;
  info->dwProcessId = DWORD(p.processId());
  return TRUE;
}

BOOL GetExitCodeProcess(const HANDLE& process, DWORD* code) {
  if (!process || !code) return FALSE;
  *code = process->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(const HANDLE& process, UINT code) {
  auto* p = dynamic_cast<CProcessHandle*>(process.get());
  if (!p) return FALSE;
  if (p->m_process.state() == QProcess::NotRunning) return FALSE;
  p->m_terminated = true;
  p->m_code = code;
  p->m_process.kill();
  p->m_process.waitForFinished(5000);
  return TRUE;
}

// ---------------------------------------------------------------- sleep inhibitor

namespace {
struct Inhibitor {
  std::mutex lock;
  int count = 0;
  std::function<void(bool)> hook;
#ifdef TESSARIN_HAVE_DBUS
  QString portalRequest;             // the portal's handle of our request
  QDBusUnixFileDescriptor logindFd;  // logind keeps the inhibitor while we hold this
#endif

  void Take() {
    if (hook) return hook(true);
#ifdef TESSARIN_HAVE_DBUS
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    QVariantMap options{{QStringLiteral("reason"), QStringLiteral("A job is running")}};
    call << QString() << uint(4 | 8) << options;  // suspend and idle
    QDBusReply<QDBusObjectPath> reply = session.call(call, QDBus::Block, 5000);
    if (reply.isValid()) {
      portalRequest = reply.value().path();
      return;
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep:idle") << QStringLiteral("Tessarin") << QStringLiteral("A job is running")
            << QStringLiteral("block");
    QDBusReply<QDBusUnixFileDescriptor> fd = system.call(inhibit, QDBus::Block, 5000);
    if (fd.isValid()) logindFd = fd.value();
#endif
  }

  void Release() {
    if (hook) return hook(false);
#ifdef TESSARIN_HAVE_DBUS
    if (!portalRequest.isEmpty()) {
      QDBusConnection::sessionBus().call(
          QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), portalRequest,
                                         QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")),
          QDBus::Block, 5000);
      portalRequest.clear();
    }
    logindFd = QDBusUnixFileDescriptor();
#endif
  }
};
Inhibitor& TheInhibitor() {
  static Inhibitor inhibitor;
  return inhibitor;
}
}  // namespace

void AfxSetSleepInhibitHook(std::function<void(bool)> hook) {
  Inhibitor& in = TheInhibitor();
  std::lock_guard<std::mutex> l(in.lock);
  in.hook = std::move(hook);
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  Inhibitor& in = TheInhibitor();
  std::lock_guard<std::mutex> l(in.lock);
  const EXECUTION_STATE before = ES_CONTINUOUS | (in.count > 0 ? EXECUTION_STATE(ES_SYSTEM_REQUIRED) : EXECUTION_STATE(0));
  if (!(flags & ES_CONTINUOUS)) return before;  // a one-off nudge: nothing to keep
  if (flags & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED)) {
    if (in.count++ == 0) in.Take();
  } else if (in.count > 0) {
    if (--in.count == 0) in.Release();
  }
  return before;
}
