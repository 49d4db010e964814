// The progress dialog under which a long job runs on a worker thread.
//
// One job at a time: the percentage and the stop flag are process-wide. The
// caller resets both, fills a record that starts with ProgressJob and runs
// the dialog; the job raises g_nProgressPercent and returns soon after it
// sees g_bProgressCancel. The dialog keeps the machine awake while the job
// runs and ends by itself when the job returns; after DoModal the worker has
// always ended, and the run was stopped exactly when g_bProgressCancel is set.
// A job that throws ends the dialog too: DoModal shows what it threw
// ("Out of memory." when memory ran out) and the run counts as stopped.
// The end of the session stops the job as Stop does.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/Dialog.h"
#include "platform/Thread.h"

extern std::atomic<int> g_nProgressPercent;
extern std::atomic<bool> g_bProgressCancel;

// The head of every job record; the job's own fields follow it.
struct ProgressJob {
  AFX_THREADPROC procedure = nullptr;  // gets the record's address
  HANDLE hThread;                      // the worker, null until started
  HWND hDialog = nullptr;              // the progress dialog, set before the worker starts
  // The worker's THREAD_PRIORITY_*, from its start: below normal for work
  // that yields to the user interface, as the assembler's does on every
  // thread that does it, this one included.
  int priority = THREAD_PRIORITY_NORMAL;
};

class CProgressDlg : public CDialog {
 public:
  CProgressDlg();

  // IDOK when the job finished, IDCANCEL when it was stopped, failed or
  // could not start; the worker has returned either way.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnOK() override;
  void OnCancel() override;

  ProgressJob* m_pJob = nullptr;
  std::u16string m_strCaption;
  std::u16string m_strText;

  // How the worker is started: suspended, so that the dialog takes the
  // thread object (it is not deleted by its thread) before the job runs.
  // Tests make it fail.
  using ThreadStarter = CWinThread* (*)(AFX_THREADPROC proc, void* param);
  static ThreadStarter s_pfnBeginThread;

 private:
  void WaitForWorker();
  bool m_bStopping = false;
  // The worker's thread object, deleted here once the worker has ended.
  std::unique_ptr<CWinThread> m_pThread;
};
