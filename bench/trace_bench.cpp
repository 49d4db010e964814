// Reading each real ABIF and SCF file from memory into a trace sequence and
// its traces, side by side with io_lib's read_reading on the same bytes.
// Both sides do the same work: from ABIF the bases, peaks, qualities and
// samples (io_lib asked for READ_BASES | READ_SAMPLES, so it builds no
// comment text, which the program does not read from ABIF either); from SCF
// also the comments, which the program reads too. The two sides' runs
// alternate, file by file, for five rounds (--rounds N).
// Prints, per file, the program's median time as a fraction of io_lib's, and
// the heap each side's result holds (the reader itself gone).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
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

// What a read of the program keeps: the bases (as edited and as called) and the traces.
struct ProgramResult {
  CTraceSequence edited, unedited;
  CTraces traces;
};

bool ReadAbif(const std::vector<uint8_t>& bytes, const std::string& name, ProgramResult& out) {
  CAbiRead abi;
  if (abi.LoadImage(bytes, name) != CAbiRead::kLoaded) return false;
  abi.ReadTraces(&out.traces);
  abi.ReadBaseCalls(&out.edited, &out.unedited, abi.GetSampleCut(), abi.GetClearRange());
  return true;
}

bool ReadScf(const std::vector<uint8_t>& bytes, const std::string&, ProgramResult& out) {
  CScfRead scf;
  if (!scf.LoadImage(bytes)) return false;
  out.edited.ReadScf(scf);
  std::string comments = scf.GetComments();
  out.traces.ReadScfSamples(scf, comments.c_str());
  return true;
}

using ProgramReader = bool (*)(const std::vector<uint8_t>&, const std::string&, ProgramResult&);

// Heap held per file and side, in bytes, measured once before the timing.
std::map<std::string, std::map<std::string, double>>& HeldBytes() {
  static std::map<std::string, std::map<std::string, double>> held;
  return held;
}

void Program(benchmark::State& state, std::string name, ProgramReader reader) {
  const std::vector<uint8_t> bytes = Load(name);
  {
    const double before = bench::HeapMb();
    ProgramResult kept;
    if (!reader(bytes, name, kept)) {
      state.SkipWithError("refused");
      return;
    }
    HeldBytes()[name]["program"] = (bench::HeapMb() - before) * 1024 * 1024;
  }
  for (auto _ : state) {
    ProgramResult result;
    reader(bytes, name, result);
    benchmark::DoNotOptimize(result.traces.GetMaximum());
  }
}

// The sections io_lib reads: what the program reads from the format.
int IolibSections(int format) { return format == TT_SCF ? READ_ALL : READ_BASES | READ_SAMPLES; }

Read* IolibRead(const std::vector<uint8_t>& bytes, const std::string& name, int format) {
  read_sections(IolibSections(format));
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
  const double before = bench::HeapMb();
  if (Read* r = IolibRead(bytes, name, format)) {
    HeldBytes()[name]["io_lib"] = (bench::HeapMb() - before) * 1024 * 1024;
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

// Collects each round's times and prints, per file, the median program /
// io_lib and the heap each side's result holds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // "side/file #round"
      std::string name = run.benchmark_name();
      size_t slash = name.find('/'), hash = name.rfind(" #");
      if (slash == std::string::npos || hash == std::string::npos || hash < slash) continue;
      std::string file = name.substr(slash + 1, hash - slash - 1), side = name.substr(0, slash);
      if (run.error_occurred) {
        if (std::find(m_refused[file].begin(), m_refused[file].end(), side) == m_refused[file].end())
          m_refused[file].push_back(side);
      } else {
        m_times[file][side].push_back(run.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %7s %14s %14s %14s %14s\n", "file", "rounds", "program/io_lib", "(best/best)",
                "program KB", "io_lib KB");
    for (auto& [file, t] : m_times) {
      if (!t.count("program") || !t.count("io_lib")) continue;
      const double io = bench::Median(t["io_lib"]);
      if (io <= 0) continue;
      auto& held = HeldBytes()[file];
      std::printf("%-24s %7zu %14.2f %14.2f %14.0f %14.0f\n", file.c_str(), std::min(t["program"].size(), t["io_lib"].size()),
                  bench::Median(t["program"]) / io, bench::Best(t["program"]) / bench::Best(t["io_lib"]),
                  held["program"] / 1024, held["io_lib"] / 1024);
    }
    for (auto& [file, sides] : m_refused) {
      std::string who;
      for (const std::string& side : sides) who += (who.empty() ? "" : " and ") + side;
      std::printf("%-24s %7s (%s refuses the file)\n", file.c_str(), "-", who.c_str());
    }
  }

 private:
  std::map<std::string, std::map<std::string, std::vector<double>>> m_times;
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
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--rounds")) {
      rounds = std::max(1, std::atoi(argv[i + 1]));
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  const char* abif[] = {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/empty.ab1", "abif/no_smpl1.ab1",
                        "abif/test.fsa"};
  const char* scf[] = {"scf/version2.scf", "scf/version3.scf", "scf/13-pilE-F.scf", "scf/chad100.scf",
                       "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf", "scf/310-v2-16bit.scf",
                       "scf/310-v2-8bit.scf", "scf/310-v3-8bit.scf"};
  // Round by round, each file's two sides one after the other, so a change
  // in the machine's load falls on both.
  for (int round = 1; round <= rounds; ++round) {
    const std::string tag = " #" + std::to_string(round);
    for (const char* f : abif) {
      benchmark::RegisterBenchmark(("program/" + std::string(f) + tag).c_str(), Program, std::string(f), &ReadAbif);
      benchmark::RegisterBenchmark(("io_lib/" + std::string(f) + tag).c_str(), Iolib, std::string(f), TT_ABI);
    }
    for (const char* f : scf) {
      benchmark::RegisterBenchmark(("program/" + std::string(f) + tag).c_str(), Program, std::string(f), &ReadScf);
      benchmark::RegisterBenchmark(("io_lib/" + std::string(f) + tag).c_str(), Iolib, std::string(f), TT_SCF);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
