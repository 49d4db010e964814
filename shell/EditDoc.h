// Plain-text documents: text files the user opens, and the untitled report
// windows that other commands fill with text. The text lives in the one edit
// view; the document saves it through a temporary file in the form the file
// was read in (line ends, byte order mark, UTF-8 or Latin-1), so a file saved
// without an edit keeps every byte.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <string>
#include <vector>

#include "appcore/TextConvert.h"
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
  CTextFileForm m_form;         // how the file was written
  // When the editor cannot give back the file's exact bytes (mixed line ends,
  // characters the editor takes as line breaks), the bytes as read and the
  // editor's text for them: an unchanged text saves those bytes.
  bool m_bKeepBytes = false;
  std::string m_bytesAsRead;
  std::u16string m_textAsRead;
};

class CEditFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CEditFrame)
 public:
  int OnCreate(CCreateContext* context) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
};

// The toolbar every text window shares; made by the first one.
extern QPointer<QToolBar> g_pTextToolBar;
