#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "seqdata/RestrictionMap.h"
#include "shell/DalvicApp.h"
#include "shell/FontCache.h"
#include "shell/ShellRun.h"
#include "support/TestApp.h"

namespace {

// A poly-A sequence with EcoRI sites (G^AATTC, fragments cut at the site's
// start + 3) at the given positions.
CNucSequence WithEcoRISites(int64_t length, const std::vector<int64_t>& at) {
  std::string bases(size_t(length), 'A');
  for (int64_t p : at) bases.replace(size_t(p), 6, "GAATTC");
  return CNucSequence(bases.c_str());
}

void EcoRIOnly(CREDatabase& db) {
  CREnzyme eco(u"EcoRI", "GAATTC");
  eco.m_nTopCut = 1;
  eco.m_nBottomCut = 5;
  db.m_Enzymes = {eco};
}

// One object as the table shows it: "text", "tick" or "band", its text, and
// its two corners (text: position and extent; lines: the two ends).
struct Drawn {
  std::string kind;
  std::u16string text;
  int x0, y0, x1, y1;
  bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  return out << d.kind << " '" << std::string(d.text.begin(), d.text.end()) << "' (" << d.x0 << "," << d.y0 << ")-("
             << d.x1 << "," << d.y1 << ")";
}

std::vector<Drawn> Objects(const CGraphicsDoc& doc) {
  std::vector<Drawn> out;
  for (CGraphObject* o = doc.GetFirstObject(); o && o != &doc.m_sentinel; o = o->m_pNext) {
    EXPECT_EQ(o->m_nLayer, 0);
    if (auto* t = dynamic_cast<CText*>(o)) {
      EXPECT_EQ(t->m_pFamily, &g_CourierFont);
      EXPECT_EQ(t->m_nHeight, 70);
      EXPECT_EQ(t->m_colour, 0u);
      EXPECT_EQ(t->m_nBkMode, 0);
      out.push_back({"text", t->m_text, t->m_pos.x, t->m_pos.y, t->m_extent.x, t->m_extent.y});
    } else if (auto* l = dynamic_cast<CLines*>(o)) {
      EXPECT_EQ(l->m_colour, 0u);
      EXPECT_EQ(l->m_nWidth, 0);
      EXPECT_EQ(l->m_points.size(), 2u);
      if (l->m_points.size() != 2) continue;
      const POINT a = l->m_points[0], b = l->m_points[1];
      out.push_back({b.x - a.x == 120 ? "band" : "tick", u"", a.x, a.y, b.x, b.y});
    } else {
      ADD_FAILURE() << "unexpected object of type " << int(o->GetTypeTag());
    }
  }
  return out;
}

class FragmentMap : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    oldClock = g_pfnReportClock;
    oldDpi = g_nLogPixelsX;
    g_pfnReportClock = [] { return std::time_t(0); };
    g_nLogPixelsX = 96;
    FontSizeEntry& font = g_CourierFont.GetSize(70);
    W = font.m_nAveWidth;
    H = font.m_nLineHeight;
  }
  void TearDown() override {
    g_pfnReportClock = oldClock;
    g_nLogPixelsX = oldDpi;
  }
  std::function<std::time_t()> oldClock;
  int oldDpi = 0;
  int W = 0, H = 0;
};

// Fragments 33 and 67 at 96 dpi: K = 562451, so (K / ln L) >> 8 puts 33 at
// 106 units under 67, the label 50 at 39 and the label 100 at -45 (computed
// apart from the program). The heading fixes the page width.
TEST_F(FragmentMap, SmallMapObjectsAndPage) {
  CREDatabase db;
  EcoRIOnly(db);
  CRestrictionMap map;
  map.Search(db, WithEcoRISites(100, {30}), u"pS", 0, 100, u"", 0);
  CGraphicsDoc doc;
  map.DrawFragmentMap(&doc, u"pS");
  const std::u16string heading = CRestrictionMap::FragmentMapHeading(u"pS");
  const size_t firstLine = heading.find(u'\n');
  const int headingWidth = int(std::max(firstLine, heading.size() - firstLine - 1)) * W;  // the longer line
  const int base = 5 * H, x0 = (3 + 4) * W;  // digits of 2 x 67 - 1 = 133
  std::vector<Drawn> expected = {
      {"text", heading, 0, 0, headingWidth, 2 * H},
      {"text", u" 50", 0, base + 39 - H / 2, 3 * W, base + 39 - H / 2 + 70},
      {"tick", u"", 3 * W, base + 39 - H / 2 + H / 2, 4 * W, base + 39 - H / 2 + H / 2},
  };
  // 100 is the first value at or above the longest fragment: drawn when it
  // clears the previous label by a line, and then the labels stop.
  if (84 >= H) {
    expected.push_back({"text", u"100", 0, base - 45 - H / 2, 3 * W, base - 45 - H / 2 + 70});
    expected.push_back({"tick", u"", 3 * W, base - 45 - H / 2 + H / 2, 4 * W, base - 45 - H / 2 + H / 2});
  }
  expected.push_back({"band", u"", x0, base + 106, x0 + 120, base + 106});
  expected.push_back({"band", u"", x0, base, x0 + 120, base});
  EXPECT_EQ(Objects(doc), expected) << "W " << W << " H " << H;
  EXPECT_EQ(doc.m_nPageWidth, headingWidth);
  EXPECT_EQ(doc.m_nPageHeight, base + 106 + H);
  EXPECT_EQ(doc.m_nMarginX, 200);
  EXPECT_EQ(doc.m_nMarginY, 200);
}

// No fragment (a circle without sites): the heading alone, page untouched.
TEST_F(FragmentMap, NoFragmentDrawsOnlyTheHeading) {
  CREDatabase db;
  EcoRIOnly(db);
  CRestrictionMap map;
  CNucSequence circle = WithEcoRISites(50, {});
  circle.m_bCircular = true;
  map.Search(db, circle, u"c", 0, 50, u"", 0);
  CGraphicsDoc doc;
  const int width = doc.m_nPageWidth, height = doc.m_nPageHeight;
  map.DrawFragmentMap(&doc, u"c");
  std::vector<Drawn> drawn = Objects(doc);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, CRestrictionMap::FragmentMapHeading(u"c"));
  EXPECT_EQ(doc.m_nPageWidth, width);
  EXPECT_EQ(doc.m_nPageHeight, height);
}

// Two fragments of 1,500+ bases one base apart make K huge; it is reduced so
// the lowest band stays within the map's height and every coordinate is sane,
// and the page reaches one line under that band.
TEST_F(FragmentMap, TwoLongFragmentsOneBaseApart) {
  CREDatabase db;
  EcoRIOnly(db);
  CRestrictionMap map;
  CNucSequence circle = WithEcoRISites(3001, {0, 1500});
  circle.m_bCircular = true;
  map.Search(db, circle, u"c", 0, 3001, u"", 0);
  std::vector<CREFragment> fragments;
  map.BuildFragments(fragments);
  ASSERT_EQ(fragments.size(), 2u);
  ASSERT_EQ(fragments[1].m_nLength - fragments[0].m_nLength, 1);
  CGraphicsDoc doc;
  map.DrawFragmentMap(&doc, u"c");
  std::vector<Drawn> bands, labels;
  for (const Drawn& d : Objects(doc)) (d.kind == "band" ? bands : labels).push_back(d);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[1].y0, 5 * H);
  EXPECT_GT(bands[0].y0, bands[1].y0);
  EXPECT_LE(bands[0].y0, 2700 + 5 * H);
  EXPECT_EQ(doc.m_nPageHeight, bands[0].y0 + H);
  // The scale stretches so far that the first label (2000) lies high above
  // the page; it must still be an honest 32-bit coordinate, not a wrapped one.
  ASSERT_EQ(labels.size(), 3u);  // heading, 2000 and its tick
  EXPECT_EQ(labels[1].text, u"2000");
  EXPECT_LT(labels[1].y0, 0);
  EXPECT_GT(labels[1].y0, -100000);
}

// A found site is the click data of the map object drawn for it: it carries
// the hover hint, and a click on the object hands the very site over.
TEST_F(FragmentMap, SitesAreClickableSources) {
  struct ClickDoc : CGraphicsDoc {
    void OnObjectClick(CGraphicSource* source) override { clicked = source; }
    CGraphicSource* clicked = nullptr;
  } doc;
  CREDatabase db;
  EcoRIOnly(db);
  CRestrictionMap map;
  map.Search(db, WithEcoRISites(100, {30, 60}), u"s", 0, 100, u"", 0);
  ASSERT_EQ(map.m_Sites.size(), 2u);
  CRESite& second = map.m_Sites.back();
  EXPECT_EQ(std::u16string(second.m_pszHint), u"Click to zoom");
  doc.AddObject(new CText(0, POINT{0, 0}, 500, u"EcoRI", -1, &g_CourierFont, 0, &second));
  doc.ClickAt(10, 10);
  EXPECT_EQ(doc.clicked, &second);
  EXPECT_EQ(static_cast<CRESite*>(doc.clicked)->m_nTopCut, 61);
}

// The map opens in a graphics window of a running program, and the window's
// view shows the page set by the drawing.
TEST(FragmentMapWindow, OpensInAGraphicsWindow) {
  using namespace shelltest;
  InstallGraphicsWindows();
  TempDir dir;
  ShellRun run(dir);
  ASSERT_TRUE(run.started);
  ASSERT_NE(g_pGraphicsTemplate, nullptr);
  auto* doc = dynamic_cast<CGraphicsDoc*>(g_pGraphicsTemplate->OpenDocumentFile(nullptr));
  ASSERT_NE(doc, nullptr);
  CREDatabase db;
  EcoRIOnly(db);
  CRestrictionMap map;
  map.Search(db, WithEcoRISites(1000, {100, 400}), u"pW", 0, 1000, u"", 0);
  map.DrawFragmentMap(doc, u"pW");
  Pump();
  ASSERT_EQ(doc->GetViews().size(), 1u);
  auto* view = dynamic_cast<CGraphicsView*>(doc->GetViews().front());
  ASSERT_NE(view, nullptr);
  int bands = 0;
  for (const Drawn& d : Objects(*doc)) bands += d.kind == "band";
  EXPECT_EQ(bands, 3);  // 103, 300 and 597 bases
  EXPECT_GT(doc->m_nPageHeight, 5 * g_CourierFont.GetSize(70).m_nLineHeight);
  // A window lower than the page scrolls over it.
  ASSERT_NE(view->GetParentFrame(), nullptr);
  view->GetParentFrame()->GetWidget()->resize(300, 120);
  Pump();
  SCROLLINFO si{};
  si.fMask = SIF_RANGE;
  view->GetScrollInfo(SB_VERT, &si);
  EXPECT_GT(si.nMax, 0);
}

}  // namespace
