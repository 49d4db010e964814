/*
 * Implements small helpers for dialogs and views on the platform layer: control text, a length
 * field, Ctrl+A in edit boxes, list column widths and document repaints. CLineWnd creates a
 * CLineWidget, which passes mouse moves and left-button releases back to CLineWnd; CLineWnd then
 * sends them to its parent. CWaitCursor pushes Qt's override cursor for its lifetime.
 */
#include "shell/UiWindows.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QWidget>
#include <cstdlib>

#include "appcore/TextConvert.h"
#include "platform/Controls.h"
#include "platform/Doc.h"
#include "platform/ListCtrl.h"
#include "shell/MainFrame.h"

int GetDlgItemWString(CWnd* dialog, int id, std::u16string& text) {
  text.clear();
  if (CWnd* c = dialog->GetDlgItem(id)) text = c->GetWindowText();
  return int(text.size());
}

void SetDlgItemTextF(CWnd* dialog, int id, std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string text = FormatText(format, args);
  if (text.size() > 339) text.resize(339);
  dialog->SetDlgItemText(id, text);
}

void SetDlgItemTextUtf8(CWnd* dialog, int id, const char* utf8) {
  // A null pointer sets empty text.
  CUtf8ToWide wide(utf8 ? utf8 : "");
  dialog->SetDlgItemText(id, wide.str());
}

int GetDlgItemMillimetres(CWnd* dialog, int id) {
  std::u16string text;
  GetDlgItemWString(dialog, id, text);
  if (text.size() > 40) text.resize(40);
  std::string narrow;
  // A non-ASCII character becomes '?', which ends the number for both parsers.
  for (char16_t c : text) narrow += c < 0x80 ? char(c) : '?';
  // Skips digits and points, then blanks, to see whether '"' follows: "8.5 \"" gives 8.5 × 25.4 +
  // 0.5 = 216.4, which is 216.
  size_t i = 0;
  while (i < narrow.size() && ((narrow[i] >= '0' && narrow[i] <= '9') || narrow[i] == '.')) ++i;
  while (i < narrow.size() && (narrow[i] == ' ' || narrow[i] == '\t')) ++i;
  if (i < narrow.size() && narrow[i] == '"') return int(std::strtod(narrow.c_str(), nullptr) * 25.4 + 0.5);
  // atoi reads only the leading integer, so "12.7" gives 12 and text without digits gives 0.
  return std::atoi(narrow.c_str());
}

BOOL HandleCtrlASelectAll(MSG* msg) {
  // GetKeyState is negative while the key is down, so a non-negative value means Ctrl is up.
  if (!msg || msg->message != WM_KEYDOWN || msg->wParam != 'A' || GetKeyState(VK_CONTROL) >= 0) return FALSE;
  char16_t name[6] = {};
  // Six units hold five characters and the terminator, so a longer class name is cut to five
  // characters and no longer equals "Edit".
  GetClassName(msg->hwnd, name, 6);
  if (QString::fromUtf16(name).compare(QStringLiteral("Edit"), Qt::CaseInsensitive) != 0) return FALSE;
  auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(msg->hwnd));
  if (!edit) return FALSE;
  edit->SetSel(0, -1);
  return TRUE;
}

void AutoSizeListColumns(CListCtrl* list, int columns) {
  list->SetRedraw(FALSE);
  int halfBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) / 2;
  for (int i = 0; i < columns; ++i) {
    // Each column is auto-sized twice, to its heading and to its items, and then set to the wider
    // width plus the margin.
    list->SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
    int byHeading = list->GetColumnWidth(i);
    list->SetColumnWidth(i, LVSCW_AUTOSIZE);
    int byItems = list->GetColumnWidth(i);
    list->SetColumnWidth(i, std::max(byHeading, byItems) + halfBar);
  }
  list->SetRedraw(TRUE);
}

void UpdateAllViewsOfTemplate(CDocTemplate* tmpl) {
  // A repaint may close nothing, but the list is copied all the same.
  const std::vector<CDocument*> docs = tmpl->GetDocuments();
  for (CDocument* doc : docs) doc->UpdateAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- line window

IMPLEMENT_DYNAMIC(CLineWnd, CWnd)

namespace {
UINT MouseFlags(const QMouseEvent* e) { return MouseKeyFlags(e->buttons(), e->modifiers()); }

class CLineWidget : public QWidget {
 public:
  CLineWidget(CLineWnd* wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd) {
    setMouseTracking(true);
    setAutoFillBackground(true);
    // Over a view's viewport the widget would inherit its Base role and
    // fill white; the line is the window grey.
    setBackgroundRole(QPalette::Window);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* e) override {
    QPoint p = e->position().toPoint();
    m_wnd->OnLineMouseMove(MouseFlags(e), p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Only a left-button release is passed on; moves go through with any buttons held.
    if (e->button() != Qt::LeftButton) return;
    QPoint p = e->position().toPoint();
    m_wnd->OnLineButtonUp(MouseFlags(e), p.x(), p.y());
  }

 private:
  CLineWnd* m_wnd;
};
}  // namespace

BOOL CLineWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  QWidget* host = parent ? parent->GetWidget() : nullptr;
  // Over a view: in its client area, whose coordinates the view uses.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(host)) host = area->viewport();
  auto* w = new CLineWidget(this, host);
  if (id) AfxSetControlId(w, id);
  w->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  AttachWidget(w);
  if (style & WS_VISIBLE) w->show();
  return TRUE;
}

LRESULT CLineWnd::OnLineMouseMove(UINT flags, int x, int y) {
  if (CWnd* parent = GetParent())
    AfxRunGuarded([&] { parent->SendMessage(WM_LINEWND_MOUSEMOVE, flags, MAKELPARAM(x, y)); });
  return 0;
}

LRESULT CLineWnd::OnLineButtonUp(UINT flags, int x, int y) {
  if (CWnd* parent = GetParent()) AfxRunGuarded([&] { parent->SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(x, y)); });
  return 0;
}

// m_on records whether a cursor was pushed, so the destructor pops only what the constructor
// pushed.
CWaitCursor::CWaitCursor() : m_on(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
  if (m_on) QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
  if (m_on) QApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // changeOverrideCursor replaces the top cursor rather than pushing a new one, so the number of
  // restores needed stays the same.
  if (const QCursor* shown = QApplication::overrideCursor()) QApplication::changeOverrideCursor(QCursor(*shown));
}
