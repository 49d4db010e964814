// Plain-text documents: text files the user opens, and the untitled report
// windows that other commands fill with text. The text lives in the one edit
// view; the document saves it as UTF-8 through a temporary file.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <string>
#include <vector>

#include "platform/EditView.h"
#include "shell/DalvicDoc.h"



class CEditDoc : public CDalvicDoc {
  DECLARE_DYNCREATE(CEditDoc)
 public:
  // Reads the whole file; the text goes into the view when it exists.
  void LoadFromInputFile(CInputFile& file) override;
  void OnChangedViewList() override;
  BOOL OnSaveDocument(const std::string& path) override;
  BOOL DoPromptPathName(std::string& path) override;

  CEditView* GetEditView() const;

 protected:
  std::vector<char> m_pending;  // the file's bytes until the view shows them
  bool m_bHasPending = false;
};

class CEditFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CEditFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
};

// The toolbar every text window shares; made by the first one.
extern QPointer<QToolBar> g_pTextToolBar;
