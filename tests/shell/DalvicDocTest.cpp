#include <gtest/gtest.h>

#include <QApplication>

#include "shell/DalvicDoc.h"

namespace {

// A record that swaps one number with the document's and says so in the hint.
class CSwapUndo : public CUndo {
 public:
  CSwapUndo(int* target, int saved, bool group) : m_target(target), m_saved(saved) { m_bGroup = group; }
  bool CanApply() const override { return m_can; }
  void Apply(CUpdateRange* hint) override {
    std::swap(*m_target, m_saved);
    hint->m_nFlags |= kUpdateReplaced;
    hint->m_nPos = *m_target;
  }
  int* m_target;
  int m_saved;
  bool m_can = true;
};

class CNumberDoc : public CUndoableDoc {
 public:
  void LoadFromInputFile(CInputFile&) override {}
  // An edit: the record first, then the change, the flag and the views.
  CSwapUndo* Edit(int value, bool group = false) {
    auto* rec = new CSwapUndo(&m_value, m_value, group);
    m_undo.Add(rec);
    m_value = value;
    SetModifiedFlag(TRUE);
    return rec;
  }
  int m_value = 0;
};

std::u16string g_notice;

class DalvicDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notice.clear();
    g_pfnStatusNotice = [](const std::u16string& t) { g_notice = t; };
  }
};

bool Enabled(CNumberDoc& doc, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  return ui.DoUpdate(&doc);
}

// Each script is a string of steps: e<n> edit to n, g<n> grouped edit, s save,
// u undo, r redo, m modified without undo. After the script the value, the
// modified flag and the enabled state of Undo and Redo are checked.
TEST_F(DalvicDocTest, UndoRedoAndTheModifiedFlag) {
  struct Case { const char* script; int value; bool modified, canUndo, canRedo; } cases[] = {
      {"", 0, false, false, false},
      {"u", 0, false, false, false},                 // nothing to undo leaves the flag alone
      {"e1", 1, true, true, false},
      {"e1 u", 0, false, false, true},
      {"e1 u r", 1, true, true, false},
      {"e1 s u", 0, true, false, true},              // undo past the save
      {"e1 s u r", 1, false, true, false},           // redo back to the save
      {"e1 e2 s u u r r", 2, false, true, false},
      {"e1 s u e5", 5, true, true, false},           // the saved record went with the redo chain
      {"e1 s u e5 u", 0, true, false, true},         // and stays modified however far one undoes
      {"e1 e2 g3 u", 1, true, true, true},           // one undo takes the third and the second back
      {"e1 e2 g3 u u", 0, false, false, true},       // the next the first
      {"e1 e2 g3 u u r", 1, true, true, true},
      {"e1 e2 g3 u r", 3, true, true, false},        // one redo puts the whole group back
      {"e1 s m u r", 1, true, true, false},          // an unrecorded change forgets the saved mark
      {"e1 s m u", 0, true, false, true},
  };
  for (const Case& c : cases) {
    CNumberDoc doc;
    std::string s = c.script;
    for (size_t i = 0; i < s.size(); ++i) {
      switch (s[i]) {
        case 'e': doc.Edit(s[++i] - '0'); break;
        case 'g': doc.Edit(s[++i] - '0', true); break;
        case 's': doc.MarkSaved(); break;
        case 'u': doc.OnEditUndo(); break;
        case 'r': doc.OnEditRedo(); break;
        case 'm': doc.SetModifiedWithoutUndo(); break;
        default: break;
      }
    }
    EXPECT_EQ(doc.m_value, c.value) << c.script;
    EXPECT_EQ(doc.IsModified(), c.modified) << c.script;
    EXPECT_EQ(Enabled(doc, ID_EDIT_UNDO), c.canUndo) << c.script;
    EXPECT_EQ(Enabled(doc, ID_EDIT_REDO), c.canRedo) << c.script;
  }
}

TEST_F(DalvicDocTest, RecordThatCannotApplyStopsAGroupAndDisablesUndo) {
  CNumberDoc doc;
  CSwapUndo* first = doc.Edit(1);
  doc.Edit(2, true);
  first->m_can = false;
  doc.OnEditUndo();
  EXPECT_EQ(doc.m_value, 1);  // the group stopped before the record that cannot apply
  EXPECT_FALSE(Enabled(doc, ID_EDIT_UNDO));
}

TEST_F(DalvicDocTest, LockedDocumentRefusesUndoWithTheNotice) {
  CNumberDoc doc;
  doc.Edit(4);
  doc.m_bLocked = true;
  doc.OnEditUndo();
  EXPECT_EQ(doc.m_value, 4);
  EXPECT_EQ(g_notice, kLockedNotice);
  EXPECT_TRUE(doc.CheckLocked());
  doc.m_bLocked = false;
  g_notice.clear();
  EXPECT_FALSE(doc.CheckLocked());
  EXPECT_TRUE(g_notice.empty());
}

TEST_F(DalvicDocTest, NewDocumentsTakeTheOpenLockedSetting) {
  g_bOpenLocked = true;
  CNumberDoc locked;
  g_bOpenLocked = false;
  CNumberDoc open;
  EXPECT_TRUE(locked.m_bLocked);
  EXPECT_FALSE(open.m_bLocked);
}

TEST_F(DalvicDocTest, AMillionRecordsCloseWithoutRecursion) {
  auto doc = std::make_unique<CNumberDoc>();
  for (int i = 0; i < 1000000; ++i) doc->Edit(i % 10);
  doc.reset();  // would overflow the stack if records deleted their successors recursively
  SUCCEED();
}

}  // namespace
