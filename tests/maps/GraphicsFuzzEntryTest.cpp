// The graphics file entry of the fuzz programs, run over its seed files and
// every cut-short copy of them, as the fuzzing starts from them.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/FuzzGraphics.h"
#include "support/TestApp.h"
#include "support/TestData.h"

TEST(GraphicsFuzzEntry, SeedsReadAndRoundTripAndCutCopiesNeverFault) {
  EnsureTestApp();
  int seeds = 0;
  for (const auto& item : std::filesystem::directory_iterator(std::string(TESSARIN_FUZZ_SEEDS) + "/graphics")) {
    SCOPED_TRACE(item.path().string());
    const std::vector<uint8_t> bytes = ReadAllBytes(item.path().string());
    EXPECT_TRUE(FuzzGraphicsFile(bytes.data(), bytes.size()));
    // A file cut anywhere is refused or read, never a fault (the entry traps).
    for (size_t n = 0; n < bytes.size(); ++n) FuzzGraphicsFile(bytes.data(), n);
    ++seeds;
  }
  EXPECT_GE(seeds, 10);
}
