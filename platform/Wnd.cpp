#include "platform/Wnd.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/core/Exception.h"
#include "platform/core/ThreadChecker.h"
#include "platform/Doc.h"

#ifdef TESSARIN_HAVE_XCB
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

// ---------------------------------------------------------------- handles, messages

namespace {
QMutex g_handleLock;
std::set<const CWndBridge*>& LiveHandles() {
  static std::set<const CWndBridge*> s;
  return s;
}
const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

struct CMessageEvent : QEvent {
  CMessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(kMessageEvent), msg(m), wp(w), lp(l) {}
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// Runs a handler; an exception is shown and stops here, never unwinding through Qt.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    AfxMessageBox(ExceptionText(std::current_exception()), MB_ICONEXCLAMATION);
  }
}
}  // namespace

CWndBridge::CWndBridge(CWnd* wnd, QWidget* widget) : QObject(widget), m_pWnd(wnd) {
  QMutexLocker lock(&g_handleLock);
  LiveHandles().insert(this);
}

CWndBridge::~CWndBridge() {
  {
    QMutexLocker lock(&g_handleLock);
    LiveHandles().erase(this);
  }
  if (m_pWnd) m_pWnd->OnBridgeGone();
}

bool CWndBridge::event(QEvent* e) {
  TakeOverFromThread(e);
  if (e->type() == kMessageEvent && m_pWnd) {
    auto* m = static_cast<CMessageEvent*>(e);
    Guarded([&] { m_pWnd->WindowProc(m->msg, m->wp, m->lp); });
    return true;
  }
  return QObject::event(e);
}

void CWndBridge::timerEvent(QTimerEvent* e) {
  if (!m_pWnd) return;
  for (const auto& [id, qtId] : m_pWnd->m_timers)
    if (qtId == e->timerId()) {
      UINT_PTR ours = id;
      Guarded([&] { m_pWnd->WindowProc(WM_TIMER, ours, 0); });
      return;
    }
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QMutexLocker lock(&g_handleLock);
  if (!hWnd || !LiveHandles().count(hWnd)) return FALSE;
  auto* event = new CMessageEvent(message, wParam, lParam);
  // Qt's queue hands the message to the window's thread; the filters and
  // the window take it over (TakeOverFromThread) before they read it.
  HandOverToThread(event);
  QCoreApplication::postEvent(hWnd, event);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  QMutexLocker lock(&g_handleLock);
  return hWnd && LiveHandles().count(hWnd);
}

namespace {
// The lock modifier of the X server's current key state.
bool QueryCapsLockFromServer() {
#ifdef TESSARIN_HAVE_XCB
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return false;
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  bool on = r && (r->mask & XCB_MOD_MASK_LOCK);
  std::free(r);
  return on;
#else
  return false;
#endif
}
}  // namespace

bool (*g_pfnQueryCapsLock)() = &QueryCapsLockFromServer;

int GetSystemMetrics(int index) {
  QStyle* style = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
  auto metric = [style](QStyle::PixelMetric m, int fallback) { return style ? style->pixelMetric(m) : fallback; };
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect v = screen ? screen->virtualGeometry() : QRect();
  switch (index) {
    case SM_CXVSCROLL: return metric(QStyle::PM_ScrollBarExtent, 16);
    case SM_CYCAPTION: return metric(QStyle::PM_TitleBarHeight, 20);
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXFRAME: case SM_CYFRAME: return metric(QStyle::PM_MdiSubWindowFrameWidth, 4);
    case SM_XVIRTUALSCREEN: return v.left();
    case SM_YVIRTUALSCREEN: return v.top();
    case SM_CXVIRTUALSCREEN: return v.width();
    case SM_CYVIRTUALSCREEN: return v.height();
    default: return 0;
  }
}

QMargins AfxFrameMargins(const QWidget* window) {
  if (!window) return {};
  const QRect f = window->frameGeometry(), g = window->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

short GetKeyState(int vk) {
  if (vk == int(VK_CAPITAL)) return g_pfnQueryCapsLock && g_pfnQueryCapsLock() ? 1 : 0;
  // The state when the message being handled was made, as the handlers ask.
  int recorded = AfxMessageModifiers();
  Qt::KeyboardModifiers m = recorded >= 0 ? Qt::KeyboardModifiers(recorded) : QGuiApplication::queryKeyboardModifiers();
  bool down = (vk == int(VK_SHIFT) && (m & Qt::ShiftModifier)) || (vk == int(VK_CONTROL) && (m & Qt::ControlModifier)) ||
              (vk == int(VK_MENU) && (m & Qt::AltModifier));
  return down ? short(0x8000) : 0;
}

UINT VirtualKeyFromQt(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return UINT('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return UINT('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + UINT(k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// ---------------------------------------------------------------- CWnd

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd) m_hWnd->m_pWnd = nullptr;
  QWidget* w = m_pWidget;
  m_pWidget = nullptr;
  m_hWnd = nullptr;
  delete w;
}

void CWnd::AttachWidget(QWidget* widget) {
  AfxInstallInputFilter();
  m_pWidget = widget;
  m_hWnd = new CWndBridge(this, widget);
}

void CWnd::OnBridgeGone() {
  m_hWnd = nullptr;
  m_pWidget = nullptr;
  m_timers.clear();
  PostNcDestroy();
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_NOTIFY: OnNotify(wParam, lParam, &result); return result;
    case WM_DRAWITEM: OnDrawItem(int(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_MEASUREITEM: OnMeasureItem(int(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;
    default: break;
  }
  FindMessageHandler(message, wParam, lParam, &result);
  return result;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  if (!m_hWnd) return 0;
  KillTimer(id);
  m_timers[id] = m_hWnd->startTimer(int(std::max(1u, elapse)));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return FALSE;
  if (m_hWnd) m_hWnd->killTimer(it->second);
  m_timers.erase(it);
  return TRUE;
}

static QWidget* PaintTarget(QWidget* w) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
  return w;
}

void CWnd::Invalidate(BOOL) {
  if (m_pWidget) PaintTarget(m_pWidget)->update();
}

void CWnd::InvalidateRect(const RECT* r, BOOL) {
  if (!m_pWidget) return;
  if (!r) return Invalidate();
  CRect c(*r);
  c.NormalizeRect();
  PaintTarget(m_pWidget)->update(QRect(c.left, c.top, c.Width(), c.Height()));
}

void CWnd::UpdateWindow() {
  if (m_pWidget) PaintTarget(m_pWidget)->repaint();
}

void CWnd::GetClientRect(RECT* r) const {
  QSize s = m_pWidget ? PaintTarget(m_pWidget)->size() : QSize();
  *r = CRect(0, 0, s.width(), s.height());
}

void CWnd::SetWindowText(const char16_t* text) {
  if (m_pWidget && !SetControlText(m_pWidget, text)) m_pWidget->setWindowTitle(QString::fromUtf16(text));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  m_pFont = font;
  if (!m_pWidget) return;
  if (!font) {
    m_pWidget->setFont(QFont());
  } else {
    const LOGFONT& lf = font->Log();
    QFont f(MapFontFace(lf.lfFaceName));
    f.setWeight(QFont::Weight(std::clamp(lf.lfWeight == 0 ? 400 : int(lf.lfWeight), 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfPitchAndFamily & FIXED_PITCH) f.setStyleHint(QFont::TypeWriter);
    if (lf.lfHeight != 0) f.setPixelSize(std::abs(int(lf.lfHeight)));
    m_pWidget->setFont(f);
  }
  if (redraw) m_pWidget->update();
}

std::u16string CWnd::GetWindowText() const {
  if (!m_pWidget) return std::u16string();
  std::u16string text;
  if (GetControlText(m_pWidget, text)) return text;
  return m_pWidget->windowTitle().toStdU16String();
}

BOOL CWnd::ShowWindow(int cmdShow) {
  if (!m_pWidget) return FALSE;
  bool was = m_pWidget->isVisible();
  switch (cmdShow) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_SHOWMINIMIZED: m_pWidget->showMinimized(); break;
    case SW_RESTORE: case SW_SHOWNORMAL: m_pWidget->showNormal(); break;
    default: m_pWidget->show(); break;
  }
  return was;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_pWidget) return FALSE;
  bool was = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(enable);
  return was;
}

BOOL CWnd::DestroyWindow() {
  if (!m_pWidget) return FALSE;
  QWidget* w = m_pWidget;
  delete w;  // the bridge goes with it and tells us
  return TRUE;
}

CWnd* CWnd::SetFocus() {
  if (m_pWidget) m_pWidget->setFocus();
  return nullptr;
}

void CWnd::SetCapture() {
  if (m_pWidget) m_pWidget->grabMouse();
}

static CWnd* WndOfWidget(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    // A control is never the parent of the controls laid out inside it
    // (a group box holds its radio buttons only for the layout).
    if (AfxControlId(w)) continue;
    for (QObject* o : w->children())
      if (auto* b = dynamic_cast<CWndBridge*>(o); b && b->m_pWnd) return b->m_pWnd;
  }
  return nullptr;
}

CWnd* CWnd::GetParent() const {
  if (!m_pWidget) return nullptr;
  // The edit of an editable combo box is the combo box's child.
  if (QWidget* p = m_pWidget->parentWidget(); p && AfxControlId(p) && p->inherits("QComboBox")) return AfxControlWnd(p);
  return WndOfWidget(m_pWidget->parentWidget());
}

void AfxRunGuarded(const std::function<void()>& f) { Guarded(f); }

CFrameWnd* CWnd::GetParentFrame() const {
  for (QWidget* w = m_pWidget ? m_pWidget->parentWidget() : nullptr; w; w = w->parentWidget())
    for (QObject* o : w->children())
      if (auto* b = dynamic_cast<CWndBridge*>(o); b && b->m_pWnd && b->m_pWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        return static_cast<CFrameWnd*>(b->m_pWnd);
  return nullptr;
}

// ---------------------------------------------------------------- DCs

CPaintDC::CPaintDC(CWnd* wnd, QPainter* painter, const CRect& paintRect) : m_rcPaint(paintRect) {
  Attach(painter->device(), painter, paintRect);
}

CPaintDC::~CPaintDC() { Detach(); }

// ---------------------------------------------------------------- views

class CViewWidget : public QAbstractScrollArea {
 public:
  CViewWidget(CView* view, QWidget* parent) : QAbstractScrollArea(parent), m_view(view) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { Scrolled(SB_HORZ, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { Scrolled(SB_VERT, a); });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] { Released(SB_HORZ); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { Released(SB_VERT); });
  }
  CView* m_view;

 protected:
  static UINT Flags(Qt::MouseButtons b, Qt::KeyboardModifiers m) { return MouseKeyFlags(b, m); }
  void Scrolled(int bar, int action) {
    QScrollBar* sb = bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
    const int scrollCode = ScrollCodeOfAction(action);
    if (scrollCode < 0) return;
    const UINT code = UINT(scrollCode);
    int pos = sb->sliderPosition();
    m_view->m_scroll[bar].nTrackPos = pos;
    Guarded([&] {
      if (bar == SB_HORZ) m_view->OnHScroll(code, UINT(pos), sb);
      else m_view->OnVScroll(code, UINT(pos), sb);
    });
    // The view decides where the bar stands.
    sb->setSliderPosition(m_view->m_scroll[bar].nPos);
  }
  void Released(int bar) {
    QScrollBar* sb = bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
    int pos = sb->sliderPosition();
    Guarded([&] {
      if (bar == SB_HORZ) m_view->OnHScroll(SB_THUMBPOSITION, UINT(pos), sb), m_view->OnHScroll(SB_ENDSCROLL, 0, sb);
      else m_view->OnVScroll(SB_THUMBPOSITION, UINT(pos), sb), m_view->OnVScroll(SB_ENDSCROLL, 0, sb);
    });
    sb->setSliderPosition(m_view->m_scroll[bar].nPos);
  }
  void scrollContentsBy(int, int) override {}  // views scroll themselves
  void paintEvent(QPaintEvent* e) override {
    QPainter p(viewport());
    QRect r = e->region().boundingRect();
    CPaintDC dc(m_view, &p, CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    Guarded([&] {
      m_view->OnPrepareDC(&dc, nullptr);
      m_view->OnDraw(&dc);
    });
    if (m_view->IsCaretLit()) {
      // The caret inverts what the view drew under it.
      p.setClipRect(r);
      p.resetTransform();
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.fillRect(QRect(m_view->m_caretPos.x, m_view->m_caretPos.y, m_view->m_caretSize.cx, m_view->m_caretSize.cy),
                 Qt::white);
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    Guarded([&] { m_view->OnSize(SIZE_RESTORED, viewport()->width(), viewport()->height()); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    CPoint p(e->position().toPoint().x(), e->position().toPoint().y());
    UINT f = Flags(e->buttons(), e->modifiers());
    Guarded([&] {
      if (e->button() == Qt::LeftButton) m_view->OnLButtonDown(f, p);
      else if (e->button() == Qt::RightButton) m_view->OnRButtonDown(f, p);
    });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    CPoint p(e->position().toPoint().x(), e->position().toPoint().y());
    UINT f = Flags(e->buttons(), e->modifiers());
    if (QWidget::mouseGrabber() == this || QWidget::mouseGrabber() == viewport()) QWidget::mouseGrabber()->releaseMouse();
    Guarded([&] {
      if (e->button() == Qt::LeftButton) m_view->OnLButtonUp(f, p);
      else if (e->button() == Qt::RightButton) m_view->OnRButtonUp(f, p);
    });
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    CPoint p(e->position().toPoint().x(), e->position().toPoint().y());
    if (e->button() == Qt::LeftButton) Guarded([&] { m_view->OnLButtonDblClk(Flags(e->buttons(), e->modifiers()), p); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    CPoint p(e->position().toPoint().x(), e->position().toPoint().y());
    Guarded([&] { m_view->OnMouseMove(Flags(e->buttons(), e->modifiers()), p); });
  }
  // While the view holds the mouse (SetCapture grabs this widget), its
  // events arrive here rather than on the viewport; the scroll area would
  // drop them, the button's release with them, and the grab would never end.
  bool event(QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ||
         t == QEvent::MouseButtonDblClick) &&
        QWidget::mouseGrabber() == this) {
      auto* me = static_cast<QMouseEvent*>(e);
      QMouseEvent local(t, viewport()->mapFrom(this, me->position()), me->scenePosition(), me->globalPosition(),
                        me->button(), me->buttons(), me->modifiers());
      if (t == QEvent::MouseButtonPress) mousePressEvent(&local);
      else if (t == QEvent::MouseButtonRelease) mouseReleaseEvent(&local);
      else if (t == QEvent::MouseMove) mouseMoveEvent(&local);
      else mouseDoubleClickEvent(&local);
      return true;
    }
    return QAbstractScrollArea::event(e);
  }
  void wheelEvent(QWheelEvent* e) override {
    CPoint p(e->position().toPoint().x(), e->position().toPoint().y());
    Guarded([&] { m_view->OnMouseWheel(Flags(e->buttons(), e->modifiers()), short(e->angleDelta().y()), p); });
  }
  void keyPressEvent(QKeyEvent* e) override {
    UINT vk = VirtualKeyFromQt(e->key());
    UINT repeat = e->isAutoRepeat() ? 1 : 1;
    // Alt without Ctrl (Ctrl+Alt is AltGr on many keyboards) makes a system
    // key: no menu took it, and a view neither acts on it nor types it.
    const Qt::KeyboardModifiers mods = e->modifiers();
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) return;
    Guarded([&] {
      if (vk) m_view->OnKeyDown(vk, repeat, 0);
      QString t = e->text();
      if (vk == VK_RETURN) t = QStringLiteral("\r");
      for (QChar c : t)
        if (c.unicode() >= 0x20 || c == u'\b' || c == u'\t' || c == u'\r') m_view->OnChar(c.unicode(), repeat, 0);
    });
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    UINT vk = VirtualKeyFromQt(e->key());
    if (vk) Guarded([&] { m_view->OnKeyUp(vk, 1, 0); });
  }
  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    Guarded([&] { m_view->OnSetFocus(nullptr); });
    if (CFrameWnd* f = m_view->GetParentFrame()) f->SetActiveView(m_view);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    Guarded([&] { m_view->OnKillFocus(nullptr); });
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab reaches the view
};

IMPLEMENT_DYNAMIC(CView, CWnd)

CView::CView() = default;

CView::~CView() {
  if (CFrameWnd* f = GetParentFrame()) {
    std::erase(f->m_views, this);
    if (f->m_pActiveView == this) f->m_pActiveView = nullptr;
  }
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::Create(QWidget* parent, CCreateContext* context) {
  AttachWidget(new CViewWidget(this, parent));
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

void CView::PostNcDestroy() {
  // The frame's widget took the view's with it.
  if (m_pDocument) {
    CDocument* doc = m_pDocument;
    doc->RemoveView(this);
  }
  delete this;
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  switch (message) {
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), p); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), p); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), p); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), p); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), p); return 0;
    case WM_RBUTTONUP: OnRButtonUp(UINT(wParam), p); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  if (DispatchOwnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, info);
}

void CView::ApplyScrollBar(int bar) {
  auto* w = static_cast<CViewWidget*>(m_pWidget);
  if (!w) return;
  QScrollBar* sb = bar == SB_HORZ ? w->horizontalScrollBar() : w->verticalScrollBar();
  AfxApplyScrollInfo(sb, m_scroll[bar]);
}

BOOL CView::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL) {
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  AfxMergeScrollInfo(m_scroll[bar], *info);
  ApplyScrollBar(bar);
  return TRUE;
}

BOOL CView::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  *info = m_scroll[bar];
  info->fMask = mask;
  return TRUE;
}

int CView::SetScrollPos(int bar, int pos, BOOL redraw) {
  int old = m_scroll[bar].nPos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(bar, &si, redraw);
  return old;
}

int CView::GetScrollPos(int bar) const { return m_scroll[bar].nPos; }

void CView::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  SetScrollInfo(bar, &si, redraw);
}

void CView::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  *minPos = m_scroll[bar].nMin;
  *maxPos = m_scroll[bar].nMax;
}

void CView::ScrollWindow(int dx, int dy, const RECT* rect, const RECT*) {
  if (!m_pWidget) return;
  QWidget* vp = static_cast<CViewWidget*>(m_pWidget)->viewport();
  if (rect) vp->scroll(dx, dy, QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
  else vp->scroll(dx, dy);
  // The moved pixels carry the caret's picture along: repaint where it
  // landed and where the caret really is.
  InvalidateCaret(dx, dy);
  InvalidateCaret();
}

// ---------------------------------------------------------------- caret

void CView::InvalidateCaret(int dx, int dy) {
  if (!m_pWidget || m_caretSize.cx <= 0) return;
  static_cast<CViewWidget*>(m_pWidget)
      ->viewport()
      ->update(QRect(m_caretPos.x + dx, m_caretPos.y + dy, m_caretSize.cx, m_caretSize.cy));
}

void CView::CreateSolidCaret(int width, int height) {
  DestroyCaret();
  if (!m_pWidget || width <= 0 || height <= 0) return;
  m_caretSize = CSize(width, height);
  m_nCaretHide = 1;
  m_bCaretLit = true;
  m_pCaretTimer = new QTimer(m_pWidget);
  int half = QApplication::cursorFlashTime() / 2;
  m_pCaretTimer->setInterval(half > 0 ? half : 530);
  QObject::connect(m_pCaretTimer, &QTimer::timeout, m_pWidget, [this] { BlinkCaret(); });
}

void CView::DestroyCaret() {
  if (IsCaretLit()) InvalidateCaret();
  delete m_pCaretTimer.data();
  m_caretSize = CSize(0, 0);
  m_nCaretHide = 1;
}

void CView::ShowCaret() {
  if (m_caretSize.cx <= 0 || m_nCaretHide == 0) return;
  if (--m_nCaretHide == 0) {
    m_bCaretLit = true;
    InvalidateCaret();
    if (m_pCaretTimer && QApplication::cursorFlashTime() > 0) m_pCaretTimer->start();
  }
}

void CView::HideCaret() {
  if (m_caretSize.cx <= 0) return;
  if (m_nCaretHide++ == 0) {
    InvalidateCaret();
    if (m_pCaretTimer) m_pCaretTimer->stop();
  }
}

void CView::SetCaretPos(CPoint point) {
  if (point.x == m_caretPos.x && point.y == m_caretPos.y) return;
  InvalidateCaret();
  m_caretPos = point;
  // A caret that moves shows at once and blinks from there.
  m_bCaretLit = true;
  InvalidateCaret();
  if (m_pCaretTimer && m_pCaretTimer->isActive()) m_pCaretTimer->start();
}

void CView::BlinkCaret() {
  if (m_caretSize.cx <= 0 || m_nCaretHide != 0) return;
  m_bCaretLit = !m_bCaretLit;
  InvalidateCaret();
}

// ---------------------------------------------------------------- message pump

void PumpPendingMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// ---------------------------------------------------------------- status bar

void CStatusBar::Create(QMainWindow* window, int panes) {
  m_pWindow = window;
  std::vector<UINT> ids(size_t(std::max(panes, 0)), ID_SEPARATOR);
  SetIndicators(ids.data(), int(ids.size()));
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (!m_pWindow) return FALSE;
  QStatusBar* bar = m_pWindow->statusBar();
  for (QLabel* l : m_panes) delete l;
  m_panes.clear();
  m_texts.clear();
  m_ids.clear();
  m_enabled.clear();
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(bar);
    if (i == 0) bar->addWidget(label, 1);
    else bar->addPermanentWidget(label);
    std::u16string text;
    if (ids[i] != ID_SEPARATOR) {
      text = AfxLoadString(ids[i]);
      text = text.substr(0, text.find(u'\n'));
      // An indicator keeps its width while it is blank.
      label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromStdU16String(text)) + 8);
      label->setAlignment(Qt::AlignCenter);
    }
    m_panes.push_back(label);
    m_texts.push_back(text);
    m_ids.push_back(ids[i]);
    m_enabled.push_back(true);
    Show(i);
  }
  return TRUE;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < int(m_ids.size()) ? m_ids[size_t(index)] : ID_SEPARATOR;
}

void CStatusBar::Show(int index) {
  const size_t i = size_t(index);
  m_panes[i]->setText(m_enabled[i] ? QString::fromStdU16String(m_texts[i]) : QString());
}

BOOL CStatusBar::SetPaneText(int index, const char16_t* text, BOOL) {
  if (index < 0 || index >= int(m_panes.size())) return FALSE;
  m_texts[size_t(index)] = text ? text : u"";
  Show(index);
  return TRUE;
}

std::u16string CStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < int(m_texts.size()) ? m_texts[size_t(index)] : std::u16string();
}

std::u16string CStatusBar::GetShownText(int index) const {
  return index >= 0 && index < int(m_panes.size()) ? m_panes[size_t(index)]->text().toStdU16String()
                                                   : std::u16string();
}

void CStatusBar::EnablePane(int index, bool enable) {
  if (index < 0 || index >= int(m_panes.size()) || m_enabled[size_t(index)] == enable) return;
  m_enabled[size_t(index)] = enable;
  Show(index);
}

bool CStatusBar::IsPaneEnabled(int index) const {
  return index >= 0 && index < int(m_enabled.size()) && m_enabled[size_t(index)];
}

// ---------------------------------------------------------------- frames

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

namespace {
// Every action bound to a command, with the frame whose route updates it.
struct CCommandAction {
  QPointer<QAction> action;
  CFrameWnd* frame;
};
std::vector<CCommandAction>& CommandActions() {
  static std::vector<CCommandAction> v;
  return v;
}

// Qt hands a key only to an enabled action, while a menu item's state is
// refreshed when its menu opens and a button's on the next idle pass: a
// command shown disabled the last time its menu opened would never get its
// key again. So before a key is matched, the actions it may trigger in that
// window are enabled; the dispatch then asks the command's update handler,
// runs an enabled command and refuses a disabled one, which keeps the key
// from reaching the view as typing either way. Menus and buttons show the
// true state again when they are next refreshed.
class CShortcutRefresh : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    TakeOverFromThread(e);  // a message posted from a worker
    if (e->type() != QEvent::ShortcutOverride || !o->isWidgetType()) return false;
    const QWidget* top = static_cast<QWidget*>(o)->window();
    const int key = static_cast<QKeyEvent*>(e)->key();
    std::erase_if(CommandActions(), [](const CCommandAction& c) { return c.action.isNull(); });
    const std::vector<CCommandAction> actions = CommandActions();
    for (const CCommandAction& c : actions) {
      QWidget* w = c.frame->GetWidget();
      if (!c.action || !w || w->window() != top) continue;
      bool matches = false;
      for (const QKeySequence& k : c.action->shortcuts())
        matches = matches || (!k.isEmpty() && k[0].key() == key);
      if (matches) c.action->setEnabled(true);
    }
    return false;
  }
};

void RegisterCommandAction(QAction* action, CFrameWnd* frame) {
  static QPointer<CShortcutRefresh> filter;
  if (!filter && qApp) {
    filter = new CShortcutRefresh(qApp);
    qApp->installEventFilter(filter);
  }
  CommandActions().push_back({action, frame});
}
}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() {
  std::erase_if(CommandActions(), [this](const CCommandAction& c) { return c.frame == this; });
}

void CFrameWnd::UpdateAction(QAction* a, bool withText) {
  bool ok = false;
  UINT id = a->data().toUInt(&ok);
  if (!ok || id == 0) return;
  CCmdUI ui;
  a->setEnabled(UpdateCommand(id, &ui));
  a->setCheckable(ui.m_nCheck != 0 || a->isCheckable());
  if (a->isCheckable()) a->setChecked(ui.m_nCheck != 0);
  if (!withText) return;
  // A text set by one view's handler is that view's: an item that several
  // windows reach (or one window hidden behind another's) shows the text it
  // was built with again when the handler of the moment sets none.
  const QVariant built = a->property("tessarinBuiltText");
  if (ui.m_bTextSet) {
    if (!built.isValid()) a->setProperty("tessarinBuiltText", a->text());
    a->setText(QString::fromStdU16String(ui.m_strText));
  } else if (built.isValid()) {
    a->setText(built.toString());
  }
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) { ui->Enable((GetKeyState(VK_CAPITAL) & 1) != 0); }

void CFrameWnd::GetMessageString(UINT id, std::u16string& message) const {
  message = AfxLoadString(id);
  message.resize(std::min(message.size(), message.find(u'\n')));
}

void CFrameWnd::SetMessageText(const std::u16string& text) {
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) main->m_wndStatusBar.SetPaneText(0, text.c_str());
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pActiveView;
  if (old == view) return;
  m_pActiveView = view;
  if (notify) {
    if (old) Guarded([&] { old->OnActivateView(FALSE, view, old); });
    if (view) Guarded([&] { view->OnActivateView(TRUE, view, old); });
  }
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

CView* CFrameWnd::CreateView(CCreateContext* context) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* obj = context->m_pNewViewClass->CreateObject();
  auto* view = DynamicDowncast<CView>(obj);
  if (!view) {
    delete obj;
    return nullptr;
  }
  view->Create(m_pClient ? m_pClient : m_pWidget, context);
  if (m_pClient && m_pClient->layout()) m_pClient->layout()->addWidget(view->GetWidget());
  m_views.push_back(view);
  return view;
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context) {
  if (context && context->m_pNewViewClass) {
    CView* v = CreateView(context);
    if (!v) return FALSE;
    if (!m_pActiveView) m_pActiveView = v;
  }
  return TRUE;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  for (CView* v : std::vector<CView*>(m_views)) Guarded([&] { v->OnInitialUpdate(); });
  OnUpdateFrameTitle(TRUE);
  if (makeVisible) {
    ActivateFrame();
    if (m_pActiveView) {
      CView* v = m_pActiveView;
      m_pActiveView = nullptr;
      SetActiveView(v);
      v->SetFocus();
    }
  }
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
  if (m_pWidget) m_pWidget->activateWindow();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
  CDocument* doc = GetActiveDocument();
  if (!doc) return;
  std::u16string t = doc->GetTitle();
  if (m_nWindow > 0) t += u":" + QString::number(m_nWindow).toStdU16String();
  SetWindowText(t);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  if (CView* v = GetActiveView(); v && v->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  if (DispatchOwnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, info);
}

bool CFrameWnd::UpdateCommand(UINT id, CCmdUI* ui) {
  CCmdUI local;
  CCmdUI& u = ui ? *ui : local;
  u.m_nID = id;
  return u.DoUpdate(this);
}

bool CFrameWnd::DispatchCommand(UINT id) {
  if (!UpdateCommand(id)) return false;
  bool ran = false;
  Guarded([&] { ran = OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) != FALSE; });
  return ran;
}

QAction* CFrameWnd::AddCommand(QMenu* menu, UINT id, const QString& text, const QKeySequence& key) {
  auto* action = new QAction(text, menu);
  action->setData(id);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, action, [this, id] { DispatchCommand(id); });
  RegisterCommandAction(action, this);
  // The highlighted item's prompt stands in the notice pane while the menu is open.
  QObject::connect(action, &QAction::hovered, action, [this, id] {
    std::u16string prompt;
    GetMessageString(id, prompt);
    SetMessageText(prompt);
  });
  menu->addAction(action);
  if (!menu->property("tessarinUpdate").toBool()) {
    menu->setProperty("tessarinUpdate", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
      if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        menu->setProperty("tessarinNotice", QString::fromStdU16String(main->m_wndStatusBar.GetPaneText(0)));
      UpdateMenu(menu);
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this, menu] {
      SetMessageText(menu->property("tessarinNotice").toString().toStdU16String());
    });
  }
  return action;
}

void CFrameWnd::UpdateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) UpdateAction(a, true);
}

void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (doc && !doc->CanCloseFrame(this)) return;
  if (doc && doc->GetViews().size() <= m_views.size()) {
    // The last frame of the document: the document closes with it.
    bool all = true;
    for (CView* v : doc->GetViews())
      if (std::find(m_views.begin(), m_views.end(), v) == m_views.end()) all = false;
    if (all) {
      doc->OnCloseDocument();
      return;
    }
  }
  if (doc) doc->PreCloseFrame(this);
  DestroyWindow();
}

// -------- MDI child

IMPLEMENT_DYNAMIC(CMDIChildWnd, CFrameWnd)

namespace {
constexpr const char* kDefaultSizePending = "tessarinDefaultSizePending";
constexpr const char* kPlacePending = "tessarinPlacePending";

class CChildWidget : public QMdiSubWindow {
 public:
  explicit CChildWidget(CMDIChildWnd* f) : m_frame(f) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Each child's window menu would claim Ctrl+F4 for the whole main window,
    // and two children make the key ambiguous: the main window's own Ctrl+F4
    // closes the active child instead.
    if (QMenu* menu = systemMenu())
      for (QAction* a : menu->actions()) a->setShortcutContext(Qt::WidgetShortcut);
    Live().insert(this);
  }
  ~CChildWidget() override {
    // Only while the frame object is whole (DestroyWindow, not its destructor).
    if (m_frame && m_frame->GetWidget() == this)
      if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) main->OnChildDestroying(this);
    Live().erase(this);
  }
  // The frame's widget of s, or null when s is none (any longer): the area
  // still lists a sub-window while Qt destroys its children, after this
  // class's destructor has run, and a dynamic_cast of it then is undefined.
  static CChildWidget* Of(QMdiSubWindow* s) {
    return Live().count(s) ? static_cast<CChildWidget*>(s) : nullptr;
  }
  CMDIChildWnd* m_frame;

 private:
  static std::unordered_set<const QMdiSubWindow*>& Live() {
    static std::unordered_set<const QMdiSubWindow*> live;
    return live;
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The frame decides and destroys itself, once the event that asked (a
    // click on the close button is still being handled) has returned.
    e->ignore();
    QMetaObject::invokeMethod(
        this,
        [this] {
          CMDIChildWnd* f = m_frame;
          if (f && f->GetWidget() == this) Guarded([&] { f->OnClose(); });
        },
        Qt::QueuedConnection);
  }
  void resizeEvent(QResizeEvent* e) override {
    QMdiSubWindow::resizeEvent(e);
    Guarded([&] { m_frame->OnSize(isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, width(), height()); });
  }
  // A maximised child's caption joins the main window's, which then shows
  // the application's title alone before it.
  void changeEvent(QEvent* e) override {
    const bool stateChange = e->type() == QEvent::WindowStateChange;
    // Maximised or restored, the window keeps its active view: Qt passes the
    // focus on to the next view in the window (a map's detail pane), which
    // would take the commands and the zoom box from the view the user chose.
    CView* active = stateChange && m_frame ? m_frame->GetActiveView() : nullptr;
    QPointer<QWidget> activeWidget = active ? active->GetWidget() : nullptr;
    QMdiSubWindow::changeEvent(e);
    if (!stateChange) return;
    if (activeWidget && !isMinimized() && m_frame->GetActiveView() != active && isAncestorOf(activeWidget))
      activeWidget->setFocus(Qt::OtherFocusReason);
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) Guarded([&] { main->OnUpdateFrameTitle(TRUE); });
  }
};

class CMainWidget : public QMainWindow {
 public:
  explicit CMainWidget(CMDIFrameWnd* f) : m_frame(f) {}
  CMDIFrameWnd* m_frame;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Guarded([&] { m_frame->OnClose(); });
  }
  void showEvent(QShowEvent* e) override {
    QMainWindow::showEvent(e);
    // Once the layout has given the client area its size. Shown maximised,
    // the window has that size only when the window manager's resize comes,
    // after the show: the children opened before (files named on the
    // command line) wait for it, or for a while where no resize comes.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
      m_bAwaitingShownSize = true;
      QTimer::singleShot(500, this, [this] { ApplyShownSize(); });
    } else {
      QTimer::singleShot(0, this, [this] { Guarded([&] { m_frame->ApplyPendingChildSizes(); }); });
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (m_bAwaitingShownSize && isVisible()) QTimer::singleShot(0, this, [this] { ApplyShownSize(); });
    UINT type = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Guarded([&] { m_frame->OnSize(type, width(), height()); });
  }
  void moveEvent(QMoveEvent* e) override {
    QMainWindow::moveEvent(e);
    Guarded([&] { m_frame->OnMove(x(), y()); });
  }

 private:
  void ApplyShownSize() {
    if (!m_bAwaitingShownSize) return;
    m_bAwaitingShownSize = false;
    Guarded([&] { m_frame->ApplyPendingChildSizes(); });
  }
  bool m_bAwaitingShownSize = false;
};

// Which way a key moves between the child windows: +1 for Ctrl+F6 and
// Ctrl+Tab, -1 for the same with Shift, 0 for any other key.
int ChildWindowStep(const QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) return 0;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  switch (key->key()) {
    case Qt::Key_F6:
    case Qt::Key_Tab: return shift ? -1 : 1;
    case Qt::Key_Backtab: return -1;  // Shift+Tab as X reports it
    default: return 0;
  }
}

// Ctrl+F6 and Ctrl+Tab (with Shift, backwards) move between the child
// windows from anywhere in the main window, before the widget with the focus
// sees them: the views take Tab (and the trace view F6) for their own
// commands, and the area's own Ctrl+Tab sees only a key the focused widget
// let pass (it has no Ctrl+F6). Dialogs are windows of their own and keep
// their keys, and so do open menus.
class CChildWindowKeys : public QObject {
 public:
  explicit CChildWindowKeys(CMDIFrameWnd* frame) : QObject(frame->GetWidget()), m_frame(frame) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    TakeOverFromThread(e);  // a message posted from a worker
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    const int step = ChildWindowStep(static_cast<QKeyEvent*>(e));
    if (!step || !o->isWidgetType() || static_cast<QWidget*>(o)->window() != m_frame->GetWidget()) return false;
    // An open menu passes the keys it does not use on to the menu bar, in
    // the main window: while one is open they move nothing.
    if (QApplication::activePopupWidget() || m_frame->GetChildren().empty()) return false;
    // Accepting the override keeps any shortcut from taking the key; the
    // key press that follows moves.
    e->accept();
    if (type == QEvent::KeyPress) Guarded([&] { step > 0 ? m_frame->MDINext() : m_frame->MDIPrev(); });
    return true;
  }

 private:
  CMDIFrameWnd* m_frame;
};
}  // namespace

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, CWnd* parent, CCreateContext* context) {
  m_nIDResource = resourceId;
  auto* main = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
  auto* sub = new CChildWidget(this);
  AttachWidget(sub);
  m_pClient = new QWidget;
  auto* layout = new QVBoxLayout(m_pClient);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sub->setWidget(m_pClient);
  // A frame gets a working area, not the few pixels its views' size hints
  // add up to; one that sets a side of its own (a chromatogram's height)
  // keeps the other.
  const QSize working = main ? main->DefaultChildSize() : QSize();
  if (working.isValid()) sub->resize(working);
  const QSize before = sub->size();
  if (OnCreate(context) == -1 || !OnCreateClient(context)) {
    DestroyWindow();
    return FALSE;
  }
  if (main && !working.isValid()) {
    // The client area is hidden (files named on the command line): the
    // working size follows once it shows, for the sides the frame left
    // (0 in the size kept here).
    QSize own(0, 0);
    if (sub->testAttribute(Qt::WA_Resized)) {
      const QSize now = sub->size();
      own = QSize(now.width() != before.width() ? now.width() : 0, now.height() != before.height() ? now.height() : 0);
      if (own.isNull()) own = now;
    }
    sub->setProperty(kDefaultSizePending, own);
  }
  if (main && main->GetMdiArea()) {
    main->GetMdiArea()->addSubWindow(sub);
    main->CascadeNewChild(sub);
  }
  return TRUE;
}

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const { return static_cast<QMdiSubWindow*>(m_pWidget); }

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  if (m_pActiveView) Guarded([&] { m_pActiveView->OnActivateView(activate, activate ? m_pActiveView : nullptr, m_pActiveView); });
}

void CMDIChildWnd::MDIActivate() {
  if (QMdiSubWindow* s = GetSubWindow(); s && s->mdiArea()) s->mdiArea()->setActiveSubWindow(s);
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  // A new window takes the state of the active one: among maximised
  // windows it opens maximised, not as a small window over part of them.
  if (cmdShow == -1 && m_pWidget && !m_pWidget->isVisible())
    if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) {
      BOOL maximized = FALSE;
      CMDIChildWnd* active = main->MDIGetActive(&maximized);
      if (active && active != this && maximized) cmdShow = SW_SHOWMAXIMIZED;
    }
  ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
  MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CFrameWnd::OnUpdateFrameTitle(addToTitle);
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) main->OnUpdateFrameTitle(TRUE);
}

CDocument* CMDIChildWnd::GetActiveDocument() {
  if (CView* v = GetActiveView()) return v->GetDocument();
  return m_views.empty() ? nullptr : m_views.front()->GetDocument();
}

// -------- MDI main frame

IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd() = default;

QSize CMDIFrameWnd::DefaultChildSize() const {
  const QMdiArea* area = m_pMdiArea;
  if (!area || !area->isVisible() || !area->viewport()) return {};
  const QSize client = area->viewport()->size();
  if (client.isEmpty()) return {};
  const int spacing = CascadeStep();
  const int stagger = client.height() / (3 * spacing);
  return QSize(std::max(1, client.width() - spacing * stagger), std::max(1, client.height() - spacing * stagger));
}

void CMDIFrameWnd::ApplyPendingChildSizes() {
  const QSize size = DefaultChildSize();
  if (!size.isValid()) return;
  for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    const QVariant pending = sub->property(kDefaultSizePending);
    const bool sizePending = pending.isValid();
    const bool placePending = sub->property(kPlacePending).toBool();
    sub->setProperty(kDefaultSizePending, QVariant());
    sub->setProperty(kPlacePending, QVariant());
    if (sub->isMaximized() || sub->isMinimized()) continue;
    if (sizePending) {
      const QSize own = pending.toSize();
      sub->resize(own.width() > 0 ? own.width() : size.width(), own.height() > 0 ? own.height() : size.height());
    }
    if (placePending) CascadeNewChild(sub);
    if (sizePending)
      if (auto* child = CChildWidget::Of(sub)) Guarded([&] { child->m_frame->OnDefaultSizeApplied(); });
  }
}

int CMDIFrameWnd::CascadeStep() const {
  const QStyle* style = m_pMdiArea ? m_pMdiArea->style() : QApplication::style();
  return std::max(1, style->pixelMetric(QStyle::PM_TitleBarHeight) +
                         style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) - 1);
}

void CMDIFrameWnd::CascadeNewChild(QMdiSubWindow* sub) {
  if (!m_pMdiArea || !sub) return;
  // The area places a window added while it is hidden when it shows: the
  // cascade follows then.
  if (!m_pMdiArea->isVisible()) {
    sub->setProperty(kPlacePending, true);
    return;
  }
  QMdiSubWindow* last = nullptr;
  for (QMdiSubWindow* s : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
    if (s == sub) break;
    if (s->isVisible() && !s->isMaximized() && !s->isMinimized()) last = s;
  }
  const int step = CascadeStep();
  QPoint at = last ? last->pos() + QPoint(step, step) : QPoint(0, 0);
  const QSize client = m_pMdiArea->viewport()->size();
  if (at.x() < 0 || at.y() < 0 || at.x() + sub->width() > client.width() || at.y() + sub->height() > client.height())
    at = QPoint(0, 0);
  sub->move(at);
}

BOOL CMDIFrameWnd::LoadFrame(UINT resourceId) {
  m_nIDResource = resourceId;
  auto* win = new CMainWidget(this);
  AttachWidget(win);
  m_pMdiArea = new QMdiArea(win);
  win->setCentralWidget(m_pMdiArea);
  QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea,
                   [this](QMdiSubWindow* s) { OnSubWindowActivated(s); });
  // Ctrl+F4 closes the active child window, as the child windows' own close
  // box does; the key works from anywhere in the main window.
  auto* closeChild = new QAction(win);
  closeChild->setShortcut(QKeySequence(QStringLiteral("Ctrl+F4")));
  closeChild->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(closeChild, &QAction::triggered, closeChild, [this] {
    if (CMDIChildWnd* child = MDIGetActive()) Guarded([&] { child->SendMessage(WM_CLOSE); });
  });
  win->addAction(closeChild);
  // F10 takes the keys to the menu bar as a press of Alt does; the arrow
  // keys then open the menus. A window whose own keys use the titles'
  // letters (Alt+F in a contig window) keeps its menus within reach.
  auto* toMenuBar = new QAction(win);
  toMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
  toMenuBar->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(toMenuBar, &QAction::triggered, toMenuBar, [win] {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : win;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  });
  win->addAction(toMenuBar);
  // Installed after the area and the input filter, so that it sees the keys
  // first.
  qApp->installEventFilter(new CChildWindowKeys(this));
  auto* idle = new QTimer(win);
  QObject::connect(idle, &QTimer::timeout, idle, [this] { IdleUpdate(); });
  idle->start(100);
  if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = this;
  return TRUE;
}

QMainWindow* CMDIFrameWnd::GetMainWindow() const { return static_cast<QMainWindow*>(m_pWidget); }

static CMDIChildWnd* ChildOf(QMdiSubWindow* s) {
  auto* c = CChildWidget::Of(s);
  return c ? c->m_frame : nullptr;
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* sub) {
  // Qt reports null while a window is being torn down; only a real change counts.
  if (sub == m_lastActive.data() || (!sub && !m_pMdiArea->subWindowList().isEmpty() && m_pMdiArea->activeSubWindow()))
    return;
  CMDIChildWnd* oldChild = m_lastActive ? ChildOf(m_lastActive) : nullptr;
  CMDIChildWnd* newChild = ChildOf(sub);
  m_lastActive = sub;
  if (oldChild) Guarded([&] { oldChild->OnMDIActivate(FALSE, newChild, oldChild); });
  if (newChild) Guarded([&] { newChild->OnMDIActivate(TRUE, newChild, oldChild); });
  OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::OnChildDestroying(QMdiSubWindow* sub) {
  if (!m_pWidget || !m_pMdiArea || sub != m_lastActive.data()) return;
  bool others = false;
  for (QMdiSubWindow* s : m_pMdiArea->subWindowList()) others = others || s != sub;
  m_lastActive = nullptr;
  m_pDyingSub = sub;
  // With others left, the area activates one of them next and that one
  // takes over; the last one goes with nothing in its place.
  if (!others) {
    if (CMDIChildWnd* child = ChildOf(sub)) Guarded([&] { child->OnMDIActivate(FALSE, nullptr, child); });
    Guarded([&] { OnLastChildGone(); });
  }
  Guarded([&] { OnUpdateFrameTitle(TRUE); });
  m_pDyingSub = nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!(m_dwStyle & FWS_ADDTOTITLE)) return;
  BOOL maximized = FALSE;
  CMDIChildWnd* child = MDIGetActive(&maximized);
  std::u16string title = m_strTitle;
  if (child && !maximized) {
    CDocument* doc = addToTitle ? child->GetActiveDocument() : nullptr;
    std::u16string name = doc ? doc->GetTitle() : child->GetWindowText();
    if (!name.empty()) title += u" - " + name;
  } else if (child) {
    // The maximised child's own caption in brackets, as MDI frames show it.
    std::u16string caption = child->GetWindowText();
    if (!caption.empty()) title += u" - [" + caption + u"]";
  }
  if (GetWindowText() != title) SetWindowText(title);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  QMdiSubWindow* s = m_pMdiArea ? m_pMdiArea->activeSubWindow() : nullptr;
  if (!s && m_pMdiArea && !m_pMdiArea->subWindowList().isEmpty()) s = m_pMdiArea->currentSubWindow();
  if (s && s == m_pDyingSub) s = nullptr;
  if (maximized) *maximized = s && s->isMaximized();
  return ChildOf(s);
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (child) child->MDIActivate();
}

void CMDIFrameWnd::MDINext() { ActivateNeighbour(1); }
void CMDIFrameWnd::MDIPrev() { ActivateNeighbour(-1); }

void CMDIFrameWnd::ActivateNeighbour(int step) {
  if (!m_pMdiArea) return;
  const QList<QMdiSubWindow*> subs = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
  const qsizetype n = subs.size();
  CMDIChildWnd* active = MDIGetActive();
  qsizetype at = active ? subs.indexOf(active->GetSubWindow()) : -1;
  // With none active, forward starts at the first window and back at the last.
  if (at < 0) at = step > 0 ? n - 1 : 0;
  for (qsizetype k = 1; k <= n; ++k) {
    QMdiSubWindow* s = subs[((at + step * k) % n + n) % n];
    CMDIChildWnd* child = s == m_pDyingSub ? nullptr : ChildOf(s);
    if (!child || s->isHidden()) continue;
    if (child != active) child->MDIActivate();
    // A minimised window is activated as it stands, still minimised.
    if (!s->isMinimized())
      if (CView* v = child->GetActiveView()) v->SetFocus();
    return;
  }
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildren() const {
  std::vector<CMDIChildWnd*> out;
  if (m_pMdiArea)
    for (QMdiSubWindow* s : m_pMdiArea->subWindowList())
      if (CMDIChildWnd* c = ChildOf(s)) out.push_back(c);
  return out;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* c = MDIGetActive();
  return c ? static_cast<CFrameWnd*>(c) : this;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* c = MDIGetActive();
  return c ? c->GetActiveView() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  if (CMDIChildWnd* c = MDIGetActive()) {
    if (CView* v = c->GetActiveView(); v && v->OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
    if (c->DispatchOwnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  }
  if (DispatchOwnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, info);
}

void CMDIFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && !app->SaveAllModified()) return;
  if (app) app->CloseAllDocuments(FALSE);
  QCoreApplication::quit();
}

void CMDIFrameWnd::AddToolbarCommand(QAction* action) {
  m_idleActions.push_back(action);
  RegisterCommandAction(action, this);
}

void CMDIFrameWnd::IdleUpdate() {
  std::erase_if(m_idleActions, [](const QPointer<QAction>& a) { return a.isNull(); });
  for (const auto& a : m_idleActions) UpdateAction(a, false);
  // Indicator panes of the status bar.
  for (int i = 0; i < m_wndStatusBar.GetCount(); ++i)
    if (UINT id = m_wndStatusBar.GetItemID(i)) {
      CCmdUI ui;
      m_wndStatusBar.EnablePane(i, UpdateCommand(id, &ui));
    }
}

// -------- the Window menu's list of child windows

namespace {
constexpr UINT kSelectWindowTemplate = 30722;
constexpr UINT kWindowListControl = 100;
constexpr UINT kActivateWindowPrompt = 61215;  // the status-bar prompt of a listed window
constexpr int kListedWindows = 9;

void RegisterSelectWindowTemplate() {
  if (AfxHasDialogTemplate(kSelectWindowTemplate)) return;
  AfxRegisterDialogTemplate(kSelectWindowTemplate, [](QDialog* d) {
    d->setWindowTitle(QStringLiteral("Select Window"));
    auto* layout = new QVBoxLayout(d);
    auto* label = new QLabel(QStringLiteral("&Select Window:"), d);
    auto* list = new QListWidget(d);
    list->setObjectName(QStringLiteral("id%1").arg(kWindowListControl));
    label->setBuddy(list);
    layout->addWidget(label);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("id2"));
    layout->addWidget(buttons);
  });
}

class CSelectWindowDlg : public CDialog {
 public:
  CSelectWindowDlg(std::vector<CMDIChildWnd*> children, CMDIChildWnd* active, CWnd* parent)
      : CDialog(kSelectWindowTemplate, parent), m_children(std::move(children)), m_active(active) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (QListWidget* list = List()) {
      for (CMDIChildWnd* c : m_children) list->addItem(QString::fromStdU16String(c->GetWindowText()));
      const auto it = std::find(m_children.begin(), m_children.end(), m_active);
      list->setCurrentRow(it == m_children.end() ? 0 : int(it - m_children.begin()));
      list->setFocus();
      QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] { OnOK(); });
    }
    return FALSE;
  }
  void OnOK() override {
    const int row = List() ? List()->currentRow() : -1;
    m_chosen = row >= 0 && row < int(m_children.size()) ? m_children[size_t(row)] : nullptr;
    CDialog::OnOK();
  }
  QListWidget* List() const {
    return m_pWidget ? m_pWidget->findChild<QListWidget*>(QStringLiteral("id%1").arg(kWindowListControl)) : nullptr;
  }
  CMDIChildWnd* m_chosen = nullptr;

 private:
  std::vector<CMDIChildWnd*> m_children;
  CMDIChildWnd* m_active;
};

void ActivateChild(CMDIChildWnd* child) {
  QMdiSubWindow* sub = child->GetSubWindow();
  if (sub && sub->isMinimized()) sub->showNormal();
  child->MDIActivate();
  if (CView* v = child->GetActiveView()) v->SetFocus();
}
}  // namespace

void CMDIFrameWnd::AddWindowList(QMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    for (const QPointer<QAction>& a : m_windowList) delete a.data();
    m_windowList.clear();
    const std::vector<CMDIChildWnd*> children = GetChildren();
    if (children.empty()) return;
    CMDIChildWnd* active = MDIGetActive();
    std::u16string prompt;
    GetMessageString(kActivateWindowPrompt, prompt);
    m_windowList.push_back(menu->addSeparator());
    for (size_t i = 0; i < children.size() && i < size_t(kListedWindows); ++i) {
      CMDIChildWnd* child = children[i];
      QString caption = QString::fromStdU16String(child->GetWindowText());
      caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
      QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(caption));
      a->setCheckable(true);
      a->setChecked(child == active);
      QPointer<QMdiSubWindow> sub = child->GetSubWindow();
      QObject::connect(a, &QAction::triggered, a, [sub] {
        if (CMDIChildWnd* c = sub ? ChildOf(sub) : nullptr) ActivateChild(c);
      });
      QObject::connect(a, &QAction::hovered, a, [this, prompt] { SetMessageText(prompt); });
      m_windowList.push_back(a);
    }
    if (children.size() > size_t(kListedWindows)) {
      QAction* more = menu->addAction(QStringLiteral("&More Windows..."));
      QObject::connect(more, &QAction::triggered, more, [this] { SelectWindowFromList(); });
      m_windowList.push_back(more);
    }
  });
}

void CMDIFrameWnd::SelectWindowFromList() {
  RegisterSelectWindowTemplate();
  CSelectWindowDlg dlg(GetChildren(), MDIGetActive(), this);
  if (dlg.DoModal() != IDOK || !dlg.m_chosen) return;
  // The window may have gone while the dialog was open.
  const std::vector<CMDIChildWnd*> now = GetChildren();
  if (std::find(now.begin(), now.end(), dlg.m_chosen) != now.end()) ActivateChild(dlg.m_chosen);
}

bool CMDIFrameWnd::CanOpenNewWindow() const {
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child ? child->GetActiveDocument() : nullptr;
  return doc && doc->GetDocTemplate() && child->CanOpenNewWindow();
}

void CMDIFrameWnd::OpenNewWindow() {
  if (!CanOpenNewWindow()) return;
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child->GetActiveDocument();
  CDocTemplate* tmpl = doc->GetDocTemplate();
  CFrameWnd* frame = tmpl->CreateNewFrame(doc, child);
  if (!frame) {
    AfxMessageBox(u"The new window could not be opened.", MB_ICONEXCLAMATION);
    return;
  }
  tmpl->InitialUpdateFrame(frame, doc, TRUE);
}
