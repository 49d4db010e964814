/*
 * Builds Qt dialogs behind an MFC-style dialog API. Builders registered by template id fill a
 * QDialog subclass, which turns Enter, Escape, close, accept and reject into WM_COMMAND messages
 * or WM_CLOSE for the owning CWnd. CDialog creates that widget, runs OnInitDialog and drives its
 * modal or modeless life. The DDX_ and DDV_ functions move values between controls and members
 * through a CDataExchange, throwing CUserException on bad input, which UpdateData turns into
 * FALSE. CPropertySheet lays its pages into the tabs of one modal widget, makes each page the
 * first time it is shown, and asks the page being left through OnKillActive before a switch or OK;
 * CColorDialog wraps QColorDialog.
 */
#include "platform/Dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/App.h"
#include "platform/core/Text.h"

namespace {

// A function-local static, so the registry exists before the first registration however static
// initialisation is ordered across files.
std::map<UINT, DialogTemplateBuilder>& Templates() {
  static std::map<UINT, DialogTemplateBuilder> t;
  return t;
}

// Empty until CDialog::SetModalHook sets it; DoModal calls it only when it holds a function.
CDialog::ModalHook& DialogHook() {
  static CDialog::ModalHook hook;
  return hook;
}

CPropertySheet::ModalHook& SheetHook() {
  static CPropertySheet::ModalHook hook;
  return hook;
}

// The parent's widget, else the main window's widget, else nullptr, which leaves the dialog
// without an owner.
QWidget* OwnerWidget(CWnd* parent) {
  if (parent && parent->GetWidget()) return parent->GetWidget();
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetWidget() : nullptr;
}

// A modeless dialog of a child window (or of a view in one) belongs to the
// main window. The window manager keeps a window above the one it belongs
// to, and a child window is no window of its own there: the main window is
// what the user clicks into. A child window still being built is not yet in
// the main window either, so a dialog given its window would be left
// belonging to a window gone once the child moves in, and drop behind the
// main window at the first click.
QWidget* ModelessOwner(CWnd* parent) {
  // Walks up from the parent's widget; a QMdiSubWindow anywhere above it, as for a view inside a
  // child window, makes the main window the owner.
  for (QWidget* w = parent ? parent->GetWidget() : nullptr; w; w = w->parentWidget())
    if (qobject_cast<QMdiSubWindow*>(w)) return OwnerWidget(nullptr);
  return OwnerWidget(parent);
}

// Return or keypad Enter, with nothing held beyond Keypad and Shift, so Ctrl+Enter or Alt+Enter
// does not count as Enter.
bool IsEnterKey(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         !(e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
}

// The push button Enter presses in root: the focused one, else the default one.
QPushButton* EnterButton(QWidget* root) {
  // A focused button in some other window is passed over; a focused button inside root wins even
  // if it is not the default.
  if (auto* f = qobject_cast<QPushButton*>(QApplication::focusWidget()); f && root->isAncestorOf(f)) return f;
  const QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
  // The first enabled default button in findChildren order, or nullptr when there is none.
  for (QPushButton* b : buttons)
    if (b->isDefault() && b->isEnabled()) return b;
  return nullptr;
}

// IDOK and IDCANCEL that no map entry took: the window's own OK and Cancel.
template <class Ok, class Cancel>
BOOL RouteOkCancel(CWnd* wnd, UINT nID, int nCode, AFX_CMDHANDLERINFO* info, Ok ok, Cancel cancel) {
  // Any other id or code returns FALSE, so the caller keeps looking. A non-null info is only a
  // query: it names the window as the handler and runs nothing.
  if (nCode != CN_COMMAND || (nID != UINT(IDOK) && nID != UINT(IDCANCEL))) return FALSE;
  if (info) {
    info->pTarget = wnd;
    return TRUE;
  }
  if (nID == UINT(IDOK))
    ok();
  else
    cancel();
  return TRUE;
}

// Notification code 0 and lParam 0, as a menu or accelerator would send, so the message map and
// OnCmdMsg handle the command like any other.
void SendCommand(CWnd* wnd, UINT id) {
  AfxRunGuarded([&] { wnd->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); });
}

}  // namespace

// A later registration for the same id replaces the earlier builder.
void AfxRegisterDialogTemplate(UINT id, DialogTemplateBuilder build) { Templates()[id] = std::move(build); }
bool AfxHasDialogTemplate(UINT id) { return Templates().count(id) != 0; }
// Ascending, since std::map keeps its keys sorted.
std::vector<UINT> AfxDialogTemplateIds() {
  std::vector<UINT> ids;
  for (const auto& entry : Templates()) ids.push_back(entry.first);
  return ids;
}

// ---------------------------------------------------------------- the dialog widget

class CDialogWidget : public QDialog {
 public:
  // m_wnd is not owned; the CWnd attaches this widget to itself.
  CDialogWidget(CWnd* wnd, QWidget* parent) : QDialog(parent), m_wnd(wnd) {
    // An edit that gets the focus as the dialog opens has its text selected,
    // so that typing replaces what it held (a pattern searched before).
    m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      // Only the first focus change into the dialog after a program-made show counts. If that
      // focus lands on anything but a line edit, the flag still clears and nothing gets selected.
      if (!m_initialFocus || !now || !isAncestorOf(now)) return;
      m_initialFocus = false;
      if (auto* edit = qobject_cast<QLineEdit*>(now)) edit->selectAll();
    });
  }
  // Hiding the dialog in ~QDialog moves the focus: by then this class is gone.
  ~CDialogWidget() override { QObject::disconnect(m_focusWatch); }

 protected:
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    // A spontaneous show, such as a restore from minimised by the window system, leaves the flag
    // alone, so the text is not selected again.
    if (!e->spontaneous()) m_initialFocus = true;
  }
  // QWidget's handler, not QDialog's, is the fallback below, so QDialog's own Enter and Escape
  // handling never runs here.
  void keyPressEvent(QKeyEvent* e) override {
    auto* dlg = dynamic_cast<CDialog*>(m_wnd);
    bool page = dynamic_cast<CPropertyPage*>(m_wnd) != nullptr;
    // Ignored keys go on to the parent widget, which for a page is the sheet's CDialogWidget. Its
    // m_wnd is a CPropertySheet, not a CDialog, so the sheet clicks its focused or default button.
    if ((IsEnterKey(e) || e->key() == Qt::Key_Escape) && page) {
      e->ignore();  // the sheet's buttons answer
      return;
    }
    if (IsEnterKey(e)) {
      if (dlg)
        dlg->HandleEnter();
      else if (QPushButton* b = EnterButton(this))
        b->click();
      else
        SendCommand(m_wnd, IDOK);
      return;
    }
    // Escape with any modifier falls through to the plain QWidget handler and does nothing.
    if (e->key() == Qt::Key_Escape && !e->modifiers()) {
      SendCommand(m_wnd, IDCANCEL);
      return;
    }
    QWidget::keyPressEvent(e);
  }
  // The window stays open. Whatever handles WM_CLOSE decides; for CDialog that is OnClose, which
  // sends IDCANCEL.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    AfxRunGuarded([&] { m_wnd->SendMessage(WM_CLOSE); });
  }
  void changeEvent(QEvent* e) override {
    QDialog::changeEvent(e);
    // Another font or style measures the texts anew, once the controls
    // have taken it.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
      QTimer::singleShot(0, this, [this] { AfxFitControlsToText(this); });
  }
  // QDialog can call these itself. Turning them into commands lets OnOK and OnCancel decide, and
  // only EndDialog's done closes the dialog; done does not call them back.
  void reject() override { SendCommand(m_wnd, IDCANCEL); }
  void accept() override { SendCommand(m_wnd, IDOK); }

 private:
  CWnd* m_wnd;
  bool m_initialFocus = false;
  QMetaObject::Connection m_focusWatch;
};

// ---------------------------------------------------------------- CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

CDialog::CDialog() = default;
// The template id picks the registered builder when the widget is made; the parent picks the
// owner.
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

void CDialog::SetModalHook(ModalHook hook) { DialogHook() = std::move(hook); }

QDialog* CDialog::GetDialog() const { return qobject_cast<QDialog*>(m_pWidget); }

// False when no builder is registered for the id; otherwise the builder fills the given dialog.
bool CDialog::BuildTemplate(QDialog* dialog) {
  auto it = Templates().find(m_nIDTemplate);
  if (it == Templates().end()) return false;
  it->second(dialog);
  return true;
}

// The modal state is reset before anything can call EndDialog. A missing template destroys the
// half-made window and reports failure.
bool CDialog::CreateDialogWidget(QWidget* parent, bool modal) {
  auto* d = new CDialogWidget(this, parent);
  m_bModal = modal;
  m_bEnded = false;
  m_nModalResult = -1;
  AttachWidget(d);
  d->setProperty(kDialogTemplateProperty, uint(m_nIDTemplate));
  if (!BuildTemplate(d)) {
    DestroyWindow();
    return false;
  }
  // A button marked default before it belonged to the dialog is unknown to
  // it, and the dialog would make the first button after the focus its
  // default when it shows. Marking it again now that it belongs settles it.
  for (QPushButton* b : d->findChildren<QPushButton*>())
    if (b->isDefault()) {
      // setDefault(true) on a button already marked default changes nothing, so the mark is
      // cleared first. Only the first default button found is re-marked.
      b->setDefault(false);
      b->setDefault(true);
      break;
    }
  AfxWireControls(d);
  // OnInitDialog may end or destroy the dialog; the final check on m_pWidget reports a destroy as
  // failure.
  AfxRunGuarded([&] { OnInitDialog(); });
  // After the dialog has filled its controls and lists.
  if (m_pWidget) AfxFitControlsToText(m_pWidget);
  return m_pWidget != nullptr;
}

// Returns -1 when creation fails, and also when the dialog closes without EndDialog, since
// m_nModalResult starts at -1. Example: OK runs OnOK, then EndDialog(IDOK), then done(IDOK), so
// exec returns and DoModal returns IDOK after destroying the window.
INT_PTR CDialog::DoModal() {
  if (!CreateDialogWidget(OwnerWidget(m_pParentWnd), true)) return -1;
  QPointer<QDialog> d = GetDialog();
  if (!m_bEnded && d) {
    // The dialog is shown before the hook runs, so the hook sees it visible. exec is skipped if
    // the hook ended it or deleted the widget, which the QPointer notices.
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
    if (DialogHook()) DialogHook()(this);
    if (!m_bEnded && d) d->exec();
  }
  int result = m_nModalResult;
  DestroyWindow();
  return result;
}

// Returns TRUE even when OnInitDialog already ended the dialog; the widget then exists but stays
// hidden.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  if (!CreateDialogWidget(ModelessOwner(parent), false)) return FALSE;
  if (!m_bEnded) {
    // A modeless dialog takes the keys when it opens, also where no window
    // manager hands the focus to a new window.
    m_pWidget->show();
    m_pWidget->raise();
    m_pWidget->activateWindow();
  }
  return TRUE;
}

// Modal dialogs leave exec through done. Modeless ones are only hidden, and the widget lives on
// until DestroyWindow.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
  if (QDialog* d = GetDialog()) {
    if (m_bModal)
      d->done(result);
    else
      d->hide();
  }
}

BOOL CDialog::OnInitDialog() {
  // FALSE loads the members into the controls.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When validation fails, the dialog stays open with the focus on the failing control.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Sent as an IDCANCEL command, so a map entry for IDCANCEL or an overridden OnCancel decides what
// closing does.
void CDialog::OnClose() { SendCommand(this, IDCANCEL); }

// Only CUserException, the one DDX and DDV failures throw, becomes FALSE; any other exception
// leaves this function.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (!control || !control->GetWidget()) return;
  // Tab focus reason, as if reached by Tab; an edit also gets all its text selected.
  control->GetWidget()->setFocus(Qt::TabFocusReason);
  if (auto* e = dynamic_cast<CEdit*>(control)) e->SetSel(0, -1);
}

void CDialog::NextDlgCtrl() const {
  // Does nothing unless the focus is inside this dialog.
  if (QWidget* f = QApplication::focusWidget(); f && m_pWidget && m_pWidget->isAncestorOf(f))
    f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

void CDialog::SetDefID(UINT id) {
  if (!m_pWidget) return;
  const QList<QPushButton*> buttons = m_pWidget->findChildren<QPushButton*>();
  // Every other button loses the default mark; an id that no button has leaves none marked.
  for (QPushButton* b : buttons) b->setDefault(AfxControlId(b) == id);
}

UINT CDialog::GetDefID() const {
  if (m_pWidget) {
    const QList<QPushButton*> buttons = m_pWidget->findChildren<QPushButton*>();
    // Buttons without a control id are skipped. IDOK is the answer when no default button has an
    // id.
    for (QPushButton* b : buttons)
      if (b->isDefault() && AfxControlId(b)) return AfxControlId(b);
  }
  return IDOK;
}

void CDialog::HandleEnter() {
  if (!m_pWidget) return;
  if (QPushButton* b = EnterButton(m_pWidget)) {
    // A button with a control id is clicked. One without an id, or no button at all, falls back to
    // the default id's command. Example: the focus is in an edit and no button is default, so IDOK
    // goes out and reaches OnOK.
    if (AfxControlId(b)) return b->click();
  }
  SendCommand(this, GetDefID());
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  // The message map goes first, so a dialog's own IDOK or IDCANCEL entry overrides OnOK and
  // OnCancel.
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  return RouteOkCancel(
      this, nID, nCode, info, [this] { OnOK(); }, [this] { OnCancel(); });
}

// ---------------------------------------------------------------- data exchange

CWnd* CDataExchange::PrepareCtrl(int id) {
  // Records the control for Fail. The edit flag is reset, so only PrepareEditCtrl sets it.
  m_idLastControl = id;
  m_bEditLastControl = false;
  return m_pDlgWnd->GetDlgItem(id);
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
  CWnd* c = PrepareCtrl(id);
  m_bEditLastControl = true;
  return c;
}

void CDataExchange::Fail() {
  // Focuses the control of the last exchange and selects its text only when that was an edit
  // exchange. It always throws, which ends DoDataExchange inside UpdateData.
  if (CWnd* c = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
    if (c->GetWidget()) c->GetWidget()->setFocus(Qt::OtherFocusReason);
    if (auto* e = dynamic_cast<CEdit*>(c); e && m_bEditLastControl) e->SetSel(0, -1);
  }
  throw CUserException();
}

namespace {

[[noreturn]] void FailWith(CDataExchange* dx, const std::u16string& message) {
  // The message is shown before Fail moves the focus and throws.
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  dx->Fail();
}

[[noreturn]] void FailWith(CDataExchange* dx, UINT stringId) { FailWith(dx, AfxLoadString(stringId)); }

// "%1" and "%2" of a framework message.
std::u16string FormatRange(UINT stringId, const std::u16string& a, const std::u16string& b) {
  // Only the first %1 and the first %2 are replaced. Example: "between %1 and %2" with "0" and
  // "255" gives "between 0 and 255".
  std::u16string text = AfxLoadString(stringId);
  for (auto [key, value] : {std::pair<std::u16string_view, const std::u16string*>{u"%1", &a}, {u"%2", &b}})
    if (size_t at = text.find(key); at != std::u16string::npos) text.replace(at, 2, *value);
  return text;
}

std::u16string Trimmed(const std::u16string& s) {
  // Only spaces and tabs are stripped; text that is all blanks comes back empty.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// The whole text as a decimal integer (blanks around it allowed).
bool ParseWhole(const std::u16string& text, bool allowSign, int64_t minVal, int64_t maxVal, int64_t& out) {
  // Example: "  -12 " trims to "-12" and gives -12 when signs are allowed. A "+" is always
  // accepted; a "-" only with allowSign, so "-0" fails for unsigned types.
  std::u16string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
    if (!allowSign && t[i] == u'-') return false;
    negative = t[i] == u'-';
    ++i;
  }
  // Empty text, or a sign alone, is not a number.
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    v = v * 10 + (t[i] - u'0');
    // Checked after every digit, so v stays far below the int64 limit. 2^40 is still above
    // UINT_MAX, so every target type's range fits under the cap.
    if (v > int64_t(1) << 40) return false;
  }
  if (negative) v = -v;
  if (v < minVal || v > maxVal) return false;
  out = v;
  return true;
}

std::u16string Number(int64_t v) { return QString::number(v).toStdU16String(); }

template <class T>
void ExchangeInt(CDataExchange* dx, int id, T& value, int64_t minVal, int64_t maxVal, UINT message) {
  CWnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (!dx->m_bSaveAndValidate) {
    c->SetWindowText(Number(int64_t(value)));
    return;
  }
  int64_t v = 0;
  if (!ParseWhole(c->GetWindowText(), minVal < 0, minVal, maxVal, v)) FailWith(dx, message);
  value = T(v);
}

template <class T>
void CheckRange(CDataExchange* dx, T value, T minVal, T maxVal, UINT message) {
  // Loading never checks. The bounds go to the message as decimal text.
  if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  FailWith(dx, FormatRange(message, Number(int64_t(minVal)), Number(int64_t(maxVal))));
}

// The radio buttons of the group that starts at id.
std::vector<CButton*> RadioGroup(CDataExchange* dx, int id) {
  // Collects controls with consecutive ids from id on, stopping at the first missing id or
  // non-radio control, so a group's ids must be contiguous.
  std::vector<CButton*> group;
  for (int k = id;; ++k) {
    CWnd* c = dx->m_pDlgWnd->GetDlgItem(k);
    if (!c || !qobject_cast<QRadioButton*>(c->GetWidget())) break;
    group.push_back(static_cast<CButton*>(c));
  }
  return group;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
  ExchangeInt(dx, id, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeInt(dx, id, value, 0, UINT_MAX, AFX_IDP_PARSE_UINT); }
// long is held to the int range, like int.
void DDX_Text(CDataExchange* dx, int id, long& value) {
  ExchangeInt(dx, id, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT);
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) { ExchangeInt(dx, id, value, 0, 255, AFX_IDP_PARSE_BYTE); }

void DDX_Text(CDataExchange* dx, int id, double& value) {
  CWnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (!dx->m_bSaveAndValidate) {
    // Written with 15 significant digits; for example, 0.1 is written as "0.1".
    c->SetWindowText(QString::number(value, 'g', 15).toStdU16String());
    return;
  }
  std::string text = QString::fromStdU16String(Trimmed(c->GetWindowText())).toStdString();
  char* end = nullptr;
  errno = 0;
  // The whole trimmed text must be consumed. Overflow (ERANGE) and infinities or NaN fail as well.
  double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end || errno == ERANGE || !std::isfinite(v)) FailWith(dx, AFX_IDP_PARSE_REAL);
  value = v;
}

// No parsing: text goes straight between the edit and the string.
void DDX_Text(CDataExchange* dx, int id, std::u16string& value) {
  CWnd* c = dx->PrepareEditCtrl(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    value = c->GetWindowText();
  else
    c->SetWindowText(value);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  auto* b = dynamic_cast<CButton*>(dx->PrepareCtrl(id));
  if (!b) return;
  if (dx->m_bSaveAndValidate)
    value = b->GetCheck();
  else
    b->SetCheck(value);
}

// PrepareCtrl records id for a later DDV message, although this exchange never fails. Saving gives
// -1 when no button is checked. Loading -1 or an index past the group unchecks them all. Example:
// ids 1001 to 1003 with value 2 check 1003.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  dx->PrepareCtrl(id);
  std::vector<CButton*> group = RadioGroup(dx, id);
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t k = 0; k < group.size(); ++k)
      if (group[k]->GetCheck() == BST_CHECKED) {
        value = int(k);
        break;
      }
  } else {
    for (size_t k = 0; k < group.size(); ++k) group[k]->SetCheck(int(k) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate)
    index = c->GetCurSel();
  else
    c->SetCurSel(index);
}

void DDX_CBString(CDataExchange* dx, int id, std::u16string& value) {
  auto* c = dynamic_cast<CComboBox*>(dx->PrepareCtrl(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    value = c->GetWindowText();
  } else if (!SetControlText(c->GetWidget(), value.c_str())) {
    c->SelectString(-1, value.c_str());
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  auto* l = dynamic_cast<CListBox*>(dx->PrepareCtrl(id));
  if (!l) return;
  if (dx->m_bSaveAndValidate)
    index = l->GetCurSel();
  else
    l->SetCurSel(index);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Subclasses only while the control has no handle yet, so repeated exchanges leave it bound as
  // it is.
  if (!control.GetSafeHwnd()) control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
  // Meant to follow the DDX_Text of the same value, so a failure focuses that control.
  CheckRange(dx, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal) {
  CheckRange(dx, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal) {
  CheckRange(dx, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal) {
  CheckRange(dx, value, minVal, maxVal, AFX_IDP_PARSE_INT_RANGE);
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal) {
  if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  // Bounds are written with 15 significant digits, as DDX_Text writes doubles.
  FailWith(dx, FormatRange(AFX_IDP_PARSE_REAL_RANGE, QString::number(minVal, 'g', 15).toStdU16String(),
                           QString::number(maxVal, 'g', 15).toStdU16String()));
}

void DDV_MaxChars(CDataExchange* dx, const std::u16string& value, int maxChars) {
  if (!dx->m_bSaveAndValidate) {
    // On load, sets the limit on the last prepared control when it is an edit, so this must follow
    // that control's DDX_Text.
    if (auto* e = dynamic_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))) e->SetLimitText(UINT(maxChars));
    return;
  }
  // Counts UTF-16 code units, so a character outside the BMP counts as 2; %2 becomes empty.
  if (int(value.size()) > maxChars) FailWith(dx, FormatRange(AFX_IDP_PARSE_STRING_SIZE, Number(maxChars), u""));
}

// ---------------------------------------------------------------- property sheets

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), m_nIDCaption(captionId) {}

// Leaving a page validates and stores it; FALSE keeps the page current.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

std::u16string CPropertyPage::GetCaption() const {
  // The caption id comes first, then the made page's title. Otherwise the template is built into a
  // throwaway dialog only to read its title, and it is destroyed with its children on return.
  if (m_nIDCaption) return AfxLoadString(m_nIDCaption);
  if (m_pWidget) return m_pWidget->windowTitle().toStdU16String();
  // The template's title, before the page is made.
  QDialog probe;
  const_cast<CPropertyPage*>(this)->BuildTemplate(&probe);
  return probe.windowTitle().toStdU16String();
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_strCaption(AfxLoadString(captionId)), m_pParentWnd(parent), m_nStartPage(selectPage) {}

CPropertySheet::CPropertySheet(const char16_t* caption, CWnd* parent, UINT selectPage)
    : m_strCaption(caption ? caption : u""), m_pParentWnd(parent), m_nStartPage(selectPage) {}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::SetModalHook(ModalHook hook) { SheetHook() = std::move(hook); }

void CPropertySheet::AddPage(CPropertyPage* page) { m_pages.push_back(page); }

// Before DoModal, or after it, the start page is reported, even one past the page count.
int CPropertySheet::GetActiveIndex() const { return m_pTabs ? m_pTabs->currentIndex() : int(m_nStartPage); }

CPropertyPage* CPropertySheet::GetActivePage() const {
  int i = GetActiveIndex();
  return i >= 0 && i < GetPageCount() ? m_pages[size_t(i)] : nullptr;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_pTabs) {
    m_nStartPage = UINT(index);
    return TRUE;
  }
  // During DoModal this emits currentChanged, which asks the old page; a refusal snaps the tabs
  // back, so the result is FALSE.
  m_pTabs->setCurrentIndex(index);
  return m_pTabs->currentIndex() == index;
}

// Only valid while m_pTabs exists. Each page is made on its first showing, inside the tab's
// holder, and gets OnSetActive every time.
void CPropertySheet::ShowPage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[size_t(index)];
  if (!page->IsCreated()) {
    QWidget* holder = m_pTabs->widget(index);
    // A page is a dialog laid into its tab, not a window of its own.
    if (page->CreateDialogWidget(holder, false)) {
      page->GetWidget()->setWindowFlags(Qt::Widget);
      holder->layout()->addWidget(page->GetWidget());
      page->GetWidget()->show();
    }
  }
  m_nCurrent = index;
  AfxRunGuarded([&] { page->OnSetActive(); });
}

INT_PTR CPropertySheet::DoModal() {
  // Its m_wnd is the sheet, so Enter and Escape reach the sheet and pages pass those keys up to
  // it.
  auto* d = new CDialogWidget(this, OwnerWidget(m_pParentWnd));
  AttachWidget(d);
  d->setWindowTitle(QString::fromStdU16String(m_strCaption));
  auto* layout = new QVBoxLayout(d);
  m_pTabs = new QTabWidget(d);
  layout->addWidget(m_pTabs);
  for (CPropertyPage* page : m_pages) {
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    m_pTabs->addTab(holder, QString::fromStdU16String(page->GetCaption()));
  }
  // OK and Cancel; a sheet of this program never has Apply.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QObject::tr("OK"), d);
  auto* cancel = new QPushButton(QObject::tr("Cancel"), d);
  // The names are set before AfxWireControls runs over the dialog's children.
  ok->setObjectName(QStringLiteral("ok_id1"));
  cancel->setObjectName(QStringLiteral("cancel_id2"));
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  AfxWireControls(d);
  m_bEnded = false;
  m_nResult = IDCANCEL;
  // Example: start page 5 with 3 pages gives 2. With no pages it gives 0, and ShowPage(0) returns
  // at once.
  int start = std::clamp(int(m_nStartPage), 0, std::max(0, GetPageCount() - 1));
  {
    // The start tab is set quietly; ShowPage runs directly below.
    QSignalBlocker block(m_pTabs);
    m_pTabs->setCurrentIndex(start);
  }
  ShowPage(start);
  // m_nCurrent is set by ShowPage. A refused leave puts the old tab back with signals blocked, so
  // this handler does not run again.
  QObject::connect(m_pTabs, &QTabWidget::currentChanged, d, [this](int index) {
    if (m_nCurrent >= 0 && m_nCurrent != index) {
      CPropertyPage* old = m_pages[size_t(m_nCurrent)];
      BOOL leave = TRUE;
      AfxRunGuarded([&] { leave = old->OnKillActive(); });
      if (!leave) {
        QSignalBlocker block(m_pTabs);
        m_pTabs->setCurrentIndex(m_nCurrent);
        return;
      }
    }
    ShowPage(index);
  });
  // The hook may delete the widget, which guard notices.
  QPointer<QDialog> guard(d);
  d->setWindowModality(Qt::ApplicationModal);
  d->show();
  if (SheetHook()) SheetHook()(this);
  if (!m_bEnded && guard) d->exec();
  // IDCANCEL unless PressOK ran.
  int result = m_nResult;
  // Reset so GetActiveIndex and SetActivePage fall back to m_nStartPage, which tab switches never
  // change.
  m_pTabs = nullptr;
  m_nCurrent = -1;
  DestroyWindow();
  return result;
}

BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* info) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, info)) return TRUE;
  return RouteOkCancel(
      this, nID, nCode, info, [this] { PressOK(); }, [this] { PressCancel(); });
}

void CPropertySheet::PressOK() {
  // A refusal from the active page keeps the sheet open on that page.
  if (m_nCurrent >= 0) {
    BOOL leave = TRUE;
    AfxRunGuarded([&] { leave = m_pages[size_t(m_nCurrent)]->OnKillActive(); });
    if (!leave) return;
  }
  // Only the pages that were shown store their controls.
  for (CPropertyPage* page : m_pages)
    if (page->IsCreated()) AfxRunGuarded([&] { page->OnOK(); });
  m_nResult = IDOK;
  m_bEnded = true;
  if (auto* d = qobject_cast<QDialog*>(m_pWidget)) d->done(IDOK);
}

void CPropertySheet::PressCancel() {
  for (CPropertyPage* page : m_pages)
    if (page->IsCreated()) AfxRunGuarded([&] { page->OnCancel(); });
  m_nResult = IDCANCEL;
  m_bEnded = true;
  if (auto* d = qobject_cast<QDialog*>(m_pWidget)) d->done(IDCANCEL);
}

// ---------------------------------------------------------------- colour dialog

CColorDialog::Chooser CColorDialog::s_testChooser;

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : m_pParentWnd(parent) {
  m_cc.Flags = flags;
  m_cc.rgbResult = initial;
}

INT_PTR CColorDialog::DoModal() {
  // Without CC_RGBINIT, the start is COLORREF 0, which is black.
  COLORREF start = (m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : 0;
  if (s_testChooser) {
    COLORREF c = start;
    // The chooser edits the colour in place; false cancels and leaves rgbResult as it was.
    if (!s_testChooser(c)) return IDCANCEL;
    m_cc.rgbResult = c;
    return IDOK;
  }
  // Owned by the parent's widget only, with no fallback to the main window.
  QColorDialog dialog(ToQColor(start), m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  m_cc.rgbResult = FromQColor(dialog.selectedColor());
  return IDOK;
}
