#include "shell/ProgressDlg.h"

#include <exception>

#include "appcore/LogDocument.h"
#include "platform/App.h"
#include "platform/core/Exception.h"
#include "platform/Wnd.h"
#include "resources/ResourceIds.h"
#include "shell/DialogForms.h"
#include "ui_ProgressDlg.h"

std::atomic<int> g_nProgressPercent{0};
std::atomic<bool> g_bProgressCancel{false};

namespace {

enum : int { IDC_PROGRESS_BAR = 1073, IDC_PROGRESS_TEXT = 1074 };
enum : UINT_PTR { kTimerProgress = 101 };
constexpr UINT kTimerPeriod = 300;


// Every job runs inside this: the machine stays awake while it works, and a
// job that was not stopped ends the dialog, also when it throws (the thread
// keeps the exception for DoModal).
UINT RunJob(void* param) {
  struct Ending {
    ProgressJob* job;
    ~Ending() {
      SetThreadExecutionState(ES_CONTINUOUS);
      if (!g_bProgressCancel.load()) ::PostMessage(job->hDialog, WM_COMMAND, IDOK, 0);
    }
  };
  auto* job = static_cast<ProgressJob*>(param);
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  Ending ending{job};
  return job->procedure(job);
}

CWinThread* BeginThread(AFX_THREADPROC proc, void* param) {
  return AfxBeginThread(proc, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
}

}  // namespace

CProgressDlg::ThreadStarter CProgressDlg::s_pfnBeginThread = BeginThread;

CProgressDlg::CProgressDlg() : CDialog(IDD_PROGRESS) { RegisterDialogForm<Ui::ProgressDlg>(IDD_PROGRESS); }

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strCaption);
  SetDlgItemText(IDC_PROGRESS_TEXT, m_strText);
  SetTimer(kTimerProgress, kTimerPeriod);
  m_bStopping = false;
  CWinThread* thread = nullptr;
  if (m_pJob && m_pJob->procedure) {
    m_pJob->hDialog = GetSafeHwnd();
    try {
      thread = s_pfnBeginThread(RunJob, m_pJob);
    } catch (const std::exception&) {
      thread = nullptr;
    }
  }
  if (!thread) {
    // Nothing runs, so nothing could ever end the dialog but the user: it
    // ends at once as stopped, and the caller sees the stop flag.
    if (g_pLogDoc) g_pLogDoc->AppendText(u"The job \"" + m_strCaption + u"\" could not be started.", true);
    g_bProgressCancel = true;
    EndDialog(IDCANCEL);
    return TRUE;
  }
  thread->m_bAutoDelete = FALSE;
  m_pThread.reset(thread);
  m_pJob->hThread = thread->m_hThread;
  thread->SetThreadPriority(m_pJob->priority);
  thread->ResumeThread();
  return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR id) {
  if (id != kTimerProgress) return;
  if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS_BAR))) bar->SetPos(g_nProgressPercent.load());
}

void CProgressDlg::OnOK() {
  // A job that finished as Stop was pressed: the run counts as stopped.
  if (m_bStopping) return;
  EndDialog(IDOK);
}

void CProgressDlg::OnCancel() {
  if (m_bStopping) return;
  m_bStopping = true;
  g_bProgressCancel = true;
  if (CWnd* stop = GetDlgItem(IDCANCEL)) stop->EnableWindow(FALSE);
  WaitForWorker();
  EndDialog(IDCANCEL);
}

void CProgressDlg::WaitForWorker() {
  if (!m_pJob || !m_pJob->hThread) return;
  // Paints, timers and posts go on while the job winds down; user input waits.
  AfxWaitKeepingUiAlive(1, &m_pJob->hThread, TRUE, INFINITE);
}

INT_PTR CProgressDlg::DoModal() {
  INT_PTR result = CDialog::DoModal();
  // The end of the session ended the dialog under a running job: the job
  // stops as Stop stops it, and has returned before the program saves.
  if (result != IDOK && AfxGetSessionEndSignal()) {
    g_bProgressCancel = true;
    result = IDCANCEL;
  }
  // The job posts its end just before it returns; it is joined here too, so
  // no caller ever sees a worker still touching its record.
  WaitForWorker();
  m_pThread.reset();
  if (m_pJob && m_pJob->hThread) {
    if (const std::exception_ptr failure = GetThreadException(m_pJob->hThread)) {
      // The job did not complete: its caller treats the run as stopped.
      g_bProgressCancel = true;
      const std::u16string text = ExceptionText(failure);
      if (g_pLogDoc) g_pLogDoc->AppendText(u"The job \"" + m_strCaption + u"\" failed: " + text, false);
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      result = IDCANCEL;
    }
  }
  return result;
}
