// Lanes, and the linear and circular layouts of sequence maps.
#include "maps/MapLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "appcore/AppSettings.h"
#include "maps/GraphicsDoc.h"
#include "platform/Dc.h"
#include "seqdata/Sequence.h"
#include "shell/FontCache.h"

// ---- lanes ----

namespace {

using Run = CCellRuns::Run;

// The cells interval [a, b] covers: two runs when it wraps, none when it is
// empty.
void CellsOf(int a, int b, std::vector<Run>& runs) {
  runs.clear();
  if (b < a) {
    if (b > 0) runs.push_back(Run{0, b});
    if (a < INT_MAX) runs.push_back(Run{a, int64_t(INT_MAX)});
  } else if (a < b) {
    runs.push_back(Run{a, b});
  }
}

}  // namespace

bool CCellRuns::Meets(int64_t a, int64_t b) const {
  if (a >= b) return false;
  auto it = std::upper_bound(m_runs.begin(), m_runs.end(), a, [](int64_t v, const Run& r) { return v < r.end; });
  return it != m_runs.end() && it->start < b;
}

void CCellRuns::Outside(const std::vector<Run>& runs, std::vector<Run>& out) const {
  out.clear();
  for (const Run& r : runs) {
    int64_t from = r.start;
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), r.start,
                               [](int64_t v, const Run& x) { return v < x.end; });
    for (; it != m_runs.end() && it->start < r.end; ++it) {
      if (it->start > from) out.push_back(Run{from, it->start});
      from = std::max(from, it->end);
    }
    if (from < r.end) out.push_back(Run{from, r.end});
  }
}

void CCellRuns::Inside(const std::vector<Run>& runs, std::vector<Run>& out) const {
  out.clear();
  for (const Run& r : runs) {
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), r.start,
                               [](int64_t v, const Run& x) { return v < x.end; });
    for (; it != m_runs.end() && it->start < r.end; ++it)
      out.push_back(Run{std::max(r.start, it->start), std::min(r.end, it->end)});
  }
}

void CCellRuns::Add(const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    auto next = std::lower_bound(m_runs.begin(), m_runs.end(), r.start,
                                 [](const Run& x, int64_t v) { return x.start < v; });
    // Runs that touch become one, so that a covered stretch is one run.
    const bool joinsPrevious = next != m_runs.begin() && std::prev(next)->end == r.start;
    const bool joinsNext = next != m_runs.end() && next->start == r.end;
    if (joinsPrevious && joinsNext) {
      std::prev(next)->end = next->end;
      m_runs.erase(next);
    } else if (joinsPrevious) {
      std::prev(next)->end = r.end;
    } else if (joinsNext) {
      next->start = r.start;
    } else {
      m_runs.insert(next, r);
    }
  }
}

const CLane& CLaneList::Lane(int n) {
  if (n < 0) n = 0;
  if (n >= Count()) Resize(n + 1);
  Flush();
  return m_lanes[size_t(n)];
}

void CLaneList::Flush() const {
  for (const CPending& p : m_pending) {
    CLane& lane = m_lanes[size_t(p.lane)];
    if (p.b < p.a) {
      Insert(lane, p.a, INT_MAX);
      Insert(lane, 0, p.b);
    } else {
      Insert(lane, p.a, p.b);
    }
  }
  m_pending.clear();
}

void CLaneList::Resize(int n) {
  n = std::max(0, n);
  const bool shrinks = n < Count();
  if (shrinks) Flush();
  m_lanes.resize(size_t(n));
  if (n > m_endsBase || shrinks) RebuildEnds(shrinks);
  if (shrinks) {
    m_levels.clear();
    m_cellsBuilt = false;
  } else if (m_cellsBuilt) {
    SizeLevels();
  }
}

void CLaneList::SizeLevels() const {
  // Level k has a group for every 2^k lanes begun, up to one group for all.
  for (size_t k = 0;; ++k) {
    const size_t groups = (size_t(Count()) + (size_t(1) << k) - 1) >> k;
    if (k == m_levels.size()) m_levels.emplace_back();
    if (m_levels[k].size() < groups) m_levels[k].resize(groups);
    if (groups <= 1) break;
  }
}

void CLaneList::BuildCells() const {
  Flush();
  m_cellsBuilt = true;
  SizeLevels();
  for (int i = 0; i < Count(); ++i) {
    const CLane& lane = m_lanes[size_t(i)];
    if (lane.full) {
      m_cells.assign(1, Run{INT64_MIN, INT64_MAX});
      Cover(i);
    }
    for (const CPlacedInterval& item : lane.items) {
      if (item.start >= item.end) continue;
      m_cells.assign(1, Run{item.start, item.end});
      Cover(i);
    }
  }
}

void CLaneList::Cover(int n) const {
  if (!m_cellsBuilt) return;
  size_t node = size_t(n);
  m_levels[0][node].Outside(m_cells, m_newCells);
  // What a lane newly covers is newly covered by its group as far as the
  // other lanes of the group cover it too.
  for (size_t level = 0; !m_newCells.empty(); ++level) {
    m_levels[level][node].Add(m_newCells);
    const size_t sibling = node ^ 1;
    if (level + 1 == m_levels.size() || sibling >= m_levels[level].size()) break;
    m_levels[level][sibling].Inside(m_newCells, m_cells);
    std::swap(m_cells, m_newCells);
    node >>= 1;
  }
}

void CLaneList::RebuildEnds(bool fromItems) {
  int base = 1;
  while (base < Count()) base *= 2;
  std::vector<int32_t> ends(size_t(2 * base), INT_MIN);
  for (int i = 0; i < Count(); ++i) {
    if (!fromItems) {
      // The lanes kept keep their ends; added ones are empty.
      if (i < m_endsBase) ends[size_t(base + i)] = m_ends[size_t(m_endsBase + i)];
      continue;
    }
    const CLane& lane = m_lanes[size_t(i)];
    int32_t end = lane.full ? INT_MAX : INT_MIN;
    for (const CPlacedInterval& item : lane.items) end = std::max(end, item.end);
    ends[size_t(base + i)] = end;
  }
  m_endsBase = base;
  m_ends = std::move(ends);
  for (int i = base - 1; i >= 1; --i) m_ends[size_t(i)] = std::min(m_ends[size_t(2 * i)], m_ends[size_t(2 * i + 1)]);
}

void CLaneList::Note(int n, int32_t start, int32_t end) {
  if (end < start) m_oddItems = true;
  m_maxStart = std::max(m_maxStart, start);
  size_t i = size_t(m_endsBase + n);
  if (m_ends[i] >= end) return;
  m_ends[i] = end;
  for (i /= 2; i >= 1; i /= 2) {
    const int32_t least = std::min(m_ends[2 * i], m_ends[2 * i + 1]);
    if (m_ends[i] == least) break;
    m_ends[i] = least;
  }
}

int CLaneList::FindEndingBy(size_t node, int lo, int hi, int32_t a, int from, int below) const {
  if (hi <= from || lo >= below || m_ends[node] > a) return -1;
  if (hi - lo == 1) return lo;
  const int mid = lo + (hi - lo) / 2;
  const int found = FindEndingBy(2 * node, lo, mid, a, from, below);
  return found >= 0 ? found : FindEndingBy(2 * node + 1, mid, hi, a, from, below);
}

int CLaneList::FirstEndingBy(int32_t a, int from, int below) const {
  if (from == 0 && m_endsBase > 0) {
    // From the first lane on: straight down to the leftmost leaf that ends
    // by a, unless the way leads to lanes from `below` on.
    if (m_ends[1] > a) return std::max(m_endsBase, Count());
    size_t i = 1;
    for (int first = 0, span = m_endsBase; i < size_t(m_endsBase);) {
      span /= 2;
      if (m_ends[2 * i] <= a) {
        i = 2 * i;
      } else {
        i = 2 * i + 1;
        if ((first += span) >= below) return below;
      }
    }
    return int(i) - m_endsBase;
  }
  const int found = m_endsBase > 0 ? FindEndingBy(1, 0, m_endsBase, a, from, below) : -1;
  return found >= 0 ? found : std::max(from, Count());
}

bool CLaneList::FitsIn(const CLane& lane, int a, int b) {
  // Intervals never overlap one another, so their ends rise with their
  // starts: of those starting before b only the last can reach past a.
  auto it = std::lower_bound(lane.items.begin(), lane.items.end(), b,
                             [](const CPlacedInterval& i, int v) { return i.start < v; });
  if (it == lane.items.begin()) return true;
  return std::prev(it)->end <= a;
}

bool CLaneList::Fits(int a, int b, int n) const {
  if (n >= Count()) return true;
  Flush();
  const CLane& lane = m_lanes[size_t(std::max(0, n))];
  if (lane.full) return false;
  if (b < a) return FitsIn(lane, a, INT_MAX) && FitsIn(lane, 0, b);
  return FitsIn(lane, a, b);
}

bool CLaneList::FitInLane(int a, int b, int n) {
  Lane(n);
  return Fits(a, b, n);
}

int CLaneList::Search(int level, int node, int a, int b, int from, int below) const {
  const int64_t first = int64_t(node) << level, end = first + (int64_t(1) << level);
  if (end <= from || first >= Count() || first >= below) return -1;
  const CCellRuns& cells = m_levels[size_t(level)][size_t(node)];
  const bool blocked = b < a ? cells.Meets(a, INT_MAX) || cells.Meets(0, b) : cells.Meets(a, b);
  if (blocked) return -1;
  if (level == 0) return Fits(a, b, node) ? node : -1;
  const int found = Search(level - 1, 2 * node, a, b, from, below);
  return found >= 0 ? found : Search(level - 1, 2 * node + 1, a, b, from, below);
}

int CLaneList::FirstFit(int a, int b, int from, int below) const {
  from = std::max(0, from);
  if (m_oddItems) {
    int n = from;
    while (n < Count() && n < below && !Fits(a, b, n)) ++n;
    return n;
  }
  // When every interval recorded starts before b, [a, b] fits exactly the
  // lanes whose intervals all end by a.
  if (a < b && b > m_maxStart) return FirstEndingBy(a, from, below);
  if (!m_cellsBuilt) BuildCells();
  const int found = m_levels.empty() ? -1 : Search(int(m_levels.size()) - 1, 0, a, b, from, below);
  return found >= 0 ? found : std::max(from, Count());
}

void CLaneList::Insert(CLane& lane, int a, int b) {
  if (lane.items.empty()) lane.items.reserve(8);  // a lane seldom holds fewer: fewer moves as it fills
  auto it = std::upper_bound(lane.items.begin(), lane.items.end(), CPlacedInterval{a, b},
                             [](const CPlacedInterval& x, const CPlacedInterval& y) {
                               return x.start < y.start || (x.start == y.start && x.end < y.end);
                             });
  lane.items.insert(it, CPlacedInterval{a, b});
}

void CLaneList::Record(int a, int b, int n) {
  n = std::max(0, n);
  if (n >= Count()) Resize(n + 1);
  m_pending.push_back(CPending{n, a, b});
  if (b < a) {
    Note(n, a, INT_MAX);
    Note(n, 0, b);
  } else {
    Note(n, a, b);
  }
  CellsOf(a, b, m_cells);
  Cover(n);
}

void CLaneList::SetFull(int n) {
  Lane(n);
  m_lanes[size_t(std::max(0, n))].full = true;
  Note(std::max(0, n), INT_MIN, INT_MAX);
  m_cells.assign(1, Run{INT64_MIN, INT64_MAX});
  Cover(std::max(0, n));
}

void CLaneList::MergeInto(int a, int b, int n) {
  Lane(n);  // and the intervals recorded before are in their lists
  CLane& lane = m_lanes[size_t(std::max(0, n))];
  // Everything [a, b] overlaps becomes one interval with it; what only
  // touches stays apart.
  int s = a, e = b;
  auto first = lane.items.begin();
  while (first != lane.items.end() && !(first->start < b && first->end > a)) {
    if (first->start >= b) break;
    ++first;
  }
  auto last = first;
  while (last != lane.items.end() && last->start < e && last->end > s) {
    s = std::min(s, last->start);
    e = std::max(e, last->end);
    ++last;
  }
  if (first != last) {
    // Those before it end at or before a, so the joined interval keeps its place.
    first = lane.items.erase(first, last);
    lane.items.insert(first, CPlacedInterval{s, e});
  } else {
    Insert(lane, a, b);
  }
  // The joined interval starts at or before a and ends at or before the
  // lane's greatest end or b.
  Note(std::max(0, n), a, b);
  if (a >= b) return;
  m_cells.assign(1, Run{a, b});
  Cover(std::max(0, n));
}

int CLaneList::OuterExtent(int q, int first, int last) {
  Lane(first);
  for (int n = std::max(0, first); n <= last && n < Count(); ++n)
    for (const CPlacedInterval& i : m_lanes[size_t(n)].items) q = q < 0 ? std::min(q, i.start) : std::max(q, i.end);
  return q;
}

int CLaneLayout::Place(int a, int b) {
  const int n = m_lanes.FirstFit(a, b);
  m_lanes.Record(a, b, n);
  return n;
}

int CTwoSidedLaneLayout::PlacePoint(int a, int b) {
  // Lane i of the second side comes before lane i of the first.
  const int first = m_first.FirstFit(a, b);
  const int second = m_nLimit > 0 ? m_second.FirstFit(a, b, 0, std::min(m_nLimit, first + 1)) : INT_MAX;
  if (second < m_nLimit && second <= first) {
    m_second.Record(a, b, second);
    return -second;
  }
  m_first.Record(a, b, first);
  return first + 1;
}

namespace {

// The first lane i below `below` of one side where [rs, re] fits lane i and
// [ls, le] lane i + 1; INT_MAX when there is none.
int FirstPairFit(const CLaneList& side, int rs, int re, int ls, int le, int below) {
  for (int i = side.FirstFit(rs, re); i < below; i = side.FirstFit(rs, re, i + 1))
    if (side.Fits(ls, le, i + 1)) return i;
  return INT_MAX;
}

}  // namespace

int CTwoSidedLaneLayout::PlaceRange(int rs, int re, int ls, int le) {
  const int e = (le - ls) / 2;
  if (rs < ls)
    ls = std::max(rs, ls - e);
  else
    rs = ls;
  if (le < re)
    le = std::min(re, le + e);
  else
    re = le;
  const int second = FirstPairFit(m_second, rs, re, ls, le, m_nLimit);
  const int first = FirstPairFit(m_first, rs, re, ls, le, INT_MAX);
  CLaneList& side = second <= first ? m_second : m_first;
  const int i = std::min(second, first);
  side.Record(rs, re, i);
  side.Record(ls, le, i + 1);
  return &side == &m_second ? -i : i + 1;
}

// ---- font measures ----

namespace {

class CFontCacheMetrics : public CMapMetrics {
 public:
  int LabelLineHeight() override { return g_ArialFont.GetSize(70).m_nLineHeight; }
  int LabelWidth(const std::u16string& text) override { return LabelMeasurer()(text); }
  std::function<int(const std::u16string&)> LabelMeasurer() override {
    auto dc = std::make_shared<CDC>();
    dc->CreateCompatibleDC(nullptr);
    dc->SelectObject(g_ArialFont.GetSize(70).m_pFont);
    return [dc](const std::u16string& text) {
      SIZE size{};
      dc->GetTextExtentPoint32(text.c_str(), int(text.size()), &size);
      return int(size.cx);
    };
  }
  int CodeCharWidth() override { return g_CourierFont.GetSize(70).m_nAveWidth; }
  int CodeLineHeight() override { return g_CourierFont.GetSize(70).m_nLineHeight; }
};

CFontCacheMetrics g_fontCacheMetrics;
CMapMetrics* g_pMapMetrics = nullptr;

}  // namespace

CMapMetrics& MapMetrics() { return g_pMapMetrics ? *g_pMapMetrics : g_fontCacheMetrics; }

CMapMetrics* SetMapMetrics(CMapMetrics* metrics) {
  CMapMetrics* old = g_pMapMetrics;
  g_pMapMetrics = metrics;
  return old;
}

// ---- the layouts ----

namespace {

constexpr COLORREF kBlack = 0;
constexpr int kOpaque = 2;

int64_t SequenceLength(CMapDoc* doc) {
  CNucSequenceBase* seq = doc->GetSequence();
  return seq ? seq->GetLength() : 0;
}

// x of position p on a page of width w (64-bit; an empty sequence puts
// everything at 0).
int32_t Scaled(int64_t p, int64_t w, int64_t len) { return len > 0 ? int32_t(w * p / len) : 0; }

bool IsCutSite(const CMapIterator& it) { return it.m_nStart == it.m_nEnd; }
bool IsLabelledRange(const CMapIterator& it) {
  return it.m_nStart != it.m_nEnd && it.m_pszLabel && it.m_pszLabel[0];
}

CText* Label(int layer, POINT pos, const CMapIterator& it) {
  auto* text = new CText(layer, pos, it.m_nLabelWidth, it.m_pszLabel ? it.m_pszLabel : u"", -1, &g_ArialFont,
                         kOpaque, it.m_pClickData);
  text->m_colour = kBlack;
  return text;
}

void MoveAll(CGraphicsDoc* doc, int dx, int dy) {
  for (CGraphObject* o = doc->GetFirstObject(); o; o = o->m_pNext) o->Offset(dx, dy);
}

// Position p lies in the sector from e to f, which wraps through 0 when
// e > f. Equal bounds make an empty sector: on circles shorter than 12 bases
// neighbouring bounds coincide, and a full circle there would label every
// site once more for each such sector.
bool InSector(int64_t p, int64_t e, int64_t f) {
  if (e < f) return e <= p && p < f;
  return e > f && (p >= e || p < f);
}

int Trunc(double v) { return int(std::trunc(v)); }

// The label line height hi and the lane (row) height l of the map fonts.
struct LabelRows {
  int hi, l;
};
LabelRows LabelRowHeights() {
  const int hi = MapMetrics().LabelLineHeight();
  return {hi, hi + hi / 4};
}

// A layout replaces the document's objects and its current source.
void StartLayout(CMapDoc* doc) {
  doc->RemoveAll();
  doc->m_pCurrentSource = nullptr;
}

}  // namespace

void CMapDoc::LayoutLinear(CMapIterator& it, int64_t offset) {
  StartLayout(this);
  const auto [hi, l] = LabelRowHeights();
  const int64_t len = SequenceLength(this);
  const int W = m_nPageWidth;

  const POINT axis[2] = {{0, 0}, {W, 0}};
  AddObject(new CLines(0, axis, 2, kBlack, 4));
  CTwoSidedLaneLayout lanes(INT_MAX);

  // Room under the axis for range bands when the map has labelled ranges.
  int o = 0;
  for (it.First(); it.m_nStart != -1; it.Next())
    if (it.m_nStart < it.m_nEnd && it.m_pszLabel && it.m_pszLabel[0]) {
      o = hi / 4 + 4;
      break;
    }

  auto* scale = new CLinearNumbers;
  scale->m_nLayer = 1;
  scale->m_origin = POINT{0, hi / 4 + o};
  scale->m_nHeight = 70;
  scale->m_first = 1 - offset;
  scale->m_last = len - offset;
  scale->m_pFamily = &g_CourierFont;
  scale->m_colour = kBlack;
  scale->m_nLength = W;
  scale->m_nTickOffset = int32_t(std::floor(-hi / 4.0));
  scale->m_flags = 0;
  AddObject(scale);

  for (it.First(); it.m_nStart != -1; it.Next()) {
    if (!(it.m_nStart < it.m_nEnd && it.m_pszLabel && it.m_pszLabel[0])) continue;
    const int w = it.m_nLabelWidth;
    const int xs = Scaled(it.m_nStart, W, len), xe = Scaled(it.m_nEnd, W, len);
    const int ls = std::max(0, xs + ((xe - w - xs) >> 1));
    const int lane = lanes.PlaceRange(xs, xe, ls, ls + w);
    const int y = lane * l - hi / 2;
    int top, labelTop;
    if (lane < 1) {
      top = y;
      labelTop = y - hi - 8;
    } else {
      top = y + hi + o;
      labelTop = top + hi + 8;
    }
    auto* band = new CRectangle;
    band->m_nLayer = 2;
    band->m_corners[0] = POINT{xs, top};
    band->m_corners[1] = POINT{xe, top};
    band->m_corners[2] = POINT{xe, top + hi};
    band->m_corners[3] = POINT{xs, top + hi};
    band->m_penColor = kBlack;
    band->m_nPenWidth = 4;
    band->m_brushColor = g_DisplayColors[9];
    AddObject(band);
    AddObject(Label(3, POINT{ls, labelTop}, it));
  }

  // Point labels above the axis start one lane up.
  lanes.m_second.SetFull(0);

  for (it.First(); it.m_nStart != -1; it.Next()) {
    if (!IsCutSite(it)) continue;
    if (!m_pCurrentSource) m_pCurrentSource = it.m_pClickData;
    const int w = it.m_nLabelWidth;
    const int x = Scaled(it.m_nStart, W, len);
    const int lane = lanes.PlacePoint(x, x + 2 * w);
    const int yk = lane * l + hi / 2;
    const bool above = lane < 1;
    const POINT leader[3] = {{x, 0}, {x, yk}, {x + 20, above ? lane * l : lane * l + hi}};
    AddObject(new CLines(0, leader, 3, g_DisplayColors[8], 4));
    AddObject(Label(3, POINT{x + 20, above ? lane * l - hi / 2 : lane * l + hi / 2}, it));
  }

  const int up = lanes.m_second.Count(), down = lanes.m_first.Count();
  MoveAll(this, 0, up * l);
  m_nPageHeight = (down + 1 + up) * l;
  m_nPageWidth = W;
  m_nMarginX = m_nMarginY = 200;

  UpdateAllViews(nullptr, 1, nullptr);
  if (m_pCurrentSource) OnObjectClick(m_pCurrentSource);
}

namespace {

// Marks the rows the bands of the ranges' lanes cover in one half of the
// circle (upper: angles pi..2pi, lower: 0..pi).
void MarkRangeBands(CLaneLayout& rows, CLaneList& rangeLanes, double r, int l, int64_t circ, bool upper) {
  const double pi = std::numbers::pi;
  const double halfStart = upper ? pi : 0;
  auto angleOf = [&](int64_t arc) {
    double a = circ > 0 ? double(arc * 62832 / circ - 15708) / 10000 : 0;
    while (a < 0) a += 2 * pi;
    while (a >= 2 * pi) a -= 2 * pi;
    return a;
  };
  for (int k = 1; k < rangeLanes.Count(); ++k) {
    const double R = r + k * l + l / 2;
    const double Rin = R - l;
    for (const CPlacedInterval& band : rangeLanes.Lane(k).items) {
      double b0 = angleOf(band.start), b1 = angleOf(std::min<int64_t>(band.end, circ));
      if (b1 < b0) b1 += 2 * pi;
      for (int q = 0; q < 2; ++q) {
        const double q0 = halfStart + q * pi / 2, q1 = q0 + pi / 2;
        for (double shift : {0.0, 2 * pi}) {
          const double a1 = std::max(b0, q0 + shift), a2 = std::min(b1, q1 + shift);
          if (a1 >= a2) continue;
          int i0, i1;
          if (q == 0) {
            i0 = Trunc(std::fabs(std::sin(a1)) * R) / l;
            i1 = int(std::ceil(double(Trunc(std::fabs(std::sin(a2)) * Rin)) / l));
          } else {
            i0 = Trunc(std::fabs(std::sin(a1)) * Rin) / l;
            i1 = int(std::ceil(double(Trunc(std::fabs(std::sin(a2)) * R)) / l));
          }
          if (i0 > i1) std::swap(i0, i1);
          const double mid = (a1 + a2) / 2 - shift;
          const bool left = mid >= pi / 2 && mid < 3 * pi / 2;
          for (int i = i0; i < i1; ++i) {
            const double y = double(i) * l;
            if (y >= R) break;
            const int h = Trunc(std::sqrt(R * R - y * y));
            if (left)
              rows.m_lanes.MergeInto(-h, 0, i);
            else
              rows.m_lanes.MergeInto(0, h, i);
          }
        }
      }
    }
  }
}

// The rows of one half: the disk out to r + l, then the range bands.
void BuildRows(CLaneLayout& rows, CLaneList& rangeLanes, double r, int l, int64_t circ, bool upper) {
  const double outer = r + l;
  for (int i = 0; double(i) * l < outer; ++i) {
    const double y = double(i) * l;
    const int h = Trunc(std::sqrt(outer * outer - y * y));
    rows.m_lanes.MergeInto(-h, h, i);
  }
  MarkRangeBands(rows, rangeLanes, r, l, circ, upper);
}

}  // namespace

void CMapDoc::LayoutCircular(CMapIterator& it, int64_t offset) {
  StartLayout(this);
  const auto [hi, l] = LabelRowHeights();
  const int64_t len = SequenceLength(this);
  const double r = double(m_nPageWidth / 3);
  const int64_t circ = int64_t(2 * std::numbers::pi * r);
  auto sector = [&](int degrees) { return len * degrees / 360; };
  const int64_t P60 = sector(60), P90 = sector(90), P120 = sector(120), P180 = sector(180), P240 = sector(240),
                P270 = sector(270), P300 = sector(300);

  CTwoSidedLaneLayout ranges(int(r / l / 3));
  ranges.m_first.SetFull(0);

  auto* scale = new CCircularNumbers;
  scale->m_nLayer = 1;
  scale->m_origin = POINT{0, 0};
  scale->m_radius = r - 154;
  scale->m_startAngle = -1.5708;
  scale->m_endAngle = 4.712385307179586;
  scale->m_first = 1 - offset;
  scale->m_last = len - offset;
  scale->m_pFamily = &g_CourierFont;
  scale->m_colour = kBlack;
  scale->m_nHeight = 70;
  AddObject(scale);

  bool anyRange = false;
  for (it.First(); it.m_nStart != -1; it.Next()) {
    if (!IsLabelledRange(it)) continue;
    anyRange = true;
    const int w = it.m_nLabelWidth;
    const int b = Scaled(it.m_nStart, circ, len), e = Scaled(it.m_nEnd, circ, len);
    const int ls = std::max(0, b + ((e - w - b) >> 1));
    const int lane = ranges.PlaceRange(b, e, ls, ls + w);
    const double D = lane != 0 ? double(lane * l - hi) : 0.0;
    AddObject(new CArcRect(POINT{0, 0}, r + D, hi, it.m_nStart, it.m_nEnd, len, g_DisplayColors[9]));
    const double labelRadius = lane < 1 ? r + D - 2 * hi : r + D + hi / 2;
    AddObject(new CCircularText(labelRadius, (it.m_nStart + it.m_nEnd) >> 1, len, it.m_pszLabel, it.m_pClickData));
  }

  CLaneList noRanges;
  CLaneList& rangeLanes = anyRange ? ranges.m_first : noRanges;
  int top1, top2, left1, left2, right1, right2, bottom1, bottom2;
  {
    CLaneLayout rows;
    BuildRows(rows, rangeLanes, r, l, circ, true);
    // Wrapping through 0, so a cut at the very end (len) is labelled too.
    top1 = PlaceRowLabels(it, rows, r, +1, false, P300, 0);
    top2 = PlaceRowLabels(it, rows, r, +1, true, 0, P60);
    left1 = PlaceSideLabels(it, rows, r, +1, true, P270, P300);
    right1 = PlaceSideLabels(it, rows, r, -1, false, P60, P90);
  }
  {
    CLaneLayout rows;
    BuildRows(rows, rangeLanes, r, l, circ, false);
    bottom1 = PlaceRowLabels(it, rows, r, -1, false, P120, P180);
    bottom2 = PlaceRowLabels(it, rows, r, -1, true, P180, P240);
    left2 = PlaceSideLabels(it, rows, r, +1, false, P240, P270);
    right2 = PlaceSideLabels(it, rows, r, -1, true, P90, P120);
  }

  // The ring covers the inner ends of the leaders and lies under the scale.
  auto* ring = new CEllipse;
  ring->m_nLayer = 0;
  ring->m_left = Trunc(-r);
  ring->m_top = Trunc(-r);
  ring->m_width = Trunc(2 * r);
  ring->m_height = Trunc(2 * r);
  ring->m_penColor = kBlack;
  ring->m_nPenWidth = 10;
  ring->m_brushColor = 0xFFFFFF;
  AddObject(ring);

  const int left = std::min(left1, left2), top = std::min(top1, top2);
  MoveAll(this, -left, -top);
  m_nPageWidth = std::max(right1, right2) - left;
  m_nPageHeight = std::max(bottom1, bottom2) - top;
  m_nMarginX = m_nMarginY = 200;

  UpdateAllViews(nullptr, 1, nullptr);
  if (m_pCurrentSource) OnObjectClick(m_pCurrentSource);
}

namespace {

// The cut sites of one sector of a circular map, walked in one direction,
// with what stacked and side labels share: the radial stub on the ring and
// the leader, shortened when its end is close to the ring and the site is
// not crowded by the one before it.
class CSectorSites {
 public:
  CSectorSites(CMapDoc* doc, CMapIterator& it, double r, bool backward, int64_t e, int64_t f)
      : m_doc(doc), m_it(it), m_r(r), m_backward(backward), m_e(e), m_f(f), m_len(SequenceLength(doc)),
        m_circ(int64_t(2 * std::numbers::pi * r)) {}

  // Moves to the next cut site of the sector; false at the end.
  bool Next() {
    if (m_started)
      Step();
    else if (m_backward)
      m_it.Last();
    else
      m_it.First();
    m_started = true;
    for (; m_it.m_nStart != -1; Step()) {
      if (!IsCutSite(m_it) || !InSector(m_it.m_nStart, m_e, m_f)) continue;
      if (!m_doc->m_pCurrentSource) m_doc->m_pCurrentSource = m_it.m_pClickData;
      const double t = MapAngle(m_it.m_nStart, m_len);
      P1 = POINT{Trunc(m_r * std::cos(t)), Trunc(m_r * std::sin(t))};
      P2 = POINT{Trunc((m_r + 100) * std::cos(t)), Trunc((m_r + 100) * std::sin(t))};
      return true;
    }
    return false;
  }

  // Adds the leader P1, P2, P3, P4 (without P3 when shortened); returns
  // whether it was shortened.
  bool AddLeader(POINT P3, POINT P4, int l) {
    const int64_t arc = m_len > 0 ? m_circ * m_it.m_nStart / m_len : 0;
    const bool nearRing = Trunc(std::hypot(double(P4.x), double(P4.y)) - m_r) <= 2 * l;
    const bool shorten = nearRing && (m_first || std::llabs(arc - m_previousArc) > 31);
    m_first = false;
    m_previousArc = arc;
    if (shorten) {
      const POINT leader[3] = {P1, P2, P4};
      m_doc->AddObject(new CLines(0, leader, 3, g_DisplayColors[8], 4));
    } else {
      const POINT leader[4] = {P1, P2, P3, P4};
      m_doc->AddObject(new CLines(0, leader, 4, g_DisplayColors[8], 4));
    }
    return shorten;
  }

  POINT P1{}, P2{};

 private:
  void Step() { m_backward ? m_it.Prev() : m_it.Next(); }
  CMapDoc* m_doc;
  CMapIterator& m_it;
  double m_r;
  bool m_backward;
  int64_t m_e, m_f, m_len, m_circ;
  bool m_started = false, m_first = true;
  int64_t m_previousArc = 0;
};

}  // namespace

int CMapDoc::PlaceRowLabels(CMapIterator& it, CLaneLayout& rows, double r, int sd, bool backward, int64_t e,
                            int64_t f) {
  const auto [hi, l] = LabelRowHeights();
  const int s = backward ? -1 : 1;
  for (CSectorSites sites(this, it, r, backward, e, f); sites.Next();) {
    const int w = it.m_nLabelWidth;
    const POINT P2 = sites.P2;
    const int k = s == -sd ? rows.Place(P2.x, P2.x + w + 80) : rows.Place(P2.x - w - 80, P2.x);
    const POINT P3{P2.x, -k * l * sd};
    const POINT P4{P2.x - 20 * s * sd, P3.y - 20 * sd};
    sites.AddLeader(P3, P4, l);
    AddObject(Label(2, POINT{s == sd ? P4.x - w : P4.x, sd > 0 ? P4.y - hi : P4.y}, it));
  }
  return -(rows.m_lanes.Count() + 1) * l * sd;
}

int CMapDoc::PlaceSideLabels(CMapIterator& it, CLaneLayout& rows, double r, int sd, bool backward, int64_t e,
                             int64_t f) {
  const auto [hi, l] = LabelRowHeights();
  const int s = backward ? -1 : 1;
  // Rounded outward, so that the page is never narrower than 2.2 r.
  int v = int(std::floor(-1.1 * r));
  int64_t previousY = int64_t(s) * sd * INT_MAX;
  int H = 0;
  for (CSectorSites sites(this, it, r, backward, e, f); sites.Next();) {
    const int w = it.m_nLabelWidth;
    const int X2 = sites.P2.x, Y2 = sites.P2.y;
    const bool overlaps = s == sd ? int64_t(Y2) + 4 + hi > previousY : int64_t(Y2) - hi - 4 < previousY;
    const int start = overlaps ? H : X2;
    const int X = rows.m_lanes.OuterExtent(start, std::abs(Y2) / l, (std::abs(Y2) + hi) / l + 1);
    const POINT P3{X - 20 * sd, Y2};
    const POINT P4{X - 40 * sd, s == sd ? Y2 + hi / 2 : Y2 - hi / 2};
    const int base = sites.AddLeader(P3, P4, l) ? P4.y : P3.y;
    // The label touches the leader's end on either side.
    const int x = sd > 0 ? X - 40 - w : X + 40;
    const int y = s != sd ? base - 4 - hi : base + 4;
    AddObject(Label(2, POINT{x, y}, it));
    H = X - 40 * sd - (w + 20) * sd;
    v = std::min(v, H * sd);
    previousY = Y2;
  }
  return v * sd;
}
