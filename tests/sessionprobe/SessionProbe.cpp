// The program as it runs, with a user's session that a test ends from
// outside. "session_probe SCENARIO [FILE...]" starts the program as it starts
// (the files named open, settings and data where the environment says). Once
// the window is up it makes a user's changes through the menus: in
// Options/Vector/Adapter Sequences a new entry "Session probe" (New...) and
// the score 91, then OK. It prints "ready" on standard output when the test
// may send its signal:
//   idle      the window waits for the user;
//   question  the first file's window was typed into, and File/Exit asks
//             whether to save it;
//   job       a job runs under the progress dialog until it is stopped;
//   slow-job  the same job, which takes 5 s to wind down once stopped;
//   startup   no changes and no "ready": the program sends itself SIGTERM
//             while start-up runs, before the main window exists.
// Start-up and shut-down name their steps on the error stream ("step: NAME"),
// and the job says when it sees the stop ("job: stopping") and returns
// ("job: stopped"). Shut-down shows a notice in a message box as it saves the
// enzyme database, as that save does when it has something to tell.
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "platform/Dialog.h"
#include "platform/EditView.h"
#include "platform/Wnd.h"
#include "platform/Thread.h"
#include "resources/ResourceIds.h"
#include "shell/DalvicApp.h"
#include "shell/MainFrame.h"
#include "shell/ProgressDlg.h"

CDalvicApp theApp;

namespace {
std::string g_scenario;

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Says "ready" once the modal window that test() recognises is up.
void ReadyWhenModal(const std::function<bool(QWidget*)>& test) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, test] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() && test(modal)) {
      timer->stop();
      timer->deleteLater();
      Say("ready");
    }
  });
  timer->start(20);
}

// Options/Vector/Adapter Sequences: New... with its entry, the score, OK.
void ChangeVectorList() {
  CDialog::SetModalHook([](CDialog* d) {
    if (d->GetDlgItem(IDC_VECTOR_LIST)) {
      d->SendMessage(WM_COMMAND, IDC_VECTOR_NEW, 0);
      d->SetDlgItemText(IDC_VECTOR_SCORE, u"91");
    } else {
      d->SetDlgItemText(IDC_VECTOR_DESCRIPTION, u"Session probe");
      d->SetDlgItemText(IDC_VECTOR_BASES, u"GATTACAGATTACA");
    }
    d->SendMessage(WM_COMMAND, IDOK, 0);
  });
  CMainFrame::Get()->SendMessage(WM_COMMAND, ID_OPTIONS_VECTORS, 0);
  CDialog::SetModalHook(nullptr);
}

struct ProbeJob : ProgressJob {
  bool slow = false;
};

UINT RunProbeJob(void* param) {
  auto* job = static_cast<ProbeJob*>(param);
  while (!g_bProgressCancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::fprintf(stderr, "job: stopping\n");
  if (job->slow) std::this_thread::sleep_for(std::chrono::seconds(5));
  std::fprintf(stderr, "job: stopped\n");
  return 0;
}

void RunJob(bool slow) {
  ProbeJob job;
  job.procedure = RunProbeJob;
  job.slow = slow;
  g_nProgressPercent = 0;
  g_bProgressCancel = false;
  CProgressDlg dlg;
  dlg.m_pJob = &job;
  dlg.m_strCaption = u"Probe job";
  ReadyWhenModal([](QWidget* w) { return w->findChild<QProgressBar*>() != nullptr; });
  dlg.DoModal();
}

void TypeIntoFirstFileAndExit() {
  CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
  auto* view = child ? dynamic_cast<CEditView*>(child->GetActiveView()) : nullptr;
  if (!view) {
    std::fprintf(stderr, "probe: no text window\n");
    return;
  }
  QPlainTextEdit* edit = view->GetEditCtrl();
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, QStringLiteral("typed, never saved"));
  ReadyWhenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
  CMainFrame::Get()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
}

// What the user does once the window is up.
void Act() {
  ChangeVectorList();
  if (g_scenario == "idle") Say("ready");
  else if (g_scenario == "question") TypeIntoFirstFileAndExit();
  else if (g_scenario == "job" || g_scenario == "slow-job") RunJob(g_scenario == "slow-job");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_scenario = argv[1];
  // The program sees only the files.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  int count = int(args.size());
  args.push_back(nullptr);
  AfxInitThreads();
  AfxInitApplication(count, args.data());
  InstallWindowKinds();
  g_pfnStartupTrace = [](std::string_view step) {
    std::fprintf(stderr, "step: %.*s\n", int(step.size()), step.data());
    if (g_scenario == "startup" && step == "genetic codes") std::raise(SIGTERM);
    if (step == "SaveEnzymeSettings") AfxMessageBox(u"A notice from the exit saves.", MB_OK | MB_ICONEXCLAMATION);
    // The window is up: the user starts once the loop runs.
    if (g_scenario != "startup" && step == "log posted") QTimer::singleShot(0, qApp, Act);
  };
  return theApp.Run();
}
