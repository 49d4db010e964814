/*
 * Checks the device-context layer, which draws GDI-style calls onto Qt images or records them.
 * CImageDC draws into a QImage, and each drawing sits in its own block so the image is read only
 * after the DC is gone. CRecordingDC keeps each public call with its logical points, device points
 * and drawing state for inspection. The tests pin down the pixel rules (exclusive right and bottom
 * edges, end points left out), mapping modes, saved state, font metrics and text placement. They
 * also compare tabbed text against the same text drawn part by part.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include "platform/Dc.h"
#include "support/TestApp.h"

namespace {

class DcTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureTestApp(); }
};

// The pixels of a small image as text, '#' where the colour is black.
std::string Pixels(const QImage& img, int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    // Only the RGB bits are compared, so the alpha byte of an RGB32 pixel does not count.
    for (int x = 0; x < w; ++x) s += (img.pixel(x, y) & 0xFFFFFF) == 0 ? '#' : '.';
    s += '\n';
  }
  return s;
}

// A white RGB32 canvas; every drawing test starts from one, so any black pixel was drawn.
QImage White(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

TEST(GdiTypes, MulDivRoundsHalfAwayFromZeroAndFailsOnZero) {
  // Worked: 5 * 1 / 2 = 2.5 rounds to 3, and -2.5 rounds to -3; 7 * 3 / 2 = 10.5 gives 11; a zero
  // divisor gives -1. The product 6000000000 is held wide before dividing by 3, while a result of
  // 4000000000 does not fit an int and also gives -1.
  struct Case { int a, b, c, want; } cases[] = {
      {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 3, 2, 11}, {1, 1, 0, -1},
      {2000000000, 3, 3, 2000000000},  // product beyond 32 bits
      {2000000000, 2, 1, -1},          // result beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(GdiTypes, ColorrefIsBgrAndRectIsExclusive) {
  // COLORREF keeps red in the low byte: red 0x12, green 0x34 and blue 0x56 read as 0x563412.
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(GetRValue(0x563412), 0x12);
  EXPECT_EQ(GetBValue(0x563412), 0x56);
  CRect r(0, 0, 10, 5);
  EXPECT_EQ(r.Width(), 10);
  EXPECT_TRUE(r.PtInRect(CPoint(9, 4)));
  // Right and bottom are exclusive, so x = 10 lies outside a rectangle of width 10.
  EXPECT_FALSE(r.PtInRect(CPoint(10, 4)));
  CRect i;
  // Rectangles that only touch at x = 5 share no pixel, and the failed intersection leaves i all
  // zero.
  EXPECT_FALSE(i.IntersectRect(CRect(0, 0, 5, 5), CRect(5, 0, 9, 5)));
  EXPECT_TRUE(i.IsRectNull());
}

// Each case draws on a 8 x 6 image and compares every pixel.
TEST_F(DcTest, PixelConventions) {
  // Each case names the rule, draws through a function pointer (captureless lambdas convert to
  // one) and gives the expected 8 x 6 picture row by row. Worked: Rectangle(1, 1, 5, 4) with a pen
  // outlines columns 1 to 4 and rows 1 to 3, while with the null pen the fill stops one short, at
  // columns 1 to 3 and rows 1 to 2. A viewport origin of (2, 1) sends logical (1, 1) to device (3,
  // 2).
  struct Case {
    const char* name;
    void (*draw)(CDC&);
    const char* want;
  } cases[] = {
      {"LineTo leaves out its end point",
       [](CDC& dc) { dc.MoveTo(1, 1); dc.LineTo(5, 1); dc.MoveTo(2, 3); dc.LineTo(2, 5); },
       "........\n.####...\n........\n..#.....\n..#.....\n........\n"},
      {"Polyline leaves out only the last point",
       [](CDC& dc) { POINT p[] = {{0, 0}, {3, 0}, {3, 3}}; dc.Polyline(p, 3); },
       "####....\n...#....\n...#....\n........\n........\n........\n"},
      {"Rectangle covers left..right-1 with a pen",
       [](CDC& dc) { dc.SelectStockObject(NULL_BRUSH); dc.Rectangle(1, 1, 5, 4); },
       "........\n.####...\n.#..#...\n.####...\n........\n........\n"},
      {"Rectangle with the null pen fills one pixel less",
       [](CDC& dc) { dc.SelectStockObject(NULL_PEN); dc.SelectStockObject(BLACK_BRUSH); dc.Rectangle(1, 1, 5, 4); },
       "........\n.###....\n.###....\n........\n........\n........\n"},
      {"FillSolidRect covers left..right-1",
       [](CDC& dc) { CRect r(2, 1, 4, 3); dc.FillSolidRect(&r, 0); },
       "........\n..##....\n..##....\n........\n........\n........\n"},
      {"SetPixel under a moved viewport origin",
       [](CDC& dc) { dc.SetViewportOrg(2, 1); dc.SetPixel(1, 1, 0); },
       "........\n........\n...#....\n........\n........\n........\n"},
      {"clip region keeps drawing inside",
       [](CDC& dc) { CRgn rgn; rgn.CreateRectRgn(0, 0, 3, 6); dc.SelectClipRgn(&rgn); CRect r(1, 1, 6, 2); dc.FillSolidRect(&r, 0); },
       "........\n.##.....\n........\n........\n........\n........\n"},
  };
  for (const auto& c : cases) {
    QImage img = White(8, 6);
    {
      CImageDC dc(img);
      c.draw(dc);
    }
    // On a mismatch, the case name is printed next to both pictures.
    EXPECT_EQ(Pixels(img, 8, 6), c.want) << c.name;
  }
}

TEST_F(DcTest, AnisotropicMappingConvertsPointsClipBoxAndSizes) {
  // A 200 x 100 device whose clip rectangle runs from (10, 0) to (110, 50), as the MM_TEXT check
  // at the end shows.
  CRecordingDC dc(200, 100, CRect(10, 0, 110, 50));
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1000, 1000);
  // Ten logical units per device pixel: a window extent of 1000 over a viewport extent of 100.
  dc.SetViewportExt(100, 100);
  dc.SetWindowOrg(500, 0);
  dc.SetViewportOrg(10, 0);
  CRect clip;
  dc.GetClipBox(&clip);
  // The device clip maps back as (10 - 10) * 10 + 500 = 500 and (110 - 10) * 10 + 500 = 1500
  // across, and 50 * 10 = 500 down.
  EXPECT_EQ(clip, CRect(500, 0, 1500, 500));
  POINT p{1005, 15};
  dc.LPtoDP(&p);
  EXPECT_EQ(p.x, 61);  // (1005 - 500) / 10 + 10, rounded
  // 15 / 10 = 1.5 rounds half away from zero to 2.
  EXPECT_EQ(p.y, 2);
  dc.DPtoLP(&p);
  // Back to logical: (61 - 10) * 10 + 500 = 1010, so the rounding of the forward step shows.
  EXPECT_EQ(p.x, 1010);
  POINT line[] = {{500, 0}, {1500, 490}};
  dc.Polyline(line, 2);
  auto rec = dc.Records("Polyline");
  ASSERT_EQ(rec.size(), 1u);
  // The record keeps the logical points and their device points side by side: (1500, 490) lands at
  // (110, 49).
  EXPECT_EQ(rec[0].pts[1], CPoint(1500, 490));
  EXPECT_EQ(rec[0].dev[1], CPoint(110, 49));
  // Back in MM_TEXT the extents reset and only the origins shift.
  dc.SetMapMode(MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
  dc.GetClipBox(&clip);
  EXPECT_EQ(clip, CRect(10, 0, 110, 50));
}

TEST_F(DcTest, RecordingKeepsCallsStateAndRestoresObjects) {
  CRecordingDC dc(50, 50);
  CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(1, 2);
  dc.LineTo(10, 2);
  // SelectObject hands back the pen it replaced, here the one selected three lines up.
  EXPECT_EQ(dc.SelectObject(old), &pen);
  dc.SetTextColor(RGB(0, 0, 255));
  dc.TextOut(3, 4, u"AC");
  const auto& r = dc.Records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].op, "LineTo");
  EXPECT_EQ(r[1].pts, (std::vector<CPoint>{{1, 2}, {10, 2}}));
  // The LineTo record carries its start from the MoveTo and the pen that was selected at that
  // time, not the pen restored afterwards.
  EXPECT_EQ(r[1].penColor, RGB(255, 0, 0));
  EXPECT_EQ(r[1].penWidth, 2);
  EXPECT_EQ(r[2].op, "TextOut");
  EXPECT_EQ(r[2].text, u"AC");
  EXPECT_EQ(r[2].color, RGB(0, 0, 255));
  // With the old pen restored, the current pen is the stock black one.
  EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
  // Nested calls of one public call are not recorded twice.
  dc.ClearRecords();
  dc.Draw3dRect(0, 0, 5, 5, 0, 0);
  // Draw3dRect draws through other calls, yet only the outer call is recorded.
  EXPECT_EQ(dc.Records().size(), 1u);
}

TEST_F(DcTest, SaveAndRestoreBringBackObjectsAndMapping) {
  CRecordingDC dc(20, 20);
  // SaveDC returns the level that RestoreDC takes.
  int saved = dc.SaveDC();
  dc.SelectStockObject(NULL_PEN);
  dc.SetViewportOrg(5, 5);
  dc.SetBkMode(TRANSPARENT);
  EXPECT_TRUE(dc.RestoreDC(saved));
  EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
  EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  // The one saved state was used by the restore above, so a restore of the latest state finds
  // none.
  EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST_F(DcTest, FontsMeasureThePinnedFacesAndExtentsAddCharacterExtra) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CFont courier;
  // A height of -12 asks for a 12-pixel character height, so the cell, with its internal leading,
  // is at least 12 tall.
  courier.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, 0, DRAFT_QUALITY,
                     FIXED_PITCH, u"Courier");
  dc.SelectObject(&courier);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 12);
  // In the GDI convention, a clear TMPF_FIXED_PITCH bit marks a fixed-pitch font.
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
  int widths[256];
  ASSERT_TRUE(dc.GetCharWidth32(0, 255, widths));
  const int a = 'A', i = 'i';
  EXPECT_EQ(widths[a], widths[i]);  // fixed pitch
  CSize ten = dc.GetTextExtent(u"AAAAAAAAAA");
  // At fixed pitch, ten A's measure ten times one width, and the extent's height is the cell
  // height.
  EXPECT_EQ(ten.cx, 10 * widths[a]);
  EXPECT_EQ(ten.cy, tm.tmHeight);
  dc.SetTextCharacterExtra(2);
  // Character extra adds 2 pixels after each of the 10 characters, 20 in all.
  EXPECT_EQ(dc.GetTextExtent(u"AAAAAAAAAA").cx, 10 * widths[a] + 20);

  CFont bold;
  bold.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, u"Courier");
  CFont arial;
  arial.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, u"Arial");
  dc.SelectObject(&arial);
  // The extra is reset, so the comparison below sees only the glyph widths of the variable-pitch
  // face.
  dc.SetTextCharacterExtra(0);
  EXPECT_LT(dc.GetTextExtent(u"i").cx, dc.GetTextExtent(u"W").cx);
  // MapFontFace gives the face that each requested name is drawn with.
  EXPECT_EQ(MapFontFace(u"Courier"), "Nimbus Mono PS");
  EXPECT_EQ(MapFontFace(u"Times New Roman"), "Nimbus Roman");
  EXPECT_EQ(MapFontFace(u"Tahoma"), "DejaVu Sans");
}

TEST_F(DcTest, TextIsPlacedByTheTopLeftOfItsCellAndOpaqueFillsTheCell) {
  QImage img = White(60, 30);
  CFont f;
  f.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, u"Courier");
  TEXTMETRIC tm;
  CSize ext;
  {
    CImageDC dc(img);
    dc.SelectObject(&f);
    dc.GetTextMetrics(&tm);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.SetBkMode(OPAQUE);
    ext = dc.GetTextExtent(u"MM");
    // Worked: the cell of "MM" starts at (5, 7) and spans ext.cx by tmHeight pixels, filled green
    // because the mode is OPAQUE.
    dc.TextOut(5, 7, u"MM");
  }
  // The opaque cell is exactly the extent at (5, 7).
  EXPECT_EQ(img.pixel(5, 7) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(img.pixel(4, 7) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.pixel(5, 6) & 0xFFFFFF, 0xFFFFFFu);
  // The right and bottom of the cell are exclusive, so x = 5 + cx and y = 7 + tmHeight stay white.
  EXPECT_EQ(img.pixel(5 + ext.cx, 7) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(img.pixel(5, 7 + tm.tmHeight) & 0xFFFFFF, 0xFFFFFFu);
  // Some ink lies on the row just above the baseline.
  int ink = 0;
  // Row 7 + ascent - 1 is the last row above the baseline; a pixel darker than grey 100 counts as
  // ink.
  for (int x = 5; x < 5 + ext.cx; ++x) ink += qGray(img.pixel(x, 7 + tm.tmAscent - 1)) < 100;
  EXPECT_GT(ink, 0);
}

TEST_F(DcTest, MemoryDcBitmapAndBitBlt) {
  CBitmap bmp;
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  // The bitmap gets its 10 x 10 size here, and selecting it gives mem a surface to draw on.
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&mem, 10, 10));
  CBitmap* old = mem.SelectObject(&bmp);
  CRect all(0, 0, 10, 10), dot(3, 3, 4, 4);
  mem.FillSolidRect(&all, 0xFFFFFF);
  mem.FillSolidRect(&dot, RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(3, 3), RGB(255, 0, 0));
  // HORZRES of a memory DC reports the width of its selected bitmap.
  EXPECT_EQ(mem.GetDeviceCaps(HORZRES), 10);
  QImage img = White(20, 20);
  {
    CImageDC dc(img);
    // Copying to (5, 5) moves the red dot at (3, 3) to (8, 8), while (9, 8) stays white.
    dc.BitBlt(5, 5, 10, 10, &mem, 0, 0, SRCCOPY);
  }
  EXPECT_EQ(QColor(img.pixel(8, 8)), QColor(Qt::red));
  EXPECT_EQ(QColor(img.pixel(9, 8)), QColor(Qt::white));
  // The original bitmap is selected back before the objects leave scope.
  mem.SelectObject(old);
}

TEST_F(DcTest, DrawTextAlignsAndCalculates) {
  CRecordingDC dc(200, 50);
  dc.SelectStockObject(DEFAULT_GUI_FONT);
  CRect calc(0, 0, 0, 0);
  // DT_CALCRECT only measures: two lines give twice the cell height, and the width is that of the
  // longer line.
  int h = dc.DrawText(u"one\ntwo words", &calc, DT_CALCRECT);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  EXPECT_EQ(h, 2 * tm.tmHeight);
  EXPECT_EQ(calc.Width(), dc.GetTextExtent(u"two words").cx);
  CRect box(0, 0, 100, 20);
  dc.DrawText(u"&OK", &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  auto rec = dc.Records("DrawText");
  ASSERT_EQ(rec.size(), 1u);  // the calculation draws nothing
  // The ampersand is kept in the recorded text.
  EXPECT_EQ(rec[0].text, u"&OK");
}

TEST_F(DcTest, SystemColoursComeFromThePalette) {
  QPalette pal = QGuiApplication::palette();
  // System colours follow the application palette: the window colour is Base, the button shadow is
  // Dark.
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), FromQColor(pal.color(QPalette::Base)));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), FromQColor(pal.color(QPalette::Dark)));
}

}  // namespace

// Tabbed text of a fixed-pitch font goes out as one run of glyphs: the
// pixels and the extent must be those of drawing and measuring it part by
// part between the tabs, as it was drawn before.
TEST_F(DcTest, TabbedTextDrawsTheSamePixelsAsItsPartsDrawnOneByOne) {
  // Reference drawer: each tab-free part is drawn at cx, then cx jumps to the next multiple of tab
  // counted from origin. Worked: with x = 50, origin 6 and tab 77, a part 60 wide ends at 110, and
  // 6 + ((110 - 6) / 77 + 1) * 77 = 160. A leading tab moves from 50 to 83. Empty parts draw
  // nothing but still advance to the next stop.
  auto partByPart = [](CDC& dc, int x, int y, std::u16string_view s, int tab, int origin) {
    int cx = x;
    for (size_t start = 0;;) {
      const size_t t = s.find(u'\t', start);
      std::u16string_view part = s.substr(start, t == std::u16string_view::npos ? std::u16string_view::npos : t - start);
      if (!part.empty()) {
        dc.ExtTextOut(cx, y, 0, nullptr, part.data(), int(part.size()));
        cx += dc.GetTextExtent(part.data(), int(part.size())).cx;
      }
      if (t == std::u16string_view::npos) break;
      cx = origin + ((cx - origin) / tab + 1) * tab;
      start = t + 1;
    }
    // The total advance, comparable with the cx that TabbedTextOut returns.
    return cx - x;
  };
  struct Font {
    int height, weight;
    const char16_t* face;
    BYTE pitch;
  };
  // Three fixed-pitch sizes and weights, and one variable-pitch face.
  const Font fonts[] = {{-12, FW_NORMAL, u"Courier", FIXED_PITCH},
                        {-9, FW_NORMAL, u"Courier", FIXED_PITCH},
                        {-14, FW_BOLD, u"Courier", FIXED_PITCH},
                        {-12, FW_NORMAL, u"Arial", VARIABLE_PITCH}};
  // Long tab-separated runs, spaces inside parts, leading and double tabs, a single letter, and
  // letters outside ASCII.
  const std::u16string texts[] = {
      u"GATCCTCCAT\tATACAACGGT\tATCTCCACCT\tCAGGTTTAGA\tTCTCAACAAC\tGGAACCATTG",
      u"K  L  *  M  R  V\tA  -  I  X  \tQ  Q  N  ",
      u"\tacgtnRYKMSWBDHV\t\tN",
      u"A",
      u"ATG\u00e9\u00fc\tCC\u0394GT",  // Latin-1 letters, then one beyond it
  };
  for (const Font& f : fonts)
    for (const std::u16string& text : texts)
      for (const CPoint& org : {CPoint(0, 0), CPoint(-37, 5)}) {
        CFont font;
        font.CreateFont(f.height, 0, 0, 0, f.weight, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS, 0, DRAFT_QUALITY,
                        f.pitch, f.face);
        QImage ours = White(700, 40), reference = White(700, 40);
        int oursWidth = 0, referenceWidth = 0;
        {
          CImageDC dc(ours);
          dc.SetViewportOrg(org.x, org.y);
          dc.SelectObject(&font);
          dc.SetBkMode(TRANSPARENT);
          dc.SetTextColor(RGB(200, 0, 30));
          const int tab = 77;
          // One tab stop of 77 and a tab origin of 6, the same as in the reference call below.
          oursWidth = dc.TabbedTextOut(50, 9, text.data(), int(text.size()), 1, &tab, 6).cx;
        }
        {
          CImageDC dc(reference);
          dc.SetViewportOrg(org.x, org.y);
          dc.SelectObject(&font);
          dc.SetBkMode(TRANSPARENT);
          dc.SetTextColor(RGB(200, 0, 30));
          referenceWidth = partByPart(dc, 50, 9, text, 77, 6);
        }
        const std::string what = QString::fromStdU16String(text).toStdString() + " in " +
                                 QString::fromStdU16String(f.face).toStdString() + " " + std::to_string(f.height);
        EXPECT_EQ(oursWidth, referenceWidth) << what;
        EXPECT_TRUE(ours == reference) << what;
        // The image is not blank, so the equality above cannot pass by both sides drawing nothing.
        EXPECT_FALSE(ours == White(700, 40)) << what;
      }
}
