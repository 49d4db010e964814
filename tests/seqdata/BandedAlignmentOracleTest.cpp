// The banded extension against a plain dynamic program over a full matrix.
//
// The oracle keeps every cell of the matrix, indexed by real positions, and
// marks which cells the band holds on each row; it applies the extension's
// rules (scores, gap costs, ties, re-centring, ends, the stop after 5 rows)
// cell by cell, without the kernel's rolling 13-cell rows and index shifts.
// Seeded random pairs with planted overlaps (substitutions, insertions,
// deletions, blanks, anchors off the diagonal up to the band's edges) must
// give the same score, start, end and gap columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "seqdata/Alignment.h"

namespace {
constexpr int64_t kNeg = INT64_MIN / 2;
constexpr int64_t kWidth = 13, kHalf = 6;

int64_t Add(int64_t a, int64_t b) { return a <= kNeg ? kNeg : std::max(a + b, kNeg); }

struct Cell {
  int64_t score = kNeg, gap = 0;
  int dir = 0;  // 0 diagonal or start, 1 gap in B (A base faces a gap), -1 gap in A
};

// One extension in "travel" coordinates: row k is A[sA + dir*k], column t is
// B[sB + dir*t].
struct OracleRun {
  std::vector<std::vector<Cell>> cells;  // [row][column], every column of B
  bool haveEnd = false;
  int64_t endK = -1, endT = -1, endScore = kNeg;
  int moves = 0;         // re-centrings of the band
  bool stopped = false;  // ended by the 5-row rule
};

OracleRun RunOracle(const std::string& a, const std::string& b, int64_t sA, int64_t sB, int dir, int64_t rowCount,
                    int go, int ge, const CNucScoreMatrix& m, int64_t startScore) {
  const bool right = dir > 0;
  auto A = [&](int64_t k) { return a[static_cast<size_t>(sA + dir * k)]; };
  auto B = [&](int64_t t) { return b[static_cast<size_t>(sB + dir * t)]; };
  auto M = [&](char x, char y) {
    return m[g_NucCodeIndex[static_cast<unsigned char>(x)]][g_NucCodeIndex[static_cast<unsigned char>(y)]];
  };
  const int64_t columns = right ? static_cast<int64_t>(b.size()) - sB : sB + 1;
  const int64_t lastRow = right ? static_cast<int64_t>(a.size()) - 1 - sA : sA;

  OracleRun run;
  run.cells.assign(static_cast<size_t>(rowCount), std::vector<Cell>(static_cast<size_t>(columns)));
  // What the next row may read of row k: the band after its move, minus
  // gap cells whose origin the move left behind.
  std::vector<std::vector<bool>> readable(static_cast<size_t>(rowCount), std::vector<bool>(columns, false));
  auto get = [&](int64_t k, int64_t t) -> const Cell& {
    static const Cell none;
    if (t < 0 || t >= columns || !readable[k][t]) return none;
    return run.cells[k][t];
  };
  int64_t lo = -kHalf, bestEndRow = 0;
  for (int64_t k = 0; k < rowCount; ++k) {
    if (k > 0) ++lo;
    auto& row = run.cells[k];
    for (int64_t t = std::max<int64_t>(lo, 0); t < std::min(lo + kWidth, columns); ++t) {
      Cell c;
      const char ca = A(k), cb = B(t);
      const bool leftInBand = t - 1 >= lo && t - 1 >= 0;
      const bool gapInAOk = right || sA - k > 0;
      if (k == 0) {
        if (right)
          c = {M(ca, cb), go, 0};
        else if (t == 0)
          c = {startScore, go, 0};
        if (leftInBand && gapInAOk) {
          int64_t g = Add(row[t - 1].score, cb == ' ' ? 0 : go);
          if (g > c.score) c = {g, cb == ' ' ? go : ge, -1};
        }
        row[t] = c;
        continue;
      }
      const Cell& up = get(k - 1, t);
      const Cell& diagCell = get(k - 1, t - 1);
      int64_t diag = Add(diagCell.score, M(ca, cb));
      int64_t gapB = kNeg, gapA = kNeg;
      if ((right || sB - t > 0) && up.score > kNeg) gapB = Add(up.score, ca == ' ' ? 0 : up.gap);
      if (leftInBand && gapInAOk) gapA = Add(row[t - 1].score, cb == ' ' ? 0 : row[t - 1].gap);
      const bool takeB = gapB > gapA;
      const int64_t g = takeB ? gapB : gapA;
      if (g > diag) {
        const char consumed = takeB ? ca : cb;
        c = {g, consumed == ' ' ? go : ge, takeB ? 1 : -1};
      } else {
        c = {diag, ((ca == ' ') != (cb == ' ')) ? ge : go, 0};
      }
      if (c.score <= kNeg) c = Cell{};
      row[t] = c;
    }
    // The row's best cell over all 13 band positions (outside B counts as
    // minus infinity); the first of equal ones.
    int64_t bestT = lo, bestScore = kNeg, lastValidT = kNeg;
    for (int64_t t = lo; t < lo + kWidth; ++t) {
      const int64_t s = t >= 0 && t < columns ? row[t].score : kNeg;
      if (s > bestScore) bestScore = s, bestT = t;
      if (t >= 0 && t < columns) lastValidT = t;
    }
    const int64_t endT = columns - 1;
    if (endT >= lo && endT < lo + kWidth && row[endT].score > kNeg) {
      const int64_t s = row[endT].score;
      if (s > run.endScore) {
        if (right || s >= 0) {
          run.haveEnd = true;
          run.endK = k;
          run.endT = endT;
        }
        run.endScore = s;
        bestEndRow = k;
      }
    }
    if (k == lastRow && bestScore > kNeg && (!run.haveEnd || bestScore > run.endScore)) {
      run.haveEnd = true;
      run.endK = k;
      run.endT = bestT;
      run.endScore = bestScore;
      break;
    }
    if (run.endScore > kNeg && bestScore < run.endScore && k > bestEndRow + 5) {
      run.stopped = true;
      break;
    }

    int64_t keepFrom = lo, keepTo = lo + kWidth;  // columns the next row may read
    if (k >= kHalf) {
      if (bestT - lo >= 9) {
        keepFrom = lo + 1;
        ++keepTo;
        // A gap-in-A cell now first in the band has lost its origin.
        if (keepFrom >= 0 && keepFrom < columns && row[keepFrom].dir == -1) ++keepFrom;
        ++lo;
        ++run.moves;
      } else if (bestT - lo <= 3 && bestT != lastValidT) {
        --keepFrom;
        --keepTo;
        --lo;
        ++run.moves;
      }
    }
    for (int64_t t = std::max<int64_t>(keepFrom, 0); t < std::min(keepTo, columns); ++t) readable[k][t] = true;
  }
  if (run.haveEnd && !right) run.endScore = run.cells[run.endK][run.endT].score;
  return run;
}

struct Result {
  int64_t score = CBandedAlignment::kFailed, startA = 0, startB = 0, endA = 0, endB = 0;
  std::vector<uint32_t> gapsA, gapsB;
  bool operator==(const Result&) const = default;
};

std::string Describe(const Result& r) {
  std::ostringstream os;
  os << "score " << r.score << " start " << r.startA << "," << r.startB << " end " << r.endA << "," << r.endB
     << " gapsA";
  for (size_t i = 0; i < r.gapsA.size(); ++i)
    if (r.gapsA[i]) os << " " << i << ":" << r.gapsA[i];
  os << " gapsB";
  for (size_t i = 0; i < r.gapsB.size(); ++i)
    if (r.gapsB[i]) os << " " << i << ":" << r.gapsB[i];
  return os.str();
}

// What a case exercised, so the table can show it reached the band's rules.
struct Coverage {
  int moved = 0, stopped = 0, leftFailed = 0;
};

// Right extension, then left from where it starts, with gap counts.
Result Oracle(const std::string& a, const std::string& b, int64_t a0, int64_t b0, int go, int ge,
              const CNucScoreMatrix& m, Coverage& seen) {
  Result r;
  r.gapsA.assign(a.size(), 0);
  r.gapsB.assign(b.size(), 0);
  const int64_t lenA = static_cast<int64_t>(a.size()), lenB = static_cast<int64_t>(b.size());
  const int64_t rows = std::min(lenA - a0, ((lenB - b0 + 7) * 5 - 5) / 4 + 13);
  OracleRun right = RunOracle(a, b, a0, b0, 1, rows, go, ge, m, 0);
  seen.moved += right.moves > 0;
  seen.stopped += right.stopped;
  if (!right.haveEnd) return r;
  const int64_t endA = a0 + right.endK, endB = b0 + right.endT;
  if (endA < lenA - 1 && endB < lenB - 1) return r;
  if (right.endScore < -(a0 + 2) * static_cast<int64_t>(m[0][0])) return r;
  int64_t k = right.endK, t = right.endT;
  for (;;) {
    const Cell& c = right.cells[k][t];
    if (k == 0 && c.dir == 0) break;
    if (a0 != 0 && c.dir == 0 && k <= 3) break;
    if (c.dir == 0)
      --k, --t;
    else if (c.dir == 1)
      ++r.gapsB[b0 + t], --k;
    else
      ++r.gapsA[a0 + k], --t;
  }
  int64_t sA = a0 + k, sB = b0 + t;
  auto M = [&](char x, char y) {
    return m[g_NucCodeIndex[static_cast<unsigned char>(x)]][g_NucCodeIndex[static_cast<unsigned char>(y)]];
  };
  // The left extension continues with the right one's score from its start
  // cell on, that cell's own pair included.
  const int64_t fromStart = right.endScore - right.cells[k][t].score + M(a[sA], b[sB]);
  r.endA = endA;
  r.endB = endB;
  r.startA = sA;
  r.startB = sB;
  r.score = right.endScore;
  if (sA == 0 || sB == 0) return r;

  const int64_t leftRows = std::min(sA + 1, (sB * 5 + 40) / 4 + 13);
  OracleRun left = RunOracle(a, b, sA, sB, -1, leftRows, go, ge, m, fromStart);
  seen.moved += left.moves > 0;
  seen.stopped += left.stopped;
  seen.leftFailed += !left.haveEnd;
  if (!left.haveEnd) return Result{CBandedAlignment::kFailed, 0, 0, 0, 0, r.gapsA, r.gapsB};
  std::vector<uint32_t> gapsA = r.gapsA, gapsB = r.gapsB;
  k = left.endK;
  t = left.endT;
  for (;;) {
    const Cell& c = left.cells[k][t];
    if (k == 0 && c.dir == 0) break;
    if (c.dir == 0)
      --k, --t;
    else if (c.dir == 1)
      ++gapsB[sB - t - 1], --k;
    else
      ++gapsA[sA - k - 1], --t;
  }
  if (left.endScore >= 0) {
    r.gapsA = gapsA;
    r.gapsB = gapsB;
  }
  r.startA = sA - left.endK;
  r.startB = sB - left.endT;
  r.score = left.endScore;
  return r;
}

Result Kernel(const std::string& a, const std::string& b, int64_t a0, int64_t b0, int go, int ge,
              const CNucScoreMatrix& m) {
  CBandedAlignment al(a, b, a0, b0, true, go, ge, m);
  Result r;
  r.score = al.m_nScore;
  r.gapsA = al.m_gapsA;
  r.gapsB = al.m_gapsB;
  if (!al.Failed()) {
    r.startA = al.m_nStartA;
    r.startB = al.m_nStartB;
    r.endA = al.m_nEndA;
    r.endB = al.m_nEndB;
  }
  return r;
}

// A copy of src with random substitutions, insertions and deletions at the
// given rate (per thousand bases), and now and then a blank.
std::string Mutate(const std::string& src, int perMille, bool blanks, std::mt19937& rng) {
  std::string out;
  for (char c : src) {
    const int roll = static_cast<int>(rng() % 1000);
    if (roll < perMille / 3) {
      out += "ACGT"[rng() % 4];  // substitution (sometimes the same base)
    } else if (roll < 2 * perMille / 3) {
      out += c;
      out += "ACGT"[rng() % 4];  // insertion
    } else if (roll < perMille) {
      // deletion
    } else {
      out += c;
    }
    if (blanks && rng() % 40 == 0) out += ' ';
  }
  return out;
}

std::string Random(size_t n, std::mt19937& rng) {
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}
}  // namespace

TEST(BandedAlignmentOracle, MatchesAFullMatrixOnPlantedOverlaps) {
  struct Scores {
    int match, mismatch, gap, go, ge;
  };
  // The kernels' scores, the assembler's gap costs, and an open cost below
  // the extension cost.
  const Scores scoreSets[] = {
      {2, -6, -4, -4, -4}, {2, -6, -4, -50, -100}, {2, -6, -4, -9, -3}, {18, -99, -50, -50, -100}};
  std::mt19937 rng(20261212);
  int cases = 0, joined = 0, shifted = 0, gapped = 0;
  Coverage seen;
  for (const Scores& s : scoreSets) {
    CNucScoreMatrix m;
    BuildNucScoreMatrix(m, s.match, s.mismatch, s.gap);
    for (int i = 0; i < 400; ++i) {
      // A source genome; A and B are overlapping windows of it, either one
      // leading, B with errors and sometimes blanks.
      const std::string src = Random(60 + rng() % 140, rng);
      const int64_t len = static_cast<int64_t>(src.size());
      const int64_t cut1 = static_cast<int64_t>(rng() % (len / 2)), cut2 = len / 2 + rng() % (len / 2);
      const bool aLeads = rng() % 2;
      std::string a = aLeads ? src.substr(0, cut2) : src.substr(cut1);
      std::string b = aLeads ? src.substr(cut1) : src.substr(0, cut2);
      const int rate = std::vector<int>{0, 10, 40, 120}[rng() % 4];
      b = Mutate(b, rate, rng() % 3 == 0, rng);
      if (rng() % 3 == 0) a = Mutate(a, rate / 2, rng() % 3 == 0, rng);
      if (rng() % 10 == 0) b = Random(b.size(), rng);  // unrelated pairs fail
      if (a.empty() || b.empty()) continue;
      // Anchor: a shared position, moved off the diagonal by up to 8 (the
      // band reaches 6 to each side).
      const int64_t shared = static_cast<int64_t>(rng() % (cut2 - cut1 + 1));
      int64_t a0 = aLeads ? cut1 + shared : shared;
      int64_t b0 = aLeads ? shared : cut1 + shared;
      b0 += static_cast<int64_t>(rng() % 17) - 8;
      a0 = std::clamp<int64_t>(a0, 0, static_cast<int64_t>(a.size()) - 1);
      b0 = std::clamp<int64_t>(b0, 0, static_cast<int64_t>(b.size()) - 1);

      const Result want = Oracle(a, b, a0, b0, s.go, s.ge, m, seen);
      const Result got = Kernel(a, b, a0, b0, s.go, s.ge, m);
      ++cases;
      if (want.score != CBandedAlignment::kFailed) {
        ++joined;
        if (b0 - a0 != want.startB - want.startA || want.endB - want.endA != want.startB - want.startA) ++shifted;
        for (uint32_t g : want.gapsA) gapped += g > 0;
      }
      ASSERT_EQ(got, want) << "scores " << s.match << "/" << s.mismatch << "/" << s.gap << " gaps " << s.go << "/"
                           << s.ge << "\nA \"" << a << "\"\nB \"" << b << "\"\nanchors " << a0 << ", " << b0
                           << "\nkernel " << Describe(got) << "\noracle " << Describe(want);
    }
  }
  // The table reached what it is meant to: many joins, some off the anchor's
  // diagonal, some with gap columns, moving bands, stops after 5 rows, left
  // extensions that fail, and some failures overall.
  EXPECT_GT(joined, cases / 3);
  EXPECT_LT(joined, cases);
  EXPECT_GT(shifted, 100);
  EXPECT_GT(gapped, 100);
  EXPECT_GT(seen.moved, 200);
  EXPECT_GT(seen.stopped, 200);
  EXPECT_GT(seen.leftFailed, 20);
}
