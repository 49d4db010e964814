#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/TestData.h"

TEST(Seqdump, PrintsFileLinesAndErrors) {
  int status = -1;
  std::string real = TestDataPath("fasta/f002");
  std::string out = RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(real), &status);
  EXPECT_EQ(status, 0);
  size_t size = ReadAllBytes(real).size();
  EXPECT_EQ(out.substr(0, out.find("\ntype")), "file\t" + real + "\nlength\t" + std::to_string(size));
  out = RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(real) + " /nonexistent.ab1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("file\t/nonexistent.ab1\nerror\t\"/nonexistent.ab1\""), std::string::npos) << out;
}

// --help and -h print the usage and read nothing, wherever they stand. A
// file of no type the program recognises is not a file read: a line on
// standard error names it and the status says it failed.
TEST(Seqdump, AnswersHelpAndFailsOnAFileItDoesNotRecognise) {
  const std::string seqdump = TESSARIN_SEQDUMP;
  const std::string real = ShellQuote(TestDataPath("fasta/f002"));
  int status = -1;
  const std::string usage = RunCommand(seqdump + " --help 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(usage.rfind("Usage: seqdump [--type=N] [--orfs=N] [--sites] FILE...\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("\nExit status "), std::string::npos) << usage;
  EXPECT_EQ(RunCommand(seqdump + " -h 2>&1", &status), usage);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunCommand(seqdump + " " + real + " --help 2>/dev/null", &status), usage);
  EXPECT_EQ(status, 0);

  std::vector<uint8_t> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t((i * 7919) >> 3 | 0x80);
  ScratchFile unknown(garbage, "unknown.bin");
  const std::string both = seqdump + " " + ShellQuote(unknown.Path()) + " " + real;
  const std::string printed = RunCommand(both + " 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(printed.find("\ntype\t0\nfile\t"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\nresidues\t"), std::string::npos) << printed;  // the next file is still read
  const std::string said = RunCommand(both + " 2>&1 >/dev/null");
  EXPECT_EQ(said, "seqdump: " + unknown.Path() + ": not a file type the program recognises; nothing read\n");
  RunCommand(seqdump + " " + real + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
}

TEST(Seqdump, OrfLinesFollowEachNucleotideRecord) {
  // Whole sequence, both strands, standard code; 1-based inclusive, the
  // reverse strand's first base the higher one.
  ScratchFile f(std::string(">fwd\nATGAAATAG\n>rev\nCTATTTCAT\n"), "orfs.fa");
  int status = -1;
  std::string out = RunCommand(std::string(TESSARIN_SEQDUMP) + " --orfs=6 " + ShellQuote(f.Path()), &status);
  EXPECT_EQ(status, 0);
  std::string orfs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("record", 0) == 0 || line.rfind("orf", 0) == 0) orfs += line + "\n";
  EXPECT_EQ(orfs,
            "record\t0\tfwd\norf\t+\t1 6\norf\t+\t3 8\norf\t-\t8 3\norf\t-\t7 2\norf\t-\t9 1\n"
            "record\t1\trev\norf\t+\t2 7\norf\t+\t3 8\norf\t+\t1 9\norf\t-\t9 4\norf\t-\t7 2\n");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARIN_SANITIZED 1
#endif
#endif

#ifndef TESSARIN_SANITIZED
namespace {
// A one-record FASTA file of 42 MB of random bases, 60 a line.
std::string BigFastaText() {
  std::string text = ">big\n";
  std::mt19937 rng(5);
  std::string line(60, 'A');
  for (int i = 0; i < 700000; ++i) {
    for (char& c : line) c = "ACGT"[rng() % 4];
    text += line + "\n";
  }
  return text;
}

// seqdump on path with its address space limited to limitKb; the output
// (the residues line is 42 MB when it reads) goes to a file, of which only
// the first 100 characters of each line come back.
std::string RunLimited(const std::string& path, int limitKb, int* status) {
  const std::string printed = path + ".out";
  return RunCommand("ulimit -v " + std::to_string(limitKb) + "; " + std::string(TESSARIN_SEQDUMP) + " " +
                        ShellQuote(path) + " >" + ShellQuote(printed) + " 2>&1; s=$?; cut -c1-100 " +
                        ShellQuote(printed) + "; rm -f " + ShellQuote(printed) + "; exit $s",
                    status);
}
}  // namespace
#endif

// Memory running out while a file is read is that file's error, as a
// refused file is, never an abort. The limit is below what the residues
// alone take, however lean the reading, and far above what seqdump takes to
// start. A limit of about twice the residues is enough: the file is read a
// block at a time, never held whole beside them, and a sequence without
// qualities is never given a line of zeros.
TEST(Seqdump, MemoryRunningOutIsTheFilesError) {
#ifdef TESSARIN_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit leaves";
#else
  ScratchFile f(BigFastaText(), "big.fa");
  int status = -1;
  std::string out = RunLimited(f.Path(), 40000, &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("\nerror\tOut of memory.\n"), std::string::npos) << out;

  out = RunLimited(f.Path(), 100000, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\nresidues\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\ntrims\t-1 -1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nqualities"), std::string::npos) << out;
#endif
}

// A FASTA file of one record is read a block at a time, the record among
// others from the whole text: both give the same lines for it.
TEST(Seqdump, OneRecordFastaReadsAsTheSameRecordAmongOthers) {
  auto recordLines = [](const std::string& text) {
    ScratchFile f(text, "one.fa");
    int status = -1;
    std::istringstream lines(RunCommand(std::string(TESSARIN_SEQDUMP) + " --sites " + ShellQuote(f.Path()), &status));
    EXPECT_EQ(status, 0);
    std::string kept;
    int records = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("record\t", 0) == 0) ++records;
      if (records == 1) kept += line + "\n";
    }
    return kept;
  };
  std::string blocks = ">long record\n";
  for (int i = 0; i < 40000; ++i) blocks += "GAATTCACGTTTAAACGG\r\n";
  const std::string texts[] = {
      ">r1 a description\nACGTNNacgt\nGGGCCC\n",
      "\xEF\xBB\xBF>r2\r\nACGT\r\n\r\nTTTT",  // byte-order mark, CR LF, a blank line, no final LF
      ">r3\nAC GT 12 *-\n\n\nGATC\n\n",
      ">r4\rGGGAATTCCC\rAAGCTT\r",  // old Mac line ends
      blocks,                        // a record of several blocks
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const std::string alone = recordLines(text);
    EXPECT_NE(alone.find("\nresidues\t"), std::string::npos) << alone;
    const std::string ending = text.back() == '\n' || text.back() == '\r' ? "" : "\n";
    EXPECT_EQ(alone, recordLines(text + ending + ">other\nACGT\n"));
  }
}
