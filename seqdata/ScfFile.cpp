/*
 * Reads and writes the SCF trace format. LoadImage takes a whole file image, reads the big-endian
 * header and checks that the comment, sample and base blocks lie inside it, so it must succeed
 * before any other read. CTraces::ReadScfSamples and CTraceSequence::ReadScf then decode the
 * samples and the bases into the trace and sequence objects, with trims taken from the comments or
 * the private block. WriteScfSamples and WriteScfBases encode the other way, in the version 3
 * layouts of channel-major second-order differences and column-wise base arrays.
 */
#include "seqdata/ScfFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/File.h"
#include "platform/core/SpareVectors.h"
#include "seqdata/InputFile.h"
#include "seqdata/Residues.h"
#include "seqdata/TraceComments.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "appcore/ActivityMask.h"

namespace {
constexpr uint64_t kScfHeaderSize = 128;

// Gives the row of a base's probability in A, C, G, T order; -1 for any other letter, whose
// quality becomes 0 or is not written.
int ProbabilityIndex(char letter) {
  switch (UpperCase(letter)) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return -1;
  }
}

// One big-endian sample of 1, 2 or 4 bytes.
template <typename T>
T ReadSampleBE(const uint8_t* p) {
  if constexpr (sizeof(T) == 1) return p[0];
  else if constexpr (sizeof(T) == 2) return ReadBE16(p);
  else return ReadBE32(p);
}

#if defined(__GNUC__) && !defined(__clang__)
#define TESSARIN_VECTOR_DELTAS 1
using U8x16 = uint8_t __attribute__((vector_size(16)));
using U64x2 = uint64_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));

// Running sums within the eight lanes.
inline U16x8 LaneSums(U16x8 x) {
  // Each step adds the lanes shifted up by 1, 2, then 4 places (zeros shifted in), giving
  // inclusive running sums: eight 1s become 1, 2, ..., 8.
  const U16x8 zero = {};
  x += __builtin_shuffle(zero, x, U16x8{0, 8, 9, 10, 11, 12, 13, 14});
  x += __builtin_shuffle(zero, x, U16x8{0, 1, 8, 9, 10, 11, 12, 13});
  x += __builtin_shuffle(zero, x, U16x8{0, 1, 2, 3, 8, 9, 10, 11});
  return x;
}

// Copies the last lane, the group's total, into every lane to carry it into the next group.
inline U16x8 LastLane(U16x8 x) { return __builtin_shuffle(x, U16x8{7, 7, 7, 7, 7, 7, 7, 7}); }

// Second-order differences of 1- or 2-byte samples summed twice, eight
// samples at a time, for as many whole groups of eight as count holds. The
// sums are kept to 16 bits, which is exact for both widths once each value is
// cut to its own. Returns the samples done; sum and acc carry on from there.
template <typename T>
int SumDeltasByEights(const uint8_t* p, int32_t* out, int count, uint32_t& sum, uint32_t& acc) {
  static_assert(sizeof(T) <= 2);
  // The byte shuffles below assume little-endian lanes; elsewhere no sample is done here and the
  // scalar loop in ReadSamples does them all.
  if constexpr (std::endian::native != std::endian::little) return 0;
  const U16x8 zero = {}, mask = sizeof(T) == 1 ? U16x8{} + 0xFF : U16x8{} + 0xFFFF;
  U16x8 sums = zero + static_cast<uint16_t>(sum), accs = zero + static_cast<uint16_t>(acc);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    U16x8 x;
    if constexpr (sizeof(T) == 1) {
      // Eight bytes widened to the low halves of the lanes.
      uint64_t eight;
      std::memcpy(&eight, p + i, 8);
      U8x16 bytes = reinterpret_cast<U8x16>(U64x2{eight, 0});
      // Interleaving with zero bytes puts each sample in the low byte of a 16-bit lane with a zero
      // high byte.
      bytes = __builtin_shuffle(bytes, U8x16{}, U8x16{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23});
      std::memcpy(&x, &bytes, 16);
    } else {
      std::memcpy(&x, p + 2 * i, 16);
      // Swaps the bytes of each lane, turning the stored big-endian values into native ones.
      x = (x << 8) | (x >> 8);
    }
    // First running sum of the differences, continued from the previous group's last sum; the next
    // line sums those again to get the samples.
    sums = LaneSums(x) + LastLane(sums);
    accs = LaneSums(sums) + LastLane(accs);
    const U16x8 values = accs & mask;
    // Interleaving with zero lanes widens each 16-bit value to a 32-bit int, the low four lanes
    // then the high four, matching the scalar loop's unsigned result.
    const U16x8 low = __builtin_shuffle(values, zero, U16x8{0, 8, 1, 9, 2, 10, 3, 11});
    const U16x8 high = __builtin_shuffle(values, zero, U16x8{4, 12, 5, 13, 6, 14, 7, 15});
    std::memcpy(out + i, &low, 16);
    std::memcpy(out + i + 4, &high, 16);
  }
  // Lane 7 holds the running sums after the last whole group; the scalar loop finishes the
  // remaining fewer than eight samples from them.
  sum = sums[7];
  acc = accs[7];
  return i;
}
#endif
}  // namespace

// Turns 0..255 probabilities into qualities by -10 log10((255 - q) / 255): q = 230 gives 10.09,
// stored as 10. 255 would divide by zero inside the log, so it maps to 60.
void ConvertProbabilitiesToQualities(uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    uint8_t q = bytes[i];
    bytes[i] = q == 255 ? 60 : static_cast<uint8_t>(-10.0f * std::log10((255.0f - q) / 255.0f));
  }
}

// ------------------------------------------------------------ loading

CScfRead::~CScfRead() { CSpareVectors<uint8_t>::Give(m_bytes); }

void CScfRead::ReadFile(CInputFile& file) {
  // A file shorter than the header is rejected before anything is read.
  if (file.m_nLength < kScfHeaderSize) file.ThrowInvalid();
  std::vector<uint8_t> bytes;
  CSpareVectors<uint8_t>::Resize(bytes, file.m_nLength);
  file.ReadAt(bytes.data(), 0, bytes.size());
  if (!LoadImage(std::move(bytes))) file.ThrowInvalid();
}

bool CScfRead::LoadImage(std::vector<uint8_t> bytes) {
  CSpareVectors<uint8_t>::Give(m_bytes);
  m_bytes = std::move(bytes);
  const uint64_t length = m_bytes.size();
  if (length < kScfHeaderSize) return false;
  const uint8_t* h = m_bytes.data();
  // Header fields are big-endian 32-bit values at fixed offsets within the 128 bytes.
  m_nSamples = ReadBE32(h + 4);
  m_nSamplesOffset = ReadBE32(h + 8);
  m_nBases = ReadBE32(h + 12);
  m_nBasesOffset = ReadBE32(h + 24);
  m_nCommentsSize = ReadBE32(h + 28);
  m_nCommentsOffset = ReadBE32(h + 32);
  m_nSampleSize = ReadBE32(h + 40);
  m_nCodeSet = ReadBE32(h + 44);
  m_nPrivateSize = ReadBE32(h + 48);
  m_nPrivateOffset = ReadBE32(h + 52);
  // The version is stored as text; byte 36 is its first character, and versions above 3 are
  // rejected.
  signed char version = static_cast<signed char>(h[36]);
  if (version > '3') return false;
  // Offsets and sizes are summed in 64 bits so that huge 32-bit header values cannot wrap past the
  // check.
  if (uint64_t(m_nCommentsOffset) + m_nCommentsSize > length) return false;
  if (uint64_t(m_nSamplesOffset) + uint64_t(m_nSamples) * GetSampleSize() * 4 > length) return false;
  // A base takes 12 bytes before version 3 and 9 (peak, four probabilities, letter) in version 3.
  uint64_t entry = version < '3' ? 12 : 9;
  if (uint64_t(m_nBasesOffset) + uint64_t(m_nBases) * entry > length) return false;
  // An out-of-range private block is ignored instead of rejecting the file.
  if (uint64_t(m_nPrivateOffset) + m_nPrivateSize > length) m_nPrivateSize = 0;
  return true;
}

// Versions before 2 have only 1-byte samples, whatever the header says.
uint32_t CScfRead::GetSampleSize() const { return GetVersionChar(0) < '2' ? 1 : m_nSampleSize; }

std::string CScfRead::GetComments() const {
  if (m_bytes.empty()) return {};
  std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_nCommentsOffset), m_nCommentsSize);
  // The text ends at its first NUL, as every reader of it expects.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// ------------------------------------------------------------ samples

template <typename T>
int CScfRead::ReadSamples(int32_t* channels[4], int count) const {
  const uint64_t n = m_nSamples;
  // The count is clamped to 0..m_nSamples, and that count is returned.
  count = static_cast<int>(std::min<uint64_t>(n, static_cast<uint64_t>(std::max(count, 0))));
  const uint8_t* base = m_bytes.data() + m_nSamplesOffset;
  if (GetVersionChar(0) >= '3') {
    // Four blocks of second-order differences, summed twice in the sample
    // width. The sums run in 32 bits and are cut to the width only when
    // stored: wrapping commutes with addition, and full-width registers keep
    // the two running sums free of partial-register merges.
    for (int k = 0; k < 4; ++k) {
      // Version 3 stores each channel as a whole block of n samples, one block after another.
      const uint8_t* p = base + uint64_t(k) * n * sizeof(T);
      uint32_t sum = 0, acc = 0;
      int32_t* out = channels[k];
      int i = 0;
#ifdef TESSARIN_VECTOR_DELTAS
      if constexpr (sizeof(T) <= 2) {
        i = SumDeltasByEights<T>(p, out, count, sum, acc);
        p += uint64_t(i) * sizeof(T);
      }
#endif
      // Stored second-order differences 3, 1, 0 sum to 3, 4, 4 and again to 3, 7, 11, the samples;
      // the cast cuts each to the sample width.
      for (; i < count; ++i, p += sizeof(T)) {
        sum += ReadSampleBE<T>(p);
        acc += sum;
        out[i] = static_cast<int32_t>(static_cast<T>(acc));
      }
    }
  } else {
    // Older versions store the four channels' samples of one point together.
    const uint8_t* p = base;
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k, p += sizeof(T)) channels[k][i] = static_cast<int32_t>(ReadSampleBE<T>(p));
  }
  return count;
}

int CScfRead::ReadSamples8(int32_t* channels[4], int count) const { return ReadSamples<uint8_t>(channels, count); }
int CScfRead::ReadSamples16(int32_t* channels[4], int count) const { return ReadSamples<uint16_t>(channels, count); }
int CScfRead::ReadSamples32(int32_t* channels[4], int count) const { return ReadSamples<uint32_t>(channels, count); }

void CTraces::ReadScfSamples(const CScfRead& scf, const char* comment) {
  uint32_t size = scf.GetSampleSize();
  // Unsupported sample widths leave the trace with no points rather than failing.
  bool supported = scf.GetVersionChar(0) < '2' || size == 1 || size == 2 || size == 4;
  Allocate(4, supported ? static_cast<int>(scf.m_nSamples) : 0);
  static const char kLetters[] = "ACGT";
  int32_t* channels[4];
  for (int k = 0; k < 4; ++k) {
    m_channels[k].m_base = kLetters[k];
    channels[k] = m_channels[k].GetSampleBuffer();
  }
  if (m_nPoints > 0) {
    // Versions before 2 are read as 1-byte samples whatever the header's size.
    if (size == 1 || scf.GetVersionChar(0) < '2')
      scf.ReadSamples8(channels, m_nPoints);
    else if (size == 2)
      scf.ReadSamples16(channels, m_nPoints);
    else
      scf.ReadSamples32(channels, m_nPoints);
  }
  ComputeMaximum();
  // Signal strengths stay 0 unless a SIGN comment exists; only its first line, at most 79
  // characters, is parsed.
  std::fill(m_nSignalStrength, m_nSignalStrength + 4, 0);
  const char* sign = comment ? FindCommentValue(comment, "SIGN") : nullptr;
  if (sign) {
    size_t n = 0;
    while (n < 79 && sign[n] && sign[n] != '\n' && sign[n] != '\r') ++n;
    if (n > 0)
      for (int k = 0; k < 4; ++k) m_nSignalStrength[k] = ParseSignalStrength(sign, n, m_channels[k].m_base);
  }
}

void CTraces::WriteScfSamples(CFile& file) const {
  std::vector<uint8_t> buffer;
  buffer.reserve(4096 * 2);
  // The buffer is written out whenever it reaches 8192 bytes, 4096 samples, and at the end of each
  // channel.
  auto flush = [&] {
    if (!buffer.empty()) file.Write(buffer.data(), buffer.size());
    buffer.clear();
  };
  // Channels go out in A, C, G, T order whatever order they are held in; a letter with no channel
  // is written as zeros, and when several carry one letter the last is used.
  for (char letter : {'A', 'C', 'G', 'T'}) {
    const int32_t* samples = nullptr;
    for (int k = 0; k < m_nChannels; ++k)
      if (m_channels[k].m_base == letter) samples = m_channels[k].GetSamples();
    uint16_t previous = 0, previousDiff = 0;
    for (int i = 0; i < m_nPoints; ++i) {
      // SCF samples are unsigned 16-bit: out-of-range values are clamped, never wrapped.
      uint16_t s = samples ? static_cast<uint16_t>(std::clamp(samples[i], 0, 65535)) : 0;
      // Second-order difference in 16-bit wraparound, undoing the two sums of ReadSamples: samples
      // 3, 7, 11 are written as 3, 1, 0.
      uint16_t value = static_cast<uint16_t>(s - previous - previousDiff);
      previousDiff = static_cast<uint16_t>(s - previous);
      previous = s;
      buffer.push_back(static_cast<uint8_t>(value >> 8));
      buffer.push_back(static_cast<uint8_t>(value));
      if (buffer.size() == 4096 * 2) flush();
    }
    flush();
  }
}

// ------------------------------------------------------------ bases

bool CScfRead::ReadBases(char* letters, int32_t* peaks, uint8_t* qualities, int64_t capacity) const {
  // At most capacity bases are read; none read returns false.
  uint64_t n = std::min<uint64_t>(m_nBases, static_cast<uint64_t>(std::max<int64_t>(capacity, 0)));
  if (n == 0) return false;
  const uint8_t* p = m_bytes.data() + m_nBasesOffset;
  const char major = GetVersionChar(0);
  // Version 3 keeps all peaks first, then four probability rows of m_nBases bytes each, then the
  // letters, so strides use the full base count even when fewer are read.
  if (major >= '3') {
    const uint64_t total = m_nBases;
    const uint8_t* prob = p + 4 * total;
    const uint8_t* bases = prob + 4 * total;
    for (uint64_t j = 0; j < n; ++j) {
      peaks[j] = static_cast<int32_t>(ReadBE32(p + 4 * j));
      letters[j] = static_cast<char>(bases[j]);
      int k = ProbabilityIndex(letters[j]);
      qualities[j] = k < 0 ? 0 : prob[uint64_t(k) * total + j];
    }
  } else {
    // Older 12-byte records hold the peak at 0, the A, C, G, T probabilities at 4..7 and the
    // letter at 8.
    for (uint64_t j = 0; j < n; ++j, p += 12) {
      peaks[j] = static_cast<int32_t>(ReadBE32(p));
      letters[j] = static_cast<char>(p[8]);
      int k = ProbabilityIndex(letters[j]);
      qualities[j] = k < 0 ? 0 : p[4 + k];
    }
  }
  // Pre-3.1 files with a value of 128 or more are taken as probabilities and converted; the result
  // tells whether any base has a non-zero quality.
  uint8_t highest = *std::max_element(qualities, qualities + n);
  bool before31 = major < '3' || (major == '3' && GetVersionChar(2) < '1');
  if (highest >= 128 && before31) ConvertProbabilitiesToQualities(qualities, n);
  return highest != 0;
}

void CTraceSequence::ReadScf(const CScfRead& scf) {
  CActivityScope scope(ActivityBitMask(kActReadScf));
  int64_t n = scf.m_nBases;
  ReplaceRange(0, GetLength(), 0);
  ReplaceRange(0, 0, n);
  m_bHasQuality = scf.ReadBases(m_residues.data(), GetPeakBuffer().data(), QualitiesToWrite(), n);
  ResetResidueCache();
  ClampPeaks(scf.m_nSamples);
  std::string comments = scf.GetComments();
  SamplePair clear = ReadClearRangeComment(comments.c_str());
  SetTrimsFromFile(clear.first, clear.second);
  auto inside = [&](int64_t t) { return t >= 0 && t < GetLength(); };
  // The private block is consulted only when neither trim from the comments lies inside the
  // sequence, and only when it starts with "CCUT" and has more than 8 bytes, giving two
  // little-endian 16-bit sample positions.
  if (!inside(m_nLeftTrim) && !inside(m_nRightTrim)) {
    const uint8_t* priv = scf.GetData() + scf.m_nPrivateOffset;
    if (scf.m_nPrivateSize > 8 && std::memcmp(priv, "CCUT", 4) == 0)
      SetTrimsFromSamples({static_cast<int16_t>(ReadLE16(priv + 4)), static_cast<int16_t>(ReadLE16(priv + 6))});
  }
  m_nDoublePeakThreshold = -1;
}

int64_t CTraceSequence::WriteScfBases(CFile& file) const {
  const int64_t len = GetLength();
  const size_t n = static_cast<size_t>(CountWrittenBases());
  if (n == 0) return 0;
  // Peaks, four probability rows, letters, spare bytes: 12 bytes a base.
  std::vector<uint8_t> out(n * 12, 0);
  uint8_t* prob = out.data() + 4 * n;
  uint8_t* letters = prob + 4 * n;
  size_t j = 0;
  for (int64_t i = 0; i < len; ++i) {
    char c = m_residues[i];
    // Spaces are not written, so j counts only the bases stored.
    if (c == ' ') continue;
    // Negative peaks are written as 0.
    WriteBE32(out.data() + 4 * j, static_cast<uint32_t>(std::max(GetPeak(i), 0)));
    int k = ProbabilityIndex(c);
    // Only the row of the base's own letter gets its quality; the other three stay 0.
    if (k >= 0 && UpperCase(c) != 'U') prob[k * n + j] = GetQuality(i);
    letters[j] = static_cast<uint8_t>(c);
    ++j;
  }
  file.Write(out.data(), out.size());
  return static_cast<int64_t>(n);
}
