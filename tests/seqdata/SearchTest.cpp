/*
 * Checks the nucleotide and protein search routines against references that do not rely on the
 * program's own tables: fuzznuc hits on real records, Biopython cut positions on a rotated
 * circular plasmid, and a standard codon table worked out in this file. AllSites walks FindNext to
 * collect every hit, and FuzznucSites turns fuzznuc output into the same zero-based form, so whole
 * hit sets can be compared. Translation tests first load genetic codes and then use code 0. The
 * last test covers site information bits and N-run compression.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OriginReader.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/Search.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

namespace {
// Every position where FindNext stops, walking the whole sequence.
std::set<int64_t> AllSites(const CNucSequenceBase& seq, const char* pattern, bool both) {
  std::set<int64_t> hits;
  // Restarting one past each hit, rather than past the whole site, keeps overlapping sites.
  for (int64_t p = seq.FindNext(0, both, pattern, -1); p >= 0; p = seq.FindNext(p + 1, both, pattern, -1))
    hits.insert(p);
  return hits;
}

// Zero-based starts of fuzznuc's hits on both strands.
std::set<int64_t> FuzznucSites(const std::string& record, const std::string& pattern) {
  int status = 0;
  // -complement makes fuzznuc report reverse-strand hits as well, to match AllSites called with
  // both strands.
  std::string out = RunCommand("fuzznuc -sequence " + ShellQuote(TestDataPath(record)) + " -pattern " + pattern +
                                   " -complement -rformat excel -outfile stdout -auto 2>/dev/null",
                               &status);
  EXPECT_EQ(status, 0);
  std::set<int64_t> hits;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name;
    int64_t start;
    // fuzznuc starts are one-based, so a hit at start 1 is stored as 0; lines that do not parse as
    // a name and a number are skipped.
    if (f >> name >> start) hits.insert(start - 1);
  }
  return hits;
}

// The standard genetic code worked out here, independently of the program's
// tables: indexed by the residue masks of a codon's letters; a codon whose
// ambiguity leaves the amino acid open gives X (B and Z for their pairs).
std::vector<char> StandardCodonTable() {
  // Indexed by b1*16 + b2*4 + b3, with each base numbered in the mask bit order noted below.
  const char* aa = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  // 16^3 slots, one per triple of 4-bit masks; any triple with a zero mask stays X.
  std::vector<char> table(4096, 'X');
  for (int m1 = 1; m1 < 16; ++m1)
    for (int m2 = 1; m2 < 16; ++m2)
      for (int m3 = 1; m3 < 16; ++m3) {
        char seen = 0;
        bool same = true;
        // Enumerates every concrete codon the three masks allow and records whether all of them
        // give one amino acid.
        for (int b1 = 0; b1 < 4; ++b1)
          for (int b2 = 0; b2 < 4; ++b2)
            for (int b3 = 0; b3 < 4; ++b3)
              if ((m1 >> b1 & 1) && (m2 >> b2 & 1) && (m3 >> b3 & 1)) {
                char a = aa[b1 * 16 + b2 * 4 + b3];  // mask bit order T C A G
                if (seen && seen != a) same = false;
                seen = a;
              }
        char pair = 0;
        if (!same) {
          std::set<char> all;
          for (int b1 = 0; b1 < 4; ++b1)
            for (int b2 = 0; b2 < 4; ++b2)
              for (int b3 = 0; b3 < 4; ++b3)
                if ((m1 >> b1 & 1) && (m2 >> b2 & 1) && (m3 >> b3 & 1)) all.insert(aa[b1 * 16 + b2 * 4 + b3]);
          // For example RAY allows GAT, GAC, AAT and AAC, which give D and N, so that codon yields
          // B.
          if (all == std::set<char>{'D', 'N'}) pair = 'B';
          if (all == std::set<char>{'E', 'Q'}) pair = 'Z';
        }
        // The slot index packs the masks as m1*256 + m2*16 + m3, the same layout the test below
        // uses for lookups.
        table[m1 * 256 + m2 * 16 + m3] = same ? seen : pair ? pair : 'X';
      }
  return table;
}
}  // namespace

TEST(SiteSearch, AmbiguityAndCase) {
  CNucSequence s("ttgaattcAAGAATTCNA");
  // The lowercase site at 2 matches the uppercase pattern.
  EXPECT_EQ(s.FindNext(0, false, "GAATTC", 6), 2);
  EXPECT_EQ(s.FindNext(3, false, "GAATTC", 6), 10);
  EXPECT_EQ(s.FindPrevious(100, false, "GAATTC", 6), 10);
  // Searching back from 9 skips the site at 10, which starts after the limit.
  EXPECT_EQ(s.FindPrevious(9, false, "GAATTC", -1), 2);
  // An empty pattern matches at the start.
  EXPECT_EQ(s.FindNext(0, false, "", 0), 0);
  // N in the pattern matches a base; A in the pattern does not match a sequence N.
  EXPECT_TRUE(s.MatchForward(0, "NNRAW", 5));
  // Position 16 is the sequence's N.
  EXPECT_FALSE(s.MatchForward(16, "A", 1));
  EXPECT_TRUE(s.MatchForward(16, "N", 1));
  EXPECT_TRUE(s.MatchForward(0, "", 0));
}

TEST(SiteSearch, ReverseStrandAndTheOrigin) {
  CNucSequence s("GGTCCCCCCCCGCAGGTCCGCA");
  // ACCTGC on the reverse strand reads GCAGGT.
  EXPECT_EQ(s.MatchSiteAt(11, true, "ACCTGC", -1), 2);
  EXPECT_EQ(s.MatchSiteAt(11, false, "ACCTGC", -1), 0);
  // Searching both strands reports the earlier position, whichever strand.
  CNucSequence t("AAGCAGGTAAACCTGCAA");
  EXPECT_EQ(t.FindNext(0, true, "ACCTGC", -1), 2);
  EXPECT_EQ(t.FindNext(3, true, "ACCTGC", -1), 10);
  // Across the origin: only a circular sequence wraps.
  int64_t len = s.GetLength();
  // The last three bases, GCA, and the first three, GGT, would form GCAGGT, but a linear sequence
  // does not join them.
  EXPECT_EQ(s.MatchSiteAt(len - 3, true, "ACCTGC", -1), 0);
  s.m_bCircular = true;
  EXPECT_EQ(s.MatchSiteAt(len - 3, true, "ACCTGC", -1), 2);
  // A negative start counts back from the end, giving the same site as len-3.
  EXPECT_EQ(s.MatchSiteAt(-3, true, "ACCTGC", -1), 2);
  // The site at 11 starts before 12, so the next hit is the one that wraps, at len-3.
  EXPECT_EQ(s.FindNext(12, true, "ACCTGC", -1), len - 3);
  EXPECT_EQ(s.FindPrevious(len + 5, true, "ACCTGC", -1), len - 3);
  CNucSequence f("TCAAAAAAGGA");
  f.m_bCircular = true;
  EXPECT_EQ(f.MatchSiteAt(f.GetLength() - 3, false, "GGATCN", -1), 1);
  // Starting at the length finds nothing, although the site at 8 wraps.
  EXPECT_EQ(f.FindNext(f.GetLength(), false, "GGATCN", -1), -1);
  CNucSequence tiny("GGA");
  tiny.m_bCircular = true;
  // Even when circular, a sequence shorter than the pattern cannot hold the site.
  EXPECT_EQ(tiny.MatchSiteAt(1, true, "GGATCN", -1), 0);  // shorter than the pattern
}

TEST(SiteSearch, AgreesWithFuzznucOnRealRecords) {
  struct Case { const char* record; const char* pattern; } cases[] = {
      {"genbank/pBAD30.gb", "GAATTC"},  {"genbank/pBAD30.gb", "GGATCN"}, {"genbank/pBAD30.gb", "ACCTGC"},
      {"genbank/NC_005816.gb", "RGATCY"}, {"genbank/NC_005816.gb", "GCNNGC"}, {"genbank/NC_005816.gb", "CCWGG"},
  };
  for (const auto& c : cases) {
    CNucSequence seq(ReadOriginBases(c.record).c_str());
    ASSERT_GT(seq.GetLength(), 1000) << c.record;
    std::set<int64_t> want = FuzznucSites(c.record, c.pattern);
    // An empty reference would make the comparison pass without testing anything.
    EXPECT_FALSE(want.empty()) << c.pattern;
    EXPECT_EQ(AllSites(seq, c.pattern, true), want) << c.record << " " << c.pattern;
  }
}

TEST(SiteSearch, CutsAgreeWithBiopythonAcrossTheOrigin) {
  std::string bases = ReadOriginBases("genbank/pBAD30.gb");
  CNucSequence plasmid(bases.c_str());
  int64_t eco = plasmid.FindNext(0, true, "GAATTC", -1);
  ASSERT_GE(eco, 0);
  // Turn the plasmid so that its EcoRI site straddles the origin.
  std::string turned = bases.substr(static_cast<size_t>(eco + 3)) + bases.substr(0, static_cast<size_t>(eco + 3));
  CNucSequence circ(turned.c_str());
  circ.m_bCircular = true;
  // One line per enzyme, in the same order as the enzymes array below.
  std::string script = "import sys\nfrom Bio.Seq import Seq\nfrom Bio.Restriction import EcoRI, BamHI, PstI\n"
                       "s = Seq(sys.argv[1])\n"
                       "for e in (EcoRI, BamHI, PstI): print(' '.join(str(c) for c in e.search(s, linear=False)))\n";
  ScratchFile py(script, "cuts.py");
  std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()) + " " + turned);
  std::istringstream lines(out);
  // The cut is the offset of the first base after the cut within the site: G^AATTC, G^GATCC,
  // CTGCA^G.
  struct Enzyme { const char* site; int cut; } enzymes[] = {{"GAATTC", 1}, {"GGATCC", 1}, {"CTGCAG", 5}};
  for (const auto& e : enzymes) {
    std::string line;
    std::getline(lines, line);
    std::set<int64_t> want;
    std::istringstream f(line);
    for (int64_t c; f >> c;) want.insert(c);
    // Biopython gives the one-based position of the first base after the cut.
    std::set<int64_t> got;
    // A forward-only search is enough because all three sites are palindromes. For EcoRI at len-3,
    // (len-3+1) % len + 1 gives len-1.
    for (int64_t s : AllSites(circ, e.site, false)) got.insert((s + e.cut) % circ.GetLength() + 1);
    EXPECT_EQ(got, want) << e.site;
  }
  // The palindromic site across the origin reports 1, forward, even though both strands are
  // searched.
  EXPECT_EQ(circ.MatchSiteAt(circ.GetLength() - 3, true, "GAATTC", -1), 1);
}

TEST(SiteSearch, TranslationAndProteins) {
  ASSERT_EQ(LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), 1);
  const int code = 0;  // the built-in standard code
  // MK in each of the three frames.
  for (const char* s : {"ATGAAACCC", "CATGAAGCC", "GCATGAAGC"}) {
    CNucSequence seq(s);
    int64_t at = seq.FindTranslation(0, false, "MK", 2, code);
    ASSERT_GE(at, 0) << s;
    EXPECT_EQ(at, std::string(s).find("ATGAA"));
    EXPECT_EQ(seq.FindTranslation(8, true, "MK", 2, code), at);
  }
  CNucSequence amb("RAYTTY");  // D or N (B), then F
  // X and B both accept an amino acid that may be D or N; D alone does not.
  EXPECT_TRUE(amb.MatchTranslationAt(0, "BF", 2, code));
  EXPECT_TRUE(amb.MatchTranslationAt(0, "XF", 2, code));
  EXPECT_FALSE(amb.MatchTranslationAt(0, "DF", 2, code));

  CProtSequence p("MKVLAJOU*W");
  for (int64_t i = 0; i < p.GetLength(); ++i) {
    char c = p.GetResidue(i);
    // X matches every residue here except J, O, U and the stop.
    bool wantX = c != 'J' && c != 'O' && c != 'U' && c != '*';
    EXPECT_EQ(p.FindNext(i, "X", 1) == i, wantX) << c;
  }
  CProtSequence q("MDNEQ");
  // B accepts D and N, so BB matches at 1; ZZ matches E and Q at 3.
  EXPECT_EQ(q.FindNext(0, "BB", 2), 1);
  EXPECT_EQ(q.FindNext(0, "ZZ", 2), 3);
  EXPECT_EQ(q.FindPrevious(9, "B", 1), 2);
  EXPECT_EQ(q.FindNext(0, "W", 1), -1);
}

TEST(SiteSearch, TranslationSearchUsesTheProgramsGeneticCode) {
  ASSERT_EQ(LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), 1);
  EXPECT_EQ(CNucSequence("CCATGAAACCC").FindTranslation(0, false, "MK", 2, 0), 2);
  EXPECT_EQ(CNucSequence("CCATGAAACCC").FindTranslation(0, false, "MK", 2, 1), -1);  // no such code
  // Every hit in a real sequence, in every frame, against the table worked out here.
  std::vector<char> oracle = StandardCodonTable();
  CNucSequence seq(ReadOriginBases("genbank/NC_005816.gb").substr(0, 3000).c_str());
  for (const char* pattern : {"MK", "L*", "GXXG", "BZ", "W"}) {
    int64_t n = int64_t(std::strlen(pattern));
    std::vector<int64_t> want, got;
    // Each start i is a frame, translated for n codons.
    for (int64_t i = 0; i + 3 * n <= seq.GetLength(); ++i) {
      bool all = true;
      for (int64_t k = 0; k < n && all; ++k) {
        const char* c = seq.GetResidueView().data() + i + 3 * k;
        // The oracle lookup uses the same m1*256 + m2*16 + m3 layout the table was built with.
        char amino = oracle[ResidueMask(c[0]) * 256 + ResidueMask(c[1]) * 16 + ResidueMask(c[2])];
        int pi = ResidueIndex(pattern[k]), ai = ResidueIndex(amino);
        // A pattern letter matches an exact amino acid or one whose g_ProteinMatch row has that
        // letter's bit set.
        all = amino == pattern[k] || (g_ProteinMatch[ai] >> pi & 1u);
      }
      if (all) want.push_back(i);
    }
    for (int64_t p = seq.FindTranslation(0, false, pattern, n, 0); p >= 0;
         p = seq.FindTranslation(p + 1, false, pattern, n, 0))
      got.push_back(p);
    EXPECT_EQ(got, want) << pattern;
    EXPECT_FALSE(want.empty()) << pattern;
  }
}

TEST(SiteSearch, InformationBitsAndNRuns) {
  struct Case { const char* site; unsigned bits; } cases[] = {
      {"GAATTC", 12}, {"GANTC", 8}, {"GGNNCC", 8}, {"RGATCY", 10}, {"", 0}, {"NNNN", 0}, {"A", 2},
  };
  // Each definite base counts 2 bits, R or Y 1 and N 0: RGATCY is 1 + 4*2 + 1 = 10.
  for (const auto& c : cases) EXPECT_EQ(CNucSequenceBase::GetSiteInformationBits(c.site), c.bits) << c.site;
  // Long sites neither overflow nor wrap: 2 bits per definite base.
  std::string longSite(200, 'A');
  EXPECT_EQ(CNucSequenceBase::GetSiteInformationBits(longSite.c_str()), 400u);

  char16_t buf[64];
  // Eight Ns become "(8N)". The return value is the count of characters written, here 8.
  EXPECT_EQ(CompressNRuns(buf, 64, "ACNNNNNNNNGT"), 8u);
  EXPECT_EQ(std::u16string(buf), u"AC(8N)GT");
  // A run of five Ns stays as it is.
  CompressNRuns(buf, 64, "ACNNNNNGT");
  EXPECT_EQ(std::u16string(buf), u"ACNNNNNGT");
  // Lowercase n counts toward a run.
  CompressNRuns(buf, 64, "nnnnnnA");
  EXPECT_EQ(std::u16string(buf), u"(6N)A");
  // With a five-slot buffer the output is cut to four characters plus the terminator.
  EXPECT_EQ(CompressNRuns(buf, 5, "ACNNNNNNNNGT"), 4u);
  EXPECT_EQ(std::u16string(buf), u"AC(8");
}
