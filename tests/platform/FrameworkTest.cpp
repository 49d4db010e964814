/*
 * Tests an MFC-style framework built on Qt: routing of commands through view, document, frame and
 * application, command-state updates for menus, keys and toolbar buttons, sent and posted
 * messages, timers, document and frame lifetime, MDI activation and sizing, and scroll bars, plus
 * the string table, the recent file list and the numeric locale. Each fixture test gets a fresh
 * application, main MDI frame and document template, then opens untitled documents through that
 * template. The handler classes below share no per-test state of their own. Instead each handler
 * appends a name to g_calls, and the tests compare that list after clearing it.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "platform/App.h"
#include "platform/Doc.h"
#include "platform/Wnd.h"
#include "support/TestApp.h"

namespace {

// Command and message IDs; the unassigned IDs count up from their predecessor, so ID_SWITCHED and
// ID_SWITCHED_BUTTON are adjacent and one ON_COMMAND_RANGE covers both, while
// ID_RANGE_FIRST..ID_RANGE_LAST spans ten IDs (33100 to 33109).
enum : UINT { ID_VIEW_ONLY = 33001, ID_DOC_ONLY, ID_FRAME_ONLY, ID_APP_ONLY, ID_BOTH, ID_DISABLED, ID_NOWHERE,
              ID_SWITCHED, ID_SWITCHED_BUTTON,
              ID_RANGE_FIRST = 33100, ID_RANGE_LAST = 33109, WM_TEST = WM_APP + 3 };

// Names of the handlers that ran, in order; tests clear it right before the action they check.
std::vector<std::string> g_calls;
bool g_switchedOn = false;  // whether ID_SWITCHED and its button may run

// Handles only ID_APP_ONLY, so that command can only run if routing reaches the application.
class CTestApp : public CWinApp {
 public:
  void OnAppOnly() { g_calls.push_back("app"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_APP_ONLY, OnAppOnly)
END_MESSAGE_MAP()

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
 public:
  void OnDocOnly() { g_calls.push_back("doc"); }
  void OnBoth() { g_calls.push_back("doc-both"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
  ON_COMMAND(ID_DOC_ONLY, OnDocOnly)
  ON_COMMAND(ID_BOTH, OnBoth)
END_MESSAGE_MAP()

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  void OnDraw(CDC* dc) override {}
  // Records each hint so a test can tell which views UpdateAllViews reached.
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(int(lHint)); }
  void OnTimer(UINT_PTR id) override { timers.push_back(int(id)); }
  void OnViewOnly() { g_calls.push_back("view"); }
  void OnBoth() { g_calls.push_back("view-both"); }
  void OnDisabled() { g_calls.push_back("disabled"); }
  // Disabling here makes both UpdateCommand and DispatchCommand refuse ID_DISABLED even though
  // OnDisabled is mapped.
  void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
  void OnUpdateBoth(CCmdUI* ui) { ui->SetCheck(1); }
  // Reports the offset inside the range, e.g. ID 33104 gives "range4".
  void OnRange(UINT id) { g_calls.push_back("range" + std::to_string(id - ID_RANGE_FIRST)); }
  // One range handler serves both the menu item and the toolbar button; the ID tells them apart.
  void OnSwitched(UINT id) { g_calls.push_back(id == ID_SWITCHED ? "switched" : "switched-button"); }
  void OnUpdateSwitched(CCmdUI* ui) { ui->Enable(g_switchedOn); }
  // The sum makes each call identifiable (1 + 2 records 3), and 7 is what SendMessage must return.
  LRESULT OnTestMessage(WPARAM w, LPARAM l) { messages.push_back(int(w + l)); return 7; }
  std::vector<int> hints, timers, messages;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
  ON_COMMAND(ID_VIEW_ONLY, OnViewOnly)
  ON_COMMAND(ID_BOTH, OnBoth)
  ON_UPDATE_COMMAND_UI(ID_BOTH, OnUpdateBoth)
  ON_COMMAND(ID_DISABLED, OnDisabled)
  ON_UPDATE_COMMAND_UI(ID_DISABLED, OnUpdateDisabled)
  ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
  ON_COMMAND_RANGE(ID_SWITCHED, ID_SWITCHED_BUTTON, OnSwitched)
  ON_UPDATE_COMMAND_UI(ID_SWITCHED, OnUpdateSwitched)
  ON_UPDATE_COMMAND_UI(ID_SWITCHED_BUTTON, OnUpdateSwitched)
  ON_MESSAGE(WM_TEST, OnTestMessage)
END_MESSAGE_MAP()

class CTestChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTestChild)
 public:
  // Records the order in which the old child is told it lost activation and the new one that it
  // gained it.
  void OnMDIActivate(BOOL on, CWnd* activated, CWnd* deactivated) override {
    g_calls.push_back(on ? "activate" : "deactivate");
  }
};
IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)

// A child that chooses its own size while it builds its views.
class CSizedChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CSizedChild)
 public:
  // Resizes the frame before the base class builds the views, so the test can check the framework
  // keeps this size instead of applying its default.
  BOOL OnCreateClient(CCreateContext* context) override {
    GetWidget()->resize(210, 150);
    return CMDIChildWnd::OnCreateClient(context);
  }
};
IMPLEMENT_DYNCREATE(CSizedChild, CMDIChildWnd)

class CTestMain : public CMDIFrameWnd {
 public:
  void OnFrameOnly() { g_calls.push_back("frame"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestMain, CMDIFrameWnd)
  ON_COMMAND(ID_FRAME_ONLY, OnFrameOnly)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
 protected:
  // Order matters: the frame is loaded from resource 128 and made the main window before the
  // template (document string 148) is added, so documents opened later get child frames inside it.
  void SetUp() override {
    EnsureTestApp();
    g_calls.clear();
    app = std::make_unique<CTestApp>();
    main = new CTestMain;
    main->LoadFrame(128);
    app->m_pMainWnd = main;
    tmpl = new CMultiDocTemplate(148, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
    app->AddDocTemplate(tmpl);
    main->ShowWindow(SW_SHOW);
  }
  // The message-box hook is cleared first because the lambda set in a test captures that test's
  // locals by reference; documents are closed while the main frame still exists.
  void TearDown() override {
    AfxSetMessageBoxHook(nullptr);
    app->CloseAllDocuments(TRUE);
    delete main;
    app.reset();
  }
  // A null path asks the template for a new untitled document along with its child frame and view.
  CTestDoc* OpenNew() { return static_cast<CTestDoc*>(tmpl->OpenDocumentFile(nullptr)); }
  // Assumes the document has at least one view; the first one is the view of its first frame.
  CTestView* ViewOf(CDocument* d) { return static_cast<CTestView*>(d->GetViews().front()); }

  std::unique_ptr<CTestApp> app;
  CTestMain* main = nullptr;
  CMultiDocTemplate* tmpl = nullptr;
};

// For each ID, UpdateCommand must report the enabled state and check mark the route yields, and
// DispatchCommand must run exactly the expected handler; ID_BOTH shows the view is asked before
// the document, and its check of 1 comes from the view's update handler.
TEST_F(FrameworkTest, CommandsRouteViewDocumentFrameApplication) {
  CTestDoc* doc = OpenNew();
  ASSERT_TRUE(doc);
  QCoreApplication::processEvents();
  struct Route { UINT id; bool enabled; int check; const char* ran; } routes[] = {
      {ID_VIEW_ONLY, true, 0, "view"},      {ID_DOC_ONLY, true, 0, "doc"},
      {ID_FRAME_ONLY, true, 0, "frame"},    {ID_APP_ONLY, true, 0, "app"},
      {ID_BOTH, true, 1, "view-both"},      // the view comes before the document
      {ID_DISABLED, false, 0, nullptr},     // refused by the dispatcher
      {ID_NOWHERE, false, 0, nullptr},      // no handler on the route: disabled
      {ID_RANGE_FIRST + 4, true, 0, "range4"},
  };
  for (const Route& r : routes) {
    g_calls.clear();
    CCmdUI ui;
    // A command is enabled only when some handler on the route exists and no update handler
    // disabled it.
    EXPECT_EQ(main->UpdateCommand(r.id, &ui), r.enabled) << r.id;
    EXPECT_EQ(ui.m_nCheck, r.check) << r.id;
    EXPECT_EQ(main->DispatchCommand(r.id), r.ran != nullptr) << r.id;
    if (r.ran) EXPECT_EQ(g_calls, std::vector<std::string>{r.ran}) << r.id;
    else EXPECT_TRUE(g_calls.empty()) << r.id;
  }
  // A menu refreshes its items when it opens.
  QMenu menu;
  // AddCommand ties each action to its command ID so UpdateMenu can apply the update handlers to
  // it.
  QAction* disabled = main->AddCommand(&menu, ID_DISABLED, "Disabled", QKeySequence());
  QAction* both = main->AddCommand(&menu, ID_BOTH, "Both", QKeySequence());
  main->UpdateMenu(&menu);
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_TRUE(both->isEnabled());
  EXPECT_TRUE(both->isChecked());
  g_calls.clear();
  // Triggering an action whose command is disabled must not reach OnDisabled.
  disabled->trigger();
  EXPECT_TRUE(g_calls.empty());
}

// A key asks the command's update handler when it is pressed, not when the
// menu last opened or the last idle pass ran.
TEST_F(FrameworkTest, AKeyFollowsTheCommandStateOfTheMomentItIsPressed) {
  // Each step refreshes the menu and the idle pass with shownOn, then flips the state to on before
  // pressing the key; what runs must follow on, so a stale enabled or disabled look never decides.
  CTestDoc* doc = OpenNew();
  ASSERT_TRUE(doc);
  QMenu* menu = main->GetMainWindow()->menuBar()->addMenu("Test");
  QAction* item = main->AddCommand(menu, ID_SWITCHED, "Switched", QKeySequence("Ctrl+K"));
  QToolBar* bar = main->GetMainWindow()->addToolBar("Test");
  QAction* button = bar->addAction("Button");
  button->setData(ID_SWITCHED_BUTTON);
  button->setShortcut(QKeySequence("Ctrl+Shift+J"));
  // The toolbar button dispatches by ID itself; AddToolbarCommand registers it with the frame so
  // its state and shortcut follow the update handler.
  QObject::connect(button, &QAction::triggered, button, [this] { main->DispatchCommand(ID_SWITCHED_BUTTON); });
  main->AddToolbarCommand(button);
  QWidget* view = ViewOf(doc)->GetWidget();
  // The key clicks go to the view, so the main window must be active and the view focused.
  main->GetMainWindow()->activateWindow();
  view->setFocus();
  Pump();

  struct Step {
    bool shownOn;  // the state when the menu and the buttons were last refreshed
    bool on;       // the state when the key is pressed
    QKeyCombination key;
    const char* ran;
  } steps[] = {
      {false, true, Qt::CTRL | Qt::Key_K, "switched"},
      {true, false, Qt::CTRL | Qt::Key_K, nullptr},
      {true, true, Qt::CTRL | Qt::Key_K, "switched"},
      {false, true, Qt::CTRL | Qt::SHIFT | Qt::Key_J, "switched-button"},
      {true, false, Qt::CTRL | Qt::SHIFT | Qt::Key_J, nullptr},
  };
  for (const Step& s : steps) {
    g_switchedOn = s.shownOn;
    main->UpdateMenu(menu);
    main->IdleUpdate();
    g_switchedOn = s.on;
    g_calls.clear();
    QTest::keyClick(view, s.key.key(), s.key.keyboardModifiers());
    Pump();
    if (s.ran) EXPECT_EQ(g_calls, std::vector<std::string>{s.ran}) << s.shownOn << s.on;
    else EXPECT_TRUE(g_calls.empty()) << s.shownOn << s.on;
  }
  // The item still shows the state of the last refresh (true), not the false state at the final
  // key press.
  EXPECT_TRUE(item->isEnabled());
  // Reset so no other test starts with the switched commands enabled.
  g_switchedOn = false;
}

// Sending runs the handler at once and returns its result, while posting only queues it: the list
// holds 3 until events are processed, then 10 + 20 adds 30.
TEST_F(FrameworkTest, PostedAndSentMessagesTimersAndDeadHandles) {
  CTestDoc* doc = OpenNew();
  CTestView* view = ViewOf(doc);
  EXPECT_EQ(view->SendMessage(WM_TEST, 1, 2), 7);
  EXPECT_TRUE(view->PostMessage(WM_TEST, 10, 20));
  EXPECT_EQ(view->messages, std::vector<int>{3});
  QCoreApplication::processEvents();
  EXPECT_EQ(view->messages, (std::vector<int>{3, 30}));
  // A posted WM_COMMAND takes the same route as a menu command.
  g_calls.clear();
  // A posted WM_COMMAND carries the ID in wParam and ends up in the document's handler, like a
  // menu choice.
  view->PostMessage(WM_COMMAND, ID_DOC_ONLY);
  QCoreApplication::processEvents();
  EXPECT_EQ(g_calls, std::vector<std::string>{"doc"});

  // Timer 5 at 1 ms is set twice; a 30 ms event loop lets it fire, and the first recorded tick
  // must carry ID 5.
  view->SetTimer(5, 1);
  view->SetTimer(5, 1);  // replaces, does not add
  QEventLoop loop;
  QTimer::singleShot(30, &loop, &QEventLoop::quit);
  loop.exec();
  view->KillTimer(5);
  ASSERT_FALSE(view->timers.empty());
  EXPECT_EQ(view->timers.front(), 5);

  // The handle is kept past the close so the test can check it is dead: IsWindow is false and
  // PostMessage to it fails, and processing events afterwards must deliver nothing to the
  // destroyed view.
  HWND h = view->GetSafeHwnd();
  doc->OnCloseDocument();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_TEST, 0, 0));
  QCoreApplication::processEvents();
}

TEST_F(FrameworkTest, DocumentsFramesTitlesAndHints) {
  CTestDoc* a = OpenNew();
  CTestDoc* b = OpenNew();
  ASSERT_TRUE(a && b);
  // Untitled documents are numbered in opening order, 1 then 2.
  EXPECT_EQ(a->GetTitle(), u"Untitled1");  // document string 148 has no name field
  EXPECT_EQ(b->GetTitle(), u"Untitled2");
  EXPECT_EQ(tmpl->GetDocuments().size(), 2u);
  // A second frame on one document numbers both captions.
  CFrameWnd* second = tmpl->CreateNewFrame(a, nullptr);
  ASSERT_TRUE(second);
  tmpl->InitialUpdateFrame(second, a);
  ASSERT_EQ(a->GetViews().size(), 2u);
  EXPECT_EQ(second->GetWindowText(), u"Untitled1:2");
  CTestView* first = ViewOf(a);
  auto* other = static_cast<CTestView*>(a->GetViews()[1]);
  first->hints.clear();
  other->hints.clear();
  // The sending view is skipped: first gets no hint, other gets 42.
  a->UpdateAllViews(first, 42);
  EXPECT_TRUE(first->hints.empty());
  EXPECT_EQ(other->hints, std::vector<int>{42});
  // Closing one of two frames keeps the document; closing the last deletes it.
  second->SendMessage(WM_CLOSE);
  EXPECT_EQ(a->GetViews().size(), 1u);
  EXPECT_EQ(tmpl->GetDocuments().size(), 2u);
  a->GetViews().front()->GetParentFrame()->SendMessage(WM_CLOSE);
  EXPECT_EQ(tmpl->GetDocuments(), std::vector<CDocument*>{b});
}

TEST_F(FrameworkTest, ClosingAModifiedDocumentAsks) {
  // Cancel keeps the document, No discards the changes and closes it, Yes tries to save but with
  // no path the save fails and it stays open.
  struct Case { int answer; bool closes; } cases[] = {{IDCANCEL, false}, {IDNO, true}, {IDYES, false}};
  for (const Case& c : cases) {
    CTestDoc* doc = OpenNew();
    doc->SetModifiedFlag();
    std::u16string asked;
    AfxSetMessageBoxHook([&](const std::u16string& text, UINT) { asked = text; return c.answer; });
    CFrameWnd* f = doc->GetViews().front()->GetParentFrame();
    std::u16string title = doc->GetTitle();
    f->SendMessage(WM_CLOSE);
    EXPECT_EQ(asked, u"Save changes to " + title + u"?");
    // Yes with no way to save (no path, no prompt) keeps the document open.
    EXPECT_EQ(std::count(tmpl->GetDocuments().begin(), tmpl->GetDocuments().end(), doc) == 0, c.closes) << c.answer;
    // Documents left open are cleared of their modified flag first so closing them does not ask
    // again.
    if (!c.closes) {
      doc->SetModifiedFlag(FALSE);
      doc->OnCloseDocument();
    }
  }
}

// b was opened last and is active, so activating a must first deactivate b's frame and then
// activate a's, and a's view becomes the active view.
TEST_F(FrameworkTest, MdiActivationTellsOldAndNewChild) {
  CTestDoc* a = OpenNew();
  QCoreApplication::processEvents();
  CTestDoc* b = OpenNew();
  QCoreApplication::processEvents();
  auto* fa = static_cast<CMDIChildWnd*>(a->GetViews().front()->GetParentFrame());
  g_calls.clear();
  fa->MDIActivate();
  QCoreApplication::processEvents();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"deactivate", "activate"}));
  EXPECT_EQ(main->MDIGetActive(), fa);
  EXPECT_EQ(main->GetActiveView(), a->GetViews().front());
  (void)b;
}

TEST_F(FrameworkTest, AChildWithoutASizeOfItsOwnTakesMostOfTheClientArea) {
  QCoreApplication::processEvents();
  QMdiArea* area = main->GetMdiArea();
  ASSERT_TRUE(area && area->isVisible());
  // The client size is measured before any child exists, as the reference for the default child
  // size.
  const QSize client = area->viewport()->size();
  ASSERT_FALSE(client.isEmpty());
  CTestDoc* a = OpenNew();
  ASSERT_TRUE(a);
  const QWidget* w = a->GetViews().front()->GetParentFrame()->GetWidget();
  // "Most" means over half of each dimension but never beyond the client area.
  EXPECT_GT(w->width(), client.width() / 2);
  EXPECT_GT(w->height(), client.height() / 2);
  EXPECT_LE(w->width(), client.width());
  EXPECT_LE(w->height(), client.height());
  // One opened while the main window is hidden (files named on the command
  // line) takes that size once the main window shows.
  main->ShowWindow(SW_HIDE);
  CTestDoc* early = OpenNew();
  ASSERT_TRUE(early);
  main->ShowWindow(SW_SHOW);
  QCoreApplication::processEvents();
  EXPECT_EQ(early->GetViews().front()->GetParentFrame()->GetWidget()->size(), w->size());
  // One that sized itself keeps its size.
  auto* sized = new CMultiDocTemplate(148, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CSizedChild), RUNTIME_CLASS(CTestView));
  app->AddDocTemplate(sized);
  CDocument* b = sized->OpenDocumentFile(nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetViews().front()->GetParentFrame()->GetWidget()->size(), QSize(210, 150));
}

// A view that sets its scroll range shows the bar at once, and hides it
// once nothing is left to scroll, without waiting for a resize.
TEST_F(FrameworkTest, AViewsScrollBarsFollowTheirRangeAtOnce) {
  CTestDoc* doc = OpenNew();
  ASSERT_TRUE(doc);
  CTestView* view = ViewOf(doc);
  QCoreApplication::processEvents();
  auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(area->isVisible());
  const QSize size = area->size();
  struct Step {
    int bar;
    int maximum;
    bool shown;
  } steps[] = {{SB_VERT, 500, true}, {SB_HORZ, 300, true}, {SB_VERT, 0, false}, {SB_HORZ, 0, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << (step.bar == SB_VERT ? "vertical " : "horizontal ") << step.maximum);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    si.nMin = 0;
    si.nMax = step.maximum;
    si.nPos = 0;
    view->SetScrollInfo(step.bar, &si, TRUE);
    QCoreApplication::processEvents();
    QScrollBar* bar = step.bar == SB_VERT ? area->verticalScrollBar() : area->horizontalScrollBar();
    EXPECT_EQ(bar->maximum(), step.maximum);
    EXPECT_EQ(bar->isVisible(), step.shown);
  }
  // Showing and hiding the bars must not change the widget's outer size.
  EXPECT_EQ(area->size(), size);
}

// String 148 keeps its empty fields as newlines; an ID with no entry loads as empty and
// AfxHasString reports it missing.
TEST(StringTable, LoadsTextsWithEscapes) {
  EXPECT_EQ(AfxLoadString(61700), u"Failed to create empty document.");
  EXPECT_EQ(AfxLoadString(148), u"\n\n\nText File (*.txt)\n.txt\n\n\n");
  EXPECT_EQ(AfxLoadString(1), u"");
  EXPECT_FALSE(AfxHasString(1));
}

// Adding ten paths to a list of eight keeps f9 down to f2, newest first; re-adding f5 moves it to
// the front without a duplicate, and removing f7 leaves seven. The display name has a 1-based
// accelerator and only the file name.
TEST(RecentFileList, KeepsEightMostRecentAndRemovesByPath) {
  CRecentFileList list(0, u"Recent File List", u"File%d", 8);
  for (int i = 0; i < 10; ++i) list.Add("/data/f" + std::to_string(i) + ".ab1");
  ASSERT_EQ(list.GetCount(), 8);
  EXPECT_EQ(list[0], "/data/f9.ab1");
  EXPECT_EQ(list[7], "/data/f2.ab1");
  list.Add("/data/f5.ab1");  // moves to the front, no duplicate
  EXPECT_EQ(list[0], "/data/f5.ab1");
  EXPECT_EQ(list.GetCount(), 8);
  list.Remove("/data/f7.ab1");
  EXPECT_EQ(list.GetCount(), 7);
  EXPECT_EQ(list.GetDisplayName(0), u"&1 f5.ab1");

  std::map<std::u16string, std::u16string> store;
  // The writer receives section, entry and value; a null value means the entry is deleted. Entry
  // names are 1-based, so the newest path is File1.
  list.WriteList([&](const std::u16string& s, const std::u16string& e, const std::u16string* v) {
    if (v) store[s + u"/" + e] = *v;
    else store.erase(s + u"/" + e);
  });
  EXPECT_EQ(store.size(), 7u);
  EXPECT_EQ(store[u"Recent File List/File1"], u"/data/f5.ab1");
  CRecentFileList back(0, u"Recent File List", u"File%d", 8);
  // Reading the seven stored entries back must restore the same order.
  back.ReadList([&](const std::u16string& s, const std::u16string& e) { return store[s + u"/" + e]; });
  ASSERT_EQ(back.GetCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(back[i], list[i]);
}

// The process locale is taken from the environment before the application starts; afterwards
// printf must still format 1.5 with a point.
TEST(Locale, NumbersStayCAfterTheApplicationStarts) {
  int argc = 1;
  char name[] = "t";
  char* argv[] = {name, nullptr};
  std::setlocale(LC_NUMERIC, "");
  AfxInitApplication(argc, argv);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
}

}  // namespace
