#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include "maps/GraphicsDoc.h"
#include "maps/GraphicsView.h"
#include "platform/Clipboard.h"
#include "platform/Print.h"
#include "shell/DalvicDoc.h"
#include "shell/FontCache.h"
#include "shell/PrintFit.h"
#include "support/TestApp.h"
#include "support/TestData.h"

namespace {

using namespace GraphicsMath;

TEST(GraphicsViewMath, ScrollAndMouseConversions) {
  struct Case {
    int dpi;
    int64_t zoom;
  } cases[] = {{96, 100}, {96, 250}, {120, 25}, {144, 1600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, zoom " << c.zoom);
    // One notch line is about 20 pixels of document units.
    EXPECT_EQ(LineUnits(c.zoom, c.dpi), 1016000 / c.dpi / c.zoom + 1);
    EXPECT_NEAR(double(UnitsToPixels(LineUnits(c.zoom, c.dpi), c.zoom, c.dpi)), 20.0, 3.0);
    // The page's corner is the document's origin, at any zoom.
    const int64_t corner = MarginPixels(200, c.dpi);
    EXPECT_EQ(ToDocument(corner, 200, c.zoom, 0, c.dpi, false), 0);
    EXPECT_EQ(ToDocument(corner, 200, c.zoom, 700, c.dpi, false), 700);
    // In the scale view y is at true size whatever the zoom.
    EXPECT_EQ(ToDocument(corner + c.dpi, 200, c.zoom, 0, c.dpi, true), 508);
    EXPECT_EQ(ToDocument(corner + c.dpi, 200, c.zoom, 0, c.dpi, false), 50800 / c.zoom);
    // The scroll maximum leaves the last client width of the page in view.
    const int64_t w = 800;
    EXPECT_EQ(ScrollMax(100000, 200, c.zoom, w, c.dpi, false),
              100000 + 200 * 200 / c.zoom - w * 50800 / c.dpi / c.zoom);
    EXPECT_EQ(ScrollMax(100000, 200, c.zoom, w, c.dpi, true), 100000 + 200 * 200 / c.zoom - w * 508 / c.dpi);
  }
  // A page smaller than the window does not scroll; huge pages do not overflow.
  EXPECT_EQ(ScrollMax(100, 0, 100, 2000, 96, false), 0);
  EXPECT_GT(ScrollMax(2000000000, 200, 1600, 800, 96, false), 0);
  EXPECT_EQ(UnitsToPixels(2000000000, 1600, 96), int64_t(2000000000) * 96 * 1600 / 50800);
}

TEST(GraphicsViewMath, PrintLayout) {
  // 600 dpi, 4800 x 6600 printable pixels, 200-unit margins: 8 - 0.8 inches
  // across, 11 - 0.8 down.
  const int pw = 4800 - 600 * 200 * 200 / 50800;  // printer pixels left for the drawing
  const int perPage = pw * 50800 / 600 / 100 - 20;
  struct Case {
    int docWidth, docHeight;
    bool fit;
    int across, maxPage;
    int band = 0;  // rows printing keeps whole
  } cases[] = {
      {3000, 5000, false, 1, 1},
      {2 * perPage, 5000, false, 2, 2},
      {2 * perPage + 1, 5000, false, 3, 3},
      {3000, 12000, false, 1, 3},
      {2 * perPage, 40000, true, 1, 1},
      {3800, 5540, true, 1, 1},
      // About 5168 units a page: rows of 1000 leave 5000, and a third page.
      {3000, 10001, false, 1, 2},
      {3000, 10001, false, 1, 3, 1000},
      {3000, 10001, false, 1, 2, 6000},  // a row taller than a page: broken anywhere
      {3000, 10001, true, 1, 1, 1000},
  };
  for (const Case& c : cases) {
    PrintLayout l = LayoutPrint(4800, 6600, 600, 600, 200, 200, c.docWidth, c.docHeight, c.fit, c.band);
    EXPECT_EQ(l.pagesAcross, c.across) << c.docWidth;
    EXPECT_EQ(l.maxPage, c.maxPage) << c.docWidth << " x " << c.docHeight << " band " << c.band;
    if (!c.fit && c.band > 0 && c.band <= 5168) {
      EXPECT_EQ(l.pageHeight % c.band, 0);
    }
    if (!c.fit) {
      EXPECT_EQ(l.pageWidth, perPage);
    }
  }
  // Fitting a document twice as wide halves the zoom.
  PrintLayout fitted = LayoutPrint(4800, 6600, 600, 600, 200, 200, 2 * (perPage + 20), 100, true);
  EXPECT_EQ(fitted.zoom, 50);
}

class GraphicsViewTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    g_bPrintFitOnePage = false;
    doc.AddObject(new CText(0, POINT{0, 0}, 2000, "Graphics page", -1, 0, OPAQUE));
    view.m_pDocument = &doc;
  }
  void TearDown() override {
    view.m_pDocument = nullptr;
    g_bPrintFitOnePage = false;
  }
  // The program's printer, printing to a PDF file on A4 with margins of
  // 36 points.
  static QPrinter& PdfOnA4() {
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    return printer;
  }
  CGraphicsDoc doc;
  CGraphicsViewZoom view;
};

TEST_F(GraphicsViewTest, ZoomBoxTakesNumbersOfOneAndMore) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
  } cases[] = {
      {u"250", u"250"}, {u"0", u"250"}, {u"-5", u"250"}, {u"abc", u"250"}, {u"", u"250"}, {u" 75", u"75"}, {u"1", u"1"},
  };
  for (const Case& c : cases) EXPECT_EQ(view.SetZoomText(c.text), c.shown);
  EXPECT_EQ(view.m_nZoom, 1);
}

TEST_F(GraphicsViewTest, LineUpFromNearTheTopStopsAtZero) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 5000;
  si.nPos = 5;
  view.SetScrollInfo(SB_VERT, &si, FALSE);
  view.m_nScrollY = 5;  // less than a line
  view.ScrollTo(SB_LINEUP, -1, true);
  EXPECT_EQ(view.m_nScrollY, 0);
  EXPECT_EQ(view.GetScrollPos(SB_VERT), 0);
  view.ScrollTo(SB_LINEUP, -1, true);  // at the top: nothing
  EXPECT_EQ(view.m_nScrollY, 0);
  view.ScrollTo(SB_BOTTOM, -1, true);
  EXPECT_EQ(view.m_nScrollY, 5000);
  view.ScrollTo(SB_THUMBPOSITION, 9000, true);  // a position past the end: the maximum
  EXPECT_EQ(view.m_nScrollY, 5000);
}

// The hint of the object under the mouse, only for click data with a hint.
TEST_F(GraphicsViewTest, HoverShowsHints) {
  std::u16string status = u"unchanged";
  auto old = g_pfnStatusNotice;
  static std::u16string* shown;
  shown = &status;
  g_pfnStatusNotice = [](const std::u16string& text) { *shown = text; };
  CGraphicSource withHint, without;
  withHint.m_pszHint = u"EcoRI 1234";
  doc.RemoveAll();
  doc.AddObject(new CText(0, POINT{0, 0}, 1000, u"site", -1, &g_CourierFont, OPAQUE, &withHint));
  doc.AddObject(new CText(0, POINT{0, 500}, 1000, u"plain", -1, &g_CourierFont, OPAQUE, &without));
  const int dpi = CGraphicsView::Dpi();
  auto pixel = [&](int units) { return int(GraphicsMath::MarginPixels(200, dpi) + int64_t(units) * dpi / 508); };
  view.OnMouseMove(0, CPoint(pixel(10), pixel(10)));
  EXPECT_EQ(status, u"EcoRI 1234");
  view.OnMouseMove(0, CPoint(pixel(10), pixel(510)));
  EXPECT_EQ(status, u"");
  g_pfnStatusNotice = old;
}

TEST_F(GraphicsViewTest, PrintsFittedOrInPages) {
  if (RunCommand("command -v pdfinfo").empty()) GTEST_SKIP() << "poppler-utils not installed";
  QTemporaryDir dir;
  QPrinter& printer = PdfOnA4();
  auto pages = [&](const char* name) {
    QString pdf = dir.filePath(name);
    printer.setOutputFileName(pdf);
    view.OnFilePrintDirect();
    std::string info = RunCommand("pdfinfo " + ShellQuote(pdf.toStdString()) + " | tr -s ' '");
    size_t at = info.find("Pages: ");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
  };
  doc.m_nPageWidth = 3000;
  doc.m_nPageHeight = 4000;
  EXPECT_EQ(pages("plain.pdf"), 1);
  // Twice the printable width: two pages to a row.
  doc.m_nPageWidth = 2 * view.m_nPrintPageWidth;
  doc.m_nPageHeight = view.m_nPrintPageHeight * 2;
  EXPECT_EQ(pages("wide.pdf"), 4);
  EXPECT_EQ(view.m_nPagesAcross, 2);
  g_bPrintFitOnePage = true;
  EXPECT_EQ(pages("fit.pdf"), 1);
  EXPECT_LT(view.m_nPrintZoom, 100);
  std::string text = RunCommand("pdftotext " + ShellQuote(dir.filePath("fit.pdf").toStdString()) + " -");
  EXPECT_NE(text.find("Graphics page"), std::string::npos) << text;
}

// A view that notes the part of the drawing each printed page shows: its
// clip box, in document units.
class PageRecordingView : public CGraphicsViewZoom {
 public:
  void DrawObjects(CDC* dc) override {
    CRect box;
    dc->GetClipBox(&box);
    shown.push_back(box);
    CGraphicsViewZoom::DrawObjects(dc);
  }
  std::vector<CRect> shown;
};

// Printed over pages, a drawing loses nothing: in every row and column the
// pages at its edges take the margins around the page too, where a plot
// keeps its axis labels, and inside the drawing each page's share meets its
// neighbour's.
TEST_F(GraphicsViewTest, PrintedPagesTogetherShowThePageAndItsMargins) {
  QTemporaryDir dir;
  QPrinter& printer = PdfOnA4();
  printer.setOutputFileName(dir.filePath(QStringLiteral("pages.pdf")));
  PageRecordingView pages;
  pages.m_pDocument = &doc;
  doc.m_nMarginX = 300;
  doc.m_nMarginY = 250;
  doc.m_nPageWidth = doc.m_nPageHeight = 1000;
  pages.OnFilePrintDirect();
  const int shareW = pages.m_nPrintPageWidth, shareH = pages.m_nPrintPageHeight;
  ASSERT_GT(shareW, 2 * doc.m_nMarginX);
  struct Case {
    int width, height, across, down;
  } cases[] = {
      {1000, 1000, 1, 1}, {2 * shareW, 1000, 2, 1}, {1000, 2 * shareH, 1, 2},
      {3 * shareW, 2 * shareH, 3, 2}, {2 * shareW + shareW / 2, shareH + 1, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    doc.m_nPageWidth = c.width;
    doc.m_nPageHeight = c.height;
    pages.shown.clear();
    pages.OnFilePrintDirect();
    ASSERT_EQ(pages.m_nPagesAcross, c.across);
    ASSERT_EQ(pages.shown.size(), size_t(c.across * c.down));
    for (int row = 0; row < c.down; ++row)
      for (int column = 0; column < c.across; ++column) {
        SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
        const CRect& s = pages.shown[size_t(row * c.across + column)];
        if (column == 0) {
          EXPECT_LE(s.left, -doc.m_nMarginX);
        } else {
          EXPECT_EQ(s.left, pages.shown[size_t(row * c.across + column - 1)].right) << "meets the share before";
        }
        if (row == 0) {
          EXPECT_LE(s.top, -doc.m_nMarginY);
        } else {
          EXPECT_EQ(s.top, pages.shown[size_t((row - 1) * c.across + column)].bottom) << "meets the share above";
        }
        if (column == c.across - 1) {
          EXPECT_GE(s.right, c.width + doc.m_nMarginX);
        }
        if (row == c.down - 1) {
          EXPECT_GE(s.bottom, c.height + doc.m_nMarginY);
        }
      }
  }
  pages.m_pDocument = nullptr;
}

TEST_F(GraphicsViewTest, CopyPutsSvgAndPngOnTheClipboard) {
  doc.AddObject(new CCircularText(500, 0, 100, u"EcoRI", nullptr));
  view.OnEditCopy();
  ASSERT_TRUE(OpenClipboard());
  std::string svg;
  ASSERT_TRUE(GetClipboardData(CF_ENHMETAFILE, &svg));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  // The circular label is drawn as filled outlines: a path in the copy.
  EXPECT_NE(svg.find("<path"), std::string::npos);
  std::string png;
  EXPECT_TRUE(GetClipboardData(CF_PNG, &png));
  EXPECT_GT(png.size(), 100u);
  CloseClipboard();
}

}  // namespace
