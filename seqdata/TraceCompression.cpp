// The trace block of project files: each channel's second-order sample
// differences coded with an adaptive binary range coder, protected by a CRC;
// and the Huffman-coded stream of older project files, read only.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "seqdata/Crc32.h"
#include "seqdata/Inflate.h"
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

// Bytes one sample can take from the coded data at the most: a normalisation
// before each of at most 34 decisions (escape, sign, 32 magnitude bits).
constexpr size_t kMaxBytesPerSample = 40;

// kInside: the caller has made sure the coded data holds every byte the next
// sample can take (CanTakeSample), so bytes are read without a bounds check.
class CRangeDecoder {
 public:
  CRangeDecoder(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(5) {
    for (size_t i = 1; i < 5; ++i) m_code = m_code << 8 | Byte(i);
  }
  // Whether the decoder has used bytes that the data does not hold.
  bool Exhausted() const { return m_pos > m_size; }
  bool CanTakeSample() const { return m_pos + kMaxBytesPerSample <= m_size; }

  template <bool kInside>
  unsigned DecodeBit(uint16_t& p) {
    Normalize<kInside>();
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
  template <bool kInside>
  unsigned DecodeDirect() {
    Normalize<kInside>();
    m_range >>= 1;
    if (m_code >= m_range) {
      m_code -= m_range;
      return 1;
    }
    return 0;
  }

 private:
  uint8_t Byte(size_t i) const { return i < m_size ? m_data[i] : 0; }
  template <bool kInside>
  void Normalize() {
    if (m_range < kTop) {
      m_range <<= 8;
      m_code = m_code << 8 | (kInside ? m_data[m_pos] : Byte(m_pos));
      ++m_pos;
    }
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos;
  uint32_t m_code = 0;
  uint32_t m_range = 0xFFFFFFFF;
};

// One second-order difference: the escape bit, then either the byte tree or
// the sign and the magnitude's bits.
template <bool kInside>
uint32_t DecodeDifference(CRangeDecoder& dec, CTraceModel& model, int bitCount) {
  if (dec.DecodeBit<kInside>(model.escape) == 0) {
    unsigned m = 1;
    for (int b = 0; b < 8; ++b) m = 2 * m + dec.DecodeBit<kInside>(model.tree[m]);
    return static_cast<uint32_t>(static_cast<int32_t>(m - 256) - 128);
  }
  unsigned positive = dec.DecodeDirect<kInside>();
  uint32_t magnitude = 0;
  for (int b = 0; b < bitCount; ++b) magnitude = magnitude << 1 | dec.DecodeDirect<kInside>();
  return positive ? magnitude : 0u - magnitude;
}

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

// The CRC of the samples as little-endian 32-bit words; on a little-endian
// machine the samples are those bytes already.
uint32_t SamplesCrc(const std::vector<int32_t>& samples, uint32_t crc, std::vector<uint8_t>& le) {
  if constexpr (std::endian::native == std::endian::little) {
    return UpdateCrc32(samples.data(), samples.size() * 4, crc);
  } else {
    le.resize(samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) WriteLE32(&le[4 * i], static_cast<uint32_t>(samples[i]));
    return UpdateCrc32(le.data(), le.size(), crc);
  }
}

}  // namespace

void CTraces::EncodeCompressed(std::vector<uint8_t>& block) const {
  const int channels = std::clamp(m_nChannels, 0, 4);
  block.assign(24 + static_cast<size_t>(channels), 0);
  WriteLE32(block.data(), static_cast<uint32_t>(m_nChannels));
  WriteLE32(block.data() + 4, static_cast<uint32_t>(m_nPoints));
  for (int i = 0; i < 4; ++i) WriteLE32(block.data() + 8 + 4 * i, static_cast<uint32_t>(m_nSignalStrength[i]));
  for (int i = 0; i < channels; ++i) block[24 + size_t(i)] = static_cast<uint8_t>(m_channels[i].m_base);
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

  // The coder appends to the block after room for the trailer (bit count,
  // coded size, CRC), which is filled in at the end.
  const size_t trailerAt = block.size();
  block.resize(trailerAt + 9);
  CRangeEncoder enc;
  enc.m_out = std::move(block);
  enc.m_out.reserve(trailerAt + 9 + static_cast<size_t>(m_nPoints) * static_cast<size_t>(m_nChannels) + 16);
  CTraceModel model;
  uint32_t crc = 0xFFFFFFFF;
  std::vector<uint8_t> le;
  for (int c = 0; c < m_nChannels; ++c) {
    const std::vector<int32_t>& samples = m_channels[c].m_samples;
    crc = SamplesCrc(samples, crc, le);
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
  block = std::move(enc.m_out);
  uint8_t* trailer = block.data() + trailerAt;
  trailer[0] = static_cast<uint8_t>(bits);
  WriteLE32(trailer + 1, static_cast<uint32_t>(block.size() - trailerAt - 9));
  WriteLE32(trailer + 5, crc);
}

void CTraces::WriteCompressed(CFile& file) const {
  std::vector<uint8_t> block;
  EncodeCompressed(block);
  file.Write(block.data(), block.size());
}

bool CTraces::DecodeCompressed(const uint8_t* coded, size_t codedSize, int bitCount, uint32_t storedCrc) {
  if (m_nChannels < 0 || m_nChannels > 4 || m_nPoints < 0 || bitCount < 0 || bitCount > 32) return false;
  if (uint64_t(m_nPoints) * uint64_t(m_nChannels) > (uint64_t(codedSize) + 16) * kMaxSamplesPerCodedByte)
    return false;

  CRangeDecoder dec(coded, codedSize);
  CTraceModel model;
  uint32_t crc = 0xFFFFFFFF;
  std::vector<uint8_t> le;
  for (int c = 0; c < m_nChannels; ++c) {
    // Filled as decoded (no zeroing first); two running sums undo the differences.
    std::vector<int32_t>& samples = m_channels[c].m_samples;
    samples.clear();
    samples.reserve(static_cast<size_t>(m_nPoints));
    uint32_t sum = 0, value = 0;
    for (int i = 0; i < m_nPoints; ++i) {
      if (dec.CanTakeSample()) {
        sum += DecodeDifference<true>(dec, model, bitCount);
      } else {
        if (dec.Exhausted()) return false;
        sum += DecodeDifference<false>(dec, model, bitCount);
      }
      value += sum;
      samples.push_back(static_cast<int32_t>(value));
    }
    crc = SamplesCrc(samples, crc, le);
  }
  if (crc != storedCrc) return false;
  ComputeMaximum();
  return true;
}

bool CTraces::ReadCompressed(CInputFile& file, uint32_t codedSize, int bitCount, uint32_t storedCrc) {
  CCodedTraceBlock block;
  block.bitCount = bitCount;
  block.crc = storedCrc;
  block.coded.resize(codedSize);
  block.coded.resize(file.Read(block.coded.data(), codedSize));
  return DecodeTraceBlock(*this, block);
}

// ------------------------------------------------------------ the older stream

namespace {

constexpr int kStreamSymbols = 256;
constexpr int kStreamTableBits = 6;
constexpr uint64_t kStreamBlock = 4088;

// Bits of the older trace stream, least significant first, read ahead from
// the file in blocks. A bit beyond the end of the file is never made up: the
// read that needs it fails.
class CStreamBits {
 public:
  explicit CStreamBits(CInputFile& file) : m_file(file), m_start(file.GetPosition()) {}

  // Takes n bits (at most 16) as a number whose first bit is the least significant.
  bool Take(unsigned n, uint32_t& value) {
    if (!Have(n)) return false;
    value = Peek(n);
    m_bit += n;
    return true;
  }

  // Decodes one symbol of a code; false for a pattern that is no code or for
  // a code that runs past the end of the file.
  bool Decode(const int16_t* table, const int16_t* tree, int& symbol) {
    Have(kStreamTableBits);  // near the end of the file fewer bits may do
    int e = table[Peek(kStreamTableBits)];
    if (e >= 0) {
      unsigned length = static_cast<unsigned>(e) >> 9;
      if (!Have(length)) return false;
      m_bit += length;
      symbol = e & 511;
      return true;
    }
    if (e == kNoCode || !Have(kStreamTableBits)) return false;
    m_bit += kStreamTableBits;
    for (int node = -e - 289;;) {
      uint32_t bit;
      if (!Take(1, bit)) return false;
      int child = tree[2 * node + static_cast<int>(bit)];
      if (child < 0) return false;
      if (child < 512) {
        symbol = child;
        return true;
      }
      node = child - 512;
    }
  }

  // Bits the file holds from the current bit on, whether read yet or not.
  uint64_t BitsLeftInFile() const {
    uint64_t end = m_file.m_nStartOffset + m_file.m_nLength;
    uint64_t bytes = end > m_start ? end - m_start : 0;
    return bytes * 8 > m_bit ? bytes * 8 - m_bit : 0;
  }

  // Puts the file at the byte after the one that holds the last bit used.
  void Finish() { m_file.Seek(m_start + (m_bit + 7) / 8); }

 private:
  // Whether n bits from the current bit are in the buffer, reading blocks as needed.
  bool Have(unsigned n) {
    while (m_bytes.size() * 8 < m_bit + n) {
      if (m_bEnd) return false;
      size_t held = m_bytes.size();
      m_bytes.resize(held + kStreamBlock);
      uint64_t got = m_file.Read(m_bytes.data() + held, kStreamBlock);
      m_bytes.resize(held + got);
      if (got < kStreamBlock) m_bEnd = true;
    }
    return true;
  }
  // The next n bits, zeros standing for bits past the data held.
  uint32_t Peek(unsigned n) const {
    uint32_t v = 0;
    uint64_t byte = m_bit >> 3;
    unsigned shift = static_cast<unsigned>(m_bit & 7);
    for (unsigned got = 0; got < n + shift; got += 8, ++byte)
      if (byte < m_bytes.size()) v |= static_cast<uint32_t>(m_bytes[byte]) << got;
    return (v >> shift) & ((1u << n) - 1);
  }

  CInputFile& m_file;
  uint64_t m_start;
  uint64_t m_bit = 0;
  bool m_bEnd = false;
  std::vector<uint8_t> m_bytes;
};

// One of the stream's three codes over byte values.
struct CStreamCode {
  int16_t table[1 << kStreamTableBits];
  int16_t tree[2 * kStreamSymbols * (15 - kStreamTableBits)];

  // Reads the code lengths (4-bit items; 0 and a count r give r + 1 symbols
  // without a code) and builds the decoder. A run past the last symbol is cut.
  bool Read(CStreamBits& bits) {
    uint8_t lengths[kStreamSymbols] = {};
    for (int i = 0; i < kStreamSymbols;) {
      uint32_t item, run;
      if (!bits.Take(4, item)) return false;
      if (item != 0) {
        lengths[i++] = static_cast<uint8_t>(item);
        continue;
      }
      if (!bits.Take(4, run)) return false;
      i = std::min(kStreamSymbols, i + static_cast<int>(run) + 1);
    }
    uint16_t codes[kStreamSymbols];
    if (!BuildCanonicalCodes(codes, lengths, kStreamSymbols)) return false;
    BuildDecodeTable(table, tree, codes, lengths, kStreamTableBits, kStreamSymbols);
    return true;
  }
};

}  // namespace

bool CTraces::ReadHuffmanCompressed(CInputFile& file) {
  if (m_nChannels < 0 || m_nChannels > 4 || m_nPoints < 0) return false;
  CStreamBits bits(file);
  // Low bytes first, then the two for the high bytes.
  auto codes = std::make_unique<CStreamCode[]>(3);
  CStreamCode &lowHigh = codes[0], &lowPlain = codes[1], &high = codes[2];
  for (int i = 0; i < 3; ++i)
    if (!codes[i].Read(bits)) return false;
  // Every value takes at least one bit for its low byte.
  if (uint64_t(m_nPoints) * uint64_t(m_nChannels) > bits.BitsLeftInFile()) return false;

  // A block without channels holds no samples, whatever its point count says.
  std::vector<uint16_t> values(m_nChannels > 0 ? static_cast<size_t>(m_nPoints) : 0);
  for (int c = 0; c < m_nChannels; ++c) {
    size_t filled = 0;
    while (filled < values.size()) {
      int h;
      uint32_t run;
      if (!bits.Decode(high.table, high.tree, h) || !bits.Take(4, run)) return false;
      size_t end = std::min(values.size(), filled + run + 1);
      std::fill(values.begin() + static_cast<long>(filled), values.begin() + static_cast<long>(end),
                static_cast<uint16_t>(h << 8));
      filled = end;
    }
    for (uint16_t& v : values) {
      const CStreamCode& code = (v & 0x8000) ? lowHigh : lowPlain;
      int low;
      if (!bits.Decode(code.table, code.tree, low)) return false;
      v = static_cast<uint16_t>(v + low);
    }
    std::vector<int32_t>& samples = m_channels[c].m_samples;
    samples.resize(values.size());
    uint16_t sum = 0, acc = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      sum = static_cast<uint16_t>(sum + values[i]);
      acc = static_cast<uint16_t>(acc + sum);
      samples[i] = acc;
    }
  }
  bits.Finish();
  ComputeMaximum();
  return true;
}

namespace {
// A block whose samples fail their check opens without its trace.
void DropSamples(CTraces& traces) {
  for (CTraceChannel& channel : traces.m_channels) channel.m_samples.clear();
  traces.m_nChannels = 0;
  traces.m_nPoints = 0;
  traces.m_nMaximum = 1;
}
}  // namespace

bool DecodeTraceBlock(CTraces& traces, const CCodedTraceBlock& block) {
  if (traces.DecodeCompressed(block.coded.data(), block.coded.size(), block.bitCount, block.crc)) return true;
  DropSamples(traces);
  return false;
}

void ReadTraceBlock(CTraces& traces, CInputFile& file, int projectVersion, bool* damaged, CCodedTraceBlock* deferred) {
  traces.m_nChannels = file.ReadInt();
  traces.m_nPoints = file.ReadInt();
  for (int& strength : traces.m_nSignalStrength) strength = file.ReadInt();
  // A block has room for four channels; a corrupt count must not write past them.
  if (traces.m_nChannels < 0 || traces.m_nChannels > 4 || traces.m_nPoints < 0) file.ThrowInvalid();
  // No instrument records more; a larger count is damage, refused before
  // room is made for it.
  if (traces.m_nPoints > (1 << 24)) file.ThrowInvalid();
  for (int i = 0; i < traces.m_nChannels; ++i) file.ReadBytes(&traces.m_channels[i].m_base, 1);
  if (traces.m_nPoints == 0) return;
  if (projectVersion < 355) {
    if (!traces.ReadHuffmanCompressed(file)) file.ThrowInvalid();
    return;
  }
  uint8_t bitCount = 0;
  file.ReadBytes(&bitCount, 1);
  uint32_t codedSize = static_cast<uint32_t>(file.ReadInt());
  uint32_t crc = static_cast<uint32_t>(file.ReadInt());
  if (codedSize >= file.m_nLength) file.ThrowInvalid();
  const uint64_t start = file.GetPosition();
  const uint64_t end = start + codedSize;
  const bool whole = end <= uint64_t(file.m_nStartOffset) + file.m_nLength;
  if (deferred && damaged) {
    // A block cut short by the end of the file is refused at once, as the
    // decoder would refuse it; a whole one is decoded later.
    if (!whole) file.ThrowInvalid();
    deferred->bitCount = bitCount;
    deferred->crc = crc;
    deferred->coded.resize(codedSize);
    file.ReadBytes(deferred->coded.data(), codedSize);
    deferred->pending = true;
    return;
  }
  if (traces.ReadCompressed(file, codedSize, bitCount, crc)) return;
  // Samples that fail their CRC in a block that is all there: the rest of
  // the record is still sound, so the caller may go on without this trace.
  if (!damaged || !whole) file.ThrowInvalid();
  file.Seek(end);
  *damaged = true;
}
