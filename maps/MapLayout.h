// Lanes of non-overlapping intervals with first-fit placement: what keeps the
// labels of sequence maps (and the reads of a contig map) apart. Also the
// font measures those maps are laid out with, behind a provider that tests
// and headless runs can read or replace.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Two intervals [s1, e1] and [s2, e2] overlap when s1 < e2 and s2 < e1:
// touching ends do not overlap.
struct CPlacedInterval {
  int32_t start = 0;
  int32_t end = 0;
};

// One lane: its intervals sorted by start and never overlapping one another,
// so a first-fit test is a binary search.
struct CLane {
  std::vector<CPlacedInterval> items;
  bool full = false;  // a full lane accepts nothing
};

// Cells a set of intervals covers, as sorted, disjoint, non-touching
// half-open runs [start, end): interval [s, e] covers the cells s..e-1, so
// two intervals overlap exactly when they share a cell.
class CCellRuns {
 public:
  struct Run {
    int64_t start, end;
  };
  bool Meets(int64_t a, int64_t b) const;  // whether a cell of [a, b) is covered
  // The parts of the runs given that this set does not cover, or covers.
  void Outside(const std::vector<Run>& runs, std::vector<Run>& out) const;
  void Inside(const std::vector<Run>& runs, std::vector<Run>& out) const;
  void Add(const std::vector<Run>& runs);  // runs none of which it covers

 private:
  std::vector<Run> m_runs;
};

// Lanes numbered from 0. Finding the first lane an interval fits in takes
// about the logarithm of the lanes, not a test of each.
class CLaneList {
 public:
  // Whether [a, b] fits in lane n (lanes are added up to n). A wrapping
  // interval (b < a, across the origin of a circle) must fit as the two
  // intervals [a, INT_MAX] and [0, b].
  bool FitInLane(int a, int b, int n);
  // The same without adding lanes (a lane not yet added is empty).
  bool Fits(int a, int b, int n) const;
  // The first lane from lane `from` on where [a, b] fits, without adding
  // lanes: Count() or more when only a new lane takes it. Lanes from `below`
  // on are not looked at: then `below` or more when none below it takes it.
  int FirstFit(int a, int b, int from = 0, int below = INT_MAX) const;
  // Records [a, b] in lane n, as two intervals when it wraps.
  void Record(int a, int b, int n);
  // Marks [a, b] occupied in lane n, joining it with what it overlaps there.
  void MergeInto(int a, int b, int n);
  // Makes lane n (adding lanes up to it) accept nothing.
  void SetFull(int n);
  // How far out the intervals of lanes first..last reach on q's side: the
  // least start when q < 0, else the greatest end (q itself when nothing
  // reaches further).
  int OuterExtent(int q, int first, int last);
  const CLane& Lane(int n);
  int Count() const { return int(m_lanes.size()); }
  void Resize(int n);

 private:
  static bool FitsIn(const CLane& lane, int a, int b);
  static void Insert(CLane& lane, int a, int b);
  // Puts the intervals recorded since into their lanes' lists.
  void Flush() const;
  // Notes that lane n now also covers the cells of m_cells.
  void Cover(int n) const;
  void SizeLevels() const;
  void BuildCells() const;
  int Search(int level, int node, int a, int b, int from, int below) const;
  // Notes an interval [start, end] put into lane n.
  void Note(int n, int32_t start, int32_t end);
  // The first lane from `from` on, below `below`, whose intervals all end
  // by a (or below or more when there is none).
  int FirstEndingBy(int32_t a, int from, int below) const;
  int FindEndingBy(size_t node, int lo, int hi, int32_t a, int from, int below) const;
  void RebuildEnds(bool fromItems);

  // The lists of the lanes; the intervals recorded go into them when a
  // search or a reader needs them (labels placed from left to right never
  // do, and a list of many lanes is slow to update one at a time), in the
  // order they were recorded.
  mutable std::deque<CLane> m_lanes;
  struct CPending {
    int lane, a, b;
  };
  mutable std::vector<CPending> m_pending;
  // What every lane of a group covers: level k holds, for each group of
  // 2^k lanes (those numbered j * 2^k to (j + 1) * 2^k - 1), the cells all of
  // them cover (lanes not yet added cover nothing). A group whose cells meet
  // an interval has no lane it fits in, so a first-fit search passes over
  // such groups whole. Made by the first search that needs it (labels
  // placed from left to right never do), then kept up to date.
  mutable std::vector<std::vector<CCellRuns>> m_levels;
  mutable bool m_cellsBuilt = false;
  mutable std::vector<CCellRuns::Run> m_cells, m_newCells;  // kept between calls: no allocation for each
  // Labels placed from left to right end after every interval already
  // recorded starts, and such an interval fits just the lanes whose
  // intervals all end by its start: kept are the greatest start recorded and
  // a tree of the least of the lanes' greatest ends (INT_MAX for a full
  // lane, which no interval starting before it fits; INT_MIN for an empty
  // one), lane n's at m_ends[m_endsBase + n].
  std::vector<int32_t> m_ends;
  int m_endsBase = 0;
  int32_t m_maxStart = INT_MIN;
  // An interval that ends before it starts was put into a lane: then every
  // search tries lane after lane, answering as such a lane answers.
  bool m_oddItems = false;
};

// Rows (or lanes) counted from 0, each interval in the first lane it fits.
class CLaneLayout {
 public:
  int Place(int a, int b);
  CLaneList m_lanes;
};

// Lanes on two sides of an axis. Results are signed: i + 1 for lane i of the
// first side (below a linear map's axis, outside a circle), -i for lane i of
// the second side (above the axis, inside the circle).
class CTwoSidedLaneLayout {
 public:
  explicit CTwoSidedLaneLayout(int limit = INT_MAX) : m_nLimit(limit) {}
  int PlacePoint(int a, int b);
  int PlaceRange(int rs, int re, int ls, int le);

  int m_nLimit;  // lanes of the second side that may be used
  CLaneList m_first, m_second;
};

// The measures of the map fonts (Arial and Courier at height 70) in document
// units.
class CMapMetrics {
 public:
  virtual ~CMapMetrics() = default;
  virtual int LabelLineHeight() = 0;                         // Arial 70
  virtual int LabelWidth(const std::u16string& text) = 0;    // Arial 70
  // Measures a run of labels as LabelWidth does; the font cache's measures
  // them all with one device context.
  virtual std::function<int(const std::u16string&)> LabelMeasurer() {
    return [this](const std::u16string& text) { return LabelWidth(text); };
  }
  virtual int CodeCharWidth() = 0;                           // Courier 70, average
  virtual int CodeLineHeight() = 0;                          // Courier 70
};

// The provider the maps are laid out with: the program's font cache unless
// another was set.
CMapMetrics& MapMetrics();
// Sets the provider (null: back to the font cache); returns the previous one.
CMapMetrics* SetMapMetrics(CMapMetrics* metrics);
