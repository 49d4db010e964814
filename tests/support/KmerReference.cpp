/*
 * Works out by brute force the k-mer counts and seed hits that the index is checked against.
 * Starts gives each source's range of whole k-mer starts. KmerCount sums those ranges.
 * ReferenceHits maps each query k-mer to its positions and then walks every source k-mer in the
 * same order.
 */
#include "support/KmerReference.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {
// Packs k bases at two bits each, the first base highest; codes 1, 0, 2 with k=3 give 4 then 18.
uint64_t Code(std::string_view s, int64_t at, int k) {
  uint64_t c = 0;
  for (int j = 0; j < k; ++j) c = c << 2 | static_cast<uint64_t>(CKmerIndex::BaseCode(s[static_cast<size_t>(at + j)]));
  return c;
}

// The k-mer starts of a source: wholly inside [from, min(to, length)).
std::pair<int64_t, int64_t> Starts(const KmerSource& src, int k) {
  const int64_t len = static_cast<int64_t>(src.sequence.size());
  const int64_t from = std::max<int64_t>(src.from, 0), stop = std::min(src.to, len);
  // The end never drops below from, so a range shorter than k has no starts: from 0, stop 3, k 5
  // gives {0, 0}.
  return {from, std::max(from, stop - k + 1)};
}
}  // namespace

int64_t KmerCount(const std::vector<KmerSource>& sources, int k) {
  int64_t n = 0;
  for (const KmerSource& src : sources) {
    const auto [first, end] = Starts(src, k);
    n += end - first;
  }
  return n;
}

std::vector<KmerHit> ReferenceHits(const std::vector<KmerSource>& sources, int k, std::string_view query, int64_t slot,
                                   bool queryFresh, int64_t from, int64_t to) {
  const int64_t len = static_cast<int64_t>(query.size());
  std::vector<KmerHit> hits;
  if (len < k) return hits;
  // Only a whole query limits pairing to higher slots.
  const bool partial = from > 0 || to < len;
  from = std::max<int64_t>(from, 0);
  to = std::min(to, len);
  std::unordered_map<uint64_t, std::vector<int64_t>> at;  // code -> query positions
  for (int64_t s = from; s + k <= to; ++s) at[Code(query, s, k)].push_back(s);
  int64_t entry = 0;
  for (const KmerSource& src : sources) {
    const auto [first, end] = Starts(src, k);
    // A source pairs when it is another slot, when the query is partial or the source's slot is
    // higher, and when either side is fresh.
    const bool pairs = src.slot != slot && (partial || src.slot > slot) && (queryFresh || src.fresh);
    // entry also advances over sources that do not pair, so each hit keeps its running number
    // across all sources.
    for (int64_t p = first; p < end; ++p, ++entry) {
      if (!pairs) continue;
      const auto found = at.find(Code(src.sequence, p, k));
      if (found == at.end()) continue;
      // The diagonal is the source position minus the query position: 10 against 4 gives 6.
      for (int64_t s : found->second) hits.push_back({entry, src.slot, p - s, p});
    }
  }
  std::sort(hits.begin(), hits.end(), [](const KmerHit& a, const KmerHit& b) {
    return std::tie(a.other, a.diagonal, a.otherPos) < std::tie(b.other, b.diagonal, b.otherPos);
  });
  return hits;
}
