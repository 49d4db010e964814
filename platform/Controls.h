// Controls: edit, button (push, check, radio, group), combo box, list box,
// static, progress bar, scroll bar and image lists, each a CWnd over the
// Qt widget that plays it, with the control notifications (WM_COMMAND with
// BN_, EN_, CBN_, LBN_ codes) sent to the parent window.
//
// Control ids. A control's id is stored in its widget's "ctrlId" property.
// Widgets from a Qt Designer form get it from their object name, which ends
// in "_id" and the decimal id ("editPattern_id101", "ok_id1") or is just
// "id101"; names without that ending (Designer's "label_3", layouts) have no
// id. Forms may also set these dynamic properties: "digitsOnly" (edit takes
// digits only), "ownerDraw" (push button drawn by the parent's OnDrawItem).
#pragma once

#include <QPixmap>
#include <string>
#include <vector>

#include "platform/Wnd.h"

class QWidget;
class QComboBox;
class QListWidget;
class QScrollBar;

// ---- ids and wiring

// The control id of a widget, 0 when it has none.
UINT AfxControlId(const QWidget* w);
void AfxSetControlId(QWidget* w, UINT id);
// The control id inside root's window (controls of windows nested in it,
// such as property pages, are theirs, not root's).
QWidget* AfxFindControl(QWidget* root, UINT id);
// The window object of a control widget, made on first use with the class
// that fits the widget (null for a widget that is no control).
CWnd* AfxControlWnd(QWidget* w);
// Connects every control under root (once each) so that it notifies its
// parent window; dialogs and bars call it after building their template.
void AfxWireControls(QWidget* root);
// Text of the controls that show one (edits, buttons, statics, group boxes,
// editable combo boxes); false for other widgets.
bool SetControlText(QWidget* w, const char16_t* text);
bool GetControlText(const QWidget* w, std::u16string& text);
// Sends WM_COMMAND (id, code) from the control to its parent window.
void AfxNotifyParent(QWidget* control, UINT code);
// Sends WM_NOTIFY from a control to its parent window (the control's own
// reflected handlers run first, in the parent's OnNotify). hdr's sender
// fields are filled in here. Returns the handler's result.
LRESULT AfxSendNotify(CWnd* control, NMHDR* hdr);
// Keys through PreTranslateMessage, mouse positions and key states for the
// handlers: installed on the application with the first window.
void AfxInstallInputFilter();
// Scroll bars of views and scroll-bar controls: the fields of from that its
// mask names go into into, the position kept within the range less a page;
// a Qt scroll bar shows such a state.
void AfxMergeScrollInfo(SCROLLINFO& into, const SCROLLINFO& from);
void AfxApplyScrollInfo(QScrollBar* bar, const SCROLLINFO& si);
// The scroll code (SB_LINEDOWN ...) of a Qt slider action; -1 for none.
int ScrollCodeOfAction(int action);
// The MK_ flags of the mouse buttons and keys held.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The position (screen coordinates) of the last mouse event a control got,
// as MAKELPARAM-packed x and y; handlers hit-test it.
DWORD GetMessagePos();
// The Qt keyboard modifiers of the last key or mouse event a window got
// (GetKeyState answers for the message being handled), -1 before any.
int AfxMessageModifiers();
BOOL GetCursorPos(POINT* point);

enum : UINT {
  BN_CLICKED = 0,
  BN_DOUBLECLICKED = 5,
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  EN_UPDATE = 0x0400,
  EN_MAXTEXT = 0x0501,
  CBN_SELCHANGE = 1,
  CBN_DBLCLK = 2,
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
  CBN_EDITCHANGE = 5,
  CBN_DROPDOWN = 7,
  CBN_CLOSEUP = 8,
  CBN_SELENDOK = 9,
  CBN_SELENDCANCEL = 10,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5
};
// Window styles (plain numbers, so the styles of the controls combine with them).
inline constexpr DWORD WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_BORDER = 0x00800000, WS_TABSTOP = 0x00010000;
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
enum : int { CB_ERR = -1, LB_ERR = -1 };

// The class name of a window as the system would report it ("Edit",
// "Button", "ComboBox", "ListBox", "Static", "SysListView32", ...).
int GetClassName(HWND hwnd, char16_t* buffer, int maxCount);

// ---- controls

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  int GetCheck() const;
  // Radio buttons may be cleared too, so a group can end with none checked.
  void SetCheck(int check);
  void Click();
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  // Longest text the user may enter (0: the widget's maximum).
  void SetLimitText(UINT max);
  void LimitText(int max = 0) { SetLimitText(UINT(max)); }
  UINT GetLimitText() const;
  // Selects start..end; (0, -1) selects all, (-1, ...) removes the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const char16_t* text, BOOL canUndo = FALSE);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  BOOL IsReadOnly() const;
  void SetDigitsOnly(BOOL digitsOnly = TRUE);
  int GetLineCount() const;
  BOOL IsMultiLine() const;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  int AddString(const char16_t* text);
  int AddString(const std::u16string& text) { return AddString(text.c_str()); }
  int InsertString(int index, const char16_t* text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  // -1 clears the selection. Sends no notification.
  int SetCurSel(int index);
  void GetLBText(int index, std::u16string& text) const;
  std::u16string GetLBText(int index) const;
  int GetLBTextLen(int index) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  int FindStringExact(int startAfter, const char16_t* text) const;
  // Selects the first item starting with text (case-blind); its index or CB_ERR.
  int SelectString(int startAfter, const char16_t* text);
  BOOL GetDroppedState() const;
  void ShowDropDown(BOOL show = TRUE);
  BOOL LimitText(int max);
  BOOL SetEditSel(int start, int end);

 protected:
  QComboBox* Combo() const;
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  int AddString(const char16_t* text);
  int AddString(const std::u16string& text) { return AddString(text.c_str()); }
  int InsertString(int index, const char16_t* text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  // Single selection.
  int GetCurSel() const;
  int SetCurSel(int index);
  // Multiple selection: a click toggles an item.
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int max, int* items) const;
  int GetText(int index, std::u16string& text) const;
  int GetTextLen(int index) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  int FindStringExact(int startAfter, const char16_t* text) const;
  int GetTopIndex() const;

 protected:
  QListWidget* List() const;
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);
  int GetPos() const;
  int OffsetPos(int delta);
  int SetStep(int step);
  int StepIt();

 private:
  int m_nStep = 10;
};

inline constexpr DWORD SBS_HORZ = 0, SBS_VERT = 1;
enum { ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3 };

// A scroll bar control. Its moves reach the parent as OnHScroll/OnVScroll
// (views) or WM_HSCROLL/WM_VSCROLL (wParam code + position << 16, lParam
// the bar's handle); the parent sets the new position, the bar shows it.
class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  int GetScrollPos() const { return m_info.nPos; }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
  void ShowScrollBar(BOOL show = TRUE);
  QScrollBar* GetBar() const;
  // The bar's own moves, told to the parent.
  void Scrolled(int action);
  void Released();

 private:
  void Apply();
  void Send(UINT code, int pos);
  SCROLLINFO m_info;
};

enum { ILC_COLOR32 = 0x20, ILC_MASK = 1 };
enum { ILD_NORMAL = 0, ILD_TRANSPARENT = 1 };

// Small images of one size, by index; list controls show them.
class CImageList {
 public:
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // A bitmap holding images side by side (cx wide each); pixels of the mask
  // colour become transparent. Returns the first new index.
  int Add(const CBitmap* bitmap, COLORREF mask);
  int Add(const QPixmap& image);
  int Add(const QImage& image) { return Add(QPixmap::fromImage(image)); }
  BOOL Replace(int index, const QPixmap& image);
  BOOL Remove(int index);
  int GetImageCount() const { return int(m_images.size()); }
  BOOL Draw(CDC* dc, int index, POINT at, UINT style) const;
  // The image at index; a null pixmap for an index out of range.
  const QPixmap& GetImage(int index) const;
  CSize GetImageSize() const { return CSize(m_cx, m_cy); }
  BOOL GetIconSize(int* cx, int* cy) const {
    if (cx) *cx = m_cx;
    if (cy) *cy = m_cy;
    return TRUE;
  }
  void DeleteImageList() { m_images.clear(); }
  // Two images, an empty check box (0) and a ticked one (1), drawn by the
  // current style: the check icons of list controls.
  BOOL CreateCheckBoxes(int size);

 private:
  int m_cx = 16, m_cy = 16;
  std::vector<QPixmap> m_images;
};
