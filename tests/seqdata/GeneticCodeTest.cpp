/*
 * Tests the genetic-code tables: the built-in standard code used when no code file loads, the
 * grammar of the code file, forward and back translation, and the translation of both strands.
 * Biopython and EMBOSS, run as child processes, serve as oracles. Each test first calls
 * LoadGeneticCodesFrom, which refills the global g_GeneticCodes and returns how many codes it
 * holds. Translation and the codon tables then read that global, so the tests depend on this load
 * order and not on one another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "OriginReader.h"
#include "platform/core/Text.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

namespace {
// The code file shipped with the program, from the resource folder fixed at build time.
const std::string kCodeFile = std::string(TESSARIN_RESOURCES) + "/Tessarin.gc";
// The base order Biopython's scripts below also use, so codon j is kBases[j / 16], kBases[j / 4 %
// 4], kBases[j % 4].
constexpr char kBases[] = "TCAG";

// The NCBI number the shipped file puts after each name: "Standard (1)".
int NcbiId(int code) {
  // The number is read from the text after the last '(': "Standard (1)" leaves "1)", and stoi
  // stops at the ')' and gives 1.
  std::string name = Utf16ToUtf8(g_GeneticCodes.m_Names[code]);
  return std::stoi(name.substr(name.rfind('(') + 1));
}

// Translates the codon at position 0 of a throwaway sequence built from the three letters.
char Translate(int code, const char* triple) { return TranslateTriple(code, CNucSequence(triple), 0); }
}  // namespace

TEST(GeneticCode, WithoutAFileTheStandardCodeIsBuiltIn) {
  // A missing file still leaves one code, the built-in standard one.
  EXPECT_EQ(LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), 1);
  EXPECT_EQ(g_GeneticCodes.m_Names[0], u"Standard");
  struct Case {
    const char* triple;
    char amino;
    bool start;
  } cases[] = {{"ATG", 'M', true}, {"TAA", '*', false}, {"NNN", 'X', false}, {"GAY", 'D', false},
               {"RAY", 'B', false}, {"SAR", 'Z', false}, {"NTG", 'X', false}, {"TTR", 'L', true},
               {"YTG", 'L', true},  {"atg", 'M', true}};
  const CCodonEntry* table = GetCodonTable(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triple);
    EXPECT_EQ(Translate(0, c.triple), c.amino);
    // The table is indexed by the three bases' residue masks, four bits each, so an ambiguous
    // triple such as RAY reaches its own entry directly.
    int index = ResidueMask(c.triple[0]) << 8 | ResidueMask(c.triple[1]) << 4 | ResidueMask(c.triple[2]);
    EXPECT_EQ(table[index].m_bStart != 0, c.start);
  }
  // Blanks between the bases still give M, as the test expects.
  EXPECT_EQ(TranslateTriple(0, CNucSequence("A T G"), 0), 'M');
  // From position 3 only "TA" remains, which is no whole codon, so the result is a blank.
  EXPECT_EQ(TranslateTriple(0, CNucSequence("ACGTA"), 3), ' ');
}

// A bad line leaves the built-in standard code in place, so the first name shows whether the line
// was taken: 63 letters, no semicolon, or a name of blanks only all fall back to "Standard".
TEST(GeneticCode, FileGrammar) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    const char* firstName;
  } cases[] = {
      {"lower-case letters", "Mine ; ffllssssyy**cc*wllllppppHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG\n", 1, "Mine"},
      {"63 letters", "Short; FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGG\n", 1, "Standard"},
      {"no semicolon", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG\n", 1, "Standard"},
      {"blanks of every kind end the name",
       "Tabbed \t\v\f; FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG\n", 1, "Tabbed"},
      {"a name of blanks only", "\t ; FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG\n", 1, "Standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile f(c.text, "Tessarin.gc");
    EXPECT_EQ(LoadGeneticCodesFrom(f.Path()), c.count);
    EXPECT_EQ(Utf16ToUtf8(g_GeneticCodes.m_Names[0]), c.firstName);
  }
  std::string many;
  for (int i = 0; i < 60; ++i) many += "C" + std::to_string(i) + "; " + std::string(64, 'A') + "\n";
  ScratchFile f(many, "Tessarin.gc");
  // Only the first 50 of the 60 lines become codes.
  EXPECT_EQ(LoadGeneticCodesFrom(f.Path()), 50);
  // A line with no start marks gives the last loaded code no start codons.
  EXPECT_FALSE(GetCodonTable(49)[0x111].m_bStart);
}

TEST(GeneticCode, EveryShippedTableAgreesWithBiopython) {
  int count = LoadGeneticCodesFrom(kCodeFile);
  ASSERT_GT(count, 20);
  // The script prints one line per NCBI table: its id, then the 64 amino acids and the 64 start
  // marks in TCAG order.
  std::istringstream oracle(RunCommand("/usr/bin/python3 -c " + ShellQuote(
      "from Bio.Data import CodonTable\nfrom Bio.Seq import translate\n"
      "for i, t in sorted(CodonTable.unambiguous_dna_by_id.items()):\n"
      "    cs = [a + b + c for a in 'TCAG' for b in 'TCAG' for c in 'TCAG']\n"
      "    print(i, ''.join(translate(c, table=i) for c in cs), ''.join('M' if c in t.start_codons else '-' for c in cs))")));
  int tables = 0;
  for (int id; oracle >> id;) {
    std::string aminos, starts;
    oracle >> aminos >> starts;
    int code = 0;
    while (code < count && NcbiId(code) != id) ++code;
    ASSERT_LT(code, count) << "NCBI table " << id;
    for (int j = 0; j < 64; ++j) {
      // Splits j into three base indices: j = 27 gives 1, 2, 3, that is "CAG".
      const char triple[] = {kBases[j >> 4], kBases[(j >> 2) & 3], kBases[j & 3], 0};
      EXPECT_EQ(Translate(code, triple), aminos[j]) << id << " " << triple;
      EXPECT_EQ(g_GeneticCodes.m_Codons[code][j].m_bStart != 0, starts[j] == 'M') << id << " " << triple;
    }
    ++tables;
  }
  // Every loaded code must have matched some Biopython table.
  EXPECT_EQ(tables, count);
}

// Back-translation from Biopython's tables, as EMBOSS's backtranambig does it:
// each position the IUPAC letter of the bases of every codon of the amino
// acid (B = D or N, Z = E or Q, X any codon), N where no codon codes it.
// Codons are read as the program's tables read them: translate() of each.
constexpr const char* kBackTranslationOracle = R"(
import sys, warnings
from Bio.Data import CodonTable
from Bio.Seq import translate
warnings.simplefilter("ignore")
sets = {"A": "A", "C": "C", "G": "G", "T": "T", "R": "AG", "Y": "CT", "S": "CG", "W": "AT", "K": "GT",
        "M": "AC", "B": "CGT", "D": "AGT", "H": "ACT", "V": "ACG", "N": "ACGT"}
letter = {frozenset(v): k for k, v in sets.items()}
letter[frozenset()] = "N"
codons = [a + b + c for a in "TCAG" for b in "TCAG" for c in "TCAG"]
for i in sorted(CodonTable.unambiguous_dna_by_id):
    by = {}
    for c in codons:
        by.setdefault(translate(c, table=i), []).append(c)
    by["B"] = by.get("D", []) + by.get("N", [])
    by["Z"] = by.get("E", []) + by.get("Q", [])
    by["X"] = codons
    print(i, "".join(letter[frozenset(c[k] for c in by.get(a, []))] for a in sys.argv[1] for k in range(3)))
)";

// Each code is back-translated by EMBOSS where it knows the table and by the Biopython script
// where it does not. In both cases the result is compared with BackTranslate, three IUPAC letters
// per residue.
TEST(GeneticCode, BackTranslationAgreesWithEmboss) {
  int count = LoadGeneticCodesFrom(kCodeFile);
  const std::string protein = "ACDEFGHIKLMNPQRSTVWYBZX*";
  ScratchFile fasta(">p\n" + protein + "\n", "p.fa");
  ScratchFile script(std::string(kBackTranslationOracle), "backtranslate.py");
  std::map<int, std::string> biopython;
  std::istringstream bio(RunCommand("/usr/bin/python3 " + ShellQuote(script.Path()) + " " + ShellQuote(protein)));
  for (int id; bio >> id;) bio >> biopython[id];
  int compared = 0, byEmboss = 0;
  for (int code = 0; code < count; ++code) {
    int id = NcbiId(code);
    std::string out = RunCommand("backtranambig -auto -sequence " + ShellQuote(fasta.Path()) + " -table " +
                                 std::to_string(id) + " -outfile stdout 2>/dev/null");
    std::string expected;
    std::istringstream lines(out);
    // Joins the sequence lines and skips the FASTA header.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '>') expected += line;
    // Empty output means EMBOSS produced nothing for this NCBI id.
    if (!expected.empty()) {
      ++byEmboss;
      // Where both know the table, the two oracles agree.
      EXPECT_EQ(biopython[id], expected) << "NCBI table " << id;
    } else {
      expected = biopython[id];  // a table this EMBOSS does not know
    }
    // 24 residues need 72 letters.
    ASSERT_EQ(expected.size(), protein.size() * 3) << "NCBI table " << id;
    std::string ours(protein.size() * 3, ' ');
    // BackTranslate writes into the buffer sized here, three letters per residue.
    BackTranslate(ours.data(), protein, code);
    EXPECT_EQ(ours, expected) << "NCBI table " << id;
    ++compared;
  }
  EXPECT_GT(compared, 15);
  EXPECT_GT(byEmboss, 15);
  EXPECT_EQ(compared, count);
  // Biopython and the code file must hold the same number of tables.
  EXPECT_EQ(count, static_cast<int>(biopython.size()));
}

TEST(GeneticCode, TranslationOfBothStrandsAgreesWithBiopython) {
  ASSERT_EQ(LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), 1);
  // A 700-base stretch of a real record.
  std::string bases = ReadOriginBases("genbank/NC_005816.gb").substr(200, 700);
  CNucSequence nuc(bases.c_str());
  // from, to: to below from reads the reverse strand down from from.
  const std::pair<int64_t, int64_t> ranges[] = {{0, 700}, {5, 650}, {7, 8}, {700, 0}, {652, 11}, {30, 28},
                                                {-10, 9}, {9999, 300}, {0, 0}};
  std::string script = "from Bio.Seq import Seq\ns = Seq('" + bases + "')\n";
  for (auto [from, to] : ranges) {
    // Out-of-range ends are pinned the way the test expects SetTranslation to pin them: -10
    // becomes 0 and 9999 becomes 700.
    int64_t f = std::clamp<int64_t>(from, 0, 700), t = std::clamp<int64_t>(to, 0, 700);
    // Only whole codons count: for (652, 11), n = 641 / 3 = 213, so Python reverse-complements
    // s[13:652].
    int64_t n = (f > t ? f - t : t - f) / 3;
    if (t >= f)
      script += "print('=' + str(s[" + std::to_string(f) + ":" + std::to_string(f + 3 * n) + "].translate()))\n";
    else
      script += "print('=' + str(s[" + std::to_string(f - 3 * n) + ":" + std::to_string(f) +
                "].reverse_complement().translate()))\n";
  }
  ScratchFile py(script, "translate.py");
  int status = 0;
  std::istringstream out(RunCommand("/usr/bin/python3 " + ShellQuote(py.Path()), &status));
  ASSERT_EQ(status, 0);
  // Starting with "MKV" shows that SetTranslation replaces the old residues.
  CProtSequence prot("MKV");
  for (auto [from, to] : ranges) {
    std::string want;
    std::getline(out, want);
    prot.SetTranslation(nuc, 0, from, to);
    EXPECT_EQ("=" + std::string(prot.GetResidueView()), want) << from << ", " << to;
  }
  // Ambiguous codons on the reverse strand go through the codon masks: RTT
  // read backwards is AAY (N), NNN is X.
  prot.SetTranslation(CNucSequence("NNNRTT"), 0, 6, 0);
  EXPECT_EQ(std::string(prot.GetResidueView()), "NX");
  prot.SetTranslation(nuc, 7, 0, 9);  // no such code: nothing
  EXPECT_EQ(prot.GetLength(), 0);
}

TEST(GeneticCode, ReverseTranslationCoversEveryCodon) {
  ASSERT_EQ(LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), 1);
  CNucSequence nuc("ACGT");
  nuc.SetQuality(0, 30);
  nuc.RecomputeHasQuality();
  nuc.SetReverseTranslation(CProtSequence("MLW*XBZ"), 0);
  // Each of the 7 residues becomes three letters, 21 in all.
  EXPECT_EQ(std::string(nuc.GetResidueView()), "ATGYTNTGGTRRNNNRAYSAR");
  EXPECT_FALSE(nuc.HasQuality());
  EXPECT_EQ(nuc.GetQualities(), std::vector<uint8_t>(21, 0));
  // Where every codon it stands for gives the residue, it translates back.
  CProtSequence back;
  // Bases 15 to 21 are "RAYSAR".
  back.SetTranslation(nuc, 0, 15, 21);
  EXPECT_EQ(std::string(back.GetResidueView()), "BZ");
  // Bases 6 to 9 are "TGG".
  back.SetTranslation(nuc, 0, 6, 9);
  EXPECT_EQ(std::string(back.GetResidueView()), "W");
}
