// A view that is a plain multi-line text editor: the text windows and the
// message log show their text in one. It has its own Cut, Copy, Paste and
// Select All commands; the text is window text (UTF-16).
#pragma once

#include <string>

#include "platform/Wnd.h"

class QPlainTextEdit;

enum : UINT {
  ID_EDIT_CLEAR = 57632, ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637,
  ID_EDIT_SELECT_ALL = 57642
};

class CEditView : public CView {
  DECLARE_DYNCREATE(CEditView)
 public:
  BOOL Create(QWidget* parent, CCreateContext* context) override;
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM, CObject*) override {}

  QPlainTextEdit* GetEditCtrl() const;
  std::u16string GetText() const;
  // The text exactly as the editor holds it: lines separated by U+2029, and
  // every character as it is (GetText turns non-breaking spaces into blanks).
  std::u16string GetRawText() const;
  void SetText(const std::u16string& text);
  // Appends without touching what is already shown.
  void AppendText(const std::u16string& text);
  void SetReadOnly(BOOL readOnly);
  // Long lines wrap at the window's edge instead of scrolling sideways.
  void SetWordWrap(BOOL wrap);
  // A fixed-pitch face at a pixel size.
  void SetFixedFont(const char16_t* face, int pixelSize);
  void ScrollToEnd();
  BOOL IsModifiedByUser() const;
  void ClearModifiedByUser();

  void OnEditCut();
  void OnEditCopy();
  void OnEditPaste();
  void OnEditSelectAll();
  void OnUpdateNeedSel(CCmdUI* ui);
  void OnUpdateNeedWritable(CCmdUI* ui);

  DECLARE_MESSAGE_MAP()
};
