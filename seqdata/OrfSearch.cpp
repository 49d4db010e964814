#include "seqdata/OrfSearch.h"

#include <algorithm>
#include <array>

#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"

const uint32_t g_OrfFrameColours[3] = {0x000000, 0xFF0000, 0x0000FF};

ShowOrfMapFn g_pfnShowOrfMap = nullptr;

namespace {

// The codon-table index of the three bases at p, read forward or as the
// reverse strand's codon (complements of p + 2, p + 1, p).
inline int ForwardIndex(const char* r) { return ResidueMask(r[0]) * 256 + ResidueMask(r[1]) * 16 + ResidueMask(r[2]); }
inline int ReverseIndex(const char* r) {
  return ResidueMask(Complement(r[2])) * 256 + ResidueMask(Complement(r[1])) * 16 + ResidueMask(Complement(r[0]));
}

// G+C weight of a base: 2 when all its bases are C or G, 1 when some are
// (two- and three-base codes), 0 otherwise (N included).
const std::array<uint8_t, 256> kGcWeight = [] {
  std::array<uint8_t, 256> w{};
  for (int c = 0; c < 256; ++c) {
    int m = g_ResidueMask[c];
    if (m == 0 || m == 15) continue;
    const int cg = 2 | 8;  // C and G in the T C A G bit order
    w[c] = (m & ~cg) == 0 ? 2 : (m & cg) ? 1 : 0;
  }
  return w;
}();

int Percent(int64_t done, int64_t total) { return static_cast<int>(100 * done / total); }

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// One frame's line of the G+C plot, kept at the resolution of the map's x
// unit: the map is at most 27,000 units wide whatever the sequence's length,
// so on long sequences dozens of points share each x. A one-pixel line
// through points of one x covers the column from its lowest to its highest
// point, and where it goes on from there depends only on which way it first
// and last moved, however coarsely y is mapped to pixels. Those are decided
// by the points that reach a new high or low counting from the run's first
// point, and counting back from its last: a run keeps those (its first,
// last and extremes among them) and drops the rest. Thicker lines cover the
// same shape either way.
class CPlotLine {
 public:
  CPlotLine(std::vector<POINT>& points, int64_t top, int64_t window)
      : m_points(points), m_nTop(top), m_nWindow(window) {}

  // The point of count c (the window's G+C weight) at x; x never decreases.
  void Add(int64_t x, int32_t c) {
    if (x != m_nX) {
      Flush();
      m_nX = x;
    }
    m_run.push_back(c);
  }
  void Finish() {
    Flush();
    m_points.shrink_to_fit();
  }

 private:
  // 100 % at top, 0 % at top + 400.
  LONG Y(int64_t c) const { return LONG(m_nTop + 400 - ((c * 400 / m_nWindow) * 3 / 2)); }
  void Flush() {
    const size_t n = m_run.size();
    if (n == 0) return;
    m_keep.assign(n, false);
    // From i towards stop, the points that reach a new high or low.
    auto markRecords = [&](size_t i, size_t stop, ptrdiff_t step) {
      int32_t lo = m_run[i], hi = m_run[i];
      m_keep[i] = true;
      for (i += size_t(step); i != stop; i += size_t(step)) {
        const int32_t c = m_run[i];
        if (c < lo || c > hi) m_keep[i] = true;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
      }
    };
    markRecords(0, n, 1);
    markRecords(n - 1, size_t(-1), -1);
    for (size_t i = 0; i < n; ++i)
      if (m_keep[i]) m_points.push_back(POINT{LONG(m_nX), Y(m_run[i])});
    m_run.clear();
  }

  std::vector<POINT>& m_points;
  int64_t m_nTop, m_nWindow;
  int64_t m_nX = -1;
  std::vector<int32_t> m_run;  // the counts of the points at m_nX
  std::vector<bool> m_keep;
};

}  // namespace

bool IsStartCodonAt(int geneticCode, const CNucSequenceBase& seq, int64_t pos) {
  return GetCodonTable(geneticCode)[ForwardIndex(seq.GetResidues() + pos)].m_bStart != 0;
}

void GetOrfRange(const COrfOptions& o, int64_t length, int64_t& start, int64_t& end) {
  if (o.m_bWholeSequence) {
    start = 0;
    end = length;
    return;
  }
  end = std::max<int64_t>(std::min(o.m_nTo + o.m_nOrigin, length), 0);
  start = std::max<int64_t>(std::min(o.m_nFrom - 1 + o.m_nOrigin, end), 0);
}

int64_t OrfMapWidth(int64_t rangeLength) { return std::min<int64_t>(rangeLength / 20000 + 1, 5) * 5400; }

bool SearchOrfs(const CNucSequenceBase& seq, const COrfOptions& o, int64_t plotTop, COrfResult& result,
                const COrfProgress& progress) {
  const int64_t len = seq.GetLength();
  int64_t start, end;
  GetOrfRange(o, len, start, end);
  result.m_nStart = start;
  result.m_nEnd = end;
  result.m_hits.clear();
  for (auto& p : result.m_plot) p.clear();
  result.m_nWindow = 0;
  const int64_t rangeLen = end - start;
  const int64_t W = OrfMapWidth(rangeLen);
  result.m_nMapWidth = W;
  if (rangeLen <= 0) return true;

  const CCodonEntry* table = GetCodonTable(o.m_nGeneticCode);
  const char* r = seq.GetResidues();
  const int64_t minLen = o.m_nMinLength;
  const int i0 = o.m_bForward ? 0 : 3;
  int64_t total = (o.m_bForward ? rangeLen : 0) + (o.m_bReverse ? rangeLen : 0);
  if (total == 0) total = 1;
  auto setProgress = [&](int64_t done) {
    if (progress.m_pPercent) progress.m_pPercent->store(Percent(done, total), std::memory_order_relaxed);
  };
  // Progress is written and cancel polled once per this many positions.
  constexpr int64_t kPollMask = 0xFFFF;

  if (o.m_bForward) {
    int64_t open[3];
    for (int k = 0; k < 3; ++k) open[k] = o.m_bWholeSequence ? k : -1;
    for (int64_t u = start; u <= end; ++u) {
      if (((u - start) & kPollMask) == 0) {
        if (progress.Cancelled()) return false;
        setProgress(u - start);
      }
      const int k = static_cast<int>(u % 3);
      const int64_t s = open[k];
      if (s < 0) {
        if (u < end - 2 && table[ForwardIndex(r + u)].m_bStart) open[k] = u;
      } else if (u >= end - 2 || table[ForwardIndex(r + u)].m_cAmino == '*') {
        if (u - s >= minLen) {
          int64_t x1 = (s - start) * W / rangeLen;
          result.m_hits.push_back({s, u, k, g_OrfFrameColours[k], x1, x1 + W * (u - s) / rangeLen});
        }
        open[k] = -1;
      }
    }
  }
  if (o.m_bReverse) {
    const int64_t base = o.m_bForward ? rangeLen : 0;
    int64_t open[3];
    for (int k = 0; k < 3; ++k) open[k] = o.m_bWholeSequence ? len - k : -1;
    for (int64_t p = end - 3; p >= start - 3; --p) {
      if (((end - 3 - p) & kPollMask) == 0) {
        if (progress.Cancelled()) return false;
        setProgress(base + (end - 3 - p));
      }
      const int k = static_cast<int>(((len - p - 3) % 3 + 3) % 3);
      const int64_t q = p + 3;
      const int64_t s = open[k];
      if (s < 0) {
        if (p >= start && table[ReverseIndex(r + p)].m_bStart) open[k] = q;
      } else if (p < start || table[ReverseIndex(r + p)].m_cAmino == '*') {
        if (s - q >= minLen) {
          int64_t x1 = (q - start) * W / rangeLen;
          result.m_hits.push_back({s, q, k + 3 - i0, g_OrfFrameColours[(q + 1) % 3], x1, x1 + W * (s - q) / rangeLen});
        }
        open[k] = -1;
      }
    }
  }

  // The G+C frame plot: a window of whole codons, at least one.
  const int64_t w = o.m_nWindow / 3 * 3;
  if (w < 3 || w > len - start - 2) {
    setProgress(total);
    return true;
  }
  result.m_nWindow = static_cast<int32_t>(w);
  const int startPercent = progress.m_pPercent ? progress.m_pPercent->load() : 0;
  int64_t c[3] = {0, 0, 0};
  auto weight = [&](int64_t i) { return kGcWeight[static_cast<unsigned char>(r[i])]; };
  for (int64_t j = start; j < start + w; ++j) c[j % 3] += weight(j + 2);
  const int64_t stop = std::min(end + w, len - 2);
  CPlotLine lines[3] = {{result.m_plot[0], plotTop, w}, {result.m_plot[1], plotTop, w}, {result.m_plot[2], plotTop, w}};
  // x = (s - start) * W / rangeLen, stepped forward at the positions where it grows.
  int64_t x = 0, nextX = start + CeilDiv(rangeLen, W);
  int k = static_cast<int>((start + w) % 3);
  for (int64_t i = start + w; i < stop; ++i) {
    if (((i - start) & kPollMask) == 0) {
      if (progress.Cancelled()) return false;
      if (progress.m_pPercent) progress.m_pPercent->store(startPercent + Percent(i - start, total));
    }
    const int64_t s = i - w;
    if (s >= nextX) {
      x = (s - start) * W / rangeLen;
      nextX = start + CeilDiv((x + 1) * rangeLen, W);
    }
    lines[k].Add(x, int32_t(c[k]));
    c[k] -= weight(s + 2);
    c[k] += weight(i + 2);
    k = k == 2 ? 0 : k + 1;
  }
  for (CPlotLine& line : lines) line.Finish();
  return true;
}
