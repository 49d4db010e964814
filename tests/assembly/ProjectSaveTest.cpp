/*
 * Tests that a project save goes through a temporary file and replaces the target only when the
 * whole write succeeds. Each test starts with a fresh temporary folder holding one target whose
 * text, "the old project", proves it was left alone. Together with counting the folder's entries,
 * this shows that no temporary file remains. Write faults come in through g_TestSeams and are
 * always cleared in TearDown, so a failing assertion cannot carry a fault into the next test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "ContigText.h"
#include "assembly/SeqProject.h"
#include "platform/App.h"
#include "shell/CommonDialogs.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "support/TestApp.h"
#include "support/TestData.h"
#include "platform/core/TestSeams.h"

namespace fs = std::filesystem;

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry, files and folders alike; a leftover temporary file lifts the count above 1.
size_t FilesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A project with one free read and one contig.
void Fill(CSeqProject& p) {
  CContigText free = ParseContigText("[tt]GATTACA[cc]\n");
  p.AppendMember(free.members[0].release());
  CContigText t = ParseContigText("ACGTAC\n  GTACGG\n");
  for (auto& m : t.members) p.AppendMember(m.release());
  p.MakeContig(p.m_pLastMember, true);
}

class ProjectSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    char tmpl[] = "/tmp/projsaveXXXXXX";
    // mkdtemp fills in the XXXXXX in place and returns the same buffer, which becomes the folder's
    // path.
    dir = ::mkdtemp(tmpl);
    ::chmod(dir.c_str(), 0777);
    target = dir + "/p.gpj";
    std::ofstream(target, std::ios::binary) << "the old project";
  }
  void TearDown() override {
    // Clears any fault still set when an assertion stopped a test midway.
    g_TestSeams.SetWriteFault(0, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir, target;
};
}  // namespace

TEST_F(ProjectSaveTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  // Different allowances before the fault make the write fail right away, early, and later on;
  // each must end the same way.
  for (uint64_t allowed : {0u, 10u, 200u}) {
    CSeqProject p;
    Fill(p);
    g_TestSeams.SetWriteFault(ENOSPC, allowed);
    EXPECT_THROW(p.SaveProjectFile(target), CFileException) << allowed;
    g_TestSeams.SetWriteFault(0, 0);
    EXPECT_EQ(ReadText(target), "the old project");
    EXPECT_EQ(FilesIn(dir), 1u);
    // Through the document's save: refused, reported, still modified.
    g_TestSeams.SetWriteFault(ENOSPC, allowed);
    EXPECT_FALSE(p.DoSave(target));
    g_TestSeams.SetWriteFault(0, 0);
    EXPECT_EQ(ReadText(target), "the old project");
    EXPECT_EQ(FilesIn(dir), 1u);
    EXPECT_TRUE(p.IsModified());
  }
}

TEST_F(ProjectSaveTest, ASaveClearsTheFlagAndMovesEveryContigsMark) {
  CSeqProject p;
  Fill(p);
  // With the project's own flag off, only the new contig's mark can make IsModified true.
  p.m_bChanged = false;
  // A contig just made counts as changed until saved.
  EXPECT_TRUE(p.IsModified());
  EXPECT_TRUE(p.DoSave(target));
  EXPECT_FALSE(p.IsModified());
  EXPECT_EQ(ReadText(target).substr(0, 4), "spj1");
  EXPECT_EQ(FilesIn(dir), 1u);
  // A change no contig records sets the project's own flag.
  p.m_nTrim5 = 12;
  p.MarkModified();
  EXPECT_TRUE(p.IsModified());
}

TEST_F(ProjectSaveTest, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir.c_str(), 0755);
  ::chmod(target.c_str(), 0666);
  bool ok = false;
  std::string text = RunAsNobody(
      [&](std::string& out) {
        CSeqProject p;
        Fill(p);
        try {
          p.SaveProjectFile(target);
          out = "saved";
          // The lambda's result becomes ok: a successful save counts as failing this test.
          return false;
        } catch (const CFileException&) {
          out = "refused";
          return true;
        }
      },
      &ok);
  EXPECT_TRUE(ok) << text;
  EXPECT_EQ(ReadText(target), "the old project");
  EXPECT_EQ(FilesIn(dir), 1u);
}

TEST_F(ProjectSaveTest, AFailedRenameKeepsTheSaveUnderTheTemporaryName) {
  // An immutable target cannot be replaced, not even by root.
  int status = 0;
  RunCommand("chattr +i " + ShellQuote(target) + " 2>/dev/null", &status);
  if (status != 0) GTEST_SKIP() << "no immutable files here";
  CSeqProject p;
  Fill(p);
  p.SetPathName(target, FALSE);
  // The read-only question is answered "Replace"; no dialog may follow.
  SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDOK; });
  // A chooser returning false would cancel any save dialog, so saved being true shows none was
  // needed.
  CSaveDialog::s_testChooser = [](std::string&, int&) { return false; };
  const BOOL saved = p.DoSave(target);
  SetOkCancelBoxHook(nullptr);
  CSaveDialog::s_testChooser = nullptr;
  RunCommand("chattr -i " + ShellQuote(target));
  EXPECT_EQ(ReadText(target), "the old project");
  EXPECT_TRUE(saved);
  // The document now stands for the complete file beside the old one.
  EXPECT_NE(p.GetPathName(), target);
  EXPECT_EQ(FolderOfPath(p.GetPathName()), dir);
  EXPECT_EQ(ReadText(p.GetPathName()).substr(0, 4), "spj1");
  EXPECT_FALSE(p.IsModified());
  // The untouched old file plus the complete save under its temporary name.
  EXPECT_EQ(FilesIn(dir), 2u);
}
