// The assembler on simulated Sanger reads of real GenBank records (or on any
// FASTQ given with --reads): wall time, peak memory, contigs without
// singletons, N50 and the largest contig, then the time over 1, 2, 4 and 8
// workers.
//
//   assembly_bench [--reads FILE.fastq] [--workers N] [--consensus OUT.fasta]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assembly/model/AssemblyJob.h"
#include "assembly/model/ProjectModel.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"

namespace {

std::string OriginBases(const std::string& path) {
  std::ifstream in(path);
  std::string line, bases;
  bool inOrigin = false;
  while (std::getline(in, line)) {
    if (line.rfind("ORIGIN", 0) == 0) inOrigin = true;
    else if (line.rfind("//", 0) == 0) break;
    else if (inOrigin)
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c))) bases += static_cast<char>(std::toupper(c));
  }
  return bases;
}

// 600-900 bases, both strands; a few percent errors within 80 bases of each
// end, a fraction of a percent inside; qualities low at the ends.
void Simulate(CSeqProjectCore& p, const std::string& source, double coverage, unsigned seed) {
  std::mt19937 rng(seed);
  const char* kBases = "ACGT";
  int64_t total = 0;
  const int64_t n = static_cast<int64_t>(source.size());
  while (total < static_cast<int64_t>(coverage * static_cast<double>(n))) {
    const int64_t len = std::min<int64_t>(600 + rng() % 301, n);
    const int64_t start = static_cast<int64_t>(rng() % static_cast<unsigned>(n - len + 1));
    std::string b = source.substr(static_cast<size_t>(start), static_cast<size_t>(len));
    if (rng() % 2) {
      std::reverse(b.begin(), b.end());
      for (char& c : b) c = Complement(c);
    }
    std::string out;
    std::vector<uint8_t> q;
    for (size_t i = 0; i < b.size(); ++i) {
      const bool end = i < 80 || i + 80 >= b.size();
      const unsigned rate = end ? 300 : 3000;  // 1 in rate: substitution, insertion or deletion
      const unsigned r = rng() % (rate * 3);
      if (r == 0) continue;  // deletion
      if (r == 1) {
        out += kBases[rng() % 4];
        q.push_back(end ? 10 : 30);
      }
      out += r == 2 ? kBases[rng() % 4] : b[i];
      q.push_back(end ? 12 : 40);
    }
    auto* m = new CContigMember;
    m->m_read.AssignResidues(out.data(), out.size());
    m->m_read.GetQualityBuffer().assign(q.begin(), q.end());
    m->m_read.RecomputeHasQuality();
    p.AppendMember(m);
    total += len;
  }
}

struct Figures {
  double seconds = 0;
  size_t contigs = 0;
  int64_t n50 = 0, largest = 0;
};

Figures Assemble(CSeqProjectCore& p, int workers) {
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  CAssemblyJob job(cancel, percent);
  job.TakeSettings(p);
  job.m_nWorkers = workers;
  for (CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree()) job.AddCluster(p.m_contigs.end(), p.m_contigs.end(), m);
  auto t0 = std::chrono::steady_clock::now();
  job.Assemble(p);
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::vector<int64_t> lengths;
  for (const CContig& c : p.m_contigs) lengths.push_back(c.m_consensus.CountResidues(c.m_consensus.GetLength()));
  std::sort(lengths.rbegin(), lengths.rend());
  f.contigs = lengths.size();
  int64_t sum = 0, half = 0;
  for (int64_t l : lengths) sum += l;
  for (int64_t l : lengths)
    if ((half += l) * 2 >= sum) {
      f.n50 = l;
      break;
    }
  f.largest = lengths.empty() ? 0 : lengths.front();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string reads, consensus;
  int workers = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reads")) reads = argv[i + 1];
    else if (!std::strcmp(argv[i], "--workers")) workers = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--consensus")) consensus = argv[i + 1];
  }
  struct Set {
    std::string name;
    std::string source;
    double coverage;
  };
  std::vector<Set> sets;
  if (reads.empty()) {
    const std::string dir = std::string(TESSARIN_TESTDATA) + "/genbank/";
    for (const char* f : {"NC_005816.gb", "pBAD30.gb", "extra_keywords.gb"})
      for (double cov : {8.0, 15.0}) sets.push_back({f, OriginBases(dir + f), cov});
  }
  auto load = [&](CSeqProjectCore& p, const Set* s) {
    if (s) {
      Simulate(p, s->source, s->coverage, 1);
      return;
    }
    CInputFile file;
    file.OpenAndDetectType(reads);
    p.LoadFromInputFile(file);
  };
  auto run = [&](const Set* s) {
    std::printf("%s %s\n", s ? s->name.c_str() : reads.c_str(), s ? (std::to_string(int(s->coverage)) + "x").c_str() : "");
    {
      CSeqProjectCore p;
      load(p, s);
      Figures f = Assemble(p, workers);
      rusage ru{};
      getrusage(RUSAGE_SELF, &ru);
      std::printf("  reads %d, %d workers: %.2f s, peak %ld MB, contigs %zu, N50 %lld, largest %lld\n", p.m_nReadCount,
                  workers, f.seconds, ru.ru_maxrss / 1024, f.contigs, static_cast<long long>(f.n50),
                  static_cast<long long>(f.largest));
      if (!consensus.empty()) {
        std::ofstream out(consensus);
        int n = 0;
        for (const CContig& c : p.m_contigs) {
          std::string b;
          for (int64_t i = 0; i < c.m_consensus.GetLength(); ++i)
            if (c.m_consensus.GetResidue(i) != ' ') b += c.m_consensus.GetResidue(i);
          out << ">contig" << ++n << "\n" << b << "\n";
        }
      }
    }
    std::printf("  time over workers:");
    for (int w : {1, 2, 4, 8}) {
      CSeqProjectCore p;
      load(p, s);
      std::printf(" %d: %.2f s", w, Assemble(p, w).seconds);
    }
    std::printf("\n");
  };
  if (sets.empty()) run(nullptr);
  for (const Set& s : sets) run(&s);
  return 0;
}
