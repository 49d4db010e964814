// Trimming: by a sliding window over the qualities, and by the best match of
// a vector or adapter of the list at each end of a read.
#include <algorithm>
#include <string>

#include "seqdata/Alignment.h"
#include "seqdata/Residues.h"
#include "seqdata/Sequence.h"
#include "seqdata/VectorSeqs.h"
#include "seqdata/VectorTrimChoice.h"
#include "appcore/ActivityMask.h"


// Swaps the trims when both are set and reversed: (50, 10) becomes left 10, right 50. A value
// beyond the length or below -1 becomes -1, meaning unset. The vector ids are cleared because the
// trims no longer come from a vector match. Returns the length.
int64_t CNucSequenceBase::SetTrims(std::pair<int32_t, int32_t> trims) {
  int64_t len = GetLength();
  int64_t left = trims.first, right = trims.second;
  if (left >= 0 && right >= 0 && right < left) std::swap(left, right);
  m_nLeftTrim = left > len || left < -1 ? -1 : left;
  m_nRightTrim = right > len || right < -1 ? -1 : right;
  m_nVector5Id = m_nVector3Id = -1;
  return len;
}

namespace {
// A base without a quality value that is not an N.
bool Unscored(const CNucSequenceBase& s, int64_t i) {
  // A quality of 0 or 1 counts as no score, but an N is never counted as unscored.
  return s.GetQuality(i) < 2 && UpperCase(s.GetResidue(i)) != 'N';
}
}  // namespace

// Slides a window of W bases in from the 5' end until its sum reaches W * T. With W 4 and T 20,
// that means a sum of 80. The slide stops early once more than half the window is unscored. It
// then steps past further bases that are scored but below T.
int64_t CNucSequenceBase::FindQualityTrim5(int window, int threshold) const {
  int64_t len = GetLength();
  if (len == 0) return -1;
  std::vector<uint8_t> zeros;
  // Without qualities, every base is read as quality 0.
  const std::vector<uint8_t>& q = !m_qualities.empty() ? m_qualities : (zeros.assign(static_cast<size_t>(len), 0), zeros);
  uint64_t W = static_cast<uint64_t>(std::max(window, 1)), T = static_cast<uint64_t>(std::max(threshold, 0));
  int64_t j = 0;
  if (len > static_cast<int64_t>(W)) {
    uint64_t sum = 0, u = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(W); ++i) {
      sum += q[i];
      u += Unscored(*this, i);
    }
    int64_t i = static_cast<int64_t>(W);
    while (i < len && sum < W * T) {
      u += Unscored(*this, i);
      u -= Unscored(*this, i - static_cast<int64_t>(W));
      // Breaks before the sums move, so the window stays on the last position with enough scores.
      if (u > W / 2) break;
      sum += q[i];
      sum -= q[i - W];
      ++i;
    }
    j = i - static_cast<int64_t>(W);
  }
  while (j < len && !Unscored(*this, j) && q[j] < T) ++j;
  if (j > 0) return j;
  // Nothing trimmed: 0 when the first base has a real score, otherwise -1 for no trim.
  return q[0] > 1 ? 0 : -1;
}

// Mirrors the 5' search from the 3' end, never going below from. Returns the first trimmed
// position, j + 1.
int64_t CNucSequenceBase::FindQualityTrim3(int64_t from, int window, int threshold) const {
  int64_t len = GetLength();
  if (len == 0) return -1;
  from = std::max<int64_t>(from, 0);
  std::vector<uint8_t> zeros;
  const std::vector<uint8_t>& q = !m_qualities.empty() ? m_qualities : (zeros.assign(static_cast<size_t>(len), 0), zeros);
  uint64_t W = static_cast<uint64_t>(std::max(window, 1)), T = static_cast<uint64_t>(std::max(threshold, 0));
  int64_t w = static_cast<int64_t>(W);
  int64_t j = len - 1;
  if (len - from > w) {
    uint64_t sum = 0, u = 0;
    for (int64_t i = len - w; i < len; ++i) {
      sum += q[i];
      u += Unscored(*this, i);
    }
    int64_t i = len - w - 1;
    while (i >= from && sum < W * T) {
      u += Unscored(*this, i);
      u -= Unscored(*this, i + w);
      if (u > W / 2) break;
      sum += q[i];
      sum -= q[i + w];
      --i;
    }
    j = i + w;
  }
  while (j >= from && j < len && !Unscored(*this, j) && q[j] < T) --j;
  // Nothing trimmed and the last base is unscored: -1 means no trim.
  if (j >= len - 1 && q[len - 1] <= 1) return -1;
  return j + 1;
}

CVectorTrim CNucSequenceBase::FindVectorTrim5() const { return FindVectorTrim5(g_VectorSeqs); }
CVectorTrim CNucSequenceBase::FindVectorTrim3(int64_t from) const { return FindVectorTrim3(from, g_VectorSeqs); }
void CNucSequenceBase::TrimVectors(bool force) { TrimVectors(force, g_VectorSeqs); }

CVectorTrim CNucSequenceBase::FindVectorTrim5(const CVectorSeqs& list) const {
  CActivityScope activity(ActivityBitMask(kActVector5));
  return ChooseVectorTrim5(*this, list, [](const CNucSequenceBase& read, std::string_view vector, int64_t lastUseful) {
    return MatchVectorAt5Prime(read, vector, lastUseful);
  });
}

CVectorTrim CNucSequenceBase::FindVectorTrim3(int64_t from, const CVectorSeqs& list) const {
  CActivityScope activity(ActivityBitMask(kActVector3));
  return ChooseVectorTrim3(*this, from, list, MatchVectorAt3Prime);
}

// Searches only the trims that are unset, unless force is given.
void CNucSequenceBase::TrimVectors(bool force, const CVectorSeqs& list) {
  if (list.IsEmpty()) return;
  if (force || m_nLeftTrim < 0) {
    CVectorTrim t = FindVectorTrim5(list);
    m_nLeftTrim = t.m_nPos >= 0 ? t.m_nPos : -1;
    m_nVector5Id = t.m_nPos >= 0 ? t.m_nId : -1;
  }
  if (force || m_nRightTrim < 0) {
    // The 3' search starts at the left trim, so the two matches cannot overlap. A match at or
    // beyond the length counts as none.
    CVectorTrim t = FindVectorTrim3(std::max<int64_t>(m_nLeftTrim, 0), list);
    bool found = t.m_nPos >= 0 && t.m_nPos < GetLength();
    m_nRightTrim = found ? t.m_nPos : -1;
    m_nVector3Id = found ? t.m_nId : -1;
  }
}
