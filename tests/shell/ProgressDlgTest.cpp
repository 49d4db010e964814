// The progress dialog with fake jobs: every way a run can end, each checked
// for the dialog's result, the stop flag, the joined worker and the sleep
// inhibitor taken and given back once.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/Thread.h"
#include "platform/core/TestSeams.h"
#include "shell/ProgressDlg.h"
#include "support/TestApp.h"

namespace {

using namespace std::chrono_literals;

struct FakeJob : ProgressJob {
  std::atomic<bool> returned{false};
  std::atomic<bool> release{false};
  std::atomic<bool> tickedWhileStopping{false};
  int ignoreMs = 0;        // how long the job goes on after seeing the stop flag
  bool waitForRelease = false;
  bool finishAtOnce = false;
};

UINT FakeProc(void* param) {
  auto* job = static_cast<FakeJob*>(param);
  if (job->finishAtOnce) {
    g_nProgressPercent = 100;
  } else if (job->waitForRelease) {
    while (!job->release.load()) std::this_thread::sleep_for(1ms);
  } else {
    // Works without ever raising the percentage until it is stopped.
    while (!g_bProgressCancel.load()) std::this_thread::sleep_for(2ms);
    if (job->ignoreMs) {
      g_nProgressPercent = 42;
      // Goes on regardless, until the dialog has shown it is still alive
      // (a frozen window never ticks: the job then gives up after 5 s).
      std::this_thread::sleep_for(std::chrono::milliseconds(job->ignoreMs));
      for (int i = 0; i < 2500 && !job->tickedWhileStopping.load(); ++i) std::this_thread::sleep_for(2ms);
    }
  }
  job->returned = true;
  return 0;
}

class CTestProgressDlg : public CProgressDlg {
 public:
  void OnTimer(UINT_PTR id) override {
    CProgressDlg::OnTimer(id);
    if (g_bProgressCancel.load()) {
      ++ticksWhileStopping;
      if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(1073)->GetWidget())) barWhileStopping = bar->value();
      if (job && barWhileStopping == 42) job->tickedWhileStopping = true;
      if (CWnd* stop = GetDlgItem(IDCANCEL)) stopEnabledWhileStopping |= stop->GetWidget()->isEnabled();
    }
  }
  int ticksWhileStopping = 0;
  bool stopEnabledWhileStopping = false;
  FakeJob* job = nullptr;
  int barWhileStopping = -1;
};

void PressStop(CDialog* dlg) { qobject_cast<QPushButton*>(dlg->GetDlgItem(IDCANCEL)->GetWidget())->click(); }

CWinThread* NoThread(AFX_THREADPROC, void*) { return nullptr; }

}  // namespace

TEST(ProgressDlg, EveryEndOfARun) {
  EnsureTestApp();
  enum Kind { kStopFirst, kQuick, kIgnoresStop, kFinishesAsStopped, kCannotStart, kNoThreadsLeft };
  struct Case {
    const char* what;
    Kind kind;
    INT_PTR result;
    bool cancelled;
    int inhibits;  // times the sleep inhibitor was taken (and released)
  } cases[] = {
      {"Stop before the first percent", kStopFirst, IDCANCEL, true, 1},
      {"a job under 300 ms", kQuick, IDOK, false, 1},
      {"a job that goes on 500 ms after Stop", kIgnoresStop, IDCANCEL, true, 1},
      {"a job that finishes as Stop is pressed", kFinishesAsStopped, IDCANCEL, true, 1},
      {"a starter that gives no thread", kCannotStart, IDCANCEL, true, 0},
      {"a system without threads to give", kNoThreadsLeft, IDCANCEL, true, 0},
  };
  const CProgressDlg::ThreadStarter starter = CProgressDlg::s_pfnBeginThread;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int taken = 0, released = 0;
    AfxSetSleepInhibitHook([&](bool on) { (on ? taken : released)++; });
    // A previous job's percentage is never shown: the caller resets it.
    g_nProgressPercent = 0;
    g_bProgressCancel = false;
    FakeJob job;
    job.procedure = FakeProc;
    job.ignoreMs = c.kind == kIgnoresStop ? 500 : 0;
    job.waitForRelease = c.kind == kFinishesAsStopped;
    job.finishAtOnce = c.kind == kQuick;
    if (c.kind == kCannotStart) CProgressDlg::s_pfnBeginThread = NoThread;
    if (c.kind == kNoThreadsLeft) g_TestSeams.threadStartsLeft = 0;
    CTestProgressDlg dlg;
    dlg.m_pJob = &job;
    dlg.job = &job;
    dlg.m_strCaption = u"Assembling Project";
    dlg.m_strText = u"Assembling \"p\"";
    CDialog::SetModalHook([&](CDialog* d) {
      switch (c.kind) {
        case kStopFirst:
        case kIgnoresStop:
          PressStop(d);
          break;
        case kFinishesAsStopped:
          job.release = true;
          // The job has ended and posted its end before Stop arrives.
          WaitForSingleObject(job.hThread, INFINITE);
          PressStop(d);
          break;
        default:
          break;
      }
    });
    INT_PTR result = dlg.DoModal();
    CDialog::SetModalHook(nullptr);
    CProgressDlg::s_pfnBeginThread = starter;
    g_TestSeams.Reset();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_bProgressCancel.load(), c.cancelled);
    if (c.kind != kCannotStart && c.kind != kNoThreadsLeft) {
      EXPECT_TRUE(job.returned.load()) << "the worker still ran after DoModal";
      EXPECT_EQ(WaitForSingleObject(job.hThread, 0), WAIT_OBJECT_0);
    }
    EXPECT_EQ(taken, c.inhibits);
    EXPECT_EQ(released, c.inhibits);
    if (c.kind == kIgnoresStop) {
      // The window lived on while the job wound down, with Stop disabled.
      EXPECT_GT(dlg.ticksWhileStopping, 0);
      EXPECT_EQ(dlg.barWhileStopping, 42);
      EXPECT_FALSE(dlg.stopEnabledWhileStopping);
    }
    AfxSetSleepInhibitHook(nullptr);
  }
}

namespace {
enum class Failure { kRuntime, kLength, kSystem, kNoMemory };

struct ThrowingJob : ProgressJob {
  Failure failure = Failure::kRuntime;
  std::atomic<bool> began{false};
};

UINT ThrowingProc(void* param) {
  auto* job = static_cast<ThrowingJob*>(param);
  job->began = true;
  g_nProgressPercent = 30;
  switch (job->failure) {
    case Failure::kRuntime: throw std::runtime_error("The hook failed.");
    case Failure::kLength: throw std::length_error("vector::reserve");
    case Failure::kSystem:
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    case Failure::kNoMemory: throw std::bad_alloc();
  }
  return 0;
}
}  // namespace

// A job that throws ends the dialog by itself: the text of what it threw is
// shown once, the run counts as stopped, the inhibitor is given back, and
// the program goes on (the next job runs as usual).
TEST(ProgressDlg, AJobThatThrowsEndsTheRunWithItsText) {
  EnsureTestApp();
  struct Case {
    Failure failure;
    std::u16string text;
  } cases[] = {
      {Failure::kRuntime, u"The hook failed."},
      {Failure::kLength, u"vector::reserve"},
      {Failure::kSystem, u"no thread: Resource temporarily unavailable"},
      {Failure::kNoMemory, u"Out of memory."},
  };
  std::vector<std::u16string> boxes;
  AfxSetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.failure));
    boxes.clear();
    int taken = 0, released = 0;
    AfxSetSleepInhibitHook([&](bool on) { (on ? taken : released)++; });
    g_nProgressPercent = 0;
    g_bProgressCancel = false;
    ThrowingJob job;
    job.procedure = ThrowingProc;
    job.failure = c.failure;
    CProgressDlg dlg;
    dlg.m_pJob = &job;
    dlg.m_strCaption = u"ORF Map";
    dlg.m_strText = u"Searching for ORFs...";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(job.began.load());
    EXPECT_TRUE(g_bProgressCancel.load());
    EXPECT_EQ(boxes, std::vector<std::u16string>{c.text});
    EXPECT_EQ(WaitForSingleObject(job.hThread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(released, 1);
    AfxSetSleepInhibitHook(nullptr);

    boxes.clear();
    g_bProgressCancel = false;
    FakeJob next;
    next.procedure = FakeProc;
    next.finishAtOnce = true;
    CProgressDlg again;
    again.m_pJob = &next;
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_FALSE(g_bProgressCancel.load());
    EXPECT_TRUE(boxes.empty());
  }
  AfxSetMessageBoxHook(nullptr);
}
