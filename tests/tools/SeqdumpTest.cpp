#include <gtest/gtest.h>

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
