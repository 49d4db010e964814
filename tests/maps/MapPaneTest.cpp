// The restriction map window as a user opens it: a real record in its
// sequence window, the Restriction Enzyme command, the enzyme dialog
// answered, and then what the map pane shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QWindow>
#include <QImage>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTest>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "../shell/ShellRun.h"
#include "MapTestSupport.h"
#include "platform/Print.h"
#include "platform/core/Text.h"
#include "shell/PrintFit.h"
#include "support/PdfLayout.h"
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

// What the map pane shows of the view: its zoom, its scroll position, the
// zoom box's text and the scroll bars' positions.
struct PaneState {
  int zoom, scrollX, scrollY;
  QString box;
  int barX, barY;
};

PaneState StateOf(CREMapFrame* frame) {
  CGraphicsView* view = frame->m_pMainView;
  auto* box = CMainFrame::Get()->GetMainWindow()->findChild<QComboBox*>(QStringLiteral("zoom_id1021"));
  return {view->m_nZoom, view->m_nScrollX, view->m_nScrollY, box ? box->currentText() : QString(),
          view->GetScrollPos(SB_HORZ), view->GetScrollPos(SB_VERT)};
}

// Every view starts at zoom 100 at the page's corner, and only the zoom box
// and the scroll bars change that: neither a resize nor a redraw with other
// options refits the map to its pane.
TEST_F(MapPaneTest, TheMapOpensAtZoom100AndKeepsWhatTheUserChose) {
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

  PaneState s = StateOf(frame);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.box, QStringLiteral("100"));
  EXPECT_EQ(s.scrollX, 0);
  EXPECT_EQ(s.scrollY, 0);

  CGraphicsView* view = frame->m_pMainView;
  QWidget* map = view->GetWidget();
  QWidget* zoom = frame->m_pZoomView->GetWidget();
  auto* sub = qobject_cast<QMdiSubWindow*>(frame->GetWidget());
  ASSERT_NE(sub, nullptr);
  // At true size the ring is larger than the pane: it scrolls.
  auto* area = qobject_cast<QAbstractScrollArea*>(map);
  ASSERT_NE(area, nullptr);
  QScrollBar* vbar = area->verticalScrollBar();
  EXPECT_GT(vbar->maximum(), 0);
  EXPECT_TRUE(vbar->isVisible());
  vbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  Pump();
  const int scrolled = view->m_nScrollY;
  EXPECT_GT(scrolled, 0);

  // Neither a size nor a redraw changes the zoom or the place.
  for (QSize size : {QSize(360, 300), QSize(900, 700)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    sub->resize(size);
    Pump();
    EXPECT_LE(map->mapTo(sub, QPoint(0, map->height())).y(), zoom->mapTo(sub, QPoint(0, 0)).y());
    s = StateOf(frame);
    EXPECT_EQ(s.zoom, 100);
    EXPECT_EQ(s.box, QStringLiteral("100"));
    // A larger pane leaves less to scroll: the view moves back with its bar.
    EXPECT_EQ(s.barY, s.scrollY);
    EXPECT_EQ(s.scrollY, std::min(scrolled, vbar->maximum()));
  }
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_SITES, u"1");
  frame->m_options.OnRedraw();
  Pump();
  EXPECT_EQ(view->m_nZoom, 100);
  EXPECT_EQ(StateOf(frame).box, QStringLiteral("100"));

  // The zoom box changes it, and the scroll range follows at once.
  const int rangeAt100 = vbar->maximum();
  EXPECT_EQ(view->SetZoomText(u"50"), u"50");
  EXPECT_EQ(view->m_nZoom, 50);
  EXPECT_LT(vbar->maximum(), rangeAt100);
}

// Everything the enzyme dialog offers at first (every enzyme of the
// database) makes a map far larger than the pane: it opens at zoom 100 at
// its corner, the status bar loses the sequence window's base, and the zoom
// box says 100.
TEST_F(MapPaneTest, TheFirstMapShowsAtOnceWithoutTheSequenceWindowsBase) {
  CREMapFrame* frame = OpenMap({});
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(baseText.empty());
  EXPECT_EQ(CMainFrame::Get()->GetStatusBar()->GetPaneText(1), u"");
  const PaneState s = StateOf(frame);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.box, QStringLiteral("100"));
  EXPECT_EQ(s.scrollX, 0);
  EXPECT_EQ(s.scrollY, 0);
  // The bars reach the whole map: dragged half-way, they show the ring
  // with its scale and labels.
  CGraphicsView* view = frame->m_pMainView;
  auto* area = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
  ASSERT_NE(area, nullptr);
  for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
    ASSERT_GT(bar->maximum(), 0);
    bar->setSliderPosition(bar->maximum() / 2);
  }
  Pump();
  EXPECT_GT(view->m_nScrollX, 0);
  EXPECT_GT(view->m_nScrollY, 0);
  const QImage shot = area->viewport()->grab().toImage();
  int inked = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) inked += shot.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(inked, 200);
}

// The window a window manager keeps `w` above: the one it belongs to.
QWindow* KeptAbove(QWidget* w) {
  QWindow* handle = w ? w->windowHandle() : nullptr;
  return handle ? handle->transientParent() : nullptr;
}

// The view of the open document titled `title`.
CView* ViewOf(CWinApp& app, const std::u16string& title) {
  for (const auto& t : app.GetTemplates())
    for (CDocument* d : t->GetDocuments())
      if (d->GetTitle() == title && !d->GetViews().empty()) return d->GetViews().front();
  return nullptr;
}

// The dialogs that stay open beside the windows belong to the main window,
// so that the window manager keeps them above it: a click into the map, which
// brings the main window forward, leaves Map Options in front of it, and the
// sequence window's find dialog is held the same way.
TEST_F(MapPaneTest, MapOptionsAndFindStayAboveTheMainWindow) {
  CREMapFrame* frame = OpenMap(kCloningEnzymes);
  ASSERT_NE(frame, nullptr);
  QMainWindow* main = CMainFrame::Get()->GetMainWindow();
  QWidget* options = frame->m_options.GetWidget();
  ASSERT_NE(options, nullptr);
  auto* map = qobject_cast<QAbstractScrollArea*>(frame->m_pMainView->GetWidget());
  ASSERT_NE(map, nullptr);
  main->activateWindow();
  QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, map->viewport()->rect().center());
  Pump();
  EXPECT_TRUE(options->isVisible());
  EXPECT_EQ(KeptAbove(options), main->windowHandle());

  // Edit/Find in pBAD30's window.
  CView* seqView = ViewOf(run->app, u"pBAD30");
  ASSERT_NE(seqView, nullptr);
  seqView->GetParentFrame()->ActivateFrame();
  seqView->GetWidget()->setFocus();
  Pump();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  Pump();
  QDialog* find = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d != options && d->isVisible()) find = d;
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(KeptAbove(find), main->windowHandle());
  find->close();
}

// The zoom box shows the zoom of the view it sets, the map's, whatever
// brings the window back: a restore from maximised, activation after another
// window, and a redraw from Map Options. The map's detail pane below keeps
// to itself.
TEST_F(MapPaneTest, TheZoomBoxShowsTheMapsZoomAfterRestoreActivationAndRedraw) {
  CREMapFrame* frame = OpenMap(kCloningEnzymes);
  ASSERT_NE(frame, nullptr);
  CGraphicsView* view = frame->m_pMainView;
  auto* box = CMainFrame::Get()->GetMainWindow()->findChild<QComboBox*>(QStringLiteral("zoom_id1021"));
  ASSERT_NE(box, nullptr);
  auto* map = qobject_cast<QAbstractScrollArea*>(view->GetWidget());
  ASSERT_NE(map, nullptr);
  QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, map->viewport()->rect().center());
  Pump();
  // 25 typed into the box and entered.
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QStringLiteral("25"));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  Pump();
  ASSERT_EQ(view->m_nZoom, 25);
  ASSERT_EQ(box->currentText(), QStringLiteral("25"));
  auto expectTheMapsZoom = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(CMainFrame::Get()->GetActiveView(), view);
    EXPECT_EQ(box->currentText(), QStringLiteral("25"));
    EXPECT_EQ(view->m_nZoom, 25);
    EXPECT_EQ(frame->m_pZoomView->m_nZoom, 100);
  };
  auto* sub = qobject_cast<QMdiSubWindow*>(frame->GetWidget());
  ASSERT_NE(sub, nullptr);
  for (int round = 0; round < 2; ++round) {
    sub->showMaximized();
    Pump();
    expectTheMapsZoom("maximised");
    sub->showNormal();
    Pump();
    expectTheMapsZoom("restored");
  }
  CView* seqView = ViewOf(run->app, u"pBAD30");
  ASSERT_NE(seqView, nullptr);
  auto* other = dynamic_cast<CMDIChildWnd*>(seqView->GetParentFrame());
  ASSERT_NE(other, nullptr);
  other->MDIActivate();
  Pump();
  frame->MDIActivate();
  Pump();
  expectTheMapsZoom("activated again");
  QTest::mouseClick(frame->m_options.GetDlgItem(IDC_MAP_REDRAW)->GetWidget(), Qt::LeftButton);
  Pump();
  expectTheMapsZoom("redrawn");
}

// Prints the active window with File/Print's direct command to a PDF file
// on paper of the given size with margins of 36 points.
PdfLayout PrintToPdf(const std::string& pdf, QPageSize::PageSizeId paper) {
  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(paper));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
  printer.setOutputFileName(QString::fromStdString(pdf));
  g_bPrintFitOnePage = false;
  CMainFrame::Get()->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
  Pump();
  printer.setOutputFileName(QString());
  return ReadPdfLayout(pdf);
}

// The pages of a PDF drawn at 72 dpi: whether anything is inked within
// `margin` pixels of a page's edges.
std::vector<int> PagesInkedInTheMargins(const std::string& pdf, const std::string& prefix, int pages, int margin) {
  std::vector<int> inked;
  RunCommand("pdftoppm -r 72 -png " + ShellQuote(pdf) + " " + ShellQuote(prefix));
  for (int page = 1; page <= pages; ++page) {
    const QString base = QString::fromStdString(prefix);
    QImage img(QStringLiteral("%1-%2.png").arg(base).arg(page));
    if (img.isNull()) img.load(QStringLiteral("%1-%2.png").arg(base).arg(page, 2, 10, QLatin1Char('0')));
    if (img.isNull()) {
      inked.push_back(-page);
      continue;
    }
    bool any = false;
    for (int y = 0; y < img.height() && !any; ++y)
      for (int x = 0; x < img.width() && !any; ++x) {
        const bool inMargin = x < margin || y < margin || x >= img.width() - margin || y >= img.height() - margin;
        any = inMargin && qGray(img.pixel(x, y)) < 200;
      }
    if (any) inked.push_back(page);
  }
  return inked;
}

// pBAD30's single-cutter map printed to PDF with File/Print's direct
// command. On A4 it takes pages: each shows its share of the map and
// nothing in its margins, and a label is on the pages its box reaches
// (one, or two where it meets a page's edge), not on every page. On paper
// it fits, it prints on one page with every label once.
TEST_F(MapPaneTest, ASingleCutterMapPrintsEachLabelOnceInItsPlace) {
  if (RunCommand("command -v pdftotext").empty() || RunCommand("command -v pdftoppm").empty())
    GTEST_SKIP() << "poppler-utils not installed";
  CREMapFrame* frame = OpenMap({});
  ASSERT_NE(frame, nullptr);
  frame->m_options.SetDlgItemText(IDC_MAP_MAX_SITES, u"1");
  frame->m_options.OnRedraw();
  Pump();
  CREMapDoc* doc = frame->m_pMapDoc;
  const std::vector<CText*> labels = CollectMapObjects(*doc, g_DisplayColors[8]).labels;
  ASSERT_GE(labels.size(), 8u);
  std::map<std::string, int> once;
  for (CText* t : labels) ++once[Utf16ToUtf8(t->m_text)];
  for (const char* name : {"BspDI", "ClaI", "NsiI", "AflII", "EcoRV"}) EXPECT_EQ(once.count(name), 1u) << name;
  CMainFrame::Get()->MDIActivate(frame);
  Pump();

  const PdfLayout paged = PrintToPdf(dir / "paged.pdf", QPageSize::A4);
  const CGraphicsView* view = frame->m_pMainView;
  const int across = std::max(1, view->m_nPagesAcross);
  const int shareW = view->m_nPrintPageWidth, shareH = view->m_nPrintPageHeight;
  const int down = (doc->m_nPageHeight + shareH - 1) / shareH;
  ASSERT_GT(across * down, 1) << "the map fits one A4 page";
  EXPECT_EQ(paged.pages, across * down);
  EXPECT_EQ(PagesInkedInTheMargins(dir / "paged.pdf", dir / "paged", paged.pages, 34), std::vector<int>{});
  // The pages a box reaches: the shares are the map's tiles, the outer ones
  // open to the map's own edges.
  auto pagesMet = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int row = 0; row < down; ++row)
      for (int column = 0; column < across; ++column) {
        const int x0 = column == 0 ? INT_MIN : column * shareW, x1 = column == across - 1 ? INT_MAX : (column + 1) * shareW;
        const int y0 = row == 0 ? INT_MIN : row * shareH, y1 = row == down - 1 ? INT_MAX : (row + 1) * shareH;
        n += left < x1 && x0 < right && top < y1 && y0 < bottom;
      }
    return n;
  };
  const int hi = MapMetrics().LabelLineHeight(), slack = 20;
  std::map<std::string, int> reach;  // the most pages a label's text may be on
  for (CText* t : labels) {
    const Box b = LabelBox(t, hi);
    reach[Utf16ToUtf8(t->m_text)] += pagesMet(b.left - slack, b.top - slack, b.right + slack, b.bottom + slack);
  }
  std::map<std::string, int> printed;
  for (const PdfWord& w : paged.words)
    if (once.count(w.text)) ++printed[w.text];
  for (const auto& [name, most] : reach) {
    EXPECT_GE(printed[name], 1) << name;
    EXPECT_LE(printed[name], most) << name;
  }

  // Paper the whole map fits on: one page, each label once.
  const PdfLayout whole = PrintToPdf(dir / "whole.pdf", QPageSize::A1);
  EXPECT_EQ(whole.pages, 1);
  printed.clear();
  for (const PdfWord& w : whole.words)
    if (once.count(w.text)) ++printed[w.text];
  EXPECT_EQ(printed, once);
  EXPECT_EQ(PagesInkedInTheMargins(dir / "whole.pdf", dir / "whole", whole.pages, 34), std::vector<int>{});
}

}  // namespace
