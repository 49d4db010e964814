/*
 * Tests file type detection by writing bytes to a scratch file, running
 * CInputFile::OpenAndDetectType on it, and comparing the detected type, start offset and record
 * offsets. The cases cover real sample files, hand-made texts whose name or first letters decide
 * the type, binary signatures that count only at the file start or behind a 128-byte prefix,
 * record offsets in text after line endings are normalised, and FASTQ layouts that detection must
 * refuse with CInvalidFileException.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "seqdata/InputFile.h"
#include "appcore/FileExceptions.h"
#include "support/TestData.h"

namespace {

// The three detection results, copied out before the CInputFile goes out of scope.
struct Detected {
  FileType type;
  int32_t start;
  std::vector<int64_t> offsets;
};

Detected DetectPath(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  return {file.m_nFileType, file.m_nStartOffset, file.m_RecordOffsets};
}

// The scratch file lives only for this call. Its name matters because some cases depend on the
// extension, such as .faa, .gb and .seq.
Detected DetectBytes(const std::vector<uint8_t>& bytes, const std::string& name = "scratch.bin") {
  ScratchFile f(bytes, name);
  return DetectPath(f.Path());
}

Detected DetectText(const std::string& text, const std::string& name = "scratch.txt") {
  return DetectBytes(std::vector<uint8_t>(text.begin(), text.end()), name);
}

// Builds ten lines of 60 letters cycling through ACGT, each line led by the 1-based position of
// its first letter (1, 61, …, 541). A nonzero extra replaces index 20, which is the 19th letter of
// the first line.
std::string Numbered600(char extra) {
  std::string text;
  for (int line = 0; line < 10; ++line) {
    text += std::to_string(line * 60 + 1) + " ";
    for (int i = 0; i < 60; ++i) text += "ACGT"[(line + i) % 4];
    text += "\n";
  }
  if (extra) text[20] = extra;
  return text;
}

// Puts foreign bytes of 'x' before the data, which moves any signature it holds to that offset.
std::vector<uint8_t> Prefixed(size_t foreign, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes(foreign, 'x');
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

}  // namespace

// fake.ab1 has an ABIF name but is detected as plain text. Only the FASTA, FASTQ and SFF cases
// expect record offsets.
TEST(FileTypeDetect, RealFilesOfEveryFormat) {
  struct Case {
    const char* file;
    FileType type;
    size_t records;
  } cases[] = {
      {"abif/310.ab1", kFileAbif, 0},        {"abif/test.fsa", kFileAbif, 0},
      {"abif/fake.ab1", kFilePlainText, 0},  {"scf/version2.scf", kFileScf, 0},
      {"scf/version3.scf", kFileScf, 0},     {"ztr/version2-from-scf.ztr", kFileZtr, 0},
      {"sff/E3MFGYR02_index_at_start.sff", kFileSff, 10},
      {"sff/E3MFGYR02_index_in_middle.sff", kFileSff, 10},
      {"sff/E3MFGYR02_alt_index_at_end.sff", kFileSff, 10},
      {"fasta/f002", kFileFastaNuc, 3},      {"fasta/rose.pro", kFileFastaProt, 1},
      {"fastq/example.fastq", kFileFastq, 3}, {"genbank/cor6_6.gb", kFileGenBank, 0},
      {"genbank/1MRR_A.gp", kFileGenPept, 0}, {"genbank/protein_refseq.gb", kFileGenPept, 0},
      {"embl/TRBG361.embl", kFileEmbl, 0},   {"embl/SC10H5.embl", kFileEmbl, 0},
      {"swissprot/P0A186.txt", kFileSwissProt, 0}, {"swissprot/roa1.swiss", kFileSwissProt, 0},
      {"gcg/test.gcg", kFileGcgProt, 0},     {"clustal/clustalw.aln", kFilePlainText, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Detected d = DetectPath(TestDataPath(c.file));
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.offsets.size(), c.records);
  }
}

TEST(FileTypeDetect, MadeTexts) {
  std::string header120 = ">" + std::string(119, 'h') + "\n";  // line feed at index 120
  std::string header121 = ">" + std::string(120, 'h') + "\n";
  // The long-header cases show that a header past 120 characters is still accepted when sequence
  // letters follow it, but not when prose does.
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    FileType type;
  } cases[] = {
      {"empty file", "", "a.txt", kFilePlainText},
      {"header at the limit", header120 + "ACGT\n", "a.txt", kFileFastaNuc},
      {"long header, then sequence", header121 + "ACGT\n", "a.txt", kFileFastaNuc},
      {"long header, then prose", header121 + "this is text, not sequence.\n", "a.txt", kFilePlainText},
      {"M K V is nucleotide letters", ">r\nMKV\n", "a.txt", kFileFastaNuc},
      {"M K L is protein", ">r\nMKL\n", "a.txt", kFileFastaProt},
      {".faa name", ">r\nACGT\n", "x.FAA", kFileFastaProt},
      {"only the first record counts", ">a\nACGT\n>b\nMKL\n", "a.txt", kFileFastaNuc},
      {"X-masked nucleotides", ">r\nACGTXXXXXXXXACGT\n", "a.txt", kFileFastaNuc},
      {"FASTA header naming a trace file", ">run7.scf ABIF LOCUS      x\nACGT\n", "a.txt", kFileFastaNuc},
      {"numbered plain sequence", Numbered600(0), "a.seq", kFileLineNuc},
      {"plain sequence with an O", Numbered600('O'), "a.seq", kFilePlainText},
      {"ambiguity letters make protein", "ACGTNNNNNNNN", "a.seq", kFileLineProt},
      {"five letters are no sequence", "ACGTA", "a.seq", kFilePlainText},
      {"caret title with colon", "^^:\nname\n^\nACGT\n", "a.txt", kFileTitledText},
      {"caret title without colon", "^^x\nACGT\n", "a.txt", kFileLineNuc},
      {"caret beyond the window", "1234567^^:\n", "a.txt", kFilePlainText},
      {"byte-order mark", "\xEF\xBB\xBF>r\nACGT\n", "a.txt", kFileFastaNuc},
      {"EMBL ID line before 2006", "ID   AB000263 standard; RNA; PRI; 368 BP.\nSQ\n", "a.txt", kFileEmbl},
      {"EMBL ID line of today", "ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\n", "a.txt", kFileEmbl},
      {"UniProt ID line", "ID   NDOA_PSEU8   Reviewed;   104 AA.\n", "a.txt", kFileSwissProt},
      {"GenPept under a .gb name", "LOCUS       NP_1   182 aa   linear   ROD 01-NOV-2000\n", "x.gb", kFileGenPept},
      {"ID inside a clustal row is not EMBL", "CLUSTAL W\n\ngeneID   ACGT\n", "a.aln", kFilePlainText},
      {"rich sequence, protein", "!!RICH_SEQUENCE 1.0\n..\n{\nname x\ntype PROTEIN\n", "a.rsf", kFileGcgProt},
      {"rich sequence, nucleotide", "!!RICH_SEQUENCE 1.0\n..\n{\nname x\ntype DNA\n", "a.rsf", kFileGcgNuc},
      {"NUL byte in text", std::string("some text\0more", 14), "a.txt", kFileUnknownBinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectText(c.text, c.name).type, c.type);
  }
}

TEST(FileTypeDetect, BinaryMagicsOnlyWhereSuchFilesHaveThem) {
  std::vector<uint8_t> abif = ReadAllBytes(TestDataPath("abif/310.ab1"));
  // With a 128-byte prefix, as in a MacBinary wrapper, the ABIF file is still recognised, and 128
  // becomes the start offset.
  Detected behindMacBinary = DetectBytes(Prefixed(128, abif));
  EXPECT_EQ(behindMacBinary.type, kFileAbif);
  EXPECT_EQ(behindMacBinary.start, 128);
  // Elsewhere the same bytes are not a signature.
  EXPECT_NE(DetectBytes(Prefixed(100, abif)).type, kFileAbif);
  // A directory offset beyond the file rejects the magic and leaves no trace.
  std::vector<uint8_t> bad = abif;
  bad.resize(1000);
  // Writes 5000 in big-endian order at byte 26, which lies past the end of the file truncated to
  // 1000 bytes.
  WriteBE32(bad.data() + 26, 5000);
  Detected rejected = DetectBytes(bad);
  EXPECT_NE(rejected.type, kFileAbif);
  EXPECT_EQ(rejected.start, 0);
}

TEST(FileTypeDetect, RecordOffsetsInTheNormalisedText) {
  EXPECT_EQ(DetectText(">a\nAC\n>b\nGT\n").offsets, (std::vector<int64_t>{0, 6}));
  // The CR LF text gives the same offsets as the LF text, so offsets count the normalised text,
  // where each line ending is one byte.
  EXPECT_EQ(DetectText(">a\r\nAC\r\n>b\r\nGT\r\n").offsets, (std::vector<int64_t>{0, 6}));
  // A header without letters joins the next record.
  EXPECT_EQ(DetectText(">a\n>b\nACGT\n").offsets, (std::vector<int64_t>{0}));
  // A quality line that begins with '@' is no record boundary.
  EXPECT_EQ(DetectText("@r1\nACG\n+\n@II\n@r2\nA\n+\nI\n").offsets, (std::vector<int64_t>{0, 14}));
  // The byte-order mark is not counted and a bare CR ends a line. ">a", "AC" and the empty line
  // take 3 + 3 + 1 bytes, so record b starts at 7.
  EXPECT_EQ(DetectText("\xEF\xBB\xBF>a\rAC\r\r>b\rGT").offsets, (std::vector<int64_t>{0, 7}));
  // Records far beyond the first block of the file, behind CR LF lines.
  std::string big = ">a\r\n";
  for (int i = 0; i < 40000; ++i) big += std::string(60, 'A') + "\r\n";
  big += ">b\r\nGT\r\n>c\r\nA";
  // Each line of 60 letters plus its line end takes 61 bytes after ">a" (3 bytes), so b starts at
  // 2440003. ">b\nGT\n" adds 6 more for c.
  EXPECT_EQ(DetectText(big).offsets, (std::vector<int64_t>{0, 3 + 61 * 40000, 3 + 61 * 40000 + 6}));
}

// The refused texts are: quality shorter than the sequence, quality longer than it, no '+' line, a
// new '@' record before '+', and an extra quality line.
TEST(FileTypeDetect, MalformedFastqRefused) {
  for (const char* text : {"@r\nACGT\n+\nIII\n", "@r\nACGT\n+\nIIIII\n", "@r\nACGT\n", "@r\nACGT\n@s\nA\n+\nI\n",
                           "@r\nAC\n+\nII\nIII\n@s\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DetectText(text), CInvalidFileException);
  }
}
