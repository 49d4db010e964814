// The contig window's window-free rules: status texts, searches, enabling,
// ranges, and the print layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContigText.h"
#include "assembly/ContigPrint.h"
#include "assembly/ContigViewRules.h"
#include "assembly/model/ProjectModel.h"
#include "platform/core/Text.h"

namespace {

struct Project {
  explicit Project(const std::string& text) {
    CContigText t = ParseContigText(text);
    for (auto& m : t.members) {
      reads.push_back(m.get());
      project.AppendMember(m.release());
    }
    project.m_contigs.emplace_back(&project, reads.front(), project.m_nMinDeltaQ, project.m_bUseIupac);
    if (t.consensus.GetLength() > 0) contig().m_consensus = std::move(t.consensus);
    if (contig().m_consensus.GetStates().size() != size_t(contig().m_consensus.GetLength()))
      contig().m_consensus.ComputeStates(contig().m_pFirstMember);
  }
  CContig& contig() { return project.m_contigs.front(); }
  CSeqProjectCore project;
  std::vector<CContigMember*> reads;
};

const char kTwoReads[] =
    "ACG-TACGA\n"
    "  G-TACGAT\n";

}  // namespace

TEST(ContigStatusText, CaretSelectionAndReadRows) {
  Project p(kTwoReads);
  CContig& c = p.contig();
  ASSERT_EQ(c.m_consensus.GetResidueView(), "ACG TACGAT");
  // Known qualities: column i has quality 10 + i.
  std::vector<uint8_t> q(size_t(c.m_consensus.GetLength()));
  for (size_t i = 0; i < q.size(); ++i) q[i] = uint8_t(10 + i);
  c.m_consensus.SetQualities(std::move(q));
  c.m_consensus.RecomputeHasQuality();
  struct Case {
    bool inConsensus;
    int member;
    int64_t caret, selStart, selEnd, origin;
    const char* text;
  };
  const Case cases[] = {
      {true, -1, 0, -1, -1, 0, "Base 1  Quality 10"},
      {true, -1, 3, -1, -1, 0, "Base 3  Quality 13"},  // a gap shows the base before it
      {true, -1, 10, -1, -1, 0, "Base 9"},             // at L: no quality
      {true, -1, 8, 6, 8, 0, "Bases 6-7"},
      {true, -1, 2, 1, 2, 0, "Base 2  Quality 11"},    // one column: its quality
      {true, -1, 5, 3, 5, 0, "Bases 3-4"},             // a gap first: the base before it
      {true, -1, 4, 2, 4, 0, "Base 3"},                // base + gap: one number, no quality
      {true, -1, 4, 3, 4, 0, "Base 3  Quality 13"},    // the gap column alone
      {true, -1, 8, 6, 8, 2, "Bases 4-5"},             // the origin shifts every number
      {true, -1, 0, -1, -1, 3, "Base -2  Quality 10"},
      {false, 1, 4, -1, -1, 0, "Base 2  Quality 30"},  // the read's own numbers and qualities
      {false, 1, 3, -1, -1, 0, "Base 1  Quality 0"},
      {false, 1, 10, -1, -1, 0, "Base 7"},             // after its end: no quality
      {false, 1, 4, 2, 8, 1, "Base 1  Quality 30"},    // a selection does not change a read's text
  };
  for (const Case& k : cases) {
    c.m_nOrigin = k.origin;
    contigview::CaretState s{k.inConsensus, k.member >= 0 ? p.reads[size_t(k.member)] : nullptr, k.caret, k.selStart,
                             k.selEnd};
    EXPECT_EQ(Utf16ToUtf8(contigview::StatusText(c, s)), k.text)
        << "caret " << k.caret << " sel " << k.selStart << ".." << k.selEnd;
  }
}

TEST(ContigCommandRules, SearchesAndEnabling) {
  Project p(
      "ACGTNACGTA\n"
      "ACGTNACGTA\n"
      "   TNAC\n"
      "= ACGTNACGTA\n"
      "! 0112030111\n");
  CContig& c = p.contig();
  // Next Error starts after the caret and skips states 2 and 3.
  EXPECT_EQ(contigview::FindNextError(c, 0), 0);
  EXPECT_EQ(contigview::FindNextError(c, 1), 4);
  EXPECT_EQ(contigview::FindNextError(c, 5), 6);
  EXPECT_EQ(contigview::FindNextError(c, 7), -1);
  EXPECT_EQ(contigview::FindNextN(c, 0), 4);
  EXPECT_EQ(contigview::FindNextN(c, 4), 4);  // from the caret itself
  EXPECT_EQ(contigview::FindNextN(c, 5), -1);

  struct Mark {
    int64_t caret, selStart, selEnd, column;
  };
  const Mark marks[] = {
      {0, -1, -1, 0},   // state 0
      {5, -1, -1, 5},   // state 3
      {3, -1, -1, -1},  // state 2: already marked
      {1, -1, -1, -1},  // agreed
      {10, -1, -1, -1}, // caret after the last column
      {9, 4, 5, 4},     // one selected column wins over the caret
      {4, 4, 6, -1},    // more than one column
  };
  for (const Mark& m : marks)
    EXPECT_EQ(contigview::MarkCorrectColumn(c, {true, nullptr, m.caret, m.selStart, m.selEnd}), m.column)
        << m.caret << " " << m.selStart;

  EXPECT_FALSE(contigview::CanRemoveSequence(c, nullptr));
  EXPECT_TRUE(contigview::CanRemoveSequence(c, p.reads[2]));
  EXPECT_FALSE(contigview::CanSplitContig(c, c.m_pFirstMember));
  EXPECT_TRUE(contigview::CanSplitContig(c, c.m_pFirstMember->m_pNext));
  EXPECT_FALSE(contigview::HasReference(c));
}

TEST(ContigCommandRules, OnlyReadLeftBesideAReferenceCannotBeRemoved) {
  Project p(
      "ACGTACGTAC\n"
      "ACGTACGTAC R\n");
  CContig& c = p.contig();
  EXPECT_TRUE(contigview::HasReference(c));
  CContigMember* read = nullptr;
  for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext)
    if (!m->m_bReference) read = m;
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(contigview::CanRemoveSequence(c, read));
}

TEST(ContigCommandRules, RangesInBasesAndCopiedColumns) {
  Project p(kTwoReads);
  CContig& c = p.contig();  // "ACG TACGAT"
  EXPECT_EQ(contigview::AnalysisRange(c, -1, -1), (std::pair<int64_t, int64_t>(0, 9)));
  EXPECT_EQ(contigview::AnalysisRange(c, 2, 3), (std::pair<int64_t, int64_t>(0, 9)));  // one column: all
  EXPECT_EQ(contigview::AnalysisRange(c, 2, 6), (std::pair<int64_t, int64_t>(2, 5)));  // gap not counted

  const CContigMember* read = p.reads[1];  // offset 2, length 8
  using R = std::pair<int64_t, int64_t>;
  EXPECT_EQ(contigview::CopyRange({true, nullptr, 0, 2, 6}, 10), R(2, 6));
  EXPECT_EQ(contigview::CopyRange({true, nullptr, 0, -1, -1}, 10), R(0, 0));
  EXPECT_EQ(contigview::CopyRange({false, read, 0, 0, 5}, 10), R(0, 3));
  EXPECT_EQ(contigview::CopyRange({false, read, 0, 4, 12}, 10), R(2, 8));
  EXPECT_EQ(contigview::CopyRange({false, nullptr, 0, 4, 12}, 10), R(0, 0));
}

// ------------------------------------------------------------ print layout

namespace {
ContigPrintInput Letter(int64_t columns, int reads, int traced, bool fit) {
  ContigPrintInput in;
  in.horzRes = 2400;  // 8 x 10.5 inches at 300 dpi, less the printer's own margins
  in.vertRes = 3150;
  in.logPixelsX = in.logPixelsY = 300;
  in.selStart = 100;
  in.selEnd = 100 + columns;
  in.windowPitch = 8;
  in.windowCharWidth = 7;
  in.consensusRows = 4;
  in.namesWidth = 90;
  in.reads = reads;
  in.readsWithTraces = traced;
  in.fitOnePage = fit;
  // Courier: 0.6 of the size wide, 1.2 high.
  in.courierMetrics = [](int size, int* w, int* h) {
    *w = std::max(size * 6 / 10, 1);
    *h = std::max(size * 12 / 10, 1);
  };
  return in;
}

// Every read row and every band appears on exactly one vertical slice, in
// order, and every strip of the image on one page per slice.
void CheckCovers(const ContigPrintLayout& l, const ContigPrintInput& in) {
  int row = 0, band = 0;
  ASSERT_EQ(int(l.pages.size()), l.pageCount);
  for (size_t i = 0; i < l.pages.size(); ++i) {
    const ContigPrintPage& p = l.pages[i];
    EXPECT_EQ(p.strip, int(i) % l.strips);
    if (p.strip != 0) continue;
    EXPECT_EQ(p.firstRow, row);
    EXPECT_EQ(p.firstBand, band);
    row += p.rows;
    band += p.bands;
    EXPECT_LE(l.consensusHeight + p.rows * l.rowHeight + p.bands * l.bandHeight, l.printableHeight)
        << "page " << i << " overflows";
  }
  EXPECT_EQ(row, in.reads);
  EXPECT_EQ(band, in.readsWithTraces);
  // The strips join without overlap and together are the whole image.
  int64_t width = 0;
  for (int k = 0; k < l.strips; ++k) {
    EXPECT_EQ(StripLeft(l, k), width);
    width += StripWidth(l, k, in.selEnd - in.selStart);
  }
  EXPECT_EQ(width, int64_t(l.columnPitch) * (in.selEnd - in.selStart) + l.namesWidth);
}
}  // namespace

TEST(ContigPrintLayout, Table) {
  struct Case {
    int64_t columns;
    int reads, traced;
    bool fit;
    int strips, slices, fontSize, pitch;
  };
  // 300 dpi: margins 60, printable 2280 x 3030; font 30 (W 18, H 36);
  // pitch 8 x 18 / 7 = 20; names 90 x 30 / 12 = 225.
  const Case cases[] = {
      {50, 3, 3, false, 1, 1, 30, 20},     // 1225 pixels: one page
      {300, 3, 3, false, 3, 1, 30, 20},    // 6225 pixels: three strips
      {103, 3, 0, false, 2, 1, 30, 20},    // 2060 + 225 = 2285: five pixels over one page
      {300, 3, 3, true, 1, 1, 10, 6},      // fitted: size 27360 / 2498, pitch 8 x 6 / 7
      {20000, 2, 2, true, 9, 1, 1, 1},     // too wide even at 1 pixel: further strips, nothing cut
      {50, 200, 0, false, 1, 3, 30, 20},   // rows continue below
      {50, 40, 40, false, 1, 0, 30, 20},   // bands continue below (slices counted in the test)
      {50, 500, 500, true, 1, 0, 0, 0},    // many reads fitted: no crash, nothing dropped
  };
  for (const Case& k : cases) {
    ContigPrintInput in = Letter(k.columns, k.reads, k.traced, k.fit);
    ContigPrintLayout l;
    LayoutContigPrint(in, l);
    SCOPED_TRACE(testing::Message() << k.columns << " columns, " << k.reads << " reads, fit " << k.fit);
    CheckCovers(l, in);
    EXPECT_EQ(l.leftMargin, 60);
    EXPECT_EQ(l.printableWidth, 2280);
    EXPECT_EQ(l.printableHeight, 3030);
    EXPECT_GE(l.fontSize, 1);
    EXPECT_GE(l.columnPitch, 1);
    EXPECT_GE(l.bandHeight, 0);
    if (k.fit && k.columns < 2000) {
      EXPECT_EQ(l.strips, 1);
      EXPECT_LE(int64_t(l.columnPitch) * k.columns + l.namesWidth, l.printableWidth);
    }
    if (k.fontSize) {
      EXPECT_EQ(l.fontSize, k.fontSize);
    }
    if (k.pitch) {
      EXPECT_EQ(l.columnPitch, k.pitch);
    }
    if (k.slices) {
      EXPECT_EQ(l.pageCount, k.strips * k.slices);
    }
    EXPECT_EQ(l.strips, k.strips) << "strips";
  }
}

TEST(ContigPrintLayout, BandHeightRule) {
  // Three reads with traces share what is left below the rows, at most
  // 0.2 inch x size / tenth = 2 x 300 x 30 / 30 = 600 pixels.
  ContigPrintInput in = Letter(50, 3, 3, false);
  ContigPrintLayout l;
  LayoutContigPrint(in, l);
  EXPECT_EQ(l.bandHeight, std::min((3030 - 36 * (4 + 3)) / 3, 600));
  in.readsWithTraces = 10;
  LayoutContigPrint(in, l);
  EXPECT_EQ(l.bandHeight, (3030 - 36 * 7) / 10);
  // No traces: no bands.
  in.readsWithTraces = 0;
  LayoutContigPrint(in, l);
  EXPECT_EQ(l.bandHeight, 0);
}

TEST(ContigPrintLayout, ReadsCoveringTheSelectionByDisplayOrder) {
  Project p(
      "ACGTACGTAC\n"
      "     CGTACGTACG\n"
      "          GTACGTACGT\n"
      "ACGTACGTACGTACGTACGT R\n");
  CContig& c = p.contig();
  // Rows shown in reverse display order.
  int order = 10;
  for (CContigMember* m = c.m_pFirstMember; m; m = m->m_pNext) m->m_nDisplayOrder = order--;
  auto names = [&](int64_t a, int64_t b) {
    std::string out;
    for (CContigMember* m : ReadsCoveringSelection(c, a, b)) out += std::string(m->m_read.GetResidueView()).substr(0, 2) + " ";
    return out;
  };
  EXPECT_EQ(names(0, 3), "AC ");
  EXPECT_EQ(names(8, 12), "GT CG AC ");  // the reference is never a row
  EXPECT_EQ(names(10, 20), "GT CG ");
  EXPECT_EQ(names(16, 18), "GT ");
}
