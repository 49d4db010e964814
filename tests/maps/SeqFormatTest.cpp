/*
 * Tests the sequence formatter. It checks text lines for nucleotides and proteins, with blocks,
 * numbering and translation rows, against fixed strings and against EMBOSS transeq. PDF output is
 * checked with poppler and qpdf where installed, along with the margin check that refuses pages
 * without room. Format settings are loaded with out-of-range values clamped, then saved and read
 * back. Helpers build sequences in memory, read records from test data and split the formatter's
 * output into CR LF lines.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "maps/PdfFile.h"
#include "maps/SeqFormat.h"
#include "platform/core/SettingsStore.h"
#include "seqdata/GeneticCode.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "support/TestData.h"

namespace {

// The standard code, as every test here translates with it.
void LoadCodes() {
  // The static initialiser runs the load once per process however many tests call this; the path
  // given names no existing file.
  static const bool loaded = (LoadGeneticCodesFrom("/nonexistent/Tessarin.gc"), true);
  (void)loaded;
}

CNucSequence Nuc(const std::string& residues) {
  CNucSequence s;
  s.ReplaceRange(0, 0, int64_t(residues.size()));
  std::copy(residues.begin(), residues.end(), s.GetResidueBuffer());
  return s;
}

CNucSequence ReadRecord(const std::string& relative) {
  CNucSequence seq;
  std::u16string name;
  bool reversed = false;
  CInputFile file;
  file.OpenAndDetectType(TestDataPath(relative));
  file.ImportSequence(seq, name, nullptr, reversed);
  return seq;
}

// Splits on CR LF and fails the test if text ends without one; no empty line is added after the
// last terminator because the loop stops at the end of the text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// The five cases cover each numbering side, unlimited blocks, an empty range and a range running
// past the end.
TEST(SeqFormat, NucleotideLines) {
  const CNucSequence seq = Nuc(Repeat("ACGTACGTAC", 100));  // 1,000 bases
  struct Case {
    const char* name;
    int64_t from, to, block;
    int lineLength, numbers;
    std::vector<std::string> first;  // the first lines
    size_t lines;
    std::string last;
  } cases[] = {
      {"seven blocks of ten, left numbers", -1, 0, 10, 80, kNumbersLeft,
       {"   1 " + Repeat("ACGTACGTAC ", 6) + "ACGTACGTAC", "  71 " + Repeat("ACGTACGTAC ", 6) + "ACGTACGTAC"}, 15,
       " 981 ACGTACGTAC ACGTACGTAC"},
      {"right numbers pad the short block", 0, 23, 10, 40, kNumbersRight,
       {"ACGTACGTAC ACGTACGTAC ACG        23"}, 1, "ACGTACGTAC ACGTACGTAC ACG        23"},
      {"no numbers, unlimited blocks", 0, 50, kUnlimitedBlock, 20, kNumbersNone,
       {"ACGTACGTACACGTACGTAC"}, 3, "ACGTACGTAC"},
      {"empty range", 5, 5, 10, 80, kNumbersLeft, {}, 0, ""},
      {"selection past the end", 995, 2000, 3, 10, kNumbersLeft, {"1 CGT AC"}, 1, "1 CGT AC"},
  };
  // Case 1: from -1 formats the whole sequence, so 1,000 bases at 70 a line give 15 lines, the
  // last holding bases 981 to 1000. Case 5: the range 995 to 2000 is cut at 1,000, so the five
  // bases CGTAC print as blocks of three numbered from 1 within the range.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A translate argument of 0 here means only residue lines are expected.
    auto lines = Lines(FormatNucText(seq, c.from, c.to, c.block, c.lineLength, 0, c.numbers, 0));
    ASSERT_EQ(lines.size(), c.lines);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(lines[i], c.first[i]);
    if (c.lines) {
      EXPECT_EQ(lines.back(), c.last);
    }
  }
}

TEST(SeqFormat, TranslationRowsStandUnderTheirCodons) {
  LoadCodes();
  const CNucSequence seq = Nuc("ATGGCCATTGTAATGGGCCGCTGA");
  // Three frames of a range starting at position 1: frame 0's first codon
  // starts at position 3, the range's third residue.
  auto lines = Lines(FormatNucText(seq, 1, 24, 10, 80, 1, kNumbersLeft, 0));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " 1 TGGCCATTGT AATGGGCCGC TGA");
  EXPECT_EQ(lines[1], "     A  I  V   M  G  R   *");
  EXPECT_EQ(lines[2], "   W  P  L  *   W  A  A   ");
  EXPECT_EQ(lines[3], "    G  H  C   N  G  P  L  ");
  // Two residues: the line and empty rows.
  lines = Lines(FormatNucText(seq, 0, 2, 10, 80, 1, kNumbersLeft, 0));
  // Two residues make no whole codon, so each of the three frame rows holds only the blank prefix.
  EXPECT_EQ(lines, (std::vector<std::string>{"1 AT", "  ", "  ", "  "}));
}

// The frames against EMBOSS transeq on real records.
TEST(SeqFormat, TranslationMatchesTranseq) {
  if (RunCommand("command -v transeq").empty()) GTEST_SKIP() << "EMBOSS not installed";
  LoadCodes();
  for (const char* record : {"fasta/elderberry.nu", "genbank/NC_005816.gb"}) {
    SCOPED_TRACE(record);
    const CNucSequence seq = ReadRecord(record);
    ASSERT_GT(seq.GetLength(), 100);
    const std::string text = FormatNucText(seq, -1, 0, kUnlimitedBlock, 60, 1, kNumbersNone, 0);
    std::vector<std::string> frames(3);
    auto lines = Lines(text);
    // Each residue line is followed by three translation rows. Reading every third character of
    // row f, starting at column f, rebuilds frame f as one string.
    for (size_t i = 0; i + 3 < lines.size(); i += 4)
      for (int f = 0; f < 3; ++f) {
        std::string row = lines[i + 1 + size_t(f)];
        for (size_t k = size_t(f); k < row.size(); k += 3) frames[size_t(f)] += row[k];
      }
    ScratchFile fasta(">s\n" + std::string(seq.GetResidues()) + "\n", "s.fasta");
    for (int f = 0; f < 3; ++f) {
      std::string out = RunCommand("transeq -auto -frame " + std::to_string(f + 1) + " -sequence " +
                                   ShellQuote(fasta.Path()) + " -outseq stdout");
      std::string expected;
      std::istringstream in(out);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '>') expected += line;
      std::string ours = frames[size_t(f)];
      // B and Z become X, so ambiguous translations compare equal to transeq's X.
      for (char& c : ours)
        if (c == 'B' || c == 'Z') c = 'X';
      // transeq translates a last partial codon as X; the rows leave it out.
      EXPECT_EQ(ours, expected.substr(0, ours.size())) << "frame " << f + 1;
      // Our frame may be at most one residue shorter than transeq's, which covers the last partial
      // codon.
      EXPECT_GE(ours.size() + 1, expected.size());
    }
  }
}

TEST(SeqFormat, ProteinLines) {
  CProtSequence prot;
  const std::string residues = Repeat("MKV", 10);
  prot.ReplaceRange(0, 0, int64_t(residues.size()));
  std::copy(residues.begin(), residues.end(), prot.GetResidueBuffer());
  // Width 2, blocks of 10: (24 - 2) / 11 = 2 blocks a line, no padding.
  auto lines = Lines(FormatProtText(prot, -1, 0, 10, 24, kNumbersRight));
  EXPECT_EQ(lines, (std::vector<std::string>{"MKVMKVMKVM KVMKVMKVMK 20", "VMKVMKVMKV 30"}));
}

std::string PdfInfo(const std::string& path) { return RunCommand("pdfinfo " + ShellQuote(path) + " 2>&1 | tr -s ' '"); }

TEST(SeqFormat, PdfPagesPassTheReaders) {
  if (RunCommand("command -v pdfinfo").empty()) GTEST_SKIP() << "poppler-utils not installed";
  LoadCodes();
  CFormatSettings s;
  s.paper = 2;  // A4
  s.translate = 1;
  s.colBases = 4;  // blocks of 10
  const CNucSequence seq = ReadRecord("genbank/NC_005816.gb");
  auto pdf = BuildFormattedPdf(seq, s, 0);
  ASSERT_NE(pdf, nullptr);
  ScratchFile file(std::string(), "seq.pdf");
  pdf->Write(file.Path());
  std::string info = PdfInfo(file.Path());
  EXPECT_NE(info.find("PDF version: 1.4\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 595 x 841 pts"), std::string::npos) << info;
  // 25 mm margins: 160 mm of line, 453 points / 7.2 - 4 = 58 characters,
  // five blocks of ten; 36 points a line from 770 down to 107.
  const int lines = int((seq.GetLength() + 49) / 50);
  const int perPage = (770 - 107) / 36 + 1;
  EXPECT_NE(info.find("Pages: " + std::to_string((lines + perPage - 1) / perPage) + "\n"), std::string::npos) << info;
  std::string text = RunCommand("pdftotext -layout -l 1 " + ShellQuote(file.Path()) + " -");
  // The first page must show position 1 followed by the first two blocks of ten bases.
  EXPECT_NE(text.find(" 1 " + std::string(seq.GetResidues(), 10) + " " + std::string(seq.GetResidues() + 10, 10)), std::string::npos) << text;
  // qpdf is optional; when present, its structure check must exit with status 0.
  if (!RunCommand("command -v qpdf").empty()) {
    int status = -1;
    std::string check = RunCommand("qpdf --check " + ShellQuote(file.Path()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
  }

  // An empty sequence still gives a page.
  auto empty = BuildFormattedPdf(CNucSequence(), s, 0);
  ASSERT_NE(empty, nullptr);
  ScratchFile emptyFile(std::string(), "empty.pdf");
  empty->Write(emptyFile.Path());
  EXPECT_NE(PdfInfo(emptyFile.Path()).find("Pages: 1\n"), std::string::npos);
}

TEST(SeqFormat, MarginsWithoutRoomAreRefused) {
  struct Case {
    int left, top, right, bottom;
    bool fits;
  } cases[] = {
      {25, 25, 25, 25, true},
      {100, 25, 100, 25, false},  // no block on a line
      {0, 150, 0, 150, false},    // no line on a page
      {255, 255, 255, 255, false},
      {0, 0, 0, 0, true},
  };
  const CNucSequence seq = Nuc("ACGTACGTACGT");
  // FormatPdfFits and BuildFormattedPdf must agree on every case, so an oversized margin yields no
  // PDF rather than an empty layout.
  for (const Case& c : cases) {
    CFormatSettings s;
    s.paper = 2;
    s.SetMargin(0, c.left);
    s.SetMargin(1, c.top);
    s.SetMargin(2, c.right);
    s.SetMargin(3, c.bottom);
    EXPECT_EQ(FormatPdfFits(s, seq.GetLength()), c.fits) << c.left << " " << c.top;
    EXPECT_EQ(BuildFormattedPdf(seq, s, 0) != nullptr, c.fits);
  }
}

TEST(SeqFormat, SettingsLoadRules) {
  ScratchFile conf(std::string(), "Tessarin.conf");
  CSettingsStore store(conf.Path());
  store.WriteProfileInt(u"Settings2", u"FmtLineLength", 1);
  store.WriteProfileInt(u"Settings2", u"ColBases", -4);
  store.WriteProfileInt(u"Settings2", u"FmtPaper", 7);
  store.WriteProfileInt(u"Settings2", u"FmtMargins", 0x0A141E28);
  CFormatSettings s;
  // Out-of-range values are corrected on load: line length 1 becomes 3, a negative column setting
  // becomes 0, and paper 7 becomes the default. The packed margins are read one byte each, with
  // the lowest byte as margin 0.
  LoadFormatSettings(store, s);
  EXPECT_EQ(s.lineLength, 3);
  EXPECT_EQ(s.colBases, 0);
  EXPECT_EQ(s.paper, DefaultPaperIndex());
  EXPECT_EQ(s.Margin(0), 40);
  EXPECT_EQ(s.Margin(1), 30);
  EXPECT_EQ(s.Margin(2), 20);
  EXPECT_EQ(s.Margin(3), 10);
  s.paper = 3;
  // Saving and reloading must return the same paper and packed margins unchanged.
  SaveFormatSettings(store, s);
  CFormatSettings back;
  LoadFormatSettings(store, back);
  EXPECT_EQ(back.paper, 3);
  EXPECT_EQ(back.margins, s.margins);
}

}  // namespace
