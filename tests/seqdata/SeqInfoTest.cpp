#include <gtest/gtest.h>

#include <string>

#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "shell/core/FileExceptions.h"
#include "support/TestData.h"

TEST(SeqInfo, EmblIdLinesOfBothGenerations) {
  struct Case {
    const char* line;
    const char* name;
    int molecule;
    bool circular, protein;
    const char* division;
    int length;
  } cases[] = {
      {"ID   AB000263 standard; RNA; PRI; 368 BP.", "AB000263", 2, false, false, "PRI", 368},
      {"ID   AB000263 standard; PRT; PRI; 368 AA.", "AB000263", 0, false, true, "PRI", 368},
      {"ID   X1 standard; circular DNA; SYN; 5000 BP.", "X1", 1, true, false, "SYN", 5000},
      {"ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.", "X56734", 2, false, false, "PLN", 1859},
      {"ID   AAA03323; SV 1; circular; unassigned DNA; STD; INV; 1545 BP.", "AAA03323", 1, true, false, "INV", 1545},
      {"ID   NDOA_PSEU8              Reviewed;         104 AA.", "NDOA_PSEU8", 0, false, true, "", 104},
      {"ID   ROA1_HUMAN     STANDARD;      PRT;   371 AA.", "ROA1_HUMAN", 0, false, true, "", 371},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CEmblIdLine id;
    ParseEmblIdLine(id, c.line);
    EXPECT_EQ(id.m_strName, c.name);
    EXPECT_EQ(id.m_nMolecule, c.molecule);
    EXPECT_EQ(id.m_bCircular, c.circular);
    EXPECT_EQ(id.m_bProtein, c.protein);
    EXPECT_EQ(id.m_strDivision, c.division);
    EXPECT_EQ(id.m_nLength, c.length);
  }
}

TEST(SeqInfo, LocusLines) {
  CGbLocusLine locus;
  ParseGenBankLocusLine(locus, "LOCUS       NC_001    5386 bp    ss-DNA     circular PHG 06-JUL-2018");
  EXPECT_EQ(locus.m_strName, "NC_001");
  EXPECT_EQ(locus.m_nStrandedness, 1);
  EXPECT_EQ(locus.m_nMolecule, 1);
  EXPECT_TRUE(locus.m_bCircular);
  EXPECT_EQ(locus.m_strDivision, "PHG");
  EXPECT_EQ(locus.m_Date.m_nDay, 6);
  EXPECT_EQ(locus.m_Date.m_nMonth, 6);
  EXPECT_EQ(locus.m_Date.m_nYear, 2018);
  ParseGenBankLocusLine(locus, "LOCUS       ATCOR66M      513 bp    mRNA            PLN       02-MAR-1992");
  EXPECT_EQ(locus.m_nMolecule, 2);
  EXPECT_FALSE(locus.m_bProtein);
  ParseGenBankLocusLine(locus, "LOCUS       NP_034640     182 aa                    ROD       01-NOV-2000");
  EXPECT_TRUE(locus.m_bProtein);
  EXPECT_EQ(locus.m_strDivision, "ROD");
  EXPECT_EQ(locus.m_Date.m_nYear, 2000);
}

TEST(SeqInfo, HeadersOfRealEntries) {
  CInputFile file(TestDataPath("embl/TRBG361.embl"));
  file.TakeLength();
  CTextBuffer text = ReadTextFile(file);
  CSeqInfo info;
  CNucSequence seq;
  CEmblLinePtr cursor = info.ParseEmblHeader(text.Get(), &seq);
  EXPECT_EQ(info.m_strName, u"X56734");
  EXPECT_EQ(info.m_strDescription, u"Trifolium repens mRNA for non-cyanogenic beta-glucosidase");
  EXPECT_EQ(seq.m_nMoleculeType, 2u);
  EXPECT_EQ(info.m_Dates[0].m_nYear, 1991);
  EXPECT_TRUE(cursor.IsSequenceHeader());

  CInputFile gb(TestDataPath("genbank/pBAD30.gb"));
  gb.TakeLength();
  CTextBuffer gbText = ReadTextFile(gb);
  CSeqInfo gbInfo;
  CNucSequence plasmid;
  CGbLinePtr origin = gbInfo.ParseGenBankHeader(gbText.Get(), &plasmid);
  EXPECT_TRUE(plasmid.m_bCircular);
  EXPECT_TRUE(origin.IsSequenceHeader());
  plasmid.ReadGbSequence(origin);
  EXPECT_EQ(plasmid.GetLength(), 4923);
}

namespace {
// Recognises the file and imports its sequence; returns the name.
std::u16string Import(const std::string& path, CNucSequence& seq) {
  CInputFile file;
  file.OpenAndDetectType(path);
  std::u16string name;
  bool reversed = false;
  file.ImportSequence(seq, name, nullptr, reversed);
  return name;
}
}  // namespace

TEST(SeqInfo, ImportSequence) {
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    const char* residues;
  } cases[] = {
      {"FASTA takes the first record", ">first one\nACGT\n>second\nTTTT\n", "first", "ACGT"},
      {"FASTQ with one record", "@r1\nACG\n+\nIII\n", "r1", "ACG"},
      {"plain sequence", "ACGTACGTAC\nGTACGTACGT\n", "seqfile", "ACGTACGTACGTACGTACGT"},
      {"caret-titled text", "^^:\n  my name\nnotes\n^\nACGT\nAC\n", "my name", "ACGTAC"},
      {"GCG sequence", "title\n\nx1  Length: 8  Type: N  Check: 1  ..\n\n  1 ACGTACGT\n", "x1", "ACGTACGT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile f(c.text, "seqfile.txt");
    CNucSequence seq;
    EXPECT_EQ(Import(f.Path(), seq), Utf8ToUtf16(c.name));
    EXPECT_STREQ(seq.GetResidues(), c.residues);
  }
}

TEST(SeqInfo, ImportRefusesWhatIsNotOneSequence) {
  for (const char* text : {"@a\nA\n+\nI\n@b\nC\n+\nI\n", ">p\nMKLLE\n"}) {
    ScratchFile f(std::string(text), "x.txt");
    CNucSequence seq;
    EXPECT_THROW(Import(f.Path(), seq), CInvalidFileException) << text;
  }
}

TEST(SeqInfo, IgnoredNamesFallBackToTheFileTitle) {
  ScratchFile f(std::string(">named\nACGT\n"), "read7.fasta");
  CNucSequence seq;
  g_bIgnoreSeqNames = true;
  std::u16string name = Import(f.Path(), seq);
  g_bIgnoreSeqNames = false;
  EXPECT_EQ(name, u"read7");
}
