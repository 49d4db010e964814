#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/core/File.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "shell/core/FileExceptions.h"
#include "support/TestData.h"

namespace {
CNucSequence QualitySequence(const char* bases) {
  CNucSequence seq(bases);
  for (int64_t i = 0; i < seq.GetLength(); ++i) *seq.GetQualityData(i) = static_cast<uint8_t>(i * 13 % 94);
  seq.RecomputeHasQuality();
  return seq;
}
}  // namespace

TEST(SequenceStream, NucleotideRecordRoundTrip) {
  CNucSequence seq = QualitySequence("ACGT NACGTT");
  seq.m_bCircular = true;
  seq.m_nMoleculeType = 2;
  ScratchFile f(std::string(), "rec.bin");
  {
    CFile out(f.Path(), CFile::modeWrite | CFile::modeCreate);
    seq.Write(out);
  }
  CInputFile in(f.Path());
  in.TakeLength();
  CNucSequence back;
  back.ReadVersioned(in, 355);
  EXPECT_STREQ(back.GetResidues(), seq.GetResidues());
  EXPECT_EQ(back.GetQualities(), seq.GetQualities());
  EXPECT_TRUE(back.m_bCircular);
  EXPECT_EQ(back.m_nMoleculeType, 2u);
  EXPECT_EQ(in.GetPosition(), in.GetLength());
}

TEST(SequenceStream, ResidueCountBeyondTheFileIsRefused) {
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 'A'};
  ScratchFile f(bytes);
  CInputFile in(f.Path());
  in.TakeLength();
  CProtSequence seq;
  EXPECT_THROW(seq.Read(in), CInvalidFileException);
}

TEST(SequenceStream, FastqQualities) {
  struct Case {
    const char* record;
    bool plus64;
    std::vector<uint8_t> qualities;
  } cases[] = {
      {"@r\nACGT\n+\nIIII\n", false, {40, 40, 40, 40}},
      {"@r\nACGT\n+\nhhhh\n", true, {40, 40, 40, 40}},
      {"@r\nACGT\n+\nhhh?\n", true, {71, 71, 71, 30}},
      {"@r\nAC\nGT\n+\nII\n@I\n", false, {40, 40, 31, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    std::string text = c.record;
    text += "\n";
    CNucSequence seq;
    g_bFastqPlus64 = c.plus64;
    std::u16string name;
    EXPECT_TRUE(seq.ReadTextRecord(text.c_str(), 0, kFileFastq, &name));
    g_bFastqPlus64 = false;
    EXPECT_EQ(name, u"r");
    EXPECT_EQ(seq.GetQualities(), c.qualities);
  }
  CNucSequence seq;
  EXPECT_FALSE(seq.ReadTextRecord("@r\nACGT\n+\nII\n@s\nA\n+\nI\n\n", 0, kFileFastq, nullptr));
}

TEST(SequenceStream, ReplaceWithText) {
  struct Case {
    const char* text;
    int64_t inserted;
    const char* result;
    std::vector<uint8_t> qualities;
  } cases[] = {
      {"  acgt\n", 4, "AAacgtAA", {0, 0, 0, 0, 0, 0, 0, 0}},
      {">name\nAC GT\n", 4, "AAACGTAA", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"@r\nACG\n+r\nI5\"\n", 3, "AAACGAA", {0, 0, 40, 20, 1, 0, 0}},
      {"ACGE", 0, "AAAAAA", {0, 0, 0, 0, 0, 0}},
      {"\n\n", 0, "AAAAAA", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CNucSequence seq("AAAAAA");
    EXPECT_EQ(seq.ReplaceWithText(2, 2, c.text), c.inserted);
    if (c.inserted == 0) {
      EXPECT_EQ(seq.GetLength(), 6);
    }
    EXPECT_STREQ(seq.GetResidues(), c.inserted ? c.result : "AAAAAA");
    EXPECT_EQ(seq.GetQualities(), c.qualities);
  }
  CNucSequence seq("AAAA");
  const uint8_t pairs[] = {'G', 30, 'C', 20, 0};
  EXPECT_EQ(seq.ReplaceWithPairs(1, 1, pairs), 2);
  EXPECT_STREQ(seq.GetResidues(), "AGCAA");
  EXPECT_TRUE(seq.HasQuality());
}

TEST(SequenceStream, WrittenFastaAndFastqReadBackInTheProgramAndBiopython) {
  std::string bases;
  for (int i = 0; i < 130; ++i) bases += "ACGTN"[i % 5];
  CNucSequence seq = QualitySequence(bases.c_str());
  *seq.GetQualityData(0) = 93;
  ScratchFile fasta(std::string(), "out.fasta"), fastq(std::string(), "out.fastq");
  {
    CFile out(fasta.Path(), CFile::modeWrite | CFile::modeCreate);
    WriteFastaHeader(out, u"my read 1");
    seq.WriteFastaBody(out);
    CFile q(fastq.Path(), CFile::modeWrite | CFile::modeCreate);
    WriteFastqRecord(seq, q, u"my read 1");
  }
  auto fastaBytes = ReadAllBytes(fasta.Path());
  EXPECT_EQ(std::string(fastaBytes.begin(), fastaBytes.begin() + 12), ">my_read_1\nA");
  EXPECT_EQ(std::count(fastaBytes.begin(), fastaBytes.end(), '\r'), 0);

  for (const ScratchFile* f : {&fasta, &fastq}) {
    CInputFile file;
    file.OpenAndDetectType(f->Path());
    CTextBuffer text = ReadTextFile(file);
    CNucSequence back;
    std::u16string name;
    ASSERT_TRUE(back.ReadTextRecord(text.Get(), 0, file.m_nFileType, &name));
    EXPECT_EQ(name, u"my_read_1");
    EXPECT_STREQ(back.GetResidues(), seq.GetResidues());
    if (file.m_nFileType == kFileFastq) {
      EXPECT_EQ(back.GetQualities(), seq.GetQualities());
    }
  }
  std::string py = RunCommand("/usr/bin/python3 -c " + ShellQuote(
      "import sys\nfrom Bio import SeqIO\n"
      "a = next(SeqIO.parse(sys.argv[1], 'fasta')); q = next(SeqIO.parse(sys.argv[2], 'fastq'))\n"
      "print(a.id, str(a.seq) == str(q.seq), q.letter_annotations['phred_quality'][:3], str(a.seq)[:5])") +
      " " + ShellQuote(fasta.Path()) + " " + ShellQuote(fastq.Path()));
  EXPECT_EQ(py, "my_read_1 True [93, 13, 26] ACGTN\n");
}
