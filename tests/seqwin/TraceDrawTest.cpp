#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Dc.h"
#include "seqdata/AbiFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqwin/TraceDraw.h"
#include "appcore/AppSettings.h"
#include "support/TestData.h"
#include "support/TestApp.h"

namespace {

// A trace sequence given directly by its bases and peaks.
class TestSeq : public ITraceSequence {
 public:
  TestSeq(std::string bases, std::vector<int32_t> peaks) : m_bases(std::move(bases)), m_peaks(std::move(peaks)) {}
  int64_t GetLength() const override { return int64_t(m_bases.size()); }
  const char* GetBases() const override { return m_bases.c_str(); }
  const int32_t* GetPeaks() const override { return m_peaks.data(); }

 private:
  std::string m_bases;
  std::vector<int32_t> m_peaks;
};

// Channels with the given letters; sample j of every channel is f(j).
CTraces MakeTraces(const std::string& letters, int points, int (*f)(int)) {
  CTraces t;
  t.Allocate(int(letters.size()), points);
  for (size_t c = 0; c < letters.size(); ++c) {
    t.m_channels[c].m_base = letters[c];
    for (int j = 0; j < points; ++j) t.m_channels[c].m_samples[size_t(j)] = f(j);
  }
  t.ComputeMaximum();
  return t;
}

std::vector<CPoint> Points(const CDcRecord& r) { return r.pts; }

class TraceDraw : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    for (int i = 0; i < kDisplayColorCount; ++i) g_DisplayColors[i] = g_DefaultDisplayColors[i];
  }
};

}  // namespace

TEST_F(TraceDraw, SamplesMapToPixelsAndOnlyTheClipBoxIsDrawn) {
  // Height 58 and maximum 29 make F exactly 4096: y = 58 - 2v.
  CTraces t = MakeTraces("ACGN", 300, [](int j) { return j % 30; });
  CRecordingDC dc(400, 100, CRect(100, 0, 150, 100));
  t.Draw(&dc, 58, 2048, 32, 1);
  auto lines = dc.Records("Polyline");
  ASSERT_EQ(lines.size(), 4u);
  const COLORREF expectedPens[] = {0x408000, 0xFF0000, 0x000000, 0xFFFFFF};  // A, C, G, N = inverted G
  for (size_t c = 0; c < 4; ++c) {
    EXPECT_EQ(lines[c].penColor, expectedPens[c]);
    EXPECT_EQ(lines[c].penWidth, 1);
    std::vector<CPoint> pts = Points(lines[c]);
    ASSERT_EQ(pts.size(), 53u);  // samples 99 .. 151
    EXPECT_EQ(pts.front(), CPoint(99, 58 - 2 * (99 % 30)));
    EXPECT_EQ(pts.back(), CPoint(151, 58 - 2 * (151 % 30)));
    EXPECT_EQ(pts[21], CPoint(120, 58));  // sample value 0 at the base line
    EXPECT_EQ(pts[20], CPoint(119, 0));   // the maximum at the top
  }

  // From pixel 0 the line starts at sample 0; at half a pixel per sample
  // every other sample shares a column.
  CRecordingDC dc2(400, 100, CRect(0, 0, 10, 100));
  t.Draw(&dc2, 58, 1024, 64, 2);
  std::vector<CPoint> pts = Points(dc2.Records("Polyline")[0]);
  ASSERT_EQ(pts.size(), 22u);  // samples 0 .. 21
  EXPECT_EQ(pts[0], CPoint(0, 58));
  EXPECT_EQ(pts[3], CPoint(1, 58 - 12));  // y scale 64 doubles the height, capped at 0 above
  EXPECT_EQ(pts[20], CPoint(10, 0));
}

TEST_F(TraceDraw, LongTracesGoOutInBatchesOf2048ThatJoinUp) {
  CTraces t = MakeTraces("A", 5000, [](int j) { return j % 100; });
  CRecordingDC dc(6000, 50, CRect(0, 0, 5000, 50));
  t.Draw(&dc, 50, 2048, 32, 1);
  auto lines = dc.Records("Polyline");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].pts.size(), 2048u);
  EXPECT_EQ(lines[1].pts.size(), 2048u);
  EXPECT_EQ(lines[2].pts.size(), 906u);
  EXPECT_EQ(lines[1].pts.front(), lines[0].pts.back());
  EXPECT_EQ(lines[2].pts.front(), lines[1].pts.back());
  EXPECT_EQ(lines[2].pts.back().x, 4999);
}

TEST_F(TraceDraw, InterpolatedDrawingStepsByColumnsAndInterpolatesSixteenths) {
  CTraces t = MakeTraces("T", 20, [](int j) { return j * 16; });  // maximum 304
  {
    CRecordingDC dc(200, 100, CRect(0, 0, 40, 100));
    t.DrawInterpolated(&dc, 100, 8192, 32);  // 4 pixels per sample
    auto lines = dc.Records("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].penWidth, g_nCopyPenWidth);
    EXPECT_EQ(lines[0].penColor, 0x0000FFu);
    std::vector<CPoint> pts = lines[0].pts;
    ASSERT_EQ(pts.size(), 11u);  // x = 0, 4, ... 40
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(pts[i].x, int(4 * i));
    // F = 100 * 32 * 64 / 304 = 673; sample 2 (32) at y = 99 - (32 * 673 >> 11) = 89.
    EXPECT_EQ(pts[2].y, 99 - ((32 * 673) >> 11));
    auto base = dc.Records("LineTo");
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].pts.back(), CPoint(80, 99));  // 20 samples at 4 pixels
  }
  {
    CRecordingDC dc(200, 100, CRect(5, 0, 8, 100));
    t.DrawInterpolated(&dc, 100, 1024, 32);  // half a pixel per sample... two samples a pixel
    std::vector<CPoint> pts = dc.Records("Polyline")[0].pts;
    // Columns from L - 1 = 4 to R = 8, one pixel apart; x = 4 is sample 8.
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front().x, 4);
    EXPECT_EQ(pts.back().x, 8);
  }
  {
    // Two pixels per sample at step 1: odd columns fall half way between samples.
    CTraces u = MakeTraces("G", 4, [](int j) { return j == 1 ? 320 : 0; });
    CRecordingDC dc(200, 100, CRect(0, 0, 6, 100));
    u.DrawInterpolated(&dc, 100, 4096, 32);
    std::vector<CPoint> pts = dc.Records("Polyline")[0].pts;
    ASSERT_EQ(pts.size(), 4u);  // step is 2: x = 0, 2, 4, 6
    EXPECT_EQ(pts[1], CPoint(2, 0));
  }
}

TEST_F(TraceDraw, AlignedTracesKeepColumnsOrStretchAcrossGaps) {
  // Bases A, gap, C with peaks 10 and 20; columns 10 pixels wide; y = 58 - 2v.
  TestSeq seq("A C", {10, 15, 20});
  CTraces t = MakeTraces("A", 30, [](int j) { return j <= 29 ? j : 0; });
  auto y = [](int v) { return 58 - 2 * v; };

  g_ProjectSettings.bScaledTraces = false;
  CRecordingDC dc(400, 100, CRect(0, 0, 200, 100));
  t.DrawAligned(&dc, seq, 58, 10, 2048, 32, 1);
  auto lines = dc.Records("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  // Up to the break half way between the peaks (sample 15) one pixel per sample...
  ASSERT_EQ(lines[0].pts.size(), 16u);
  EXPECT_EQ(lines[0].pts.back(), CPoint(15, y(15)));
  // ...then a jump of one column; the second peak lands on its column (x0 + 2 b = 30).
  std::vector<CPoint> second = lines[1].pts;
  ASSERT_EQ(second.size(), 15u);
  EXPECT_EQ(second[0], CPoint(25, y(15)));
  EXPECT_EQ(second[5], CPoint(30, y(20)));
  EXPECT_EQ(second.back(), CPoint(39, y(29)));

  g_ProjectSettings.bScaledTraces = true;
  CRecordingDC dc2(400, 100, CRect(0, 0, 200, 100));
  t.DrawAligned(&dc2, seq, 58, 10, 2048, 32, 1);
  lines = dc2.Records("Polyline");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<CPoint> pts = lines[0].pts;
  ASSERT_EQ(pts.size(), 30u);
  EXPECT_EQ(pts[15], CPoint(20, y(15)));  // two pixels a sample across the gap
  EXPECT_EQ(pts[20], CPoint(30, y(20)));
  EXPECT_EQ(pts[29], CPoint(39, y(29)));
}

TEST_F(TraceDraw, ScaleMaxDiscardsTheTopQuarterOfThePeaks) {
  auto run = [](int atMax, int atHalf) {
    CTraces t = MakeTraces("C", 100, [](int) { return 0; });
    std::string bases;
    std::vector<int32_t> peaks;
    for (int k = 0; k < 20; ++k) {
      int v = k < atMax ? 1024 : k < atMax + atHalf ? 512 : 100;
      t.m_channels[0].m_samples[size_t(k)] = v;
      bases += 'c';  // lower case counts as C
      peaks.push_back(k);
    }
    bases += 'A';  // another channel's base
    peaks.push_back(99);
    t.ComputeMaximum();
    return t.GetScaleMax(TestSeq(bases, peaks));
  };
  EXPECT_EQ(run(5, 0), 1024);
  EXPECT_EQ(run(4, 1), 768);  // 1.5 x the lower edge of the half bin

  // A negative sample at a peak and peaks outside the trace count nowhere.
  CTraces t = MakeTraces("G", 10, [](int j) { return j == 3 ? -500 : 40; });
  EXPECT_EQ(t.GetScaleMax(TestSeq("GGG", {3, -1, 50})), 1);
}

TEST_F(TraceDraw, CursorBarIsOneSampleWideAndAtLeastAPixel) {
  struct Case { int xScale; CRect rect; } cases[] = {
      {2048, CRect(7, 5, 9, 16)},     // one pixel per sample: filled x 7 only
      {8192, CRect(28, 5, 33, 16)},   // four pixels
      {1024, CRect(3, 5, 5, 16)},     // below one: still a pixel
  };
  for (const Case& c : cases) {
    CRecordingDC dc(100, 40);
    CPen* before = dc.GetCurrentPen();
    DrawCursorBar(&dc, 7, 5, 10, c.xScale);
    auto rects = dc.Records("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].pts[0], c.rect.TopLeft());
    EXPECT_EQ(rects[0].pts[1], c.rect.BottomRight());
    EXPECT_EQ(rects[0].penStyle, PS_NULL);
    EXPECT_EQ(dc.GetCurrentPen(), before);
  }
}

TEST_F(TraceDraw, ARealTraceDrawsOnAnImageInItsChannelColours) {
  CAbiRead abi;
  ASSERT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath("abif/310.ab1")), "310.ab1"), CAbiRead::kLoaded);
  CTraces t;
  t.ReadAbif(abi);
  ASSERT_EQ(t.GetChannelCount(), 4);
  QImage image(600, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    CImageDC dc(image);
    t.Draw(&dc, 120, 2048, 32, 1);
  }
  int coloured[4] = {};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      for (int c = 0; c < 4; ++c) {
        QRgb want = qRgb(GetRValue(g_DisplayColors[c]), GetGValue(g_DisplayColors[c]), GetBValue(g_DisplayColors[c]));
        if (image.pixel(x, y) == want) ++coloured[c];
      }
  for (int c = 0; c < 4; ++c) EXPECT_GT(coloured[c], 600) << "colour " << c;
}

// Zoomed out, a column's samples are drawn as fewer points; the pixels must
// be those of a line through every sample, batched as before.
TEST_F(TraceDraw, ZoomedOutTracesDrawTheSamePixelsAsALineThroughEverySample) {
  auto drawEverySample = [](CDC* dc, const CTraces& t, int height, int xScale, int yScale) {
    CRect clip;
    dc->GetClipBox(&clip);
    const int64_t first = std::max<int64_t>(0, int64_t(clip.left) * 2048 / xScale - 1);
    const int64_t end = std::min<int64_t>(t.GetPointCount(), int64_t(clip.right) * 2048 / xScale + 2);
    const int64_t factor = int64_t(height) * yScale * 64 / std::max(1, t.GetMaximum());
    CPen pens[4];
    t.CreateBasePens(pens, 1);
    CPen* old = dc->GetCurrentPen();
    for (int c = 0; c < t.GetChannelCount(); ++c) {
      dc->SelectObject(&pens[c]);
      const int32_t* s = t.GetChannel(c).GetSamples();
      std::vector<POINT> pts;
      for (int64_t i = first; i < end; ++i) {
        pts.push_back(POINT{LONG((i * xScale) >> 11), LONG(std::max<int64_t>(0, height - ((s[i] * factor) >> 11)))});
        if (pts.size() == 2048 || i + 1 == end) {
          if (pts.size() >= 2) dc->Polyline(pts.data(), int(pts.size()));
          pts.erase(pts.begin(), pts.end() - 1);
        }
      }
    }
    dc->SelectObject(old);
  };
  for (const char* name : {"abif/3730.ab1", "abif/310.ab1", "abif/3100.ab1"}) {
    CAbiRead abi;
    ASSERT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath(name)), name), CAbiRead::kLoaded);
    CTraces t;
    t.ReadAbif(abi);
    ASSERT_EQ(t.GetChannelCount(), 4);
    struct Case {
      int xScale, yScale, height;
      CRect clip;
    };
    const Case cases[] = {
        {201, 32, 330, CRect(0, 0, 1600, 400)},    {201, 45, 330, CRect(417, 0, 603, 400)},
        {2047, 32, 300, CRect(0, 0, 1600, 400)},   {1024, 64, 200, CRect(160, 0, 1600, 400)},
        {1500, 20, 390, CRect(1, 3, 1599, 399)},   {37, 32, 380, CRect(0, 0, 1600, 400)},
        {1, 200, 100, CRect(0, 0, 1600, 400)},     {700, 90, 60, CRect(800, 0, 1450, 400)},
        {100, 32, 330, CRect(0, 0, 800, 400)},     {2048, 32, 330, CRect(0, 0, 1600, 400)},
    };
    for (const Case& c : cases) {
      for (const int64_t scroll : {int64_t(0), int64_t(t.GetPointCount() / 3)}) {
        const int e = int((scroll * c.xScale) >> 11);
        QImage ours(1600, 400, QImage::Format_RGB32), reference(1600, 400, QImage::Format_RGB32);
        ours.fill(Qt::white);
        reference.fill(Qt::white);
        {
          CImageDC dc(ours, c.clip);
          dc.SetViewportOrg(-e, 0);
          t.Draw(&dc, c.height, c.xScale, c.yScale, 1);
        }
        {
          CImageDC dc(reference, c.clip);
          dc.SetViewportOrg(-e, 0);
          drawEverySample(&dc, t, c.height, c.xScale, c.yScale);
        }
        int differ = 0;
        for (int y = 0; y < 400; ++y)
          for (int x = 0; x < 1600; ++x) differ += ours.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differ, 0) << name << " x scale " << c.xScale << " y scale " << c.yScale << " height " << c.height
                             << " clip " << c.clip.left << ".." << c.clip.right << " scroll " << scroll;
        EXPECT_NE(ours, QImage(1600, 400, QImage::Format_RGB32)) << "nothing drawn";
      }
    }
  }
}
