// The toolbar band gives a window's toolbar the room its buttons need while
// the main window has it, also after other windows' bars stood there.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QToolBar>

#include "shell/MainFrame.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

TEST(ToolbarFit, TheSequenceToolbarShowsEveryButtonAtTheDefaultWidth) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(doc, nullptr);
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  main->show();
  main->resize(1024, 700);
  Pump();
  // Another kind of window takes the band and gives it back.
  CMainFrame::Get()->ShowMessageLog(TRUE);
  Pump();
  static_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame())->MDIActivate();
  Pump();
  QToolBar* bar = CMainFrame::Get()->GetToolBarBand();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar, CMainFrame::Get()->GetMainToolBar());
  EXPECT_GE(bar->width(), bar->sizeHint().width());
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_TRUE(bar->widgetForAction(a)->isVisible()) << a->text().toStdString();
  }
}

}  // namespace
