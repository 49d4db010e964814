#include "seqdata/Alignment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "platform/core/TestSeams.h"

namespace {
constexpr char kNucCodeLetters[] = "ABCDGHKMNRSTVWY";
}

const std::array<uint8_t, 256> g_NucCodeIndex = [] {
  std::array<uint8_t, 256> t{};
  t.fill(kNucCodeOther);
  for (int i = 0; i < 15; ++i) {
    t[static_cast<unsigned char>(kNucCodeLetters[i])] = static_cast<uint8_t>(i);
    t[static_cast<unsigned char>(kNucCodeLetters[i] + 32)] = static_cast<uint8_t>(i);
  }
  t['U'] = t['u'] = t['T'];
  t[' '] = kNucCodeGap;
  return t;
}();

void BuildNucScoreMatrix(CNucScoreMatrix& matrix, int match, int mismatch, int gap) {
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y) {
      int32_t s;
      if (x < 15 && y < 15) {
        unsigned mx = static_cast<unsigned>(ResidueMask(kNucCodeLetters[x]));
        unsigned my = static_cast<unsigned>(ResidueMask(kNucCodeLetters[y]));
        int nx = std::popcount(mx), ny = std::popcount(my), k = std::popcount(mx & my);
        if (k == 0) {
          s = mismatch;
        } else if (nx + ny == 2) {
          s = match;
        } else {
          float f = std::sqrt(static_cast<float>(k) / static_cast<float>(nx * ny)) * static_cast<float>(match - mismatch);
          s = mismatch + static_cast<int32_t>(f);
        }
      } else if (x == kNucCodeGap && y == kNucCodeGap) {
        s = 0;
      } else if (x == kNucCodeGap || y == kNucCodeGap) {
        s = gap;
      } else {
        s = mismatch;
      }
      matrix[x][y] = s;
    }
  int n = g_NucCodeIndex['N'];
  matrix[n][n] = std::max(matrix[n][n], gap + 1);
}

CNucScoreMatrix g_NucScoreMatrix = [] {
  CNucScoreMatrix m{};
  BuildNucScoreMatrix(m, 2, -6, -4);
  return m;
}();

int g_nVectorScore = 85;

const std::array<std::array<int32_t, 27>, 27> g_AminoScoreTable = [] {
  // Rows and columns in this letter order; J, O and U stay 0.
  constexpr char order[] = "ABCDEFGHIKLMNPQRSTVWXYZ*";
  constexpr int8_t rows[24][24] = {
      {6, -3, -6, -3, -2, -7, -1, -6, -4, -6, -5, -4, -3, -1, -3, -6, 0, 0, -2, -12, -3, -7, -2, -15},
      {-3, 6, -11, 6, 2, -9, -2, -1, -5, -2, -8, -8, 6, -6, -2, -6, -1, -2, -7, -9, -4, -6, 1, -15},
      {-6, -11, 9, -12, -12, -11, -8, -7, -5, -12, -13, -12, -9, -7, -12, -7, -2, -7, -5, -14, -8, -3, -12, -15},
      {-3, 6, -12, 7, 3, -13, -3, -3, -6, -4, -11, -9, 2, -7, -2, -9, -3, -4, -7, -13, -5, -10, 2, -15},
      {-2, 2, -12, 3, 7, -12, -3, -4, -5, -4, -8, -6, -1, -5, 2, -8, -4, -5, -6, -15, -4, -8, 6, -15},
      {-7, -9, -11, -13, -12, 9, -8, -5, -2, -12, -2, -3, -8, -9, -11, -8, -6, -8, -7, -4, -7, 2, -12, -15},
      {-1, -2, -8, -3, -3, -8, 6, -8, -9, -6, -9, -7, -2, -5, -6, -8, -1, -5, -5, -13, -4, -12, -4, -15},
      {-6, -1, -7, -3, -4, -5, -8, 9, -8, -5, -5, -9, 1, -3, 1, -1, -5, -6, -6, -6, -4, -3, 0, -15},
      {-4, -5, -5, -6, -5, -2, -9, -8, 8, -5, -1, 0, -4, -7, -7, -5, -6, -2, 2, -12, -4, -5, -5, -15},
      {-6, -2, -12, -4, -4, -12, -6, -5, -5, 6, -7, -1, 0, -6, -2, 1, -3, -2, -8, -10, -4, -8, -3, -15},
      {-5, -8, -13, -11, -8, -2, -9, -5, -1, -7, 7, 1, -6, -6, -4, -8, -7, -6, -2, -5, -5, -6, -6, -15},
      {-4, -8, -12, -9, -6, -3, -7, -9, 0, -1, 1, 11, -7, -7, -3, -3, -5, -3, -1, -11, -4, -10, -4, -15},
      {-3, 6, -9, 2, -1, -8, -2, 1, -4, 0, -6, -7, 7, -5, -3, -5, 0, -1, -7, -7, -3, -4, -2, -15},
      {-1, -6, -7, -7, -5, -9, -5, -3, -7, -6, -6, -7, -5, 8, -2, -3, -1, -3, -5, -12, -4, -12, -3, -15},
      {-3, -2, -12, -2, 2, -11, -6, 1, -7, -2, -4, -3, -3, -2, 8, -1, -4, -5, -6, -11, -4, -10, 6, -15},
      {-6, -6, -7, -9, -8, -8, -8, -1, -5, 1, -8, -3, -5, -3, -1, 8, -2, -5, -7, -1, -5, -9, -3, -15},
      {0, -1, -2, -3, -4, -6, -1, -5, -6, -3, -7, -5, 0, -1, -4, -2, 6, 1, -5, -4, -2, -6, -4, -15},
      {0, -2, -7, -4, -5, -8, -5, -6, -2, -2, -6, -3, -1, -3, -5, -5, 1, 7, -2, -11, -3, -6, -5, -15},
      {-2, -7, -5, -7, -6, -7, -5, -6, 2, -8, -2, -1, -7, -5, -6, -7, -5, -2, 7, -14, -4, -6, -6, -15},
      {-12, -9, -14, -13, -15, -4, -13, -6, -12, -10, -5, -11, -7, -12, -11, -1, -4, -11, -14, 13, -9, -4, -13, -15},
      {-3, -4, -8, -5, -4, -7, -4, -4, -4, -4, -5, -4, -3, -4, -4, -5, -2, -3, -4, -9, -4, -7, -4, -15},
      {-7, -6, -3, -10, -8, 2, -12, -3, -5, -8, -6, -10, -4, -12, -10, -9, -6, -6, -6, -4, -7, 10, -8, -15},
      {-2, 1, -12, 2, 6, -12, -4, 0, -5, -3, -6, -4, -2, -3, 6, -3, -4, -5, -6, -13, -4, -8, 6, -15},
      {0, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15,
       -15, -15},
  };
  std::array<std::array<int32_t, 27>, 27> t{};
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c)
      t[ResidueIndex(order[r])][ResidueIndex(order[c])] = rows[r][c];
  return t;
}();

// ------------------------------------------------------------ pattern search

namespace {
constexpr int kPatternGap = 4;

struct NucScorer {
  int32_t operator()(char s, char p) const {
    return g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(s)]][g_NucCodeIndex[static_cast<unsigned char>(p)]];
  }
};
struct AminoScorer {
  int32_t operator()(char s, char p) const {
    int si = ResidueIndex(s), pi = ResidueIndex(p);
    // Characters that are no residue score nothing either way.
    return si < 27 && pi < 27 ? g_AminoScoreTable[si][pi] : 0;
  }
};

template <class Scorer>
int64_t FindPatternMatch(const CSequence& seq, int64_t from, int64_t to, const char* pattern, int64_t m,
                         int64_t limit, int threshold, Scorer score) {
  const char* s = seq.GetResidues();
  int64_t len = seq.GetLength();
  to = std::min(to, len);
  if (m <= 0) return -1;
  std::vector<int64_t> P(static_cast<size_t>(m));
  for (int64_t j = 0; j < m; ++j) P[j] = -kPatternGap * (m - j);
  int64_t start = std::max<int64_t>(from - 1, 0);
  bool forward = limit >= len;
  int64_t found = -1;
  // Scores at x + 1 and x + 2; positions not yet computed count as -1.
  int64_t s1 = -1, s2 = -1;
  for (int64_t x = to - 1; x >= start; --x) {
    int64_t diag = 0, left = 0;
    for (int64_t j = m - 1; j >= 0; --j) {
      int64_t v = std::max({P[j] - kPatternGap, left - kPatternGap, score(s[x], pattern[j]) + diag});
      diag = P[j];
      left = v;
      P[j] = v;
    }
    int64_t s0 = P[0];
    // x + 1 == to is a candidate too: with a threshold of -1 or below its
    // uncomputed score of -1 can pass.
    if (s1 >= s0 && s1 >= s2 && s1 >= threshold) {
      if (forward) {
        found = x + 1;
      } else if (x - start < limit) {
        return x + 1;
      }
    }
    s2 = s1;
    s1 = s0;
  }
  if (found >= 0) return found;
  if (to > start && (start == 0 || !forward)) {
    if (s1 >= threshold || std::any_of(P.begin(), P.end(), [&](int64_t v) { return v >= threshold; })) return start;
  }
  return -1;
}
}  // namespace

int64_t FindNucPatternMatch(const CSequence& seq, int64_t from, int64_t to, const char* pattern, int64_t patternLen,
                            int64_t limit, int threshold) {
  return FindPatternMatch(seq, from, to, pattern, patternLen, limit, threshold, NucScorer{});
}

int64_t FindProtPatternMatch(const CSequence& seq, int64_t from, int64_t to, const char* pattern, int64_t patternLen,
                             int64_t limit, int threshold) {
  return FindPatternMatch(seq, from, to, pattern, patternLen, limit, threshold, AminoScorer{});
}

// ------------------------------------------------------------- vector search

namespace {
struct VecCell {
  int64_t score, weight;
  int32_t gap;
};

int64_t BaseWeight(const CNucSequenceBase& read, int64_t i) {
  if (UpperCase(read.GetResidue(i)) == 'N') return 5;
  uint8_t q = read.GetQuality(i);
  return q < 2 ? 40 : q;
}

int32_t NucScore(char a, char b) {
  return g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(a)]][g_NucCodeIndex[static_cast<unsigned char>(b)]];
}

int64_t VectorThreshold() { return g_nVectorScore * 96 / 100 - 64; }

// One read residue against every vector cell, with the row residue's scores
// looked up once, the vector's letters coded once and the walking direction
// fixed. A cell takes the best of a match from the old cell before it, an
// insertion from the old cell and a deletion from the new cell before it;
// the walk's first cell restarts (the vector may begin, or end, there).
struct CVectorCodes {
  CVectorCodes(std::string_view v) : codes(v.size()) {
    for (size_t j = 0; j < v.size(); ++j) codes[j] = g_NucCodeIndex[static_cast<unsigned char>(v[j])];
  }
  std::vector<uint8_t> codes;
};

// One row's walk over the vector: the new cell before the current one (its
// score, weight and what a gap after it costs) and the old cell before it.
struct CVectorRowWalk {
  CVectorRowWalk(char r, int64_t w)
      : scores(g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(r)]]),
        w(w),
        gapAfterMatch(-4 * w),
        gapAfterGap(-8 * w) {}

  VecCell Start(const VecCell& old, uint8_t code) {
    oldPrev = old;
    prevScore = w * scores[code];
    prevWeight = w;
    prevGap = gapAfterMatch;
    return {prevScore, prevWeight, -4};
  }

  // Selections without branches: which move wins depends on the data.
  template <bool Insertion>
  VecCell Next(const VecCell& old, uint8_t code) {
    int64_t score = prevScore + prevGap, weight = prevWeight + w;  // deletion
    if (Insertion) {
      const int64_t insScore = old.score + w * old.gap;
      const bool del = score > insScore;
      score = del ? score : insScore;
      weight = del ? weight : old.weight + w;
    }
    const int64_t diagScore = w * scores[code] + oldPrev.score;
    const bool diag = diagScore > score;
    score = diag ? diagScore : score;
    weight = diag ? oldPrev.weight + w : weight;
    prevScore = score;
    prevWeight = weight;
    prevGap = diag ? gapAfterMatch : gapAfterGap;
    oldPrev = old;
    return {score, weight, diag ? -4 : -8};
  }

  const std::array<int32_t, 17>& scores;
  const int64_t w, gapAfterMatch, gapAfterGap;
  VecCell oldPrev{};
  int64_t prevScore = 0, prevWeight = 0, prevGap = 0;
};

template <bool Forward>
void VectorStepCoded(VecCell* cells, int64_t n, char r, int64_t w, const uint8_t* codes) {
  const int64_t first = Forward ? 0 : n - 1, last = Forward ? n - 1 : 0, step = Forward ? 1 : -1;
  CVectorRowWalk row(r, w);
  cells[first] = row.Start(cells[first], codes[first]);
  if (n == 1) return;
  for (int64_t j = first + step; j != last; j += step) cells[j] = row.Next<true>(cells[j], codes[j]);
  // The vector's end takes no insertion.
  cells[last] = row.Next<false>(cells[last], codes[last]);
}

// Two rows in one walk, the second a cell behind the first: two independent
// chains of selections keep the processor busy where one waits on its last
// result. Gives the first row's end cell (j = last, the cell the answer is
// read from) as it stood before the second row replaced it; n >= 2.
template <bool Forward>
VecCell VectorStepCoded2(VecCell* cells, int64_t n, const char* r, const int64_t* w, const uint8_t* codes) {
  const int64_t first = Forward ? 0 : n - 1, last = Forward ? n - 1 : 0, step = Forward ? 1 : -1;
  CVectorRowWalk one(r[0], w[0]), two(r[1], w[1]);
  VecCell mid = one.Start(cells[first], codes[first]);
  cells[first] = two.Start(mid, codes[first]);
  for (int64_t j = first + step; j != last; j += step) {
    mid = one.Next<true>(cells[j], codes[j]);
    cells[j] = two.Next<true>(mid, codes[j]);
  }
  const VecCell end = one.Next<false>(cells[last], codes[last]);
  cells[last] = two.Next<false>(end, codes[last]);
  return end;
}
}  // namespace

// GCC and Clang both build the band walks (Clang defines __GNUC__ too).
#if defined(__x86_64__) && defined(__GNUC__)
#define TESSARIN_VECTOR_BANDS 1
#endif

namespace {
// The band walk reads each lane's score from a word of 4-bit fields: per
// vector letter, one word per group of eight read residues holds
// score + 8 for each of them. Common residues come first, so most bands need
// the first word only.
constexpr int64_t kProfilePad = 64;
const std::array<uint8_t, 17> kProfileSlot = [] {
  std::array<uint8_t, 17> slot{};
  const char order[] = "ACGTNRY";
  int next = 0;
  for (char c : std::string_view(order)) slot[g_NucCodeIndex[static_cast<unsigned char>(c)]] = uint8_t(next++);
  slot[kNucCodeOther] = uint8_t(next++);
  for (int x = 0; x < 15; ++x)
    if (std::string_view(order).find(kNucCodeLetters[x]) == std::string_view::npos) slot[x] = uint8_t(next++);
  slot[kNucCodeGap] = uint8_t(next);
  return slot;
}();

struct BandRows {
  int64_t n;                 // vector letters
  const uint32_t* words[3];  // score words in reverse walking order, kProfilePad before and after
  const int32_t* w;          // the rows' weights
  const uint8_t* slots;      // the rows' residues' fields
  int rows;
};

// Each walk is compiled for its instruction set; Clang takes the target
// through an attribute on every function of the namespace, GCC through its
// target pragma.
#ifdef TESSARIN_VECTOR_BANDS
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace band8 {
constexpr int kLanes = 8;
#include "seqdata/VectorBandWalk.inc"
}  // namespace band8
#ifdef __clang__
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace band16 {
constexpr int kLanes = 16;
#include "seqdata/VectorBandWalk.inc"
}  // namespace band16
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

constexpr int kMostBandRows = 64;

}  // namespace

int WidestVectorSearchLanes() {
#ifdef TESSARIN_VECTOR_BANDS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 16;
  if (__builtin_cpu_supports("avx2")) return 8;
#endif
  return 1;
}

namespace {
// A vector's letters in walking order and its score words.
struct BandProfile {
  std::string vector;
  bool forward = false;
  CNucScoreMatrix matrix{};
  std::vector<uint8_t> codes;
  std::array<std::vector<uint32_t>, 3> words;
};

// A read is searched for the same few entries one after another: each
// thread keeps the last few profiles and its cell arrays.
struct BandScratch {
  std::array<BandProfile, 8> profiles;
  size_t next = 0;
  std::vector<int32_t> S, W, D;
};

// The bounded searches' walk, a band of rows at a time, over 32-bit cells in
// walking order (the vector's end cell last).
class CBandWalk {
 public:
  // The rows a band of this search takes: twice the lanes asked for and the
  // processor has, while every path's score and weight fits in 32 bits and
  // every score in its field; 1 leaves the search to the one-row walk.
  static int Lanes(int64_t len, int64_t n) {
    static const int widest = WidestVectorSearchLanes();
    const int asked = g_TestSeams.vectorSearchLanes.load(std::memory_order_relaxed);
    const int lanes = asked > 0 ? std::min(asked, widest) : widest;
    if (lanes < 8 || len + n > 1'000'000) return 1;
    for (const auto& row : g_NucScoreMatrix)
      for (int32_t v : row)
        if (v < -8 || v > 7) return 1;
#ifdef TESSARIN_VECTOR_BANDS
    static_assert(band16::kBandRows <= kMostBandRows && band8::kBandRows <= kMostBandRows);
    return lanes >= 16 ? band16::kBandRows : band8::kBandRows;
#else
    return 1;
#endif
  }

  CBandWalk(const CNucSequenceBase& read, const std::vector<int64_t>& weights, std::string_view v, bool forward,
            int lanes)
      : m_read(read), m_weights(weights), m_n(static_cast<int64_t>(v.size())), m_lanes(lanes) {
    thread_local BandScratch scratch;
    m_profile = nullptr;
    for (BandProfile& p : scratch.profiles)
      if (p.forward == forward && p.vector == v && p.matrix == g_NucScoreMatrix) m_profile = &p;
    if (!m_profile) {
      BandProfile& p = scratch.profiles[scratch.next++ % scratch.profiles.size()];
      p.vector.assign(v);
      p.forward = forward;
      p.matrix = g_NucScoreMatrix;
      p.codes.resize(static_cast<size_t>(m_n));
      for (int64_t c = 0; c < m_n; ++c)
        p.codes[c] = g_NucCodeIndex[static_cast<unsigned char>(v[forward ? c : m_n - 1 - c])];
      std::array<std::array<uint32_t, 17>, 3> table{};
      for (int x = 0; x < 17; ++x)
        for (int y = 0; y < 17; ++y)
          table[kProfileSlot[x] / 8][y] |= uint32_t(g_NucScoreMatrix[x][y] + 8) << (4 * (kProfileSlot[x] % 8));
      for (int g = 0; g < 3; ++g) {
        p.words[g].assign(static_cast<size_t>(m_n + 2 * kProfilePad), 0);
        for (int64_t t = 0; t < m_n; ++t) p.words[g][kProfilePad + t] = table[g][p.codes[m_n - 1 - t]];
      }
      m_profile = &p;
    }
    for (std::vector<int32_t>* a : {&scratch.S, &scratch.W, &scratch.D})
      if (a->size() < static_cast<size_t>(m_n)) a->resize(static_cast<size_t>(m_n));
    m_S = scratch.S.data();
    m_W = scratch.W.data();
    m_D = scratch.D.data();
    m_codes = m_profile->codes.data();
  }

  // The walk's first row: every cell starts there.
  void Start(int64_t pos) {
    const auto& scores = g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(m_read.GetResidue(pos))]];
    const int32_t w = int32_t(m_weights[static_cast<size_t>(pos)]);
    for (int64_t c = 0; c < m_n; ++c) {
      m_S[c] = w * scores[m_codes[c]];
      m_W[c] = w;
      m_D[c] = 1;
    }
  }

  // The rows at read positions pos, pos + step, ... (count of them, at most
  // the lanes); ends[k] gets row k's end cell.
  void Rows(int64_t pos, int64_t step, int count, VecCell* ends) {
    std::array<int32_t, kMostBandRows> w{}, endS{}, endW{};
    std::array<uint8_t, kMostBandRows> slots{};
    for (int k = 0; k < count; ++k) {
      const int64_t p = pos + step * k;
      w[k] = int32_t(m_weights[static_cast<size_t>(p)]);
      slots[k] = kProfileSlot[g_NucCodeIndex[static_cast<unsigned char>(m_read.GetResidue(p))]];
    }
#ifdef TESSARIN_VECTOR_BANDS
    const auto& words = m_profile->words;
    const BandRows b{m_n, {words[0].data(), words[1].data(), words[2].data()}, w.data(), slots.data(), count};
    if (m_lanes == band16::kBandRows)
      band16::WalkBand(b, m_S, m_W, m_D, endS.data(), endW.data());
    else
      band8::WalkBand(b, m_S, m_W, m_D, endS.data(), endW.data());
#endif
    for (int k = 0; k < count; ++k) ends[k] = {endS[k], endW[k], -8};
  }

  VecCell End() const { return (*this)[size() - 1]; }

  // What the bound reads.
  size_t size() const { return static_cast<size_t>(m_n); }
  VecCell operator[](size_t c) const { return {m_S[c], m_W[c], m_D[c] ? -4 : -8}; }
  int64_t MostValue(int64_t c) const {
#ifdef TESSARIN_VECTOR_BANDS
    if (m_lanes == band16::kBandRows) return band16::MostBoundValue(m_S, m_W, m_n, c);
    return band8::MostBoundValue(m_S, m_W, m_n, c);
#else
    return INT64_MAX / 4;
#endif
  }

 private:
  const CNucSequenceBase& m_read;
  const std::vector<int64_t>& m_weights;
  const int64_t m_n;
  [[maybe_unused]] const int m_lanes;  // rows a band
  const BandProfile* m_profile;
  int32_t *m_S, *m_W, *m_D;
  const uint8_t* m_codes;  // the vector's letters in walking order
};
// Stopping a vector search early without changing its answer.
//
// Every step of the search consumes one read residue of weight w and adds
// w * s to a cell's score and w to its weight, s being the residue's score
// against a vector letter or the gap score (-4 or -8). An end cell answers
// when its norm score * 16 / weight is at least the threshold and beats the
// best so far, which needs 16 * score - c * weight >= 0 for
// c = max(threshold, best + 1) (one less when c is not positive, for the
// division's truncation). Along any path that value only grows by
// w * (16 * s - c) a step: at most w * (16 * smax - c) for a step that
// consumes a vector letter against a residue, and at most w * (-64 - c) for
// a gap. A cell still m vector letters away from the end, with R rows left
// to walk, can therefore gain at most
//   (16 * smax - c) * min(m * wmax, sum w) + (-64 - c) * wmin * max(0, m - R)
// over the rows left (the second term: letters no row can take must be
// skipped). A path that starts afresh on a later row is a cell with value 0
// and m = the whole vector. When no cell and no fresh start can reach 0,
// no later end cell can answer, and the search stops with the answer the
// whole walk would give.
class CVectorBound {
 public:
  // weights: the read's base weights; rows are walked from first towards last.
  CVectorBound(const std::vector<int64_t>& weights, int64_t first, int64_t last) {
    m_smax = std::numeric_limits<int32_t>::min();
    for (const auto& row : g_NucScoreMatrix)
      for (int32_t v : row) m_smax = std::max(m_smax, v);
    // Totals of the rows after each row, in walking order.
    const int64_t count = std::abs(last - first) + 1, step = last >= first ? 1 : -1;
    m_sum.assign(static_cast<size_t>(count) + 1, 0);
    m_max.assign(static_cast<size_t>(count) + 1, 0);
    m_min.assign(static_cast<size_t>(count) + 1, INT64_MAX);
    for (int64_t k = count - 1; k >= 0; --k) {
      const int64_t w = weights[static_cast<size_t>(first + step * k)];
      m_sum[k] = m_sum[k + 1] + w;
      m_max[k] = std::max(m_max[k + 1], w);
      m_min[k] = std::min(m_min[k + 1], w);
    }
  }

  // Whether some cell (or a fresh start) may still lead to an end cell of
  // norm at least c. walked: rows done; lettersLeft(j): vector letters from
  // cell j to the end cell.
  // rowsLeft: the rows still to walk where an answer would count (at most
  // those left).
  template <class Cells, class LettersLeft>
  bool MayStillAnswer(const Cells& cells, int64_t walked, int64_t rowsLeft, int64_t threshold, int64_t bestNorm,
                      LettersLeft lettersLeft) const {
    int64_t c = std::max(threshold, bestNorm == INT64_MIN ? threshold : bestNorm + 1);
    if (c <= 0) --c;
    // Gaps that cost nothing leave no bound; a norm can never exceed 16 * smax.
    if (c <= -64) return true;
    if (c > 16 * int64_t(m_smax)) return false;
    const size_t k = static_cast<size_t>(walked);
    const int64_t rows = std::min(rowsLeft, static_cast<int64_t>(m_sum.size()) - 1 - static_cast<int64_t>(k));
    if (rows <= 0) return false;
    const int64_t a = 16 * int64_t(m_smax) - c, d = -64 - c;
    auto gain = [&](int64_t m) {
      int64_t g = a > 0 ? a * std::min(m * m_max[k], m_sum[k]) : 0;
      if (m > rows) g += d * m_min[k] * (m - rows);
      return g;
    };
    if (gain(static_cast<int64_t>(cells.size())) >= 0) return true;
    // No cell gains more than every row matching; most cells fall short of
    // that already.
    const int64_t most = a > 0 ? a * m_sum[k] : 0;
    if constexpr (requires { cells.MostValue(c); })
      if (cells.MostValue(c) + most < 0) return false;
    for (size_t j = 0; j < cells.size(); ++j) {
      const VecCell& cell = cells[j];
      const int64_t value = 16 * cell.score - c * cell.weight;
      if (value + most < 0) continue;
      if (value + gain(lettersLeft(static_cast<int64_t>(j))) >= 0) return true;
    }
    return false;
  }

 private:
  int32_t m_smax;
  std::vector<int64_t> m_sum, m_max, m_min;
};

// Rows between two looks at the bound: a look costs about one row.
constexpr int64_t kBoundInterval = 8;

// Whether the bounded walk may take this row and the next at once: rowsLeft
// rows remain (counting this one), walked rows are done after it. A look at
// the bound falls after the second row of a pair, never between the two.
bool PairRows(int64_t rowsLeft, int64_t walked) { return rowsLeft >= 2 && walked % kBoundInterval != 0; }
}  // namespace

CVectorMatch MatchVectorAt5Prime(const CNucSequenceBase& read, std::string_view v, int64_t lastUsefulEnd) {
  CVectorMatch best;
  int64_t len = read.GetLength(), n = static_cast<int64_t>(v.size());
  if (len == 0 || n == 0) return best;
  int64_t threshold = VectorThreshold();
  int64_t bestScore = INT64_MIN;
  std::vector<VecCell> cells;
  int64_t minEnd = std::min<int64_t>(n, 11) - 1;
  std::vector<int64_t> weights(static_cast<size_t>(len));
  for (int64_t i = 0; i < len; ++i) weights[static_cast<size_t>(i)] = BaseWeight(read, i);
  const CVectorBound bound(weights, 0, len - 1);
  // Takes row i's end cell; true when the search has no answer.
  auto afterRow = [&](int64_t i, const VecCell& c) {
    if (i >= minEnd) {
      int64_t norm = c.score * 16 / c.weight;
      if (norm > bestScore && norm >= threshold) {
        bestScore = norm;
        best = {i, static_cast<int32_t>(norm)};
      }
    }
    // The caller takes no match that ends after lastUsefulEnd, and a better
    // one found later only moves the answer further out: until a match is
    // found only the rows up to there count.
    return best.m_nPos > lastUsefulEnd || (i == lastUsefulEnd && best.m_nPos < 0);
  };
  if (const int lanes = CBandWalk::Lanes(len, n); lanes > 1) {
    CBandWalk walk(read, weights, v, true, lanes);
    walk.Start(0);
    if (afterRow(0, walk.End())) return {};
    std::array<VecCell, kMostBandRows> ends;
    for (int64_t i = 1; i < len;) {
      const int count = static_cast<int>(std::min<int64_t>(lanes, len - i));
      walk.Rows(i, 1, count, ends.data());
      for (int k = 0; k < count; ++k)
        if (afterRow(i + k, ends[k])) return {};
      i += count;
      const int64_t rowsLeft = best.m_nPos < 0 && lastUsefulEnd < len ? lastUsefulEnd - (i - 1) : len - i;
      if (!bound.MayStillAnswer(walk, i, rowsLeft, threshold, bestScore, [n](int64_t j) { return n - 1 - j; })) break;
    }
    return best.m_nPos > lastUsefulEnd ? CVectorMatch{} : best;
  }
  cells.resize(static_cast<size_t>(n));
  const CVectorCodes coded(v);
  for (int64_t i = 0; i < len; ++i) {
    int64_t w = weights[static_cast<size_t>(i)];
    if (i == 0) {
      for (int64_t j = 0; j < n; ++j) cells[j] = {w * NucScore(read.GetResidue(0), v[j]), w, -4};
    } else if (n >= 2 && PairRows(len - i, i + 1)) {
      const char r[2] = {read.GetResidue(i), read.GetResidue(i + 1)};
      if (afterRow(i, VectorStepCoded2<true>(cells.data(), n, r, weights.data() + i, coded.codes.data()))) return {};
      ++i;
    } else {
      VectorStepCoded<true>(cells.data(), n, read.GetResidue(i), w, coded.codes.data());
    }
    if (afterRow(i, cells[n - 1])) return {};
    const int64_t rowsLeft = best.m_nPos < 0 && lastUsefulEnd < len ? lastUsefulEnd - i : len - 1 - i;
    if ((i + 1) % kBoundInterval == 0 &&
        !bound.MayStillAnswer(cells, i + 1, rowsLeft, threshold, bestScore, [n](int64_t j) { return n - 1 - j; }))
      break;
  }
  return best.m_nPos > lastUsefulEnd ? CVectorMatch{} : best;
}

CVectorMatch MatchVectorAt3Prime(const CNucSequenceBase& read, int64_t from, std::string_view v) {
  CVectorMatch best;
  int64_t len = read.GetLength(), n = static_cast<int64_t>(v.size());
  from = std::max<int64_t>(from, 0);
  if (n == 0 || from >= len) return best;
  int64_t threshold = VectorThreshold();
  int64_t bestScore = INT64_MIN;
  std::vector<VecCell> cells;
  int64_t minResidues = std::min<int64_t>(n, 11);
  std::vector<int64_t> weights(static_cast<size_t>(len));
  for (int64_t i = from; i < len; ++i) weights[static_cast<size_t>(i)] = BaseWeight(read, i);
  const CVectorBound bound(weights, len - 1, from);
  auto afterRow = [&](int64_t i, const VecCell& c) {
    if (len - i >= minResidues) {
      int64_t norm = c.score * 16 / c.weight;
      if (norm > bestScore && norm >= threshold) {
        bestScore = norm;
        best = {i - from, static_cast<int32_t>(norm)};
      }
    }
  };
  if (const int lanes = CBandWalk::Lanes(len, n); lanes > 1) {
    CBandWalk walk(read, weights, v, false, lanes);
    walk.Start(len - 1);
    afterRow(len - 1, walk.End());
    std::array<VecCell, kMostBandRows> ends;
    for (int64_t i = len - 2; i >= from;) {
      const int count = static_cast<int>(std::min<int64_t>(lanes, i - from + 1));
      walk.Rows(i, -1, count, ends.data());
      for (int k = 0; k < count; ++k) afterRow(i - k, ends[k]);
      i -= count;
      if (!bound.MayStillAnswer(walk, len - 1 - i, i + 1 - from, threshold, bestScore,
                                 [n](int64_t j) { return n - 1 - j; }))
        break;
    }
    return best;
  }
  cells.resize(static_cast<size_t>(n));
  const CVectorCodes coded(v);
  for (int64_t i = len - 1; i >= from; --i) {
    int64_t w = weights[static_cast<size_t>(i)];
    if (i == len - 1) {
      for (int64_t j = 0; j < n; ++j) cells[j] = {w * NucScore(read.GetResidue(i), v[j]), w, -4};
    } else if (n >= 2 && PairRows(i - from + 1, len - i)) {
      const char r[2] = {read.GetResidue(i), read.GetResidue(i - 1)};
      const int64_t ws[2] = {w, weights[static_cast<size_t>(i - 1)]};
      afterRow(i, VectorStepCoded2<false>(cells.data(), n, r, ws, coded.codes.data()));
      --i;
    } else {
      VectorStepCoded<false>(cells.data(), n, read.GetResidue(i), w, coded.codes.data());
    }
    afterRow(i, cells[0]);
    if ((len - i) % kBoundInterval == 0 &&
        !bound.MayStillAnswer(cells, len - i, i - from, threshold, bestScore, [](int64_t j) { return j; }))
      break;
  }
  return best;
}

// --------------------------------------------------------- banded extension
//
// Both extensions run the same band in "travel" coordinates: row k and band
// position t stand for A[sA + dir*k] and B[sB + dir*t], dir +1 to the right
// and -1 to the left. A cell holds the best alignment from the start cell to
// that pair; moves come from the diagonal, from the row before (a gap in B:
// the A base faces a gap) or from the cell before in the row (a gap in A).

namespace {
constexpr int kBand = 13;
constexpr int kCentre = 6;
constexpr int64_t kMinusInf = INT64_MIN / 2;

struct BandCell {
  int64_t score = kMinusInf;
  int32_t gap = 0;  // the next gap's score: the gap opening or extension
  int8_t dir = 0;   // 0 diagonal (or start), 1 gap in B, -1 gap in A
};

struct BandRow {
  int64_t first;  // travel position of cell 0
  std::array<BandCell, kBand> cells;
};

int64_t AddScore(int64_t a, int64_t b) { return a <= kMinusInf ? kMinusInf : std::max(a + b, kMinusInf); }

// The rows of the band of the thread's current extension. An assembly
// aligns many thousands of pairs on each worker: reusing one buffer spares an
// allocation (and for long contigs fresh pages to fault in) per alignment.
std::vector<BandRow>& BandRows() {
  thread_local std::vector<BandRow> rows;
  return rows;
}

struct BandRun {
  std::vector<BandRow>& rows = BandRows();
  int64_t endK = -1, endT = -1, endScore = kMinusInf;
  bool haveEnd = false;
};

// Runs the band. Right: every anchor-row cell may start the alignment, and
// ends are taken at B's last base. Left: the alignment starts at the centre
// cell with startScore, and starts found at B's first base count only when
// not negative. Where the caller refuses any end scoring below useless, the
// band stops without an end once no end so far reaches it and no cell of the
// rows left can: a row's best rises by at most the best pair score per row.
BandRun RunBand(std::string_view a, std::string_view b, int64_t sA, int64_t sB, int dir, int64_t rowCount, int go,
                int ge, const CNucScoreMatrix& m, int64_t startScore, int64_t useless) {
  const bool right = dir > 0;
  auto A = [&](int64_t k) { return a[static_cast<size_t>(sA + dir * k)]; };
  auto B = [&](int64_t t) { return b[static_cast<size_t>(sB + dir * t)]; };
  auto score = [&](char x, char y) {
    return m[g_NucCodeIndex[static_cast<unsigned char>(x)]][g_NucCodeIndex[static_cast<unsigned char>(y)]];
  };
  // Travel positions available in B, and the last row (A's far end).
  const int64_t bLimit = right ? static_cast<int64_t>(b.size()) - sB : sB + 1;
  const int64_t lastRowOfA = right ? static_cast<int64_t>(a.size()) - 1 - sA : sA;
  // A gap placed before the first base of a sequence has no base to follow.
  auto gapInBAllowed = [&](int64_t t) { return right || sB - t > 0; };
  auto gapInAAllowed = [&](int64_t k) { return right || sA - k > 0; };

  // Positive gap scores could raise a row along itself: no stop then.
  int64_t bestPair = 0;
  for (const auto& row : m)
    for (int32_t v : row) bestPair = std::max<int64_t>(bestPair, v);
  const bool mayStop = go <= 0 && ge <= 0;
  const int64_t lastRow = std::min(rowCount - 1, lastRowOfA);

  BandRun run;
  // Most bands stop long before rowCount; a buffer grown by a long join is
  // not kept for the short extensions after it.
  constexpr size_t kKeptRows = size_t{1} << 16;
  if (run.rows.capacity() > kKeptRows && static_cast<size_t>(rowCount) <= kKeptRows)
    std::vector<BandRow>().swap(run.rows);
  run.rows.clear();
  run.rows.reserve(std::min<size_t>(static_cast<size_t>(rowCount), kKeptRows));
  std::array<BandCell, kBand> prev{}, cur{};
  int64_t first = -kCentre;
  int64_t bestEndRow = 0;
  for (int64_t k = 0; k < rowCount; ++k) {
    if (k > 0) first += 1;
    for (int u = 0; u < kBand; ++u) {
      int64_t t = first + u;
      BandCell c;
      if (t < 0 || t >= bLimit) {
        cur[u] = c;
        continue;
      }
      char ca = A(k), cb = B(t);
      if (k == 0) {
        if (right) {
          c = {score(ca, cb), go, 0};
        } else if (t == 0) {
          c = {startScore, go, 0};
        }
        if (u > 0 && gapInAAllowed(k)) {
          int64_t g = AddScore(cur[u - 1].score, cb == ' ' ? 0 : go);
          if (g > c.score) c = {g, cb == ' ' ? go : ge, -1};
        }
        cur[u] = c;
        continue;
      }
      int64_t diag = AddScore(prev[u].score, score(ca, cb));
      int64_t gapB = kMinusInf, gapA = kMinusInf;
      if (u + 1 < kBand && gapInBAllowed(t)) gapB = AddScore(prev[u + 1].score, ca == ' ' ? 0 : prev[u + 1].gap);
      if (u > 0 && gapInAAllowed(k)) gapA = AddScore(cur[u - 1].score, cb == ' ' ? 0 : cur[u - 1].gap);
      bool takeB = gapB > gapA;
      int64_t g = takeB ? gapB : gapA;
      if (g > diag) {
        char consumed = takeB ? ca : cb;
        c = {g, consumed == ' ' ? go : ge, static_cast<int8_t>(takeB ? 1 : -1)};
      } else {
        c = {diag, ((ca == ' ') != (cb == ' ')) ? ge : go, 0};
      }
      if (c.score <= kMinusInf) c = BandCell{};
      cur[u] = c;
    }
    // The row's best cell (the first of equal ones) and the last cell inside B.
    int bestU = 0, lastValid = -1;
    for (int u = 0; u < kBand; ++u) {
      if (cur[u].score > cur[bestU].score) bestU = u;
      if (first + u < bLimit && first + u >= 0) lastValid = u;
    }
    int64_t rowBest = cur[bestU].score;
    run.rows.push_back({first, cur});

    // Ends at the far base of B.
    int64_t endU = bLimit - 1 - first;
    if (endU >= 0 && endU < kBand && cur[endU].score > kMinusInf) {
      int64_t s = cur[endU].score;
      bool counts = right || s >= 0;
      // Only a strictly better end replaces the best, counted or not, so a
      // weaker start at B's first base does not hold off the stop.
      if (s > run.endScore) {
        if (counts) {
          run.endK = k;
          run.endT = bLimit - 1;
          run.haveEnd = true;
        }
        run.endScore = s;
        bestEndRow = k;
      }
    }
    if (k == lastRowOfA && rowBest > kMinusInf && (!run.haveEnd || rowBest > run.endScore)) {
      run.endK = k;
      run.endT = first + bestU;
      run.endScore = rowBest;
      run.haveEnd = true;
      break;
    }
    if (run.endScore > kMinusInf && rowBest < run.endScore && k > bestEndRow + 5) break;
    if (mayStop && run.endScore < useless && (rowBest <= kMinusInf || rowBest + (lastRow - k) * bestPair < useless)) {
      run.haveEnd = false;
      break;
    }

    // Keep the band on the best cell.
    if (k >= kCentre) {
      if (bestU >= 9) {
        for (int u = 0; u + 1 < kBand; ++u) cur[u] = cur[u + 1];
        cur[kBand - 1] = BandCell{};
        if (cur[0].dir == -1) cur[0] = BandCell{};
        first += 1;
      } else if (bestU <= 3 && bestU != lastValid) {
        for (int u = kBand - 1; u > 0; --u) cur[u] = cur[u - 1];
        cur[0] = BandCell{};
        first -= 1;
      }
    }
    prev = cur;
  }
  if (run.haveEnd && !right) run.endScore = run.rows[run.endK].cells[run.endT - run.rows[run.endK].first].score;
  return run;
}

const BandCell& CellAt(const BandRun& run, int64_t k, int64_t t) {
  const BandRow& row = run.rows[static_cast<size_t>(k)];
  return row.cells[static_cast<size_t>(t - row.first)];
}
}  // namespace

CBandedAlignment::CBandedAlignment(std::string_view a, std::string_view b, int64_t anchorA, int64_t anchorB,
                                   bool makeGapCounts, int gapOpen, int gapExtend, const CNucScoreMatrix& matrix) {
  if (makeGapCounts) {
    m_gapsA.assign(a.size(), 0);
    m_gapsB.assign(b.size(), 0);
  }
  ExtendRight(a, b, anchorA, anchorB, gapOpen, gapExtend, matrix);
  if (!Failed()) ExtendLeft(a, b, gapOpen, gapExtend, matrix);
}

void CBandedAlignment::ExtendRight(std::string_view a, std::string_view b, int64_t a0, int64_t b0, int go, int ge,
                                   const CNucScoreMatrix& m) {
  m_nScore = kFailed;
  int64_t lenA = static_cast<int64_t>(a.size()), lenB = static_cast<int64_t>(b.size());
  if (a0 < 0 || b0 < 0 || a0 >= lenA || b0 >= lenB) return;
  int64_t rows = std::min(lenA - a0, ((lenB - b0 + 7) * 5 - 5) / 4 + 13);
  const int64_t lowest = -(a0 + 2) * static_cast<int64_t>(m[0][0]);
  BandRun run = RunBand(a, b, a0, b0, 1, rows, go, ge, m, 0, lowest);
  if (!run.haveEnd) return;
  int64_t endA = a0 + run.endK, endB = b0 + run.endT;
  if (endA < lenA - 1 && endB < lenB - 1) return;
  if (run.endScore < lowest) return;

  // Trace back to the start cell, counting gaps; near the anchor the first
  // diagonal cell is enough, the left extension re-decides the rest.
  bool counting = !m_gapsA.empty();
  int64_t k = run.endK, t = run.endT;
  for (;;) {
    const BandCell& c = CellAt(run, k, t);
    if (k == 0 && c.dir == 0) break;
    if (a0 != 0 && c.dir == 0 && k <= 3) break;
    if (c.dir == 0) {
      --k;
      --t;
    } else if (c.dir == 1) {
      if (counting && m_gapsB[b0 + t] < UINT32_MAX) ++m_gapsB[b0 + t];
      --k;
    } else {
      if (counting && m_gapsA[a0 + k] < UINT32_MAX) ++m_gapsA[a0 + k];
      --t;
    }
  }
  m_nStartA = a0 + k;
  m_nStartB = b0 + t;
  m_nEndA = endA;
  m_nEndB = endB;
  m_nScore = run.endScore;
  const BandCell& start = CellAt(run, k, t);
  auto code = [](char c) { return g_NucCodeIndex[static_cast<unsigned char>(c)]; };
  m_nScoreFromStart = run.endScore - start.score + m[code(a[m_nStartA])][code(b[m_nStartB])];
}

void CBandedAlignment::ExtendLeft(std::string_view a, std::string_view b, int go, int ge, const CNucScoreMatrix& m) {
  if (Failed()) return;
  int64_t sA = m_nStartA, sB = m_nStartB;
  if (sA == 0 || sB == 0) return;
  int64_t rows = std::min(sA + 1, (sB * 5 + 40) / 4 + 13);
  BandRun run = RunBand(a, b, sA, sB, -1, rows, go, ge, m, m_nScoreFromStart, kMinusInf);
  if (!run.haveEnd) {
    m_nScore = kFailed;
    return;
  }
  int64_t total = run.endScore;
  int64_t k = run.endK, t = run.endT;
  bool counting = !m_gapsA.empty() && total >= 0;
  for (;;) {
    const BandCell& c = CellAt(run, k, t);
    if (k == 0 && c.dir == 0) break;
    if (c.dir == 0) {
      --k;
      --t;
    } else if (c.dir == 1) {
      // A[sA-k] faces a gap that lies after B[sB-t-1].
      if (counting && m_gapsB[sB - t - 1] < UINT32_MAX) ++m_gapsB[sB - t - 1];
      --k;
    } else {
      if (counting && m_gapsA[sA - k - 1] < UINT32_MAX) ++m_gapsA[sA - k - 1];
      --t;
    }
  }
  m_nStartA = sA - run.endK;
  m_nStartB = sB - run.endT;
  m_nScore = total;
}
