// A modeless dialog takes the keys when it opens: the pattern typed after
// Ctrl+F goes into the Find dialog, not into the sequence.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "resources/ResourceIds.h"
#include "seqwin/SeqView.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

TEST(ModelessFocus, TheFindDialogTakesTheTypedPattern) {
  SeqWindowRun run;
  ASSERT_TRUE(run.started);
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  ASSERT_NE(doc, nullptr);
  CView* view = doc->GetViews().front();
  // The main window is activated and the sequence view focused first, so Ctrl+F reaches the view
  // the way a user's key press would.
  CMainFrame::Get()->GetMainWindow()->activateWindow();
  view->GetWidget()->setFocus();
  Pump();
  // The residues are copied before any typing, so a keystroke that leaked into the sequence shows
  // up as a difference.
  const std::string before(doc->m_Sequence.GetResidueView());

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  Pump();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // Focus must have moved to a different top-level window, the modeless dialog's own.
  EXPECT_NE(focus->window(), CMainFrame::Get()->GetMainWindow());
  QTest::keyClicks(focus, "GAATTC");
  Pump();
  EXPECT_EQ(std::string(doc->m_Sequence.GetResidueView()), before);
  // The focused widget must be the Find dialog's pattern edit, found by its control id.
  auto* pattern = qobject_cast<QLineEdit*>(focus);
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(AfxControlId(pattern), UINT(IDC_FIND_PATTERN));
  EXPECT_TRUE(pattern->text().endsWith(QStringLiteral("GAATTC")));
  focus->window()->close();
  Pump();
}

}  // namespace
