// Compressed data: inflate side by side with zlib's inflate on a
// multi-megabyte stream, opening ZTR files side by side with io_lib (both
// read the file, decode and free, as bench/TraceReading.h has it), and
// packing and unpacking a 3730 read's traces into the project trace block.
// Both sides run with the heap as the programs have it. Prints the program's
// time as a fraction of the peer's where there is a peer.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.h"
#include "bench/TraceReading.h"
#include "platform/core/File.h"
#include "seqdata/AbiFile.h"
#include "seqdata/Inflate.h"
#include "seqdata/InputFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Load(const std::string& name) {
  std::ifstream in(std::string(TESSARIN_TESTDATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// About 4 MB of sequencing-run text (bases, numbers, words) plus the real
// trace files, deflated by zlib at its default level.
struct Stream {
  // plain is the text the inflate cases must reproduce, and packed is its raw deflate form, which
  // both sides decode into a buffer of exactly plain's size.
  Bytes plain, packed;
  Stream() {
    // The fixed seed gives the same text on every run, so timings from different runs compare like
    // with like.
    std::mt19937 rng(5);
    static const char* words[] = {"ACGT", "GATTACA", "quality ", "peak ", "\n", "trace", "TTTTTTTT", "run "};
    // The loop stops once plain reaches 4 << 20 = 4,194,304 bytes; the last word and number can
    // carry it a few bytes past that.
    while (plain.size() < (4u << 20)) {
      const char* w = words[rng() % 8];
      plain.insert(plain.end(), w, w + std::strlen(w));
      std::string n = std::to_string(rng() % 5000) + " ";
      plain.insert(plain.end(), n.begin(), n.end());
    }
    for (const char* f : {"abif/3730.ab1", "abif/3100.ab1", "scf/3730-iolib.scf"}) {
      Bytes b = Load(f);
      plain.insert(plain.end(), b.begin(), b.end());
    }
    z_stream z{};
    // A windowBits of -15 gives raw deflate with no zlib header or checksum, which matches the
    // inflateInit2(&z, -15) in ZlibInflate.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for the whole output, so the single deflate call with
    // Z_FINISH has room to finish; packed is then cut down to total_out.
    packed.resize(deflateBound(&z, plain.size()));
    z.next_in = plain.data();
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
  }
};

// The stream is built once, on first use, and each benchmark function calls this before its timing
// loop, so the generating and deflating is never timed.
const Stream& TheStream() {
  static const Stream s;
  return s;
}

// The output buffer is allocated once, outside the loop, and each iteration starts a fresh
// CInflateState over the whole packed stream. A run counts as good only when Inflate succeeds and
// fills the buffer exactly, that is, when it yields as many bytes as plain holds.
void ProgramInflate(benchmark::State& state) {
  const Stream& s = TheStream();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    CInflateState st;
    st.m_pIn = s.packed.data();
    st.m_pInEnd = s.packed.data() + s.packed.size();
    st.m_pOutStart = st.m_pOut = out.data();
    st.m_pOutEnd = out.data() + out.size();
    if (!Inflate(st) || st.m_pOut != st.m_pOutEnd) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counting plain's bytes makes the report show decompressed throughput, the same measure for
  // both sides.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}

// inflateInit2 and inflateEnd run inside the loop, so zlib's setup and teardown are timed, as the
// program side's fresh state is. With room for all of the output, Z_FINISH must return
// Z_STREAM_END.
void ZlibInflate(benchmark::State& state) {
  const Stream& s = TheStream();
  Bytes out(s.plain.size());
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    // zlib's next_in is declared non-const, so the cast is needed to hand it the const stream.
    z.next_in = const_cast<uint8_t*>(s.packed.data());
    z.avail_in = static_cast<uInt>(s.packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}

// Heap each side's result holds per case, in KB, measured once before the timing.
std::map<std::string, std::map<std::string, double>>& HeldKb() {
  // The map is keyed first by case name, then by side ("program" or "io_lib").
  static std::map<std::string, std::map<std::string, double>> held;
  return held;
}

// Each call records the held heap before its timing loop, and a later call for the same case
// overwrites the entry.
void ProgramZtr(benchmark::State& state, std::string name) {
  const std::string path = bench::TestDataFile(name);
  HeldKb()[name]["program"] = bench::ProgramHeldKb(path);
  for (auto _ : state) {
    CChromatogram result;
    // A fresh CChromatogram per iteration is destroyed at the end of that iteration, so freeing
    // the result is timed too.
    if (!bench::ProgramOpenTrace(path, result)) state.SkipWithError("ZTR refused");
    benchmark::DoNotOptimize(result.m_traces.GetMaximum());
  }
}

void IolibZtr(benchmark::State& state, std::string name) {
  const std::string path = bench::TestDataFile(name);
  HeldKb()[name]["io_lib"] = bench::IolibHeldKb(path);
  for (auto _ : state) {
    Read* r = bench::IolibOpenTrace(path);
    if (!r) state.SkipWithError("io_lib refused");
    benchmark::DoNotOptimize(r);
    // A refused file yields a null Read, which is not passed to read_deallocate.
    if (r) read_deallocate(r);
  }
}

// Reads only the traces of the 3730 file, passing null for every other output of ReadFile.
CTraces Traces3730() {
  CInputFile file(std::string(TESSARIN_TESTDATA) + "/abif/3730.ab1");
  file.TakeLength();
  CAbiRead abi;
  CTraces traces;
  abi.ReadFile(file, nullptr, nullptr, nullptr, nullptr, &traces);
  return traces;
}

// TMPDIR is used only when it is set and non-empty, otherwise /tmp; the pid suffix keeps
// concurrent runs from sharing one file.
std::string ScratchPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/tessarin-bench-block-" + std::to_string(::getpid());
}

// Each iteration reopens the file with modeCreate and writes the block anew, so opening the file
// is part of the time.
void PackBlock(benchmark::State& state) {
  CTraces traces = Traces3730();
  std::string path = ScratchPath();
  for (auto _ : state) {
    CFile out(path, CFile::modeWrite | CFile::modeCreate);
    traces.WriteCompressed(out);
  }
  std::remove(path.c_str());
}

// The block is written once, before timing; each iteration reads it back into an empty CTraces. A
// thrown CException marks the run as failed, but the loop still continues.
void UnpackBlock(benchmark::State& state) {
  CTraces traces = Traces3730();
  std::string path = ScratchPath();
  {
    CFile out(path, CFile::modeWrite | CFile::modeCreate);
    traces.WriteCompressed(out);
  }
  for (auto _ : state) {
    CInputFile in(path);
    in.TakeLength();
    CTraces back;
    try {
      ReadTraceBlock(back, in, 355);
    } catch (const CException&) {
      state.SkipWithError("block refused");
    }
  }
  std::remove(path.c_str());
}

// Pairs "program/<case>" with "<peer>/<case>" and prints program / peer.
class PeerRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Names are split at the first slash into side and case, so "zlib/inflate 4 MB" lands in
  // m_times["inflate 4 MB"]["zlib"]. Names without a slash, such as the trace block cases, are
  // never paired.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      size_t slash = name.find('/');
      if (slash != std::string::npos) m_times[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // A case with no program run is skipped, and so is any peer time of zero or less, which keeps
  // the ratio from dividing by zero. For example, program 2 ms against zlib 4 ms prints 0.50.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %-8s %14s %12s %12s\n", "case", "peer", "program/peer", "program KB", "peer KB");
    for (auto& [what, times] : m_times) {
      auto program = times.find("program");
      if (program == times.end()) continue;
      for (auto& [peer, t] : times) {
        if (peer == "program" || t <= 0) continue;
        std::printf("%-28s %-8s %14.2f", what.c_str(), peer.c_str(), program->second / t);
        // The heap the results hold, where the case reads a file.
        auto held = HeldKb().find(what);
        // The inflate cases have no HeldKb entry, so they print no KB columns; operator[] yields 0
        // for a side that recorded nothing.
        if (held != HeldKb().end()) std::printf(" %12.0f %12.0f", held->second["program"], held->second[peer]);
        std::printf("\n");
      }
    }
    std::printf("\nThe ZTR cases run in one process, on memory earlier cases left; read as whole processes,\n"
                "where the first file takes fresh memory from the system, see trace_process_bench.\n");
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "Inflate against zlib, opening ZTR files against io_lib, and the project trace block;\n"
                          "prints the program's time as a fraction of the peer's.",
                          {}, true);
  // Each program and peer pair shares the case part after the slash, which is what the reporter
  // pairs on.
  benchmark::RegisterBenchmark("program/inflate 4 MB", ProgramInflate)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("zlib/inflate 4 MB", ZlibInflate)->Unit(benchmark::kMillisecond);
  for (const char* f : {"ztr/310.ztr", "ztr/3100.ztr", "ztr/3730.ztr", "ztr/310-chebyshev.ztr",
                        "ztr/version2-from-scf.ztr"}) {
    benchmark::RegisterBenchmark((std::string("program/") + f).c_str(), ProgramZtr, std::string(f));
    benchmark::RegisterBenchmark((std::string("io_lib/") + f).c_str(), IolibZtr, std::string(f));
  }
  benchmark::RegisterBenchmark("pack trace block 3730", PackBlock);
  benchmark::RegisterBenchmark("unpack trace block 3730", UnpackBlock);
  // Registration happens before Initialize parses the benchmark flags; any arguments left over end
  // the program with status 2.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  PeerRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
