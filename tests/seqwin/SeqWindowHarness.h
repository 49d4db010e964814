// One run of the program inside the sequence window tests: settings and
// data in a private folder, the sequence templates installed, message boxes
// and dialogs answered by the test.
#pragma once

#include <unistd.h>
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "appcore/AppSettings.h"
#include "platform/App.h"
#include "platform/core/SettingsStore.h"
#include "seqwin/SeqDoc.h"
#include "seqwin/SeqWindows.h"
#include "shell/CommonDialogs.h"
#include "shell/DalvicApp.h"
#include <sys/stat.h>

#include "shell/OpenPath.h"
#include "support/TempDir.h"
#include "support/TestApp.h"

class SeqWindowRun {
 public:
  explicit SeqWindowRun(std::vector<std::string> args = {}) {
    EnsureTestApp();
    app.m_args = std::move(args);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // A runtime folder of its own: files named on the command line must not
    // be handed over to a copy another test program runs at the same time.
    const std::string runtime = dir / "run";
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_oldRuntime = old;
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    AfxGetSettingsStore().Open(dir / "Tessarin.conf");
    AfxSetMessageBoxHook([](const std::u16string&, UINT) { return IDOK; });
    SetOkCancelBoxHook([](const std::u16string&, const std::u16string&) { return IDOK; });
    InstallSequenceWindows();
    started = app.InitInstance();
    Pump();
  }
  ~SeqWindowRun() {
    // Documents may be modified: close them without questions.
    for (const auto& t : app.GetTemplates())
      for (CDocument* d : std::vector<CDocument*>(t->GetDocuments())) d->SetModifiedFlag(FALSE);
    app.ExitInstance();
    AfxSetMessageBoxHook(nullptr);
    SetOkCancelBoxHook(nullptr);
    if (m_oldRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
  }
  template <class T>
  T* Open(const std::string& path) {
    return dynamic_cast<T*>(OpenOneFile(path));
  }

  TempDir dir;
  CDalvicApp app;
  BOOL started = FALSE;
  std::string m_oldRuntime;
};
