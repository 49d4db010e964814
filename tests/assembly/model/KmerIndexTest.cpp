/*
 * Checks CKmerIndex, which is built once from KmerSource entries (a sequence, its slot, a fresh
 * flag and a scan range) and then answers CollectCandidates calls that fill a CKmerSearch with raw
 * k-mer hits (m_hits) and scored overlap candidates (m_candidates). Small helpers make seeded
 * random reads, wrap them as sources covering whole sequences and build an index on two threads.
 * Hit lists are compared with brute-force scans over base codes or with ReferenceHits from the
 * support code, and candidate lists with planted overlaps whose diagonals and anchors are known.
 * Search objects are reused across calls, so each check reads what the last call left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "assembly/model/KmerIndex.h"
#include "support/KmerReference.h"

namespace {

// Each base is drawn from rng() % 4, so a given seed always yields the same reads and the seed
// printed on a failure reproduces it.
std::string RandomBases(std::mt19937& rng, size_t n) {
  static const char kBases[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = kBases[rng() % 4];
  return s;
}

// Always returns a base different from c ('A' gives 'C', anything else gives 'A'), which is how
// the tests plant a mismatch.
char Other(char c) { return c == 'A' ? 'C' : 'A'; }

// Source i gets slot i and the range [0, size), so it is scanned whole; an empty flag vector marks
// every source fresh.
std::vector<KmerSource> Sources(const std::vector<std::string>& seqs, const std::vector<bool>& fresh = {}) {
  std::vector<KmerSource> sources;
  for (size_t i = 0; i < seqs.size(); ++i)
    sources.push_back({seqs[i], static_cast<int64_t>(i), fresh.empty() || fresh[i], 0,
                       static_cast<int64_t>(seqs[i].size())});
  return sources;
}

// An index over the given sequences (all fresh unless told), k 8.
CKmerIndex Index(const std::vector<std::string>& seqs, const std::vector<bool>& fresh = {}, int k = 8) {
  // The total base count is never below the k-mer count (a sequence of length L has L - k + 1
  // k-mers), so Build cannot refuse these sources for capacity.
  int64_t capacity = 0;
  for (const auto& s : seqs) capacity += static_cast<int64_t>(s.size());
  CKmerIndex index(k, static_cast<int64_t>(seqs.size()), capacity);
  EXPECT_TRUE(index.Build(Sources(seqs, fresh), 2));
  return index;
}

// Diagonals in list order, so a test checks both which overlaps were chosen and their ranking.
std::vector<int64_t> Diagonals(const CKmerSearch& s) {
  std::vector<int64_t> d;
  for (const auto& c : s.m_candidates) d.push_back(c.otherAnchor - c.queryAnchor);
  return d;
}

}  // namespace

TEST(KmerIndex, ShortQueriesAndEmptyIndexesLeaveTheListAsItWas) {
  std::mt19937 rng(1);
  std::string a = RandomBases(rng, 200);
  CKmerIndex index = Index({a, a});
  CKmerSearch search(40);
  // A marker candidate with other 7; finding it alone afterwards shows the calls below leave the
  // list untouched.
  search.m_candidates.push_back({7, 1, 2});
  // Seven bases hold no 8-mer, and the index after it has capacity 0, so neither call has a seed
  // to look up.
  index.CollectCandidates(search, a.substr(0, 7), 0, true, 0, 7);
  CKmerIndex empty(8, 2, 0);
  empty.CollectCandidates(search, a, 0, true, 0, 200);
  ASSERT_EQ(search.m_candidates.size(), 1u);
  EXPECT_EQ(search.m_candidates[0].other, 7);
}

TEST(KmerIndex, SlotsAndFreshFlagsDecideWhichHitsCount) {
  std::mt19937 rng(2);
  const std::string s = RandomBases(rng, 120);
  std::vector<std::string> same(6, s);
  CKmerIndex index = Index(same);
  CKmerSearch search(40);
  auto others = [&] {
    std::vector<int64_t> o;
    for (const auto& h : search.m_hits) o.push_back(h.other);
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
    return o;
  };
  // A whole-sequence scan from slot 3 skips lower slots, so among six identical reads only 4 and 5
  // are hit; the pair 3 and 0 is found when 0 is the query.
  index.CollectCandidates(search, s, 3, true, 0, 120);
  EXPECT_EQ(others(), (std::vector<int64_t>{4, 5}));
  // A partial range (0 to 30) drops that rule, and every other slot is hit.
  index.CollectCandidates(search, s, 3, true, 0, 30);
  EXPECT_EQ(others(), (std::vector<int64_t>{0, 1, 2, 4, 5}));

  // Only slot 1 is fresh; two stale sequences never count as a pair.
  CKmerIndex stale = Index(same, {false, true, false, false, false, false});
  // The stale query in slot 0 can only meet fresh slot 1.
  stale.CollectCandidates(search, s, 0, false, 0, 120);
  EXPECT_EQ(others(), (std::vector<int64_t>{1}));
  // Declared fresh, the same query meets slots 1 to 5, none of them lower than 0.
  stale.CollectCandidates(search, s, 0, true, 0, 120);
  EXPECT_EQ(others(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST(KmerIndex, RawHitsEqualABruteForceScanOnPlantedOverlaps) {
  for (unsigned seed = 0; seed < 30; ++seed) {
    std::mt19937 rng(seed);
    const int k = seed % 2 ? 5 : 8;
    std::vector<std::string> seqs;
    std::string source = RandomBases(rng, 600);
    for (int i = 0; i < 5; ++i) {
      size_t start = rng() % 400, len = 60 + rng() % 140;
      std::string r = source.substr(start, len);
      // One read in three gets an N; the brute force compares base codes rather than letters, so N
      // seeds like its code's base.
      if (rng() % 3 == 0) r[rng() % r.size()] = 'N';
      seqs.push_back(r);
    }
    std::vector<bool> fresh;
    for (int i = 0; i < 5; ++i) fresh.push_back(rng() % 3 != 0);
    CKmerIndex index = Index(seqs, fresh, k);
    CKmerSearch search(20);
    for (int64_t q = 0; q < 5; ++q) {
      const std::string& query = seqs[static_cast<size_t>(q)];
      // Every third seed starts the scan at 10, which makes the range partial so lower slots are
      // no longer skipped (the o < q test below applies only when from is 0).
      const int64_t from = seed % 3 == 0 ? 10 : 0;
      const int64_t to = static_cast<int64_t>(query.size());
      index.CollectCandidates(search, query, q, fresh[q], from, to);
      std::vector<std::tuple<int64_t, int64_t, int64_t>> got, want;
      for (const auto& h : search.m_hits) got.emplace_back(h.other, h.diagonal, h.otherPos);
      auto code = [&](const std::string& s, size_t p) {
        std::string c;
        for (int j = 0; j < k; ++j) c += static_cast<char>('0' + CKmerIndex::BaseCode(s[p + j]));
        return c;
      };
      for (int64_t o = 0; o < 5; ++o) {
        if (o == q || (from == 0 && o < q) || !(fresh[q] || fresh[o])) continue;
        const std::string& other = seqs[static_cast<size_t>(o)];
        for (size_t s = static_cast<size_t>(from); s + k <= query.size(); ++s)
          for (size_t p = 0; p + k <= other.size(); ++p)
            if (code(query, s) == code(other, p))
              want.emplace_back(o, static_cast<int64_t>(p) - static_cast<int64_t>(s), static_cast<int64_t>(p));
      }
      // Only want is sorted, so the index must give its hits ordered by other slot, then diagonal,
      // then other position.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "seed " << seed << " query " << q;
    }
  }
}

TEST(KmerIndex, TheThreeHeaviestDiagonalsAreTestedHeaviestFirst) {
  // Segments of the query copied into the other sequence on diagonals 0, 2,
  // 4 and 6, with the given lengths (the weights).
  struct Case {
    std::vector<int> lengths;
    std::vector<int64_t> expected;
  };
  // First case: diagonal 0 (weight 30) is dropped and the tie of 50 on diagonals 2 and 4 comes out
  // 2 first; second case ranks 50, 40, 30 as diagonals 4, 2, 0.
  const Case cases[] = {{{30, 50, 50, 40}, {2, 4, 6}}, {{30, 40, 50}, {4, 2, 0}}};
  for (const Case& c : cases) {
    std::mt19937 rng(7);
    std::string query = RandomBases(rng, 260), other = RandomBases(rng, 260);
    int64_t q = 5;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      const int64_t d = 2 * static_cast<int64_t>(i), len = c.lengths[i];
      for (int64_t j = 0; j < len; ++j) other[q + d + j] = query[q + j];
      // Forcing both flanking bases to differ keeps each planted run exactly len bases long, so
      // its weight cannot grow by chance matches.
      other[q + d - 1] = Other(query[q - 1]);
      other[q + d + len] = Other(query[q + len]);
      // A gap of 25 keeps segments apart; in the first case the last one starts at 210 and ends at
      // other[256], inside 260.
      q += len + 25;
    }
    CKmerIndex index = Index({query, other});
    CKmerSearch search(40);
    index.CollectCandidates(search, query, 0, true, 0, 260);
    EXPECT_EQ(Diagonals(search), c.expected);
  }
}

TEST(KmerIndex, CandidatesNeedSeedsAnOverlapAndEnoughCoverage) {
  std::mt19937 rng(11);
  const std::string source = RandomBases(rng, 1000);
  CKmerSearch search(40);
  // A 100-base overlap: the other read starts 300 bases into the query.
  {
    // The last 100 query bases equal the first 100 of other, so the overlap lies on diagonal 0 -
    // 300 = -300 and anchors at the other's start.
    std::string query = source.substr(0, 400), other = source.substr(300, 400);
    CKmerIndex index = Index({query, other});
    index.CollectCandidates(search, query, 0, true, 0, 400);
    ASSERT_EQ(search.m_candidates.size(), 1u);
    EXPECT_EQ(search.m_candidates[0].otherAnchor - search.m_candidates[0].queryAnchor, -300);
    EXPECT_EQ(search.m_candidates[0].otherAnchor, 0);
  }
  // Runs split by one mismatch both weigh; the longer one anchors.
  {
    std::string query = source.substr(0, 400), other = source.substr(300, 400);
    // The mismatch at other[30] leaves a 30-base run and a 69-base run (31 to 99) on the same
    // diagonal; the anchor 31 is where the longer run begins.
    other[30] = Other(other[30]);
    CKmerIndex index = Index({query, other});
    search.m_candidates.clear();
    index.CollectCandidates(search, query, 0, true, 0, 400);
    ASSERT_EQ(search.m_candidates.size(), 1u);
    EXPECT_EQ(search.m_candidates[0].otherAnchor, 31);
  }
  // Overlap below the minimum, fewer than k hits, and too little coverage.
  struct Bad {
    const char* what;
    std::string query, other;
  };
  std::string thin = source.substr(300, 400);
  // Mismatches every 8 bases from 20 to 92 leave at most 7 clean bases in a row there, so no 8-mer
  // matches; only bases 0 to 19 seed, giving 13 hits.
  for (size_t p = 20; p < 100; p += 8) thin[p] = Other(thin[p]);  // 20 clean bases of 100
  // Starting at 361 leaves 39 shared bases, one under the 40 the search was made with; 14 shared
  // bases at k 8 give 14 - 8 + 1 = 7 hits.
  const Bad bad[] = {{"overlap 39", source.substr(0, 400), source.substr(361, 400)},
                     {"7 hits", source.substr(0, 400), source.substr(300, 14) + RandomBases(rng, 300)},
                     {"covered below 37% + 5", source.substr(0, 400), thin}};
  for (const Bad& b : bad) {
    CKmerIndex index = Index({b.query, b.other});
    search.m_candidates.clear();
    index.CollectCandidates(search, b.query, 0, true, 0, static_cast<int64_t>(b.query.size()));
    EXPECT_TRUE(search.m_candidates.empty()) << b.what;
  }
}

TEST(KmerIndex, AmbiguityCodesSeedAsOneOfTheirBases) {
  // N, lower-case y and U take the codes of A, C and T, and a gap sign gets code 0.
  EXPECT_EQ(CKmerIndex::BaseCode('N'), CKmerIndex::BaseCode('A'));
  EXPECT_EQ(CKmerIndex::BaseCode('y'), CKmerIndex::BaseCode('C'));
  EXPECT_EQ(CKmerIndex::BaseCode('U'), CKmerIndex::BaseCode('T'));
  EXPECT_EQ(CKmerIndex::BaseCode('-'), 0);
  std::mt19937 rng(5);
  std::string other = RandomBases(rng, 90);
  std::string query = other;
  // With every A turned to N both reads still have equal codes everywhere, so one candidate on
  // diagonal 0 must come out.
  for (char& c : query)
    if (c == 'A') c = 'N';
  CKmerIndex index = Index({query, other});
  CKmerSearch search(40);
  index.CollectCandidates(search, query, 0, true, 0, static_cast<int64_t>(query.size()));
  ASSERT_EQ(search.m_candidates.size(), 1u);
  EXPECT_EQ(search.m_candidates[0].otherAnchor, search.m_candidates[0].queryAnchor);
}

// Many reads of a source with a repeat, some fresh and some not: long chains
// and thousands of hits per query, whole and partial scans, both seed lengths.
TEST(KmerIndex, ManyHitsOfRepeatedReadsComeOutInTheirFullOrder) {
  for (unsigned seed = 0; seed < 6; ++seed) {
    std::mt19937 rng(100 + seed);
    const int k = seed % 2 ? 5 : 8;
    const std::string unit = RandomBases(rng, 150);
    // The unit appears once and then twice in tandem, so reads over it hit each other on several
    // diagonals and give long chains of equal k-mers.
    std::string source = RandomBases(rng, 400) + unit + RandomBases(rng, 300) + unit + unit + RandomBases(rng, 400);
    std::vector<std::string> seqs;
    std::vector<bool> fresh;
    for (int i = 0; i < 40; ++i) {
      const size_t len = 150 + rng() % 250, start = rng() % (source.size() - len);
      seqs.push_back(source.substr(start, len));
      // Seeds 4 and 5 mark every read fresh; the others mark about one in four.
      fresh.push_back(seed >= 4 ? true : rng() % 4 == 0);
    }
    CKmerIndex index = Index(seqs, fresh, k);
    // Occurrences are listed by sequence then position, since the loops below add them in that
    // order.
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> kmers;  // code -> (sequence, position)
    auto code = [&](const std::string& s, size_t p) {
      std::string c;
      for (int j = 0; j < k; ++j) c += static_cast<char>('0' + CKmerIndex::BaseCode(s[p + j]));
      return c;
    };
    for (size_t o = 0; o < seqs.size(); ++o)
      for (size_t p = 0; p + k <= seqs[o].size(); ++p)
        kmers[code(seqs[o], p)].emplace_back(static_cast<int64_t>(o), static_cast<int64_t>(p));
    CKmerSearch search(40);
    size_t largest = 0;
    for (int64_t q = 0; q < static_cast<int64_t>(seqs.size()); ++q) {
      const std::string& query = seqs[static_cast<size_t>(q)];
      const int64_t len = static_cast<int64_t>(query.size());
      // Each query is scanned whole, over its last 30 bases and over its first 30; only the whole
      // scan skips lower slots.
      for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, len}, {len - 30, len}, {0, 30}}) {
        index.CollectCandidates(search, query, q, fresh[static_cast<size_t>(q)], from, to);
        const bool whole = from == 0 && to == len;
        std::vector<std::tuple<int64_t, int64_t, int64_t>> got, want;
        for (const auto& h : search.m_hits) got.emplace_back(h.other, h.diagonal, h.otherPos);
        for (int64_t s = from; s + k <= to; ++s)
          for (const auto& [o, p] : kmers[code(query, static_cast<size_t>(s))])
            if (o != q && !(whole && o < q) && (fresh[static_cast<size_t>(q)] || fresh[static_cast<size_t>(o)]))
              want.emplace_back(o, p - s, p);
        std::sort(want.begin(), want.end());
        largest = std::max(largest, got.size());
        ASSERT_EQ(got, want) << "seed " << seed << " query " << q << " from " << from;
      }
    }
    // The check is only meaningful when some query produced more than 1000 hits.
    EXPECT_GT(largest, 1000u) << "seed " << seed;  // the large-list ordering is exercised
  }
}

// Built on one thread or several: the hits of the slow k-mer by k-mer
// reference in the same order (entry numbers too) and the same candidates,
// for whole sequences, their ends, and mixes of fresh and stale ones.
TEST(KmerIndex, ABuildOnAnyNumberOfThreadsGivesTheReferenceHits) {
  for (unsigned seed : {0u, 1u, 3u}) {
    std::mt19937 rng(200 + seed);
    const int k = seed % 2 ? 5 : 8;
    const std::string source = RandomBases(rng, 20000);
    std::vector<std::string> seqs;
    std::vector<bool> fresh;
    // About 35,000 k-mers: enough for eight runs of sources.
    for (int i = 0; i < 50; ++i) {
      // Reads 7, 27 and 47 are 3 bases long, shorter than either k, so they add no k-mers but
      // still take a slot.
      const size_t len = i % 20 == 7 ? 3 : 600 + rng() % 300, start = rng() % (source.size() - len);
      seqs.push_back(source.substr(start, len));
      fresh.push_back(seed == 3 || rng() % 3 != 0);
    }
    // Three source ranges: from 0 with an end past every read, the first 30 bases, and (from -1)
    // the last 30 bases.
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, 1 << 20}, {0, 30}, {-1, 1 << 20}}) {
      // from -1: the last 30 bases of each sequence.
      std::vector<KmerSource> sources;
      for (size_t i = 0; i < seqs.size(); ++i) {
        const auto len = static_cast<int64_t>(seqs[i].size());
        const int64_t f = from < 0 ? std::max<int64_t>(len - 30, 0) : from, t = from < 0 ? len : to;
        sources.push_back({seqs[i], static_cast<int64_t>(i), fresh[i], f, t});
      }
      // KmerCount gives the exact number of k-mers, so every build must fill the index to exactly
      // this count.
      const int64_t capacity = KmerCount(sources, k);
      // A single-thread build gives the candidates each threaded build must match.
      CKmerIndex one(k, static_cast<int64_t>(seqs.size()), capacity);
      ASSERT_TRUE(one.Build(sources, 1));
      for (int threads : {1, 3, 8}) {
        CKmerIndex built(k, static_cast<int64_t>(seqs.size()), capacity);
        ASSERT_TRUE(built.Build(sources, threads));
        EXPECT_EQ(built.GetCount(), capacity);
        // A second Build on a filled index is refused.
        EXPECT_FALSE(built.Build(sources, threads)) << "nothing is added to a built index";
        CKmerSearch a(40), b(40);
        for (int64_t q = 0; q < static_cast<int64_t>(seqs.size()); q += 6) {
          const std::string& query = seqs[static_cast<size_t>(q)];
          const auto len = static_cast<int64_t>(query.size());
          for (const auto& [f, t] : {std::pair<int64_t, int64_t>{0, len}, {len - 30, len}}) {
            a.m_candidates.clear();
            b.m_candidates.clear();
            one.CollectCandidates(a, query, q, fresh[static_cast<size_t>(q)], f, t);
            built.CollectCandidates(b, query, q, fresh[static_cast<size_t>(q)], f, t);
            std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> want, got;
            // Entry numbers are compared too, so a threaded build must number its entries as the
            // reference does.
            for (const auto& h : ReferenceHits(sources, k, query, q, fresh[static_cast<size_t>(q)], f, t))
              want.emplace_back(h.entry, h.other, h.diagonal, h.otherPos);
            for (const auto& h : b.m_hits) got.emplace_back(h.entry, h.other, h.diagonal, h.otherPos);
            ASSERT_EQ(got, want) << "seed " << seed << " threads " << threads << " query " << q;
            std::vector<std::tuple<int64_t, int64_t, int64_t>> ca, cb;
            for (const auto& c : a.m_candidates) ca.emplace_back(c.other, c.queryAnchor, c.otherAnchor);
            for (const auto& c : b.m_candidates) cb.emplace_back(c.other, c.queryAnchor, c.otherAnchor);
            EXPECT_EQ(ca, cb) << "seed " << seed << " threads " << threads << " query " << q;
          }
        }
      }
    }
  }
  // Refused whole: slots out of order or range, more k-mers than the
  // capacity.
  const std::string s(100, 'A');
  // Refused cases: slots 1 then 0; slot 5 in an index made for two slots; two reads of 93 8-mers
  // each (186) over capacity 150; and 5 plus 93 8-mers over capacity 10.
  const std::vector<std::pair<std::vector<KmerSource>, int64_t>> refused = {
      {{{s, 1, true, 0, 100}, {s, 0, true, 0, 100}}, 1000},
      {{{s, 5, true, 0, 100}}, 1000},
      {{{s, 0, true, 0, 100}, {s, 1, true, 0, 100}}, 150},
      {{{s, 0, true, 0, 12}, {s, 1, true, 0, 100}}, 10},
  };
  for (const auto& [sources, capacity] : refused) {
    CKmerIndex index(8, 2, capacity);
    EXPECT_FALSE(index.Build(sources, 4));
    // A refused build leaves the count at 0, so none of its sources are partly added.
    EXPECT_EQ(index.GetCount(), 0);
  }
}
