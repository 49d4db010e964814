/*
 * Tests the dialog layer, which runs framework-style dialogs on Qt widgets. Templates registered
 * by id build a QDialog, controls are found by id, and data exchange moves values between members
 * and controls. Command, notification and key messages reach the dialog's message map. Each modal
 * test installs a hook that is called with the open dialog during DoModal; the hook drives the
 * widgets with QTest, copies what it needs into locals and closes the dialog itself by a key, a
 * click or EndDialog. Message boxes are answered by a recorder hook so their texts can be
 * compared, and guard objects clear the static hooks when each case ends.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/App.h"
#include "platform/Dialog.h"
#include "support/DialogTextsFit.h"
#include "support/TestApp.h"
#include "ui_ExchangeTestDlg.h"

namespace {

// Ids of the templates registered below and of the controls that the tests look up.
enum : UINT {
  IDD_EXCHANGE = 9001,
  IDD_PAGE_A = 9002,
  IDD_PAGE_B = 9003,
  IDD_PAGE_C = 9004,
  IDC_COUNT = 1001,
  IDC_NAME = 1002,
  IDC_DIGITS = 1003,
  IDC_FLAG = 1004,
  IDC_COMBO = 1005,
  IDC_LIST = 1006,
  IDC_COLOUR = 1007,
  IDC_NOTES = 1008,
  IDC_STATIC = 1009,
  IDC_MODE0 = 1010,
  IDC_MODE1 = 1011,
  IDC_MODE2 = 1012,
  IDC_GROUP = 1020,
  IDC_PAGE_EDIT = 1100,
  IDC_BAR = 1200
};

// Registers the templates once per process; the static flag makes later SetUp calls return at
// once.
void RegisterTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  // The exchange dialog is built by setupUi of the Ui::ExchangeTestDlg form.
  AfxRegisterDialogTemplate(IDD_EXCHANGE, [](QDialog* d) {
    Ui::ExchangeTestDlg ui;
    ui.setupUi(d);
  });
  // Pages built in code: a title and one edit each.
  for (auto [id, title] :
       {std::pair<UINT, const char*>{IDD_PAGE_A, "Alpha"}, {IDD_PAGE_B, "Beta"}, {IDD_PAGE_C, "Gamma"}})
    AfxRegisterDialogTemplate(id, [text = title](QDialog* d) {
      d->setWindowTitle(QString::fromLatin1(text));
      auto* layout = new QVBoxLayout(d);
      auto* edit = new QLineEdit(d);
      // The page edit is found as control 1100 through the number after "id" in its object name.
      edit->setObjectName(QStringLiteral("value_id1100"));
      layout->addWidget(edit);
    });
}

// Message boxes answered and recorded.
struct BoxRecorder {
  BoxRecorder() {
    // Each message box text is stored as UTF-8 and answered with IDOK.
    AfxSetMessageBoxHook([this](const std::u16string& text, UINT) {
      texts.push_back(QString::fromStdU16String(text).toStdString());
      return IDOK;
    });
  }
  // Removing the hook in the destructor keeps one case's recorder from catching the boxes of the
  // next case.
  ~BoxRecorder() { AfxSetMessageBoxHook(nullptr); }
  std::vector<std::string> texts;
};

struct HookGuard {
  // Installs the hook that CDialog calls with each modal dialog it opens, and clears it when the
  // guard leaves scope.
  explicit HookGuard(CDialog::ModalHook h) { CDialog::SetModalHook(std::move(h)); }
  ~HookGuard() { CDialog::SetModalHook(nullptr); }
};

// A click on a button's indicator (a click beside a check box's text misses).
void ClickButton(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

template <class T>
T* Item(CWnd* dlg, int id) {
  // Looks the control up once to test for null and again for its widget. A missing control, or one
  // of another widget class, gives nullptr and a failed expectation that names the id.
  auto* w = qobject_cast<T*>(dlg->GetDlgItem(id) ? dlg->GetDlgItem(id)->GetWidget() : nullptr);
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// A dialog over the exchange template that logs what reaches it (commands, owner-draw calls, radio
// clicks, edit changes, combo choices and eaten keys) and exchanges five members.
class CExchangeDlg : public CDialog {
 public:
  CExchangeDlg() : CDialog(IDD_EXCHANGE) {}
  void DoDataExchange(CDataExchange* dx) override {
    // Each DDV call checks the value that the DDX call just above it stored, so a refused count is
    // already in m_count.
    DDX_Text(dx, IDC_COUNT, m_count);
    DDV_MinMaxInt(dx, m_count, 10, 92);
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 8);
    DDX_Check(dx, IDC_FLAG, m_flag);
    DDX_Radio(dx, IDC_MODE0, m_mode);
    DDX_CBIndex(dx, IDC_COMBO, m_combo);
  }
  BOOL OnInitDialog() override {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_COMBO));
    // The strings are added before CDialog::OnInitDialog, whose data exchange then selects index
    // 2, "three".
    for (const char16_t* s : {u"one", u"two", u"three"}) combo->AddString(s);
    return CDialog::OnInitDialog();
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Every command is logged as (control id, notification code) before the base class dispatches
    // it.
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    // Eats the key Q, as a dialog's own key handling would.
    if (msg->message == WM_KEYDOWN && msg->wParam == 'Q') {
      // Keys reach this before the control; returning TRUE keeps Q from the edit, and the window
      // it was meant for is recorded.
      eatenFrom = CWnd::FromHandle(msg->hwnd);
      return TRUE;
    }
    return FALSE;
  }
  void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override {
    drawn.push_back(id);
    // Fills the whole item rectangle blue, so nothing of the button's own look remains.
    dis->hDC->FillSolidRect(&dis->rcItem, RGB(0, 0, 255));
  }
  void OnModeClicked(UINT id) {
    // The clicked radio is checked and the rest of the range cleared.
    CheckRadioButton(IDC_MODE0, IDC_MODE2, int(id));
    clickedModes.push_back(id);
  }
  void OnNameChanged() { ++nameChanges; }
  void OnComboChosen() { ++comboChoices; }
  void OnColourClicked() {
    // m_colourFault picks what leaves the handler: 1 gives std::bad_alloc, 2 gives
    // std::runtime_error, and any other value gives the framework's own exception.
    if (m_colourFault == 1) throw std::bad_alloc();
    if (m_colourFault == 2) throw std::runtime_error("A plain failure.");
    throw CSimpleException(u"No colours today.");
  }
  int m_colourFault = 0;

  // The starting values are what the tests expect to see loaded: count "50" and combo index 2.
  int m_count = 50;
  std::u16string m_name = u"abc";
  int m_flag = 0;
  int m_mode = 1;
  int m_combo = 2;
  std::vector<std::pair<int, int>> commands;
  std::vector<int> drawn;
  std::vector<UINT> clickedModes;
  CWnd* eatenFrom = nullptr;
  int nameChanges = 0, comboChoices = 0;
  DECLARE_MESSAGE_MAP()
};

// Radio clicks across the whole id range go to one handler along with the id; name changes, user
// combo choices and colour clicks each have their own handler.
BEGIN_MESSAGE_MAP(CExchangeDlg, CDialog)
  ON_CONTROL_RANGE(BN_CLICKED, IDC_MODE0, IDC_MODE2, OnModeClicked)
  ON_EN_CHANGE(IDC_NAME, OnNameChanged)
  ON_CBN_SELENDOK(IDC_COMBO, OnComboChosen)
  ON_BN_CLICKED(IDC_COLOUR, OnColourClicked)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    RegisterTemplates();
  }
};

// ---------------------------------------------------------------- data exchange

TEST_F(DialogTest, DataExchangeOfAnIntegerWithItsRange) {
  struct Case {
    const char* typed;
    bool closes;
    int stored;
    const char* message;
  } cases[] = {
      {"45", true, 45, nullptr},
      {" 92 ", true, 92, nullptr},
      {"10", true, 10, nullptr},
      // The exchange stores before the range check refuses, as the framework does.
      {"9", false, 9, "Please enter an integer between 10 and 92."},
      {"-3", false, -3, "Please enter an integer between 10 and 92."},
      {"", false, 50, "Please enter an integer."},
      {"12x", false, 50, "Please enter an integer."},
      {"x", false, 50, "Please enter an integer."},
      {"99999999999", false, 50, "Please enter an integer."},
  };
  // Worked: "9" parses, is stored as 9, then fails the 10..92 check; "12x" fails parsing, so
  // m_count keeps 50; " 92 " is trimmed and passes at the upper bound.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh recorder and dialog per case, so counts and members start over.
    BoxRecorder boxes;
    CExchangeDlg dlg;
    bool stayedOpen = false, focusOnCount = false, allSelected = false;
    HookGuard hook([&](CDialog* d) {
      QLineEdit* count = Item<QLineEdit>(d, IDC_COUNT);
      count->setText(QString::fromLatin1(c.typed));
      QTest::keyClick(count, Qt::Key_Return);  // Enter presses the default button, OK
      stayedOpen = d->GetDialog()->isVisible();
      focusOnCount =
          count->hasFocus() || QApplication::focusWidget() == count || count == d->GetDialog()->focusWidget();
      // After a refusal, focus is back on the refused edit with all of its text selected.
      allSelected = count->selectedText() == count->text();
      // Escape cancels a dialog that stayed open, so refused input ends with IDCANCEL.
      if (stayedOpen) QTest::keyClick(count, Qt::Key_Escape);
    });
    INT_PTR result = dlg.DoModal();
    EXPECT_EQ(result, c.closes ? IDOK : IDCANCEL);
    EXPECT_EQ(stayedOpen, !c.closes);
    EXPECT_EQ(dlg.m_count, c.stored);
    if (c.message) {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], c.message);
      EXPECT_TRUE(focusOnCount);
      EXPECT_TRUE(allSelected);
    } else {
      EXPECT_TRUE(boxes.texts.empty());
    }
  }
}

TEST_F(DialogTest, DataExchangeLoadsAndStoresEveryKind) {
  struct Case {
    int mode;            // loaded
    int clickMode;       // radio clicked by the user, -1 none
    int expectMode;      // stored
    const char* name;    // typed
    const char* stored;  // the edit holds at most 8 characters
  } cases[] = {
      {1, -1, 1, "short", "short"},
      {0, 2, 2, "eightchr", "eightchr"},
      {-1, -1, -1, "x", "x"},
      {2, 0, 0, "ninechars", "ninechar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder boxes;
    CExchangeDlg dlg;
    dlg.m_mode = c.mode;
    // The flag is loaded checked; the click below unchecks it, so 0 is stored.
    dlg.m_flag = 1;
    int loadedMode = -2;
    bool loadedFlag = false;
    QString loadedCount, loadedCombo;
    HookGuard hook([&](CDialog* d) {
      // These are read before any click, so they show what OnInitDialog's data exchange loaded.
      loadedMode = d->GetCheckedRadioButton(IDC_MODE0, IDC_MODE2);
      loadedFlag = d->IsDlgButtonChecked(IDC_FLAG) == BST_CHECKED;
      loadedCount = Item<QLineEdit>(d, IDC_COUNT)->text();
      loadedCombo = Item<QComboBox>(d, IDC_COMBO)->currentText();
      if (c.clickMode >= 0) ClickButton(Item<QRadioButton>(d, int(IDC_MODE0) + c.clickMode));
      ClickButton(Item<QAbstractButton>(d, IDC_FLAG));
      // DDV_MaxChars has limited the edit to 8 characters, so "ninechars" is cut to "ninechar" and
      // no message is shown.
      Item<QLineEdit>(d, IDC_NAME)->setText(QString::fromLatin1(c.name));
      QTest::mouseClick(Item<QPushButton>(d, IDOK), Qt::LeftButton);
      // EndDialog runs only if OK left the dialog open.
      if (d->GetDialog()->isVisible()) d->EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // A loaded mode of -1 checks no radio, which reads back as 0; otherwise the checked id is
    // IDC_MODE0 plus the mode.
    EXPECT_EQ(loadedMode, c.mode < 0 ? 0 : int(IDC_MODE0) + c.mode);
    EXPECT_TRUE(loadedFlag);
    EXPECT_EQ(loadedCount, QStringLiteral("50"));
    EXPECT_EQ(loadedCombo, QStringLiteral("three"));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(dlg.m_mode, c.expectMode);
    EXPECT_EQ(dlg.m_flag, 0);
    EXPECT_EQ(QString::fromStdU16String(dlg.m_name).toStdString(), c.stored);
  }
}

TEST_F(DialogTest, DataExchangeOfTheOtherNumberKinds) {
  // A dialog built in code exchanging an unsigned, a byte and a double.
  AfxRegisterDialogTemplate(9010, [](QDialog* d) {
    auto* layout = new QVBoxLayout(d);
    for (const char* name : {"u_id201", "b_id202", "id203"}) {
      auto* e = new QLineEdit(d);
      e->setObjectName(QString::fromLatin1(name));
      layout->addWidget(e);
    }
  });
  // Exchanges an unsigned int, a byte and a double, the double with a range.
  struct CNumbers : CDialog {
    CNumbers() : CDialog(9010) {}
    void DoDataExchange(CDataExchange* dx) override {
      DDX_Text(dx, 201, u);
      DDX_Text(dx, 202, b);
      DDX_Text(dx, 203, v);
      DDV_MinMaxDouble(dx, v, 0.5, 2.5);
    }
    UINT u = 7;
    BYTE b = 9;
    double v = 1.25;
  };
  struct Case {
    const char *u, *b, *v;
    const char* message;
  } cases[] = {
      {"4000000000", "255", "2.5", nullptr},
      {"-1", "1", "1", "Please enter a positive integer."},
      {"1", "256", "1", "Please enter an integer between 0 and 255."},
      {"1", "1", "abc", "Please enter a number."},
      {"1", "1", "3", "Please enter a number between 0.5 and 2.5."},
  };
  // Worked: 4000000000 fits a UINT though not an int; "-1" is refused for a UINT; 256 is one past
  // the byte's range; 3 lies above 2.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    BoxRecorder boxes;
    CNumbers dlg;
    QString loaded;
    HookGuard hook([&](CDialog* d) {
      // Read first: the double 1.25 is loaded as the text "1.25".
      loaded = Item<QLineEdit>(d, 203)->text();
      Item<QLineEdit>(d, 201)->setText(QString::fromLatin1(c.u));
      Item<QLineEdit>(d, 202)->setText(QString::fromLatin1(c.b));
      Item<QLineEdit>(d, 203)->setText(QString::fromLatin1(c.v));
      // Sending IDOK as a command takes the same path as pressing OK.
      d->SendMessage(WM_COMMAND, IDOK);
      if (d->GetDialog()->isVisible()) d->EndDialog(IDCANCEL);
    });
    INT_PTR r = dlg.DoModal();
    EXPECT_EQ(loaded, QStringLiteral("1.25"));
    if (c.message) {
      // A refused value keeps the dialog open, and the fallback EndDialog makes the result
      // IDCANCEL.
      EXPECT_EQ(r, IDCANCEL);
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], c.message);
    } else {
      EXPECT_EQ(r, IDOK);
      EXPECT_EQ(dlg.u, 4000000000u);
      EXPECT_EQ(dlg.b, 255);
      EXPECT_EQ(dlg.v, 2.5);
    }
  }
}

// ---------------------------------------------------------------- items by id

TEST_F(DialogTest, DialogItemIntegersReadTheLeadingNumber) {
  // GetDlgItemInt reads the leading number and ignores the rest, so "5.5" gives 5 and " 12" gives
  // 12. A value out of range for the signed or unsigned reading fails with 0.
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  } cases[] = {
      {"42", TRUE, 42, TRUE},
      {"-7", TRUE, UINT(-7), TRUE},
      {"-7", FALSE, 0, FALSE},
      {"", TRUE, 0, FALSE},
      {"abc", FALSE, 0, FALSE},
      {" 12", FALSE, 12, TRUE},
      {"5.5", FALSE, 5, TRUE},
      {"4294967295", FALSE, 4294967295u, TRUE},
      {"4294967296", FALSE, 0, FALSE},
      {"2147483648", TRUE, 0, FALSE},
      {"-2147483648", TRUE, UINT(INT32_MIN), TRUE},
  };
  CExchangeDlg dlg;
  HookGuard hook([&](CDialog* d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      d->SetDlgItemText(IDC_COUNT, QString::fromLatin1(c.text).toStdU16String());
      // ok starts at 7, so the check shows that the call writes it on every path.
      BOOL ok = 7;
      EXPECT_EQ(d->GetDlgItemInt(IDC_COUNT, &ok, c.isSigned), c.value);
      EXPECT_EQ(ok, c.translated);
    }
    d->SetDlgItemInt(IDC_COUNT, UINT(-12), TRUE);
    EXPECT_EQ(Item<QLineEdit>(d, IDC_COUNT)->text(), QStringLiteral("-12"));
    // The unsigned display of UINT(-12) is 2^32 - 12 = 4294967284.
    d->SetDlgItemInt(IDC_COUNT, UINT(-12), FALSE);
    EXPECT_EQ(Item<QLineEdit>(d, IDC_COUNT)->text(), QStringLiteral("4294967284"));
    // Text of other controls; an id with no control reads as empty and unchecked.
    d->SetDlgItemText(IDC_STATIC, u"Done");
    std::u16string text;
    d->GetDlgItemText(IDC_STATIC, text);
    EXPECT_EQ(text, u"Done");
    EXPECT_EQ(d->GetDlgItem(4242), nullptr);
    EXPECT_EQ(d->IsDlgButtonChecked(4242), 0u);
    // Controls made on first use have the control's class.
    EXPECT_NE(dynamic_cast<CEdit*>(d->GetDlgItem(IDC_COUNT)), nullptr);
    EXPECT_NE(dynamic_cast<CComboBox*>(d->GetDlgItem(IDC_COMBO)), nullptr);
    EXPECT_NE(dynamic_cast<CListBox*>(d->GetDlgItem(IDC_LIST)), nullptr);
    EXPECT_NE(dynamic_cast<CButton*>(d->GetDlgItem(IDC_GROUP)), nullptr);
    EXPECT_EQ(d->GetDlgItem(IDC_COUNT)->GetDlgCtrlID(), int(IDC_COUNT));
    EXPECT_EQ(d->GetDlgItem(IDC_MODE1)->GetParent(), d);  // not the group box around it
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(DialogTest, RadioRanges) {
  struct Step {
    const char* what;
    int click;   // radio clicked, or 0
    int check;   // CheckRadioButton's choice when click is 0 (-1: skip)
    int expect;  // GetCheckedRadioButton afterwards
  } steps[] = {
      {"starts with the loaded one", 0, -1, IDC_MODE1}, {"a click on another", IDC_MODE2, 0, IDC_MODE2},
      {"set by the program", 0, IDC_MODE0, IDC_MODE0},  {"none at all", 0, 0, 0},
      {"a click after none", IDC_MODE1, 0, IDC_MODE1},
  };
  CExchangeDlg dlg;
  HookGuard hook([&](CDialog* d) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      if (s.click)
        ClickButton(Item<QRadioButton>(d, s.click));
      else if (s.check >= 0)
        d->CheckRadioButton(IDC_MODE0, IDC_MODE2, s.check);
      // After each step, exactly one radio is checked, or none when expect is 0.
      EXPECT_EQ(d->GetCheckedRadioButton(IDC_MODE0, IDC_MODE2), s.expect);
      int checked = 0;
      for (int id = int(IDC_MODE0); id <= int(IDC_MODE2); ++id) checked += d->IsDlgButtonChecked(id) ? 1 : 0;
      EXPECT_EQ(checked, s.expect ? 1 : 0);
    }
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  // Only the two user clicks reach OnModeClicked; CheckRadioButton from the program sends no
  // click.
  EXPECT_EQ(dlg.clickedModes, (std::vector<UINT>{IDC_MODE2, IDC_MODE1}));
}

// ---------------------------------------------------------------- keys and closing

TEST_F(DialogTest, EnterEscapeAndTheCloseBox) {
  enum Act { EnterInEdit, EscInEdit, CloseBox, EnterOnCancel, EnterInMultiLine, ClickOk };
  struct Case {
    Act act;
    const char* what;
    INT_PTR result;  // -1: still open
  } cases[] = {
      {EnterInEdit, "Enter in an edit presses the default OK", IDOK},
      {EscInEdit, "Esc cancels", IDCANCEL},
      {CloseBox, "the close box cancels", IDCANCEL},
      {EnterOnCancel, "Enter on a focused push button presses it", IDCANCEL},
      {EnterInMultiLine, "Enter in a multi-line edit is a new line", -1},
      {ClickOk, "a click on OK", IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CExchangeDlg dlg;
    bool open = false;
    QString notes;
    HookGuard hook([&](CDialog* d) {
      QWidget* w = d->GetDialog();
      switch (c.act) {
        case EnterInEdit: QTest::keyClick(Item<QLineEdit>(d, IDC_NAME), Qt::Key_Return); break;
        case EscInEdit: QTest::keyClick(Item<QLineEdit>(d, IDC_NAME), Qt::Key_Escape); break;
        case CloseBox: w->close(); break;
        case EnterOnCancel: {
          QPushButton* cancel = Item<QPushButton>(d, IDCANCEL);
          cancel->setFocus();
          QTest::keyClick(cancel, Qt::Key_Return);
          break;
        }
        case EnterInMultiLine: QTest::keyClick(Item<QPlainTextEdit>(d, IDC_NOTES), Qt::Key_Return); break;
        case ClickOk: QTest::mouseClick(Item<QPushButton>(d, IDOK), Qt::LeftButton); break;
      }
      // Whether the dialog is still visible tells if the action closed it.
      open = w->isVisible();
      notes = Item<QPlainTextEdit>(d, IDC_NOTES)->toPlainText();
      // A dialog still open is ended with -1, the value the case table uses for "still open".
      if (open) d->EndDialog(-1);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(open, c.result == -1);
    if (c.act == EnterInMultiLine) {
      // The Return went into the empty notes as a new line instead of pressing OK.
      EXPECT_EQ(notes, QStringLiteral("\n"));
    }
  }
}

TEST_F(DialogTest, KeysPassThroughPreTranslateMessageFirst) {
  CExchangeDlg dlg;
  QString after;
  CWnd* edit = nullptr;
  HookGuard hook([&](CDialog* d) {
    QLineEdit* name = Item<QLineEdit>(d, IDC_NAME);
    name->clear();
    // The lower-case q is sent as the Q key, which PreTranslateMessage eats, so the edit receives
    // only a and b.
    QTest::keyClicks(name, QStringLiteral("aqb"));
    after = name->text();
    edit = d->GetDlgItem(IDC_NAME);
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(after, QStringLiteral("ab"));
  // The eaten key names the edit it was sent to.
  EXPECT_EQ(dlg.eatenFrom, edit);
}

// ---------------------------------------------------------------- controls

TEST_F(DialogTest, EditsDigitsOnlyLimitsAndReadOnly) {
  struct Case {
    int id;
    const char* setup;  // "limit3", "readonly", "" or "limitMulti"
    const char* typed;
    const char* shown;
  } cases[] = {
      {IDC_DIGITS, "", "a1b2 3", "123"},     {IDC_NAME, "limit3", "abcdef", "abc"},
      {IDC_NAME, "readonly", "abc", "abc0"}, {IDC_NOTES, "limitMulti", "abcdef", "abcd"},
      {IDC_NAME, "", "abc", "abc0abc"},
  };
  // Worked: the digits-only edit keeps 1, 2 and 3 of "a1b2 3"; a limit of 3 keeps "abc"; read-only
  // keeps "abc0"; the multi-line limit of 4 keeps "abcd"; with no setup, the typing lands after
  // "abc0".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + c.typed);
    CExchangeDlg dlg;
    std::u16string shown;
    HookGuard hook([&](CDialog* d) {
      auto* edit = dynamic_cast<CEdit*>(d->GetDlgItem(c.id));
      ASSERT_NE(edit, nullptr);
      edit->SetWindowText(c.id == IDC_NAME ? u"abc0" : u"");
      // The edit is emptied first, so the limit of 3 applies to the typing alone.
      if (std::string(c.setup) == "limit3") edit->SetWindowText(u""), edit->SetLimitText(3);
      if (std::string(c.setup) == "readonly") edit->SetReadOnly(TRUE);
      if (std::string(c.setup) == "limitMulti") edit->LimitText(4);
      edit->GetWidget()->setFocus();
      // Clears the selection and moves the cursor to the end, so the typing appends rather than
      // replaces.
      if (c.id == IDC_NAME) edit->SetSel(-1, 0), static_cast<QLineEdit*>(edit->GetWidget())->end(false);
      QTest::keyClicks(edit->GetWidget(), QString::fromLatin1(c.typed));
      shown = edit->GetWindowText();
      d->EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(QString::fromStdU16String(shown).toStdString(), c.shown);
  }
}

TEST_F(DialogTest, ControlNotificationsReachTheDialog) {
  CExchangeDlg dlg;
  int changesBySetText = 0, changesByTyping = 0, comboBefore = 0, listSel = 0;
  std::vector<int> listSelected;
  HookGuard hook([&](CDialog* d) {
    // Counts are differences from this base, so changes made while the dialog opened do not count.
    int base = dlg.nameChanges;
    d->SetDlgItemText(IDC_NAME, u"xyz");  // the program's own change is told too
    changesBySetText = dlg.nameChanges - base;
    QLineEdit* name = Item<QLineEdit>(d, IDC_NAME);
    name->end(false);
    // Two typed characters give two change notifications.
    QTest::keyClicks(name, QStringLiteral("12"));
    changesByTyping = dlg.nameChanges - base - changesBySetText;
    // A selection by the program is not a choice; one by the user is.
    auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_COMBO));
    combo->SetCurSel(0);
    comboBefore = dlg.comboChoices;
    // The Down key changes the selection as a user would, which counts as one choice.
    QTest::keyClick(combo->GetWidget(), Qt::Key_Down);
    // A click toggles a list box item of a multiple-selection list.
    auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_LIST));
    for (const char16_t* s : {u"a", u"b", u"c"}) list->AddString(s);
    // Item 2 is selected by the program before any click.
    list->SetSel(2, TRUE);
    size_t before = dlg.commands.size();
    QListWidget* lw = Item<QListWidget>(d, IDC_LIST);
    // Clicks toggle: row 0 on, row 1 on, row 0 off, each with one LBN_SELCHANGE, leaving rows 1
    // and 2 selected.
    for (int row : {0, 1, 0})
      QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(row)).center());
    for (size_t i = before; i < dlg.commands.size(); ++i)
      if (dlg.commands[i] == std::pair<int, int>(IDC_LIST, LBN_SELCHANGE)) ++listSel;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetSel(i) > 0) listSelected.push_back(i);
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(changesBySetText, 1);
  EXPECT_EQ(changesByTyping, 2);
  EXPECT_EQ(comboBefore, 0);
  EXPECT_EQ(dlg.comboChoices, 1);
  EXPECT_EQ(dlg.m_combo, 2);  // cancelled: nothing stored
  EXPECT_EQ(listSel, 3);
  EXPECT_EQ(listSelected, (std::vector<int>{1, 2}));
}

TEST_F(DialogTest, FindingItemsOfCombosAndLists) {
  struct Case {
    bool select;  // SelectString (prefix) or FindStringExact
    int after;
    const char16_t* text;
    int found;
  } cases[] = {
      {false, -1, u"ALPHA", 0}, {false, 0, u"alpha", 0}, {false, -1, u"alp", -1}, {true, -1, u"alp", 0},
      {true, 0, u"alp", 3},     {true, -1, u"zz", -1},   {false, 1, u"gamma", 2}, {false, 3, u"beta", 1},
  };
  CExchangeDlg dlg;
  HookGuard hook([&](CDialog* d) {
    auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_COMBO));
    auto* list = static_cast<CListBox*>(d->GetDlgItem(IDC_LIST));
    combo->ResetContent();
    // Both controls get the same four items; ResetContent first drops the combo's three strings
    // from OnInitDialog.
    for (const char16_t* s : {u"Alpha", u"beta", u"Gamma", u"alphabet"}) combo->AddString(s), list->AddString(s);
    // Matching ignores case, starts after the index "after" and wraps: "alpha" after 0 finds 0
    // again, and "beta" after 3 finds 1. SelectString matches a prefix, so "alp" after 0 finds
    // "alphabet" at 3.
    for (const Case& c : cases) {
      SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " after " + std::to_string(c.after));
      if (c.select) {
        EXPECT_EQ(combo->SelectString(c.after, c.text), c.found);
        if (c.found >= 0) {
          EXPECT_EQ(combo->GetCurSel(), c.found);
        }
      } else {
        EXPECT_EQ(combo->FindStringExact(c.after, c.text), c.found);
        EXPECT_EQ(list->FindStringExact(c.after, c.text), c.found);
      }
    }
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
}

// Our exceptions with their text; running out of memory as the program's
// other paths say it.
TEST_F(DialogTest, AnExceptionLeavingAHandlerIsShownAndTheDialogGoesOn) {
  for (auto [fault, text] : {std::pair<int, std::string>{0, "No colours today."}, {1, "Out of memory."},
                             {2, "A plain failure."}}) {
    BoxRecorder boxes;
    CExchangeDlg dlg;
    dlg.m_colourFault = fault;
    bool open = false;
    HookGuard hook([&](CDialog* d) {
      // The handler throws here; the exception is caught and its text shown in a message box.
      Item<QPushButton>(d, IDC_COLOUR)->click();
      open = d->GetDialog()->isVisible();
      QTest::mouseClick(Item<QPushButton>(d, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The dialog was still open after the exception.
    EXPECT_TRUE(open);
    // Exactly one box per case, with the text for that kind of exception.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{text});
  }
}

TEST_F(DialogTest, OwnerDrawnButtonIsPaintedByItsDialog) {
  CExchangeDlg dlg;
  QImage shot;
  HookGuard hook([&](CDialog* d) {
    QPushButton* b = Item<QPushButton>(d, IDC_COLOUR);
    b->resize(40, 20);
    // Grabbing renders the button, which calls OnDrawItem for it.
    shot = b->grab().toImage();
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  ASSERT_FALSE(dlg.drawn.empty());
  EXPECT_EQ(dlg.drawn.back(), int(IDC_COLOUR));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(0, 0, 255));
  // Even the corner is blue: the handler's fill covers the whole button.
  EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(0, 0, 255));
}

// A dialog over page A's template that adds a vertical scroll bar and a progress bar at init, and
// logs each WM_VSCROLL code and sender.
class CScrollHost : public CDialog {
 public:
  CScrollHost() : CDialog(IDD_PAGE_A) {}
  BOOL OnInitDialog() override {
    bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 200), this, IDC_BAR);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // Range 0 to 99, page 10, position 5.
    si.nMin = 0, si.nMax = 99, si.nPage = 10, si.nPos = 5;
    bar.SetScrollInfo(&si);
    // The progress bar is created without WS_VISIBLE and is still given a range and steps below.
    progress.Create(WS_CHILD, CRect(0, 0, 100, 10), this, 1300);
    return TRUE;
  }
  LRESULT OnVScroll(WPARAM w, LPARAM l) {
    codes.push_back(LOWORD(w));
    // The dialog moves by its own steps: three per line.
    if (LOWORD(w) == SB_LINEDOWN) bar.SetScrollPos(bar.GetScrollPos() + 3);
    // lParam carries the bar's handle, mapped back to its CWnd.
    from = CWnd::FromHandle(reinterpret_cast<HWND>(l));
    return 0;
  }
  CScrollBar bar;
  CProgressCtrl progress;
  std::vector<int> codes;
  CWnd* from = nullptr;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CScrollHost, CDialog)
  ON_MESSAGE(WM_VSCROLL, OnVScroll)
END_MESSAGE_MAP()

TEST_F(DialogTest, ScrollBarAndProgressBarControls) {
  CScrollHost dlg;
  int shown = 0;
  std::vector<int> steps;
  HookGuard hook([&](CDialog* d) {
    auto* host = static_cast<CScrollHost*>(d);
    // Qt's single step reaches the dialog as SB_LINEDOWN.
    host->bar.GetBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    shown = host->bar.GetBar()->value();
    host->progress.SetRange32(0, 20);
    host->progress.SetStep(8);
    // Worked: steps of 8 in 0..20 give 8 and 16; the third reaches 24, past the top, and wraps to
    // 24 - 20 = 4.
    for (int i = 0; i < 3; ++i) host->progress.StepIt(), steps.push_back(host->progress.GetPos());
    // SetPos returns the old position, 4, and clamps 50 to the top of the range, 20.
    steps.push_back(host->progress.SetPos(50));
    steps.push_back(host->progress.GetPos());
    d->EndDialog(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ(dlg.codes, (std::vector<int>{SB_LINEDOWN}));
  EXPECT_EQ(shown, 8);  // where the dialog put it, not Qt's own step
  EXPECT_EQ(dlg.from, &dlg.bar);
  EXPECT_EQ(steps, (std::vector<int>{8, 16, 4, 4, 20}));
}

TEST_F(DialogTest, ImageListsCutAStripAndDropTheMaskColour) {
  // Three 4 x 4 images side by side: red, green, blue, each with a magenta corner.
  CBitmap strip;
  // CreateBitmap sizes the strip, and Image() gives its QImage to paint into.
  strip.CreateBitmap(12, 4);
  QImage& img = strip.Image();
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 4; ++y) img.setPixel(x, y, (x % 4 == 0 && y == 0) ? qRgb(255, 0, 255) : colours[x / 4]);
  CImageList images;
  images.Create(4, 4, ILC_COLOR32 | ILC_MASK, 3, 1);
  // Add cuts the 12-pixel strip into 12 / 4 = 3 images and returns the index of the first; magenta
  // pixels become transparent.
  EXPECT_EQ(images.Add(&strip, RGB(255, 0, 255)), 0);
  ASSERT_EQ(images.GetImageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QImage one = images.GetImage(i).toImage();
    EXPECT_EQ(qAlpha(one.pixel(0, 0)), 0) << i;
    // Alpha is forced on both sides, so only the colour is compared.
    EXPECT_EQ(one.pixel(2, 2) | 0xFF000000u, colours[i] | 0xFF000000u) << i;
  }
  EXPECT_TRUE(images.Remove(1));
  // Removing index 1 moves the blue image down into its place.
  EXPECT_EQ(images.GetImage(1).toImage().pixel(2, 2) | 0xFF000000u, colours[2] | 0xFF000000u);
  EXPECT_FALSE(images.Remove(5));
  CImageList checks;
  checks.CreateCheckBoxes(16);
  // Check-box images come as a pair, and the two differ.
  EXPECT_EQ(checks.GetImageCount(), 2);
  EXPECT_NE(checks.GetImage(0).toImage(), checks.GetImage(1).toImage());
}

TEST_F(DialogTest, ModelessDialogHidesOnCancelAndCanOwnItself) {
  // Deletes itself: OnCancel destroys the window, and PostNcDestroy marks it gone and deletes the
  // object, so dlg is not used after the Escape.
  struct CSelfOwned : CExchangeDlg {
    explicit CSelfOwned(bool* gone) : m_gone(gone) {}
    void OnCancel() override { DestroyWindow(); }
    void PostNcDestroy() override {
      *m_gone = true;
      delete this;
    }
    bool* m_gone;
  };
  bool gone = false;
  auto* dlg = new CSelfOwned(&gone);
  // Create makes the dialog modeless, shows it and runs OnInitDialog at once.
  ASSERT_TRUE(dlg->Create(IDD_EXCHANGE));
  EXPECT_TRUE(dlg->GetWidget()->isVisible());
  EXPECT_EQ(dlg->GetDlgItem(IDC_COUNT)->GetWindowText(), u"50");  // OnInitDialog ran
  QTest::keyClick(dlg->GetDlgItem(IDC_NAME)->GetWidget(), Qt::Key_Escape);
  // Escape reached OnCancel, and the object is gone.
  EXPECT_TRUE(gone);
  // The framework's own Cancel of a modeless dialog only hides it.
  CExchangeDlg plain;
  ASSERT_TRUE(plain.Create(IDD_EXCHANGE));
  QTest::keyClick(plain.GetDlgItem(IDC_NAME)->GetWidget(), Qt::Key_Escape);
  EXPECT_FALSE(plain.GetWidget()->isVisible());
  // Destroyed explicitly before plain leaves scope.
  plain.DestroyWindow();
}

// ---------------------------------------------------------------- property sheets

struct PageLog {
  std::vector<std::string> calls;
};

// A page that logs init, ok and cancel under its name and exchanges one value in 0..9.
class CTestPage : public CPropertyPage {
 public:
  CTestPage(UINT templateId, const char* name, PageLog* log) : CPropertyPage(templateId), m_name(name), m_log(log) {}
  BOOL OnInitDialog() override {
    m_log->calls.push_back(m_name + ".init");
    return CPropertyPage::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_PAGE_EDIT, value);
    DDV_MinMaxInt(dx, value, 0, 9);
  }
  void OnOK() override { m_log->calls.push_back(m_name + ".ok"); }
  void OnCancel() override { m_log->calls.push_back(m_name + ".cancel"); }
  int value = 1;

 private:
  std::string m_name;
  PageLog* m_log;
};

TEST_F(DialogTest, PropertySheetReachesOnlyThePagesShown) {
  enum Act { OkAtOnce, VisitThenOk, Cancel, BadValueBlocksLeavingAndOk };
  // valueA and valueC are the pages' stored values, and messages is the number of boxes shown.
  // Leaving page A for page C stores A's 5 even when the sheet is then cancelled; a page that is
  // never shown is neither initialised nor told of OK or Cancel.
  struct Case {
    Act act;
    const char* what;
    INT_PTR result;
    std::vector<std::string> calls;
    int valueA, valueC;
    size_t messages;
  } cases[] = {
      {OkAtOnce, "OK with only the first page shown", IDOK, {"A.init", "A.ok"}, 5, 1, 0},
      {VisitThenOk, "OK after the third page was shown", IDOK, {"A.init", "C.init", "A.ok", "C.ok"}, 5, 7, 0},
      {Cancel, "Cancel", IDCANCEL, {"A.init", "C.init", "A.cancel", "C.cancel"}, 5, 1, 0},
      {BadValueBlocksLeavingAndOk, "a refused value keeps its page", IDOK, {"A.init", "A.ok"}, 3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageLog log;
    BoxRecorder boxes;
    CTestPage a(IDD_PAGE_A, "A", &log), b(IDD_PAGE_B, "B", &log), cpage(IDD_PAGE_C, "C", &log);
    CPropertySheet sheet(u"Default Settings");
    // The flag drops the Apply button, which the hook checks for.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&cpage);
    std::vector<QString> tabs;
    int pageAfterRefusal = -1;
    bool applyButton = true;
    // The sheet's hook is separate from CDialog's and is cleared by hand after DoModal.
    CPropertySheet::SetModalHook([&](CPropertySheet* s) {
      QTabWidget* tabWidget = s->GetWidget()->findChild<QTabWidget*>();
      // Tab texts come from each page template's window title.
      for (int i = 0; i < tabWidget->count(); ++i) tabs.push_back(tabWidget->tabText(i));
      applyButton = false;
      for (QPushButton* p : s->GetWidget()->findChildren<QPushButton*>())
        if (p->text().contains(QStringLiteral("Apply"))) applyButton = true;
      // Page A's edit already exists, because the first page is initialised when the sheet opens.
      QLineEdit* editA = Item<QLineEdit>(&a, IDC_PAGE_EDIT);
      switch (c.act) {
        case OkAtOnce:
          editA->setText(QStringLiteral("5"));
          QTest::mouseClick(Item<QPushButton>(s, IDOK), Qt::LeftButton);
          break;
        case VisitThenOk:
        case Cancel:
          editA->setText(QStringLiteral("5"));
          s->SetActivePage(2);
          Item<QLineEdit>(&cpage, IDC_PAGE_EDIT)->setText(QStringLiteral("7"));
          QTest::keyClick(Item<QLineEdit>(&cpage, IDC_PAGE_EDIT), c.act == Cancel ? Qt::Key_Escape : Qt::Key_Return);
          break;
        case BadValueBlocksLeavingAndOk:
          editA->setText(QStringLiteral("12"));
          // Worked: 12 fails 0..9, so the move to page 1 is refused with a box and page 0 stays
          // active. The first PressOK is refused too, with a second box; after 3 is typed, the
          // sheet closes with IDOK.
          s->SetActivePage(1);
          pageAfterRefusal = s->GetActiveIndex();
          s->PressOK();
          editA->setText(QStringLiteral("3"));
          s->PressOK();
          break;
      }
    });
    INT_PTR r = sheet.DoModal();
    CPropertySheet::SetModalHook(nullptr);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(a.value, c.valueA);
    EXPECT_EQ(cpage.value, c.valueC);
    // Page B is never shown, so its value is never exchanged.
    EXPECT_EQ(b.value, 1);
    EXPECT_EQ(boxes.texts.size(), c.messages);
    EXPECT_EQ(tabs, (std::vector<QString>{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    EXPECT_FALSE(applyButton);
    if (c.act == BadValueBlocksLeavingAndOk) {
      EXPECT_EQ(pageAfterRefusal, 0);
    }
  }
}

// ---------------------------------------------------------------- colour dialog

TEST_F(DialogTest, ColourDialogTakesAndGivesColorref) {
  struct Case {
    DWORD flags;
    bool choose;
    COLORREF seen, result;
    INT_PTR answer;
  } cases[] = {
      {CC_RGBINIT, true, 0x00F0F0, 0x123456, IDOK},
      {CC_RGBINIT, false, 0x00F0F0, 0x00F0F0, IDCANCEL},
      {0, true, 0, 0x123456, IDOK},
  };
  for (const Case& c : cases) {
    COLORREF seen = 1;
    // The test chooser sees the colour passed in, sets 0x123456 and returns whether a colour was
    // chosen.
    CColorDialog::s_testChooser = [&](COLORREF& color) {
      seen = color;
      color = 0x123456;
      return c.choose;
    };
    // With CC_RGBINIT the chooser starts from 0x00F0F0, without it from 0; a cancel leaves the
    // initial colour as the result.
    CColorDialog dlg(0x00F0F0, c.flags);
    EXPECT_EQ(dlg.DoModal(), c.answer);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(dlg.GetColor(), c.result);
  }
  // Cleared after the last case.
  CColorDialog::s_testChooser = nullptr;
}

}  // namespace

namespace {
// A template placed by fixed geometry, as one converted from dialog units
// for a smaller font: the texts were measured for another desktop.
void BuildPlacedTemplate(QDialog* d) {
  d->resize(200, 120);
  int x = 8;
  for (const char* text : {"New Group...", "&Delete Group", "Close"}) {
    auto* b = new QPushButton(QString::fromLatin1(text), d);
    // Buttons 50 wide at x = 8, 64 and 120, six pixels apart, whatever their texts need.
    b->setGeometry(x, 8, 50, 24);
    x += 56;
  }
  (new QCheckBox(QStringLiteral("Set trims when opening a file"), d))->setGeometry(8, 40, 70, 20);
  (new QLabel(QStringLiteral("Minimum alignment score:"), d))->setGeometry(8, 64, 60, 20);
  auto* list = new QTreeView(d);
  list->setGeometry(8, 88, 120, 80);
  auto* model = new QStandardItemModel(0, 2, list);
  model->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Location")});
  model->appendRow({new QStandardItem(QStringLiteral("Vector")), new QStandardItem(QStringLiteral("5' End (anchored)"))});
  list->setModel(model);
  // Both header sections are set to 30 pixels.
  list->header()->resizeSection(0, 30);
  list->header()->resizeSection(1, 30);
}
}  // namespace

TEST_F(DialogTest, ControlsGrowToTheirTextsInOrderAndAgainWithALargerFont) {
  AfxRegisterDialogTemplate(9011, BuildPlacedTemplate);
  // Runs with factors 1.0 and 1.5 passed to LargerAppFont.
  for (double factor : {1.0, 1.5}) {
    SCOPED_TRACE(factor);
    LargerAppFont font(factor);
    std::vector<std::string> cut, cutAfterFontChange;
    std::vector<QRect> buttons;
    int dialogWidth = 0;
    CDialog::SetModalHook([&](CDialog* dlg) {
      QWidget* d = dlg->GetWidget();
      Pump();
      // The list of cut texts is empty, both here and after the font change below.
      cut = TextsCutOff(d);
      for (QPushButton* b : d->findChildren<QPushButton*>()) buttons.push_back(b->geometry());
      dialogWidth = d->width();
      // A font set while the dialog is open is measured anew.
      QFont larger = d->font();
      // The dialog's font is then made 1.4 times larger while it is open.
      larger.setPointSizeF(larger.pointSizeF() * 1.4);
      d->setFont(larger);
      Pump();
      cutAfterFontChange = TextsCutOff(d);
      dlg->EndDialog(IDCANCEL);
    });
    CDialog dlg(9011);
    dlg.DoModal();
    CDialog::SetModalHook(nullptr);
    EXPECT_TRUE(cut.empty()) << JoinLines(cut);
    EXPECT_TRUE(cutAfterFontChange.empty()) << JoinLines(cutAfterFontChange);
    // The buttons keep their order on their row, none over the next, and
    // the dialog holds them all.
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i].top(), 8);
      if (i > 0) {
        // Each button begins right of the previous one's right edge, so the grown buttons do not
        // overlap.
        EXPECT_GT(buttons[i].left(), buttons[i - 1].right());
      }
    }
    EXPECT_LE(buttons.back().right(), dialogWidth);
  }
}
