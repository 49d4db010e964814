#include <gtest/gtest.h>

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
