#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "platform/core/Exception.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/TestSeams.h"
#include "platform/core/WorkerThreads.h"
#include "support/AddressSpace.h"
#include "platform/core/Sanitized.h"
#include "support/TestApp.h"

namespace {

struct Job {
  std::atomic<bool> go{false};  // the job runs until told to end
  std::atomic<int> nice{-100};
  std::atomic<bool> started{false};
};

UINT RunJob(void* p) {
  auto* job = static_cast<Job*>(p);
  job->started = true;
  errno = 0;
  job->nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  while (!job->go) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 42;
}

TEST(Threads, WaitedForWhileTimersStillFire) {
  EnsureTestApp();
  Job job;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The job ends only after the timer has fired a few times during the wait.
    if (++ticks == 3) job.go = true;
  });
  timer.start();
  CWinThread* thread = AfxBeginThread(RunJob, &job, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  HANDLE h = thread->m_hThread;
  EXPECT_GT(thread->m_nThreadID, 0u);
  EXPECT_NE(pid_t(thread->m_nThreadID), getpid());
  // Suspended: it has not run yet.
  EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(job.started);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(AfxWaitKeepingUiAlive(1, &h, TRUE), WAIT_OBJECT_0);
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 42u);
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(job.nice, std::min(19, base + 5));  // below normal
  delete thread;
}

TEST(Threads, WaitForOneOrForAll) {
  EnsureTestApp();
  Job quick, slow;
  quick.go = true;
  // Auto-deleted threads: the handles, taken before they run, outlive the
  // thread objects.
  CWinThread* threads[2] = {AfxBeginThread(RunJob, &slow, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED),
                            AfxBeginThread(RunJob, &quick, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED)};
  HANDLE h[2] = {threads[0]->m_hThread, threads[1]->m_hThread};
  for (CWinThread* t : threads) t->ResumeThread();
  EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 5000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, h, TRUE, 30), WAIT_TIMEOUT);
  slow.go = true;
  EXPECT_EQ(AfxWaitKeepingUiAlive(2, h, TRUE, 10000), WAIT_OBJECT_0);
  HANDLE none;
  EXPECT_EQ(WaitForSingleObject(none, 0), WAIT_FAILED);
}

UINT CountRun(void* p) {
  static_cast<std::atomic<int>*>(p)->fetch_add(1);
  return 0;
}

// Resumed at once, an auto-deleted worker may end and delete its thread
// object while ResumeThread still runs: it must touch nothing of that object
// after releasing the worker (the sanitizer builds see a use after free).
// Another thread keeps asking whether the newest worker has ended, as a
// window polling its job does; that is what lets a worker pass its start
// while the resume is still under way, so the thread checker sees the race
// in every run, not in one of five.
TEST(Threads, AutoDeletedThreadsEndingAsTheyAreResumed) {
  EnsureTestApp();
  std::atomic<int> ran{0};
  constexpr int kThreads = 300;
  std::vector<HANDLE> handles;
  handles.reserve(kThreads);
  std::atomic<CWaitable*> newest{nullptr};
  std::jthread poller([&](std::stop_token stop) {
    while (!stop.stop_requested())
      if (CWaitable* w = newest.load()) w->Wait(0);
  });
  for (int i = 0; i < kThreads; ++i) {
    CWinThread* t = AfxBeginThread(CountRun, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    handles.push_back(t->m_hThread);
    newest = handles.back().get();  // kept alive by the list
    EXPECT_EQ(t->ResumeThread(), 1u);
  }
  poller.request_stop();
  poller.join();
  for (HANDLE& h : handles) EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), kThreads);
}

// What a worker can throw: each kind ends its thread, never the program,
// and waits there for whoever waits on the thread, with the text the user
// is shown for it.
enum class Throw { kNothing, kRuntime, kLength, kSystem, kNoMemory, kFile, kNotStandard };

UINT ThrowingRun(void* p) {
  switch (*static_cast<Throw*>(p)) {
    case Throw::kNothing: return 7;
    case Throw::kRuntime: throw std::runtime_error("The hook failed.");
    case Throw::kLength: {
      volatile size_t tooMany = size_t(-1) / 2;  // beyond what a vector can hold
      std::vector<int>().reserve(tooMany);
      break;
    }
    case Throw::kSystem: throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no mutex");
    case Throw::kNoMemory: throw std::bad_alloc();
    case Throw::kFile: throw CFileException(CFileException::diskFull, ENOSPC, "/data/project.gpj");
    case Throw::kNotStandard: throw 42;
  }
  return 0;
}

TEST(Threads, WhatAWorkerThrowsWaitsForTheWaiter) {
  EnsureTestApp();
  const std::u16string fileText = CFileException(CFileException::diskFull, ENOSPC, "/data/project.gpj").GetErrorText();
  struct Case {
    Throw kind;
    std::u16string text;  // empty: the thread returned
  } cases[] = {
      {Throw::kNothing, u""},
      {Throw::kRuntime, u"The hook failed."},
      {Throw::kLength, u"vector::reserve"},
      {Throw::kSystem, u"no mutex: Resource temporarily unavailable"},
      {Throw::kNoMemory, u"Out of memory."},
      {Throw::kFile, fileText},
      {Throw::kNotStandard, u"An unknown error occurred."},
  };
  for (const bool autoDelete : {true, false})
    for (Case& c : cases) {
      SCOPED_TRACE(std::to_string(int(c.kind)) + (autoDelete ? ", auto-deleted" : ", kept"));
      CWinThread* thread = AfxBeginThread(ThrowingRun, &c.kind, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
      ASSERT_NE(thread, nullptr);
      thread->m_bAutoDelete = autoDelete;
      HANDLE h = thread->m_hThread;
      EXPECT_EQ(GetThreadException(h), nullptr);  // not run yet
      thread->ResumeThread();
      ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
      DWORD code = 0;
      EXPECT_TRUE(GetExitCodeThread(h, &code));
      EXPECT_EQ(code, c.text.empty() ? 7u : DWORD(THREAD_EXIT_EXCEPTION));
      EXPECT_EQ(ExceptionText(GetThreadException(h)), c.text);
      if (!autoDelete) delete thread;
    }
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(AfxCreateProcess("true", {}, "", "", &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(GetThreadException(pi.hProcess), nullptr);
}

// A thread the system cannot start: no thread object is left behind (the
// leak checker of the sanitizer build sees one), and the next start works.
TEST(Threads, AThreadThatCannotStartLeavesNothing) {
  EnsureTestApp();
  std::atomic<int> ran{0};
  g_TestSeams.threadStartsLeft = 0;
  EXPECT_EQ(AfxBeginThread(CountRun, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED), nullptr);
  EXPECT_EQ(AfxBeginThread(CountRun, &ran), nullptr);
  g_TestSeams.Reset();
  CWinThread* t = AfxBeginThread(CountRun, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  HANDLE h = t->m_hThread;
  t->ResumeThread();
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
}

// Started as the program starts, then with no room left for another
// thread's stack, a large translucent fill (which Qt spreads over its
// pool's threads and waits for) ends and draws.
[[noreturn]] void PaintWithNoThreadLeftToStart() {
  AfxInitThreads();
  EnsureTestApp();
  QImage image(1200, 1200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  if (!LimitAddressSpaceGrowth(512u << 10)) std::_Exit(3);
  try {
    StartThread([] {}).join();
    std::_Exit(4);  // the limit left room for a thread
  } catch (const std::system_error&) {
  }
  alarm(20);  // a painting waiting for ever ends here, by the signal
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0, 0, 255, 128));
  painter.end();
  const QColor middle = image.pixelColor(600, 600);
  std::_Exit(middle.blue() == 255 && middle.red() > 100 && middle.red() < 160 ? 0 : 5);
}

// How many threads ParallelFor had running at once, each holding blocks
// of `held` bytes in all until every one has arrived (or 5 s have passed).
size_t ThreadsAtOnce(int count, size_t held) {
  std::atomic<int> arrived{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  ParallelFor(count, count, EWorkerPriority::kNormal, [&](int64_t) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t n = 0; n < held; n += 1024) blocks.emplace_back(new char[1024]());
    {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    }
    arrived.fetch_add(1);
    for (int ms = 0; arrived.load() < count && ms < 5000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  return threads.size();
}

// The heap arenas malloc keeps.
int HeapArenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  int arenas = 0;
  for (const char* p = text; (p = std::strstr(p, "<heap nr=")); ++p) ++arenas;
  std::free(text);
  return arenas;
}

// Started as the program starts, a thread reserves about what it uses:
// sixteen start side by side with 32 MB of address space to spare, and
// sixteen allocating side by side share two heap arenas.
[[noreturn]] void ThreadsSideBySide() {
  AfxInitThreads();
  if (!LimitAddressSpaceGrowth(32u << 20)) std::_Exit(3);
  const size_t started = ThreadsAtOnce(16, 0);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
  const size_t allocating = ThreadsAtOnce(16, 256u << 10);
  const int arenas = HeapArenas();
  std::fprintf(stderr, "%zu started, %zu allocating in %d arenas\n", started, allocating, arenas);
  std::_Exit(started == 16 && allocating == 16 && arenas <= 2 ? 0 : 4);
}

TEST(Threads, AThreadReservesAboutWhatItUses) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit here allows";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ThreadsSideBySide(), ::testing::ExitedWithCode(0), "");
}

TEST(Threads, PaintingNeedsNoThreadStartedLater) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit here allows";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PaintWithNoThreadLeftToStart(), ::testing::ExitedWithCode(0), "");
}

TEST(Processes, ArgumentsArriveAsTheyAreWithoutAShell) {
  EnsureTestApp();
  QTemporaryDir dir;
  const std::string marker = dir.filePath(QStringLiteral("marker")).toStdString();
  const std::vector<std::string> words = {"two words", "\"double\" and 'single'", "$(touch " + marker + ")",
                                          "`touch " + marker + "`", "a; touch " + marker + " && echo", "*", "",
                                          "back\\slash", "\xC3\xBCnicode"};
  std::vector<std::string> args = {"%s|\\n"};
  args.insert(args.end(), words.begin(), words.end());
  const std::string out = dir.filePath(QStringLiteral("out.txt")).toStdString();
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(AfxCreateProcess("printf", args, dir.path().toStdString(), out, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  QFile f(QString::fromStdString(out));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), qsizetype(words.size() + 1));
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(lines[qsizetype(i)].toStdString(), words[i] + "|");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
}

TEST(Processes, PollTerminateAndFailures) {
  EnsureTestApp();
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(AfxCreateProcess("sleep", {"30"}, "", "", &pi));
  EXPECT_GT(pi.dwProcessId, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 7));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 8));  // already ended

  // A program that fails reports its own exit code.
  ASSERT_TRUE(AfxCreateProcess("sh", {"-c", "exit 3"}, "", "", &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  // A program that does not exist does not start.
  PROCESS_INFORMATION none;
  EXPECT_FALSE(AfxCreateProcess("/nonexistent/tessarin-no-such-program", {}, "", "", &none));
  EXPECT_FALSE(none.hProcess);
}

TEST(SleepInhibitor, CountedAcrossRequests) {
  std::vector<bool> calls;
  AfxSetSleepInhibitHook([&](bool on) { calls.push_back(on); });
  struct Step {
    EXECUTION_STATE flags, before;
  };
  const EXECUTION_STATE kKeep = ES_CONTINUOUS | ES_SYSTEM_REQUIRED, kIdle = ES_CONTINUOUS;
  const Step steps[] = {
      {kIdle, kIdle},                   // nothing to withdraw
      {ES_SYSTEM_REQUIRED, kIdle},      // a one-off nudge keeps nothing
      {kKeep, kIdle},                   // taken
      {kKeep | ES_DISPLAY_REQUIRED, kKeep},
      {kIdle, kKeep},
      {kIdle, kKeep},                   // released with the last
      {kIdle, kIdle},
  };
  for (const Step& s : steps) EXPECT_EQ(SetThreadExecutionState(s.flags), s.before);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  // From several threads at once the count stays exact.
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i)
    workers.emplace_back([] {
      for (int k = 0; k < 100; ++k) {
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        SetThreadExecutionState(ES_CONTINUOUS);
      }
    });
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
  EXPECT_EQ(calls.size() % 2, 0u);
  EXPECT_FALSE(calls.back());
  AfxSetSleepInhibitHook(nullptr);
}

}  // namespace
