/*
 * Maps Qt widgets onto the program's window and control objects. A control is found by an id, read
 * from a widget property or parsed from its object name, and gets a window object on first use,
 * bound to the widget through a bridge child. One application-wide event filter routes key events
 * through PreTranslateMessage of the program's windows, records the last mouse position and
 * modifiers, sends focus notifications and paints owner-drawn buttons through WM_DRAWITEM. Wiring
 * connects each id-bearing widget's Qt signals to WM_COMMAND notifications for its parent window,
 * and the control classes turn their calls into widget operations, most with signals blocked so
 * that changes made by the program raise no notifications.
 */
#include "platform/Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QTreeView>
#include <climits>

#include "platform/ListCtrl.h"
#include "platform/core/ThreadChecker.h"

namespace {

// Dynamic property holding a control's id; when it is set, AfxControlId uses it ahead of any id
// parsed from the object name.
const char* const kIdProperty = "ctrlId";
// Set by WireOne once a widget's signals are connected, so wiring a widget again, as
// AfxWireControls followed by SubclassDlgItem does, connects nothing twice.
const char* const kWiredProperty = "ctrlWired";
// Screen position of the last mouse button event, packed by MAKELPARAM with x in the low word and
// y in the high word; 0 until the first button event.
DWORD g_lastMessagePos = 0;
int g_lastModifiers = -1;  // of the last key or mouse event, -1 before any

// Window objects made on first use for a control: they live as long as the
// control's widget and give way to a member control that takes it over.
struct CTempWndTag {
  // The virtual destructor makes the tag polymorphic, so SubclassDlgItem can use dynamic_cast to
  // tell a temporary window from a member control.
  virtual ~CTempWndTag() = default;
};
template <class T>
class CTempWnd : public T, public CTempWndTag {
 public:
  // A temporary window deletes itself from PostNcDestroy; no other code holds or frees it.
  void PostNcDestroy() override { delete this; }
};

// Scans only the widget's direct children for a CWndBridge; a bridge whose m_pWnd was cleared, as
// UnsubclassWindow does, counts as no window.
CWnd* BridgeWnd(const QWidget* w) {
  for (QObject* o : w->children())
    if (auto* b = dynamic_cast<CWndBridge*>(o); b && b->m_pWnd) return b->m_pWnd;
  return nullptr;
}

template <class T>
CWnd* MakeTemp(QWidget* w) {
  // Once attached, BridgeWnd finds this object, so later AfxControlWnd calls for the same widget
  // return it instead of making another.
  auto* wnd = new CTempWnd<T>;
  wnd->AttachWidget(w);
  return wnd;
}

bool IsEditWidget(const QWidget* w) {
  // Edits of all three kinds get a window object even without an id (see AfxControlWnd).
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w);
}

// The window a control reports to.
CWnd* ParentWndOf(QWidget* control) {
  // AfxControlWnd may create a temporary window here; a widget with neither an id nor an edit kind
  // has no window and so no parent to report to.
  CWnd* self = AfxControlWnd(control);
  return self ? self->GetParent() : nullptr;
}

UINT KeyToVk(const QKeyEvent* e) { return VirtualKeyFromQt(e->key()); }

// Sees every key and mouse event of the application once: keys go through
// PreTranslateMessage of the windows from the target outwards; mouse
// positions are kept for GetMessagePos; controls get their focus
// notifications and owner-drawn buttons their WM_DRAWITEM.
class CControlFilter : public QObject {
 public:
  // The first switch records the modifiers of every key and button event before the second may
  // consume it, so AfxMessageModifiers also covers keys that PreTranslateMessage eats. Returning
  // true, which stops Qt's own delivery, happens only for eaten keys and for owner-drawn paints.
  bool eventFilter(QObject* obj, QEvent* e) override {
    TakeOverFromThread(e);  // a message posted from a worker
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: g_lastModifiers = int(static_cast<QInputEvent*>(e)->modifiers().toInt()); break;
      default: break;
    }
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (auto* w = qobject_cast<QWidget*>(obj)) return PreTranslate(w, static_cast<QKeyEvent*>(e));
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        // Example: a press at screen point (100, 250) stores 100 in the low word and 250 in the
        // high word.
        QPoint g = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        g_lastMessagePos = DWORD(MAKELPARAM(g.x(), g.y()));
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // Only widgets with a control id report focus; the widget kind picks the EN_, CBN_ or LBN_
        // code, and any other kind sends nothing.
        if (auto* w = qobject_cast<QWidget*>(obj); w && AfxControlId(w)) {
          bool in = e->type() == QEvent::FocusIn;
          if (IsEditWidget(w))
            AfxNotifyParent(w, in ? EN_SETFOCUS : EN_KILLFOCUS);
          else if (qobject_cast<QComboBox*>(w))
            AfxNotifyParent(w, in ? CBN_SETFOCUS : CBN_KILLFOCUS);
          else if (qobject_cast<QListWidget*>(w))
            AfxNotifyParent(w, in ? LBN_SETFOCUS : LBN_KILLFOCUS);
        }
        break;
      case QEvent::Paint:
        // A button is owner-drawn when its "ownerDraw" property is true and it has an id;
        // returning true skips Qt's painting of it.
        if (auto* b = qobject_cast<QPushButton*>(obj); b && b->property("ownerDraw").toBool() && AfxControlId(b)) {
          PaintOwnerDrawn(b);
          return true;
        }
        break;
      default: break;
    }
    return false;
  }

 private:
  // Turns one key event into a WM_KEYDOWN or WM_KEYUP and offers it to each program window from
  // the focused widget out to its top-level window, stopping at the first that eats it.
  bool PreTranslate(QWidget* w, QKeyEvent* e) {
    // A key event a widget ignores goes on to its parent, one step at a
    // time; only its first receiver counts.
    if (e == m_lastEvent && e->type() == m_lastType && e->key() == m_lastKey && m_lastReceiver &&
        m_lastReceiver->parentWidget() == w) {
      // Moving the receiver up lets the next step of the same propagation, to this widget's
      // parent, match as well.
      m_lastReceiver = w;
      return false;
    }
    // A new delivery; comparing type and key as well as the pointer keeps a new event that lands
    // at a freed event's address from being taken for propagation.
    m_lastEvent = e;
    m_lastType = e->type();
    m_lastKey = e->key();
    m_lastReceiver = w;
    MSG msg;
    msg.message = e->type() == QEvent::KeyPress ? UINT(WM_KEYDOWN) : UINT(WM_KEYUP);
    msg.wParam = KeyToVk(e);
    // lParam is 1 for an auto-repeated key and 0 otherwise; pt comes from the cursor, not from the
    // key event.
    msg.lParam = e->isAutoRepeat() ? 1 : 0;
    QPoint g = QCursor::pos();
    msg.pt = POINT{g.x(), g.y()};
    // The program's windows from the target outwards; widgets of windows
    // that are not the program's (Qt's own dialogs) are left alone.
    std::vector<QPointer<QWidget>> chain;
    for (QWidget* p = w; p; p = p->parentWidget()) {
      if (BridgeWnd(p)) chain.emplace_back(p);
      // The walk stops at the top-level window, so keys are never offered to the windows of an
      // owner window.
      if (p->isWindow()) break;
    }
    if (chain.empty()) return false;
    // Every window in the chain sees the same hwnd: the control that has the key, as found by
    // TargetHandle.
    msg.hwnd = TargetHandle(w);
    bool eaten = false;
    for (const QPointer<QWidget>& p : chain) {
      CWnd* wnd = p ? BridgeWnd(p) : nullptr;
      if (wnd) AfxRunGuarded([&] { eaten = wnd->PreTranslateMessage(&msg) != FALSE; });
      if (eaten) break;
    }
    return eaten;
  }

  // Climbs from the widget to the first one that is a control (an id or an edit kind) with a
  // window, or that already has a bridged window; null when none does. In an editable combo box
  // the search starts at its line edit, which as an edit gets its own window and handle.
  static HWND TargetHandle(QWidget* w) {
    // An editable combo box passes its keys to its edit.
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) w = c->lineEdit();
    for (QWidget* p = w; p; p = p->parentWidget()) {
      if (AfxControlId(p) || IsEditWidget(p))
        if (CWnd* wnd = AfxControlWnd(p)) return wnd->GetSafeHwnd();
      if (CWnd* wnd = BridgeWnd(p)) return wnd->GetSafeHwnd();
    }
    return nullptr;
  }

  // Builds a DRAWITEMSTRUCT covering the whole button, with ODS_FOCUS, ODS_SELECTED for a pressed
  // button and ODS_DISABLED, and sends WM_DRAWITEM to the parent window with a device context that
  // draws on the button; without a parent nothing is drawn.
  static void PaintOwnerDrawn(QPushButton* b) {
    CWnd* parent = ParentWndOf(b);
    if (!parent) return;
    QPainter painter(b);
    CRect rc(0, 0, b->width(), b->height());
    // dc lives on this stack frame; hDC points at it only for the duration of SendMessage.
    CPaintDC dc(nullptr, &painter, rc);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = AfxControlId(b);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState =
        (b->hasFocus() ? ODS_FOCUS : 0) | (b->isDown() ? ODS_SELECTED : 0) | (b->isEnabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = AfxControlWnd(b)->GetSafeHwnd();
    dis.hDC = &dc;
    dis.rcItem = rc;
    AfxRunGuarded([&] { parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis)); });
  }

  // The last key delivery seen, compared by PreTranslate to recognise the same event propagating
  // to a parent.
  const QEvent* m_lastEvent = nullptr;
  QEvent::Type m_lastType = QEvent::None;
  int m_lastKey = 0;
  // A QPointer, so a destroyed receiver reads null and ends any match.
  QPointer<QWidget> m_lastReceiver;
};

void EnsureFilter() { AfxInstallInputFilter(); }

// Connects one widget's signals to parent notifications, the widget kind choosing which; any
// widget after the first check is wired only once.
void WireOne(QWidget* w) {
  if (w->property(kWiredProperty).toBool()) return;
  w->setProperty(kWiredProperty, true);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    // clicked comes from check boxes and radio buttons as well as push buttons, so all of them
    // send BN_CLICKED.
    QObject::connect(b, &QAbstractButton::clicked, b, [b] { AfxNotifyParent(b, BN_CLICKED); });
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // A "digitsOnly" property set before wiring, as CEdit::SetDigitsOnly does, gives the edit a
    // validator that accepts only digits.
    if (e->property("digitsOnly").toBool())
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    // textChanged also fires for text set by the program, so SetControlText on a wired line edit
    // raises EN_CHANGE.
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { AfxNotifyParent(e, EN_CHANGE); });
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
    QObject::connect(pe, &QPlainTextEdit::textChanged, pe, [pe] {
      // The length limit of a multi-line edit: what goes past it is dropped.
      int limit = pe->property("maxLength").toInt();
      // characterCount includes the document's closing paragraph separator, hence the -1. Example:
      // limit 5 and text "abcdef" gives 7 - 1 = 6 > 5, so the text becomes "abcde"; the blocker
      // keeps setPlainText from re-entering this handler.
      if (limit > 0 && pe->document()->characterCount() - 1 > limit) {
        QString t = pe->toPlainText().left(limit);
        QSignalBlocker block(pe);
        pe->setPlainText(t);
        pe->moveCursor(QTextCursor::End);
      }
      AfxNotifyParent(pe, EN_CHANGE);
    });
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // activated fires only on a choice by the user, so SetCurSel and SelectString raise no
    // notification; each user choice sends CBN_SELCHANGE and then CBN_SELENDOK.
    QObject::connect(c, &QComboBox::activated, c, [c] {
      AfxNotifyParent(c, CBN_SELCHANGE);
      AfxNotifyParent(c, CBN_SELENDOK);
    });
    if (c->lineEdit()) {
      // Typing and Enter never add items to the list.
      c->setInsertPolicy(QComboBox::NoInsert);
      // textEdited fires only for typing, not for setEditText, so text set by the program sends no
      // CBN_EDITCHANGE.
      QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c] { AfxNotifyParent(c, CBN_EDITCHANGE); });
    }
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    // itemSelectionChanged also fires for selection changes made while signals are not blocked.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] { AfxNotifyParent(l, LBN_SELCHANGE); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] { AfxNotifyParent(l, LBN_DBLCLK); });
  } else if (auto* s = qobject_cast<QScrollBar*>(w)) {
    QObject::connect(s, &QScrollBar::actionTriggered, s, [s](int action) {
      // dynamic_cast yields null when the widget's window object is not a CScrollBar, and the
      // action is then dropped.
      if (auto* bar = dynamic_cast<CScrollBar*>(AfxControlWnd(s))) bar->Scrolled(action);
    });
    QObject::connect(s, &QScrollBar::sliderReleased, s, [s] {
      if (auto* bar = dynamic_cast<CScrollBar*>(AfxControlWnd(s))) bar->Released();
    });
  } else if (qobject_cast<QTreeView*>(w)) {
    AfxControlWnd(w);  // a list control sets itself up
  }
}

// The first item after startAfter, round to the start, whose text equals
// text (or starts with it), ignoring case; -1 when none does.
template <class TextAt>
int FindItem(int count, int startAfter, const char16_t* text, bool prefix, TextAt textAt) {
  // Null text is searched as an empty string; with prefix set, empty text matches the first item
  // visited.
  QString t = QString::fromUtf16(text ? text : u"");
  for (int k = 1; k <= count; ++k) {
    // Visits each index once, starting just after startAfter and wrapping. Example: count 4,
    // startAfter 2 visits 3, 0, 1, 2; startAfter -1 visits 0 to 3; the double modulo keeps a
    // negative sum in range. A count of 0 runs no iteration, so there is no division by zero.
    int i = ((startAfter + k) % count + count) % count;
    QString item = textAt(i);
    if (prefix ? item.startsWith(t, Qt::CaseInsensitive) : item.compare(t, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

void AfxInstallInputFilter() {
  // A QPointer, so the filter is installed again if the one made before is destroyed.
  static QPointer<CControlFilter> filter;
  // Before the application object exists this does nothing, so a later call installs the filter.
  if (filter || !qApp) return;
  filter = new CControlFilter;
  // Parented to the application object, which then owns and deletes it.
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

// ---------------------------------------------------------------- ids

UINT AfxControlId(const QWidget* w) {
  // A null widget and a widget with no id both give 0.
  if (!w) return 0;
  QVariant v = w->property(kIdProperty);
  if (v.isValid()) return v.toUInt();
  // From the object name: "..._id<n>" or "id<n>".
  const QString name = w->objectName();
  // Example: "btnOk_id1005" has "id" after '_' and a digit after it, giving 1005; "valid3" has
  // "id" after 'l' and gives 0; "x_id12a" fails toUInt and gives 0.
  qsizetype at = name.lastIndexOf(QStringLiteral("id"));
  if (at < 0 || (at > 0 && name[at - 1] != u'_') || at + 2 >= name.size() || !name[at + 2].isDigit()) return 0;
  bool ok = false;
  uint id = name.mid(at + 2).toUInt(&ok);
  return ok ? id : 0;
}

void AfxSetControlId(QWidget* w, UINT id) { w->setProperty(kIdProperty, id); }

// Breadth-first search below root, root itself excluded; top-level widgets are not entered, nor
// are widgets without an id that have a window of their own, so a control inside a nested window
// is not found from outside it.
QWidget* AfxFindControl(QWidget* root, UINT id) {
  if (!root) return nullptr;
  std::vector<QWidget*> queue{root};
  for (size_t i = 0; i < queue.size(); ++i) {
    QWidget* w = queue[i];
    if (w != root && AfxControlId(w) == id) return w;
    if (w != root && !AfxControlId(w) && BridgeWnd(w)) continue;  // a window of its own
    for (QObject* o : w->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) queue.push_back(c);
  }
  return nullptr;
}

// Returns the widget's existing window object; otherwise makes a temporary one, but only for
// id-bearing widgets and edits, with the class picked by widget kind in this order and a plain
// CWnd for other kinds.
CWnd* AfxControlWnd(QWidget* w) {
  if (!w) return nullptr;
  if (CWnd* wnd = BridgeWnd(w)) return wnd;
  if (!AfxControlId(w) && !IsEditWidget(w)) return nullptr;
  // Installing the filter here gives focus and key handling to controls that are reached only
  // through this path.
  EnsureFilter();
  if (qobject_cast<QComboBox*>(w)) return MakeTemp<CComboBox>(w);
  if (IsEditWidget(w)) return MakeTemp<CEdit>(w);
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)) return MakeTemp<CButton>(w);
  if (qobject_cast<QListWidget*>(w)) return MakeTemp<CListBox>(w);
  if (qobject_cast<QTreeView*>(w)) return MakeTemp<CListCtrl>(w);
  if (qobject_cast<QLabel*>(w)) return MakeTemp<CStatic>(w);
  if (qobject_cast<QProgressBar*>(w)) return MakeTemp<CProgressCtrl>(w);
  if (qobject_cast<QScrollBar*>(w)) return MakeTemp<CScrollBar>(w);
  return MakeTemp<CWnd>(w);
}

// Same walk as AfxFindControl, wiring each id-bearing widget below root; root itself is never
// wired.
void AfxWireControls(QWidget* root) {
  EnsureFilter();
  std::vector<QWidget*> queue{root};
  for (size_t i = 0; i < queue.size(); ++i) {
    QWidget* w = queue[i];
    if (w != root && AfxControlId(w)) WireOne(w);
    if (w != root && !AfxControlId(w) && BridgeWnd(w)) continue;
    for (QObject* o : w->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) queue.push_back(c);
  }
}

// Null text sets empty text; returns false for widgets with no text to set, including a combo box
// that is not editable.
bool SetControlText(QWidget* w, const char16_t* text) {
  QString t = QString::fromUtf16(text ? text : u"");
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(t);
  else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
    pe->setPlainText(t);
  else if (auto* te = qobject_cast<QTextEdit*>(w))
    te->setPlainText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
    c->setEditText(t);
  else
    return false;
  return true;
}

// A combo box reports its current text whether editable or not; other kinds not listed return
// false and leave text unchanged.
bool GetControlText(const QWidget* w, std::u16string& text) {
  QString t;
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    t = e->text();
  else if (auto* pe = qobject_cast<const QPlainTextEdit*>(w))
    t = pe->toPlainText();
  else if (auto* te = qobject_cast<const QTextEdit*>(w))
    t = te->toPlainText();
  else if (auto* b = qobject_cast<const QAbstractButton*>(w))
    t = b->text();
  else if (auto* l = qobject_cast<const QLabel*>(w))
    t = l->text();
  else if (auto* g = qobject_cast<const QGroupBox*>(w))
    t = g->title();
  else if (auto* c = qobject_cast<const QComboBox*>(w))
    t = c->currentText();
  else
    return false;
  text = t.toStdU16String();
  return true;
}

// Sends WM_COMMAND with the control id in the low word of wParam and the code in the high word,
// and the control's handle in lParam; example: id 1005 with BN_CLICKED gives wp 1005. The WORD
// cast keeps only the low 16 bits of the id. Nothing is sent without a parent window or control
// window.
void AfxNotifyParent(QWidget* control, UINT code) {
  CWnd* parent = ParentWndOf(control);
  CWnd* self = AfxControlWnd(control);
  if (!parent || !self) return;
  WPARAM wp = MAKEWPARAM(WORD(AfxControlId(control)), WORD(code));
  AfxRunGuarded([&] { parent->SendMessage(WM_COMMAND, wp, reinterpret_cast<LPARAM>(self->GetSafeHwnd())); });
}

// Fills the header's sender fields from the control. With a parent the notification goes there as
// WM_NOTIFY; without one the control handles it as a reflected notification. Returns the handler's
// result, 0 when nothing set it.
LRESULT AfxSendNotify(CWnd* control, NMHDR* hdr) {
  hdr->hwndFrom = control->GetSafeHwnd();
  hdr->idFrom = UINT_PTR(control->GetDlgCtrlID());
  LRESULT result = 0;
  AfxRunGuarded([&] {
    if (CWnd* parent = control->GetParent())
      result = parent->SendMessage(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
    else
      control->OnChildNotify(WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr), &result);
  });
  return result;
}

// Copies only the fields flagged in from.fMask, then clamps the position. Example: nMin 0, nMax
// 99, nPage 10 gives maxPos 99 - 9 = 90, so nPos 95 becomes 90; with nPage 0 maxPos is nMax, and a
// range smaller than a page gives maxPos nMin.
void AfxMergeScrollInfo(SCROLLINFO& into, const SCROLLINFO& from) {
  if (from.fMask & SIF_RANGE) into.nMin = from.nMin, into.nMax = from.nMax;
  if (from.fMask & SIF_PAGE) into.nPage = from.nPage;
  if (from.fMask & SIF_POS) into.nPos = from.nPos;
  // The position stays where a whole page still fits.
  int maxPos = std::max(into.nMin, into.nMax - std::max(int(into.nPage) - 1, 0));
  into.nPos = std::clamp(into.nPos, into.nMin, maxPos);
}

// Qt's maximum is the last thumb position, so the range is nMin to the same maxPos as
// AfxMergeScrollInfo, and the page step is at least 1.
void AfxApplyScrollInfo(QScrollBar* bar, const SCROLLINFO& si) {
  int page = int(si.nPage);
  int maxPos = std::max(si.nMin, si.nMax - std::max(page - 1, 0));
  // Compared before the change, because the blocked setRange below emits no rangeChanged of its
  // own.
  const bool newRange = bar->minimum() != si.nMin || bar->maximum() != maxPos;
  {
    // The window set the state: no scroll actions come back from it.
    QSignalBlocker block(bar);
    bar->setRange(si.nMin, maxPos);
    bar->setPageStep(std::max(1, page));
    bar->setSliderPosition(si.nPos);
    bar->setValue(si.nPos);
  }
  // A scroll area shows or hides a bar as needed when it hears of its new
  // range; blocked, the bar would change only at the next resize.
  if (newRange) emit bar->rangeChanged(si.nMin, maxPos);
}

// Actions with no scroll code, such as SliderNoAction, give -1, which Scrolled ignores.
int ScrollCodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
  }
}

// Only left, right and middle buttons and Shift and Control are mapped; Alt and other buttons are
// dropped.
UINT MouseKeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  return ((b & Qt::LeftButton) ? MK_LBUTTON : 0) | ((b & Qt::RightButton) ? MK_RBUTTON : 0) |
         ((b & Qt::MiddleButton) ? MK_MBUTTON : 0) | ((m & Qt::ShiftModifier) ? MK_SHIFT : 0) |
         ((m & Qt::ControlModifier) ? MK_CONTROL : 0);
}

DWORD GetMessagePos() { return g_lastMessagePos; }

// The raw Qt modifier bits of the last key or mouse button event, -1 before any.
int AfxMessageModifiers() { return g_lastModifiers; }

// Writes the cursor's screen position and always returns TRUE.
BOOL GetCursorPos(POINT* point) {
  QPoint p = QCursor::pos();
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

// Picks a class name by widget kind; an unknown handle gives an empty name. At most maxCount - 1
// characters are copied, then a terminating 0, and the copied count is returned; example:
// "ListBox" with maxCount 5 writes "List" and returns 4. With maxCount 0 or less nothing is
// written.
int GetClassName(HWND hwnd, char16_t* buffer, int maxCount) {
  CWnd* wnd = CWnd::FromHandle(hwnd);
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  std::u16string name;
  if (!w)
    name.clear();
  else if (IsEditWidget(w))
    name = u"Edit";
  else if (qobject_cast<QComboBox*>(w))
    name = u"ComboBox";
  else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w))
    name = u"Button";
  else if (qobject_cast<QListWidget*>(w))
    name = u"ListBox";
  else if (qobject_cast<QTreeView*>(w))
    name = u"SysListView32";
  else if (qobject_cast<QLabel*>(w))
    name = u"Static";
  else if (qobject_cast<QScrollBar*>(w))
    name = u"ScrollBar";
  else if (qobject_cast<QProgressBar*>(w))
    name = u"msctls_progress32";
  else if (w->isWindow())
    name = u"#32770";
  else
    name = u"Tessarin";
  if (maxCount <= 0) return 0;
  int n = std::min(int(name.size()), maxCount - 1);
  std::copy(name.begin(), name.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------------- CWnd: items by id

CWnd* CWnd::GetDlgItem(int id) const { return AfxControlWnd(AfxFindControl(m_pWidget, UINT(id))); }

// 0 when no widget is attached.
int CWnd::GetDlgCtrlID() const { return int(AfxControlId(m_pWidget)); }

// Binds this window to the control with that id under parent and wires it. When this window
// already has a widget, the result is TRUE only if it is that same control; a missing control
// gives FALSE.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  QWidget* w = parent ? AfxFindControl(parent->GetWidget(), id) : nullptr;
  if (!w || m_pWidget) return w && m_pWidget == w;
  if (CWnd* old = BridgeWnd(w)) {
    if (!dynamic_cast<CTempWndTag*>(old)) return FALSE;  // another member control has it
    // Detached before deletion so that BridgeWnd finds no window on the widget when this window
    // attaches.
    old->UnsubclassWindow();
    delete old;
  }
  AttachWidget(w);
  WireOne(w);
  return TRUE;
}

// Stops this window's timers, unbinds the bridge and returns the widget, which is left alive;
// m_pWnd is cleared first so the bridge no longer names this window while it is deleted.
QWidget* CWnd::UnsubclassWindow() {
  QWidget* w = m_pWidget;
  for (auto& [id, qtId] : m_timers)
    if (m_hWnd) m_hWnd->killTimer(qtId);
  m_timers.clear();
  if (m_hWnd) {
    m_hWnd->m_pWnd = nullptr;
    delete m_hWnd;
  }
  m_hWnd = nullptr;
  m_pWidget = nullptr;
  return w;
}

// Does nothing when no control has that id.
void CWnd::SetDlgItemText(int id, const char16_t* text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

// Gives empty text and 0 when no control has that id.
int CWnd::GetDlgItemText(int id, std::u16string& text) const {
  CWnd* c = GetDlgItem(id);
  text = c ? c->GetWindowText() : std::u16string();
  return int(text.size());
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  // With isSigned the bits are read as int; example: 4294967295 is shown as "-1".
  QString t = isSigned ? QString::number(int(value)) : QString::number(value);
  SetDlgItemText(id, t.toStdU16String());
}

void CWnd::SetDlgItemInt64(int id, int64_t value) {
  SetDlgItemText(id, QString::number(qlonglong(value)).toStdU16String());
}

// translated is set to TRUE only on success. Examples: " -42x" signed reads -42 and returns its
// bits, 4294967254; "-1" unsigned returns 0 and FALSE; "3000000000" signed exceeds INT_MAX and
// returns 0; " x" has no digits and returns 0.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  if (translated) *translated = FALSE;
  std::u16string text;
  GetDlgItemText(id, text);
  // Leading blanks, a sign, digits; what follows the digits is not read.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    if (negative && !isSigned) return 0;
    ++i;
  }
  size_t digits = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Checked per digit, so a long run of digits stops before the int64 value can overflow.
    if (value > int64_t(UINT_MAX)) return 0;
  }
  if (i == digits) return 0;
  if (negative) value = -value;
  if (isSigned ? (value < INT_MIN || value > INT_MAX) : value > int64_t(UINT_MAX)) return 0;
  if (translated) *translated = TRUE;
  // A negative signed result is returned as its two's-complement bits.
  return UINT(uint32_t(int64_t(value)));
}

void CWnd::CheckDlgButton(int id, UINT check) {
  // Does nothing when the id is not a button.
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(int(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
  return b ? UINT(b->GetCheck()) : 0;
}

// Sets every button with an id from first to last, checking only check; a check outside the range
// clears them all.
void CWnd::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(id == check ? BST_CHECKED : BST_UNCHECKED);
}

// The lowest checked id in the range, 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  return 0;
}

int CWnd::GetWindowTextLength() const { return int(GetWindowText().size()); }

// Screen coordinates of the widget; an empty rectangle when no widget is attached.
void CWnd::GetWindowRect(RECT* rect) const {
  if (!m_pWidget) return void(*rect = CRect());
  QPoint tl = m_pWidget->mapToGlobal(QPoint(0, 0));
  *rect = CRect(tl.x(), tl.y(), tl.x() + m_pWidget->width(), tl.y() + m_pWidget->height());
}

// Leaves the point as it is when no widget is attached; ClientToScreen below does the same.
void CWnd::ScreenToClient(POINT* point) const {
  if (!m_pWidget) return;
  QPoint p = m_pWidget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(POINT* point) const {
  if (!m_pWidget) return;
  QPoint p = m_pWidget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{p.x(), p.y()};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  if (!m_pWidget) return;
  // For a child widget x and y are relative to its parent widget.
  m_pWidget->setGeometry(x, y, width, height);
  if (repaint) m_pWidget->update();
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  // Converts the rectangle to a width and height; example: left 10, right 50 gives width 40.
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// The control that sent the notification gets the first chance through its reflected handlers; if
// none takes it, this window's own map is searched. A notification this window sends itself is not
// reflected.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (CWnd* from = CWnd::FromHandle(hdr->hwndFrom); from && from != this)
    if (from->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  return FindNotifyHandler(hdr, result, false);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only WM_NOTIFY is reflected; any other message gives FALSE.
  if (message != WM_NOTIFY) return FALSE;
  return FindNotifyHandler(reinterpret_cast<NMHDR*>(lParam), result, true);
}

// ---------------------------------------------------------------- controls

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

int CButton::GetCheck() const {
  auto* b = qobject_cast<QAbstractButton*>(m_pWidget);
  // Check boxes report three states; a group box is checked only when checkable and checked; any
  // other button, a radio button included, is checked only when checkable and checked.
  if (auto* c = qobject_cast<QCheckBox*>(m_pWidget))
    return c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE : c->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  if (auto* g = qobject_cast<QGroupBox*>(m_pWidget)) return g->isCheckable() && g->isChecked() ? BST_CHECKED : 0;
  return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
  if (auto* c = qobject_cast<QCheckBox*>(m_pWidget)) {
    // BST_INDETERMINATE gives the partial state, any other nonzero value checked, and 0 unchecked.
    c->setCheckState(check == BST_INDETERMINATE ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
    return;
  }
  auto* b = qobject_cast<QAbstractButton*>(m_pWidget);
  if (!b || !b->isCheckable()) return;
  // An exclusive radio button refuses to clear itself; the group may end up
  // with none checked, as the program's radio groups start.
  bool exclusive = b->autoExclusive();
  if (!check) b->setAutoExclusive(false);
  b->setChecked(check != 0);
  // Restoring exclusivity afterwards keeps user clicks within the group behaving as a radio group.
  b->setAutoExclusive(exclusive);
}

void CButton::Click() {
  // click emits clicked, so a wired button also sends BN_CLICKED to its parent.
  if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget)) b->click();
}

void CEdit::SetLimitText(UINT max) {
  // A line edit takes 32767 for 0 or anything above it; a multi-line edit keeps the raw value in
  // "maxLength", where 0 means no limit for the WireOne handler. Example: 50000 gives 32767 on a
  // line edit and 50000 on a multi-line edit.
  int limit = max == 0 || max > 32767 ? 32767 : int(max);
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
    e->setMaxLength(limit);
  else if (m_pWidget)
    m_pWidget->setProperty("maxLength", max == 0 ? 0 : int(max));
}

UINT CEdit::GetLimitText() const {
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) return UINT(e->maxLength());
  return m_pWidget ? m_pWidget->property("maxLength").toUInt() : 0;
}

// A negative start clears the selection; a negative end means the end of the text, and both ends
// are clamped to its length. Example: "hello" with (2, -1) selects "llo"; (4, 2) gives a negative
// length, which selects backwards from 4 to 2. The third argument is ignored.
void CEdit::SetSel(int start, int end, BOOL) {
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) {
    if (start < 0) return e->deselect();
    int len = int(e->text().size());
    int stop = end < 0 ? len : std::min(end, len);
    e->setSelection(std::min(start, len), stop - std::min(start, len));
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    QTextCursor c = pe->textCursor();
    // characterCount includes the closing paragraph separator, so the -1 gives the text length.
    int len = pe->document()->characterCount() - 1;
    if (start < 0) {
      c.clearSelection();
    } else {
      c.setPosition(std::min(start, len));
      c.setPosition(end < 0 ? len : std::min(end, len), QTextCursor::KeepAnchor);
    }
    pe->setTextCursor(c);
  }
}

void CEdit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) {
    // With no selection both ends are the cursor position.
    if (e->hasSelectedText())
      start = e->selectionStart(), end = e->selectionEnd();
    else
      start = end = e->cursorPosition();
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    start = pe->textCursor().selectionStart();
    end = pe->textCursor().selectionEnd();
  }
}

// Replaces the selection, or inserts at the cursor when there is none; widgets other than line and
// plain-text edits are left unchanged.
void CEdit::ReplaceSel(const char16_t* text, BOOL) {
  QString t = QString::fromUtf16(text);
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
    e->insert(t);
  else if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget))
    pe->insertPlainText(t);
}

// Returns FALSE for widgets that are not line or plain-text edits, a QTextEdit included.
BOOL CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
    e->setReadOnly(readOnly);
  else if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget))
    pe->setReadOnly(readOnly);
  else
    return FALSE;
  return TRUE;
}

BOOL CEdit::IsReadOnly() const {
  if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) return e->isReadOnly();
  if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget)) return pe->isReadOnly();
  return FALSE;
}

void CEdit::SetDigitsOnly(BOOL digitsOnly) {
  auto* e = qobject_cast<QLineEdit*>(m_pWidget);
  if (!e) return;
  // The property also lets WireOne give the validator to this edit should it be wired afterwards.
  e->setProperty("digitsOnly", digitsOnly != FALSE);
  e->setValidator(digitsOnly ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e)
                             : nullptr);
}

int CEdit::GetLineCount() const {
  // blockCount counts paragraphs, and an empty document still has one; a single-line edit always
  // counts as one line.
  if (auto* pe = qobject_cast<QPlainTextEdit*>(m_pWidget)) return pe->document()->blockCount();
  return 1;
}

BOOL CEdit::IsMultiLine() const { return qobject_cast<QPlainTextEdit*>(m_pWidget) != nullptr; }

// -------- combo box

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(m_pWidget); }

int CComboBox::AddString(const char16_t* text) {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  // Blocking keeps the change of current item that adding can cause from raising any signal.
  QSignalBlocker block(c);
  c->addItem(QString::fromUtf16(text));
  return c->count() - 1;
}

int CComboBox::InsertString(int index, const char16_t* text) {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  // An index outside 0..count appends, and the index actually used is returned.
  if (index < 0 || index > c->count()) index = c->count();
  QSignalBlocker block(c);
  c->insertItem(index, QString::fromUtf16(text));
  return index;
}

int CComboBox::DeleteString(UINT index) {
  QComboBox* c = Combo();
  // Returns the number of items left, or CB_ERR when the index is past the end.
  if (!c || int(index) >= c->count()) return CB_ERR;
  QSignalBlocker block(c);
  c->removeItem(int(index));
  return c->count();
}

void CComboBox::ResetContent() {
  if (QComboBox* c = Combo()) {
    QSignalBlocker block(c);
    c->clear();
  }
}

int CComboBox::GetCount() const { return Combo() ? Combo()->count() : CB_ERR; }
// currentIndex gives -1 when no item is current.
int CComboBox::GetCurSel() const { return Combo() ? Combo()->currentIndex() : CB_ERR; }

int CComboBox::SetCurSel(int index) {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  QSignalBlocker block(c);
  // An out-of-range index clears the current item and returns CB_ERR; the blocker keeps any case
  // from notifying.
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  return index;
}

void CComboBox::GetLBText(int index, std::u16string& text) const { text = GetLBText(index); }

std::u16string CComboBox::GetLBText(int index) const {
  QComboBox* c = Combo();
  // An index out of range gives empty text.
  return c && index >= 0 && index < c->count() ? c->itemText(index).toStdU16String() : std::u16string();
}

int CComboBox::GetLBTextLen(int index) const {
  QComboBox* c = Combo();
  return c && index >= 0 && index < c->count() ? int(c->itemText(index).size()) : CB_ERR;
}

int CComboBox::SetItemData(int index, uintptr_t data) {
  QComboBox* c = Combo();
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  // Stored as a qulonglong in the item's default user-data role.
  c->setItemData(index, QVariant::fromValue<qulonglong>(data));
  return 0;
}

uintptr_t CComboBox::GetItemData(int index) const {
  QComboBox* c = Combo();
  return c && index >= 0 && index < c->count() ? uintptr_t(c->itemData(index).toULongLong()) : uintptr_t(CB_ERR);
}

int CComboBox::FindStringExact(int startAfter, const char16_t* text) const {
  QComboBox* c = Combo();
  // Exact match, ignoring case, searching after startAfter and wrapping (see FindItem).
  return c ? FindItem(c->count(), startAfter, text, false, [c](int i) { return c->itemText(i); }) : CB_ERR;
}

int CComboBox::SelectString(int startAfter, const char16_t* text) {
  QComboBox* c = Combo();
  int i = c ? FindItem(c->count(), startAfter, text, true, [c](int k) { return c->itemText(k); }) : CB_ERR;
  // Prefix match; the selection is made through SetCurSel, so no CBN_ notification is sent.
  return i < 0 ? CB_ERR : SetCurSel(i);
}

BOOL CComboBox::GetDroppedState() const {
  QComboBox* c = Combo();
  // Dropped means the popup list view is visible.
  return c && c->view() && c->view()->isVisible();
}

void CComboBox::ShowDropDown(BOOL show) {
  if (QComboBox* c = Combo()) show ? c->showPopup() : c->hidePopup();
}

BOOL CComboBox::LimitText(int max) {
  QComboBox* c = Combo();
  if (!c || !c->lineEdit()) return FALSE;
  // Only editable combo boxes have a limit; 0 or less sets 32767.
  c->lineEdit()->setMaxLength(max <= 0 ? 32767 : max);
  return TRUE;
}

BOOL CComboBox::SetEditSel(int start, int end) {
  QComboBox* c = Combo();
  if (!c || !c->lineEdit()) return FALSE;
  QLineEdit* e = c->lineEdit();
  // Same clamping as CEdit::SetSel: a negative start deselects, a negative end means the end of
  // the text.
  if (start < 0) return e->deselect(), TRUE;
  int len = int(e->text().size());
  e->setSelection(std::min(start, len), (end < 0 ? len : std::min(end, len)) - std::min(start, len));
  return TRUE;
}

// -------- list box

QListWidget* CListBox::List() const { return qobject_cast<QListWidget*>(m_pWidget); }

int CListBox::AddString(const char16_t* text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  QSignalBlocker block(l);
  l->addItem(QString::fromUtf16(text));
  return l->count() - 1;
}

int CListBox::InsertString(int index, const char16_t* text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // An index outside 0..count appends, and the index used is returned.
  if (index < 0 || index > l->count()) index = l->count();
  QSignalBlocker block(l);
  l->insertItem(index, QString::fromUtf16(text));
  return index;
}

int CListBox::DeleteString(UINT index) {
  QListWidget* l = List();
  if (!l || int(index) >= l->count()) return LB_ERR;
  QSignalBlocker block(l);
  // takeItem hands the removed item to the caller, so it is deleted here.
  delete l->takeItem(int(index));
  return l->count();
}

void CListBox::ResetContent() {
  if (QListWidget* l = List()) {
    QSignalBlocker block(l);
    l->clear();
  }
}

int CListBox::GetCount() const { return List() ? List()->count() : LB_ERR; }

int CListBox::GetCurSel() const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // A single-selection list reports its selected row, LB_ERR when nothing is selected even if a
  // row is current; other modes report the current row.
  if (l->selectionMode() == QAbstractItemView::SingleSelection) {
    auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.front());
  }
  return l->currentRow();
}

int CListBox::SetCurSel(int index) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  QSignalBlocker block(l);
  // A negative index clears the selection and returns 0; an index past the end also clears it but
  // returns LB_ERR.
  if (index < 0 || index >= l->count()) {
    l->clearSelection();
    return index < 0 ? 0 : LB_ERR;
  }
  // ClearAndSelect leaves this row as the only one selected.
  l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  return index;
}

int CListBox::GetSel(int index) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  return l->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select) {
  QListWidget* l = List();
  if (!l || index >= l->count()) return LB_ERR;
  QSignalBlocker block(l);
  // A negative index applies the selection state to every item.
  if (index < 0) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
  } else {
    l->item(index)->setSelected(select);
  }
  return 0;
}

int CListBox::GetSelCount() const {
  QListWidget* l = List();
  return l ? int(l->selectedItems().size()) : LB_ERR;
}

int CListBox::GetSelItems(int max, int* items) const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  int n = 0;
  // Rows in ascending order, at most max of them; items must have room for max entries.
  for (int i = 0; i < l->count() && n < max; ++i)
    if (l->item(i)->isSelected()) items[n++] = i;
  return n;
}

int CListBox::GetText(int index, std::u16string& text) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  // Returns the text's length, or LB_ERR for a bad index.
  text = l->item(index)->text().toStdU16String();
  return int(text.size());
}

int CListBox::GetTextLen(int index) const {
  std::u16string t;
  return GetText(index, t);
}

int CListBox::SetItemData(int index, uintptr_t data) {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  // Data lives in Qt::UserRole, apart from the item's text.
  l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

uintptr_t CListBox::GetItemData(int index) const {
  QListWidget* l = List();
  return l && index >= 0 && index < l->count() ? uintptr_t(l->item(index)->data(Qt::UserRole).toULongLong())
                                               : uintptr_t(LB_ERR);
}

int CListBox::FindStringExact(int startAfter, const char16_t* text) const {
  QListWidget* l = List();
  return l ? FindItem(l->count(), startAfter, text, false, [l](int i) { return l->item(i)->text(); }) : LB_ERR;
}

int CListBox::GetTopIndex() const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // The item at the viewport's top-left point; 0 when the list is empty or no item lies there.
  QListWidgetItem* it = l->itemAt(0, 0);
  return it ? l->row(it) : 0;
}

// -------- progress bar

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Range 0..100 at 0 with no text; of the style bits only WS_VISIBLE is read, and creation always
  // returns TRUE.
  auto* bar = new QProgressBar(parent ? parent->GetWidget() : nullptr);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  AfxSetControlId(bar, id);
  bar->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  AttachWidget(bar);
  if (style & WS_VISIBLE) bar->show();
  return TRUE;
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  // An upper bound below lower is raised to lower; example: (10, 5) gives the range 10..10.
  if (auto* b = qobject_cast<QProgressBar*>(m_pWidget)) b->setRange(lower, std::max(lower, upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  auto* b = qobject_cast<QProgressBar*>(m_pWidget);
  lower = b ? b->minimum() : 0;
  upper = b ? b->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos) {
  auto* b = qobject_cast<QProgressBar*>(m_pWidget);
  if (!b) return 0;
  // A value below the minimum reads as the minimum; the previous position is returned and the new
  // one clamped to the range.
  int old = b->value() < b->minimum() ? b->minimum() : b->value();
  b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
  return old;
}

int CProgressCtrl::GetPos() const {
  auto* b = qobject_cast<QProgressBar*>(m_pWidget);
  return b ? std::max(b->value(), b->minimum()) : 0;
}

// Returns the position before the move, as SetPos does.
int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

int CProgressCtrl::SetStep(int step) {
  int old = m_nStep;
  // Only remembered here; StepIt adds it to the position.
  m_nStep = step;
  return old;
}

int CProgressCtrl::StepIt() {
  auto* b = qobject_cast<QProgressBar*>(m_pWidget);
  if (!b) return 0;
  int next = GetPos() + m_nStep;
  // Stepping past the end starts over, as a progress bar does.
  if (next > b->maximum()) next = b->minimum() + (next - b->maximum());
  return SetPos(next);
}

// -------- scroll bar

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  QWidget* host = parent ? parent->GetWidget() : nullptr;
  // Inside a scroll area the bar is placed on the viewport, so rect is in viewport coordinates.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(host)) host = area->viewport();
  auto* bar = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
  AfxSetControlId(bar, id);
  bar->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  AttachWidget(bar);
  WireOne(bar);
  // Pushes the stored scroll state to the new bar before it is shown.
  Apply();
  if (style & WS_VISIBLE) bar->show();
  return TRUE;
}

QScrollBar* CScrollBar::GetBar() const { return qobject_cast<QScrollBar*>(m_pWidget); }

void CScrollBar::Apply() {
  if (QScrollBar* sb = GetBar()) AfxApplyScrollInfo(sb, m_info);
}

BOOL CScrollBar::SetScrollInfo(const SCROLLINFO* info, BOOL) {
  // Merges the flagged fields into m_info, then pushes them to the bar; the redraw flag is ignored
  // and the result is always TRUE.
  AfxMergeScrollInfo(m_info, *info);
  Apply();
  return TRUE;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
  *info = m_info;
  info->fMask = mask;
  return TRUE;
}

int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
  // Returns the position before the change; the new one is clamped by the merge.
  int old = m_info.nPos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(&si, redraw);
  return old;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  SetScrollInfo(&si, redraw);
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
  *minPos = m_info.nMin;
  *maxPos = m_info.nMax;
}

BOOL CScrollBar::EnableScrollBar(UINT arrows) {
  if (!m_pWidget) return FALSE;
  // Only ESB_DISABLE_BOTH disables the bar; any other value enables all of it.
  m_pWidget->setEnabled(arrows != ESB_DISABLE_BOTH);
  return TRUE;
}

void CScrollBar::ShowScrollBar(BOOL show) {
  if (m_pWidget) m_pWidget->setVisible(show);
}

void CScrollBar::Send(UINT code, int pos) {
  QScrollBar* sb = GetBar();
  CWnd* parent = GetParent();
  if (!sb || !parent) return;
  // A CView parent gets OnVScroll or OnHScroll called directly with the full position; any other
  // parent gets WM_VSCROLL or WM_HSCROLL with the position cut to the high 16 bits of wParam.
  bool vertical = sb->orientation() == Qt::Vertical;
  AfxRunGuarded([&] {
    if (auto* view = dynamic_cast<CView*>(parent)) {
      if (vertical)
        view->OnVScroll(code, UINT(pos), sb);
      else
        view->OnHScroll(code, UINT(pos), sb);
    } else {
      parent->SendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)),
                          reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
  });
}

void CScrollBar::Scrolled(int action) {
  QScrollBar* sb = GetBar();
  if (!sb) return;
  int code = ScrollCodeOfAction(action);
  if (code < 0) return;
  int pos = sb->sliderPosition();
  // Kept so GetScrollInfo can report the thumb position during a drag.
  m_info.nTrackPos = pos;
  // The parent's handler may destroy the bar, so it is touched afterwards only if the guard still
  // holds it.
  QPointer<QScrollBar> guard(sb);
  Send(UINT(code), pos);
  // The parent decides where the bar stands.
  if (guard) sb->setSliderPosition(m_info.nPos);
}

void CScrollBar::Released() {
  QScrollBar* sb = GetBar();
  if (!sb) return;
  QPointer<QScrollBar> guard(sb);
  // On release the parent hears SB_THUMBPOSITION with the final position, then SB_ENDSCROLL, each
  // only while the bar still exists.
  Send(SB_THUMBPOSITION, sb->sliderPosition());
  if (guard) Send(SB_ENDSCROLL, 0);
  if (guard) sb->setSliderPosition(m_info.nPos);
}

// ---------------------------------------------------------------- image lists

BOOL CImageList::Create(int cx, int cy, UINT, int initial, int) {
  // Cell sizes are at least 1 pixel; the flags and growth arguments are ignored and any earlier
  // images are dropped.
  m_cx = std::max(1, cx);
  m_cy = std::max(1, cy);
  m_images.clear();
  m_images.reserve(size_t(std::max(0, initial)));
  return TRUE;
}

int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
  if (!bitmap) return -1;
  const QImage& all = bitmap->Image();
  int first = GetImageCount();
  QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  // Cuts the bitmap left to right into tiles of the cell width, taking the top cell-height rows.
  // Example: 48 pixels wide with cells 16 wide gives 3 images; 40 wide gives 2, and the last 8
  // columns are dropped.
  for (int x = 0; x + m_cx <= all.width(); x += m_cx) {
    QImage part = all.copy(x, 0, m_cx, m_cy).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y)
      for (int i = 0; i < part.width(); ++i)
        if ((part.pixel(i, y) & 0xFFFFFF) == (key & 0xFFFFFF)) part.setPixel(i, y, 0);
    m_images.push_back(QPixmap::fromImage(part));
  }
  // The index of the first image added, or -1 when the bitmap is narrower than one cell.
  return GetImageCount() > first ? first : -1;
}

int CImageList::Add(const QPixmap& image) {
  // Scaled to the cell size without keeping the aspect ratio.
  m_images.push_back(image.scaled(m_cx, m_cy));
  return GetImageCount() - 1;
}

const QPixmap& CImageList::GetImage(int index) const {
  static const QPixmap none;
  // An index out of range gives one shared null pixmap.
  return index >= 0 && index < GetImageCount() ? m_images[size_t(index)] : none;
}

BOOL CImageList::Replace(int index, const QPixmap& image) {
  if (index < 0 || index >= GetImageCount()) return FALSE;
  m_images[size_t(index)] = image.scaled(m_cx, m_cy);
  return TRUE;
}

BOOL CImageList::Remove(int index) {
  // A negative index removes every image.
  if (index < 0) return m_images.clear(), TRUE;
  if (index >= GetImageCount()) return FALSE;
  m_images.erase(m_images.begin() + index);
  return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT) const {
  // Needs a device context with a painter; the image is drawn at its stored size, and the style
  // argument is ignored.
  if (!dc || !dc->GetPainter() || index < 0 || index >= GetImageCount()) return FALSE;
  dc->GetPainter()->drawPixmap(at.x, at.y, m_images[size_t(index)]);
  return TRUE;
}

BOOL CImageList::CreateCheckBoxes(int size) {
  // Resets the list to square cells of size, then adds image 0 unchecked and image 1 checked,
  // drawn with the application style's check-box indicator.
  Create(size, size, ILC_COLOR32, 2, 0);
  QStyle* style = QApplication::style();
  for (bool on : {false, true}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton opt;
    opt.rect = QRect(0, 0, size, size);
    opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    // The painter is ended before the pixmap is copied into the list.
    p.end();
    m_images.push_back(pm);
  }
  return TRUE;
}

// Walks this class's message map and then each base map; the first entry with the right message
// and code wins. Reflected entries are looked up under WM_REFLECT_BASE + WM_NOTIFY and match any
// sender; direct entries also need idFrom within nID..nLastID. The handler's lResult goes to
// result and its BOOL is returned; FALSE when no entry matches.
BOOL CWnd::FindNotifyHandler(NMHDR* hdr, LRESULT* result, bool reflected) {
  const UINT message = reflected ? UINT(WM_REFLECT_BASE + WM_NOTIFY) : UINT(WM_NOTIFY);
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != message || e->nCode != int(hdr->code)) continue;
      if (!reflected && (hdr->idFrom < e->nID || hdr->idFrom > e->nLastID)) continue;
      AFX_MSGCALL call;
      call.nID = UINT(hdr->idFrom);
      call.pExtra = hdr;
      BOOL handled = e->pfn(this, call);
      *result = call.lResult;
      return handled;
    }
  }
  return FALSE;
}
