#include "fuzz/FuzzGraphics.h"

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzEntries.h"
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

// The open path: recognised by its magic, then read by a fresh document;
// null when it is recognised as another kind of file.
std::unique_ptr<CGraphicsDoc> Read(const void* data, size_t size) {
  CInputFile in(WriteFuzzScratch(data, size, "input.grs"));
  in.TakeLength();
  in.m_nFileType = in.DetectFileType();
  if (in.m_nFileType != kFileGraphics && in.m_nFileType != kFileGraphicsScale) return nullptr;
  auto doc = std::make_unique<CGraphicsDoc>();
  doc->LoadFromInputFile(in);
  return doc;
}
}  // namespace

bool FuzzGraphicsFile(const uint8_t* data, size_t size) {
  EnsureApplication();
  try {
    std::unique_ptr<CGraphicsDoc> doc = Read(data, size);
    if (!doc) return false;
    const std::string written = doc->GetFileBytes();
    std::unique_ptr<CGraphicsDoc> again = Read(written.data(), written.size());
    if (!again || again->GetFileBytes() != written) __builtin_trap();
    return true;
  } catch (const CException&) {
    return false;
  }
}
