// Lanes of non-overlapping intervals with first-fit placement: what keeps the
// labels of sequence maps (and the reads of a contig map) apart. Also the
// font measures those maps are laid out with, behind a provider that tests
// and headless runs can read or replace.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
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

class CLaneList {
 public:
  // Whether [a, b] fits in lane n (lanes are added up to n). A wrapping
  // interval (b < a, across the origin of a circle) must fit as the two
  // intervals [a, INT_MAX] and [0, b].
  bool FitInLane(int a, int b, int n);
  // Records [a, b] in lane n, as two intervals when it wraps.
  void Record(int a, int b, int n);
  // Marks [a, b] occupied in lane n, joining it with what it overlaps there.
  void MergeInto(int a, int b, int n);
  // How far out the intervals of lanes first..last reach on q's side: the
  // least start when q < 0, else the greatest end (q itself when nothing
  // reaches further).
  int OuterExtent(int q, int first, int last);
  CLane& Lane(int n);
  int Count() const { return int(m_lanes.size()); }
  void Resize(int n);

 private:
  static bool FitsIn(const CLane& lane, int a, int b);
  static void Insert(CLane& lane, int a, int b);
  std::deque<CLane> m_lanes;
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
  virtual int CodeCharWidth() = 0;                           // Courier 70, average
  virtual int CodeLineHeight() = 0;                          // Courier 70
};

// The provider the maps are laid out with: the program's font cache unless
// another was set.
CMapMetrics& MapMetrics();
// Sets the provider (null: back to the font cache); returns the previous one.
CMapMetrics* SetMapMetrics(CMapMetrics* metrics);
