// seqdump's reading of every real sequence text file against Biopython.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <vector>

#include "support/TestData.h"

namespace {

// The qualities field holds the space-separated values as printed, or "-" for none. That is how
// seqdump, the Biopython oracle and the seqret reading all leave a record without qualities.
struct DumpedRecord {
  std::string name, residues, qualities;
};
// Type stays -1 when no "type" line appears, and error stays empty when no "error" line appears. A
// failed run therefore shows up as a mismatch against the table rather than as a crash.
struct Dumped {
  int type = -1;
  std::string error;
  std::vector<DumpedRecord> records;
};

// The exit status is ignored here; a refused file shows only through its "error" line. Keys it
// does not know are skipped, and each "residues" or "qualities" line fills in the record opened by
// the last "record" line.
Dumped RunSeqdump(const std::string& path) {
  Dumped d;
  std::istringstream lines(RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path)));
  for (std::string line; std::getline(lines, line);) {
    size_t tab = line.find('\t');
    // A line without a tab gets an empty value. For "record\t0\tfwd", the key is "record" and the
    // value is "0\tfwd".
    std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    // The record's name is what follows the index's tab: from the value "0\tfwd" it takes "fwd".
    if (key == "type") d.type = std::stoi(value);
    if (key == "error") d.error = value;
    // A record without a "qualities" line has none.
    if (key == "record") d.records.push_back({value.substr(value.find('\t') + 1), "", "-"});
    if (key == "residues") d.records.back().residues = value;
    if (key == "qualities") d.records.back().qualities = value;
  }
  return d;
}

// Biopython's reading: one "name<TAB>letters<TAB>qualities" line per record,
// letters upper-cased and kept to letters and '*' as the program keeps them.
constexpr const char* kOracle = R"(
import sys
from Bio import SeqIO
fmt, first, path = sys.argv[1], sys.argv[2] == "1", sys.argv[3]
for r in SeqIO.parse(path, fmt):
    seq = "".join(c for c in str(r.seq).upper() if c.isalpha() or c == "*")
    if fmt == "fasta" and not seq:
        continue  # the program joins a header without letters to the next record
    q = r.letter_annotations.get("phred_quality")
    q = " ".join(map(str, q)) if q and any(v > 1 for v in q) else "-"
    name = r.id if fmt in ("fasta", "fastq") else r.name
    print(name + "\t" + seq + "\t" + q)
    if first:
        break
)";

// Writes the oracle script to a scratch file and runs it with the format, "1" or "0", and the
// path. Each output line is split at its first two tabs: "fwd\tACGT\t-" becomes {"fwd", "ACGT",
// "-"}.
std::vector<DumpedRecord> RunBiopython(const std::string& format, bool firstOnly, const std::string& path) {
  ScratchFile script(std::string(kOracle), "oracle.py");
  std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(script.Path()) + " " + format + " " +
                                      (firstOnly ? "1 " : "0 ") + ShellQuote(path)));
  std::vector<DumpedRecord> records;
  for (std::string line; std::getline(lines, line);) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    records.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return records;
}

// EMBOSS's reading through seqret: name and letters of each entry, upper-cased.
std::vector<DumpedRecord> RunSeqret(const std::string& format, const std::string& path) {
  // seqret reads the file as "format::path" and writes FASTA to standard output; its messages go
  // to /dev/null. No output gives no records.
  std::istringstream lines(RunCommand("seqret -auto -sequence " + ShellQuote(format + "::" + path) +
                                      " -outseq stdout -osformat2 fasta 2>/dev/null"));
  std::vector<DumpedRecord> records;
  for (std::string line; std::getline(lines, line);) {
    // A '>' line opens a record named by the text up to the first space. For ">AB1 desc" the name
    // is "AB1"; with no space, the name is the rest of the line.
    if (!line.empty() && line[0] == '>') {
      records.push_back({line.substr(1, line.find(' ') - 1), "", "-"});
      continue;
    }
    // Letters before any header are dropped, and whitespace between sequence lines is skipped.
    // What remains is upper-cased to match the Biopython oracle's letters.
    for (char c : line)
      if (!records.empty() && !std::isspace(static_cast<unsigned char>(c)))
        records.back().residues += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return records;
}

// The oracles give upper-case letters while seqdump keeps residues as stored. Residues therefore
// go through this before comparison, and names go through it on both sides when compared with
// EMBOSS.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One data file and what seqdump must print for it. Type is the code expected on the "type" line.
struct TextFileCase {
  const char* file;
  int type;
  const char* format;  // Biopython's format name, or null when it has no reader for it
  bool firstOnly;      // the program reads the first entry of a headed file
  // Without Biopython: EMBOSS's format name for seqret, or the name of an
  // entry that holds no sequence at all.
  const char* seqret = nullptr;
  const char* emptyEntry = nullptr;
};

// A row with a null Biopython format must name either a seqret format or an empty entry; the test
// asserts that one of them is set.
const TextFileCase kTextFiles[] = {
    {"fasta/dups.fasta", 18, "fasta", false},
    {"fasta/elderberry.nu", 18, "fasta", false},
    {"fasta/f002", 18, "fasta", false},
    {"fasta/fa01", 34, "fasta", false},
    {"fasta/loveliesbleeding.pro", 34, "fasta", false},
    {"fasta/rose.pro", 34, "fasta", false},
    {"fasta/wisteria.nu", 18, "fasta", false},
    {"fastq/example.fastq", 22, "fastq", false},
    {"fastq/example_dos.fastq", 22, "fastq", false},
    {"fastq/longreads_original_sanger.fastq", 22, "fastq", false},
    {"fastq/misc_dna_original_sanger.fastq", 22, "fastq", false},
    {"fastq/misc_rna_original_sanger.fastq", 22, "fastq", false},
    {"fastq/sanger_full_range_original_sanger.fastq", 22, "fastq", false},
    {"fastq/tricky.fastq", 22, "fastq", false},
    {"fastq/wrapping_original_sanger.fastq", 22, "fastq", false},
    {"fastq/zero_length.fastq", 22, "fastq", false},
    {"genbank/1MRR_A.gp", 33, "genbank", true},
    {"genbank/NC_005816.gb", 17, "genbank", true},
    {"genbank/blank_seq.gb", 33, "genbank", true},
    {"genbank/cor6_6.gb", 17, "genbank", true},
    {"genbank/extra_keywords.gb", 17, "genbank", true},
    {"genbank/iro.gb", 17, "genbank", true},
    {"genbank/no_origin_no_end.gb", 17, nullptr, true, nullptr, "AB070938"},
    {"genbank/noref.gb", 17, "genbank", true},
    {"genbank/origin_line.gb", 17, "genbank", true},
    {"genbank/pBAD30.gb", 17, "genbank", true},
    {"genbank/protein_refseq.gb", 33, "genbank", true},
    {"embl/AAA03323.embl", 16, "embl", true},
    {"embl/SC10H5.embl", 16, "embl", true},
    {"embl/TRBG361.embl", 16, "embl", true},
    {"embl/U87107.embl", 16, "embl", true},
    {"embl/patents.embl", 32, nullptr, true, nullptr, "NRP00000001"},
    {"swissprot/O23729.txt", 32, "swiss", true},
    {"swissprot/P04439.txt", 32, "swiss", true},
    {"swissprot/P0A186.txt", 32, "swiss", true},
    {"swissprot/multi_ex.txt", 32, "swiss", true},
    {"swissprot/roa1.swiss", 32, nullptr, true, "swiss"},  // Biopython refuses its GN line
    {"swissprot/sp012", 32, "swiss", true},
    {"gcg/test.gcg", 35, nullptr, true, "gcg"},
    {"gcg/test_badlf.gcg", 35, nullptr, true, "gcg"},
};

}  // namespace

TEST(SeqdumpText, EveryTextFileMatchesBiopython) {
  for (const TextFileCase& c : kTextFiles) {
    SCOPED_TRACE(c.file);
    std::string path = TestDataPath(c.file);
    Dumped d = RunSeqdump(path);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.error, "");
    // Without Biopython, seqdump must give exactly one record. The loop moves on when there is
    // none, so nothing below indexes an empty list.
    if (!c.format) {
      EXPECT_EQ(d.records.size(), 1u);
      ASSERT_TRUE(c.seqret || c.emptyEntry) << "a file without an oracle";
      if (d.records.empty()) continue;
      // The file's one entry has no sequence: only its name and empty residues are checked.
      if (c.emptyEntry) {
        EXPECT_EQ(d.records[0].name, c.emptyEntry);
        EXPECT_EQ(d.records[0].residues, "");
        continue;
      }
      // Only seqret's first entry is compared, with names compared case-insensitively.
      std::vector<DumpedRecord> emboss = RunSeqret(c.seqret, path);
      ASSERT_FALSE(emboss.empty());
      EXPECT_EQ(Upper(d.records[0].name), Upper(emboss[0].name));
      EXPECT_EQ(Upper(d.records[0].residues), emboss[0].residues);
      continue;
    }
    // firstOnly makes the oracle stop after its first entry, matching the program's reading of
    // headed files. The record count is asserted so the loop below can index both lists.
    std::vector<DumpedRecord> expected = RunBiopython(c.format, c.firstOnly, path);
    ASSERT_EQ(d.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(d.records[i].name, expected[i].name);
      EXPECT_EQ(Upper(d.records[i].residues), expected[i].residues);
      // Qualities are compared as text. The oracle prints "-" when every value is at most 1, which
      // lines up with seqdump printing no line for such a record.
      EXPECT_EQ(d.records[i].qualities, expected[i].qualities);
    }
  }
}

TEST(SeqdumpText, GcgFilesMatchEmboss) {
  // EMBOSS reads GCG single-sequence files; Biopython does not.
  for (const char* file : {"gcg/test.gcg", "gcg/test_badlf.gcg"}) {
    SCOPED_TRACE(file);
    std::string path = TestDataPath(file);
    // infoseq prints the name, type and length of the sequence, read here as three words. If it
    // prints nothing, name and type stay empty and length 0, so the checks below fail rather than
    // pass.
    std::string info = RunCommand("infoseq -auto -nohead -only -name -length -type " + ShellQuote(path) + " 2>/dev/null");
    std::istringstream words(info);
    std::string name, type;
    size_t length = 0;
    words >> name >> type >> length;
    Dumped d = RunSeqdump(path);
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(Upper(d.records[0].name), Upper(name));
    // The length is checked against both seqdump's residues and seqret's letters, so the three
    // readings must agree.
    EXPECT_EQ(d.records[0].residues.size(), length);
    EXPECT_EQ(type, "P");
    EXPECT_EQ(d.type, 35);  // the program's own reading: a protein GCG file
    std::vector<DumpedRecord> emboss = RunSeqret("gcg", path);
    ASSERT_EQ(emboss.size(), 1u);
    EXPECT_EQ(Upper(d.records[0].residues), emboss[0].residues);
    EXPECT_EQ(emboss[0].residues.size(), length);
  }
}

TEST(SeqdumpText, EveryBrokenFastqIsRefused) {
  for (const char* file : {"error_double_seq", "error_long_qual", "error_no_qual", "error_qual_null",
                           "error_short_qual", "error_trunc_at_qual", "error_trunc_in_title"}) {
    SCOPED_TRACE(file);
    std::string path = TestDataPath(std::string("fastq/") + file + ".fastq");
    Dumped d = RunSeqdump(path);
    // Each broken FASTQ must give the corrupted-data error and no record lines at all, not the
    // records read before the fault.
    EXPECT_NE(d.error.find("is not a recognised file type or the data is corrupted"), std::string::npos);
    EXPECT_TRUE(d.records.empty());
  }
}
