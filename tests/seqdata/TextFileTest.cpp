/*
 * Checks the text layer that the sequence readers sit on. ReadTextFile turns a file into one
 * NUL-free buffer: line ends become LF, a leading UTF-8 mark is dropped, and the text always ends
 * with one blank line. A NUL byte refuses the file. Line cursors and the GenBank, EMBL and RSF
 * line types are tested on small texts. CTextBlockReader and ForEachIndexedRecord must give the
 * same lines and records as the whole buffer, including after OpenAndDetectType has indexed the
 * file, for reopened files and for a moved start offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "seqdata/TextFile.h"
#include "appcore/FileExceptions.h"
#include "support/TestData.h"

namespace {
// Writes the bytes to a scratch file and reads them back as text. The strlen check fails if the
// buffer holds a NUL before its stated length.
std::string ReadAsText(const std::string& bytes) {
  ScratchFile f(bytes);
  CInputFile file(f.Path());
  file.TakeLength();
  CTextBuffer text = ReadTextFile(file);
  EXPECT_EQ(std::strlen(text.Get()), text.Length());
  return std::string(text.Get(), text.Length());
}
}  // namespace

TEST(TextFile, NormalisesLineEnds) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"a\rb\r", "a\nb\n\n"},           {"a\r\nb\r\n", "a\nb\n\n"},
      {"a\nb", "a\nb\n\n"},             {"a\nb\n\n\n\n\n", "a\nb\n\n"},
      {"", "\n\n"},                     {"\xEF\xBB\xBF>r\nA\n", ">r\nA\n\n"},
      {"a\r\r\nb", "a\n\nb\n\n"},
  };
  // Lone CR and CR LF both end a line, so "a\r\r\nb" holds an empty line. Extra trailing blank
  // lines collapse to the one the buffer always ends with.
  for (const Case& c : cases) EXPECT_EQ(ReadAsText(c.bytes), c.text) << c.bytes;
}

TEST(TextFile, NulByteRefusesTheFile) {
  // The length 12 is given so the string keeps its NUL and the bytes after it.
  EXPECT_THROW(ReadAsText(std::string(">a\nAC\0>b\nGT\n", 12)), CInvalidFileException);
}

TEST(TextFile, CursorWalksNonEmptyLinesAndStopsAtTheEnd) {
  const char text[] = "\n\n";
  CTextLinePtr empty(text);
  EXPECT_FALSE(empty.IsAtEnd());
  // On "\n\n" the first step reaches the end, and the next step stays there.
  empty.NextLine();
  EXPECT_TRUE(empty.IsAtEnd());
  empty.NextLine();
  EXPECT_EQ(empty.GetLine(), text + 1);

  const char lines[] = "a\n\n\n\nb\n\n";
  CTextLinePtr cursor(lines);
  // One step skips all three empty lines and lands on "b".
  cursor.NextLine();
  EXPECT_EQ(*cursor.GetLine(), 'b');
  cursor.NextLine();
  EXPECT_TRUE(cursor.IsAtEnd());
}

TEST(TextFile, SequenceHeaderTests) {
  struct Case {
    const char* line;
    bool gb, rsf;
  } cases[] = {
      {"     ORIGIN   \n", true, false},
      {"            ORIGIN\n", false, false},
      {"ORIGINS\n", false, false},
      {"ORIGIN\n", true, false},
      {"Sequence;\n", false, true},
      {" sequence\n", false, false},
      {"}\n", false, true},
      {"roa1  Length: 358  Type: P  Check: 8903  ..\n", false, true},
  };
  for (const Case& c : cases) {
    // Going by these cases, ORIGIN counts for GenBank when it is the whole line apart from blanks,
    // but not with twelve leading blanks or as part of "ORIGINS". RSF accepts "Sequence;", a
    // closing brace and a line with "..".
    EXPECT_EQ(CGbLinePtr(c.line).IsSequenceHeader(), c.gb) << c.line;
    EXPECT_EQ(CRsfLinePtr(c.line).IsSequenceHeader(), c.rsf) << c.line;
  }
}

TEST(TextFile, RecordNames) {
  struct Case {
    const char* line;
    const char16_t* name;
  } cases[] = {{">  my read 1\n", u"my"}, {">\n", u""}, {"@r1\tlane 2\n", u"r1"}, {"\n", u""}, {">na\xC3\xAFve x\n", u"na\u00EFve"}};
  for (const Case& c : cases) {
    std::u16string name = u"old";
    // The name is the first word after '>' or '@', past any blanks, ending at a blank or tab. It
    // is decoded from UTF-8 and replaces the old value, even when empty.
    CTextLinePtr(c.line).GetRecordName(name);
    EXPECT_EQ(name, c.name) << c.line;
  }
}

TEST(TextFile, CollectFields) {
  const char embl[] = "DE   first\nDE   second\nCC\nXX\n\n";
  CEmblLine e(embl);
  // Each line with the tag gives its text after the tag, followed by LF. A tag with no text gives
  // just "\n".
  EXPECT_EQ(e.CollectField("DE"), "first\nsecond\n");
  EXPECT_EQ(e.CollectField("CC"), "\n");
  EXPECT_TRUE(e.HasTag("XX"));

  const char gb[] = "COMMENT     one\n            two\n\n\n";
  CGbLine g(gb);
  // Indented continuation lines join the field, and the cursor ends past them.
  EXPECT_EQ(g.CollectField(), "one\ntwo\n");
  EXPECT_TRUE(g.IsAtEnd());
}

TEST(TextFile, SequenceBlocks) {
  CNucSequence embl, gb, rsf;
  const char emblText[] = "ID   x\nSQ   Sequence 8 BP;\n     acgtacgt 8\n//\n\n";
  CEmblLinePtr e(emblText);
  // Blanks and the base count after the bases are dropped, as are GenBank's leading position
  // numbers. RSF takes lines until the closing brace.
  embl.ReadEmblSequence(e);
  EXPECT_STREQ(embl.GetResidues(), "acgtacgt");
  const char gbText[] = "LOCUS x\nORIGIN\n        1 acgt ac\n       61 gg\n//\n\n";
  CGbLinePtr g(gbText);
  gb.ReadGbSequence(g);
  EXPECT_STREQ(gb.GetResidues(), "acgtacgg");
  const char rsfText[] = "{\nname x\nsequence\n  ACGT\n  TT\n}\n\n";
  CRsfLinePtr r(rsfText);
  rsf.ReadRsfSequence(r);
  EXPECT_STREQ(rsf.GetResidues(), "ACGTTT");
}

// The text read after an index is that of the file open: read again, or
// another file of the same length in the same object, it is read from its
// own bytes.
TEST(TextFile, TextReadAfterAnIndexBelongsToTheFileOpen) {
  ScratchFile a(std::string("@r1\nACGT\n+\nIIII\n"), "a.fastq");
  ScratchFile b(std::string("@r2\nTTGA\n+\nIIII\n"), "b.fastq");
  auto text = [](CInputFile& file) {
    CTextBuffer t = ReadTextFile(file);
    return std::string(t.Get(), t.Length());
  };
  CInputFile file;
  file.OpenAndDetectType(a.Path());
  ASSERT_EQ(file.m_nFileType, kFileFastq);
  EXPECT_EQ(text(file), "@r1\nACGT\n+\nIIII\n\n");
  // The second read gets the same text, so reading is not a one-time pass over the file.
  EXPECT_EQ(text(file), "@r1\nACGT\n+\nIIII\n\n");  // read from the file the second time

  file.Close();
  file.OpenAndDetectType(a.Path());
  file.Close();
  // b has the same length as a but holds other bytes, so the text must come from b.
  file.Open(b.Path(), CFile::modeRead);
  file.TakeLength();
  EXPECT_EQ(text(file), "@r2\nTTGA\n+\nIIII\n\n");

  file.Close();
  file.OpenAndDetectType(b.Path());
  // Moving the start offset and shrinking the length by the same 4 skips "@r2\n".
  file.m_nStartOffset = 4;
  file.m_nLength -= 4;
  EXPECT_EQ(text(file), "TTGA\n+\nIIII\n\n");
}

namespace {
// The blocks of a file read with the given block size, joined, and whether
// every block ended with a LF followed by a NUL at an offset that adds up.
std::string ReadAsBlocks(const std::string& bytes, size_t blockSize, bool* whole) {
  // whole stays true only if every block is non-empty, ends in LF followed by NUL, and has an
  // Offset equal to the bytes of all the blocks before it.
  ScratchFile f(bytes);
  CInputFile file(f.Path());
  file.TakeLength();
  CTextBlockReader reader(file, blockSize);
  std::string joined;
  *whole = true;
  while (reader.Next()) {
    *whole = *whole && reader.End() > reader.Begin() && reader.End()[-1] == '\n' && *reader.End() == '\0' &&
             reader.Offset() == static_cast<int64_t>(joined.size());
    joined.append(reader.Begin(), reader.End());
  }
  return joined;
}
}  // namespace

TEST(TextFile, BlocksOfWholeLinesJoinToTheNormalisedText) {
  // Line ends split between reads, a mark, long lines and no last LF, at
  // every small block size: the blocks are the whole text's lines.
  const std::string files[] = {
      "a\rb\r",        "a\r\nb\r\n",     "a\nb",           "a\nb\n\n\n\n\n", "\xEF\xBB\xBF>r\nA\n",
      "a\r\r\nb",      ">x\r\nACGT\r\nGG", ">long line here\nACGTACGTACGTACGT\n>b\nT",
  };
  for (const std::string& bytes : files) {
    std::string text = ReadAsText(bytes);
    // Trailing LFs are trimmed on both sides before comparing, since the whole text always ends in
    // an extra blank line.
    text.erase(text.find_last_not_of('\n') + 1);
    if (!text.empty()) text += '\n';
    // Block sizes of 1 to 8 are shorter than many lines, yet each block must still end on a whole
    // line.
    for (size_t block = 1; block <= 8; ++block) {
      bool whole = false;
      std::string joined = ReadAsBlocks(bytes, block, &whole);
      joined.erase(joined.find_last_not_of('\n') + 1);
      if (!joined.empty()) joined += '\n';
      EXPECT_EQ(joined, text) << bytes << " block " << block;
      EXPECT_TRUE(whole) << bytes << " block " << block;
    }
  }
  bool whole = false;
  EXPECT_EQ(ReadAsBlocks("", 4, &whole), "");
  // A NUL is refused in streamed reading as well.
  EXPECT_THROW(ReadAsBlocks(std::string(">a\nAC\0>b\nGT\n", 12), 4, &whole), CInvalidFileException);
}

namespace {
struct ReadRecord {
  std::string residues;
  std::vector<uint8_t> qualities;
  std::u16string name;
  bool ok = false;
  // The defaulted operator== compares residues, qualities, name and the ok result together.
  bool operator==(const ReadRecord&) const = default;
};

ReadRecord ReadAt(const char* text, int64_t offset, FileType type) {
  ReadRecord r;
  CNucSequence s;
  r.ok = s.ReadTextRecord(text, offset, type, &r.name);
  r.residues = s.GetResidueView();
  r.qualities = s.GetQualities();
  return r;
}

// Every record of the file read from the whole text and from the streamed blocks.
void ExpectRecordsStreamAsWhole(const std::string& path) {
  CInputFile file;
  file.OpenAndDetectType(path);
  ASSERT_TRUE(file.m_nFileType == kFileFastq || file.m_nFileType == kFileFastaNuc ||
              file.m_nFileType == kFileFastaProt)
      << path;
  CTextBuffer whole = ReadTextFile(file);
  std::vector<ReadRecord> expected, streamed;
  // The offsets found by detection are read once from the whole buffer, and again from the text
  // that each streamed callback passes.
  for (int64_t offset : file.m_RecordOffsets) expected.push_back(ReadAt(whole.Get(), offset, file.m_nFileType));
  ForEachIndexedRecord(file, [&](const char* text, int64_t offset) {
    streamed.push_back(ReadAt(text, offset, file.m_nFileType));
  });
  ASSERT_EQ(streamed.size(), expected.size()) << path;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(streamed[i] == expected[i]) << path << " record " << i;
}
}  // namespace

TEST(TextFile, IndexedRecordsStreamAsTheyReadFromTheWholeText) {
  for (const char* name : {"fastq/example.fastq", "fastq/tricky.fastq", "fastq/example_dos.fastq",
                           "fastq/longreads_original_sanger.fastq", "fastq/wrapping_original_sanger.fastq",
                           "fastq/zero_length.fastq", "fastq/sanger_full_range_original_sanger.fastq",
                           "fasta/dups.fasta", "fasta/wisteria.nu"})
    ExpectRecordsStreamAsWhole(TestDataPath(name));
  // Records across many blocks, some of them longer than a block, with blank
  // lines, wrapped sequence and quality lines and CR LF ends.
  std::string fastq;
  for (int r = 0; r < 9000; ++r) {
    // Records 7, 3007 and 6007 hold 1,200,000 bases, far longer than a block. The others hold 40
    // to 339.
    const size_t n = r % 3000 == 7 ? 1200000 : 40 + r % 300;
    std::string bases(n, "ACGT"[r % 4]), quals(n, static_cast<char>('!' + r % 60));
    // Bases are split in half and qualities at a third, so the two sets of lines wrap differently.
    // Each record with r divisible by 5 is followed by a blank line.
    fastq += "@read" + std::to_string(r) + " x\r\n" + bases.substr(0, n / 2) + "\r\n" + bases.substr(n / 2) +
             "\r\n+\r\n" + quals.substr(0, n / 3) + "\r\n" + quals.substr(n / 3) + (r % 5 ? "\r\n" : "\r\n\r\n");
  }
  ScratchFile big(fastq, "big.fastq");
  ExpectRecordsStreamAsWhole(big.Path());
  std::string fasta;
  for (int r = 0; r < 20000; ++r)
    fasta += ">r" + std::to_string(r) + (r % 9 ? "\n" : "\n>joined header\n") + std::string(60 + r % 200, 'G') + "\n";
  ScratchFile multi(fasta, "big.fasta");
  ExpectRecordsStreamAsWhole(multi.Path());
}
