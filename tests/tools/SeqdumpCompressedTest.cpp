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

// The numbers of the "offsets" line.
std::vector<uint64_t> Offsets(const std::string& out) {
  size_t at = out.find("\noffsets\t");
  std::vector<uint64_t> offsets;
  if (at == std::string::npos) return offsets;
  std::istringstream in(out.substr(at + 9, out.find('\n', at + 1) - at - 9));
  for (uint64_t v; in >> v;) offsets.push_back(v);
  return offsets;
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

  // The reads listed by recognition, and by the dumper itself when the type
  // is given; the index stored between the reads is never taken for one.
  std::string path = TestDataPath("sff/E3MFGYR02_index_in_middle.sff");
  std::vector<uint8_t> bytes = ReadAllBytes(path);
  uint64_t indexOffset = 0, indexLength = 0;
  for (int i = 0; i < 8; ++i) indexOffset = indexOffset << 8 | bytes[8 + i];
  for (int i = 0; i < 4; ++i) indexLength = indexLength << 8 | bytes[16 + i];
  std::string recognised = RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(path), &status);
  EXPECT_EQ(status, 0);
  std::vector<uint64_t> offsets = Offsets(recognised);
  EXPECT_EQ(offsets, Offsets(out));
  ASSERT_EQ(offsets.size(), 10u);
  EXPECT_LT(offsets.front(), indexOffset);
  EXPECT_GT(offsets.back(), indexOffset);
  for (uint64_t at : offsets) EXPECT_FALSE(at >= indexOffset && at < indexOffset + indexLength) << at;

  // A damaged file gives an error line and status 1: cut inside the samples,
  // or 4 bytes into the header of the chunk after them.
  for (size_t length : {size_t(5000), size_t(21728)}) {
    std::vector<uint8_t> cut = ReadAllBytes(TestDataPath("ztr/3100.ztr"));
    cut.resize(length);
    ScratchFile f(cut, "cut.ztr");
    out = RunCommand(std::string(TESSARIN_SEQDUMP) + " --type=66 " + ShellQuote(f.Path()), &status);
    EXPECT_EQ(status, 1) << length;
    EXPECT_NE(out.find("\nerror\t\"" + f.Path() + "\" is not a recognised file type or the data is corrupted.\n"),
              std::string::npos)
        << out;
  }

  // So does an SFF file cut inside the index between its reads, which holds
  // only half the reads its header counts; it prints none of them.
  std::vector<uint8_t> sff = ReadAllBytes(path);
  sff.resize(9000);
  ScratchFile s(sff, "cut.sff");
  out = RunCommand(std::string(TESSARIN_SEQDUMP) + " " + ShellQuote(s.Path()), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("\nerror\t"), std::string::npos);
  EXPECT_EQ(out.find("\nrecord\t"), std::string::npos) << out;
}
