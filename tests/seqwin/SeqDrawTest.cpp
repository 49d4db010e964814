#include <gtest/gtest.h>

#include <QImage>

#include "platform/Dc.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/TraceSequence.h"
#include "shell/FontCache.h"
#include "shell/UiDraw.h"
#include "appcore/AppSettings.h"
#include "support/TestApp.h"

namespace {

class SeqDraw : public testing::Test {
 protected:
  void SetUp() override {
    EnsureTestApp();
    for (int i = 0; i < kDisplayColorCount; ++i) g_DisplayColors[i] = g_DefaultDisplayColors[i];
  }
};

CNucSequence WithQualities(const char* bases, std::vector<uint8_t> q) {
  CNucSequence s(bases);
  if (!q.empty()) {
    s.SetQualities(std::move(q));
    s.RecomputeHasQuality();
  }
  return s;
}

CTraceSequence MakeTrace(const std::string& bases, const std::vector<int32_t>& peaks) {
  CTraceSequence t;
  t.AssignResidues(bases.c_str(), bases.size());
  t.GetPeakBuffer() = peaks;
  return t;
}

constexpr COLORREF A = 0x408000, C = 0xFF0000, G = 0x000000, T = 0x0000FF, N = 0xFF00FF;

}  // namespace

TEST_F(SeqDraw, BaseColoursFollowTheUpperCase) {
  CNucSequence s("AcGtNnRyUu- *x");
  const COLORREF expected[] = {A, C, G, T, N, N, N, N, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(s.GetBaseColor(i), expected[i]) << i;
}

TEST_F(SeqDraw, QualityBarsFillTheirShareOfTheCell) {
  struct Case { uint8_t q; int filledRows; } cases[] = {{30, 10}, {0, 0}, {60, 20}, {93, 20}};
  for (const Case& c : cases) {
    CNucSequence s = WithQualities("AC", {c.q, 40});
    CRecordingDC dc(100, 100);
    s.DrawQualityBar(&dc, 5, 50, T, 8, 22, 0);  // 20 rows ending at row 47
    auto fills = dc.Records("FillSolidRect");
    ASSERT_EQ(fills.size(), c.filledRows ? 2u : 1u);
    EXPECT_EQ(fills[0].pts[0], CPoint(5, 28));
    EXPECT_EQ(fills[0].pts[1], CPoint(13, 48));
    EXPECT_EQ(fills[0].color, 0xDFDFDFu);
    if (c.filledRows) {
      EXPECT_EQ(fills[1].pts[0], CPoint(5, 48 - c.filledRows));
      EXPECT_EQ(fills[1].color, T);
    }
  }
  CNucSequence plain("A");
  CRecordingDC dc(100, 100);
  plain.DrawQualityBar(&dc, 5, 50, T, 8, 22, 0);
  EXPECT_TRUE(dc.Records().empty());
}

TEST_F(SeqDraw, BaseRowsNumberResiduesOnlyAndContinueWhenScrolled) {
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  const int W = font.m_nAveWidth, H = font.m_nLineHeight, P = 20;
  CNucSequence s("AC GTaNU-ACGTACGTACGT");
  CRecordingDC dc(1000, 100);
  int end = s.DrawBaseRow(&dc, P, 3, false, 2, font);
  EXPECT_EQ(end, P * int(s.GetLength()));
  auto texts = dc.Records("TextOut");
  // Letters at y = H (no qualities), numbers above them every second residue.
  std::vector<std::pair<CPoint, std::u16string>> letters, numbers;
  for (const auto& r : texts) (r.pts[0].y == H ? letters : numbers).push_back({r.pts[0], r.text});
  ASSERT_EQ(letters.size(), 20u);  // every residue; the caret is a bar, not a letter
  EXPECT_EQ(letters[0].second, u"A");
  EXPECT_EQ(letters[2].first, CPoint(3 * P, H));  // the gap column has no letter
  EXPECT_EQ(texts[0].color, A);
  ASSERT_GE(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].second, u"2");
  EXPECT_EQ(numbers[1].second, u"4");  // G T: residues 3 and 4, the gap not counted
  EXPECT_EQ(numbers[1].first, CPoint(4 * P + W / 2 - W / 2, 0));
  // The caret on G (index 3) without box: a black bar under the cell.
  auto fills = dc.Records("FillSolidRect");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].pts[0], CPoint(3 * P, H + H - 1));
  EXPECT_EQ(fills[0].pts[1], CPoint(3 * P + W, H + H + 1));
}

TEST_F(SeqDraw, ARowScrolledToTheMiddleContinuesTheNumbering) {
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  const int P = 10;
  CNucSequence s("A C GTACGTACGTACGTACGTACGTACGT");
  CRecordingDC dc(400, 100, CRect(100, 0, 130, 100));  // columns 10.. ; first drawn column 8
  s.DrawBaseRow(&dc, P, -1, true, 5, font);
  auto texts = dc.Records("TextOut");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].pts[0].x, 8 * P);
  std::vector<std::u16string> numbers;
  for (const auto& r : texts)
    if (r.text.size() > 1 || (r.text[0] >= u'0' && r.text[0] <= u'9')) numbers.push_back(r.text);
  // Gaps at 1 and 3: column 11 holds residue 10, the first multiple of 5 drawn.
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers[0], u"10");
}

TEST_F(SeqDraw, BasesSitOnTheirPeaksAndNumbersCountFromTheOrigin) {
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  const int* widths = font.GetCharWidths(&measure);
  std::string bases;
  std::vector<int32_t> peaks;
  for (int i = 0; i < 40; ++i) {
    bases += "ACGT"[i % 4];
    peaks.push_back(10 + 12 * i);
  }
  CTraceSequence t = MakeTrace(bases, peaks);
  CRecordingDC dc(2000, 100, CRect(0, 0, 300, 100));
  t.DrawBasesAtPeaks(&dc, 4096, 2, true, font, false, false, 1);  // 2 pixels per sample
  auto texts = dc.Records("TextOut");
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0].pts[0], CPoint(20 - widths[int('A')] / 2, 0));
  EXPECT_EQ(texts[1].pts[0], CPoint(44 - widths[int('C')] / 2, 0));
  EXPECT_EQ(texts[1].color, C);
  // Bases whose letter starts right of the clip box are left out; the caret
  // base is drawn again, on grey.
  EXPECT_EQ(texts.size(), 12u + 1u);  // peaks up to pixel 284
  EXPECT_EQ(texts.back().text, u"G");
  EXPECT_EQ(texts.back().bkColor, 0xBFBFBFu);
  EXPECT_EQ(texts.back().bkMode, OPAQUE);

  CRecordingDC numbers(2000, 100, CRect(0, 0, 1000, 100));
  t.DrawBaseNumbers(&numbers, font, 2048, 10, 10);
  auto labels = numbers.Records("TextOut");
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0].text, u"0");   // index 9
  EXPECT_EQ(labels[1].text, u"10");  // index 19
  auto pixels = numbers.Records("SetPixel");
  ASSERT_GE(pixels.size(), 2u);
  EXPECT_EQ(pixels[0].pts[0], CPoint(10 + 12 * 9, font.m_nLineHeight - 1));
  EXPECT_EQ(pixels[1].pts[0], CPoint(10 + 12 * 19, font.m_nLineHeight - 1));
}

TEST_F(SeqDraw, TraceTranslationRowsFollowEveryCodonInItsFrameColour) {
  if (g_GeneticCodes.m_nCount == 0) LoadGeneticCodes();
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  const int H = font.m_nLineHeight;
  const std::string bases = "ATGAAATAGC";  // codons at 0..7; the last two bases start none
  std::vector<int32_t> peaks;
  for (size_t i = 0; i < bases.size(); ++i) peaks.push_back(10 + 12 * int(i));
  CTraceSequence t = MakeTrace(bases, peaks);
  for (bool show : {false, true}) {
    CRecordingDC dc(2000, 100, CRect(0, 0, 1000, 100));
    t.DrawBasesAtPeaks(&dc, 2048, -1, false, font, show, false, 0);  // the standard code
    std::u16string letters, aminos;
    for (const auto& r : dc.Records("TextOut")) {
      if (r.pts[0].y == 0) {
        letters += r.text;
        continue;
      }
      aminos += r.text;
      const int frame = int(aminos.size() - 1) % 3;
      EXPECT_EQ(r.pts[0].y, H + frame * (H / 2)) << "codon " << aminos.size() - 1;
      EXPECT_EQ(r.color, g_DisplayColors[kColorFrame1 + frame]);
    }
    EXPECT_EQ(letters, u"ATGAAATAGC");
    // Every complete codon is translated, the last one (index 7) included.
    EXPECT_EQ(aminos, show ? u"M*EKNI*S" : u"");
  }
}

TEST_F(SeqDraw, ColouredRowsBatchRunsPerColour) {
  CRecordingDC dc(400, 50);
  const char bases[] = "AAACnG-t";
  DrawBasesInColour(&dc, 0, 5, bases, 8, 10);
  auto calls = dc.Records("PolyTextOut");
  ASSERT_EQ(calls.size(), 6u);  // A C G T N other
  EXPECT_EQ(calls[0].texts, std::vector<std::u16string>{u"AAA"});
  EXPECT_EQ(calls[0].pts, std::vector<CPoint>{CPoint(0, 5)});
  EXPECT_EQ(calls[0].color, A);
  EXPECT_EQ(calls[0].bkColor, A ^ 0xFFFFFF);
  EXPECT_EQ(calls[1].pts, std::vector<CPoint>{CPoint(30, 5)});
  EXPECT_EQ(calls[3].texts, std::vector<std::u16string>{u"t"});
  EXPECT_EQ(calls[4].texts, std::vector<std::u16string>{u"n"});
  EXPECT_EQ(calls[4].color, N);
  EXPECT_EQ(calls[5].texts, std::vector<std::u16string>{u"-"});
  EXPECT_EQ(calls[5].color, 0u);
  EXPECT_EQ(calls[5].bkColor, N ^ 0xFFFFFF);
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);  // the recording context starts opaque and is restored

  std::string many(2000, 'G');
  many[1000] = 'A';
  CRecordingDC big(30000, 50);
  DrawBasesInColour(&big, 0, 0, many.c_str(), 2000, 10);
  auto runs = big.Records("PolyTextOut");
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[2].texts.size(), 2u);  // G before and after the A
  EXPECT_EQ(runs[2].pts[1], CPoint(10010, 0));
}

TEST_F(SeqDraw, EtchedLinesAndColumnsOfStrings) {
  CreateSystemPens();
  CRecordingDC dc(100, 100);
  CPen* before = dc.GetCurrentPen();
  DrawSunkenFrame(&dc, 10, 20, 30, 40);
  auto lines = dc.Records("LineTo");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].pts.back(), CPoint(39, 59));
  EXPECT_EQ(lines[0].penColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(lines[2].pts.back(), CPoint(10, 20));
  EXPECT_EQ(lines[2].penColor, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(lines[3].pts.back(), CPoint(40, 20));
  EXPECT_EQ(dc.GetCurrentPen(), before);

  FontSizeEntry& font = g_CourierFont.GetSize(12);
  CRecordingDC text(400, 100);
  text.SelectObject(font.m_pFont);
  const int w = text.GetTextExtent(u"abcd").cx;
  std::vector<std::u16string> six = {u"abcd", u"abcd", u"abcd", u"abcd", u"abcd", u"abcd"};
  EXPECT_EQ(DrawStringsInColumns(&text, six, 5, 14, 3 * (w + 5), true), 28);
  auto placed = text.Records("TextOut");
  ASSERT_EQ(placed.size(), 6u);
  EXPECT_EQ(placed[4].pts[0], CPoint(w + 5, 14));
  // Too narrow for even two columns: one string a row.
  text.ClearRecords();
  EXPECT_EQ(DrawStringsInColumns(&text, six, 5, 14, w, false), 6 * 14);
  EXPECT_TRUE(text.Records("TextOut").empty());
  EXPECT_EQ(DrawStringsInColumns(&text, {u"x"}, 5, 14, 1, true), 14);
  EXPECT_EQ(text.Records("TextOut")[0].pts[0], CPoint(0, 0));
}

TEST_F(SeqDraw, TranslationRowsSkipGapsAndFollowTheFrame) {
  // The codon phase counts residues, not columns: gaps neither start nor
  // break a codon.
  if (g_GeneticCodes.m_nCount == 0) LoadGeneticCodes();
  CNucSequence s("ATG GCC TAA");
  struct Case { int frame; std::vector<std::u16string> rows; } cases[] = {
      {0, {u"M   A   *"}},
      {1, {u" W   P   "}},
      {-1, {u"M   A   *", u" W   P   ", u"  G   L  "}},
  };
  for (const Case& c : cases) {
    CRecordingDC dc(400, 100);
    s.DrawTranslation(&dc, 10, 20, 0, c.frame);
    auto texts = dc.Records("TextOut");
    ASSERT_EQ(texts.size(), c.rows.size()) << c.frame;
    for (size_t r = 0; r < texts.size(); ++r) {
      // Columns up to length - 3 only: the last codon that fits starts there.
      EXPECT_EQ(texts[r].text, c.rows[r]) << c.frame << "/" << r;
      EXPECT_EQ(texts[r].pts[0], CPoint(0, int(r) * 20));
    }
  }
}

// The contig's consensus pane sets its character spacing before the
// translation rows; the letters must still land on their columns, so a
// repaint of part of the rows draws them where a full paint did.
TEST_F(SeqDraw, TranslationLettersStayOnTheirColumnsInAPartialPaint) {
  if (g_GeneticCodes.m_nCount == 0) LoadGeneticCodes();
  std::string bases;
  for (int i = 0; i < 60; ++i) bases += "ATG";
  CNucSequence s(bases.c_str());
  FontSizeEntry& font = g_CourierFont.GetSize(12);
  const int pitch = font.m_nAveWidth + 1;
  const int width = pitch * 180, height = 20;
  auto paint = [&](int clipLeft) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      CImageDC dc(image, CRect(clipLeft, 0, width, height));
      dc.SelectObject(font.m_pFont);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextCharacterExtra(pitch - font.m_nAveWidth);
      s.DrawTranslation(&dc, pitch, height, 0, 0);
    }
    return image;
  };
  const QImage full = paint(0);
  const QImage part = paint(90 * pitch);
  int differing = 0, inked = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 91 * pitch; x < 177 * pitch; ++x) {
      differing += full.pixel(x, y) != part.pixel(x, y);
      inked += part.pixel(x, y) != qRgb(255, 255, 255);
    }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(differing, 0);
}
