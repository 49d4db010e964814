// The sequence view: layout arithmetic with injected measures, typing,
// deletion and selection scripts through the view (each undone to the start
// and redone to the end), the hint handling of Reverse+Complement, the
// numbering origin, wheel notches and a rendered window probed for residue
// and trim pixels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>
#include <QWidget>

#include "SeqWindowHarness.h"
#include "platform/EditView.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/GeneticCode.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqFrame.h"
#include "seqwin/SeqLayout.h"
#include "seqwin/SeqView.h"
#include "shell/DalvicDoc.h"
#include "shell/MainFrame.h"
#include "support/TestData.h"

namespace {

// Returns nullptr for a null document, for a document with no views, and for a first view that is
// not a nucleotide view.
CNucSeqView* ViewOf(CSeqDoc* doc) {
  return doc && !doc->GetViews().empty() ? dynamic_cast<CNucSeqView*>(doc->GetViews().front()) : nullptr;
}

// Copies the residues into a string, so the states kept below do not change when later edits
// change the sequence.
std::string Residues(CSeqDoc* doc) { return std::string(doc->GetSequence().GetResidueView()); }

}  // namespace

TEST(SeqLayout, NumberColumnRowsAndCellsFollowTheMeasures) {
  struct Width {
    int64_t length, origin;
    int W, expected;
  } widths[] = {
      {100, 0, 7, 4 * 7 + 2},    // "100 "
      {5, 0, 7, 3 * 7 + 2},      // at least three characters
      {100, 10, 7, 3 * 7 + 2},   // "90 " and "-9 "
      {10, 1000, 8, 5 * 8 + 2},  // "-999 "
  };
  // The width is the number of characters in the longest number, at least three, times W, plus 2.
  // With length 10 and origin 1000, "-999 " is 5 characters: 5 × 8 + 2 = 42.
  for (const auto& w : widths) EXPECT_EQ(SeqNumberWidth(w.length, w.origin, w.W), w.expected) << w.length;

  struct PerRow {
    int width, N, B, W, expected;
  } rows[] = {
      {300, 30, 3, 7, 33},                // 11 blocks of 3 cells and a half-cell gap
      {300, 30, kUnlimitedBlock, 7, 38},  // cells only
      {300, 30, 10, 7, 30},
      {20, 30, 3, 7, 1},  // nothing fits: still one residue
      {0, 0, 3, 0, 1},
  };
  // After the 30-pixel number column, 270 pixels are left; cells of 7 without gaps give 38
  // residues per row. A width too small for any cell still gives 1.
  for (const auto& r : rows) EXPECT_EQ(SeqResiduesPerRow(r.width, r.N, r.B, r.W), r.expected) << r.width << "/" << r.B;

  // A plain row is 6 pixels taller than H: 12 + 6 = 18.
  EXPECT_EQ(SeqRowHeight(12), 18);
  EXPECT_EQ(NucSeqRowHeight(12, false, 0, false), 6 + 12);
  EXPECT_EQ(NucSeqRowHeight(12, true, 2, true), 6 + 48 + 8);
  EXPECT_EQ(SeqTextTop(12, true), 15);

  struct Shift {
    int frame, R, expected;
  } shifts[] = {{0, 30, 0}, {1, 30, 2}, {2, 30, 1}, {1, 2, 1}, {1, 1, 0}};
  // Every expected shift is below R, so with R = 1 the shift is always 0.
  for (const auto& s : shifts) EXPECT_EQ(SeqFrameShift(s.frame, s.R), s.expected) << s.frame << "/" << s.R;

  SeqGeometry g;
  g.W = 8, g.H = 12, g.N = 40, g.B = 3, g.R = 30, g.s = 0;
  // Cells start right after the number column. Position 3 lies past one block of three cells of 8
  // pixels and a gap of 4.
  EXPECT_EQ(g.CellX(0), 40);
  EXPECT_EQ(g.CellX(3), 40 + 24 + 4);
  struct Click {
    int x, y;
    int64_t pos;
  } clicks[] = {
      {41, 7, 0},               // left half of the first cell
      {45, 7, 1},               // right half: after it
      {40 + 28 + 1, 7, 3},      // first cell of the second block
      {41, 7 + 18, 30},         // second row
      {5000, 7, 30},            // beyond the row: its end
      {41, 7 + 18 * 100, 100},  // beyond the sequence: its end
  };
  // With rows 18 pixels high and 100 residues, a click in a cell's left half gives the position
  // before that residue, a click in its right half gives the one after, and clicks past the end
  // are clamped.
  for (const auto& c : clicks) EXPECT_EQ(SeqPositionAt(g, c.x, c.y, 18, 0, 100), c.pos) << c.x << "," << c.y;
  g.s = 2;  // frame 1: the first row starts two cells in
  // With a shift of 2, the cell that was position 3 becomes position 1.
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
  // Each step lists the residues and caret expected afterwards; a step that changes nothing leaves
  // both as they were.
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
    // A selection may remain only after the steps whose names contain "Shift".
    EXPECT_FALSE(view->HasSelection() && std::string_view(s.what).find("Shift") == std::string_view::npos &&
                 std::string_view(s.what) != "Shift+Left twice")
        << s.what;
    // Only a change in the residues adds a state, so the number of states is one more than the
    // number of undo records.
    if (states.back() != Residues(doc)) states.push_back(Residues(doc));
  }
  // Every change is one record, undone and redone in order.
  for (size_t i = states.size() - 1; i > 0; --i) {
    doc->OnEditUndo();
    EXPECT_EQ(Residues(doc), states[i - 1]);
  }
  // Undoing all the way back to the file's contents clears the modified mark.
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
  // The status-text callback is replaced with one that does nothing, so status updates reach no
  // frame.
  g_pfnSeqStatusText = [](const std::u16string&) {};
  view->SelectRange(2, 5);
  EXPECT_EQ(view->m_nCaret, 5);
  doc->OnReverseComplement();
  // In a sequence of length 10, the selection [2, 5) mirrors to [10 − 5, 10 − 2) = [5, 8).
  EXPECT_EQ(view->m_nSelStart, 5);
  EXPECT_EQ(view->m_nSelEnd, 8);
  EXPECT_EQ(view->m_nCaret, 4);
  EXPECT_EQ(Residues(doc), "TNAACCGGTT");
  doc->OnEditUndo();
  EXPECT_EQ(Residues(doc), "AACCGGTTNA");
  EXPECT_FALSE(doc->m_bReversed);

  // Next "N" from the caret finds the n under it; the origin renumbers.
  view->ClearSelection(8);
  // Searching from caret 8 finds the N at index 8 itself.
  view->OnNextN();
  EXPECT_EQ(view->m_nSelStart, 8);
  view->ClearSelection(9);
  view->OnSetOrigin();
  view->UpdateStatusText();
  // After setting the origin at 9, a residue's number is index − 9 + 1. The selection 0 to 3
  // covers numbers −8 to −6.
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
  struct Case {
    std::vector<short> deltas;
    std::vector<int> notches;
  } cases[] = {{{40, 40, 40}, {1}}, {{250}, {2}}, {{60, -60, 60}, {}}, {{-120, -130}, {-1, -1}}};
  for (const Case& c : cases) {
    CountingView v;
    // Deltas add up until they reach 120, and any remainder is kept: 250 gives 2 notches with 10
    // left over. −120 and −130 each give one notch of −1, because notches are reported per call.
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
  Pump();
  view->OnShowComplement();
  view->OnTranslation(ID_TRANSLATION_THREE);
  doc->SetLeftTrim(20);
  // A left trim of 20 cells should appear in the trim color on the residue row.
  Pump();
  // The block height is the one for complement shown with translation mode 2, the mode the
  // three-frame command sets.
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
        // Only dark pixels to the right of the number column count, so the row numbers alone
        // cannot pass the check.
        if (x > g.N) ++darkRightOfNumbers;
      }
    }
  // Twenty trimmed cells of the residue row are yellow; letters are dark.
  EXPECT_GT(trim, 20 * g.W * (g.H - 4));
  EXPECT_GT(darkRightOfNumbers, 1000);
  // The screenshot is kept in the run folder so the rendering can be looked at afterwards.
  shot.save(QString::fromStdString(run.dir / "pbad30.png"));
  // The first row shows its residues, the complement row below them.
  EXPECT_EQ(Residues(doc).substr(0, 3), "gct");
}

TEST(SeqViewEditing, ALockedDocumentRefusesEditsWithTheNotice) {
  SeqWindowRun run;
  ScratchFile file(std::string(">s\nACGTACGTAC\n"), "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  // The variable is static so the lambda can use it without capturing anything and still convert
  // to the plain function pointer the callback needs.
  static std::u16string notice;
  auto* old = g_pfnStatusNotice;
  g_pfnStatusNotice = [](const std::u16string& text) { notice = text; };
  doc->m_bLocked = true;
  view->SelectRange(2, 4);
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"typing", [&] { view->OnChar('g', 1, 0); }},
      {"Delete", [&] { view->HandleKey(VK_DELETE, false, false); }},
      {"Cut", [&] { view->OnEditCut(); }},
      {"Paste", [&] { view->OnEditPaste(); }},
      {"Delete Trimmed", [&] { doc->OnDeleteTrimmed(); }},
  };
  for (const Case& c : cases) {
    notice.clear();
    c.act();
    EXPECT_EQ(Residues(doc), "ACGTACGTAC") << c.what;
    // Each refused action, whatever its kind, posts the same locked notice.
    EXPECT_EQ(notice, kLockedNotice) << c.what;
  }
  EXPECT_FALSE(doc->IsModified());
  // The previous notice callback is put back for later tests.
  g_pfnStatusNotice = old;
}

TEST(SeqViewEditing, TrimsMoveEachOtherAndDeleteTrimmedTakesTwoSteps) {
  SeqWindowRun run;
  ScratchFile file(">s\n" + std::string(100, 'A') + "\n", "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  ASSERT_NE(doc, nullptr);
  struct Case {
    int64_t setLeft, setRight;
    std::pair<int64_t, int64_t> trims, range;
  } cases[] = {
      {10, 90, {10, 90}, {10, 90}},
      {95, -2, {95, 95}, {95, 95}},      // a left trim beyond the right one takes it along
      {-2, 5, {5, 5}, {5, 5}},           // a right trim before the left one takes it along
      {-1, -1, {-1, -1}, {0, 100}},      // cleared
      {500, -2, {100, -1}, {100, 100}},  // clamped to the length
  };
  for (const Case& c : cases) {
    // −2 means the trim is left unchanged and −1 clears it. A cleared trim gives the whole range
    // [0, 100); a left trim of 500 is clamped to 100 and clears the right trim.
    if (c.setLeft != -2) doc->SetLeftTrim(c.setLeft);
    if (c.setRight != -2) doc->SetRightTrim(c.setRight);
    EXPECT_EQ(doc->GetTrims(), c.trims) << c.setLeft << "/" << c.setRight;
    EXPECT_EQ(doc->GetTrimmedRange(), c.range) << c.setLeft << "/" << c.setRight;
  }
  // Plain nucleotide documents record no trim changes.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->m_undo.CanUndo());
  doc->SetLeftTrim(-1);
  doc->SetLeftTrim(10);
  doc->SetRightTrim(90);
  // Writing to the buffer directly marks the two ends that should remain, without adding an undo
  // record.
  doc->m_Sequence.GetResidueBuffer()[10] = 'C';
  doc->m_Sequence.GetResidueBuffer()[89] = 'G';
  doc->OnDeleteTrimmed();
  // Deleting outside [10, 90) leaves 80 residues: C, 78 A and G.
  EXPECT_EQ(Residues(doc), "C" + std::string(78, 'A') + "G");
  doc->OnEditUndo();
  // Delete Trimmed is two records: the first Undo brings back one side (90 residues), the second
  // brings back the rest (100).
  EXPECT_EQ(doc->GetSequence().GetLength(), 90);
  doc->OnEditUndo();
  EXPECT_EQ(doc->GetSequence().GetLength(), 100);
  EXPECT_FALSE(doc->m_undo.CanUndo());
}

TEST(SeqFrames, EachKindSharesOneSetOfBarsAndTheMainBarsComeBackAfterTheLast) {
  SeqWindowRun run;
  CMainFrame* main = CMainFrame::Get();
  ASSERT_NE(main, nullptr);
  ScratchFile a(std::string(">a\nACGT\n"), "a.fasta");
  ScratchFile b(std::string(">b\nGGCC\n"), "b.fasta");
  auto* docA = run.Open<CNucSeqDoc>(a.Path());
  auto* docB = run.Open<CNucSeqDoc>(b.Path());
  auto* prot = run.Open<CProtSeqDoc>(TestDataPath("fasta/rose.pro"));
  ASSERT_TRUE(docA && docB && prot);
  auto frameOf = [](CDocument* d) { return static_cast<CMDIChildWnd*>(d->GetViews().front()->GetParentFrame()); };
  Pump();
  // Three sequence documents are open, yet only one nucleotide toolbar exists.
  EXPECT_EQ(main->GetMainWindow()->findChildren<QToolBar*>(QStringLiteral("NucleotideToolBar")).size(), 1);
  frameOf(docA)->MDIActivate();
  Pump();
  QToolBar* nucBar = main->GetToolBarBand();
  QWidget* nucDialogBar = main->GetDialogBarBand();
  EXPECT_EQ(nucBar, g_NucSeqBars.toolBar.data());
  EXPECT_EQ(nucDialogBar, g_NucSeqBars.dialogBar.data());
  // The shared bars offer 3 translation frame entries and 7 column entries.
  EXPECT_EQ(g_NucSeqBars.frame->count(), 3);
  EXPECT_EQ(g_NucSeqBars.columns->count(), 7);
  frameOf(docB)->MDIActivate();
  Pump();
  // Activating a second nucleotide window keeps the same bars; only the protein window switches
  // them.
  EXPECT_EQ(main->GetToolBarBand(), nucBar);
  frameOf(prot)->MDIActivate();
  Pump();
  EXPECT_EQ(main->GetToolBarBand(), g_ProtSeqBars.toolBar.data());
  EXPECT_EQ(main->GetDialogBarBand(), g_ProtSeqBars.dialogBar.data());
  // The combo chooses the active view's block size.
  auto* view = dynamic_cast<CSeqView*>(prot->GetViews().front());
  view->OnCommand(MAKEWPARAM(IDC_COMBO_COLUMNS, 9), 6);
  EXPECT_EQ(view->m_nBlockSize, kUnlimitedBlock);
  // Pane text is set here so the check after closing shows it was cleared, not merely empty from
  // the start.
  main->GetStatusBar()->SetPaneText(1, u"Base 12");
  for (CDocument* d : {static_cast<CDocument*>(docA), static_cast<CDocument*>(docB), static_cast<CDocument*>(prot)})
    d->OnCloseDocument();
  Pump();
  EXPECT_EQ(main->GetToolBarBand(), main->GetMainToolBar());
  // No window left: no base or quality text either.
  EXPECT_EQ(main->GetStatusBar()->GetPaneText(1), u"");
}

TEST(SeqViewEditing, ClicksPlaceTheCaretAndDragsSelect) {
  SeqWindowRun run;
  ScratchFile file(">s\n" + std::string(200, 'A') + "\n", "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  const SeqGeometry g = view->Geometry();
  // The y coordinate lies within the residue text of the first row.
  const int y = g.H / 2 + 2;
  auto xOf = [&](int64_t pos) { return g.CellX(pos) + 1; };  // the left half of the cell: before the residue
  view->OnLButtonDown(0, CPoint(xOf(2), y));
  EXPECT_EQ(view->m_nCaret, 2);
  EXPECT_FALSE(view->HasSelection());
  view->OnLButtonUp(0, CPoint(xOf(2), y));
  // A Shift-click extends the selection from the caret at 2 to 6.
  view->OnLButtonDown(MK_SHIFT, CPoint(xOf(6), y));
  EXPECT_EQ(view->m_nSelStart, 2);
  EXPECT_EQ(view->m_nSelEnd, 6);
  view->OnLButtonUp(0, CPoint(xOf(6), y));
  // A click in the number column does nothing.
  view->OnLButtonDown(0, CPoint(0, y));
  EXPECT_EQ(view->m_nSelEnd, 6);
  // A click on the second row.
  view->OnLButtonDown(0, CPoint(xOf(1), y + view->GetBlockHeight(0)));
  // The second row starts at m_nPerRow, so the left half of its cell 1 gives the position
  // m_nPerRow + 1.
  EXPECT_EQ(view->m_nCaret, view->m_nPerRow + 1);
  EXPECT_FALSE(view->HasSelection());
  view->OnLButtonUp(0, CPoint(0, 0));
}

TEST(SeqViewEditing, NewDocumentsTakeTheGeneticCodeSettingWithinTheLoadedCodes) {
  SeqWindowRun run;
  // The codes that ship with the program.
  LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc");
  ASSERT_GT(g_GeneticCodes.m_nCount, 2);
  const int saved = g_nGeneticCode;
  struct Case {
    int setting, code;
  } cases[] = {{-3, 0}, {1, 1}, {1000, g_GeneticCodes.m_nCount - 1}};
  for (const Case& c : cases) {
    g_nGeneticCode = c.setting;
    CNucSeqDoc doc;
    EXPECT_EQ(doc.m_nGeneticCode, c.code) << c.setting;
  }
  // The global setting is restored for later tests.
  g_nGeneticCode = saved;
}

TEST(SeqViewDrawing, AShortSequenceOpensInAWindowOfFiveRows) {
  SeqWindowRun run;
  ScratchFile file(">s\n" + std::string(30, 'A') + "\n", "s.fasta");
  auto* doc = run.Open<CNucSeqDoc>(file.Path());
  CNucSeqView* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  Pump();
  CRect rc;
  view->GetClientRect(&rc);
  // 30 residues fill a single row, yet the window is given five rows.
  EXPECT_EQ(rc.Height(), 5 * view->GetBlockHeight(0));
  EXPECT_EQ(view->m_nVisibleRows, 5);
}

TEST(SeqViewDrawing, AShortSequenceOnTheCommandLineOpensFittedAsThroughFileOpen) {
  // Opened before the main window is shown: the window gets the working
  // size only once the main window has its own, and must be fitted again.
  // Five rows at least; a longer sequence gets the rows it fills.
  for (int residues : {30, 1, 800}) {
    SCOPED_TRACE(residues);
    ScratchFile file(">s\n" + std::string(size_t(residues), 'A') + "\n", "short.fasta");
    SeqWindowRun run({file.Path()});
    ASSERT_TRUE(run.started);
    Pump();
    // Two event passes let the main window take its size before the sequence window is fitted
    // again.
    Pump();
    ASSERT_EQ(g_pNucSeqTemplate->GetDocuments().size(), 1u);
    CNucSeqView* view = ViewOf(static_cast<CSeqDoc*>(g_pNucSeqTemplate->GetDocuments().front()));
    ASSERT_NE(view, nullptr);
    // If, say, m_nPerRow were 60, 800 residues would give 800 / 60 + 1 = 14 rows, while 30 or 1
    // residue gives the minimum of 5.
    const int rows = std::max(5, residues / view->m_nPerRow + 1);
    CRect rc;
    view->GetClientRect(&rc);
    EXPECT_EQ(rc.Height(), rows * view->GetBlockHeight(0));
    EXPECT_EQ(view->m_nVisibleRows, rows);
    // Not the tall working size the main window gives a new window.
    const QSize working = CMainFrame::Get()->DefaultChildSize();
    ASSERT_TRUE(working.isValid());
    EXPECT_LT(view->GetParentFrame()->GetWidget()->height(), working.height());
  }
}

TEST(SeqViewDrawing, TheProgramShowsThreeSequenceWindowsFromItsCommandLine) {
  // A one-record FASTA file made from a real one.
  auto bytes = ReadAllBytes(TestDataPath("fasta/wisteria.nu"));
  ScratchFile fasta(bytes, "one.fasta");
  SeqWindowRun run({TestDataPath("genbank/pBAD30.gb"), TestDataPath("swissprot/P04439.txt"), fasta.Path()});
  ASSERT_TRUE(run.started);
  Pump();
  std::vector<CSeqView*> views;
  for (CDocTemplate* t : {g_pNucSeqTemplate, g_pProtSeqTemplate})
    for (CDocument* d : t->GetDocuments())
      for (CView* v : d->GetViews()) views.push_back(dynamic_cast<CSeqView*>(v));
  ASSERT_EQ(views.size(), 3u);
  QImage shot = CMainFrame::Get()->GetMainWindow()->grab().toImage();
  for (CSeqView* view : views) {
    ASSERT_NE(view, nullptr);
    QWidget* w = view->GetWidget();
    QPoint origin = w->mapTo(CMainFrame::Get()->GetMainWindow(), QPoint(0, 0));
    int dark = 0;
    for (int y = 0; y < w->height(); ++y)
      for (int x = view->Geometry().N; x < w->width() - 20; ++x)
        if (qGray(shot.pixel(origin.x() + x, origin.y() + y)) < 80) ++dark;
    // An empty view has none right of its number column; windows may overlap.
    EXPECT_GT(dark, 100) << Utf16ToUtf8(view->GetDocument()->GetTitle());
  }
}

// The rows' text goes out as one run of glyphs a line: every view must show
// the very pixels of drawing each block of text shaped on its own. Real
// records: the BAC clone with complement, frames, selection and trims at
// several block sizes, a read with its qualities, a protein.
TEST(SeqViewDrawing, RowsDrawTheSamePixelsAsTextShapedBlockByBlock) {
  SeqWindowRun run;
  auto paint = [](CSeqView* view) {
    QImage image(view->GetWidget()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPaintDC dc(view, &painter, CRect(0, 0, image.width(), image.height()));
    view->OnDraw(&dc);
    return image;
  };
  auto compare = [&](CSeqView* view, const std::string& what) {
    const QImage ours = paint(view);
    // The reference image is painted with the text shaped block by block; the flag is cleared
    // again before the comparison.
    CDC::ShapeTabbedTextByParts(true);
    const QImage reference = paint(view);
    CDC::ShapeTabbedTextByParts(false);
    int differ = 0, inked = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) {
        differ += ours.pixel(x, y) != reference.pixel(x, y);
        inked += ours.pixel(x, y) != qRgb(255, 255, 255);
      }
    EXPECT_EQ(differ, 0) << what;
    // The count of non-white pixels makes sure the view really drew something, so two blank images
    // cannot pass.
    EXPECT_GT(inked, 1000) << what;
  };
  struct Case {
    const char* file;
    bool complement;
    int translation, block;
    bool select, quality;
  };
  const Case cases[] = {
      {"genbank/extra_keywords.gb", true, 2, 10, false, false},
      {"genbank/extra_keywords.gb", true, 2, 10, true, false},
      {"genbank/extra_keywords.gb", false, 1, 3, true, false},
      {"genbank/extra_keywords.gb", true, 0, kUnlimitedBlock, false, false},
      {"one read", true, 2, 10, true, true},
      {"genbank/1MRR_A.gp", false, 0, 10, true, false},
  };
  // The first read of a file of 454 reads, 395 bases with their qualities.
  const std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath("fastq/longreads_original_sanger.fastq"));
  const std::string reads(bytes.begin(), bytes.end());
  // Searching from index 1 skips the first record's own header at 0; the + 1 keeps the newline
  // before the second header, so the file holds exactly the first read.
  ScratchFile read(reads.substr(0, reads.find("\n@FSRRS", 1) + 1), "read.fastq");
  for (const Case& c : cases) {
    auto* doc = run.Open<CSeqDoc>(c.file == std::string("one read") ? read.Path() : TestDataPath(c.file));
    ASSERT_NE(doc, nullptr) << c.file;
    CSeqView* view = nullptr;
    for (CView* v : doc->GetViews())
      if ((view = dynamic_cast<CSeqView*>(v))) break;
    ASSERT_NE(view, nullptr) << c.file;
    view->GetParentFrame()->GetWidget()->resize(1200, 700);
    Pump();
    view->m_bShowComplement = c.complement;
    // Quality display is turned on only when the sequence really has qualities.
    view->m_bShowQuality = c.quality && doc->GetSequence().HasQuality();
    if (auto* nuc = dynamic_cast<CNucSeqView*>(view)) nuc->m_nTranslation = c.translation;
    view->m_nBlockSize = c.block;
    view->Relayout();
    // Long sequences are scrolled to about a third of their rows, so the rows drawn come from the
    // middle of the record.
    if (view->GetLength() > 10000) view->ScrollToRow(view->GetLength() / std::max(1, view->m_nPerRow) / 3);
    if (c.select) {
      const int64_t at = view->m_nTopRow * view->m_nPerRow + view->m_nPerRow / 2;
      // The selection starts halfway along the top row and spans three rows, clamped to the
      // length.
      view->SelectRange(at, std::min(at + 3 * view->m_nPerRow, view->GetLength()));
    }
    if (doc->GetSequence().GetLength() > 100) doc->SetLeftTrim(7);
    compare(view, std::string(c.file) + " block " + std::to_string(c.block) + " frames " +
                      std::to_string(c.translation) + (c.select ? " selected" : ""));
    // The modified mark is cleared, whatever this case changed.
    doc->SetModifiedFlag(FALSE);
  }
}
