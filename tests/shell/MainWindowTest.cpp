// The main window as a user meets it: the status bar's indicators and menu
// prompts, the bars and caption that follow the active window down to the
// last, the frame kept on the screen, the log window coming forward, the
// project dialog's default extension, what start-up prepares for the windows
// to come, and the document and template operations those windows use.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <filesystem>

#include "platform/EditView.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicDoc.h"
#include "shell/EditDoc.h"
#include "shell/LogWindow.h"
#include "shell/MainFrame.h"
#include "shell/ShellRun.h"
#include "shell/UiDraw.h"
#include "appcore/SafeSave.h"
#include "resources/ResourceIds.h"

namespace {
using namespace shelltest;

// A document, frame and views standing in for the windows still to come: the
// view answers the overwrite query, the frame counts Show Chromatogram and
// puts its own toolbar up like every child kind.
class CProbeDoc : public CDalvicDoc {
  DECLARE_DYNCREATE(CProbeDoc)
 public:
  // The override reads nothing, so a probe document stays empty whatever input it is handed, and
  // templates can open one with no file at all.
  void LoadFromInputFile(CInputFile&) override {}
};
IMPLEMENT_DYNCREATE(CProbeDoc, CDalvicDoc)

class CProbeView : public CView {
  DECLARE_DYNCREATE(CProbeView)
 public:
  void OnDraw(CDC*) override {}
  // Answers WM_QUERY_OVERWRITE with 1 or 0 from the shared flag; the test expects OVR in the
  // status bar only while a child window exists and this answer is 1.
  LRESULT OnQueryOverwrite(WPARAM, LPARAM) { return s_overwrite ? 1 : 0; }
  // Shared by every probe view, including CProbeOtherView, so each case sets it once before the
  // idle update reads it.
  static inline bool s_overwrite = false;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CProbeView, CView)
BEGIN_MESSAGE_MAP(CProbeView, CView)
  ON_MESSAGE(WM_QUERY_OVERWRITE, OnQueryOverwrite)
END_MESSAGE_MAP()

class CProbeOtherView : public CProbeView {
  // Derives from CProbeView, so it answers the overwrite query the same way and is also a kind of
  // CProbeView when ActivateViewOfClass matches by class.
  DECLARE_DYNCREATE(CProbeOtherView)
};
IMPLEMENT_DYNCREATE(CProbeOtherView, CProbeView)

class CProbeFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CProbeFrame)
 public:
  // Calls the base activation first, then asks the main frame to swap bars, passing no dialog bar
  // and whatever toolbar s_toolBar holds at that moment.
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override {
    CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
    if (CMainFrame* main = CMainFrame::Get()) main->SwapChildBars(activate, activated, deactivated, nullptr, s_toolBar);
  }
  // Reached through the ON_COMMAND entry for ID_EDIT_SHOW_CHROMATOGRAM; the chromatogram template
  // test reads this count to see whether the command was sent.
  void OnShowChromatogram() { ++s_shown; }
  // Static and set by a test before a probe frame activates; TearDown puts it back to null so the
  // next test's probe frames start with no toolbar of their own.
  static inline QToolBar* s_toolBar = nullptr;
  static inline int s_shown = 0;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CProbeFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CProbeFrame, CMDIChildWnd)
  ON_COMMAND(ID_EDIT_SHOW_CHROMATOGRAM, OnShowChromatogram)
END_MESSAGE_MAP()

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every message box is answered IDOK at once, so no dialog can block a test that runs the real
    // shell.
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    // The caps-lock query is a global function pointer; it is saved here so TearDown can restore
    // it after a test replaces it.
    m_savedCapsQuery = g_pfnQueryCapsLock;
  }
  void TearDown() override {
    // These hooks and statics are globals that outlive a test, so each is reset here to keep one
    // test's stubs out of the next.
    AfxSetMessageBoxHook(nullptr);
    COpenFileDialog::s_testChooser = nullptr;
    g_pfnQueryCapsLock = m_savedCapsQuery;
    g_pfnStartupTrace = nullptr;
    CProbeFrame::s_toolBar = nullptr;
  }
  static CMainFrame* Main() { return CMainFrame::Get(); }
  // at() throws on a missing view index rather than reading past the list.
  static CFrameWnd* FrameOf(CDocument* doc, size_t view = 0) { return doc->GetViews().at(view)->GetParentFrame(); }
  // A copy of a real text file under another name.
  std::string TextCopy(const std::string& name) {
    // std::filesystem::copy_file with default options fails when the target already exists, so
    // each name is copied at most once per test's folder.
    std::string path = dir / name;
    fs::copy_file(TestDataPath("rebase/bairoch.010"), path);
    return path;
  }

  TempDir dir;
  bool (*m_savedCapsQuery)() = nullptr;
};

TEST_F(MainWindowTest, CapFollowsCapsLockAndOvrTheActiveViewsOverwriteMode) {
  // Static so the capture-less lambda below can read it; only a lambda without captures converts
  // to the plain function pointer g_pfnQueryCapsLock holds.
  static bool capsLock = false;
  g_pfnQueryCapsLock = [] { return capsLock; };
  ShellRun run(dir);
  // Template 900 builds probe documents, frames and views, so a child window appears without any
  // real file type.
  auto* tmpl = new CMultiDocTemplate(900, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeView));
  run.app.AddDocTemplate(tmpl);
  CStatusBar& bar = Main()->m_wndStatusBar;
  // Four panes; index 2 must be the CAP indicator and index 3 the OVR indicator for the cases
  // below to read the right panes.
  ASSERT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetItemID(2), UINT(ID_INDICATOR_CAPS));
  EXPECT_EQ(bar.GetItemID(3), UINT(ID_INDICATOR_OVR));
  // Each row gives caps lock, whether a child window should exist, the view's overwrite answer,
  // and the expected CAP and OVR texts. Row one: no child, overwrite true, so OVR stays empty.
  struct Case { bool caps, child, overwrite; const char16_t* cap; const char16_t* ovr; } cases[] = {
      {false, false, true, u"", u""},  // no child window: OVR stays off whatever a view would say
      {true, false, false, u"CAP", u""},
      {true, true, false, u"CAP", u""},
      {false, true, true, u"", u"OVR"},
      {true, true, true, u"CAP", u"OVR"},
  };
  for (const Case& c : cases) {
    capsLock = c.caps;
    CProbeView::s_overwrite = c.overwrite;
    // The probe document is opened only on the first row that wants a child; later rows reuse it,
    // and since no row after that asks for no child, it never has to close.
    if (c.child && tmpl->GetDocuments().empty()) {
      ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
      Pump();
    }
    // Indicators change only when the idle update runs, so the panes are read straight after it.
    Main()->IdleUpdate();
    EXPECT_EQ(bar.GetShownText(2), c.cap) << c.caps << c.child << c.overwrite;
    EXPECT_EQ(bar.GetShownText(3), c.ovr) << c.caps << c.child << c.overwrite;
  }
  // A text window does not overwrite.
  ASSERT_NE(OpenOneFile(TextCopy("notes.txt")), nullptr);
  Pump();
  Main()->IdleUpdate();
  EXPECT_EQ(bar.GetShownText(3), u"");
}

TEST_F(MainWindowTest, BarsAndCaptionFollowTheActiveWindowAndComeBackAfterTheLast) {
  std::string first = TextCopy("first.txt"), second = TextCopy("second.txt");
  ShellRun run(dir, {first, second});
  CMainFrame* main = Main();
  ASSERT_EQ(run.TextDocs().size(), 2u);
  CDocument* a = run.TextDocs()[0];
  CDocument* b = run.TextDocs()[1];
  // With two text documents open, the text toolbar is the band shown, and the caption names the
  // last one opened, which is the active one.
  EXPECT_EQ(main->GetToolBarBand(), g_pTextToolBar.data());
  EXPECT_EQ(main->GetWindowText(), u"Tessarin - second.txt");

  // Closing one of two keeps the text window's bars; the caption names the other.
  b->OnCloseDocument();
  Pump();
  EXPECT_EQ(main->GetToolBarBand(), g_pTextToolBar.data());
  EXPECT_EQ(main->GetWindowText(), u"Tessarin - first.txt");
  // Renaming the document changes the caption at once, without pumping events.
  a->SetTitle(u"renamed.txt");
  EXPECT_EQ(main->GetWindowText(), u"Tessarin - renamed.txt");
  QMdiSubWindow* subA = static_cast<CMDIChildWnd*>(FrameOf(a))->GetSubWindow();
  // A maximised child shows its title in square brackets; back to normal, the brackets go.
  subA->showMaximized();
  Pump();
  EXPECT_EQ(main->GetWindowText(), u"Tessarin - [renamed.txt]");
  subA->showNormal();
  Pump();
  EXPECT_EQ(main->GetWindowText(), u"Tessarin - renamed.txt");

  // A window of another kind swaps its own bar in; closing it brings the text bar back.
  QToolBar* probeBar = main->CreateToolBar(QStringLiteral("Probe"), {{ID_FILE_OPEN, "document-open", "Open"}});
  CProbeFrame::s_toolBar = probeBar;
  auto* tmpl = new CMultiDocTemplate(900, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeView));
  run.app.AddDocTemplate(tmpl);
  CDocument* probe = tmpl->OpenDocumentFile(nullptr);
  ASSERT_NE(probe, nullptr);
  Pump();
  EXPECT_EQ(main->GetToolBarBand(), probeBar);
  probe->OnCloseDocument();
  Pump();
  EXPECT_EQ(main->GetToolBarBand(), g_pTextToolBar.data());

  // The last window closes: the main toolbar and the empty dialog bar return.
  a->OnCloseDocument();
  Pump();
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(main->GetToolBarBand(), main->GetMainToolBar());
  EXPECT_EQ(main->GetDialogBarBand(), main->GetMainDialogBar());
  EXPECT_TRUE(main->GetMainToolBar()->isVisibleTo(main->GetMainWindow()));
  EXPECT_FALSE(g_pTextToolBar->isVisibleTo(main->GetMainWindow()));
  EXPECT_EQ(main->GetWindowText(), u"Tessarin");
}

// A window opened while the active one is maximised opens maximised; beside
// a normal window it opens normal.
TEST_F(MainWindowTest, ANewWindowOpensMaximisedWhenTheActiveOneIs) {
  ShellRun run(dir, {TextCopy("first.txt")});
  CMainFrame* main = Main();
  ASSERT_EQ(run.TextDocs().size(), 1u);
  auto subOf = [](CDocument* doc) { return static_cast<CMDIChildWnd*>(FrameOf(doc))->GetSubWindow(); };
  QMdiSubWindow* first = subOf(run.TextDocs()[0]);
  EXPECT_FALSE(first->isMaximized());
  // Maximising the only window sets the mode the next openings follow.
  first->showMaximized();
  Pump();
  ASSERT_TRUE(first->isMaximized());

  CDocument* opened = OpenOneFile(TextCopy("second.txt"));
  ASSERT_NE(opened, nullptr);
  Pump();
  EXPECT_TRUE(subOf(opened)->isMaximized());
  EXPECT_EQ(main->MDIGetActive(), FrameOf(opened));
  CDocument* another = OpenOneFile(TextCopy("another.txt"));
  ASSERT_NE(another, nullptr);
  Pump();
  CMDIChildWnd* fresh = main->MDIGetActive();
  ASSERT_EQ(fresh, FrameOf(another));
  EXPECT_TRUE(fresh->GetSubWindow()->isMaximized());
  EXPECT_EQ(main->GetWindowText().find(u"Tessarin - ["), 0u);

  // Back to normal windows: the next one opens normal.
  fresh->GetSubWindow()->showNormal();
  Pump();
  CDocument* third = OpenOneFile(TextCopy("third.txt"));
  ASSERT_NE(third, nullptr);
  Pump();
  EXPECT_FALSE(subOf(third)->isMaximized());
  EXPECT_EQ(main->MDIGetActive(), FrameOf(third));
}

// The close button's click is still being handled when the window asks to
// close; the window goes only afterwards, never under that handler.
TEST_F(MainWindowTest, TheCloseButtonClosesTheWindowOnceItsClickIsHandled) {
  ShellRun run(dir, {TextCopy("notes.txt")});
  ASSERT_EQ(run.TextDocs().size(), 1u);
  auto* frame = static_cast<CMDIChildWnd*>(FrameOf(run.TextDocs()[0]));
  QPointer<QMdiSubWindow> sub = frame->GetSubWindow();
  // close() returns false while the click is still in hand: the subwindow asks to close but is not
  // deleted here, so the QPointer still holds it.
  EXPECT_FALSE(sub->close());
  EXPECT_FALSE(sub.isNull());
  // The deferred close runs in the event loop; the QPointer turns null when the subwindow is
  // deleted, and its document goes with it.
  Pump();
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(run.TextDocs().empty());
  EXPECT_EQ(Main()->GetToolBarBand(), Main()->GetMainToolBar());
}

TEST(KeepOnVirtualScreenTest, TheFrameStaysReachable) {
  // Metrics are frame plus border 5, scroll bar 17, caption 23 and frame height 4, and the
  // expected rectangles below are built from them.
  const FrameMetrics m{5, 17, 23, 4};  // frame + border, scroll bar, caption, frame height
  const QRect screen(0, 0, 1280, 1024);
  // Traced: x -2000 becomes 17 - 800 = -783, leaving a scroll bar's width on screen; x 5000
  // becomes 1280 - 5 = 1275; y 2000 becomes 1024 - 23 = 1001; left of a screen that starts at
  // -1280 gives -1280 + 17 - 800 = -2063.
  struct Case { QRect window, screen, expected; const char* what; } cases[] = {
      {{100, 100, 800, 600}, screen, {100, 100, 800, 600}, "inside"},
      {{-2000, 100, 800, 600}, screen, {17 - 800, 100, 800, 600}, "dragged off to the left: a scroll bar's width stays"},
      {{5000, 100, 800, 600}, screen, {1275, 100, 800, 600}, "off to the right: the frame's width stays"},
      {{100, -500, 800, 1200}, screen, {100, -23, 800, 1050}, "above the top: at minus the caption, no taller than the screen"},
      {{100, 2000, 800, 600}, screen, {100, 1001, 800, 600}, "below the bottom: the caption stays"},
      {{0, 0, 3000, 600}, screen, {0, 0, 1307, 600}, "wider than the screen plus its borders"},
      {{-1000, 100, 800, 600}, {-1280, 0, 2560, 1024}, {-1000, 100, 800, 600}, "on a screen left of the first"},
      {{-3000, 100, 800, 600}, {-1280, 0, 2560, 1024}, {-1280 + 17 - 800, 100, 800, 600}, "left of every screen"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampToVirtualScreen(c.window, c.screen, m), c.expected) << c.what;
}

TEST_F(MainWindowTest, TheSavedPlaceAndLaterMovesAreKeptOnTheScreen) {
  ShellRun run(dir);
  QMainWindow* win = Main()->GetMainWindow();
  const QRect screen = VirtualScreenRect();
  const FrameMetrics m = CurrentFrameMetrics();
  // The saved place is set directly in the globals ShowAtSavedPlace reads, with the top far above
  // the screen.
  g_bMaximized = false;
  g_rcMainWindow = {100, -500, 900, 700};
  Main()->ShowAtSavedPlace(SW_SHOWNORMAL);
  Pump();
  // The top is pulled down to minus the caption height, so the caption can still be reached.
  EXPECT_EQ(win->frameGeometry().top(), screen.top() - m.caption);
  EXPECT_EQ(win->frameGeometry().left(), 100);
  // A move far past the right edge is pulled back until only the frame's width remains on the
  // screen.
  win->move(screen.right() + 500, 50);
  Pump();
  EXPECT_EQ(win->frameGeometry().left(), screen.left() + screen.width() - m.frame);
  EXPECT_EQ(win->frameGeometry().top(), 50);
}

// Searches depth first, looking in an action's submenu before checking the action's own data, and
// returns the first action whose data equals id, or nullptr.
QAction* FindCommand(QMenu* menu, UINT id) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      if (QAction* found = FindCommand(a->menu(), id)) return found;
    if (a->data().toUInt() == id) return a;
  }
  return nullptr;
}

TEST_F(MainWindowTest, HighlightedMenuItemsShowTheirPromptsInTheNoticePane) {
  std::string file = TextCopy("notes.txt");
  ShellRun run(dir, {file});
  CStatusBar& bar = Main()->m_wndStatusBar;
  QMenuBar* menuBar = Main()->GetMainWindow()->menuBar();
  QMenu* fileMenu = menuBar->actions().front()->menu();
  bar.SetPaneText(0, u"a notice");
  // Emitting aboutToShow fills the recent-file list, so ID_FILE_MRU_FILE1 has an action for the
  // loop to find.
  emit fileMenu->aboutToShow();  // also fills the recent-file list
  // The recent-file prompt names the full path of the file the run opened, converted to UTF-16.
  struct Case { UINT id; std::u16string prompt; } cases[] = {
      {ID_FILE_OPEN, u"Open an existing file"},
      {ID_FILE_OPEN_PROJECT, u"Open a sequencing project"},
      {ID_APP_EXIT, u"Quit the application; prompts to save documents"},
      {ID_EDIT_UNDO, u"Undo the last action"},
      {ID_VIEW_MESSAGE_LOG, u"Show the message log"},
      {ID_FILE_MRU_FILE1, u"Open file " + Utf8ToUtf16(file)},
  };
  for (const Case& c : cases) {
    QAction* action = nullptr;
    // Each top-level menu is searched until one holds the command.
    for (QAction* top : menuBar->actions())
      if (!action && top->menu()) action = FindCommand(top->menu(), c.id);
    ASSERT_NE(action, nullptr) << c.id;
    // hover() makes the status bar show the command's prompt in pane 0 in place of the notice.
    action->hover();
    EXPECT_EQ(bar.GetPaneText(0), c.prompt) << c.id;
  }
  // Closing the menu puts back the notice that was in pane 0 before it opened.
  emit fileMenu->aboutToHide();
  EXPECT_EQ(bar.GetPaneText(0), u"a notice");
}

TEST_F(MainWindowTest, QuietLogEntriesAlsoBringAnOpenLogWindowForward) {
  ShellRun run(dir);
  // A normal log entry opens the log window, giving the log document its one view.
  CLogDocument::AddMessage(g_pLogDoc, u"shown");
  Pump();
  ASSERT_EQ(g_pLogWndDoc->GetViews().size(), 1u);
  CFrameWnd* logFrame = FrameOf(g_pLogWndDoc);
  ASSERT_NE(OpenOneFile(TextCopy("notes.txt")), nullptr);
  Pump();
  ASSERT_NE(Main()->MDIGetActive(), logFrame);
  // A quiet entry alone, with another window active, still brings the open log window forward.
  CLogDocument::AddMessageQuiet(g_pLogDoc, u"quiet");
  Pump();
  EXPECT_EQ(Main()->MDIGetActive(), logFrame);
}

TEST_F(MainWindowTest, OpenProjectCompletesANameTypedWithoutExtension) {
  fs::create_directory(dir / "v1.2");
  struct Case { std::string typed, opened; } cases[] = {
      {"proj", "proj.gpj"},
      {"v1.2/proj", "v1.2/proj.gpj"},  // a dot in a folder name is no extension
      {"proj.old", "proj.old"},
  };
  ShellRun run(dir);
  for (const Case& c : cases) {
    // The file is created under the name the dialog should settle on, so the open succeeds and
    // that name heads the recent-file list.
    fs::copy_file(TestDataPath("rebase/bairoch.010"), dir / c.opened);  // real text: it opens
    // The stub dialog returns the typed name as if the user had typed it and confirmed.
    COpenFileDialog::s_testChooser = [&](std::string& typed) {
      typed = dir / c.typed;
      return true;
    };
    run.app.OnFileOpenProject();
    ASSERT_GT(run.app.m_pRecentFileList->GetCount(), 0);
    EXPECT_EQ((*run.app.m_pRecentFileList)[0], dir / c.opened) << c.typed;
    // Opening a project also sets the project folder to the folder of the file opened.
    EXPECT_EQ(Utf16ToUtf8(g_szProjectDir), FolderOfPath(dir / c.opened)) << c.typed;
  }
}

TEST_F(MainWindowTest, StartUpPreparesProgramPathPensListIconsAndResolution) {
  // The globals are cleared first, so the checks below see what this start-up made, not what an
  // earlier test left behind.
  g_szProgramPath.clear();
  g_penButtonFace.DeleteObject();
  g_penButtonShadow.DeleteObject();
  g_imlListIcons.DeleteImageList();
  g_nLogPixelsX = 0;
  ShellRun run(dir);
  // On Linux, /proc/self/exe links to the running executable, which is what the program path must
  // equal.
  EXPECT_EQ(g_szProgramPath, fs::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(g_penButtonFace.IsCreated());
  ASSERT_TRUE(g_penButtonShadow.IsCreated());
  EXPECT_EQ(g_penButtonFace.Log().lopnColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(g_penButtonShadow.Log().lopnColor, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(g_nLogPixelsX, Main()->GetWidget()->logicalDpiX());
  EXPECT_GT(g_nLogPixelsX, 0);

  // Exactly two 16 by 16 images: index 0 is the empty box, index 1 the ticked one.
  ASSERT_EQ(g_imlListIcons.GetImageCount(), 2);
  int cx = 0, cy = 0;
  ASSERT_TRUE(g_imlListIcons.GetIconSize(&cx, &cy));
  EXPECT_EQ(QSize(cx, cy), QSize(16, 16));
  QImage unchecked = g_imlListIcons.GetImage(0).toImage(), checked = g_imlListIcons.GetImage(1).toImage();
  EXPECT_EQ(qAlpha(unchecked.pixel(0, 0)), 0);  // transparent around the box
  EXPECT_EQ(unchecked.pixel(7, 7), qRgb(255, 255, 255));
  // Counting pixels that differ between the two images; more than 10 means a tick was drawn.
  int ticked = 0;  // the tick is the only difference between the two
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ticked += checked.pixel(x, y) != unchecked.pixel(x, y);
  EXPECT_GT(ticked, 10);
  // Index 2 is past the two images, so it yields a null image.
  EXPECT_TRUE(g_imlListIcons.GetImage(2).isNull());
}

TEST_F(MainWindowTest, ShowInFrameAndActivateViewOfClassBringTheRightWindowForward) {
  ShellRun run(dir);
  auto* first = new CMultiDocTemplate(900, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeView));
  auto* second =
      new CMultiDocTemplate(901, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeOtherView));
  run.app.AddDocTemplate(first);
  run.app.AddDocTemplate(second);
  // CreateNewDocument makes a document with no view and no frame yet.
  auto* doc = static_cast<CProbeDoc*>(first->CreateNewDocument());
  ASSERT_TRUE(doc->GetViews().empty());
  doc->ShowInFrame();  // no view yet: a frame of its own template
  Pump();
  ASSERT_EQ(doc->GetViews().size(), 1u);
  EXPECT_TRUE(doc->GetViews()[0]->IsKindOf(RUNTIME_CLASS(CProbeView)));
  CFrameWnd* frameA = FrameOf(doc);
  EXPECT_EQ(Main()->MDIGetActive(), frameA);

  // A second frame on the same document with the other view class; the document then has two
  // views, one in each frame.
  CFrameWnd* frameB = second->CreateNewFrame(doc, nullptr);
  ASSERT_NE(frameB, nullptr);
  second->InitialUpdateFrame(frameB, doc, TRUE);
  Pump();
  EXPECT_EQ(Main()->MDIGetActive(), frameB);

  // CProbeView matches the first view, which sits in frameA; CProbeOtherView matches only the view
  // in frameB; CEditView matches none, returns FALSE and the active frame stays.
  struct Case { const CRuntimeClass* cls; BOOL found; CFrameWnd* active; } cases[] = {
      {RUNTIME_CLASS(CProbeView), TRUE, frameA},  // the first view of the class or derived
      {RUNTIME_CLASS(CProbeOtherView), TRUE, frameB},
      {RUNTIME_CLASS(CEditView), FALSE, frameB},  // none: nothing moves
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc->ActivateViewOfClass(c.cls), c.found) << c.cls->m_lpszClassName;
    Pump();
    EXPECT_EQ(Main()->MDIGetActive(), c.active) << c.cls->m_lpszClassName;
  }
  // With views present, ShowInFrame activates the first view's frame and adds no view, so the
  // count stays at two.
  doc->ShowInFrame();  // with views: the first view's frame, no new one
  Pump();
  EXPECT_EQ(doc->GetViews().size(), 2u);
  EXPECT_EQ(Main()->MDIGetActive(), frameA);
}

TEST_F(MainWindowTest, ChromatogramTemplatesOpenTheChromatogramWindowOnlyWhenBothSettingsAsk) {
  // Both settings are globals; their values are kept so the test can put them back at the end.
  const bool seqEditor = g_bOpenTracesInSeqEditor, traceView = g_bOpenTracesInTraceView;
  ShellRun run(dir);
  auto* trace =
      new CTraceDocTemplate(129, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeView));
  auto* seq = new CSeqDocTemplate(129, RUNTIME_CLASS(CProbeDoc), RUNTIME_CLASS(CProbeFrame), RUNTIME_CLASS(CProbeView));
  run.app.AddDocTemplate(trace);
  run.app.AddDocTemplate(seq);
  // Only when both settings are true does opening through the trace template send Show
  // Chromatogram once.
  struct Case { bool seqEditor, traceView; int shown; } cases[] = {
      {true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
  for (const Case& c : cases) {
    g_bOpenTracesInSeqEditor = c.seqEditor;
    g_bOpenTracesInTraceView = c.traceView;
    CProbeFrame::s_shown = 0;
    ASSERT_NE(trace->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(CProbeFrame::s_shown, c.shown) << c.seqEditor << c.traceView;
  }
  // The sequence editor's template is a plain one.
  g_bOpenTracesInSeqEditor = g_bOpenTracesInTraceView = true;
  CProbeFrame::s_shown = 0;
  // The sequence template sends no Show Chromatogram even with both settings on.
  ASSERT_NE(seq->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(CProbeFrame::s_shown, 0);
  g_bOpenTracesInSeqEditor = seqEditor;
  g_bOpenTracesInTraceView = traceView;
}

// Every settings loader and saver that exists runs in its place in the full
// order; loaders and savers still to come take the names listed here.
TEST_F(MainWindowTest, SettingsLoadersAndSaversKeepTheirPlaceInTheFullOrder) {
  const std::vector<std::string> loaders = {
      "LoadFileTypeSettings", "LoadUpdateSettings", "LoadGeneralSettings", "LoadColorSettings",
      "LoadVectorSettings", "LoadSeqDocSettings", "LoadNucSeqDocSettings", "plot settings", "LoadOrfSettings",
      "LoadSeqViewSettings", "LoadTraceViewSettings", "LoadEnzymeSettings", "LoadMapOptionsOffset",
      "LoadProjectSettings", "LoadBlastSettings", "LoadClustalSettings", "LoadFindSettings"};
  const std::vector<std::string> savers = {
      "SaveGeneralSettings", "SaveFileTypeSettings", "SaveColorSettings", "SaveVectorSettings",
      "SaveSeqDocSettings", "SaveNucSeqDocSettings", "plot settings", "SaveSeqViewSettings",
      "SaveTraceViewSettings", "SaveEnzymeSettings", "SaveMapOptionsOffset", "SaveProjectSettings",
      "SaveBlastSettings", "SaveClustalSettings", "SaveFindSettings"};
  std::vector<std::string> steps;
  // Each start-up and shutdown step reports its name here, in the order it runs.
  g_pfnStartupTrace = [&](std::string_view s) { steps.emplace_back(s); };
  {
    // The block ends the run, so the savers run at shutdown before the steps are checked.
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
  }
  // Steps before "log posted" are checked against the loaders, the ones from it onward against the
  // savers.
  auto startEnd = std::find(steps.begin(), steps.end(), "log posted");
  ASSERT_NE(startEnd, steps.end());
  // A listed step must come later in the list than the one before it, so LoadGeneralSettings (2)
  // then LoadUpdateSettings (1) fails. An unlisted step must not begin with the prefix, so a new
  // loader missing from the list fails. Returns how many listed steps ran.
  auto checkOrder = [](std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to,
                       const std::vector<std::string>& order, const char* prefix) {
    int last = -1, seen = 0;
    for (auto it = from; it != to; ++it) {
      auto pos = std::find(order.begin(), order.end(), *it);
      if (pos == order.end()) {
        // rfind(prefix, 0) is 0 only when the step name begins with the prefix.
        EXPECT_NE(it->rfind(prefix, 0), 0u) << *it << " is not in the list";
        continue;
      }
      EXPECT_GT(int(pos - order.begin()), last) << *it << " out of its place";
      last = int(pos - order.begin());
      ++seen;
    }
    return seen;
  };
  // At least 8 listed loaders and 8 listed savers must have run, so an empty trace cannot pass.
  EXPECT_GE(checkOrder(steps.begin(), startEnd, loaders, "Load"), 8);
  EXPECT_GE(checkOrder(startEnd, steps.end(), savers, "Save"), 8);
}

}  // namespace
