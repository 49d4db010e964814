#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstddef>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "maps/GraphObject.h"
#include "platform/Dc.h"
#include "shell/FontCache.h"
#include "support/TestApp.h"

namespace {

std::vector<std::pair<int, int>> Pairs(const std::vector<POINT>& pts) {
  std::vector<std::pair<int, int>> out;
  for (const POINT& p : pts) out.emplace_back(p.x, p.y);
  return out;
}

TEST(GraphObjects, TickStep) {
  struct Case {
    int64_t length, range, scale, step;
  } cases[] = {
      {8000, 1000, 100, 100},     // ten labels across
      {800, 37, 100, 20},         // 37 -> leading digit 3 -> 2
      {2000, 0, 100, 1},          // nothing to step over
      {100, 9, 100, 5},           // short scale: range / 2 + 1
      {4000, 5000, 0, 1000},      // no scale: one label per 800 units
      {8000, 1000, 400, 20},      // stretched: more labels
      {1000000, 3000000000LL, 100, 2000000},  // 64-bit ranges
  };
  for (const Case& c : cases) EXPECT_EQ(TickStep(c.length, c.range, c.scale), c.step) << c.length << " " << c.range;
}

TEST(GraphObjects, MapAngleAndArcPoints) {
  EXPECT_DOUBLE_EQ(MapAngle(0, 1000), -1.5708);
  EXPECT_DOUBLE_EQ(MapAngle(250, 1000), 0.0);
  EXPECT_DOUBLE_EQ(MapAngle(500, 1000), 1.5708);
  EXPECT_DOUBLE_EQ(MapAngle(1, 3), (20944 - 15708) / 10000.0);  // 62832 / 3 truncated
  // No 32-bit overflow for long molecules.
  EXPECT_DOUBLE_EQ(MapAngle(4000000000LL, 8000000000LL), (31416 - 15708) / 10000.0);

  std::vector<POINT> pts(5);
  EXPECT_EQ(ArcPoints(pts.data(), POINT{10, 20}, 100, 0, M_PI / 2, 4), 5);
  EXPECT_EQ(Pairs(pts), (std::vector<std::pair<int, int>>{{110, 20}, {102, 58}, {80, 90}, {48, 112}, {10, 120}}));
}

TEST(GraphObjects, LineArrowheads) {
  struct Case {
    POINT a, b;
    int kind;
    std::vector<std::pair<int, int>> pts;
  } cases[] = {
      {{0, 0}, {100, 0}, 0, {{0, 0}, {100, 0}}},
      {{0, 0}, {100, 0}, 1, {{0, 0}, {82, 0}, {64, 18}, {100, 0}, {64, -18}, {82, 0}}},
      {{0, 0}, {100, 0}, 2, {{18, 0}, {36, 18}, {0, 0}, {36, -18}, {18, 0}, {100, 0}}},
      {{0, 0}, {0, 100}, 1, {{0, 0}, {0, 82}, {-18, 64}, {0, 100}, {18, 64}, {0, 82}}},
      {{5, 5}, {5, 5}, 1, {{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}},  // no length, no crash
  };
  for (const Case& c : cases) {
    CLines lines(c.a, c.b, 0, c.kind);
    EXPECT_EQ(Pairs(lines.m_points), c.pts) << c.kind;
    EXPECT_EQ(lines.m_nLayer, 0);
    EXPECT_EQ(lines.m_nWidth, 5);
  }
}

TEST(GraphObjects, ArcBandOutlines) {
  // Forward: the band ends before the end angle, the arrowhead's tip at it.
  CArcRect fwd(POINT{0, 0}, 1000, 60, 0, 500, 1000, 0xFF);
  EXPECT_EQ(fwd.m_nArrow, 1);
  EXPECT_DOUBLE_EQ(fwd.m_startAngle, -1.5708);
  EXPECT_DOUBLE_EQ(fwd.m_endAngle, 1.5708 - 60 / 1000.0 / 1.2);
  int n = 1 + int((fwd.m_endAngle - fwd.m_startAngle) / (M_PI / 120));
  EXPECT_EQ(fwd.m_outline.size(), size_t(2 * n + 2 + 3));
  const POINT tip = fwd.m_outline[size_t(n + 2)];
  EXPECT_EQ(tip.x, int(std::cos(1.5708) * 1000));
  EXPECT_EQ(tip.y, int(std::sin(1.5708) * 1000));

  // Reverse: arrowhead at the start angle, pointing counter-clockwise.
  CArcRect rev(POINT{0, 0}, 1000, 60, 500, 0, 1000, 0xFF);
  EXPECT_EQ(rev.m_nArrow, 2);
  EXPECT_DOUBLE_EQ(rev.m_startAngle, -1.5708 + 0.05);
  EXPECT_DOUBLE_EQ(rev.m_endAngle, 1.5708);
  const POINT revTip = rev.m_outline[rev.m_outline.size() - 2];
  EXPECT_EQ(revTip.x, int(std::cos(-1.5708) * 1000));
  EXPECT_EQ(revTip.y, int(std::sin(-1.5708) * 1000));

  // A span within the arrow angle leaves only the arrowhead.
  CArcRect tiny(POINT{0, 0}, 1000, 60, 100, 101, 100000, 0xFF);
  EXPECT_EQ(tiny.m_outline.size(), 3u);

  // A centre at the far ends of 32 bits (a drawing file may hold one) gives
  // an outline inside the drawing range, not an overflowed sum.
  CArcRect far(POINT{INT32_MIN + 200, INT32_MAX - 200}, 1000, 60, 0, 500, 1000, 0xFF);
  for (const POINT& p : far.m_outline) {
    EXPECT_EQ(p.x, -(1 << 30));
    EXPECT_EQ(p.y, 1 << 30);
  }
}

TEST(GraphObjects, ScaledXHasNo16BitClamp) {
  EXPECT_EQ(ScaleX(20000, 400), 80000);
  EXPECT_EQ(ScaleX(-20000, 400), -80000);
  EXPECT_EQ(ScaleX(3000000000LL, 100), 1 << 30);  // kept within +-2^30
  EXPECT_EQ(ScaleX(-3000000000LL, 100), -(1 << 30));

  EnsureTestApp();
  CRecordingDC dc(200, 200);
  POINT pts[] = {{0, 0}, {20000, 10}};
  CLines lines(0, pts, 2, 0, 1);
  lines.Draw(&dc, 400);
  auto recs = dc.Records("Polyline");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].pts[1].x, 80000);
  EXPECT_EQ(recs[0].pts[1].y, 10);
}

TEST(GraphObjects, ScaleWithOneNumberLabelsTheOrigin) {
  EnsureTestApp();
  for (uint8_t flags : {uint8_t(0), uint8_t(CLinearNumbers::kVertical), uint8_t(CLinearNumbers::kVertical | CLinearNumbers::kLogarithmic)}) {
    SCOPED_TRACE(int(flags));
    CLinearNumbers scale;
    scale.m_origin = {300, 400};
    scale.m_first = scale.m_last = 8;
    scale.m_nLength = 1000;
    scale.m_flags = flags;
    CRecordingDC dc(100, 100);
    scale.Draw(&dc);
    auto texts = dc.Records("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"8");
    auto ticks = dc.Records("LineTo");
    ASSERT_EQ(ticks.size(), 1u);
    if (flags & CLinearNumbers::kVertical) EXPECT_EQ(ticks[0].pts[0].y, 400);
    else EXPECT_EQ(ticks[0].pts[0].x, 300);
  }
}

TEST(GraphObjects, LinearScaleLabelsItsEnds) {
  EnsureTestApp();
  CLinearNumbers scale;
  scale.m_first = 0;
  scale.m_last = 1000;
  scale.m_nLength = 8000;
  CRecordingDC dc(100, 100);
  scale.Draw(&dc);
  auto texts = dc.Records("TextOut");
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts.back().text, u"1000");
}

TEST(GraphObjects, CircularTextDrawsAtTrueSizeOnly) {
  EnsureTestApp();
  CCircularText text(500, 0, 100, u"EcoRI", nullptr);
  text.m_centre = {600, 600};
  CRecordingDC plain(100, 100), copy(100, 100), stretched(100, 100);
  text.Draw(&plain);
  text.Draw(&copy, 100);
  text.Draw(&stretched, 200);
  EXPECT_EQ(plain.Records("Polygon").size(), 1u);
  EXPECT_EQ(copy.Records("Polygon").size(), 1u);
  EXPECT_TRUE(stretched.Records().empty());
}

// Turned letters are drawn with smoothed edges and their curves kept: a
// number at the side of the circle keeps the grey edge pixels that make it
// legible, and its "0" keeps a round counter.
TEST(GraphObjects, CircularTextIsSmoothed) {
  EnsureTestApp();
  QImage image(300, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    CImageDC dc(image);
    dc.SelectStockObject(WHITE_BRUSH);  // the map's band colour
    CCircularText text(100, 30, 100, u"4500", nullptr);  // about 110 degrees round the circle
    text.m_centre = {150, 150};
    text.Draw(&dc);
  }
  int grey = 0, dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(image.pixel(x, y));
      if (g < 80) ++dark;
      else if (g < 230) ++grey;
    }
  EXPECT_GT(dark, 20);
  EXPECT_GT(grey, dark / 10) << dark;  // hard edges leave none
}

TEST(GraphObjects, SpacedTextNeedsRoomPerCharacter) {
  EnsureTestApp();
  const int avgw = g_CourierFont.GetSize(70).m_nAveWidth;
  ASSERT_GT(avgw, 0);
  CSpacedText text(0, POINT{0, 0}, avgw * 4 - 1, u"ACGT", 4, &g_CourierFont, OPAQUE, nullptr);
  CRecordingDC narrow(100, 100), wide(100, 100);
  text.Draw(&narrow);
  EXPECT_TRUE(narrow.Records("ExtTextOut").empty());
  text.Draw(&wide, 200);
  ASSERT_EQ(wide.Records("ExtTextOut").size(), 1u);
  EXPECT_EQ(wide.Records("ExtTextOut")[0].text, u"ACGT");
}

TEST(GraphObjects, HitTestsAndOffsets) {
  CRectangle r;
  r.m_corners[0] = {10, 10};
  r.m_corners[1] = {20, 10};
  r.m_corners[2] = {20, 30};
  r.m_corners[3] = {10, 30};
  EXPECT_TRUE(r.HitTest(10, 10));
  EXPECT_FALSE(r.HitTest(20, 10));
  EXPECT_FALSE(r.HitTest(10, 30));
  r.Offset(5, 5);
  EXPECT_TRUE(r.HitTest(24, 34));
  CText t(0, POINT{0, 0}, 100, "x", 1, 0, OPAQUE);
  EXPECT_TRUE(t.HitTest(99, 69));
  EXPECT_FALSE(t.HitTest(100, 0));
  t.Offset(-10, 0);
  EXPECT_FALSE(t.HitTest(95, 0));
}

// The memory of a large drawing goes back when it is closed, though smaller
// drawings made before and after it stay: a lab user opens and closes maps
// of long sequences all day in one run of the program. Laid out again, it
// takes the memory its old objects left.
TEST(GraphObjectMemory, ALargeDrawingsBlocksGoBackWhileSmallOnesStay) {
  TrimGraphObjectBlocks();
  const size_t before = GraphObjectBytesHeld();
  auto small = std::make_unique<CEllipse>();
  std::vector<std::unique_ptr<CGraphObject>> large;
  auto makeLarge = [&] {
    for (int i = 0; i < 700000; ++i) {
      if (i % 3 == 0) large.push_back(std::make_unique<CEllipse>());
      else large.push_back(std::make_unique<CRectangle>());
    }
  };
  // Freed in another order than made, as a document's layers free them.
  auto freeLarge = [&] {
    for (size_t i = 0; i < large.size(); i += 2) large[i].reset();
    large.clear();
  };
  makeLarge();
  auto after = std::make_unique<CRectangle>();  // a map opened while the large one is open
  const size_t peak = GraphObjectBytesHeld();
  if (peak == 0) GTEST_SKIP() << "objects come from the ordinary heap in this build";
  ASSERT_GE(peak, before + (size_t(60) << 20));
  freeLarge();
  makeLarge();
  EXPECT_LE(GraphObjectBytesHeld(), peak);
  freeLarge();
  TrimGraphObjectBlocks();
  // The small drawings keep at most the blocks they lie in (the largest
  // is 16 MB).
  EXPECT_LE(GraphObjectBytesHeld(), before + (size_t(33) << 20));
  after.reset();
  small.reset();
  TrimGraphObjectBlocks();
  EXPECT_LE(GraphObjectBytesHeld(), before);
}

// Objects of every kind made and freed on several threads at once, freed
// ones taken again: each keeps what it was given, aligned as any object
// must be.
TEST(GraphObjectMemory, ObjectsMadeAndFreedOnSeveralThreadsKeepTheirContents) {
  auto work = [](int seed) {
    std::vector<std::unique_ptr<CGraphObject>> made;
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 2000; ++i) {
        const int v = seed * 1000000 + round * 10000 + i;
        std::unique_ptr<CGraphObject> o;
        switch (i % 6) {
          case 0: o = std::make_unique<CEllipse>(); break;
          case 1: o = std::make_unique<CRectangle>(); break;
          case 2: o = std::make_unique<CPolygon>(); break;
          case 3: o = std::make_unique<CLinearNumbers>(); break;
          case 4: o = std::make_unique<CCircularNumbers>(); break;
          default: {
            const POINT pts[2] = {{v, 0}, {v, 1}};
            o = std::make_unique<CLines>(0, pts, 2, COLORREF(v), 1);
          }
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o.get()) % alignof(std::max_align_t), 0u);
        o->m_nGroup = v;
        made.push_back(std::move(o));
      }
      // Half of them freed, every other one, for the next round to take.
      for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
      std::erase(made, nullptr);
    }
    int wrong = 0;
    for (const auto& o : made) {
      const auto* line = dynamic_cast<const CLines*>(o.get());
      if (line && (line->m_points[0].x != o->m_nGroup || line->m_colour != COLORREF(o->m_nGroup))) ++wrong;
    }
    std::set<int> groups;
    for (const auto& o : made) groups.insert(o->m_nGroup);
    if (groups.size() != made.size()) ++wrong;
    return wrong;
  };
  std::vector<std::future<int>> threads;
  for (int t = 0; t < 4; ++t) threads.push_back(std::async(std::launch::async, work, t + 1));
  for (auto& t : threads) EXPECT_EQ(t.get(), 0);
}

}  // namespace
