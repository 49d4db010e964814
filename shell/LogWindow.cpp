#include "shell/LogWindow.h"

#include "shell/MainFrame.h"
#include "appcore/LogDocument.h"

CLogWndDoc* g_pLogWndDoc = nullptr;

IMPLEMENT_DYNCREATE(CLogWndDoc, CDocument)

CLogWndDoc::CLogWndDoc() {
  m_bAutoDelete = FALSE;  // closing the log window keeps the log
}

CLogWndDoc::~CLogWndDoc() {
  if (g_pLogWndDoc == this) g_pLogWndDoc = nullptr;
}

IMPLEMENT_DYNCREATE(CLogFrame, CMDIChildWnd)

void CLogFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  if (CMainFrame* main = CMainFrame::Get()) main->SwapChildBars(activate, activated, deactivated, nullptr, nullptr);
}

IMPLEMENT_DYNCREATE(CLogView, CEditView)

void CLogView::OnInitialUpdate() {
  SetReadOnly(TRUE);
  SetWordWrap(TRUE);
  SetFixedFont(u"Courier", 12);
  m_nShown = 0;
  if (g_pLogDoc) g_pLogDoc->SetModifiedFlag(true);  // a new view takes the whole text
  OnUpdate(nullptr, 0, nullptr);
}

void CLogView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  std::u16string tail;
  bool arrived = g_pLogDoc && g_pLogDoc->TakeNewText(m_nShown, tail);
  if (arrived) {
    AppendText(tail);
    m_nShown += tail.size();
    ScrollToEnd();
  }
  // New text, quiet entries too, brings an open log window to the top.
  if (arrived || lHint == kLogHintRaise)
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(GetParentFrame())) frame->MDIActivate();
}
