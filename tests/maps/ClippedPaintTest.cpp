// Painting a part of a graphics window leaves out the objects that lie
// outside it, and the pixels are those of drawing every object.
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <string>
#include <vector>

#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "maps/REMapWindow.h"
#include "platform/Dc.h"
#include "shell/FontCache.h"
#include "MapTestSupport.h"
#include "support/TestApp.h"

namespace {

constexpr int kWidth = 700, kHeight = 500;

// The view's paint of clip, as the window paints it, into an image; with
// everything set, every object is drawn, as painting did before objects
// outside the clip were left out.
void PaintInto(CGraphicsView& view, CDC& dc, bool everything) {
  view.OnPrepareDC(&dc);
  if (!everything) {
    view.OnDraw(&dc);
    return;
  }
  CRect box;
  dc.GetClipBox(&box);
  dc.FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
  for (CGraphObject* o = view.GetDocument()->GetFirstObject(); o; o = o->m_pNext)
    if (view.IsScaleView())
      o->Draw(&dc, view.m_nZoom);
    else
      o->Draw(&dc);
}

QImage PaintView(CGraphicsView& view, const CRect& clip, bool everything) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::gray);
  {
    CImageDC dc(image, clip);
    PaintInto(view, dc, everything);
  }
  return image;
}

// The texts and lines a paint draws.
struct Painted {
  size_t texts, lines;
};
Painted Paint(CGraphicsView& view, const CRect& clip, bool everything) {
  CRecordingDC dc(kWidth, kHeight, clip);
  PaintInto(view, dc, everything);
  return Painted{dc.Records("TextOut").size(), dc.Records("Polyline").size()};
}

// Pixels inside clip that differ.
size_t DifferingPixels(const QImage& a, const QImage& b, const CRect& clip) {
  size_t n = 0;
  for (int y = clip.top; y < clip.bottom; ++y)
    for (int x = clip.left; x < clip.right; ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Objects of every kind, some far apart, texts of several lines, of other
// scripts and with tabs, a stretched spaced text and one at a negative x.
void FillEveryKind(CGraphicsDoc& doc) {
  for (int i = 0; i < 40; ++i) {
    const int x = 150 * (i % 8), y = 400 * (i / 8);
    auto* rect = new CRectangle;
    rect->m_corners[0] = POINT{x, y};
    rect->m_corners[1] = POINT{x + 120, y};
    rect->m_corners[2] = POINT{x + 120, y + 60};
    rect->m_corners[3] = POINT{x, y + 60};
    rect->m_nPenWidth = 8;
    rect->m_brushColor = 0x00C0FF;
    doc.AddObject(rect);
    const POINT line[3] = {{x, y + 70}, {x + 60, y + 160}, {x + 140, y + 90}};
    doc.AddObject(new CLines(1, line, 3, 0x3060A0, 12 + 8 * (i % 7)));
    doc.AddObject(new CText(2, POINT{x + 10, y + 200}, 300, "Eco\nRI\nlong line", -1, 0x000080, OPAQUE));
    doc.AddObject(new CText(3, POINT{x, y + 330}, 100, u"\u0395\u03BB\u03BB\u03B7\u03BD\u4E2D\t\u6587", -1,
                            &g_ArialFont, OPAQUE, nullptr));
  }
  // Lines of one colour down a few columns, from many heights, some with a
  // bend; a box drawn between two of them on one column.
  for (int i = 0; i < 40; ++i) {
    const int x = 1700 + 15 * (i % 3), y = 2280 - 55 * i;  // each longer than the one before
    const POINT down[3] = {{x, y}, {x, 2300}, {x + (i % 4 == 0 ? 90 : 0), 2350}};
    doc.AddObject(new CLines(5, down, 3, 0x2080FF, 4 + 8 * (i % 2)));
    const POINT up[2] = {{x, 2300}, {x, 2300 - 40 * i}};
    doc.AddObject(new CLines(5, up, 2, 0x2080FF, 4 + 8 * (i % 2)));
    if (i % 10 == 5) {
      auto* box = new CRectangle;
      box->m_nLayer = 5;
      box->m_corners[0] = POINT{x - 40, 900};
      box->m_corners[1] = POINT{x + 40, 900};
      box->m_corners[2] = POINT{x + 40, 1300};
      box->m_corners[3] = POINT{x - 40, 1300};
      box->m_nPenWidth = -1;
      box->m_brushColor = 0x808000;
      doc.AddObject(box);
    }
  }
  // A line up to a height, then one down from it on its column: a thin
  // line leaves out its last point, not its first.
  for (int j = 0; j < 6; ++j) {
    const int x = 1900 + 20 * j, y = 700 + 130 * j;
    const POINT up[2] = {{x, 2300}, {x, y}}, down[2] = {{x, y}, {x, 2300}};
    doc.AddObject(new CLines(5, up, 2, 0x2080FF, 4));
    doc.AddObject(new CLines(5, down, 2, 0x2080FF, 4));
  }
  auto* ellipse = new CEllipse;
  ellipse->m_left = 900;
  ellipse->m_top = 300;
  ellipse->m_width = 700;
  ellipse->m_height = 500;
  ellipse->m_nPenWidth = 10;
  ellipse->m_brushColor = 0xFFE0E0;
  doc.AddObject(ellipse);
  auto* polygon = new CPolygon;
  polygon->m_points = {POINT{1300, 900}, POINT{1900, 1100}, POINT{1400, 1500}};
  polygon->m_nPenWidth = 6;
  doc.AddObject(polygon);
  doc.AddObject(new CArcRect(POINT{1500, 1500}, 600, 40, 100, 900, 2000, 0xC0C0C0));
  doc.AddObject(new CSpacedText(4, POINT{0, 2100}, 1500, u"ACGTACGTACGTACGT", -1, &g_CourierBoldFont, OPAQUE, nullptr));
  doc.AddObject(new CText(4, POINT{-300, 2200}, 600, "before the page", -1, 0, OPAQUE));
  doc.AddObject(new CCircularText(700, 250, 1000, u"BamHI", nullptr));
  doc.m_nPageWidth = 2000;
  doc.m_nPageHeight = 2400;
}

TEST(ClippedPaint, SamePixelsAsDrawingEverything) {
  EnsureTestApp();
  // The plasmid's maps with the enzymes of sites of five bases or more, and
  // the linear one with every enzyme: thousands of leaders, from the axis
  // and across the lanes, many on one column of pixels.
  CREMapDoc linear, circular, every;
  const std::string plasmid = OriginBases("genbank/pBAD30.gb");
  linear.SetRecord(SearchRecord(plasmid, false, ShippedDatabase()));
  circular.SetRecord(SearchRecord(plasmid, true, ShippedDatabase()));
  every.SetRecord(SearchRecord(plasmid, false, ShippedDatabase()));
  for (CREMapDoc* map : {&linear, &circular}) map->GetRecord()->ApplyLimits(5, 0, 0, 0);
  for (CREMapDoc* map : {&linear, &circular, &every}) map->LayoutMap();
  CGraphicsDoc kinds;
  FillEveryKind(kinds);
  struct DocCase {
    const char* what;
    CGraphicsDoc* doc;
  } docs[] = {{"pBAD30 linear", &linear},
              {"pBAD30 circular", &circular},
              {"pBAD30 linear, every enzyme", &every},
              {"every kind", &kinds}};
  const CRect clips[] = {
      {0, 0, kWidth, kHeight},                    // the whole window
      {0, 0, kWidth, 19},                         // strips a scroll uncovers
      {0, kHeight - 23, kWidth, kHeight},
      {0, 0, 17, kHeight},
      {kWidth - 21, 0, kWidth, kHeight},
      {0, 150, kWidth, 250},                      // bands across, lines ending in them
      {0, 300, kWidth, 380},
      {313, 171, 350, 194},                       // a small part inside
  };
  for (const DocCase& d : docs) {
    for (bool scaleView : {false, true}) {
      CGraphicsViewZoom zoomView;
      CGraphicsViewScale scale;
      CGraphicsView& view = scaleView ? static_cast<CGraphicsView&>(scale) : zoomView;
      view.m_pDocument = d.doc;
      for (int zoom : {25, 100, 350}) {
        for (int part = 0; part < 2; ++part) {
          view.m_nZoom = zoom;
          // The top left, and the middle (a linear map's axis and the
          // leaders that leave it).
          view.m_nScrollX = part * d.doc->m_nPageWidth / 2;
          view.m_nScrollY = part * d.doc->m_nPageHeight / 2 + 37 - part * 1000;
          // Clipping takes pixels away and changes none: every object drawn
          // over the whole window stands for every object drawn in a part.
          const QImage everything = PaintView(view, clips[0], true);
          // And small parts anywhere, cutting through objects' edges.
          std::vector<CRect> parts(std::begin(clips), std::end(clips));
          std::mt19937 rng(unsigned(zoom + part));
          for (int k = 0; k < 40; ++k) {
            const int x = int(rng() % kWidth), y = int(rng() % kHeight);
            parts.push_back(CRect(x, y, std::min(kWidth, x + 2 + int(rng() % 30)), std::min(kHeight, y + 2 + int(rng() % 30))));
          }
          for (const CRect& clip : parts) {
            SCOPED_TRACE(testing::Message() << d.what << (scaleView ? " scale view" : " zoom view") << " zoom "
                                            << zoom << " part " << part << " clip " << clip.left << ","
                                            << clip.top << " " << clip.Width() << "x" << clip.Height());
            EXPECT_EQ(DifferingPixels(PaintView(view, clip, false), everything, clip), 0u);
          }
        }
      }
      view.m_pDocument = nullptr;
    }
  }
  // A strip of a map of thousands of labels draws few of them, and few of
  // the leaders that cross it.
  CGraphicsViewZoom view;
  view.m_pDocument = &every;
  view.m_nScrollY = every.m_nPageHeight * 3 / 4;
  const Painted all = Paint(view, CRect(0, 0, kWidth, 20), true);
  const Painted some = Paint(view, CRect(0, 0, kWidth, 20), false);
  EXPECT_GT(all.texts, 5000u);
  EXPECT_LT(some.texts, 100u);
  EXPECT_GT(all.lines, 1000u);
  EXPECT_LT(some.lines, 400u);
  view.m_pDocument = nullptr;
}

}  // namespace
