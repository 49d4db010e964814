// The diagram layout of an alignment.
#include <gtest/gtest.h>

#include "seqdata/AlignDiagram.h"
#include "seqdata/AlignRows.h"
#include "seqdata/Sequence.h"
#include "seqdata/AlignTestSupport.h"

namespace {

// Collects the text of the summary items in layout order.
std::vector<std::u16string> Summary(const AlignDiagram& d) {
  std::vector<std::u16string> out;
  for (const auto& i : d.items)
    if (i.kind == AlignDiagramItem::kSummary) out.push_back(i.text);
  return out;
}

TEST(AlignDiagram, SummaryLinesByRowsAndKind) {
  struct Case {
    bool protein;
    std::vector<std::pair<std::u16string, std::string>> rows;
    std::vector<std::u16string> summary;
  };
  // Three rows get no summary. Two nucleotide rows get identity only, here 3 identical of 6
  // columns. Two proteins also get similarity.
  const Case cases[] = {
      {false, {{u"a", "ACGT"}, {u"b", "ACGA"}, {u"c", "ACGG"}}, {}},
      {false, {{u"a", "--ACGT"}, {u"b", "AAACGA"}}, {u"Identity: 50%"}},
      {true, {{u"a", "MKIW"}, {u"b", "MRVL"}}, {u"Identity: 25%", u"Similarity: 75%"}},
  };
  for (const Case& c : cases) {
    CAlignRows a(c.protein);
    SetAlignRows(a, c.rows);
    // As the expected sizes show, 42 serves as the character width and 70 as the row height.
    AlignDiagram d = LayoutAlignDiagram(a, 42, 70);
    EXPECT_EQ(Summary(d), c.summary);
    // Each row takes 70, plus one more row, plus one per summary line: 2 rows and 1 line give 4 ×
    // 70.
    EXPECT_EQ(d.pageHeight, int64_t(c.rows.size() + 1) * 70 + int64_t(c.summary.size()) * 70);
  }
}

TEST(AlignDiagram, RunsBoxesAndLines) {
  CAlignRows a(false);
  // Column 4 (T/A/G) has no two alike; 70 columns make two lines.
  SetAlignRows(a, {{u"one", "ACGT" + std::string(66, 'A')}, {u"two", "ACGA" + std::string(66, 'A')},
              {u"three", "ACGG" + std::string(66, 'C')}});
  AlignDiagram d = LayoutAlignDiagram(a, 42, 70);
  // The longest name, "three", has five characters, plus one character of space.
  EXPECT_EQ(d.nameWidth, 6 * 42);
  // The pitch, in sixteenths, is capped at 20 characters. Otherwise the 60 columns of a line share
  // the page left after the 252 of names.
  EXPECT_EQ(d.pitch16, std::min<int64_t>(20 * 42, 16 * (3400 - 252) / 60));
  EXPECT_EQ(d.pageWidth, 3400);
  // Row "three", first line: ACG (match) then G+C... (mismatch) runs.
  std::vector<std::string> runs;
  for (const auto& i : d.items)
    if (i.kind == AlignDiagramItem::kResidues && i.y == 2 * 70) runs.push_back(i.residues);
  // The first line holds 60 columns: ACG matching, then G and 56 C's that differ from the other
  // rows.
  EXPECT_EQ(runs, (std::vector<std::string>{"ACG", "G" + std::string(56, 'C')}));
  // Second line's block starts one empty row below the first.
  bool secondLine = false;
  // The first block uses y 0 to 2 × 70, and y 3 × 70 is left empty.
  for (const auto& i : d.items) secondLine |= i.kind == AlignDiagramItem::kName && i.y == 4 * 70;
  EXPECT_TRUE(secondLine);
  // Match boxes are black under white letters.
  int boxes = 0;
  for (size_t i = 0; i + 1 < d.items.size(); ++i) {
    if (d.items[i].kind == AlignDiagramItem::kBox && d.items[i].colour == 0) {
      ++boxes;
      EXPECT_EQ(d.items[i + 1].kind, AlignDiagramItem::kResidues);
      EXPECT_EQ(d.items[i + 1].colour, 0xFFFFFFu);
    }
  }
  EXPECT_GT(boxes, 0);
}

TEST(AlignDiagram, LongNamesWidenThePageInsteadOfSqueezingColumns) {
  CAlignRows a(false);
  SetAlignRows(a, {{std::u16string(120, u'n'), "ACGT"}, {u"b", "ACGA"}});
  AlignDiagram d = LayoutAlignDiagram(a, 42, 70);
  // With a 120-character name, each column keeps one full character width rather than shrinking.
  EXPECT_EQ(d.pitch16, 16 * 42);
  // The page grows to the name plus space (121 characters) and 60 columns.
  EXPECT_EQ(d.pageWidth, 121 * 42 + 60 * 42);
  for (const auto& i : d.items) {
    if (i.kind == AlignDiagramItem::kResidues) {
      EXPECT_GT(i.width, 0);
    }
  }
}

}  // namespace
