// Speed of the sequence kernels the assembler and trimming depend on: the
// banded extension, the vector-end search and consensus calling.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "seqdata/Alignment.h"
#include "seqdata/Consensus.h"
#include "seqdata/VectorSeqs.h"

namespace {
// Collects the letters after the ORIGIN line up to the record's closing "//", uppercased, so the
// GenBank layout's position numbers and spaces drop out; an unreadable file gives an empty string.
std::string OriginBases(const char* relative) {
  std::ifstream in(std::string(TESSARIN_TESTDATA) + "/" + relative);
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

const std::string& Genome() {
  // Read once, on the first call, and shared by every bench after that.
  static const std::string g = OriginBases("genbank/extra_keywords.gb");
  return g;
}

// A read of the genome with about one error in a hundred bases.
std::string ReadOf(size_t from, size_t len, std::mt19937& rng) {
  std::string r = Genome().substr(from, len);
  // The first change lands within the first 100 bases and each next one 50 to 149 further on, so
  // about one per hundred bases. An insertion or deletion shifts the bases after it.
  for (size_t i = rng() % 100; i < r.size(); i += 50 + rng() % 100) {
    switch (rng() % 3) {
      case 0: r[i] = "ACGT"[rng() % 4]; break;
      case 1: r.erase(i, 1); break;
      default: r.insert(i, 1, "ACGT"[rng() % 4]);
    }
  }
  return r;
}

void BM_BandedExtension(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 50; ++i) {
    size_t at = 1000 + rng() % 100000;
    // The second read starts 300 bases after the first, so each pair overlaps by about 600 bases
    // apart from the simulated errors.
    pairs.emplace_back(ReadOf(at, 900, rng), ReadOf(at + 300, 900, rng));
  }
  int64_t cells = 0;
  for (auto _ : state) {
    for (const auto& p : pairs) {
      CBandedAlignment al(p.first, p.second, 300, 0, true, -4, -4, g_NucScoreMatrix);
      benchmark::DoNotOptimize(al.m_nScore);
      cells += 13 * static_cast<int64_t>(al.m_nEndA - al.m_nStartA + 1);
    }
  }
  // kIsRate divides the cells summed over all iterations by the elapsed time, giving cells per
  // second.
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BandedExtension)->Unit(benchmark::kMillisecond);

void BM_VectorEndSearch(benchmark::State& state) {
  std::string vector = OriginBases("genbank/pBAD30.gb");
  CVectorSeqs list;
  CVectorSeq e;
  e.m_nId = 1;
  e.m_bases = vector.c_str();
  e.m_nLocation = CVectorSeq::kEnd5Or3;
  list.Add(e);
  std::mt19937 rng(2);
  std::vector<CNucSequence> reads;
  for (int i = 0; i < 1000; ++i) {
    // Each read is flanked by the vector's last 40 bases before it and its first 40 after it, so
    // both ends carry vector to find.
    std::string r = vector.substr(vector.size() - 40) + ReadOf(rng() % 140000, 720, rng) + vector.substr(0, 40);
    CNucSequence s(r.c_str());
    std::vector<uint8_t> q(r.size());
    for (auto& v : q) v = static_cast<uint8_t>(10 + rng() % 50);
    s.SetQualities(std::move(q));
    reads.push_back(std::move(s));
  }
  for (auto _ : state)
    for (auto& r : reads) r.TrimVectors(true, list);
  // Each iteration trims 1000 reads, so the rate is reads per second.
  state.counters["reads/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VectorEndSearch)->Unit(benchmark::kMillisecond);

void BM_Consensus2000Reads(benchmark::State& state) {
  std::mt19937 rng(3);
  const int64_t readLen = 800, n = 2000;
  std::vector<std::unique_ptr<CContigMember>> members;
  int64_t span = static_cast<int64_t>(Genome().size()) - readLen;
  std::vector<int64_t> offsets(n);
  for (auto& o : offsets) o = rng() % span;
  // Sorting puts the members in order of position along the genome before they are linked. Setting
  // the first offset to 0 makes the first read start at the genome's beginning.
  std::sort(offsets.begin(), offsets.end());
  offsets[0] = 0;
  for (int64_t i = 0; i < n; ++i) {
    auto m = std::make_unique<CContigMember>();
    std::string r = Genome().substr(static_cast<size_t>(offsets[i]), readLen);
    // One substitution every 100 bases from a random start, about 1% error.
    for (size_t k = rng() % 100; k < r.size(); k += 100) r[k] = "ACGT"[rng() % 4];
    m->m_read.ReplaceRange(0, 0, readLen);
    for (int64_t k = 0; k < readLen; ++k) {
      m->m_read.GetResidueBuffer()[k] = r[k];
      m->m_read.SetQuality(k, static_cast<uint8_t>(10 + rng() % 50));
    }
    m->m_nOffset = offsets[i];
    m->m_bReversed = i % 2;
    // Links each member to the one before it, in offset order, so MakeConsensus and ComputeStates
    // can start from the front member.
    if (!members.empty()) {
      members.back()->m_pNext = m.get();
      m->m_pPrev = members.back().get();
    }
    members.push_back(std::move(m));
  }
  for (auto _ : state) {
    CConsensusSequence cons;
    cons.MakeConsensus(members.front().get(), false, 10, false);
    cons.ComputeStates(members.front().get());
    benchmark::DoNotOptimize(cons.GetResidues());
  }
}
BENCHMARK(BM_Consensus2000Reads)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  // With no options of its own, any argument other than --help or a --benchmark_ flag ends the
  // bench with status 2.
  bench::ParseCommandLine(argc, argv,
                          "The sequence kernels: banded extension, vector-end search, consensus calling.", {}, true);
  benchmark::Initialize(&argc, argv);
  // Leftover arguments that the benchmark library does not recognise also end the bench with
  // status 2.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
