#include "seqwin/SeqWindows.h"

#include "platform/App.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqView.h"
#include "shell/AppCommands.h"
#include "shell/OpenPath.h"

namespace {

// File/New's empty sequence: named so that Save As names it after its file,
// and its frame's Lock button shown released (the shell has unlocked it).
void PrepareNewSequence(CDocument* doc, CFrameWnd* frame) {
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
}

CSeqAnalysisCommands g_SeqAnalysisCommands;

void InstallSequenceWindows() {
  g_pfnRegisterSequenceTemplates = RegisterSequenceTemplates;
  g_pfnPrepareNewSequence = PrepareNewSequence;
}
