#include <gtest/gtest.h>

#include <string>

#include "appcore/Undo.h"

namespace {
// A record that toggles one character of a shared log between its two
// states, so the test can see exactly which records were applied.
struct CFlipUndo : CUndo {
  CFlipUndo(std::string* state, size_t index, bool group) : m_state(state), m_index(index) { m_bGroup = group; }
  void Apply(CUpdateRange* hint) override {
    char& c = (*m_state)[m_index];
    c = c == '0' ? '1' : '0';
    if (hint) hint->m_nPos = static_cast<int64_t>(m_index);
  }
  bool CanApply() const override { return m_bApplicable; }
  std::string* m_state;
  size_t m_index;
  bool m_bApplicable = true;
};

// The grouping loop the documents run for Edit/Undo and Edit/Redo.
bool UndoCommand(CUndoList& list) {
  bool modified = false;
  do {
    CUpdateRange hint(kUpdateCaret);
    modified = list.UndoOne(&hint);
  } while (list.UndoContinuesGroup());
  return modified;
}
bool RedoCommand(CUndoList& list) {
  bool modified = false;
  do {
    CUpdateRange hint(kUpdateCaret);
    modified = list.RedoOne(&hint);
  } while (list.RedoContinuesGroup());
  return modified;
}

// Makes an edit: flips the state and records it.
CFlipUndo* Edit(CUndoList& list, std::string& state, size_t index, bool group = false) {
  auto* rec = new CFlipUndo(&state, index, group);
  state[index] = state[index] == '0' ? '1' : '0';
  list.Add(rec);
  return rec;
}
}  // namespace

TEST(UndoList, GroupedRecordsAreUndoneAndRedoneTogether) {
  std::string state = "000";
  CUndoList list;
  Edit(list, state, 0);
  Edit(list, state, 1);
  Edit(list, state, 2, true);
  ASSERT_EQ(state, "111");
  UndoCommand(list);
  EXPECT_EQ(state, "100");
  UndoCommand(list);
  EXPECT_EQ(state, "000");
  EXPECT_FALSE(list.CanUndo());
  RedoCommand(list);
  EXPECT_EQ(state, "100");
  RedoCommand(list);
  EXPECT_EQ(state, "111");
  EXPECT_FALSE(list.CanRedo());
}

TEST(UndoList, SavedMarkDecidesTheModifiedFlag) {
  std::string state = "000";
  CUndoList list;
  Edit(list, state, 0);
  Edit(list, state, 1);
  list.MarkSaved();
  EXPECT_TRUE(UndoCommand(list));   // before the save point: modified
  EXPECT_FALSE(RedoCommand(list));  // back at it: clean
  EXPECT_TRUE(UndoCommand(list));
  // A new edit throws away the redo chain with the saved record in it.
  Edit(list, state, 2);
  EXPECT_EQ(list.m_pSaved, nullptr);
  EXPECT_TRUE(UndoCommand(list));
  EXPECT_TRUE(UndoCommand(list));
  EXPECT_FALSE(list.CanUndo());
}

TEST(UndoList, RecordThatCannotApplyStopsTheGroup) {
  std::string state = "000";
  CUndoList list;
  CFlipUndo* first = Edit(list, state, 0);
  Edit(list, state, 1, true);
  first->m_bApplicable = false;
  UndoCommand(list);
  EXPECT_EQ(state, "100");
  EXPECT_FALSE(list.CanUndo());
}

TEST(UndoList, MoveFromTakesOverRecordsAndPositions) {
  std::string state = "000";
  CUndoList a, b;
  Edit(a, state, 0);
  Edit(a, state, 1);
  a.MarkSaved();
  Edit(a, state, 2);
  UndoCommand(a);
  b.MoveFrom(a);
  EXPECT_EQ(a.m_head.m_pNext, nullptr);
  EXPECT_EQ(a.m_pCurrent, &a.m_head);
  EXPECT_EQ(b.m_head.m_pNext->m_pPrev, &b.m_head);
  EXPECT_TRUE(b.IsAtSaved());
  EXPECT_TRUE(RedoCommand(b));
  EXPECT_EQ(state, "111");
  while (b.CanUndo()) UndoCommand(b);
  EXPECT_EQ(state, "000");
  EXPECT_EQ(b.m_pCurrent, &b.m_head);
  b.MoveFrom(b);  // onto itself: nothing
  EXPECT_NE(b.m_head.m_pNext, nullptr);

  // A list moved from a list whose saved mark is its head keeps the mark on its own head.
  CUndoList c, d;
  Edit(c, state, 0);
  UndoCommand(c);
  d.MoveFrom(c);
  EXPECT_TRUE(d.IsAtSaved());
  EXPECT_EQ(d.m_pSaved, &d.m_head);
}

TEST(UndoList, LongHistoryIsDestroyedWithoutRecursion) {
  std::string state = "0";
  {
    CUndoList list;
    for (int i = 0; i < 1000000; ++i) list.Add(new CFlipUndo(&state, 0, false));
  }
  // Dropping a long redo chain takes the same path.
  CUndoList list;
  for (int i = 0; i < 1000000; ++i) list.Add(new CFlipUndo(&state, 0, false));
  list.m_pCurrent = &list.m_head;
  list.Add(new CFlipUndo(&state, 0, false));
  EXPECT_EQ(list.m_head.m_pNext->m_pNext, nullptr);
}
