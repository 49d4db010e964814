// Contig windows offscreen: opening from the project, the layout pass in a
// real window, and the painted pixels of a contig of real traces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QToolBar>
#include <QWidget>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ContigText.h"
#include "appcore/AppSettings.h"
#include "assembly/ContigView.h"
#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "platform/App.h"
#include "platform/Print.h"
#include "platform/ZoomSlider.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/Residues.h"
#include "seqwin/SeqWindows.h"
#include "seqwin/TraceView.h"
#include "shell/DalvicApp.h"
#include "shell/FontCache.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
QRgb Rgb(COLORREF c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Pixels of the rectangle equal to the colour.
int CountPixels(const QImage& img, int x, int y, int w, int h, QRgb colour) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (img.rect().contains(i, j) && (img.pixel(i, j) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

class ContigWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    char t[] = "/tmp/tessarin-contigwin-XXXXXX";
    dir = ::mkdtemp(t);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    AfxGetSettingsStore().Open(dir + "/Tessarin.conf");
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    InstallSequenceWindows();
    InstallProjectWindows();
    ASSERT_TRUE(app.InitInstance());
    Pump();
    saved = g_ProjectSettings;
    g_ProjectSettings.bShowAllBases = g_ProjectSettings.bShowMutations = g_ProjectSettings.bShowDblPeaks = false;
    g_ProjectSettings.bConsensusQuality = true;
    g_ProjectSettings.nConsensusXlat = -1;
    g_bAutoYZoom = false;
  }
  void TearDown() override {
    for (const auto& tmpl : app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(tmpl->GetDocuments())) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    AfxSetMessageBoxHook(nullptr);
    g_ProjectSettings = saved;
    fs::remove_all(dir);
  }

  CSeqProject* NewProject() {
    auto* doc = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr, TRUE));
    Pump();
    if (doc) doc->m_bTrimVector = doc->m_bTrimByQuality = doc->m_bTrimFixed = false;
    return doc;
  }
  static CContigView* ContigViewOf(CSeqProject* doc, const CContig* contig) {
    for (CView* v : doc->GetViews())
      if (auto* cv = dynamic_cast<CContigView*>(v); cv && cv->m_pContig == contig) return cv;
    return nullptr;
  }
  static int CountContigViews(CSeqProject* doc) {
    int n = 0;
    for (CView* v : doc->GetViews()) n += dynamic_cast<CContigView*>(v) != nullptr;
    return n;
  }
  // A contig from text reads (no traces).
  static CContig* AddTextContig(CSeqProject* doc, const char* text) {
    CContigText t = ParseContigText(text);
    for (auto& m : t.members) doc->AppendMember(m.release());
    auto it = doc->MakeContig(doc->m_pLastMember, false);
    return it == doc->m_contigs.end() ? nullptr : &*it;
  }
  // The 3730 read at column 0, a copy of it trimmed by 40 bases on the left
  // and 60 on the right with one base changed at column edit, and a copy
  // trimmed by 20 and 30 that agrees with the read.
  CContig* AddTraceContig(CSeqProject* doc, int64_t& edit) {
    EXPECT_TRUE(doc->AddFile(TestDataPath("abif/3730.ab1")));
    CContigMember* a = doc->m_pLastMember;
    CContigMember* b = doc->AddMemberCopy(a);
    b->m_name = u"3730 trimmed copy";
    b->ApplyTrims(40, b->m_read.GetLength() - 60);
    b->m_nOffset = 40;
    // A well-called base in the middle of the copy becomes another letter.
    edit = -1;
    for (int64_t c = 300; c < 600 && edit < 0; ++c) {
      const uint8_t* qa = a->m_read.GetQualityData(c);
      if (qa && *qa >= 50 && UpperCase(a->m_read.GetResidue(c)) == 'A') edit = c;
    }
    EXPECT_GE(edit, 0);
    b->m_read.SetBasePeak(edit - 40, 1, 'G', 50, -1);
    CContigMember* c = doc->AddMemberCopy(a);
    c->m_name = u"3730 second copy";
    c->ApplyTrims(20, c->m_read.GetLength() - 30);
    c->m_nOffset = 20;
    a->m_pNext = c;
    c->m_pPrev = a;
    c->m_pNext = b;
    b->m_pPrev = c;
    auto it = doc->MakeContig(a, false);
    return it == doc->m_contigs.end() ? nullptr : &*it;
  }
  static QImage Render(CContigView* view) {
    Pump();
    return view->GetWidget()->grab().toImage();
  }

  std::string dir;
  CDalvicApp app;
  CProjectSettings saved;
};
}  // namespace

TEST_F(ContigWindowTest, AContigRowOpensOneWindowPerContigTitledWithProjectAndContig) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  CContig* first = AddTextContig(doc, "ACGTACGTAC\n  GTACGTACGT\n");
  CContig* second = AddTextContig(doc, "TTTTGGGG\n   TGGGGCC\n");
  ASSERT_TRUE(first && second);
  // Through the project window's row, as a double click opens it.
  CProjectView* list = nullptr;
  for (CView* v : doc->GetViews())
    if ((list = dynamic_cast<CProjectView*>(v))) break;
  ASSERT_NE(list, nullptr);
  bool opened = false;
  for (int r = 0; r < list->GetListCtrl().GetItemCount(); ++r)
    if (CProjectItem* item = list->GetRowItem(r); item && item->GetContig() == first) {
      item->Open();
      opened = true;
    }
  ASSERT_TRUE(opened);
  Pump();
  CContigView* view = ContigViewOf(doc, first);
  ASSERT_NE(view, nullptr);
  std::u16string name;
  first->GetName(name, doc->m_nContigNaming);
  EXPECT_EQ(view->GetTitleText(), doc->GetTitle() + u" : " + name);
  EXPECT_EQ(view->GetParentFrame()->GetWindowText(), view->GetTitleText());
  // The project's list window keeps its caption without a ":n".
  EXPECT_EQ(list->GetParentFrame()->GetWindowText(), doc->GetTitle());
  // Opening the same contig again brings its window back; another contig gets its own.
  doc->OpenContigWindow(first);
  EXPECT_EQ(CountContigViews(doc), 1);
  doc->OpenContigWindow(second);
  Pump();
  EXPECT_EQ(CountContigViews(doc), 2);
  EXPECT_NE(ContigViewOf(doc, second), nullptr);
  // The shared bars are on the main window while a contig window is active.
  CMainFrame* main = CMainFrame::Get();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetToolBarBand(), g_ContigBars.toolBar.data());
  EXPECT_EQ(main->GetDialogBarBand(), g_ContigBars.dialogBar.data());
}

TEST_F(ContigWindowTest, LayoutOfRowsNamesDividerAndBands) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  // Without traces: the divider follows the rows and the lower bar is off.
  CContig* plain = AddTextContig(doc, "ACGTACGTACGTACGTACGT\n   TACGTACGTACGTAC\n      GTACGTACGTACGT\n");
  ASSERT_NE(plain, nullptr);
  plain->m_pFirstMember->m_name = u"a";
  plain->m_pFirstMember->m_pNext->m_name = u"a much longer read name";
  plain->m_pFirstMember->m_pNext->m_bReversed = true;
  doc->OpenContigWindow(plain);
  CContigView* view = ContigViewOf(doc, plain);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->GetWidget()->resize(900, 600);
  Pump();
  view->UpdateScrollBars();
  const int h = view->LineHeight();
  EXPECT_EQ(view->m_nVisibleRows, 3);
  EXPECT_EQ(view->m_nDividerY, h * (view->ConsensusRows() + 3) - 1);
  EXPECT_FALSE(view->m_bShowReference);
  EXPECT_FALSE(view->m_wndTraceScroll.GetBar()->isEnabled());
  EXPECT_FALSE(view->m_wndRowScroll.GetBar()->isEnabled());
  // The names column is as wide as the widest label, " <" included.
  {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(g_ArialFont.GetSize(12).m_pFont);
    int widest = 2;
    for (CContigMember* m : view->m_VisibleMembers) widest = std::max(widest, view->MeasureMemberName(&dc, m));
    EXPECT_EQ(view->m_nNameWidth, widest);
    EXPECT_EQ(view->MeasureMemberName(&dc, plain->m_pFirstMember->m_pNext),
              int(dc.GetTextExtent(u"a much longer read name <").cx) + 3);
  }
  // Scrolled past the second read's end (column 18): that read leaves the rows.
  view->m_nFirstColumn = 18;
  view->UpdateScrollBars();
  EXPECT_EQ(view->m_nVisibleRows, 2);
  EXPECT_EQ(view->m_pFirstVisible, plain->m_pFirstMember);
  EXPECT_EQ(std::count(view->m_VisibleMembers.begin(), view->m_VisibleMembers.end(), plain->m_pFirstMember->m_pNext), 0);

  // With traces: bands of at most 200 pixels, the divider leaving 200 pixels.
  int64_t edit = 0;
  CContig* traced = AddTraceContig(doc, edit);
  ASSERT_NE(traced, nullptr);
  doc->OpenContigWindow(traced);
  CContigView* tv = ContigViewOf(doc, traced);
  ASSERT_NE(tv, nullptr);
  struct Case {
    int height;
  };
  for (int height : {700, 330, 180}) {
    SCOPED_TRACE(height);
    tv->GetParentFrame()->GetWidget()->resize(900, height);
    Pump();
    tv->m_nDividerY = 0;
    tv->UpdateScrollBars();
    const int ch = tv->ClientHeight();
    const int d = tv->m_nDividerY;
    EXPECT_EQ(d, contigview::DividerY(tv->ConsensusRows(), 3, h, ch, true, false, 0));
    EXPECT_TRUE(ch - d >= 200 || d == h * (tv->ConsensusRows() + 2) - 1);
    const contigview::BandLayout bands = contigview::ComputeBands(ch - d, 3);
    EXPECT_EQ(tv->m_nBandHeight, bands.bandHeight);
    EXPECT_EQ(tv->m_wndTraceScroll.GetBar()->isEnabled(), bands.barEnabled);
  }
}

TEST_F(ContigWindowTest, ReferenceRowWhenAReferenceOverlapsTheColumns) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  CContig* c = AddTextContig(doc, "ACGTACGTACGTACGTACGT\n    ACGTACGTAC R\n  GTACGTACGTACGTACGT\n");
  ASSERT_NE(c, nullptr);
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->GetWidget()->resize(900, 500);
  Pump();
  view->UpdateScrollBars();
  EXPECT_TRUE(view->m_bShowReference);
  EXPECT_EQ(view->m_nVisibleRows, 2);  // the reference has no read row
  EXPECT_EQ(view->ConsensusRows(), 1 + 1 + contigview::ConsensusRowsK(view->m_nTranslation));
  view->m_nFirstColumn = 15;  // past the reference's end
  view->UpdateScrollBars();
  EXPECT_FALSE(view->m_bShowReference);
}

TEST_F(ContigWindowTest, TranslationModeOfTheLastClosedWindowIsTheNextDefault) {
  CSeqProject* doc = NewProject();
  CContig* c = AddTextContig(doc, "ATGGCCTAAATG\n  GGCCTAAATG\n");
  ASSERT_NE(c, nullptr);
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_nTranslation, -1);
  view->m_nTranslation = 2;
  view->GetParentFrame()->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(CountContigViews(doc), 0);
  EXPECT_EQ(g_ProjectSettings.nConsensusXlat, 2);
  doc->OpenContigWindow(c);
  view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_nTranslation, 2);
  EXPECT_EQ(view->ConsensusRows(), 1 + 3);
}

TEST_F(ContigWindowTest, XZoomSetsThePitchAndIsSharedWithChromatograms) {
  CSeqProject* doc = NewProject();
  CContig* c = AddTextContig(doc, "ACGTACGTAC\n  GTACGTACGT\n");
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  const int w = view->CharWidth();
  EXPECT_EQ(view->m_nColumnPitch, w + 1);
  for (int value : {4096, 2048, 1024, 409, 0}) {
    NMSLIDER n;
    n.idFrom = IDC_XZOOM_SLIDER;
    n.value = value;
    view->SendMessage(WM_NOTIFY, IDC_XZOOM_SLIDER, LPARAM(&n));
    EXPECT_EQ(g_nTraceXZoom, value);
    EXPECT_EQ(view->m_nColumnPitch, std::max(1, value * w / 2048));
  }
  // The Y slider sets the selected read's scale, and nothing without one.
  NMSLIDER y;
  y.idFrom = IDC_YZOOM_SLIDER;
  y.value = 300;
  view->m_pSelMember = nullptr;
  view->SendMessage(WM_NOTIFY, IDC_YZOOM_SLIDER, LPARAM(&y));
  view->m_pSelMember = c->m_pFirstMember;
  view->SendMessage(WM_NOTIFY, IDC_YZOOM_SLIDER, LPARAM(&y));
  EXPECT_EQ(c->m_pFirstMember->m_nTraceScale, 300);
  EXPECT_EQ(c->m_pFirstMember->m_pNext->m_nTraceScale, 32);
  // Overwrite is the default typing mode.
  EXPECT_NE(view->SendMessage(WM_QUERY_OVERWRITE), 0);
}

TEST_F(ContigWindowTest, PaintOfRealTracesShowsStatesMarksAndTraces) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  int64_t edit = 0;
  CContig* c = AddTraceContig(doc, edit);
  ASSERT_NE(c, nullptr);
  g_ProjectSettings.bShowMutations = true;
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->GetWidget()->resize(1000, 700);
  Pump();
  // Columns of known states, no selection, the edited column in view.
  CConsensusSequence& cons = c->m_consensus;
  const int64_t disputed = edit + 4, good = edit + 6;
  cons.GetStateBuffer()[size_t(disputed)] = CConsensusSequence::kDisputed;
  cons.GetStateBuffer()[size_t(good)] = CConsensusSequence::kDisputedGood;
  cons.GetStateBuffer()[size_t(good) + 1] = CConsensusSequence::kAgreed;
  // The calling leaves two good A against one good G undecided (N); the
  // consensus takes the reads' majority as an edit would.
  cons.SetResidue(edit, 1, c->m_pFirstMember->m_read.GetResidue(edit));
  view->m_nSelStart = view->m_nSelEnd = -1;
  view->m_bInConsensus = true;
  view->m_nFirstColumn = edit - 10;
  view->UpdateScrollBars();
  view->Invalidate();
  const QImage img = Render(view);

  const int n = view->m_nNameWidth, p = view->m_nColumnPitch, h = view->LineHeight();
  auto columnX = [&](int64_t col) { return int(n + (col - view->m_nFirstColumn) * p); };
  const int consensusY = h * ((view->m_bShowReference ? 1 : 0) + 1 + (g_ProjectSettings.bConsensusQuality ? 1 : 0));
  // A disputed column: white bold letter on black.
  const int cellArea = p * h;
  EXPECT_GT(CountPixels(img, columnX(disputed), consensusY, p, h, qRgb(0, 0, 0)), cellArea / 2);
  // Disputed but of good quality: black letter on light grey.
  EXPECT_GT(CountPixels(img, columnX(good), consensusY, p, h, Rgb(0xBFBFBF)), cellArea / 2);
  // An agreed column: window background.
  EXPECT_GT(CountPixels(img, columnX(good + 1), consensusY, p, h, Rgb(GetSysColor(COLOR_WINDOW))), cellArea / 2);

  // The mutation mark lies on the read that differs from the consensus only.
  CContigMember* a = c->m_pFirstMember;
  CContigMember* odd = a->m_pNext->m_pNext;

  ASSERT_EQ(odd->m_name, u"3730 trimmed copy");
  ASSERT_EQ(UpperCase(cons.GetResidue(edit)), UpperCase(a->m_read.GetResidue(edit)));
  ASSERT_NE(UpperCase(cons.GetResidue(edit)), UpperCase(odd->m_read.GetResidue(edit - odd->m_nOffset)));
  CContigMember* even = a;
  auto rowY = [&](const CContigMember* m) {
    for (size_t i = 0; i < view->m_VisibleMembers.size(); ++i)
      if (view->m_VisibleMembers[i] == m) return view->ConsensusHeight() + int(i) * h;
    return -1000;
  };
  const QRgb mark = Rgb(g_ProjectSettings.clrMutation);
  EXPECT_GT(CountPixels(img, columnX(edit), rowY(odd), p, h, mark), cellArea / 3);
  EXPECT_EQ(CountPixels(img, columnX(edit), rowY(even), p, h, mark), 0);
  EXPECT_EQ(CountPixels(img, columnX(edit + 1), rowY(odd), p, h, mark), 0);
  // With every base shown in colour there are no marks.
  g_ProjectSettings.bShowAllBases = true;
  view->Invalidate();
  const QImage allBases = Render(view);
  EXPECT_EQ(CountPixels(allBases, columnX(edit), rowY(odd), p, h, mark), 0);
  g_ProjectSettings.bShowAllBases = false;

  // The chromatogram pane holds trace colours in both bands.
  const int d = view->m_nDividerY, band = view->m_nBandHeight;
  for (int k = 0; k < 3 && d + k * band + 3 * h < img.height(); ++k) {
    const int top = d + 1 + k * band + 3 * h, bottom = std::min(d + (k + 1) * band, img.height());
    int coloured = 0;
    for (COLORREF colour : {g_DisplayColors[kColorA], g_DisplayColors[kColorC], g_DisplayColors[kColorG],
                            g_DisplayColors[kColorT]})
      coloured += CountPixels(img, n, top, img.width() - n - 30, bottom - top, Rgb(colour));
    EXPECT_GT(coloured, 200) << "band " << k;
  }
}

// The guide line over the chromatogram bands: shown while the button is held
// in a band (not when the press lands on a band's bases, which places the
// caret there), following the pointer, and gone once the pointer moves with
// the button up.
TEST_F(ContigWindowTest, GuideLineFollowsTheHeldButtonInTheBands) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  int64_t edit = 0;
  CContig* c = AddTraceContig(doc, edit);
  ASSERT_NE(c, nullptr);
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->GetWidget()->resize(1000, 700);
  Render(view);
  const int N = view->m_nNameWidth, H = view->LineHeight(), D = view->m_nDividerY, B = view->m_nBandHeight;
  ASSERT_GT(B, 3 * H);
  const int numbers = D + H / 2;  // the first band's number row
  const int q = c->m_pFirstMember->m_read.HasQuality() ? H - H / 3 : 0;
  const int bases = D + H + q + H / 2;  // its base letters
  auto line = [&]() -> QRect {
    return view->m_wndTraceLine.GetSafeHwnd() ? view->m_wndTraceLine.GetWidget()->geometry() : QRect();
  };
  view->OnLButtonDown(MK_LBUTTON, CPoint(N + 50, numbers));
  EXPECT_EQ(view->m_nTraceLineX, 50);
  EXPECT_EQ(line(), QRect(N + 50, D + 2, 1, B - 3));
  view->OnMouseMove(MK_LBUTTON, CPoint(N + 80, numbers));
  EXPECT_EQ(view->m_nTraceLineX, 80);
  EXPECT_EQ(line(), QRect(N + 80, D + 2, 1, B - 3));
  // Once shown it follows over the bases too.
  view->OnMouseMove(MK_LBUTTON, CPoint(N + 90, bases));
  EXPECT_EQ(view->m_nTraceLineX, 90);
  EXPECT_EQ(line().x(), N + 90);
  view->OnLButtonUp(0, CPoint(N + 90, bases));
  view->OnMouseMove(0, CPoint(N + 95, numbers));
  EXPECT_EQ(view->m_nTraceLineX, -1);
  EXPECT_FALSE(view->m_wndTraceLine.GetSafeHwnd());
  // A press on a band's bases puts the caret into that read instead.
  view->OnLButtonDown(MK_LBUTTON, CPoint(N + 80, bases));
  EXPECT_EQ(view->m_nTraceLineX, -1);
  EXPECT_FALSE(view->m_wndTraceLine.GetSafeHwnd());
  EXPECT_FALSE(view->m_bInConsensus);
  EXPECT_NE(view->m_pSelMember, nullptr);
  view->OnLButtonUp(0, CPoint(N + 80, bases));
}

TEST_F(ContigWindowTest, ShiftWheelNoticeComesWithTheFirstBarScrollOfTheRunOnly) {
  CSeqProject* doc = NewProject();
  CContig* c = AddTextContig(doc, "ACGTACGTAC\n  GTACGTACGT\n");
  doc->OpenContigWindow(c);
  CContigView* view = ContigViewOf(doc, c);
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<CContigFrame*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  CStatusBar* status = CMainFrame::Get()->GetStatusBar();
  const std::u16string notice = u"Shift+mousewheel scrolls the alignment windows vertically";
  status->SetPaneText(0, u"x");
  frame->OnBarScroll(SB_LINEDOWN, 0, &view->m_wndRowScroll);
  // Shown now, unless an earlier test of this program already scrolled.
  const std::u16string first = status->GetPaneText(0);
  EXPECT_TRUE(first == notice || first == u"x") << Utf16ToUtf8(first);
  status->SetPaneText(0, u"y");
  frame->OnBarScroll(SB_LINEDOWN, 0, &view->m_wndTraceScroll);
  doc->OpenContigWindow(AddTextContig(doc, "TTTTGGGG\n   TGGGGCC\n"));
  frame->OnBarScroll(SB_LINEUP, 0, &view->m_wndRowScroll);
  EXPECT_EQ(status->GetPaneText(0), u"y");
}

// Columns that no read covers (a contig from a damaged file) print as the
// consensus alone: one sheet, no rows, no bands.
TEST_F(ContigWindowTest, PrintPreviewOfColumnsWithoutReads) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  CContig* contig = AddTextContig(doc, "ACGTAC\n        GTACGT\n");
  ASSERT_NE(contig, nullptr);
  ASSERT_EQ(contig->m_consensus.GetLength(), 14);
  doc->OpenContigWindow(contig);
  CContigView* view = ContigViewOf(doc, contig);
  ASSERT_NE(view, nullptr);
  Pump();
  int pages = -1;
  AfxSetPrintUiHook([&](QDialog& dlg) {
    if (auto* widget = dlg.findChild<QPrintPreviewWidget*>()) {
      widget->updatePreview();
      pages = widget->pageCount();
    }
    return QDialog::Rejected;
  });
  view->m_nSelStart = 6;
  view->m_nSelEnd = 8;
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  EXPECT_EQ(pages, 1);
  // Beside them, the reads print as usual.
  view->m_nSelStart = 4;
  view->m_nSelEnd = 10;
  pages = -1;
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  EXPECT_GE(pages, 1);
  AfxSetPrintUiHook(nullptr);
}

// Options/Auto Y-Zoom chosen in a chromatogram window reaches the contig
// windows too: turned off, their reads go back to the plain scale.
TEST_F(ContigWindowTest, AutoYZoomFromAChromatogramWindowRescalesContigWindows) {
  CSeqProject* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  int64_t edit = -1;
  CContig* contig = AddTraceContig(doc, edit);
  ASSERT_NE(contig, nullptr);
  doc->OpenContigWindow(contig);
  Pump();
  ASSERT_NE(ContigViewOf(doc, contig), nullptr);
  const bool inEditor = g_bOpenTracesInSeqEditor;
  g_bOpenTracesInSeqEditor = false;  // the chromatogram window, not the sequence editor
  CDocument* trace = OpenOneFile(TestDataPath("abif/310.ab1"));
  g_bOpenTracesInSeqEditor = inEditor;
  ASSERT_NE(trace, nullptr);
  Pump();
  CTraceView* chromatogram = nullptr;
  for (CView* v : trace->GetViews()) chromatogram = chromatogram ? chromatogram : dynamic_cast<CTraceView*>(v);
  ASSERT_NE(chromatogram, nullptr);
  g_bAutoYZoom = true;
  for (CContigMember* m = contig->m_pFirstMember; m; m = m->m_pNext) m->m_nTraceScale = 77;
  chromatogram->SendMessage(WM_COMMAND, ID_AUTO_YZOOM, 0);
  Pump();
  EXPECT_FALSE(g_bAutoYZoom);
  for (CContigMember* m = contig->m_pFirstMember; m; m = m->m_pNext) EXPECT_EQ(m->m_nTraceScale, 32);
}
