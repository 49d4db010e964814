/*
 * Keeps one trace-peak sample per base alongside the residues and qualities held by
 * CNucSequenceBase, and keeps that peak array aligned with every edit. An empty m_peaks stands for
 * all peaks being 0: readers get zeros through GetPeaks or GetPeakArray, and GetPeakBuffer creates
 * real storage only when a value must be written. Each insertion, deletion and splice runs through
 * ReplaceRange, which resizes the peaks in step with the residues, and bases added without a known
 * peak get positions from InterpolatePeaks. FindBaseAtSample turns sample positions back into base
 * indexes for trims and hit tests, and m_nDoublePeakThreshold caches a per-read cutoff, with -1
 * meaning it has not been computed yet.
 */
#include "seqdata/TraceSequence.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/core/Exception.h"
#include "seqdata/Residues.h"
#include "seqdata/Traces.h"
#include "appcore/ActivityMask.h"

// Minimum quality for IsHeterozygousAt: at least one neighbouring base must reach it (or have
// quality 0), and so must the average of the flanking qualities.
int g_nMinNeighborQ = 45;
// A position counts as heterozygous when GetMixedPeakRatio returns at least this value.
int g_nMinPeakRatio = 35;

// ------------------------------------------------------------ construction

CTraceSequence::CTraceSequence(const CTraceSequence& other) : CNucSequenceBase(), ITraceSequence() { *this = other; }

// Builds empty bases and then moves in through the move assignment, so both constructors share the
// assignment logic.
CTraceSequence::CTraceSequence(CTraceSequence&& other) noexcept : CNucSequenceBase(), ITraceSequence() {
  *this = std::move(other);
}

CTraceSequence& CTraceSequence::operator=(const CTraceSequence& other) {
  if (this == &other) return *this;
  // The peak array and the threshold are copied together with the base state, so the copy keeps
  // one peak per base.
  CNucSequenceBase::operator=(other);
  m_peaks = other.m_peaks;
  m_nDoublePeakThreshold = other.m_nDoublePeakThreshold;
  return *this;
}

CTraceSequence& CTraceSequence::operator=(CTraceSequence&& other) noexcept {
  if (this == &other) return *this;
  CNucSequenceBase::operator=(std::move(other));
  m_peaks = std::move(other.m_peaks);
  // Leaves the moved-from object with a definite empty array, which reads as a read with all-zero
  // peaks.
  other.m_peaks.clear();
  m_nDoublePeakThreshold = other.m_nDoublePeakThreshold;
  return *this;
}

namespace {
// Zeros for the peaks of reads that store none. Handed-out arrays stay valid
// for the whole run, so a longer read gets a new, longer one beside them.
const int32_t* ZeroPeaks(size_t n) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<int32_t[]>> arrays;
  static size_t longest = 0;
  std::lock_guard<std::mutex> hold(lock);
  // Earlier arrays are never freed because callers may still hold their pointers. For example, a
  // first call with n=10 allocates 1024 zeros, and a later call with n=2000 allocates max(2000,
  // 2*1024+1024) = 3072.
  if (arrays.empty() || n > longest) {
    longest = std::max<size_t>(n, 2 * longest + 1024);
    // make_unique for an array value-initialises it, so every entry starts at 0.
    arrays.push_back(std::make_unique<int32_t[]>(longest));
  }
  return arrays.back().get();
}
}  // namespace

const int32_t* CTraceSequence::GetPeaks() const {
  // When no peaks are stored, the pointer refers to shared zeros that callers must only read.
  return m_peaks.empty() ? ZeroPeaks(m_residues.size()) : m_peaks.data();
}

std::vector<int32_t> CTraceSequence::GetPeakArray() const {
  return m_peaks.empty() ? std::vector<int32_t>(m_residues.size(), 0) : m_peaks;
}

// After this call, a non-empty read has real peak storage with one entry per residue, so writes
// through the returned reference stick.
std::vector<int32_t>& CTraceSequence::GetPeakBuffer() {
  if (m_peaks.empty()) m_peaks.assign(m_residues.size(), 0);
  return m_peaks;
}

void CTraceSequence::SetPeaks(std::vector<int32_t> peaks) {
  // An array of all zeros is swapped away rather than cleared, which frees its capacity and
  // returns to the empty form that means no peaks.
  if (std::ranges::all_of(peaks, [](int32_t p) { return p == 0; })) std::vector<int32_t>().swap(peaks);
  m_peaks = std::move(peaks);
}

// ------------------------------------------------------------ resizing

void CTraceSequence::ReplaceRange(int64_t pos, int64_t count, int64_t newCount) {
  // The base call resizes residues and qualities. The peak array is then trimmed or padded at the
  // same place so that index i keeps matching base i.
  CNucSequenceBase::ReplaceRange(pos, count, newCount);
  // New bases have peak 0, so a read without peaks still has none.
  if (m_peaks.empty()) {
    // Nothing to keep in step.
  } else if (newCount < count) {
    // The first newCount entries of the replaced range are kept. For example, replacing 3 bases at
    // 5 with 1 keeps peaks[5] and erases the entries at 6 and 7.
    m_peaks.erase(m_peaks.begin() + (pos + newCount), m_peaks.begin() + (pos + count));
  } else if (newCount > count) {
    // Grows peak storage together with residue storage, so later inserts do not reallocate peaks
    // separately.
    if (m_peaks.capacity() + 1 < m_residues.capacity()) m_peaks.reserve(m_residues.capacity() - 1);
    m_peaks.insert(m_peaks.begin() + (pos + count), static_cast<size_t>(newCount - count), 0);
  }
  // An emptied read drops its cached threshold, so FindNextDoublePeak will compute it again.
  if (m_residues.empty()) m_nDoublePeakThreshold = -1;
}

void CTraceSequence::Reserve(int64_t n) {
  CNucSequenceBase::Reserve(n);
  // A read without stored peaks stays without storage, because reserving would allocate memory for
  // zeros that are never kept.
  if (n > 0 && !m_peaks.empty()) m_peaks.reserve(static_cast<size_t>(n));
}

void CTraceSequence::MoveBlock(int64_t, int64_t, int64_t) { throw CNotSupportedException(); }

// Peak -1 tells SetBasePeak to interpolate the peak when the base is inserted.
void CTraceSequence::SetResidue(int64_t pos, int64_t count, char letter) { SetBasePeak(pos, count, letter, 0, -1); }

void CTraceSequence::SetBase(int64_t pos, int64_t count, char base, uint8_t quality) {
  SetBasePeak(pos, count, base, quality, -1);
}

int64_t CTraceSequence::ReplaceWithPairs(int64_t pos, int64_t count, const uint8_t* pairs) {
  int64_t n = CNucSequenceBase::ReplaceWithPairs(pos, count, pairs);
  // The base call returns the new count. Bases beyond the replaced count were inserted with peak 0
  // and get interpolated positions here.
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
  // Positions past the end and negative counts are ignored with no effect.
  if (pos < 0 || pos > len || count < 0) return;
  CActivityScope scope(ActivityBitMask(kActSpliceTrace));
  count = std::min(count, len - pos);
  // Replaces up to count bases with a single one. When count is 0 this is an insertion.
  ReplaceRange(pos, count, 1);
  m_residues[static_cast<size_t>(pos)] = base;
  SetQuality(pos, quality);
  // A quality of 1 or less cannot set the flag. The flag is recomputed instead, because the bases
  // just removed may have been the only ones above 1.
  if (quality > 1)
    m_bHasQuality = true;
  else if (m_bHasQuality)
    RecomputeHasQuality();
  // A zero peak is written only when storage exists, since otherwise it is already implied. With
  // peak -1 on a replacement, the base keeps the first replaced base's old peak. Only an insertion
  // is interpolated.
  if (peak > 0 || (peak == 0 && !m_peaks.empty()))
    GetPeakBuffer()[static_cast<size_t>(pos)] = peak;
  else if (peak < 0 && count == 0)
    InterpolatePeaks(pos, pos + 1);
}

int64_t CTraceSequence::SpliceFrom(int64_t pos, int64_t count, const CNucSequenceBase& src, int64_t srcPos,
                                   int64_t srcCount, const CTraceSequence* peakSource) {
  pos = std::max<int64_t>(pos, 0);
  int64_t len = GetLength();
  if (pos > len) return 0;
  CActivityScope scope(ActivityBitMask(kActSpliceTrace));
  int64_t srcLen = src.GetLength();
  // All ranges are clamped into the current and source lengths, so out-of-range arguments shrink
  // rather than fail.
  count = std::clamp<int64_t>(count, 0, len - pos);
  srcPos = std::clamp<int64_t>(srcPos, 0, srcLen);
  srcCount = std::clamp<int64_t>(srcCount, 0, srcLen - srcPos);
  if (count == 0 && srcCount == 0) return len;
  // Copy first: src may be this sequence.
  std::string bases(src.GetResidueView().substr(static_cast<size_t>(srcPos), static_cast<size_t>(srcCount)));
  std::vector<uint8_t> quals(static_cast<size_t>(srcCount), 0);
  for (int64_t i = 0; i < srcCount; ++i) quals[static_cast<size_t>(i)] = src.GetQuality(srcPos + i);
  std::vector<int32_t> peaks;
  // peakSource is indexed with the same srcPos as src, so it must be aligned with src; both
  // callers pass src itself.
  if (peakSource)
    for (int64_t i = 0; i < srcCount; ++i) peaks.push_back(peakSource->GetPeak(srcPos + i));

  ReplaceRange(pos, count, srcCount);
  // An empty source only deletes; its buffers may have no storage at all.
  if (srcCount > 0) {
    std::memcpy(m_residues.data() + pos, bases.data(), bases.size());
    uint8_t* stored = StoredQualities();
    // Quality storage is created only when some incoming quality is non-zero. Missing storage
    // already reads as zeros.
    if (!stored && std::ranges::any_of(quals, [](uint8_t q) { return q != 0; })) stored = QualitiesToWrite();
    if (stored) std::memcpy(stored + pos, quals.data(), quals.size());
  }
  if (std::any_of(quals.begin(), quals.end(), [](uint8_t q) { return q > 1; }))
    m_bHasQuality = true;
  else if (m_bHasQuality)
    RecomputeHasQuality();
  if (peakSource) {
    // ReplaceRange has already inserted zero peaks, so the copy is needed only when storage exists
    // or a non-zero peak arrives.
    if (!m_peaks.empty() || std::ranges::any_of(peaks, [](int32_t p) { return p != 0; }))
      std::copy(peaks.begin(), peaks.end(), GetPeakBuffer().begin() + pos);
  } else if (srcCount > count) {
    // Without a peak source, inserted bases get positions from their neighbouring peaks.
    InterpolatePeaks(pos + count, pos + srcCount);
    return 0;
  }
  return srcCount - count;
}

void CTraceSequence::ReplaceFromWithPeaks(int64_t pos, int64_t count, const CTraceSequence& src, int64_t srcPos,
                                          int64_t srcCount) {
  // Uses src both as the residue source and as the peak source, so copied bases keep their own
  // peaks.
  SpliceFrom(pos, count, src, srcPos, srcCount, &src);
}

void CTraceSequence::Append(const CTraceSequence& src) {
  SpliceFrom(GetLength(), 0, src, 0, src.GetLength(), &src);
}

void CTraceSequence::AssignSelection(const CTraceSequence& src, int64_t a, int64_t b) {
  int64_t len = src.GetLength();
  // The ends may come in either order and are clamped. For example, a=10, b=3 with length 8 gives
  // the range 3 to 8.
  int64_t from = std::clamp<int64_t>(std::min(a, b), 0, len), to = std::clamp<int64_t>(std::max(a, b), 0, len);
  std::vector<int32_t> peaks;
  // The slice is taken into a local first and assigned last, so m_peaks ends up exactly matching
  // the selection, or empty when src stores none.
  if (!src.m_peaks.empty()) peaks.assign(src.m_peaks.begin() + from, src.m_peaks.begin() + to);
  CNucSequenceBase::AssignSelection(src, from, to);
  m_peaks = std::move(peaks);
}

// ------------------------------------------------------------ peaks and samples

int64_t CTraceSequence::FindBaseAtSample(int64_t sample) const {
  sample = std::max<int64_t>(sample, 0);
  int64_t n = GetLength(), i = 0;
  while (i < n && GetPeak(i) <= sample) i += 20;
  i = std::min(i, n);
  while (i > 0) {
    int32_t prev = GetPeak(i - 1);
    // A zero peak after the first base counts as unset and is stepped over. The result is the
    // first base whose peak exceeds the sample, or n. For example, with peaks 10, 20, 30 and so
    // on, sample 25 returns index 2.
    if (prev > sample || (i > 1 && prev == 0))
      --i;
    else
      break;
  }
  return i;
}

int64_t CTraceSequence::HitTestBase(int64_t scrollSample, int x, int tolerance, int zoom) const {
  if (zoom <= 0) zoom = 1;
  // zoom is in pixels per 2048 samples. With zoom 256 each pixel covers 8 samples, so x=10 is
  // scrollSample+80.
  int64_t target = scrollSample + int64_t(x) * 2048 / zoom;
  int64_t i = FindBaseAtSample(target - 1);
  auto pixel = [&](int64_t k) { return ((int64_t(GetPeak(k)) - scrollSample) * zoom >> 11); };
  // The base at or right of the target wins if it lies within tolerance+1 pixels to the right.
  // Otherwise the base to the left wins if it is within tolerance.
  if (i < GetLength() && pixel(i) - x <= tolerance + 1) return i;
  if (i > 0 && x - pixel(i - 1) <= tolerance) return i - 1;
  // A miss returns -1-i, which encodes the insertion index i. For example, -1 means before base 0.
  return -1 - i;
}

SamplePair CTraceSequence::GetTrimSamples() const {
  int64_t n = GetLength();
  auto sampleOf = [&](int64_t t) -> int32_t {
    if (t < 0 || t >= n) return -1;
    if (t == 0) return 0;
    // A trim at base t maps to the later of the previous peak and 3 samples before base t's peak.
    return std::max(GetPeak(t - 1), GetPeak(t) - 3);
  };
  return {sampleOf(m_nLeftTrim), sampleOf(m_nRightTrim)};
}

void CTraceSequence::SetTrimsFromSamples(SamplePair samples) {
  // A negative sample leaves that trim unchanged. A moved trim clears its vector id.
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
  // Average gap between the first and last peaks. For example, peaks 100 and 1000 over 10 bases
  // give 900/9 = 100.
  return float(GetPeak(n - 1) - GetPeak(0)) / float(n - 1);
}

void CTraceSequence::SetTrimsFromFile(int64_t left, int64_t right) {
  int64_t len = GetLength();
  if (left < 0 || left > len) left = -1;
  if (right < 0 || right > len) right = -1;
  // Trims outside 0 to len become -1. When both are valid but reversed, they are swapped.
  if (left >= 0 && right >= 0 && left > right) std::swap(left, right);
  m_nLeftTrim = left;
  m_nRightTrim = right;
  m_nVector5Id = m_nVector3Id = -1;
}

void CTraceSequence::ClampPeaks(int64_t sampleCount) {
  // Only stored peaks are clamped. A sampleCount of 0 or less pulls every peak to 0.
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
    peaks.push_back(GetPeak(j));
    // gapCounts[j] gaps go after base j. The last base never gets any, because there is no next
    // peak to interpolate toward.
    int32_t g = j + 1 < n && j < static_cast<int64_t>(gapCounts.size()) ? gapCounts[j] : 0;
    if (g <= 0) continue;
    size_t first = bases.size();
    bases.append(static_cast<size_t>(g), ' ');
    quals.resize(first + g);
    peaks.resize(first + g);
    int64_t p0 = GetPeak(j), p1 = GetPeak(j + 1);
    // Gap peaks are spaced evenly between the two neighbouring peaks. For example, peaks 100 and
    // 130 with 2 gaps give 110 and 120.
    for (int32_t k = 1; k <= g; ++k) peaks[first + k - 1] = static_cast<int32_t>(p0 + (p1 - p0) * k / (g + 1));
    int q = std::min(GetQuality(j), GetQuality(j + 1));
    // The gap next to the following base gets the lower neighbour quality, and each earlier gap
    // rises by a fifth, capped at 93. For example, q=20 with 3 gaps gives 28, 24, 20.
    for (int32_t k = g; k >= 1; --k) {
      quals[first + k - 1] = static_cast<uint8_t>(q);
      q = std::min(q + q / 5, 93);
    }
  }
  newIndex[n] = static_cast<int64_t>(bases.size());
  int64_t left = m_nLeftTrim, right = m_nRightTrim;
  ReplaceRange(0, n, static_cast<int64_t>(bases.size()));
  std::memcpy(m_residues.data(), bases.data(), bases.size());
  SetQualities(std::move(quals));
  SetPeaks(std::move(peaks));
  // newIndex maps each old base index, including n, to its new position, so trims stay on the same
  // bases.
  m_nLeftTrim = left >= 0 && left <= n ? newIndex[left] : left;
  m_nRightTrim = right >= 0 && right <= n ? newIndex[right] : right;
}

int64_t CTraceSequence::RemoveGaps() {
  const int64_t n = GetLength();
  const int64_t left = m_nLeftTrim, right = m_nRightTrim;
  // A trim at a position moves to the number of bases kept before it.
  int64_t newLeft = left, newRight = right;
  size_t k = 0;
  uint8_t* quals = StoredQualities();
  for (int64_t i = 0; i < n; ++i) {
    // Checked before the gap test, so a trim that sits on a gap moves to the next kept base.
    if (i == left) newLeft = static_cast<int64_t>(k);
    if (i == right) newRight = static_cast<int64_t>(k);
    if (m_residues[i] == ' ') continue;
    m_residues[k] = m_residues[i];
    if (quals) quals[k] = quals[i];
    if (!m_peaks.empty()) m_peaks[k] = m_peaks[i];
    ++k;
  }
  if (left == n) newLeft = static_cast<int64_t>(k);
  if (right == n) newRight = static_cast<int64_t>(k);
  // Truncates to the k bases compacted in place. The trims are stored afterwards, so the mapping
  // computed in the loop is what remains.
  ReplaceRange(static_cast<int64_t>(k), n - static_cast<int64_t>(k), 0);
  m_nLeftTrim = newLeft;
  m_nRightTrim = newRight;
  return GetLength();
}

void CTraceSequence::MoveBase(int64_t to, int64_t from) {
  int64_t n = GetLength();
  if (to < 0 || to >= n || from < 0 || from >= n || to == from) return;
  // Copies the base and its peak onto 'to'. The qualities are swapped, so 'from' keeps the old
  // quality of 'to'.
  m_residues[to] = m_residues[from];
  if (!m_peaks.empty()) m_peaks[to] = m_peaks[from];
  // Without stored qualities both are 0 already.
  if (uint8_t* quals = StoredQualities()) std::swap(quals[to], quals[from]);
  // The vacated spot becomes a gap with an interpolated peak. A last base is removed instead,
  // since there is no next peak to interpolate toward.
  if (from + 1 < n) {
    m_residues[from] = ' ';
    InterpolatePeaks(from, from + 1);
  } else {
    ReplaceRange(from, 1, 0);
  }
  // Residues were written directly rather than through the base class, so its cached residue data
  // is reset.
  ResetResidueCache();
}

// ------------------------------------------------------------ reverse complement and interpolation

void CTraceSequence::ReverseComplement(int64_t sampleCount) {
  CNucSequenceBase::ReverseComplement();
  if (sampleCount == 0 || IsEmpty()) return;
  // Storage is created first because mirrored zeros become sampleCount-1 and are no longer zero.
  GetPeakBuffer();
  std::reverse(m_peaks.begin(), m_peaks.end());
  // Mirrors each peak across the trace. For example, with 1000 samples, peak 10 becomes 989.
  for (int32_t& p : m_peaks) p = static_cast<int32_t>(sampleCount - 1 - p);
}

void CTraceSequence::InterpolatePeaks(int64_t from, int64_t to) {
  int64_t len = GetLength();
  from = std::max<int64_t>(from, 0);
  to = std::min(to, len);
  int64_t n = to - from;
  if (n <= 0) return;
  // Fills n peaks at base + span*(i+1)/k, with k=n+1 steps spread over the span.
  int64_t k = n + 1, base, span;
  if (n >= len) {
    base = 0;
    // Covers the whole read with no neighbours. For example, spacing 12 with 3 bases gives 12, 24,
    // 36.
    span = k * m_nSpacingWithoutPeaks;
  } else if (from == 0) {
    int64_t next = GetPeak(to);
    span = k * m_nSpacingBeforeFirst;
    // Steps back from the next peak by the spacing allowed before the first base. If that would
    // reach 0 or below, the bases are squeezed between 0 and the next peak.
    base = next - span;
    if (next <= span) {
      base = 0;
      span = next;
    }
  } else if (to == len) {
    base = GetPeak(from - 1);
    if (from > 1 && base != 0)
      span = std::max(k * (base - GetPeak(0)) / (from - 1), k * m_nSpacingAfterLast);
    else
      span = 0;
  } else {
    base = GetPeak(from - 1);
    // Plain linear interpolation between the neighbours. For example, 100 and 160 with 2 bases
    // give 120 and 140.
    span = GetPeak(to) - base;
  }
  // Between peaks of 0 the new ones are 0 too: a read without peaks stays so.
  if (m_peaks.empty() && base == 0 && span == 0) return;
  std::vector<int32_t>& peaks = GetPeakBuffer();
  for (int64_t i = 0; i < n; ++i) peaks[from + i] = static_cast<int32_t>(base + span * (i + 1) / k);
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
    while (first < end && GetPeak(first) > 0) ++first;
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
    int r = traces.GetSecondaryPeakRatio(m_residues[i], GetPeak(i));
    // Negative ratios are left out of the distribution.
    if (r >= 0) ratios.push_back(r);
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  // Takes the 98th percentile, with a floor of 40. For example, 200 ratios use index 196. If no
  // ratios exist, the threshold stays unchanged.
  m_nDoublePeakThreshold = std::max(ratios[ratios.size() * 98 / 100], 40);
}

int64_t CTraceSequence::FindNextDoublePeak(int64_t pos, const CTraces& traces) {
  // While the threshold remains -1, each call tries to compute it again, and the check below then
  // returns -1.
  if (m_nDoublePeakThreshold == -1) ComputeDoublePeakThreshold(traces);
  int64_t n = GetLength();
  pos = std::max<int64_t>(pos, 0);
  if (m_nDoublePeakThreshold <= 0 || pos >= n) return -1;
  int points = traces.GetPointCount();
  for (int64_t i = pos; i < n; ++i) {
    int sample = GetPeak(i);
    // A peak outside the trace (a damaged file, a stray edit) has nothing to compare.
    if (sample < 0 || sample >= points) continue;
    int left = i > 0 ? GetPeak(i - 1) : 0;
    // A last base, or a next peak outside the trace, leaves the right bound open at INT_MAX.
    int right = i + 1 < n && GetPeak(i + 1) < points ? GetPeak(i + 1) : INT_MAX;
    // The bounds are forced to bracket the sample, even when neighbouring peaks are out of order.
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
  // At least one neighbour must exist and have quality 0 or at least m.
  if (!acceptable(pos - 1) && !acceptable(pos + 1)) return false;
  int64_t f = m_nQualityFlank;
  int sum = AverageQuality(pos + 1, pos + 1 + f) + AverageQuality(pos - f, pos);
  // A zero sum skips this check, so a read with no flank qualities is not rejected here.
  if (sum != 0 && sum / 2 < m) return false;
  int64_t peak = GetPeak(pos);
  int64_t leftHalf = m_nPeakHalfWindow, rightHalf = m_nPeakHalfWindow;
  // The window is narrowed to a quarter of the distance to each neighbouring peak. For example,
  // peak 500 with previous peak 460 limits the left half to 10.
  if (pos > 0) leftHalf = std::min<int64_t>(leftHalf, (peak - GetPeak(pos - 1)) / 4);
  if (pos + 1 < n) rightHalf = std::min<int64_t>(rightHalf, (GetPeak(pos + 1) - peak) / 4);
  int ratio = traces.GetMixedPeakRatio(m_residues[pos], static_cast<int>(peak - leftHalf),
                                       static_cast<int>(peak + rightHalf + 1), static_cast<int>(peak));
  return ratio >= g_nMinPeakRatio;
}
