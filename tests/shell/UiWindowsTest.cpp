/*
 * Tests the shared dialog and window helpers against real toolkit widgets: formatted and UTF-8
 * text put into dialog items, lengths read as millimetres or inches, Ctrl+A select-all in edits,
 * list columns sized to fit, template-wide view updates, and a line window that passes pointer
 * events to its view. The fixture builds a small dialog from a registered template with three
 * items whose object names end in the ids the tests use. A recording view stores every update hint
 * and pointer message it gets, so each test compares those records with expected values.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/Dialog.h"
#include "platform/Doc.h"
#include "platform/ListCtrl.h"
#include "shell/MainFrame.h"
#include "shell/UiWindows.h"
#include "support/TestApp.h"

namespace {

// Template id shared by the registration in SetUp and the Create call, so both must use the same
// value.
enum : UINT { IDD_HELPERS = 9200 };

// An edit 101, a multi-line edit 102, a check box 103; Ctrl+A through the
// shared rule first, as the program's dialogs do.
class CHelperDlg : public CDialog {
 public:
  CHelperDlg() : CDialog(IDD_HELPERS) {}
  // Records what HandleCtrlASelectAll answers for each key press. The bare Control press is
  // skipped, because it would otherwise put an extra false answer at the front of the list the
  // Ctrl+A test reads. Other messages are passed on by returning FALSE.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_KEYDOWN || msg->wParam == VK_CONTROL) return FALSE;
    BOOL taken = HandleCtrlASelectAll(msg);
    answers.push_back(taken != FALSE);
    return taken;
  }
  // One entry per key press, in order; the Ctrl+A test clears it before each click and reads only
  // the first.
  std::vector<bool> answers;
};

class UiWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    // Registered before Create, which builds the dialog from this template by id.
    AfxRegisterDialogTemplate(IDD_HELPERS, [](QDialog* d) {
      auto* layout = new QVBoxLayout(d);
      auto* edit = new QLineEdit(d);
      edit->setObjectName(QStringLiteral("edit_id101"));
      auto* notes = new QPlainTextEdit(d);
      notes->setObjectName(QStringLiteral("notes_id102"));
      auto* check = new QCheckBox(QStringLiteral("Check"), d);
      check->setObjectName(QStringLiteral("check_id103"));
      layout->addWidget(edit);
      layout->addWidget(notes);
      layout->addWidget(check);
    });
    m_dlg.Create(IDD_HELPERS);
  }
  // Each test gets its own dialog, so no widget state carries over from one test to the next.
  void TearDown() override { m_dlg.DestroyWindow(); }
  CHelperDlg m_dlg;
};

TEST_F(UiWindowsTest, DialogTextHelpers) {
  // %d takes the int64_t and %s the string view, giving "3 of seven", 10 characters;
  // GetDlgItemWString returns that length.
  SetDlgItemTextF(&m_dlg, 101, u"%d of %s", {int64_t(3), std::u16string_view(u"seven")});
  std::u16string text;
  EXPECT_EQ(GetDlgItemWString(&m_dlg, 101, text), 10);
  EXPECT_EQ(text, u"3 of seven");
  // Formatted text stops at 339 characters.
  SetDlgItemTextF(&m_dlg, 102, u"%s", {std::u16string_view(std::u16string(400, u'x'))});
  // 400 characters go in and 339 come back, so the returned count is the length actually stored,
  // not the length given.
  EXPECT_EQ(GetDlgItemWString(&m_dlg, 102, text), 339);
  // The bytes are decoded as UTF-8, so each two-byte sequence becomes one character of the wide
  // text.
  SetDlgItemTextUtf8(&m_dlg, 101,
                     "Gr\xC3\xBC\xC3\x9F"
                     "e \xCE\xB1");
  GetDlgItemWString(&m_dlg, 101, text);
  EXPECT_EQ(text, u"Grüße α");
  // An id with no item gives length 0 rather than failing.
  EXPECT_EQ(GetDlgItemWString(&m_dlg, 4242, text), 0);
}

TEST_F(UiWindowsTest, LengthsInMillimetresOrInches) {
  // Inches are rounded to the nearest millimetre: 8.5 inches is 215.9 mm, read as 216; 11 inches
  // is 279.4, read as 279; 1 inch is 25.4, read as 25. A second dot ends the number, so 1.5 inches
  // (38.1 mm) gives 38. Text that is no number reads as 0, and a minus sign is kept.
  struct Case {
    std::string text;
    int mm;
  } cases[] = {
      {"210", 210},
      {"8.5\"", 216},
      {"8.5 \"", 216},
      {"11\"", 279},
      {"1\"", 25},
      {"12mm", 12},
      {"abc", 0},
      {"", 0},
      {"1.5.3\"", 38},
      {"-5", -5},
      // Only 40 characters are read: a mark past them does not count.
      {"2" + std::string(38, ' ') + "\"", 51},
      {"2" + std::string(39, ' ') + "\"", 2},
  };
  // With 38 blanks the mark is the 40th character, so 2 inches (50.8 mm) gives 51. With 39 blanks
  // it is the 41st, and the value stays 2 mm.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Goes through QString to turn the test's UTF-8 text into the UTF-16 the dialog takes.
    m_dlg.SetDlgItemText(101, QString::fromStdString(c.text).toStdU16String());
    EXPECT_EQ(GetDlgItemMillimetres(&m_dlg, 101), c.mm);
  }
}

TEST_F(UiWindowsTest, CtrlASelectsTheWholeTextOfEditsOnly) {
  // taken is what HandleCtrlASelectAll must answer for the first press. Only Ctrl+A in the single-
  // or multi-line edit is taken; a plain A, Ctrl+B, or Ctrl+A on the check box are left to the
  // widget.
  struct Case {
    int id;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool taken;
  } cases[] = {
      {101, Qt::Key_A, Qt::ControlModifier, true},  {102, Qt::Key_A, Qt::ControlModifier, true},
      {101, Qt::Key_A, Qt::NoModifier, false},      {101, Qt::Key_B, Qt::ControlModifier, false},
      {103, Qt::Key_A, Qt::ControlModifier, false},
  };
  m_dlg.GetWidget()->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The text and a middle selection 2..3 are reset every round, so only a Ctrl+A that was taken
    // can move the selection to cover the whole text. The check box is no CEdit and gets no
    // selection.
    m_dlg.SetDlgItemText(101, u"some text");
    m_dlg.SetDlgItemText(102, u"two\nlines");
    QWidget* w = m_dlg.GetDlgItem(c.id)->GetWidget();
    if (auto* e = dynamic_cast<CEdit*>(m_dlg.GetDlgItem(c.id))) e->SetSel(2, 3);
    m_dlg.answers.clear();
    QTest::keyClick(w, c.key, c.mods);
    // ASSERT, not EXPECT, because front() on an empty list would be undefined.
    ASSERT_FALSE(m_dlg.answers.empty());
    EXPECT_EQ(m_dlg.answers.front(), c.taken);
    if (auto* e = dynamic_cast<CEdit*>(m_dlg.GetDlgItem(c.id)); e && c.taken) {
      int start = -1, end = -1;
      e->GetSel(start, end);
      EXPECT_EQ(start, 0);
      // The whole text is 9 characters in both edits; the newline in "two\nlines" counts as one of
      // them.
      EXPECT_EQ(end, int(e->GetWindowText().size()));
    }
  }
}

TEST(UiWindows, AutoSizedColumnsFitHeadingOrItemsAndHalfAScrollBar) {
  EnsureTestApp();
  CListCtrl list;
  list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 600, 200), nullptr, 1);
  list.InsertColumn(0, u"Name");
  list.InsertColumn(1, u"A much longer heading");
  list.InsertColumn(2, u"Last");
  list.InsertItem(0, u"a rather long item name here");
  list.SetItemText(0, 1, u"x");
  // What the two measures give on their own.
  std::vector<int> byHeading, byItems;
  // Column 0's item is longer than its heading, and column 1's heading is longer than its item.
  // The two checks below confirm this, so the later checks can tell which measure
  // AutoSizeListColumns picked.
  for (int i = 0; i < 2; ++i) {
    list.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
    byHeading.push_back(list.GetColumnWidth(i));
    list.SetColumnWidth(i, LVSCW_AUTOSIZE);
    byItems.push_back(list.GetColumnWidth(i));
  }
  EXPECT_GT(byItems[0], byHeading[0]);
  EXPECT_GT(byHeading[1], byItems[1]);
  // Only the first two columns are sized. Each must take the larger of its two measures plus half
  // the scroll-bar extent of the current style.
  AutoSizeListColumns(&list, 2);
  int half = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) / 2;
  EXPECT_EQ(list.GetColumnWidth(0), byItems[0] + half);
  EXPECT_EQ(list.GetColumnWidth(1), byHeading[1] + half);
  // The list must be left with updates enabled after sizing.
  EXPECT_TRUE(list.GetTree()->updatesEnabled());
}

// ---------------------------------------------------------------- views

class CRecordView : public CView {
  DECLARE_DYNCREATE(CRecordView)
 public:
  void OnDraw(CDC*) override {}
  // Stores the hint plus 100 when an object came with it, so one int tells both; 0 means hint 0
  // with no object.
  void OnUpdate(CView*, LPARAM hint, CObject* obj) override { updates.push_back(int(hint) + (obj ? 100 : 0)); }
  // The point is packed as x*1000+y; the tests keep x at 0, so the stored value is just y.
  void OnLButtonUp(UINT flags, CPoint p) override { ups.emplace_back(int(flags), p.x * 1000 + p.y); }
  // Reached through the ON_MESSAGE entry below. wParam carries the button flags and lParam the
  // packed point.
  LRESULT OnLineMove(WPARAM w, LPARAM l) {
    moves.emplace_back(int(w), GET_X_LPARAM(l) * 1000 + GET_Y_LPARAM(l));
    return 0;
  }
  std::vector<int> updates;
  std::vector<std::pair<int, int>> moves, ups;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRecordView, CView)
BEGIN_MESSAGE_MAP(CRecordView, CView)
  ON_MESSAGE(WM_LINEWND_MOUSEMOVE, OnLineMove)
END_MESSAGE_MAP()

class CPlainDoc : public CDocument {
  DECLARE_DYNCREATE(CPlainDoc)
};
IMPLEMENT_DYNCREATE(CPlainDoc, CDocument)

TEST(UiWindows, UpdateAllViewsOfTemplateReachesEveryDocument) {
  EnsureTestApp();
  // Two templates with the same classes, so the test can show that only the documents of the one
  // passed are reached.
  CMultiDocTemplate tmpl(0, RUNTIME_CLASS(CPlainDoc), nullptr, RUNTIME_CLASS(CRecordView));
  CMultiDocTemplate other(0, RUNTIME_CLASS(CPlainDoc), nullptr, RUNTIME_CLASS(CRecordView));
  std::vector<CRecordView*> views;
  // tmpl gets two documents and other gets one; each document has one view, tied to it through the
  // create context.
  for (CDocTemplate* t :
       {static_cast<CDocTemplate*>(&tmpl), static_cast<CDocTemplate*>(&tmpl), static_cast<CDocTemplate*>(&other)}) {
    CDocument* doc = t->CreateNewDocument();
    CCreateContext ctx;
    ctx.m_pCurrentDoc = doc;
    auto* v = new CRecordView;
    v->Create(nullptr, &ctx);
    views.push_back(v);
  }
  UpdateAllViewsOfTemplate(&tmpl);
  EXPECT_EQ(views[0]->updates, std::vector<int>{0});
  EXPECT_EQ(views[1]->updates, std::vector<int>{0});
  EXPECT_TRUE(views[2]->updates.empty());
  for (CRecordView* v : views) v->DestroyWindow();
  for (CDocTemplate* t : {static_cast<CDocTemplate*>(&tmpl), static_cast<CDocTemplate*>(&other)})
    for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) {
      t->RemoveDocument(d);
      delete d;
    }
}

TEST(UiWindows, LineWindowPassesThePointerToItsView) {
  EnsureTestApp();
  auto* view = new CRecordView;
  view->Create(nullptr, nullptr);
  view->GetWidget()->resize(300, 200);
  view->GetWidget()->show();
  CLineWnd line;
  // A one-pixel line at x 100 across the view, with the view as its parent.
  line.Create(WS_CHILD | WS_VISIBLE, CRect(100, 0, 101, 200), view);
  EXPECT_EQ(line.GetParent(), view);
  QWidget* w = line.GetWidget();
  struct Event {
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    QPoint at;
  } events[] = {
      {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {0, 40}},
      {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {0, 41}},
      {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {0, 42}},
      {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {0, 43}},
  };
  for (const Event& e : events) {
    // Positions are in the line window's own coordinates and are sent straight to it. A move with
    // the left button held arrives with MK_LBUTTON, and a move with no button arrives with 0. A
    // left release reaches OnLButtonUp; the right release reaches no handler.
    QMouseEvent me(e.type, QPointF(e.at), w->mapToGlobal(QPointF(e.at)), e.button, e.buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &me);
  }
  // Line-window coordinates, the view's own handlers.
  EXPECT_EQ(view->moves, (std::vector<std::pair<int, int>>{{MK_LBUTTON, 40}, {0, 41}}));
  EXPECT_EQ(view->ups, (std::vector<std::pair<int, int>>{{0, 42}}));
  line.DestroyWindow();
  view->DestroyWindow();
}

TEST(UiWindows, LineWindowIsGreyOverAView) {
  EnsureTestApp();
  auto* view = new CRecordView;
  view->Create(nullptr, nullptr);
  view->GetWidget()->resize(300, 200);
  view->GetWidget()->show();
  CLineWnd line;
  line.Create(WS_CHILD | WS_VISIBLE, CRect(100, 0, 102, 200), view);
  QApplication::processEvents();
  const QImage shot = line.GetWidget()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The top byte is masked off on both sides, so only red, green and blue are compared with the
  // grey 192,192,192.
  EXPECT_EQ(shot.pixel(0, 100) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF);
  line.DestroyWindow();
  view->DestroyWindow();
}

}  // namespace
