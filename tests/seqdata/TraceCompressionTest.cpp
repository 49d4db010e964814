// The trace block of project files: every trace of the test data and made-up
// extremes survive packing bit for bit; damaged blocks are refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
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

// Writes the traces with WriteCompressed into an empty scratch file and returns the bytes that
// reach the file, so every assertion on layout below looks at exactly what WriteCompressed
// produced.
Bytes Pack(const CTraces& traces) {
  ScratchFile f(Bytes{}, "block.bin");
  {
    // The CFile lives in its own block so that it is destroyed before ReadAllBytes opens the same
    // path; reading while it is still open could miss data it has not yet written.
    CFile out(f.Path(), CFile::modeWrite | CFile::modeCreate);
    traces.WriteCompressed(out);
  }
  return ReadAllBytes(f.Path());
}

// Reads a block as the project reader does: header fields, then the samples.
bool Unpack(const Bytes& block, CTraces& traces) {
  // The block is read back from a scratch file because ReadTraceBlock takes a CInputFile, not a
  // byte vector.
  ScratchFile f(block, "block.bin");
  CInputFile in(f.Path());
  in.TakeLength();
  try {
    // The same reader is called with 354 in the fuzz-seed test further down, where the older block
    // is read; here it must accept what WriteCompressed writes.
    ReadTraceBlock(traces, in, 355);
  } catch (const CException&) {
    return false;
  }
  // A block with points is accepted once the reader returns without throwing. An empty block must
  // also have used up every byte: the 28-byte "no points" block must leave the position at 28.
  // Leftover bytes after zero points are therefore refused.
  return traces.m_nPoints != 0 || in.GetPosition() == in.m_nLength;
}

// The expected side is the original traces: packed, unpacked into a fresh CTraces, then compared
// field by field, with the maximum recomputed from the samples.
void ExpectRoundTrip(const CTraces& traces, const std::string& what) {
  SCOPED_TRACE(what);
  Bytes block = Pack(traces);
  CTraces back;
  ASSERT_TRUE(Unpack(block, back));
  // ASSERT rather than EXPECT, because the loop below indexes back's channels with the original
  // channel count.
  ASSERT_EQ(back.GetChannelCount(), traces.GetChannelCount());
  EXPECT_EQ(back.GetPointCount(), traces.GetPointCount());
  // All four signal strengths are compared even when there are fewer channels, so the 77 that Made
  // puts in slot 2 must survive a one-channel block.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.m_nSignalStrength[i], traces.m_nSignalStrength[i]);
  for (int i = 0; i < traces.GetChannelCount(); ++i) {
    EXPECT_EQ(back.GetChannel(i).m_base, traces.GetChannel(i).m_base);
    EXPECT_TRUE(back.GetChannel(i).m_samples == traces.GetChannel(i).m_samples) << "channel " << i;
  }
  // The maximum is computed on a copy because traces is const, and so that the expected value
  // comes from the samples and not from whatever maximum the input held.
  CTraces copy = traces;
  copy.ComputeMaximum();
  EXPECT_EQ(back.GetMaximum(), copy.GetMaximum());
}

// Needs at least one channel and gives letters for up to four. Every channel gets
// channels[0].size() points from Allocate before its samples are replaced by the given vector.
CTraces Made(std::vector<std::vector<int32_t>> channels) {
  CTraces t;
  t.Allocate(static_cast<int>(channels.size()), static_cast<int>(channels[0].size()));
  for (size_t i = 0; i < channels.size(); ++i) {
    t.m_channels[i].m_samples = channels[i];
    t.m_channels[i].m_base = "ACGT"[i];
  }
  // A non-zero strength in one slot only, so a block that drops or shifts the strengths fails
  // ExpectRoundTrip.
  t.m_nSignalStrength[2] = 77;
  return t;
}

// Only the traces are wanted, so the name, comment and both sequences are passed as null.
CTraces FromAbif(const std::string& path) {
  CInputFile file(path);
  file.TakeLength();
  CAbiRead abi;
  CTraces traces;
  abi.ReadFile(file, nullptr, nullptr, nullptr, nullptr, &traces);
  return traces;
}

}  // namespace

// Covers every reader that fills CTraces: ABIF (including empty.ab1 and no_smpl1.ab1), SCF and
// ZTR, each packed and unpacked through the same block.
TEST(TraceBlock, EveryTraceOfTheTestDataSurvives) {
  for (const char* name : {"310.ab1", "3100.ab1", "3730.ab1", "empty.ab1", "no_smpl1.ab1", "test.fsa"})
    ExpectRoundTrip(FromAbif(TestDataPath(std::string("abif/") + name)), name);
  for (const char* name : {"version2.scf", "version3.scf", "13-pilE-F.scf", "chad100.scf", "3730-iolib.scf"}) {
    CInputFile file(TestDataPath(std::string("scf/") + name));
    file.TakeLength();
    CScfRead scf;
    scf.ReadFile(file);
    CTraces traces;
    // No comment text is passed, so the samples come from the SCF file alone.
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
  // Only the directory is read here, because the raw DATA 1-4 entries are fetched one by one
  // below.
  abi.ReadDirectory(file);
  std::vector<std::vector<int32_t>> raw;
  // Starts at 0, so the EXPECT_LT below holds only if some raw sample really is negative.
  int32_t lowest = 0;
  for (uint32_t number = 1; number <= 4; ++number) {
    int index = abi.FindEntry("DATA", number);
    ASSERT_GE(index, 0);
    // The buffer is sized from the entry's element count and then shrunk to the count GetInts
    // reports it filled.
    std::vector<int32_t> v(abi.GetEntry(index).m_nElementCount);
    v.resize(abi.GetInts(v.data(), static_cast<unsigned>(v.size()), index));
    for (int32_t s : v) lowest = std::min(lowest, s);
    raw.push_back(v);
  }
  EXPECT_LT(lowest, 0);
  ExpectRoundTrip(Made(raw), "3730 raw");
}

TEST(TraceBlock, ExtremeAndMadeUpTraces) {
  // A fixed seed, so the made-up noise is the same on every run.
  std::mt19937 rng(11);
  std::vector<int32_t> noise(5000), wide(3000);
  // rng() % 65536 - 20000 spreads values over -20000 to 45535, crossing zero and the 16-bit
  // boundary.
  for (auto& v : noise) v = static_cast<int32_t>(rng() % 65536) - 20000;
  // Casting the full 32-bit output covers the whole int32 range, negatives included, so
  // neighbouring differences overflow 32 bits.
  for (auto& v : wide) v = static_cast<int32_t>(rng());
  const std::pair<const char*, CTraces> cases[] = {
      {"maximum 1", Made({{0, 1, 0, 1, 1}})},
      {"constant", Made({std::vector<int32_t>(1000, 300), std::vector<int32_t>(1000, 0)})},
      {"all negative", Made({{-5, -1000, -32768, -7, -70000}})},
      {"int32 extremes", Made({{INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MIN, -1}})},
      {"noise", Made({noise, noise, noise})},
      {"full 32-bit range", Made({wide})},
  };
  // The cases cover a maximum of 1, a flat channel beside an all-zero one, only negative samples,
  // jumps between INT32_MAX and INT32_MIN, three equal noisy channels and the full 32-bit range.
  for (const auto& [name, traces] : cases) ExpectRoundTrip(traces, name);
}

TEST(TraceBlock, FieldsOfTheBlock) {
  // Maximum 1 gives a bit count of 2.
  Bytes block = Pack(Made({{0, 1, 0, 1}}));
  // Byte 25 is the first byte after the 24-byte header and the single channel letter. Both
  // examples are one more than the bits the maximum needs: 1 needs 1 bit and gives 2, 1000 needs
  // 10 bits and gives 11.
  EXPECT_EQ(block[24 + 1], 2);
  // Nine bytes lie between the letters and the coded data, so with one channel the coded data
  // starts at byte 34.
  EXPECT_EQ(block[24 + 1 + 9], 0);  // coded data begins with a 0 byte
  // Maximum 1000 gives 11.
  EXPECT_EQ(Pack(Made({{1000, 0, 0}}))[25], 11);
  // Point count 0: the block ends after the letters.
  CTraces none;
  none.Allocate(4, 0);
  for (int i = 0; i < 4; ++i) none.m_channels[i].m_base = "ACGT"[i];
  // With no points nothing follows the 24 header bytes and the four letters.
  EXPECT_EQ(Pack(none).size(), 24u + 4u);
  // This also exercises Unpack's rule that an empty block must end exactly where it was read.
  ExpectRoundTrip(none, "no points");
  // A constant trace codes every difference as symbol 128: very small.
  Bytes flat = Pack(Made({std::vector<int32_t>(20000, 500)}));
  // 20000 samples in under 600 coded bytes is below a quarter of a bit per sample, which only a
  // near-constant code can reach.
  EXPECT_LT(flat.size(), 24u + 1 + 9 + 600);
}

TEST(TraceBlock, DamagedBlocksAreRefused) {
  CTraces traces = FromAbif(TestDataPath("abif/310.ab1"));
  Bytes block = Pack(traces);
  // With four channel letters, the coded data starts at 24 + 4 + 9 = 37.
  size_t codedStart = 24 + 4 + 9;
  // The block must be large enough that the three damage positions below are distinct and all
  // inside the coded data.
  ASSERT_GT(block.size(), codedStart + 1000);
  for (size_t at : {codedStart + 10, block.size() / 2, block.size() - 40}) {
    Bytes bad = block;
    // Flipping a single bit at the start, in the middle and 40 bytes before the end shows that a
    // change anywhere in the coded data is caught.
    bad[at] ^= 0x10;
    CTraces back;
    EXPECT_FALSE(Unpack(bad, back)) << at;
  }
  Bytes crc = block;
  // Byte 33 is one of the nine bytes before the coded data, so this flips a stored field rather
  // than the coded samples.
  crc[24 + 4 + 5] ^= 1;
  CTraces back;
  EXPECT_FALSE(Unpack(crc, back));
  // Coded data cut short, with its size field telling the truth or not.
  Bytes cut(block.begin(), block.begin() + static_cast<long>(block.size() / 2));
  // back is reused; Unpack must return false regardless of what an earlier call left in it.
  EXPECT_FALSE(Unpack(cut, back));
  // A point count no coded size could hold is refused before allocating.
  Bytes huge = block;
  // Bytes 4 to 7, read least significant first as in the older header written below, become
  // 0x7FFFFFFF.
  huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
  EXPECT_FALSE(Unpack(huge, back));
}

// ------------------------------------------------------------ the older stream

namespace {

// Writes the older trace stream: bits least significant first, Huffman codes
// most significant bit first, as deflate packs them.
struct StreamWriter {
  // bytes grows one zero byte at a time as needed; bit counts every bit written so far.
  Bytes bytes;
  uint64_t bit = 0;

  // Writes the low count bits of value, least significant first. Put(5, 4) adds the bits 1, 0, 1,
  // 0, and a new byte is started every time bit reaches a multiple of 8.
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bit) {
      if (bit % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bit % 8));
    }
  }
  // Sends the code from its top bit down, one bit at a time. The code 4 of length 3 goes out as 1,
  // 0, 0.
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Put(code >> i, 1);
  }
};

using Lengths = std::vector<uint8_t>;  // 256 code lengths

// The canonical codes of RFC 1951, 3.2.2.
std::vector<uint32_t> CanonicalCodes(const Lengths& lengths) {
  // Lengths must be at most 15, both to index count and because PutLengths stores each length in 4
  // bits.
  int count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  // Unused symbols (length 0) must not take up code space, so their count is dropped before the
  // first codes are derived.
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  // next[bits] is the first code of that length. For Skewed (two of length 2, two of 3, 252 of 10)
  // this gives next[2] = 0, next[3] = 4 and next[10] = 768, so symbols 0 and 1 get 00 and 01, 2
  // and 3 get 100 and 101, and the rest get 768 to 1019.
  for (int bits = 1; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// Each non-zero length goes out as one 4-bit value. Zeros go out as a 0 followed by a 4-bit run
// length minus one, covering runs of 1 to 16. With longLastRun, the final zero run is written as
// 16 even when fewer lengths remain.
void PutLengths(StreamWriter& w, const Lengths& lengths, bool longLastRun = false) {
  for (size_t i = 0; i < lengths.size();) {
    if (lengths[i]) {
      w.Put(lengths[i++], 4);
      continue;
    }
    size_t run = 1;
    while (i + run < lengths.size() && run < 16 && lengths[i + run] == 0) ++run;
    // The table [1, 1, then 254 zeros] ends with fifteen runs of 16 and one of 14; only that last
    // run is stretched when longLastRun is set.
    bool last = i + run == lengths.size();
    w.Put(0, 4);
    w.Put(longLastRun && last ? 15 : static_cast<uint32_t>(run - 1), 4);
    i += run;
  }
}

struct StreamTables {
  // low is used for a low byte whose value has bit 15 set, lowPlain for the others, and high for
  // the high bytes.
  Lengths low, lowPlain, high;  // L (values with bit 15 set), M, H
};

// The whole stream for the channels; samples are 16-bit. With longRuns the
// last high-byte run of each channel claims 16 positions, more than remain.
Bytes MakeStream(const std::vector<std::vector<int32_t>>& channels, const StreamTables& t, bool longRuns = false) {
  // The stream is the three length tables, then for each channel its run-coded high bytes followed
  // by all its low bytes.
  StreamWriter w;
  PutLengths(w, t.low);
  PutLengths(w, t.lowPlain);
  PutLengths(w, t.high);
  auto codeL = CanonicalCodes(t.low), codeM = CanonicalCodes(t.lowPlain), codeH = CanonicalCodes(t.high);
  for (const auto& samples : channels) {
    std::vector<uint16_t> values;
    uint16_t previous = 0, previousSum = 0;
    for (int32_t s : samples) {
      // Samples become second differences in 16-bit arithmetic. The ramp 0, 7, 14 gives running
      // differences 0, 7, 7 and stored values 0, 7, 0, and any wrap past 65535 is undone by the
      // same arithmetic when decoding.
      uint16_t sum = static_cast<uint16_t>(s - previous);
      values.push_back(static_cast<uint16_t>(sum - previousSum));
      previous = static_cast<uint16_t>(s);
      previousSum = sum;
    }
    for (size_t i = 0; i < values.size();) {
      int h = values[i] >> 8;
      size_t run = 1;
      while (i + run < values.size() && run < 16 && values[i + run] >> 8 == h) ++run;
      // A table without a code for a used symbol fails here, at writing, rather than later as a
      // confusing decode error.
      EXPECT_NE(t.high[h], 0) << "high byte " << h;
      w.PutCode(codeH[h], t.high[h]);
      // With longRuns, the last run of each channel claims 16 positions, and the reader must cut
      // it at the channel's end.
      w.Put(longRuns && i + run == values.size() ? 15 : static_cast<uint32_t>(run - 1), 4);
      i += run;
    }
    for (uint16_t v : values) {
      bool top = v & 0x8000;
      int low = v & 0xFF;
      const Lengths& lengths = top ? t.low : t.lowPlain;
      EXPECT_NE(lengths[low], 0) << "low byte " << low;
      w.PutCode(top ? codeL[low] : codeM[low], lengths[low]);
    }
  }
  return w.bytes;
}

// Reads a stream into traces of the given shape; position gets where the file was left.
bool ReadStream(const Bytes& stream, int channels, int points, CTraces& traces, uint64_t* position = nullptr) {
  ScratchFile f(stream, "old-block.bin");
  CInputFile in(f.Path());
  in.TakeLength();
  // The stream carries no shape, so the channel and point counts are set on traces before
  // decoding.
  traces.m_nChannels = channels;
  traces.m_nPoints = points;
  bool ok = traces.ReadHuffmanCompressed(in);
  // The position is reported even when decoding fails.
  if (position) *position = in.GetPosition();
  return ok;
}

// 256 codes of 8 bits each use up the code space exactly.
Lengths Flat(uint8_t length) { return Lengths(256, length); }

// Short codes for the first symbols and 10-bit codes (decoded past the
// first-level table) for the rest.
Lengths Skewed() {
  // 2 × 1/4 + 2 × 1/8 + 252/1024 is below 1, so these lengths are accepted without filling the
  // whole code space.
  Lengths l(256, 10);
  l[0] = l[1] = 2;
  l[2] = l[3] = 3;
  return l;
}

// Returns the samples of each channel in the order the SCF reader produces them.
std::vector<std::vector<int32_t>> ScfChannels(const char* name) {
  CInputFile file(TestDataPath(name));
  file.TakeLength();
  CScfRead scf;
  scf.ReadFile(file);
  CTraces traces;
  traces.ReadScfSamples(scf, nullptr);
  std::vector<std::vector<int32_t>> channels;
  for (int c = 0; c < traces.GetChannelCount(); ++c) channels.push_back(traces.GetChannel(c).m_samples);
  return channels;
}

}  // namespace

TEST(OlderTraceStream, RealTracesDecodeExactly) {
  struct Case {
    const char* file;
    StreamTables tables;
  } cases[] = {
      {"scf/version3.scf", {Flat(8), Skewed(), Flat(8)}},
      {"scf/3730-iolib.scf", {Skewed(), Skewed(), Skewed()}},
      {"scf/chad100.scf", {Flat(8), Flat(8), Skewed()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto channels = ScfChannels(c.file);
    Bytes stream = MakeStream(channels, c.tables);
    // An extra byte after the stream checks that the reader stops exactly at the stream's end and
    // does not read ahead.
    stream.push_back(0xA5);  // the next field of the project file
    CTraces traces;
    uint64_t position = 0;
    ASSERT_TRUE(ReadStream(stream, static_cast<int>(channels.size()), static_cast<int>(channels[0].size()), traces,
                           &position));
    EXPECT_EQ(position, stream.size() - 1);
    // Starts at 1, so the reader's maximum is expected to be at least 1 even when every sample is
    // 0 or below.
    int32_t maximum = 1;
    for (size_t k = 0; k < channels.size(); ++k) {
      EXPECT_TRUE(traces.GetChannel(static_cast<int>(k)).m_samples == channels[k]) << "channel " << k;
      for (int32_t s : channels[k]) maximum = std::max(maximum, s);
    }
    EXPECT_EQ(traces.GetMaximum(), maximum);
  }
}

TEST(OlderTraceStream, RunsAndLengthTables) {
  // Sparse tables: only the symbols used have codes, the rest lie in zero runs.
  StreamTables sparse{Lengths(256, 0), Lengths(256, 0), Lengths(256, 0)};
  // Each table holds only the symbols the cases below produce. The ramp's stored values are 0 and
  // 7, and a flat channel gives only 0.
  sparse.lowPlain[0] = 1, sparse.lowPlain[7] = 2, sparse.lowPlain[249] = 2;
  sparse.low[0] = 1;
  sparse.high[0] = 1, sparse.high[255] = 2, sparse.high[128] = 2;
  std::vector<int32_t> ramp(40), flat(40, 0), wave(40);
  // wave alternates 0 and 65535, so after the first two samples its stored values alternate 0x0002
  // and 0xFFFE. The high byte therefore changes every sample, and every other low byte needs the
  // bit-15 table.
  for (int i = 0; i < 40; ++i) ramp[i] = 7 * i, wave[i] = i % 2 ? 65535 : 0;
  StreamTables skewed{Skewed(), Skewed(), Skewed()};
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> channels;
    const StreamTables& tables;
    bool longRuns;
  } cases[] = {
      {"runs of 16 and the rest", {ramp}, sparse, false},
      {"a last run claiming 16 is cut at the end of each channel", {ramp, flat, ramp}, sparse, true},
      {"high bytes with bit 15 take the other low-byte code", {wave, ramp}, skewed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream = MakeStream(c.channels, c.tables, c.longRuns);
    CTraces traces;
    ASSERT_TRUE(ReadStream(stream, static_cast<int>(c.channels.size()), static_cast<int>(c.channels[0].size()),
                           traces));
    for (size_t k = 0; k < c.channels.size(); ++k)
      EXPECT_EQ(traces.GetChannel(static_cast<int>(k)).m_samples, c.channels[k]) << k;
  }

  // A zero run that reaches past the 256th length ends the table there.
  StreamWriter w;
  Lengths one(256, 0);
  one[0] = 1, one[1] = 1;
  // Symbols 0 and 1 get the 1-bit codes 0 and 1 in all three tables, and each table's last zero
  // run claims 16 lengths where 14 remain.
  for (int t = 0; t < 3; ++t) PutLengths(w, one, true);
  // The run value 2 means three positions, as runs are stored minus one.
  w.PutCode(0, 1), w.Put(2, 4);  // high byte 0 for three positions
  for (int i = 0; i < 3; ++i) w.PutCode(1, 1);  // low bytes 1
  CTraces traces;
  ASSERT_TRUE(ReadStream(w.bytes, 1, 3, traces));
  // Three stored values of 1 add up twice: the running differences are 1, 2, 3 and the samples 1,
  // 3, 6.
  EXPECT_EQ(traces.GetChannel(0).m_samples, (std::vector<int32_t>{1, 3, 6}));
}

TEST(OlderTraceStream, FuzzSeedsHoldRealTraces) {
  // The fuzz program of the older block starts from these files (see
  // fuzz/seeds.txt): stretches of real traces, small enough to mutate fast.
  // TESSARIN_WRITE_FUZZ_SEEDS=1 writes them anew.
  struct Case {
    const char* seed;
    const char* file;
    size_t first, count;
    StreamTables tables;
  } cases[] = {
      {"version3-2000.bin", "scf/version3.scf", 2000, 400, {Flat(8), Skewed(), Flat(8)}},
      {"3730-5000.bin", "scf/3730-iolib.scf", 5000, 300, {Skewed(), Skewed(), Skewed()}},
      {"chad100-0.bin", "scf/chad100.scf", 0, 300, {Flat(8), Flat(8), Skewed()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::vector<std::vector<int32_t>> channels;
    for (const auto& samples : ScfChannels(c.file)) {
      // Each channel must be long enough to hold the stretch cut out below.
      ASSERT_GE(samples.size(), c.first + c.count);
      channels.emplace_back(samples.begin() + static_cast<long>(c.first),
                            samples.begin() + static_cast<long>(c.first + c.count));
    }
    const std::string path = std::string(TESSARIN_FUZZ_SEEDS) + "/trace_block_old/" + c.seed;
    // Seed files are rewritten only when this variable is set; otherwise the ones already on disk
    // must still decode to the same stretches.
    if (std::getenv("TESSARIN_WRITE_FUZZ_SEEDS")) {
      // The block header: channel count, point count, four signal strengths, the channel letters.
      StreamWriter header;
      // Every header field goes out through Put and so is stored least significant byte first:
      // channel count, point count and four strengths in 32 bits each, then one letter byte per
      // channel.
      header.Put(static_cast<uint32_t>(channels.size()), 32);
      header.Put(static_cast<uint32_t>(c.count), 32);
      for (uint32_t strength : {120u, 80u, 95u, 60u}) header.Put(strength, 32);
      for (size_t k = 0; k < channels.size(); ++k) header.Put(static_cast<uint8_t>("ACGT"[k]), 8);
      Bytes block = header.bytes, stream = MakeStream(channels, c.tables);
      block.insert(block.end(), stream.begin(), stream.end());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()),
                                                  static_cast<std::streamsize>(block.size()));
    }
    CInputFile in(path);
    in.TakeLength();
    // Seeds must stay under 4096 bytes, so mutating them stays fast.
    EXPECT_LT(in.m_nLength, 4096u);
    CTraces traces;
    ReadTraceBlock(traces, in, 354);
    // The reader must consume the header and the whole stream with nothing left over.
    EXPECT_EQ(in.GetPosition(), in.m_nLength);
    ASSERT_EQ(traces.GetChannelCount(), static_cast<int>(channels.size()));
    ASSERT_EQ(traces.GetPointCount(), static_cast<int>(c.count));
    for (size_t k = 0; k < channels.size(); ++k) {
      EXPECT_EQ(traces.GetChannel(static_cast<int>(k)).m_base, "ACGT"[k]);
      EXPECT_TRUE(traces.GetChannel(static_cast<int>(k)).m_samples == channels[k]) << "channel " << k;
    }
  }
}

TEST(OlderTraceStream, DamagedStreamsAreRefused) {
  auto channels = ScfChannels("scf/version3.scf");
  StreamTables tables{Flat(8), Skewed(), Flat(8)};
  Bytes good = MakeStream(channels, tables);
  int points = static_cast<int>(channels[0].size());

  // The high-byte code has only "00": the pattern "11" is no code.
  StreamWriter noCode;
  Lengths only(256, 0);
  // With only symbol 0 having the code 00, the bit pattern 11 matches no code at all.
  only[0] = 2;
  PutLengths(noCode, only);
  PutLengths(noCode, only);
  PutLengths(noCode, only);
  noCode.PutCode(3, 2);
  // Zero padding, so the failure comes from the missing code and not from running out of bytes.
  noCode.Put(0, 30);
  // Three codes of one bit cannot all exist.
  StreamWriter crowded;
  Lengths three(256, 0);
  // Two 1-bit codes fill the code space, so a third cannot exist.
  three[0] = three[1] = three[2] = 1;
  PutLengths(crowded, three);
  // 64 bits of padding, so the refusal comes from the lengths themselves rather than from the end
  // of the data.
  crowded.Put(0, 32), crowded.Put(0, 32);

  struct Case {
    const char* what;
    Bytes stream;
    int channels, points;
  } cases[] = {
      {"cut by one byte", Bytes(good.begin(), good.end() - 1), 4, points},
      {"cut in half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), 4, points},
      {"cut in the tables", Bytes(good.begin(), good.begin() + 100), 4, points},
      {"more points than the stream holds", good, 4, points + 1},
      {"a point count no file could hold", good, 4, 0x7FFFFFFF},
      {"a pattern that is no code", noCode.bytes, 1, 4},
      {"over-subscribed code lengths", crowded.bytes, 1, 4},
      {"empty", Bytes{}, 1, 1},
  };
  for (const Case& c : cases) {
    CTraces traces;
    EXPECT_FALSE(ReadStream(c.stream, c.channels, c.points, traces)) << c.what;
  }
  CTraces traces;
  // The intact stream with its true shape must still decode, so the failures above come from the
  // damage alone.
  EXPECT_TRUE(ReadStream(good, 4, points, traces));
}
