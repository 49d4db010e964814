// The message log's window side: the document the log template makes (it
// shows the program's one log text store, g_pLogDoc), its frame and its
// read-only view.
#pragma once

#include "platform/Doc.h"
#include "platform/EditView.h"
#include "platform/Wnd.h"

// Hint of the log's updates: bring the log window to the top.
constexpr LPARAM kLogHintRaise = 1;

class CLogWndDoc : public CDocument {
  DECLARE_DYNCREATE(CLogWndDoc)
 public:
  CLogWndDoc();
  ~CLogWndDoc() override;
  // The log is never saved and never asks.
  BOOL SaveModified() override { return TRUE; }
};

// The one log document of the run; null before start-up makes it and after exit.
extern CLogWndDoc* g_pLogWndDoc;

class CLogFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CLogFrame)
 public:
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
};

class CLogView : public CEditView {
  DECLARE_DYNCREATE(CLogView)
 public:
  void OnInitialUpdate() override;
  // Appends what arrived since the last refresh and scrolls to the end.
  void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) override;

  size_t m_nShown = 0;  // characters of the log already in the view
};
