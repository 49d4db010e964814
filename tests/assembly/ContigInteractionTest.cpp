// The contig window's behaviour on offscreen windows: keys, mouse, commands, update
// hints from other contigs, the window's accelerators and printing to PDF.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContigText.h"
#include "appcore/AppSettings.h"
#include "assembly/ContigMenu.h"
#include "assembly/ContigPrint.h"
#include "assembly/ContigView.h"
#include "assembly/ProjectView.h"
#include "assembly/SeqProject.h"
#include "platform/App.h"
#include "platform/Print.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Text.h"
#include "resources/ResourceIds.h"
#include "seqdata/TraceSequence.h"
#include "seqwin/MutationDlg.h"
#include "seqwin/SeqView.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include "shell/MainFrame.h"
#include "shell/OpenPath.h"
#include "shell/PrintFit.h"
#include "support/TestApp.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {
// Runs the command through popen and returns everything it wrote to standard output, read in
// chunks of up to 4096 bytes until fread returns 0. If popen fails the result is empty. An empty
// result is what the printing tests read as "tool not installed" from `command -v`. Standard error
// is only included when the command redirects it itself, as the qpdf check does with 2>&1.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Wraps the text in single quotes so the shell takes a temporary-directory path as one word, even
// when it holds spaces.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Every test gets a new application, a temporary directory, a settings file inside it and hooks in
// place of message boxes. Nothing is left over from an earlier test.
class ContigViewTest : public ::testing::Test {
 protected:
  // EnsureTestApp runs first. The settings store is opened on the temporary directory's file
  // before InitInstance, so start-up reads that file; ContigViewSettingsTest depends on this by
  // writing values into it first. Plain message boxes answer IDOK. OK/Cancel boxes also answer
  // IDOK and are recorded as "text|caption" in boxes, which is why tests search for "|Remove
  // Sequence" and similar captions.
  void SetUp() override {
    EnsureTestApp();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    SetOkCancelBoxHook([this](const std::u16string& text, const std::u16string& caption) {
      boxes.push_back(text + u"|" + caption);
      return IDOK;
    });
    // The hook has no capture, so it can only write the static s_status that
    // StatusTextFollowsTheCaret compares with the view's own status string.
    g_pfnSeqStatusText = [](const std::u16string& text) { s_status = text; };
    InstallSequenceWindows();
    InstallProjectWindows();
    // ASSERT inside SetUp ends the test at once if the application does not start, before any view
    // is opened.
    ASSERT_TRUE(app.InitInstance());
    Pump();
    // Both display options start off, so each test begins in the same drawing mode regardless of
    // the settings the previous test left.
    g_ProjectSettings.bShowAllBases = false;
    g_ProjectSettings.bShowMutations = false;
    // Opening with no path makes a new, empty project document; Open appends every contig and read
    // to it.
    project = dynamic_cast<CSeqProject*>(g_pProjectTemplate->OpenDocumentFile(nullptr));
    ASSERT_NE(project, nullptr);
    Pump();
  }
  // The print hook is cleared first. Every document of every template is then marked unmodified so
  // ExitInstance finds nothing to save. The loop walks a copy of each template's document list.
  void TearDown() override {
    AfxSetPrintUiHook(nullptr);
    for (const auto& t : app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    // The box hooks are reset only after ExitInstance, so any box shown while the application
    // shuts down is still answered by the hooks.
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    g_pfnSeqStatusText = nullptr;
    // Printing tests set this global; resetting it here keeps the fit-to-one-page mode from
    // carrying into the next test.
    g_bPrintFitOnePage = false;
  }

  // A contig of the project from text, opened in its window.
  CContigView* Open(const std::string& text, const char* name = nullptr, const std::vector<std::string>& names = {}) {
    // ParseContigText turns the text into members and, when the text has "= " and "! " lines, a
    // consensus with per-column states.
    CContigText t = ParseContigText(text);
    CContigMember* first = nullptr;
    int n = 0;
    // The first member becomes the head of the contig's chain. A name from names replaces the
    // parsed one by position. "read" plus a 1-based index is used only when the member is still
    // unnamed, so names such as r0 and r1 in the other tests come from the parser.
    for (auto& m : t.members) {
      if (!first) first = m.get();
      if (size_t(n) < names.size()) m->m_name = Utf8ToUtf16(names[size_t(n)]);
      if (m->m_name.empty()) m->m_name = Utf8ToUtf16("read" + std::to_string(n + 1));
      ++n;
      // release() hands each member to the project; the entry left in t.members is then empty.
      project->AppendMember(m.release());
    }
    // The contig is built over the chain starting at first, using the project's minimum delta
    // quality and IUPAC setting.
    project->m_contigs.emplace_back(project, first, project->m_nMinDeltaQ, project->m_bUseIupac);
    CContig& contig = project->m_contigs.back();
    // A consensus is taken from the text only when the text gave one. States are recomputed from
    // the reads when their count differs from the length, that is when no "! " line supplied them.
    // With kTwoReads there is no "= " line, so the contig keeps the consensus it built itself.
    if (t.consensus.GetLength() > 0) {
      contig.m_consensus = std::move(t.consensus);
      if (contig.m_consensus.GetStates().size() != size_t(contig.m_consensus.GetLength()))
        contig.m_consensus.ComputeStates(contig.m_pFirstMember);
    }
    // Without a name the contig keeps its generated one; CopyInFastaUsesTheGeneratedContigName
    // expects it to begin with "Contig".
    if (name) contig.m_name = Utf8ToUtf16(name);
    project->NumberContigs();
    project->OpenContigWindow(&contig);
    Pump();
    // Returns nullptr if no view for the contig appeared after the pump; callers check this with
    // ASSERT_NE before using the view.
    return ViewOf(&contig);
  }
  // Finds the contig view showing this contig among the project's views. It returns nullptr once
  // that window has closed, which is how the closing tests detect the close.
  CContigView* ViewOf(const CContig* contig) {
    for (CView* v : project->GetViews())
      if (auto* c = dynamic_cast<CContigView*>(v); c && c->m_pContig == contig) return c;
    return nullptr;
  }
  QWidget* W(CContigView* v) { return v->GetWidget(); }
  // Sends a real key press to the view's widget and pumps events, so any queued updates have run
  // before the test reads the view's state.
  void Key(CContigView* v, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(W(v), key, mods);
    Pump();
  }
  // Sends one character as typed text, which arrives the same way a user's key press would.
  void Type(CContigView* v, char c) {
    QTest::keyClicks(W(v), QString(QChar(c)));
    Pump();
  }
  // The point of a column's left edge in a read row (row index among the shown rows).
  CPoint Cell(CContigView* v, int64_t column, int row) {
    // x is one pixel inside the column's left edge, so the point cannot fall on the previous
    // column. For example, with a 100-pixel names column, a pitch of 10 and first column 0, column
    // 8 gives 100 + 80 + 1 = 181. y is the middle of the given row below the consensus pane.
    const int x = v->m_nNameWidth + int((column - v->m_nFirstColumn) * v->m_nColumnPitch) + 1;
    const int y = v->ConsensusHeight() + row * v->LineHeight() + v->LineHeight() / 2;
    return CPoint(x, y);
  }
  // The consensus residues as a std::string, compared before and after an edit.
  std::string Consensus(const CContigView* v) { return std::string(v->m_pContig->m_consensus.GetResidueView()); }

  // Static, because the status hook installed in SetUp captures nothing and so can reach only
  // static storage.
  static inline std::u16string s_status;
  // Declared before app, so the directory exists for the whole life of the application and is
  // removed only after the application object is destroyed.
  TempDir dir;
  CDalvicApp app;
  CSeqProject* project = nullptr;
  // Each OK/Cancel box shown, as "text|caption", in the order the boxes appeared.
  std::vector<std::u16string> boxes;
};

// The first read covers columns 0..19. The second starts at column 5 with 20 bases and agrees with
// the first over columns 5..19. Its last five bases, AAAAA, stand alone past the first read's end.
const char kTwoReads[] =
    "ACGTACGTACGTACGTACGT\n"
    "     CGTACGTACGTACGTAAAAA\n";

}  // namespace

// Each case is an edit with nothing to act on, tried in both overwrite and insert mode. Comparing
// the history's current pointer shows that no undo step was recorded.
TEST_F(ContigViewTest, EditsThatDoNothingLeaveContigAndHistoryAlone) {
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  W(v)->setFocus();
  const std::string before = Consensus(v);
  const int64_t L = v->GetLength();
  struct Case {
    const char* what;
    bool inConsensus;
    int64_t caret;
    Qt::Key key;
    char letter;
  };
  CContigMember* second = v->m_pContig->m_pFirstMember->m_pNext;
  // The consensus cases sit at the contig's two ends. The read cases put the caret just outside
  // the second read or on its boundary, with that read selected so the edit would apply to it.
  const Case cases[] = {
      {"Backspace at column 0", true, 0, Qt::Key_Backspace, 0},
      {"Delete at L", true, L, Qt::Key_Delete, 0},
      {"overwrite at L", true, L, Qt::Key_unknown, 'A'},
      {"typing after the read's last base", false, second->GetEnd(), Qt::Key_unknown, 'A'},
      {"typing before the read's start", false, second->m_nOffset - 1, Qt::Key_unknown, 'A'},
      {"Backspace at the read's start", false, second->m_nOffset, Qt::Key_Backspace, 0},
      {"Delete at the read's end", false, second->GetEnd(), Qt::Key_Delete, 0},
  };
  for (bool insert : {false, true})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (insert ? " (insert)" : ""));
      v->m_bInsertMode = insert;
      // The selection is cleared before the caret is set directly, so no selection left by the
      // previous case turns the key into a delete of selected columns.
      v->CollapseSelection(-1);
      v->m_bInConsensus = k.inConsensus;
      v->m_pSelMember = k.inConsensus ? nullptr : second;
      v->m_nCaret = k.caret;
      const CUndo* history = v->m_pContig->m_history.m_pCurrent;
      // Cases with a letter go straight to OnChar; their key field (Key_unknown) is unused. Cases
      // without a letter send a real key press.
      if (k.letter)
        v->OnChar(UINT(k.letter), 1, 0);
      else
        Key(v, k.key);
      EXPECT_EQ(Consensus(v), before);
      EXPECT_EQ(v->m_pContig->m_history.m_pCurrent, history);
    }
}

// In overwrite mode, 'T' at caret 2 replaces the G at column 2: "ACGT" becomes "ACTT" and the
// caret moves to 3.
TEST_F(ContigViewTest, TypingMovesTheCaretOnlyWhenTheEditTookPlace) {
  CContigView* v = Open(kTwoReads);
  W(v)->setFocus();
  v->CollapseSelection(-1);
  v->m_bInConsensus = true;
  v->SetCaret(2);
  v->OnChar('T', 1, 0);
  EXPECT_EQ(Consensus(v).substr(0, 4), "ACTT");
  EXPECT_EQ(v->m_nCaret, 3);
  // Locked: the notice and nothing else.
  project->m_bLocked = true;
  // The main frame is fetched before the locked edits; its status bar pane 0 carries the lock
  // notice checked below.
  CMainFrame* main = CMainFrame::Get();
  v->OnChar('G', 1, 0);
  Key(v, Qt::Key_Delete);
  EXPECT_EQ(Consensus(v).substr(0, 4), "ACTT");
  EXPECT_EQ(v->m_nCaret, 3);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Utf16ToUtf8(main->GetStatusBar()->GetPaneText(0)),
            "The sequence is locked. Press the lock button to unlock.");
  // The lock is lifted again so teardown finds the project editable.
  project->m_bLocked = false;
}

// A new window selects the first column whose state is '0' past column 0, as a one-column
// selection. In "01111011…" column 0 is skipped and column 5 gives 5..6. In "0111…" the only '0'
// is column 0, so nothing is selected (-1, -1).
TEST_F(ContigViewTest, NewWindowSelectsTheFirstErrorAfterColumnZero) {
  struct Case {
    const char* states;
    int64_t start, end;
  };
  const Case cases[] = {{"! 01111011111111111111\n", 5, 6}, {"! 01111111111111111111\n", -1, -1}};
  for (const Case& k : cases) {
    // Two identical reads, a "= " consensus line and a "! " state line, one character per column.
    CContigView* v = Open(std::string("ACGTACGTACGTACGTACGT\nACGTACGTACGTACGTACGT\n= ACGTACGTACGTACGTACGT\n") + k.states);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_nSelStart, k.start) << k.states;
    EXPECT_EQ(v->m_nSelEnd, k.end) << k.states;
    EXPECT_TRUE(v->m_bInConsensus);
  }
}

// A new window runs Next Error before the window system has given the view
// its size (on X11 the view is then far narrower than one column); the
// selected column must be in view once the window has its size.
TEST_F(ContigViewTest, NextErrorInATooNarrowViewShowsTheColumnOnceSized) {
  // 400 columns with a single '0' state at column 300. The two long read names make the names
  // column wide, so the view can be made narrower than its bases area.
  std::string bases;
  for (int i = 0; i < 100; ++i) bases += "ACGT";
  std::string states(400, '1');
  states[300] = '0';
  CContigView* v = Open(bases + "\n" + bases + "\n= " + bases + "\n! " + states + "\n", nullptr,
                        {"pBAD30_F05_forward_read", "pBAD30_R05_reverse_read"});
  ASSERT_NE(v, nullptr);
  auto* frame = dynamic_cast<CContigFrame*>(v->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  // The view is resized to only 30 pixels past the names column before Next Error runs, matching
  // the case described above the test.
  frame->GetSubWindow()->resize(v->m_nNameWidth + 30, 300);
  Pump();
  // The caret and the scroll are both set to column 0, so the search starts at the beginning and
  // column 300 is off-screen when it is found.
  v->CollapseSelection(0);
  v->ScrollToColumn(0);
  v->SendMessage(WM_COMMAND, ID_NEXT_ERROR, 0);
  ASSERT_EQ(v->m_nSelStart, 300);
  for (int width : {500, 900}) {
    SCOPED_TRACE(width);
    frame->GetSubWindow()->resize(width, 300);
    Pump();
    CRect client;
    v->GetClientRect(&client);
    // Whole columns that fit beside the names column. Column 300 must lie in [first column, first
    // column + visible) at each of the two widths.
    const int64_t visible = (client.Width() - v->m_nNameWidth) / v->m_nColumnPitch;
    ASSERT_GT(visible, 5);
    EXPECT_LE(v->m_nFirstColumn, 300);
    EXPECT_LT(300, v->m_nFirstColumn + visible);
  }
}

// The press takes the mouse for the view (the scroll area), so the window
// system delivers the rest of the click to the area, not to its viewport:
// the view must still see the release and give the mouse back, or no other
// window gets a click again.
TEST_F(ContigViewTest, AClickGivesTheMouseBack) {
  // The point is column 3 (plus one pixel) on the consensus row. That row is found by subtracting
  // the translation rows from the consensus rows, the same formula ClicksPlaceTheCaretInTheirRow
  // uses.
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  auto* area = qobject_cast<QAbstractScrollArea*>(W(v));
  ASSERT_NE(area, nullptr);
  const int H = v->LineHeight();
  const QPoint consensus(v->m_nNameWidth + 3 * v->m_nColumnPitch + 1,
                         H * (v->ConsensusRows() - contigview::ConsensusRowsK(v->m_nTranslation) + 1) + H / 2);
  // The press goes to the viewport like a real click; afterwards the scroll area itself holds the
  // mouse grab.
  QTest::mousePress(area->viewport(), Qt::LeftButton, Qt::NoModifier, consensus);
  Pump();
  ASSERT_TRUE(v->m_bMouseSelecting);
  ASSERT_EQ(QWidget::mouseGrabber(), area);
  // The move and release are built in the area's coordinates and sent to the area, not to the
  // viewport, because the grab sends them there. The move carries LeftButton as held, so it
  // extends the selection past one column.
  const QPoint moved = consensus + QPoint(3 * v->m_nColumnPitch, 0);
  const QPointF at = area->viewport()->mapTo(area, QPointF(moved));
  QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  EXPECT_GT(v->m_nSelEnd - v->m_nSelStart, 1);
  QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(area, &release);
  Pump();
  EXPECT_FALSE(v->m_bMouseSelecting);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  // Any grab still held is released, so a failure here does not leave every later test unable to
  // click.
  if (QWidget* stuck = QWidget::mouseGrabber()) stuck->releaseMouse();
}

// Alt with a letter is a menu or window key, never a base typed in.
TEST_F(ContigViewTest, AltWithALetterTypesNothing) {
  // G is a base letter and D and K are IUPAC codes, so each would be accepted without Alt. They
  // are tried with Alt and with Alt+Shift, and none may change the consensus or move the caret.
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  W(v)->setFocus();
  v->CollapseSelection(-1);
  v->m_bInConsensus = true;
  v->SetCaret(2);
  const std::string before = Consensus(v);
  for (Qt::Key key : {Qt::Key_D, Qt::Key_G, Qt::Key_K}) {
    Key(v, key, Qt::AltModifier);
    Key(v, key, Qt::AltModifier | Qt::ShiftModifier);
  }
  EXPECT_EQ(Consensus(v), before);
  EXPECT_EQ(v->m_nCaret, 2);
  // Without Alt the letter is typed.
  Key(v, Qt::Key_T);
  EXPECT_NE(Consensus(v), before);
  EXPECT_EQ(v->m_nCaret, 3);
}

// Caret at 5 extended to 7 selects columns 5 and 6 (end exclusive). The status text shows them
// 1-based as "Bases 6-7", and the view's own copy of the status matches what the hook received.
TEST_F(ContigViewTest, StatusTextFollowsTheCaret) {
  CContigView* v = Open(kTwoReads);
  W(v)->setFocus();
  v->CollapseSelection(-1);
  v->m_bInConsensus = true;
  v->SetCaret(5);
  v->ExtendSelection(7);
  EXPECT_EQ(Utf16ToUtf8(s_status), "Bases 6-7");
  EXPECT_EQ(v->m_strStatus, s_status);
}

// Four identical reads, which the parser names r0..r3; names() lists them in their shown order.
TEST_F(ContigViewTest, RowDragRecordsOneReorderAndDraggingBackNone) {
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "ACGTACGTACGTACGTACGT\n"
      "ACGTACGTACGTACGTACGT\n"
      "ACGTACGTACGTACGTACGT\n");
  ASSERT_EQ(v->m_VisibleMembers.size(), 4u);
  auto names = [&] {
    std::string s;
    for (CContigMember* m : v->m_VisibleMembers) s += Utf16ToUtf8(m->m_name) + " ";
    return s;
  };
  // x = 5 is in the names column, where a press starts a row drag rather than a base selection.
  const int x = 5;
  const auto rowY = [&](int row) { return v->ConsensusHeight() + row * v->LineHeight() + v->LineHeight() / 2; };
  struct Case {
    std::vector<int> moves;
    bool recorded;
    const char* after;
  };
  // First case: r0 is dragged from row 0 over rows 1 and 2, ends in row 2, and one reorder is
  // recorded. Second case starts from that order, so row 0 now holds r1; its drag ends back on row
  // 0, the order stays the same and no undo step is recorded.
  const Case cases[] = {{{1, 2}, true, "r1 r2 r0 r3 "}, {{1, 2, 0}, false, "r1 r2 r0 r3 "}};
  for (const Case& k : cases) {
    const CUndo* before = v->m_pContig->m_history.m_pCurrent;
    v->OnLButtonDown(MK_LBUTTON, CPoint(x, rowY(0)));
    for (int r : k.moves) v->OnMouseMove(MK_LBUTTON, CPoint(x, rowY(r)));
    v->OnLButtonUp(0, CPoint(x, rowY(k.moves.back())));
    Pump();
    // The scroll bars are refreshed after the drop, before names() reads the visible members.
    v->UpdateScrollBars();
    EXPECT_EQ(v->m_pContig->m_history.m_pCurrent != before, k.recorded);
    EXPECT_EQ(names(), k.after);
  }
}

// Dragging the divider 1.5 rows down makes the pane height fixed during the move. On release the
// divider snaps so that divider + 1 is a multiple of the row height; with H = 16 that means values
// such as 47 or 63.
TEST_F(ContigViewTest, DividerSnapsToARowBoundary) {
  CContigView* v = Open(kTwoReads);
  const int H = v->LineHeight();
  const int D = v->m_nDividerY;
  v->OnLButtonDown(MK_LBUTTON, CPoint(100, D));
  v->OnMouseMove(MK_LBUTTON, CPoint(100, D + H + H / 2));
  EXPECT_TRUE(v->m_bFixedPaneHeight);
  v->OnLButtonUp(0, CPoint(100, D + H + H / 2));
  EXPECT_EQ((v->m_nDividerY + 1) % H, 0) << v->m_nDividerY;
  EXPECT_GT(v->m_nDividerY, D);
}

// Dragging the names-column border: the border follows the pointer, never
// narrower than 2 pixels; the width then stays through later layout passes,
// and the drag ends with the button.
TEST_F(ContigViewTest, NameColumnBorderFollowsTheDrag) {
  // The press is 3 pixels left of the bases area, on the border. Each move keeps that 3-pixel
  // offset, so the width equals pointer x + 3: N+40 gives N+43, 20 gives 23, and N+7 gives N+10. A
  // pointer at -10 would give -7 and is clamped to 2.
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  const int N = v->m_nNameWidth;
  ASSERT_FALSE(v->m_bFixedNameWidth);
  const int y = Cell(v, 8, 1).y;
  v->OnLButtonDown(MK_LBUTTON, CPoint(N - 3, y));  // on the border, 3 pixels left of the bases
  struct Move {
    int x, width;
  } moves[] = {{N + 40, N + 43}, {20, 23}, {-10, 2}, {N + 7, N + 10}};
  for (const Move& m : moves) {
    v->OnMouseMove(MK_LBUTTON, CPoint(m.x, y));
    EXPECT_EQ(v->m_nNameWidth, m.width) << "pointer at " << m.x;
  }
  EXPECT_TRUE(v->m_bFixedNameWidth);
  // After the release, a move with no button held changes nothing, so the drag ended with the
  // button.
  v->OnLButtonUp(0, CPoint(N + 7, y));
  v->OnMouseMove(0, CPoint(N + 100, y));
  EXPECT_EQ(v->m_nNameWidth, N + 10);
  // Resizing, invalidating and grabbing an image of the widget (which paints it offscreen) run the
  // layout again. The fixed width must survive that pass.
  v->GetParentFrame()->GetWidget()->resize(700, 400);
  v->Invalidate();
  W(v)->grab();
  Pump();
  EXPECT_EQ(v->m_nNameWidth, N + 10);
  // The border is not a place to select from.
  EXPECT_EQ(v->m_pSelMember, nullptr);
}

// Both reads hold N at column 7. With the second read selected and the caret at 1, Tab selects
// 7..8 in that same read instead of moving to the consensus.
TEST_F(ContigViewTest, NextNFromAReadRowSelectsInThatRow) {
  CContigView* v = Open(
      "ACGTACGNACGTACGTACGT\n"
      "ACGTACGNACGTACGTACGT\n");
  W(v)->setFocus();
  CContigMember* read = v->m_pContig->m_pFirstMember->m_pNext;
  v->m_bInConsensus = false;
  v->SelectMember(read);
  v->CollapseSelection(1);
  Key(v, Qt::Key_Tab);
  EXPECT_EQ(v->m_nSelStart, 7);
  EXPECT_EQ(v->m_nSelEnd, 8);
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_pSelMember, read);
}

TEST_F(ContigViewTest, RemovingTheSecondToLastReadClosesTheWindowAndFreesTheRead) {
  // The second read starts at column 3 and holds a gap. Removing the first read leaves a single
  // read, so the contig is dissolved.
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "   TA-CGTACGTACGT\n");
  CContig* contig = v->m_pContig;
  CContigMember* gapped = contig->m_pFirstMember->m_pNext;
  CContigMember* first = contig->m_pFirstMember;
  v->m_bInConsensus = false;
  v->SelectMember(first);
  CCmdUI ui;
  ui.m_nID = ID_CONTIG_REMOVE_SEQUENCE;
  v->OnUpdateRemoveSequence(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  v->OnRemoveSequence();
  // A single confirmation box, answered OK by the hook, warns that undo is lost and carries
  // "Remove Sequence" as its caption.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"Undo will not be available"), std::u16string::npos);
  EXPECT_NE(boxes[0].find(u"|Remove Sequence"), std::u16string::npos);
  Pump();
  Pump();
  // The window and the contig are gone. The remaining read is free, with the gap taken out of its
  // bases and its offset reset to 0.
  EXPECT_EQ(ViewOf(contig), nullptr);
  EXPECT_TRUE(project->m_contigs.empty());
  EXPECT_TRUE(gapped->IsFree());
  EXPECT_EQ(std::string(gapped->m_read.GetResidueView()), "TACGTACGTACGT");
  EXPECT_EQ(gapped->m_nOffset, 0);
}

TEST_F(ContigViewTest, RemoveSequenceIsOffForTheOnlyRead) {
  // The trailing " R" makes the second line a reference, as the loop's m_bReference test shows.
  // The read chosen is then the only non-reference member, and removing it is disabled.
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "ACGTACGTACGTACGTACGT R\n");
  CContigMember* read = nullptr;
  for (CContigMember* m = v->m_pContig->m_pFirstMember; m; m = m->m_pNext)
    if (!m->m_bReference) read = m;
  v->SelectMember(read);
  CCmdUI ui;
  ui.m_nID = ID_CONTIG_REMOVE_SEQUENCE;
  v->OnUpdateRemoveSequence(&ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

// The first four consensus columns (ACGT) are selected. The contig has no name of its own, so the
// FASTA header begins with the generated "Contig" name.
TEST_F(ContigViewTest, CopyInFastaUsesTheGeneratedContigName) {
  CContigView* v = Open(kTwoReads);
  v->m_bInConsensus = true;
  v->m_nSelStart = v->m_nSelAnchor = 0;
  v->m_nSelEnd = 4;
  v->OnCopyFasta();
  const std::string text = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(text.rfind(">Contig", 0), 0u) << text;
  EXPECT_NE(text.find("ACGT"), std::string::npos) << text;
}

// Two windows share the global project settings. Turning mutations on in a clears Show All Bases,
// and b's menu item reads unchecked. The second call turns mutations off again and leaves Show All
// Bases off.
TEST_F(ContigViewTest, ShowMutationsTurnsShowAllBasesOffEverywhere) {
  CContigView* a = Open(kTwoReads);
  CContigView* b = Open(kTwoReads);
  ASSERT_NE(a, b);
  g_ProjectSettings.bShowAllBases = true;
  a->OnShowMutations();
  EXPECT_TRUE(g_ProjectSettings.bShowMutations);
  EXPECT_FALSE(g_ProjectSettings.bShowAllBases);
  CCmdUI ui;
  ui.m_nID = ID_CONTIG_SHOW_ALL_BASES;
  b->OnUpdateOption(&ui);
  EXPECT_EQ(ui.m_nCheck, 0);
  a->OnShowMutations();
  EXPECT_FALSE(g_ProjectSettings.bShowAllBases);  // turning it off changes nothing else
}

// b's caret, 12..14 selection and scroll are set before a types, undoes and redoes on its own
// contig. The hints those steps send must not move anything in b.
TEST_F(ContigViewTest, AnUndoInOneWindowLeavesAnotherContigsWindowAlone) {
  CContigView* a = Open(kTwoReads);
  CContigView* b = Open(kTwoReads);
  b->CollapseSelection(-1);
  b->m_bInConsensus = true;
  b->SetCaret(12);
  b->m_nSelStart = b->m_nSelAnchor = 12;
  b->m_nSelEnd = 14;
  const int64_t first = b->m_nFirstColumn;
  a->CollapseSelection(-1);
  a->m_bInConsensus = true;
  a->SetCaret(3);
  a->OnChar('T', 1, 0);
  a->OnEditUndo();
  a->OnEditRedo();
  EXPECT_EQ(b->m_nCaret, 12);
  EXPECT_EQ(b->m_nSelStart, 12);
  EXPECT_EQ(b->m_nSelEnd, 14);
  EXPECT_EQ(b->m_nFirstColumn, first);
}

TEST_F(ContigViewTest, ExportAlignmentOpensItsTextWindow) {
  CContigView* v = Open(kTwoReads);
  // The alignment text document is titled "Alignment " plus the project title. The editor document
  // is titled with the contig's name under the project's naming setting.
  CDocument* text = project->ShowAlignmentText(*v->m_pContig, 10, true, true);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTitle(), u"Alignment " + project->GetTitle());
  CDocument* editor = project->ExportToEditor(*v->m_pContig);
  ASSERT_NE(editor, nullptr);
  std::u16string name;
  v->m_pContig->GetName(name, project->m_nContigNaming);
  EXPECT_EQ(editor->GetTitle(), name);
}

TEST_F(ContigViewTest, AlignmentExportDialogDefaultsAndUnparsableWidth) {
  CContigView* v = Open(kTwoReads);
  // The contig dialogs are registered before the dialog is built. The modal hook then stands in
  // for the user inside DoModal.
  RegisterContigDialogs();
  struct Case {
    const char* typed;
    uint32_t width;
  };
  // No typing keeps the default 80. "35" gives 35. The unparsable "x" gives 0. Both numbering
  // boxes start checked in every case.
  for (const Case& k : {Case{nullptr, 80}, Case{"35", 35}, Case{"x", 0}}) {
    CAlignmentExportDlg dlg(v);
    CDialog::SetModalHook([&](CDialog* d) {
      EXPECT_EQ(d->GetDlgItemInt(IDC_ALIGN_EXPORT_WIDTH), 80u);
      if (k.typed) d->SetDlgItemText(IDC_ALIGN_EXPORT_WIDTH, Utf8ToUtf16(k.typed));
      EXPECT_EQ(d->IsDlgButtonChecked(IDC_ALIGN_EXPORT_CONSENSUS_NUMBERS), 1u);
      EXPECT_EQ(d->IsDlgButtonChecked(IDC_ALIGN_EXPORT_FRAGMENT_NUMBERS), 1u);
      d->OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    CDialog::SetModalHook(nullptr);
    EXPECT_EQ(dlg.m_nBasesPerLine, k.width);
    EXPECT_TRUE(dlg.m_bConsensusNumbers);
    EXPECT_TRUE(dlg.m_bFragmentNumbers);
  }
}

// Strand Type, Reset Sequence Order and Reset All Ambiguities change what
// the project file keeps: each marks the project modified, and a contig undo
// of what it recorded does not make the project unmodified again.
TEST_F(ContigViewTest, StrandResetOrderAndResetAmbiguitiesMarkTheProjectModified) {
  struct Case {
    const char* name;
    UINT id;
    void (*prepare)(CContig&);
    bool (*done)(const CContig&);
  } cases[] = {
      {"circular", ID_STRAND_CIRCULAR, [](CContig&) {}, [](const CContig& c) { return c.m_consensus.m_bCircular; }},
      {"linear", ID_STRAND_LINEAR, [](CContig& c) { c.m_consensus.m_bCircular = true; },
       [](const CContig& c) { return !c.m_consensus.m_bCircular; }},
      {"reset order", ID_CONTIG_RESET_ORDER,
       [](CContig& c) {
         // The two display orders are swapped by hand, so Reset Order has to restore 0 and 1.
         c.m_pFirstMember->m_nDisplayOrder = 1;
         c.m_pFirstMember->m_pNext->m_nDisplayOrder = 0;
       },
       [](const CContig& c) {
         return c.m_pFirstMember->m_nDisplayOrder == 0 && c.m_pFirstMember->m_pNext->m_nDisplayOrder == 1;
       }},
      {"reset ambiguities", ID_CONTIG_RESET_AMBIGUITIES,
       [](CContig& c) { c.m_consensus.GetStateBuffer()[7] = CConsensusSequence::kEdited; },
       [](const CContig& c) { return c.m_consensus.GetStates()[7] == CConsensusSequence::kAgreed; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case opens a new window on a new contig, so earlier cases' undo steps and strand
    // changes do not mix in.
    CContigView* v = Open(kTwoReads);
    ASSERT_NE(v, nullptr);
    k.prepare(*v->m_pContig);
    project->MarkProjectSaved();
    project->SetModifiedFlag(FALSE);
    ASSERT_FALSE(project->IsModified());
    v->SendMessage(WM_COMMAND, k.id, 0);
    Pump();
    EXPECT_TRUE(k.done(*v->m_pContig));
    EXPECT_TRUE(project->IsModified());
    while (v->m_pContig->CanUndo()) v->OnEditUndo();
    EXPECT_TRUE(project->IsModified());
  }
}

// Mutation Settings opens its dialog on the present settings; OK keeps the
// dialog's values, and the double-peak test takes its two thresholds from
// them; Cancel keeps everything.
TEST_F(ContigViewTest, MutationSettingsOpensItsDialogAndOkKeepsItsValues) {
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  // The global settings and the two double-peak thresholds are saved here and restored at the end,
  // because the OK case changes them for every later test.
  const CProjectSettings saved = g_ProjectSettings;
  const int savedRatio = g_nMinPeakRatio, savedNeighbourQ = g_nMinNeighborQ;
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Both cases start from the same values (41, 36, 46). The hook checks that the dialog shows
    // them, then types 55, 60 and 25.
    g_ProjectSettings.nMinMutationQ = 41;
    g_ProjectSettings.nMinPeakRatio = 36;
    g_ProjectSettings.nMinNeighborQ = 46;
    g_nMinPeakRatio = 36;
    g_nMinNeighborQ = 46;
    int opened = 0;
    CDialog::SetModalHook([&](CDialog* d) {
      ++opened;
      EXPECT_NE(dynamic_cast<MutationSettings*>(d), nullptr);
      EXPECT_EQ(d->GetDlgItemInt(IDC_MUTATION_MIN_QUALITY), 41u);
      EXPECT_EQ(d->GetDlgItemInt(IDC_MUTATION_PEAK_RATIO), 36u);
      EXPECT_EQ(d->GetDlgItemInt(IDC_MUTATION_NEIGHBOR_QUALITY), 46u);
      d->SetDlgItemText(IDC_MUTATION_MIN_QUALITY, u"55");
      d->SetDlgItemText(IDC_MUTATION_PEAK_RATIO, u"60");
      d->SetDlgItemText(IDC_MUTATION_NEIGHBOR_QUALITY, u"25");
      // OK is sent as an IDOK command so the dialog's own OK handling takes the typed values.
      // Cancel ends the dialog directly, so nothing is read back.
      if (ok) d->SendMessage(WM_COMMAND, IDOK, 0);
      else d->EndDialog(IDCANCEL);
    });
    v->SendMessage(WM_COMMAND, ID_CONTIG_MUTATION_SETTINGS, 0);
    CDialog::SetModalHook(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(g_ProjectSettings.nMinMutationQ, ok ? 55 : 41);
    EXPECT_EQ(g_ProjectSettings.nMinPeakRatio, ok ? 60 : 36);
    EXPECT_EQ(g_ProjectSettings.nMinNeighborQ, ok ? 25 : 46);
    // Only on OK do the running thresholds follow the dialog: peak ratio 60 and neighbour quality
    // 25.
    EXPECT_EQ(g_nMinPeakRatio, ok ? 60 : 36);
    EXPECT_EQ(g_nMinNeighborQ, ok ? 25 : 46);
  }
  g_ProjectSettings = saved;
  g_nMinPeakRatio = savedRatio;
  g_nMinNeighborQ = savedNeighbourQ;
}

// The double-peak thresholds saved with the settings are the ones in force
// after start-up.
class ContigViewSettingsTest : public ContigViewTest {
 protected:
  // 61 and 27 are written to the same settings file before the base SetUp opens it and starts the
  // application, so start-up must load them. The running thresholds are saved first because
  // start-up overwrites them.
  void SetUp() override {
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    AfxGetSettingsStore().WriteProfileInt(kSettingsSection, u"MinPeakRatio", 61);
    AfxGetSettingsStore().WriteProfileInt(kSettingsSection, u"MinNeighborQ", 27);
    ASSERT_TRUE(AfxGetSettingsStore().Save());
    savedRatio = g_nMinPeakRatio;
    savedNeighbourQ = g_nMinNeighborQ;
    ContigViewTest::SetUp();
  }
  void TearDown() override {
    // The thresholds are restored only after the base teardown has shut the application down.
    ContigViewTest::TearDown();
    g_nMinPeakRatio = savedRatio;
    g_nMinNeighborQ = savedNeighbourQ;
  }
  int savedRatio = 0, savedNeighbourQ = 0;
};

TEST_F(ContigViewSettingsTest, DoublePeakThresholdsComeFromTheSettings) {
  EXPECT_EQ(g_ProjectSettings.nMinPeakRatio, 61);
  EXPECT_EQ(g_nMinPeakRatio, 61);
  EXPECT_EQ(g_nMinNeighborQ, 27);
}

// ------------------------------------------------------------ accelerators

struct Accelerator {
  // The key combination in QKeySequence text form, and the command id the matching menu action
  // must carry in its data.
  const char* keys;
  UINT id;
};

// Each accelerator in the list below runs as its own test.
class ContigAcceleratorTest : public ContigViewTest, public ::testing::WithParamInterface<Accelerator> {};

TEST_P(ContigAcceleratorTest, FiresOnce) {
  // Three reads with one disputed column, a selected read that is not the
  // first and a one-column selection: every command of a key is enabled.
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "ACGTACGTACGTACGTACGT\n"
      "  GTACGTACCTACGTACGT\n");
  ASSERT_NE(v, nullptr);
  v->m_bInConsensus = true;
  // The third read is selected, the caret is at 9, the selection is 9..10, and column 9's state is
  // set to 0 by hand.
  v->SelectMember(v->m_pContig->m_pFirstMember->m_pNext->m_pNext);
  v->m_nCaret = 9;
  v->m_nSelStart = 9;
  v->m_nSelEnd = 10;
  v->m_pContig->m_consensus.GetStateBuffer()[9] = 0;
  // Any dialog a command opens is cancelled at once, so the key press returns to the test.
  CDialog::SetModalHook([](CDialog* d) { d->EndDialog(IDCANCEL); });
  W(v)->setFocus();
  Pump();
  ASSERT_TRUE(MakeContigMenus().Built());
  // All the contig menus and their submenus are walked for an action with this shortcut; if
  // several match, the last one found is kept.
  const QKeySequence seq(QString::fromUtf8(GetParam().keys));
  QAction* found = nullptr;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu()) walk(a->menu());
      else if (a->shortcut() == seq) found = a;
    }
  };
  for (const QPointer<QMenu>& m : MakeContigMenus().menus)
    if (m) walk(m);
  ASSERT_NE(found, nullptr) << GetParam().keys;
  int fired = 0;
  QObject::connect(found, &QAction::triggered, [&] { ++fired; });
  // The keys go to whichever widget holds focus, or to the view if none does.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : W(v);
  QTest::keySequence(target, seq);
  Pump();
  CDialog::SetModalHook(nullptr);
  // Exactly one trigger: a key handled both by the view and by the menu would count two.
  EXPECT_EQ(fired, 1) << GetParam().keys;
  EXPECT_EQ(found->data().toUInt(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ContigAcceleratorTest,
    ::testing::Values(Accelerator{"Alt+F", ID_CONTIG_NEXT_POINT_MUTATION}, Accelerator{"Alt+Z", ID_CONTIG_NEXT_HETEROZYGOUS},
                      Accelerator{"Alt+E", ID_CONTIG_EXPORT_TO_EDITOR}, Accelerator{"Alt+O", ID_ORF_MAP},
                      Accelerator{"Alt+S", ID_CONTIG_STRETCH_TRACES}, Accelerator{"Alt+B", ID_CONTIG_SHOW_ALL_BASES},
                      Accelerator{"Alt+M", ID_CONTIG_SHOW_MUTATIONS}, Accelerator{"Alt+H", ID_CONTIG_SHOW_DBL_PEAKS},
                      Accelerator{"Alt+Shift+T", ID_TRANSLATION_THREE}, Accelerator{"Ctrl+Shift+T", ID_TRANSLATION_NONE},
                      Accelerator{"Ctrl+1", ID_CONTIG_FRAME1}, Accelerator{"Ctrl+2", ID_CONTIG_FRAME2},
                      Accelerator{"Ctrl+3", ID_CONTIG_FRAME3}, Accelerator{"Ctrl+B", ID_COPY_FASTA},
                      Accelerator{"Ctrl+Q", ID_COPY_FASTQ}, Accelerator{"Ctrl+=", ID_REVERSE_COMPLEMENT},
                      Accelerator{"Ctrl+Del", ID_CONTIG_REMOVE_SEQUENCE}, Accelerator{"Ctrl+M", ID_CONTIG_MARK_CORRECT},
                      Accelerator{"Ctrl+E", ID_CONTIG_NEXT_ERROR}, Accelerator{"Ctrl+N", ID_NEXT_N},
                      Accelerator{"Ctrl+R", ID_NEXT_REDUNDANT}, Accelerator{"Ctrl+I", ID_FILE_INFORMATION},
                      Accelerator{"Ctrl+Shift+R", ID_RESTRICTION_MAP}, Accelerator{"Ctrl+Alt+B", ID_BLAST_SEARCH}),
    [](const ::testing::TestParamInfo<Accelerator>& info) {
      std::string name;
      // Test names may only hold letters, digits and underscores. Letters and digits are kept, '='
      // becomes 'q' and anything else becomes '_': "Ctrl+=" gives "Ctrl_q" and "Alt+Shift+T" gives
      // "Alt_Shift_T".
      for (const char* c = info.param.keys; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : (*c == '=' ? 'q' : '_');
      return name;
    });

// Each title of the main menu bar with its text and visibility, and every
// shown item of its menu with its key.
std::vector<std::string> MenuBarState() {
  // Items are recorded as "Title/Submenu/Item=shortcut". Hidden items and separators are skipped,
  // and so is everything inside a hidden submenu.
  std::vector<std::string> out;
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& path) {
    for (QAction* a : m->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      if (a->menu()) walk(a->menu(), path + QLatin1Char('/') + a->text());
      else out.push_back((path + QLatin1Char('/') + a->text() + QLatin1Char('=') + a->shortcut().toString()).toStdString());
    }
  };
  // Top-level titles are recorded with "shown" or "hidden" even when hidden, so a title left
  // visible after the window closes changes the list.
  for (QAction* top : CMainFrame::Get()->GetMainWindow()->menuBar()->actions()) {
    out.push_back(top->text().toStdString() + (top->isVisible() ? " shown" : " hidden"));
    if (top->menu()) walk(top->menu(), top->text());
  }
  return out;
}

TEST_F(ContigViewTest, ClosingTheWindowGivesTheMainMenuItsTitlesAndKeysBack) {
  // The project window is active: the bar as it stands without a contig window.
  const std::vector<std::string> before = MenuBarState();
  // The Analysis title stands only while a window lends it items.
  QAction* analysis = nullptr;
  // Menu text carries '&' mnemonic markers, which are stripped before the title is compared.
  for (QAction* a : CMainFrame::Get()->GetMainWindow()->menuBar()->actions())
    if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == QStringLiteral("Analysis")) analysis = a;
  ASSERT_NE(analysis, nullptr);
  EXPECT_FALSE(analysis->isVisible());
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(analysis->isVisible());
  // The window's keys (Alt+F, Ctrl+N, ...) are taken from the other menus.
  EXPECT_NE(MenuBarState(), before);

  const CContig* contig = v->m_pContig;
  // WM_CLOSE is sent to the contig's frame. Afterwards another child window must be active, and
  // the bar must equal its state before the contig window opened.
  v->GetParentFrame()->SendMessage(WM_CLOSE);
  Pump();
  ASSERT_EQ(ViewOf(contig), nullptr);
  ASSERT_NE(CMainFrame::Get()->MDIGetActive(), nullptr);
  EXPECT_FALSE(analysis->isVisible());
  const std::vector<std::string> after = MenuBarState();
  EXPECT_EQ(after, before);
}

// ------------------------------------------------------------ printing

TEST_F(ContigViewTest, PrintsEveryReadOnTheComputedPages) {
  // Each tool is looked up with `command -v`; an empty answer means it is missing, and the test is
  // skipped.
  if (Shell("command -v pdfinfo").empty() || Shell("command -v pdftotext").empty() || Shell("command -v qpdf").empty())
    GTEST_SKIP() << "poppler-utils and qpdf are needed";
  // One 80-base read and six 40-base reads at offsets 0, 7, …, 35. With no "= " line, all seven
  // lines are reads.
  std::string text = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n";
  for (int i = 0; i < 6; ++i) text += std::string(size_t(i * 7), ' ') + "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n";
  // Names long enough to be shortened when they do not fit their column.
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back("clone" + std::to_string(i + 1) + "_forward");
  CContigView* v = Open(text, nullptr, names);
  ASSERT_NE(v, nullptr);
  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(300);
  struct Case {
    int64_t start, end;
    bool fit;
    bool fixedNames;  // Auto Left Column Width off: the window's names column keeps its width
  };
  // The cases are: the whole width; columns 5..60; the whole width fitted to one page; and the
  // whole width with the window's names column width kept.
  for (const Case& k : {Case{0, 80, false, false}, Case{5, 60, false, false}, Case{0, 80, true, false},
                        Case{0, 80, false, true}}) {
    g_bPrintFitOnePage = k.fit;
    v->m_bFixedNameWidth = k.fixedNames;
    v->m_nSelStart = v->m_nSelAnchor = k.start;
    v->m_nSelEnd = k.end;
    const std::string pdf =
        dir / ("print" + std::to_string(k.start) + (k.fit ? "fit" : "") + (k.fixedNames ? "fixed" : "") + ".pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    v->OnFilePrintDirect();
    int pages = -1;
    // `tr -s` squeezes pdfinfo's padding so "Pages: " is followed directly by the number. If the
    // line is missing, pages stays -1 and fails the comparison below.
    const std::string infoText = Shell("pdfinfo " + Quote(pdf) + " | tr -s ' '");
    if (size_t at = infoText.find("Pages: "); at != std::string::npos) pages = std::atoi(infoText.c_str() + at + 7);
    // Page count of the same layout, worked out again.
    QPrinter probePrinter(QPrinter::HighResolution);
    probePrinter.setOutputFormat(QPrinter::PdfFormat);
    probePrinter.setPageLayout(printer.pageLayout());
    probePrinter.setResolution(printer.resolution());
    probePrinter.setOutputFileName(QString::fromStdString(dir / "probe.pdf"));
    CPrinterDC dc(probePrinter);
    CPrintInfo probe;
    ASSERT_EQ(dc.StartDoc(u"probe"), 1);
    v->OnBeginPrinting(&dc, &probe);
    const auto* layout = static_cast<ContigPrintLayout*>(probe.m_lpUserData);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(pages, layout->pageCount) << infoText;
    const std::vector<CContigMember*> reads = layout->reads;
    v->OnEndPrinting(&dc, &probe);
    dc.AbortDoc();
    // The printed reads must be exactly those that cover the selected columns.
    EXPECT_EQ(reads, ReadsCoveringSelection(*v->m_pContig, k.start, k.end));
    // Setting CONTIG_PRINT_KEEP to a directory copies each PDF there for inspection.
    if (const char* keep = std::getenv("CONTIG_PRINT_KEEP")) fs::copy_file(pdf, std::string(keep) + "/" + fs::path(pdf).filename().string(), fs::copy_options::overwrite_existing);
    const std::string page1 = Shell("pdftotext -f 1 -l 1 " + Quote(pdf) + " -");
    // Every printed read's name must appear in page 1's text, even though the names were chosen
    // long enough to be shortened when they do not fit their column.
    for (CContigMember* m : reads) EXPECT_NE(page1.find(Utf16ToUtf8(m->m_name)), std::string::npos) << Utf16ToUtf8(m->m_name) << " in:\n" << page1;
    const std::string check = Shell("qpdf --check " + Quote(pdf) + " 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    if (k.fit) {
      EXPECT_EQ(pages, 1);
    }
  }
}

TEST_F(ContigViewTest, PrintedMutationMarksDoNotDependOnTheWindowsScroll) {
  if (Shell("command -v pdftoppm").empty()) GTEST_SKIP() << "poppler-utils are needed";
  // Three reads over columns 0..39, the second with one base changed at
  // column 10; two long reads from column 30 on keep the window scrollable
  // far to the right of them.
  const std::string a = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT";
  // b differs from a only at column 10, where it has T instead of G. The lowered quality threshold
  // and Show Mutations make that column print with a mutation mark.
  std::string b = a;
  b[10] = 'T';
  std::string longRead;
  for (int i = 0; i < 75; ++i) longRead += "ACGT";
  const std::string pad(30, ' ');
  CContigView* v = Open(a + "\n" + b + "\n" + a + "\n" + pad + longRead + "\n" + pad + longRead + "\n");
  ASSERT_NE(v, nullptr);
  const uint8_t minQ = g_ProjectSettings.nMinMutationQ;
  g_ProjectSettings.nMinMutationQ = 10;
  g_ProjectSettings.bShowMutations = true;
  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(300);
  g_bPrintFitOnePage = false;
  const COLORREF colour = g_ProjectSettings.clrMutation;
  // A COLORREF holds red in its low byte, then green, then blue; it is unpacked here into a
  // QColor.
  const QColor mark(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  for (bool scrolled : {false, true}) {
    // At column 250 the window shows only the two long reads, offset 30, so a print that took its
    // rows from the window's scroll would lose the mark.
    v->ScrollToColumn(scrolled ? 250 : 0);
    Pump();
    // Scrolled, the window's first read is one of the long ones.
    ASSERT_EQ(v->m_pFirstVisible->m_nOffset, scrolled ? 30 : 0);
    v->m_bInConsensus = true;
    v->m_nSelStart = v->m_nSelAnchor = 0;
    v->m_nSelEnd = 20;
    const std::string pdf = dir / (scrolled ? "marks-scrolled.pdf" : "marks.pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    v->OnFilePrintDirect();
    const std::string png = dir / (scrolled ? "marks-scrolled" : "marks");
    // With -singlefile, pdftoppm writes exactly the given name plus ".png".
    Shell("pdftoppm -r 100 -f 1 -l 1 -singlefile -png " + Quote(pdf) + " " + Quote(png));
    QImage page;
    ASSERT_TRUE(page.load(QString::fromStdString(png + ".png"))) << png;
    int marked = 0;
    // A pixel counts as marked when its three channel differences from the mark colour add up to
    // at most 6. More than 4 such pixels must appear on page 1.
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        marked += std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) <= 6;
      }
    EXPECT_GT(marked, 4) << (scrolled ? "scrolled right of the printed columns" : "at column 0");
  }
  // The quality threshold and the mutation option are put back, because g_ProjectSettings outlives
  // the test.
  g_ProjectSettings.nMinMutationQ = minQ;
  g_ProjectSettings.bShowMutations = false;
}

TEST_F(ContigViewTest, ManyReadsFittedToOnePageDoNotCrash) {
  std::string text = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n";
  // 300 reads of 20 bases at offsets 0..19 in turn, all fitted to one page. The test checks only
  // that a non-empty PDF is written.
  for (int i = 0; i < 300; ++i) text += std::string(size_t(i % 20), ' ') + "ACGTACGTACGTACGTACGT\n";
  CContigView* v = Open(text);
  QPrinter& printer = AfxGetPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  g_bPrintFitOnePage = true;
  v->m_nSelStart = v->m_nSelAnchor = 0;
  v->m_nSelEnd = v->GetLength();
  const std::string pdf = dir / "many.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  v->OnFilePrintDirect();
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_GT(fs::file_size(pdf), 0u);
}

TEST_F(ContigViewTest, KeysMoveTheCaretWithinItsRow) {
  // Reads: one at columns 0..19, one at offset 5 with 11 bases, one at offset 2 with 18 bases. The
  // read called third below is the one at offset 5.
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "     CGTACGTACGT\n"
      "  GTACGTACGTACGTACGT\n");
  ASSERT_NE(v, nullptr);
  W(v)->setFocus();
  CContigMember* third = nullptr;  // columns 5..16
  for (CContigMember* m = v->m_pContig->m_pFirstMember; m; m = m->m_pNext)
    if (m->m_nOffset == 5) third = m;
  ASSERT_NE(third, nullptr);
  v->CollapseSelection(-1);
  v->m_bInConsensus = true;
  v->m_pSelMember = nullptr;
  v->SetCaret(4);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool inConsensus;
    int64_t caret, selStart, selEnd;
  };
  // Shift+Right from caret 5 anchors the selection at 5 and grows it to 5..6, then 5..7. Left
  // without Shift clears the selection and moves the caret to 6. Home and End go to 0 and 20, and
  // neither Left nor Right goes past them.
  const Step steps[] = {
      {Qt::Key_Right, Qt::NoModifier, true, 5, -1, -1},
      {Qt::Key_Right, Qt::ShiftModifier, true, 6, 5, 6},
      {Qt::Key_Right, Qt::ShiftModifier, true, 7, 5, 7},
      {Qt::Key_Left, Qt::NoModifier, true, 6, -1, -1},
      {Qt::Key_Home, Qt::NoModifier, true, 0, -1, -1},
      {Qt::Key_Left, Qt::NoModifier, true, 0, -1, -1},     // not below 0
      {Qt::Key_End, Qt::NoModifier, true, 20, -1, -1},
      {Qt::Key_Right, Qt::NoModifier, true, 20, -1, -1},   // not beyond L
      {Qt::Key_Down, Qt::ControlModifier, true, 20, -1, -1},  // no read selected: stays
  };
  for (const Step& s : steps) {
    Key(v, s.key, s.mods);
    EXPECT_EQ(v->m_bInConsensus, s.inConsensus) << s.key;
    EXPECT_EQ(v->m_nCaret, s.caret) << s.key;
    EXPECT_EQ(v->m_nSelStart, s.selStart) << s.key;
    EXPECT_EQ(v->m_nSelEnd, s.selEnd) << s.key;
  }
  // Into a read: the caret keeps its column, clamped into the read.
  v->SelectMember(third);
  // Ctrl+Down into the read keeps the caret's column 20, clamped to the read's GetEnd(). Home then
  // goes to the read's offset, not to 0.
  Key(v, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_nCaret, third->GetEnd());
  Key(v, Qt::Key_Home);
  EXPECT_EQ(v->m_nCaret, third->m_nOffset);
  // Up and Down move between the rows' reads.
  const int row = v->SelectedRowIndex();
  ASSERT_GE(row, 0);
  // The direction is chosen so that a neighbouring read row exists. The caret must land inside the
  // new read.
  Key(v, row > 0 ? Qt::Key_Up : Qt::Key_Down);
  EXPECT_NE(v->m_pSelMember, third);
  EXPECT_GE(v->m_nCaret, v->m_pSelMember->m_nOffset);
  EXPECT_LE(v->m_nCaret, v->m_pSelMember->GetEnd());
  Key(v, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_TRUE(v->m_bInConsensus);
  // Insert turns insert mode on; it was off since SetUp.
  Key(v, Qt::Key_Insert);
  EXPECT_TRUE(v->m_bInsertMode);
}

TEST_F(ContigViewTest, ClicksPlaceTheCaretInTheirRow) {
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  v->UpdateScrollBars();
  CContigMember* second = v->m_pContig->m_pFirstMember->m_pNext;
  int row = -1;
  for (size_t i = 0; i < v->m_VisibleMembers.size(); ++i)
    if (v->m_VisibleMembers[i] == second) row = int(i);
  ASSERT_GE(row, 0);
  // A read row: the read is selected and the caret goes there.
  const CPoint p = Cell(v, 8, row);
  v->OnLButtonDown(MK_LBUTTON, p);
  v->OnLButtonUp(0, p);
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_pSelMember, second);
  EXPECT_EQ(v->m_nCaret, 8);
  // The consensus row: back to the consensus, a drag selects.
  const int H = v->LineHeight();
  // The consensus row y uses the same formula as AClickGivesTheMouseBack. x3 and x6 are the exact
  // left edges of columns 3 and 6. The drag selects 3..6 and leaves the caret at the drag's end,
  // 6.
  const int consensusY = H * (v->ConsensusRows() - contigview::ConsensusRowsK(v->m_nTranslation) + 1) + H / 2;
  const int x3 = v->m_nNameWidth + int((3 - v->m_nFirstColumn) * v->m_nColumnPitch);
  const int x6 = v->m_nNameWidth + int((6 - v->m_nFirstColumn) * v->m_nColumnPitch);
  v->OnLButtonDown(MK_LBUTTON, CPoint(x3, consensusY));
  v->OnMouseMove(MK_LBUTTON, CPoint(x6, consensusY));
  v->OnLButtonUp(0, CPoint(x6, consensusY));
  EXPECT_TRUE(v->m_bInConsensus);
  EXPECT_EQ(v->m_nSelStart, 3);
  EXPECT_EQ(v->m_nSelEnd, 6);
  EXPECT_EQ(v->m_nCaret, 6);
}

TEST_F(ContigViewTest, HintsWheelAndRemoveReference) {
  // Two 80-base reads and an 80-base reference. A 300-pixel-wide window is narrower than the
  // contig, so column 32 can be scrolled to.
  std::string text = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\n";
  text += text;
  text += "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT R\n";
  CContigView* v = Open(text);
  ASSERT_NE(v, nullptr);
  // A window narrower than the contig, so every column can be scrolled to.
  ASSERT_NE(v->GetParentFrame(), nullptr);
  v->GetParentFrame()->GetWidget()->resize(300, 400);
  Pump();
  v->UpdateScrollBars();
  // The wheel scrolls 6 columns a notch, not below column 0.
  v->ScrollToColumn(20);
  ASSERT_EQ(v->m_nFirstColumn, 20);
  // Six columns a notch, and a negative delta scrolls right: -2 notches takes 20 to 32. +9 notches
  // would give 32 - 54, which is clamped to 0.
  v->OnWheelScroll(0, -2, CPoint(10, 10));
  EXPECT_EQ(v->m_nFirstColumn, 32);
  v->OnWheelScroll(0, 9, CPoint(10, 10));
  EXPECT_EQ(v->m_nFirstColumn, 0);
  // Display order changed: scroll to the hint's column.
  CUpdateRange reorder(0x400);
  reorder.m_nPos = 30;
  reorder.m_pContig = v->m_pContig;
  project->UpdateAllViews(nullptr, 0, &reorder);
  EXPECT_EQ(v->m_nFirstColumn, 30);
  // Numbering origin: the status text follows.
  v->m_bInConsensus = true;
  v->CollapseSelection(9);
  // With the caret at column 9 and the origin at 4, the status text is expected to begin with
  // "Base 6", matching 9 - 4 + 1.
  v->m_pContig->m_nOrigin = 4;
  CUpdateRange origin(0x1000);
  origin.m_pContig = v->m_pContig;
  project->UpdateAllViews(nullptr, 0, &origin);
  EXPECT_EQ(Utf16ToUtf8(v->m_strStatus).rfind("Base 6", 0), 0u) << Utf16ToUtf8(v->m_strStatus);
  // Remove Reference Sequence: the reference goes, the window stays with its two reads.
  CCmdUI ui;
  ui.m_nID = ID_CONTIG_REMOVE_REFERENCE;
  v->OnUpdateRemoveReference(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  // The modified flag is cleared first, so IsModified afterwards shows that removing the reference
  // set it. The window stays on its two reads, and the command is disabled once no reference is
  // left.
  project->SetModifiedFlag(FALSE);
  v->OnRemoveReference();
  Pump();
  EXPECT_EQ(ViewOf(v->m_pContig), v);
  EXPECT_FALSE(contigview::HasReference(*v->m_pContig));
  EXPECT_TRUE(project->IsModified());
  v->OnUpdateRemoveReference(&ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(ContigViewTest, DraggingOverAReadSelectsWithinIt) {
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  v->UpdateScrollBars();
  // Columns 5..24 hold this read's 20 bases.
  CContigMember* second = v->m_pContig->m_pFirstMember->m_pNext;  // columns 5..25
  int row = -1;
  for (size_t i = 0; i < v->m_VisibleMembers.size(); ++i)
    if (v->m_VisibleMembers[i] == second) row = int(i);
  ASSERT_GE(row, 0);
  // The drag from column 9 to column 12 in the read's row selects 9..12 in that read.
  v->OnLButtonDown(MK_LBUTTON, Cell(v, 9, row));
  v->OnMouseMove(MK_LBUTTON, Cell(v, 12, row));
  v->OnLButtonUp(0, Cell(v, 12, row));
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_nSelStart, 9);
  EXPECT_EQ(v->m_nSelEnd, 12);
  // Typing over it replaces the read's three bases by one.
  const std::string before(second->m_read.GetResidueView());
  v->m_bInsertMode = false;
  v->OnChar('T', 1, 0);
  EXPECT_NE(std::string(second->m_read.GetResidueView()), before);
  EXPECT_EQ(v->m_nSelStart, -1);
  EXPECT_EQ(v->m_nCaret, 10);
}

TEST_F(ContigViewTest, UndoOfAReadEditPutsTheCaretBackIntoThatRead) {
  CContigView* v = Open(kTwoReads);
  ASSERT_NE(v, nullptr);
  CContigMember* second = v->m_pContig->m_pFirstMember->m_pNext;
  v->m_bInConsensus = false;
  v->SelectMember(second);
  // Overwriting at column 10 of the second read moves the caret to 11. The caret is then moved to
  // consensus column 2, so the undo has to restore the read row, the selected read and caret 10 on
  // its own.
  v->CollapseSelection(10);
  v->m_bInsertMode = false;
  v->OnChar('A', 1, 0);
  ASSERT_EQ(v->m_nCaret, 11);
  // Elsewhere in the consensus, then undo.
  v->m_bInConsensus = true;
  v->SelectMember(nullptr);
  v->CollapseSelection(2);
  v->OnEditUndo();
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_pSelMember, second);
  EXPECT_EQ(v->m_nCaret, 10);
}

TEST_F(ContigViewTest, SelectAllCopyFromAReadAndSplit) {
  // The second read has 35 bases from column 5. The third has 20 bases from column 20, joined to
  // the rest only through the second read.
  CContigView* v = Open(
      "ACGTACGTACGTACGTACGT\n"
      "     CGTACGTACGTACGTAAAAACCCCCGGGGG\n"
      "                    AAAAACCCCCGGGGGTTTTT\n");
  ASSERT_NE(v, nullptr);
  CContig* contig = v->m_pContig;
  CContigMember* second = contig->m_pFirstMember->m_pNext;
  // Select All in a read row keeps the caret in the read.
  v->m_bInConsensus = false;
  v->SelectMember(second);
  v->CollapseSelection(7);
  // Select All covers 0..L but stays in the read row, with the caret moved to the read's end.
  v->OnEditSelectAll();
  EXPECT_EQ(v->m_nSelStart, 0);
  EXPECT_EQ(v->m_nSelEnd, v->GetLength());
  EXPECT_FALSE(v->m_bInConsensus);
  EXPECT_EQ(v->m_nCaret, second->GetEnd());
  // A copy in the read row takes the read's own bases of the selected columns.
  v->m_nSelStart = v->m_nSelAnchor = 3;
  v->m_nSelEnd = 9;
  v->OnEditCopy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "CGTA");
  v->OnCopyFasta();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().rfind(">r1", 0), 0u);
  // Split Contig at the last read: the box names the action, the window stays on the rest.
  CContigMember* last = second->m_pNext;
  v->CollapseSelection(-1);
  // Splitting at the last read shows a box captioned "Split Contig". This window keeps the rest of
  // the contig, back in the consensus with no read selected and the caret within the new length.
  v->SelectMember(last);
  CCmdUI ui;
  ui.m_nID = ID_CONTIG_SPLIT;
  v->OnUpdateSplitContig(&ui);
  ASSERT_TRUE(ui.m_bEnabled);
  v->OnSplitContig();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"|Split Contig"), std::u16string::npos);
  EXPECT_EQ(ViewOf(contig), v);
  EXPECT_TRUE(v->m_bInConsensus);
  EXPECT_EQ(v->m_pSelMember, nullptr);
  EXPECT_LE(v->m_nCaret, v->GetLength());
}

// With the rows scrolled, a click in the names column beside the consensus
// pane is on no read: it selects none and starts no row drag.
TEST_F(ContigViewTest, AClickBesideTheConsensusPaneIgnoresTheRowsScroll) {
  // Thirty identical reads in a 700×400 window are more than fit, so the row scroll bar exists and
  // can be set to 10.
  std::string text;
  for (int i = 0; i < 30; ++i) text += "ACGTACGTACGTACGTACGT\n";
  CContigView* v = Open(text);
  ASSERT_NE(v, nullptr);
  v->GetParentFrame()->GetWidget()->resize(700, 400);
  Pump();
  v->UpdateScrollBars();
  ASSERT_TRUE(v->m_wndRowScroll.GetSafeHwnd());
  v->m_wndRowScroll.SetScrollPos(10, TRUE);
  Pump();
  ASSERT_EQ(v->RowScrollPos(), 10);
  v->m_pSelMember = nullptr;
  const CUndo* before = v->m_pContig->m_history.m_pCurrent;
  // Half a row down is inside the consensus pane. A press at x = 3 there, in the names column,
  // must select no read and set no drag row. A drag from it to row 5 must record nothing.
  const int y = v->LineHeight() / 2;
  ASSERT_LT(y, v->ConsensusHeight());
  v->OnLButtonDown(MK_LBUTTON, CPoint(3, y));
  EXPECT_EQ(v->m_pSelMember, nullptr);
  EXPECT_LT(v->m_nDragRow, 0);
  v->OnMouseMove(MK_LBUTTON, CPoint(3, v->ConsensusHeight() + 5 * v->LineHeight()));
  v->OnLButtonUp(0, CPoint(3, v->ConsensusHeight() + 5 * v->LineHeight()));
  Pump();
  EXPECT_EQ(v->m_pContig->m_history.m_pCurrent, before);
  // Beside a row the click still takes the row under the pointer.
  v->OnLButtonDown(MK_LBUTTON, CPoint(3, v->ConsensusHeight() + v->LineHeight() / 2));
  v->OnLButtonUp(0, CPoint(3, v->ConsensusHeight() + v->LineHeight() / 2));
  Pump();
  ASSERT_NE(v->m_pSelMember, nullptr);
  EXPECT_EQ(v->m_pSelMember, v->m_VisibleMembers.at(10));
}
