// The trace block of project files: every trace of the test data and made-up
// extremes survive packing bit for bit; damaged blocks are refused.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "platform/core/File.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/ScfFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const CTraces& traces) {
  ScratchFile f(Bytes{}, "block.bin");
  {
    CFile out(f.Path(), CFile::modeWrite | CFile::modeCreate);
    traces.WriteCompressed(out);
  }
  return ReadAllBytes(f.Path());
}

// Reads a block as the project reader does: header fields, then the samples.
bool Unpack(const Bytes& block, CTraces& traces) {
  ScratchFile f(block, "block.bin");
  CInputFile in(f.Path());
  in.TakeLength();
  traces.m_nChannels = in.ReadInt();
  traces.m_nPoints = in.ReadInt();
  for (int& s : traces.m_nSignalStrength) s = in.ReadInt();
  for (int i = 0; i < traces.m_nChannels; ++i) in.ReadBytes(&traces.m_channels[i].m_base, 1);
  if (traces.m_nPoints == 0) return in.GetPosition() == in.m_nLength;
  uint8_t bits;
  in.ReadBytes(&bits, 1);
  uint32_t size = static_cast<uint32_t>(in.ReadInt());
  uint32_t crc = static_cast<uint32_t>(in.ReadInt());
  return traces.ReadCompressed(in, size, bits, crc);
}

void ExpectRoundTrip(const CTraces& traces, const std::string& what) {
  SCOPED_TRACE(what);
  Bytes block = Pack(traces);
  CTraces back;
  ASSERT_TRUE(Unpack(block, back));
  ASSERT_EQ(back.GetChannelCount(), traces.GetChannelCount());
  EXPECT_EQ(back.GetPointCount(), traces.GetPointCount());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.m_nSignalStrength[i], traces.m_nSignalStrength[i]);
  for (int i = 0; i < traces.GetChannelCount(); ++i) {
    EXPECT_EQ(back.GetChannel(i).m_base, traces.GetChannel(i).m_base);
    EXPECT_TRUE(back.GetChannel(i).m_samples == traces.GetChannel(i).m_samples) << "channel " << i;
  }
  CTraces copy = traces;
  copy.ComputeMaximum();
  EXPECT_EQ(back.GetMaximum(), copy.GetMaximum());
}

CTraces Made(std::vector<std::vector<int32_t>> channels) {
  CTraces t;
  t.Allocate(static_cast<int>(channels.size()), static_cast<int>(channels[0].size()));
  for (size_t i = 0; i < channels.size(); ++i) {
    t.m_channels[i].m_samples = channels[i];
    t.m_channels[i].m_base = "ACGT"[i];
  }
  t.m_nSignalStrength[2] = 77;
  return t;
}

CTraces FromAbif(const std::string& path) {
  CInputFile file(path);
  file.TakeLength();
  CAbiRead abi;
  CTraces traces;
  abi.ReadFile(file, nullptr, nullptr, nullptr, nullptr, &traces);
  return traces;
}

}  // namespace

TEST(TraceBlock, EveryTraceOfTheTestDataSurvives) {
  for (const char* name : {"310.ab1", "3100.ab1", "3730.ab1", "empty.ab1", "no_smpl1.ab1", "test.fsa"})
    ExpectRoundTrip(FromAbif(TestDataPath(std::string("abif/") + name)), name);
  for (const char* name : {"version2.scf", "version3.scf", "13-pilE-F.scf", "chad100.scf", "3730-iolib.scf"}) {
    CInputFile file(TestDataPath(std::string("scf/") + name));
    file.TakeLength();
    CScfRead scf;
    scf.ReadFile(file);
    CTraces traces;
    traces.ReadScfSamples(scf, nullptr);
    ExpectRoundTrip(traces, name);
  }
  for (const char* name : {"3730.ztr", "version2-from-scf.ztr"}) {
    CInputFile file(TestDataPath(std::string("ztr/") + name));
    file.TakeLength();
    CZtrRead ztr;
    ztr.ReadFile(file);
    CTraces traces;
    traces.ReadZtrSamples(ztr);
    ExpectRoundTrip(traces, name);
  }
}

TEST(TraceBlock, RawAbifChannelsWithNegativeSamplesSurvive) {
  // DATA 1-4 are the raw channels; they dip below zero.
  CInputFile file(TestDataPath("abif/3730.ab1"));
  file.TakeLength();
  CAbiRead abi;
  abi.ReadDirectory(file);
  std::vector<std::vector<int32_t>> raw;
  int32_t lowest = 0;
  for (uint32_t number = 1; number <= 4; ++number) {
    int index = abi.FindEntry("DATA", number);
    ASSERT_GE(index, 0);
    std::vector<int32_t> v(abi.GetEntry(index).m_nElementCount);
    v.resize(abi.GetInts(v.data(), static_cast<unsigned>(v.size()), index));
    for (int32_t s : v) lowest = std::min(lowest, s);
    raw.push_back(v);
  }
  EXPECT_LT(lowest, 0);
  ExpectRoundTrip(Made(raw), "3730 raw");
}

TEST(TraceBlock, ExtremeAndMadeUpTraces) {
  std::mt19937 rng(11);
  std::vector<int32_t> noise(5000), wide(3000);
  for (auto& v : noise) v = static_cast<int32_t>(rng() % 65536) - 20000;
  for (auto& v : wide) v = static_cast<int32_t>(rng());
  const std::pair<const char*, CTraces> cases[] = {
      {"maximum 1", Made({{0, 1, 0, 1, 1}})},
      {"constant", Made({std::vector<int32_t>(1000, 300), std::vector<int32_t>(1000, 0)})},
      {"all negative", Made({{-5, -1000, -32768, -7, -70000}})},
      {"int32 extremes", Made({{INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MIN, -1}})},
      {"noise", Made({noise, noise, noise})},
      {"full 32-bit range", Made({wide})},
  };
  for (const auto& [name, traces] : cases) ExpectRoundTrip(traces, name);
}

TEST(TraceBlock, FieldsOfTheBlock) {
  // Maximum 1 gives a bit count of 2.
  Bytes block = Pack(Made({{0, 1, 0, 1}}));
  EXPECT_EQ(block[24 + 1], 2);
  EXPECT_EQ(block[24 + 1 + 9], 0);  // coded data begins with a 0 byte
  // Maximum 1000 gives 11.
  EXPECT_EQ(Pack(Made({{1000, 0, 0}}))[25], 11);
  // Point count 0: the block ends after the letters.
  CTraces none;
  none.Allocate(4, 0);
  for (int i = 0; i < 4; ++i) none.m_channels[i].m_base = "ACGT"[i];
  EXPECT_EQ(Pack(none).size(), 24u + 4u);
  ExpectRoundTrip(none, "no points");
  // A constant trace codes every difference as symbol 128: very small.
  Bytes flat = Pack(Made({std::vector<int32_t>(20000, 500)}));
  EXPECT_LT(flat.size(), 24u + 1 + 9 + 600);
}

TEST(TraceBlock, DamagedBlocksAreRefused) {
  CTraces traces = FromAbif(TestDataPath("abif/310.ab1"));
  Bytes block = Pack(traces);
  size_t codedStart = 24 + 4 + 9;
  ASSERT_GT(block.size(), codedStart + 1000);
  for (size_t at : {codedStart + 10, block.size() / 2, block.size() - 40}) {
    Bytes bad = block;
    bad[at] ^= 0x10;
    CTraces back;
    EXPECT_FALSE(Unpack(bad, back)) << at;
  }
  Bytes crc = block;
  crc[24 + 4 + 5] ^= 1;
  CTraces back;
  EXPECT_FALSE(Unpack(crc, back));
  // Coded data cut short, with its size field telling the truth or not.
  Bytes cut(block.begin(), block.begin() + static_cast<long>(block.size() / 2));
  EXPECT_FALSE(Unpack(cut, back));
  // A point count no coded size could hold is refused before allocating.
  Bytes huge = block;
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
  EXPECT_FALSE(Unpack(huge, back));
}
