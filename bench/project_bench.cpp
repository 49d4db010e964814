// Projects: importing a 100,000-record FASTQ file as a project side by side
// with Biopython's SeqIO.parse of the same file (both a bare walk over the
// records and a list that keeps them, as a project does), with the heap a
// read takes; and loading and saving a project of 1,000 real reads next to a
// plain read() and write of its bytes. Prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "bench/BenchSupport.h"
#include "platform/core/File.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/VectorSeqs.h"

namespace {

// Makes one folder under /tmp on the first call and returns the same path on every later call, so
// all benchmarks and the reporter share the generated files.
std::string Folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/projbenchXXXXXX";
    return std::string(::mkdtemp(tmpl));
  }();
  return dir;
}

// Writes the file only once, on the first call: 100,000 records of 150 bases drawn with seed 11,
// so every run parses the same bytes. Each quality character is '!' + 10 + (0..29), which in the
// Phred+33 encoding gives scores from 10 to 39.
const std::string& FastqPath() {
  static const std::string path = [] {
    std::string p = Folder() + "/reads.fastq";
    std::ofstream out(p, std::ios::binary);
    std::mt19937 rng(11);
    std::string bases(150, 'A'), quals(150, 'I');
    for (int r = 0; r < 100000; ++r) {
      for (char& c : bases) c = "ACGT"[rng() % 4];
      for (char& c : quals) c = static_cast<char>('!' + 10 + rng() % 30);
      out << "@read" << r << "\n" << bases << "\n+\n" << quals << "\n";
    }
    return p;
  }();
  return path;
}

// 1,000 copies of the real 3730 read with its traces.
const std::string& ProjectPath() {
  // Imports the trace file once, then appends 1,000 copies of that read to the project and writes
  // it out, so loading and saving work on the same bytes each time.
  static const std::string path = [] {
    std::string p = Folder() + "/reads.gpj";
    CSeqProjectCore project;
    CInputFile in;
    in.OpenAndDetectType(std::string(TESSARIN_TESTDATA) + "/abif/3730.ab1");
    CContigMember read;
    bool reversed = false;
    in.ImportSequence(read.m_read, read.m_name, &read.m_traces, reversed);
    for (int i = 0; i < 1000; ++i) project.AppendMember(new CContigMember(read));
    CFile out(p, CFile::modeCreate | CFile::modeWrite);
    project.WriteProject(out);
    return p;
  }();
  return path;
}

// The file's bytes with one read() into a fresh buffer: the floor of any loader.
std::vector<char> Bytes(const std::string& path) {
  std::vector<char> out;
  int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return out;
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

// Returns the number of bytes read, or 0 if the file cannot be opened.
size_t PlainReadBytes(const std::string& path) {
  // No zero fill, as a reader's buffer has none.
  int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(st.st_size)]);
  size_t got = 0;
  while (got < static_cast<size_t>(st.st_size)) {
    ssize_t n = ::read(fd, buffer.get() + got, static_cast<size_t>(st.st_size) - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got;
}

// Heap bytes in use, mapped blocks included.
size_t HeapInUse() {
  // Uses glibc's mallinfo2: the bytes in use from the main heap plus the bytes in separately
  // mapped blocks.
  struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The heap one imported read holds, in bytes, with the bases and qualities
// of the file's reads.
struct ReadMemory {
  double perRead = 0, residuesAndQualities = 0;
};
ReadMemory MeasureReadMemory() {
  // Empties the global vector list and gives free memory back first, so the baseline holds nothing
  // left over from the timed imports.
  g_VectorSeqs.RemoveAll();
  ::malloc_trim(0);
  const size_t before = HeapInUse();
  CInputFile in;
  in.OpenAndDetectType(FastqPath());
  CSeqProjectCore project;
  project.LoadFromInputFile(in);
  const double reads = static_cast<double>(project.m_nReadCount);
  ReadMemory m;
  // The project is still alive here, so the rise in the heap is what the reads hold, divided
  // evenly among them.
  m.perRead = static_cast<double>(HeapInUse() - before) / reads;
  int64_t bases = 0;
  for (const CContigMember* r = project.m_pFirstMember; r; r = r->m_pNextInProject)
    bases += r->m_read.GetLength() + r->m_leftClip.GetLength() + r->m_rightClip.GetLength();
  // Counts one byte of base and one of quality for each position, clips included. For example, a
  // 150-base read with no clips gives 300 bytes.
  m.residuesAndQualities = 2.0 * static_cast<double>(bases) / reads;
  return m;
}

void ImportFastq(benchmark::State& state) {
  const std::string& path = FastqPath();
  for (auto _ : state) {
    // Clears the vector list on each iteration, as MeasureReadMemory does, so every import runs
    // under the same settings.
    g_VectorSeqs.RemoveAll();
    CInputFile in;
    in.OpenAndDetectType(path);
    CSeqProjectCore project;
    project.LoadFromInputFile(in);
    benchmark::DoNotOptimize(project.m_nReadCount);
  }
}

void PlainRead(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) benchmark::DoNotOptimize(PlainReadBytes(path));
}

void LoadProject(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) {
    CInputFile in;
    in.OpenAndDetectType(path);
    CSeqProjectCore project;
    project.LoadFromInputFile(in);
    benchmark::DoNotOptimize(project.m_nReadCount);
  }
}

void PlainWrite(benchmark::State& state) {
  // Reads the project's bytes once, outside the timed loop, so only the write is timed.
  std::vector<char> bytes = Bytes(ProjectPath());
  const std::string out = Folder() + "/plain.bin";
  for (auto _ : state) {
    CFile f(out, CFile::modeCreate | CFile::modeWrite);
    f.Write(bytes.data(), bytes.size());
  }
}

void SaveProject(benchmark::State& state) {
  // Loads the project once, before timing starts; each iteration only rewrites the same file.
  CInputFile in;
  in.OpenAndDetectType(ProjectPath());
  CSeqProjectCore project;
  project.LoadFromInputFile(in);
  const std::string out = Folder() + "/saved.gpj";
  for (auto _ : state) {
    CFile f(out, CFile::modeCreate | CFile::modeWrite);
    project.WriteProject(f);
  }
}

BENCHMARK(ImportFastq)->Unit(benchmark::kMillisecond);
// The reporter relies on this order: PlainRead and PlainWrite must be reported before LoadProject
// and SaveProject, which divide by their times.
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProject)->Unit(benchmark::kMillisecond);

// Biopython's parse of the same FASTQ file, the best of three runs, in ms:
// a bare walk over the records, or (keep) a list of them.
double BiopythonMs(bool keep) {
  // Python times three runs inside one process and prints the best in ms, so its start-up and
  // module import are not counted.
  const std::string walk = keep ? "n = len(list(SeqIO.parse(sys.argv[1], 'fastq')))"
                                : "n = sum(1 for _ in SeqIO.parse(sys.argv[1], 'fastq'))";
  std::string cmd = "/usr/bin/python3 -c \"import sys, time\nfrom Bio import SeqIO\nbest = 1e9\nfor _ in range(3):\n"
                    "    t = time.perf_counter()\n    " + walk + "\n"
                    "    best = min(best, time.perf_counter() - t)\nprint(best * 1000)\" " +
                    FastqPath();
  FILE* p = popen(cmd.c_str(), "r");
  double ms = 0;
  // Returns 0 if the command cannot start or prints no number; the reporter then leaves out that
  // ratio.
  if (p) {
    if (std::fscanf(p, "%lf", &ms) != 1) ms = 0;
    pclose(p);
  }
  return ms;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      // This time is in the unit each benchmark registered, milliseconds here, so it compares
      // directly with the Biopython figure.
      double t = run.GetAdjustedRealTime();
      if (name == "ImportFastq") {
        const double bare = BiopythonMs(false), kept = BiopythonMs(true);
        if (bare > 0)
          std::printf("  Biopython SeqIO.parse, bare: %.1f ms; the import takes %.2fx its time\n", bare, t / bare);
        if (kept > 0)
          std::printf("  Biopython list(SeqIO.parse): %.1f ms; the import takes %.2fx its time\n", kept, t / kept);
        // Measured after ImportFastq's runs have been timed, so its allocations do not affect any
        // timing.
        const ReadMemory m = MeasureReadMemory();
        std::printf("  heap per read: %.0f bytes, %.0f above its bases and qualities\n", m.perRead,
                    m.perRead - m.residuesAndQualities);
      } else if (name == "PlainRead") {
        m_read = t;
      } else if (name == "LoadProject" && m_read > 0) {
        std::printf("  ratio of loading to a plain read: %.2f\n", t / m_read);
      } else if (name == "PlainWrite") {
        m_write = t;
      } else if (name == "SaveProject" && m_write > 0) {
        std::printf("  ratio of saving to a plain write: %.2f\n", t / m_write);
      }
    }
  }

 private:
  // Times of the plain read and write, kept until their matching load and save are reported; while
  // they are 0, no ratio is printed.
  double m_read = 0, m_write = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench::ParseCommandLine(argc, argv,
                          "Imports a 100,000-record FASTQ file as a project against Biopython, and loads and saves\n"
                          "a project of 1,000 real reads against a plain read and write of its bytes.",
                          {}, true);
  // Removes the flags the benchmark library recognises; any arguments left after that end the
  // program with status 2.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
