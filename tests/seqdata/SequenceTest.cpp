/*
 * Checks the editing, query and copy rules of CNucSequence and CProtSequence. ReplaceRange must
 * keep residues, qualities, trims, the terminator and cached residue numbers in step, and must
 * refuse stretches outside the sequence without changing it. Other tests cover text assignment
 * filters, GC percent, ambiguity search, molecular weight, molecule type, quality averages, copy
 * and move, AssignSelection and RemoveGaps. WithQualities gives position i the quality 10 + i, so
 * each expected quality shows which slot it came from.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "seqdata/Sequence.h"

namespace {
CNucSequence WithQualities(const char* text) {
  CNucSequence s(text);
  for (int64_t i = 0; i < s.GetLength(); ++i) s.SetQuality(i, static_cast<uint8_t>(10 + i));
  // Called after the qualities are set so that HasQuality reports them, as the tests on it expect.
  s.RecomputeHasQuality();
  return s;
}
}  // namespace

TEST(Sequence, ReplaceRangeKeepsQualitiesInStep) {
  CNucSequence s = WithQualities("ACGTACGT");  // qualities 10..17
  // Positions 2..4 (qualities 12, 13, 14) shrink to one slot. That slot keeps the stretch's first
  // quality, 12, and the caller writes its residue through the buffer.
  s.ReplaceRange(2, 3, 1);
  s.GetResidueBuffer()[2] = 'N';
  EXPECT_STREQ(s.GetResidues(), "ACNCGT");
  EXPECT_EQ(s.GetQualities(), (std::vector<uint8_t>{10, 11, 12, 15, 16, 17}));
  // A pure insertion adds two slots at 1 with quality 0, and everything from 1 on moves right by
  // two.
  s.ReplaceRange(1, 0, 2);
  s.GetResidueBuffer()[1] = 'x';
  s.GetResidueBuffer()[2] = 'y';
  EXPECT_STREQ(s.GetResidues(), "AxyCNCGT");
  EXPECT_EQ(s.GetQualities(), (std::vector<uint8_t>{10, 0, 0, 11, 12, 15, 16, 17}));
  // After each edit the terminator must still sit at the new length.
  EXPECT_EQ(s.GetResidues()[s.GetLength()], '\0');
}

TEST(Sequence, ReplaceRangeMovesTrims) {
  // The sequence is 10 long with trims 3 and 7. For example, {2,3,1} covers 2..4, which holds the
  // left trim, so that trim moves to 2. The right trim shifts by newCount - count = -2, from 7 to
  // 5.
  struct Case { int64_t pos, count, newCount, left, right, wantLeft, wantRight; } cases[] = {
      {0, 0, 2, 3, 7, 5, 9},    // insertion before both trims shifts them
      {4, 0, 2, 3, 7, 3, 9},    // between the trims: only the right one moves
      {8, 0, 2, 3, 7, 3, 7},    // after both: nothing moves
      {2, 3, 1, 3, 7, 2, 5},    // stretch holds the left trim: it moves to the stretch's start
      {6, 2, 5, 3, 7, 3, 11},   // stretch holds the right trim: it moves to the stretch's new end
      {3, 0, 1, 3, 7, 4, 8},    // insertion at the left trim shifts it
      {0, 10, 0, 3, 7, 0, 0},   // all replaced by nothing
      {2, 2, 2, -1, -1, -1, -1} // no trims stay none
  };
  for (const auto& c : cases) {
    CNucSequence s("ACGTACGTAC");
    s.SetTrims(c.left, c.right);
    s.ReplaceRange(c.pos, c.count, c.newCount);
    EXPECT_EQ(s.GetLeftTrim(), c.wantLeft) << c.pos << "," << c.count << "," << c.newCount;
    EXPECT_EQ(s.GetRightTrim(), c.wantRight) << c.pos << "," << c.count << "," << c.newCount;
  }
}

TEST(Sequence, EmptyingLeavesJustTheTerminator) {
  CNucSequence s = WithQualities("ACGT");
  EXPECT_TRUE(s.HasQuality());
  // Emptying also clears the qualities and the has-quality flag, not only the residues.
  s.ReplaceRange(0, 4, 0);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_STREQ(s.GetResidues(), "");
  EXPECT_TRUE(s.GetQualities().empty());
  EXPECT_FALSE(s.HasQuality());
  CProtSequence p("MKV");
  p.ReplaceRange(0, 3, 0);
  EXPECT_STREQ(p.GetResidues(), "");
}

TEST(Sequence, StretchesOutsideTheSequenceAreRefused) {
  CNucSequence s("ACGT");
  // The cases cover a start before 0 or past the length, an end past the length, negative counts,
  // and pos + count overflowing int64.
  struct Case { int64_t pos, count, newCount; } bad[] = {{-1, 0, 1}, {5, 0, 1}, {2, 3, 0}, {0, -1, 0}, {0, 0, -2},
                                                        {INT64_MAX, 1, 0}, {1, INT64_MAX, 0}};
  for (const auto& c : bad) EXPECT_THROW(s.ReplaceRange(c.pos, c.count, c.newCount), std::out_of_range);
  // A refused edit leaves the residues as they were.
  EXPECT_STREQ(s.GetResidues(), "ACGT");
  EXPECT_THROW(s.SetTrims(0, 5), std::out_of_range);
  EXPECT_THROW(s.SetTrims(-2, 1), std::out_of_range);
  // A trim equal to the length is allowed, while one past it throws.
  s.SetTrims(4, 4);
  EXPECT_EQ(s.GetLeftTrim(), 4);
}

TEST(Sequence, ResidueNumbersWithAnyCacheState) {
  // A, C, -, -, G, T with "-" as gap: position 5 is residue number 4 whatever was cached before.
  for (int64_t first : {int64_t(-1), int64_t(1), int64_t(5), int64_t(4), int64_t(0)}) {
    CNucSequence s("AC--GT");
    // A first lookup at various positions (none for -1) leaves whatever cached state it builds.
    // The later answers must not depend on it.
    if (first >= 0) s.GetResidueNumber(first, '-');
    EXPECT_EQ(s.GetResidueNumber(5, '-'), 4) << first;
    EXPECT_EQ(s.GetResidueNumber(3, '-'), 2) << first;
    EXPECT_EQ(s.GetResidueNumber(4, '-'), 3) << first;
    EXPECT_EQ(s.GetResidueNumber(1, '-'), 2) << first;
  }
  CNucSequence s("AC--GT");
  EXPECT_EQ(s.GetResidueNumber(99, '-'), 4);  // past the end answers for the last residue
  EXPECT_EQ(s.GetResidueNumber(-5, '-'), 1);
  // The sequence is now "C--GT", so position 4 is T, the third residue. A stale cache would answer
  // 4.
  s.ReplaceRange(0, 1, 0);  // the edit must drop the cache
  EXPECT_EQ(s.GetResidueNumber(4, '-'), 3);
  CNucSequence empty;
  EXPECT_EQ(empty.GetResidueNumber(3, ' '), 0);
  CNucSequence gapped("A C");
  // Counts the non-blank residues in the first 3 positions. A limit past the end counts to the
  // end.
  EXPECT_EQ(gapped.CountResidues(3), 2);
  EXPECT_EQ(gapped.CountResidues(99), 2);
}

TEST(Sequence, AssigningText) {
  CNucSequence s = WithQualities("GGGGGGG");
  const char text[] = "ac gt\r\n12*-";
  // From "ac gt\r\n12*-" only letters and '*' are kept. Blanks, line ends, digits and '-' are
  // dropped.
  s.AssignResidues(text, sizeof text - 1);
  EXPECT_STREQ(s.GetResidues(), "acgt*");
  EXPECT_EQ(s.GetQualities(), std::vector<uint8_t>(5, 0));  // old qualities never survive
  EXPECT_FALSE(s.HasQuality());
  s = "TTAA";
  EXPECT_STREQ(s.GetResidues(), "TTAA");
  CNucSequence t;
  // Appends up to the first whitespace and returns the character it stopped at, or '\0' at the end
  // of the text.
  EXPECT_EQ(t.AppendToken("ACG TTT"), ' ');
  EXPECT_EQ(t.AppendToken("NN\r\n"), '\r');
  EXPECT_EQ(t.AppendToken("C"), '\0');
  EXPECT_STREQ(t.GetResidues(), "ACGNNC");
  EXPECT_EQ(t.GetQualities().size(), 6u);
  CProtSequence p;
  // Bounds given as 5, 1 are taken in order as [1, 5), giving "KVLA". The next call shows that
  // bounds outside the source are clamped.
  p.AssignRange(CProtSequence("MKVLAT"), 5, 1);
  EXPECT_STREQ(p.GetResidues(), "KVLA");
  p.AssignRange(CProtSequence("MKV"), -4, 99);
  EXPECT_STREQ(p.GetResidues(), "MKV");
}

TEST(Sequence, Queries) {
  struct Gc { const char* s; int pct; } gc[] = {{"GCAT", 50}, {"NNNN", 0}, {"", 0}, {"GGG", 100}, {"GCA", 66}, {"ssww", 50}, {"gcu", 66}};
  // Results are truncated: "GCA" gives 2/3, which is 66. S counts as GC and W does not, N adds
  // nothing, and lower case and U are accepted.
  for (const auto& c : gc) EXPECT_EQ(CNucSequence(c.s).GetGCPercent(), c.pct) << c.s;

  CNucSequence amb("ACG TNA");
  // The blank at 3 is not an ambiguity, and a negative start is clamped to 0.
  EXPECT_EQ(amb.FindNextAmbiguity(0), 5);
  EXPECT_EQ(amb.FindNextAmbiguity(6), -1);
  EXPECT_EQ(amb.FindNextAmbiguity(-3), 5);
  EXPECT_EQ(CProtSequence("MKXVZ").FindNextAmbiguity(0), 2);
  EXPECT_EQ(CProtSequence("MKXVZ").FindNextAmbiguity(3), 4);
  EXPECT_EQ(CProtSequence("MK").FindNextAmbiguity(9), -1);

  EXPECT_EQ(CProtSequence("G").GetMolecularWeight(), 75);  // 1802 + 5705 hundredths
  EXPECT_EQ(CProtSequence("").GetMolecularWeight(), 0);
  EXPECT_EQ(CProtSequence("A").GetMolecularWeight(), 89);   // 8910 hundredths rounds to 89
  EXPECT_EQ(CProtSequence("GA").GetMolecularWeight(), 146);  // 14615 rounds down
  EXPECT_EQ(CProtSequence("X").GetMolecularWeight(), 137);   // 13691 rounds up

  CNucSequence rna("acgu"), dna("ACGT");
  // Going by these checks, a sequence with u is given type 2 and a plain ACGT sequence type 1.
  rna.DetectMoleculeType();
  dna.DetectMoleculeType();
  EXPECT_EQ(rna.m_nMoleculeType, 2u);
  EXPECT_EQ(dna.m_nMoleculeType, 1u);

  CNucSequence q = WithQualities("ACGT");  // 10 11 12 13
  // The mean over [begin, end) is truncated: (10+11+12+13)/4 = 11.5 gives 11, and (12+13)/2 gives
  // 12. The bounds are clamped, and an empty range gives 0.
  EXPECT_EQ(q.AverageQuality(0, 4), 11);
  EXPECT_EQ(q.AverageQuality(-5, 99), 11);
  EXPECT_EQ(q.AverageQuality(3, 3), 0);
  EXPECT_EQ(q.AverageQuality(2, 4), 12);
}

TEST(Sequence, CopyAndMove) {
  CNucSequence a = WithQualities("ACGTAC");
  a.SetTrims(1, 5);
  a.m_bCircular = true;
  a.m_bShortRead = true;
  a.m_nMoleculeType = 1;
  a.m_nVector5Id = 3;
  // Copying carries trims, flags, vector id and qualities as well as residues.
  CNucSequence b(a);
  EXPECT_STREQ(b.GetResidues(), "ACGTAC");
  EXPECT_EQ(b.GetQualities(), a.GetQualities());
  EXPECT_EQ(b.GetLeftTrim(), 1);
  EXPECT_EQ(b.GetRightTrim(), 5);
  EXPECT_TRUE(b.m_bCircular && b.m_bShortRead && b.HasQuality());
  EXPECT_EQ(b.m_nVector5Id, 3);
  CNucSequence c("TT");
  c = a;
  EXPECT_STREQ(c.GetResidues(), "ACGTAC");
  const CNucSequence& same = c;
  c = same;  // self-assignment changes nothing
  EXPECT_STREQ(c.GetResidues(), "ACGTAC");
  CNucSequence d(std::move(c));
  EXPECT_STREQ(d.GetResidues(), "ACGTAC");
  EXPECT_EQ(d.GetQualities().size(), 6u);
  // The moved-from sequence is left empty, with no qualities.
  EXPECT_EQ(c.GetLength(), 0);
  EXPECT_TRUE(c.GetQualities().empty());
}

TEST(Sequence, AssignSelectionForwards) {
  CNucSequence src = WithQualities("ACGTAC");
  src.SetTrims(1, 4);
  src.m_bCircular = true;
  src.m_bShortRead = true;
  CNucSequence s;
  // Copies [1, 4) with its qualities. It keeps the short-read flag but not the circular flag or
  // the source's trims.
  s.AssignSelection(src, 1, 4);
  EXPECT_STREQ(s.GetResidues(), "CGT");
  EXPECT_EQ(s.GetQualities(), (std::vector<uint8_t>{11, 12, 13}));
  EXPECT_TRUE(s.HasQuality());
  EXPECT_FALSE(s.m_bCircular);
  EXPECT_TRUE(s.m_bShortRead);
  EXPECT_EQ(s.GetLeftTrim(), -1);
  s.AssignSelection(CProtSequence("MKV"), 0, 99);  // a source without qualities gives 0
  EXPECT_STREQ(s.GetResidues(), "MKV");
  EXPECT_FALSE(s.HasQuality());
}

// In "A  CG T", C moves from 3 to 1 and T from 6 to 3. A gap at 1 maps to the next kept residue, C
// at 1. The trim on the gap at 5 follows T to 3, and the old length 7 maps to the new length 4.
TEST(Sequence, RemoveGapsMapsPositionsAndKeepsTrimsOnTheirBases) {
  CNucSequence s = WithQualities("A  CG T");  // qualities 10..16
  s.SetTrims(3, 5);                          // first kept "C", first cut the gap before "T"
  int64_t sel[2] = {1, 7};
  s.RemoveGaps(sel);
  EXPECT_STREQ(s.GetResidues(), "ACGT");
  EXPECT_EQ(s.GetQualities(), (std::vector<uint8_t>{10, 13, 14, 16}));
  EXPECT_EQ(sel[0], 1);  // a gap moves to the next kept residue
  EXPECT_EQ(sel[1], 4);  // the old length becomes the new length
  EXPECT_EQ(s.GetLeftTrim(), 1);
  EXPECT_EQ(s.GetRightTrim(), 3);
  CNucSequence gaps("   ");
  int64_t p[2] = {0, 3};
  gaps.RemoveGaps(p);
  EXPECT_EQ(gaps.GetLength(), 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
}
