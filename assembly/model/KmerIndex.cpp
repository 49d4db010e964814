/*
 * Builds a k-mer index over a set of sequences and turns one query's k-mers into overlap
 * candidates. Build numbers every k-mer of the sources in order and lays out, for each code of two
 * bits per base, a chain of (entry, position, slot) items in one array. When some sources are not
 * fresh, it builds a second chain set holding only the fresh sources' entries. CollectCandidates
 * rolls the query's code along its bases, gathers hits from the chains, sorts them by other
 * sequence and diagonal, and merges each other sequence's hits into seed runs. It then keeps that
 * sequence's three heaviest diagonals and tests each by how much of the overlap the nearby runs
 * cover. Per-query buffers live in CKmerSearch, so searches only read the index, and Build must
 * run after construction or Reset before a search finds anything.
 */
#include "assembly/model/KmerIndex.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "assembly/model/ParallelFor.h"

namespace {
// Each listed letter, in upper and lower case, gets the code beside it; every other byte keeps the
// zero the table was initialised with.
const std::array<int8_t, 256> kBaseCodes = [] {
  std::array<int8_t, 256> t{};
  const char* letters = "ABCDGHKMNRSTUVWY";
  const int8_t codes[] = {0, 1, 1, 0, 2, 3, 2, 1, 0, 2, 1, 3, 3, 2, 3, 1};
  for (int i = 0; letters[i]; ++i) {
    t[static_cast<unsigned char>(letters[i])] = codes[i];
    t[static_cast<unsigned char>(letters[i] - 'A' + 'a')] = codes[i];
  }
  return t;
}();
}  // namespace

// The char is indexed as unsigned so that bytes above 127 do not give a negative index.
int CKmerIndex::BaseCode(char c) { return kBaseCodes[static_cast<unsigned char>(c)]; }

CKmerIndex::CKmerIndex(int k, int64_t sequenceCount, int64_t capacity) : m_nK(k), m_nCapacity(0) {
  Reset(sequenceCount, capacity);
}

// A negative capacity counts as zero. With zero capacity the lengths table is left empty, so any
// later source with k-mers fails Build's slot range test.
void CKmerIndex::Reset(int64_t sequenceCount, int64_t capacity) {
  m_nCapacity = std::max<int64_t>(capacity, 0);
  m_nCount = m_nMaxLength = m_nStale = 0;
  m_bBuilt = false;
  // Cleared, not freed: the next pass fills the same memory again.
  m_chainStarts.clear();
  m_freshChainStarts.clear();
  if (m_nCapacity == 0) {
    m_chain.clear();
    m_freshChain.clear();
    m_lengths.clear();
    return;
  }
  // One length per slot, all zero until Build stores the length of each slot that has k-mers.
  m_lengths.assign(static_cast<size_t>(std::max<int64_t>(sequenceCount, 0)), 0);
}

bool CKmerIndex::Build(const std::vector<KmerSource>& sources, int threads) {
  // Only an index left empty by the constructor or Reset can be built, so a second Build fails
  // even when the first added nothing.
  if (m_nCount != 0 || m_bBuilt) return false;
  // first[i]: the number of the source's first entry, counting the k-mers
  // of the sources before it.
  const size_t n = sources.size();
  std::vector<int64_t> first(n + 1, 0);
  int64_t lastSlot = 0;
  for (size_t i = 0; i < n; ++i) {
    const KmerSource& src = sources[i];
    const int64_t len = static_cast<int64_t>(src.sequence.size());
    // For example, with length 100, from 10, to 60 and k 15, adding is 60 - 15 + 1 - 10 = 36
    // k-mers, starting at positions 10 through 45.
    const int64_t stop = std::min(src.to, len), from = std::max<int64_t>(src.from, 0);
    int64_t adding = 0;
    // A source with fewer than k usable bases is skipped before the slot checks, so its slot may
    // break the order.
    if (stop >= m_nK) {
      // Slots may repeat but never drop. This keeps each chain in falling slot order, which the
      // early break in CollectCandidates needs.
      if (src.slot < 0 || src.slot >= static_cast<int64_t>(m_lengths.size()) || src.slot < lastSlot) return false;
      lastSlot = src.slot;
      adding = std::max<int64_t>(stop - m_nK + 1 - from, 0);
    }
    first[i + 1] = first[i] + adding;
  }
  // Every check comes before the first write, so a false return leaves the index as it was.
  if (first[n] > m_nCapacity) return false;
  for (size_t i = 0; i < n; ++i) {
    const KmerSource& src = sources[i];
    const int64_t len = static_cast<int64_t>(src.sequence.size());
    if (std::min(src.to, len) < m_nK) continue;
    // The full sequence length is stored, not the [from, to) part, because Overlap measures
    // against the whole sequence.
    m_lengths[static_cast<size_t>(src.slot)] = len;
    m_nMaxLength = std::max(m_nMaxLength, len);
    if (!src.fresh) m_nStale += first[i + 1] - first[i];
  }
  m_nCount = first[n];
  m_bBuilt = true;
  // The index counts as built even with no entries.
  if (m_nCount == 0) return true;

  // Each thread takes a run of sources with about as many entries as the
  // others, counts their codes, then places them. A code's chain runs from
  // its newest entry to its oldest, so the last run's entries come first in
  // it and each run fills its part of the chain from the end.
  const size_t codes = size_t{1} << (2 * m_nK);
  // Work is split into one part per 4096 entries plus one, capped by the thread count and 16, and
  // at least 1. For example, 10000 entries on 8 threads give min(8, 3) = 3 parts.
  const int64_t parts = std::clamp<int64_t>(std::min<int64_t>(threads, m_nCount / 4096 + 1), 1, 16);
  std::vector<size_t> cut(static_cast<size_t>(parts) + 1, n);
  cut[0] = 0;
  // Each cut is the first source whose first entry reaches an equal share. With 9000 entries in 3
  // parts, the targets are 3000 and 6000. Sources stay whole, so the shares are only roughly
  // equal.
  for (int64_t t = 1; t < parts; ++t)
    cut[static_cast<size_t>(t)] = static_cast<size_t>(
        std::lower_bound(first.begin(), first.end(), m_nCount * t / parts) - first.begin());
  const bool stale = m_nStale > 0;
  std::vector<std::vector<int64_t>> at(static_cast<size_t>(parts)), freshAt(static_cast<size_t>(stale ? parts : 0));
  // The base at window position j sits at bits 2j. Each new base enters at the top bits, and the
  // shift right drops the oldest. With k = 3, the bases b0 b1 b2 give b0 | b1 << 2 | b2 << 4.
  auto forEachKmer = [&](int64_t t, const auto& take) {
    const int shift = static_cast<int>(2 * m_nK - 2);
    for (size_t i = cut[static_cast<size_t>(t)]; i < cut[static_cast<size_t>(t) + 1]; ++i) {
      const KmerSource& src = sources[i];
      const std::string_view seq = src.sequence;
      const int64_t from = std::max<int64_t>(src.from, 0);
      int64_t entry = first[i];
      if (entry == first[i + 1]) continue;
      uint64_t code = 0;
      // The first k - 1 bases are preloaded, so each step of the next loop completes one k-mer.
      for (int64_t j = 0; j < m_nK - 1; ++j) code |= static_cast<uint64_t>(BaseCode(seq[from + j])) << (2 * j);
      for (int64_t s = from; entry < first[i + 1]; ++s, ++entry) {
        code |= static_cast<uint64_t>(BaseCode(seq[s + m_nK - 1])) << shift;
        take(code, entry, s, src);
        code >>= 2;
      }
    }
  };
  // The first pass only counts each code per part. Fresh entries are also counted apart when a
  // fresh chain set is needed.
  ParallelFor(parts, static_cast<int>(parts), [&](int64_t t) {
    auto& count = at[static_cast<size_t>(t)];
    count.assign(codes, 0);
    std::vector<int64_t>* freshCount = stale ? &freshAt[static_cast<size_t>(t)] : nullptr;
    if (freshCount) freshCount->assign(codes, 0);
    forEachKmer(t, [&](uint64_t code, int64_t, int64_t, const KmerSource& src) {
      ++count[code];
      if (freshCount && src.fresh) ++(*freshCount)[code];
    });
  });
  // Counts become each run's end within its code's chain.
  auto place = [&](std::vector<std::vector<int64_t>>& ends, std::vector<int64_t>& starts, std::vector<ChainItem>& chain) {
    // For each code, the parts get consecutive blocks from the last part down to the first, and
    // each count becomes its block's end. With counts 2 (part 0) and 3 (part 1) from 10, part 1
    // gets [10, 13) and part 0 gets [13, 15).
    starts.assign(codes + 1, 0);
    int64_t total = 0;
    for (size_t c = 0; c < codes; ++c) {
      starts[c] = total;
      for (int64_t t = parts - 1; t >= 0; --t) {
        int64_t& e = ends[static_cast<size_t>(t)][c];
        total += e;
        e = total;
      }
    }
    starts[codes] = total;
    // The chain only grows, so memory kept through Reset is reused.
    if (chain.size() < static_cast<size_t>(total)) chain.resize(static_cast<size_t>(total));
  };
  place(at, m_chainStarts, m_chain);
  if (stale) place(freshAt, m_freshChainStarts, m_freshChain);
  // The second pass walks the same k-mers in the same order. Each part fills its own blocks
  // backwards from their ends, so the threads never write the same item and the newest entry comes
  // first.
  ParallelFor(parts, static_cast<int>(parts), [&](int64_t t) {
    auto& end = at[static_cast<size_t>(t)];
    std::vector<int64_t>* freshEnd = stale ? &freshAt[static_cast<size_t>(t)] : nullptr;
    forEachKmer(t, [&](uint64_t code, int64_t entry, int64_t position, const KmerSource& src) {
      m_chain[static_cast<size_t>(--end[code])] = {entry, position, src.slot};
      if (freshEnd && src.fresh) m_freshChain[static_cast<size_t>(--(*freshEnd)[code])] = {entry, position, src.slot};
    });
  });
  return true;
}

void CKmerIndex::CollectCandidates(CKmerSearch& search, std::string_view query, int64_t slot, bool queryFresh,
                                   int64_t from, int64_t to) const {
  const int64_t len = static_cast<int64_t>(query.size());
  // An empty index or a query shorter than k returns at once, leaving the hits and m_pIndex as
  // they were.
  if (m_nCount == 0 || len < m_nK) return;
  // A whole-query scan pairs only with higher slots, while a scan limited by from or to pairs with
  // every other slot.
  const bool partial = from > 0 || to < len;
  from = std::max<int64_t>(from, 0);
  to = std::min(to, len);
  search.m_pIndex = this;
  auto& hits = search.m_hits;
  hits.clear();
  if (to - from >= m_nK) {
    // A query that is not fresh only pairs with fresh entries: it walks
    // their shorter chains.
    const bool all = queryFresh || m_nStale == 0;
    // The fresh chains are taken only when the query is not fresh and some entries are stale.
    const auto& starts = all ? m_chainStarts : m_freshChainStarts;
    const ChainItem* item = (all ? m_chain : m_freshChain).data();
    const int shift = static_cast<int>(2 * m_nK - 2);
    uint64_t code = 0;
    for (int64_t j = 0; j < m_nK - 1; ++j) code |= static_cast<uint64_t>(BaseCode(query[from + j])) << (2 * j);
    for (int64_t s = from; s + m_nK <= to; ++s) {
      code |= static_cast<uint64_t>(BaseCode(query[s + m_nK - 1])) << shift;
      for (int64_t i = starts[code], end = starts[code + 1]; i < end; ++i) {
        const int64_t other = item[i].sequence;
        // A chain runs from the highest slot down: past the query's slot a
        // whole scan finds nothing more.
        if (!partial && other <= slot) break;
        // The query's own slot is skipped. The diagonal is the other position minus the query
        // position.
        if (other != slot) hits.push_back({item[i].entry, other, item[i].position - s, item[i].position});
      }
      code >>= 2;
    }
  }
  // Hits are sorted even when none were found, so the grouping below sees them ordered by other
  // sequence.
  SortHits(search, len);
  // Each run of hits with the same other sequence is judged on its own. Candidates are appended to
  // the search's list.
  for (size_t i = 0; i < hits.size();) {
    size_t j = i;
    while (j < hits.size() && hits[j].other == hits[i].other) ++j;
    ChooseDiagonals(search, i, j, len);
    i = j;
  }
}

// Orders the hits by (other, diagonal, other position), which is unique per
// hit. They were found in rising query position, and on one diagonal of one
// other sequence the other position rises with it, so a stable sort on
// (other, diagonal) alone gives that order: a radix sort on a packed key.
void CKmerIndex::SortHits(CKmerSearch& search, int64_t queryLength) const {
  auto& hits = search.m_hits;
  const size_t n = hits.size();
  const auto byKey = [](const KmerHit& a, const KmerHit& b) {
    if (a.other != b.other) return a.other < b.other;
    if (a.diagonal != b.diagonal) return a.diagonal < b.diagonal;
    return a.otherPos < b.otherPos;
  };
  // diagonal + queryLength lies in (0, longest + queryLength).
  const uint64_t span = static_cast<uint64_t>(m_nMaxLength + queryLength);
  const uint64_t slots = static_cast<uint64_t>(m_lengths.size());
  // std::sort is used instead for fewer than 256 hits, for hit indices that would not fit 32 bits,
  // or when other times span could overflow.
  if (n < 256 || n > UINT32_MAX || (slots != 0 && span > UINT64_MAX / slots)) {
    std::sort(hits.begin(), hits.end(), byKey);
    return;
  }
  auto& keys = search.m_keys;
  auto& swap = search.m_keysSwap;
  keys.resize(n);
  swap.resize(n);
  uint64_t maxKey = 0;
  for (size_t i = 0; i < n; ++i) {
    const KmerHit& h = hits[i];
    const uint64_t key = static_cast<uint64_t>(h.other) * span + static_cast<uint64_t>(h.diagonal + queryLength);
    keys[i] = {key, static_cast<uint32_t>(i)};
    maxKey = std::max(maxKey, key);
  }
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::array<uint32_t, kBuckets> counts;
  // The sort places 11 bits per pass, least significant first, and stops once the largest key has
  // no bits left. A largest key below 2^22 needs two passes.
  for (int shift = 0; shift < 64 && (maxKey >> shift) != 0; shift += kBits) {
    counts.fill(0);
    for (const auto& k : keys) ++counts[(k.first >> shift) & (kBuckets - 1)];
    uint32_t total = 0;
    // Each bucket's count becomes the number of keys before it.
    for (auto& c : counts) {
      const uint32_t here = c;
      c = total;
      total += here;
    }
    // Keys are scattered in their present order, which keeps each pass stable.
    for (const auto& k : keys) swap[counts[(k.first >> shift) & (kBuckets - 1)]++] = k;
    keys.swap(swap);
  }
  auto& sorted = search.m_sorted;
  sorted.resize(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = hits[keys[i].second];
  hits.swap(sorted);
}

void CKmerIndex::ChooseDiagonals(CKmerSearch& search, size_t begin, size_t end, int64_t queryLength) const {
  // Fewer hits than k on one other sequence never give a candidate.
  if (static_cast<int64_t>(end - begin) < m_nK) return;
  const auto& hits = search.m_hits;
  auto& runs = search.m_runs;
  runs.clear();
  for (size_t i = begin; i < end;) {
    size_t j = i + 1;
    while (j < end && hits[j].diagonal == hits[i].diagonal && hits[j].otherPos == hits[j - 1].otherPos + 1) ++j;
    runs.push_back({hits[i].diagonal, hits[i].otherPos, static_cast<int64_t>(j - i) + m_nK - 1});
    i = j;
  }
  struct Slot {
    int64_t weight = -1;
    size_t first = 0, last = 0;  // the diagonal's runs
  };
  // The three heaviest diagonals are kept in falling weight. A tie does not displace the diagonal
  // found earlier.
  std::array<Slot, 3> kept{};
  int64_t allRuns = 0;  // bounds the coverage any diagonal can count
  for (size_t i = 0; i < runs.size();) {
    size_t j = i;
    int64_t weight = 0;
    while (j < runs.size() && runs[j].diagonal == runs[i].diagonal) weight += runs[j++].length;
    allRuns += weight;
    for (size_t s = 0; s < kept.size(); ++s) {
      if (weight > kept[s].weight) {
        for (size_t t = kept.size() - 1; t > s; --t) kept[t] = kept[t - 1];
        kept[s] = {weight, i, j};
        break;
      }
    }
    i = j;
  }
  for (const Slot& s : kept) {
    // Fewer than three diagonals leave slots with weight -1, which end the loop.
    if (s.weight < 0) break;
    // Each kept diagonal is anchored at its longest run.
    size_t longest = s.first;
    for (size_t r = s.first + 1; r < s.last; ++r)
      if (runs[r].length > runs[longest].length) longest = r;
    // Most other sequences share only scattered chance seeds with the
    // query: where even every run together could not cover enough of the
    // overlap, the diagonal's test would fail anyway.
    const int64_t overlap = Overlap(hits[begin].other, runs[longest].diagonal, queryLength);
    if (overlap < search.m_nMinOverlap || allRuns < CoverageNeeded(overlap, search.m_nMinOverlap)) continue;
    TestDiagonal(search, hits[begin].other, s.first, s.last, runs[longest], queryLength);
  }
}

int64_t CKmerIndex::Overlap(int64_t other, int64_t diagonal, int64_t queryLength) const {
  const int64_t otherLength = m_lengths[static_cast<size_t>(other)];
  // With other length 500 and query length 300, diagonal 400 gives min(100, 300) = 100 and
  // diagonal -50 gives min(250, 500) = 250.
  return diagonal >= 0 ? std::min(otherLength - diagonal, queryLength) : std::min(queryLength + diagonal, otherLength);
}

int64_t CKmerIndex::CoverageNeeded(int64_t overlap, int64_t minOverlap) {
  // For example, overlap 200 with minimum overlap 40 needs 200 * 37 / 100 + 40 / 8 = 74 + 5 = 79
  // covered bases.
  return overlap * 37 / 100 + (minOverlap >> 3);
}

void CKmerIndex::TestDiagonal(CKmerSearch& search, int64_t other, size_t runsBegin, size_t runsEnd, const SeedRun& anchor,
                              int64_t queryLength) const {
  const auto& runs = search.m_runs;
  auto& intervals = search.m_intervals;
  intervals.clear();
  const int64_t D = anchor.diagonal;
  for (size_t r = 0; r < runs.size(); ++r) {
    const SeedRun& run = runs[r];
    // Runs on the kept diagonal always count. A run on another diagonal counts when its diagonal
    // lies within an allowance that grows with its gap from the anchor along the other sequence.
    bool counts = r >= runsBegin && r < runsEnd;
    if (!counts) {
      int64_t d = run.start < anchor.start ? anchor.start - (run.start + run.length)
                                           : run.start - (anchor.start + anchor.length);
      d = std::max<int64_t>(d, 0);
      // A gap of 8 allows 4, and a gap of 30 allows 5 + 20 / 4 = 10.
      const int64_t allowed = d <= 10 ? d / 2 : 5 + (d - 10) / 4;
      counts = std::llabs(D - run.diagonal) <= allowed;
    }
    if (counts) intervals.push_back({run.start, run.start + run.length});
  }
  std::sort(intervals.begin(), intervals.end(),
            [](const SeedInterval& a, const SeedInterval& b) { return a.start < b.start || (a.start == b.start && a.end < b.end); });
  // Covered is the length of the union of the intervals. For example, [0, 20) and [10, 30) cover
  // 30.
  int64_t covered = 0, reach = INT64_MIN;
  for (const SeedInterval& iv : intervals) {
    const int64_t s = std::max(iv.start, reach);
    if (iv.end > s) covered += iv.end - s;
    reach = std::max(reach, iv.end);
  }
  const int64_t overlap = Overlap(other, D, queryLength);
  const int64_t minOverlap = search.m_nMinOverlap;
  if (overlap < minOverlap || covered < CoverageNeeded(overlap, minOverlap)) return;
  // The query anchor is the anchor run's start moved back by the diagonal onto the query.
  search.m_candidates.push_back({other, anchor.start - D, anchor.start});
}
