/*
 * Holds the fluorescence channels of one trace and the queries the base-call code puts to them:
 * maxima, peak ratios and the double-peak shape test. Every loop is bounded by m_nChannels and
 * m_nPoints, so a used channel must hold m_nPoints samples, as Allocate or a reader leaves it,
 * before the range and peak queries run. The destructor hands each channel's sample vector to the
 * thread's spares, where ReserveSamples can take it up for the next trace.
 */
#include "seqdata/Traces.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/core/SpareVectors.h"
#include "seqdata/Residues.h"

namespace {
// The largest of m and the n values. A trace holds tens of thousands of
// samples; four vectors of running maxima keep the compares independent of
// one another instead of one chain through every sample.
int32_t MaxOf(const int32_t* s, size_t n, int32_t m) {
  using Lanes = int32_t __attribute__((vector_size(16)));
  auto load = [s](size_t i) {
    Lanes v;
    // Copying through memcpy means the vector load needs no particular alignment of s + i.
    std::memcpy(&v, s + i, sizeof v);
    return v;
  };
  // The comparison yields a per-lane mask, so the select picks the larger value lane by lane.
  auto larger = [](Lanes a, Lanes b) { return a > b ? a : b; };
  // Seeding every lane with m makes m the floor of the result; ComputeMaximum passes 1.
  Lanes a = {m, m, m, m}, b = a, c = a, d = a;
  size_t i = 0;
  // Each pass covers 16 samples; for n = 37 the passes cover 0..31 and the loop at the end takes
  // 32..36.
  for (; i + 16 <= n; i += 16) {
    a = larger(a, load(i));
    b = larger(b, load(i + 4));
    c = larger(c, load(i + 8));
    d = larger(d, load(i + 12));
  }
  a = larger(larger(a, b), larger(c, d));
  for (int k = 0; k < 4; ++k) m = std::max(m, a[k]);
  for (; i < n; ++i) m = std::max(m, s[i]);
  return m;
}
}  // namespace

CTraces::~CTraces() {
  for (CTraceChannel& channel : m_channels) CSpareVectors<int32_t>::Give(channel.m_samples);
}

void CTraces::ReserveSamples(CTraceChannel& channel, size_t points) {
  CSpareVectors<int32_t>::Reserve(channel.m_samples, points);
}

void CTraces::CopyFrom(const CTraces& source) {
  if (&source == this) return;
  m_nChannels = source.m_nChannels;
  m_nPoints = source.m_nPoints;
  m_nMaximum = source.m_nMaximum;
  for (int i = 0; i < m_nChannels; ++i) {
    m_channels[i].m_base = source.m_channels[i].m_base;
    m_channels[i].m_samples = source.m_channels[i].m_samples;
    m_nSignalStrength[i] = source.m_nSignalStrength[i];
  }
}

void CTraces::Allocate(int channels, int points) {
  // m_channels has four slots, so the count is held to 0..4; a negative point count gives empty
  // channels.
  m_nChannels = std::clamp(channels, 0, 4);
  m_nPoints = std::max(points, 0);
  for (int i = 0; i < m_nChannels; ++i) {
    ReserveSamples(m_channels[i], static_cast<size_t>(m_nPoints));
    m_channels[i].m_samples.assign(static_cast<size_t>(m_nPoints), 0);
  }
}

void CTraces::ReverseComplement() {
  for (int i = 0; i < m_nChannels; ++i) {
    CTraceChannel& ch = m_channels[i];
    ch.m_base = Complement(ch.m_base);
    std::reverse(ch.m_samples.begin(), ch.m_samples.end());
  }
}

void CTraces::ComputeMaximum() {
  int32_t m = 1;
  for (int i = 0; i < m_nChannels; ++i)
    m = MaxOf(m_channels[i].m_samples.data(), m_channels[i].m_samples.size(), m);
  m_nMaximum = m;
}

int CTraces::GetMaxInRange(int start, int count) const {
  int64_t from = std::max(start, 0);
  // The window is clipped to the trace: start -10 with count 30 reads samples 0..19.
  int64_t to = std::min<int64_t>(int64_t(start) + std::max(count, 0), m_nPoints);
  int m = 0;
  for (int i = 0; i < m_nChannels; ++i) {
    const int32_t* s = m_channels[i].GetSamples();
    for (int64_t k = from; k < to; ++k) m = std::max(m, s[k]);
  }
  // The floor keeps a quiet stretch from being blown up: with maximum 6400, a window peaking at 50
  // returns 100.
  m = std::max(m, m_nMaximum / 64);
  return m > 0 ? m : 1;
}

int CTraces::GetSecondaryPeakRatio(char letter, int sample) const {
  if (sample < 0 || sample >= m_nPoints) return -1;
  int called = -1;
  for (int i = 0; i < m_nChannels; ++i)
    if (m_channels[i].m_base == letter) {
      called = i;
      break;
    }
  if (called < 0) return -1;
  int64_t b = m_channels[called].m_samples[sample];
  // A letter with no channel or a called height of 0 or less gives -1, which also keeps the
  // division below from dividing by zero.
  if (b <= 0) return -1;
  int64_t other = 0;
  for (int i = 0; i < m_nChannels; ++i)
    if (m_channels[i].m_base != letter) other = std::max<int64_t>(other, m_channels[i].m_samples[sample]);
  // Called height 800 with the strongest other channel at 200 gives 25.
  return static_cast<int>(other * 100 / b);
}

bool CTraces::HasDoublePeak(char letter, int sample, int left, int right, int percent) const {
  if (sample < 0 || sample >= m_nPoints) return false;
  letter = UpperCase(letter);
  int called = -1;
  for (int i = 0; i < m_nChannels; ++i)
    if (m_channels[i].m_base == letter) {
      called = i;
      break;
    }
  if (called < 0) return false;
  int64_t e = m_channels[called].m_samples[sample];
  if (e < 0) return false;
  // Another channel counts only from this height on: e = 1000 and percent 30 give 300.
  int64_t threshold = e * percent / 100;
  // The caller keeps left <= sample <= right inside the trace; hold to that here too.
  left = std::clamp(left, 0, sample);
  int last = std::max(std::min(right, m_nPoints - 1), sample);
  for (int c = 0; c < m_nChannels; ++c) {
    if (m_channels[c].m_base == letter) continue;
    const int32_t* q = m_channels[c].GetSamples();
    int32_t f = q[sample];
    if (f < threshold) continue;
    // Climbs the other channel to its local maximum, first rightwards, then leftwards.
    int k = sample;
    while (k < last && q[k + 1] > q[k]) ++k;
    while (k > left && q[k - 1] > q[k]) --k;
    // That maximum must lie within the middle third of each side; sample 100, left 70, right 130
    // accepts k in 90..110.
    if (k < sample - (sample - left) / 3 || k > sample + (last - sample) / 3) continue;
    // Walking outwards from k, a rise anywhere before the window edge counts as a double peak.
    for (int j = k; j > left; --j)
      if (q[j] < q[j - 1]) return true;
    for (int j = k; j < last; ++j)
      if (q[j] < q[j + 1]) return true;
    // Otherwise both window edges at or below half of f (f = 300 gives 150) mark a peak that
    // stands clear on both sides.
    if (q[left] <= (f >> 1) && q[last] <= (f >> 1)) return true;
  }
  return false;
}

int CTraces::GetMixedPeakRatio(char letter, int start, int end, int sample) const {
  if (letter == ' ') return 0;
  int lo = std::max(0, start - 2);
  int hi = static_cast<int>(std::min<int64_t>(int64_t(end) + 2, m_nPoints));
  if (lo >= hi || m_nChannels == 0) return 0;
  if (sample < 0 || sample >= m_nPoints) return 0;
  letter = UpperCase(letter);
  int64_t highest = 0, second = 0;
  for (int c = 0; c < m_nChannels; ++c) {
    const int32_t* q = m_channels[c].GetSamples();
    int64_t h;
    if (m_channels[c].m_base == letter) {
      h = q[sample];
    } else {
      int best = 0, p = 0;
      for (int k = lo; k < hi; ++k)
        if (q[k] > best) {
          best = q[k];
          p = k;
        }
      // A maximum on the window's first two or last two samples is taken as the slope of a
      // neighbouring peak, so the height at sample is used instead.
      h = (p <= lo + 1 || p >= hi - 2) ? q[sample] : best;
    }
    // Keeps the two largest heights; second 300 under highest 900 gives 33.
    if (h > highest) {
      second = highest;
      highest = h;
    } else if (h > second) {
      second = h;
    }
  }
  return highest > 0 ? static_cast<int>(second * 100 / highest) : 0;
}

int CTraces::ParseSignalStrength(const char* text, size_t length, char letter) {
  size_t i = 0;
  while (i < length && text[i]) {
    if (text[i] != letter) {
      ++i;
      continue;
    }
    ++i;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == ':' || text[i] == '=')) ++i;
    if (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
      int64_t v = 0;
      // Accumulation stops once v reaches INT32_MAX, so v stays well within int64 before the final
      // cap.
      while (i < length && std::isdigit(static_cast<unsigned char>(text[i])) && v < INT32_MAX)
        v = v * 10 + (text[i++] - '0');
      return static_cast<int>(std::min<int64_t>(v, INT32_MAX));
    }
  }
  return 0;
}
