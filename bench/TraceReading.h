// Opening a trace file the way each side does when a user opens one, for the
// benches that set the program's trace readers beside io_lib's: the program
// opens the file, recognises its type and loads the chromatogram (the file
// read into memory, decoded, and everything freed when the chromatogram
// goes), as its chromatogram documents do; io_lib's read_reading does the
// same from the path, recognising the format itself, and read_deallocate
// frees it.
#pragma once

#include <string>

#include "bench/BenchSupport.h"
#include "platform/core/Exception.h"
#include "platform/core/SpareVectors.h"
#include "seqdata/Chromatogram.h"
#include "seqdata/InputFile.h"

extern "C" {
#include <io_lib/Read.h>
}

namespace bench {

inline std::string TestDataFile(const std::string& name) { return std::string(TESSARIN_TESTDATA) + "/" + name; }

// False when the program refuses the file or does not take it for a trace.
inline bool ProgramOpenTrace(const std::string& path, CChromatogram& out) {
  try {
    CInputFile file;
    file.OpenAndDetectType(path);
    switch (file.m_nFileType) {
      case kFileAbif: out.LoadAbif(file); return true;
      case kFileScf: out.LoadScf(file); return true;
      case kFileZtr: out.LoadZtr(file); return true;
      default: return false;
    }
  } catch (const CException&) {
    return false;
  }
}

// Null when io_lib refuses the file; the caller frees it with read_deallocate.
inline Read* IolibOpenTrace(const std::string& path) {
  return read_reading(const_cast<char*>(path.c_str()), TT_ANY);
}

// Frees the arrays the readers keep on this thread for the next file.
inline void ReleaseSpareArrays() {
  CSpareVectors<uint8_t>::Release();
  CSpareVectors<int32_t>::Release();
}

// The heap each side's result holds (the reader and the file it read gone),
// in KB; -1 when that side refuses the file. The program's spare arrays are
// freed on both sides of the load: what the result holds is counted, neither
// memory it was made in nor what the reader left for the next file.
inline double ProgramHeldKb(const std::string& path) {
  ReleaseSpareArrays();
  const double before = HeapMb();
  CChromatogram kept;
  if (!ProgramOpenTrace(path, kept)) return -1;
  ReleaseSpareArrays();
  return (HeapMb() - before) * 1024;
}
inline double IolibHeldKb(const std::string& path) {
  const double before = HeapMb();
  Read* r = IolibOpenTrace(path);
  if (!r) return -1;
  const double held = (HeapMb() - before) * 1024;
  read_deallocate(r);
  return held;
}

}  // namespace bench
