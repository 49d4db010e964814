// Small window services that dialogs and views share: dialog text in UTF-8
// and formatted, lengths read in millimetres or inches, the Ctrl+A rule of
// edit boxes, list column sizing, repainting every document of a kind, and
// the thin line window over the views' divider lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Wnd.h"
#include "platform/core/Text.h"

class CListCtrl;
class CDocTemplate;

// The control's whole text; returns its length.
int GetDlgItemWString(CWnd* dialog, int id, std::u16string& text);
// Formats (at most 339 characters) and sets the control's text.
void SetDlgItemTextF(CWnd* dialog, int id, std::u16string_view format, std::initializer_list<FormatArg> args);
// Sets the control's text from UTF-8.
void SetDlgItemTextUtf8(CWnd* dialog, int id, const char* utf8);
// A length typed in millimetres ("210"), or in inches when the number (its
// digits and points) is followed, after any blanks, by '"' ("8.5 \""): the
// millimetres then are inches x 25.4, rounded. At most 40 characters are read.
int GetDlgItemMillimetres(CWnd* dialog, int id);

// Ctrl+A in an edit box selects its whole text. Dialogs call it first in
// their PreTranslateMessage; TRUE when the key was taken.
BOOL HandleCtrlASelectAll(MSG* msg);

// Each of the first columns as wide as the larger of its heading and its
// widest item, plus half a scroll bar's width; drawn once at the end.
void AutoSizeListColumns(CListCtrl* list, int columns);

// Repaints every document of the template (update without a hint).
void UpdateAllViewsOfTemplate(CDocTemplate* tmpl);

// A thin grey child window over a view's divider line. The pointer moving
// over it, and the left button let go over it, reach the parent view as if
// they were its own: WM_LINEWND_MOUSEMOVE and WM_LBUTTONUP with the line
// window's own client coordinates, so a drag on the divider keeps working.
class CLineWnd : public CWnd {
  DECLARE_DYNAMIC(CLineWnd)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = 0);
  LRESULT OnLineMouseMove(UINT flags, int x, int y);
  LRESULT OnLineButtonUp(UINT flags, int x, int y);
};

// The wait cursor while the object lives (nothing without a GUI application).
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  // While a wait cursor shows, puts it on the windows opened since it was
  // set too: a new window shows its own cursor until told.
  static void Restore();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool m_on;
};
