#include "seqdata/TraceSequence.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/Exception.h"
#include "seqdata/Residues.h"
#include "seqdata/Traces.h"
#include "appcore/ActivityMask.h"

int g_nMinNeighborQ = 45;
int g_nMinPeakRatio = 35;

// ------------------------------------------------------------ construction

CTraceSequence::CTraceSequence(const CTraceSequence& other) : CNucSequenceBase(), ITraceSequence() { *this = other; }

CTraceSequence::CTraceSequence(CTraceSequence&& other) noexcept : CNucSequenceBase(), ITraceSequence() {
  *this = std::move(other);
}

void CTraceSequence::CopySettings(const CTraceSequence& other) {
  m_nDoublePeakThreshold = other.m_nDoublePeakThreshold;
  m_nPeakHalfWindow = other.m_nPeakHalfWindow;
  m_nQualityFlank = other.m_nQualityFlank;
  m_nSpacingBeforeFirst = other.m_nSpacingBeforeFirst;
  m_nSpacingAfterLast = other.m_nSpacingAfterLast;
  m_nSpacingWithoutPeaks = other.m_nSpacingWithoutPeaks;
}

CTraceSequence& CTraceSequence::operator=(const CTraceSequence& other) {
  if (this == &other) return *this;
  CNucSequenceBase::operator=(other);  // resizes the peaks through ReplaceRange
  const int32_t* src = other.GetPeaks();
  m_peaks.assign(src, src + other.GetLength());
  CopySettings(other);
  return *this;
}

CTraceSequence& CTraceSequence::operator=(CTraceSequence&& other) noexcept {
  if (this == &other) return *this;
  CNucSequenceBase::operator=(std::move(other));
  m_peaks = std::move(other.m_peaks);
  other.m_peaks.clear();
  CopySettings(other);
  return *this;
}

// ------------------------------------------------------------ resizing

void CTraceSequence::ReplaceRange(int64_t pos, int64_t count, int64_t newCount) {
  CNucSequenceBase::ReplaceRange(pos, count, newCount);
  if (newCount < count) {
    m_peaks.erase(m_peaks.begin() + (pos + newCount), m_peaks.begin() + (pos + count));
  } else if (newCount > count) {
    if (m_peaks.capacity() + 1 < m_residues.capacity()) m_peaks.reserve(m_residues.capacity() - 1);
    m_peaks.insert(m_peaks.begin() + (pos + count), static_cast<size_t>(newCount - count), 0);
  }
  if (m_residues.empty()) m_nDoublePeakThreshold = -1;
}

void CTraceSequence::Reserve(int64_t n) {
  CNucSequenceBase::Reserve(n);
  if (n > 0) m_peaks.reserve(static_cast<size_t>(n));
}

void CTraceSequence::MoveBlock(int64_t, int64_t, int64_t) { throw CNotSupportedException(); }

void CTraceSequence::SetResidue(int64_t pos, int64_t count, char letter) { SetBasePeak(pos, count, letter, 0, -1); }

void CTraceSequence::SetBase(int64_t pos, int64_t count, char base, uint8_t quality) {
  SetBasePeak(pos, count, base, quality, -1);
}

int64_t CTraceSequence::ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) {
  int64_t n = CNucSequenceBase::ReplaceWithPairs(pos, count, pairs);
  if (n > count) InterpolatePeaks(pos + count, pos + n);
  return n;
}

int64_t CTraceSequence::ReplaceWithText(int64_t pos, int64_t count, const char* text) {
  int64_t n = CNucSequenceBase::ReplaceWithText(pos, count, text);
  if (n > count) InterpolatePeaks(pos + count, pos + n);
  return n;
}

void CTraceSequence::ReplaceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                 int64_t srcCount) {
  SpliceFrom(pos, count, src, srcPos, srcCount, nullptr);
}

void CTraceSequence::SetBasePeak(int64_t pos, int64_t count, char base, uint8_t quality, int32_t peak) {
  int64_t len = GetLength();
  if (pos < 0 || pos > len || count < 0) return;
  CActivityScope scope(ActivityBitMask(kActSpliceTrace));
  count = std::min(count, len - pos);
  ReplaceRange(pos, count, 1);
  m_residues[static_cast<size_t>(pos)] = base;
  if (quality != 0 || StoresQualities()) GetQualityBuffer()[static_cast<size_t>(pos)] = quality;
  if (quality > 1)
    m_bHasQuality = true;
  else if (m_bHasQuality)
    RecomputeHasQuality();
  if (peak >= 0)
    m_peaks[static_cast<size_t>(pos)] = peak;
  else if (count == 0)
    InterpolatePeaks(pos, pos + 1);
}

int64_t CTraceSequence::SpliceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                   int64_t srcCount, const int32_t* srcPeaks) {
  pos = std::max<int64_t>(pos, 0);
  int64_t len = GetLength();
  if (pos > len) return 0;
  CActivityScope scope(ActivityBitMask(kActSpliceTrace));
  int64_t srcLen = src.GetLength();
  count = std::clamp<int64_t>(count, 0, len - pos);
  srcPos = std::clamp<int64_t>(srcPos, 0, srcLen);
  srcCount = std::clamp<int64_t>(srcCount, 0, srcLen - srcPos);
  if (count == 0 && srcCount == 0) return len;
  // Copy first: src may be this sequence.
  std::string bases(src.GetResidueView().substr(static_cast<size_t>(srcPos), static_cast<size_t>(srcCount)));
  std::vector<uint8_t> quals(static_cast<size_t>(srcCount), 0);
  if (srcCount > 0 && src.StoresQualities())
    std::memcpy(quals.data(), src.GetQualities().data() + srcPos, quals.size());
  std::vector<int32_t> peaks;
  if (srcPeaks) peaks.assign(srcPeaks + srcPos, srcPeaks + srcPos + srcCount);

  ReplaceRange(pos, count, srcCount);
  // An empty source only deletes; its buffers may have no storage at all.
  if (srcCount > 0) {
    std::memcpy(m_residues.data() + pos, bases.data(), bases.size());
    if (StoresQualities() || std::ranges::any_of(quals, [](uint8_t q) { return q != 0; }))
      std::memcpy(GetQualityBuffer().data() + pos, quals.data(), quals.size());
  }
  if (std::any_of(quals.begin(), quals.end(), [](uint8_t q) { return q > 1; }))
    m_bHasQuality = true;
  else if (m_bHasQuality)
    RecomputeHasQuality();
  if (srcPeaks) {
    std::copy(peaks.begin(), peaks.end(), m_peaks.begin() + pos);
  } else if (srcCount > count) {
    InterpolatePeaks(pos + count, pos + srcCount);
    return 0;
  }
  return srcCount - count;
}

void CTraceSequence::ReplaceFromWithPeaks(int64_t pos, int64_t count, const CTraceSequence& src, int64_t srcPos,
                                          int64_t srcCount) {
  SpliceFrom(pos, count, src, srcPos, srcCount, src.GetPeaks());
}

void CTraceSequence::Append(const CTraceSequence& src) {
  SpliceFrom(GetLength(), 0, src, 0, src.GetLength(), src.GetPeaks());
}

void CTraceSequence::AssignSelection(const CTraceSequence& src, int64_t a, int64_t b) {
  int64_t len = src.GetLength();
  int64_t from = std::clamp<int64_t>(std::min(a, b), 0, len), to = std::clamp<int64_t>(std::max(a, b), 0, len);
  std::vector<int32_t> peaks(src.m_peaks.begin() + from, src.m_peaks.begin() + to);
  CNucSequenceBase::AssignSelection(src, from, to);
  m_peaks = std::move(peaks);
}

// ------------------------------------------------------------ peaks and samples

int64_t CTraceSequence::FindBaseAtSample(int64_t sample) const {
  sample = std::max<int64_t>(sample, 0);
  int64_t n = GetLength(), i = 0;
  while (i < n && m_peaks[static_cast<size_t>(i)] <= sample) i += 20;
  i = std::min(i, n);
  while (i > 0) {
    int32_t prev = m_peaks[static_cast<size_t>(i - 1)];
    if (prev > sample || (i > 1 && prev == 0))
      --i;
    else
      break;
  }
  return i;
}

int64_t CTraceSequence::HitTestBase(int64_t scrollSample, int x, int tolerance, int zoom) const {
  if (zoom <= 0) zoom = 1;
  int64_t target = scrollSample + int64_t(x) * 2048 / zoom;
  int64_t i = FindBaseAtSample(target - 1);
  auto pixel = [&](int64_t k) { return ((int64_t(m_peaks[static_cast<size_t>(k)]) - scrollSample) * zoom >> 11); };
  if (i < GetLength() && pixel(i) - x <= tolerance + 1) return i;
  if (i > 0 && x - pixel(i - 1) <= tolerance) return i - 1;
  return -1 - i;
}

SamplePair CTraceSequence::GetTrimSamples() const {
  int64_t n = GetLength();
  auto sampleOf = [&](int64_t t) -> int32_t {
    if (t < 0 || t >= n) return -1;
    if (t == 0) return 0;
    return std::max(m_peaks[static_cast<size_t>(t - 1)], m_peaks[static_cast<size_t>(t)] - 3);
  };
  return {sampleOf(m_nLeftTrim), sampleOf(m_nRightTrim)};
}

void CTraceSequence::SetTrimsFromSamples(SamplePair samples) {
  if (samples.first >= 0) {
    m_nLeftTrim = FindBaseAtSample(samples.first);
    m_nVector5Id = -1;
  }
  if (samples.second >= 0) {
    m_nRightTrim = FindBaseAtSample(samples.second);
    m_nVector3Id = -1;
  }
}

float CTraceSequence::GetMeanPeakSpacing() const {
  int64_t n = GetLength();
  if (n < 2) return 0;
  return float(m_peaks.back() - m_peaks.front()) / float(n - 1);
}

void CTraceSequence::SetTrimsFromFile(int64_t left, int64_t right) {
  int64_t len = GetLength();
  if (left < 0 || left > len) left = -1;
  if (right < 0 || right > len) right = -1;
  if (left >= 0 && right >= 0 && left > right) std::swap(left, right);
  m_nLeftTrim = left;
  m_nRightTrim = right;
  m_nVector5Id = m_nVector3Id = -1;
}

void CTraceSequence::ClampPeaks(int64_t sampleCount) {
  int32_t last = static_cast<int32_t>(std::max<int64_t>(sampleCount - 1, 0));
  for (int32_t& p : m_peaks) p = std::clamp(p, 0, last);
}

// ------------------------------------------------------------ gaps

void CTraceSequence::InsertGaps(const std::vector<int32_t>& gapCounts) {
  int64_t n = GetLength();
  std::string bases;
  std::vector<uint8_t> quals;
  std::vector<int32_t> peaks;
  std::vector<int64_t> newIndex(static_cast<size_t>(n) + 1);
  for (int64_t j = 0; j < n; ++j) {
    newIndex[j] = static_cast<int64_t>(bases.size());
    bases += m_residues[j];
    quals.push_back(GetQuality(j));
    peaks.push_back(m_peaks[j]);
    int32_t g = j + 1 < n && j < static_cast<int64_t>(gapCounts.size()) ? gapCounts[j] : 0;
    if (g <= 0) continue;
    size_t first = bases.size();
    bases.append(static_cast<size_t>(g), ' ');
    quals.resize(first + g);
    peaks.resize(first + g);
    int64_t p0 = m_peaks[j], p1 = m_peaks[j + 1];
    for (int32_t k = 1; k <= g; ++k) peaks[first + k - 1] = static_cast<int32_t>(p0 + (p1 - p0) * k / (g + 1));
    int q = std::min(GetQuality(j), GetQuality(j + 1));
    for (int32_t k = g; k >= 1; --k) {
      quals[first + k - 1] = static_cast<uint8_t>(q);
      q = std::min(q + q / 5, 93);
    }
  }
  newIndex[n] = static_cast<int64_t>(bases.size());
  int64_t left = m_nLeftTrim, right = m_nRightTrim;
  ReplaceRange(0, n, static_cast<int64_t>(bases.size()));
  std::memcpy(m_residues.data(), bases.data(), bases.size());
  m_qualities = std::move(quals);
  m_peaks = std::move(peaks);
  m_nLeftTrim = left >= 0 && left <= n ? newIndex[left] : left;
  m_nRightTrim = right >= 0 && right <= n ? newIndex[right] : right;
}

int64_t CTraceSequence::RemoveGaps() {
  const int64_t n = GetLength();
  const int64_t left = m_nLeftTrim, right = m_nRightTrim;
  // A trim at a position moves to the number of bases kept before it.
  int64_t newLeft = left, newRight = right;
  size_t k = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (i == left) newLeft = static_cast<int64_t>(k);
    if (i == right) newRight = static_cast<int64_t>(k);
    if (m_residues[i] == ' ') continue;
    m_residues[k] = m_residues[i];
    if (StoresQualities()) m_qualities[k] = m_qualities[i];
    m_peaks[k] = m_peaks[i];
    ++k;
  }
  if (left == n) newLeft = static_cast<int64_t>(k);
  if (right == n) newRight = static_cast<int64_t>(k);
  ReplaceRange(static_cast<int64_t>(k), n - static_cast<int64_t>(k), 0);
  m_nLeftTrim = newLeft;
  m_nRightTrim = newRight;
  return GetLength();
}

void CTraceSequence::MoveBase(int64_t to, int64_t from) {
  int64_t n = GetLength();
  if (to < 0 || to >= n || from < 0 || from >= n || to == from) return;
  m_residues[to] = m_residues[from];
  m_peaks[to] = m_peaks[from];
  // Without stored qualities both are 0 already.
  if (StoresQualities()) std::swap(m_qualities[to], m_qualities[from]);
  if (from + 1 < n) {
    m_residues[from] = ' ';
    InterpolatePeaks(from, from + 1);
  } else {
    ReplaceRange(from, 1, 0);
  }
  ResetResidueCache();
}

// ------------------------------------------------------------ reverse complement and interpolation

void CTraceSequence::ReverseComplement(int64_t sampleCount) {
  CNucSequenceBase::ReverseComplement();
  if (sampleCount == 0 || m_peaks.empty()) return;
  std::reverse(m_peaks.begin(), m_peaks.end());
  for (int32_t& p : m_peaks) p = static_cast<int32_t>(sampleCount - 1 - p);
}

void CTraceSequence::InterpolatePeaks(int64_t from, int64_t to) {
  int64_t len = GetLength();
  from = std::max<int64_t>(from, 0);
  to = std::min(to, len);
  int64_t n = to - from;
  if (n <= 0) return;
  int64_t k = n + 1, base, span;
  if (n >= len) {
    base = 0;
    span = k * m_nSpacingWithoutPeaks;
  } else if (from == 0) {
    int64_t next = m_peaks[to];
    span = k * m_nSpacingBeforeFirst;
    base = next - span;
    if (next <= span) {
      base = 0;
      span = next;
    }
  } else if (to == len) {
    base = m_peaks[from - 1];
    if (from > 1 && base != 0)
      span = std::max(k * (base - m_peaks[0]) / (from - 1), k * m_nSpacingAfterLast);
    else
      span = 0;
  } else {
    base = m_peaks[from - 1];
    span = m_peaks[to] - base;
  }
  for (int64_t i = 0; i < n; ++i) m_peaks[from + i] = static_cast<int32_t>(base + span * (i + 1) / k);
}

void CTraceSequence::FillMissingPeaks() {
  int64_t n = GetLength();
  for (int64_t i = 0; i < n;) {
    if (m_residues[i] != ' ') {
      ++i;
      continue;
    }
    int64_t end = i;
    while (end < n && m_residues[end] == ' ') ++end;
    int64_t first = i;
    while (first < end && m_peaks[first] > 0) ++first;
    if (first < end) InterpolatePeaks(first, end);
    i = end;
  }
}

// ------------------------------------------------------------ mixed bases

void CTraceSequence::ComputeDoublePeakThreshold(const CTraces& traces) {
  int64_t n = GetLength();
  if (n == 0) return;
  std::vector<int> ratios;
  ratios.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    int r = traces.GetSecondaryPeakRatio(m_residues[i], m_peaks[i]);
    if (r >= 0) ratios.push_back(r);
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  m_nDoublePeakThreshold = std::max(ratios[ratios.size() * 98 / 100], 40);
}

int64_t CTraceSequence::FindNextDoublePeak(int64_t pos, const CTraces& traces) {
  if (m_nDoublePeakThreshold == -1) ComputeDoublePeakThreshold(traces);
  int64_t n = GetLength();
  pos = std::max<int64_t>(pos, 0);
  if (m_nDoublePeakThreshold <= 0 || pos >= n) return -1;
  int points = traces.GetPointCount();
  for (int64_t i = pos; i < n; ++i) {
    int sample = m_peaks[i];
    // A peak outside the trace (a damaged file, a stray edit) has nothing to compare.
    if (sample < 0 || sample >= points) continue;
    int left = i > 0 ? m_peaks[i - 1] : 0;
    int right = i + 1 < n && m_peaks[i + 1] < points ? m_peaks[i + 1] : INT_MAX;
    left = std::clamp(left, 0, sample);
    right = std::max(right, sample);
    if (traces.HasDoublePeak(m_residues[i], sample, left, right, m_nDoublePeakThreshold)) return i;
  }
  return -1;
}

bool CTraceSequence::IsHeterozygousAt(int64_t pos, const CTraces& traces) const {
  int64_t n = GetLength();
  if (pos < 0 || pos >= n) return false;
  const int m = g_nMinNeighborQ;
  auto acceptable = [&](int64_t i) { return i >= 0 && i < n && (GetQuality(i) == 0 || GetQuality(i) >= m); };
  if (!acceptable(pos - 1) && !acceptable(pos + 1)) return false;
  int64_t f = m_nQualityFlank;
  int sum = AverageQuality(pos + 1, pos + 1 + f) + AverageQuality(pos - f, pos);
  if (sum != 0 && sum / 2 < m) return false;
  int64_t peak = m_peaks[pos];
  int64_t leftHalf = m_nPeakHalfWindow, rightHalf = m_nPeakHalfWindow;
  if (pos > 0) leftHalf = std::min<int64_t>(leftHalf, (peak - m_peaks[pos - 1]) / 4);
  if (pos + 1 < n) rightHalf = std::min<int64_t>(rightHalf, (m_peaks[pos + 1] - peak) / 4);
  int ratio = traces.GetMixedPeakRatio(m_residues[pos], static_cast<int>(peak - leftHalf),
                                       static_cast<int>(peak + rightHalf + 1), static_cast<int>(peak));
  return ratio >= g_nMinPeakRatio;
}
