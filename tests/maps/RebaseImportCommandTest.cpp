#include <gtest/gtest.h>

#include "appcore/LogDocument.h"
#include "maps/RebaseImportCommand.h"
#include "seqdata/REDatabase.h"
#include "platform/App.h"
#include "shell/CommonDialogs.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

TEST(RebaseImportCommand, ImportsTheChosenFileOrSaysItHoldsNoEnzymes) {
  EnsureTestApp();
  CLogDocument log;
  g_pLogDoc = &log;
  std::vector<std::u16string> boxes;
  AfxSetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  std::string chosen;
  COpenFileDialog::s_testChooser = [&](std::string& typed) {
    typed = chosen;
    return !chosen.empty();
  };
  delete g_pREDatabase;
  g_pREDatabase = new CREDatabase;
  g_pREDatabase->StoreEnzyme(nullptr, u"MyOwnI", "ACGTNNACGT", 3, 7);

  ImportRebaseFile();  // cancelled
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 1u);
  ScratchFile text(std::string("not a REBASE file\n"), "notes.txt");
  chosen = text.Path();
  ImportRebaseFile();
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"bairoch.###"), std::u16string::npos);
  chosen = TestDataPath("rebase/bairoch.010");
  ImportRebaseFile();
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 631u);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(log.GetText(), u"Updated database has 631 restriction enzymes.\r\n");

  COpenFileDialog::s_testChooser = nullptr;
  AfxSetMessageBoxHook(nullptr);
  g_pLogDoc = nullptr;
  delete g_pREDatabase;
  g_pREDatabase = nullptr;
}

}  // namespace
