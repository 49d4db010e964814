// The ZTR reader against io_lib (extract_seq, extract_qual, trace_dump) on
// the real files, and the chunk formats and faults on files made here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "seqdata/AbiFile.h"
#include "seqdata/InputFile.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "seqdata/Ztr.h"
#include "appcore/FileExceptions.h"
#include "appcore/RunDate.h"
#include "support/AddressSpace.h"
#include "platform/core/Sanitized.h"
#include "support/SequenceProbe.h"
#include "support/TestData.h"

using namespace std::string_literals;

namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string type;
  Bytes meta;
  Bytes data;
};

Bytes MakeZtr(const std::vector<Chunk>& chunks, uint8_t major = 1, uint8_t minor = 2) {
  Bytes f = {0xAE, 'Z', 'T', 'R', 0x0D, 0x0A, 0x1A, 0x0A, major, minor};
  for (const auto& c : chunks) {
    f.insert(f.end(), c.type.begin(), c.type.end());
    uint8_t n[4];
    WriteBE32(n, static_cast<uint32_t>(c.meta.size()));
    f.insert(f.end(), n, n + 4);
    f.insert(f.end(), c.meta.begin(), c.meta.end());
    WriteBE32(n, static_cast<uint32_t>(c.data.size()));
    f.insert(f.end(), n, n + 4);
    f.insert(f.end(), c.data.begin(), c.data.end());
  }
  return f;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Raw 16-bit sample data: format byte, padding byte, big-endian values.
Bytes RawSamples(size_t n, int seed) {
  Bytes d = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    d.push_back(static_cast<uint8_t>((i * 7 + seed) >> 8));
    d.push_back(static_cast<uint8_t>(i * 7 + seed));
  }
  return d;
}

Bytes ZlibWrap(const Bytes& inner) {
  uLongf n = compressBound(inner.size());
  Bytes z(n);
  EXPECT_EQ(compress(z.data(), &n, inner.data(), inner.size()), Z_OK);
  Bytes d = {2, 0, 0, 0, 0};
  WriteLE32(&d[1], static_cast<uint32_t>(inner.size()));
  d.insert(d.end(), z.begin(), z.begin() + static_cast<long>(n));
  return d;
}

struct Loaded {
  CZtrRead ztr;
  CTraces traces;
  CTraceSequence seq;
};

void Load(const std::string& path, Loaded& r) {
  CInputFile file(path);
  file.TakeLength();
  r.ztr.ReadFile(file);
  r.traces.ReadZtrSamples(r.ztr);
  r.seq.ReadZtr(r.ztr);
}

bool LoadsBytes(const Bytes& bytes, Loaded& r) {
  ScratchFile f(bytes, "t.ztr");
  try {
    Load(f.Path(), r);
    return true;
  } catch (const CInvalidFileException&) {
    return false;
  }
}

std::string Joined(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\n' && c != '\r') out += c;
  return out;
}

std::vector<int> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> v;
  int x;
  while (in >> x) v.push_back(x);
  return v;
}

// trace_dump's bases (letter, peak) and channels (letter -> samples).
struct IolibDump {
  std::string bases;
  std::vector<int> peaks;
  std::map<char, std::vector<int>> channels;
};

IolibDump TraceDump(const std::string& path) {
  IolibDump d;
  std::istringstream in(RunCommand("trace_dump " + ShellQuote(path)));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line;
      continue;
    }
    if (section == "[Bases]" && line.size() > 8) {
      d.bases += line[0];
      d.peaks.push_back(std::stoi(line.substr(2, 5)));
    } else if (section.size() == 9 && section.substr(2) == "_Trace]" && !line.empty()) {
      d.channels[section[1]].push_back(std::stoi(line));
    }
  }
  return d;
}

const char* const kFiles[] = {"310.ztr", "3100.ztr", "3730.ztr", "310-chebyshev.ztr", "310-clip20-500.ztr",
                              "version2-from-scf.ztr"};

}  // namespace

TEST(ZtrReader, ReadsEveryFileAsIolibDoes) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    std::string path = TestDataPath(std::string("ztr/") + name);
    Loaded r;
    Load(path, r);
    IolibDump io = TraceDump(path);
    ASSERT_FALSE(io.bases.empty());
    EXPECT_EQ(r.seq.GetResidueView(), Joined(RunCommand("extract_seq " + ShellQuote(path))));
    EXPECT_EQ(r.seq.GetResidueView(), io.bases);
    EXPECT_EQ(AsVector<int>(r.seq.GetPeakArray()), io.peaks);
    std::vector<int> quals;
    if (r.seq.HasQuality()) quals = AsVector<int>(r.seq.GetQualities());
    EXPECT_EQ(quals, Numbers(RunCommand("extract_qual " + ShellQuote(path))));
    ASSERT_EQ(r.traces.GetChannelCount(), 4);
    for (int i = 0; i < 4; ++i) {
      const CTraceChannel& ch = r.traces.GetChannel(i);
      EXPECT_EQ(ch.m_base, "ACGT"[i]);
      std::vector<int> samples(ch.m_samples.begin(), ch.m_samples.end());
      EXPECT_EQ(samples, io.channels[ch.m_base]) << ch.m_base;
    }
    EXPECT_GT(r.traces.GetMaximum(), 100);
  }
}

TEST(ZtrReader, ClipsKeepWhatIolibKeeps) {
  std::string path = TestDataPath("ztr/310-clip20-500.ztr");
  Loaded r;
  Load(path, r);
  EXPECT_EQ(r.seq.GetLeftTrim(), 20);
  EXPECT_EQ(r.seq.GetRightTrim(), 499);
  std::string kept(r.seq.GetResidueView().substr(20, 499 - 20));
  EXPECT_EQ(kept.size(), 479u);
  EXPECT_EQ(kept, Joined(RunCommand("extract_seq -good_only " + ShellQuote(path))));
}

TEST(ZtrReader, ChebyshevSamplesEqualThePlainConversion) {
  Loaded cheb, plain;
  Load(TestDataPath("ztr/310-chebyshev.ztr"), cheb);
  Load(TestDataPath("ztr/310.ztr"), plain);
  ASSERT_EQ(cheb.traces.GetPointCount(), plain.traces.GetPointCount());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cheb.traces.GetChannel(i).m_samples, plain.traces.GetChannel(i).m_samples);
}

TEST(ZtrReader, DecodesEveryChunkFormat) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes decoded;  // raw result with its format byte; empty means refused
  };
  Bytes rle = {1, 7, 0, 0, 0, 0xEE, 0, 0xEE, 0, 0xEE, 5, 'x'};  // n = 7, guard 0xEE
  Bytes follow(1 + 256, 0);
  follow[0] = 72;
  for (int i = 0; i < 256; ++i) follow[1 + i] = static_cast<uint8_t>(i + 1);  // predicts "previous + 1"
  follow.insert(follow.end(), {0, 0, 0, 0xFF});
  const Case cases[] = {
      {"raw", {0, 'a', 'b'}, {0, 'a', 'b'}},
      {"run-length guard escapes", rle, {0, 0xEE, 'x', 'x', 'x', 'x', 'x'}},
      {"run-length ends inside a code", {1, 9, 0, 0, 0, 0xEE, 0, 'a', 0xEE}, {0, 'a'}},
      {"run-length length too large", {1, 0, 0, 0, 0x20, 0xEE, 0}, {}},
      {"zlib then run-length", ZlibWrap(rle), {0, 0xEE, 'x', 'x', 'x', 'x', 'x'}},
      {"zlib shorter than declared", [] { Bytes z = ZlibWrap({0, 1, 2}); z[1] = 9; return z; }(), {}},
      {"16-to-8", {70, 0, 0x05, 0x80, 0x12, 0x34, 0xFF}, {0, 0, 0, 0x05, 0x12, 0x34, 0xFF, 0xFF}},
      {"16-to-8 cut escape", {70, 0, 0x80, 0x12}, {0, 0}},
      {"32-to-8", {71, 0, 0x80, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0}},
      {"8-bit delta level 2", {64, 2, 0, 1, 1, 1}, {0, 1, 3, 6}},
      {"16-bit delta level 1", {65, 1, 0, 0, 0, 5, 0xFF, 0xFF, 7}, {0, 0, 0, 5, 0, 4}},
      {"32-bit delta level 1", {66, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 10}},
      {"delta level 4", {64, 4, 0, 1}, {}},
      {"follow", follow, {0, 1, 2, 4}},
      {"follow without its table", {72, 1, 2}, {}},
      {"chebyshev first values", {74, 0, 0, 0, 0, 3, 0, 4, 0, 5}, {0, 0, 0, 3, 0, 7, 0, 12}},
      {"unknown format", {3, 1, 2, 3}, {}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    int64_t n = DecodeZtrData(c.data.data(), c.data.size(), out);
    if (c.decoded.empty()) {
      EXPECT_EQ(n, -1) << c.name;
      continue;
    }
    ASSERT_EQ(n, static_cast<int64_t>(c.decoded.size())) << c.name;
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + n) == c.decoded) << c.name;
    EXPECT_TRUE(Bytes(out.begin() + n, out.end()) == Bytes(3, 0)) << c.name;
  }
}

// Widened values and delta levels checked against a value-by-value decoding
// made here, at lengths around the 16-byte runs the reader widens at once and
// with sums that wrap around the value width.
TEST(ZtrReader, WideningAndDeltaMatchValueByValue) {
  auto widen = [](uint8_t format, size_t width, const Bytes& in) {
    Bytes d = {format}, want;
    d.insert(d.end(), in.begin(), in.end());
    for (size_t i = 0; i < in.size();) {
      if (in[i] == 0x80) {
        if (in.size() - i - 1 < width) break;
        want.insert(want.end(), in.begin() + static_cast<long>(i + 1), in.begin() + static_cast<long>(i + 1 + width));
        i += 1 + width;
      } else {
        want.insert(want.end(), width - 1, in[i] & 0x80 ? 0xFF : 0);
        want.push_back(in[i++]);
      }
    }
    return std::pair(d, want);
  };
  struct WideCase {
    size_t values;
    long escapeAt;  // -1: none; counted before the leading 0 byte, so 14 ends the first 16-byte run
    bool cutEscape;  // the data ends inside a final escape
  };
  const WideCase wide[] = {{0, -1, false},  {1, -1, false}, {15, -1, false}, {16, -1, false}, {17, -1, false},
                           {31, -1, false}, {32, -1, false}, {33, -1, false}, {16, 0, false},  {16, 14, false}, {16, 15, false}, {40, 30, false},
                           {33, 16, false}, {40, 31, false}, {48, 47, true},  {20, 3, true}};
  for (uint8_t format : {uint8_t(70), uint8_t(71)}) {
    size_t width = format == 70 ? 2 : 4;
    for (const auto& c : wide) {
      Bytes in;
      for (size_t i = 0; i < c.values; ++i) in.push_back(static_cast<uint8_t>(i * 37 + 0x7D));  // all signs, no 0x80
      std::replace(in.begin(), in.end(), uint8_t(0x80), uint8_t(0x81));
      if (c.escapeAt >= 0) {
        Bytes escape = {0x80, 0xAB, 0xCD, 0x12, 0x34};
        escape.resize(1 + width);
        in.insert(in.begin() + c.escapeAt, escape.begin(), escape.end());
      }
      if (c.cutEscape) in.insert(in.end(), {0x80, 0x55});
      in.insert(in.begin(), 0);  // widens to the raw format byte and its padding
      auto [data, want] = widen(format, width, in);
      Bytes out;
      int64_t n = DecodeZtrData(data.data(), data.size(), out);
      ASSERT_EQ(n, static_cast<int64_t>(want.size())) << int(format) << " " << c.values << " " << c.escapeAt;
      EXPECT_TRUE(Bytes(out.begin(), out.begin() + n) == want) << int(format) << " " << c.values << " " << c.escapeAt;
    }
  }

  for (uint8_t format : {uint8_t(64), uint8_t(65), uint8_t(66)}) {
    size_t width = size_t(1) << (format - 64);
    for (uint8_t level = 0; level <= 3; ++level) {
      for (size_t count : {size_t(1), size_t(2), size_t(3), size_t(18)}) {
        Bytes d = {format, level};
        if (width == 4) d.insert(d.end(), {0, 0});
        // The first value is the raw format byte and its padding; the others make the sums wrap.
        d.insert(d.end(), width, 0);
        for (size_t i = width; i < count * width; ++i) d.push_back(static_cast<uint8_t>(0xF3 - i * 11));
        if (width > 1) d.push_back(0x42);  // a partial value at the end is dropped
        // Reference: one pass per level over big-endian values of the width.
        std::vector<uint64_t> v(count);
        const size_t header = width == 4 ? 4 : 2;
        for (size_t i = 0; i < count; ++i)
          for (size_t b = 0; b < width; ++b) v[i] = v[i] << 8 | d[header + i * width + b];
        const uint64_t mask = width == 4 ? 0xFFFFFFFFu : (uint64_t(1) << (8 * width)) - 1;
        for (int pass = 0; pass < level; ++pass)
          for (size_t i = 1; i < count; ++i) v[i] = (v[i] + v[i - 1]) & mask;
        Bytes want;
        for (uint64_t x : v)
          for (size_t b = width; b-- > 0;) want.push_back(static_cast<uint8_t>(x >> (8 * b)));
        Bytes out;
        int64_t n = DecodeZtrData(d.data(), d.size(), out);
        ASSERT_EQ(n, static_cast<int64_t>(want.size())) << int(format) << " " << int(level) << " " << count;
        EXPECT_TRUE(Bytes(out.begin(), out.begin() + n) == want) << int(format) << " " << int(level) << " " << count;
      }
    }
  }
}

TEST(ZtrReader, RefusesStructuralFaults) {
  Bytes good = ReadAllBytes(TestDataPath("ztr/3100.ztr"));
  Loaded r;
  EXPECT_TRUE(LoadsBytes(good, r));
  EXPECT_FALSE(LoadsBytes(Bytes(good.begin(), good.begin() + 9), r));
  EXPECT_FALSE(LoadsBytes(Bytes(good.begin(), good.begin() + 10), r));
  Bytes v2 = good;
  v2[8] = 2;
  EXPECT_FALSE(LoadsBytes(v2, r));
  Bytes minor7 = good;
  minor7[9] = 7;
  EXPECT_TRUE(LoadsBytes(minor7, r));
  // Every cut inside the chunks either fails or, when only the last chunk's
  // tail is gone, still never reads outside the file.
  for (size_t n = 11; n < good.size(); n += 97) {
    Loaded cut;
    EXPECT_FALSE(LoadsBytes(Bytes(good.begin(), good.begin() + static_cast<long>(n)), cut)) << n;
  }
  // Flipped bytes give a clean refusal or a load, never a crash.
  for (size_t i = 10; i < good.size(); i += 53) {
    Bytes bad = good;
    bad[i] ^= 0x5A;
    Loaded any;
    LoadsBytes(bad, any);
  }
}

// Where each chunk of a ZTR file starts, by type.
std::multimap<std::string, size_t> ChunkStarts(const Bytes& f) {
  std::multimap<std::string, size_t> starts;
  for (size_t at = 10; at + 12 <= f.size();) {
    uint32_t meta = ReadBE32(&f[at + 4]), data = ReadBE32(&f[at + 8 + meta]);
    starts.insert({std::string(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4), at});
    at += 12 + meta + data;
  }
  return starts;
}

// A file cut anywhere inside a chunk is refused, however few bytes of the
// chunk's header are left: its bases, peaks, qualities or name are gone.
// Cut exactly where a chunk ends it is a whole file of fewer chunks.
TEST(ZtrReader, ACutInsideAChunkIsRefusedAndACutAtAChunkEndReads) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const Bytes whole = ReadAllBytes(TestDataPath(std::string("ztr/") + name));
    auto cutAt = [&](size_t length) { return Bytes(whole.begin(), whole.begin() + static_cast<long>(length)); };
    std::vector<size_t> starts;
    for (const auto& [type, at] : ChunkStarts(whole)) starts.push_back(at);
    std::sort(starts.begin(), starts.end());
    size_t end = 10;
    int wrong = 0;
    for (size_t at : starts) {
      ASSERT_EQ(at, end);
      const size_t header = 12 + ReadBE32(&whole[at + 4]);
      end = at + header + ReadBE32(&whole[at + header - 4]);
      // Read as the program reads a file, where the chunks before count:
      // every cut into this chunk's header (type, metadata, data length),
      // and its end.
      auto refused = [&](size_t cut, bool read) {
        if (read && ++wrong <= 5) ADD_FAILURE() << "cut " << cut - at << " bytes into the chunk at " << at << " reads";
      };
      Loaded r;
      for (size_t cut = at + 1; cut <= at + header; ++cut) refused(cut, LoadsBytes(cutAt(cut), r));
      EXPECT_TRUE(LoadsBytes(cutAt(end), r)) << "cut at the end of the chunk at " << at;
      // Within the data the chunks before read as they do at the end of the
      // one before them (checked above), so each cut there is parsed from
      // this chunk's start, where it is refused before anything is decoded.
      for (size_t cut = at + header + 1; cut < end; ++cut) {
        CZtrRead ztr;
        refused(cut, ztr.ParseChunks(&whole[at], whole.data() + cut));
      }
    }
    EXPECT_EQ(end, whole.size());
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ZtrReader, FlippedBytesOfRealFilesAreRefusedOrReadSoundly) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const Bytes good = ReadAllBytes(TestDataPath(std::string("ztr/") + name));
    Loaded original;
    ASSERT_TRUE(LoadsBytes(good, original));
    // Bytes the reader must get past: the type of a chunk it can do without
    // (it becomes a chunk nobody knows), and the clip values.
    std::vector<size_t> harmless;
    for (const auto& [type, at] : ChunkStarts(good)) {
      if (type == "TEXT" || type == "CLIP")
        for (size_t k = 0; k < 4; ++k) harmless.push_back(at + k);
      if (type == "CLIP" && ReadBE32(&good[at + 4]) == 0 && good[at + 12] == 0)
        for (size_t k = 1; k < 9; ++k) harmless.push_back(at + 12 + k);
    }
    ASSERT_FALSE(harmless.empty());
    std::vector<size_t> flips = harmless;
    for (size_t i = 10; i < good.size(); i += 53) flips.push_back(i);
    for (size_t i : flips) {
      Bytes bad = good;
      bad[i] ^= 0x5A;
      Loaded r;
      bool must = std::find(harmless.begin(), harmless.end(), i) != harmless.end();
      if (!LoadsBytes(bad, r)) {
        EXPECT_FALSE(must) << "refused with byte " << i << " flipped";
        continue;
      }
      // What loads holds together: a peak per base and every channel as
      // long as the trace.
      const auto& peaks = r.seq.GetPeakArray();
      EXPECT_EQ(peaks.size(), static_cast<size_t>(r.seq.GetLength())) << i;
      for (int k = 0; k < r.traces.GetChannelCount(); ++k)
        EXPECT_EQ(r.traces.GetChannel(k).m_samples.size(), static_cast<size_t>(r.traces.GetPointCount())) << i;
      if (must) {
        EXPECT_EQ(r.seq.GetResidueView(), original.seq.GetResidueView()) << i;
        EXPECT_EQ(peaks, original.seq.GetPeakArray()) << i;
        ASSERT_EQ(r.traces.GetChannelCount(), original.traces.GetChannelCount()) << i;
        for (int k = 0; k < r.traces.GetChannelCount(); ++k)
          EXPECT_EQ(r.traces.GetChannel(k).m_samples, original.traces.GetChannel(k).m_samples) << i;
      }
    }
  }
}

// The decoded data of each chunk of a file, none when it is refused.
std::vector<Bytes> DecodedChunks(const Bytes& bytes) {
  std::vector<Bytes> data;
  CZtrRead ztr;
  if (ztr.ParseChunks(bytes.data() + 10, bytes.data() + bytes.size()))
    for (const CZtrChunk& c : ztr.m_chunks) data.push_back(c.m_data);
  return data;
}

// The steps of a stack of formats decode into memory kept from one file to
// the next: what a file reads after others (a larger one, and one refused
// partway through its samples) is exactly what it reads alone, in a thread
// whose decoding memory is new.
TEST(ZtrReader, ReadingAfterOtherFilesIsReadingAlone) {
  const auto chunks = DecodedChunks;
  std::vector<Bytes> files;
  for (const char* name : kFiles) files.push_back(ReadAllBytes(TestDataPath(std::string("ztr/") + name)));
  std::vector<std::vector<Bytes>> alone;
  for (const Bytes& f : files) {
    std::thread fresh([&] { alone.push_back(chunks(f)); });
    fresh.join();
    EXPECT_GE(alone.back().size(), 5u);
  }
  const Bytes largest = ReadAllBytes(TestDataPath("ztr/3730.ztr"));
  Bytes damaged = largest;
  const auto starts = ChunkStarts(largest);
  const auto smp4 = starts.find("SMP4");
  ASSERT_NE(smp4, starts.end());
  const size_t data = smp4->second + 12 + ReadBE32(&largest[smp4->second + 4]);
  for (size_t i = data + (ReadBE32(&largest[data - 4]) / 2); i < data + ReadBE32(&largest[data - 4]); ++i)
    damaged[i] ^= 0x5A;
  std::thread after([&] {
    EXPECT_FALSE(chunks(largest).empty());
    EXPECT_TRUE(chunks(damaged).empty());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(chunks(files[i]) == alone[i]) << kFiles[i];
  });
  after.join();
}

// Runs body in a child process; gives its result as the child's exit code,
// or 128 + the signal that ended the child.
int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A chunk too large for the memory left fails with std::bad_alloc, which
// the caller reports; the next file read in the same thread reads as it did
// before, although its decoding memory was being replaced when the memory
// ran out.
TEST(ZtrReader, AFileAfterOneThatRanOutOfMemoryReadsAsBefore) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit here allows";
  const Bytes good = ReadAllBytes(TestDataPath("ztr/3730.ztr"));
  // Samples said to inflate to 200 MB: within what a chunk may declare
  // and what its 256 KB of input could give.
  Bytes huge = {2, 0, 0, 0, 0, 0x78, 0x9C};  // zlib, its length, a deflate header
  WriteLE32(&huge[1], 200u << 20);
  huge.resize(huge.size() + (256u << 10), 0);
  const Bytes tooLarge = MakeZtr({{"SMP4", {}, huge}});
  EXPECT_EQ(RunInChild([&] {
              const std::vector<Bytes> before = DecodedChunks(good);
              if (before.empty() || !LimitAddressSpaceGrowth(64u << 20)) return 3;
              try {
                DecodedChunks(tooLarge);
                return 4;  // the limit did not bite
              } catch (const std::bad_alloc&) {
              }
              return DecodedChunks(good) == before ? 0 : 5;
            }),
            0);
}

// Widening bytes to 16 or 32 bits is the one step whose output is not
// bounded by a declared length or by its input: a stream that would widen
// past the largest chunk is refused without memory for all of it. Here 256
// MB of inflated data would widen to 1 GB.
TEST(ZtrReader, WideningPastTheLargestChunkIsRefusedWithinItsMemory) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit here allows";
  // The 32-to-8 format byte, then zeros: kMaxZtrDecodedLength bytes
  // deflated. Its first megabyte and the next are flushed to whole bytes, so
  // the second, which refers only to the zeros before it, stands for every
  // later one.
  Bytes packed = {2, 0, 0, 0, 0, 0x78, 0x9C};
  WriteLE32(&packed[1], kMaxZtrDecodedLength);
  {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes zeros(1u << 20, 0), piece(1u << 20);
    auto flushed = [&](const Bytes& in) {
      z.next_in = const_cast<uint8_t*>(in.data());
      z.avail_in = static_cast<uInt>(in.size());
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, Z_SYNC_FLUSH);
      return Bytes(piece.data(), z.next_out);
    };
    Bytes first = zeros;
    first[0] = 71;
    const Bytes head = flushed(first), next = flushed(zeros);
    deflateEnd(&z);
    packed.insert(packed.end(), head.begin(), head.end());
    for (uint32_t n = 1; n < kMaxZtrDecodedLength / zeros.size(); ++n) packed.insert(packed.end(), next.begin(), next.end());
  }
  EXPECT_EQ(RunInChild([&] {
              // Room for the inflated data and as much again, not for 1 GB.
              if (!LimitAddressSpaceGrowth(640u << 20)) return 3;
              try {
                std::vector<uint8_t> out;
                return DecodeZtrData(packed.data(), packed.size(), out) == -1 ? 0 : 4;
              } catch (const std::bad_alloc&) {
                return 5;
              }
            }),
            0);
}

TEST(ZtrReader, UnusedChunksNeverFailTheFile) {
  Bytes base = {0, 'A', 'C'};
  Bytes bpos = {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9};
  Loaded r;
  ASSERT_TRUE(LoadsBytes(MakeZtr({{"REGN", {}, {99, 1, 2}}, {"BASE", {}, base}, {"BPOS", {}, bpos}}), r));
  EXPECT_EQ(r.seq.GetResidueView(), "AC");
  EXPECT_FALSE(LoadsBytes(MakeZtr({{"BASE", {}, {99, 1, 2}}}), r));
}

TEST(ZtrReader, SampleChannels) {
  auto samp = [](char letter, size_t n) {
    return Chunk{"SAMP", Str(std::string("TYPE\0", 5) + letter + '\0'), RawSamples(n, letter)};
  };
  Loaded r;
  ASSERT_TRUE(LoadsBytes(MakeZtr({samp('A', 1000), samp('C', 1000), samp('G', 998), samp('T', 1000)}), r));
  ASSERT_EQ(r.traces.GetChannelCount(), 4);
  EXPECT_EQ(r.traces.GetPointCount(), 1000);
  EXPECT_EQ(r.traces.GetChannel(2).m_base, 'G');
  EXPECT_EQ(r.traces.GetChannel(2).m_samples[997], static_cast<int>(997 * 7 + 'G'));
  EXPECT_EQ(r.traces.GetChannel(2).m_samples[998], 0);
  EXPECT_EQ(r.traces.GetChannel(2).m_samples[999], 0);

  // Before ZTR 1.2 the metadata is the letter itself.
  ASSERT_TRUE(LoadsBytes(MakeZtr({{"SAMP", Str("c"), RawSamples(10, 1)}}, 1, 1), r));
  EXPECT_EQ(r.traces.GetChannelCount(), 1);
  EXPECT_EQ(r.traces.GetChannel(0).m_base, 'C');

  // A valid SMP4 chunk fills A, C, G, T whatever SAMP chunks come first.
  Bytes four = RawSamples(40, 0);
  ASSERT_TRUE(LoadsBytes(MakeZtr({samp('T', 50), {"SMP4", {}, four}}), r));
  ASSERT_EQ(r.traces.GetChannelCount(), 4);
  EXPECT_EQ(r.traces.GetPointCount(), 10);
  EXPECT_EQ(r.traces.GetChannel(0).m_base, 'A');
  EXPECT_EQ(r.traces.GetChannel(3).m_samples[0], 30 * 7);
}

TEST(ZtrReader, TextFieldsAndClips) {
  auto text = [](const std::string& pairs) { return Chunk{"TEXT", {}, Str(std::string(1, '\0') + pairs + '\0')}; };
  struct Case {
    std::string pairs;
    bool reversed;
  };
  const Case cases[] = {
      {"TRACE_END\0 reverse\0"s, true},
      {"TRACE_END\0F\0TRACE_DIRECTION\0Reverse\0"s, false},
      {"TRACE_DIRECTION\0Reverse strand\0"s, true},
      {"TRACE_DIRECTION\0REV\0"s, false},
  };
  for (const auto& c : cases) {
    Loaded r;
    ASSERT_TRUE(LoadsBytes(MakeZtr({text(c.pairs)}), r));
    EXPECT_EQ(r.ztr.IsReversed(), c.reversed) << c.pairs;
  }
  Loaded r;
  ASSERT_TRUE(LoadsBytes(MakeZtr({text("TRACE_NAME\0x1\0SIGN\0A=12,C=3 G:7\0"s)}), r));
  EXPECT_STREQ(r.ztr.FindText("NAME", "TRACE_NAME"), "x1");
  EXPECT_EQ(r.ztr.FindText("LANE"), nullptr);

  Bytes clip = {0, 0, 0, 0, 1, 0, 0, 0x01, 0xF4};  // left 1, right 500
  ASSERT_TRUE(LoadsBytes(MakeZtr({{"CLIP", {}, clip}}), r));
  EXPECT_EQ(r.ztr.GetClip(), std::make_pair(int64_t(1), int64_t(499)));
  ASSERT_TRUE(LoadsBytes(MakeZtr({text("CLIP_QUALITY_LEFT\0" "15\0CLIP_VECTOR_RIGHT\0" "300\0"s)}), r));
  EXPECT_EQ(r.ztr.GetClip(), std::make_pair(int64_t(14), int64_t(299)));
}

TEST(ZtrReader, BasesAreCutToThePeakPositions) {
  Bytes base(301, 'A');
  base[0] = 0;
  Bytes bpos(4 + 250 * 4, 0);
  for (int i = 0; i < 250; ++i) WriteBE32(&bpos[4 + 4 * i], static_cast<uint32_t>(10 * i));
  Bytes cnf4 = {0};
  for (int i = 0; i < 300 * 4; ++i) cnf4.push_back(static_cast<uint8_t>(i < 300 ? 30 : 1));
  cnf4[1] = 0xF6;  // -10: no value
  Loaded r;
  ASSERT_TRUE(LoadsBytes(MakeZtr({{"BASE", {}, base}, {"BPOS", {}, bpos}, {"CNF4", {}, cnf4}}), r));
  EXPECT_EQ(r.seq.GetLength(), 250);
  EXPECT_EQ(r.seq.GetPeak(249), 2490);
  EXPECT_EQ(r.seq.GetQualities()[0], 0);
  EXPECT_EQ(r.seq.GetQualities()[1], 30);
  EXPECT_TRUE(r.seq.HasQuality());
}

TEST(ZtrReader, MatchesTheAbifOriginal) {
  for (const char* name : {"310", "3100", "3730"}) {
    SCOPED_TRACE(name);
    Loaded z;
    Load(TestDataPath(std::string("ztr/") + name + ".ztr"), z);
    CInputFile file(TestDataPath(std::string("abif/") + name + ".ab1"));
    file.TakeLength();
    CAbiRead abi;
    CTraceSequence edited, unedited;
    CTraces traces;
    std::u16string sample, comment;
    abi.ReadFile(file, &sample, &comment, &edited, &unedited, &traces);
    // io_lib writes an uncalled base as "-".
    std::string bases(edited.GetResidueView());
    std::replace(bases.begin(), bases.end(), 'N', '-');
    EXPECT_EQ(z.seq.GetResidueView(), bases);
    EXPECT_EQ(z.seq.GetPeakArray(), edited.GetPeakArray());
    EXPECT_EQ(z.seq.HasQuality(), edited.HasQuality());
    if (edited.HasQuality()) {
      EXPECT_EQ(z.seq.GetQualities(), edited.GetQualities());
    }
    ASSERT_EQ(z.traces.GetPointCount(), traces.GetPointCount());
    for (int i = 0; i < 4; ++i) {
      const CTraceChannel& a = traces.GetChannel(i);
      for (int k = 0; k < 4; ++k) {
        if (z.traces.GetChannel(k).m_base == a.m_base) {
          EXPECT_EQ(z.traces.GetChannel(k).m_samples, a.m_samples);
        }
      }
    }
  }
}

TEST(ZtrReader, RunDate) {
  // A TEXT chunk of one field appended to a real file.
  auto withField = [](const char* file, const std::string& key, const std::string& value) {
    Bytes bytes = ReadAllBytes(TestDataPath(file));
    Bytes chunk = MakeZtr({{"TEXT", {}, Str(std::string(1, '\0') + key + '\0' + value + '\0' + '\0')}});
    bytes.insert(bytes.end(), chunk.begin() + 10, chunk.end());
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    int year, month, day, hour, minute, second;
  } cases[] = {
      // io_lib's RUND: the run start with its time.
      {"310", ReadAllBytes(TestDataPath("ztr/310.ztr")), 2009, 1, 19, 1, 19, 30},
      {"3100", ReadAllBytes(TestDataPath("ztr/3100.ztr")), 2010, 0, 27, 9, 52, 45},
      {"3730", ReadAllBytes(TestDataPath("ztr/3730.ztr")), 2009, 11, 12, 9, 56, 53},
      // No date field: the date stays as it was.
      {"from SCF", ReadAllBytes(TestDataPath("ztr/version2-from-scf.ztr")), 1999, 6, 3, 60, 0, 0},
      // RUN_DATE comes first and sets the date only.
      {"RUN_DATE", withField("ztr/310.ztr", "RUN_DATE", " 2002-05-09 10:11:12"), 2002, 4, 9, 60, 0, 0},
      {"RUN_DATE out of range", withField("ztr/3100.ztr", "RUN_DATE", "2002/13/40"), 2002, 11, 31, 60, 0, 0},
      {"RUN_DATE month 0", withField("ztr/3100.ztr", "RUN_DATE", "2002.0.1"), 2002, 0, 1, 60, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFile f(c.bytes, "date.ztr");
    CInputFile file(f.Path());
    file.TakeLength();
    CZtrRead ztr;
    ztr.ReadFile(file);
    CRunDate date;
    date.m_nYear = 1999, date.m_nMonth = 6, date.m_nDay = 3;
    ztr.GetRunDate(date);
    EXPECT_EQ(date.m_nYear, c.year);
    EXPECT_EQ(date.m_nMonth, c.month);
    EXPECT_EQ(date.m_nDay, c.day);
    EXPECT_EQ(date.m_nHour, c.hour);
    if (c.hour < 60) {
      EXPECT_EQ(date.m_nMinute, c.minute);
      EXPECT_EQ(date.m_nSecond, c.second);
    }
  }
}
