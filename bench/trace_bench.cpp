// Reading each real ABIF and SCF file from memory into a trace sequence and
// its traces, side by side with io_lib's read_reading on the same bytes.
// Prints, per file, the program's time as a fraction of io_lib's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "seqdata/AbiFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"

extern "C" {
#include <io_lib/Read.h>
#include <io_lib/mFILE.h>
}

namespace {
std::vector<uint8_t> Load(const std::string& name) {
  std::ifstream in(std::string(TESSARIN_TESTDATA) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ProgramAbif(benchmark::State& state, std::string name) {
  const std::vector<uint8_t> bytes = Load(name);
  if (CAbiRead check; check.LoadImage(bytes, name) != CAbiRead::kLoaded) {
    state.SkipWithError("refused");
    return;
  }
  for (auto _ : state) {
    CAbiRead abi;
    CTraceSequence edited, unedited;
    CTraces traces;
    abi.LoadImage(bytes, name);
    abi.ReadTraces(&traces);
    abi.ReadBaseCalls(&edited, &unedited, abi.GetSampleCut(), abi.GetClearRange());
    benchmark::DoNotOptimize(traces.GetMaximum());
  }
}

void ProgramScf(benchmark::State& state, std::string name) {
  const std::vector<uint8_t> bytes = Load(name);
  if (CScfRead check; !check.LoadImage(bytes)) {
    state.SkipWithError("refused");
    return;
  }
  for (auto _ : state) {
    CScfRead scf;
    CTraceSequence seq;
    CTraces traces;
    scf.LoadImage(bytes);
    seq.ReadScf(scf);
    std::string comments = scf.GetComments();
    traces.ReadScfSamples(scf, comments.c_str());
    benchmark::DoNotOptimize(traces.GetMaximum());
  }
}

Read* IolibRead(const std::vector<uint8_t>& bytes, const std::string& name, int format) {
  // mfdestroy frees the block, so each read gets its own copy, as the program's readers do.
  char* copy = static_cast<char*>(std::malloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  mFILE* mf = mfcreate(copy, static_cast<int>(bytes.size()));
  Read* r = mfread_reading(mf, const_cast<char*>(name.c_str()), format);
  mfdestroy(mf);
  return r;
}

void Iolib(benchmark::State& state, std::string name, int format) {
  const std::vector<uint8_t> bytes = Load(name);
  // A refused file costs io_lib next to nothing: timing it would only give a meaningless ratio.
  if (Read* r = IolibRead(bytes, name, format)) {
    read_deallocate(r);
  } else {
    state.SkipWithError("refused");
    return;
  }
  for (auto _ : state) {
    Read* r = IolibRead(bytes, name, format);
    benchmark::DoNotOptimize(r);
    if (r) read_deallocate(r);
  }
}

// Collects the times and prints program / io_lib per file at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      std::string file = name.substr(slash + 1), side = name.substr(0, slash);
      if (run.error_occurred)
        m_refused[file].push_back(side);
      else
        m_times[file][side] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s\n", "file", "program/io_lib");
    for (auto& [file, t] : m_times)
      if (t.count("program") && t.count("io_lib") && t["io_lib"] > 0)
        std::printf("%-28s %12.2f\n", file.c_str(), t["program"] / t["io_lib"]);
    for (auto& [file, sides] : m_refused) {
      std::string who;
      for (const std::string& side : sides) who += (who.empty() ? "" : " and ") + side;
      std::printf("%-28s %12s (%s refuses the file)\n", file.c_str(), "-", who.c_str());
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_times;
  std::map<std::string, std::vector<std::string>> m_refused;
};
}  // namespace

int main(int argc, char** argv) {
  // Both readers allocate a few hundred kilobytes per file. Left to its
  // defaults, malloc hands such blocks back to the system between reads, and
  // whichever reader then runs pays the page faults of touching them again:
  // the ratio would follow the order of the benchmarks, not the readers.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  for (const char* f : {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/empty.ab1", "abif/no_smpl1.ab1",
                        "abif/test.fsa"}) {
    benchmark::RegisterBenchmark((std::string("program/") + f).c_str(), ProgramAbif, std::string(f));
    benchmark::RegisterBenchmark((std::string("io_lib/") + f).c_str(), Iolib, std::string(f), TT_ABI);
  }
  for (const char* f : {"scf/version2.scf", "scf/version3.scf", "scf/13-pilE-F.scf", "scf/chad100.scf",
                        "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf", "scf/310-v2-16bit.scf",
                        "scf/310-v2-8bit.scf", "scf/310-v3-8bit.scf"}) {
    benchmark::RegisterBenchmark((std::string("program/") + f).c_str(), ProgramScf, std::string(f));
    benchmark::RegisterBenchmark((std::string("io_lib/") + f).c_str(), Iolib, std::string(f), TT_SCF);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
