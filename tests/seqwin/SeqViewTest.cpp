// The sequence view: layout arithmetic with injected measures, typing,
// deletion and selection scripts through the view (each undone to the start
// and redone to the end), the hint handling of Reverse+Complement, the
// numbering origin, wheel notches and a rendered window probed for residue
// and trim pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/EditView.h"
#include "resources/ResourceIds.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqLayout.h"
#include "seqwin/SeqView.h"
#include "support/TestData.h"
#include "SeqWindowHarness.h"

namespace {

CNucSeqView* ViewOf(CSeqDoc* doc) {
  return doc && !doc->GetViews().empty() ? dynamic_cast<CNucSeqView*>(doc->GetViews().front()) : nullptr;
}

std::string Residues(CSeqDoc* doc) { return std::string(doc->GetSequence().GetResidueView()); }

}  // namespace

TEST(SeqLayout, NumberColumnRowsAndCellsFollowTheMeasures) {
  struct Width { int64_t length, origin; int W, expected; } widths[] = {
      {100, 0, 7, 4 * 7 + 2},     // "100 "
      {5, 0, 7, 3 * 7 + 2},       // at least three characters
      {100, 10, 7, 3 * 7 + 2},    // "90 " and "-9 "
      {10, 1000, 8, 5 * 8 + 2},   // "-999 "
  };
  for (const auto& w : widths) EXPECT_EQ(SeqNumberWidth(w.length, w.origin, w.W), w.expected) << w.length;

  struct PerRow { int width, N, B, W, expected; } rows[] = {
      {300, 30, 3, 7, 33},                  // 11 blocks of 3 cells and a half-cell gap
      {300, 30, kUnlimitedBlock, 7, 38},    // cells only
      {300, 30, 10, 7, 30},
      {20, 30, 3, 7, 1},                    // nothing fits: still one residue
      {0, 0, 3, 0, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(SeqResiduesPerRow(r.width, r.N, r.B, r.W), r.expected) << r.width << "/" << r.B;

  EXPECT_EQ(SeqRowHeight(12), 18);
  EXPECT_EQ(NucSeqRowHeight(12, false, 0, false), 6 + 12);
  EXPECT_EQ(NucSeqRowHeight(12, true, 2, true), 6 + 48 + 8);
  EXPECT_EQ(SeqTextTop(12, true), 15);

  struct Shift { int frame, R, expected; } shifts[] = {{0, 30, 0}, {1, 30, 2}, {2, 30, 1}, {1, 2, 1}, {1, 1, 0}};
  for (const auto& s : shifts) EXPECT_EQ(SeqFrameShift(s.frame, s.R), s.expected) << s.frame << "/" << s.R;

  SeqGeometry g;
  g.W = 8, g.H = 12, g.N = 40, g.B = 3, g.R = 30, g.s = 0;
  EXPECT_EQ(g.CellX(0), 40);
  EXPECT_EQ(g.CellX(3), 40 + 24 + 4);
  struct Click { int x, y; int64_t pos; } clicks[] = {
      {41, 7, 0},              // left half of the first cell
      {45, 7, 1},              // right half: after it
      {40 + 28 + 1, 7, 3},     // first cell of the second block
      {41, 7 + 18, 30},        // second row
      {5000, 7, 30},           // beyond the row: its end
      {41, 7 + 18 * 100, 100}, // beyond the sequence: its end
  };
  for (const auto& c : clicks) EXPECT_EQ(SeqPositionAt(g, c.x, c.y, 18, 0, 100), c.pos) << c.x << "," << c.y;
  g.s = 2;  // frame 1: the first row starts two cells in
  EXPECT_EQ(SeqPositionAt(g, 40 + 28 + 1, 7, 18, 0, 100), 1);
}

TEST(SeqViewEditing, TypingDeletionAndSelectionScriptsRoundTripThroughUndo) {
  SeqWindowRun run;
  ScratchFile file(std::string(">s\nACGTACGTAC\n"), "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* residues;
    int64_t caret;
  };
  std::vector<Step> script = {
      {"type g at 0", [&] { view->OnChar('g', 1, 0); }, "gACGTACGTAC", 1},
      {"a digit does nothing", [&] { view->OnChar('1', 1, 0); }, "gACGTACGTAC", 1},
      {"a non-ASCII letter does nothing", [&] { view->OnChar(0x141, 1, 0); }, "gACGTACGTAC", 1},
      {"U+0100 inserts no NUL", [&] { view->OnChar(0x100, 1, 0); }, "gACGTACGTAC", 1},
      {"Backspace", [&] { view->HandleKey(VK_BACK, false, false); }, "ACGTACGTAC", 0},
      {"Backspace at 0", [&] { view->HandleKey(VK_BACK, false, false); }, "ACGTACGTAC", 0},
      {"Ctrl+End", [&] { view->HandleKey(VK_END, false, true); }, "ACGTACGTAC", 10},
      {"Delete at the end", [&] { view->HandleKey(VK_DELETE, false, false); }, "ACGTACGTAC", 10},
      {"Shift+Left twice", [&] { view->HandleKey(VK_LEFT, true, false), view->HandleKey(VK_LEFT, true, false); },
       "ACGTACGTAC", 8},
      {"type over the selection", [&] { view->OnChar('t', 1, 0); }, "ACGTACGTt", 9},
      {"overwrite mode", [&] { view->HandleKey(VK_INSERT, false, false), view->HandleKey(VK_HOME, false, true); },
       "ACGTACGTt", 0},
      {"overwrite a residue", [&] { view->OnChar('c', 1, 0); }, "cCGTACGTt", 1},
      {"Shift+Right, Delete", [&] { view->HandleKey(VK_RIGHT, true, false), view->HandleKey(VK_DELETE, false, false); },
       "cGTACGTt", 1},
      {"overwrite at the end passes count 1", [&] { view->HandleKey(VK_END, false, true), view->OnChar('a', 1, 0); },
       "cGTACGTta", 9},
  };
  std::vector<std::string> states = {Residues(doc)};
  for (const Step& s : script) {
    s.act();
    EXPECT_EQ(Residues(doc), s.residues) << s.what;
    EXPECT_EQ(view->m_nCaret, s.caret) << s.what;
    EXPECT_FALSE(view->HasSelection() && std::string_view(s.what).find("Shift") == std::string_view::npos &&
                 std::string_view(s.what) != "Shift+Left twice")
        << s.what;
    if (states.back() != Residues(doc)) states.push_back(Residues(doc));
  }
  // Every change is one record, undone and redone in order.
  for (size_t i = states.size() - 1; i > 0; --i) {
    doc->OnEditUndo();
    EXPECT_EQ(Residues(doc), states[i - 1]);
  }
  EXPECT_FALSE(doc->IsModified());
  for (size_t i = 1; i < states.size(); ++i) {
    doc->OnEditRedo();
    EXPECT_EQ(Residues(doc), states[i]);
  }
}

TEST(SeqViewEditing, ReverseComplementMirrorsTheSelectionAndOriginRenumbers) {
  SeqWindowRun run;
  ScratchFile file(std::string(">s\nAACCGGTTNA\n"), "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  std::u16string status;
  g_pfnSeqStatusText = [](const std::u16string&) {};
  view->SelectRange(2, 5);
  EXPECT_EQ(view->m_nCaret, 5);
  doc->OnReverseComplement();
  EXPECT_EQ(view->m_nSelStart, 5);
  EXPECT_EQ(view->m_nSelEnd, 8);
  EXPECT_EQ(view->m_nCaret, 4);
  EXPECT_EQ(Residues(doc), "TNAACCGGTT");
  doc->OnEditUndo();
  EXPECT_EQ(Residues(doc), "AACCGGTTNA");
  EXPECT_FALSE(doc->m_bReversed);

  // Next "N" from the caret finds the n under it; the origin renumbers.
  view->ClearSelection(8);
  view->OnNextN();
  EXPECT_EQ(view->m_nSelStart, 8);
  view->ClearSelection(9);
  view->OnSetOrigin();
  view->UpdateStatusText();
  EXPECT_EQ(view->m_strStatus, u"Base 1");
  view->HandleKey(VK_LEFT, false, false);
  view->UpdateStatusText();
  EXPECT_EQ(view->m_strStatus, u"Base 0");
  view->SelectRange(0, 3);
  view->UpdateStatusText();
  EXPECT_EQ(view->m_strStatus, u"Bases -8--6");
  g_pfnSeqStatusText = nullptr;
}

TEST(SeqViewEditing, WheelDeltasBecomeWholeNotches) {
  struct CountingView : CFindView {
    void OnDraw(CDC*) override {}
    BOOL OnWheelScroll(UINT, int n, CPoint) override {
      notches.push_back(n);
      return TRUE;
    }
    std::vector<int> notches;
  };
  struct Case { std::vector<short> deltas; std::vector<int> notches; } cases[] = {
      {{40, 40, 40}, {1}}, {{250}, {2}}, {{60, -60, 60}, {}}, {{-120, -130}, {-1, -1}}};
  for (const Case& c : cases) {
    CountingView v;
    for (short d : c.deltas) EXPECT_TRUE(v.OnMouseWheel(0, d, CPoint(0, 0)));
    EXPECT_EQ(v.notches, c.notches);
  }
}

TEST(SeqViewDrawing, PBad30ShowsResiduesTrimsComplementAndThreeFrames) {
  SeqWindowRun run;
  auto* doc = run.Open<CNucSeqDoc>(TestDataPath("genbank/pBAD30.gb"));
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  QWidget* frame = view->GetParentFrame()->GetWidget();
  frame->resize(700, 500);
  PumpEvents();
  view->OnShowComplement();
  view->OnTranslation(ID_TRANSLATION_THREE);
  doc->SetLeftTrim(20);
  PumpEvents();
  EXPECT_EQ(view->GetBlockHeight(0), NucSeqRowHeight(view->Geometry().H, true, 2, false));
  QWidget* w = view->GetWidget();
  QImage shot = w->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const SeqGeometry g = view->Geometry();
  int trim = 0, dark = 0, darkRightOfNumbers = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      QRgb p = shot.pixel(x, y);
      if (qRed(p) == 231 && qGreen(p) == 231 && qBlue(p) == 111) ++trim;
      if (qGray(p) < 80) {
        ++dark;
        if (x > g.N) ++darkRightOfNumbers;
      }
    }
  // Twenty trimmed cells of the residue row are yellow; letters are dark.
  EXPECT_GT(trim, 20 * g.W * (g.H - 4));
  EXPECT_GT(darkRightOfNumbers, 1000);
  shot.save(QString::fromStdString(run.dir / "pbad30.png"));
  // The first row shows its residues, the complement row below them.
  EXPECT_EQ(Residues(doc).substr(0, 3), "gct");
}
