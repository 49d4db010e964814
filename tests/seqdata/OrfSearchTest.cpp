// The ORF search against EMBOSS getorf on real GenBank records and random
// sequences, and its own edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "seqdata/OrfSearch.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

namespace {

// (strand, first base, last base), 1-based inclusive as getorf prints them.
using Orf = std::tuple<char, int64_t, int64_t>;

std::set<Orf> Ours(const CNucSequenceBase& seq, bool whole, bool forward, bool reverse, int minLength,
                   int code = 0) {
  COrfOptions o;
  o.m_nGeneticCode = code;
  o.m_bWholeSequence = whole;
  o.m_nFrom = 1;
  o.m_nTo = seq.GetLength();
  o.m_bForward = forward;
  o.m_bReverse = reverse;
  o.m_nMinLength = minLength;
  COrfResult result;
  EXPECT_TRUE(SearchOrfs(seq, o, 0, result));
  std::set<Orf> out;
  for (const COrfHit& h : result.m_hits) {
    if (h.m_nStart < h.m_nEnd)
      out.insert({'+', h.m_nStart + 1, h.m_nEnd});
    else
      out.insert({'-', h.m_nStart, h.m_nEnd + 1});
  }
  return out;
}

// getorf -find 3 (nucleotides from START to before STOP) with the standard
// code and its alternative starts (-table 1, the program's first code).
std::set<Orf> Getorf(const std::string& path, const std::string& strands, int minLength, int table = 1) {
  ScratchFile out(std::string(), "orfs.fa");
  int status = -1;
  RunCommand("getorf -auto -sequence " + ShellQuote(path) + " -find 3 -table " + std::to_string(table) + " -minsize " +
                 std::to_string(minLength) + " " + strands + " -outseq " + ShellQuote(out.Path()) + " 2>&1",
             &status);
  EXPECT_EQ(status, 0);
  std::ifstream in(out.Path());
  std::set<Orf> orfs;
  std::regex header(R"(^>\S+ \[(\d+) - (\d+)\]( \(REVERSE SENSE\))?)");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, header))
      orfs.insert({m[3].matched ? '-' : '+', std::stoll(m[1]), std::stoll(m[2])});
  return orfs;
}

CNucSequence ReadFirstEntry(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  CNucSequence seq;
  CSeqInfo info;
  ReadSequenceEntry(file, seq, info);
  return seq;
}

std::vector<std::string> Cases() {
  std::vector<std::string> paths = {TestDataPath("genbank/NC_005816.gb"), TestDataPath("genbank/pBAD30.gb")};
  return paths;
}

class OrfsAgainstGetorf : public testing::Test {
 protected:
  // Every code the program ships, not only the built-in standard one.
  static void SetUpTestSuite() { ASSERT_GT(LoadGeneticCodesFrom(TESSARIN_RESOURCES "/Tessarin.gc"), 2); }
};

// The ORFs one set has and the other lacks, for a readable failure.
std::string Difference(const std::set<Orf>& ours, const std::set<Orf>& theirs) {
  std::ostringstream out;
  for (const Orf& o : ours)
    if (!theirs.count(o)) out << " ours " << std::get<0>(o) << std::get<1>(o) << ".." << std::get<2>(o);
  for (const Orf& o : theirs)
    if (!ours.count(o)) out << " getorf " << std::get<0>(o) << std::get<1>(o) << ".." << std::get<2>(o);
  return out.str();
}

void Compare(const std::string& path, const CNucSequenceBase& seq) {
  SCOPED_TRACE(path);
  const int64_t len = seq.GetLength();
  for (int minLength : {30, 90, 300}) {
    // "Bases" over the whole sequence is -find 3 exactly, strand by strand.
    EXPECT_EQ(Difference(Ours(seq, false, true, false, minLength), Getorf(path, "-noreverse", minLength)), "")
        << minLength;
    EXPECT_EQ(Difference(Ours(seq, false, true, true, minLength), Getorf(path, "-reverse", minLength)), "")
        << minLength;
    // "All" also opens every frame at the sequence's ends: it differs only in
    // each frame's stretch before its first stop, which it reports whole.
    std::set<Orf> all = Ours(seq, true, true, true, minLength), bases = Ours(seq, false, true, true, minLength);
    auto firstStretch = [&](const Orf& o) {
      return std::get<0>(o) == '+' ? std::get<1>(o) <= 3 : std::get<1>(o) >= len - 2;
    };
    for (const Orf& o : all) {
      if (!bases.count(o)) {
        EXPECT_TRUE(firstStretch(o)) << std::get<0>(o) << std::get<1>(o);
      }
    }
    for (const Orf& o : bases) {
      if (all.count(o)) continue;
      // Swallowed by an open stretch of its frame ending at the same stop.
      bool covered = false;
      for (const Orf& a : all)
        covered |= firstStretch(a) && std::get<0>(a) == std::get<0>(o) && std::get<2>(a) == std::get<2>(o);
      EXPECT_TRUE(covered) << std::get<0>(o) << std::get<1>(o);
    }
  }
}

TEST_F(OrfsAgainstGetorf, RealGenBankRecords) {
  for (const std::string& path : Cases()) Compare(path, ReadFirstEntry(path));
}

TEST_F(OrfsAgainstGetorf, RandomSequences) {
  std::mt19937 rng(30);
  for (int n : {100, 2000, 20011}) {
    std::string bases;
    const char* letters = "ACGT";
    for (int i = 0; i < n; ++i) bases += letters[rng() % 4];
    // A few unknown bases (two-base codes are left to the edge cases: getorf
    // takes no YTG for a start, while every codon it stands for is one).
    for (int i = 7; i < n; i += 997) bases[size_t(i)] = 'N';
    ScratchFile f(">random\n" + bases + "\n", "random.fa");
    CNucSequence seq(bases.c_str());
    Compare(f.Path(), seq);
    // The program's second code is NCBI table 2 (vertebrate mitochondrial: AGA and AGG stop, ATA and
    // ATT start among others).
    EXPECT_EQ(Difference(Ours(seq, false, true, true, 60, 1), Getorf(f.Path(), "-reverse", 60, 2)), "");
  }
}

TEST(OrfSearch, EdgeCases) {
  LoadGeneticCodes();
  struct Case {
    const char* what;
    std::string seq;
    bool whole, forward, reverse;
    int minLength;
    std::vector<std::pair<int64_t, int64_t>> hits;  // (start, end), 0-based as the map keeps them
  };
  const Case cases[] = {
      {"ATGAAATAG, All, forward", "ATGAAATAG", true, true, false, 3, {{0, 6}, {2, 8}}},
      {"minimum length met", "ATGAAATAG", false, true, false, 6, {{0, 6}}},
      {"one base short", "ATGAAATAG", false, true, false, 7, {}},
      {"Bases: a frame without a start gets no box", "CCCCCCCCCCCC", false, true, false, 0, {}},
      {"All: a frame free of stops is open throughout", "CCCCCCCCC", true, true, false, 0, {{0, 9}, {1, 7}, {2, 8}}},
      {"an ambiguous codon starts when every codon it stands for does", "YTGAAATAG", false, true, false, 3, {{0, 6}}},
      {"and stops likewise (TRA: TAA and TGA)", "ATGAAATRA", false, true, false, 3, {{0, 6}}},
      {"but not when one of them does not (NTG: GTG)", "NTGAAATAG", false, true, false, 0, {}},
      {"reverse strand only", "CTATTTCAT", false, false, true, 3, {{9, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNucSequence seq(c.seq.c_str());
    COrfOptions o;
    o.m_bWholeSequence = c.whole;
    o.m_nFrom = 1;
    o.m_nTo = seq.GetLength();
    o.m_bForward = c.forward;
    o.m_bReverse = c.reverse;
    o.m_nMinLength = c.minLength;
    COrfResult r;
    ASSERT_TRUE(SearchOrfs(seq, o, 0, r));
    std::set<std::pair<int64_t, int64_t>> got, want(c.hits.begin(), c.hits.end());
    for (const COrfHit& h : r.m_hits) got.insert({h.m_nStart, h.m_nEnd});
    EXPECT_EQ(got, want);
    // Without the forward strand the reverse frames take the rows 0 to 2.
    for (const COrfHit& h : r.m_hits) EXPECT_LT(h.m_nRow, c.forward ? 6 : 3);
  }
}

TEST(OrfSearch, MapWidthAndPlot) {
  LoadGeneticCodes();
  struct Case {
    int64_t length;
    int window;
    int64_t width;
    int plotWindow;  // 0: no plot
  };
  const Case cases[] = {
      {20000, 120, 10800, 120}, {19999, 120, 5400, 120}, {100000, 120, 27000, 120}, {250000, 120, 27000, 120},
      {121, 120, 5400, 0},      {122, 120, 5400, 120},   {600, 2, 5400, 0},         {600, 0, 5400, 0},
      {600, -5, 5400, 0},       {600, 121, 5400, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " window " + std::to_string(c.window));
    CNucSequence seq(std::string(size_t(c.length), 'G').c_str());
    COrfOptions o;
    o.m_nWindow = c.window;
    COrfResult r;
    ASSERT_TRUE(SearchOrfs(seq, o, 1000, r));
    EXPECT_EQ(r.m_nMapWidth, c.width);
    EXPECT_EQ(r.m_nWindow, c.plotWindow);
    if (c.plotWindow && c.length > 200) {
      // All G: every frame's third positions are 100 % G+C, drawn at the top.
      for (const auto& frame : r.m_plot) {
        ASSERT_FALSE(frame.empty());
        for (const POINT& pt : frame) EXPECT_NEAR(pt.y, 1000, 1);
      }
    }
  }
  // An empty range ("Bases" with to before from) finds nothing and draws nothing.
  CNucSequence seq("ATGAAATAGATGAAATAG");
  COrfOptions o;
  o.m_bWholeSequence = false;
  o.m_nFrom = 10;
  o.m_nTo = 5;
  o.m_nMinLength = 0;
  COrfResult r;
  EXPECT_TRUE(SearchOrfs(seq, o, 0, r));
  EXPECT_TRUE(r.m_hits.empty());
  EXPECT_EQ(r.m_nStart, r.m_nEnd);
}

TEST(OrfSearch, CancelStopsTheSearch) {
  LoadGeneticCodes();
  CNucSequence seq(std::string(300000, 'A').c_str());
  std::atomic<int> percent{0};
  std::atomic<bool> cancel{true};
  COrfResult r;
  EXPECT_FALSE(SearchOrfs(seq, COrfOptions{}, 0, r, {&percent, &cancel}));
  cancel = false;
  EXPECT_TRUE(SearchOrfs(seq, COrfOptions{}, 0, r, {&percent, &cancel}));
}

}  // namespace
