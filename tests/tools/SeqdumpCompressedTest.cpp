#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace {
// The keys of seqdump's lines, in order.
std::vector<std::string> Keys(const std::string& out) {
  std::vector<std::string> keys;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) keys.push_back(line.substr(0, line.find('\t')));
  return keys;
}
}  // namespace

TEST(Seqdump, PrintsZtrAndSffReads) {
  int status = -1;
  std::string out = RunCommand(std::string(TESSARIN_SEQDUMP) + " --type=66 " +
                                   ShellQuote(TestDataPath("ztr/3100.ztr")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Keys(out), (std::vector<std::string>{"file", "length", "type", "record", "residues", "qualities", "peaks",
                                                 "trims", "channel", "channel", "channel", "channel"}));
  EXPECT_NE(out.find("record\t0\t16S_S2_1387R\n"), std::string::npos);

  out = RunCommand(std::string(TESSARIN_SEQDUMP) + " --type=23 " +
                       ShellQuote(TestDataPath("sff/E3MFGYR02_index_in_middle.sff")), &status);
  EXPECT_EQ(status, 0);
  auto keys = Keys(out);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "record"), 10);
  EXPECT_NE(out.find("record\t9\tE3MFGYR02F7Z7G\n"), std::string::npos) << out.substr(out.size() - 400);
  EXPECT_NE(out.find("peaks\t-\ntrims\t4 264\n"), std::string::npos);

  // A damaged file gives an error line and status 1.
  std::vector<uint8_t> cut = ReadAllBytes(TestDataPath("ztr/3100.ztr"));
  cut.resize(5000);
  ScratchFile f(cut, "cut.ztr");
  out = RunCommand(std::string(TESSARIN_SEQDUMP) + " --type=66 " + ShellQuote(f.Path()), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("\nerror\t"), std::string::npos);
}
