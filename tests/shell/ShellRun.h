// One run of the program inside a test: its settings and data in a private
// folder, the start-up and shut-down of the application object.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/DalvicApp.h"
#include "shell/OpenPath.h"
#include "appcore/LogDocument.h"
#include "support/TempDir.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace shelltest {
namespace fs = std::filesystem;

// A private folder for settings, data and files, removed afterwards.
using ::TempDir;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

using ::Pump;

inline int CountLines(const std::u16string& text) {
  int n = 0;
  for (char16_t c : text) n += c == u'\n';
  return n;
}

// One run of the program inside the test: settings and data in a private
// folder, the given command line.
class ShellRun {
 public:
  explicit ShellRun(const TempDir& dir, std::vector<std::string> args = {}) {
    EnsureTestApp();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    app.m_args = std::move(args);
    started = app.InitInstance();
    Pump();
  }
  ~ShellRun() { Exit(); }
  int Exit() {
    if (exited) return 0;
    exited = true;
    return app.ExitInstance();
  }
  std::vector<CDocument*> TextDocs() const {
    return g_pTextTemplate ? g_pTextTemplate->GetDocuments() : std::vector<CDocument*>();
  }
  std::u16string Log() const { return g_pLogDoc ? g_pLogDoc->GetText() : std::u16string(); }

  CDalvicApp app;
  BOOL started = FALSE;
  bool exited = false;
};

}  // namespace shelltest
