// Windows: the CWnd base over a QWidget, posted and sent messages, timers,
// the paint and client device contexts, views with their own scroll bars,
// and the frames (MDI main frame and child frames) with command routing.
#pragma once

#include <QAction>
#include <QMargins>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CmdTarget.h"
#include "platform/Dc.h"

class QWidget;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QAction;
class QLabel;
class QScrollBar;
class QTimer;
class QKeySequence;
class CWnd;
class CView;
class CFrameWnd;
class CDocument;
class CDocTemplate;
struct CPrintInfo;

// The Qt side of a window: receives posted messages and timers and tells
// its CWnd when the widget goes away. A handle stays safe after the window
// is gone: posting to it does nothing.
class CWndBridge : public QObject {
 public:
  CWndBridge(CWnd* wnd, QWidget* widget);
  ~CWndBridge() override;
  CWnd* m_pWnd;

 protected:
  bool event(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
};
using HWND = CWndBridge*;

// Window messages of controls and dialogs.
enum : UINT {
  WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_KEYUP = 0x0101, WM_INITDIALOG = 0x0110,
  WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205
};
inline LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }
inline int GET_X_LPARAM(LPARAM l) { return int(short(l & 0xFFFF)); }
inline int GET_Y_LPARAM(LPARAM l) { return int(short((l >> 16) & 0xFFFF)); }

// A queued input message as PreTranslateMessage sees it: hwnd is the control
// (or window) the key or mouse event is for, pt in screen coordinates.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt{0, 0};
};

// WM_NOTIFY: every notification starts with this header.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// Owner-drawn controls: the parent measures (WM_MEASUREITEM) and draws
// (WM_DRAWITEM) them; hDC draws in the item's client coordinates.
enum { ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4 };
enum { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum { ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 0x10 };
struct DRAWITEMSTRUCT {
  UINT CtlType = 0, CtlID = 0, itemID = 0, itemAction = 0, itemState = 0;
  HWND hwndItem = nullptr;
  CDC* hDC = nullptr;
  RECT rcItem{0, 0, 0, 0};
  uintptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0;
  uintptr_t itemData = 0;
};

// Posts from any thread; a closed or unknown window drops the message.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL IsWindow(HWND hWnd);

enum { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_RESTORE = 9 };
enum { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 0x10 };
enum { SB_HORZ = 0, SB_VERT = 1 };
enum { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
       SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8 };
enum { SB_LINELEFT = 0, SB_LINERIGHT = 1, SB_PAGELEFT = 2, SB_PAGERIGHT = 3, SB_LEFT = 6, SB_RIGHT = 7 };
enum { SIF_RANGE = 1, SIF_PAGE = 2, SIF_POS = 4, SIF_DISABLENOSCROLL = 8, SIF_TRACKPOS = 0x10,
       SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS };
enum { WHEEL_DELTA = 120 };
enum : UINT {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
  VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_F1 = 0x70, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77
};

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0, nMax = 0;
  UINT nPage = 0;
  int nPos = 0, nTrackPos = 0;
};

// Runs a handler called from Qt: an exception leaving it is shown in a
// message box and goes no further.
void AfxRunGuarded(const std::function<void()>& f);

// Key state at the time of the call (Shift, Control), as the key handlers ask
// it; for VK_CAPITAL the low bit says whether Caps Lock is on.
short GetKeyState(int vk);
// Where the Caps Lock state comes from; the default asks the X server (off
// on other platforms). Tests replace it.
extern bool (*g_pfnQueryCapsLock)();

// Sizes the frames are laid out with: scroll bar, caption and frame widths
// from the style, the virtual screen from the screens' union.
enum {
  SM_CXVSCROLL = 2, SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXFRAME = 32, SM_CYFRAME = 33,
  SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79
};
int GetSystemMetrics(int index);
// What the window manager draws around a top-level window: caption and
// borders, none before the window has been shown under one.
QMargins AfxFrameMargins(const QWidget* window);
// The virtual-key code of a Qt key; 0 when it has none.
UINT VirtualKeyFromQt(int qtKey);

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd();
  ~CWnd() override;

  // Takes a widget as this window's; the widget's deletion ends the window.
  void AttachWidget(QWidget* widget);
  QWidget* GetWidget() const { return m_pWidget; }
  // Callers holding a CWnd* that may be null test it themselves.
  HWND GetSafeHwnd() const { return m_hWnd; }
  static CWnd* FromHandle(HWND h) { return h ? h->m_pWnd : nullptr; }

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Everything a message can reach: WM_COMMAND to OnCommand, WM_TIMER to
  // OnTimer, WM_CLOSE to OnClose, the rest to ON_MESSAGE entries.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // Timers live with the window; setting an id again replaces its timer.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR id);
  virtual void OnTimer(UINT_PTR id) {}

  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void UpdateWindow();
  void GetClientRect(RECT* rect) const;
  void SetWindowText(const char16_t* text);
  void SetWindowText(const std::u16string& text) { SetWindowText(text.c_str()); }
  // The font the window shows its text in (a screen font, so a negative
  // height is the character height in pixels); null gives back the default.
  // The window does not own the font.
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const { return m_pFont; }
  std::u16string GetWindowText() const;
  BOOL ShowWindow(int cmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL DestroyWindow();
  CWnd* SetFocus();
  void SetCapture();
  CWnd* GetParent() const;
  CFrameWnd* GetParentFrame() const;
  virtual void OnClose() { DestroyWindow(); }
  // The widget is gone; windows that own themselves delete themselves here.
  virtual void PostNcDestroy() {}

  // ---- child controls by id (a control's id comes from its object name,
  // see platform/Controls.h). GetDlgItem returns the control's window object:
  // the one a member control took over, else one made on first use that
  // lives as long as the control and has the control's class (CEdit,
  // CComboBox, CListCtrl ...), so a cast to that class is sound.
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  // Makes this object the window of the child control id of parent.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // Gives the widget up without destroying it.
  QWidget* UnsubclassWindow();
  void SetDlgItemText(int id, const char16_t* text);
  void SetDlgItemText(int id, const std::u16string& text) { SetDlgItemText(id, text.c_str()); }
  int GetDlgItemText(int id, std::u16string& text) const;
  // Decimal text; a value that does not parse (or is out of range) reads 0
  // and clears *translated.
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt64(int id, int64_t value);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  // Checks check and clears the other buttons of first..last.
  void CheckRadioButton(int first, int last, int check);
  // The first checked button of first..last, or 0.
  int GetCheckedRadioButton(int first, int last) const;
  int GetWindowTextLength() const;
  void GetWindowRect(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ClientToScreen(POINT* point) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);

  // Keys reach PreTranslateMessage of every window from the target control
  // up to its top-level window, innermost first, before the control sees
  // them; TRUE eats the message.
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
  // WM_NOTIFY: the sending control's reflected handlers first, then this
  // window's ON_NOTIFY entries.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message from this control to its parent, offered back to the control
  // (ON_NOTIFY_REFLECT). TRUE when it was handled here.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void OnDrawItem(int id, DRAWITEMSTRUCT* dis) {}
  virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) {}

  HWND m_hWnd = nullptr;

 protected:
  friend class CWndBridge;
  void OnBridgeGone();
  // The first ON_NOTIFY entry (reflected: ON_NOTIFY_REFLECT) of this
  // object's maps for the notification; TRUE when one took it.
  BOOL FindNotifyHandler(NMHDR* hdr, LRESULT* result, bool reflected);
  QWidget* m_pWidget = nullptr;
  CFont* m_pFont = nullptr;
  std::map<UINT_PTR, int> m_timers;  // our id -> Qt timer id
};

// WM_COPYDATA: wParam is the sender's handle, lParam this block; the data
// lives only as long as the send.
struct COPYDATASTRUCT {
  uintptr_t dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

namespace afx_thunk {
template <class T, auto Fn>
BOOL CopyData(CCmdTarget* target, AFX_MSGCALL& call) {
  static_assert(kIs<Fn, BOOL(CWnd*, COPYDATASTRUCT*)>, "OnCopyData must be BOOL (CWnd*, COPYDATASTRUCT*)");
  CWnd* from = CWnd::FromHandle(reinterpret_cast<HWND>(call.wParam));
  call.lResult = (static_cast<T*>(target)->*Fn)(from, reinterpret_cast<COPYDATASTRUCT*>(call.lParam));
  return TRUE;
}
}  // namespace afx_thunk
#define ON_WM_COPYDATA() {WM_COPYDATA, 0, 0, 0, AfxSig_lwl, AFX_THUNK_FOR(CopyData, OnCopyData)},

// Runs what is waiting in the queue (posted messages, timers, paints) but no
// user input, so a long job stays live without the user acting in between.
void PumpPendingMessages();

// Drawing inside a paint: clip box = the bounds of the region being painted.
class CPaintDC : public CDC {
 public:
  CPaintDC(CWnd* wnd, QPainter* painter, const CRect& paintRect);
  ~CPaintDC() override;
  CRect m_rcPaint;
};

// Measuring outside a paint (text extents, metrics).
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd) {}
};

struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // Makes the view's widget inside parent.
  virtual BOOL Create(QWidget* parent, CCreateContext* context);

  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CView* sender, LPARAM lHint, CObject* pHint) { Invalidate(TRUE); }
  virtual void OnDraw(CDC* dc) = 0;
  // Sets the context up before OnDraw or OnPrint. While printing, a view
  // whose page count is unknown (maximum page 0xFFFF) prints one page.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated) {}
  virtual void OnActivateFrame(UINT state, CFrameWnd* frame) {}

  // Input, in view client coordinates.
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual void OnLButtonDown(UINT flags, CPoint point) {}
  virtual void OnLButtonUp(UINT flags, CPoint point) {}
  virtual void OnLButtonDblClk(UINT flags, CPoint point) {}
  virtual void OnRButtonDown(UINT flags, CPoint point) {}
  virtual void OnRButtonUp(UINT flags, CPoint point) {}
  virtual void OnMouseMove(UINT flags, CPoint point) {}
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point) { return FALSE; }
  virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags) {}
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) {}
  virtual void OnSetFocus(CWnd* old) {}
  virtual void OnKillFocus(CWnd* next) {}
  virtual void OnHScroll(UINT code, UINT pos, QScrollBar* bar) {}
  virtual void OnVScroll(UINT code, UINT pos, QScrollBar* bar) {}

  // The view's own scroll bars.
  BOOL SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  // Moves the pixels; the caret does not travel with them.
  void ScrollWindow(int dx, int dy, const RECT* rect = nullptr, const RECT* clip = nullptr);

  // Printing. A view prints by answering OnPreparePrinting with
  // DoPreparePrinting (the print dialog; its own options as a page of it),
  // laying out the job in OnBeginPrinting (which may set the last page),
  // drawing each page in OnPrint (OnDraw by default) and freeing in
  // OnEndPrinting. Print Preview runs the same sequence on the preview's
  // printer, then OnEndPrintPreview. A view's map binds the commands it
  // offers to OnFilePrint, OnFilePrintDirect and OnFilePrintPreview.
  virtual BOOL OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) {}
  virtual void OnPrint(CDC* dc, CPrintInfo* info) { OnDraw(dc); }
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) {}
  virtual void OnEndPrintPreview(CDC* dc, CPrintInfo* info) {}
  // The print dialog, unless the job prints directly; FALSE when cancelled.
  BOOL DoPreparePrinting(CPrintInfo* info);
  void OnFilePrint();
  void OnFilePrintDirect();
  void OnFilePrintPreview();
  // Mouse messages sent to a view (by child windows over it) reach the
  // mouse handlers as if the view's own.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The caret: a solid block drawn inverted over the view after OnDraw,
  // blinking while shown. It starts hidden; each HideCaret needs a ShowCaret.
  void CreateSolidCaret(int width, int height);
  void DestroyCaret();
  void ShowCaret();
  void HideCaret();
  void SetCaretPos(CPoint point);
  CPoint GetCaretPos() const { return m_caretPos; }
  // Shown and in the lit half of its blink.
  bool IsCaretLit() const { return m_caretSize.cx > 0 && m_nCaretHide == 0 && m_bCaretLit; }
  // One step of the blink (the blink timer calls it).
  void BlinkCaret();

  // Views route to their document after themselves.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override;
  void PostNcDestroy() override;

  CDocument* m_pDocument = nullptr;

 protected:
  friend class CViewWidget;
  void ApplyScrollBar(int bar);
  void InvalidateCaret(int dx = 0, int dy = 0);
  SCROLLINFO m_scroll[2];
  CSize m_caretSize{0, 0};
  CPoint m_caretPos{0, 0};
  int m_nCaretHide = 1;
  bool m_bCaretLit = true;
  QPointer<QTimer> m_pCaretTimer;  // the blink, while the caret exists
};

enum : UINT { ID_SEPARATOR = 0, ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_OVR = 0xE704 };

// The status bar of the main frame: panes of text, pane 0 the notices. A
// pane with a command id is an indicator: it shows its string-table text
// while its update handler enables it and stays blank otherwise.
class CStatusBar {
 public:
  void Create(QMainWindow* window, int panes);
  // One pane per id; ID_SEPARATOR makes a plain text pane.
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return int(m_panes.size()); }
  UINT GetItemID(int index) const;
  BOOL SetPaneText(int index, const char16_t* text, BOOL update = TRUE);
  std::u16string GetPaneText(int index) const;
  // What the pane shows now (blank for a disabled indicator).
  std::u16string GetShownText(int index) const;
  void EnablePane(int index, bool enable);
  bool IsPaneEnabled(int index) const;

 private:
  void Show(int index);
  QMainWindow* m_pWindow = nullptr;
  std::vector<QLabel*> m_panes;
  std::vector<std::u16string> m_texts;
  std::vector<UINT> m_ids;
  std::vector<bool> m_enabled;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  virtual CView* GetActiveView() const { return m_pActiveView; }
  virtual void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  virtual CFrameWnd* GetActiveFrame() { return this; }
  // Sends OnInitialUpdate to the frame's views, then shows and activates it.
  virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void ActivateFrame(int cmdShow = -1);
  // The caption: the document's title, with ":n" when it has several frames.
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  virtual BOOL OnCreateClient(CCreateContext* context);
  // The status-bar prompt of a command: the first line of its string-table
  // text; empty when it has none.
  virtual void GetMessageString(UINT id, std::u16string& message) const;
  // Writes text into the notice pane of the main frame's status bar.
  void SetMessageText(const std::u16string& text);
  // The Caps Lock indicator follows the key.
  void OnUpdateKeyIndicator(CCmdUI* ui);
  CView* CreateView(CCreateContext* context);
  const std::vector<CView*>& GetViews() const { return m_views; }

  // Active view, then this frame, then the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override;
  // Commands from menus, buttons and accelerators: the update handlers run
  // first and a disabled command is refused. An exception leaving the
  // handler is shown here and goes no further. Returns whether it ran.
  bool DispatchCommand(UINT id);
  // Runs the update handlers for id on this frame's route.
  bool UpdateCommand(UINT id, CCmdUI* ui = nullptr);
  // Adds a menu item or button bound to a command id; menus refresh their
  // items when they open, and an item's key asks its update handler first.
  QAction* AddCommand(QMenu* menu, UINT id, const QString& text, const QKeySequence& key);
  void UpdateMenu(QMenu* menu);
  // Enables and checks an action bound to a command (its id in data()) as
  // the command's update handler says; withText takes the text it sets too.
  void UpdateAction(QAction* action, bool withText);

  void OnClose() override;
  void PostNcDestroy() override { delete this; }

  UINT m_nWindow = 0;  // n of ":n" in the caption, 0 for a document's only frame

 protected:
  friend class CView;
  CView* m_pActiveView = nullptr;
  std::vector<CView*> m_views;
  QWidget* m_pClient = nullptr;  // where views go

  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNAMIC(CMDIChildWnd)
 public:
  // Creates the child inside the main frame's MDI area with its views.
  virtual BOOL LoadFrame(UINT resourceId, CWnd* parent, CCreateContext* context);
  virtual int OnCreate(CCreateContext* context) { return 0; }
  virtual void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  virtual void OnSize(UINT type, int cx, int cy) {}
  // The frame was opened before the main window had its size and has just
  // been given the working size it was waiting for.
  virtual void OnDefaultSizeApplied() {}
  void MDIActivate();
  void ActivateFrame(int cmdShow = -1) override;
  CDocument* GetActiveDocument() override;
  // Whether Window/New Window may open another frame on this one's document.
  virtual bool CanOpenNewWindow() const { return false; }
  // The child's caption, then the main frame's, which names the active document.
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  QMdiSubWindow* GetSubWindow() const;
  UINT m_nIDResource = 0;
};

enum : DWORD { WS_OVERLAPPEDWINDOW = 0x00CF0000, FWS_ADDTOTITLE = 0x00008000 };

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNAMIC(CMDIFrameWnd)
 public:
  CMDIFrameWnd();
  virtual BOOL LoadFrame(UINT resourceId);
  // With FWS_ADDTOTITLE the caption is the application's title followed by
  // " - " and the active document's title; while the active child is
  // maximised, " - [" and the child's caption "]".
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // The window was resized or moved (window coordinates of the frame).
  virtual void OnSize(UINT type, int cx, int cy) {}
  virtual void OnMove(int x, int y) {}
  // A child window is being destroyed. The last one is told of its
  // deactivation with no window activated in its place.
  void OnChildDestroying(QMdiSubWindow* sub);
  // The last child window is going; nothing takes its place.
  virtual void OnLastChildGone() {}
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CMDIChildWnd* child);
  // The child window after the active one in the order of the window list,
  // round from the last to the first (Ctrl+F6, Ctrl+Tab), and the one before
  // it (with Shift). Hidden windows are passed over; the focus goes to the
  // view of the window activated.
  void MDINext();
  void MDIPrev();
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;
  std::vector<CMDIChildWnd*> GetChildren() const;
  QMainWindow* GetMainWindow() const;
  QMdiArea* GetMdiArea() const { return m_pMdiArea; }
  // The size a child window takes when it sets none: the client area less
  // one caption step per cascade position it has room for (empty while the
  // client area is not shown).
  QSize DefaultChildSize() const;
  // Children opened while the client area was hidden (files named on the
  // command line) take that size once it shows.
  void ApplyPendingChildSizes();
  // A new child window opens one caption step down and right of the last
  // one opened (a cascade), or at the area's corner when that would leave
  // part of it outside the area.
  void CascadeNewChild(QMdiSubWindow* sub);
  // The caption step of a cascade, in pixels.
  int CascadeStep() const;

  // The active child (its view, document, itself) first, then this frame
  // and the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) override;
  // Asks every document to save and closes them; ends the run when all agree.
  void OnClose() override;
  void PostNcDestroy() override {}

  // The list of open child windows at the foot of a Window menu, made
  // again each time the menu opens: "&1 caption" to "&9 caption" in the
  // order they were opened, the active one checked; choosing one activates
  // it. With more than nine, "&More Windows..." lists them all.
  void AddWindowList(QMenu* menu);
  // The dialog of "More Windows...": the child chosen there is activated.
  void SelectWindowFromList();
  // Window/New Window: another frame with a new view on the active child's
  // document, when that child allows it.
  void OpenNewWindow();
  bool CanOpenNewWindow() const;

  // Buttons: their state is refreshed in an idle pass and before their key.
  void AddToolbarCommand(QAction* action);
  void IdleUpdate();

  CStatusBar m_wndStatusBar;
  UINT m_nIDResource = 0;
  DWORD m_dwStyle = WS_OVERLAPPEDWINDOW;
  std::u16string m_strTitle = u"Tessarin";  // the application's title

 protected:
  friend class CMDIChildWnd;
  void OnSubWindowActivated(QMdiSubWindow* sub);
  void ActivateNeighbour(int step);
  QMdiSubWindow* m_pDyingSub = nullptr;  // a child on its way out, no longer active
  QMdiArea* m_pMdiArea = nullptr;
  QPointer<QMdiSubWindow> m_lastActive;
  std::vector<QPointer<QAction>> m_idleActions;
  std::vector<QPointer<QAction>> m_windowList;  // the entries AddWindowList made last
};
