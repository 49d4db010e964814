// Project/Assemble All and Assemble Selected: the run under the progress
// dialog, with the project window's rows.
#include "appcore/ActivityMask.h"
#include "appcore/LogDocument.h"
#include "platform/core/Exception.h"
#include "assembly/SeqProject.h"
#include "shell/DalvicApp.h"
#include "shell/ProgressDlg.h"

namespace {
struct AssemblyJobRecord : ProgressJob {
  CSeqProject* project = nullptr;
  CProjectAssembly* run = nullptr;
};

UINT AssemblyThreadProc(void* param) {
  auto* record = static_cast<AssemblyJobRecord*>(param);
  record->run->Run();
  return 0;
}
}  // namespace

std::function<void(CAssemblyJob& job)> CSeqProject::s_testJobHook;

void CSeqProject::Assemble(IAssemblyRows& rows, bool all) {
  CActivityScope activity(ActivityBitMask(kActAssembleProject));
  CProjectAssembly::ReloadReferenceIfNewer(*this, LoadReferenceFromFile);
  CProjectAssembly run(*this, m_keptEdits, g_bProgressCancel, g_nProgressPercent);
  run.Job().m_nWorkers = g_nAssemblyThreads;
  if (s_testJobHook) s_testJobHook(run.Job());
  run.Prepare(rows, all, [this] { UpdateAllViews(nullptr, 6, nullptr); });

  AssemblyJobRecord record;
  record.procedure = AssemblyThreadProc;
  // The job thread indexes, merges and takes a share of the comparisons:
  // below normal, as the workers.
  record.priority = THREAD_PRIORITY_BELOW_NORMAL;
  record.project = this;
  record.run = &run;
  CProgressDlg dlg;
  dlg.m_pJob = &record;
  dlg.m_strCaption = u"Assembling Project";
  dlg.m_strText = u"Assembling \"" + GetTitle() + u"\"";
  m_bAssembling = true;
  dlg.DoModal();
  m_bAssembling = false;

  run.AfterWork();
  // A run that ran out of memory keeps the joins it made; the log says why
  // it ended, as a project load does.
  if (!run.GetError().empty()) LogException(CSimpleException(run.GetError()));
  UpdateAllViews(nullptr, 1, nullptr);
  if (m_nReferenceMargin >= 0) UpdateAllViews(nullptr, 9, nullptr);
  SetModifiedFlag(TRUE);
}
