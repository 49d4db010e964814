/*
 * Runs the shell twice in one temporary folder. The first run loads the shipped enzyme database of
 * 633 entries without logging about it, adds an enzyme, picks a group, and on exit writes
 * Tessarin2.reb in the data folder. The second run must load 634 entries and the same group.
 */
#include <gtest/gtest.h>

#include "seqdata/REDatabase.h"
#include "shell/ShellRun.h"

using namespace shelltest;

namespace {

TEST(EnzymeDatabaseRun, StartsWithTheShippedCopyAndKeepsTheUsersChangesAcrossRuns) {
  TempDir dir;
  std::string userFile;
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(g_pREDatabase);
    EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 633u);
    EXPECT_EQ(run.Log().find(u"restriction enzyme database"), std::u16string::npos);
    g_pREDatabase->StoreEnzyme(nullptr, u"MyOwnI", "ACGTNNACGT", 3, 7);
    g_pREDatabase->m_strCurrentGroup = u"New England Biolabs";
    userFile = g_szDataFolder + "/Tessarin2.reb";
    run.Exit();
  }
  ASSERT_TRUE(fs::exists(userFile));
  {
    ShellRun run(dir);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(g_pREDatabase->m_Enzymes.size(), 634u);
    EXPECT_EQ(g_pREDatabase->m_strCurrentGroup, u"New England Biolabs");
    run.Exit();
  }
}

}  // namespace
