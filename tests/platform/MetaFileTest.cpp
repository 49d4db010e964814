#include <gtest/gtest.h>

#include <QImage>

#include "platform/MetaFile.h"
#include "support/TestApp.h"

namespace {

// A 60 x 30 drawing: a red block over the left half, a one-pixel blue frame
// and a line of text.
HENHMETAFILE Record() {
  CMetaFileDC dc;
  CRect bounds(0, 0, 60, 30);
  if (!dc.CreateEnhanced(nullptr, nullptr, &bounds, u"Test drawing")) return nullptr;
  if (dc.GetDeviceCaps(HORZRES) != 60 || dc.GetDeviceCaps(VERTRES) != 30) return nullptr;  // the drawing's size
  dc.FillSolidRect(0, 0, 30, 30, RGB(255, 0, 0));
  CPen pen(PS_SOLID, 0, RGB(0, 0, 255));
  CPen* old = dc.SelectObject(&pen);
  dc.SelectStockObject(NULL_BRUSH);
  dc.Rectangle(0, 0, 60, 30);
  dc.SelectObject(old);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(32, 8, u"ACGT");
  return dc.CloseEnhanced();
}

TEST(MetaFile, OneDrawingAsSvgPngAndPlayedAtAnySize) {
  EnsureTestApp();
  std::unique_ptr<CMetaFile> meta(Record());
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->GetSize(), CSize(60, 30));

  const QByteArray svg = meta->ToSvg();
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 60 30\""));
  EXPECT_TRUE(svg.contains("ACGT"));  // text stays text
  EXPECT_TRUE(svg.contains("#ff0000"));
  EXPECT_TRUE(svg.contains("Test drawing"));

  QImage png;
  ASSERT_TRUE(png.loadFromData(meta->ToPng(), "PNG"));
  struct Pixel {
    int x, y;
    QRgb rgb;
  };
  // The screen's pixel rules hold in the copy: the frame's right edge is at
  // 59, the block ends before 30.
  const Pixel pixels[] = {{10, 10, qRgb(255, 0, 0)}, {29, 15, qRgb(255, 0, 0)}, {59, 3, qRgb(0, 0, 255)},
                          {58, 28, qRgb(255, 255, 255)}, {45, 1, qRgb(255, 255, 255)}, {45, 0, qRgb(0, 0, 255)}};
  ASSERT_EQ(png.size(), QSize(60, 30));
  for (const Pixel& p : pixels) EXPECT_EQ(png.pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;

  // Played twice as large at an offset: the red block covers (10,10)-(70,70).
  QImage big(200, 100, QImage::Format_RGB32);
  big.fill(Qt::white);
  {
    CImageDC dc(big);
    CRect target(10, 10, 130, 70);
    ASSERT_TRUE(PlayEnhMetaFile(&dc, meta.get(), &target));
  }
  EXPECT_EQ(big.pixel(12, 40), qRgb(255, 0, 0));
  EXPECT_EQ(big.pixel(66, 40), qRgb(255, 0, 0));
  EXPECT_EQ(big.pixel(5, 40), qRgb(255, 255, 255));
  EXPECT_EQ(big.pixel(150, 40), qRgb(255, 255, 255));

  // Nothing recorded, nothing returned; an empty size is refused.
  CMetaFileDC idle;
  EXPECT_EQ(idle.CloseEnhanced(), nullptr);
  CRect empty(5, 5, 5, 9);
  EXPECT_FALSE(idle.CreateEnhanced(nullptr, nullptr, &empty, nullptr));
}

}  // namespace
