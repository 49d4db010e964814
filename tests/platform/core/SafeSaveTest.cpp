#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Exception.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text.h"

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
  SetWriteFaultForTesting(EIO, fresh.size() + 10);  // the temporary file, then 10 bytes in place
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
  SetWriteFaultForTesting(0, 0);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(fs::path(kept).parent_path(), fs::path(dir));
  EXPECT_EQ(ReadFile(kept), fresh);
  struct stat a {}, b {};
  ::stat(target.c_str(), &a);
  ::stat(other.c_str(), &b);
  EXPECT_EQ(a.st_ino, b.st_ino);  // still one file with two names
  fs::remove_all(dir);
}
