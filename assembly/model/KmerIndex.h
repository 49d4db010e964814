// The seed index of the assembler: every k-mer of the ungapped working
// consensus of each cluster, chained by code, and the search that turns one
// query's seed hits into a few anchored overlap candidates per other cluster.
// Built at once, then read by any number of searches at the same time.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct KmerHit {
  int64_t entry;  // the k-mer's number, counting those of the sources before it
  int64_t other;
  int64_t diagonal;  // other position - query position
  int64_t otherPos;
};

struct SeedRun {
  int64_t diagonal;
  int64_t start;  // in the other sequence
  int64_t length;
};

struct SeedInterval {
  int64_t start;
  int64_t end;
};

struct OverlapCandidate {
  int64_t other;
  int64_t queryAnchor;  // ungapped position in the query
  int64_t otherAnchor;  // ungapped position in the other sequence
};

class CKmerIndex;

// One sequence handed to CKmerIndex::Build: its k-mers lying wholly inside
// [from, min(to, length)).
struct KmerSource {
  std::string_view sequence;
  int64_t slot;
  bool fresh;
  int64_t from;
  int64_t to;
};

// One searcher's state, reused for all its queries.
class CKmerSearch {
 public:
  explicit CKmerSearch(int32_t minOverlap = 40) : m_nMinOverlap(minOverlap) {}

  std::vector<KmerHit> m_hits;
  std::vector<OverlapCandidate> m_candidates;
  std::vector<SeedInterval> m_intervals;
  std::vector<SeedRun> m_runs;
  const CKmerIndex* m_pIndex = nullptr;
  int32_t m_nMinOverlap;
  // Room for ordering the hits, kept between queries.
  std::vector<std::pair<uint64_t, uint32_t>> m_keys, m_keysSwap;
  std::vector<KmerHit> m_sorted;
};

class CKmerIndex {
 public:
  // With capacity 0 the index stays empty.
  CKmerIndex(int k, int64_t sequenceCount, int64_t capacity);
  // Empties the index for another set of sequences, keeping its memory.
  void Reset(int64_t sequenceCount, int64_t capacity);

  // Fills an empty index with all the sources at once on up to `threads`
  // threads. Each code's chain runs from the newest entry (the last
  // source's) to the oldest, laid out in one stretch of memory so that
  // searches read it front to back. Nothing can be added after it until
  // Reset. False, adding nothing, when the slots do not rise (a source
  // without k-mers aside), a slot is out of range or the k-mers would not
  // fit the capacity.
  bool Build(const std::vector<KmerSource>& sources, int threads);

  // Appends the overlap candidates of the ungapped query whose k-mers lie in
  // [from, to); the candidate list is not cleared first.
  void CollectCandidates(CKmerSearch& search, std::string_view query, int64_t slot, bool queryFresh, int64_t from,
                         int64_t to) const;

  int64_t GetCount() const { return m_nCount; }
  int64_t GetCapacity() const { return m_nCapacity; }
  int64_t GetLength(int64_t slot) const { return m_lengths[static_cast<size_t>(slot)]; }
  int GetK() const { return static_cast<int>(m_nK); }

  // Two bits per base: ambiguity codes count as one of their bases.
  static int BaseCode(char c);

 private:
  void SortHits(CKmerSearch& search, int64_t queryLength) const;
  void ChooseDiagonals(CKmerSearch& search, size_t begin, size_t end, int64_t queryLength) const;
  // Bases of the other sequence and the query facing each other on a diagonal.
  int64_t Overlap(int64_t other, int64_t diagonal, int64_t queryLength) const;
  // Bases of that overlap that the seeds must cover for a candidate.
  static int64_t CoverageNeeded(int64_t overlap, int64_t minOverlap);
  void TestDiagonal(CKmerSearch& search, int64_t other, size_t runsBegin, size_t runsEnd, const SeedRun& anchor,
                    int64_t queryLength) const;

  std::vector<int64_t> m_lengths;
  int64_t m_nK;
  int64_t m_nCount = 0;
  int64_t m_nCapacity;
  int64_t m_nMaxLength = 0;
  int64_t m_nStale = 0;
  // The chain of code c is m_chain[m_chainStarts[c]] up to the next start;
  // the chains of the fresh entries alone likewise (when some are stale), for
  // queries that only pair with fresh entries.
  struct ChainItem {
    int64_t entry;
    int64_t position;
    int64_t sequence;
  };
  bool m_bBuilt = false;
  std::vector<int64_t> m_chainStarts, m_freshChainStarts;
  std::vector<ChainItem> m_chain, m_freshChain;
};
