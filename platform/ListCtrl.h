// The report-mode list control and the view made of one: columns, rows of
// texts (given or asked for on demand), item data, images from an image
// list with hit tests on them (the check icons of the program's lists),
// selection, sorting with the caller's comparison, in-place renaming and the
// list notifications (WM_NOTIFY to the parent, reflected to the control).
// Over a QTreeView and a table model; a QTreeView in a dialog form becomes
// a list control.
#pragma once

#include <string>

#include "platform/Controls.h"

class QTreeView;
class CListModel;

// Styles.
inline constexpr DWORD LVS_REPORT = 0x0001, LVS_SINGLESEL = 0x0004, LVS_SHOWSELALWAYS = 0x0008,
                       LVS_SHAREIMAGELISTS = 0x0040, LVS_EDITLABELS = 0x0200, LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20;

// Item fields and states.
enum : UINT { LVIF_TEXT = 1, LVIF_IMAGE = 2, LVIF_PARAM = 4, LVIF_STATE = 8 };
enum : UINT { LVIS_FOCUSED = 1, LVIS_SELECTED = 2 };
enum : UINT { LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2 };
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : int { LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2 };
enum : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum : int { I_IMAGECALLBACK = -1, I_IMAGENONE = -2 };
// Hit-test results.
enum : UINT {
  LVHT_NOWHERE = 1,
  LVHT_ONITEMICON = 2,
  LVHT_ONITEMLABEL = 4,
  LVHT_ONITEMSTATEICON = 8,
  LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON
};
// Text supplied on demand through LVN_GETDISPINFO.
extern char16_t* const LPSTR_TEXTCALLBACK;

// Notification codes (WM_NOTIFY).
enum : UINT {
  NM_CLICK = UINT(-2),
  NM_DBLCLK = UINT(-3),
  NM_RETURN = UINT(-4),
  NM_RCLICK = UINT(-5),
  NM_SETFOCUS = UINT(-7),
  NM_KILLFOCUS = UINT(-8),
  LVN_ITEMCHANGED = UINT(-101),
  LVN_COLUMNCLICK = UINT(-108),
  LVN_KEYDOWN = UINT(-155),
  LVN_BEGINLABELEDIT = UINT(-175),
  LVN_ENDLABELEDIT = UINT(-176),
  LVN_GETDISPINFO = UINT(-177),
  LVN_BEGINLABELEDITW = LVN_BEGINLABELEDIT,
  LVN_ENDLABELEDITW = LVN_ENDLABELEDIT,
  LVN_GETDISPINFOW = LVN_GETDISPINFO
};

struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  POINT ptAction{0, 0};
  LPARAM lParam = 0;
};
// NM_CLICK, NM_DBLCLK, NM_RCLICK: the item and the point (client coordinates).
struct NMITEMACTIVATE : NMLISTVIEW {
  UINT uKeyFlags = 0;
};
// LVN_GETDISPINFO and the label edits: item.pszText is the buffer to fill
// (GETDISPINFO) or the new label, null when the edit was cancelled.
struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

struct LVHITTESTINFO {
  POINT pt{0, 0};  // client coordinates of the list
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
};

// lParam1 and lParam2 are the items' data; negative when the first sorts first.
using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM sortData);

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  // Makes the control in parent (a view's client area or a dialog).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  QTreeView* GetTree() const;
  DWORD GetStyle() const;
  void ModifyStyle(DWORD remove, DWORD add);
  DWORD SetExtendedStyle(DWORD exStyle);

  // Columns.
  int InsertColumn(int col, const char16_t* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnCount() const;
  int GetColumnWidth(int col) const;
  // A width, or LVSCW_AUTOSIZE (widest item) or LVSCW_AUTOSIZE_USEHEADER
  // (the heading; the last column fills the rest of the control).
  BOOL SetColumnWidth(int col, int width);

  // Items.
  int InsertItem(const LVITEM* item);
  int InsertItem(int index, const char16_t* text, int image = I_IMAGENONE);
  BOOL SetItem(const LVITEM* item);
  BOOL GetItem(LVITEM* item) const;
  BOOL SetItemText(int item, int subItem, const char16_t* text);
  // The shown text (asked for when supplied on demand).
  std::u16string GetItemText(int item, int subItem) const;
  BOOL SetItemData(int item, uintptr_t data);
  uintptr_t GetItemData(int item) const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const;
  int GetNextItem(int start, UINT flags) const;
  UINT GetSelectedCount() const;
  int GetSelectionMark() const;
  BOOL EnsureVisible(int item, BOOL partialOK);
  // Redraws the items (their texts and images asked for again).
  BOOL RedrawItems(int first, int last);
  BOOL Update(int item) { return RedrawItems(item, item); }
  BOOL GetItemRect(int item, RECT* rect, UINT code) const;

  CImageList* SetImageList(CImageList* images, int which);
  CImageList* GetImageList(int which) const;

  // Client coordinates of the control in info->pt; returns the item or -1.
  int HitTest(LVHITTESTINFO* info) const;
  int HitTest(CPoint pt, UINT* flags = nullptr) const;

  // Orders the items by compare over their item data; selection and focus
  // stay with their items.
  BOOL SortItems(PFNLVCOMPARE compare, LPARAM sortData);
  // Starts renaming item in place (LVN_BEGINLABELEDIT, then LVN_ENDLABELEDIT
  // with the new text or none when cancelled).
  BOOL EditLabel(int item);
  // Drawing off during a batch of changes; on again repaints once.
  void SetRedraw(BOOL redraw = TRUE);

 protected:
  friend class CListModel;
  CListModel* Model() const;
};

// A view that is a list control filling its frame.
class CListView : public CView {
  DECLARE_DYNAMIC(CListView)
 public:
  CListView();
  ~CListView() override;
  BOOL Create(QWidget* parent, CCreateContext* context) override;
  CListCtrl& GetListCtrl() const;
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM, CObject*) override {}
  // Notifications of the list are this view's reflected ones first, then
  // go to the frame.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The list's style, set before Create (LVS_REPORT | ...).
  DWORD m_dwDefaultStyle = LVS_REPORT | LVS_SHOWSELALWAYS;

 private:
  CListCtrl* m_pList;
};
