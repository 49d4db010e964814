#include "assembly/model/AssemblyJob.h"

#include "appcore/ActivityMask.h"
#include "assembly/model/ParallelFor.h"

#include "seqdata/Residues.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace {
// Gapped column reached after passing n non-gap letters from the start.
int64_t ColumnOfResidue(const std::vector<int64_t>& positions, int64_t n) {
  if (n <= 0 || positions.empty()) return 0;
  return positions[static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(positions.size())) - 1)] + 1;
}

void Ungap(std::string_view residues, std::string& out, std::vector<int64_t>& positions) {
  out.clear();
  positions.clear();
  for (size_t i = 0; i < residues.size(); ++i)
    if (residues[i] != ' ') {
      out.push_back(residues[i]);
      positions.push_back(static_cast<int64_t>(i));
    }
}

std::string_view View(const CSequence& s) { return {s.GetResidues(), static_cast<size_t>(s.GetLength())}; }

void Ungap(const CSequence& seq, std::string& out, std::vector<int64_t>& positions) { Ungap(View(seq), out, positions); }

// The search states of a comparison, one for each query under way: each
// keeps its room for the hits from query to query.
class CSearchPool {
 public:
  explicit CSearchPool(int32_t minOverlap) : m_nMinOverlap(minOverlap) { m_free.reserve(kMaxHeld); }

  class Lease {
   public:
    explicit Lease(CSearchPool& pool) : m_pool(pool), m_search(pool.Take()) {}
    ~Lease() { m_pool.Give(std::move(m_search)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CKmerSearch& operator*() { return *m_search; }

   private:
    CSearchPool& m_pool;
    std::unique_ptr<CKmerSearch> m_search;
  };

 private:
  // More than the most threads at once, so giving back never allocates.
  static constexpr size_t kMaxHeld = 32;
  std::unique_ptr<CKmerSearch> Take() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (!m_free.empty()) {
        auto s = std::move(m_free.back());
        m_free.pop_back();
        return s;
      }
    }
    return std::make_unique<CKmerSearch>(m_nMinOverlap);
  }
  void Give(std::unique_ptr<CKmerSearch> s) noexcept {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_free.size() < kMaxHeld) m_free.push_back(std::move(s));
  }

  std::mutex m_lock;
  std::vector<std::unique_ptr<CKmerSearch>> m_free;
  int32_t m_nMinOverlap;
};

}  // namespace

// ------------------------------------------------------------------ cluster

int64_t CAssemblyCluster::ColumnExtent() const { return GetMembersEnd(m_pFirstMember, true); }

CContigMember* CAssemblyCluster::FindReference() const {
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext)
    if (m->m_bReference) return m;
  return nullptr;
}

CAssemblyCluster* CAssemblyCluster::Root() {
  CAssemblyCluster* c = this;
  while (c->m_pMergedInto) c = c->m_pMergedInto;
  return c;
}

const CNucSequence& CAssemblyCluster::BuildConsensus() {
  if (StandsForContig() && !m_bJoined && !FindReference())
    static_cast<CNucSequenceBase&>(m_consensus) = m_contig->m_consensus;
  else
    m_consensus.MakeConsensus(m_pFirstMember, true, 1, true);
  return m_consensus;
}

void CAssemblyCluster::RecordBestPair(CAssemblyCluster* partner, int64_t score, int64_t partnerStart,
                                      int64_t partnerEnd, int64_t ownStart, int64_t ownEnd, int64_t partnerSlot,
                                      bool reversed) {
  std::lock_guard<std::mutex> hold(m_lock);
  const int64_t best = m_nBestScore.load(std::memory_order_relaxed);
  // Equal scores go to the lower partner slot, then the lower own column, so
  // the outcome does not depend on which worker came first.
  if (score < best) return;
  if (score == best && m_pPartner &&
      std::tie(partnerSlot, ownStart, reversed, ownEnd, partnerStart, partnerEnd) >=
          std::tie(m_nPartnerSlot, m_nOwnStart, m_bPairReversed, m_nOwnEnd, m_nPartnerStart, m_nPartnerEnd))
    return;
  auto locate = [&](int64_t column, CContigMember*& member, int64_t& count) {
    member = nullptr;
    for (CContigMember* m = partner->m_pFirstMember; m && m->m_nOffset <= column; m = m->m_pNext)
      if (m->GetEnd() > column) member = m;
    count = member ? member->m_read.CountResidues(column - member->m_nOffset) : 0;
  };
  locate(partnerStart, m_pStartMember, m_nStartCount);
  locate(partnerEnd, m_pEndMember, m_nEndCount);
  m_pPartner = partner;
  m_nPartnerSlot = partnerSlot;
  m_nOwnStart = ownStart;
  m_nOwnEnd = ownEnd;
  m_nPartnerStart = partnerStart;
  m_nPartnerEnd = partnerEnd;
  m_bPairReversed = reversed;
  m_nBestScore.store(score, std::memory_order_relaxed);
}

void CAssemblyCluster::Reverse() {
  if (StandsForContig() && !m_bJoined) {
    m_contig->ApplyReverseComplement();
    m_pFirstMember = m_contig->m_pFirstMember;
  } else {
    m_pFirstMember = ReverseComplementMembers(m_pFirstMember);
  }
  m_consensus.ReverseComplement();
  m_bReversedInPass = !m_bReversedInPass;
}

void CAssemblyCluster::InsertGaps(const std::vector<uint32_t>& counts) {
  // before[c]: gap columns placed after the columns below c.
  const auto n = static_cast<int64_t>(counts.size());
  std::vector<int64_t> before(static_cast<size_t>(n) + 1, 0);
  for (int64_t c = 0; c < n; ++c) before[c + 1] = before[c] + counts[static_cast<size_t>(c)];
  if (before[n] == 0) return;
  std::vector<int32_t> runs;
  for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) {
    const int64_t o = m->m_nOffset, len = m->m_read.GetLength();
    const int64_t from = std::min(o, n), to = std::clamp<int64_t>(o + len - 1, from, n);
    // Gaps inside the read take their qualities from the bases beside them,
    // so they weigh in the consensus as much as the reads' bases do.
    if (before[to] > before[from]) {
      runs.assign(static_cast<size_t>(std::max<int64_t>(len - 1, 0)), 0);
      for (int64_t c = from; c < to; ++c) runs[static_cast<size_t>(c - o)] = static_cast<int32_t>(counts[static_cast<size_t>(c)]);
      m->m_read.InsertGaps(runs);
    }
    m->m_nOffset += before[from];
  }
}

bool CAssemblyCluster::Join(CAssemblyCluster* root, const CAssemblyJob& job) {
  if (root->m_bConsensusStale) root->MakeJoinedConsensus();
  if (m_bConsensusStale) MakeJoinedConsensus();
  CAssemblyCluster* P = m_pPartner;
  const int64_t extent = ColumnExtent();
  const bool wanted = P->m_bReversedInPass != m_bPairReversed;
  if (m_bReversedInPass != wanted) Reverse();

  int64_t rColumn = -1, iColumn = -1;
  if (!P->m_bReversedInPass) {
    const CContigMember* s = m_pStartMember;
    if (!s) return false;
    const CTraceSequence& r = s->m_read;
    int64_t p = 0, n = m_nStartCount;
    while (p < r.GetLength() && n > 0) {
      if (r.GetResidue(p) != ' ') --n;
      ++p;
    }
    while (p < r.GetLength() && r.GetResidue(p) == ' ') ++p;
    rColumn = s->m_nOffset + p;
    iColumn = m_nOwnStart;
  } else {
    const CContigMember* e = m_pEndMember;
    if (!e) return false;
    const CTraceSequence& r = e->m_read;
    int64_t p = r.GetLength(), seen = 0;
    while (p > 0) {
      --p;
      if (r.GetResidue(p) != ' ' && ++seen == m_nEndCount + 1) break;
    }
    rColumn = e->m_nOffset + p;
    iColumn = extent - m_nOwnEnd - 1;
  }

  CBandedAlignment al(View(root->m_consensus), View(m_consensus), rColumn, iColumn, true, job.m_nGapOpen,
                      job.m_nGapExtension, job.m_matrix);
  if (al.Failed() || al.m_nScore < 0) return false;

  root->InsertGaps(al.m_gapsA);
  InsertGaps(al.m_gapsB);
  const int64_t g = al.m_nStartA, f = al.m_nStartB;
  CContigMember* shifted = g > 0 ? m_pFirstMember : root->m_pFirstMember;
  CContigMember* fixed = g > 0 ? root->m_pFirstMember : m_pFirstMember;
  const int64_t by = g > 0 ? g : f;
  for (CContigMember* m = shifted; m; m = m->m_pNext) m->m_nOffset += by;

  // Merge by offset; a shifted member goes after the fixed ones at its offset.
  CContigMember* head = nullptr;
  CContigMember* tail = nullptr;
  auto append = [&](CContigMember* m) {
    m->m_pPrev = tail;
    if (tail) tail->m_pNext = m;
    else head = m;
    tail = m;
  };
  CContigMember* a = fixed;
  CContigMember* b = shifted;
  while (a || b) {
    CContigMember* take;
    if (a && (!b || a->m_nOffset <= b->m_nOffset)) {
      take = a;
      a = a->m_pNext;
    } else {
      take = b;
      b = b->m_pNext;
    }
    append(take);
  }
  tail->m_pNext = nullptr;

  root->m_pMergedInto = this;
  m_bJoined = root->m_bJoined = true;
  m_bFresh = true;
  // The tidying may move the first member behind another one.
  CleanUpGaps(head);
  while (head->m_pPrev) head = head->m_pPrev;
  m_pFirstMember = head;
  // The consensus is made when a later join of this pass needs it, else at
  // the start of the next pass, where the clusters' consensuses are made side
  // by side.
  m_bConsensusStale = true;
  return true;
}

void CAssemblyCluster::MakeJoinedConsensus() {
  m_consensus.MakeConsensus(m_pFirstMember, true, 1, true);
  m_bConsensusStale = false;
}

// --------------------------------------------------------------------- job

void CAssemblyJob::Phase(const char* name) {
  if (m_phaseHook) m_phaseHook(name);
}

void CAssemblyJob::TakeSettings(const CSeqProjectCore& p) {
  m_nMatch = p.m_nMatch;
  m_nMismatch = p.m_nMismatch;
  m_nGapOpen = p.m_nGapOpen;
  m_nGapExtension = p.m_nGapExtension;
  m_nMinOverlap = p.m_nMinOverlap;
  m_nMinDeltaQ = p.m_nMinDeltaQ;
  m_bUseIupac = p.m_bUseIupac;
  BuildNucScoreMatrix(m_matrix, m_nMatch, m_nMismatch, m_nGapOpen);
}

void CAssemblyJob::AddCluster(CAssemblyCluster::ContigPos contig, CAssemblyCluster::ContigPos listEnd,
                              CContigMember* first) {
  m_clusters.push_back(std::make_unique<CAssemblyCluster>(contig, listEnd, first));
}

void CAssemblyJob::Assemble(CSeqProjectCore& project) {
  for (auto& c : m_clusters) {
    if (c->StandsForContig()) {
      c->m_contig->RemoveReference();
      c->m_pFirstMember = c->m_contig->m_pFirstMember;
    }
  }
  if (m_clusters.size() < 2) return;
  m_mergedAway.reserve(m_clusters.size() - 1);
  // One set of indexes for all passes: each pass refills the same memory.
  CKmerIndex index8(8, 0, 0), first30(5, 0, 0), last30(5, 0, 0);
  // A failure (memory running out on any thread) ends the passes like a
  // stop: the joins made so far are handed over, then it goes on to the
  // caller.
  std::exception_ptr failed;
  try {
    RunPasses(index8, first30, last30);
  } catch (...) {
    failed = std::current_exception();
  }
  // Whatever stopped the passes, the joins made are handed over whole.
  FixOrientation();
  HandOver(project);
  if (failed) std::rethrow_exception(failed);
}

void CAssemblyJob::RunPasses(CKmerIndex& index8, CKmerIndex& first30, CKmerIndex& last30) {
  int base = 0;
  for (;;) {
    const size_t before = m_clusters.size();
    m_progressBases.push_back(base);
    ++m_nPasses;
    // Entry room from the ungapped consensus lengths, built first, side by
    // side. Only a cluster that joined in the last pass has new members (its
    // consensus was left to here unless a later join needed it); one that a
    // failed join turned had its consensus turned with it.
    ParallelFor(static_cast<int64_t>(m_clusters.size()), m_nWorkers, [&](int64_t i) {
      CAssemblyCluster& c = *m_clusters[static_cast<size_t>(i)];
      const bool rebuild = m_nPasses == 1 || c.m_bFresh;
      if (m_nPasses == 1) c.BuildConsensus();
      else if (c.m_bConsensusStale) c.MakeJoinedConsensus();
      if (rebuild || c.m_bReversedInPass) Ungap(c.m_consensus, c.m_ungapped, c.m_basePositions);
    });
    int64_t capacity = 0;
    for (auto& c : m_clusters) {
      capacity += static_cast<int64_t>(c->m_ungapped.size());
      c->m_pMergedInto = nullptr;
      c->m_bReversedInPass = false;
      c->m_nBestScore.store(-1, std::memory_order_relaxed);
      c->m_pPartner = nullptr;
      c->m_nPartnerSlot = -1;
    }
    const int64_t n = static_cast<int64_t>(m_clusters.size());
    const bool ends = m_nMinOverlap <= 30;
    index8.Reset(n, capacity);
    first30.Reset(n, ends ? 26 * n : 0);
    last30.Reset(n, ends ? 26 * n : 0);
    Phase("index");
    BuildIndexes(index8, first30, last30);
    AssemblyWorkerArgs args{this, &index8, &first30, &last30};
    Phase("compare");
    CompareClusters(args, base);
    // Pairs of a stopped comparison are incomplete: nothing more is joined.
    if (m_cancel.load()) break;
    Phase("merge");
    MergeBestPairs();
    base = NextProgressBase(base);
    if (m_cancel.load()) break;
    if (m_clusters.size() <= 1 || m_clusters.size() >= before) break;
  }
}

void CAssemblyJob::BuildIndexes(CKmerIndex& index8, CKmerIndex& first30, CKmerIndex& last30) {
  CActivityScope activity(ActivityBitMask(kActAssembly27));
  std::vector<KmerSource> all, starts, ends;
  all.reserve(m_clusters.size());
  for (size_t slot = 0; slot < m_clusters.size(); ++slot) {
    CAssemblyCluster& c = *m_clusters[slot];
    if (c.m_ungapped.empty()) {
      c.BuildConsensus();
      Ungap(c.m_consensus, c.m_ungapped, c.m_basePositions);
    }
    const int64_t len = static_cast<int64_t>(c.m_ungapped.size());
    const auto s = static_cast<int64_t>(slot);
    all.push_back({c.m_ungapped, s, c.m_bFresh, 0, len});
    if (m_nMinOverlap <= 30) {
      starts.push_back({c.m_ungapped, s, c.m_bFresh, 0, std::min<int64_t>(30, len)});
      ends.push_back({c.m_ungapped, s, c.m_bFresh, std::max<int64_t>(len - 30, 0), len});
    }
  }
  index8.Build(all, m_nWorkers);
  first30.Build(starts, m_nWorkers);
  last30.Build(ends, m_nWorkers);
}

void CAssemblyJob::CompareClusters(const AssemblyWorkerArgs& args, int base) {
  CActivityScope activity(ActivityBitMask(kActAssembly1));
  const int64_t clusters = static_cast<int64_t>(m_clusters.size());
  const int workers = std::clamp(m_nWorkers, 1, kMostWorkers);
  // Queries go in windows: their candidates are gathered side by side, then
  // every candidate's alignment is an item of its own, so that the last
  // passes, a few long contigs with many candidates each, still keep every
  // worker busy. A window bounds the candidates held at once.
  const int64_t window = std::max<int64_t>(256, 64 * int64_t{workers});
  CSearchPool searches(m_nMinOverlap);
  std::vector<QueryCandidates> queries;
  std::vector<int64_t> firstItem;
  std::atomic<int64_t> aligned{0};
  for (int64_t from = 0; from < clusters && !m_cancel.load(); from += window) {
    const int64_t to = std::min(clusters, from + window);
    const int64_t count = to - from;
    queries.resize(static_cast<size_t>(count));
    ParallelFor(count, workers, [&](int64_t i) {
      CSearchPool::Lease search(searches);
      CollectCandidates(args, from + i, *search, queries[static_cast<size_t>(i)]);
    });
    firstItem.assign(static_cast<size_t>(count) + 1, 0);
    for (int64_t i = 0; i < count; ++i)
      firstItem[static_cast<size_t>(i) + 1] =
          firstItem[static_cast<size_t>(i)] + static_cast<int64_t>(queries[static_cast<size_t>(i)].items.size());
    const int64_t items = firstItem.back();
    aligned.store(0, std::memory_order_relaxed);
    ParallelFor(items, workers, [&](int64_t k) {
      const auto q = std::upper_bound(firstItem.begin(), firstItem.end(), k) - firstItem.begin() - 1;
      QueryCandidates& query = queries[static_cast<size_t>(q)];
      AlignCandidate(from + q, query, query.items[static_cast<size_t>(k - firstItem[static_cast<size_t>(q)])]);
      // Progress within the window, as a share of its queries.
      const int64_t done = aligned.fetch_add(1, std::memory_order_relaxed) + 1;
      if (done % 64 == 0) RaisePercent(ComparisonProgress(base, from + count * done / items, clusters));
    });
    for (int64_t i = 0; i < count && !m_cancel.load(); ++i)
      RecordQueryBest(from + i, queries[static_cast<size_t>(i)]);
    RaisePercent(ComparisonProgress(base, to, clusters));
  }
  m_percent.store(NextProgressBase(base));
}

void CAssemblyJob::RaisePercent(int percent) {
  int now = m_percent.load(std::memory_order_relaxed);
  while (percent > now && !m_percent.compare_exchange_weak(now, percent, std::memory_order_relaxed)) {
  }
}

int NextProgressBase(int base) { return base + (100 - base) * 45 / 100; }

int ComparisonProgress(int base, int64_t counter, int64_t clusters) {
  if (clusters <= 0) return base;
  const int64_t done = std::min<int64_t>(counter, clusters) * 100 / clusters;
  return static_cast<int>(base + (100 - base) * done * 45 / 10000);
}

void CAssemblyJob::CollectCandidates(const AssemblyWorkerArgs& args, int64_t q, CKmerSearch& search,
                                     QueryCandidates& out) {
  out.items.clear();
  out.reversed.clear();
  if (m_cancel.load(std::memory_order_relaxed)) return;
  CAssemblyCluster& Q = *m_clusters[static_cast<size_t>(q)];
  const std::string_view forward = View(Q.m_consensus);
  out.reversed.assign(forward.rbegin(), forward.rend());
  for (char& c : out.reversed) c = Complement(c);
  for (const bool reversed : {false, true}) {
    Ungap(reversed ? std::string_view(out.reversed) : forward, out.work, out.positions);
    search.m_candidates.clear();
    const int64_t len = static_cast<int64_t>(out.work.size());
    args.index8->CollectCandidates(search, out.work, q, Q.m_bFresh, 0, len);
    if (!reversed)
      args.first30->CollectCandidates(search, out.work, q, Q.m_bFresh, len - 30, len);
    else
      args.last30->CollectCandidates(search, out.work, q, Q.m_bFresh, 0, 30);
    for (const OverlapCandidate& cand : search.m_candidates) {
      const CAssemblyCluster& O = *m_clusters[static_cast<size_t>(cand.other)];
      if (!Q.m_bFresh && !O.m_bFresh) continue;
      if (O.m_consensus.GetLength() < m_nMinOverlap) continue;
      CandidateAlignment item;
      item.other = cand.other;
      item.otherColumn = ColumnOfResidue(O.m_basePositions, cand.otherAnchor);
      item.queryColumn = ColumnOfResidue(out.positions, cand.queryAnchor);
      item.reversed = reversed;
      out.items.push_back(item);
    }
  }
}

void CAssemblyJob::AlignCandidate(int64_t q, const QueryCandidates& query, CandidateAlignment& item) {
  if (m_cancel.load(std::memory_order_relaxed)) return;
  if (m_alignHook) m_alignHook();
  CAssemblyCluster& Q = *m_clusters[static_cast<size_t>(q)];
  CAssemblyCluster& O = *m_clusters[static_cast<size_t>(item.other)];
  const std::string_view qView = item.reversed ? std::string_view(query.reversed) : View(Q.m_consensus);
  CBandedAlignment al;
  al.ExtendRight(View(O.m_consensus), qView, item.otherColumn, item.queryColumn, m_nGapOpen, m_nGapExtension,
                 m_matrix);
  if (!al.Failed()) al.ExtendLeft(View(O.m_consensus), qView, m_nGapOpen, m_nGapExtension, m_matrix);
  if (al.Failed()) return;
  item.score = al.m_nScore;
  item.otherStart = al.m_nStartA;
  item.otherEnd = al.m_nEndA;
  item.queryStart = al.m_nStartB;
  item.queryEnd = al.m_nEndB;
  // The other cluster's best pair: RecordBestPair settles equal scores by
  // slot and column, so the order the workers come in does not matter.
  if (item.score >= O.m_nBestScore.load(std::memory_order_relaxed)) {
    const int64_t oLen = O.m_consensus.GetLength(), qLen = Q.m_consensus.GetLength();
    if (item.reversed)
      O.RecordBestPair(&Q, item.score, qLen - item.queryEnd - 1, qLen - item.queryStart - 1, oLen - item.otherEnd - 1,
                       oLen - item.otherStart - 1, q, true);
    else
      O.RecordBestPair(&Q, item.score, item.queryStart, item.queryEnd, item.otherStart, item.otherEnd, q, false);
  }
}

void CAssemblyJob::RecordQueryBest(int64_t q, const QueryCandidates& query) {
  CAssemblyCluster& Q = *m_clusters[static_cast<size_t>(q)];
  // Per strand, the first candidate with the highest score.
  for (const bool reversed : {false, true}) {
    const CandidateAlignment* best = nullptr;
    for (const CandidateAlignment& item : query.items)
      if (item.reversed == reversed && item.score > (best ? best->score : -1)) best = &item;
    if (best)
      Q.RecordBestPair(m_clusters[static_cast<size_t>(best->other)].get(), best->score, best->otherStart,
                       best->otherEnd, best->queryStart, best->queryEnd, best->other, reversed);
  }
}

void CAssemblyJob::MergeBestPairs() {
  CActivityScope activity(ActivityBitMask(kActAssembly2));
  std::vector<CAssemblyCluster*> order;
  for (auto& c : m_clusters) {
    c->m_bFresh = false;
    if (c->m_nBestScore.load() >= 0) order.push_back(c.get());
  }
  // Highest score first; equal scores keep slot order.
  std::stable_sort(order.begin(), order.end(), [](const CAssemblyCluster* a, const CAssemblyCluster* b) {
    return a->m_nBestScore.load() > b->m_nBestScore.load();
  });
  // The clusters that joined leave the list even when a join throws, so the
  // hand-over after it sees each chain once.
  std::exception_ptr failed;
  try {
    for (CAssemblyCluster* item : order) {
      // A join under way always completes; a stop takes effect between joins.
      if (m_cancel.load()) break;
      if (!item->m_pPartner || item->m_pMergedInto) continue;
      CAssemblyCluster* root = item->m_pPartner->Root();
      if (root == item) continue;
      if (item->Join(root, *this)) Phase("join");
    }
  } catch (...) {
    failed = std::current_exception();
  }
  for (auto& c : m_clusters) {
    if (c->StandsForContig() && c->m_bJoined) {
      m_mergedAway.push_back(c->m_contig);
      c->m_contig = c->m_listEnd;
    }
  }
  std::erase_if(m_clusters, [](const std::unique_ptr<CAssemblyCluster>& c) { return c->m_pMergedInto != nullptr; });
  if (failed) std::rethrow_exception(failed);
}

void CAssemblyJob::FixOrientation() {
  for (auto& c : m_clusters) {
    // A reversed reference turns its cluster back; a forward one still
    // takes part in the vote below, so a cluster whose reads mostly changed
    // strand is turned even then.
    if (const CContigMember* ref = c->FindReference(); ref && ref->m_bReversed) {
      c->Reverse();
      continue;
    }
    int64_t n = 0, changed = 0;
    for (const CContigMember* m = c->m_pFirstMember; m; m = m->m_pNext) {
      ++n;
      if (m->m_bReversed != m->m_bWasReversed) ++changed;
    }
    if (n > 0 && changed >= (n + 1) / 2) c->Reverse();
  }
}

void CAssemblyJob::FitReference(CSeqProjectCore& project, CAssemblyCluster& c) {
  CContigMember* first = c.m_pFirstMember;
  if (first && first->m_bReference && first->m_pNext) {
    const int64_t a = first->m_pNext->m_nOffset - first->m_nOffset;
    const int64_t r = first->CutStart(a);
    for (CContigMember* m = first->m_pNext; m; m = m->m_pNext) m->m_nOffset -= a;
    first->m_nOffset = r - a;
    if (first->m_nOffset != 0 && first->Resort()) {
      CContigMember* head = first;
      while (head->m_pPrev) head = head->m_pPrev;
      c.m_pFirstMember = head;
    }
  }
  CContigMember* ref = c.FindReference();
  if (!ref) return;
  int64_t e = 0;
  for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
    if (!m->m_bReference) e = std::max(e, m->GetEnd());
  if (ref->m_nOffset >= e) {
    if (c.m_pFirstMember == ref) c.m_pFirstMember = ref->m_pNext;
    project.ReleaseMember(ref);
  } else if (ref->GetEnd() > e) {
    ref->CutEnd(e - ref->m_nOffset);
  }
}

void CAssemblyJob::HandOver(CSeqProjectCore& project) {
  for (auto& c : m_clusters) {
    CContigMember* ref = c->FindReference();
    if (!ref || !c->m_bJoined) continue;
    CContigMember* brk = c->m_pFirstMember->FindCoverageBreak();
    while (brk) {
      CContigMember* next = project.SplitChainAtBreak(brk, ref);
      CContigMember* head = brk;
      while (head->m_pPrev) head = head->m_pPrev;
      HandOverChain(project, head);
      brk = next;
    }
    FitReference(project, *c);
  }
  for (auto& c : m_clusters)
    if (c->m_bJoined && c->m_pFirstMember) HandOverChain(project, c->m_pFirstMember);
  for (auto it : m_mergedAway) {
    it->m_pFirstMember = nullptr;
    project.m_contigs.erase(it);
  }
  m_mergedAway.clear();
}

CAssemblyCluster::ContigPos CAssemblyJob::FindReusableContig(CSeqProjectCore& project, CContigMember* head) {
  std::unordered_set<const CContigMember*> chain;
  for (CContigMember* m = head; m; m = m->m_pNext) chain.insert(m);
  auto found = project.m_contigs.end();
  size_t at = 0;
  for (size_t i = 0; i < m_mergedAway.size(); ++i) {
    auto it = m_mergedAway[i];
    if (!chain.count(it->m_pFirstMember)) continue;
    if (found == project.m_contigs.end() || it->m_consensus.GetLength() > found->m_consensus.GetLength()) {
      found = it;
      at = i;
    }
  }
  if (found != project.m_contigs.end()) m_mergedAway.erase(m_mergedAway.begin() + static_cast<std::ptrdiff_t>(at));
  return found;
}

void CAssemblyJob::HandOverChain(CSeqProjectCore& project, CContigMember* head) {
  while (head->m_pPrev) head = head->m_pPrev;
  auto reuse = FindReusableContig(project, head);
  if (reuse != project.m_contigs.end()) {
    reuse->Rebuild(head, m_nMinDeltaQ, m_bUseIupac);
    return;
  }
  if (!head->m_pNext && !head->m_bReference) {
    // A read left alone is free again: no gap columns, no offset.
    head->m_read.RemoveGaps();
    head->m_nOffset = 0;
    return;
  }
  project.MakeContig(head, true);
}
