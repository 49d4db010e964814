/*
 * Checks how sequences are written and read back. It covers the binary record in the current and
 * older layouts, FASTQ quality decoding, replacement of a stretch with pasted text, and FASTA and
 * FASTQ output. That output is checked both by the program's own reader and by Biopython. Written
 * serialises a record with Write. OlderRecord builds the pre-316 trace layout by hand.
 * ReadTraceRecord reads one back with ReadVersioned and requires every byte to be consumed, so
 * layout mismatches surface as leftover or missing bytes. Damaged records must throw
 * CInvalidFileException, and out-of-range trims read as -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/Consensus.h"
#include "seqdata/InputFile.h"
#include "seqdata/SeqInfo.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "seqdata/TraceSequence.h"
#include "appcore/FileExceptions.h"
#include "support/TestData.h"

namespace {
// Qualities are i*13 mod 94: 0, 13, 26, 39 and so on. The Biopython check below expects 13 and 26
// after base 0 is set to 93.
CNucSequence QualitySequence(const char* bases) {
  CNucSequence seq(bases);
  for (int64_t i = 0; i < seq.GetLength(); ++i) seq.SetQuality(i, static_cast<uint8_t>(i * 13 % 94));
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
  // Reading must end exactly at the file's end, so no written byte is left unread.
  EXPECT_EQ(in.GetPosition(), in.GetLength());
}

TEST(SequenceStream, ResidueCountBeyondTheFileIsRefused) {
  // The first four bytes give a residue count far larger than the single byte that follows, so
  // Read must refuse rather than read past the file.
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
    // The global offset switch is put back straight after the read so later cases and tests see
    // +33.
    g_bFastqPlus64 = c.plus64;
    std::u16string name;
    EXPECT_TRUE(seq.ReadTextRecord(text.c_str(), 0, kFileFastq, &name));
    g_bFastqPlus64 = false;
    EXPECT_EQ(name, u"r");
    EXPECT_EQ(seq.GetQualities(), c.qualities);
  }
  CNucSequence seq;
  // A record with two qualities for four bases is rejected.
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
    // Replaces 2 bases at 2 with the bases parsed from text and returns how many were inserted.
    // Plain text keeps its case, and a FASTA title line and spaces are dropped. FASTQ qualities
    // come in at +33: 'I' gives 40, '5' gives 20 and '"' gives 1. Text with a non-base letter such
    // as E, or with only newlines, inserts nothing and leaves the sequence unchanged.
    EXPECT_EQ(seq.ReplaceWithText(2, 2, c.text), c.inserted);
    if (c.inserted == 0) {
      EXPECT_EQ(seq.GetLength(), 6);
    }
    EXPECT_STREQ(seq.GetResidues(), c.inserted ? c.result : "AAAAAA");
    EXPECT_EQ(seq.GetQualities(), c.qualities);
  }
  CNucSequence seq("AAAA");
  // Base and quality pairs end at a zero byte, so two bases are inserted at 1 in place of one, and
  // their qualities set HasQuality.
  const uint8_t pairs[] = {'G', 30, 'C', 20, 0};
  EXPECT_EQ(seq.ReplaceWithPairs(1, 1, pairs), 2);
  EXPECT_STREQ(seq.GetResidues(), "AGCAA");
  EXPECT_TRUE(seq.HasQuality());
}

TEST(SequenceStream, WrittenFastaAndFastqReadBackInTheProgramAndBiopython) {
  std::string bases;
  // 130 bases spread the FASTA body over more than one line, so the reader must join them.
  for (int i = 0; i < 130; ++i) bases += "ACGTN"[i % 5];
  CNucSequence seq = QualitySequence(bases.c_str());
  seq.SetQuality(0, 93);
  ScratchFile fasta(std::string(), "out.fasta"), fastq(std::string(), "out.fastq");
  {
    CFile out(fasta.Path(), CFile::modeWrite | CFile::modeCreate);
    WriteFastaHeader(out, u"my read 1");
    seq.WriteFastaBody(out);
    CFile q(fastq.Path(), CFile::modeWrite | CFile::modeCreate);
    WriteFastqRecord(seq, q, u"my read 1");
  }
  auto fastaBytes = ReadAllBytes(fasta.Path());
  // Spaces in the name are written as underscores, and lines end without a carriage return.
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
  // Biopython must read the same name, identical bases in both files, and the first three
  // qualities 93, 13 and 26.
  std::string py = RunCommand("/usr/bin/python3 -c " + ShellQuote(
      "import sys\nfrom Bio import SeqIO\n"
      "a = next(SeqIO.parse(sys.argv[1], 'fasta')); q = next(SeqIO.parse(sys.argv[2], 'fastq'))\n"
      "print(a.id, str(a.seq) == str(q.seq), q.letter_annotations['phred_quality'][:3], str(a.seq)[:5])") +
      " " + ShellQuote(fasta.Path()) + " " + ShellQuote(fastq.Path()));
  EXPECT_EQ(py, "my_read_1 True [93, 13, 26] ACGTN\n");
}

TEST(SequenceStream, FastqRecordsKeepNamesOfAnyLength) {
  CNucSequence seq = QualitySequence("ACGTACGT");
  // The name contains a two-byte UTF-8 character, so cutting to a byte length can split it.
  std::string base = "M00123:45:000000000-A1B2C:1:1101:15589:1331;sample=Kl\xc3\xa4ranlage;";
  for (size_t length : {size_t(254), size_t(255), size_t(256), size_t(300), size_t(1000)}) {
    std::string name;
    while (name.size() < length) name += base;
    name.resize(length);
    // CutUtf8 trims to whole characters, so the name may end up one byte shorter than length.
    name = std::string(CutUtf8(name, length));  // whole characters only
    ScratchFile fastq(std::string(), "long.fastq");
    {
      CFile q(fastq.Path(), CFile::modeWrite | CFile::modeCreate);
      WriteFastqRecord(seq, q, Utf8ToUtf16(name));
    }
    auto bytes = ReadAllBytes(fastq.Path());
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, name.size() + 2), "@" + name + "\n") << length;
    // The '+' separator line must repeat the full name, however long.
    EXPECT_NE(text.find("\n+" + name + "\n"), std::string::npos) << length;
  }
}

namespace {

// The calls of a real chromatogram, as the chromatogram readers give them.
CTraceSequence RealRead(const char* name) {
  CInputFile file;
  file.OpenAndDetectType(TestDataPath(name));
  CTraceSequence seq;
  std::u16string title;
  bool reversed = false;
  // Traces are not requested; only the calls, qualities, peaks and trims are kept.
  file.ImportSequence(seq, title, nullptr, reversed);
  return seq;
}

template <typename Record>
std::vector<uint8_t> Written(Record& seq) {
  ScratchFile f(std::string(), "rec.bin");
  {
    CFile out(f.Path(), CFile::modeWrite | CFile::modeCreate);
    seq.Write(out);
  }
  return ReadAllBytes(f.Path());
}

void PutLE32(std::vector<uint8_t>& out, int32_t v) {
  // Writes the low byte first, e.g. 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// The record of a trace sequence in the layout of files before version 316.
std::vector<uint8_t> OlderRecord(const CTraceSequence& seq, bool reservedByte) {
  std::vector<uint8_t> out;
  PutLE32(out, static_cast<int32_t>(seq.GetLength()));
  out.insert(out.end(), seq.GetResidueView().begin(), seq.GetResidueView().end());
  out.push_back(0);  // not circular
  for (int64_t i = 0; i < seq.GetLength(); ++i) {
    PutLE32(out, seq.GetPeak(i));
    out.push_back(seq.GetQualities()[static_cast<size_t>(i)]);
    out.insert(out.end(), {0xEE, 0xEE, 0xEE});
  }
  PutLE32(out, static_cast<int32_t>(seq.GetLeftTrim()));
  PutLE32(out, static_cast<int32_t>(seq.GetRightTrim()));
  if (reservedByte) out.push_back(0);
  return out;
}

// Reads the record back; the whole record must be used.
CTraceSequence ReadTraceRecord(const std::vector<uint8_t>& bytes, int version) {
  ScratchFile f(bytes, "rec.bin");
  CInputFile in(f.Path());
  in.TakeLength();
  CTraceSequence back;
  back.ReadVersioned(in, version);
  // Requires the reader to consume exactly the record's bytes for this version.
  EXPECT_EQ(in.GetPosition(), in.GetLength());
  return back;
}

}  // namespace

TEST(SequenceStream, TraceRecordsOfRealReadsRoundTrip) {
  for (const char* name : {"abif/310.ab1", "scf/version3.scf", "ztr/310-clip20-500.ztr", "abif/3730.ab1"}) {
    SCOPED_TRACE(name);
    CTraceSequence seq = RealRead(name);
    ASSERT_GT(seq.GetLength(), 0);
    // The inserted gap at 3 must keep its place, and its peak, through every layout.
    seq.SetBasePeak(3, 0, ' ', 0, -1);  // a gap travels with the record
    struct Layout {
      int version;
      std::vector<uint8_t> bytes;
      bool qualities;
    } layouts[] = {
        {355, Written(seq), true},
        {316, Written(seq), true},
        {315, OlderRecord(seq, true), true},
        {287, OlderRecord(seq, true), true},
        {286, OlderRecord(seq, false), false},
    };
    for (const Layout& l : layouts) {
      SCOPED_TRACE(l.version);
      CTraceSequence back = ReadTraceRecord(l.bytes, l.version);
      EXPECT_EQ(back.GetResidueView(), seq.GetResidueView());
      EXPECT_EQ(back.GetPeakArray(), seq.GetPeakArray());
      EXPECT_EQ(back.GetLeftTrim(), seq.GetLeftTrim());
      EXPECT_EQ(back.GetRightTrim(), seq.GetRightTrim());
      if (l.qualities) {
        EXPECT_EQ(back.GetQualities(), seq.GetQualities());
        EXPECT_EQ(back.HasQuality(), seq.HasQuality());
      } else {
        EXPECT_EQ(back.GetQualities(), std::vector<uint8_t>(seq.GetQualities().size(), 0));
        EXPECT_FALSE(back.HasQuality());
      }
      // Every layout reads the vector ids and the double-peak threshold back as -1.
      EXPECT_EQ(back.m_nVector5Id, -1);
      EXPECT_EQ(back.m_nVector3Id, -1);
      EXPECT_EQ(back.GetDoublePeakThreshold(), -1);
    }
  }
}

TEST(SequenceStream, DamagedTraceRecordsAreRefused) {
  CTraceSequence seq = RealRead("abif/310.ab1");
  std::vector<uint8_t> current = Written(seq), older = OlderRecord(seq, true);
  std::vector<uint8_t> endless = current;
  // Keeps only the count, the bases and the circularity byte, so no per-base records follow.
  endless.resize(4 + static_cast<size_t>(seq.GetLength()) + 1);  // n and bases only, as an old record
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int version;
  } cases[] = {
      {"cut in the peaks", std::vector<uint8_t>(current.begin(), current.end() - 100), 355},
      {"without the reserved byte", std::vector<uint8_t>(current.begin(), current.end() - 1), 355},
      {"cut in the old records", std::vector<uint8_t>(older.begin(), older.end() - 200), 300},
      {"no records at all", endless, 300},
  };
  for (const Case& c : cases) {
    ScratchFile f(c.bytes, "rec.bin");
    CInputFile in(f.Path());
    in.TakeLength();
    CTraceSequence back;
    EXPECT_THROW(back.ReadVersioned(in, c.version), CInvalidFileException) << c.what;
  }
  // Trims outside the read are none.
  std::vector<uint8_t> wild = Written(seq);
  // The record ends with the left trim, the right trim and the reserved byte. Setting the top byte
  // of each little-endian trim to 0x40 puts both far outside the read.
  for (size_t at : {wild.size() - 9, wild.size() - 5}) wild[at + 3] = 0x40;
  CTraceSequence back = ReadTraceRecord(wild, 355);
  EXPECT_EQ(back.GetLeftTrim(), -1);
  EXPECT_EQ(back.GetRightTrim(), -1);
}

TEST(SequenceStream, ConsensusRecordCarriesItsColumnStates) {
  CTraceSequence read = RealRead("scf/3730-iolib.scf");
  CConsensusSequence cons;
  // The consensus takes all of the read's columns, so its state buffer has one byte per base.
  cons.ReplaceFrom(0, 0, read, 0, read.GetLength());
  std::vector<uint8_t>& states = cons.GetStateBuffer();
  for (size_t i = 0; i < states.size(); ++i) states[i] = static_cast<uint8_t>(i % 4);
  std::vector<uint8_t> bytes = Written(cons);

  ScratchFile f(bytes, "cons.bin");
  CInputFile in(f.Path());
  in.TakeLength();
  CNucSequence back;
  // Read as a plain nucleotide record, the consensus stops before its state bytes. Those bytes are
  // read separately and must match the states written, filling the file to its end.
  back.ReadVersioned(in, 355);
  EXPECT_EQ(back.GetResidueView(), read.GetResidueView());
  EXPECT_EQ(back.GetQualities(), read.GetQualities());
  std::vector<uint8_t> backStates(static_cast<size_t>(back.GetLength()));
  in.ReadBytes(backStates.data(), backStates.size());
  EXPECT_EQ(backStates, cons.GetStates());
  EXPECT_EQ(in.GetPosition(), in.GetLength());
}
