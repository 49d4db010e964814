#include "seqdata/Ztr.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/core/ByteOrder.h"
#include "seqdata/Inflate.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"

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

using Bytes = std::vector<uint8_t>;

bool DecodeRunLength(const uint8_t* d, size_t len, Bytes& out) {
  if (len < 6) return false;
  uint32_t n = ReadLE32(d + 1);
  if (n > kMaxZtrDecodedLength) return false;
  uint8_t guard = d[5];
  // A run of at most 255 bytes per three input bytes bounds the output.
  out.resize(std::min<uint64_t>(n, uint64_t(len) * 85 + 1));
  uint8_t* o = out.data();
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
  out.resize(static_cast<size_t>(o - out.data()));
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
  out.assign(n, 0);
  CInflateState s;
  s.m_pIn = d + pos;
  s.m_pInEnd = d + len;
  s.m_pOutStart = s.m_pOut = out.data();
  s.m_pOutEnd = out.data() + n;
  // The stream must give every byte the chunk declares.
  return Inflate(s) && s.m_pOut == s.m_pOutEnd;
}

bool DecodeDelta(const uint8_t* d, size_t len, int width, Bytes& out) {
  size_t header = width == 4 ? 4 : 2;  // format, level (and two padding bytes for 32-bit)
  if (len < header) return false;
  unsigned level = d[1];
  if (level > 3) return false;
  size_t n = (len - header) / static_cast<size_t>(width) * static_cast<size_t>(width);
  out.assign(d + header, d + header + n);
  size_t count = n / static_cast<size_t>(width);
  for (unsigned pass = 0; pass < level; ++pass) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = &out[i * static_cast<size_t>(width)];
      if (width == 1) {
        sum = uint8_t(sum + *p);
        *p = uint8_t(sum);
      } else if (width == 2) {
        sum = uint16_t(sum + ReadBE16(p));
        WriteBE16(p, uint16_t(sum));
      } else {
        sum += ReadBE32(p);
        WriteBE32(p, sum);
      }
    }
  }
  return true;
}

// Each signed byte is a value; the byte 0x80 is followed by the value itself.
bool DecodeToWide(const uint8_t* d, size_t len, int width, Bytes& out) {
  const size_t w = static_cast<size_t>(width);
  out.resize((len - 1) * w);
  uint8_t* o = out.data();
  size_t i = 1;
  while (i < len) {
    if (d[i] != 0x80) {
      uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(d[i])));
      if (w == 2)
        WriteBE16(o, static_cast<uint16_t>(value));
      else
        WriteBE32(o, value);
      ++i;
    } else {
      if (len - i - 1 < w) break;
      std::memcpy(o, d + i + 1, w);
      i += 1 + w;
    }
    o += w;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

bool DecodeFollow(const uint8_t* d, size_t len, Bytes& out) {
  if (len < 258) return false;
  const uint8_t* table = d + 1;
  size_t n = len - 257;
  out.resize(n);
  out[0] = d[257];
  for (size_t i = 1; i < n; ++i) out[i] = static_cast<uint8_t>(table[out[i - 1]] - d[257 + i]);
  return true;
}

bool DecodeChebyshev(const uint8_t* d, size_t len, Bytes& out) {
  // Format byte and one zero byte, then the 16-bit values.
  if (len < 4) return false;
  size_t n = (len - 2) / 2;
  const uint8_t* v = d + 2;
  out.resize(n * 2);
  std::vector<uint16_t> y(n);
  for (size_t i = 0; i < n && i < 4; ++i) y[i] = static_cast<uint16_t>((i ? y[i - 1] : 0) + ReadBE16(v + 2 * i));
  static constexpr int64_t T[4][5] = {
      {42, 42, 42, 42, 42}, {39, 24, 0, -24, -39}, {33, -12, -42, -12, 33}, {24, -39, 0, 39, -24}};
  for (size_t i = 4; i < n; ++i) {
    int64_t y0 = y[i - 4], y1 = y[i - 3], y2 = y[i - 2], y3 = y[i - 1];
    int64_t f[5] = {139 * y3 + 11 * y2, 57 * y3 + 93 * y2, 75 * (y1 + y2), 93 * y1 + 57 * y0, 11 * y1 + 139 * y0};
    int64_t c[4];
    int64_t w = 0;
    for (int j = 0; j < 4; ++j) {
      c[j] = 0;
      for (int k = 0; k < 5; ++k) c[j] += T[j][k] * f[k];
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
    y[i] = static_cast<uint16_t>(ReadBE16(v + 2 * i) + p);
  }
  for (size_t i = 0; i < n; ++i) WriteBE16(&out[2 * i], y[i]);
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

int64_t BposCount(const CZtrChunk* bpos) { return bpos ? std::max<int64_t>(bpos->m_nLength / 4 - 1, 0) : 0; }

}  // namespace

int64_t DecodeZtrData(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  if (length == 0) return -1;
  Bytes a, b;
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
  if (cur == data) {
    out.assign(data, data + length);
  } else {
    Bytes& last = (cur == a.data()) ? a : b;
    out.swap(last);
  }
  out.insert(out.end(), 3, 0);
  return static_cast<int64_t>(out.size() - 3);
}

void CZtrRead::ReadFile(CInputFile& file) {
  if (file.m_nLength < 10) file.ThrowInvalid();
  uint8_t version[2];
  file.ReadAt(version, 8, 2);
  if (version[0] != 1) file.ThrowInvalid();
  m_nMinorVersion = version[1];
  std::vector<uint8_t> buffer(file.m_nLength - 10);
  file.ReadAt(buffer.data(), 10, buffer.size());
  if (!ParseChunks(buffer.data(), buffer.data() + buffer.size())) {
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
  } while (end - p > 12);
  return true;
}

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
        channels[ch].m_samples.resize(static_cast<size_t>(count));
        const uint8_t* src = data + 2 * count * ch;
        for (int64_t i = 0; i < count; ++i) channels[ch].m_samples[i] = ReadBE16(src + 2 * i);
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
  int64_t got = ztr.GetBases(GetResidueBuffer(), m_peaks.data(), m_qualities.data(), n);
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
