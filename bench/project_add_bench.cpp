// Adding reads to a project with quality and vector trimming on and a
// two-entry vector list: 1,000 reads made from real traces, the pBAD30
// backbone planted at some of their ends, one file each. The
// batch (reads trimmed side by side on the cores once all are added) next
// to each read trimmed on its own as it is added; the trims must be
// identical. Prints both times and the ratio. (The bounded searches are
// checked against the walk over every read position by the tests.)
//
// --traces: 1,000 copies of the real ABIF and SCF traces, one file each,
// added side by side with the primer alone in the list and then with the
// backbone as well; prints both times (wall and processor, and the trims'
// share) and the ratio; then the backbone again with the searches walking one
// row at a time instead of several side by side.
// --reads N changes the number of reads.
// The files go into a temporary folder that is removed however the bench
// ends. Prints the process's peak memory at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "bench/BenchSupport.h"
#include "platform/core/TestSeams.h"
#include "seqdata/Alignment.h"
#include "seqdata/InputFile.h"
#include "seqdata/VectorSeqs.h"

namespace {
std::string Bases(const std::string& rel) {
  CInputFile in;
  in.OpenAndDetectType(std::string(TESSARIN_TESTDATA) + "/" + rel);
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  in.ImportSequence(seq, name, nullptr, reversed);
  return std::string(seq.GetResidueView());
}

// One FASTA file per read, as Sanger reads come one to a file (a file of
// several records would hold short reads, searched for adapters only).
std::vector<std::string> MakeFiles(const bench::TempFolder& dir, int count) {
  std::vector<std::string> paths;
  const std::string backbone = Bases("genbank/pBAD30.gb");
  const std::vector<std::string> reads = {Bases("abif/3730.ab1"), Bases("abif/310.ab1"), Bases("abif/3100.ab1")};
  std::mt19937 rng(5);
  for (int r = 0; r < count; ++r) {
    paths.push_back(dir / ("r" + std::to_string(r) + ".fasta"));
    std::ofstream out(paths.back());
    std::string s = reads[size_t(r) % reads.size()].substr(50, 700);
    if (r % 3 == 0) s = backbone.substr(backbone.size() - 60) + s;
    if (r % 4 == 0) s += backbone.substr(0, 50);
    if (rng() % 2) s[s.size() / 2] = 'N';
    out << ">r" << r << "\n" << s << "\n";
  }
  return paths;
}

// Copies of the real traces, as a run's folder holds them.
std::vector<std::string> CopyTraces(const bench::TempFolder& dir, int count) {
  const std::vector<std::string> traces = {"abif/3730.ab1", "abif/310.ab1", "abif/3100.ab1", "scf/3730-iolib.scf",
                                           "scf/310-v3-8bit.scf", "scf/13-pilE-F.scf", "scf/chad100.scf"};
  std::vector<std::string> paths;
  for (int r = 0; r < count; ++r) {
    const std::string& t = traces[size_t(r) % traces.size()];
    paths.push_back(dir / ("r" + std::to_string(r) + t.substr(t.rfind('.'))));
    std::filesystem::copy_file(std::string(TESSARIN_TESTDATA) + "/" + t, paths.back());
  }
  return paths;
}

double ProcessorSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// trimming: set to the seconds of the side-by-side trims at the end.
double Add(const std::vector<std::string>& paths, bool batch, CSeqProjectCore& p, double* trimming = nullptr) {
  p.m_bTrimVector = p.m_bTrimByQuality = true;
  auto t0 = std::chrono::steady_clock::now();
  if (batch) p.BeginDeferredTrims();
  for (const std::string& path : paths) p.AddFile(path);
  auto t1 = std::chrono::steady_clock::now();
  if (batch) p.EndDeferredTrims();
  auto t2 = std::chrono::steady_clock::now();
  if (trimming) *trimming = std::chrono::duration<double>(t2 - t1).count();
  return std::chrono::duration<double>(t2 - t0).count();
}

int DifferingTrims(const CSeqProjectCore& a, const CSeqProjectCore& b) {
  int differ = 0;
  for (CContigMember *x = a.m_pFirstMember, *y = b.m_pFirstMember; x && y;
       x = x->m_pNextInProject, y = y->m_pNextInProject)
    differ += x->m_leftClip.GetLength() != y->m_leftClip.GetLength() ||
              x->m_rightClip.GetLength() != y->m_rightClip.GetLength() || x->m_nVector5Id != y->m_nVector5Id ||
              x->m_nVector3Id != y->m_nVector3Id;
  return differ;
}

CVectorSeq Primer() {
  CVectorSeq b;
  b.m_nId = 2;
  b.m_bases = CNucSequence("TGTAAAACGACGGCCAGTGAATTGTAATACGACTCACTATAGGGCGAATTGG");
  b.m_nLocation = CVectorSeq::kEnd5Or3;
  return b;
}

int Traces(const bench::TempFolder& dir, int count) {
  const std::vector<std::string> paths = CopyTraces(dir, count);
  CVectorSeq a;
  a.m_nId = 1;
  a.m_bases = CNucSequence(Bases("genbank/pBAD30.gb").c_str());
  a.m_nLocation = CVectorSeq::kEnd5Or3;
  g_VectorSeqs.Add(Primer());
  CSeqProjectCore primerOnly, withBackbone, oneRow;
  double cpu = ProcessorSeconds(), trimPrimer = 0, trimBackbone = 0, trimOneRow = 0;
  const double tPrimer = Add(paths, true, primerOnly, &trimPrimer);
  const double cpuPrimer = ProcessorSeconds() - cpu;
  g_VectorSeqs.Add(a);
  cpu = ProcessorSeconds();
  const double tBackbone = Add(paths, true, withBackbone, &trimBackbone);
  const double cpuBackbone = ProcessorSeconds() - cpu;
  // The same with the searches walking one row at a time (the processors
  // without the vector instructions); the trims must be the same.
  const int lanes = WidestVectorSearchLanes();
  g_TestSeams.vectorSearchLanes = 1;
  cpu = ProcessorSeconds();
  const double tOneRow = Add(paths, true, oneRow, &trimOneRow);
  const double cpuOneRow = ProcessorSeconds() - cpu;
  g_TestSeams.vectorSearchLanes = 0;
  const int differ = DifferingTrims(withBackbone, oneRow);
  std::printf(
      "add %d real traces side by side: primer list %.3f s (processor %.3f s, trims %.3f s), with the "
      "%zu-base backbone %.3f s (processor %.3f s, trims %.3f s), ratio %.2f (processor %.2f); the "
      "backbone's searches in %d lanes against one row at a time: %.3f s (processor %.3f s, trims %.3f s), "
      "ratio %.2f (processor %.2f), reads with other trims %d\n",
      count, tPrimer, cpuPrimer, trimPrimer, size_t(a.m_bases.GetLength()), tBackbone, cpuBackbone, trimBackbone,
      tBackbone / tPrimer, cpuBackbone / cpuPrimer, lanes, tOneRow, cpuOneRow, trimOneRow, tOneRow / tBackbone,
      cpuOneRow / cpuBackbone, differ);
  return differ == 0 ? 0 : 1;
}

int Batch(const bench::TempFolder& dir, int count) {
  CVectorSeq a, b = Primer();
  a.m_nId = 1;
  a.m_bases = CNucSequence(Bases("genbank/pBAD30.gb").c_str());
  a.m_nLocation = CVectorSeq::kEnd5Or3;
  g_VectorSeqs.Add(a);
  g_VectorSeqs.Add(b);
  const std::vector<std::string> path = MakeFiles(dir, count);
  CSeqProjectCore plain, batch;
  const double tBatch = Add(path, true, batch);
  const double tPlain = Add(path, false, plain);
  const int differ = DifferingTrims(plain, batch);
  std::printf("add %d reads: trimmed side by side after adding %.3f s, one at a time as added %.3f s, ratio %.2f, reads with other trims %d\n",
              count, tBatch, tPlain, tPlain / tBatch, differ);
  return differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  long reads = 1000;
  bool traces = false;
  bench::ParseCommandLine(argc, argv,
                          "Adds reads to a project with quality and vector trimming on, trimmed side by side\n"
                          "against one at a time.",
                          {{"--traces", &traces, "real ABIF and SCF traces instead of reads made from them"},
                           {"--reads", &reads, 1, 1000000, "number of reads (1000)"}});
  const int count = static_cast<int>(reads);
  // Removed on every way out: returns, exceptions (caught below), exit() and
  // the usual stop signals.
  bench::TempFolder dir("addbench");
  try {
    const int status = traces ? Traces(dir, count) : Batch(dir, count);
    std::printf("peak memory of the process %.0f MB\n", bench::StatusMb("VmHWM"));
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "project_add_bench: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "project_add_bench: stopped by an exception\n");
  }
  return 1;
}
