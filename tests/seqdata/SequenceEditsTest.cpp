/*
 * Checks in-place edits of nucleotide and protein sequences and the undo records that reverse
 * them. Snap captures every compared field in a State, so equal snapshots show that an edit was
 * fully undone and redone. SwapStretch reproduces how the residue-edit record swaps a saved
 * stretch with the current one. Other tests cover bounds and clamping of SetBase, SetResidue,
 * MoveBlock, ClearRange and ReplaceFrom. They also cover HasQuality tracking, the activity-mask
 * bit held during edits, and the case, strand, trim and peak undo records, each toggling on every
 * Apply.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "seqdata/Sequence.h"
#include "seqdata/Residues.h"
#include "seqdata/SequenceUndo.h"
#include "seqdata/TraceSequence.h"
#include "appcore/ActivityMask.h"
#include "MaskWatch.h"

namespace {
// The defaulted operator== compares every field, so one EXPECT_EQ covers residues, qualities,
// trims, circularity and vector ids together.
struct State {
  std::string residues;
  std::vector<uint8_t> qualities;
  bool hasQuality, circular;
  int64_t left, right;
  int32_t v5, v3;
  bool operator==(const State&) const = default;
};
State Snap(const CNucSequenceBase& s) {
  return {std::string(s.GetResidueView()), s.GetQualities(), s.HasQuality(), s.m_bCircular,
          s.GetLeftTrim(), s.GetRightTrim(), s.m_nVector5Id, s.m_nVector3Id};
}

// Qualities rise from q0 by one per base, e.g. 10, 11, 12 for the default. The HasQuality flag is
// then recomputed to match them.
CNucSequence Read(const char* text, uint8_t q0 = 10) {
  CNucSequence s(text);
  for (int64_t i = 0; i < s.GetLength(); ++i) s.SetQuality(i, static_cast<uint8_t>(q0 + i));
  s.RecomputeHasQuality();
  return s;
}

// The residue-edit record of the documents saves the touched stretch with
// AssignSelection and swaps it back with ReplaceFrom; this is that swap.
void SwapStretch(CNucSequence& target, CNucSequence& saved, int64_t pos, int64_t& savedLen, int64_t& curLen) {
  CNucSequence temp = std::move(saved);
  saved.AssignSelection(target, pos, pos + curLen);
  target.ReplaceFrom(pos, curLen, temp, 0, temp.GetLength());
  std::swap(savedLen, curLen);
}
}  // namespace

// count is how many bases each edit replaces at pos and newLen how many stand there afterwards.
// "typed residue over 3", for example, turns 3 bases into 1.
TEST(SequenceEdits, EveryEditRoundTripsThroughItsRecord) {
  CNucSequence donor = Read("ggccTTAA", 40);
  struct Case {
    const char* name;
    int64_t pos, count, newLen;
    std::function<void(CNucSequence&)> edit;
  } cases[] = {
      {"overwrite one base", 3, 1, 1, [](CNucSequence& s) { s.SetBase(3, 1, 'N', 7); }},
      {"insert a base", 2, 0, 1, [](CNucSequence& s) { s.SetBase(2, 0, 'G', 30); }},
      {"append at the end", 10, 0, 1, [](CNucSequence& s) { s.SetBase(10, 0, 'T', 30); }},
      {"typed residue over 3", 4, 3, 1, [](CNucSequence& s) { s.SetResidue(4, 3, 'a'); }},
      {"paste 12 over nothing", 5, 0, 8, [&](CNucSequence& s) { s.ReplaceFrom(5, 0, donor, 0, 8); }},
      {"paste over a stretch", 1, 4, 3, [&](CNucSequence& s) { s.ReplaceFrom(1, 4, donor, 2, 3); }},
      {"delete", 6, 3, 0, [&](CNucSequence& s) { s.ReplaceFrom(6, 3, donor, 0, 0); }},
      {"replace all", 0, 10, 8, [&](CNucSequence& s) { s.ReplaceFrom(0, 10, donor, 0, 8); }},
  };
  for (const auto& c : cases) {
    CNucSequence s = Read("ACGTACgtAC");
    // Trims and the circular flag are set so the snapshots also show that edits and their reversal
    // leave them as they were.
    s.SetTrims(0, 10);
    s.m_bCircular = true;
    State before = Snap(s);
    CNucSequence saved;
    // The stretch is saved before the edit, as the residue-edit record does, so the first swap
    // restores the original.
    saved.AssignSelection(s, c.pos, c.pos + c.count);
    int64_t savedLen = c.count, curLen = c.newLen;
    c.edit(s);
    State after = Snap(s);
    SwapStretch(s, saved, c.pos, savedLen, curLen);
    EXPECT_EQ(Snap(s), before) << c.name;
    SwapStretch(s, saved, c.pos, savedLen, curLen);
    EXPECT_EQ(Snap(s), after) << c.name;
  }
}

TEST(SequenceEdits, SetBaseBoundsAndQualities) {
  CNucSequence s = Read("ACGT");
  // Position 4 equals the length, so this appends, giving the new base the quality 33.
  s.SetBase(4, 0, 'G', 33);
  EXPECT_STREQ(s.GetResidues(), "ACGTG");
  EXPECT_EQ(s.GetQualities().back(), 33);
  // A position past the end or a negative one leaves the sequence untouched.
  s.SetBase(6, 0, 'T', 33);  // past the end: nothing
  s.SetBase(-1, 1, 'T', 33);
  EXPECT_STREQ(s.GetResidues(), "ACGTG");
  // The count of 99 is clamped to the end, so "TG" is replaced by a single N.
  s.SetBase(3, 99, 'N', 0);  // count clamped to the end
  EXPECT_STREQ(s.GetResidues(), "ACGN");
}

TEST(SequenceEdits, HasQualityFollowsTheEdits) {
  // Only the middle bases carry a quality.
  CNucSequence s("AAAAAA");
  s.SetQualities({0, 0, 20, 30, 0, 1});
  s.RecomputeHasQuality();
  s.SetBase(0, 0, 'C', 0);  // insertion elsewhere keeps it
  EXPECT_TRUE(s.HasQuality());
  CNucSequence noQ("GG");
  s.ReplaceFrom(3, 2, noQ, 0, 2);  // the only scored stretch replaced by unscored bases
  EXPECT_FALSE(s.HasQuality());
  // UpdateHasQuality over the whole sequence must agree with the flag kept up to date by the
  // edits.
  EXPECT_EQ(s.HasQuality(), s.UpdateHasQuality(0, s.GetLength(), s.GetLength()));
  s.SetBase(1, 1, 'T', 2);
  EXPECT_TRUE(s.HasQuality());
  s.ClearRange(1, 1);
  EXPECT_FALSE(s.HasQuality());
}

TEST(SequenceEdits, MoveBlockAndClearRange) {
  CNucSequence s("ACGTTT---");
  s.SetQualities({1, 2, 3, 4, 5, 6, 0, 0, 0});
  // Counts the residues other than '-' up to column 8: six before the move and four after it.
  EXPECT_EQ(s.GetResidueNumber(8, '-'), 6);
  // Moves three columns from 0 to 2, and the qualities travel with their bases.
  s.MoveBlock(0, 2, 3);
  EXPECT_STREQ(s.GetResidues(), "--ACGT---");
  EXPECT_EQ(s.GetQualities(), (std::vector<uint8_t>{0, 0, 1, 2, 3, 6, 0, 0, 0}));
  EXPECT_EQ(s.GetResidueNumber(8, '-'), 4);
  s.MoveBlock(2, 0, 2);
  EXPECT_STREQ(s.GetResidues(), "AC--GT---");
  // A move past the gap columns keeps the bases between source and target.
  CProtSequence p("MKV--LL--");
  p.MoveBlock(0, 6, 3);
  EXPECT_STREQ(p.GetResidues(), "-----LMKV");
  s.ClearRange(0, 2);
  EXPECT_STREQ(s.GetResidues(), "  --GT---");
  // Each bad triple (a range past the end, a negative start, or a negative count) throws
  // out_of_range. The unchanged residues checked afterwards show that a refused call changes
  // nothing.
  for (auto bad : {std::vector<int64_t>{0, 7, 3}, {-1, 0, 2}, {7, 0, 3}, {0, 1, -1}})
    EXPECT_THROW(s.MoveBlock(bad[0], bad[1], bad[2]), std::out_of_range);
  EXPECT_THROW(s.ClearRange(8, 2), std::out_of_range);
  EXPECT_THROW(s.ClearRange(-1, 1), std::out_of_range);
  EXPECT_STREQ(s.GetResidues(), "  --GT---");
}

TEST(SequenceEdits, ProteinEdits) {
  CProtSequence p("MKVLA");
  // Two residues at 1 are replaced by one W, shortening MKVLA to MWLA.
  p.SetResidue(1, 2, 'W');
  EXPECT_STREQ(p.GetResidues(), "MWLA");
  p.SetResidue(9, 0, 'W');
  EXPECT_STREQ(p.GetResidues(), "MWLA");
  CProtSequence src("GGHH");
  // The negative position and the source count reaching past GGHH are clamped, so M at the start
  // is replaced by HH.
  p.ReplaceFrom(-3, 1, src, 2, 10);
  EXPECT_STREQ(p.GetResidues(), "HHWLA");
  p.ReplaceFrom(2, 0, src, 0, 0);
  EXPECT_STREQ(p.GetResidues(), "HHWLA");
}

// MaskWatching reports whether kActReplaceResidues was set whenever it looked during the edit.
// Afterwards the global mask must equal its value before.
TEST(SequenceEdits, EditsMarkTheActivityWhileTheyRun) {
  // The mark is put back afterwards.
  uint64_t before = g_ActivityMask.load();
  CNucSequence s("ACGT");
  s.SetBase(0, 1, 'T', 0);
  EXPECT_EQ(g_ActivityMask.load(), before);
  // And it is set while each edit changes the sequence.
  const CNucSequence nucSource("GGCC");
  const CProtSequence protSource("WWYY");
  using Nuc = MaskWatching<CNucSequence>;
  using Prot = MaskWatching<CProtSequence>;
  struct Case {
    const char* what;
    std::function<bool()> edit;  // runs the edit, tells whether the bit was set throughout
  } cases[] = {
      {"SetBase", [] { Nuc w("ACGT"); w.SetBase(1, 1, 'T', 20); return w.AlwaysSaw(kActReplaceResidues); }},
      {"SetResidue", [] { Nuc w("ACGT"); w.SetResidue(4, 0, 'A'); return w.AlwaysSaw(kActReplaceResidues); }},
      {"ReplaceFrom",
       [&] { Nuc w("ACGT"); w.ReplaceFrom(0, 2, nucSource, 1, 2); return w.AlwaysSaw(kActReplaceResidues); }},
      {"protein SetResidue",
       [] { Prot w("MKV"); w.SetResidue(0, 1, 'W'); return w.AlwaysSaw(kActReplaceResidues); }},
      {"protein ReplaceFrom",
       [&] { Prot w("MKV"); w.ReplaceFrom(3, 0, protSource, 0, 4); return w.AlwaysSaw(kActReplaceResidues); }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.edit()) << c.what;
    EXPECT_EQ(g_ActivityMask.load(), before) << c.what;
  }
}

TEST(SequenceUndoRecords, CaseConversionRestoresMixedCase) {
  // The record of a conversion to upper case converts to lower when applied.
  CNucSequence s("AcGt");
  CCaseUndo rec(s, true);
  // A mixed-case text is copied, as HasSavedText shows, because one case conversion cannot bring
  // it back.
  rec.SaveMixedCase();
  EXPECT_TRUE(rec.HasSavedText());
  // The document converts, then the record takes it back and redoes it.
  for (int64_t i = 0; i < s.GetLength(); ++i) s.GetResidueBuffer()[i] = UpperCase(s.GetResidue(i));
  CUpdateRange hint(kUpdateCaret);
  // The first Apply restores the mixed case. It adds kUpdateReplaced to the hint flags and reports
  // all 4 residues as the new length; each later Apply toggles between the two states.
  rec.Apply(&hint);
  EXPECT_STREQ(s.GetResidues(), "AcGt");
  EXPECT_EQ(hint.m_nFlags, kUpdateCaret | kUpdateReplaced);
  EXPECT_EQ(hint.m_nNewLen, 4);
  rec.Apply(nullptr);
  EXPECT_STREQ(s.GetResidues(), "ACGT");
  rec.Apply(nullptr);
  EXPECT_STREQ(s.GetResidues(), "AcGt");

  // A text of one case converts back and forth without a copy.
  CNucSequence u("acgn-");
  CCaseUndo up(u, true);
  // An all-lowercase text needs no copy: Apply just converts it back to lower case and then to
  // upper again.
  up.SaveMixedCase();
  EXPECT_FALSE(up.HasSavedText());
  for (int64_t i = 0; i < u.GetLength(); ++i) u.GetResidueBuffer()[i] = UpperCase(u.GetResidue(i));
  up.Apply(nullptr);
  EXPECT_STREQ(u.GetResidues(), "acgn-");
  up.Apply(nullptr);
  EXPECT_STREQ(u.GetResidues(), "ACGN-");
}

TEST(SequenceUndoRecords, StrandTypeAndTrims) {
  CNucSequence s = Read("ACGTACGTAC");
  // The record keeps the previous strand type (linear); each Apply swaps it with the current one.
  CStrandTypeUndo strand(s, false);
  s.m_bCircular = true;
  strand.Apply(nullptr);
  EXPECT_FALSE(s.m_bCircular);
  strand.Apply(nullptr);
  EXPECT_TRUE(s.m_bCircular);

  s.SetTrims(2, 8);
  s.m_nVector5Id = 4;
  // Saves the trims 2 and 8 from before the change to 3 and 7.
  CTrimUndo trim(s, 2, 8);
  s.SetTrims(3, 7);
  CUpdateRange hint(kUpdateCaret);
  hint.m_nPos = 5;
  // Restoring the trims also resets m_nVector5Id to -1. The hint gains kUpdateKeepCaret and its
  // caret position 5 is left as it was.
  trim.Apply(&hint);
  EXPECT_EQ(s.GetLeftTrim(), 2);
  EXPECT_EQ(s.GetRightTrim(), 8);
  EXPECT_EQ(s.m_nVector5Id, -1);
  EXPECT_EQ(hint.m_nFlags, kUpdateCaret | kUpdateKeepCaret);
  EXPECT_EQ(hint.m_nPos, 5);
  trim.Apply(nullptr);
  EXPECT_EQ(s.GetLeftTrim(), 3);
  EXPECT_EQ(s.GetRightTrim(), 7);

  // Saved trims beyond a shortened sequence come back as none.
  CTrimUndo far(s, 9, 10);
  // The sequence is shortened from 10 to 6 bases, so the saved trims 9 and 10 no longer fit and
  // Apply sets both to -1.
  s.ReplaceRange(0, 4, 0);
  far.Apply(nullptr);
  EXPECT_EQ(s.GetLeftTrim(), -1);
  EXPECT_EQ(s.GetRightTrim(), -1);
}

TEST(SequenceUndoRecords, MovedPeakSwapsBack) {
  CTraceSequence t;
  t.ReplaceRange(0, 0, 3);
  t.GetPeakBuffer() = {10, 20, 30};
  // Records the previous peak 20 at base 1, before it is moved to 24.
  CPeakUndo rec(t, 1, 20);
  t.GetPeakBuffer()[1] = 24;
  CUpdateRange hint(kUpdateCaret);
  // Apply swaps the peak back and marks the hint with kUpdatePeak for the one base at 1.
  rec.Apply(&hint);
  EXPECT_EQ(t.GetPeak(1), 20);
  EXPECT_EQ(hint.m_nFlags, kUpdateCaret | kUpdatePeak);
  EXPECT_EQ(hint.m_nPos, 1);
  EXPECT_EQ(hint.m_nOldLen, 1);
  rec.Apply(nullptr);
  EXPECT_EQ(t.GetPeak(1), 24);
}
