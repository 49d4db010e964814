#include "fuzz/FuzzGraphics.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "maps/GraphicsDoc.h"
#include "platform/core/Exception.h"
#include "seqdata/InputFile.h"

namespace {
// The documents take fonts and the application's services from a running
// application; no window is ever shown.
void EnsureApplication() {
  if (qApp) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "fuzz_graphics";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

std::string ScratchPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessarin-fuzz-grs-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string removeAtExit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern + "/input.grs";
  }();
  return path;
}

// The open path: recognised by its magic, then read by a fresh document.
std::unique_ptr<CGraphicsDoc> Read(const void* data, size_t size, bool& passedOver) {
  const std::string path = ScratchPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  CInputFile in(path);
  in.TakeLength();
  in.m_nFileType = in.DetectFileType();
  passedOver = in.m_nFileType != kFileGraphics && in.m_nFileType != kFileGraphicsScale;
  if (passedOver) return nullptr;
  auto doc = std::make_unique<CGraphicsDoc>();
  doc->LoadFromInputFile(in);
  return doc;
}
}  // namespace

bool FuzzGraphicsFile(const uint8_t* data, size_t size) {
  EnsureApplication();
  try {
    bool passedOver = false;
    std::unique_ptr<CGraphicsDoc> doc = Read(data, size, passedOver);
    if (!doc) return false;
    const std::string written = doc->GetFileBytes();
    std::unique_ptr<CGraphicsDoc> again = Read(written.data(), written.size(), passedOver);
    if (!again || again->GetFileBytes() != written) __builtin_trap();
    return true;
  } catch (const CException&) {
    return false;
  }
}
