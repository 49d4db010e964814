// The trace block of project files: each channel's second-order sample
// differences coded with an adaptive binary range coder, protected by a CRC.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "seqdata/Crc32.h"
#include "seqdata/InputFile.h"
#include "seqdata/Traces.h"

namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr int kProbBits = 11;
constexpr uint16_t kProbOne = 1 << kProbBits;
constexpr int kMoveBits = 5;
// A coded sample costs at least about 0.2 bits (nine decisions at the most
// certain probability), so no honest block holds more samples than this many
// per coded byte.
constexpr uint64_t kMaxSamplesPerCodedByte = 64;

// The adaptive probabilities: one escape bit and a byte tree.
struct CTraceModel {
  uint16_t escape = kProbOne / 2;
  uint16_t tree[256];
  CTraceModel() { std::fill(std::begin(tree), std::end(tree), uint16_t(kProbOne / 2)); }
};

class CRangeEncoder {
 public:
  void EncodeBit(uint16_t& p, unsigned bit) {
    uint32_t bound = (m_range >> kProbBits) * p;
    if (bit == 0) {
      m_range = bound;
      p = static_cast<uint16_t>(p + ((kProbOne - p) >> kMoveBits));
    } else {
      m_low += bound;
      m_range -= bound;
      p = static_cast<uint16_t>(p - (p >> kMoveBits));
    }
    if (m_range < kTop) {
      m_range <<= 8;
      ShiftLow();
    }
  }
  void EncodeDirect(unsigned bit) {
    m_range >>= 1;
    if (bit) m_low += m_range;
    if (m_range < kTop) {
      m_range <<= 8;
      ShiftLow();
    }
  }
  void Finish() {
    for (int i = 0; i < 5; ++i) ShiftLow();
  }
  std::vector<uint8_t> m_out;

 private:
  void ShiftLow() {
    if (m_low < 0xFF000000u || m_low >= (uint64_t(1) << 32)) {
      uint8_t carry = static_cast<uint8_t>(m_low >> 32);
      m_out.push_back(static_cast<uint8_t>(m_cache + carry));
      for (; m_cacheSize > 1; --m_cacheSize) m_out.push_back(static_cast<uint8_t>(0xFF + carry));
      m_cacheSize = 0;
      m_cache = static_cast<uint8_t>(m_low >> 24);
    }
    ++m_cacheSize;
    m_low = (m_low & 0xFFFFFF) << 8;
  }

  uint64_t m_low = 0;
  uint32_t m_range = 0xFFFFFFFF;
  uint8_t m_cache = 0;
  uint64_t m_cacheSize = 1;
};

class CRangeDecoder {
 public:
  CRangeDecoder(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(5) {
    for (size_t i = 1; i < 5; ++i) m_code = m_code << 8 | Byte(i);
  }
  // Whether the decoder has used bytes that the data does not hold.
  bool Exhausted() const { return m_pos > m_size; }

  unsigned DecodeBit(uint16_t& p) {
    Normalize();
    uint32_t bound = (m_range >> kProbBits) * p;
    if (m_code < bound) {
      m_range = bound;
      p = static_cast<uint16_t>(p + ((kProbOne - p) >> kMoveBits));
      return 0;
    }
    m_code -= bound;
    m_range -= bound;
    p = static_cast<uint16_t>(p - (p >> kMoveBits));
    return 1;
  }
  unsigned DecodeDirect() {
    Normalize();
    m_range >>= 1;
    if (m_code >= m_range) {
      m_code -= m_range;
      return 1;
    }
    return 0;
  }

 private:
  uint8_t Byte(size_t i) const { return i < m_size ? m_data[i] : 0; }
  void Normalize() {
    if (m_range < kTop) {
      m_range <<= 8;
      m_code = m_code << 8 | Byte(m_pos++);
    }
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos;
  uint32_t m_code = 0;
  uint32_t m_range = 0xFFFFFFFF;
};

int BitLength(uint64_t v) {
  int n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// Second-order difference in 32-bit wrap-around arithmetic, as the decoder's
// two running sums undo it.
struct CDifferencer {
  uint32_t previous = 0, previousFirst = 0;
  uint32_t Next(int32_t sample) {
    uint32_t first = static_cast<uint32_t>(sample) - previous;
    uint32_t d = first - previousFirst;
    previous = static_cast<uint32_t>(sample);
    previousFirst = first;
    return d;
  }
};

uint32_t Magnitude(uint32_t d) { return static_cast<int32_t>(d) < 0 ? 0u - d : d; }

}  // namespace

void CTraces::WriteCompressed(CFile& file) const {
  uint8_t header[24];
  WriteLE32(header, static_cast<uint32_t>(m_nChannels));
  WriteLE32(header + 4, static_cast<uint32_t>(m_nPoints));
  for (int i = 0; i < 4; ++i) WriteLE32(header + 8 + 4 * i, static_cast<uint32_t>(m_nSignalStrength[i]));
  file.Write(header, sizeof header);
  char letters[4];
  for (int i = 0; i < m_nChannels; ++i) letters[i] = m_channels[i].m_base;
  file.Write(letters, static_cast<uint64_t>(m_nChannels));
  if (m_nPoints == 0) return;

  // The magnitude bit count: the bit length of twice the largest sample,
  // which holds every difference of samples in 0..maximum, raised when
  // negative or extreme samples give larger differences, so that every
  // trace comes back exactly.
  int64_t maximum = 1;
  uint32_t largest = 0;
  for (int c = 0; c < m_nChannels; ++c) {
    CDifferencer diff;
    for (int32_t s : m_channels[c].m_samples) {
      maximum = std::max<int64_t>(maximum, s);
      largest = std::max(largest, Magnitude(diff.Next(s)));
    }
  }
  int bits = std::max(BitLength(uint64_t(2 * maximum)), BitLength(largest));

  CRangeEncoder enc;
  enc.m_out.reserve(static_cast<size_t>(m_nPoints) * static_cast<size_t>(m_nChannels) + 16);
  CTraceModel model;
  uint32_t crc = 0xFFFFFFFF;
  std::vector<uint8_t> le;
  for (int c = 0; c < m_nChannels; ++c) {
    const std::vector<int32_t>& samples = m_channels[c].m_samples;
    le.resize(samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) WriteLE32(&le[4 * i], static_cast<uint32_t>(samples[i]));
    crc = UpdateCrc32(le.data(), le.size(), crc);
    CDifferencer diff;
    for (int32_t s : samples) {
      uint32_t d = diff.Next(s);
      int32_t sd = static_cast<int32_t>(d);
      if (sd >= -128 && sd <= 127) {
        enc.EncodeBit(model.escape, 0);
        unsigned symbol = static_cast<unsigned>(sd + 128);
        unsigned m = 1;
        for (int b = 7; b >= 0; --b) {
          unsigned bit = (symbol >> b) & 1;
          enc.EncodeBit(model.tree[m], bit);
          m = 2 * m + bit;
        }
      } else {
        enc.EncodeBit(model.escape, 1);
        enc.EncodeDirect(sd >= 0 ? 1 : 0);
        uint32_t magnitude = Magnitude(d);
        for (int b = bits - 1; b >= 0; --b) enc.EncodeDirect((magnitude >> b) & 1);
      }
    }
  }
  enc.Finish();
  uint8_t trailer[9];
  trailer[0] = static_cast<uint8_t>(bits);
  WriteLE32(trailer + 1, static_cast<uint32_t>(enc.m_out.size()));
  WriteLE32(trailer + 5, crc);
  file.Write(trailer, sizeof trailer);
  file.Write(enc.m_out.data(), enc.m_out.size());
}

bool CTraces::ReadCompressed(CInputFile& file, uint32_t codedSize, int bitCount, uint32_t storedCrc) {
  if (m_nChannels < 0 || m_nChannels > 4 || m_nPoints < 0 || bitCount < 0 || bitCount > 32) return false;
  if (uint64_t(m_nPoints) * uint64_t(m_nChannels) > (uint64_t(codedSize) + 16) * kMaxSamplesPerCodedByte)
    return false;
  std::vector<uint8_t> coded(codedSize);
  coded.resize(file.Read(coded.data(), codedSize));

  CRangeDecoder dec(coded.data(), coded.size());
  CTraceModel model;
  uint32_t crc = 0xFFFFFFFF;
  std::vector<uint8_t> le;
  for (int c = 0; c < m_nChannels; ++c) {
    std::vector<int32_t>& samples = m_channels[c].m_samples;
    samples.assign(static_cast<size_t>(m_nPoints), 0);
    for (int32_t& s : samples) {
      if (dec.Exhausted()) return false;
      uint32_t d;
      if (dec.DecodeBit(model.escape) == 0) {
        unsigned m = 1;
        for (int b = 0; b < 8; ++b) m = 2 * m + dec.DecodeBit(model.tree[m]);
        d = static_cast<uint32_t>(static_cast<int32_t>(m - 256) - 128);
      } else {
        unsigned positive = dec.DecodeDirect();
        uint32_t magnitude = 0;
        for (int b = 0; b < bitCount; ++b) magnitude = magnitude << 1 | dec.DecodeDirect();
        d = positive ? magnitude : 0u - magnitude;
      }
      s = static_cast<int32_t>(d);
    }
    uint32_t sum = 0, value = 0;
    for (int32_t& s : samples) {
      sum += static_cast<uint32_t>(s);
      value += sum;
      s = static_cast<int32_t>(value);
    }
    le.resize(samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) WriteLE32(&le[4 * i], static_cast<uint32_t>(samples[i]));
    crc = UpdateCrc32(le.data(), le.size(), crc);
  }
  if (crc != storedCrc) return false;
  ComputeMaximum();
  return true;
}
