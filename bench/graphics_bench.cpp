// Graphics files: loading a ".grs" of 200,000 objects in 100,000 groups of two
// side by side with a plain read of the same bytes. Prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "maps/GraphicsDoc.h"
#include "maps/GraphObject.h"
#include "platform/core/File.h"
#include "seqdata/InputFile.h"

namespace {

// The .grs file is built on the first call only (a function-local static), and both benchmarks
// read the same file.
const std::string& GrsPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/grsbenchXXXXXX";
    std::string p = std::string(::mkdtemp(tmpl)) + "/grouped.grs";
    CGraphicsDoc doc;
    POINT seg[] = {{0, 0}, {10, 10}};
    CGraphObject* previous = nullptr;
    for (int i = 0; i < 200000; ++i) {
      // The second point's x runs through 0 .. 999, so neighbouring objects differ.
      seg[1].x = i % 1000;
      auto* o = new CLines(1, seg, 2, 0, 1);
      doc.AddObject(o);
      // Each odd i links to the object before it, so 1 joins 0, 3 joins 2, and so on, which gives
      // 100,000 groups of two.
      if (i % 2 == 1) {  // pairs: the second of each joins the first's group
        previous->m_pNextInGroup = o;
        o->m_pPrevInGroup = previous;
      }
      previous = o;
    }
    std::string bytes = doc.GetFileBytes();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }();
  return path;
}

// This is the baseline: it reads the whole file into a string each iteration. DoNotOptimize keeps
// that read from being dropped.
void PlainRead(benchmark::State& state) {
  const std::string& path = GrsPath();
  for (auto _ : state) {
    CFile file(path, CFile::modeRead);
    std::string bytes(file.GetLength(), '\0');
    file.Read(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Each iteration detects the type and loads into a new document. The document is destroyed at the
// end of the iteration, so its teardown is timed as well.
void LoadGrouped(benchmark::State& state) {
  const std::string& path = GrsPath();
  for (auto _ : state) {
    CInputFile in(path);
    in.TakeLength();
    in.m_nFileType = in.DetectFileType();
    auto doc = std::make_unique<CGraphicsDoc>();
    doc->LoadFromInputFile(in);
    benchmark::DoNotOptimize(doc->GetFirstObject());
  }
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGrouped)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The ratio is printed when LoadGrouped's run arrives after PlainRead's time was stored. A
  // stored time of 0 means PlainRead has not reported yet, and then no ratio is printed.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      // This is the real time per iteration, in the benchmark's own unit of milliseconds.
      double t = run.GetAdjustedRealTime();
      if (name == "PlainRead") m_read = t;
      else if (name == "LoadGrouped" && m_read > 0)
        std::printf("  ratio of loading 200,000 grouped objects to a plain read: %.1f\n", t / m_read);
    }
  }

 private:
  double m_read = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "Loads a graphics file of 200,000 grouped objects, against a plain read of its bytes.", {},
                          true);
  // Loading needs no screen: the bench runs where no display is.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Arguments the benchmark library does not recognise end the run with status 2.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
