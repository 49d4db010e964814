// The site search, the restriction fragments and the report texts.
#include "seqdata/RestrictionMap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cctype>
#include <cmath>
#include <locale.h>
#include <unordered_map>

#include "seqdata/Residues.h"

#include "platform/core/ParallelFor.h"
#include "platform/core/TestSeams.h"
#include "platform/core/Text.h"

bool g_bSelectedEnzymesOnly = false;
std::function<std::time_t()> g_pfnReportClock = [] { return std::time(nullptr); };

std::u16string ReportTimeStamp() {
  std::time_t now = g_pfnReportClock ? g_pfnReportClock() : std::time(nullptr);
  std::tm local{};
  char buffer[129];
  if (!localtime_r(&now, &local)) return {};
  // The names of days and months as the reports have always had them, in
  // English, whatever locale the windowing library set for the process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  size_t n = c ? strftime_l(buffer, sizeof buffer, "%H:%M %A, %B %d, %Y", &local, c)
               : std::strftime(buffer, sizeof buffer, "%H:%M %A, %B %d, %Y", &local);
  return Utf8ToUtf16(std::string_view(buffer, n));
}

namespace {

std::u16string Number(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

std::u16string RightAligned(int64_t v, size_t width) {
  std::u16string s = Number(v);
  if (s.size() < width) s.insert(0, width - s.size(), u' ');
  return s;
}

}  // namespace

// --- Search ---

namespace {

// The fast search keys every site on eight consecutive bases of the sequence
// (two bits a base) that lie inside the site or run past its end: the table
// holds each site's key window with its ambiguity codes expanded to every
// plain-base word they match. A sequence window with a letter other than
// A, C, G or T (or one cut short by the end) keys nothing; there every site
// is tried, so no site is missed. Every candidate is then matched in full
// exactly as the scan of every position matches it.
constexpr int kKeyBases = 8;
constexpr uint32_t kKeyCount = 1u << (2 * kKeyBases);
// Sites whose best window stands for more words than this (long runs of N,
// ambiguity everywhere) are tried at every position instead.
constexpr uint64_t kMostWordsPerSite = 4096;

// 0..3 for A, C, G and T in either case; 4 for every other letter.
constexpr std::array<uint8_t, 256> kBaseCode = [] {
  std::array<uint8_t, 256> t{};
  for (auto& c : t) c = 4;
  t['A'] = t['a'] = 0;
  t['C'] = t['c'] = 1;
  t['G'] = t['g'] = 2;
  t['T'] = t['t'] = 3;
  return t;
}();

// The plain bases a site letter matches, as bits 1 << code.
unsigned PlainBasesMatched(char siteLetter) {
  int p = ResidueIndex(siteLetter);
  if (p >= 27) return 0;
  unsigned bits = 0;
  for (int b = 0; b < 4; ++b)
    if (g_NucleotideMatch[static_cast<size_t>(ResidueIndex("ACGT"[b]))] >> p & 1u) bits |= 1u << b;
  return bits;
}

// One strand's form of one enzyme's site, keyed at its window's offset.
struct KeyedSite {
  uint32_t enzyme;  // index into the enzymes searched
  int32_t offset;   // the key window starts this far into the site
};

struct SiteTable {
  std::vector<uint32_t> first;   // kKeyCount + 1 bounds into entries
  std::vector<KeyedSite> entries;
  std::vector<KeyedSite> keyed;  // each keyed site once, tried where a window keys nothing
  std::vector<uint32_t> everywhere;  // enzymes tried at every position
};

// Adds the site as read on one strand; false when its best window stands for
// too many words.
bool AddKeyedSite(const std::string& site, uint32_t enzyme, std::vector<std::vector<uint32_t>>& words,
                  std::vector<KeyedSite>& keyed) {
  const int S = static_cast<int>(site.size());
  std::vector<unsigned> bases(site.size());
  for (int j = 0; j < S; ++j) bases[static_cast<size_t>(j)] = PlainBasesMatched(site[static_cast<size_t>(j)]);
  int best = 0;
  uint64_t bestCount = UINT64_MAX;
  for (int o = 0; o < S; ++o) {
    uint64_t count = 1;
    for (int j = 0; j < kKeyBases; ++j)
      count *= o + j < S ? static_cast<uint64_t>(std::popcount(bases[static_cast<size_t>(o + j)])) : 4;
    if (count < bestCount) bestCount = count, best = o;
  }
  if (bestCount > kMostWordsPerSite) return false;
  const size_t id = keyed.size();
  keyed.push_back({enzyme, best});
  words.emplace_back();
  // Every plain word of the window, built a base at a time.
  std::vector<uint32_t> partial{0};
  for (int j = 0; j < kKeyBases; ++j) {
    unsigned set = best + j < S ? bases[static_cast<size_t>(best + j)] : 15u;
    std::vector<uint32_t> next;
    next.reserve(partial.size() * static_cast<size_t>(std::popcount(set)));
    for (uint32_t w : partial)
      for (uint32_t b = 0; b < 4; ++b)
        if (set >> b & 1u) next.push_back(w << 2 | b);
    partial.swap(next);
  }
  words[id] = std::move(partial);
  return true;
}

SiteTable BuildSiteTable(const std::vector<CREnzyme*>& enzymes) {
  SiteTable table;
  std::vector<std::vector<uint32_t>> words;
  for (uint32_t e = 0; e < enzymes.size(); ++e) {
    const CREnzyme& enzyme = *enzymes[e];
    const int64_t S = enzyme.GetSiteLength();
    if (S == 0) continue;
    std::string forward(enzyme.GetSite(), static_cast<size_t>(S));
    std::string reverse(forward.rbegin(), forward.rend());
    for (char& c : reverse) c = Complement(c);
    const size_t mark = table.keyed.size();
    bool ok = AddKeyedSite(forward, e, words, table.keyed);
    if (ok && !enzyme.IsPalindromic()) ok = AddKeyedSite(reverse, e, words, table.keyed);
    if (!ok) {
      table.keyed.resize(mark);
      words.resize(mark);
      table.everywhere.push_back(e);
    }
  }
  table.first.assign(kKeyCount + 1, 0);
  for (const auto& list : words)
    for (uint32_t w : list) ++table.first[w + 1];
  for (uint32_t k = 0; k < kKeyCount; ++k) table.first[k + 1] += table.first[k];
  table.entries.resize(table.first[kKeyCount]);
  std::vector<uint32_t> fill(table.first.begin(), table.first.end() - 1);
  for (size_t id = 0; id < words.size(); ++id)
    for (uint32_t w : words[id]) table.entries[fill[w]++] = table.keyed[id];
  return table;
}

// Equal cuts keep their order: database order, then along the sequence.
template <class Sites>
void SortSitesByTopCut(Sites& sites) {
  std::stable_sort(sites.begin(), sites.end(),
                   [](const CRESite& a, const CRESite& b) { return a.m_nTopCut < b.m_nTopCut; });
}

}  // namespace

int CRestrictionMap::StrandAt(const CREnzyme& enzyme, int64_t p) const {
  const int64_t S = enzyme.GetSiteLength();
  const char* site = enzyme.GetSite();
  if (p >= 0 && p + S <= m_Sequence.GetLength()) {
    // The common case, inside the sequence: no wrapping to consider.
    return m_Sequence.MatchForward(p, site, S)                               ? 1
           : !enzyme.IsPalindromic() && m_Sequence.MatchReverse(p, site, S) ? 2
                                                                             : 0;
  }
  return m_Sequence.MatchSiteAt(p, !enzyme.IsPalindromic(), site, S);
}

void CRestrictionMap::StartRange(const CREnzyme& e, int64_t from, int64_t to, int64_t& first, int64_t& last) const {
  const int64_t L = m_Sequence.GetLength();
  const int64_t S = e.GetSiteLength();
  if (m_Sequence.m_bCircular) {
    // Every start once; the region test on the folded cuts decides, so a
    // site across the origin is never found twice.
    first = 0;
    last = L - 1;
    return;
  }
  // How far a cut can lie from the site's start, on either strand.
  const int64_t t = e.m_nTopCut, b = e.m_nBottomCut;
  int64_t low = std::min(t, b), high = std::max(t, b);
  if (!e.IsPalindromic()) {
    low = std::min({low, S - t, S - b});
    high = std::max({high, S - t, S - b});
  }
  first = std::max<int64_t>(0, from - high);
  last = std::min(L - S, to - low);
}

// The enzymes searched, in database order, each with the database entry it copies.
std::vector<std::pair<CREnzyme*, CREnzyme*>> CRestrictionMap::ChooseEnzymes(CREDatabase& db,
                                                                            const std::u16string& currentGroup) {
  std::vector<std::pair<CREnzyme*, CREnzyme*>> chosenEnzymes;
  m_Sites.clear();
  m_Enzymes.clear();
  for (CREnzyme& dbEnzyme : db.m_Enzymes) {
    dbEnzyme.m_nSiteCount = -1;
    bool chosen = currentGroup.empty() ? (!g_bSelectedEnzymesOnly || (dbEnzyme.m_nFlags & kRETicked))
                                       : db.IsInGroup(dbEnzyme, currentGroup, g_bSelectedEnzymesOnly);
    if (!chosen) continue;
    m_Enzymes.push_back(dbEnzyme);
    m_Enzymes.back().m_nSiteCount = 0;
    chosenEnzymes.emplace_back(&m_Enzymes.back(), &dbEnzyme);
  }
  return chosenEnzymes;
}

bool CRestrictionMap::TakeSequence(const CNucSequenceBase& seq, const std::u16string& title, int64_t& from,
                                   int64_t& to, int64_t offset) {
  m_strTitle = title;
  static_cast<CNucSequenceBase&>(m_Sequence) = seq;
  m_Sequence.RemoveGaps(nullptr);
  m_nOffset = offset;
  from = std::max<int64_t>(0, from);
  to = std::min(to, m_Sequence.GetLength());
  return from < to;
}

void CRestrictionMap::FinishSearch(const std::vector<std::pair<CREnzyme*, CREnzyme*>>& chosen) {
  // An empty site leaves its database entry unsearched.
  for (auto [copy, dbEnzyme] : chosen)
    if (copy->GetSiteLength() > 0) dbEnzyme->m_nSiteCount = copy->m_nSiteCount;

  size_t room = 1;
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nSiteCount == 0) room += e.m_strName.size() + 2;
  m_strNonCutters.clear();
  m_strNonCutters.reserve(room);
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nSiteCount == 0) m_strNonCutters += e.m_strName + u"\r\n";
}

bool CRestrictionMap::MakeSite(const CREnzyme& enzyme, int64_t p, int strand, int64_t from, int64_t to,
                               CRESite& s) const {
  const int64_t S = enzyme.GetSiteLength();
  s.m_bCircular = m_Sequence.m_bCircular;
  if (strand == 1) {
    s.m_nTopCut = p + enzyme.m_nTopCut;
    s.m_nBottomCut = p + enzyme.m_nBottomCut;
  } else {
    // On the minus strand the enzyme's bottom cut is the plus strand's cut.
    s.m_nTopCut = p + S - enzyme.m_nBottomCut;
    s.m_nBottomCut = p + S - enzyme.m_nTopCut;
  }
  s.m_nStart = p;
  const int64_t L = m_Sequence.GetLength();
  if (s.m_bCircular && L > 0) {
    int64_t shift = 0;
    if (s.m_nTopCut < 0)
      shift = ((-s.m_nTopCut + L - 1) / L) * L;
    else if (s.m_nTopCut > L)
      shift = -((s.m_nTopCut - 1) / L) * L;
    s.m_nTopCut += shift;
    s.m_nBottomCut += shift;
    s.m_nStart += shift;
  }
  auto fold = [&](int64_t c) {
    if (!s.m_bCircular || L == 0) return c;
    c %= L;
    return c < 0 ? c + L : c;
  };
  int64_t top = fold(s.m_nTopCut), bottom = fold(s.m_nBottomCut);
  if (!(from <= top && top < to) && !(from <= bottom && bottom < to)) return false;
  s.m_pEnzyme = &enzyme;
  return true;
}

void CRestrictionMap::Search(CREDatabase& db, const CNucSequenceBase& seq, const std::u16string& title, int64_t from,
                             int64_t to, const std::u16string& currentGroup, int64_t offset) {
  if (!TakeSequence(seq, title, from, to, offset)) return;
  auto chosen = ChooseEnzymes(db, currentGroup);
  std::vector<CREnzyme*> enzymes;
  enzymes.reserve(chosen.size());
  for (auto [e, dbEnzyme] : chosen) enzymes.push_back(e);
  const SiteTable table = BuildSiteTable(enzymes);

  // The text scanned: the sequence, and on a circular one as many bases
  // again from its start as a site can run across the origin.
  const int64_t L = m_Sequence.GetLength();
  const char* residues = m_Sequence.GetResidues();
  int64_t longest = 0;
  for (CREnzyme* e : enzymes) longest = std::max(longest, e->GetSiteLength());
  const int64_t N = m_Sequence.m_bCircular ? L + std::max<int64_t>(0, longest - 1) : L;
  auto baseAt = [&](int64_t i) { return kBaseCode[static_cast<unsigned char>(residues[i < L ? i : i % L])]; };
  std::vector<std::pair<int64_t, int64_t>> starts(enzymes.size());
  for (size_t e = 0; e < enzymes.size(); ++e) StartRange(*enzymes[e], from, to, starts[e].first, starts[e].second);

  // A hit: its start (never negative) shifted up, the bit below set for the
  // minus strand. One start always gives the same strand.
  using Hit = uint64_t;
  auto startOf = [](Hit h) { return static_cast<int64_t>(h >> 1); };
  auto strandOf = [](Hit h) { return static_cast<int>(h & 1u) + 1; };
  // Each thread gets at least this many bases.
  const int64_t basesPerThread = g_TestSeams.basesPerSearchThread.load(std::memory_order_relaxed) > 0
                                     ? g_TestSeams.basesPerSearchThread.load(std::memory_order_relaxed)
                                     : 200000;
  const unsigned threads = static_cast<unsigned>(
      std::clamp<int64_t>(WorkerCount(), 1, std::max<int64_t>(1, N / basesPerThread)));
  // The hits of each part of the text, by enzyme.
  std::vector<std::vector<std::vector<Hit>>> hits(threads, std::vector<std::vector<Hit>>(enzymes.size()));
  // How often each enzyme's site turns up in random sequence, a little more:
  // room for the hits of a part, so that most lists never grow (which on a
  // genome copies and first touches much memory).
  std::vector<double> perBase(enzymes.size(), 0);
  for (size_t e = 0; e < enzymes.size(); ++e) {
    double odds = enzymes[e]->IsPalindromic() ? 1 : 2;
    const char* site = enzymes[e]->GetSite();
    for (int64_t j = 0; j < enzymes[e]->GetSiteLength(); ++j) odds *= std::popcount(PlainBasesMatched(site[j])) / 4.0;
    perBase[e] = std::min(1.0, odds * 1.2);
  }
  auto scan = [&](unsigned part) {
    const int64_t begin = N * part / threads, end = N * (part + 1) / threads;
    std::vector<std::vector<Hit>>& found = hits[part];
    for (size_t e = 0; e < enzymes.size(); ++e)
      found[e].reserve(static_cast<size_t>(static_cast<double>(end - begin) * perBase[e]) + 16);
    auto tryAt = [&](uint32_t e, int64_t p) {
      if (p < starts[e].first || p > starts[e].second) return;
      if (int strand = StrandAt(*enzymes[e], p)) found[e].push_back(static_cast<Hit>(p) << 1 | (strand == 2 ? 1u : 0u));
    };
    uint32_t key = 0;
    int clean = 0;  // plain bases in a row up to the window's last, at most a window's
    // The window's first bases at the part's first position.
    for (int64_t j = begin; j < std::min(N, begin + kKeyBases - 1); ++j) {
      uint8_t b = baseAt(j);
      key = (key << 2 | (b & 3u)) & (kKeyCount - 1);
      clean = b < 4 ? std::min(clean + 1, kKeyBases) : 0;
    }
    for (int64_t i = begin; i < end; ++i) {
      const int64_t j = i + kKeyBases - 1;  // the window's last base
      if (j < N) {
        uint8_t b = baseAt(j);
        key = (key << 2 | (b & 3u)) & (kKeyCount - 1);
        clean = b < 4 ? std::min(clean + 1, kKeyBases) : 0;
      } else {
        clean = 0;
      }
      if (clean >= kKeyBases) {
        for (uint32_t k = table.first[key]; k < table.first[key + 1]; ++k)
          tryAt(table.entries[k].enzyme, i - table.entries[k].offset);
      } else {
        for (const KeyedSite& site : table.keyed) tryAt(site.enzyme, i - site.offset);
      }
      for (uint32_t e : table.everywhere) tryAt(e, i);
    }
  };
  // The plus strand's cut of a hit, as the site will have it.
  const bool circular = m_Sequence.m_bCircular && L > 0;
  std::vector<int64_t> tops(enzymes.size() * 2);
  int64_t farthest = 0;  // the farthest a cut lies from its site's start
  for (size_t e = 0; e < enzymes.size(); ++e) {
    const int64_t S = enzymes[e]->GetSiteLength();
    tops[2 * e] = enzymes[e]->m_nTopCut;
    tops[2 * e + 1] = S - enzymes[e]->m_nBottomCut;
    farthest = std::max({farthest, std::abs(tops[2 * e]), std::abs(tops[2 * e + 1])});
  }
  auto topOf = [&](size_t e, Hit h) {
    int64_t top = startOf(h) + tops[2 * e + (h & 1u)];
    if (circular) {
      if (top < 0)
        top += ((-top + L - 1) / L) * L;
      else if (top > L)
        top -= ((top - 1) / L) * L;
    }
    return top;
  };

  // Then each enzyme's hits in order, once each, kept when a cut lies in
  // the region; with the lowest and highest cut on the plus strand. Each
  // part keeps the starts in its own stretch of the text, so that its list,
  // sorted, follows the one before: a site found from a window of the next
  // part that starts before it moves back.
  std::vector<std::pair<int64_t, int64_t>> cutSpan(enzymes.size(), {INT64_MAX, INT64_MIN});
  auto collect = [&](unsigned part) {
    CRESite s;
    for (size_t e = part; e < enzymes.size(); e += threads) {
      size_t count = 0;
      for (unsigned t = threads; t-- > 0;) {
        std::vector<Hit>& list = hits[t][e];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        if (t > 0) {
          auto before = std::lower_bound(list.begin(), list.end(), static_cast<Hit>(N * t / threads) << 1);
          hits[t - 1][e].insert(hits[t - 1][e].end(), list.begin(), before);
          list.erase(list.begin(), before);
        }
        std::erase_if(list, [&](Hit h) { return !MakeSite(*enzymes[e], startOf(h), strandOf(h), from, to, s); });
        for (Hit h : list) {
          const int64_t top = topOf(e, h);
          cutSpan[e] = {std::min(cutSpan[e].first, top), std::max(cutSpan[e].second, top)};
        }
        count += list.size();
      }
      enzymes[e]->m_nSiteCount = static_cast<int32_t>(count);
    }
  };
  // Each part once, side by side; a thread that cannot start leaves its
  // parts to the others, and what a part throws reaches the caller.
  auto inParallel = [](unsigned count, const auto& work) {
    ParallelFor(count, static_cast<int>(count), EWorkerPriority::kNormal,
                [&](int64_t part) { work(static_cast<unsigned>(part)); });
  };
  inParallel(threads, scan);
  inParallel(threads, collect);

  size_t total = 0;
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  for (size_t e = 0; e < enzymes.size(); ++e) {
    total += static_cast<size_t>(enzymes[e]->m_nSiteCount);
    lowest = std::min(lowest, cutSpan[e].first);
    highest = std::max(highest, cutSpan[e].second);
  }
  if (total == 0) {
    FinishSearch(chosen);
    return;
  }
  // The counting sort keeps 32-bit site indices.
  const uint64_t mostCounted = g_TestSeams.mostCountingSortSites.load(std::memory_order_relaxed) > 0
                                   ? g_TestSeams.mostCountingSortSites.load(std::memory_order_relaxed)
                                   : uint64_t{UINT32_MAX};
  if (static_cast<uint64_t>(highest - lowest) > 4 * total + (1u << 20) || total > mostCounted) {
    // Cuts far apart (an enzyme cutting far from its site), or more sites
    // than the counting sort can index: a plain stable sort.
    m_Sites.reserve(total);
    for (size_t e = 0; e < enzymes.size(); ++e)
      for (unsigned t = 0; t < threads; ++t)
        for (Hit h : hits[t][e]) {
          CRESite& site = m_Sites.emplace_back();
          MakeSite(*enzymes[e], startOf(h), strandOf(h), from, to, site);
          site.m_nEnzymeSiteCount = enzymes[e]->m_nSiteCount;
        }
    SortSitesByTopCut(m_Sites);
    FinishSearch(chosen);
    return;
  }

  // Sorted by the plus strand's cut; equal cuts keep database order, then
  // the order along the sequence: a counting sort on the cut. Each thread
  // takes a stretch of cuts: it counts its sites, and once every stretch is
  // counted, constructs them in place in that order. On a circular sequence
  // a cut folded over the origin comes from a start a sequence length away;
  // a cut farther from its site than that (a site about as long as the
  // sequence) leaves the whole of it to one thread.
  const unsigned parts = circular && farthest + longest > L ? 1 : threads;
  const int64_t span = highest - lowest + 1;
  auto stretch = [&](unsigned part) { return lowest + span * part / parts; };
  // Calls f(hit, cut) for each kept hit of enzyme e whose cut lies in
  // [lo, hi), in order along the sequence.
  auto eachCutIn = [&](size_t e, int64_t lo, int64_t hi, auto&& f) {
    if (parts == 1) {  // the one stretch holds every cut
      for (unsigned t = 0; t < threads; ++t)
        for (Hit h : hits[t][e]) f(h, topOf(e, h));
      return;
    }
    const int64_t low = std::min(tops[2 * e], tops[2 * e + 1]), high = std::max(tops[2 * e], tops[2 * e + 1]);
    int64_t done = 0;  // the starts below this are seen
    for (int64_t shift : {-L, int64_t{0}, L}) {
      if (shift != 0 && !circular) continue;
      // The starts whose cut, folded by this shift, can lie in [lo, hi).
      const int64_t first = std::max(done, lo - high + shift), last = std::max(first, hi - low + shift);
      done = last;
      for (unsigned t = 0; t < threads; ++t) {
        const std::vector<Hit>& list = hits[t][e];
        auto begin = std::lower_bound(list.begin(), list.end(), static_cast<Hit>(first) << 1);
        auto end = std::lower_bound(begin, list.end(), static_cast<Hit>(last) << 1);
        for (auto h = begin; h != end; ++h)
          if (const int64_t top = topOf(e, *h); lo <= top && top < hi) f(*h, top);
      }
    }
  };
  std::vector<uint32_t, CLargeBlockAllocator<uint32_t>> next(static_cast<size_t>(span));
  std::vector<size_t> placed(parts + 1, 0);
  inParallel(parts, [&](unsigned part) {
    size_t n = 0;
    for (size_t e = 0; e < enzymes.size(); ++e)
      eachCutIn(e, stretch(part), stretch(part + 1), [&](Hit, int64_t top) {
        ++next[static_cast<size_t>(top - lowest)];
        ++n;
      });
    placed[part + 1] = n;
  });
  for (unsigned part = 0; part < parts; ++part) placed[part + 1] += placed[part];
  // Every site is constructed in place below, by the part of its stretch;
  // the list becomes the record's only once every part is done. Should a
  // part fail, every slot of an unfinished stretch is given a plain site, so
  // that the list is destroyed as a list of made sites. (The parts make no
  // allocation and throw nothing today; this keeps it so if that changes.)
  std::vector<char> done(parts, 0);
  decltype(m_Sites) made(CConstructLaterIterator(0), CConstructLaterIterator(total));
  CRESite* const sites = made.data();
  try {
    inParallel(parts, [&](unsigned part) {
      const int64_t lo = stretch(part), hi = stretch(part + 1);
      size_t at = placed[part];
      for (int64_t c = lo; c < hi; ++c) {
        const uint32_t n = next[static_cast<size_t>(c - lowest)];
        next[static_cast<size_t>(c - lowest)] = static_cast<uint32_t>(at);
        at += n;
      }
      for (size_t e = 0; e < enzymes.size(); ++e)
        eachCutIn(e, lo, hi, [&](Hit h, int64_t top) {
          CRESite* site = ::new (sites + next[static_cast<size_t>(top - lowest)]++) CRESite;
          MakeSite(*enzymes[e], startOf(h), strandOf(h), from, to, *site);
          site->m_nEnzymeSiteCount = enzymes[e]->m_nSiteCount;
        });
      done[part] = 1;
    });
  } catch (...) {
    for (unsigned part = 0; part < parts; ++part)
      if (!done[part])
        for (size_t i = placed[part]; i < placed[part + 1]; ++i) ::new (sites + i) CRESite;
    throw;
  }
  made.swap(m_Sites);
  FinishSearch(chosen);
}

// --- Fragments ---

void CRestrictionMap::BuildFragments(std::vector<CREFragment>& fragments) const {
  fragments.clear();
  fragments.reserve(1024);
  const int64_t N = m_Sequence.GetLength();
  const bool circular = m_Sequence.m_bCircular;
  const CRESite* first = nullptr;
  const CRESite* last = nullptr;
  for (const CRESite& s : m_Sites) {
    if (s.m_bHidden) continue;
    if (!first) first = &s;
    last = &s;
  }
  if (!first) {
    if (!circular && N > 2) fragments.push_back({N, nullptr, nullptr});
    return;
  }
  const int64_t mF = first->GetMidpoint(), mG = last->GetMidpoint();
  if (circular) {
    if (N - mG + mF > 2) fragments.push_back({N - mG + mF, last, first});
  } else {
    if (mF > 2) fragments.push_back({mF, nullptr, first});
    if (N - mG > 2) fragments.push_back({N - mG, last, nullptr});
  }
  const CRESite* previous = first;
  bool after = false;
  for (const CRESite& s : m_Sites) {
    if (&s == first) {
      after = true;
      continue;
    }
    if (!after || s.m_bHidden) continue;
    int64_t length = s.GetMidpoint() - previous->GetMidpoint();
    if (length > 2) fragments.push_back({length, previous, &s});
    previous = &s;
  }
  std::sort(fragments.begin(), fragments.end(),
            [](const CREFragment& a, const CREFragment& b) { return a.m_nLength < b.m_nLength; });
}

// --- Report texts ---

std::u16string CRestrictionMap::CuttersReport(const std::u16string& title) {
  for (CREnzyme& e : m_Enzymes) e.m_nFlags &= static_cast<uint8_t>(~kRECutterMark);
  for (const CRESite& s : m_Sites)
    if (!s.m_bHidden) const_cast<CREnzyme*>(s.m_pEnzyme)->m_nFlags |= kRECutterMark;
  size_t room = 256 + title.size();
  for (const CREnzyme& e : m_Enzymes) room += e.m_strName.size() + 2;
  std::u16string text;
  text.reserve(room);
  text = FormatText(u"%s restriction enzyme cutters list.\r\nCreated %s.\r\n\r\n", {title, ReportTimeStamp()});
  for (const CREnzyme& e : m_Enzymes)
    if (e.m_nFlags & kRECutterMark) text += e.m_strName + u"\r\n";
  return text;
}

std::u16string CRestrictionMap::NonCuttersReport(const std::u16string& title) const {
  return FormatText(u"%s restriction enzyme non-cutters list.\r\nCreated %s.\r\n\r\n%s",
                    {title, ReportTimeStamp(), m_strNonCutters});
}

std::u16string CRestrictionMap::FragmentList(const std::u16string& title) const {
  std::vector<CREFragment> fragments;
  BuildFragments(fragments);
  size_t w = 0;
  if (!fragments.empty()) w = std::max<size_t>(6, 1 + Number(fragments.back().m_nLength).size());
  std::u16string text;
  text.reserve(std::max<size_t>(4096, 60 * fragments.size() + 40 + title.size()));
  text = FormatText(u"%s restriction fragment list.\r\nCreated %s.\r\n\r\n", {title, ReportTimeStamp()});
  if (w > 6) text.append(w - 6, u' ');
  text += u"Length   End type\r\n\r\n";
  for (const CREFragment& f : fragments) {
    text += RightAligned(f.m_nLength, w);
    text += u"   ";
    text += f.m_pLeft ? f.m_pLeft->m_pEnzyme->m_strName : u"<end>";
    text += u" - ";
    text += f.m_pRight ? f.m_pRight->m_pEnzyme->m_strName : u"<end>";
    text += u"\r\n";
  }
  return text;
}

std::u16string CRestrictionMap::FragmentMapHeading(const std::u16string& title) {
  return FormatText(u"%s logarithmic restriction fragment map.\nCreated %s.", {title, ReportTimeStamp()});
}

CFragmentMapLayout CRestrictionMap::LayoutFragmentMap(int32_t W, int32_t H, int32_t lp) const {
  CFragmentMapLayout map;
  std::vector<CREFragment> fragments;
  BuildFragments(fragments);
  if (fragments.empty()) return map;
  // Every length is at least 3, so every logarithm below is above 1.
  std::vector<int64_t> lengths;
  for (const CREFragment& f : fragments) lengths.push_back(f.m_nLength);
  double dmin = 999999999.9;
  for (size_t i = 1; i < lengths.size(); ++i) {
    double d = 1.0 / std::log(double(lengths[i - 1])) - 1.0 / std::log(double(lengths[i]));
    if (d != 0 && d < dmin) dmin = d;
  }
  const int64_t Lmin = lengths.front(), Lmax = lengths.back();
  // 2600960 = 5120 x 508: the two closest distinct fragments about 20 screen
  // pixels apart at 100%. 64-bit throughout: close long fragments make K huge.
  double k = 1.0 + std::trunc(2600960.0 / (std::max(lp, 1) * dmin));
  int64_t K = k > 9.0e15 ? int64_t(9.0e15) : int64_t(k);
  auto shifted = [&](double v) { return int64_t(std::floor(std::trunc(v) / 256.0)); };
  int64_t t = shifted(double(K) * (1.0 / std::log(double(Lmin)) - 1.0 / std::log(double(Lmax)))) + 4 * int64_t(H);
  if (t > 2700) K = int64_t(std::llround(double(K) * 2700.0 / double(t)));
  map.K = K;
  const int64_t base = 5 * int64_t(H) - shifted(double(K) / std::log(double(Lmax)));
  map.base = int32_t(base);
  auto y = [&](double length) { return base + shifted(double(K) / std::log(length)); };

  map.digits = int(Number(2 * Lmax - 1).size());
  int64_t previousTop = 0;
  bool any = false;
  static const int kSteps[3] = {4, 5, 4};
  int step = 0;
  for (int64_t A = 1; A <= 2 * Lmax - 1; A = A * kSteps[step++ % 3] / 2) {
    if (A < Lmin) continue;
    int64_t yA = shifted(double(K) / std::log(double(A))) - H / 2 + base;
    int64_t gap = A < Lmax ? 2 * int64_t(H) : int64_t(H);
    if (!any || previousTop - yA >= gap) {
      map.labels.push_back({A, RightAligned(A, size_t(map.digits)), int32_t(yA)});
      previousTop = yA;
      any = true;
      if (A >= Lmax) break;
    }
  }
  map.bandX = (map.digits + 4) * W;
  for (int64_t length : lengths) map.bands.push_back(int32_t(y(double(length))));
  map.pageHeight = int32_t(y(double(Lmin)) + H);
  return map;
}

void (*g_pfnDrawSiteDetail)(CRESite& site, CGraphicsDoc* zoomDoc, CNucSequenceBase* sequence) = nullptr;

namespace {
// Residues of the site that are not N: what the length limits count.
uint32_t SpecifiedLength(const CREnzyme& enzyme) {
  uint32_t n = 0;
  for (const char* p = enzyme.GetSite(); *p; ++p)
    if (std::toupper(static_cast<unsigned char>(*p)) != 'N') ++n;
  return n;
}
}  // namespace

void CRestrictionMap::ApplyLimits(uint32_t minLength, uint32_t maxLength, uint32_t minSites, uint32_t maxSites) {
  for (CRESite& site : m_Sites) {
    const uint32_t length = site.m_pEnzyme ? SpecifiedLength(*site.m_pEnzyme) : 0;
    const int64_t count = site.m_nEnzymeSiteCount;
    site.m_bHidden = length < minLength || (maxLength != 0 && maxLength < length) || count < int64_t(minSites) ||
                     (maxSites != 0 && int64_t(maxSites) < count);
  }
}

void CRestrictionMap::ShowAllSites() {
  for (CRESite& site : m_Sites) site.m_bHidden = false;
}

void CRestrictionMap::MeasureLabels(const std::function<int32_t(const std::u16string&)>& width) {
  // The sites of one enzyme share its name: measured once.
  std::unordered_map<const CREnzyme*, int32_t> widths;
  for (CRESite& site : m_Sites) {
    if (site.m_bHidden || !site.m_pEnzyme) continue;
    auto [it, first] = widths.try_emplace(site.m_pEnzyme, 0);
    if (first) it->second = width(site.m_pEnzyme->m_strName);
    site.m_nLabelWidth = it->second;
  }
}
