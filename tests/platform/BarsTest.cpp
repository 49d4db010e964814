// Bars, popup menus, copied data, the message pump and the caret, offscreen:
// toolbars of two window kinds swapped in one rebar band with their buttons'
// states, pictures, tooltips and prompts; dialog-bar notifications; a popup
// choice on its owner's route; WM_COPYDATA; the caret's blink and scrolling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "platform/App.h"
#include "platform/Bars.h"
#include "platform/Doc.h"
#include "platform/EditView.h"
#include "platform/Menu.h"
#include "platform/Wnd.h"
#include "support/TestApp.h"

namespace {

// IDs for the commands the test bars and menus carry. The three private IDs follow one another
// from 33500. WM_TEST_POSTED is an application message that only kind A's view maps, so posting it
// shows whether that view's handler ran.
enum : UINT {
  ID_FILE_PRINT = 57607, ID_EDIT_FIND = 57636, ID_NEXT_N = 32776, ID_LOCK = 32953,
  ID_VIEW_PRIVATE = 33500, ID_FRAME_PRIVATE, ID_POPUP_GRAYED, WM_TEST_POSTED = WM_APP + 20
};

// Every handler appends a tag here. Tests clear it before acting and compare it afterwards, so
// both the order and the number of handler runs are checked.
std::vector<std::string> g_calls;

// The one document class both templates share. It handles Copy itself, so a Copy button reaches it
// along the command route when the active view has no Copy handler.
class CBarsDoc : public CDocument {
  DECLARE_DYNCREATE(CBarsDoc)
 public:
  void OnDocCopy() { g_calls.push_back("doc-copy"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CBarsDoc, CDocument)
BEGIN_MESSAGE_MAP(CBarsDoc, CDocument)
  ON_COMMAND(ID_EDIT_COPY, OnDocCopy)
END_MESSAGE_MAP()

// Kind A: text-like windows. Save is off, Copy reaches the document.
class CKindAView : public CView {
  DECLARE_DYNCREATE(CKindAView)
 public:
  // Paints the client area white, so that in the caret test the only pixels DarkPixels counts
  // (grey below 64) are the caret's.
  void OnDraw(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(255, 255, 255));
  }
  // Disabling Save here makes the Save button show disabled after IdleUpdate, and the third step
  // expects its trigger to run nothing.
  void OnUpdateSave(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnFileSave() { g_calls.push_back("a-save"); }
  void OnViewPrivate() { g_calls.push_back("a-private"); }
  // Records wParam, so the pumping test can see that the two posts ran in the order they were
  // posted.
  LRESULT OnPosted(WPARAM w, LPARAM) { g_calls.push_back("posted" + std::to_string(w)); return 0; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CKindAView, CView)
BEGIN_MESSAGE_MAP(CKindAView, CView)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateSave)
  ON_COMMAND(ID_VIEW_PRIVATE, OnViewPrivate)
  ON_MESSAGE(WM_TEST_POSTED, OnPosted)
END_MESSAGE_MAP()

// Kind B: trace-like windows. Next N runs, Lock shows checked.
class CKindBView : public CView {
  DECLARE_DYNCREATE(CKindBView)
 public:
  void OnDraw(CDC*) override {}
  void OnNextN() { g_calls.push_back("b-next"); }
  void OnLock() { g_calls.push_back("b-lock"); }
  // Always checked, so the Lock button reads as checked once IdleUpdate has run the update
  // handlers.
  void OnUpdateLock(CCmdUI* ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CKindBView, CView)
BEGIN_MESSAGE_MAP(CKindBView, CView)
  ON_COMMAND(ID_NEXT_N, OnNextN)
  ON_COMMAND(ID_LOCK, OnLock)
  ON_UPDATE_COMMAND_UI(ID_LOCK, OnUpdateLock)
END_MESSAGE_MAP()

class CBarsMain : public CMDIFrameWnd {
 public:
  void OnFramePrivate() { g_calls.push_back("frame-private"); }
  // Records each command's ID and notification code before normal routing. This lets the
  // dialog-bar test compare exactly what its controls sent.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CMDIFrameWnd::OnCommand(wParam, lParam);
  }
  std::vector<std::pair<UINT, UINT>> commands;  // id, notification code
  CReBar rebar;
  CToolBar barA, barB;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarsMain, CMDIFrameWnd)
  ON_COMMAND(ID_FRAME_PRIVATE, OnFramePrivate)
END_MESSAGE_MAP()

CBarsMain* g_main = nullptr;

// Each kind puts its toolbar into band 0 when one of its windows comes forward.
class CKindFrame : public CMDIChildWnd {
 public:
  // The base activation runs first, then the kind's toolbar goes into band 0 of the rebar. The
  // g_main check skips this when no main frame is set, as after TearDown clears it.
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override {
    CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
    if (activate && g_main) g_main->rebar.SetBandChild(0, Bar().GetToolBar());
  }
  // Each concrete frame returns its kind's toolbar from g_main, so it needs g_main to be set.
  virtual CToolBar& Bar() = 0;
};
class CKindAFrame : public CKindFrame {
  DECLARE_DYNCREATE(CKindAFrame)
  CToolBar& Bar() override { return g_main->barA; }
};
IMPLEMENT_DYNCREATE(CKindAFrame, CMDIChildWnd)
class CKindBFrame : public CKindFrame {
  DECLARE_DYNCREATE(CKindBFrame)
  CToolBar& Bar() override { return g_main->barB; }
};
IMPLEMENT_DYNCREATE(CKindBFrame, CMDIChildWnd)

class BarsTest : public ::testing::Test {
 protected:
  // The main frame loads resource 128. Both toolbars are created and loaded, but only barA is
  // added to the rebar, so band 0 holds barA until a kind-B window comes forward. Each template
  // pairs one kind's frame and view with the shared document.
  void SetUp() override {
    EnsureTestApp();
    g_calls.clear();
    app = std::make_unique<CWinApp>();
    main = g_main = new CBarsMain;
    main->LoadFrame(128);
    app->m_pMainWnd = main;
    ASSERT_TRUE(main->barA.CreateEx(main));
    ASSERT_TRUE(main->barA.LoadToolBar(148));
    ASSERT_TRUE(main->barB.CreateEx(main));
    ASSERT_TRUE(main->barB.LoadToolBar(131));
    ASSERT_TRUE(main->rebar.Create(main));
    ASSERT_TRUE(main->rebar.AddBar(&main->barA));
    tmplA = new CMultiDocTemplate(148, RUNTIME_CLASS(CBarsDoc), RUNTIME_CLASS(CKindAFrame), RUNTIME_CLASS(CKindAView));
    tmplB = new CMultiDocTemplate(131, RUNTIME_CLASS(CBarsDoc), RUNTIME_CLASS(CKindBFrame), RUNTIME_CLASS(CKindBView));
    app->AddDocTemplate(tmplA);
    app->AddDocTemplate(tmplB);
    main->GetMainWindow()->resize(800, 600);
    main->ShowWindow(SW_SHOW);
  }
  // Documents close while the frame still exists. g_main is cleared before the frame is deleted,
  // so any activation during deletion skips the band swap.
  void TearDown() override {
    app->CloseAllDocuments(TRUE);
    g_main = nullptr;
    delete main;
    app.reset();
  }
  // Three rounds, so events queued while handling earlier events also run before the checks.
  static void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  std::unique_ptr<CWinApp> app;
  CBarsMain* main = nullptr;
  CMultiDocTemplate* tmplA = nullptr;
  CMultiDocTemplate* tmplB = nullptr;
};

// Whether a picture has pixels that are clearly coloured, not grey.
int ColouredPixels(const QImage& image) {
  // Counts the pixels that are mostly opaque (alpha above 128), saturated (above 80) and not near
  // black (value above 60). Transparent, grey and dark pixels are not counted.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.hsvSaturation() > 80 && c.value() > 60) ++n;
    }
  return n;
}

// The steps run in order against one window per kind: open A, open B, then bring A forward again.
// This checks that the band swaps back along with A's button states.
TEST_F(BarsTest, TheActiveKindsToolbarStandsInTheBandWithItsButtonStates) {
  CDocument* a = tmplA->OpenDocumentFile(nullptr);
  ASSERT_TRUE(a);
  Pump();
  struct Expect {
    CDocTemplate* kind;
    CToolBar* shown;
    CToolBar* hidden;
    std::vector<std::tuple<UINT, bool, bool>> buttons;  // id, enabled, checked
    UINT click;                                          // a button pressed while shown
    std::vector<std::string> ran;
  } steps[] = {
      {tmplA, &main->barA, &main->barB,
       {{ID_FILE_SAVE, false, false}, {ID_EDIT_COPY, true, false}, {ID_FILE_PRINT, false, false}},
       ID_EDIT_COPY, {"doc-copy"}},
      {tmplB, &main->barB, &main->barA,
       {{ID_NEXT_N, true, false}, {ID_LOCK, true, true}, {ID_EDIT_FIND, false, false}, {ID_EDIT_COPY, true, false}},
       ID_NEXT_N, {"b-next"}},
      // A disabled button is refused: Save of kind A runs nothing.
      {tmplA, &main->barA, &main->barB, {{ID_FILE_SAVE, false, false}}, ID_FILE_SAVE, {}},
  };
  // One document per kind. A kind's first step opens a document; later steps bring its existing
  // frame forward with MDIActivate instead of opening another.
  CDocument* docs[2] = {a, nullptr};
  for (const Expect& s : steps) {
    SCOPED_TRACE(s.kind == tmplA ? "kind A" : "kind B");
    int k = s.kind == tmplA ? 0 : 1;
    if (!docs[k]) docs[k] = s.kind->OpenDocumentFile(nullptr);
    else static_cast<CMDIChildWnd*>(docs[k]->GetViews().front()->GetParentFrame())->MDIActivate();
    Pump();
    EXPECT_EQ(main->rebar.GetBandChild(0), s.shown->GetToolBar());
    EXPECT_TRUE(s.shown->GetToolBar()->isVisibleTo(main->GetMainWindow()));
    EXPECT_FALSE(s.hidden->GetToolBar()->isVisibleTo(main->GetMainWindow()));
    // Runs the update handlers, so enabled and checked states reflect the active view before the
    // actions are read.
    main->IdleUpdate();
    for (auto [id, enabled, checked] : s.buttons) {
      QAction* act = s.shown->GetButtonAction(s.shown->CommandToIndex(id));
      ASSERT_NE(act, nullptr) << id;
      EXPECT_EQ(act->isEnabled(), enabled) << id;
      EXPECT_EQ(act->isChecked(), checked) << id;
    }
    g_calls.clear();
    // g_calls was cleared just before, so s.ran lists only what this trigger ran; it is empty for
    // the disabled Save.
    s.shown->GetButtonAction(s.shown->CommandToIndex(s.click))->trigger();
    EXPECT_EQ(g_calls, s.ran);
  }
}

// Each resource is loaded into a fresh bar. Commands the bar lacks must map to -1, as Save does in
// resource 128.
TEST_F(BarsTest, ToolbarResourcesIndexesAndPictures) {
  struct Case {
    UINT resource;
    int count;
    std::vector<std::pair<UINT, int>> indexes;  // command, expected index
  } cases[] = {
      {128, 3, {{ID_FILE_OPEN, 0}, {32802, 2}, {ID_FILE_SAVE, -1}}},
      {148, 10, {{ID_FILE_OPEN, 0}, {ID_FILE_SAVE, 1}, {ID_EDIT_CUT, 3}, {ID_FILE_PRINT, 7}, {32802, 9}}},
      {131, 17, {{ID_EDIT_COPY, 3}, {ID_NEXT_N, 7}, {ID_LOCK, 14}, {32802, 16}}},
      {129, 0, {}},
      {147, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(main));
    ASSERT_TRUE(bar.LoadToolBar(c.resource));
    // A zero count means the count is not checked. Those resources are checked only for their
    // pictures.
    if (c.count) {
      EXPECT_EQ(bar.GetCount(), c.count);
    }
    for (auto [id, index] : c.indexes) EXPECT_EQ(bar.CommandToIndex(id), index) << id;
    // Every button has a picture drawn at the bar's size; ours are coloured,
    // and so is the bar as a whole.
    int image = 0, coloured = 0;
    // Separators have ID 0 and take no picture, so the image counter only advances on real
    // buttons. Each button's image index must equal the number of buttons before it.
    for (int i = 0; i < bar.GetCount(); ++i) {
      UINT id, style;
      int img;
      bar.GetButtonInfo(i, id, style, img);
      if (id == 0) {
        EXPECT_EQ(style, UINT(TBBS_SEPARATOR));
        continue;
      }
      EXPECT_EQ(img, image++) << id;
      QIcon icon = bar.GetButtonAction(i)->icon();
      ASSERT_FALSE(icon.isNull()) << id;
      QImage picture = icon.pixmap(16, 16).toImage();
      int opaque = 0;
      // A 16 by 16 picture has 256 pixels, and more than 20 of them must be opaque.
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) opaque += qAlpha(picture.pixel(x, y)) > 128;
      EXPECT_GT(opaque, 20) << id;
      int colour = ColouredPixels(picture);
      // Only IDs from 32768 to 57343 must be coloured themselves; buttons outside that range still
      // add to the bar's total.
      if (id >= 32768 && id < 57344) {
        EXPECT_GT(colour, 0) << id;
      }
      coloured += colour;
    }
    EXPECT_GT(coloured, 8);
  }
  // An unknown resource fails to load and leaves the bar with no buttons, so every lookup gives
  // -1.
  CToolBar none;
  ASSERT_TRUE(none.CreateEx(main));
  EXPECT_FALSE(none.LoadToolBar(4242));
  EXPECT_EQ(none.CommandToIndex(ID_FILE_OPEN), -1);
}

// A picture added with AddBitmap gets the next free image index. Pointing a button at it changes
// the action's icon, and pointing it back restores the very same icon, as the matching cacheKey
// shows.
TEST_F(BarsTest, AnAddedPictureSwapsInForOneButton) {
  CToolBar& bar = main->barB;
  int lock = bar.CommandToIndex(ID_LOCK);
  UINT id, style;
  int lockedImage;
  bar.GetButtonInfo(lock, id, style, lockedImage);
  int unlockedImage = bar.AddBitmap(1, 210);
  EXPECT_EQ(unlockedImage, 11);  // after the eleven buttons' own pictures
  // An unknown bitmap resource adds nothing and returns -1.
  EXPECT_EQ(bar.AddBitmap(1, 4242), -1);
  QAction* act = bar.GetButtonAction(lock);
  qint64 locked = act->icon().cacheKey();
  bar.SetButtonInfo(lock, ID_LOCK, TBBS_BUTTON, unlockedImage);
  EXPECT_NE(act->icon().cacheKey(), locked);
  int img;
  bar.GetButtonInfo(lock, id, style, img);
  EXPECT_EQ(img, unlockedImage);
  EXPECT_EQ(id, UINT(ID_LOCK));
  bar.SetButtonInfo(lock, ID_LOCK, TBBS_BUTTON, lockedImage);
  EXPECT_EQ(act->icon().cacheKey(), locked);
}

// The cases run from no flags, to tooltips only, to tooltips plus CBRS_FLYBY; only the last gives
// the status prompt.
TEST_F(BarsTest, TooltipsAndStatusPromptsFollowTheBarStyle) {
  struct Case {
    DWORD style;
    const char* tip;
    const char* prompt;
  } cases[] = {
      {0, "", ""},
      {CBRS_TOOLTIPS, "Next N", ""},
      {CBRS_TOOLTIPS | CBRS_FLYBY, "Next N", "Go to the next undetermined base"},
  };
  // Makes barB the toolbar in band 0 before its buttons are probed.
  main->rebar.SetBandChild(0, main->barB.GetToolBar());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The full style is set anew in each case, so a flag dropped by a later case no longer
    // applies.
    main->barB.SetBarStyle(WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | c.style);
    QAction* act = main->barB.GetButtonAction(main->barB.CommandToIndex(ID_NEXT_N));
    // Without CBRS_TOOLTIPS the bar shows none at all.
    if (*c.tip) {
      EXPECT_EQ(act->toolTip().toStdString(), c.tip);
    }
    auto* button = qobject_cast<QToolButton*>(main->barB.GetToolBar()->widgetForAction(act));
    ASSERT_NE(button, nullptr);
    QToolTip::hideText();
    // A tooltip event sent straight to the button stands in for hovering. With CBRS_TOOLTIPS off,
    // the expected text is empty.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
    QToolTip::hideText();
    EXPECT_EQ(act->statusTip().toStdString(), c.prompt);
    // Pointing at the button puts its prompt into the status bar.
    main->GetMainWindow()->statusBar()->clearMessage();
    // An enter event sent to the button should put the prompt into the status bar. The expected
    // prompt is empty unless CBRS_FLYBY is set.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(main->GetMainWindow()->statusBar()->currentMessage().toStdString(), c.prompt);
  }
}

// Template 4001 is 120 by 14 dialog units. Its builder creates three controls whose object names
// end in the IDs that GetDlgItem looks up below.
TEST_F(BarsTest, DialogBarControlsNotifyTheFrame) {
  AfxRegisterDialogBarTemplate(4001, {120, 14, [](QWidget* bar) {
                                        auto* combo = new QComboBox(bar);
                                        combo->setObjectName("id1001");
                                        combo->setEditable(true);
                                        combo->addItems({"10", "20"});
                                        auto* edit = new QLineEdit(bar);
                                        edit->setObjectName("id1002");
                                        edit->move(60, 0);
                                        auto* button = new QPushButton(bar);
                                        button->setObjectName("id1003");
                                        button->move(100, 0);
                                      }});
  CDialogBar bar;
  // 4002 was never registered, so Create fails.
  EXPECT_FALSE(bar.Create(main, 4002, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR));  // no such template
  ASSERT_TRUE(bar.Create(main, 4001, CBRS_ALIGN_TOP, AFX_IDW_DIALOGBAR));
  // The bar's widget takes the converted pixel size, and the conversion makes 120 units wider than
  // 120 pixels.
  CSize size = CDialogBar::DluToPixels(120, 14);
  EXPECT_EQ(bar.GetWidget()->size(), QSize(size.cx, size.cy));
  EXPECT_GT(size.cx, 120);
  auto* combo = qobject_cast<QComboBox*>(bar.GetDlgItem(1001));
  auto* edit = qobject_cast<QLineEdit*>(bar.GetDlgItem(1002));
  auto* button = qobject_cast<QPushButton*>(bar.GetDlgItem(1003));
  ASSERT_TRUE(combo && edit && button);
  // Each action must reach the frame's OnCommand with exactly these ID and notification pairs. A
  // combo choice sends a selection change, then the end-OK notification.
  struct Case {
    std::function<void()> act;
    std::vector<std::pair<UINT, UINT>> sent;
  } cases[] = {
      {[&] { emit combo->activated(1); }, {{1001, CBN_SELCHANGE}, {1001, CBN_SELENDOK}}},
      {[&] { edit->setText("7"); }, {{1002, EN_CHANGE}}},
      {[&] { button->click(); }, {{1003, BN_CLICKED}}},
  };
  for (const Case& c : cases) {
    main->commands.clear();
    c.act();
    EXPECT_EQ(main->commands, c.sent);
  }
}

// The menu is View, a separator, a disabled Grayed item, then Frame. One Down press lands on View;
// a second skips the separator and Grayed to reach Frame.
TEST_F(BarsTest, APopupChoiceTakesItsOwnersRoute) {
  CDocument* a = tmplA->OpenDocumentFile(nullptr);
  ASSERT_TRUE(a);
  Pump();
  CView* view = a->GetViews().front();
  struct Case {
    CWnd* owner;
    int downs;  // arrow presses before Enter; 0 closes with Escape
    UINT flags;
    BOOL result;
    std::vector<std::string> ran;
  } cases[] = {
      {main, 1, 0, TRUE, {"a-private"}},          // the frame routes to the active view
      {main, 2, 0, TRUE, {"frame-private"}},      // the grayed item is passed over
      {view, 1, 0, TRUE, {"a-private"}},
      {view, 2, 0, TRUE, {}},                     // a view's route has no frame handler
      {main, 2, TPM_RETURNCMD, ID_FRAME_PRIVATE, {}},  // only returned, not sent
      {main, 0, 0, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downs);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_VIEW_PRIVATE, u"View");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, ID_POPUP_GRAYED, u"Grayed");
    menu.AppendMenu(MF_STRING, ID_FRAME_PRIVATE, u"Frame");
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);
    // A zero-delay timer fires inside TrackPopupMenu's own loop once the popup is up, and drives
    // it with keys. A downs value of 0 closes the menu with Escape.
    QTimer::singleShot(0, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      for (int i = 0; i < c.downs; ++i) QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, c.downs ? Qt::Key_Return : Qt::Key_Escape);
    });
    g_calls.clear();
    // With TPM_RETURNCMD the chosen ID comes back and nothing is sent. Otherwise a choice returns
    // TRUE and Escape returns FALSE.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | c.flags, 100, 100, c.owner), c.result);
    EXPECT_TRUE(g_calls.empty());  // posted: nothing ran inside the menu
    // Pumping runs the posted command. From the frame the route reaches the active view, then the
    // frame. From the view it reaches the view and document but not the frame, so Frame runs
    // nothing there.
    Pump();
    EXPECT_EQ(g_calls, c.ran);
  }
}

// A standalone window on its own widget. It stores the sender, tag and bytes of each WM_COPYDATA
// and returns TRUE only for tag 7; that value comes back from SendMessage.
class CCopyTarget : public CWnd {
 public:
  CCopyTarget() { AttachWidget(new QWidget); }
  BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data) {
    sender = from;
    tag = data->dwData;
    // Copies cbData bytes, so embedded NUL bytes survive, as in the three-byte "a\0b" case; the
    // empty case copies nothing.
    bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
    return tag == 7;
  }
  CWnd* sender = nullptr;
  uintptr_t tag = 0;
  std::string bytes;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCopyTarget, CWnd)
  ON_WM_COPYDATA()
END_MESSAGE_MAP()

TEST_F(BarsTest, CopiedDataReachesItsHandlerWithTheSender) {
  CCopyTarget target;
  struct Case {
    uintptr_t tag;
    std::string data;
    LRESULT result;
  } cases[] = {{7, "path/one", TRUE}, {8, "", FALSE}, {7, std::string("a\0b", 3), TRUE}};
  for (const Case& c : cases) {
    COPYDATASTRUCT cds;
    cds.dwData = c.tag;
    cds.cbData = DWORD(c.data.size());
    cds.lpData = c.data.data();
    // Passes the frame's handle as wParam; the handler must turn it back into main itself.
    EXPECT_EQ(target.SendMessage(WM_COPYDATA, reinterpret_cast<WPARAM>(main->m_hWnd), reinterpret_cast<LPARAM>(&cds)),
              c.result);
    EXPECT_EQ(target.sender, main);
    EXPECT_EQ(target.tag, c.tag);
    EXPECT_EQ(target.bytes, c.data);
  }
}

// Both messages are queued before any pumping, and PumpPendingMessages must run them in the order
// they were posted.
TEST_F(BarsTest, PumpingRunsPostedMessages) {
  CDocument* a = tmplA->OpenDocumentFile(nullptr);
  ASSERT_TRUE(a);
  CView* view = a->GetViews().front();
  Pump();
  g_calls.clear();
  view->PostMessage(WM_TEST_POSTED, 1);
  view->PostMessage(WM_TEST_POSTED, 2);
  PumpPendingMessages();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"posted1", "posted2"}));
}

// The view's pixels as the screen has them (the backing store, not a fresh paint).
QImage OnScreen(CView* view) {
  // Processes pending events first, then grabs 200 by 100 pixels from the top-level window at the
  // view's offset. This reads what the screen holds rather than a fresh paint.
  QWidget* w = view->GetWidget();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QWidget* top = w->window();
  QPoint at = w->mapTo(top, QPoint(0, 0));
  return top->screen()->grabWindow(top->winId(), at.x(), at.y(), 200, 100).toImage();
}

// The rectangle bounds are inclusive; a pixel counts when its grey value is below 64.
int DarkPixels(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 64;
  return n;
}

// A lit 2 by 12 caret gives 24 dark pixels. The whole-area count must equal the two rectangles'
// sum, so no stray dark pixels remain anywhere, for example where scrolling would have copied the
// caret.
TEST_F(BarsTest, TheCaretBlinksHidesAndStaysOutOfScrolledPixels) {
  CDocument* a = tmplA->OpenDocumentFile(nullptr);
  ASSERT_TRUE(a);
  auto* view = static_cast<CView*>(a->GetViews().front());
  // Enlarges the child window so the view covers the 200 by 100 area that OnScreen grabs.
  static_cast<CMDIChildWnd*>(view->GetParentFrame())->GetSubWindow()->resize(400, 300);
  // The caret starts hidden; it is drawn only after ShowCaret.
  view->CreateSolidCaret(2, 12);
  view->SetCaretPos(CPoint(20, 10));
  const QRect caret(20, 10, 2, 12), moved(50, 10, 2, 12);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool lit;
    int atCaret, atMoved;
  } steps[] = {
      {"created hidden", [] {}, false, 0, 0},
      {"shown", [&] { view->ShowCaret(); }, true, 24, 0},
      {"blink off", [&] { view->BlinkCaret(); }, false, 0, 0},
      {"blink on", [&] { view->BlinkCaret(); }, true, 24, 0},
      // The scrolled pixels do not take the caret's picture along.
      {"scrolled", [&] { view->ScrollWindow(30, 0); }, true, 24, 0},
      {"hidden", [&] { view->HideCaret(); }, false, 0, 0},
      {"hidden twice", [&] { view->HideCaret(); }, false, 0, 0},
      {"shown once", [&] { view->ShowCaret(); }, false, 0, 0},  // each hide needs a show
      {"shown again", [&] { view->ShowCaret(); }, true, 24, 0},
      {"moved", [&] { view->SetCaretPos(CPoint(50, 10)); }, true, 0, 24},
      {"destroyed", [&] { view->DestroyCaret(); }, false, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(view->IsCaretLit(), s.lit);
    QImage screen = OnScreen(view);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(DarkPixels(screen, caret), s.atCaret);
    EXPECT_EQ(DarkPixels(screen, moved), s.atMoved);
    EXPECT_EQ(DarkPixels(screen, QRect(0, 0, 200, 100)), s.atCaret + s.atMoved);
  }
}

}  // namespace
