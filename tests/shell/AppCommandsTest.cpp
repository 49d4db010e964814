// The application's own commands inside a whole run of the program, sent
// the way the menus send them: through the main frame's route.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "appcore/ActivityMask.h"
#include "appcore/AppSettings.h"
#include "appcore/Undo.h"
#include "platform/Dialog.h"
#include "platform/Shell.h"
#include "resources/ResourceIds.h"
#include "shell/AppCommands.h"
#include "shell/ColorsDlg.h"
#include "shell/DalvicDoc.h"
#include "shell/HelpWindow.h"
#include "shell/LogWindow.h"
#include "shell/MainFrame.h"
#include "shell/ShellRun.h"

namespace {
using namespace shelltest;

// A document kind standing in for the windows built elsewhere; its views
// count the updates they get.
class CCmdProbeDoc : public CDalvicDoc {
  DECLARE_DYNCREATE(CCmdProbeDoc)
 public:
  void LoadFromInputFile(CInputFile&) override {}
};
IMPLEMENT_DYNCREATE(CCmdProbeDoc, CDalvicDoc)

class CCmdProbeView : public CView {
  DECLARE_DYNCREATE(CCmdProbeView)
 public:
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM, CObject* hint) override {
    if (!hint) {
      ++redraws;
    } else if (auto* range = dynamic_cast<CUpdateRange*>(hint)) {
      bool onlyScale = range->m_nFlags == 0x80 && range->m_nPos == 0 && range->m_nOldLen == 0 &&
                       range->m_nNewLen == 0 && range->m_pObject == nullptr;
      if (onlyScale) ++scaleHints;
    }
  }
  int redraws = 0, scaleHints = 0;
};
IMPLEMENT_DYNCREATE(CCmdProbeView, CView)

class CCmdProbeFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CCmdProbeFrame)
};
IMPLEMENT_DYNCREATE(CCmdProbeFrame, CMDIChildWnd)

CDocTemplate* ProbeTemplate(CDalvicApp& app) {
  auto* tmpl = new CMultiDocTemplate(900, RUNTIME_CLASS(CCmdProbeDoc), RUNTIME_CLASS(CCmdProbeFrame),
                                     RUNTIME_CLASS(CCmdProbeView));
  app.AddDocTemplate(tmpl);
  return tmpl;
}

void Send(UINT id) { CMainFrame::Get()->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

bool Enabled(UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  return ui.DoUpdate(CMainFrame::Get());
}

CCmdProbeView* View(CDocument* doc) { return static_cast<CCmdProbeView*>(doc->GetViews().at(0)); }

class AppCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AfxSetMessageBoxHook(nullptr);
    AfxSetShellOpener(nullptr);
    CDialog::SetModalHook(nullptr);
    CColorDialog::s_testChooser = nullptr;
    g_pfnPrepareNewSequence = nullptr;
    g_pNucSeqTemplate = nullptr;
    g_pAbiTraceTemplate = nullptr;
    g_pAssemblyTraceTemplate = nullptr;
    g_bOpenLocked = false;
  }
  TempDir dir;
};

}  // namespace

// Enabled is false here because no nucleotide template is set yet; setting g_pNucSeqTemplate below
// is what turns the command on, and the next check sees it enabled.
TEST_F(AppCommandsTest, NewNucleotideTwiceGivesTwoNumberedUnlockedWindows) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  // Without the sequence windows the command is off.
  EXPECT_FALSE(Enabled(ID_FILE_NEW_NUCLEOTIDE));
  // In a bare run the vector and enzyme options are off as well, while the general Settings
  // command stays on.
  EXPECT_FALSE(Enabled(ID_OPTIONS_VECTORS));
  EXPECT_FALSE(Enabled(ID_OPTIONS_ENZYMES));
  EXPECT_TRUE(Enabled(ID_OPTIONS_SETTINGS));
  g_pNucSeqTemplate = ProbeTemplate(run.app);
  EXPECT_TRUE(Enabled(ID_FILE_NEW_NUCLEOTIDE));
  // The lock flag is set first on purpose: the documents the command makes must still come out
  // unlocked, as the loop below checks.
  g_bOpenLocked = true;
  std::vector<CDocument*> prepared;
  // The callback below captures nothing, as a function-pointer global needs, so it reaches the
  // test's vector through this static pointer.
  static std::vector<CDocument*>* s_prepared = nullptr;
  s_prepared = &prepared;
  g_pfnPrepareNewSequence = [](CDocument* doc, CFrameWnd* frame) {
    EXPECT_NE(frame, nullptr);
    s_prepared->push_back(doc);
  };
  // Two sends give two documents titled Untitled1 and Untitled2. Each has one view, and each is
  // passed once to the prepare callback, in creation order.
  Send(ID_FILE_NEW_NUCLEOTIDE);
  Send(ID_FILE_NEW_NUCLEOTIDE);
  const auto& docs = g_pNucSeqTemplate->GetDocuments();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]->GetTitle(), u"Untitled1");
  EXPECT_EQ(docs[1]->GetTitle(), u"Untitled2");
  for (CDocument* d : docs) {
    EXPECT_FALSE(static_cast<CDalvicDoc*>(d)->m_bLocked);
    EXPECT_EQ(d->GetViews().size(), 1u);
  }
  EXPECT_EQ(prepared, docs);
}

TEST_F(AppCommandsTest, CloseAllAsksPerTemplateAndACancelKeepsOnlyThatTemplate) {
  // Each answer gets a fresh run. Yes and No both close the modified text document and Cancel
  // keeps it; the probe document is closed in all three cases, and the question is asked only
  // once.
  for (int answer : {IDYES, IDNO, IDCANCEL}) {
    SCOPED_TRACE(answer);
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    CDocTemplate* later = ProbeTemplate(run.app);
    std::string path = dir / "notes.txt";
    WriteFile(path, "first line\n");
    CDocument* text = OpenOneFile(path);
    ASSERT_NE(text, nullptr);
    // The text document is marked modified so that Close All must ask about it; the probe document
    // stays unmodified and closes without a question.
    text->SetModifiedFlag(TRUE);
    ASSERT_NE(later->OpenDocumentFile(nullptr), nullptr);
    int asked = 0;
    AfxSetMessageBoxHook([&](const std::u16string&, UINT) {
      ++asked;
      return answer;
    });
    Send(ID_WINDOW_CLOSE_ALL);
    Pump();
    AfxSetMessageBoxHook(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.TextDocs().size(), answer == IDCANCEL ? 1u : 0u);
    EXPECT_TRUE(later->GetDocuments().empty());
    // The log keeps its document for the rest of the run.
    EXPECT_NE(g_pLogWndDoc, nullptr);
    // The flag on the kept document is cleared so that the end of this run meets no modified
    // document.
    if (answer == IDCANCEL) run.TextDocs().front()->SetModifiedFlag(FALSE);
  }
}

TEST_F(AppCommandsTest, BroadcastsReachEveryViewOnce) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  g_pAbiTraceTemplate = ProbeTemplate(run.app);
  g_pAssemblyTraceTemplate = ProbeTemplate(run.app);
  CDocTemplate* other = ProbeTemplate(run.app);
  // Two documents come from the chromatogram template and one from the assembly template; the
  // fourth comes from an unrelated template made by the same ProbeTemplate call.
  std::vector<CDocument*> docs = {g_pAbiTraceTemplate->OpenDocumentFile(nullptr),
                                  g_pAbiTraceTemplate->OpenDocumentFile(nullptr),
                                  g_pAssemblyTraceTemplate->OpenDocumentFile(nullptr),
                                  other->OpenDocumentFile(nullptr)};
  for (CDocument* d : docs) ASSERT_NE(d, nullptr);
  Pump();
  std::vector<int> before;
  for (CDocument* d : docs) before.push_back(View(d)->redraws);
  // Both broadcasts are sent once; the views count what reaches them.
  BroadcastTraceScaleHint();
  RedrawAllDocuments();
  for (size_t i = 0; i < docs.size(); ++i) {
    // Only views under the two trace templates get the scale hint, while the redraw reaches all
    // four. For example, index 3 expects 0 hints and exactly 1 new redraw.
    EXPECT_EQ(View(docs[i])->scaleHints, i < 3 ? 1 : 0) << i;
    EXPECT_EQ(View(docs[i])->redraws - before[i], 1) << i;
  }
}

TEST_F(AppCommandsTest, ColorsChangeOnOkOnlyAndEveryViewRepaintsEitherWay) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  CDocument* doc = ProbeTemplate(run.app)->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  // The original colour is kept so the test can put it back at the end, since g_DisplayColors is
  // shared by every later test.
  const uint32_t red = g_DisplayColors[kColorT];
  // This replaces the colour picker. It checks the colour the picker opens with and reports
  // 0x123456 as the user's choice.
  CColorDialog::s_testChooser = [](COLORREF& c) {
    EXPECT_EQ(c, 0x0000FFu);  // the chooser starts at the button's colour
    c = 0x123456;
    return true;
  };
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    int before = View(doc)->redraws;
    // Inside the modal dialog, button 103 runs the picker. The dialog's own copy changes while the
    // global one does not, and then OK or Cancel closes the dialog.
    CDialog::SetModalHook([&](CDialog* d) {
      qobject_cast<QPushButton*>(d->GetDlgItem(103)->GetWidget())->click();
      EXPECT_EQ(static_cast<CColorsDlg*>(d)->m_colors[kColorT], 0x123456u);
      EXPECT_EQ(g_DisplayColors[kColorT], red);
      qobject_cast<QPushButton*>(d->GetDlgItem(answer)->GetWidget())->click();
    });
    Send(ID_OPTIONS_COLORS);
    CDialog::SetModalHook(nullptr);
    // Only OK copies the dialog's colours into g_DisplayColors, but both answers repaint every
    // view exactly once.
    EXPECT_EQ(g_DisplayColors[kColorT], answer == IDOK ? 0x123456u : red);
    EXPECT_EQ(View(doc)->redraws - before, 1);
  }
  g_DisplayColors[kColorT] = red;
}

// The help is shown by the program itself: no browser is asked, and the
// pages missing is said.
TEST_F(AppCommandsTest, HelpShowsThePagesInItsOwnWindow) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  // The program path is saved for restoring at the end; pointing it into the temporary folder
  // makes dir/bin/help the place where the help pages are looked for.
  std::string saved = g_szProgramPath;
  std::filesystem::create_directories(dir / "bin/help");
  g_szProgramPath = dir / "bin/tessarin";
  std::vector<std::string> opened;
  std::vector<std::string> boxes;
  // Any request to an outside opener is recorded, and the test expects the list to stay empty.
  AfxSetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  AfxSetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(Utf16ToUtf8(text));
    return IDOK;
  });
  // The activity bits as the help window appears.
  std::vector<uint64_t> masks;
  // This samples g_ActivityMask at the moment a CHelpWindow is shown, so the test sees the bits
  // that are set while the help is up, not only those left afterwards.
  struct ShowWatch : QObject {
    std::vector<uint64_t>* masks;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && dynamic_cast<CHelpWindow*>(o)) masks->push_back(g_ActivityMask.load());
      // It returns false so every event still reaches its own object.
      return false;
    }
  } watch;
  watch.masks = &masks;
  qApp->installEventFilter(&watch);
  const uint64_t help = ActivityBitMask(kActHelpContents), ever = ActivityBitMask(kActHelpEverRun);
  // The mask is cleared so the bits checked below come only from these sends.
  g_ActivityMask = 0;
  // Pages installed on the system would be found instead, so the no-pages case cannot be made
  // here.
  if (!FindHelpContents().empty()) GTEST_SKIP() << "help pages are installed system-wide";
  // No pages: said so, nothing opened.
  Send(ID_HELP_CONTENTS);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(CHelpWindow::Current(), nullptr);
  // With no pages, only the ever-run bit is left set; the contents bit does not stay on.
  EXPECT_EQ(g_ActivityMask.load() & (help | ever), ever);
  g_ActivityMask = 0;
  // Writing an index with one link makes the second send find pages.
  WriteFile(dir / "bin/help/index.html", "<html><body><a href=\"a.html\">A page</a></body></html>");
  Send(ID_HELP_CONTENTS);
  Pump();
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(opened.empty()) << "no browser is asked";
  EXPECT_EQ(boxes.size(), 1u);
  CHelpWindow* window = CHelpWindow::Current();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Browser()->source(), QUrl::fromLocalFile(QString::fromStdString(dir / "bin/help/index.html")));
  // There are two contents entries, and the second one carries the link's text.
  ASSERT_EQ(window->ContentsList()->count(), 2);
  EXPECT_EQ(window->ContentsList()->item(1)->text(), QStringLiteral("A page"));
  ASSERT_EQ(masks.size(), 1u);
  // While the window is shown both bits are set; once it is up and the events are pumped, only
  // ever-run remains.
  EXPECT_EQ(masks[0] & (help | ever), help | ever);
  EXPECT_EQ(g_ActivityMask.load() & (help | ever), ever);
  // The window is not closed by the command, so the test deletes it before restoring the path.
  delete window;
  g_szProgramPath = saved;
}

TEST_F(AppCommandsTest, AboutShowsTheVersion) {
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  bool shown = false;
  // The hook looks through every label of the About dialog for the expected text, then presses OK
  // so that DoModal returns.
  CDialog::SetModalHook([&](CDialog* d) {
    for (QLabel* l : d->GetWidget()->findChildren<QLabel*>())
      shown |= l->text() == QStringLiteral("Tessarin Version 2.1.5");
    qobject_cast<QPushButton*>(d->GetDlgItem(IDOK)->GetWidget())->click();
  });
  Send(ID_APP_ABOUT);
  EXPECT_TRUE(shown);
}
