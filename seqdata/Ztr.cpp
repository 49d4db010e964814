#include "seqdata/Ztr.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/ByteOrder.h"
#include "platform/core/SpareVectors.h"
#include "seqdata/Inflate.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceComments.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "appcore/RunDate.h"

namespace {

enum ZtrFormat : uint8_t {
  kFormRaw = 0,
  kFormRunLength = 1,
  kFormZlib = 2,
  kFormDelta8 = 64,
  kFormDelta16 = 65,
  kFormDelta32 = 66,
  kForm16To8 = 70,
  kForm32To8 = 71,
  kFormFollow = 72,
  kFormChebyshev = 74,
};

// A stack of formats deeper than this is refused: a stream could otherwise
// decode to itself for ever.
constexpr int kMaxFormatDepth = 32;
// Deflate cannot expand data by more than this factor; a zlib chunk that
// declares more is refused before anything is allocated for it.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Where the formats of a stack decode, one step after another. Each step's
// output is sized for it without copying what the buffer held before or
// zero-filling what the step is about to write, and the buffers are kept from
// one chunk and one file to the next: reading many files then decodes into
// the same memory instead of new pages from the system for every file.
class CStepBuffer {
 public:
  // Room for n bytes, their contents undefined; the size becomes n.
  uint8_t* SizeFor(size_t n) {
    if (n > m_nCapacity) {
      // Emptied first: the old memory goes before the new is asked for, and
      // when that fails (std::bad_alloc) the buffer is empty, not a size
      // without memory.
      *this = CStepBuffer();
      m_data = std::make_unique_for_overwrite<uint8_t[]>(n);
      m_nCapacity = n;
    }
    m_nSize = n;
    return m_data.get();
  }
  // Keeps the first n bytes (n at most the size).
  void Shrink(size_t n) { m_nSize = n; }
  // Hands the memory back after an unusually large chunk.
  void Release(size_t above) {
    if (m_nCapacity > above) *this = CStepBuffer();
  }
  uint8_t* data() const { return m_data.get(); }
  size_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_nSize = 0, m_nCapacity = 0;
};

using Bytes = CStepBuffer;

// Sizes out for n decoded bytes.
uint8_t* SizeFor(Bytes& out, size_t n) { return out.SizeFor(n); }

bool DecodeRunLength(const uint8_t* d, size_t len, Bytes& out) {
  if (len < 6) return false;
  uint32_t n = ReadLE32(d + 1);
  if (n > kMaxZtrDecodedLength) return false;
  uint8_t guard = d[5];
  // A run of at most 255 bytes per three input bytes bounds the output.
  uint8_t* o = SizeFor(out, static_cast<size_t>(std::min<uint64_t>(n, uint64_t(len) * 85 + 1)));
  uint8_t* const oEnd = o + out.size();
  size_t i = 6;
  while (o < oEnd && i < len) {
    uint8_t b = d[i];
    if (b != guard) {
      *o++ = b;
      ++i;
      continue;
    }
    if (i + 1 >= len) break;
    uint8_t count = d[i + 1];
    if (count == 0) {
      *o++ = guard;
      i += 2;
      continue;
    }
    if (i + 2 >= len) break;
    size_t copies = std::min<size_t>(count, static_cast<size_t>(oEnd - o));
    std::memset(o, d[i + 2], copies);
    o += copies;
    i += 3;
  }
  out.Shrink(static_cast<size_t>(o - out.data()));
  return true;
}

bool DecodeZlib(const uint8_t* d, size_t len, Bytes& out) {
  if (len < 7) return false;
  uint32_t n = ReadLE32(d + 1);
  size_t pos = 5;
  uint8_t cmf = d[pos], flg = d[pos + 1];
  pos += 2;
  if ((cmf & 0x0F) != 8) return false;  // deflate is the only zlib method
  if (flg & 0x20) pos += 4;             // preset dictionary id
  if (pos > len) return false;
  if (n > kMaxZtrDecodedLength || n > (len - pos) * kMaxDeflateRatio + 64) return false;
  SizeFor(out, n);
  CInflateState s;
  s.m_pIn = d + pos;
  s.m_pInEnd = d + len;
  s.m_pOutStart = s.m_pOut = out.data();
  s.m_pOutEnd = out.data() + n;
  // The stream must give every byte the chunk declares.
  return Inflate(s) && s.m_pOut == s.m_pOutEnd;
}

// Every level of delta is a running sum modulo the value width, so the levels
// are summed in one pass: each running sum feeds the next. Sums are kept in
// 32 bits and cut to the width when stored, which is the same modulo 2^8 or
// 2^16.
template <int Width, unsigned Level>
void UndoDelta(const uint8_t* in, uint8_t* o, size_t count) {
  uint32_t s1 = 0, s2 = 0, s3 = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t v;
    if constexpr (Width == 1)
      v = in[i];
    else if constexpr (Width == 2)
      v = ReadBE16(in + 2 * i);
    else
      v = ReadBE32(in + 4 * i);
    if constexpr (Level >= 1) v = s1 += v;
    if constexpr (Level >= 2) v = s2 += v;
    if constexpr (Level >= 3) v = s3 += v;
    if constexpr (Width == 1)
      o[i] = static_cast<uint8_t>(v);
    else if constexpr (Width == 2)
      WriteBE16(o + 2 * i, static_cast<uint16_t>(v));
    else
      WriteBE32(o + 4 * i, v);
  }
}

template <int Width>
void UndoDelta(const uint8_t* in, uint8_t* o, size_t count, unsigned level) {
  switch (level) {
    case 0: UndoDelta<Width, 0>(in, o, count); break;
    case 1: UndoDelta<Width, 1>(in, o, count); break;
    case 2: UndoDelta<Width, 2>(in, o, count); break;
    default: UndoDelta<Width, 3>(in, o, count); break;
  }
}

bool DecodeDelta(const uint8_t* d, size_t len, int width, Bytes& out) {
  size_t header = width == 4 ? 4 : 2;  // format, level (and two padding bytes for 32-bit)
  if (len < header) return false;
  unsigned level = d[1];
  if (level > 3) return false;
  size_t count = (len - header) / static_cast<size_t>(width);
  uint8_t* o = SizeFor(out, count * static_cast<size_t>(width));
  if (width == 1)
    UndoDelta<1>(d + header, o, count, level);
  else if (width == 2)
    UndoDelta<2>(d + header, o, count, level);
  else
    UndoDelta<4>(d + header, o, count, level);
  return true;
}

// Each signed byte is a value; the byte 0x80 is followed by the value itself.
// Escapes are rare in real traces, so runs of 16 bytes without one are
// widened by a plain loop the compiler turns into vector code. Writes at most
// room bytes: returns room + 1 when the values would need more.
template <size_t W>
size_t WidenFromBytes(const uint8_t* d, size_t len, uint8_t* o, size_t room) {
  constexpr size_t kRun = 16;
  uint8_t* const start = o;
  uint8_t* const end = o + room;
  size_t i = 1;
  while (i < len) {
    if (len - i >= kRun && static_cast<size_t>(end - o) >= W * kRun) {
      bool escape = false;
      for (size_t k = 0; k < kRun; ++k) escape |= d[i + k] == 0x80;
      if (!escape) {
        for (size_t k = 0; k < kRun; ++k) {
          uint8_t sign = static_cast<uint8_t>(static_cast<int8_t>(d[i + k]) >> 7);
          for (size_t b = 0; b + 1 < W; ++b) o[W * k + b] = sign;
          o[W * k + W - 1] = d[i + k];
        }
        o += W * kRun;
        i += kRun;
        continue;
      }
    }
    if (static_cast<size_t>(end - o) < W) return room + 1;
    if (d[i] != 0x80) {
      uint8_t sign = static_cast<uint8_t>(static_cast<int8_t>(d[i]) >> 7);
      for (size_t b = 0; b + 1 < W; ++b) o[b] = sign;
      o[W - 1] = d[i];
      ++i;
    } else {
      if (len - i - 1 < W) break;
      std::memcpy(o, d + i + 1, W);
      i += 1 + W;
    }
    o += W;
  }
  return static_cast<size_t>(o - start);
}

bool DecodeToWide(const uint8_t* d, size_t len, int width, Bytes& out) {
  // Room for every byte a value, but never for more than a chunk may decode
  // to: the one step that is bounded neither by a declared length nor by its
  // input would otherwise take four times that before being refused.
  const size_t room = std::min<size_t>((len - 1) * static_cast<size_t>(width), size_t(kMaxZtrDecodedLength) + 1);
  uint8_t* o = SizeFor(out, room);
  const size_t n = width == 2 ? WidenFromBytes<2>(d, len, o, room) : WidenFromBytes<4>(d, len, o, room);
  if (n > kMaxZtrDecodedLength) return false;
  out.Shrink(n);
  return true;
}

bool DecodeFollow(const uint8_t* d, size_t len, Bytes& out) {
  if (len < 258) return false;
  const uint8_t* table = d + 1;
  size_t n = len - 257;
  uint8_t* o = SizeFor(out, n);
  const uint8_t* diff = d + 257;
  // Each byte depends on the one before, so the chain of lookups sets the
  // speed: keep the previous byte in a register, never reload it.
  uint8_t prev = diff[0];
  o[0] = prev;
  for (size_t i = 1; i < n; ++i) {
    prev = static_cast<uint8_t>(table[prev] - diff[i]);
    o[i] = prev;
  }
  return true;
}

// The prediction's Chebyshev coefficients c[j] = sum over k of T[j][k] * f[k],
// where each f[k] is a fixed combination of the four previous values; folded
// here into one weight per previous value (exact in 64 bits), so the newest
// value enters each coefficient with a single multiply-add.
struct CChebyshevWeights {
  int64_t w[4][4];  // w[j][a]: weight of y[i - 4 + a] in c[j]
};

constexpr CChebyshevWeights ChebyshevWeights() {
  constexpr int64_t T[4][5] = {
      {42, 42, 42, 42, 42}, {39, 24, 0, -24, -39}, {33, -12, -42, -12, 33}, {24, -39, 0, 39, -24}};
  // f = {139 y3 + 11 y2, 57 y3 + 93 y2, 75 y1 + 75 y2, 93 y1 + 57 y0, 11 y1 + 139 y0}
  constexpr int64_t F[5][4] = {{0, 0, 11, 139}, {0, 0, 93, 57}, {0, 75, 75, 0}, {57, 93, 0, 0}, {139, 11, 0, 0}};
  CChebyshevWeights r{};
  for (int j = 0; j < 4; ++j)
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 5; ++k) r.w[j][a] += T[j][k] * F[k][a];
  return r;
}

bool DecodeChebyshev(const uint8_t* d, size_t len, Bytes& out) {
  // Format byte and one zero byte, then the 16-bit values.
  if (len < 4) return false;
  size_t n = (len - 2) / 2;
  const uint8_t* v = d + 2;
  uint8_t* o = SizeFor(out, n * 2);
  static constexpr CChebyshevWeights kW = ChebyshevWeights();
  // The last four values, y3 the newest, kept in registers: each value
  // depends on the one just made, so a round trip through memory would sit
  // on the critical path.
  int64_t y0 = 0, y1 = 0, y2 = 0, y3 = 0;
  size_t i = 0;
  for (; i < n && i < 4; ++i) {
    uint16_t y = static_cast<uint16_t>(y3 + ReadBE16(v + 2 * i));
    WriteBE16(o + 2 * i, y);
    y0 = y1, y1 = y2, y2 = y3, y3 = y;
  }
  for (; i < n; ++i) {
    int64_t c[4];
    int64_t w = 0;
    for (int j = 0; j < 4; ++j) {
      c[j] = (kW.w[j][0] * y0 + kW.w[j][1] * y1 + kW.w[j][2] * y2) + kW.w[j][3] * y3;
      w = std::max(w, c[j] < 0 ? -c[j] : c[j]);
    }
    int64_t s = 1;
    if (w > 0x4000000) {
      s = w / 0x4000000 + 1;
      for (auto& cj : c) cj /= s;
    }
    int64_t u = c[2] + 10 * (c[3] / 3);
    int64_t e = ((10 * (u / 3) + c[1] - c[3]) / 3) * 5;
    int64_t g = e + c[0] / 2 - u;
    int64_t p = s * (g / 15750);
    if (p < 0) p = 0;
    uint16_t y = static_cast<uint16_t>(ReadBE16(v + 2 * i) + p);
    WriteBE16(o + 2 * i, y);
    y0 = y1, y1 = y2, y2 = y3, y3 = y;
  }
  return true;
}

bool DecodeOne(const uint8_t* d, size_t len, Bytes& out) {
  switch (d[0]) {
    case kFormRunLength: return DecodeRunLength(d, len, out);
    case kFormZlib: return DecodeZlib(d, len, out);
    case kFormDelta8: return DecodeDelta(d, len, 1, out);
    case kFormDelta16: return DecodeDelta(d, len, 2, out);
    case kFormDelta32: return DecodeDelta(d, len, 4, out);
    case kForm16To8: return DecodeToWide(d, len, 2, out);
    case kForm32To8: return DecodeToWide(d, len, 4, out);
    case kFormFollow: return DecodeFollow(d, len, out);
    case kFormChebyshev: return DecodeChebyshev(d, len, out);
    default: return false;
  }
}

bool IsUsedChunk(uint32_t type) {
  return type == kZtrSamp || type == kZtrSmp4 || type == kZtrBase || type == kZtrBpos || type == kZtrCnf4 ||
         type == kZtrClip || type == kZtrText;
}

// The value of key in NUL-separated key/value metadata, or empty.
std::string_view MetaValue(const std::vector<uint8_t>& meta, std::string_view key) {
  const char* p = reinterpret_cast<const char*>(meta.data());
  size_t n = meta.size(), i = 0;
  while (i < n) {
    size_t k = i;
    while (i < n && p[i]) ++i;
    std::string_view name(p + k, i - k);
    if (++i > n) break;
    size_t v = i;
    while (i < n && p[i]) ++i;
    if (name == key) return std::string_view(p + v, i - v);
    ++i;
  }
  return {};
}

// Big-endian 16-bit values read as a range of int32_t, so that a channel is
// made straight from them: never zero-filled first only to be overwritten.
class CBigEndian16Iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = int32_t;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = int32_t;

  explicit CBigEndian16Iterator(const uint8_t* p) : m_p(p) {}
  int32_t operator*() const { return ReadBE16(m_p); }
  CBigEndian16Iterator& operator++() { return *this += 1; }
  CBigEndian16Iterator& operator--() { return *this += -1; }
  CBigEndian16Iterator& operator+=(difference_type n) {
    m_p += 2 * n;
    return *this;
  }
  difference_type operator-(const CBigEndian16Iterator& other) const { return (m_p - other.m_p) / 2; }
  bool operator==(const CBigEndian16Iterator& other) const { return m_p == other.m_p; }

 private:
  const uint8_t* m_p;
};

int64_t BposCount(const CZtrChunk* bpos) { return bpos ? std::max<int64_t>(bpos->m_nLength / 4 - 1, 0) : 0; }

}  // namespace

int64_t DecodeZtrData(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  if (length == 0) return -1;
  // A chunk larger than a long read's traces leaves the steps' memory free.
  constexpr size_t kKeptStepBytes = size_t(4) << 20;
  thread_local Bytes a, b;
  struct Release {
    ~Release() {
      a.Release(kKeptStepBytes);
      b.Release(kKeptStepBytes);
    }
  } release;
  const uint8_t* cur = data;
  size_t curLen = length;
  int depth = 0;
  while (cur[0] != kFormRaw) {
    if (++depth > kMaxFormatDepth) return -1;
    Bytes& next = (cur == a.data()) ? b : a;
    if (!DecodeOne(cur, curLen, next) || next.empty() || next.size() > kMaxZtrDecodedLength) return -1;
    cur = next.data();
    curLen = next.size();
  }
  // The raw data and three NULs, in memory allocated once for them (or left
  // by an earlier file's chunk of about that size).
  CSpareVectors<uint8_t>::Reserve(out, curLen + 3);
  out.insert(out.end(), cur, cur + curLen);
  out.insert(out.end(), 3, 0);
  return static_cast<int64_t>(curLen);
}

void CZtrRead::ReadFile(CInputFile& file) {
  if (file.m_nLength < 10) file.ThrowInvalid();
  uint8_t version[2];
  file.ReadAt(version, 8, 2);
  if (version[0] != 1) file.ThrowInvalid();
  m_nMinorVersion = version[1];
  // Read whole, into memory an earlier file's read left when there is some
  // of about that size; it goes back to the spares with the parse done.
  const size_t size = file.m_nLength - 10;
  std::vector<uint8_t> buffer;
  CSpareVectors<uint8_t>::Resize(buffer, size);
  file.ReadAt(buffer.data(), 10, size);
  const bool parsed = ParseChunks(buffer.data(), buffer.data() + size);
  CSpareVectors<uint8_t>::Give(buffer);
  if (!parsed) {
    m_chunks.clear();
    file.ThrowInvalid();
  }
}

bool CZtrRead::ParseChunks(const uint8_t* buffer, const uint8_t* end) {
  m_chunks.clear();
  m_chunks.reserve(10);
  const uint8_t* p = buffer;
  do {
    if (end - p < 8) return false;
    CZtrChunk chunk;
    chunk.m_nType = ReadBE32(p);
    chunk.m_nMetaLength = ReadBE32(p + 4);
    p += 8;
    if (static_cast<uint64_t>(end - p) < uint64_t(chunk.m_nMetaLength) + 4) return false;
    chunk.m_meta.assign(p, p + chunk.m_nMetaLength);
    p += chunk.m_nMetaLength;
    uint32_t dataLength = ReadBE32(p);
    p += 4;
    if (static_cast<uint64_t>(end - p) < dataLength) return false;
    if (IsUsedChunk(chunk.m_nType)) {
      int64_t n = DecodeZtrData(p, dataLength, chunk.m_data);
      if (n < 0) return false;
      chunk.m_nLength = static_cast<uint32_t>(n);
      chunk.m_bDecoded = true;
    } else {
      // Kept as stored: whatever its encoding, a chunk nobody reads cannot fail the file.
      chunk.m_data.assign(p, p + dataLength);
      chunk.m_data.insert(chunk.m_data.end(), 3, 0);
      chunk.m_nLength = dataLength;
    }
    p += dataLength;
    m_chunks.push_back(std::move(chunk));
    // Chunks run to the very end of the file: one that ends inside the next
    // chunk's header was cut, however few bytes of the header are left.
  } while (p != end);
  return true;
}

CZtrChunk::~CZtrChunk() { CSpareVectors<uint8_t>::Give(m_data); }

const CZtrChunk* CZtrRead::FindChunk(uint32_t type) const {
  for (const auto& c : m_chunks)
    if (c.m_nType == type) return &c;
  return nullptr;
}

const char* CZtrRead::FindText(const char* key, const char* altKey) const {
  for (const auto& c : m_chunks) {
    if (c.m_nType != kZtrText) continue;
    // Raw format byte, then NUL-terminated key and value pairs up to an
    // empty key. The three NULs after the data end every string in bounds.
    const char* text = reinterpret_cast<const char*>(c.Data());
    size_t i = 1, n = c.m_nLength;
    while (i < n && text[i]) {
      const char* k = text + i;
      i += std::strlen(k) + 1;
      if (i > n) break;
      const char* v = text + i;
      i += std::strlen(v) + 1;
      if (std::strcmp(k, key) == 0 || (altKey && std::strcmp(k, altKey) == 0)) return v;
    }
  }
  return nullptr;
}

bool CZtrRead::IsReversed() const {
  if (const char* end = FindText("TRACE_END")) {
    while (*end == ' ' || *end == '\t') ++end;
    return *end == 'R' || *end == 'r';
  }
  if (const char* dir = FindText("TRACE_DIRECTION")) {
    static const char kReverse[] = "REVERSE";
    for (size_t i = 0; i < sizeof kReverse - 1; ++i)
      if (UpperCase(dir[i]) != kReverse[i]) return false;
    return true;
  }
  return false;
}

void CZtrRead::GetRunDate(CRunDate& date) const {
  if (const char* value = FindText("RUN_DATE")) {
    // Year, month and day: three numbers with anything but digits between them.
    const char* p = value;
    int64_t numbers[3] = {};
    for (int64_t& n : numbers) {
      while (*p && !(*p >= '0' && *p <= '9')) ++p;
      for (; *p >= '0' && *p <= '9'; ++p) n = std::min<int64_t>(n * 10 + (*p - '0'), 999999);
    }
    date.m_nYear = static_cast<int>(numbers[0]);
    date.m_nMonth = static_cast<uint8_t>(std::clamp<int64_t>(numbers[1] - 1, 0, 11));
    date.m_nDay = static_cast<uint8_t>(std::min<int64_t>(numbers[2], 31));
    return;
  }
  // Files converted by io_lib carry the start and stop of the run as the SCF
  // comment does: "RUND" YYYYMMDD.HHMMSS - YYYYMMDD.HHMMSS.
  if (const char* value = FindText("RUND")) {
    std::string line = std::string("RUND=") + value;
    CRunDate stop;
    ReadRunDateComment(line.c_str(), date, stop);
  }
}

int CZtrRead::GetSamples(CTraceChannel* channels, int& points) const {
  int64_t count = 0;
  for (const auto& c : m_chunks) {
    int64_t samples = int64_t(c.m_nLength / 2) - 1;
    if (c.m_nType == kZtrSamp && c.m_nLength > 1) {
      count = std::max(count, samples);
    } else if (c.m_nType == kZtrSmp4 && samples >= 0 && samples % 4 == 0) {
      count = samples / 4;
      break;
    }
  }
  points = static_cast<int>(count);
  int filled = 0;
  for (const auto& c : m_chunks) {
    int64_t samples = int64_t(c.m_nLength / 2) - 1;
    const uint8_t* data = c.Data() + 2;  // after the raw format byte and a padding byte
    if (c.m_nType == kZtrSmp4 && samples >= 0 && samples % 4 == 0) {
      static const char kOrder[] = "ACGT";
      for (int ch = 0; ch < 4; ++ch) {
        channels[ch].m_base = kOrder[ch];
        const uint8_t* src = data + 2 * count * ch;
        CTraces::ReserveSamples(channels[ch], static_cast<size_t>(count));
        channels[ch].m_samples.assign(CBigEndian16Iterator(src), CBigEndian16Iterator(src + 2 * count));
      }
      return 4;
    }
    if (c.m_nType != kZtrSamp || c.m_nLength <= 1 || filled == 4) continue;
    // Up to version 1.1 the letter is the metadata itself; from 1.2 on the
    // metadata holds key/value pairs and the letter is the value of TYPE.
    std::string_view type = m_nMinorVersion >= 2 ? MetaValue(c.m_meta, "TYPE")
                                                 : std::string_view(reinterpret_cast<const char*>(c.m_meta.data()),
                                                                    c.m_meta.size());
    if (type.empty()) break;
    char letter = UpperCase(type[0]);
    if (letter != 'A' && letter != 'C' && letter != 'G' && letter != 'T') break;
    CTraceChannel& ch = channels[filled++];
    ch.m_base = letter;
    CTraces::ReserveSamples(ch, static_cast<size_t>(count));
    ch.m_samples.assign(static_cast<size_t>(count), 0);
    int64_t n = std::min(count, samples);
    for (int64_t i = 0; i < n; ++i) ch.m_samples[i] = ReadBE16(data + 2 * i);
  }
  return filled;
}

int64_t CZtrRead::GetBaseCount() const {
  const CZtrChunk* base = FindChunk(kZtrBase);
  if (!base || base->m_nLength < 1) return 0;
  const uint8_t* letters = base->Data() + 1;
  int64_t n = base->m_nLength - 1;
  n = static_cast<int64_t>(std::find(letters, letters + n, 0) - letters);
  return std::min(n, BposCount(FindChunk(kZtrBpos)));
}

int64_t CZtrRead::GetBases(char* bases, int32_t* peaks, uint8_t* confidences, int64_t count) const {
  const CZtrChunk* base = FindChunk(kZtrBase);
  const CZtrChunk* bpos = FindChunk(kZtrBpos);
  if (!base || !bpos) return 0;
  count = std::min(count, GetBaseCount());
  const CZtrChunk* cnf4 = FindChunk(kZtrCnf4);
  int64_t confCount = cnf4 ? (int64_t(cnf4->m_nLength) - 1) / 4 : 0;
  for (int64_t i = 0; i < count; ++i) {
    bases[i] = static_cast<char>(base->Data()[1 + i]);
    peaks[i] = static_cast<int32_t>(ReadBE32(bpos->Data() + 4 + 4 * i));
    // Confidences are signed in the file; a negative one means no value.
    int8_t q = i < confCount ? static_cast<int8_t>(cnf4->Data()[1 + i]) : 0;
    confidences[i] = static_cast<uint8_t>(std::max<int8_t>(q, 0));
  }
  return count;
}

std::pair<int64_t, int64_t> CZtrRead::GetClip() const {
  const CZtrChunk* clip = FindChunk(kZtrClip);
  if (clip && clip->m_nLength >= 9) {
    // io_lib's meaning: left is the number of bases to drop, right the
    // 1-based position just past the last base kept.
    int64_t left = ReadBE32(clip->Data() + 1);
    int64_t right = ReadBE32(clip->Data() + 5);
    return {left == 0 ? -1 : left, right <= 1 ? -1 : right - 1};
  }
  auto textClip = [this](const char* key, const char* alt) -> int64_t {
    const char* v = FindText(key);
    if (!v) v = FindText(alt);
    if (!v) return -1;
    int64_t n = 0;
    while (*v >= '0' && *v <= '9' && n < INT32_MAX) n = n * 10 + (*v++ - '0');
    return n;
  };
  int64_t left = textClip("CLIP_VECTOR_LEFT", "CLIP_QUALITY_LEFT");
  int64_t right = textClip("CLIP_VECTOR_RIGHT", "CLIP_QUALITY_RIGHT");
  return {left < 0 ? -1 : std::max<int64_t>(left - 1, 0), right <= 0 ? -1 : right - 1};
}

// ------------------------------------------------------------ trace classes

void CTraces::ReadZtrSamples(CZtrRead& ztr) {
  m_nPoints = 0;
  int points = 0;
  m_nChannels = ztr.GetSamples(m_channels, points);
  m_nPoints = points;
  ComputeMaximum();
  if (const char* sign = ztr.FindText("SIGN")) {
    size_t length = std::strlen(sign);
    for (int i = 0; i < m_nChannels; ++i)
      m_nSignalStrength[i] = ParseSignalStrength(sign, length, m_channels[i].m_base);
  }
}

void CTraceSequence::ReadZtr(CZtrRead& ztr) {
  m_nDoublePeakThreshold = -1;
  m_bHasQuality = false;
  int64_t n = ztr.GetBaseCount();
  ReplaceRange(0, GetLength(), n);
  int64_t got = ztr.GetBases(GetResidueBuffer(), GetPeakBuffer().data(), QualitiesToWrite(), n);
  if (got < n) ReplaceRange(got, n - got, 0);
  ResetResidueCache();
  m_nDoublePeakThreshold = -1;
  auto [left, right] = ztr.GetClip();
  if (left >= 0 && right >= 0 && right < left) std::swap(left, right);
  int64_t len = GetLength();
  m_nLeftTrim = left > len ? -1 : left;
  m_nRightTrim = right > len ? -1 : right;
  m_nVector5Id = m_nVector3Id = -1;
  RecomputeHasQuality();
}
