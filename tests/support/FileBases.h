#pragma once

#include <string>

#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

// The bases the program reads from a real test file (a trace's called bases,
// a record's sequence).
inline std::string FileBases(const std::string& file) {
  CInputFile in;
  in.OpenAndDetectType(TestDataPath(file));
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  in.ImportSequence(seq, name, nullptr, reversed);
  return std::string(seq.GetResidueView());
}
