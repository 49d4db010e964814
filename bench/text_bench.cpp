// Recognition and record indexing of a 100 MB FASTA and FASTQ file, against a
// plain read() of the same file (the physical limit) and Biopython's index:
// time and peak memory above each side's start.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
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

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// The peak resident memory work adds, in MB, measured in a child process
// whose peak starts where the parent stands.
double PeakMb(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again here
    const long start = StatusKb("VmRSS:");
    work();
    double mb = double(StatusKb("VmHWM:") - start) / 1024.0;
    ssize_t written = write(fds[1], &mb, sizeof mb);
    _exit(written == sizeof mb ? 0 : 1);
  }
  close(fds[1]);
  double mb = -1;
  if (pid > 0 && read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return mb;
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
  state.counters["peak_MB"] = PeakMb([&] {
    CInputFile file;
    file.OpenAndDetectType(path);
  });
  // Biopython's index of the same file in a subprocess: the best of three
  // runs, and the peak above its start-up.
  std::string cmd =
      "/usr/bin/python3 -c \"import sys,time\nfrom Bio import SeqIO\n"
      "def kb(f): return int([l for l in open('/proc/self/status') if l.startswith(f)][0].split()[1])\n"
      "open('/proc/self/clear_refs','w').write('5')\nstart=kb('VmRSS:')\nbest=1e9\nfor _ in range(3):\n"
      "    t=time.perf_counter()\n    d=SeqIO.index(sys.argv[1], sys.argv[2])\n    n=len(d)\n"
      "    best=min(best,time.perf_counter()-t)\n    del d\nprint(best, (kb('VmHWM:')-start)/1024)\" " +
      path + (fastq ? " fastq" : " fasta");
  if (FILE* p = popen(cmd.c_str(), "r")) {
    double seconds = 0, mb = 0;
    if (std::fscanf(p, "%lf %lf", &seconds, &mb) == 2) {
      state.counters["biopython_index_s"] = seconds;
      state.counters["biopython_peak_MB"] = mb;
    }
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
      auto peer = run.counters.find("biopython_index_s");
      if (peer != run.counters.end() && peer->second.value > 0) {
        // Times are in ms here.
        std::printf("  ratio %s to Biopython's SeqIO.index: %.2f; peak %.1f MB (Biopython %.1f MB)\n",
                    name.c_str(), t / (peer->second.value * 1000.0), run.counters.at("peak_MB").value,
                    run.counters.at("biopython_peak_MB").value);
      }
    }
  }

 private:
  std::map<std::string, double> m_plain;
};

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "Recognises and indexes a 100 MB FASTA and FASTQ file, against a plain read() and\n"
                          "Biopython's index.",
                          {}, true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
