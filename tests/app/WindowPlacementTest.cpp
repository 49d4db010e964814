// Where the windows a command opens appear in the real main window: each
// new child window one caption step down and right of the last one opened,
// at a size that shows its content, and the window a command opens last in
// front and active.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "appcore/AppSettings.h"
#include "assembly/ProjectView.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "maps/ClustalCommand.h"
#include "maps/ClustalDlg.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceView.h"
#include "shell/EditDoc.h"
#include "shell/MainFrame.h"
#include "../shell/ShellRun.h"
#include "support/TestData.h"

namespace {
using shelltest::Pump;

class WindowPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pfnRegisterAlignTemplates = &RegisterAlignTemplates;
    g_pfnClustalCommand = &RunClustalForOpenDocs;
    InstallSequenceWindows();
    InstallProjectWindows();
    run = std::make_unique<shelltest::ShellRun>(dir);
    ASSERT_TRUE(run->started);
    CMainFrame::Get()->GetMainWindow()->activateWindow();
    Pump();
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    CClustalRunDlg::s_pfnOpened = nullptr;
    for (const auto& t : run->app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    run.reset();
    g_pfnClustalCommand = nullptr;
  }
  static QMdiSubWindow* Active() {
    CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
    return child ? child->GetSubWindow() : nullptr;
  }
  // The menu item of the active window's menu bar with the command.
  static QAction* MenuItem(UINT id) {
    for (QAction* title : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
      if (title->isVisible() && title->menu())
        for (QAction* a : title->menu()->actions())
          if (a->isVisible() && a->data().toUInt() == id) return a;
    return nullptr;
  }
  shelltest::TempDir dir;
  std::unique_ptr<shelltest::ShellRun> run;
};

// The example project's list, then a read's chromatogram and a contig
// opened from it: each cascades from the one before, the chromatogram at the
// height of its setting and the working width, the contig at the working
// size. A window that would reach past the area starts the cascade again at
// its corner; among maximised windows a new one opens maximised.
TEST_F(WindowPlacementTest, NewWindowsCascadeFromTheLastAtAWorkingSize) {
  ASSERT_NE(OpenOneFile(TESSARIN_TEST_BINARY_DIR "/Example.gpj"), nullptr);
  Pump();
  QMdiSubWindow* list = Active();
  ASSERT_NE(list, nullptr);
  auto* projectView = dynamic_cast<CProjectView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView());
  ASSERT_NE(projectView, nullptr);
  auto openRow = [&](const char16_t* name) {
    CListCtrl& rows = projectView->GetListCtrl();
    for (int r = 0; r < rows.GetItemCount(); ++r)
      rows.SetItemState(r, rows.GetItemText(r, 0) == name ? UINT(LVIS_SELECTED) : 0u, LVIS_SELECTED);
    projectView->OpenSelected();
    Pump();
    return Active();
  };
  QMdiSubWindow* trace = openRow(u"pBAD30_F04");
  ASSERT_NE(trace, list);
  ASSERT_TRUE(dynamic_cast<CTraceView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView()));
  QMdiSubWindow* contig = openRow(u"Contig1");
  ASSERT_NE(contig, trace);

  CMainFrame* main = CMainFrame::Get();
  const QSize working = main->DefaultChildSize();
  const int step = main->CascadeStep();
  const QRect area = main->GetMdiArea()->viewport()->rect();
  ASSERT_TRUE(working.isValid());
  EXPECT_EQ(trace->pos(), list->pos() + QPoint(step, step));
  EXPECT_EQ(contig->pos(), trace->pos() + QPoint(step, step));
  EXPECT_EQ(trace->size(), QSize(working.width(), std::max(g_nTraceWinY, 120)));
  EXPECT_EQ(contig->size(), working);
  for (QMdiSubWindow* w : {list, trace, contig}) EXPECT_TRUE(area.contains(w->geometry())) << w->windowTitle().toStdString();

  // No room below the last one: the next starts at the corner.
  contig->move(area.width() - contig->width(), area.height() - contig->height());
  QMdiSubWindow* second = openRow(u"Contig2");
  ASSERT_NE(second, contig);
  EXPECT_EQ(second->pos(), QPoint(0, 0));
  EXPECT_EQ(second->size(), working);
  // Among maximised windows a new one opens maximised.
  second->showMaximized();
  Pump();
  QMdiSubWindow* reverse = openRow(u"pBAD30_R04");
  ASSERT_NE(reverse, second);
  EXPECT_TRUE(reverse->isMaximized());
}

// Wherever the user left the last window opened, the next one (Window/New
// Window on a chromatogram) lies wholly inside the area: one caption step
// down and right of it where that fits, else at the top left. The area is
// tried wider than tall and taller than wide, so that a side measured
// against the other side's length shows.
TEST_F(WindowPlacementTest, ANewWindowLiesInsideTheAreaWhereverTheLastWasLeft) {
  g_bOpenTracesInSeqEditor = false;
  g_bOpenTracesInTraceView = true;
  ASSERT_NE(OpenOneFile(TestDataPath("abif/3730.ab1")), nullptr);
  Pump();
  ASSERT_TRUE(dynamic_cast<CTraceView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView()));
  CMainFrame* main = CMainFrame::Get();
  QMainWindow* window = main->GetMainWindow();
  window->showNormal();
  const int step = main->CascadeStep();
  auto openNew = [] {
    QAction* item = MenuItem(ID_WINDOW_NEW);
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    Pump();
    return Active();
  };
  enum Corner { TopLeft, TopRight, BottomLeft, BottomRight, Middle };
  for (const QSize shape : {QSize(800, 560), QSize(560, 800)}) {
    window->resize(shape);
    Pump();
    const QRect area = main->GetMdiArea()->viewport()->rect();
    ASSERT_EQ(area.width() > area.height(), shape.width() > shape.height());
    ASSERT_GT(std::abs(area.width() - area.height()), step);
    // A window at this area's working size to start from.
    QMdiSubWindow* last = openNew();
    for (const Corner corner : {TopLeft, TopRight, BottomLeft, BottomRight, Middle}) {
      SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height() << " corner " << int(corner));
      ASSERT_NE(last, nullptr);
      const int right = area.width() - last->width(), bottom = area.height() - last->height();
      ASSERT_GT(right, step);
      ASSERT_GT(bottom, step);
      const QPoint at[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, bottom / 2}};
      last->move(at[corner]);
      QMdiSubWindow* next = openNew();
      ASSERT_NE(next, last);
      EXPECT_TRUE(area.contains(next->geometry())) << next->geometry().x() << "," << next->geometry().y() << " "
                                                   << next->width() << "x" << next->height();
      const bool fits = corner == TopLeft || corner == Middle;
      EXPECT_EQ(next->pos(), fits ? last->pos() + QPoint(step, step) : QPoint(0, 0));
      last = next;
    }
  }
}

// ClustalW on two real sequences from the Analysis menu, both display
// options on: its text output opens, then the alignment editor cascaded over
// it, which is the active window, in front.
TEST_F(WindowPlacementTest, ClustalWOpensTheAlignmentEditorLastInFront) {
  g_ClustalPath.clear();
  FindClustalProgram();
  if (g_ClustalPath.empty()) GTEST_SKIP() << "clustalw not installed";
  g_ClustalSettings.bOpenEditor = g_ClustalSettings.bOpenText = true;
  for (const char* file : {"fasta/elderberry.nu", "fasta/wisteria.nu"}) ASSERT_NE(OpenOneFile(TestDataPath(file)), nullptr);
  Pump();
  CDialog::SetModalHook([](CDialog* d) {
    if (!dynamic_cast<CClustalDlg*>(d)) return;
    auto* list = dynamic_cast<CListBox*>(d->GetDlgItem(1128));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, TRUE);
    d->SendMessage(WM_COMMAND, IDOK, 0);
  });
  bool opened = false;
  CAlignEditDoc* alignment = nullptr;
  CDocument* text = nullptr;
  CClustalRunDlg::s_pfnOpened = [&](CAlignEditDoc* a, CDocument* t) {
    opened = true;
    alignment = a;
    text = t;
  };
  QAction* item = MenuItem(ID_CLUSTALW);
  ASSERT_NE(item, nullptr);
  item->trigger();
  QElapsedTimer clock;
  clock.start();
  while (!opened && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(opened);
  Pump();
  ASSERT_NE(alignment, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_FALSE(alignment->GetViews().empty());
  ASSERT_FALSE(text->GetViews().empty());
  auto* editor = dynamic_cast<CMDIChildWnd*>(alignment->GetViews().front()->GetParentFrame());
  auto* output = dynamic_cast<CMDIChildWnd*>(text->GetViews().front()->GetParentFrame());
  ASSERT_TRUE(editor && output);
  EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), editor);
  const QList<QMdiSubWindow*> stacked = CMainFrame::Get()->GetMdiArea()->subWindowList(QMdiArea::StackingOrder);
  ASSERT_FALSE(stacked.isEmpty());
  EXPECT_EQ(stacked.back(), editor->GetSubWindow());
  EXPECT_TRUE(output->GetSubWindow()->isVisible());
  const int step = CMainFrame::Get()->CascadeStep();
  EXPECT_EQ(editor->GetSubWindow()->pos(), output->GetSubWindow()->pos() + QPoint(step, step));
}

// Files named on the command line open before the main window shows, and a
// main window shown maximised gets its size after it shows: the windows
// take the working size of the shown window, not of the window before the
// window manager maximised it. A chromatogram keeps its height setting.
TEST(WindowPlacementStart, FilesOnTheCommandLineOpenAtTheWorkingSizeOfTheShownWindow) {
  InstallSequenceWindows();
  shelltest::TempDir dir;
  shelltest::WriteFile(dir / "Tessarin.conf",
                       "[Settings2]\n\"Setup\"=dword:000000d2\n\"CGSeqEdit\"=dword:00000000\n"
                       "\"CGTraceView\"=dword:00000001\n\"TraceWinY\"=dword:000000c8\n");
  shelltest::ShellRun run(dir, {TestDataPath("abif/3730.ab1"), TestDataPath("genbank/pBAD30.gb")});
  ASSERT_TRUE(run.started);
  CMainFrame* main = CMainFrame::Get();
  QMainWindow* window = main->GetMainWindow();
  QElapsedTimer clock;
  clock.start();
  while (!window->isMaximized() && clock.elapsed() < 5000) Pump();
  ASSERT_TRUE(window->isMaximized());
  Pump();
  const QList<QMdiSubWindow*> subs = main->GetMdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(subs.size(), 2);
  const QSize working = main->DefaultChildSize();
  ASSERT_TRUE(working.isValid());
  CMDIChildWnd* first = nullptr;
  for (CMDIChildWnd* child : main->GetChildren())
    if (child->GetSubWindow() == subs[0]) first = child;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dynamic_cast<CTraceView*>(first->GetActiveView()), nullptr) << "3730.ab1 opens as a chromatogram";
  EXPECT_EQ(subs[0]->size(), QSize(working.width(), 200));
  EXPECT_EQ(subs[1]->size(), working) << "pBAD30 fills the working height";
  EXPECT_EQ(subs[0]->pos(), QPoint(0, 0));
  EXPECT_EQ(subs[1]->pos(), QPoint(main->CascadeStep(), main->CascadeStep()));
}

}  // namespace
