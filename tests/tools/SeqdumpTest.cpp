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

// Memory running out while a file is read is that file's error, as a
// refused file is, never an abort.
TEST(Seqdump, MemoryRunningOutIsTheFilesError) {
#ifdef TESSARIN_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit leaves";
#else
  std::string text = ">big\n";
  std::mt19937 rng(5);
  std::string line(60, 'A');
  for (int i = 0; i < 700000; ++i) {
    for (char& c : line) c = "ACGT"[rng() % 4];
    text += line + "\n";
  }
  ScratchFile f(text, "big.fa");
  text.clear();
  // The output (the residues line is 42 MB when it reads) goes to a file,
  // of which only the starts of the lines are looked at. The limit is below
  // what the residues alone take, however lean the reading, and far above
  // what seqdump takes to start.
  const std::string printed = f.Path() + ".out";
  int status = -1;
  std::string out = RunCommand("ulimit -v 40000; " + std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(f.Path()) +
                                   " >" + ShellQuote(printed) + " 2>&1; s=$?; cut -c1-100 " + ShellQuote(printed) +
                                   "; rm -f " + ShellQuote(printed) + "; exit $s",
                               &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("\nerror\tOut of memory.\n"), std::string::npos) << out;
#endif
}
