#include "seqwin/SeqWindows.h"

#include "platform/App.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqView.h"
#include "shell/OpenPath.h"
#include "shell/UiDraw.h"

void RegisterSequenceTemplates() {
  // The number column's edge lines use the shared system-colour pens.
  CreateSystemPens();
  g_pNucSeqTemplate = new CMultiDocTemplate(IDR_NUCSEQ, RUNTIME_CLASS(CNucSeqDoc), RUNTIME_CLASS(CNucSeqFrame),
                                            RUNTIME_CLASS(CNucSeqView));
  AfxGetApp()->AddDocTemplate(g_pNucSeqTemplate);
  g_pProtSeqTemplate = new CMultiDocTemplate(IDR_PROTSEQ, RUNTIME_CLASS(CProtSeqDoc), RUNTIME_CLASS(CProtSeqFrame),
                                             RUNTIME_CLASS(CSeqView));
  AfxGetApp()->AddDocTemplate(g_pProtSeqTemplate);
}

void InstallSequenceWindows() { g_pfnRegisterSequenceTemplates = RegisterSequenceTemplates; }
