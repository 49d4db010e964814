// Every test of a window test program runs with its own runtime and
// configuration folders: a start-up inside a test must never hand files to a
// program the user runs or another test program runs beside it (ctest -j),
// nor change the user's file associations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
struct PrivateDesktop {
  PrivateDesktop() {
    std::string t = (std::filesystem::temp_directory_path() / "tessarin-desktop-XXXXXX").string();
    if (!::mkdtemp(t.data())) return;
    root = t;
    std::filesystem::create_directories(root + "/runtime");
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  ~PrivateDesktop() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  std::string root;
};
PrivateDesktop g_privateDesktop;
}  // namespace

TEST(PrivateDesktop, TheRuntimeFolderIsThisProgramsOwn) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  ASSERT_FALSE(g_privateDesktop.root.empty());
  EXPECT_EQ(std::string(runtime), g_privateDesktop.root + "/runtime");
  EXPECT_TRUE(std::filesystem::is_directory(runtime));
}
