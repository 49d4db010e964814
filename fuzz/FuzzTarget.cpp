// One libFuzzer target: the entry named by TESSARIN_FUZZ_ENTRY, or the
// graphics file reader (TESSARIN_FUZZ_GRAPHICS), which needs the Qt side.
#include <cstdio>
#include <cstdlib>

#ifdef TESSARIN_FUZZ_GRAPHICS
#include "fuzz/FuzzGraphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzGraphicsFile(data, size);
  return 0;
}
#else
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzEntry entry = [] {
    FuzzEntry e = FindFuzzEntry(TESSARIN_FUZZ_ENTRY);
    if (!e) {
      std::fprintf(stderr, "no fuzz entry named %s\n", TESSARIN_FUZZ_ENTRY);
      std::abort();
    }
    return e;
  }();
  entry(data, size);
  return 0;
}
#endif
