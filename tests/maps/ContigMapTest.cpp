#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "assembly/model/ProjectModel.h"
#include "maps/ContigMap.h"
#include "maps/GraphicsDoc.h"
#include "maps/MapLayout.h"
#include "support/TestApp.h"

namespace {

struct ReadSpec {
  const char16_t* name;
  int64_t offset, length;
  bool reversed = false;
  bool reference = false;
};

// A contig of the given consensus length holding the reads in order.
struct ContigFixture {
  ContigFixture(int64_t length, std::vector<ReadSpec> reads, int64_t origin = 0) : contig(nullptr) {
    contig.m_consensus.AssignResidues(std::string(size_t(length), 'A').c_str(), size_t(length));
    contig.m_nOrigin = origin;
    CContigMember* prev = nullptr;
    for (const ReadSpec& r : reads) {
      auto m = std::make_unique<CContigMember>();
      m->m_name = r.name;
      m->m_nOffset = r.offset;
      m->m_read.AssignResidues(std::string(size_t(r.length), 'C').c_str(), size_t(r.length));
      m->m_bReversed = r.reversed;
      m->m_bReference = r.reference;
      m->m_pPrev = prev;
      if (prev) prev->m_pNext = m.get();
      else contig.m_pFirstMember = m.get();
      prev = m.get();
      members.push_back(std::move(m));
    }
  }
  ~ContigFixture() { contig.m_pFirstMember = nullptr; }
  CContig contig;
  std::vector<std::unique_ptr<CContigMember>> members;
};

struct Drawn {
  std::vector<CLines*> bars;
  std::vector<CText*> names;
  CLinearNumbers* scale = nullptr;
  CLines* axis = nullptr;
};

Drawn Collect(CGraphicsDoc& doc) {
  Drawn d;
  for (CGraphObject* o = doc.GetFirstObject(); o; o = o->m_pNext) {
    if (auto* n = dynamic_cast<CLinearNumbers*>(o)) d.scale = n;
    else if (auto* t = dynamic_cast<CText*>(o)) d.names.push_back(t);
    else if (auto* l = dynamic_cast<CLines*>(o)) {
      if (l->m_points.size() == 2) d.axis = l;
      else d.bars.push_back(l);
    }
  }
  return d;
}

TEST(ContigMap, ThreeReads) {
  EnsureTestApp();
  const int cw = MapMetrics().CodeCharWidth(), lh = MapMetrics().CodeLineHeight();
  ContigFixture f(1000, {{u"first", 0, 400},
                         {u"second", 300, 400, true},
                         {u"a_read_with_a_long_long_name", 720, 50},
                         {u"ref", 0, 1000, false, true}});
  CGraphicsDoc doc;
  ASSERT_TRUE(BuildContigMap(&doc, f.contig));
  Drawn d = Collect(doc);
  ASSERT_EQ(d.bars.size(), 3u);  // the reference copy is not drawn
  ASSERT_EQ(d.names.size(), 3u);
  ASSERT_NE(d.scale, nullptr);
  ASSERT_NE(d.axis, nullptr);

  // Expected, before the final move: W = 5140 for 1000 columns.
  const int W = 5140;
  struct Want {
    int x1, x2, h, lane;
  } want[3];
  want[0] = {0, 400 * W / 1000, 0, 0};
  want[1] = {300 * W / 1000, 700 * W / 1000, 0, 1};
  want[2] = {720 * W / 1000, 770 * W / 1000, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int n = int(std::u16string(f.members[size_t(i)]->m_name).size());
    want[i].h = (n * cw - (want[i].x2 - want[i].x1)) / 2;
  }
  ASSERT_GT(want[2].h, 0);  // the long name is wider than its bar...
  // ...and still fits lane 0 after the first read.
  ASSERT_LE(want[0].x2 + std::max(0, want[0].h), want[2].x1 - want[2].h);
  int minX = 0, minY = 0;
  for (const Want& w : want) {
    if (w.h > 0) minX = std::min(minX, w.x1 - w.h);
    minY = std::min(minY, 5 + (1 - 2 * w.lane) * lh - lh - 10);
  }
  for (int i = 0; i < 3; ++i) {
    const int y = 5 + (1 - 2 * want[i].lane) * lh - minY;
    const CLines* bar = d.bars[size_t(i)];
    const bool reversed = f.members[size_t(i)]->m_bReversed;
    // Forward reads: blue with the arrowhead at the second point; reverse:
    // dark red with it at the first.
    EXPECT_EQ(bar->m_colour, reversed ? 0x0000BFu : 0xFF0000u);
    EXPECT_EQ(bar->m_nWidth, 5);
    ASSERT_EQ(bar->m_points.size(), 6u);
    if (reversed) {
      EXPECT_EQ(bar->m_points[2].x, want[i].x1 - minX);
      EXPECT_EQ(bar->m_points.back().x, want[i].x2 - minX);
    } else {
      EXPECT_EQ(bar->m_points.front().x, want[i].x1 - minX);
      EXPECT_LT(bar->m_points[1].x, want[i].x2 - minX);  // the notch before the head
    }
    for (const POINT& p : bar->m_points)
      if (p.y == y) goto onLine;
    ADD_FAILURE() << "bar " << i << " not at y " << y;
  onLine:
    EXPECT_EQ(d.names[size_t(i)]->m_pos.x, want[i].x1 - want[i].h - minX);
    EXPECT_EQ(d.names[size_t(i)]->m_pos.y, y - lh - 10);
    EXPECT_EQ(d.names[size_t(i)]->m_nBkMode, 1);
  }
  EXPECT_EQ(d.scale->m_origin.y, 3 * lh - minY);
  EXPECT_EQ(d.scale->m_first, 1);
  EXPECT_EQ(d.scale->m_last, 1001);
  EXPECT_EQ(d.scale->m_nTickOffset, -23);
  EXPECT_EQ(d.axis->m_points[0].y, 3 * lh - 23 - minY);
  EXPECT_EQ(doc.m_nPageWidth, W - minX);
  EXPECT_EQ(doc.m_nPageHeight, 4 * lh + 23 - minY);
  EXPECT_EQ(doc.m_nMarginX, 200);
  // Nothing lies left of or above the page.
  for (CText* t : d.names) EXPECT_GE(t->m_pos.x, 0);
  for (CText* t : d.names) EXPECT_GE(t->m_pos.y, 0);
}

TEST(ContigMap, EdgeCases) {
  EnsureTestApp();
  const int cw = MapMetrics().CodeCharWidth();
  {  // wide contigs are drawn one unit per column, short ones 5140 wide
    ContigFixture wide(8000, {{u"r", 0, 100}});
    CGraphicsDoc doc;
    ASSERT_TRUE(BuildContigMap(&doc, wide.contig));
    EXPECT_EQ(Collect(doc).scale->m_nLength, 8000);
    ContigFixture narrow(1000, {{u"r", 0, 100}});
    CGraphicsDoc doc2;
    ASSERT_TRUE(BuildContigMap(&doc2, narrow.contig));
    EXPECT_EQ(Collect(doc2).scale->m_nLength, 5140);
  }
  {  // numbering origin 100: the scale runs from -99 to L - 99
    ContigFixture f(1000, {{u"r", 0, 100}}, 100);
    CGraphicsDoc doc;
    ASSERT_TRUE(BuildContigMap(&doc, f.contig));
    EXPECT_EQ(Collect(doc).scale->m_first, -99);
    EXPECT_EQ(Collect(doc).scale->m_last, 901);
  }
  {  // a short read that would collide with a long name goes one lane up
    const int64_t L = 5140;  // one unit per column
    const int64_t nameWidth = 20 * cw;
    ContigFixture f(L, {{u"read_with_20_chars__", 1000, 10}, {u"s", 1000 + 10 + nameWidth / 4, 5}});
    CGraphicsDoc doc;
    ASSERT_TRUE(BuildContigMap(&doc, f.contig));
    Drawn d = Collect(doc);
    ASSERT_EQ(d.bars.size(), 2u);
    EXPECT_LT(d.bars[1]->m_points[0].y, d.bars[0]->m_points[0].y);  // lane 1 lies above lane 0
  }
  {  // an empty consensus draws nothing
    ContigFixture f(0, {});
    CGraphicsDoc doc;
    EXPECT_FALSE(BuildContigMap(&doc, f.contig));
    EXPECT_EQ(doc.GetFirstObject(), nullptr);
    EXPECT_EQ(ShowContigMap(f.contig), nullptr);
  }
}

}  // namespace
