/*
 * Checks how sequence files are recognised and read. It covers EMBL ID and GenBank LOCUS line
 * parsing, header parsing of real entries, and single-sequence import from text formats and from
 * SCF, ABIF and ZTR chromatograms. It also checks the reversed-orientation flag, refusal of
 * truncated or multi-read files, and SCF sample-name extraction. Import wraps OpenAndDetectType
 * followed by ImportSequence. ReadWithTraceReader builds the expected result with each format's
 * own reader, so the import path is compared field by field against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "appcore/FileExceptions.h"
#include "support/TestData.h"

// The table mixes the older ID layout ("standard; RNA; PRI") with the newer one ("SV 1; linear;
// mRNA; STD; PLN"). Molecule is expected as 0 for protein lines, 1 for DNA and 2 for RNA and mRNA.
// The two protein lines without a division field expect an empty division.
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
    // Labels any failing expectation with the ID line being parsed, since all cases share the same
    // assertions.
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
  // "ss-DNA" is expected as strandedness 1, and the month name JUL as month 6.
  ParseGenBankLocusLine(locus, "LOCUS       NC_001    5386 bp    ss-DNA     circular PHG 06-JUL-2018");
  EXPECT_EQ(locus.m_strName, "NC_001");
  EXPECT_EQ(locus.m_nStrandedness, 1);
  EXPECT_EQ(locus.m_nMolecule, 1);
  EXPECT_TRUE(locus.m_bCircular);
  EXPECT_EQ(locus.m_strDivision, "PHG");
  EXPECT_EQ(locus.m_Date.m_nDay, 6);
  EXPECT_EQ(locus.m_Date.m_nMonth, 6);
  EXPECT_EQ(locus.m_Date.m_nYear, 2018);
  // The same locus object is parsed again. The later expectations therefore also require each
  // parse to overwrite fields left by the previous line, such as m_bProtein turning true only for
  // the "aa" line.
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
  // The returned cursor must stop at the sequence header line, which is what the later sequence
  // reader would start from.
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
  // The returned GenBank line pointer is handed straight to ReadGbSequence, which reads the bases
  // that follow and must give the full 4923-base plasmid.
  CGbLinePtr origin = gbInfo.ParseGenBankHeader(gbText.Get(), &plasmid);
  EXPECT_TRUE(plasmid.m_bCircular);
  EXPECT_TRUE(origin.IsSequenceHeader());
  plasmid.ReadGbSequence(origin);
  EXPECT_EQ(plasmid.GetLength(), 4923);
}

namespace {
// Recognises the file and imports its sequence; returns the name.
std::u16string Import(const std::string& path, CSequence& seq, CTraces* traces = nullptr, bool* reversed = nullptr) {
  // Traces may be null for formats without chromatograms. The reversed flag is copied out only
  // when the caller passed a place for it.
  CInputFile file;
  file.OpenAndDetectType(path);
  std::u16string name;
  bool flag = false;
  file.ImportSequence(seq, name, traces, flag);
  if (reversed) *reversed = flag;
  return name;
}
}  // namespace

// Names come from different places per format: the first FASTA title word, the FASTQ record id,
// the file title for plain bases, the line after "^^:", and the token before "Length:" in GCG.
// Residues split over lines are joined.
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
    // The scratch file is named seqfile.txt, so the plain-sequence case expects its title
    // "seqfile" as the name.
    ScratchFile f(c.text, "seqfile.txt");
    CNucSequence seq;
    EXPECT_EQ(Import(f.Path(), seq), Utf8ToUtf16(c.name));
    EXPECT_STREQ(seq.GetResidues(), c.residues);
  }
}

// Two FASTQ records and a FASTA record of residues such as MKLLE are both refused when a single
// nucleotide sequence is wanted.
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
  // The global switch is set only around this one import and put back before the check.
  g_bIgnoreSeqNames = true;
  std::u16string name = Import(f.Path(), seq);
  g_bIgnoreSeqNames = false;
  EXPECT_EQ(name, u"read7");
}

namespace {

// Holds what a chromatogram reader gives directly, for comparison with the import path.
struct TraceRead {
  CTraceSequence seq;
  CTraces traces;
};

// The calls and channels as the format's own reader gives them.
void ReadWithTraceReader(const std::string& path, TraceRead& r) {
  CInputFile file;
  file.OpenAndDetectType(path);
  // Each branch calls the format's reader itself. For ZTR the samples are read before the calls,
  // while SCF reads the calls first.
  switch (file.m_nFileType) {
    case kFileScf: {
      CScfRead scf;
      scf.ReadFile(file);
      r.seq.ReadScf(scf);
      r.traces.ReadScfSamples(scf, scf.GetComments().c_str());
      break;
    }
    case kFileAbif: {
      CAbiRead abi;
      abi.ReadFile(file, nullptr, nullptr, &r.seq, nullptr, &r.traces);
      break;
    }
    case kFileZtr: {
      CZtrRead ztr;
      ztr.ReadFile(file);
      r.traces.ReadZtrSamples(ztr);
      r.seq.ReadZtr(ztr);
      break;
    }
    default:
      // FAIL ends this helper early, so the caller's ASSERT on the length then stops the case.
      FAIL() << path << " is not a chromatogram";
  }
}

}  // namespace

TEST(SeqInfo, ImportSequenceFromEveryChromatogramKind) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"scf/version3.scf", "IIABP1D4373"},    {"scf/version2.scf", "IIABP1D4373"},
      {"scf/3730-iolib.scf", "226032_C-ME-18_pCAGseqF"},
      {"scf/13-pilE-F.scf", "13-pilE-F"},  // no comments: the file title
      {"abif/310.ab1", "D11F"},               {"abif/3730.ab1", "226032_C-ME-18_pCAGseqF"},
      {"abif/no_smpl1.ab1", "no_smpl1"},      {"ztr/310.ztr", "D11F"},
      {"ztr/310-clip20-500.ztr", "D11F"},     {"ztr/3100.ztr", "16S_S2_1387R"},
      {"ztr/version2-from-scf.ztr", "IIABP1D4373"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = TestDataPath(c.file);
    TraceRead expected;
    ReadWithTraceReader(path, expected);
    // An empty expected read would make every later comparison pass trivially, so the case stops
    // here.
    ASSERT_GT(expected.seq.GetLength(), 0);

    CTraceSequence seq;
    CTraces traces;
    // Starting from true makes the EXPECT_FALSE meaningful: it only passes if Import wrote the
    // flag.
    bool reversed = true;
    std::u16string name = Import(path, seq, &traces, &reversed);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(name, Utf8ToUtf16(c.name));
    EXPECT_EQ(seq.GetResidueView(), expected.seq.GetResidueView());
    EXPECT_EQ(seq.GetQualities(), expected.seq.GetQualities());
    EXPECT_EQ(seq.HasQuality(), expected.seq.HasQuality());
    EXPECT_EQ(seq.GetPeakArray(), expected.seq.GetPeakArray());
    EXPECT_EQ(seq.GetLeftTrim(), expected.seq.GetLeftTrim());
    EXPECT_EQ(seq.GetRightTrim(), expected.seq.GetRightTrim());
    // Channel and point counts are asserted first so that GetChannel(k) below is valid on both
    // sides.
    ASSERT_EQ(traces.GetChannelCount(), expected.traces.GetChannelCount());
    ASSERT_EQ(traces.GetPointCount(), expected.traces.GetPointCount());
    for (int k = 0; k < traces.GetChannelCount(); ++k) {
      EXPECT_EQ(traces.GetChannel(k).m_base, expected.traces.GetChannel(k).m_base);
      EXPECT_EQ(traces.GetChannel(k).m_samples, expected.traces.GetChannel(k).m_samples);
    }

    // A plain nucleotide sequence receives the same bases, qualities and trims, without traces.
    CNucSequence plain;
    std::u16string plainName = Import(path, plain);
    EXPECT_EQ(plainName, name);
    EXPECT_EQ(plain.GetResidueView(), expected.seq.GetResidueView());
    EXPECT_EQ(plain.GetQualities(), expected.seq.GetQualities());
    EXPECT_EQ(plain.GetLeftTrim(), expected.seq.GetLeftTrim());
    EXPECT_EQ(plain.GetRightTrim(), expected.seq.GetRightTrim());
  }
}

TEST(SeqInfo, ImportedChromatogramsTellTheirOrientation) {
  // Copies to over the bytes from the first match of from onward, keeping the file size unchanged.
  auto replaced = [](const char* file, const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath(file));
    std::string text(bytes.begin(), bytes.end());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) std::copy(to.begin(), to.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
  };
  // Appends a ZTR TEXT chunk after the file's last chunk. It has a four-letter type, four zero
  // bytes, then a four-byte length with zeros in its top three bytes and the data size in the
  // last. The data is a zero byte, then key, NUL, value, NUL and a final NUL. For TRACE_END and
  // reverse the data is 1+9+1+7+1+1 = 20 bytes.
  auto withText = [](const char* file, const std::string& key, const std::string& value) {
    std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath(file));
    std::string data = std::string(1, '\0') + key + '\0' + value + '\0' + '\0';
    std::string chunk = "TEXT" + std::string(4, '\0') + std::string(3, '\0') + char(data.size()) + data;
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
  };
  // version3.scf's comment block holds "LANE=50"; the same bytes as RevC.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* fileName;
    bool reversed;
  } cases[] = {
      {"SCF RevC above 0", replaced("scf/version3.scf", "LANE=50", "RevC=50"), "r.scf", true},
      {"SCF RevC of 0", replaced("scf/version3.scf", "LANE=50", "RevC=00"), "r.scf", false},
      {"SCF RevC not a number", replaced("scf/version3.scf", "LANE=50", "RevC=yes"), "r.scf", false},
      {"ZTR TRACE_END", withText("ztr/310.ztr", "TRACE_END", "reverse"), "r.ztr", true},
      {"ZTR TRACE_DIRECTION", withText("ztr/310.ztr", "TRACE_DIRECTION", "Reverse"), "r.ztr", true},
      {"ZTR forward", withText("ztr/310.ztr", "TRACE_END", "Forward"), "r.ztr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile f(c.bytes, c.fileName);
    CTraceSequence seq;
    // Starting from the opposite of the expected value ensures the check only passes if Import set
    // the flag.
    bool reversed = !c.reversed;
    Import(f.Path(), seq, nullptr, &reversed);
    EXPECT_EQ(reversed, c.reversed);
    EXPECT_GT(seq.GetLength(), 0);
  }

  // ABIF: RevC 1 as this program writes it into a saved copy, and RevC 0.
  for (bool reversed : {true, false}) {
    CAbiRead abi;
    CTraceSequence edited, unedited;
    CTraces traces;
    std::u16string name, comment;
    CInputFile file(TestDataPath("abif/310.ab1"));
    file.TakeLength();
    abi.ReadFile(file, &name, &comment, &edited, &unedited, &traces);
    // An empty scratch file only supplies a path for SaveEditedCopy to write the edited ABIF copy
    // into.
    ScratchFile copy(std::vector<uint8_t>{}, "copy.ab1");
    abi.SaveEditedCopy(copy.Path(), name, comment, edited, unedited, traces, reversed);
    CTraceSequence seq;
    bool imported = !reversed;
    // The copy keeps its sample name D11F through the save, and the RevC written by SaveEditedCopy
    // comes back as the orientation.
    EXPECT_EQ(Import(copy.Path(), seq, nullptr, &imported), u"D11F");
    EXPECT_EQ(imported, reversed);
  }
}

TEST(SeqInfo, ImportRefusesDamagedChromatogramsAndFlowgrams) {
  struct Case {
    const char* file;
    size_t keep;  // bytes kept of the real file; 0 keeps all
  } cases[] = {
      {"sff/E3MFGYR02_random_10_reads.sff", 0},  // many reads: not one sequence
      {"scf/version3.scf", 2000},
      {"abif/310.ab1", 5000},
      {"ztr/310.ztr", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath(c.file));
    // Truncating to keep bytes cuts each chromatogram in the middle. The SFF file is kept whole
    // because its many reads already make it unacceptable.
    if (c.keep) bytes.resize(c.keep);
    std::string title = c.file;
    // Only the part after the slash is used as the file name, so the original extension is kept
    // for type detection.
    ScratchFile f(bytes, title.substr(title.find('/') + 1));
    CTraceSequence seq;
    EXPECT_THROW(Import(f.Path(), seq), CInvalidFileException);
  }
}

// NAME wins over SMPL unless it is empty, and keys are matched without regard to case. Leading
// spaces and a trailing CR are dropped, and comments without either key give an empty name.
TEST(SeqInfo, ScfSampleName) {
  struct Case {
    const char* comments;
    const char16_t* name;
  } cases[] = {
      {"LANE=3\nNAME=read 1\nSMPL=other\n", u"read 1"},
      {"NAME=\nSMPL=sample\n", u"sample"},
      {"SMPL=  only\r\n", u"only"},
      {"name=lower\n", u"lower"},
      {"LANE=3\n", u""},
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetScfSampleName(c.comments), c.name) << c.comments;
  // A 300-character NAME value is cut to kMaxScfSampleName characters.
  EXPECT_EQ(GetScfSampleName(("NAME=" + std::string(300, 'x') + "\n").c_str()).size(), kMaxScfSampleName);
}
