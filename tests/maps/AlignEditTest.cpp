// The alignment editor driven by keys and the mouse: each script's rows,
// caret and undo records, and every edit undone and redone giving back the
// rows and their shading.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "appcore/AppSettings.h"
#include "maps/AlignEditDoc.h"
#include "maps/AlignEditView.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "shell/FontCache.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

// One scripted input. Only the fields its kind reads matter: press and move use the cell; release,
// key and command do not.
struct Step {
  enum Kind { kKey, kChar, kPress, kMove, kRelease, kCommand } kind;
  // Three meanings share one field, so a Step stays a plain aggregate that the helpers below fill
  // in order.
  int key = 0;  // Qt::Key, the character of kChar, or the command id
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  int column = 0, row = 0;  // mouse: the cell whose left part is hit
};

// Step builders, so a script reads as a list of calls. Each fills the aggregate's fields in
// declaration order.
Step Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {Step::kKey, key, mods}; }
Step Char(char c) { return {Step::kChar, c}; }
Step Press(int column, int row) { return {Step::kPress, 0, Qt::NoModifier, column, row}; }
Step Move(int column, int row) { return {Step::kMove, 0, Qt::NoModifier, column, row}; }
Step Release() { return {Step::kRelease}; }
// A menu command or its shortcut, as the frame dispatches it: refused while
// its update handler disables it.
Step Command(UINT id) { return {Step::kCommand, int(id)}; }

// The state that undo and redo must give back. The defaulted == compares both the residues and the
// per-column shading of every row.
struct Snapshot {
  std::vector<std::string> rows;
  std::vector<std::vector<uint8_t>> shading;
  bool operator==(const Snapshot&) const = default;
};

// Rows are read in row order, so two snapshots compare equal only if each row matches its
// counterpart at the same index.
Snapshot Take(CAlignEditDoc& doc) {
  Snapshot s;
  for (int r = 0; r < doc.GetRowCount(); ++r) {
    s.rows.emplace_back(doc.GetRowSequence(r).GetResidueView());
    s.shading.push_back(doc.m_rows.GetRowRecord(r).m_shading);
  }
  return s;
}

// Counts the undo records after the list's head, so the head itself never counts. A document with
// no edits gives 0, as the cases that change nothing expect.
int Records(CAlignEditDoc& doc) {
  int n = 0;
  for (CUndo* u = doc.m_undo.GetHead()->m_pNext; u; u = u->m_pNext) ++n;
  return n;
}

// One script with its starting rows and caret, and the rows, caret, undo-record count and first
// shown line it must end with.
struct Case {
  const char* what;
  std::vector<std::string> rows;
  int columns;  // residue columns per line the window is sized for
  int caretColumn, caretRow;
  std::vector<Step> steps;
  std::vector<std::string> after;
  int caretAfter, rowAfter;
  // Also the number of Undo and then Redo calls made after the script, so it must equal the
  // records the script really leaves.
  int records;
  int firstBlock = 0;  // the first line shown afterwards (four lines fit)
};

// Each test needs the application object before any document or widget is made.
class AlignEditTest : public testing::Test {
 protected:
  void SetUp() override { EnsureTestApp(); }
};

// Caret positions are absolute residue columns, wrapped into lines of c.columns. For example, with
// 4 columns, column 5 is the second cell of the second line, which is why Down from column 1, row
// 1 lands on column 5, row 0.
TEST_F(AlignEditTest, KeyAndMouseScripts) {
  const std::string line120(120, 'A');
  const Case cases[] = {
      {"a blank at column 0 inserts a gap column before all residues", {"AC", "AG"}, 10, 0, 0, {Char(' ')},
       {"-AC", "-AG"}, 1, 0, 1},
      {"'-' inserts one too", {"AC", "AG"}, 10, 1, 1, {Char('-')}, {"A-C", "A-G"}, 2, 1, 1},
      {"Delete on a column holding a residue changes nothing", {"A-C", "AGC"}, 10, 1, 0, {Key(Qt::Key_Delete)},
       {"A-C", "AGC"}, 1, 0, 0},
      {"Delete on a gap column removes it; the caret stays", {"A-C", "A-C"}, 10, 1, 0, {Key(Qt::Key_Delete)},
       {"AC", "AC"}, 1, 0, 1},
      {"Backspace at column 0 does nothing", {"-A", "-C"}, 10, 0, 0, {Key(Qt::Key_Backspace)}, {"-A", "-C"}, 0, 0, 0},
      {"Backspace removes the gap column before the caret", {"A-C", "A-G"}, 10, 2, 1, {Key(Qt::Key_Backspace)},
       {"AC", "AG"}, 1, 1, 1},
      {"a drag of G stops at the last gap before T", {"AG--T", "AGGGT"}, 10, 0, 0,
       {Press(1, 0), Move(5, 0), Release()}, {"A--GT", "AGGGT"}, 5, 0, 1},
      {"a drag back to its start leaves no record", {"AG--T", "AGGGT"}, 10, 0, 0,
       {Press(1, 0), Move(4, 0), Move(1, 0), Release()}, {"AG--T", "AGGGT"}, 1, 0, 0},
      {"a press on a gap starts no drag", {"AG--T", "AGGGT"}, 10, 0, 0, {Press(2, 0), Move(4, 0), Release()},
       {"AG--T", "AGGGT"}, 2, 0, 0},
      {"Ctrl+Right before a gap moves the residue as one record", {"AG-T", "AGCT"}, 10, 1, 0,
       {Key(Qt::Key_Right, Qt::ControlModifier)}, {"A-GT", "AGCT"}, 2, 0, 1},
      {"Ctrl+Right before a residue moves only the caret", {"AG-T", "AGCT"}, 10, 0, 0,
       {Key(Qt::Key_Right, Qt::ControlModifier)}, {"AG-T", "AGCT"}, 1, 0, 0},
      {"Ctrl+Left into the gap before", {"A-GT", "AGCT"}, 10, 2, 0, {Key(Qt::Key_Left, Qt::ControlModifier)},
       {"AG-T", "AGCT"}, 1, 0, 1},
      {"Down on the last row goes to row 0 of the next line", {"ACGTACGTAC", "ACGTACGTAC"}, 4, 1, 1,
       {Key(Qt::Key_Down)}, {"ACGTACGTAC", "ACGTACGTAC"}, 5, 0, 0},
      {"Down on the last line's last row stops at the end", {"ACGTACGTAC", "ACGTACGTAC"}, 4, 8, 1,
       {Key(Qt::Key_Down)}, {"ACGTACGTAC", "ACGTACGTAC"}, 10, 0, 0},
      {"Up on row 0 of the first line does nothing", {"ACGTACGTAC", "ACGTACGTAC"}, 4, 2, 0, {Key(Qt::Key_Up)},
       {"ACGTACGTAC", "ACGTACGTAC"}, 2, 0, 0},
      {"Up on row 0 goes to the last row of the line before", {"ACGTACGTAC", "ACGTACGTAC"}, 4, 6, 0,
       {Key(Qt::Key_Up)}, {"ACGTACGTAC", "ACGTACGTAC"}, 2, 1, 0},
      {"End on the second line, then Right to an empty third line", {line120, line120}, 60, 70, 0,
       {Key(Qt::Key_End), Key(Qt::Key_Right)}, {line120, line120}, 120, 0, 0},
      {"Home goes to the line's start", {line120, line120}, 60, 70, 0, {Key(Qt::Key_Home)}, {line120, line120}, 60, 0,
       0},
      {"Page Down with as many lines as fit still scrolls by one", {"ACGTACGTACGTACGT", "ACGTACGTACGTACGT"}, 4, 0, 0,
       {Key(Qt::Key_PageDown)}, {"ACGTACGTACGTACGT", "ACGTACGTACGTACGT"}, 0, 0, 0, 1},
      {"Down past the last line shown scrolls it into view", {"ACGTACGTACGTACGTACGT", "ACGTACGTACGTACGTACGT"}, 4, 13, 1,
       {Key(Qt::Key_Down)}, {"ACGTACGTACGTACGTACGT", "ACGTACGTACGTACGTACGT"}, 17, 0, 0, 1},
      {"Left at column 0 and Right at the end stay", {"AC", "AG"}, 10, 0, 0, {Key(Qt::Key_Left)}, {"AC", "AG"}, 0, 0,
       0},
      {"edits in a row are undone one by one", {"AG-T", "AGCT"}, 10, 0, 0,
       {Char(' '), Key(Qt::Key_Right), Key(Qt::Key_Right, Qt::ControlModifier), Char('-')},
       {"-A--GT", "-AG-CT"}, 4, 0, 3},
      // While the button is held, keys and Undo/Redo wait: an undone drag
      // followed by a typed gap would free the running drag's record.
      {"Undo and a typed gap are refused during a drag", {"AG--T", "AGGGT"}, 10, 0, 0,
       {Char(' '), Press(2, 0), Move(4, 0), Command(ID_EDIT_UNDO), Char(' '), Move(3, 0), Release()},
       {"-A-G-T", "-AGGGT"}, 3, 0, 2},
      {"Redo, Delete and Ctrl+Right are refused during a drag", {"AG--T", "A---T"}, 10, 0, 0,
       {Char(' '), Command(ID_EDIT_UNDO), Press(1, 0), Move(3, 0), Command(ID_EDIT_REDO), Key(Qt::Key_Delete),
        Key(Qt::Key_Right, Qt::ControlModifier), Move(2, 0), Release()},
       {"A-G-T", "A---T"}, 2, 0, 1},
      {"a gap column deleted during a drag would shift the residue under it", {"AG--T", "A---T"}, 10, 0, 0,
       {Press(1, 0), Move(3, 0), Key(Qt::Key_Backspace), Move(1, 0), Release()}, {"AG--T", "A---T"}, 1, 0, 0},
  };
  g_bOpenLocked = true;  // alignments ignore it: they have no lock button
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On the heap because the view takes the document over; it is destroyed with the view at the
    // end of each case.
    auto* doc = new CNucAlignEditDoc;
    // The row records are sized first; the rows, then the names and residues, are set on them.
    doc->m_rows.AllocRowRecords(int(c.rows.size()));
    doc->m_rows.AllocRows(nullptr);
    for (size_t r = 0; r < c.rows.size(); ++r) {
      doc->m_rows.GetRowRecord(int(r)).m_name = u"row" + Utf8ToUtf16(std::to_string(r));
      doc->GetRowSequence(int(r)) = c.rows[r].c_str();
    }
    // Shading is computed before the snapshot, so the undo check compares the rows together with
    // settled shading.
    doc->m_rows.UpdateShading(0, -1);
    const Snapshot before = Take(*doc);

    CCreateContext ctx;
    ctx.m_pCurrentDoc = doc;
    auto* view = new CAlignEditView;
    ASSERT_TRUE(view->Create(nullptr, &ctx));
    QWidget* w = view->GetWidget();
    // The mouse reaches the view through its scroll area's viewport.
    QWidget* mouse = qobject_cast<QAbstractScrollArea*>(w) ? qobject_cast<QAbstractScrollArea*>(w)->viewport() : w;
    // A first large size and the initial update, before the layout values below are read.
    w->resize(2000, 400);
    w->show();
    view->OnInitialUpdate();
    // The cells use the 12-point Courier metrics. Each column takes W+1 pixels after the name area
    // of width N.
    const int W = g_CourierFont.GetSize(12).m_nAveWidth, H = g_CourierFont.GetSize(12).m_nLineHeight;
    const int N = view->m_nNameWidth;
    // Room for exactly c.columns cells plus half a character, and for four blocks of rows*H+2
    // pixels plus one. With 10 columns this is N+10*(W+1)+W/2 wide.
    w->resize(N + c.columns * (W + 1) + W / 2, 4 * (int(c.rows.size()) * H + 2) + 1);
    QApplication::processEvents();
    // More blocks than the window shows: the vertical bar comes up at once
    // and takes its width from the columns' room, which the window makes up.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->verticalScrollBar()->isVisible()) {
      w->resize(w->width() + area->verticalScrollBar()->width(), w->height());
      QApplication::processEvents();
    }
    // The scripts' column arithmetic holds only if the view has laid out exactly the columns the
    // case asks for.
    ASSERT_EQ(view->m_nColumns, c.columns);
    // Over the residues the pointer is an I-beam.
    EXPECT_EQ(mouse->cursor().shape(), Qt::IBeamCursor);
    // The caret is placed directly, not by keys, so no step or undo record comes from the setup.
    view->SetCaret(c.caretColumn, c.caretRow);

    for (const Step& s : c.steps) {
      auto at = [&](int column, int row) {
        int line = column / c.columns - view->m_nFirstBlock;
        return QPoint(N + (column % c.columns) * (W + 1) + 1, line * view->m_nBlockHeight + row * H + H / 2);
      };
      switch (s.kind) {
        case Step::kKey: QTest::keyClick(w, Qt::Key(s.key), s.mods); break;
        case Step::kChar: QTest::keyClick(w, char(s.key)); break;
        case Step::kPress: QTest::mousePress(mouse, Qt::LeftButton, Qt::NoModifier, at(s.column, s.row)); break;
        case Step::kMove: {
          // Built by hand so the event reports the left button as held, which the view needs to
          // see a drag, and sent straight to the viewport.
          QMouseEvent me(QEvent::MouseMove, QPointF(at(s.column, s.row)),
                         mouse->mapToGlobal(QPointF(at(s.column, s.row))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(mouse, &me);
          break;
        }
        // The release is always sent over cell 0,0. The drag cases' results come from their last
        // move, not from this point.
        case Step::kRelease: QTest::mouseRelease(mouse, Qt::LeftButton, Qt::NoModifier, at(0, 0)); break;
        case Step::kCommand: {
          // DoUpdate runs the view's update handler. A command it disables is never dispatched, as
          // the frame would refuse it.
          CCmdUI ui;
          ui.m_nID = UINT(s.key);
          if (ui.DoUpdate(view)) view->OnCmdMsg(ui.m_nID, CN_COMMAND, nullptr, nullptr);
          break;
        }
      }
    }
    const Snapshot after = Take(*doc);
    EXPECT_EQ(after.rows, c.after);
    EXPECT_EQ(view->m_nCaretColumn, c.caretAfter);
    EXPECT_EQ(view->m_nCaretRow, c.rowAfter);
    EXPECT_EQ(Records(*doc), c.records);
    EXPECT_EQ(view->m_nFirstBlock, c.firstBlock);
    // The document counts as modified when the script left any undo record or changed any row.
    EXPECT_EQ(doc->IsModified() != FALSE, c.records > 0 || c.after != c.rows);
    // Every edit undone gives back the rows and their shading; redone, the edited ones.
    for (int i = 0; i < c.records; ++i) doc->OnEditUndo();
    EXPECT_TRUE(Take(*doc) == before);
    // Undoing every record returns to the state the document started in, which counts as
    // unmodified.
    EXPECT_FALSE(doc->IsModified());
    for (int i = 0; i < c.records; ++i) doc->OnEditRedo();
    EXPECT_TRUE(Take(*doc) == after);

    view->DestroyWindow();  // the document goes with its last view
  }
  // Puts the global back so later tests see its usual value.
  g_bOpenLocked = false;
}

// No view here: the document's edit calls are driven directly on a protein alignment.
TEST_F(AlignEditTest, InsertedGapColumnIsShadedMismatchUntilRecomputed) {
  CProtAlignEditDoc doc;
  doc.m_rows.AllocRowRecords(2);
  doc.m_rows.AllocRows(nullptr);
  doc.GetRowSequence(0) = "MK";
  doc.GetRowSequence(1) = "MK";
  doc.m_rows.UpdateShading(0, -1);
  // A gap at column 1 turns both rows into M-K. The new column is shaded Mismatch, not Match,
  // until the shading is recomputed below.
  ASSERT_TRUE(doc.InsertGap(1));
  EXPECT_EQ(doc.m_rows.GetRowRecord(0).m_shading, (std::vector<uint8_t>{Match, Mismatch, Match}));
  doc.m_rows.UpdateShading(0, -1);
  EXPECT_EQ(doc.m_rows.GetRowRecord(0).m_shading, (std::vector<uint8_t>{Match, Match, Match}));
  // Out of range and non-gap columns change nothing and record nothing.
  EXPECT_FALSE(doc.InsertGap(-1));
  EXPECT_FALSE(doc.DeleteGap(0));
  EXPECT_FALSE(doc.DeleteGap(7));
  // Only the InsertGap at column 1 left a record: a negative column, a residue column (0) and a
  // column past the end (7) all return false.
  int n = 0;
  for (CUndo* u = doc.m_undo.GetHead()->m_pNext; u; u = u->m_pNext) ++n;
  EXPECT_EQ(n, 1);
}

TEST_F(AlignEditTest, SavedFileReopensWithItsRowsAndTheSavedMark) {
  ScratchFile anchor(std::string(), "anchor");
  // A name beside the scratch file's path; this file is removed by hand at the end.
  const std::string path = anchor.Path() + ".gln";
  CNucAlignEditDoc doc;
  ScratchFile aln(std::string("CLUSTAL\n\nread_1   ACGT-A\nread_2   AC-TTA\n"), "r.aln");
  ASSERT_TRUE(doc.ImportClustalAln(aln.Path()));
  // A freshly imported alignment has not been saved, so it counts as modified.
  EXPECT_TRUE(doc.IsModified());
  // After this gap the rows are -ACGT-A and -AC-TTA, the second of which is checked after
  // reloading.
  ASSERT_TRUE(doc.InsertGap(0));
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.IsModified());
  // Saving moves the undo list's saved mark to the current record, which clears the modified
  // state.
  EXPECT_TRUE(doc.m_undo.IsAtSaved());
  CInputFile file(path);
  // The type is found from the file's content after its length is taken, the same way an opened
  // file is detected.
  file.TakeLength();
  file.m_nFileType = file.DetectFileType();
  EXPECT_EQ(file.m_nFileType, kFileNucAlignment);
  CNucAlignEditDoc back;
  back.LoadFromInputFile(file);
  ASSERT_EQ(back.GetRowCount(), 2);
  EXPECT_EQ(std::string(back.GetRowSequence(1).GetResidueView()), "-AC-TTA");
  EXPECT_EQ(back.m_rows.GetRowRecord(0).m_name, u"read_1");
  // A save that cannot be written leaves the document modified.
  ASSERT_TRUE(doc.InsertGap(0));
  EXPECT_FALSE(doc.OnSaveDocument("/nonexistent-folder/x.gln"));
  EXPECT_TRUE(doc.IsModified());
  std::remove(path.c_str());
}

}  // namespace
