// Recognition and record indexing of a 100 MB FASTA and FASTQ file, against a
// plain read() of the same file (the physical limit) and Biopython's index.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "seqdata/InputFile.h"
#include "seqdata/TextFile.h"

namespace {

constexpr size_t kTarget = 100u << 20;

std::string MakeFile(bool fastq) {
  std::string path = std::string("/tmp/tessarin-bench-") + (fastq ? "100mb.fastq" : "100mb.fasta");
  if (access(path.c_str(), R_OK) == 0) return path;
  std::string data;
  data.reserve(kTarget + 4096);
  unsigned seed = 7;
  for (int r = 0; data.size() < kTarget; ++r) {
    data += (fastq ? "@read" : ">read") + std::to_string(r) + " sample\n";
    std::string bases(fastq ? 150 : 600, 'A');
    for (char& c : bases) c = "ACGT"[(seed = seed * 1103515245 + 12345) >> 16 & 3];
    if (fastq) {
      data += bases + "\n+\n" + std::string(bases.size(), 'I') + "\n";
    } else {
      for (size_t i = 0; i < bases.size(); i += 60) data += bases.substr(i, 60) + "\n";
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

void PlainRead(benchmark::State& state, bool fastq) {
  std::string path = MakeFile(fastq);
  for (auto _ : state) {
    // A fresh buffer, as every reader of a whole file needs one.
    std::unique_ptr<char[]> buffer(new char[kTarget + (1 << 20)]);
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = read(fd, buffer.get(), kTarget + (1 << 20));
    close(fd);
    benchmark::DoNotOptimize(n);
  }
}

void ReadText(benchmark::State& state, bool fastq) {
  std::string path = MakeFile(fastq);
  for (auto _ : state) {
    CInputFile file(path);
    file.TakeLength();
    CTextBuffer text = ReadTextFile(file);
    benchmark::DoNotOptimize(text.Get());
  }
}

void DetectAndIndex(benchmark::State& state, bool fastq) {
  std::string path = MakeFile(fastq);
  size_t records = 0;
  for (auto _ : state) {
    CInputFile file;
    file.OpenAndDetectType(path);
    records = file.m_RecordOffsets.size();
  }
  state.counters["records"] = static_cast<double>(records);
  // Biopython's index of the same file, timed once in a subprocess.
  std::string cmd = "/usr/bin/python3 -c \"import sys,time\nfrom Bio import SeqIO\nt=time.time()\n"
                    "n=len(SeqIO.index(sys.argv[1], sys.argv[2]))\nprint(time.time()-t)\" " +
                    path + (fastq ? " fastq" : " fasta");
  if (FILE* p = popen(cmd.c_str(), "r")) {
    double seconds = 0;
    if (std::fscanf(p, "%lf", &seconds) == 1) state.counters["biopython_index_s"] = seconds;
    pclose(p);
  }
}

BENCHMARK_CAPTURE(PlainRead, fasta, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadText, fasta, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DetectAndIndex, fasta, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainRead, fastq, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadText, fastq, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DetectAndIndex, fastq, true)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints each reader's time as a multiple of the plain read of the same file.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      std::string kind = name.substr(name.find('/') + 1);
      double t = run.GetAdjustedRealTime();
      if (name.rfind("PlainRead", 0) == 0) {
        m_plain[kind] = t;
      } else if (m_plain.count(kind)) {
        std::printf("  ratio %s to plain read: %.2f\n", name.c_str(), t / m_plain[kind]);
      }
    }
  }

 private:
  std::map<std::string, double> m_plain;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
