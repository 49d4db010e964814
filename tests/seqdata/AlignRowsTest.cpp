// The alignment content: the ".gln" file, the ".aln" import checked against
// Biopython and real clustalw output, shading and identity.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "appcore/FileExceptions.h"
#include "appcore/LogDocument.h"
#include "seqdata/AlignRows.h"
#include "platform/core/File.h"
#include "platform/core/Text.h"
#include "seqdata/InputFile.h"
#include "seqdata/Sequence.h"
#include "seqdata/AlignTestSupport.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

// The inner scope closes the CFile, so its bytes reach the disk before they are read back.
std::vector<uint8_t> Saved(CAlignRows& a) {
  ScratchFile f(std::vector<uint8_t>{}, "out.gln");
  {
    CFile out(f.Path(), CFile::modeCreate | CFile::modeWrite);
    a.Write(out);
  }
  return ReadAllBytes(f.Path());
}

// Reads a ".gln" the way the open path does: recognition, then the kind's reader.
std::unique_ptr<CAlignRows> Load(const std::string& path) {
  CInputFile file(path);
  // The length is taken before detection, as on the open path.
  file.TakeLength();
  file.m_nFileType = file.DetectFileType();
  // Any other detected kind is refused as an invalid file.
  if (file.m_nFileType != kFileNucAlignment && file.m_nFileType != kFileProtAlignment)
    throw CInvalidFileException(path);
  auto rows = std::make_unique<CAlignRows>(file.m_nFileType == kFileProtAlignment);
  rows->Read(file);
  return rows;
}

// The residue view includes gap characters, so rows compare as gapped text.
std::string Row(const CAlignRows& a, int r) { return std::string(a.GetRowSequence(r).GetResidueView()); }
std::string Name(const CAlignRows& a, int r) { return Utf16ToUtf8(a.GetRowRecord(r).m_name); }

// Biopython's reading of a clustal file: one "name<TAB>row" line per row.
// Without a status a failed read is a test failure.
std::string BiopythonRows(const std::string& path, int* failed = nullptr) {
  int status = -1;
  std::string out = RunCommand(
      "/usr/bin/python3 -c \"import sys; from Bio import AlignIO\n"
      "for r in AlignIO.read(sys.argv[1], 'clustal'): print(r.id + '\\t' + str(r.seq))\" " +
          ShellQuote(path) + (failed ? " 2>/dev/null" : ""),
      &status);
  if (failed)
    *failed = status;
  else
    EXPECT_EQ(status, 0) << path;
  return out;
}

// Rows are printed in the same "name<TAB>row" form as the Biopython snippet, so the two outputs
// compare as strings.
std::string OurRows(const CAlignRows& a) {
  std::string out;
  for (int r = 0; r < a.GetRowCount(); ++r) out += Name(a, r) + "\t" + Row(a, r) + "\n";
  return out;
}

TEST(AlignFile, ProteinBytesAsWrittenAndReadBack) {
  CAlignRows a(true);
  SetAlignRows(a, {{u"ab", "MK-L"}, {u"x", "MKAL"}});
  // Four magic bytes, then two version bytes, then the row count as a little-endian 32-bit value.
  // Each row follows: the name's length in UTF-16 units, the name as UTF-16LE, the residue count,
  // then one byte per residue including gaps.
  std::vector<uint8_t> want = {'s', 'l', 'n', '2', 0x63, 0x01, 2, 0, 0, 0,
                               2, 0, 0, 0, 'a', 0, 'b', 0, 4, 0, 0, 0, 'M', 'K', '-', 'L',
                               1, 0, 0, 0, 'x', 0, 4, 0, 0, 0, 'M', 'K', 'A', 'L'};
  std::vector<uint8_t> bytes = Saved(a);
  EXPECT_EQ(bytes, want);
  ScratchFile f(bytes, "p.gln");
  auto back = Load(f.Path());
  ASSERT_TRUE(back->IsProtein());
  ASSERT_EQ(back->GetRowCount(), 2);
  EXPECT_EQ(OurRows(*back), "ab\tMK-L\nx\tMKAL\n");
}

TEST(AlignFile, NucleotideRoundTripKeepsRowsNamesAndQualities) {
  CAlignRows a(false);
  SetAlignRows(a, {{u"read F \u00e9", "ACGT-ACG"}, {u"read R", "AC-TTACG"}, {u"ref", "ACGTTAC-"}});
  // One quality value is given per column, eight for eight columns including the gap.
  static_cast<CNucSequenceBase&>(a.GetRowSequence(0)).SetQualities({20, 30, 40, 50, 0, 10, 20, 30});
  ScratchFile f(Saved(a), "n.gln");
  auto back = Load(f.Path());
  ASSERT_FALSE(back->IsProtein());
  EXPECT_EQ(OurRows(*back), OurRows(a));
  EXPECT_EQ(static_cast<CNucSequenceBase&>(back->GetRowSequence(0)).GetQualities(),
            (std::vector<uint8_t>{20, 30, 40, 50, 0, 10, 20, 30}));
  // Shading is recomputed on reading, so it must equal what the original rows produced.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(back->GetRowRecord(r).m_shading, a.GetRowRecord(r).m_shading);
}

// A row shorter than the others is filled with gaps, and the log says which.
TEST(AlignFile, AShortRowIsPaddedAndLogged) {
  // The reader writes warnings to the global log, which must be cleared before this local log goes
  // out of scope.
  CLogDocument log;
  g_pLogDoc = &log;
  struct Case {
    const char* name;
    std::string secondRow;
    const char* rows;
    bool logged;
  };
  const Case cases[] = {
      {"as long as the first", std::string("\4\0\0\0MKAL", 8), "ab\tMK-L\nx\tMKAL\n", false},
      {"two shorter", std::string("\2\0\0\0MK", 6), "ab\tMK-L\nx\tMK--\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length 32 is needed because of the embedded zeros. It covers the header, row "ab" and
    // the name of row "x", and the case then supplies that row's residue count and residues.
    const std::string bytes = std::string("sln2\x63\x01\2\0\0\0\2\0\0\0a\0b\0\4\0\0\0MK-L\1\0\0\0x\0", 32) + c.secondRow;
    ScratchFile f(std::vector<uint8_t>(bytes.begin(), bytes.end()), "p.gln");
    std::u16string before = log.GetText();
    auto back = Load(f.Path());
    EXPECT_EQ(OurRows(*back), c.rows);
    // Only text logged during this load is checked.
    std::string added = Utf16ToUtf8(log.GetText().substr(before.size()));
    EXPECT_EQ(added.find("Row \"x\" of \"" + f.Path() + "\" is shorter") != std::string::npos, c.logged) << added;
    // The row of full length must not be named in the log.
    EXPECT_EQ(added.find("\"ab\""), std::string::npos) << added;
  }
  g_pLogDoc = nullptr;
}

TEST(AlignFile, VersionsAndDamageAreRefusedCleanly) {
  CAlignRows a(false);
  SetAlignRows(a, {{u"one", "ACGT"}, {u"two", "AC--"}});
  const std::vector<uint8_t> good = Saved(a);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool versionError;
  };
  // Version bytes 63 01 read as 355, so changing the low byte gives 356. "Huge name" raises the
  // high byte of the first name's length. 10 + 4 + 6 + 3 reaches the high byte of the first
  // residue count, past the header, the name length and "one" in UTF-16.
  const Case cases[] = {
      {"version 356", [](auto& b) { b[4] = 0x64; }, true},
      {"row count -1", [](auto& b) { b[6] = b[7] = b[8] = b[9] = 0xFF; }, false},
      {"row count beyond the bytes", [](auto& b) { b[6] = 0x00; b[7] = 0x10; }, false},
      {"row count 3 of 2", [](auto& b) { b[6] = 3; }, false},
      {"row count 0x7F000002", [](auto& b) { b[9] = 0x7F; }, false},
      {"huge name", [](auto& b) { b[13] = 0x7F; }, false},
      {"huge sequence", [](auto& b) { b[10 + 4 + 6 + 3] = 0x7F; }, false},
      {"five bytes", [](auto& b) { b.resize(5); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ScratchFile f(bytes, "bad.gln");
    // A load that returns is a failure, and the exception kind must match the case.
    try {
      Load(f.Path());
      ADD_FAILURE() << "read";
    } catch (const CVersionFileException&) {
      EXPECT_TRUE(c.versionError);
    } catch (const CInvalidFileException&) {
      EXPECT_FALSE(c.versionError);
    }
  }
  // Every cut of a sound file is refused, never read past.
  for (size_t n = 0; n < good.size(); ++n) {
    ScratchFile f(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), "cut.gln");
    EXPECT_THROW(Load(f.Path()), CInvalidFileException) << n;
  }
  // Older versions still read (their names are UTF-8 with a byte count).
  std::vector<uint8_t> old = {'s', 'l', 'n', '2', 0x62, 0x01, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'M', 'K',
                              1, 0, 0, 0, 'b', 1, 0, 0, 0, 'M'};
  ScratchFile f(old, "old.gln");
  auto back = Load(f.Path());
  // The shorter row is padded so shading and drawing never read past it.
  EXPECT_EQ(OurRows(*back), "a\tMK\nb\tM-\n");
  // The padded row's shading has one entry per column of the padded length.
  EXPECT_EQ(back->GetRowRecord(1).m_shading.size(), 2u);
}

TEST(AlnImport, RealFilesReadAsBiopythonReadsThem) {
  int files = 0;
  for (const auto& e : fs::directory_iterator(TestDataPath("clustal"))) {
    SCOPED_TRACE(e.path().string());
    // The protein files are chosen by name, and all other files read as nucleotides.
    CAlignRows a(e.path().filename() == "protein.aln" || e.path().filename() == "clustalw.aln");
    ASSERT_TRUE(a.ImportClustalAln(e.path().string()));
    EXPECT_EQ(OurRows(a), BiopythonRows(e.path().string()));
    ++files;
  }
  // Requiring at least four files keeps an empty or missing folder from passing.
  EXPECT_GE(files, 4);
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadAllBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

using FastaRecord = std::pair<std::string, std::string>;  // first word of the title, residues

// Lines before the first title are skipped, and whitespace inside residue lines is dropped.
std::vector<FastaRecord> FastaRecords(const std::string& relative) {
  std::vector<FastaRecord> out;
  std::istringstream in(ReadText(TestDataPath(relative)));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '>') {
      // If no space, tab or CR follows the title, find_first_of gives npos, and the substring
      // takes the rest of the line.
      out.push_back({line.substr(1, line.find_first_of(" \t\r", 1) - 1), ""});
    } else if (!out.empty()) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) out.back().second += c;
    }
  }
  return out;
}

// Alignments made by the real clustalw from records of the shared data, read
// by us and by Biopython: the same names and gapped rows, at most 256 of them,
// and none from a file of fewer than two rows.
TEST(AlnImport, RealClustalwOutputReadsAsBiopythonReadsIt) {
  // command -v prints the program's path with a trailing newline, which is trimmed off.
  std::string clustalw = RunCommand("command -v clustalw");
  while (!clustalw.empty() && clustalw.back() == '\n') clustalw.pop_back();
  ASSERT_FALSE(clustalw.empty()) << "Debian's clustalw is installed by scripts/install-deps";

  const std::vector<FastaRecord> wisteria = FastaRecords("fasta/wisteria.nu");
  const std::vector<FastaRecord> elderberry = FastaRecords("fasta/elderberry.nu");
  ASSERT_EQ(wisteria.size(), 1u);
  ASSERT_EQ(elderberry.size(), 1u);
  std::vector<FastaRecord> slices;  // overlapping 40-base pieces of one record
  // The pieces start 7 bases apart, so neighbours share 33 bases and align.
  for (size_t i = 0; i < 300; ++i) slices.push_back({"w" + std::to_string(i), wisteria[0].second.substr(i * 7, 40)});

  struct Case {
    const char* what;
    std::vector<FastaRecord> records;
    bool protein;
    std::string options;
    int rows;  // that we import; 0 = refused
  };
  const Case cases[] = {
      {"three STS records: many blocks", FastaRecords("fasta/f002"), false, "", 3},
      {"two proteins with residue counts", FastaRecords("fasta/fa01"), true, "-SEQNOS=ON", 2},
      {"a first row named geneID, names cut at 30", {{"geneID", wisteria[0].second}, elderberry[0]}, false,
       "-OUTORDER=INPUT", 2},
      {"one sequence: clustalw leaves the file empty", wisteria, false, "", 0},
      {"300 rows with residue counts: the first 256 are kept", slices, false, "-SEQNOS=ON", 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fasta;
    for (const auto& [name, residues] : c.records) fasta += ">" + name + "\n" + residues + "\n";
    ScratchFile in(fasta, "in.fasta");
    const fs::path dir = fs::path(in.Path()).parent_path();
    const std::string aln = (dir / "out.aln").string();
    int status = -1;
    // -QUICKTREE is passed on every run, and clustalw's output is discarded; only the status and
    // the written file are checked.
    RunCommand(ShellQuote(clustalw) + " -INFILE=" + ShellQuote(in.Path()) + " -OUTFILE=" + ShellQuote(aln) +
                   (c.protein ? " -TYPE=PROTEIN" : " -TYPE=DNA") + " -QUICKTREE " + c.options + " >/dev/null 2>&1",
               &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(aln));

    int failed = 0;
    // Biopython may fail here, so its status is captured rather than asserted.
    std::string want = BiopythonRows(aln, &failed);
    CAlignRows a(c.protein);
    const bool ok = a.ImportClustalAln(aln);
    // For the one-sequence file, both Biopython and our import must refuse it.
    if (c.rows == 0) {
      EXPECT_NE(failed, 0) << want;
      EXPECT_FALSE(ok);
    } else {
      EXPECT_EQ(failed, 0);
      ASSERT_TRUE(ok);
      ASSERT_EQ(a.GetRowCount(), c.rows);
      // Biopython's first rows, as many as we keep.
      size_t end = 0;
      // end moves past one line break per kept row, so the substring is Biopython's first c.rows
      // lines.
      for (int r = 0; r < c.rows && end != std::string::npos; ++r) end = want.find('\n', end) + 1;
      EXPECT_EQ(OurRows(a), want.substr(0, end));
      // The file really holds several blocks of the first row.
      const std::string text = ReadText(aln);
      size_t blocks = 0;
      // Counting lines that start with the first name and a space shows that the rows were joined
      // across blocks.
      for (size_t at = text.find("\n" + Name(a, 0) + " "); at != std::string::npos;
           at = text.find("\n" + Name(a, 0) + " ", at + 1))
        ++blocks;
      EXPECT_GE(blocks, 2u);
    }
    // The output and the tree file that clustalw writes beside the input are removed, so the next
    // case starts without them.
    for (const char* made : {"out.aln", "in.dnd"}) fs::remove(dir / made);
  }
}

std::string Aln(const std::vector<std::string>& lines) {
  // The header line and two blank lines start each generated file, as in a clustal file.
  std::string s = "CLUSTAL W (1.83) multiple sequence alignment\n\n\n";
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(AlnImport, EdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    std::string rows;  // "" = refused
  };
  // 300 rows in two blocks, AC then GT, so each kept row must read ACGT.
  std::string many;
  for (int block = 0; block < 2; ++block) {
    for (int r = 0; r < 300; ++r) many += "s" + std::to_string(r) + "   " + (block ? "GT" : "AC") + "\n";
    many += "\n";
  }
  // Trailing residue counts and the conservation line are ignored. Short rows are filled with '-'.
  // A single sequence and an empty file are refused. A row named geneID is kept as a row.
  const Case cases[] = {
      {"residue counts after the residues", Aln({"a   ACGT--  4", "b   AC-TTT  5", "    ** *", "",
                                                  "a   GG  6", "b   GC  7"}),
       "a\tACGT--GG\nb\tAC-TTTGC\n"},
      {"rows of different lengths are padded", Aln({"a   ACGTAC", "b   AC", "", "a   TT", "b   "}),
       "a\tACGTACTT\nb\tAC------\n"},
      {"one sequence", Aln({"a   ACGT", "", "a   ACGT"}), ""},
      {"empty", "", ""},
      {"CR LF and lone CR line ends", "CLUSTAL\r\n\r\na  AC\rb  GT\r\n\r\na  A\r\nb  -\r\n", "a\tACA\nb\tGT-\n"},
      {"a row named geneID", Aln({"geneID   ACGT", "other    AC-T"}), "geneID\tACGT\nother\tAC-T\n"},
      {"truncated in a block", Aln({"a  AC", "b  GT", "", "a  TT"}), "a\tACTT\nb\tGT--\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile f(c.text, "x.aln");
    CAlignRows a(false);
    bool ok = a.ImportClustalAln(f.Path());
    EXPECT_EQ(ok, !c.rows.empty());
    if (ok) {
      EXPECT_EQ(OurRows(a), c.rows);
    }
  }
  // A file of 2 GB or more is refused before anything is read (sparse here).
  {
    ScratchFile big(std::string("CLUSTAL\n"), "big.aln");
    // resize_file extends the file with a hole, so no real disk space is used; the import must
    // throw CFileSizeException rather than return false.
    fs::resize_file(big.Path(), 0x7FFFFFFFull);
    CAlignRows a(false);
    EXPECT_THROW(a.ImportClustalAln(big.Path()), CFileSizeException);
  }
  ScratchFile f(Aln({many}), "many.aln");
  CAlignRows a(false);
  ASSERT_TRUE(a.ImportClustalAln(f.Path()));
  ASSERT_EQ(a.GetRowCount(), 256);
  // The last kept row is the 256th, and its two blocks are joined.
  EXPECT_EQ(Name(a, 255), "s255");
  EXPECT_EQ(Row(a, 255), "ACGT");
}

TEST(AlignShading, ColumnsAndIdentity) {
  struct Case {
    bool protein;
    std::vector<std::string> column;  // one residue per row
    std::vector<uint8_t> shades;
  };
  const Case cases[] = {
      {false, {"A", "A", "G", "G", "C"}, {Match, Match, Similar, Similar, Mismatch}},
      {false, {"A", "A", "A", "G", "C"}, {Match, Match, Match, Mismatch, Mismatch}},
      {false, {"-", "-", "-", "a", "A"}, {Match, Match, Match, Similar, Similar}},
      {true, {"S", "T", "A", "K"}, {Similar, Similar, Similar, Mismatch}},
      {true, {"M", "M", "I", "-"}, {Match, Match, Similar, Mismatch}},
      {true, {"W", "W", "W"}, {Match, Match, Match}},
  };
  for (const Case& c : cases) {
    CAlignRows a(c.protein);
    std::vector<std::pair<std::u16string, std::string>> rows;
    // Each row holds one residue, so a single column is shaded.
    for (const auto& r : c.column) rows.push_back({u"r", r});
    SetAlignRows(a, rows);
    std::vector<uint8_t> got;
    // m_shading[0] is the shade of that row's residue in column 0.
    for (int r = 0; r < a.GetRowCount(); ++r) got.push_back(a.GetRowRecord(r).m_shading[0]);
    EXPECT_EQ(got, c.shades) << c.column[0] << c.column[1];
  }
  struct Pair {
    bool protein;
    std::string a, b;
    int identity, similarity;
  };
  // Identity counts identical columns among those where either row has a residue: 3 of 6 gives 50.
  // Nucleotides report -1 for similarity.
  const Pair pairs[] = {
      {false, "--ACGT", "AAACGA", 50, -1},
      {false, "----", "ACGT", 0, -1},   // no residue in row 0: no overlap
      {false, "AC--", "--GT", 0, -1},   // rows side by side
      {true, "MKIW", "MRVL", 25, 75},   // K/R in QHRK, I/V in MILV, W and L in no one group
  };
  for (const Pair& p : pairs) {
    CAlignRows a(p.protein);
    SetAlignRows(a, {{u"a", p.a}, {u"b", p.b}});
    EXPECT_EQ(a.GetIdentity(), p.identity) << p.a << " " << p.b;
    EXPECT_EQ(a.GetSimilarity(), p.similarity) << p.a << " " << p.b;
  }
}

}  // namespace
