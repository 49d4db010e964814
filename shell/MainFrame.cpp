/*
 * Builds and runs the program's main MDI frame. LoadFrame creates the window, then its menus, the
 * rebar holding the main toolbar and an empty dialog bar, the status bar, and a splash picture
 * behind the child windows. Child frames call SwapChildBars when they are activated, which puts
 * their own toolbar and dialog bar into the rebar's two bands and restores the frame's own bars
 * when the last window goes. The frame also forwards bar-control notifications to the active view,
 * opens a path handed over through WM_COPYDATA, shows and raises the message log, and keeps the
 * window on the virtual screen while recording its place in g_rcMainWindow and g_bMaximized for
 * the next run.
 */
#include "shell/MainFrame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "platform/App.h"
#include "platform/EditView.h"
#include "resources/ResourceIds.h"
#include "shell/LogWindow.h"
#include "shell/OpenPath.h"
#include "appcore/AppSettings.h"
#include "appcore/LogDocument.h"
#include "platform/core/Version.h"


IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_COPYDATA()
  ON_MESSAGE(WM_LOG_CHANGED, OnLogChanged)
  ON_COMMAND(ID_VIEW_MESSAGE_LOG, OnViewMessageLog)
  ON_COMMAND(ID_WINDOW_CASCADE, OnWindowCascade)
  ON_COMMAND(ID_WINDOW_TILE_HORZ, OnWindowTile)
  ON_COMMAND(ID_WINDOW_NEW, OpenNewWindow)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateWindowNew)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_OVR, OnUpdateIndicatorOvr)
END_MESSAGE_MAP()

namespace {
// Runs a function on every resize of a widget.
class CResizeWatch : public QObject {
 public:
  // The watch is a child of the widget, so it is deleted with it; the filter returns false, so the
  // widget still gets its resize.
  CResizeWatch(QWidget* w, std::function<void()> f) : QObject(w), m_f(std::move(f)) { w->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) m_f();
    return false;
  }

 private:
  std::function<void()> m_f;
};
}  // namespace

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

// Null when there is no main window or when it is not a CMainFrame.
CMainFrame* CMainFrame::Get() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

BOOL CMainFrame::LoadFrame(UINT resourceId) {
  if (!CMDIFrameWnd::LoadFrame(resourceId)) return FALSE;
  QMainWindow* win = GetMainWindow();
  win->setWindowTitle(QStringLiteral("Tessarin"));
  win->setObjectName(QStringLiteral("Tessarin2_Main_Frame"));
  // The program's picture, also for every child window without one of its
  // document kind and for the About box.
  QApplication::setWindowIcon(AfxLoadCommandIcon(resourceId));
  BuildMenus();

  // Bars must exist before the bands are set, because SetToolBarBand falls back on m_pToolBar.
  if (!CreateBars()) return FALSE;
  // CreateBars already put the frame's own bars in the bands, so these two calls find them in
  // place and change nothing.
  SetToolBarBand(nullptr);
  SetDialogBarBand(nullptr);

  // Two text panes, then the Caps Lock and overwrite indicators; the count passed below must match
  // this array.
  static const UINT kIndicators[] = {ID_SEPARATOR, ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_OVR};
  m_wndStatusBar.Create(win, 0);
  m_wndStatusBar.SetIndicators(kIndicators, 4);

  // Parented to the MDI viewport; the resize watch below keeps it centred as the viewport changes
  // size.
  m_pSplash = new CSplashWnd(m_pMdiArea->viewport());
  QWidget* viewport = m_pMdiArea->viewport();
  new CResizeWatch(viewport, [this, viewport] {
    // Tested each time because the splash clears m_pSplash when its timer ends.
    if (m_pSplash) m_pSplash->Place(viewport->width(), viewport->height());
  });
  return TRUE;
}

// The main toolbar (resource 128) and the empty main dialog bar (template
// 128) in the two bands of the rebar; the toolbar band is band 0.
BOOL CMainFrame::CreateBars() {
  // The template must be registered before m_wndDlgBar.Create uses template 128.
  AfxRegisterDialogBarTemplate(128, {208, 16, {}});
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0),
                             AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(128))
    return FALSE;
  if (!m_wndDlgBar.Create(this, 128, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR)) return FALSE;
  if (!m_wndReBar.Create(this, RBS_BANDBORDERS,
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP, AFX_IDW_REBAR))
    return FALSE;
  if (!m_wndReBar.AddBar(&m_wndToolBar, nullptr, nullptr, RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP) ||
      !m_wndReBar.AddBar(&m_wndDlgBar, nullptr, nullptr, RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP))
    return FALSE;
  // After the two AddBar calls this is the last band, index 1; band 0 holds the toolbar.
  m_nDialogBarBand = m_wndReBar.GetBandCount() - 1;
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
  m_pToolBar = m_wndToolBar.GetToolBar();
  m_pDialogBar = m_wndDlgBar.GetWidget();
  // The band trackers start equal to the frame's own bars, so the Set*Band calls skip work when
  // nothing changes.
  m_pBandToolBar = m_pToolBar;
  m_pBandDialogBar = m_pDialogBar;
  return TRUE;
}

// The frame owns every kind toolbar through m_kindToolBars, so the returned pointer lives as long
// as the frame; on failure the bar is discarded and null is returned.
CToolBar* CMainFrame::NewToolBar(const QString& name) {
  auto bar = std::make_unique<CToolBar>();
  if (!bar->CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR))
    return nullptr;
  // The object name is the given name plus "ToolBar", so resource 200 gives "200ToolBar".
  bar->GetToolBar()->setObjectName(name + QStringLiteral("ToolBar"));
  bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
  m_kindToolBars.push_back(std::move(bar));
  return m_kindToolBars.back().get();
}

QToolBar* CMainFrame::CreateToolBar(const QString& name, std::initializer_list<ToolButton> buttons) {
  CToolBar* bar = NewToolBar(name);
  if (!bar) return nullptr;
  std::vector<UINT> ids;
  for (const ToolButton& b : buttons) ids.push_back(b.id);
  // Buttons keep the order of the initializer list.
  bar->SetButtons(ids.data(), int(ids.size()));
  return bar->GetToolBar();
}

QToolBar* CMainFrame::CreateToolBar(UINT resourceId) {
  CToolBar* bar = NewToolBar(QString::number(resourceId));
  if (!bar || !bar->LoadToolBar(resourceId)) return nullptr;
  return bar->GetToolBar();
}

// Maps a Qt toolbar back to its wrapper, checking the main toolbar first; an unknown or null bar
// gives null.
CToolBar* CMainFrame::FindToolBar(const QToolBar* bar) {
  if (bar && bar == m_wndToolBar.GetToolBar()) return &m_wndToolBar;
  for (const auto& t : m_kindToolBars)
    if (t->GetToolBar() == bar) return t.get();
  return nullptr;
}

void CMainFrame::BuildMenus() {
  QMenuBar* bar = GetMainWindow()->menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  QMenu* fileNew = file->addMenu(QStringLiteral("&New"));
  // Ctrl+N stays free for the windows' Next "N".
  AddCommand(fileNew, ID_FILE_NEW_NUCLEOTIDE, QStringLiteral("&Nucleotide Sequence"),
             QKeySequence(QStringLiteral("Ctrl+Alt+D")));
  AddCommand(fileNew, ID_FILE_NEW_PROTEIN, QStringLiteral("&Protein Sequence"),
             QKeySequence(QStringLiteral("Ctrl+Alt+P")));
  AddCommand(fileNew, ID_FILE_NEW_PROJECT, QStringLiteral("&Sequencing Project"), QKeySequence(QStringLiteral("Alt+P")));
  AddCommand(file, ID_FILE_OPEN, QStringLiteral("&Open..."), QKeySequence::Open);
  AddCommand(file, ID_FILE_OPEN_PROJECT, QStringLiteral("Open Pro&ject..."), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  AddCommand(file, ID_FILE_CLOSE, QStringLiteral("&Close"), {});
  AddCommand(file, ID_FILE_SAVE, QStringLiteral("&Save"), QKeySequence::Save);
  AddCommand(file, ID_FILE_SAVE_AS, QStringLiteral("Save &As..."), {});
  file->addSeparator();
  AddCommand(file, ID_FILE_PRINT, QStringLiteral("&Print..."), QKeySequence::Print);
  AddCommand(file, ID_FILE_PRINT_PREVIEW, QStringLiteral("Print Pre&view"), {});
  AddCommand(file, ID_FILE_PRINT_SETUP, QStringLiteral("P&rint Setup..."), {});
  // A window kind's own File items stand here, before the recent files.
  file->setProperty("tessarinSectionAnchor", QVariant::fromValue<QObject*>(file->addSeparator()));
  m_pRecentMenu = file->addMenu(QStringLiteral("Recent &Files"));
  // Rebuilt each time File opens, so the list reflects files opened since.
  QObject::connect(file, &QMenu::aboutToShow, file, [this] { RebuildRecentMenu(); });
  file->addSeparator();
  AddCommand(file, ID_APP_EXIT, QStringLiteral("E&xit"), {});

  // The project window's commands. Alt+P belongs to File/New/Sequencing
  // Project: shown, the title takes another of its letters.
  QMenu* project = bar->addMenu(QStringLiteral("Project"));
  // Starts hidden; it is shown only while the active window contributes sections to it.
  project->setProperty("tessarinSectionsOnly", true);
  project->menuAction()->setProperty("tessarinTitle", QStringLiteral("&Project"));
  project->menuAction()->setVisible(false);

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  AddCommand(edit, ID_EDIT_UNDO, QStringLiteral("&Undo"), QKeySequence::Undo);
  AddCommand(edit, ID_EDIT_REDO, QStringLiteral("&Redo"), QKeySequence(QStringLiteral("Ctrl+Y")));
  edit->addSeparator();
  AddCommand(edit, ID_EDIT_CUT, QStringLiteral("Cu&t"), QKeySequence::Cut);
  AddCommand(edit, ID_EDIT_COPY, QStringLiteral("&Copy"), QKeySequence::Copy);
  AddCommand(edit, ID_EDIT_PASTE, QStringLiteral("&Paste"), QKeySequence::Paste);
  AddCommand(edit, ID_EDIT_SELECT_ALL, QStringLiteral("Select &All"), QKeySequence::SelectAll);
  edit->addSeparator();
  AddCommand(edit, ID_EDIT_FIND, QStringLiteral("&Find..."), QKeySequence::Find);
  AddCommand(edit, ID_EDIT_REPEAT, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3));
  AddCommand(edit, ID_EDIT_REPLACE, QStringLiteral("R&eplace..."), QKeySequence(QStringLiteral("Ctrl+H")));

  // The windows' analyses: shown only while the active window lends it items.
  QMenu* analysis = bar->addMenu(QStringLiteral("Analysis"));
  analysis->setProperty("tessarinSectionsOnly", true);
  analysis->menuAction()->setProperty("tessarinTitle", QStringLiteral("&Analysis"));
  analysis->menuAction()->setVisible(false);

  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  AddCommand(options, ID_OPTIONS_SETTINGS, QStringLiteral("&Settings..."), {});
  AddCommand(options, ID_OPTIONS_COLORS, QStringLiteral("&Colors..."), {});
  AddCommand(options, ID_OPTIONS_VECTORS, QStringLiteral("&Vector/Adapter Sequences..."), {});
  AddCommand(options, ID_OPTIONS_ENZYMES, QStringLiteral("&Restriction Enzymes..."), {});
  AddCommand(options, ID_OPTIONS_IMPORT_REBASE, QStringLiteral("&Import New Restriction Database..."), {});

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  AddCommand(view, ID_VIEW_MESSAGE_LOG, QStringLiteral("&Message Log"), {});

  QMenu* window = bar->addMenu(QStringLiteral("&Window"));
  AddCommand(window, ID_WINDOW_NEW, QStringLiteral("&New Window"), {});
  AddCommand(window, ID_WINDOW_CLOSE_ALL, QStringLiteral("Close &All"), {});
  AddCommand(window, ID_WINDOW_CASCADE, QStringLiteral("&Cascade"), {});
  AddCommand(window, ID_WINDOW_TILE_HORZ, QStringLiteral("&Tile"), {});
  AddWindowList(window);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  AddCommand(help, ID_HELP_CONTENTS, QStringLiteral("&Contents..."), QKeySequence::HelpContents);
  AddCommand(help, ID_APP_ABOUT, QStringLiteral("&About Tessarin..."), {});
}

void CMainFrame::RebuildRecentMenu() {
  // With an empty or absent list, the submenu shows a single disabled "(none)" item.
  m_pRecentMenu->clear();
  CWinApp* app = AfxGetApp();
  CRecentFileList* list = app ? app->m_pRecentFileList.get() : nullptr;
  if (!list || list->GetCount() == 0) {
    m_pRecentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
    return;
  }
  for (int i = 0; i < list->GetCount(); ++i) {
    // The command id is the first MRU id plus the index, so the third file gets ID_FILE_MRU_FILE1
    // + 2.
    AddCommand(m_pRecentMenu, ID_FILE_MRU_FILE1 + UINT(i), QString::fromStdU16String(list->GetDisplayName(i)), {});
  }
}

void CMainFrame::GetMessageString(UINT id, std::u16string& message) const {
  CWinApp* app = AfxGetApp();
  CRecentFileList* list = app ? app->m_pRecentFileList.get() : nullptr;
  // The >= test comes first, so the unsigned subtraction cannot wrap before the count check.
  if (list && id >= ID_FILE_MRU_FILE1 && int(id - ID_FILE_MRU_FILE1) < list->GetCount()) {
    // The status text for a recent file is the MRU message string formatted with that file's full
    // path.
    message = FormatText(AfxLoadString(ID_FILE_MRU_FILE1),
                         {std::u16string_view(Utf8ToUtf16((*list)[int(id - ID_FILE_MRU_FILE1)]))});
    return;
  }
  CMDIFrameWnd::GetMessageString(id, message);
}

void CMainFrame::OnUpdateIndicatorOvr(CCmdUI* ui) {
  CMDIChildWnd* child = MDIGetActive();
  CView* view = child ? child->GetActiveView() : nullptr;
  // The overwrite indicator is lit only when the active view answers WM_QUERY_OVERWRITE with a
  // nonzero value.
  ui->Enable(view && view->SendMessage(WM_QUERY_OVERWRITE, 0, 0) != 0);
}

// -------- bars

BOOL CMainFrame::SwapChildBars(BOOL activate, CWnd* activated, CWnd* deactivated, QWidget* dialogBar,
                               QToolBar* toolBar) {
  // Moving between two windows of the same class keeps the bars as they are and returns FALSE.
  if (activated && deactivated && deactivated->IsKindOf(activated->GetRuntimeClass())) return FALSE;
  if (activate) {
    SetDialogBarBand(dialogBar);
    SetToolBarBand(toolBar);
    // The toolbar band is widened each time a window brings in its bars.
    m_wndReBar.MaximizeBand(0);
    return TRUE;
  }
  if (activated) return TRUE;  // the window being activated sets the bands
  // Reached when a window is deactivated and no other becomes active, so the frame's own bars
  // return.
  SetDialogBarBand(nullptr);
  SetToolBarBand(nullptr);
  return TRUE;
}

void CMainFrame::SetDialogBarBand(QWidget* dialogBar) {
  // When no bar is given and the frame's dialog bar is gone, the bar is made again from template
  // 128.
  if (!dialogBar && !m_pDialogBar && m_wndDlgBar.Create(this, 128, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR))
    m_pDialogBar = m_wndDlgBar.GetWidget();
  QWidget* w = dialogBar ? dialogBar : m_pDialogBar;
  if (w == m_pBandDialogBar) return;
  m_wndReBar.SetBandChild(m_nDialogBarBand, w);
  m_pBandDialogBar = w;
}

void CMainFrame::SetToolBarBand(QToolBar* toolBar) {
  QToolBar* t = toolBar ? toolBar : m_pToolBar;
  if (t == m_pBandToolBar) return;
  m_wndReBar.SetBandChild(0, t);
  m_pBandToolBar = t;
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  // For bar controls the notification code sits in the high word of wParam.
  UINT code = HIWORD(wParam);
  if (code == CBN_SELENDOK || code == EN_CHANGE) {
    // A control on one of the bars: the active view hears it.
    if (CView* view = GetActiveFrame()->GetActiveView()) view->SendMessage(WM_COMMAND, wParam, lParam);
    // Selection-ended and text-changed notifications are consumed here even when there is no
    // active view to take them.
    return TRUE;
  }
  return CMDIFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  if (!data || data->dwData != COPYDATA_OPENFILE || data->cbData == 0 || !data->lpData) return FALSE;
  // A UTF-16 path of any length the hand-over carries, ended by a zero or by
  // the data.
  const auto* chars = static_cast<const char16_t*>(data->lpData);
  // An odd trailing byte is dropped; with 10 bytes holding "ab" and a zero, count is 5 and length
  // is 2.
  size_t count = data->cbData / 2, length = 0;
  while (length < count && chars[length] != 0) ++length;
  // An empty path, or one starting with a zero, is refused.
  if (length == 0) return FALSE;
  std::u16string path(chars, length);
  OpenOneFile(Utf16ToUtf8(path));
  // The window is raised so the opened file is seen even when the path came from another process.
  if (QMainWindow* win = GetMainWindow()) {
    win->raise();
    win->activateWindow();
  }
  return TRUE;
}

BOOL CDialogBarEx::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return FALSE;
  // Only the edit field of a combo box: its parent is the combo box.
  CWnd* target = CWnd::FromHandle(msg->hwnd);
  QWidget* edit = target ? target->GetWidget() : nullptr;
  auto* combo = qobject_cast<QComboBox*>(edit ? edit->parentWidget() : nullptr);
  // Enter is left alone while the drop-down list is open or when the combo box has no items.
  if (!combo || (combo->view() && combo->view()->isVisible()) || combo->count() == 0) return FALSE;
  CWnd* comboWnd = AfxControlWnd(combo);
  CMainFrame* main = CMainFrame::Get();
  CFrameWnd* frame = main ? main->GetActiveFrame() : nullptr;
  CView* view = frame ? frame->GetActiveView() : nullptr;
  if (view && comboWnd) {
    // The active view gets the combo box's control id and window handle.
    view->SendMessage(WM_DLGBAR_ENTER, WPARAM(AfxControlId(combo)), reinterpret_cast<LPARAM>(comboWnd->GetSafeHwnd()));
  }
  // Always FALSE, so the key still reaches the control after the view has been told.
  return FALSE;
}

// -------- message log

void CMainFrame::ShowMessageLog(BOOL force) {
  // Unless forced, an empty or absent log opens no window.
  if (!force && (!g_pLogDoc || g_pLogDoc->GetText().empty())) return;
  if (!g_pLogWndDoc || !g_pLogTemplate) return;
  // The log keeps a single window: an existing one is restored and activated instead of making a
  // second one.
  if (!g_pLogWndDoc->GetViews().empty()) {
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(g_pLogWndDoc->GetViews().front()->GetParentFrame())) {
      frame->ShowWindow(SW_RESTORE);
      frame->MDIActivate();
    }
    return;
  }
  CFrameWnd* frame = g_pLogTemplate->CreateNewFrame(g_pLogWndDoc, nullptr);
  if (!frame) return;
  // A new log window starts at 20,20 with a size of 640 by 350 inside the MDI area.
  frame->GetWidget()->setGeometry(20, 20, 640, 350);
  g_pLogTemplate->InitialUpdateFrame(frame, g_pLogWndDoc, TRUE);
}

LRESULT CMainFrame::OnLogChanged(WPARAM wParam, LPARAM) {
  // wParam 0 opens the log as well; any other value only refreshes open views, without the raise
  // hint.
  if (wParam == 0) ShowMessageLog(FALSE);
  if (g_pLogWndDoc) g_pLogWndDoc->UpdateAllViews(nullptr, wParam == 0 ? kLogHintRaise : 0);
  return 0;
}

void CMainFrame::OnViewMessageLog() {
  ShowMessageLog(TRUE);
  // The raise hint also brings the log forward when no new text has arrived.
  if (g_pLogWndDoc) g_pLogWndDoc->UpdateAllViews(nullptr, kLogHintRaise);
}

void CMainFrame::OnWindowCascade() { m_pMdiArea->cascadeSubWindows(); }
void CMainFrame::OnWindowTile() { m_pMdiArea->tileSubWindows(); }

// -------- placement

QRect MoveRectOntoScreen(const QRect& rect) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // A rectangle that touches any screen's available area is returned unchanged.
  for (QScreen* s : screens)
    if (s->availableGeometry().intersects(rect)) return rect;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return rect;
  QRect avail = primary->availableGeometry();
  // Otherwise it moves to the primary screen's top-left corner, cut to that screen's size.
  QRect r(avail.topLeft(), rect.size().boundedTo(avail.size()));
  return r;
}

QRect VirtualScreenRect() {
  QRect v(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  // Falls back to the primary screen when the system metrics give an empty area.
  if (v.width() > 0 && v.height() > 0) return v;
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry() : QRect();
}

FrameMetrics CurrentFrameMetrics() {
  return {GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CXVSCROLL),
          GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYFRAME)};
}

QRect ClampToVirtualScreen(const QRect& window, const QRect& screen, const FrameMetrics& m) {
  const int right = screen.left() + screen.width(), bottom = screen.top() + screen.height();
  // With frame 8, scroll width 17, caption 23 and frameY 8 on a 1920-by-1080 screen, the width is
  // at most 1953.
  const int width = std::min(window.width(), screen.width() + 2 * m.frame + m.scrollWidth);
  // At least frame pixels stay on screen at the right and scrollWidth pixels at the left: a window
  // 800 wide at left 1950 moves to 1912.
  const int left = std::max(std::min(window.left(), right - m.frame), screen.left() + m.scrollWidth - width);
  // At least the caption height stays above the bottom edge, and the caption never goes higher
  // than one caption above the top edge, here between -23 and 1057.
  const int top = std::max(std::min(window.top(), bottom - m.caption), screen.top() - m.caption);
  // With the same numbers the height is at most 1080 - 1 + 8 + 23 = 1110.
  const int height = std::min(window.height(), screen.height() - 1 + m.frameY + m.caption);
  return QRect(left, top, width, height);
}

// Every resize or move is checked again, so the window cannot be left off screen.
void CMainFrame::OnSize(UINT, int, int) { KeepOnVirtualScreen(); }
void CMainFrame::OnMove(int, int) { KeepOnVirtualScreen(); }

void CMainFrame::KeepOnVirtualScreen() {
  QMainWindow* win = GetMainWindow();
  if (!win) return;
  // Updated on every move and resize, so g_bMaximized follows the window's state.
  g_bMaximized = win->isMaximized();
  if (g_bMaximized || win->isMinimized()) return;
  QRect screen = VirtualScreenRect();
  if (screen.isEmpty()) return;
  // The frame's window rectangle includes what the window manager draws around it.
  const QRect outer = win->frameGeometry(), inner = win->geometry();
  QRect clamped = ClampToVirtualScreen(outer, screen, CurrentFrameMetrics());
  if (clamped == outer) return;
  if (clamped.topLeft() != outer.topLeft()) win->move(clamped.topLeft());
  if (clamped.size() != outer.size())
    win->resize(clamped.width() - (outer.width() - inner.width()), clamped.height() - (outer.height() - inner.height()));
}

void CMainFrame::RecordWindowRect() {
  QMainWindow* win = GetMainWindow();
  if (!win) return;
  g_bMaximized = win->isMaximized();
  // When maximized or minimized, the normal geometry is stored, so the next run restores a usable
  // size.
  QRect r = g_bMaximized || win->isMinimized() ? win->normalGeometry() : win->geometry();
  if (r.isValid()) g_rcMainWindow = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CMainFrame::ShowAtSavedPlace(int cmdShow) {
  QMainWindow* win = GetMainWindow();
  const SettingsRect& s = g_rcMainWindow;
  // Chosen before KeepOnVirtualScreen runs, because that call overwrites g_bMaximized from the
  // window while it is still unshown.
  if ((cmdShow == SW_SHOWNORMAL || cmdShow == SW_SHOW) && g_bMaximized) cmdShow = SW_SHOWMAXIMIZED;
  // A saved rectangle is never smaller than 200 by 150.
  QRect r(s.left, s.top, std::max(200, s.right - s.left), std::max(150, s.bottom - s.top));
  r = MoveRectOntoScreen(r);
  win->move(r.topLeft());
  win->resize(r.size());
  KeepOnVirtualScreen();
  ShowWindow(cmdShow);
  UpdateWindow();
}

void CMainFrame::OnClose() {
  // Recorded before the base class closes and destroys the window.
  RecordWindowRect();
  CMDIFrameWnd::OnClose();
}

// ---------------------------------------------------------------- splash

namespace {
class CSplashWidget : public QWidget {
 public:
  CSplashWidget(CSplashWnd* wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd) {
    setFixedSize(CSplashWnd::kWidth, CSplashWnd::kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The flag lives on CSplashWnd, so the picture is drawn once and then only copied on each
    // paint.
    if (!m_wnd->m_bTextDrawn) {
      m_picture = DrawPicture();
      m_wnd->m_bTextDrawn = true;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
  }
  // The picture: our own drawing, with the texts cast in a drop shadow.
  static QImage DrawPicture() {
    QImage img(CSplashWnd::kWidth, CSplashWnd::kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, CSplashWnd::kHeight);
    g.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
    g.setColorAt(1, QColor(0x0B, 0x22, 0x3A));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // Four trace peaks across the picture, in the base colours.
    const QColor colours[4] = {QColor(0, 160, 0), QColor(40, 80, 255), QColor(230, 40, 40), QColor(20, 20, 20)};
    for (int c = 0; c < 4; ++c) {
      QPainterPath path(QPointF(0, 150));
      for (int x = 0; x <= CSplashWnd::kWidth; x += 3) {
        // Each curve repeats every 108 pixels, and c*27 shifts each colour by a quarter period.
        double phase = (x + c * 27) % 108 / 108.0;
        // A bell peak, 1 at mid-period; c = 0 at x = 54 gives phase 0.5, peak 1 and y = 115.
        double peak = std::exp(-std::pow((phase - 0.5) * 7, 2));
        path.lineTo(x, 150 - peak * (35 + 10 * c));
      }
      p.setPen(QPen(colours[c].lighter(150), 1.5));
      p.drawPath(path);
    }
    // A black copy offset by 2 pixels is drawn first, then white over it.
    auto shadowed = [&](const QFont& f, const QRect& box, int flags, const QString& text) {
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(box.translated(2, 2), flags, text);
      p.setPen(Qt::white);
      p.drawText(box, flags, text);
    };
    QFont title(QStringLiteral("Times"));
    title.setPixelSize(44);
    title.setBold(true);
    QFont small(QStringLiteral("Times"));
    small.setPixelSize(12);
    QFont large(QStringLiteral("Times"));
    large.setPixelSize(18);
    shadowed(title, QRect(32, 20, 300, 50), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Tessarin"));
    shadowed(large, QRect(0, 71, 395, 24), Qt::AlignRight | Qt::AlignTop,
             QStringLiteral("Version %1").arg(QString::fromLatin1(kTessarinVersion)));
    shadowed(small, QRect(32, 165, 380, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
             QStringLiteral("See the Help file for instructions and support contact."));
    shadowed(small, QRect(0, 217, 395, 16), Qt::AlignRight | Qt::AlignTop,
             QStringLiteral("Qorventa - software for the sequencing laboratory"));
    return img;
  }

 private:
  CSplashWnd* m_wnd;
  QImage m_picture;
};
}  // namespace

CSplashWnd::CSplashWnd(QWidget* viewport) {
  auto* w = new CSplashWidget(this, viewport);
  AttachWidget(w);
  Place(viewport->width(), viewport->height());
  // Lowered to the bottom of the viewport's children, so MDI windows cover it.
  w->lower();
  w->show();
  // Timer id 1 ends the splash after 8000 ms.
  SetTimer(1, 8000);
}

void CSplashWnd::OnTimer(UINT_PTR id) {
  KillTimer(id);
  // Clears the frame's pointer only if it still points here, so the resize watch stops placing the
  // destroyed splash.
  if (CMainFrame* main = CMainFrame::Get(); main && main->GetSplash() == this) main->m_pSplash = nullptr;
  DestroyWindow();
}

void CSplashWnd::Place(int cw, int ch) {
  if (!m_pWidget) return;
  // Centred in the viewport, and held at 0 when the viewport is smaller than the picture.
  m_pWidget->move(std::max(0, (cw - kWidth) / 2), std::max(0, (ch - kHeight) / 2));
  m_pWidget->lower();
}

// Clears the status bar's second pane once no child window remains.
void CMainFrame::OnLastChildGone() { m_wndStatusBar.SetPaneText(1, u""); }
