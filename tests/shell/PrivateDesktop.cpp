// Every test of this program runs with its own runtime and configuration
// folders: a start-up inside a test must never hand files to a program the
// user runs, nor change the user's file associations.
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
