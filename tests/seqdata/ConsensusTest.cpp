#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "seqdata/AbiFile.h"
#include "seqdata/Consensus.h"
#include "seqdata/Residues.h"
#include "support/TestData.h"

namespace {
struct Read { char letter; uint8_t quality; bool reversed; };

// Tallies one column the way the consensus does: per strand, then merged.
char CallOf(const std::vector<Read>& reads, uint8_t* q, int minScore, bool ambiguity) {
  ConsensusTally fwd, rev;
  fwd.Reset();
  rev.Reset();
  for (const auto& r : reads) (r.reversed ? rev : fwd).Add(r.letter, r.quality);
  fwd.Merge(rev);
  return fwd.Call(q, minScore, ambiguity);
}

// A contig built in the test: members linked in order of offset.
struct Contig {
  std::vector<std::unique_ptr<CContigMember>> members;
  CContigMember* Add(const CTraceSequence& read, int64_t offset, bool reversed = false, bool reference = false) {
    auto m = std::make_unique<CContigMember>();
    m->m_read = read;
    m->m_nOffset = offset;
    m->m_bReversed = reversed;
    m->m_bReference = reference;
    if (!members.empty()) {
      members.back()->m_pNext = m.get();
      m->m_pPrev = members.back().get();
    }
    members.push_back(std::move(m));
    return members.back().get();
  }
  const CContigMember* First() const { return members.front().get(); }
};

CTraceSequence Trace(const char* bases, uint8_t q) {
  CTraceSequence t;
  int64_t n = static_cast<int64_t>(std::strlen(bases));
  t.ReplaceRange(0, 0, n);
  for (int64_t i = 0; i < n; ++i) {
    t.GetResidueBuffer()[i] = bases[i];
    t.SetQuality(i, q);
  }
  t.RecomputeHasQuality();
  return t;
}
}  // namespace

TEST(ConsensusTally, CallingRules) {
  struct Case {
    std::vector<Read> reads;
    int minScore;
    bool ambiguity;
    char want;
    uint8_t wantQ;
  } cases[] = {
      {{{'A', 30, false}, {'A', 20, false}, {'C', 40, false}, {'A', 35, true}}, 0, false, 'A', 27},
      {{{'T', 30, false}, {'C', 30, false}}, 0, false, 'T', 0},
      {{{'T', 30, false}, {'C', 30, false}}, 10, false, 'N', 0},
      {{{'T', 30, false}, {'C', 30, false}}, 10, true, 'Y', 0},
      {{{' ', 0, false}, {' ', 0, false}, {' ', 0, false}, {'A', 10, false}, {'A', 10, false}}, 0, false, ' ', 13},
      {{{'n', 0, false}, {'n', 0, false}}, 0, false, 'n', 0},
      {{{'a', 30, false}, {'a', 20, true}}, 0, false, 'a', 50},
      {{{'U', 30, false}, {'T', 20, false}, {'C', 5, false}}, 0, false, 'T', 27},
      {{{'G', 60, false}, {'G', 60, true}, {'G', 40, false}}, 0, false, 'G', 93},
      {{{'G', 60, false}, {'G', 60, true}, {'A', 10, false}}, 0, false, 'G', 93},
  };
  for (const auto& c : cases) {
    uint8_t q = 255;
    EXPECT_EQ(CallOf(c.reads, &q, c.minScore, c.ambiguity), c.want) << c.reads.size() << c.reads[0].letter;
    EXPECT_EQ(q, c.wantQ) << c.reads.size() << c.reads[0].letter;
  }
  ConsensusTally empty;
  empty.Reset();
  uint8_t q = 1;
  EXPECT_EQ(empty.Call(&q, 0, false), 'N');
  EXPECT_EQ(q, 0);
}

TEST(Consensus, SmallContigColumnsAndStates) {
  Contig contig;
  contig.Add(Trace("ACGTAC", 30), 0);
  contig.Add(Trace("GTTCGG", 20), 2, true);   // column 4: T (20) against A (30), a margin of 10
  contig.Add(Trace("CCCCCCCC", 99), 5, false, true);  // a reference, left out
  contig.Add(Trace("C", 0), 10);              // the only read of column 10, quality 0
  CConsensusSequence cons;
  cons.MakeConsensus(contig.First(), false, 10, false);
  ASSERT_EQ(cons.GetLength(), 11);
  EXPECT_EQ(std::string(cons.GetResidueView()), "ACGTACGGNNC");
  EXPECT_EQ(cons.GetQualities()[0], 30);
  EXPECT_EQ(cons.GetQualities()[2], 50);
  EXPECT_EQ(cons.GetQualities()[10], 0);
  cons.ComputeStates(contig.First());
  EXPECT_EQ(cons.GetStates()[0], CConsensusSequence::kAgreed);
  EXPECT_EQ(cons.GetStates()[4], CConsensusSequence::kDisputed);
  // With references the consensus runs to the reference's end.
  CConsensusSequence withRef;
  withRef.MakeConsensus(contig.First(), true, 10, false);
  EXPECT_EQ(withRef.GetLength(), 13);
  EXPECT_EQ(withRef.GetResidue(12), 'C');
  EXPECT_EQ(withRef.GetQualities()[12], 93);  // one read of quality 99 is capped

  // An edited column survives a recall; others are recalled from the reads.
  cons.SetBase(4, 1, 'A', 0);
  EXPECT_EQ(cons.GetStates()[4], CConsensusSequence::kEdited);
  cons.GetResidueBuffer()[5] = 'T';
  cons.RecallRange(contig.First(), 0, 100);
  EXPECT_EQ(cons.GetResidue(4), 'A');
  EXPECT_EQ(cons.GetResidue(5), 'C');
  EXPECT_THROW(cons.MoveBlock(0, 1, 1), CNotSupportedException);
  cons.ReplaceColumns(1, 3, 'G');
  EXPECT_EQ(std::string(cons.GetResidueView().substr(0, 5)), "AG  A");
  EXPECT_EQ(cons.GetStates()[2], CConsensusSequence::kEdited);
  EXPECT_THROW(cons.ClearColumns(10, 5), std::out_of_range);
  CConsensusSequence empty;
  Contig late;
  late.Add(Trace("ACGT", 30), 3);
  late.Add(Trace("ACGT", 30), 4);
  empty.MakeConsensus(late.First(), false, 10, false);
  EXPECT_EQ(empty.GetLength(), 0);
}

TEST(Consensus, RecoversTheSourceFromRealReadsWithErrors) {
  CAbiRead abi;
  ASSERT_EQ(abi.LoadImage(ReadAllBytes(TestDataPath("abif/3730.ab1")), "3730.ab1"), CAbiRead::kLoaded);
  CTraceSequence real;
  abi.ReadBaseCalls(&real, nullptr, abi.GetSampleCut(), abi.GetClearRange());
  CTraceSequence source;
  source.AssignSelection(real, 100, 900);  // good-quality stretch with its own qualities
  ASSERT_EQ(source.FindNextAmbiguity(0), -1);
  // Six overlapping reads, three on each strand; each has its own errors.
  Contig contig;
  std::set<int64_t> errors;
  const int64_t step = 100, len = 300;
  for (int r = 0; r * step + len <= source.GetLength(); ++r) {
    CTraceSequence read;
    read.AssignSelection(source, r * step, r * step + len);
    for (int64_t i = 17 + r * 7; i < len; i += 53) {
      read.GetResidueBuffer()[i] = read.GetResidue(i) == 'A' ? 'C' : 'A';
      errors.insert(r * step + i);
    }
    contig.Add(read, r * step, r % 2 == 1);
  }
  CConsensusSequence cons;
  cons.MakeConsensus(contig.First(), false, 10, false);
  ASSERT_EQ(cons.GetLength(), source.GetLength());
  cons.ComputeStates(contig.First());
  // Where the reads agree the consensus is the source, marked agreed; every
  // column where a read erred is marked disputed and is never called as the
  // error when the other strand's best read disagrees with it.
  int64_t disputed = 0;
  // (The first and last hundred columns have one read each.)
  for (int64_t c = step; c < source.GetLength() - step; ++c) {
    bool erred = errors.count(c) > 0;
    EXPECT_EQ(cons.GetStates()[c] != CConsensusSequence::kAgreed, erred) << c;
    if (!erred) {
      EXPECT_EQ(cons.GetResidue(c), source.GetResidue(c)) << c;
    }
    disputed += erred;
  }
  EXPECT_GT(disputed, 20);
}

TEST(Consensus, ASelectionCarriesItsColumnStates) {
  CConsensusSequence src;
  src.ReplaceWithText(0, 0, "ACGTAC");
  const uint8_t states[] = {1, 2, 1, 0, 1, 1};
  std::copy(std::begin(states), std::end(states), src.GetStateBuffer().begin());
  struct Case { int64_t a, b; const char* bases; std::vector<uint8_t> states; } cases[] = {
      {0, 6, "ACGTAC", {1, 2, 1, 0, 1, 1}},
      {6, 0, "GTACGT", {1, 1, 0, 1, 2, 1}},  // reverse-complemented, states reversed
      {1, 4, "CGT", {2, 1, 0}},
      {4, 1, "ACG", {0, 1, 2}},
      {-5, 99, "ACGTAC", {1, 2, 1, 0, 1, 1}},  // clamped to the sequence
  };
  for (const Case& c : cases) {
    for (bool fresh : {true, false}) {
      CConsensusSequence dst;
      if (!fresh) dst.ReplaceWithText(0, 0, "GGGGGGGGGG");  // old columns, all edited
      dst.AssignSelection(src, c.a, c.b);
      EXPECT_EQ(std::string(dst.GetResidueView()), c.bases) << c.a << ".." << c.b;
      EXPECT_EQ(dst.GetStates(), c.states) << c.a << ".." << c.b;
    }
  }
}

TEST(Consensus, ARecalledColumnOfQualityOneCountsAsQuality) {
  Contig contig;
  contig.Add(Trace("A", 1), 0);
  contig.Add(Trace("C", 0), 1);
  CConsensusSequence cons;
  cons.ReplaceWithText(0, 0, "NN");
  ASSERT_FALSE(cons.HasQuality());
  cons.RecallColumn(contig.First(), 1);
  EXPECT_FALSE(cons.HasQuality());  // quality 0 is none
  cons.RecallColumn(contig.First(), 0);
  EXPECT_EQ(cons.GetResidue(0), 'A');
  EXPECT_EQ(cons.GetQualities()[0], 1);
  EXPECT_TRUE(cons.HasQuality());
}
