// The contig window's arithmetic without a window: the divider and band
// rules, the visible range, read labels, the chromatogram mapping and Y
// scale, cell classes, ruler numbers and translation frames.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ContigText.h"
#include "appcore/AppSettings.h"
#include "assembly/ContigView.h"
#include "assembly/model/ProjectModel.h"
#include "seqdata/GeneticCode.h"
#include "platform/Dc.h"
#include "shell/FontCache.h"
#include "support/TestApp.h"
#include "support/TestData.h"

using namespace contigview;

TEST(ContigLayout, DividerKeepsTwoHundredPixelsOfChromatogramsAndTwoRows) {
  struct Case {
    int rows, clientHeight;
    bool traces, fixed;
    int current, expected;
  };
  // H = 15, consensus pane Q + R + K = 4 rows.
  const Case cases[] = {
      {3, 600, false, false, 0, 15 * 7 - 1},          // everything fits: one pixel above a row boundary
      {3, 600, true, false, 0, 15 * 7 - 1},           // 600 - 104 >= 200
      {30, 600, true, false, 0, 15 * 26 - 1},         // rows cut so that 200 pixels stay: (600 - 199) / 15 = 26
      {30, 250, true, false, 0, 15 * 6 - 1},          // too low: still two read rows
      {100, 600, false, false, 0, 600},               // no traces: the rows take the whole height
      {2, 600, true, true, 300, 300},                 // a dragged divider stays
      {2, 600, true, true, 500, 15 * 26 - 1},         // unless it leaves less than 200 pixels
      {5, 150, true, false, 0, 15 * 6 - 1},           // client below 199 pixels: the two-row minimum
      {0, 600, false, false, 0, 15 * 4 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, height " << c.clientHeight);
    EXPECT_EQ(DividerY(4, c.rows, 15, c.clientHeight, c.traces, c.fixed, c.current), c.expected);
  }
}

TEST(ContigLayout, BandHeightsAndLowerScrollBar) {
  struct Case {
    int pane, reads, band;
    bool enabled;
    int max;
  };
  const Case cases[] = {
      {400, 0, 100, false, 0},  // no read with traces
      {400, 2, 200, false, 0},  {500, 2, 200, false, 0},  // at most 200
      {300, 2, 150, false, 0},  {300, 3, 100, false, 0},
      {300, 4, 100, true, 100},  // 75 would be too low: 100 each, the bar scrolls the rest
      {250, 10, 100, true, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pane << " / " << c.reads);
    const BandLayout b = ComputeBands(c.pane, c.reads);
    EXPECT_EQ(b.bandHeight, c.band);
    EXPECT_EQ(b.barEnabled, c.enabled);
    EXPECT_EQ(b.barMax, c.max);
  }
}

TEST(ContigLayout, RowsOfTheConsensusPaneAndVisibleColumns) {
  EXPECT_EQ(ConsensusRowsK(-1), 2);
  EXPECT_EQ(ConsensusRowsK(0), 4);  // three frames share two rows
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(ConsensusRowsK(f), 3);
  struct Case {
    int64_t length, first;
    int pitch, names, width;
    int64_t last;
  };
  const Case cases[] = {
      {1000, 0, 8, 50, 850, 101},   // (850 - 50) / 8 + 1
      {1000, 10, 8, 50, 850, 111},  // (80 + 800) / 8 + 1
      {50, 0, 8, 50, 850, 50},      // never past the consensus
      {1000, 0, 8, 855, 850, 1},    // names wider than the window: -5 / 8 + 1 truncates to 1
      {1000, 0, 8, 1000, 850, 0},   // far wider: -150 / 8 + 1 is negative, so 0
      {int64_t(1) << 40, (int64_t(1) << 40) - 5, 7, 40, 1000, int64_t(1) << 40},  // 64-bit columns
  };
  for (const Case& c : cases) EXPECT_EQ(LastVisibleColumn(c.length, c.first, c.pitch, c.names, c.width), c.last);
}

TEST(ContigLayout, LabelsAndNamesFittedIntoAFixedWidth) {
  EXPECT_EQ(MemberLabel(u"read1", false), u"read1");
  EXPECT_EQ(MemberLabel(u"read1", true), u"read1 <");
  EXPECT_EQ(MemberLabel(std::u16string(300, u'x'), false).size(), 255u);
  EXPECT_EQ(MeasureLabel(30, false), 34);
  EXPECT_EQ(MeasureLabel(30, true), 33);
  // Seven pixels a character, injected.
  auto measure = [](const std::u16string& s) { return int(s.size()) * 7; };
  struct Case {
    const char16_t* name;
    bool reversed;
    int width;
    const char16_t* fitted;
  };
  const Case cases[] = {
      {u"AB", false, 1, u"AB"},                           // two characters stay whole
      {u"ABCDEFGHIJ", false, 74, u"ABCDEFGHIJ"},          // 70 + 4 fits
      {u"ABCDEFGHIJ", false, 73, u"ABC...HIJ"},           // 9 characters: n = 1..3 are still longer with "..."
      {u"ABCDEFGHIJ", false, 60, u"AB...HIJ"},            // 8 characters
      {u"ABCDEFGHIJ", true, 60, u"A...IJ"},               // " <" takes two, one pixel given back: 6
      {u"ABCDEFGHIJ", false, 5, u"A...IJ"},               // nothing fits: the last try (n = length - 3)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width);
    const std::u16string got = FitMemberName(c.name, c.reversed, c.width, measure);
    EXPECT_EQ(got, c.fitted);
  }
}

TEST(ContigLayout, CellClasses) {
  struct Case {
    char read, consensus;
    CellKind kind;
  };
  const Case cases[] = {
      {'A', 'A', kCellDot}, {'a', 'A', kCellDot}, {'c', 'c', kCellDot},  // lower case matches its capital
      {'G', 'A', kCellBase}, {'t', 'C', kCellBase},
      {'N', 'N', kCellOther}, {'N', 'A', kCellOther}, {'R', 'A', kCellOther},  // N and IUPAC: always shown
      {' ', 'A', kCellGap}, {'A', ' ', kCellBase},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyCell(c.read, c.consensus), c.kind) << c.read << c.consensus;
}

namespace {
// A contig of one read per text line, with its consensus.
struct TextContig {
  explicit TextContig(const std::string& text) : parsed(ParseContigText(text)), contig(nullptr) {
    contig.m_pFirstMember = parsed.Head();
    contig.m_consensus = std::move(parsed.consensus);
  }
  CContigText parsed;
  CContig contig;
};
}  // namespace

TEST(ContigLayout, RulerNumbersWithAnOrigin) {
  // 26 columns, a gap at column 13.
  TextContig t("ACGTACGTACGTA-CGTACGTACGTA\n= ACGTACGTACGTA-CGTACGTACGTA\n");
  struct Case {
    int64_t origin, column, number;
  };
  const Case cases[] = {
      {0, 9, 10},  {0, 8, INT64_MIN},  {0, 20, 20}, {0, 13, INT64_MIN},  // the gap never gets a number
      {0, 14, INT64_MIN},
      {5, 4, 0},   // the base before the one made number 1 carries the 0
      {5, 15, 10}, // base 15 less 5, counted past the gap
      {15, 4, -10}, {15, 0, INT64_MIN},
  };
  for (const Case& c : cases) {
    t.contig.m_nOrigin = c.origin;
    EXPECT_EQ(RulerNumberAt(t.contig, c.column), c.number) << c.origin << " " << c.column;
  }
}

TEST(ContigLayout, TranslationFramesSkipGapColumns) {
  LoadGeneticCodesFrom("/nonexistent/Tessarin.gc");  // the built-in standard code
  // ATG GCC TAA with a gap inside the second codon: frame 1 reads ATG, GCC, TAA.
  TextContig t("ATGG-CCTAA\n= ATGG-CCTAA\n");
  const auto frame1 = TranslationFrame(t.contig, 1, 0);
  ASSERT_EQ(frame1.size(), 3u);
  EXPECT_EQ(frame1[0], std::make_pair(int64_t(0), 'M'));
  EXPECT_EQ(frame1[1], std::make_pair(int64_t(3), 'A'));
  EXPECT_EQ(frame1[2], std::make_pair(int64_t(7), '*'));
  // Frame 2 starts at the second base: TGG, CCT (columns 1 and 5).
  const auto frame2 = TranslationFrame(t.contig, 2, 0);
  ASSERT_GE(frame2.size(), 2u);
  EXPECT_EQ(frame2[0], std::make_pair(int64_t(1), 'W'));
  EXPECT_EQ(frame2[1], std::make_pair(int64_t(5), 'P'));
  const auto frame3 = TranslationFrame(t.contig, 3, 0);
  ASSERT_GE(frame3.size(), 1u);
  EXPECT_EQ(frame3[0].first, 2);  // GGC
  EXPECT_EQ(frame3[0].second, 'G');
}

namespace {
// A read of bases with the given peaks and a trace of samples points.
CContigMember MakeRead(const std::vector<int32_t>& peaks, int samples, int64_t offset) {
  CContigMember m;
  for (size_t i = 0; i < peaks.size(); ++i) {
    m.m_read.SetBasePeak(int64_t(i), 0, "ACGT"[i % 4], 30, peaks[i]);
  }
  m.m_nOffset = offset;
  if (samples > 0) m.m_traces.Allocate(4, samples);
  return m;
}

// The real 3730 read, untrimmed, as a project read.
CContigMember LoadRealRead() {
  EnsureTestApp();  // the mapping measures the Courier font
  CSeqProjectCore project;
  project.m_bTrimVector = project.m_bTrimByQuality = project.m_bTrimFixed = false;
  EXPECT_TRUE(project.AddFile(TestDataPath("abif/3730.ab1")));
  return project.m_pFirstMember ? CContigMember(*project.m_pFirstMember) : CContigMember();
}
}  // namespace

TEST(ContigLayout, TraceMappingPlacesTheFirstPeakOnItsColumn) {
  EnsureTestApp();
  const int w = g_CourierFont.GetSize(12).m_nAveWidth;
  struct Case {
    std::vector<int32_t> peaks;
    int samples;
    int64_t offset;
    int pitch;
    int scale;  // -1: the default mapping
  };
  const Case cases[] = {
      {{}, 100, 0, 8, -1},
      {{10}, 100, 0, 8, -1},              // shorter than two bases
      {{0, 0, 0}, 100, 0, 8, -1},         // no positive peak
      {{10, 20}, 100, 0, 8, -1},          // only one later peak
      {{10, 20, 30, 40}, 100, 0, 8, 2 * 8 * 2048 / 30},
      {{0, 10, 20, 30, 40}, 100, 3, 8, 2 * 8 * 2048 / 30},  // the first positive peak counts
      {{12, 24, 36, 48, 60}, 200, 100, 10, 3 * 10 * 2048 / 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.peaks.size() << " peaks, pitch " << c.pitch);
    CContigMember m = MakeRead(c.peaks, c.samples, c.offset);
    const TraceMapping t = GetTraceMapping(m, 12, c.pitch);
    if (c.scale < 0) {
      EXPECT_EQ(t.rightEnd, -1);
      EXPECT_EQ(t.scale, 1);
      EXPECT_EQ(t.xOffset, 0);
      continue;
    }
    EXPECT_EQ(t.scale, c.scale);
    size_t i = 0;
    while (c.peaks[i] <= 0) ++i;
    const int64_t first = (int64_t(c.peaks[i]) * c.scale) >> 11;
    EXPECT_EQ(t.xOffset, c.offset * c.pitch + w / 2 - first);
    const int64_t n = int64_t(c.peaks.size());
    EXPECT_EQ(t.rightEnd, (n - 1) * c.pitch + first + (((c.samples - c.peaks.back()) * int64_t(c.scale)) >> 11));
  }
}

TEST(ContigLayout, TraceMappingOfARealReadStaysInSixtyFourBits) {
  EnsureTestApp();
  CContigMember m = LoadRealRead();
  ASSERT_GT(m.m_read.GetLength(), 100);
  // A read far out in a very long contig: the offset alone passes 32 bits of pixels.
  m.m_nOffset = int64_t(3) << 30;
  const TraceMapping t = GetTraceMapping(m, 12, 9);
  EXPECT_GT(t.scale, 0);
  EXPECT_GT(t.rightEnd, (m.m_read.GetLength() - 1) * 9);
  EXPECT_GT(t.xOffset, int64_t(3) << 30);
  // The peaks land about one pitch apart: the scale is close to 9 pixels a base.
  const int32_t* peaks = m.m_read.GetPeaks();
  const int64_t n = m.m_read.GetLength();
  const double samplesPerBase = double(peaks[n - 1] - peaks[0]) / double(n - 1);
  EXPECT_NEAR(t.scale * samplesPerBase / 2048.0, 9.0, 0.5);
}

TEST(ContigLayout, FitTraceYScale) {
  CContigMember m = LoadRealRead();
  m.m_nTraceScale = 77;
  const int64_t n = m.m_read.GetLength();
  const int32_t* peaks = m.m_read.GetPeaks();
  // The cases that keep the current scale.
  EXPECT_EQ(FitTraceYScale(m, n, n + 10), 77);
  EXPECT_EQ(FitTraceYScale(m, -5, 0), 77);
  EXPECT_EQ(FitTraceYScale(m, 10, 10), 77);
  EXPECT_EQ(FitTraceYScale(m, n - 1, n + 50), 77);
  // A range: 32 x the read's highest sample over the highest in the range.
  for (auto [a, b] : {std::pair<int64_t, int64_t>{100, 150}, {-10, 40}, {500, n + 100}}) {
    const int64_t s = std::max<int64_t>(a, 0), e = std::min(b, n - 1);
    const int c = std::max(peaks[s] - 1, 0);
    const int m2 = m.m_traces.GetMaxInRange(c, peaks[e] + 1 - c);
    EXPECT_EQ(FitTraceYScale(m, a, b), 32 * m.m_traces.GetMaximum() / m2) << a << ".." << b;
    EXPECT_LE(FitTraceYScale(m, a, b), 2048);
    EXPECT_GE(FitTraceYScale(m, a, b), 32);
  }
  // Without samples the scale stays.
  CContigMember bare = MakeRead({10, 20, 30, 40}, 0, 0);
  bare.m_nTraceScale = 40;
  EXPECT_EQ(FitTraceYScale(bare, 0, 3), 40);
}

TEST(ContigLayout, ReadBasesDrawnAsDotsColouredLettersAndAmbiguities) {
  EnsureTestApp();
  CRecordingDC dc(200, 20);
  // Lower case matches its capital; N shows even against N; a gap shows nothing.
  const char read[] = "ACgTNNa Rt";
  const char consensus[] = "ACGANNCTAT";
  DrawReadBases(&dc, 0, 0, read, consensus, 10, 8);
  const std::vector<CDcRecord> calls = dc.Records("PolyTextOut");
  struct Expected {
    COLORREF colour;
    std::vector<std::u16string> texts;
    std::vector<int> xs;
  };
  const Expected expected[] = {
      {g_DisplayColors[kColorA], {u"a"}, {48}},
      {g_DisplayColors[kColorT], {u"T"}, {24}},
      {g_DisplayColors[kColorN], {u"NN", u"R"}, {32, 64}},
      {GetSysColor(COLOR_WINDOWTEXT), {u"...", u"."}, {0, 72}},
  };
  ASSERT_EQ(calls.size(), std::size(expected));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].color, expected[i].colour);
    EXPECT_EQ(calls[i].texts, expected[i].texts);
    ASSERT_EQ(calls[i].pts.size(), expected[i].xs.size());
    for (size_t k = 0; k < calls[i].pts.size(); ++k) EXPECT_EQ(calls[i].pts[k].x, expected[i].xs[k]);
  }
  // Matches run in dots of at most ten.
  dc.ClearRecords();
  const std::string same(23, 'A');
  DrawReadBases(&dc, 0, 0, same.c_str(), same.c_str(), 23, 8);
  const std::vector<CDcRecord> dots = dc.Records("PolyTextOut");
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].texts, (std::vector<std::u16string>{u"..........", u"..........", u"..."}));
}
