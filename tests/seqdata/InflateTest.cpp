// The raw-deflate decoder and the CRC-32 against zlib, the reference of both.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "seqdata/Crc32.h"
#include "seqdata/Inflate.h"
#include "support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Raw deflate data made by zlib with the given level and strategy.
Bytes ZlibDeflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Result {
  bool ok;
  Bytes out;
  size_t inUsed;  // whole bytes up to the last bit used (a partly used byte counts)
};

Result RunInflate(const Bytes& in, size_t room) {
  Bytes out(room + 1, 0xA5);  // one guard byte past the area
  CInflateState s;
  s.m_pIn = in.data();
  s.m_pInEnd = in.data() + in.size();
  s.m_pOutStart = s.m_pOut = out.data();
  s.m_pOutEnd = out.data() + room;
  bool ok = Inflate(s);
  EXPECT_EQ(out[room], 0xA5) << "wrote past the output area";
  size_t produced = static_cast<size_t>(s.m_pOut - out.data());
  out.resize(produced);
  size_t used = static_cast<size_t>(s.m_pIn - in.data()) + (s.m_nBitOffset ? 1 : 0);
  return {ok, out, used};
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Text-like data with repeats at all distances: words from a small
// vocabulary, so back-references near and far alike.
Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"ACGT", "trace", "base", "quality", "GATTACA", " ", "\n", "chromatogram",
                                "peak", "0123456789", "TTTTTTTTTTTTTTTTTTTTTT", "read"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 12];
    b.insert(b.end(), w, w + std::strlen(w));
    if (rng() % 50 == 0) b.push_back(static_cast<uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

// Writes deflate bits: fields least significant bit first, Huffman codes most
// significant bit first.
struct BitWriter {
  Bytes bytes;
  unsigned bit = 0;
  void Put(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) PutBit((value >> i) & 1);
  }
  void Code(uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) PutBit((code >> i) & 1);
  }
  void PutBit(unsigned b) {
    if (bit % 8 == 0) bytes.push_back(0);
    bytes.back() |= static_cast<uint8_t>(b << (bit % 8));
    ++bit;
  }
};

}  // namespace

TEST(Inflate, AgreesWithZlibOnEveryBlockKind) {
  struct Data {
    const char* name;
    Bytes bytes;
  };
  Bytes allValues(256 * 3);
  for (size_t i = 0; i < allValues.size(); ++i) allValues[i] = static_cast<uint8_t>(i * 7);
  const Data data[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"long run", Bytes(100000, 'A')},
      {"all byte values", allValues},
      {"random", Random(70000, 1)},
      {"text-like", TextLike(200000, 2)},
      {"text-like 3 MB", TextLike(3 << 20, 3)},
  };
  struct Mode {
    const char* name;
    int level, strategy;
  };
  const Mode modes[] = {
      {"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED},      {"dynamic", 9, Z_DEFAULT_STRATEGY},
      {"fast", 1, Z_DEFAULT_STRATEGY},   {"huffman only", 6, Z_HUFFMAN_ONLY}, {"rle", 6, Z_RLE},
  };
  for (const auto& d : data) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(d.name) + ", " + m.name);
      Bytes packed = ZlibDeflate(d.bytes, m.level, m.strategy);
      Result r = RunInflate(packed, d.bytes.size());
      EXPECT_TRUE(r.ok);
      EXPECT_TRUE(r.out == d.bytes);
      // More room than needed: the final block ends the stream, every bit used.
      Result roomy = RunInflate(packed, d.bytes.size() + 300);
      EXPECT_TRUE(roomy.ok);
      EXPECT_TRUE(roomy.out == d.bytes);
      EXPECT_EQ(roomy.inUsed, packed.size());
    }
  }
}

TEST(Inflate, StopsWhenTheOutputAreaIsFull) {
  Bytes text = TextLike(50000, 4);
  for (int level : {0, 6}) {
    Bytes packed = ZlibDeflate(text, level, Z_DEFAULT_STRATEGY);
    // Consecutive sizes end the area at each place within a run of literals.
    for (size_t room : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(999), size_t(1000), size_t(1001), size_t(49999)}) {
      SCOPED_TRACE("level " + std::to_string(level) + " room " + std::to_string(room));
      Result r = RunInflate(packed, room);
      if (level == 0) {
        // One stored block of 50000 bytes: longer than the room, so refused
        // rather than cut.
        EXPECT_FALSE(r.ok);
        continue;
      }
      EXPECT_TRUE(r.ok);
      EXPECT_TRUE(r.out == Bytes(text.begin(), text.begin() + static_cast<long>(room)));
    }
    Result whole = RunInflate(packed, text.size());
    EXPECT_TRUE(whole.ok) << level;
    EXPECT_TRUE(whole.out == text) << level;
  }
}

TEST(Inflate, AStoredBlockMustFitTheOutputRoom) {
  const Bytes abc = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
  struct Case { size_t room; bool ok; const char* out; } cases[] = {
      {0, false, ""}, {2, false, ""}, {3, true, "abc"}, {4, true, "abc"},
  };
  for (const Case& c : cases) {
    Result r = RunInflate(abc, c.room);
    EXPECT_EQ(r.ok, c.ok) << c.room;
    if (c.ok) {
      EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.out) << c.room;
    }
  }
}

TEST(Inflate, StartsAtABitOffsetAndReportsWhereItStopped) {
  Bytes text = TextLike(5000, 5);
  Bytes packed = ZlibDeflate(text, 6, Z_DEFAULT_STRATEGY);
  // The same stream shifted by three bits, with a trailing marker byte.
  Bytes shifted(packed.size() + 2, 0);
  for (size_t i = 0; i < packed.size() * 8; ++i)
    if (packed[i / 8] >> (i % 8) & 1) shifted[(i + 3) / 8] |= static_cast<uint8_t>(1 << ((i + 3) % 8));
  Bytes out(text.size());
  CInflateState s;
  s.m_pIn = shifted.data();
  s.m_pInEnd = shifted.data() + shifted.size();
  s.m_nBitOffset = 3;
  s.m_pOutStart = s.m_pOut = out.data();
  s.m_pOutEnd = out.data() + out.size() + 10;
  ASSERT_TRUE(Inflate(s));
  EXPECT_TRUE(out == text);
  EXPECT_EQ(s.m_pOut - out.data(), static_cast<long>(text.size()));
  EXPECT_LE(s.m_pIn, shifted.data() + packed.size());
  EXPECT_GE(s.m_pIn, shifted.data() + packed.size() - 1);
}

TEST(Inflate, RefusesEveryTruncation) {
  Bytes text = TextLike(3000, 6);
  for (int level : {0, 6}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
      Bytes packed = ZlibDeflate(text, level, strategy);
      for (size_t n = 0; n < packed.size(); ++n) {
        Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n));
        EXPECT_FALSE(RunInflate(cut, text.size() + 1).ok) << "level " << level << " cut at " << n;
      }
    }
  }
}

TEST(Inflate, RefusesMalformedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
  };
  std::vector<Case> cases;
  {
    BitWriter w;  // reserved block type 3
    w.Put(1, 1), w.Put(3, 2), w.Put(0, 32);
    cases.push_back({"block type 3", w.bytes});
  }
  cases.push_back({"stored NLEN not the complement", {0x01, 0x03, 0x00, 0xFC, 0xF0, 'a', 'b', 'c'}});
  cases.push_back({"stored block longer than the input", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}});
  {
    BitWriter w;  // fixed block: length 3 at distance 1 with nothing written yet
    w.Put(1, 1), w.Put(1, 2), w.Code(1, 7), w.Code(0, 5), w.Code(0, 7);
    cases.push_back({"distance before the start", w.bytes});
  }
  {
    BitWriter w;  // fixed block: 'a', then length 3 at distance 2
    w.Put(1, 1), w.Put(1, 2), w.Code(0x30 + 'a', 8), w.Code(1, 7), w.Code(1, 5), w.Code(0, 7);
    cases.push_back({"distance one past the start", w.bytes});
  }
  {
    BitWriter w;  // fixed block: literal/length symbol 286
    w.Put(1, 1), w.Put(1, 2), w.Code(0xC0 + 6, 8), w.Code(0, 7);
    cases.push_back({"length symbol 286", w.bytes});
  }
  {
    BitWriter w;  // fixed block: 'a', then length 3 with distance symbol 30
    w.Put(1, 1), w.Put(1, 2), w.Code(0x30 + 'a', 8), w.Code(1, 7), w.Code(30, 5), w.Code(0, 7);
    cases.push_back({"distance symbol 30", w.bytes});
  }
  {
    BitWriter w;  // dynamic header declaring 287 literal/length codes
    w.Put(1, 1), w.Put(2, 2), w.Put(30, 5), w.Put(0, 5), w.Put(0, 4), w.Put(0, 32);
    cases.push_back({"too many length codes", w.bytes});
  }
  {
    BitWriter w;  // code-length code with three codes of length 1: over-subscribed
    w.Put(1, 1), w.Put(2, 2), w.Put(0, 5), w.Put(0, 5), w.Put(0, 4);
    w.Put(1, 3), w.Put(1, 3), w.Put(1, 3), w.Put(0, 3), w.Put(0, 32);
    cases.push_back({"over-subscribed code", w.bytes});
  }
  {
    BitWriter w;  // code-length code where only symbol 16 (repeat previous) has a code
    w.Put(1, 1), w.Put(2, 2), w.Put(0, 5), w.Put(0, 5), w.Put(0, 4);
    w.Put(1, 3), w.Put(0, 3), w.Put(0, 3), w.Put(0, 3), w.Put(0, 32);
    cases.push_back({"repeat with no previous length", w.bytes});
  }
  {
    BitWriter w;  // fixed block that is not final, then nothing
    w.Put(0, 1), w.Put(1, 2), w.Code(0x30 + 'a', 8), w.Code(0, 7);
    cases.push_back({"no final block", w.bytes});
  }
  cases.push_back({"no input", {}});
  for (const auto& c : cases) {
    Result r = RunInflate(c.stream, 100);
    EXPECT_FALSE(r.ok) << c.name;
  }
}

TEST(Inflate, DecodesEveryZlibChunkOfTheZtrFiles) {
  int chunks = 0;
  for (const char* name : {"310.ztr", "3100.ztr", "3730.ztr", "310-chebyshev.ztr", "310-clip20-500.ztr",
                           "version2-from-scf.ztr"}) {
    SCOPED_TRACE(name);
    Bytes file = ReadAllBytes(TestDataPath(std::string("ztr/") + name));
    size_t pos = 10;
    while (pos + 12 <= file.size()) {
      uint32_t metaLen = ReadBE32(&file[pos + 4]);
      size_t dataPos = pos + 8 + metaLen + 4;
      uint32_t dataLen = ReadBE32(&file[pos + 8 + metaLen]);
      ASSERT_LE(dataPos + dataLen, file.size());
      if (dataLen > 6 && file[dataPos] == 2) {
        ++chunks;
        uint32_t n = ReadLE32(&file[dataPos + 1]);
        Bytes expected(n);
        uLongf got = n;
        ASSERT_EQ(uncompress(expected.data(), &got, &file[dataPos + 5], dataLen - 5), Z_OK);
        ASSERT_EQ(got, n);
        Bytes raw(file.begin() + static_cast<long>(dataPos + 7), file.begin() + static_cast<long>(dataPos + dataLen));
        Result r = RunInflate(raw, n);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.out == expected);
      }
      pos = dataPos + dataLen;
    }
  }
  EXPECT_GT(chunks, 10);
}

TEST(Crc32, MatchesTheStandardCrcComplemented) {
  EXPECT_EQ(UpdateCrc32("abc", 3, 0xFFFFFFFF), 0xCADBBE3Du);
  EXPECT_EQ(UpdateCrc32("", 0, 0x12345678), 0x12345678u);
  Bytes data = Random(100003, 7);
  uint32_t whole = UpdateCrc32(data.data(), data.size(), 0xFFFFFFFF);
  EXPECT_EQ(~whole, crc32(0, data.data(), static_cast<uInt>(data.size())));
  uint32_t chained = UpdateCrc32(data.data(), 999, 0xFFFFFFFF);
  chained = UpdateCrc32(data.data() + 999, data.size() - 999, chained);
  EXPECT_EQ(chained, whole);
  // Every short length from every start in a word: the eight-byte steps and the tail.
  for (size_t start = 0; start < 8; ++start)
    for (size_t length = 0; length < 40; ++length)
      EXPECT_EQ(~UpdateCrc32(data.data() + start, length, 0xFFFFFFFF),
                crc32(0, data.data() + start, static_cast<uInt>(length)))
          << start << "+" << length;
}
