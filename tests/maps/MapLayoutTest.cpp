#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>

#include "appcore/AppSettings.h"
#include "maps/MapLayout.h"
#include "maps/REMapWindow.h"
#include "platform/core/Text.h"
#include "MapTestSupport.h"
#include "support/TestApp.h"

namespace {

// ---------------------------------------------------------------- lanes

TEST(Lanes, FitTable) {
  struct Case {
    std::vector<CPlacedInterval> placed;
    bool full;
    int a, b;
    bool fits;
  } cases[] = {
      {{}, false, 5, 10, true},                      // an empty lane takes anything
      {{}, true, 5, 10, false},                      // a full lane nothing
      {{{0, 5}}, false, 5, 10, true},                // touching ends do not overlap
      {{{10, 20}}, false, 5, 10, true},              // touching on the other side
      {{{0, 6}}, false, 5, 10, false},               // one unit of overlap
      {{{0, 5}, {10, 20}}, false, 5, 10, true},      // exactly the gap
      {{{0, 5}, {9, 20}}, false, 5, 10, false},
      {{{0, 100}}, false, 40, 50, false},            // inside
      {{{40, 50}}, false, 0, 100, false},            // around
      {{{50, 60}}, false, 95, 5, true},              // wraps past the end, misses
      {{{98, 99}}, false, 95, 5, false},             // wraps: hits the end part
      {{{2, 3}}, false, 95, 5, false},               // wraps: hits the start part
  };
  for (const Case& c : cases) {
    CLaneList lanes;
    for (const CPlacedInterval& i : c.placed) lanes.Record(i.start, i.end, 0);
    if (c.full) lanes.SetFull(0);
    EXPECT_EQ(lanes.FitInLane(c.a, c.b, 0), c.fits) << c.a << ".." << c.b;
  }
}

// A wrapping interval is kept as two real intervals, so later intervals
// are tested against what it covers.
TEST(Lanes, WrappingIntervalIsRecordedAsTwo) {
  CLaneList lanes;
  lanes.Record(90, 10, 0);
  ASSERT_EQ(lanes.Lane(0).items.size(), 2u);
  EXPECT_EQ(lanes.Lane(0).items[0].start, 0);
  EXPECT_EQ(lanes.Lane(0).items[0].end, 10);
  EXPECT_EQ(lanes.Lane(0).items[1].start, 90);
  EXPECT_EQ(lanes.Lane(0).items[1].end, INT_MAX);
  EXPECT_FALSE(lanes.FitInLane(5, 20, 0));
  EXPECT_FALSE(lanes.FitInLane(95, 200, 0));
  EXPECT_TRUE(lanes.FitInLane(10, 90, 0));
}

// Whatever order intervals arrive in, the answer is that of a search over
// every interval of the lane.
TEST(Lanes, AnswersAsASearchOverTheWholeLane) {
  std::mt19937 rng(29);
  for (int round = 0; round < 50; ++round) {
    CLaneLayout layout;
    std::vector<std::vector<CPlacedInterval>> mirror;
    for (int k = 0; k < 200; ++k) {
      const int a = int(rng() % 1000), b = a + int(rng() % 60);
      int want = 0;
      for (;; ++want) {
        if (want >= int(mirror.size())) mirror.resize(want + 1);
        bool free = true;
        for (const CPlacedInterval& i : mirror[want]) free = free && !(i.start < b && a < i.end);
        if (free) break;
      }
      mirror[want].push_back({a, b});
      ASSERT_EQ(layout.Place(a, b), want) << "round " << round << " interval " << k;
    }
  }
}

// The first lane that fits, found by trying lane after lane.
int FirstFitByTrying(CLaneList& lanes, int a, int b, int from) {
  for (int n = from;; ++n)
    if (n >= lanes.Count() || lanes.FitInLane(a, b, n)) return n;
}

// Sweeps to the right and to the left (as the map layouts place labels),
// random order, intervals across the origin, empty ones, full lanes and
// merged lanes, and a list cut short: the first lane that fits is found
// without trying each, and it is the one trying each finds.
TEST(Lanes, FirstFitIsTheLaneTryingEachFinds) {
  enum Order { kRight, kLeft, kRandom };
  for (Order order : {kRight, kLeft, kRandom}) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << "order " << order << " round " << round);
      std::mt19937 rng(unsigned(100 * order + round));
      CLaneList lanes;
      for (int n : {3, 7, 40})
        if (rng() % 2) lanes.SetFull(n);
      if (round % 3 == 1)
        for (int n = 0; n < 12; ++n) lanes.MergeInto(-400 + 30 * n, 400 - 30 * n, n);  // a disk across the rows
      for (int k = 0; k < 1500; ++k) {
        // Round 4 has odd intervals too: merged ones ending before they
        // start, wraps to positions before 0.
        const bool odd = round == 4 && k > 700;
        const int x = order == kRight ? k / 2 : order == kLeft ? 750 - k / 2 : int(rng() % 800) - (odd ? 100 : 0);
        // Now and then empty, or wrapping (across the origin of a circle: to
        // a position from 0 on).
        const int w = int(rng() % 120) - (k % 97 == 0 ? int(rng() % (odd ? 300 : std::min(120, x + 1))) : 0);
        const int from = k % 11 == 0 ? int(rng() % 30) : 0;
        const int want = FirstFitByTrying(lanes, x, x + w, from);
        ASSERT_EQ(lanes.FirstFit(x, x + w, from), want) << x << ".." << x + w << " from " << from;
        if (k % 5 == 0 && (w >= 0 || odd))  // a merged interval never wraps
          lanes.MergeInto(x, x + w, want);
        else
          lanes.Record(x, x + w, want);
        if (round == 5 && k == 900) lanes.Resize(lanes.Count() / 2);
      }
    }
  }
}

// The two-sided placements choose the lanes that trying lane after lane on
// both sides chooses, and leave as many lanes on each side.
TEST(Lanes, TwoSidedPlacementIsThatOfTryingEachLane) {
  struct Tried {
    CLaneList first, second;
    int limit;
    int Point(int a, int b) {
      for (int i = 0;; ++i) {
        if (i < limit && second.FitInLane(a, b, i)) return second.Record(a, b, i), -i;
        if (first.FitInLane(a, b, i)) return first.Record(a, b, i), i + 1;
      }
    }
    int Range(int rs, int re, int ls, int le) {
      const int e = (le - ls) / 2;
      if (rs < ls) ls = std::max(rs, ls - e);
      else rs = ls;
      if (le < re) le = std::min(re, le + e);
      else re = le;
      for (int i = 0;; ++i) {
        if (i < limit && second.FitInLane(rs, re, i) && second.FitInLane(ls, le, i + 1))
          return second.Record(rs, re, i), second.Record(ls, le, i + 1), -i;
        if (first.FitInLane(rs, re, i) && first.FitInLane(ls, le, i + 1))
          return first.Record(rs, re, i), first.Record(ls, le, i + 1), i + 1;
      }
    }
  };
  for (int limit : {INT_MAX, 0, 1, 4}) {
    std::mt19937 rng(unsigned(limit & 0xFF));
    CTwoSidedLaneLayout layout(limit);
    Tried tried{{}, {}, limit};
    layout.m_second.SetFull(0);
    tried.second.Lane(0);
    tried.second.Record(INT_MIN, INT_MAX, 0);  // full, as far as fitting goes
    for (int k = 0; k < 800; ++k) {
      const int x = k % 3 == 0 ? int(rng() % 3000) : k * 3;
      const int w = 20 + int(rng() % 300);
      if (rng() % 4 == 0) {
        const int re = x + int(rng() % 500) + 1, ls = x + int(rng() % 200);
        ASSERT_EQ(layout.PlaceRange(x, re, ls, ls + w), tried.Range(x, re, ls, ls + w)) << "limit " << limit << " k " << k;
      } else {
        ASSERT_EQ(layout.PlacePoint(x, x + 2 * w), tried.Point(x, x + 2 * w)) << "limit " << limit << " k " << k;
      }
      ASSERT_EQ(layout.m_first.Count(), tried.first.Count());
      ASSERT_EQ(layout.m_second.Count(), tried.second.Count());
    }
  }
}

TEST(Lanes, MergeJoinsWhatOverlapsAndOuterExtentReadsBothSides) {
  CLaneList lanes;
  lanes.MergeInto(0, 10, 0);
  lanes.MergeInto(20, 30, 0);
  lanes.MergeInto(30, 40, 0);  // touches: stays apart
  EXPECT_EQ(lanes.Lane(0).items.size(), 3u);
  lanes.MergeInto(5, 25, 0);   // overlaps the first two
  ASSERT_EQ(lanes.Lane(0).items.size(), 2u);
  EXPECT_EQ(lanes.Lane(0).items[0].start, 0);
  EXPECT_EQ(lanes.Lane(0).items[0].end, 30);
  lanes.MergeInto(-50, -40, 2);
  EXPECT_EQ(lanes.OuterExtent(-1, 0, 2), -50);
  EXPECT_EQ(lanes.OuterExtent(1, 0, 2), 40);
  EXPECT_EQ(lanes.OuterExtent(1, 1, 1), 1);  // nothing in that lane reaches further
  EXPECT_EQ(lanes.OuterExtent(-1, 0, 0), -1);
}

TEST(Lanes, TwoSidedPlacement) {
  // Three points at one x with lane 0 above the axis taken: below, above, below.
  CTwoSidedLaneLayout points;
  points.m_second.SetFull(0);
  EXPECT_EQ(points.PlacePoint(100, 200), 1);
  EXPECT_EQ(points.PlacePoint(100, 200), -1);
  EXPECT_EQ(points.PlacePoint(100, 200), 2);
  // A limit of one lane inside: the second point goes outside.
  CTwoSidedLaneLayout limited(1);
  EXPECT_EQ(limited.PlacePoint(0, 10), 0);
  EXPECT_EQ(limited.PlacePoint(0, 10), 1);
  // A label wider than its range widens the range's interval to the label's.
  CTwoSidedLaneLayout ranges;
  EXPECT_EQ(ranges.PlaceRange(100, 110, 50, 160), 0);
  EXPECT_FALSE(ranges.m_second.FitInLane(60, 70, 0));
  EXPECT_FALSE(ranges.m_second.FitInLane(150, 155, 0));
  EXPECT_TRUE(ranges.m_second.FitInLane(160, 170, 0));
}

// ---------------------------------------------------------------- layouts with a fake cursor

struct Feature {
  int64_t start, end;
  int width;
  const char16_t* label;
};

class FakeIterator : public CMapIterator {
 public:
  explicit FakeIterator(std::vector<Feature> f) : m_features(std::move(f)) {}
  void First() override { m_i = 0; Report(m_i++); }
  void Next() override { Report(m_i++); }
  void Last() override { m_i = int(m_features.size()) - 1; Report(m_i); }
  void Prev() override { Report(--m_i); }

 private:
  void Report(int i) {
    if (i < 0 || i >= int(m_features.size())) {
      m_nStart = m_nEnd = -1;
      return;
    }
    m_nStart = m_features[i].start;
    m_nEnd = m_features[i].end;
    m_nLabelWidth = m_features[i].width;
    m_pszLabel = m_features[i].label;
    m_pClickData = &m_sources[size_t(i) % 64];
  }
  std::vector<Feature> m_features;
  CGraphicSource m_sources[64];
  int m_i = 0;
};

class FakeMapDoc : public CMapDoc {
 public:
  explicit FakeMapDoc(int64_t length, bool circular = false) : m_seq(std::string(size_t(length), 'A').c_str()) {
    m_seq.m_bCircular = circular;
  }
  CNucSequenceBase* GetSequence() override { return &m_seq; }
  void OnObjectClick(CGraphicSource* s) override { m_clicked.push_back(s); }
  CNucSequence m_seq;
  std::vector<CGraphicSource*> m_clicked;
};

template <class T>
std::vector<T*> Objects(CGraphicsDoc& doc) {
  std::vector<T*> out;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext)
    if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
  return out;
}

TEST(LinearLayout, CutSitesAtOneX) {
  EnsureTestApp();
  const int hi = MapMetrics().LabelLineHeight(), l = hi + hi / 4;
  FakeMapDoc doc(1000);
  FakeIterator it({{500, 500, 200, u"A"}, {500, 500, 200, u"B"}, {500, 500, 200, u"C"}});
  doc.LayoutLinear(it, 0);
  MapObjects m = CollectMapObjects(doc, g_DisplayColors[8]);
  ASSERT_EQ(m.labels.size(), 3u);
  // Lanes 1 (below the axis), -1 (above) and 2: two lanes above exist (lane
  // 0, kept free, and lane 1), so everything moved down by two lane heights.
  const int axis = 2 * l;
  EXPECT_EQ(m.labels[0]->m_pos.y, axis + l + hi / 2);
  EXPECT_EQ(m.labels[1]->m_pos.y, axis - l - hi / 2);
  EXPECT_EQ(m.labels[2]->m_pos.y, axis + 2 * l + hi / 2);
  // Page: lanes below (2), the axis lane, lanes above (lane 0 kept free and lane 1).
  EXPECT_EQ(doc.m_nPageHeight, (2 + 1 + 2) * l);
  EXPECT_EQ(doc.m_nPageWidth, 3800);
  // The first site is the current one and its detail was asked for.
  ASSERT_EQ(doc.m_clicked.size(), 1u);
  EXPECT_EQ(doc.m_clicked[0], m.labels[0]->m_pClickData);
}

TEST(LinearLayout, ScaleSitsAQuarterLineBelowTheAxisWithoutRanges) {
  EnsureTestApp();
  const int hi = MapMetrics().LabelLineHeight(), l = hi + hi / 4;
  for (bool withRange : {false, true}) {
    FakeMapDoc doc(1000);
    std::vector<Feature> f = {{100, 100, 150, u"Site"}};
    if (withRange) f.push_back({200, 600, 300, u"Gene"});
    FakeIterator it(f);
    doc.LayoutLinear(it, 10);
    auto scales = Objects<CLinearNumbers>(doc);
    ASSERT_EQ(scales.size(), 1u);
    auto lines = Objects<CLines>(doc);
    const int axisY = lines.front()->m_points[0].y;  // the axis comes first on layer 0
    const int o = withRange ? hi / 4 + 4 : 0;
    EXPECT_EQ(scales[0]->m_origin.y - axisY, hi / 4 + o) << withRange;
    EXPECT_EQ(scales[0]->m_first, -9);
    EXPECT_EQ(scales[0]->m_last, 990);
    EXPECT_EQ(axisY % l, 0);
  }
}

TEST(CircularLayout, LabelAtTwelveGoesToTheFirstRowAboveTheDisk) {
  EnsureTestApp();
  const int hi = MapMetrics().LabelLineHeight(), l = hi + hi / 4;
  FakeMapDoc doc(1000, true);
  FakeIterator it({{0, 0, 150, u"Top"}});
  doc.LayoutCircular(it, 0);
  MapObjects m = CollectMapObjects(doc, g_DisplayColors[8]);
  ASSERT_EQ(m.labels.size(), 1u);
  const double r = 3800 / 3;
  const int firstFreeRow = int((r + l) / l) + ((int((r + l) / l) * l < r + l) ? 1 : 0);
  // Rows 0..n-1 hold the disk out to r + l; the label's leader ends on row n.
  ASSERT_EQ(m.leaders.size(), 1u);
  auto ring = Objects<CEllipse>(doc);
  ASSERT_EQ(ring.size(), 1u);
  const int centreY = ring[0]->m_top + ring[0]->m_height / 2;
  const POINT end = m.leaders[0]->m_points.back();
  EXPECT_EQ(end.y, centreY - firstFreeRow * l - 20);
  EXPECT_GE(doc.m_nPageWidth, int(2.2 * r));
}

// Every cut site of a circle gets exactly one label: the eight sectors
// cover the circle once, the end position (len, a cut just before the
// origin) included, also on circles so short that sector bounds coincide.
TEST(CircularLayout, EveryCutSiteIsLabelledOnce) {
  EnsureTestApp();
  struct Case {
    const char* what;
    int64_t length;
    std::vector<int64_t> cuts;
  } cases[] = {
      {"cuts at the origin and at the very end", 1000, {0, 1000}},
      {"cuts on every sector bound", 1000, {0, 166, 250, 333, 500, 666, 750, 833, 1000}},
      {"8 bases: P90 = P120 and P270 = P300", 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"11 bases", 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"2 bases", 2, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::u16string> names;
    for (int64_t p : c.cuts) names.push_back(u"cut" + Utf8ToUtf16(std::to_string(p)));
    std::vector<Feature> features;
    for (size_t i = 0; i < c.cuts.size(); ++i) features.push_back({c.cuts[i], c.cuts[i], 150, names[i].c_str()});
    FakeMapDoc doc(c.length, true);
    FakeIterator it(features);
    doc.LayoutCircular(it, 0);
    std::map<std::u16string, int> count;
    for (CText* t : CollectMapObjects(doc, g_DisplayColors[8]).labels) ++count[t->m_text];
    for (const std::u16string& name : names) EXPECT_EQ(count[name], 1) << Utf16ToUtf8(name);
    EXPECT_EQ(count.size(), names.size());
  }
  // EcoRI across the origin of a real search: its top cut is the length.
  CREDatabase db;
  for (const CREnzyme& e : ShippedDatabase().m_Enzymes)
    if (e.m_strName == u"EcoRI") db.m_Enzymes.push_back(e);
  ASSERT_EQ(db.m_Enzymes.size(), 1u);
  const std::string bases = "AATTCAAACCCGGGTTTAAACCCG";
  auto record = SearchRecord(bases, true, db);
  ASSERT_EQ(record->m_Sites.size(), 1u);
  EXPECT_EQ(record->m_Sites.front().m_nTopCut, int64_t(bases.size()));
  CREMapDoc doc;
  doc.SetRecord(std::move(record));
  doc.LayoutMap();
  MapObjects m = CollectMapObjects(doc, g_DisplayColors[8]);
  ASSERT_EQ(m.labels.size(), 1u);
  EXPECT_EQ(m.labels[0]->m_text, u"EcoRI");
}

// ---------------------------------------------------------------- layouts of real records

// The layout properties of a map: labels apart, leaders ending on their
// labels' edges, a circular page at least 2.2 r wide.
void CheckMapProperties(CREMapDoc& doc, bool circular, const char* what) {
  const int hi = MapMetrics().LabelLineHeight();
  MapObjects m = CollectMapObjects(doc, g_DisplayColors[8]);
  ASSERT_GT(m.labels.size(), 20u) << what;
  ASSERT_EQ(m.labels.size(), m.leaders.size()) << what;
  for (size_t i = 0; i < m.labels.size(); ++i) {
    const Box box = LabelBox(m.labels[i], hi);
    const POINT end = m.leaders[i]->m_points.back();
    const bool onSide = end.x == box.left || end.x == box.right;
    EXPECT_TRUE(onSide && end.y >= box.top - 4 && end.y <= box.bottom + 4)
        << what << " label " << i << " at " << box.left << "," << box.top << " leader ends at " << end.x << ","
        << end.y;
  }
  if (!circular) {
    for (size_t i = 0; i < m.labels.size(); ++i)
      for (size_t j = i + 1; j < m.labels.size(); ++j)
        EXPECT_FALSE(LabelBox(m.labels[i], hi).Overlaps(LabelBox(m.labels[j], hi))) << what << " " << i << " " << j;
    return;
  }
  auto ring = Objects<CEllipse>(doc);
  ASSERT_EQ(ring.size(), 1u);
  const double r = ring[0]->m_width / 2.0;
  const int centreY = ring[0]->m_top + ring[0]->m_height / 2;
  EXPECT_GE(doc.m_nPageWidth, int(2.2 * r)) << what;
  // Stacked labels: their leader runs straight up or down from the stub to
  // a row (or, shortened, steps 20 across to a row's height); side labels'
  // leaders run across.
  const int l = hi + hi / 4;
  std::vector<Box> upper, lower;
  for (size_t i = 0; i < m.labels.size(); ++i) {
    const std::vector<POINT>& p = m.leaders[i]->m_points;
    const POINT end = p.back();
    const bool stacked = p.size() == 4 ? p[2].x == p[1].x
                                       : std::abs(p[2].x - p[1].x) == 20 && (std::abs(end.y - centreY) - 20) % l == 0;
    if (!stacked) continue;
    (end.y < centreY ? upper : lower).push_back(LabelBox(m.labels[i], hi));
  }
  EXPECT_FALSE(upper.empty() || lower.empty()) << what;
  for (const auto* half : {&upper, &lower})
    for (size_t i = 0; i < half->size(); ++i)
      for (size_t j = i + 1; j < half->size(); ++j)
        EXPECT_FALSE((*half)[i].Overlaps((*half)[j])) << what << " stacked " << i << " " << j;
}

TEST(MapLayout, RealRecordsKeepTheirLabelsApart) {
  EnsureTestApp();
  struct Case {
    const char* record;
    bool circular;
    uint32_t minLength, maxSites;
  } cases[] = {
      {"genbank/pBAD30.gb", true, 6, 1},    // a plasmid's single cutters, as drawn for cloning
      {"genbank/pBAD30.gb", true, 6, 3},
      {"genbank/pBAD30.gb", false, 6, 2},
      {"genbank/NC_005816.gb", false, 0, 2},
      {"genbank/NC_005816.gb", true, 5, 2},
  };
  for (const Case& c : cases) {
    CREMapDoc doc;
    auto record = SearchRecord(OriginBases(c.record), c.circular, ShippedDatabase());
    record->ApplyLimits(c.minLength, 0, 0, c.maxSites);
    doc.SetRecord(std::move(record));
    doc.LayoutMap();
    CheckMapProperties(doc, c.circular,
                       (std::string(c.record) + (c.circular ? " circular" : " linear") + " max " +
                        std::to_string(c.maxSites))
                           .c_str());
  }
}

TEST(MapLayout, ShortMadeCirclesKeepTheirLabelsApart) {
  EnsureTestApp();
  // Crowded small circles: many sites in few bases, some at the origin.
  std::mt19937 rng(104);
  for (int round = 0; round < 4; ++round) {
    std::string bases;
    const char* motifs[] = {"GAATTC", "GGATCC", "AAGCTT", "CTGCAG", "GTCGAC", "CCCGGG", "GCGGCCGC", "TCTAGA"};
    while (bases.size() < 300 + 200 * size_t(round)) {
      bases += motifs[rng() % 8];
      for (int k = int(rng() % 12); k > 0; --k) bases += "ACGT"[rng() % 4];
    }
    CREMapDoc doc;
    auto record = SearchRecord(bases, true, ShippedDatabase());
    record->ApplyLimits(6, 0, 0, 0);
    doc.SetRecord(std::move(record));
    doc.LayoutMap();
    CheckMapProperties(doc, true, ("made circle " + std::to_string(round)).c_str());
  }
}

}  // namespace
