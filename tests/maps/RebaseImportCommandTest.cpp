/*
 * Tests the REBASE import in two ways. The first calls ImportRebaseFile directly, with hooks
 * standing in for the file dialog and the message boxes. The second sends the Options menu command
 * through the main frame of a running shell. Both share global state: g_pREDatabase, g_pLogDoc,
 * the open-file chooser, the message box hook and g_pfnImportRebaseFile. Each test resets what it
 * set, so later tests start clean.
 */
#include <gtest/gtest.h>

#include <map>

#include "appcore/LogDocument.h"
#include "maps/RebaseImportCommand.h"
#include "seqdata/REDatabase.h"
#include "platform/App.h"
#include "resources/ResourceIds.h"
#include "shell/AppCommands.h"
#include "shell/CommonDialogs.h"
#include "shell/MainFrame.h"
#include "shell/ShellRun.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

TEST(RebaseImportCommand, ImportsTheChosenFileOrSaysItHoldsNoEnzymes) {
  EnsureTestApp();
  CLogDocument log;
  // Pointing the global log at a local document lets the test read what the import reports, and it
  // is cleared at the end because the document dies with this scope.
  g_pLogDoc = &log;
  std::vector<std::u16string> boxes;
  // Every message box is recorded and answered with IDOK, so nothing blocks and the test can count
  // how many boxes appeared.
  AfxSetMessageBoxHook([&](const std::u16string& text, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  std::string chosen;
  // The chooser returns whatever `chosen` holds at call time, and an empty string reports a
  // cancel, which is how the first import below is cancelled.
  COpenFileDialog::s_testChooser = [&](std::string& typed) {
    typed = chosen;
    return !chosen.empty();
  };
  // A database holding one hand-made enzyme shows whether a failed or cancelled import leaves the
  // old contents in place.
  delete g_pREDatabase;
  g_pREDatabase = new CREDatabase;
  g_pREDatabase->StoreEnzyme(nullptr, u"MyOwnI", "ACGTNNACGT", 3, 7);

  ImportRebaseFile();  // cancelled
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 1u);
  // A file that is not in REBASE form must leave the single enzyme untouched and raise exactly one
  // box, whose text names the expected file pattern.
  ScratchFile text(std::string("not a REBASE file\n"), "notes.txt");
  chosen = text.Path();
  ImportRebaseFile();
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"bairoch.###"), std::u16string::npos);
  chosen = TestDataPath("rebase/bairoch.010");
  ImportRebaseFile();
  // The import replaces the database rather than adding to it, giving 634 enzymes and not 635,
  // with no further box and a single log line carrying the count.
  EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 634u);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(log.GetText(), u"Updated database has 634 restriction enzymes.\r\n");

  // These hooks capture this test's locals, so they must be removed before those locals go out of
  // scope.
  COpenFileDialog::s_testChooser = nullptr;
  AfxSetMessageBoxHook(nullptr);
  g_pLogDoc = nullptr;
  delete g_pREDatabase;
  g_pREDatabase = nullptr;
}

}  // namespace

// The command as the Options menu sends it, in a run of the program: off
// until the restriction windows install the import, then it imports the
// chosen file.
namespace {

// The header and the records of a few entries of the REBASE file, as one
// smaller file of the same form.
std::string SmallRebaseFile(const std::vector<std::string>& names) {
  // Everything up to the newline before the first "ID   " line is kept as the header, then each
  // named record is copied from its ID line through its "//" terminator.
  auto bytes = ReadAllBytes(TestDataPath("rebase/bairoch.010"));
  std::string all(bytes.begin(), bytes.end());
  std::string out = all.substr(0, all.find("\nID   ") + 1);
  for (const std::string& name : names) {
    size_t at = all.find("\nID   " + name + "\r\n");
    EXPECT_NE(at, std::string::npos) << name;
    // A missing name fails the expectation but still lets the remaining records be written.
    if (at == std::string::npos) continue;
    size_t end = all.find("\n//", at);
    out += all.substr(at + 1, end + 3 - at) + "\r\n";
  }
  return out;
}

}  // namespace

TEST(RebaseImportCommand, TheOptionsMenuCommandImportsTheChosenFile) {
  using namespace shelltest;
  TempDir dir;
  // With no import installed, the first run must show the menu command disabled.
  g_pfnImportRebaseFile = nullptr;
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(CMainFrame::Get()->UpdateCommand(ID_OPTIONS_IMPORT_REBASE));
  }
  // Installing sets the import hook, so the second run enables and dispatches the same command.
  InstallRebaseImport();
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  ASSERT_NE(g_pREDatabase, nullptr);
  // Before the import the shipped database holds more than three enzymes, so the exact comparison
  // below proves the three-record file replaced it.
  EXPECT_GT(g_pREDatabase->m_Enzymes.size(), 3u);  // the shipped database
  std::string path = dir / "three.txt";
  WriteFile(path, SmallRebaseFile({"BamHI", "EcoRI", "HindIII"}));
  COpenFileDialog::s_testChooser = [&](std::string& typed) {
    typed = path;
    return true;
  };
  EXPECT_TRUE(CMainFrame::Get()->DispatchCommand(ID_OPTIONS_IMPORT_REBASE));
  COpenFileDialog::s_testChooser = nullptr;
  std::map<std::u16string, std::string> sites;
  // Keying name to site in a map makes the check independent of enzyme order and proves that only
  // these three enzymes remain.
  for (const CREnzyme& e : g_pREDatabase->m_Enzymes) sites[e.m_strName] = e.GetSite();
  EXPECT_EQ(sites, (std::map<std::u16string, std::string>{
                       {u"BamHI", "GGATCC"}, {u"EcoRI", "GAATTC"}, {u"HindIII", "AAGCTT"}}));
  EXPECT_NE(run.Log().find(u"Updated database has 3 restriction enzymes.\r\n"), std::u16string::npos);
  g_pfnImportRebaseFile = nullptr;
}
