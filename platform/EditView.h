// A view that is a plain multi-line text editor: the text windows and the
// message log show their text in one. It has its own Undo, Redo, Cut, Copy,
// Paste, Select All, Find, Find Next and Replace commands; the text is window
// text (UTF-16).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Wnd.h"

class QPlainTextEdit;

enum : UINT {
  ID_EDIT_CLEAR = 57632, ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_FIND = 57636, ID_EDIT_PASTE = 57637,
  ID_EDIT_REPEAT = 57640, ID_EDIT_REPLACE = 57641, ID_EDIT_SELECT_ALL = 57642
};

class QDialog;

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
  void OnEditUndo();
  void OnEditRedo();
  // Find and Replace open the one find dialog (modeless) on this view; Find
  // Next repeats the last search.
  void OnEditFind();
  void OnEditReplace();
  void OnEditRepeat();
  void OnUpdateNeedSel(CCmdUI* ui);
  void OnUpdateNeedWritable(CCmdUI* ui);
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnUpdateEditRedo(CCmdUI* ui);
  void OnUpdateNeedFind(CCmdUI* ui);
  void OnUpdateNeedText(CCmdUI* ui);

  // Searches from the selection forwards (next) or backwards, going round
  // the text once; selects the hit. Beeps and answers FALSE when the text is
  // nowhere.
  BOOL FindText(const std::u16string& what, BOOL next = TRUE, BOOL matchCase = FALSE, BOOL wholeWord = FALSE);
  // Replaces the selection when it is the text looked for, then finds the
  // next one. FALSE when nothing more was found.
  BOOL ReplaceAndFindNext(const std::u16string& what, const std::u16string& with, BOOL matchCase = FALSE,
                          BOOL wholeWord = FALSE);
  // Replaces every occurrence as one undo step; answers how many.
  int ReplaceAll(const std::u16string& what, const std::u16string& with, BOOL matchCase = FALSE,
                 BOOL wholeWord = FALSE);

  // What the find dialog keeps between uses, shared by every edit view.
  struct FindState {
    std::u16string find, replace;
    bool matchCase = false, wholeWord = false, next = true;
  };
  static FindState s_findState;
  // The open find or replace dialog, or null.
  static QDialog* GetFindDialog();

  // Printing: the text in the view's face at the size it has on screen
  // (its pixels at 96 dots per inch, scaled to the printer), long lines
  // wrapped at the page width, as many lines a page as fit.
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

 private:
  std::u16string m_printFace = u"Courier";
  int m_printPixels = 12;
  std::unique_ptr<CFont> m_printFont;
  std::vector<std::u16string> m_printLines;
  int m_printLineHeight = 1, m_printLinesPerPage = 1;

  DECLARE_MESSAGE_MAP()
};
