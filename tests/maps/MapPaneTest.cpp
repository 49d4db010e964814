// The restriction map window as a user opens it: a real record in its
// sequence window, the Restriction Enzyme command, the enzyme dialog
// answered, and then what the map pane shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QTest>
#include <algorithm>
#include <set>

#include "../shell/ShellRun.h"
#include "MapTestSupport.h"
#include "maps/EnzymeDialogs.h"
#include "maps/GraphicsView.h"
#include "maps/REMapWindow.h"
#include "maps/RestrictionMapCommand.h"
#include "platform/Dialog.h"
#include "platform/ListCtrl.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqWindows.h"
#include "shell/MainFrame.h"

namespace {
using namespace shelltest;

// The cloning sites of pBAD30 and two enzymes cutting elsewhere; on the
// circular map the cloning sites make one stack of labels under the ring,
// with HindIII at its foot.
const std::set<std::u16string> kCloningEnzymes = {u"NheI", u"EcoRI", u"SacI",  u"KpnI",    u"SmaI",  u"BamHI",
                                                  u"XbaI", u"SalI",  u"PstI",  u"SphI",    u"HindIII", u"NcoI",
                                                  u"ClaI"};

class MapPaneTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallSequenceWindows();
    InstallEnzymeDialogs();
    InstallGraphicsWindows();
    InstallRestrictionMapCommand();
    run = std::make_unique<ShellRun>(dir);
    ASSERT_TRUE(run->started);
    ASSERT_NE(g_pREDatabase, nullptr);
    CMainFrame::Get()->GetMainWindow()->activateWindow();
    Pump();
  }
  void TearDown() override {
    CDialog::SetModalHook(nullptr);
    g_bSelectedEnzymesOnly = false;
    if (g_pREDatabase)
      for (CREnzyme& e : g_pREDatabase->m_Enzymes) e.m_nFlags &= uint8_t(~kRETicked);
    run.reset();
  }

  // Opens pBAD30 as File/Open does, leaves the caret's base in the status
  // bar, and runs Restriction Enzyme with its key. The dialog searches with
  // the given enzymes ticked, or with all of them when none are given.
  CREMapFrame* OpenMap(const std::set<std::u16string>& ticked) {
    auto* seqDoc = OpenOneFile(TestDataPath("genbank/pBAD30.gb"));
    if (!seqDoc || seqDoc->GetViews().empty()) return nullptr;
    CView* seqView = seqDoc->GetViews().front();
    seqView->GetWidget()->setFocus();
    QTest::mouseClick(seqView->GetWidget(), Qt::LeftButton, {}, QPoint(60, 12));
    Pump();
    baseText = CMainFrame::Get()->GetStatusBar()->GetPaneText(1);
    CDialog::SetModalHook([&ticked](CDialog* d) {
      auto* dlg = dynamic_cast<CRestrictionDlg*>(d);
      if (!dlg) return;
      if (!ticked.empty()) {
        CListCtrl* list = dlg->List();
        for (int i = 0; i < list->GetItemCount(); ++i)
          if (ticked.count(list->GetItemText(i, 0))) dlg->ToggleItem(i, false);
        d->CheckRadioButton(IDC_RE_ALL_IN_GROUP, IDC_RE_SELECTED_IN_GROUP, IDC_RE_SELECTED_IN_GROUP);
      }
      // The dialog is the active window when OK is pressed.
      d->GetWidget()->show();
      d->GetWidget()->activateWindow();
      Pump();
      QTest::mouseClick(d->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    const size_t before = g_pREMapTemplate->GetDocuments().size();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : seqView->GetWidget(), Qt::Key_R,
                    Qt::ControlModifier | Qt::ShiftModifier);
    CDialog::SetModalHook(nullptr);
    Pump();
    if (g_pREMapTemplate->GetDocuments().size() != before + 1) return nullptr;
    auto* doc = dynamic_cast<CREMapDoc*>(g_pREMapTemplate->GetDocuments().back());
    for (CView* v : doc->GetViews())
      if (auto* f = dynamic_cast<CREMapFrame*>(v->GetParentFrame())) return f;
    return nullptr;
  }

  TempDir dir;
  std::unique_ptr<ShellRun> run;
  std::u16string baseText;
};

// The labels whose box on screen leaves the map pane's client area: the
// part of the pane the map is drawn in, above the zoom pane and inside the
// scroll bars.
std::vector<std::u16string> LabelsOutsideThePane(CREMapFrame* frame) {
  CGraphicsView* view = frame->m_pMainView;
  const CGraphicsDoc* doc = view->GetDocument();
  const int dpi = CGraphicsView::Dpi();
  const int hi = MapMetrics().LabelLineHeight();
  CRect client;
  view->GetClientRect(&client);
  auto px = [&](int64_t units, int64_t margin, int64_t scroll) {
    return GraphicsMath::MarginPixels(margin, dpi) + GraphicsMath::UnitsToPixels(units - scroll, view->m_nZoom, dpi);
  };
  std::vector<std::u16string> outside;
  for (CText* t : CollectMapObjects(*const_cast<CGraphicsDoc*>(doc), g_DisplayColors[8]).labels) {
    const Box b = LabelBox(t, hi);
    const int64_t left = px(b.left, doc->m_nMarginX, view->m_nScrollX);
    const int64_t right = px(b.right, doc->m_nMarginX, view->m_nScrollX);
    const int64_t top = px(b.top, doc->m_nMarginY, view->m_nScrollY);
    const int64_t bottom = px(b.bottom, doc->m_nMarginY, view->m_nScrollY);
    if (left < 0 || top < 0 || right > client.Width() || bottom > client.Height()) outside.push_back(t->m_text);
  }
  return outside;
}

TEST_F(MapPaneTest, EveryLabelOfTheCloningSitesStaysInTheMapPane) {
  CREMapFrame* frame = OpenMap(kCloningEnzymes);
  ASSERT_NE(frame, nullptr);
  CREMapDoc* doc = frame->m_pMapDoc;
  ASSERT_TRUE(doc->GetRecord()->m_Sequence.m_bCircular);
  // The stack under the ring ends with HindIII.
  MapObjects m = CollectMapObjects(*doc, g_DisplayColors[8]);
  ASSERT_GE(m.labels.size(), kCloningEnzymes.size());
  const CText* lowest = *std::max_element(m.labels.begin(), m.labels.end(),
                                          [](const CText* a, const CText* b) { return a->m_pos.y < b->m_pos.y; });
  EXPECT_EQ(lowest->m_text, u"HindIII");

  QWidget* map = frame->m_pMainView->GetWidget();
  QWidget* zoom = frame->m_pZoomView->GetWidget();
  auto* sub = qobject_cast<QMdiSubWindow*>(frame->GetWidget());
  ASSERT_NE(sub, nullptr);
  // The window's default size, then one a user makes small.
  for (QSize size : {sub->size(), QSize(360, 300)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    sub->resize(size);
    Pump();
    EXPECT_LE(map->mapTo(sub, QPoint(0, map->height())).y(), zoom->mapTo(sub, QPoint(0, 0)).y());
    EXPECT_EQ(LabelsOutsideThePane(frame), std::vector<std::u16string>{});
    EXPECT_LE(frame->m_pMainView->m_nZoom, 100);
  }
  // Redrawn with fewer sites, the map still opens whole.
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_SITES, u"1");
  frame->m_options.OnRedraw();
  Pump();
  EXPECT_EQ(LabelsOutsideThePane(frame), std::vector<std::u16string>{});
  // A zoom the user picks stands: the window no longer follows the size.
  EXPECT_EQ(frame->m_pMainView->SetZoomText(u"100"), u"100");
  sub->resize(QSize(420, 340));
  Pump();
  EXPECT_EQ(frame->m_pMainView->m_nZoom, 100);
  EXPECT_FALSE(LabelsOutsideThePane(frame).empty());
}

// Everything the enzyme dialog offers at first (every enzyme of the
// database) makes a map far larger than the pane; the pane shows it, the
// status bar loses the sequence window's base, and the zoom box tells the
// zoom the map is shown at.
TEST_F(MapPaneTest, TheFirstMapShowsAtOnceWithoutTheSequenceWindowsBase) {
  CREMapFrame* frame = OpenMap({});
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(baseText.empty());
  EXPECT_EQ(CMainFrame::Get()->GetStatusBar()->GetPaneText(1), u"");
  CGraphicsView* view = frame->m_pMainView;
  const QImage shot = view->GetWidget()->grab().toImage();
  CRect client;
  view->GetClientRect(&client);
  int inked = 0;
  for (int y = 0; y < client.Height(); ++y)
    for (int x = 0; x < client.Width(); ++x) inked += shot.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(inked, 200);
  EXPECT_LT(view->m_nZoom, 100);
  auto* box = CMainFrame::Get()->GetMainWindow()->findChild<QComboBox*>(QStringLiteral("zoom_id1021"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentText(), QString::number(view->m_nZoom));
}

}  // namespace
