// The program's one top-level window: the MDI frame with its menus, the
// toolbar and dialog-bar slots that the active kind of child window fills,
// the status bar, the start-up picture and the message log's showing.
#pragma once

#include <QRect>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/Print.h"
#include "platform/Bars.h"
#include "platform/Wnd.h"

class QToolBar;
class QMenu;
class CSplashWnd;

// The program's private messages (WM_APP upward; 0x8001 is unused).
enum : UINT {
  WM_CLUSTAL_START = 0x8000,
  WM_LINEWND_MOUSEMOVE = 0x8002,
  // 0x8003 and 0x8004: the zoom sliders' (platform/ZoomSlider.h)
  WM_DLGBAR_ENTER = 0x8005,
  WM_FRAME_ACTIVATED = 0x8006,
  WM_QUERY_OVERWRITE = 0x8007,
  WM_LOG_CHANGED = 0x8008,  // wParam 0: show the log window; 1: refresh only
};

enum : UINT {
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_HELP_CONTENTS = 32802,
  ID_FILE_OPEN_PROJECT = 32949,
  ID_VIEW_MESSAGE_LOG = 32951,
};

struct ToolButton {
  UINT id;           // 0 for a separator
  const char* icon;  // freedesktop icon name
  const char* text;
};

// A second start hands its file over in WM_COPYDATA with this tag.
constexpr uintptr_t COPYDATA_OPENFILE = 0x6d48103c;

// Every dialog bar of the program: Enter in the edit field of a combo box
// whose list is closed and not empty tells the active view
// (WM_DLGBAR_ENTER: the combo box's id, the combo box). The key goes on to
// the control as well.
class CDialogBarEx : public CDialogBar {
 public:
  BOOL PreTranslateMessage(MSG* msg) override;
};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNAMIC(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;
  static CMainFrame* Get();

  // Builds the window, its menus, bars and status bar.
  BOOL LoadFrame(UINT resourceId) override;
  // No window is left to own the position pane's base or quality text.
  void OnLastChildGone() override;

  // A toolbar of one kind of child window, kept hidden until such a window
  // is active. Null when it cannot be made. The buttons' pictures, tooltips
  // and prompts come from the icon and string tables by command id.
  QToolBar* CreateToolBar(const QString& name, std::initializer_list<ToolButton> buttons);
  // The same from a toolbar resource.
  QToolBar* CreateToolBar(UINT resourceId);
  CToolBar* FindToolBar(const QToolBar* bar);
  CReBar* GetReBar() { return &m_wndReBar; }

  // Selections and edits in the bars' controls go to the active view.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // A file handed over by a second start of the program.
  BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);

  // Called by every child frame's OnMDIActivate with its kind's bars (null:
  // the main frame's own). False when nothing changed (a window of the same
  // kind took over).
  BOOL SwapChildBars(BOOL activate, CWnd* activated, CWnd* deactivated, QWidget* dialogBar, QToolBar* toolBar);
  void SetDialogBarBand(QWidget* dialogBar);
  void SetToolBarBand(QToolBar* toolBar);
  QToolBar* GetToolBarBand() const { return m_pBandToolBar; }
  QWidget* GetDialogBarBand() const { return m_pBandDialogBar; }
  QToolBar* GetMainToolBar() const { return m_pToolBar; }
  QWidget* GetMainDialogBar() const { return m_pDialogBar; }

  // The message log window: opened (or brought back) unless the log is empty
  // and the caller does not insist.
  void ShowMessageLog(BOOL force);
  LRESULT OnLogChanged(WPARAM wParam, LPARAM lParam);
  void OnViewMessageLog();
  void OnWindowCascade();
  void OnWindowTile();
  void OnUpdateWindowNew(CCmdUI* ui) { ui->Enable(CanOpenNewWindow()); }
  // OVR is lit while the active view says it overwrites.
  void OnUpdateIndicatorOvr(CCmdUI* ui);
  // Recent-file entries prompt with their full path.
  void GetMessageString(UINT id, std::u16string& message) const override;

  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  // Keeps the frame's caption reachable and its size within the screens'
  // union; remembers whether it is maximised.
  void KeepOnVirtualScreen();

  // The window's normal rectangle and maximised state into the settings.
  void RecordWindowRect();
  // Puts the window at the saved rectangle (moved onto a screen when it lies
  // on none) and shows it, maximised when the settings say so.
  void ShowAtSavedPlace(int cmdShow);
  void OnClose() override;

  CSplashWnd* GetSplash() const { return m_pSplash; }
  CStatusBar* GetStatusBar() { return &m_wndStatusBar; }

 protected:
  void BuildMenus();
  void RebuildRecentMenu();

  BOOL CreateBars();
  CToolBar* NewToolBar(const QString& name);

  CReBar m_wndReBar;
  CToolBar m_wndToolBar;
  CDialogBarEx m_wndDlgBar;
  int m_nDialogBarBand = 1;
  std::vector<std::unique_ptr<CToolBar>> m_kindToolBars;  // the child kinds' toolbars
  QToolBar* m_pToolBar = nullptr;        // the main toolbar
  QWidget* m_pDialogBar = nullptr;       // the main (empty) dialog bar
  QToolBar* m_pBandToolBar = nullptr;    // what stands in the toolbar band now
  QWidget* m_pBandDialogBar = nullptr;   // what stands in the dialog-bar band now
  QMenu* m_pRecentMenu = nullptr;
  friend class CSplashWnd;
  CSplashWnd* m_pSplash = nullptr;

  DECLARE_MESSAGE_MAP()
};

// A rectangle that lies on no screen is moved onto the primary one (and
// made no larger than it); any other comes back unchanged.
QRect MoveRectOntoScreen(const QRect& rect);

// The frame's window rectangle kept on the screens' union: its right edge
// stays right of screen.left + scrollWidth, its left edge left of
// screen.right - frame, its top between screen.top - caption and
// screen.bottom - caption, and it is never larger than the screen plus its
// borders. frame is the width of the sizing frame and border together,
// frameY the height of the sizing frame.
struct FrameMetrics {
  int frame, scrollWidth, caption, frameY;
};
QRect ClampToVirtualScreen(const QRect& window, const QRect& screen, const FrameMetrics& m);
FrameMetrics CurrentFrameMetrics();
QRect VirtualScreenRect();

// The start-up picture with the version, inside the empty MDI area, behind
// every document window; it goes away after eight seconds.
class CSplashWnd : public CWnd {
 public:
  static constexpr int kWidth = 429, kHeight = 263;
  explicit CSplashWnd(QWidget* mdiViewport);
  void OnTimer(UINT_PTR id) override;
  // Centres the picture in an area of that size (at 0 when it is smaller).
  void Place(int clientWidth, int clientHeight);
  bool IsTextDrawn() const { return m_bTextDrawn; }
  void PostNcDestroy() override { delete this; }

  bool m_bTextDrawn = false;
};
