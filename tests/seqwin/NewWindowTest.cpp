// Window/New Window: a second window on the same chromatogram, with a view
// of its own, numbered in both captions; other windows do not offer it.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "seqwin/TraceView.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

// Finds the Window menu by its caption among the main window's menu bar actions, and returns null
// if no menu has that caption.
QMenu* WindowMenu() {
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (a->menu() && a->text() == QStringLiteral("&Window")) return a->menu();
  return nullptr;
}

// The item is found by the command id stored in its action data, not by its text.
QAction* NewWindowItem(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->data().toUInt() == ID_WINDOW_NEW) return a;
  return nullptr;
}

TEST(NewWindow, OpensASecondViewOnTheChromatogramOnly) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  // The flag is cleared before the .ab1 file is opened, and the test then expects a CTraceView on
  // it.
  g_bOpenTracesInSeqEditor = false;
  QMenu* menu = WindowMenu();
  ASSERT_NE(menu, nullptr);
  QAction* item = NewWindowItem(menu);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("&New Window"));

  CDocument* seq = OpenOneFile(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(seq, nullptr);
  Pump();
  // The menu is popped up so its items update their enabled state for the active window; with only
  // the sequence window open, New Window stays disabled.
  menu->popup(QPoint(0, 0));
  Pump();
  EXPECT_FALSE(item->isEnabled());
  menu->hide();

  CDocument* trace = OpenOneFile(TestDataPath("abif/3730.ab1"));
  ASSERT_NE(trace, nullptr);
  Pump();
  menu->popup(QPoint(0, 0));
  Pump();
  ASSERT_TRUE(item->isEnabled());
  // N is the item's mnemonic, so this key press triggers New Window.
  QTest::keyClick(menu, Qt::Key_N);
  Pump();
  if (menu->isVisible()) menu->hide();

  ASSERT_EQ(trace->GetViews().size(), 2u);
  CFrameWnd* first = trace->GetViews()[0]->GetParentFrame();
  CFrameWnd* second = trace->GetViews()[1]->GetParentFrame();
  ASSERT_NE(first, second);
  EXPECT_NE(dynamic_cast<CTraceView*>(trace->GetViews()[1]), nullptr);
  EXPECT_EQ(CMainFrame::Get()->MDIGetActive(), second);
  const std::u16string title = trace->GetTitle();
  // Each frame's caption is the document title with the frame's number appended, e.g. title:1 and
  // title:2.
  EXPECT_EQ(first->GetWindowText(), title + u":1");
  EXPECT_EQ(second->GetWindowText(), title + u":2");

  // Closing one leaves the other with the document.
  second->SendMessage(WM_CLOSE);
  Pump();
  // Closing the second frame must leave exactly one view on the document.
  ASSERT_EQ(trace->GetViews().size(), 1u);
  (void)seq;
}

}  // namespace
