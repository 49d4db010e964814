#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "OriginReader.h"
#include "seqdata/Alignment.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

namespace {
int32_t Score(char a, char b) {
  return g_NucScoreMatrix[g_NucCodeIndex[static_cast<unsigned char>(a)]][g_NucCodeIndex[static_cast<unsigned char>(b)]];
}

std::string RandomBases(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// Score of the best alignment of a and b with free end gaps, as Biopython
// computes it with the kernels' scores.
long BiopythonOverlapScore(const std::string& a, const std::string& b) {
  std::string script =
      "from Bio import Align\n"
      "al = Align.PairwiseAligner(match_score=2, mismatch_score=-6, open_gap_score=-4, extend_gap_score=-4)\n"
      "al.end_gap_score = 0\n"
      "print(int(al.score('" + a + "', '" + b + "')))\n";
  ScratchFile py(script, "overlap.py");
  int status = 0;
  std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()), &status);
  EXPECT_EQ(status, 0) << out;
  return std::stol(out);
}
}  // namespace

TEST(ScoreMatrix, StartUpValues) {
  struct Case { char a, b; int32_t want; } cases[] = {
      {'A', 'A', 2}, {'A', 'G', -6}, {'A', 'R', -1}, {'A', 'N', -2}, {'N', 'N', -2}, {'R', 'Y', -6},
      {'A', ' ', -4}, {' ', 'A', -4}, {' ', ' ', 0}, {' ', '-', -4}, {'-', '*', -6}, {'u', 't', 2}, {'a', 'r', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Score(c.a, c.b), c.want) << c.a << "/" << c.b;
  // Other values build other matrices the same way, N against N kept above a gap.
  CNucScoreMatrix m{};
  BuildNucScoreMatrix(m, 1, -1, -1);
  int n = g_NucCodeIndex['N'];
  EXPECT_EQ(m[n][n], 0);
  EXPECT_EQ(m[0][0], 1);
}

TEST(ScoreMatrix, AminoTableIsAsymmetricInStop) {
  EXPECT_EQ(g_AminoScoreTable[26][0], 0);
  EXPECT_EQ(g_AminoScoreTable[0][26], -15);
  EXPECT_EQ(g_AminoScoreTable['W' - 'A']['W' - 'A'], 13);
  EXPECT_EQ(g_AminoScoreTable['J' - 'A']['A' - 'A'], 0);
}

TEST(PatternMatch, FindsExactAndNearMatches) {
  CNucSequence seq("TTTTGAATTCTTTTTTGAATTCTT");
  const char* pat = "GAATTC";
  // Forward: the match nearest the start; 2 per base reaches 12.
  EXPECT_EQ(FindNucPatternMatch(seq, 0, seq.GetLength(), pat, 6, seq.GetLength(), 12), 4);
  EXPECT_EQ(FindNucPatternMatch(seq, 6, seq.GetLength(), pat, 6, seq.GetLength(), 12), 16);
  EXPECT_EQ(FindNucPatternMatch(seq, 0, seq.GetLength(), pat, 6, seq.GetLength(), 13), -1);
  // Backward: the first match met going down from the end, within the limit of the start.
  EXPECT_EQ(FindNucPatternMatch(seq, 10, seq.GetLength(), pat, 6, 10, 12), 16);
  EXPECT_EQ(FindNucPatternMatch(seq, 0, seq.GetLength(), pat, 6, 10, 12), 4);
  // One mismatch costs 8.
  CNucSequence one("TTTTGAGTTCTTTT");
  EXPECT_EQ(FindNucPatternMatch(one, 0, one.GetLength(), pat, 6, one.GetLength(), 4), 4);
  EXPECT_EQ(FindNucPatternMatch(one, 0, one.GetLength(), pat, 6, one.GetLength(), 5), -1);
  // A pattern running off the start is reported at 0.
  CNucSequence head("ATTCTTTTTTTT");
  EXPECT_EQ(FindNucPatternMatch(head, 0, head.GetLength(), pat, 6, head.GetLength(), 0), 0);
  EXPECT_EQ(FindNucPatternMatch(head, 0, head.GetLength(), pat, 6, head.GetLength(), 9), -1);

  CProtSequence prot("MKVLAAGWWHHKL");
  EXPECT_EQ(FindProtPatternMatch(prot, 0, prot.GetLength(), "GWW", 3, prot.GetLength(), 30), 6);
  EXPECT_EQ(FindProtPatternMatch(prot, 0, prot.GetLength(), "GWW", 3, prot.GetLength(), 33), -1);
}

TEST(VectorMatch, FivePrimeEndOfRead) {
  std::string vector = ReadOriginBases("genbank/pBAD30.gb").substr(1000, 120);
  std::string insert = RandomBases(300, 7);
  CNucSequence read((vector.substr(90) + insert).c_str());
  read.SetQualities(std::vector<uint8_t>(size_t(read.GetLength()), 30));
  CVectorMatch m = MatchVectorAt5Prime(read, vector);
  EXPECT_EQ(m.m_nPos, 29);
  EXPECT_EQ(m.m_nScore, 32);
  // A read of N bases weighs each base 5; without qualities each weighs 40,
  // which scales both score and weight alike.
  CNucSequence noQ((vector.substr(90) + insert).c_str());
  m = MatchVectorAt5Prime(noQ, vector);
  EXPECT_EQ(m.m_nPos, 29);
  EXPECT_EQ(m.m_nScore, 32);
  // Four mismatches in the vector part: below the default, accepted when
  // the setting is lowered.
  std::string damaged = vector.substr(90);
  for (int i : {3, 10, 17, 24}) damaged[i] = damaged[i] == 'A' ? 'C' : 'A';
  CNucSequence weak((damaged + insert).c_str());
  weak.SetQualities(std::vector<uint8_t>(size_t(weak.GetLength()), 30));
  EXPECT_EQ(MatchVectorAt5Prime(weak, vector).m_nPos, -1);
  int saved = g_nVectorScore;
  g_nVectorScore = 75;
  m = MatchVectorAt5Prime(weak, vector);
  g_nVectorScore = saved;
  EXPECT_EQ(m.m_nPos, 29);
  EXPECT_EQ(m.m_nScore, (26 * 2 - 4 * 6) * 16 / 30);
  EXPECT_EQ(MatchVectorAt5Prime(CNucSequence(""), vector).m_nPos, -1);
  EXPECT_EQ(MatchVectorAt5Prime(read, "").m_nPos, -1);
}

TEST(VectorMatch, ThreePrimeEndOfRead) {
  std::string vector = ReadOriginBases("genbank/pBAD30.gb").substr(2000, 100);
  std::string insert = RandomBases(400, 11);
  CNucSequence read((insert + vector.substr(0, 40)).c_str());
  read.SetQualities(std::vector<uint8_t>(size_t(read.GetLength()), 25));
  CVectorMatch m = MatchVectorAt3Prime(read, 0, vector);
  EXPECT_EQ(m.m_nPos, 400);
  EXPECT_EQ(m.m_nScore, 32);
  m = MatchVectorAt3Prime(read, 100, vector);
  EXPECT_EQ(m.m_nPos, 300);
  EXPECT_EQ(MatchVectorAt3Prime(read, read.GetLength(), vector).m_nPos, -1);
}

TEST(BandedAlignment, IdenticalOverlapScoresTwoPerBase) {
  std::string shared = RandomBases(200, 3);
  std::string a = RandomBases(300, 4) + shared, b = shared + RandomBases(300, 5);
  CBandedAlignment al(a, b, 300, 0, true, -4, -4, g_NucScoreMatrix);
  ASSERT_FALSE(al.Failed());
  EXPECT_EQ(al.m_nScore, 400);
  EXPECT_EQ(al.m_nStartA, 300);
  EXPECT_EQ(al.m_nStartB, 0);
  EXPECT_EQ(al.m_nEndA, 499);
  EXPECT_EQ(al.m_nEndB, 199);
  for (uint32_t g : al.m_gapsA) EXPECT_EQ(g, 0u);
  // Anchored in the middle of the overlap: the same alignment.
  CBandedAlignment mid(a, b, 400, 100, false, -4, -4, g_NucScoreMatrix);
  EXPECT_EQ(mid.m_nScore, 400);
  EXPECT_EQ(mid.m_nStartA, 300);
  EXPECT_TRUE(mid.m_gapsA.empty());

  CBandedAlignment none(RandomBases(400, 8), RandomBases(400, 9), 10, 10, true, -4, -4, g_NucScoreMatrix);
  EXPECT_EQ(none.m_nScore, INT64_MIN);
}

TEST(BandedAlignment, GapsAreCountedAfterTheirBase) {
  std::string shared = RandomBases(150, 21);
  std::string a = shared, b = shared;
  b.insert(60, "G");   // B has an extra base: a gap column after A[59]
  a.insert(110, "T");  // A has an extra base: a gap column in B
  CBandedAlignment al(a, b, 0, 0, true, -4, -4, g_NucScoreMatrix);
  ASSERT_FALSE(al.Failed());
  EXPECT_EQ(al.m_nScore, BiopythonOverlapScore(a, b));
  uint32_t gapsA = 0, gapsB = 0;
  for (uint32_t g : al.m_gapsA) gapsA += g;
  for (uint32_t g : al.m_gapsB) gapsB += g;
  EXPECT_EQ(gapsA, 1u);
  EXPECT_EQ(gapsB, 1u);
  // Blanks in either read face gaps for nothing.
  std::string withBlank = shared;
  withBlank.insert(70, " ");
  CBandedAlignment blank(withBlank, shared, 0, 0, true, -4, -4, g_NucScoreMatrix);
  EXPECT_EQ(blank.m_nScore, 300);
}

TEST(BandedAlignment, AgreesWithBiopythonOnRealOverlaps) {
  std::string plasmid = ReadOriginBases("genbank/pBAD30.gb");
  ASSERT_GT(plasmid.size(), 4000u);
  // Two reads of the plasmid overlapping by 300 bases, with sequencing errors in the overlap.
  std::string a = plasmid.substr(100, 700), b = plasmid.substr(500, 700);
  b[50] = b[50] == 'A' ? 'C' : 'A';
  b.erase(120, 1);
  b.insert(200, "TT");
  a[650] = a[650] == 'G' ? 'T' : 'G';
  CBandedAlignment al(a, b, 420, 20, true, -4, -4, g_NucScoreMatrix);
  ASSERT_FALSE(al.Failed());
  EXPECT_EQ(al.m_nStartA, 400);
  EXPECT_EQ(al.m_nStartB, 0);
  EXPECT_EQ(al.m_nEndA, 699);
  EXPECT_EQ(al.m_nScore, BiopythonOverlapScore(a, b));
}

namespace {
// The pattern search written out step by step as the rule reads: every
// score S(x) kept, scores not yet computed counting as -1.
int64_t PatternSearchByTheRule(const std::string& seq, int64_t from, int64_t to, const std::string& pat,
                               int64_t limit, int threshold) {
  int64_t len = int64_t(seq.size()), m = int64_t(pat.size());
  to = std::min(to, len);
  std::vector<int64_t> P(static_cast<size_t>(m));
  for (int64_t j = 0; j < m; ++j) P[size_t(j)] = -4 * (m - j);
  int64_t s = std::max<int64_t>(from - 1, 0);
  std::map<int64_t, int64_t> S;
  auto score = [&](int64_t x) { return S.count(x) ? S[x] : -1; };
  bool forward = limit >= len;
  int64_t found = -1;
  for (int64_t x = to - 1; x >= s; --x) {
    int64_t diag = 0, left = 0;
    for (int64_t j = m - 1; j >= 0; --j) {
      int64_t v = std::max({P[size_t(j)] - 4, left - 4, int64_t(Score(seq[size_t(x)], pat[size_t(j)])) + diag});
      diag = P[size_t(j)];
      left = v;
      P[size_t(j)] = v;
    }
    S[x] = P[0];
    int64_t c = x + 1;
    if (score(c) >= score(x) && score(c) >= score(c + 1) && score(c) >= threshold) {
      if (forward) found = c;
      else if (x - s < limit) return c;
    }
  }
  if (found >= 0) return found;
  if (to > s && (s == 0 || !forward)) {
    if (score(s) >= threshold) return s;
    for (int64_t v : P)
      if (v >= threshold) return s;
  }
  return -1;
}
}  // namespace

TEST(PatternMatch, NegativeThresholdsFollowTheRuleAtTheEndOfTheWindow) {
  BuildNucScoreMatrix(g_NucScoreMatrix, 2, -6, -4);
  // The position just past the window is a candidate: its score is not yet computed (-1).
  CNucSequence tt("TTTT");
  EXPECT_EQ(FindNucPatternMatch(tt, 0, 4, "GG", 2, 4, -1), PatternSearchByTheRule("TTTT", 0, 4, "GG", 4, -1));
  std::string genome = ReadOriginBases("genbank/NC_005816.gb");
  std::mt19937 rng(12);
  int differing = 0, atTo = 0;
  for (int i = 0; i < 20000; ++i) {
    size_t len = rng() % 24, at = rng() % (genome.size() - 40);
    std::string seq = genome.substr(at, len);
    std::string pat = genome.substr(rng() % (genome.size() - 10), 1 + rng() % 6);
    if (rng() % 3 == 0) pat[rng() % pat.size()] = "NRYKM"[rng() % 5];
    int64_t from = rng() % (len + 2), to = rng() % (len + 3);
    int64_t limit = rng() % 2 ? int64_t(len) + int64_t(rng() % 3) : int64_t(rng() % (len + 1));
    int threshold = int(rng() % 40) - 30;
    CNucSequence s(seq.c_str());
    int64_t want = PatternSearchByTheRule(seq, from, to, pat, limit, threshold);
    int64_t got = FindNucPatternMatch(s, from, to, pat.c_str(), int64_t(pat.size()), limit, threshold);
    if (got != want && ++differing <= 5)
      ADD_FAILURE() << seq << " / " << pat << " from " << from << " to " << to << " limit " << limit
                    << " threshold " << threshold << ": " << got << " instead of " << want;
    atTo += want >= 0 && want == std::min<int64_t>(to, len);
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(atTo, 100);  // the cases that differed were exercised
}

TEST(BandedAlignment, AWeakerStartOnTheFirstBaseDoesNotHoldOffTheStop) {
  // Two unrelated reads: the right extension passes its minimum, the left one
  // finds no start of score 0 or more and fails. A start on B's first base
  // that was not better than the best once kept the search going until a
  // negative start counted.
  const std::string a = "CGCTGATGTACTCTATTGCTCCTGAGCGATAGCGTCTTTGGGCACTGCAGGTAAGTTCTAG";
  const std::string b = "ATAGGATTCCATGTGCGGATCTCCGCTCACTTGGAGTGGTATTGTTTAAGTGCTAGTCGT";
  CNucScoreMatrix m;
  BuildNucScoreMatrix(m, 18, -99, -50);
  CBandedAlignment al;
  al.ExtendRight(a, b, 40, 30, -50, -100, m);
  ASSERT_FALSE(al.Failed());
  al.ExtendLeft(a, b, -50, -100, m);
  EXPECT_TRUE(al.Failed()) << al.m_nScore;
}
