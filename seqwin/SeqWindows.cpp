#include "seqwin/SeqWindows.h"

#include "platform/App.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFind.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqView.h"
#include "seqwin/VectorDlg.h"
#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"

void RegisterSequenceTemplates() {
  g_pNucSeqTemplate = new CSeqDocTemplate(IDR_NUCSEQ, RUNTIME_CLASS(CNucSeqDoc), RUNTIME_CLASS(CNucSeqFrame),
                                          RUNTIME_CLASS(CNucSeqView));
  AfxGetApp()->AddDocTemplate(g_pNucSeqTemplate);
  g_pProtSeqTemplate = new CSeqDocTemplate(IDR_PROTSEQ, RUNTIME_CLASS(CProtSeqDoc), RUNTIME_CLASS(CProtSeqFrame),
                                           RUNTIME_CLASS(CSeqView));
  AfxGetApp()->AddDocTemplate(g_pProtSeqTemplate);
}

void InstallSequenceWindows() {
  g_pfnRegisterSequenceTemplates = RegisterSequenceTemplates;
  g_pfnLoadWindowSettings = [] { CSeqFindDlg::LoadSettings(); };
  g_pfnSaveWindowSettings = [] { CSeqFindDlg::SaveSettings(); };
  g_pfnVectorSeqDialog = RunVectorSeqDialog;
}
