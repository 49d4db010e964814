/*
 * Connects the sequence windows to the application. InstallSequenceWindows only stores function
 * pointers in the shell's hooks, and one of those hooks is RegisterSequenceTemplates. That
 * function creates the document templates and adds each one to the application: nucleotide and
 * protein documents get their own frame and view. Each of the three chromatogram source kinds gets
 * two templates, one opening in the nucleotide sequence editor and one in the chromatogram window,
 * followed by one plain chromatogram template. PrepareNewSequence is the File/New hook.
 */
#include "seqwin/SeqWindows.h"

#include "platform/App.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqView.h"
#include "shell/AppCommands.h"
#include "seqwin/TraceDoc.h"
#include "seqwin/TraceView.h"
#include "seqwin/VectorDlg.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"

namespace {

// File/New's empty sequence: named so that Save As names it after its file,
// and its frame's Lock button shown released (the shell has unlocked it).
void PrepareNewSequence(CDocument* doc, CFrameWnd* frame) {
  // Both casts let the hook run for any template's new document: a document or frame of another
  // class is simply left untouched.
  if (auto* seq = dynamic_cast<CSeqDoc*>(doc)) seq->m_Info.m_strName = kNewSequenceName;
  if (auto* seqFrame = dynamic_cast<CSeqFrame*>(frame)) seqFrame->SetLockButton(false);
}

}  // namespace

void RegisterSequenceTemplates() {
  g_pNucSeqTemplate = new CSeqDocTemplate(IDR_NUCSEQ, RUNTIME_CLASS(CNucSeqDoc), RUNTIME_CLASS(CNucSeqFrame),
                                          RUNTIME_CLASS(CNucSeqView));
  AfxGetApp()->AddDocTemplate(g_pNucSeqTemplate);
  g_pProtSeqTemplate = new CSeqDocTemplate(IDR_PROTSEQ, RUNTIME_CLASS(CProtSeqDoc), RUNTIME_CLASS(CProtSeqFrame),
                                           RUNTIME_CLASS(CSeqView));
  AfxGetApp()->AddDocTemplate(g_pProtSeqTemplate);
  // The chromatogram templates: the three source kinds in the sequence
  // editor, the same in the chromatogram window, then the plain one.
  struct Entry {
    CDocTemplate** slot;
    UINT resource;
    const CRuntimeClass* doc;
    bool traceWindow;
  } traces[] = {
      {&g_pAbiSeqTemplate, IDR_NUCSEQ, RUNTIME_CLASS(CAbiTraceDoc), false},
      {&g_pScfSeqTemplate, IDR_NUCSEQ, RUNTIME_CLASS(CScfTraceDoc), false},
      {&g_pZtrSeqTemplate, IDR_NUCSEQ, RUNTIME_CLASS(CZtrTraceDoc), false},
      {&g_pAbiTraceTemplate, IDR_TRACE, RUNTIME_CLASS(CAbiTraceDoc), true},
      {&g_pScfTraceTemplate, IDR_TRACE, RUNTIME_CLASS(CScfTraceDoc), true},
      {&g_pZtrTraceTemplate, IDR_TRACE, RUNTIME_CLASS(CZtrTraceDoc), true},
  };
  // Each entry fills its global template pointer before adding it. Trace-window entries pair the
  // document with CTraceFrm and CTraceView; the others open the same document classes in the
  // nucleotide frame and view.
  for (const Entry& e : traces) {
    *e.slot = e.traceWindow ? new CTraceDocTemplate(e.resource, e.doc, RUNTIME_CLASS(CTraceFrm), RUNTIME_CLASS(CTraceView))
                            : new CTraceDocTemplate(e.resource, e.doc, RUNTIME_CLASS(CNucSeqFrame),
                                                    RUNTIME_CLASS(CNucSeqView));
    AfxGetApp()->AddDocTemplate(*e.slot);
  }
  // The plain chromatogram template is an ordinary CMultiDocTemplate and opens only in the
  // chromatogram window.
  g_pTraceSeqTemplate = new CMultiDocTemplate(IDR_TRACE, RUNTIME_CLASS(CTraceSeqDoc), RUNTIME_CLASS(CTraceFrm),
                                              RUNTIME_CLASS(CTraceView));
  AfxGetApp()->AddDocTemplate(g_pTraceSeqTemplate);
}

CSeqAnalysisCommands g_SeqAnalysisCommands;

// Nothing runs here beyond the assignments; each function takes effect when the shell calls its
// hook.
void InstallSequenceWindows() {
  g_pfnRegisterSequenceTemplates = RegisterSequenceTemplates;
  g_pfnPrepareNewSequence = PrepareNewSequence;
  // The Find dialog's options are loaded and saved with the window settings.
  g_pfnLoadWindowSettings = [] { CSeqFindDlg::LoadSettings(); };
  g_pfnSaveWindowSettings = [] { CSeqFindDlg::SaveSettings(); };
  g_pfnVectorSeqDialog = RunVectorSeqDialog;
}
