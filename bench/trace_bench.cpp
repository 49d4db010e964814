// Opening each real ABIF and SCF file as a user does, side by side with
// io_lib: the program opens the file, recognises it and loads its
// chromatogram as its documents do, then frees it all; io_lib's read_reading
// reads the same path (recognising the format itself) and read_deallocate
// frees it (bench/TraceReading.h). Both run with the heap as the programs
// have it. The two sides' runs alternate, file by file, for five rounds
// (--rounds N). The whole-process pair, seqdump against a small io_lib
// program over many files, is trace_process_bench.
// Prints, per file, the program's median time as a fraction of io_lib's, and
// the heap each side's result holds (the reader itself gone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/TraceReading.h"

namespace {

// Heap held per file and side, in KB, measured once before the timing.
std::map<std::string, std::map<std::string, double>>& HeldKb() {
  static std::map<std::string, std::map<std::string, double>> held;
  return held;
}

void Program(benchmark::State& state, std::string name) {
  const std::string path = bench::TestDataFile(name);
  const double held = bench::ProgramHeldKb(path);
  if (held < 0) {
    state.SkipWithError("refused");
    return;
  }
  HeldKb()[name]["program"] = held;
  for (auto _ : state) {
    CChromatogram result;
    bench::ProgramOpenTrace(path, result);
    benchmark::DoNotOptimize(result.m_traces.GetMaximum());
  }
}

void Iolib(benchmark::State& state, std::string name) {
  const std::string path = bench::TestDataFile(name);
  // A refused file costs io_lib next to nothing: timing it would only give a meaningless ratio.
  const double held = bench::IolibHeldKb(path);
  if (held < 0) {
    state.SkipWithError("refused");
    return;
  }
  HeldKb()[name]["io_lib"] = held;
  for (auto _ : state) {
    Read* r = bench::IolibOpenTrace(path);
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
      auto& held = HeldKb()[file];
      std::printf("%-24s %7zu %14.2f %14.2f %14.0f %14.0f\n", file.c_str(), std::min(t["program"].size(), t["io_lib"].size()),
                  bench::Median(t["program"]) / io, bench::Best(t["program"]) / bench::Best(t["io_lib"]),
                  held["program"], held["io_lib"]);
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
  long rounds = 5;
  bench::ParseCommandLine(argc, argv,
                          "Opens each real ABIF and SCF file with the program's readers and with io_lib's,\n"
                          "and prints the program's median time as a fraction of io_lib's.",
                          {{"--rounds", &rounds, 1, 1000, "rounds, the two sides alternating file by file (5)"}},
                          true);
  const char* files[] = {"abif/310.ab1", "abif/3100.ab1", "abif/3730.ab1", "abif/empty.ab1", "abif/no_smpl1.ab1",
                         "abif/test.fsa", "scf/version2.scf", "scf/version3.scf", "scf/13-pilE-F.scf", "scf/chad100.scf",
                       "scf/310-iolib.scf", "scf/3100-iolib.scf", "scf/3730-iolib.scf", "scf/310-v2-16bit.scf",
                       "scf/310-v2-8bit.scf", "scf/310-v3-8bit.scf"};
  // Round by round, each file's two sides one after the other, so a change
  // in the machine's load falls on both.
  for (long round = 1; round <= rounds; ++round) {
    const std::string tag = " #" + std::to_string(round);
    for (const char* f : files) {
      benchmark::RegisterBenchmark(("program/" + std::string(f) + tag).c_str(), Program, std::string(f));
      benchmark::RegisterBenchmark(("io_lib/" + std::string(f) + tag).c_str(), Iolib, std::string(f));
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
