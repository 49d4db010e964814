#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "assembly/ContigText.h"
#include "seqdata/OriginReader.h"
#include "assembly/model/AssemblyJob.h"
#include "assembly/model/ProjectAssembly.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/File.h"
#include "platform/core/TestSeams.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "support/TestData.h"

namespace {

std::string GenBankBases(const std::string& relative) { return ReadOriginBases(relative); }

std::string RevComp(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

std::string Ungapped(const CSequence& s) {
  std::string out;
  for (int64_t i = 0; i < s.GetLength(); ++i)
    if (s.GetResidue(i) != ' ') out += s.GetResidue(i);
  return out;
}

struct SimRead {
  int64_t start = 0;
  int64_t length = 0;
  bool reverse = false;
  std::string bases;  // as read, errors included
};

// Sanger-like reads of a source: 600-900 bases, both strands, a few
// substitutions near the ends (low quality there), none inside.
std::vector<SimRead> Simulate(const std::string& source, double coverage, unsigned seed, int64_t from = 0,
                              int64_t to = -1) {
  if (to < 0) to = static_cast<int64_t>(source.size());
  std::mt19937 rng(seed);
  std::vector<SimRead> reads;
  int64_t total = 0;
  while (total < static_cast<int64_t>(coverage * static_cast<double>(to - from))) {
    SimRead r;
    r.length = std::min<int64_t>(600 + rng() % 301, to - from);
    r.start = from + static_cast<int64_t>(rng() % static_cast<unsigned>(to - from - r.length + 1));
    r.reverse = rng() % 2;
    std::string b = source.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
    if (r.reverse) b = RevComp(b);
    for (int e = 0; e < 3; ++e) {
      size_t p = rng() % 40;
      if (rng() % 2) p = b.size() - 1 - p;
      b[p] = b[p] == 'A' ? 'G' : 'A';
    }
    r.bases = b;
    total += r.length;
    reads.push_back(r);
  }
  return reads;
}

CContigMember* NewRead(const std::string& bases, bool reference = false) {
  CContigText t = ParseContigText(bases);
  CContigMember* m = t.members.front().release();
  std::vector<uint8_t> q(size_t(m->m_read.GetLength()));
  for (size_t i = 0; i < q.size(); ++i) q[i] = (i < 40 || i + 40 >= q.size()) ? 8 : 40;
  m->m_read.SetQualities(std::move(q));
  m->m_read.RecomputeHasQuality();
  m->m_bReference = reference;
  return m;
}

struct AssemblyRun {
  std::unique_ptr<CSeqProjectCore> project = std::make_unique<CSeqProjectCore>();
  std::map<const CContigMember*, size_t> origin;  // read -> index of its simulated read
  std::vector<SimRead> sims;
  int passes = 0;
  std::vector<int> bases;
};

void AddReads(AssemblyRun& run, const std::vector<SimRead>& sims) {
  for (const SimRead& s : sims) {
    CContigMember* m = NewRead(s.bases);
    run.project->AppendMember(m);
    run.origin[m] = run.sims.size();
    run.sims.push_back(s);
  }
}

// Assembles every free read and every contig of the project.
void Assemble(AssemblyRun& run, int workers, std::function<void(const char*)> hook = {}, std::atomic<bool>* stop = nullptr) {
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  CAssemblyJob job(stop ? *stop : cancel, percent);
  job.TakeSettings(*run.project);
  job.m_nWorkers = workers;
  job.m_phaseHook = std::move(hook);
  auto& contigs = run.project->m_contigs;
  for (auto it = contigs.begin(); it != contigs.end(); ++it) job.AddCluster(it, contigs.end(), it->m_pFirstMember);
  for (CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject)
    if (m->IsFree()) job.AddCluster(contigs.end(), contigs.end(), m);
  job.Assemble(*run.project);
  run.passes = job.m_nPasses;
  run.bases = job.m_progressBases;
  EXPECT_TRUE(job.m_mergedAway.empty());
}

std::string SaveBytes(CSeqProjectCore& p) {
  static int n = 0;
  const std::string path = testing::TempDir() + "/assembled-" + std::to_string(getpid()) + "-" + std::to_string(n++) +
                           ".gpj";
  {
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    p.WriteProject(out);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // A reloaded project writes the same bytes.
  CInputFile file;
  file.OpenAndDetectType(path);
  CSeqProjectCore again;
  again.LoadFromInputFile(file);
  const std::string second = path + ".2";
  {
    CFile out(second, CFile::modeCreate | CFile::modeWrite);
    again.WriteProject(out);
  }
  std::ifstream in2(second, std::ios::binary);
  std::stringstream ss2;
  ss2 << in2.rdbuf();
  EXPECT_EQ(ss.str(), ss2.str()) << "reload changed the project";
  std::filesystem::remove(path);
  std::filesystem::remove(second);
  return ss.str();
}

// What every run, stopped or not, must leave.
void CheckProject(const AssemblyRun& run, const std::string& source) {
  std::map<const CContigMember*, int> placed;
  for (const CContig& c : run.project->m_contigs) {
    std::vector<std::string> faults = CheckContig(c.m_pFirstMember, c.m_consensus);
    for (const auto& f : faults) ADD_FAILURE() << "contig fault: " << f;
    const CContigMember* prev = nullptr;
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) {
      ++placed[m];
      auto o = run.origin.find(m);
      if (o != run.origin.end() && prev && run.origin.count(prev) && prev->GetEnd() > m->m_nOffset) {
        // Neighbours that share columns share source bases.
        const SimRead& a = run.sims[run.origin.at(prev)];
        const SimRead& b = run.sims[o->second];
        EXPECT_TRUE(a.start < b.start + b.length && b.start < a.start + a.length)
            << "reads joined that do not overlap in the source: " << a.start << " and " << b.start;
      }
      if (!m->m_bReference) prev = m;
    }
  }
  for (const CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject) {
    EXPECT_LE(placed[m], 1);
    if (!placed[m]) {
      EXPECT_TRUE(m->IsFree());
    }
    auto o = run.origin.find(m);
    if (o == run.origin.end()) continue;
    const SimRead& s = run.sims[o->second];
    std::string bases = Ungapped(m->m_leftClip) + Ungapped(m->m_read) + Ungapped(m->m_rightClip);
    EXPECT_EQ(m->m_bReversed ? RevComp(bases) : bases, s.bases) << "read bases changed";
  }
  for (const auto& [m, n] : placed) EXPECT_TRUE(run.origin.count(m) || m->m_bReference);
  (void)source;
}

// Edit distance within a band of 16 (larger distances come out large).
int64_t BandedDistance(const std::string& a, const std::string& b) {
  const int64_t band = 16, n = static_cast<int64_t>(a.size()), m = static_cast<int64_t>(b.size());
  if (std::llabs(n - m) > band) return INT64_MAX;
  std::vector<int64_t> prev(static_cast<size_t>(m + 1)), cur(static_cast<size_t>(m + 1));
  const int64_t big = INT64_MAX / 4;
  for (int64_t j = 0; j <= m; ++j) prev[j] = j <= band ? j : big;
  for (int64_t i = 1; i <= n; ++i) {
    std::fill(cur.begin(), cur.end(), big);
    if (i <= band) cur[0] = i;
    for (int64_t j = std::max<int64_t>(1, i - band); j <= std::min(m, i + band); ++j)
      cur[j] = std::min({prev[j - 1] + (a[i - 1] != b[j - 1]), prev[j] + 1, cur[j - 1] + 1});
    std::swap(prev, cur);
  }
  return prev[m];
}

// The consensus of a contig equals the source over the reads' span, but for
// a few columns where the errors near read ends meet.
void CheckConsensus(const AssemblyRun& run, const CContig& c, const std::string& source) {
  int64_t lo = INT64_MAX, hi = 0;
  for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    const SimRead& s = run.sims[run.origin.at(m)];
    lo = std::min(lo, s.start);
    hi = std::max(hi, s.start + s.length);
  }
  const std::string want = source.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  const std::string got = Ungapped(c.m_consensus);
  const int64_t d = std::min(BandedDistance(got, want), BandedDistance(RevComp(got), want));
  EXPECT_LE(d, 3) << "consensus differs from the source";
}

int64_t DifferencesAllowingN(const std::string& consensus, const std::string& core, int64_t near);

// The consensus is what the contig's reads call, and it is the source
// wherever three or more of them cover it (an N may stand for one base or
// none).
// Returns the source span checked (empty when no column has three reads).
std::pair<int64_t, int64_t> CheckConsensusAgainstReads(const AssemblyRun& run, const CContig& c,
                                                       const std::string& source) {
  CConsensusSequence again;
  again.MakeConsensus(c.m_pFirstMember, false, run.project->m_nMinDeltaQ, run.project->m_bUseIupac);
  EXPECT_EQ(std::string(again.GetResidueView()), std::string(c.m_consensus.GetResidueView()))
      << "the consensus is not the reads' call";
  std::vector<int> coverage(source.size());
  const CContigMember* read = nullptr;
  int64_t lo = INT64_MAX;
  for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    read = m;
    const SimRead& s = run.sims[run.origin.at(m)];
    lo = std::min(lo, s.start);
    for (int64_t p = s.start; p < s.start + s.length; ++p) ++coverage[static_cast<size_t>(p)];
  }
  if (!read) return {};
  const auto from = std::find_if(coverage.begin(), coverage.end(), [](int n) { return n >= 3; });
  if (from == coverage.end()) return {};
  size_t to = coverage.size();
  while (coverage[to - 1] < 3) --to;
  const auto at = static_cast<size_t>(from - coverage.begin());
  const std::string core = source.substr(at, to - at);
  const bool forward = read->m_bReversed == run.sims[run.origin.at(read)].reverse;
  const std::string got = Ungapped(c.m_consensus);
  EXPECT_EQ(DifferencesAllowingN(forward ? got : RevComp(got), core, static_cast<int64_t>(at) - lo), 0)
      << "consensus differs from the source";
  return {static_cast<int64_t>(at), static_cast<int64_t>(to)};
}

int OrientationChanges(const CContig& c, int* count) {
  int changed = 0;
  *count = 0;
  for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext, ++*count)
    if (m->m_bReversed != m->m_bWasReversed) ++changed;
  return changed;
}

}  // namespace

TEST(Assembler, SimulatedReadsOfAPlasmidMakeOneSoundContig) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  ASSERT_GT(source.size(), 9000u);
  AssemblyRun run;
  AddReads(run, Simulate(source, 8, 1));
  Assemble(run, 2);
  CheckProject(run, source);
  ASSERT_GE(run.project->m_contigs.size(), 1u);
  EXPECT_LE(run.project->m_contigs.size(), 2u);
  for (const CContig& c : run.project->m_contigs) {
    CheckConsensus(run, c, source);
    int n = 0;
    const int changed = OrientationChanges(c, &n);
    EXPECT_LT(changed, (n + 1) / 2) << "the orientation vote left most reads turned";
    EXPECT_EQ(c.m_nNumber, -1);
  }
  int free = 0;
  for (const CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject) free += m->IsFree();
  EXPECT_LE(free, 2);
  // Progress bases of successive passes.
  const int expected[] = {0, 45, 69, 82, 90};
  for (size_t i = 0; i < run.bases.size() && i < 5; ++i) EXPECT_EQ(run.bases[i], expected[i]);
}

TEST(Assembler, ThreeReadsInAChainJoinInOnePass) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  AssemblyRun run;
  // A-B overlap 500, B-C 400.
  std::vector<SimRead> sims = {{0, 800, false, ""}, {300, 800, false, ""}, {700, 800, true, ""}};
  for (auto& s : sims) {
    s.bases = source.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.length));
    if (s.reverse) s.bases = RevComp(s.bases);
  }
  AddReads(run, sims);
  Assemble(run, 1);
  EXPECT_EQ(run.passes, 1);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  CheckProject(run, source);
  CheckConsensus(run, run.project->m_contigs.front(), source);
  int n = 0;
  EXPECT_EQ(OrientationChanges(run.project->m_contigs.front(), &n), 1);  // 1 of 3 turned: not turned back
  EXPECT_EQ(n, 3);
}

// Also when the workers cannot all start (none, or a few): fewer threads
// do their share.
TEST(Assembler, AnyWorkerCountGivesTheSameProject) {
  struct SeamsOff {
    ~SeamsOff() { g_TestSeams.Reset(); }
  } off;
  std::string a = GenBankBases("genbank/NC_005816.gb"), b = GenBankBases("genbank/pBAD30.gb");
  std::vector<std::string> saved;
  const std::pair<int, int64_t> runs[] = {{1, -1}, {2, -1}, {8, -1}, {8, -1}, {8, 0}, {8, 3}};
  for (const auto& [workers, startsLeft] : runs) {
    AssemblyRun run;
    AddReads(run, Simulate(a, 6, 3));
    AddReads(run, Simulate(b, 6, 4));
    g_TestSeams.threadStartsLeft = startsLeft;
    Assemble(run, workers);
    g_TestSeams.threadStartsLeft = -1;
    saved.push_back(SaveBytes(*run.project));
  }
  for (size_t i = 1; i < saved.size(); ++i) EXPECT_TRUE(saved[i] == saved[0]) << "run " << i << " differs";
}

TEST(Assembler, ProgressOverThePasses) {
  std::vector<int> bases{0};
  for (int i = 0; i < 4; ++i) bases.push_back(NextProgressBase(bases.back()));
  EXPECT_EQ(bases, (std::vector<int>{0, 45, 69, 82, 90}));
  struct Case {
    int base;
    int64_t counter, clusters;
    int percent;
  } cases[] = {
      {45, 50, 100, 57},   // the second pass with half the clusters taken
      {0, 0, 7, 0},        {0, 7, 7, 45},
      {0, 10, 7, 45},      // the counter runs past the clusters at the end
      {90, 1, 3, 91},      {69, 3, 4, 79},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComparisonProgress(c.base, c.counter, c.clusters), c.percent) << c.base << " " << c.counter;
}

// Under ThreadSanitizer (make test-tsan) the workers share about a thousand
// reads of a real insert with repeats; the ordinary run keeps about 750 of
// them: still more clusters than one comparison window holds (256 queries,
// 64 a worker), so that the later windows' queries are compared too.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t kSharedStretch = 94000;  // about 1,000 reads at 8x
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int64_t kSharedStretch = 94000;
#else
constexpr int64_t kSharedStretch = 70000;
#endif
#else
constexpr int64_t kSharedStretch = 70000;
#endif

TEST(Assembler, ManyReadsGiveOneProjectForOneTwoAndEightWorkers) {
  const std::string source = GenBankBases("genbank/extra_keywords.gb");
  ASSERT_GT(static_cast<int64_t>(source.size()), kSharedStretch);
  const auto sims = Simulate(source, 8, 71, 0, kSharedStretch);
  std::vector<std::string> saved;
  for (int workers : {1, 2, 8}) {
    AssemblyRun run;
    AddReads(run, sims);
    Assemble(run, workers);
    for (const CContig& c : run.project->m_contigs)
      for (const std::string& f : CheckContig(c.m_pFirstMember, c.m_consensus)) ADD_FAILURE() << workers << ": " << f;
    saved.push_back(SaveBytes(*run.project));
  }
  for (size_t i = 1; i < saved.size(); ++i) EXPECT_TRUE(saved[i] == saved[0]) << "run " << i << " differs";
}

TEST(Assembler, AStopInAnyPhaseLeavesASoundProject) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  const auto sims = Simulate(source, 6, 9);
  for (int at = 0; at < 40; ++at) {
    AssemblyRun run;
    AddReads(run, sims);
    std::atomic<bool> stop{false};
    int calls = 0;
    bool reached = false;
    Assemble(run, 2, [&](const char*) {
      if (calls++ == at) {
        stop = true;
        reached = true;
      }
    }, &stop);
    CheckProject(run, source);
    for (const CContig& c : run.project->m_contigs) CheckConsensusAgainstReads(run, c, source);
    SaveBytes(*run.project);
    if (!reached) break;
  }
}

TEST(Assembler, ExistingContigsJoinIntoTheLongerOne) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  AssemblyRun run;
  AddReads(run, Simulate(source, 8, 21, 0, 3500));
  Assemble(run, 2);
  AddReads(run, Simulate(source, 8, 22, 3000, 5000));
  // The second group alone, then both contigs together.
  {
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    CAssemblyJob job(cancel, percent);
    job.TakeSettings(*run.project);
    auto& contigs = run.project->m_contigs;
    for (CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) job.AddCluster(contigs.end(), contigs.end(), m);
    job.Assemble(*run.project);
  }
  ASSERT_EQ(run.project->m_contigs.size(), 2u);
  const CContig* longer = nullptr;
  for (CContig& c : run.project->m_contigs) {
    c.m_nNumber = static_cast<int32_t>(c.m_consensus.GetLength());
    if (!longer || c.m_consensus.GetLength() > longer->m_consensus.GetLength()) longer = &c;
  }
  const int32_t keptNumber = longer->m_nNumber;
  Assemble(run, 4);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  EXPECT_EQ(run.project->m_contigs.front().m_nNumber, keptNumber);
  CheckProject(run, source);
  CheckConsensus(run, run.project->m_contigs.front(), source);
}

TEST(Assembler, TwoGroupsOnOneReferenceGetAPieceEach) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  AssemblyRun run;
  CContigMember* ref = NewRead(source.substr(1000, 5000), true);
  run.project->AppendMember(ref);
  AddReads(run, Simulate(source, 8, 31, 1200, 3000));
  AddReads(run, Simulate(source, 8, 32, 4000, 6500));
  Assemble(run, 2);
  CheckProject(run, source);
  ASSERT_EQ(run.project->m_contigs.size(), 2u);
  for (const CContig& c : run.project->m_contigs) {
    const CContigMember* r = nullptr;
    int64_t first = INT64_MAX, end = 0;
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) {
      if (m->m_bReference) {
        EXPECT_EQ(r, nullptr);
        r = m;
        continue;
      }
      first = std::min(first, m->m_nOffset);
      end = std::max(end, m->GetEnd());
    }
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->m_bReversed);
    EXPECT_GE(r->m_nOffset, first) << "the reference leads the reads";
    EXPECT_LE(r->GetEnd(), end) << "the reference outruns the reads";
  }
}

TEST(ContigOperations, TrimToReferenceKeepsTheMargin) {
  CSeqProjectCore p;
  CContigText t = ParseContigText(
      "ACGTACGTACGTACGTACGT\n"
      "   TACGTACGTACGTACG\n"
      "     CGTACGTAC R\n");
  for (auto& m : t.members) p.AppendMember(m.get());
  CContigMember* head = t.Head();
  CContig c(&p, head, 20, false);
  for (auto& m : t.members) m.release();
  c.TrimToReference(-1);
  EXPECT_EQ(c.m_consensus.GetLength(), 20);
  c.TrimToReference(2);
  EXPECT_EQ(c.m_consensus.GetLength(), 13);
  for (const auto& f : CheckContig(c.m_pFirstMember, c.m_consensus)) ADD_FAILURE() << f;
  std::string dump = DumpContigText(c.m_pFirstMember);
  EXPECT_EQ(dump,
            "[ACG]TACGTACGTACGT[ACGT]\n"
            "TACGTACGTACGT[ACG]\n"
            "  CGTACGTAC R\n");
  c.ApplyReverseComplement();
  for (const auto& f : CheckContig(c.m_pFirstMember, c.m_consensus)) ADD_FAILURE() << f;
  c.RemoveReference();
  for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) EXPECT_FALSE(m->m_bReference);
  EXPECT_EQ(p.CountReads(), 2);
}

namespace {

// The project window's rows: free reads, then contigs.
class TestRows : public IAssemblyRows {
 public:
  explicit TestRows(CSeqProjectCore& p) {
    for (CContig& c : p.m_contigs) rows.push_back({nullptr, &c, false});
    for (CContigMember* m = p.m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree()) rows.push_back({m, nullptr, false});
  }
  int GetRowCount() const override { return static_cast<int>(rows.size()); }
  bool IsRowSelected(int r) const override { return rows[static_cast<size_t>(r)].selected; }
  CContigMember* GetRowRead(int r) const override { return rows[static_cast<size_t>(r)].read; }
  CContig* GetRowContig(int r) const override { return rows[static_cast<size_t>(r)].contig; }
  void CloseRowItem(int r) override { closed.push_back(r); }
  void CloseContigWindows() override {
    if (onCloseContigs) onCloseContigs();
  }
  std::function<void()> onCloseContigs;
  struct Row {
    CContigMember* read;
    CContig* contig;
    bool selected;
  };
  std::vector<Row> rows;
  std::vector<int> closed;
};

void RunProject(AssemblyRun& run, std::vector<ConsensusEditList>& kept, bool all, TestRows* given = nullptr) {
  std::atomic<bool> cancel{true};
  std::atomic<int> percent{7};
  CProjectAssembly pa(*run.project, kept, cancel, percent);
  pa.Job().m_nWorkers = 2;
  TestRows rows(*run.project);
  pa.Prepare(given ? *given : rows, all);
  EXPECT_FALSE(cancel.load());
  EXPECT_EQ(percent.load(), 0);
  pa.Run();
  pa.AfterWork();
}

}  // namespace

// A read a contig trim freed and that then went through an assembly run is
// not put back by the trim's undo; one too short to take part is.
TEST(ProjectAssembly, AReadHandedToARunIsNotPutBackByATrimUndo) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  for (bool longEnough : {true, false}) {
    SCOPED_TRACE(longEnough);
    const int64_t freedLength = longEnough ? 50 : 30;
    AssemblyRun run;
    CSeqProjectCore& p = *run.project;
    CContigText t = ParseContigText(source.substr(0, 100) + "\n" + std::string(10, ' ') +
                                    source.substr(10, size_t(freedLength)) + "\n" + std::string(80, ' ') +
                                    source.substr(80, 120) + "\n");
    std::vector<CContigMember*> reads;
    for (auto& m : t.members) {
      reads.push_back(m.get());
      p.AppendMember(m.release());
    }
    p.m_contigs.emplace_back(&p, reads.front(), p.m_nMinDeltaQ, p.m_bUseIupac);
    CContig& contig = p.m_contigs.front();
    p.DeleteColumns(contig, 0, 70);
    ASSERT_TRUE(reads[1]->IsFree());
    ASSERT_TRUE(contig.m_history.CanUndo());
    TestRows rows(p);
    for (auto& row : rows.rows) row.selected = row.read == reads[1];
    std::vector<ConsensusEditList> kept;
    RunProject(run, kept, false, &rows);
    ASSERT_TRUE(reads[1]->IsFree());
    EXPECT_EQ(contig.m_history.CanUndo(), !longEnough);
  }
}

TEST(ProjectAssembly, AssembleSelectedSkipsAContigWhoseFirstReadIsShort) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  AssemblyRun run;
  AddReads(run, Simulate(source, 8, 41, 0, 2500));
  std::vector<ConsensusEditList> kept;
  RunProject(run, kept, true);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  EXPECT_GE(run.project->m_contigs.front().m_nNumber, 0);  // numbered after the run
  // The contig's first read is cut below the minimum overlap: left out.
  CContig& c = run.project->m_contigs.front();
  AddReads(run, Simulate(source, 8, 42, 2000, 4000));
  TestRows rows(*run.project);
  for (auto& r : rows.rows) r.selected = true;
  c.m_pFirstMember->m_read.ReplaceRange(30, c.m_pFirstMember->m_read.GetLength() - 30, 0);
  c.m_pFirstMember->m_rightClip = CTraceSequence();
  const std::string before = Ungapped(c.m_consensus);
  RunProject(run, kept, false, &rows);
  EXPECT_EQ(rows.closed.size(), rows.rows.size() - 1);
  EXPECT_EQ(run.project->m_contigs.size(), 2u);
  EXPECT_EQ(Ungapped(run.project->m_contigs.back().m_consensus), before);
}

TEST(ProjectAssembly, KeptConsensusEditsComeBackWhereTheEvidenceIsUnchanged) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  AssemblyRun run;
  AddReads(run, Simulate(source, 8, 51, 0, 3000));
  std::vector<ConsensusEditList> kept;
  RunProject(run, kept, true);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  CContig& c = run.project->m_contigs.front();
  // Two user edits: one far from where new reads will join, one at the end.
  const int64_t len = c.m_consensus.GetLength();
  int64_t early = 500, late = len - 5;
  while (c.m_consensus.GetResidue(early) == ' ') ++early;
  while (c.m_consensus.GetResidue(late) == ' ') --late;
  const char earlyLetter = c.m_consensus.GetResidue(early) == 'A' ? 'C' : 'A';
  for (int64_t col : {early, late}) {
    c.m_consensus.SetBase(col, 1, earlyLetter, 0);
    c.m_consensus.GetStateBuffer()[static_cast<size_t>(col)] = CConsensusSequence::kEdited;
  }
  std::string earlyContext = Ungapped(c.m_consensus).substr(0, 600);
  // New reads overlap the contig's far end only.
  AddReads(run, Simulate(source, 8, 52, 2700, 5000));
  RunProject(run, kept, true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), 2u);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  const CContig& joined = run.project->m_contigs.front();
  int edited = 0;
  std::string letters;
  for (int64_t k = 0; k < joined.m_consensus.GetLength(); ++k)
    if (joined.m_consensus.GetStates()[static_cast<size_t>(k)] == CConsensusSequence::kEdited) {
      ++edited;
      letters += joined.m_consensus.GetResidue(k);
    }
  // The early edit comes back (complemented when the contig turned); the
  // late one's column gained reads and loses it.
  EXPECT_EQ(edited, 1);
  EXPECT_TRUE(letters == std::string(1, earlyLetter) || letters == std::string(1, Complement(earlyLetter)));
  CheckProject(run, source);
}

// A contig window's consensus edit goes back into the contig when the run
// closes the window, and is kept like any other; the reference copy is made
// after that.
TEST(ProjectAssembly, EditsOfClosedContigWindowsAreKept) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  AssemblyRun run;
  AddReads(run, Simulate(source, 8, 53, 0, 3000));
  std::vector<ConsensusEditList> kept;
  RunProject(run, kept, true);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  EXPECT_TRUE(kept.empty());
  run.project->m_pReference.reset(NewRead(source.substr(0, 3000), true));
  CContig& c = run.project->m_contigs.front();
  int64_t col = 500;
  while (c.m_consensus.GetResidue(col) == ' ') ++col;
  TestRows rows(*run.project);
  int readsAtClose = -1;
  rows.onCloseContigs = [&] {
    c.m_consensus.SetBase(col, 1, c.m_consensus.GetResidue(col) == 'A' ? 'C' : 'A', 0);
    c.m_consensus.GetStateBuffer()[static_cast<size_t>(col)] = CConsensusSequence::kEdited;
    readsAtClose = 0;
    for (CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject) ++readsAtClose;
  };
  std::atomic<bool> cancel{true};
  std::atomic<int> percent{7};
  CProjectAssembly pa(*run.project, kept, cancel, percent);
  bool rowsGone = false;
  pa.Prepare(rows, true, [&] { rowsGone = readsAtClose >= 0; });
  EXPECT_TRUE(rowsGone);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), 1u);
  int readsAfter = 0;
  for (CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject) ++readsAfter;
  EXPECT_EQ(readsAfter, readsAtClose + 1);  // the reference copy came after
  pa.Run();
  pa.AfterWork();
}

// Reads loaded from a file count as unturned: a contig of forward reads that
// was reverse-complemented, saved and loaded again is turned back by the
// next run, even when it joins nothing.
TEST(ProjectAssembly, AReversedContigLoadedFromAFileIsTurnedBack) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  AssemblyRun run;
  std::vector<SimRead> sims;
  for (int64_t at = 0; at <= 2000; at += 250) sims.push_back({at, 700, false, source.substr(size_t(at), 700)});
  AddReads(run, sims);
  std::vector<ConsensusEditList> kept;
  RunProject(run, kept, true);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  run.project->m_contigs.front().ApplyReverseComplement();
  AddReads(run, {{4000, 700, false, source.substr(4000, 700)}});  // joins nothing
  const std::string path = testing::TempDir() + "/turned-" + std::to_string(getpid()) + ".gpj";
  {
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    run.project->WriteProject(out);
  }
  AssemblyRun loaded;
  CInputFile file;
  file.OpenAndDetectType(path);
  loaded.project->LoadFromInputFile(file);
  std::filesystem::remove(path);
  ASSERT_EQ(loaded.project->m_contigs.size(), 1u);
  const auto reversedReads = [&] {
    int n = 0;
    for (const CContigMember* m = loaded.project->m_contigs.front().m_pFirstMember; m; m = m->m_pNext)
      n += m->m_bReversed;
    return n;
  };
  EXPECT_EQ(reversedReads(), static_cast<int>(sims.size()));
  RunProject(loaded, kept, true);
  ASSERT_EQ(loaded.project->m_contigs.size(), 1u);
  EXPECT_EQ(reversedReads(), 0);
  EXPECT_EQ(Ungapped(loaded.project->m_contigs.front().m_consensus).substr(0, 100), source.substr(0, 100));
}

TEST(ProjectAssembly, ContigsAreTrimmedToTheReferenceWithItsMargin) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  for (int margin : {10, -1}) {
    AssemblyRun run;
    run.project->m_nReferenceMargin = margin;
    run.project->m_pReference.reset(NewRead(source.substr(1000, 1500), true));
    AddReads(run, Simulate(source, 8, 61, 500, 3000));
    std::vector<ConsensusEditList> kept;
    RunProject(run, kept, true);
    ASSERT_EQ(run.project->m_contigs.size(), 1u);
    const CContig& c = run.project->m_contigs.front();
    const CContigMember* ref = nullptr;
    for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
      if (m->m_bReference) ref = m;
    ASSERT_NE(ref, nullptr);
    if (margin >= 0) {
      EXPECT_EQ(ref->m_nOffset, margin);
      EXPECT_EQ(c.m_consensus.GetLength() - ref->GetEnd(), margin);
    } else {
      EXPECT_GT(ref->m_nOffset, 400);
    }
    for (const auto& f : CheckContig(c.m_pFirstMember, c.m_consensus)) ADD_FAILURE() << f;
  }
}

// A contig left out of a run is still trimmed to its reference; an undo
// history from before the trim would take back bases at moved columns, so
// it goes, while a contig the trim leaves alone keeps it.
TEST(ProjectAssembly, TheTrimAfterARunClearsOnlyAHistoryItWouldBreak) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  const std::vector<std::string> bases{source.substr(0, 60), source.substr(10, 30), source.substr(20, 60)};
  auto whole = [](const CContigMember& m) {
    return Ungapped(m.m_leftClip) + Ungapped(m.m_read) + Ungapped(m.m_rightClip);
  };
  struct Case {
    int margin;
    bool trimmed;
  } cases[] = {{0, true}, {2, true}, {40, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.margin);
    AssemblyRun run;
    CSeqProjectCore& p = *run.project;
    p.m_nReferenceMargin = c.margin;
    CContigText t = ParseContigText(bases[0] + "\n" + std::string(10, ' ') + bases[1] + " R\n" +
                                    std::string(20, ' ') + bases[2] + "\n");
    std::vector<CContigMember*> reads;
    for (auto& m : t.members) {
      reads.push_back(m.get());
      p.AppendMember(m.release());
    }
    p.m_contigs.emplace_back(&p, reads.front(), p.m_nMinDeltaQ, p.m_bUseIupac);
    CContig& contig = p.m_contigs.front();
    const int64_t length = contig.m_consensus.GetLength();
    // A base typed in at column 0: its record names that column.
    ASSERT_TRUE(p.TypeInRead(contig, reads[0], 0, 0, 'G'));
    ASSERT_TRUE(contig.CanUndo());
    TestRows rows(p);  // nothing selected: the contig stays out of the run
    std::vector<ConsensusEditList> kept;
    RunProject(run, kept, false, &rows);
    ASSERT_EQ(p.m_contigs.size(), 1u);
    EXPECT_EQ(contig.m_consensus.GetLength() < length + 1, c.trimmed);
    EXPECT_EQ(contig.CanUndo(), !c.trimmed);
    for (const auto& f : CheckContig(contig.m_pFirstMember, contig.m_consensus)) ADD_FAILURE() << f;
    if (!contig.CanUndo()) continue;
    p.ContigUndo(contig);
    for (const auto& f : CheckContig(contig.m_pFirstMember, contig.m_consensus)) ADD_FAILURE() << f;
    for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(whole(*reads[i]), bases[i]) << i;
  }
}

TEST(ProjectAssembly, ANewerReferenceFileIsReadAndAnUnreadableOneKeepsTheOld) {
  class LoggingProject : public CSeqProjectCore {
   public:
    void LogMessage(const std::u16string& t) override { log += t; }
    std::u16string log;
  } p;
  const std::string path = testing::TempDir() + "/reference-" + std::to_string(getpid()) + ".fasta";
  {
    std::ofstream out(path);
    out << ">ref\nACGTACGTTTGACCA\n";
  }
  p.m_pReference.reset(NewRead("GGGG", true));
  p.m_pReference->m_path = std::u16string(path.begin(), path.end());
  p.m_nReferenceTime = GetFileWriteTime(path) - 1;
  CProjectAssembly::ReloadReferenceIfNewer(p, LoadReferenceFromFile);
  EXPECT_EQ(Ungapped(p.m_pReference->m_read), "ACGTACGTTTGACCA");
  EXPECT_EQ(p.m_nReferenceTime, GetFileWriteTime(path));
  // Not newer: nothing is read.
  CProjectAssembly::ReloadReferenceIfNewer(p, [](const std::string&, CContigMember&) { FAIL(); });
  // Newer but unreadable: the old reference and its time stay, logged.
  p.m_nReferenceTime -= 1;
  const uint64_t oldTime = p.m_nReferenceTime;
  CProjectAssembly::ReloadReferenceIfNewer(
      p, [](const std::string&, CContigMember&) { throw std::runtime_error("damaged"); });
  EXPECT_EQ(Ungapped(p.m_pReference->m_read), "ACGTACGTTTGACCA");
  EXPECT_EQ(p.m_nReferenceTime, oldTime);
  EXPECT_EQ(p.log, u"Cannot open reference sequence: damaged\r\n");
  // A deleted file changes nothing.
  std::filesystem::remove(path);
  CProjectAssembly::ReloadReferenceIfNewer(p, [](const std::string&, CContigMember&) { FAIL(); });
  EXPECT_NE(p.m_pReference, nullptr);
}

TEST(Assembler, GapCountsPadAfterTheirColumn) {
  // A gap after column 3 (inside the first read, before the second) and one
  // after column 7 (the first read's last base, inside the second).
  CContigText t = ParseContigText(
      "ACGTACGT\n"
      "    ACGTAC\n");
  CAssemblyCluster c(std::list<CContig>::iterator(), std::list<CContig>::iterator(), t.Head());
  std::vector<uint32_t> counts(10, 0);
  counts[3] = 1;
  counts[7] = 2;
  // Distinct qualities around the gaps: 30 40 | 35 25.
  t.Head()->m_read.SetQuality(3, 40);
  t.Head()->m_read.SetQuality(4, 35);
  t.Head()->m_pNext->m_read.SetQuality(3, 50);
  t.Head()->m_pNext->m_read.SetQuality(4, 60);
  const std::vector<int32_t> peaks0 = t.Head()->m_read.GetPeakArray();
  c.InsertGaps(counts);
  EXPECT_EQ(DumpContigText(t.Head()),
            "ACGT-ACGT\n"
            "     ACGT--AC\n");
  // A gap weighs as the weaker of its neighbours, a fifth more for each gap
  // further from the right one; its peak lies evenly between theirs.
  EXPECT_EQ(t.Head()->m_read.GetQualities()[4], 35);
  EXPECT_EQ(t.Head()->m_pNext->m_read.GetQualities()[5], 50);
  EXPECT_EQ(t.Head()->m_pNext->m_read.GetQualities()[4], 60);
  EXPECT_EQ(t.Head()->m_read.GetPeakArray()[4], peaks0[3] + (peaks0[4] - peaks0[3]) / 2);
}

// Three reads over one spot, one of them with an extra base there: the two
// reads without it, one from each strand, outvote it, so the consensus
// stays the record.
TEST(Assembler, OneReadsExtraBaseDoesNotOutvoteTheOthersGaps) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  for (int inserted : {0, 1, 2}) {
    SCOPED_TRACE(inserted);
    const int64_t q = 200;
    char x = 'A';
    while (x == source[static_cast<size_t>(q - 1)] || x == source[static_cast<size_t>(q)]) x = x == 'A' ? 'C' : 'G';
    const std::pair<int64_t, int64_t> spans[] = {{0, 300}, {100, 400}, {50, 450}};
    std::vector<SimRead> sims;
    bool reverse = false;
    for (int i = 0; i < 3; ++i) {
      auto [from, to] = spans[i];
      std::string b = source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
      const bool extra = i == inserted;
      if (extra) b.insert(static_cast<size_t>(q - from), 1, x);
      const bool rev = !extra && std::exchange(reverse, true);
      sims.push_back({from, to - from, rev, rev ? RevComp(b) : b});
    }
    AssemblyRun run;
    AddReads(run, sims);
    Assemble(run, 1);
    CheckProject(run, source);
    ASSERT_EQ(run.project->m_contigs.size(), 1u);
    EXPECT_EQ(Ungapped(run.project->m_contigs.front().m_consensus), source.substr(0, 450));
  }
}

// A contig whose first read the gap tidying after a join moves behind
// another (its lone first base goes into the column where a read begins):
// the joined cluster still has its whole consensus, so a read that only
// overlaps the joined read is taken in the next pass.
TEST(Assembler, AJoinWhoseFirstReadIsResortedKeepsJoining) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  const std::string s0(1, source[0]);
  CContigText t = ParseContigText(s0 + "-" + source.substr(1, 399) + "\n-" + source.substr(0, 350) + "\n " +
                                  source.substr(0, 400) + "\n");
  AssemblyRun run;
  std::vector<CContigMember*> members;
  for (auto& m : t.members) members.push_back(m.release());
  for (CContigMember* m : members) run.project->AppendMember(m);
  run.project->MakeContig(members.front(), true);
  AddReads(run, {{250, 400, false, source.substr(250, 400)}, {550, 350, false, source.substr(550, 350)}});
  Assemble(run, 1);
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  int n = 0;
  for (const CContigMember* m = run.project->m_contigs.front().m_pFirstMember; m; m = m->m_pNext) ++n;
  EXPECT_EQ(n, 5);
  const std::string consensus = Ungapped(run.project->m_contigs.front().m_consensus);
  EXPECT_NE(consensus.find(source.substr(1, 899)), std::string::npos) << consensus;
}

// A chromatogram serves as the reference: its called bases, name and traces,
// the same as the file added as a read gives (whole, clips included); a
// newer file is read again the same way, and a damaged one keeps the old
// reference.
TEST(ProjectAssembly, ATraceFileIsAReference) {
  class LoggingProject : public CSeqProjectCore {
   public:
    void LogMessage(const std::u16string& t) override { log += t; }
    std::u16string log;
  };
  for (const char* name : {"abif/3730.ab1", "abif/310.ab1"}) {
    SCOPED_TRACE(name);
    const std::string path = TestDataPath(name);
    LoggingProject p;
    std::u16string error;
    ASSERT_TRUE(p.ReplaceReference(path, error)) << std::string(error.begin(), error.end());
    ASSERT_TRUE(p.AddFile(path));
    const CContigMember& read = *p.m_pLastMember;
    const std::string whole = Ungapped(read.m_leftClip) + Ungapped(read.m_read) + Ungapped(read.m_rightClip);
    const CContigMember& ref = *p.m_pReference;
    EXPECT_GT(ref.m_read.GetLength(), 100);
    EXPECT_EQ(Ungapped(ref.m_read), whole);
    EXPECT_EQ(ref.m_name, read.m_name);
    EXPECT_EQ(ref.m_traces.GetPointCount(), read.m_traces.GetPointCount());
    EXPECT_GT(ref.m_traces.GetPointCount(), 0);

    // Read again when newer: a text reference of the same path turns back
    // into the trace file's bases and traces.
    p.m_pReference.reset(NewRead("GGGG", true));
    p.m_pReference->m_path = std::u16string(path.begin(), path.end());
    p.m_nReferenceTime = 0;
    CProjectAssembly::ReloadReferenceIfNewer(p, LoadReferenceFromFile);
    EXPECT_EQ(Ungapped(p.m_pReference->m_read), whole);
    EXPECT_EQ(p.m_pReference->m_traces.GetPointCount(), read.m_traces.GetPointCount());
    EXPECT_TRUE(p.log.empty());

    // A cut-off copy of the file cannot be read: the old reference stays.
    std::vector<uint8_t> bytes = ReadAllBytes(path);
    bytes.resize(bytes.size() / 3);
    ScratchFile damaged(bytes, "damaged.ab1");
    p.m_pReference->m_path = std::u16string(damaged.Path().begin(), damaged.Path().end());
    p.m_nReferenceTime = 0;
    CProjectAssembly::ReloadReferenceIfNewer(p, LoadReferenceFromFile);
    EXPECT_EQ(Ungapped(p.m_pReference->m_read), whole);
    EXPECT_NE(p.log.find(u"Cannot open reference sequence: "), std::u16string::npos);
    EXPECT_EQ(p.m_nReferenceTime, 0u);
  }
}

// Edits on an assembled contig undo and redo exactly, and what is saved
// reloads the same.
TEST(ContigEditing, AssembledContigEditsUndoRedoAndReload) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  AssemblyRun run;
  AddReads(run, Simulate(source, 4, 41, 0, 2500));
  Assemble(run, 2);
  ASSERT_FALSE(run.project->m_contigs.empty());
  CSeqProjectCore& p = *run.project;
  CContig& c = p.m_contigs.front();
  auto dump = [&c] { return DumpContigText(c.m_pFirstMember, &c.m_consensus) + std::to_string(c.m_nOrigin); };
  const std::string first = dump();
  std::mt19937 rng(7);
  std::vector<std::string> states{first};
  for (int step = 0; step < 60; ++step) {
    std::vector<CContigMember*> chain;
    for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
      if (!m->m_bReference) chain.push_back(m);
    CContigMember* m = chain[rng() % chain.size()];
    const int64_t column = m->m_nOffset + static_cast<int64_t>(rng() % static_cast<unsigned>(m->m_read.GetLength()));
    const char letter = " ACGT"[rng() % 5];
    const CUndo* before = c.m_history.m_pCurrent;
    switch (rng() % 5) {
      case 0: case 1: p.TypeInRead(c, m, column, rng() % 4, letter); break;
      case 2: p.TypeConsensus(c, column, rng() % 3, letter); break;
      case 3: p.DeleteColumns(c, column, 1 + rng() % 3); break;
      default: p.ReverseContig(c); break;
    }
    for (const std::string& f : CheckContig(c.m_pFirstMember, c.m_consensus)) ADD_FAILURE() << step << ": " << f;
    if (c.m_history.m_pCurrent != before) states.push_back(dump());
  }
  for (size_t i = states.size() - 1; i > 0; --i) {
    p.ContigUndo(c);
    ASSERT_EQ(dump(), states[i - 1]);
  }
  for (size_t i = 1; i < states.size(); ++i) {
    p.ContigRedo(c);
    ASSERT_EQ(dump(), states[i]);
  }
  SaveBytes(p);  // reloading writes the same bytes
}

namespace {

// Reads copied exactly from the source: {start, length, reverse}.
std::vector<SimRead> ExactReads(const std::string& source, std::vector<SimRead> reads) {
  for (SimRead& r : reads) {
    r.bases = source.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
    if (r.reverse) r.bases = RevComp(r.bases);
  }
  return reads;
}

std::string Shown(const CSequence& s) {
  std::string out(s.GetResidueView());
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

// The text of error-free reads laid out on the source (from the source's
// first read on) or on its reverse strand, in column order.
std::string Layout(const std::string& source, const std::vector<SimRead>& reads, bool reverse) {
  int64_t lo = INT64_MAX, hi = 0;
  for (const SimRead& r : reads) {
    lo = std::min(lo, r.start);
    hi = std::max(hi, r.start + r.length);
  }
  std::vector<std::pair<int64_t, std::string>> lines;
  for (const SimRead& r : reads) {
    const std::string b = source.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
    if (reverse) lines.emplace_back(hi - r.start - r.length, RevComp(b));
    else lines.emplace_back(r.start - lo, b);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [at, b] : lines) out += std::string(static_cast<size_t>(at), ' ') + b + "\n";
  return out;
}

}  // namespace

// The vote after the last pass: a cluster is turned back when at least half
// of its reads (rounded up) were turned by the joins, or when its reference
// was turned.
TEST(Assembler, TheOrientationVoteTurnsBackAtLeastHalf) {
  struct Case {
    const char* text;
    const char* changed;  // one flag per line: 1 = turned by the run
    bool referenceTurned;
    const char* want;  // "" = left as it was
  } cases[] = {
      {"ACGTAC\n  GTACCA\n   TACCAT\n    ACCATG\n", "0101", false,
       "CATGGT\n ATGGTA\n  TGGTAC\n    GTACGT\n"},
      {"ACGTAC\n  GTACCA\n   TACCAT\n    ACCATG\n", "1000", false, ""},
      {"ACGTAC\n  GTACCA\n   TACCAT\n", "010", false, ""},
      {"ACGTAC\n  GTACCA\n   TACCAT\n", "011", false, "ATGGTA\n TGGTAC\n   GTACGT\n"},
      {"ACGTAC\n  GTACCA\n", "01", false, "TGGTAC\n  GTACGT\n"},
      {"ACGTAC\n", "1", false, "GTACGT\n"},
      // A turned reference turns the cluster whatever the reads say.
      {"ACGTAC\n  GTACCA R\n   TACCAT\n", "000", true, "ATGGTA\n TGGTAC R\n   GTACGT\n"},
      // A forward reference still counts in the vote: two of three turned
      // reads turn the cluster, reference and all; one of three does not.
      {"ACGTAC\n  GTACCA R\n   TACCAT\n", "101", false, "ATGGTA\n TGGTAC R\n   GTACGT\n"},
      {"ACGTAC\n  GTACCA R\n   TACCAT\n", "100", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" ") + c.changed);
    CContigText t = ParseContigText(c.text);
    for (size_t i = 0; i < t.members.size(); ++i) {
      CContigMember& m = *t.members[i];
      m.m_bReversed = m.m_bReference && c.referenceTurned;
      m.m_bWasReversed = c.changed[i] == '1' ? !m.m_bReversed : m.m_bReversed;
    }
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    CAssemblyJob job(cancel, percent);
    job.AddCluster({}, {}, t.Head());
    job.FixOrientation();
    const std::string want = *c.want ? c.want : c.text;
    EXPECT_EQ(DumpContigText(job.m_clusters.front()->m_pFirstMember), want);
  }
}

// Two of four reads come in on the other strand: whichever way the joins
// turn the reads, two of the four are turned, so the cluster is turned back
// and the contig stands the other way round from the last join.
TEST(Assembler, TwoOfFourTurnedReadsTurnTheContigBack) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  const auto sims = ExactReads(source, {{0, 800, false, ""}, {250, 800, true, ""}, {500, 800, false, ""},
                                        {750, 800, true, ""}});
  AssemblyRun run;
  AddReads(run, sims);
  std::vector<bool> atLastJoin;
  Assemble(run, 1, [&](const char* phase) {
    if (std::string(phase) != "join") return;
    atLastJoin.clear();
    for (const CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject)
      atLastJoin.push_back(m->m_bReversed);
  });
  ASSERT_EQ(run.project->m_contigs.size(), 1u);
  CheckProject(run, source);
  ASSERT_EQ(atLastJoin.size(), 4u);
  EXPECT_EQ(std::count(atLastJoin.begin(), atLastJoin.end(), true), 2);
  size_t i = 0;
  for (const CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject, ++i)
    EXPECT_NE(m->m_bReversed, atLastJoin[i]) << i;
  const CContig& c = run.project->m_contigs.front();
  const bool forward = !run.project->m_pFirstMember->m_bReversed;
  EXPECT_EQ(DumpContigText(c.m_pFirstMember), Layout(source, sims, !forward));
  EXPECT_EQ(Shown(c.m_consensus), Ungapped(c.m_consensus));
  EXPECT_EQ(Ungapped(c.m_consensus), forward ? source.substr(0, 1550) : RevComp(source.substr(0, 1550)));
}

// The reference loses exactly the columns before the first read and after
// the last one; the trim then keeps the margin around it, freeing the reads
// wholly outside and clipping those across its ends.
TEST(ProjectAssembly, TheReferenceIsCutToTheReadsAndTheContigTrimmedToItsMargin) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  struct Case {
    int64_t refStart, refEnd;
    int margin;
    int64_t keptFrom, keptTo;  // source span of the contig
  } cases[] = {
      {800, 3500, 10, 1000, 3000},  // leads by 200, runs past the last read by 500
      {1500, 2500, 10, 1490, 2510},
      {1500, 2500, 0, 1500, 2500},
      {1500, 2500, -1, 700, 3200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.refStart) + " " + std::to_string(c.margin));
    const bool lead = c.refStart < 1000;
    std::vector<SimRead> reads = {{1000, 700, false, ""}, {1400, 800, true, ""}, {1900, 700, false, ""},
                                  {2300, 700, true, ""}};
    if (!lead) {
      reads.insert(reads.begin(), {700, 780, true, ""});
      reads.push_back({2515, 685, false, ""});
    }
    AssemblyRun run;
    run.project->m_nReferenceMargin = c.margin;
    run.project->m_pReference.reset(
        NewRead(source.substr(static_cast<size_t>(c.refStart), static_cast<size_t>(c.refEnd - c.refStart)), true));
    AddReads(run, ExactReads(source, reads));
    std::vector<ConsensusEditList> kept;
    RunProject(run, kept, true);
    CheckProject(run, source);
    ASSERT_EQ(run.project->m_contigs.size(), 1u);
    const CContig& contig = run.project->m_contigs.front();
    for (const auto& f : CheckContig(contig.m_pFirstMember, contig.m_consensus)) ADD_FAILURE() << f;
    EXPECT_EQ(Shown(contig.m_consensus),
              source.substr(static_cast<size_t>(c.keptFrom), static_cast<size_t>(c.keptTo - c.keptFrom)));
    // The expected text: reads wholly outside the kept span are free, the
    // others clipped at its ends; the reference cut to the reads.
    const int64_t refFrom = std::max(c.refStart, lead ? c.keptFrom : c.refStart);
    const int64_t refTo = std::min(c.refEnd, lead ? c.keptTo : c.refEnd);
    // (column, source start, text): members at one column keep their order.
    std::vector<std::tuple<int64_t, int64_t, std::string>> lines{
        {refFrom - c.keptFrom, c.refStart,
         source.substr(static_cast<size_t>(refFrom), static_cast<size_t>(refTo - refFrom)) + " R"}};
    auto piece = [&](int64_t a, int64_t b) { return source.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)); };
    int freeReads = 0;
    for (const SimRead& r : reads) {
      const int64_t end = r.start + r.length;
      if (end <= c.keptFrom || r.start >= c.keptTo) {
        ++freeReads;
        continue;
      }
      std::string line;
      if (r.start < c.keptFrom) line += "[" + piece(r.start, c.keptFrom) + "]";
      line += piece(std::max(r.start, c.keptFrom), std::min(end, c.keptTo));
      if (end > c.keptTo) line += "[" + piece(c.keptTo, end) + "]";
      lines.emplace_back(std::max(r.start, c.keptFrom) - c.keptFrom, r.start, line);
    }
    std::sort(lines.begin(), lines.end());
    std::string want;
    for (const auto& [at, from, line] : lines) want += std::string(static_cast<size_t>(at), ' ') + line + "\n";
    EXPECT_EQ(DumpContigText(contig.m_pFirstMember), want);
    int freeNow = 0;
    for (const CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject)
      if (m->IsFree() && !m->m_bReference) {
        ++freeNow;
        EXPECT_FALSE(m->m_bReversed) << "a freed read keeps its file orientation";
      }
    EXPECT_EQ(freeNow, freeReads);
  }
}

// Reads that differ by one inserted base join with one gap column: a read
// is padded when the insertion falls after one of its columns but its last,
// a read that starts after it moves right, one that ends before it stays.
TEST(Assembler, ASingleInsertionJoinsWithOneGapColumn) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  struct Read {
    int64_t start, end;
    bool inserted;
  };
  struct Case {
    int64_t at;  // the extra base goes before source base `at`
    std::vector<Read> reads;  // in the order they are added
  } cases[] = {
      {200, {{0, 300, true}, {100, 400, false}}},  // in the first read, added first
      {200, {{100, 400, false}, {0, 300, true}}},  // in the first read, added second
      {200, {{0, 300, false}, {100, 400, true}}},  // in the second read
      {200, {{100, 400, true}, {0, 300, false}}},
      {200, {{0, 300, false}, {200, 500, false}, {100, 450, true}}},  // just before a read starts
      {300, {{0, 300, false}, {200, 500, false}, {100, 450, true}}},  // just after a read ends
      {300, {{100, 450, true}, {200, 500, false}, {0, 300, false}}},
  };
  for (const Case& c : cases) {
    const int64_t q = c.at;
    // An extra base unlike both neighbours: the gap has one place only.
    char x = 'A';
    while (x == source[static_cast<size_t>(q - 1)] || x == source[static_cast<size_t>(q)]) x = x == 'A' ? 'C' : 'G';
    std::vector<SimRead> sims;
    std::vector<std::pair<int64_t, std::string>> lines;
    int64_t lo = INT64_MAX, hi = 0;
    for (const Read& r : c.reads) lo = std::min(lo, r.start), hi = std::max(hi, r.end);
    for (const Read& r : c.reads) {
      std::string b = source.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
      std::string shown = b;
      if (r.inserted) {
        b.insert(static_cast<size_t>(q - r.start), 1, x);
        shown = b;
      } else if (r.start < q && q < r.end) {
        shown.insert(static_cast<size_t>(q - r.start), 1, '-');
      }
      sims.push_back({r.start, r.end - r.start, false, b});
      lines.emplace_back(r.start - lo + (r.start >= q ? 1 : 0), shown);
    }
    SCOPED_TRACE(std::to_string(q) + " " + std::to_string(c.reads.size()) + " reads, first " +
                 std::to_string(c.reads[0].start) + (c.reads[0].inserted ? "+" : ""));
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string want;
    for (const auto& [at, line] : lines) want += std::string(static_cast<size_t>(at), ' ') + line + "\n";
    AssemblyRun run;
    AddReads(run, sims);
    Assemble(run, 1);
    CheckProject(run, source);
    ASSERT_EQ(run.project->m_contigs.size(), 1u);
    const CContig& contig = run.project->m_contigs.front();
    EXPECT_EQ(DumpContigText(contig.m_pFirstMember), want);
    // Elsewhere the consensus is the source. At the lone inserted base one
    // read's base stands against one read's gap of the same weight: the
    // column may keep the base, call N or drop it, but never another base.
    std::string consensus = Shown(contig.m_consensus);
    ASSERT_EQ(consensus.size(), static_cast<size_t>(hi - lo + 1));
    const char lone = consensus[static_cast<size_t>(q - lo)];
    EXPECT_TRUE(lone == x || lone == 'N' || lone == '-') << lone;
    consensus.erase(static_cast<size_t>(q - lo), 1);
    EXPECT_EQ(consensus, source.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
  }
}

namespace {

// Sanger-like reads with substitutions, insertions and deletions: about 4%
// within 40 bases of either end (where the qualities are low) and 0.3%
// inside.
std::vector<SimRead> SimulateWithIndels(const std::string& source, double coverage, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<SimRead> reads;
  const auto size = static_cast<int64_t>(source.size());
  int64_t total = 0;
  while (total < static_cast<int64_t>(coverage * static_cast<double>(size))) {
    SimRead r;
    r.length = 600 + rng() % 301;
    r.start = static_cast<int64_t>(rng() % static_cast<unsigned>(size - r.length + 1));
    r.reverse = rng() % 2;
    std::string b = source.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
    if (r.reverse) b = RevComp(b);
    for (size_t i = 0; i < b.size(); ++i) {
      const bool end = i < 40 || i + 40 >= b.size();
      if (rng() % (end ? 25 : 300) != 0) {
        r.bases += b[i];
        continue;
      }
      const char other = "ACGT"[(std::string("ACGT").find(b[i]) + 1 + rng() % 3) % 4];
      switch (rng() % 3) {
        case 0: r.bases += other; break;                          // substitution
        case 1: r.bases += std::string(1, other) + b[i]; break;  // insertion
        default: break;                                          // deletion
      }
    }
    total += r.length;
    reads.push_back(r);
  }
  return reads;
}

// The least number of differences of the core against the consensus, where
// the core starts near column `near` of the consensus (the start is free
// within a band) and an N of the consensus stands for one base or for none.
int64_t DifferencesAllowingN(const std::string& consensus, const std::string& core, int64_t near) {
  constexpr int64_t band = 64, big = INT64_MAX / 4;
  const auto n = static_cast<int64_t>(consensus.size()), m = static_cast<int64_t>(core.size());
  const int64_t width = 2 * band + 1;
  // Row j holds the columns i = near + j - band ... near + j + band.
  std::vector<int64_t> prev(static_cast<size_t>(width)), cur(static_cast<size_t>(width));
  auto at = [&](std::vector<int64_t>& row, int64_t j, int64_t i) -> int64_t {
    const int64_t k = i - (near + j - band);
    return k < 0 || k >= width || i < 0 || i > n ? big : row[static_cast<size_t>(k)];
  };
  for (int64_t k = 0; k < width; ++k) {
    const int64_t i = near - band + k;
    prev[static_cast<size_t>(k)] = i < 0 || i > n ? big : 0;
  }
  for (int64_t j = 1; j <= m; ++j) {
    for (int64_t k = 0; k < width; ++k) {
      const int64_t i = near + j - band + k;
      int64_t best = big;
      if (i >= 0 && i <= n) {
        best = at(prev, j - 1, i) + 1;  // a core base missing
        if (i > 0) {
          const char c = consensus[static_cast<size_t>(i - 1)];
          const bool same = c == 'N' || c == core[static_cast<size_t>(j - 1)];
          best = std::min(best, at(prev, j - 1, i - 1) + (same ? 0 : 1));
          if (k > 0) best = std::min(best, cur[static_cast<size_t>(k - 1)] + (c == 'N' ? 0 : 1));
        }
      }
      cur[static_cast<size_t>(k)] = best;
    }
    std::swap(prev, cur);
  }
  return *std::min_element(prev.begin(), prev.end());
}

}  // namespace

// Reads with errors inside as well as at their ends, indels among them: one
// contig whose consensus is the record wherever three reads or more cover
// it, the same project for any number of workers.
TEST(Assembler, ReadsWithIndelsGiveTheRecordForAnyWorkerCount) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  const auto sims = SimulateWithIndels(source, 8, 81);
  std::vector<int> coverage(source.size());
  for (const SimRead& s : sims)
    for (int64_t p = s.start; p < s.start + s.length; ++p) ++coverage[static_cast<size_t>(p)];
  int64_t from = 0, to = static_cast<int64_t>(source.size());
  while (coverage[static_cast<size_t>(from)] < 3) ++from;
  while (coverage[static_cast<size_t>(to - 1)] < 3) --to;
  std::vector<std::string> saved;
  for (int workers : {1, 2, 8}) {
    SCOPED_TRACE(workers);
    AssemblyRun run;
    AddReads(run, sims);
    Assemble(run, workers);
    CheckProject(run, source);
    ASSERT_EQ(run.project->m_contigs.size(), 1u);
    // The one contig spans every stretch that three reads cover.
    EXPECT_EQ(CheckConsensusAgainstReads(run, run.project->m_contigs.front(), source), std::make_pair(from, to));
    saved.push_back(SaveBytes(*run.project));
  }
  for (size_t i = 1; i < saved.size(); ++i) EXPECT_TRUE(saved[i] == saved[0]) << "run " << i << " differs";
}

// A read whose best partner conflicts with it is turned for the join, the
// join fails, and it joins another group in the next pass: the second pass
// must index the turned read as it now stands. P and Y make one contig; X
// overlaps P's end but runs on into other sequence where Y goes on, so its
// join fails; W and Z join in the first pass and X joins them in the
// second, over the stretch that X and Z share.
TEST(Assembler, AReadTurnedByAFailedJoinJoinsInTheNextPass) {
  const std::string s = GenBankBases("genbank/pBAD30.gb"), o = GenBankBases("genbank/NC_005816.gb");
  const std::string r = o.substr(0, 500), t = o.substr(2000, 900);
  struct Read {
    const char* name;
    std::string bases;
  };
  const std::vector<Read> reads = {
      {"P", s.substr(1000, 800)},
      {"Y", s.substr(1100, 1200)},
      {"W", t.substr(100, 800)},
      {"Z", r.substr(200) + t.substr(0, 500)},
      {"X", RevComp(s.substr(1300, 500) + r)},
  };
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    AssemblyRun run;
    std::map<const CContigMember*, std::string> names;
    for (const Read& read : reads) {
      CContigMember* m = NewRead(read.bases);
      run.project->AppendMember(m);
      names[m] = read.name;
    }
    Assemble(run, workers);
    EXPECT_GE(run.passes, 2);
    std::set<std::string> contigs;
    for (const CContig& c : run.project->m_contigs) {
      EXPECT_TRUE(CheckContig(c.m_pFirstMember, c.m_consensus).empty());
      std::string members;
      for (const CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) members += names[m];
      std::sort(members.begin(), members.end());
      contigs.insert(members);
    }
    EXPECT_EQ(contigs, (std::set<std::string>{"PY", "WXZ"}));
  }
}

// Memory running out on a worker, in the first pass or a later one, with
// other workers still aligning: the run ends with "Out of memory." instead
// of ending the program, and the project keeps every read once, in sound
// contigs, with the joins made before.
TEST(ProjectAssembly, MemoryRunningOutOnAWorkerEndsTheRunWithTheError) {
  const std::string source = GenBankBases("genbank/NC_005816.gb");
  const auto sims = Simulate(source, 8, 5);
  struct Case {
    int workers, pass, alignment;  // the failing alignment, counted in its pass
  } cases[] = {{1, 1, 0}, {8, 1, 0}, {8, 1, 150}, {2, 2, 3}, {8, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, pass " + std::to_string(c.pass) + ", alignment " +
                 std::to_string(c.alignment));
    AssemblyRun run;
    AddReads(run, sims);
    std::vector<ConsensusEditList> kept;
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    CProjectAssembly pa(*run.project, kept, cancel, percent);
    pa.Job().m_nWorkers = c.workers;
    std::atomic<int> pass{0}, alignments{0};
    pa.Job().m_phaseHook = [&](const char* phase) {
      if (std::string_view(phase) == "index") ++pass, alignments = 0;
    };
    pa.Job().m_alignHook = [&] {
      if (pass == c.pass && alignments.fetch_add(1) == c.alignment) throw std::bad_alloc();
    };
    TestRows rows(*run.project);
    for (auto& row : rows.rows) row.selected = true;
    pa.Prepare(rows, true);
    pa.Run();
    EXPECT_EQ(pa.GetError(), u"Out of memory.");
    pa.AfterWork();
    CheckProject(run, source);
    for (const CContig& contig : run.project->m_contigs) CheckConsensusAgainstReads(run, contig, source);
    EXPECT_EQ(pass.load(), c.pass);
    if (c.pass > 1) {
      EXPECT_FALSE(run.project->m_contigs.empty()) << "the first pass's joins are kept";
    }
    SaveBytes(*run.project);
  }
}

// The candidates of one query are aligned on several workers, so a pass of
// a few long contigs still keeps them busy: one long read holds three short
// ones, and only its query finds them (the others find no later slot). The
// first alignment waits for another worker to start one.
TEST(Assembler, OneQuerysCandidatesAreAlignedOnSeveralWorkers) {
  const std::string source = GenBankBases("genbank/pBAD30.gb");
  AssemblyRun run;
  AddReads(run, {{0, 3000, false, source.substr(0, 3000)},
                 {200, 500, false, source.substr(200, 500)},
                 {1200, 500, false, source.substr(1200, 500)},
                 {2200, 500, false, source.substr(2200, 500)}});
  std::mutex lock;
  std::condition_variable arrived;
  std::set<std::thread::id> threads;
  int calls = 0;
  std::atomic<bool> cancel{false};
  std::atomic<int> percent{0};
  CAssemblyJob job(cancel, percent);
  job.TakeSettings(*run.project);
  job.m_nWorkers = 4;
  job.m_alignHook = [&] {
    std::unique_lock<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
    arrived.notify_all();
    if (calls++ == 0) arrived.wait_for(hold, std::chrono::seconds(10), [&] { return threads.size() >= 2; });
  };
  auto& contigs = run.project->m_contigs;
  for (CContigMember* m = run.project->m_pFirstMember; m; m = m->m_pNextInProject)
    job.AddCluster(contigs.end(), contigs.end(), m);
  job.Assemble(*run.project);
  EXPECT_GE(calls, 3);
  EXPECT_GE(threads.size(), 2u);
  CheckProject(run, source);
}
