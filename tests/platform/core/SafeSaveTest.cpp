#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"
#include "platform/core/TestSeams.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// A file that must be rewritten in place (here: it has a second hard link)
// and whose rewrite fails part-way: the complete new content stays beside it
// and the message says where, naming the file the user chose.
TEST(SafeSave, AFailedRewriteInPlaceKeepsTheNewContentBesideTheFile) {
  std::string t = (fs::temp_directory_path() / "tessarin-safesave-XXXXXX").string();
  std::string dir = ::mkdtemp(t.data());
  std::string target = dir + "/run.txt", other = dir + "/same-run.txt";
  std::ofstream(target) << "old content of the run\n";
  ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
  const std::string fresh(10000, 'n');
  // The temporary file, the copy of the old content, then 10 bytes in place.
  g_TestSeams.SetWriteFault(EIO, fresh.size() + ReadFile(target).size() + 10);
  std::string kept;
  try {
    SaveFileSafely(target, fresh.data(), fresh.size());
    ADD_FAILURE() << "the save did not fail";
  } catch (const CFileException& e) {
    kept = e.m_strKeptCopy;
    std::string text = Utf16ToUtf8(e.GetErrorText());
    EXPECT_EQ(text.find("\"" + target + "\""), 0u) << text;
    EXPECT_NE(text.find("kept in \"" + kept + "\""), std::string::npos) << text;
  }
  g_TestSeams.SetWriteFault(0, 0);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(fs::path(kept).parent_path(), fs::path(dir));
  EXPECT_EQ(ReadFile(kept), fresh);
  struct stat a {}, b {};
  ::stat(target.c_str(), &a);
  ::stat(other.c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);  // still one file with two names
  fs::remove_all(dir);
}

namespace {

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char('A' + (i * seed + i / 7) % 26);
  return s;
}

}  // namespace

// A save killed at any point of its writing leaves the file as it was or as
// saved; while the file itself is being rewritten, the new content and the
// old one are both complete beside it under names a person recognises, and
// opening the file says which holds what. Nothing left carries a name that
// does not say whose it is, and a later save clears the temporary leftovers.
TEST(SafeSave, ASaveKilledAtAnyWriteLeavesTheOldOrTheNewFileAndNamedCopies) {
  struct Case {
    const char* name;
    bool hardLink, otherOwner, attributesFail;
  };
  const Case cases[] = {
      {"own file", false, false, false},
      {"hard-linked file", true, false, false},
      {"file of another owner", false, true, false},
      {"attributes that cannot be copied", false, false, true},
  };
  const std::string oldContent = Pattern(150000, 3), newContent = Pattern(200000, 5);
  const uint64_t totalWrites = newContent.size() * 2 + oldContent.size();
  for (const Case& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a file away
    for (uint64_t budget = 0; budget <= totalWrites + 1; budget += 37000) {
      SCOPED_TRACE(std::string(c.name) + ", killed after " + std::to_string(budget) + " bytes");
      std::string t = (fs::temp_directory_path() / "tessarin-savecrash-XXXXXX").string();
      std::string dir = ::mkdtemp(t.data());
      std::string target = dir + "/project.gpj", link = dir + "/shared.gpj";
      std::ofstream(target, std::ios::binary) << oldContent;
      if (c.hardLink) {
        ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
      }
      if (c.otherOwner) {  // a colleague's file in a shared folder, which the saver may write
        ASSERT_EQ(::chown(target.c_str(), 12345, 12345), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
      }
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (c.otherOwner && (::setgid(12346) != 0 || ::setuid(12346) != 0)) ::_exit(3);
        g_TestSeams.attributeCopyFails = c.attributesFail;
        g_TestSeams.SetWriteFault(kWriteFaultKill, budget);
        try {
          SaveFileSafely(target, newContent.data(), newContent.size());
        } catch (...) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      bool killed = WIFSIGNALED(status);
      if (!killed) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }

      std::string now = ReadFile(target);
      bool isOld = now == oldContent, isNew = now == newContent;
      std::vector<InterruptedSaveCopy> copies = FindInterruptedSaveCopies(target);
      const std::string saveCopy = target + ".tessarin-save", oldCopy = target + ".tessarin-old";
      if (!isOld && !isNew) {
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_TRUE(ReadFile(saveCopy) == newContent);
        EXPECT_TRUE(ReadFile(oldCopy) == oldContent);
        std::string text = Utf16ToUtf8(DescribeInterruptedSave(target));
        EXPECT_NE(text.find("being saved is in \"" + saveCopy + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("as it was before that save is in \"" + oldCopy + "\""), std::string::npos) << text;
      }
      for (const InterruptedSaveCopy& copy : copies) {  // whatever was named is complete
        EXPECT_TRUE(ReadFile(copy.path) == (copy.newContent ? newContent : oldContent)) << copy.path;
      }
      if (!killed) {
        EXPECT_TRUE(isNew);
        EXPECT_TRUE(copies.empty());
      }
      if (c.hardLink) {
        struct stat a {}, b {};
        ::stat(target.c_str(), &a);
        ::stat(link.c_str(), &b);
        EXPECT_EQ(a.st_ino, b.st_ino);
      }
      for (const std::string& name : FolderNames(dir)) {
        EXPECT_TRUE(name.rfind("project.gpj", 0) == 0 || name == "shared.gpj") << name;
      }

      // A later save of the same file clears the temporary files the killed
      // one left, once they are old enough not to belong to a running save.
      for (const std::string& name : FolderNames(dir)) {
        if (name.find(".tessarin-tmp-") == std::string::npos) continue;
        struct timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), past, 0);
      }
      g_TestSeams.attributeCopyFails = c.attributesFail;
      SaveFileSafely(target, oldContent.data(), oldContent.size());
      g_TestSeams.attributeCopyFails = false;
      EXPECT_TRUE(ReadFile(target) == oldContent);
      for (const std::string& name : FolderNames(dir)) {
        EXPECT_EQ(name.find(".tessarin-tmp-"), std::string::npos) << name;
      }
      fs::remove_all(dir);
    }
  }
}

namespace {

// Another program saving the same file at the moment a merged save looks at
// it again, for its first few turns.
struct OtherProgram {
  enum Kind { kNothing, kReplaces, kRewritesInPlace, kRemoves } kind = kNothing;
  int turns = 0;
  std::string path;
  int done = 0;
  std::vector<std::optional<std::string>> left;  // the file as it left it each time (none: removed)
};
OtherProgram g_other;

void OtherProgramSaves() {
  if (g_other.done == g_other.turns) return;
  ++g_other.done;
  // As long as the file was: a change that keeps the size and (in place) the inode.
  std::string content = ReadFile(g_other.path);
  if (content.empty()) content = "the other program's file\n";
  content[0] = char('0' + g_other.done);
  if (g_other.kind == OtherProgram::kRemoves) {
    ::unlink(g_other.path.c_str());
    g_other.left.push_back(std::nullopt);
    return;
  }
  if (g_other.kind == OtherProgram::kReplaces) {
    std::ofstream(g_other.path + ".other", std::ios::binary) << content;
    ::rename((g_other.path + ".other").c_str(), g_other.path.c_str());
  } else {
    int fd = ::open(g_other.path.c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(::pwrite(fd, content.data(), content.size(), 0), ssize_t(content.size()));
    ::close(fd);
  }
  g_other.left.push_back(content);
}

}  // namespace

// A save that merged with a file replaces it only while it still holds what
// was merged with: when another program replaced, rewrote, removed or made
// the file in between, the save merges again with the file as it is now.
// When the file changes at every turn, it is left as the other program saved
// it and this save's content goes beside it under a name of its own.
TEST(SafeSave, AMergedSaveReplacesOnlyTheFileItMergedWith) {
  using K = OtherProgram;
  struct Case {
    const char* name;
    bool fileAtStart, inPlace;  // inPlace: this save rewrites the file itself
    OtherProgram::Kind other;
    int turns;
  };
  const Case cases[] = {
      {"nobody else saves", true, false, K::kNothing, 0},
      {"nobody else saves, rewritten in place", true, true, K::kNothing, 0},
      {"replaced by another program", true, false, K::kReplaces, 1},
      {"rewritten in place by another program", true, false, K::kRewritesInPlace, 2},
      {"rewritten in place by another program while this one writes in place", true, true, K::kRewritesInPlace, 1},
      {"replaced by another program while this one writes in place", true, true, K::kReplaces, 1},
      {"removed by another program", true, false, K::kRemoves, 1},
      {"made by another program where there was none", false, false, K::kReplaces, 1},
      {"changed by another program at every turn", true, false, K::kReplaces, kMergedSaveTurns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string t = (fs::temp_directory_path() / "tessarin-mergedsave-XXXXXX").string();
    const std::string dir = ::mkdtemp(t.data());
    const std::string path = dir + "/list.txt", beside = dir + "/list (not merged).txt";
    if (c.fileAtStart) std::ofstream(path, std::ios::binary) << "as both read it\n";
    const bool givesUp = c.turns == kMergedSaveTurns;
    if (givesUp) std::ofstream(beside) << "an earlier copy kept here\n";
    g_other = OtherProgram{c.other, c.turns, path, 0, {}};
    g_TestSeams.beforeCheckedReplace = OtherProgramSaves;
    g_TestSeams.attributeCopyFails = c.inPlace;
    std::vector<std::optional<std::string>> given;
    auto merge = [&](const std::string* now) -> std::optional<std::string> {
      given.push_back(now ? std::optional<std::string>(*now) : std::nullopt);
      return "merged with " + (now ? *now : std::string("nothing\n"));
    };
    std::string error;
    bool saved = false;
    try {
      saved = SaveMergedFile(path, merge);
    } catch (const CException& e) {
      error = Utf16ToUtf8(e.GetErrorText());
    }
    g_TestSeams.Reset();
    ASSERT_EQ(given.size(), size_t(givesUp ? kMergedSaveTurns : c.turns + 1));
    // Every turn after the first merged with the file as the other program left it.
    for (size_t turn = 1; turn < given.size(); ++turn) EXPECT_EQ(given[turn], g_other.left[turn - 1]) << turn;
    const std::string last = "merged with " + given.back().value_or("nothing\n");
    if (givesUp) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadFile(path), *g_other.left.back());
      const std::string kept = dir + "/list (not merged) 2.txt";
      EXPECT_EQ(ReadFile(kept), last);
      EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
      EXPECT_NE(error.find("\"" + kept + "\""), std::string::npos) << error;
      EXPECT_EQ(FolderNames(dir),
                (std::vector<std::string>{"list (not merged) 2.txt", "list (not merged).txt", "list.txt"}));
    } else {
      EXPECT_TRUE(saved) << error;
      EXPECT_EQ(ReadFile(path), last);
      EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"list.txt"});  // no temporary file or copy left
    }
    fs::remove_all(dir);
    if (HasFailure()) break;
  }
}
