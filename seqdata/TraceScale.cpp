#include <algorithm>

#include "seqdata/Residues.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"

// For each used channel: a histogram of the called peaks' heights (256 bins
// of the channel maximum), the top quarter of the peaks (at most 15, at least
// 1) discarded as outliers, and the next bin down times one and a half.
int CTraces::GetScaleMax(const ITraceSequence& seq) const {
  int result = 1;
  const int64_t length = seq.GetLength();
  const char* bases = seq.GetBases();
  const int32_t* peaks = seq.GetPeaks();
  for (int c = 0; c < m_nChannels; ++c) {
    const CTraceChannel& channel = m_channels[c];
    if (!channel.IsFilled()) continue;
    const int32_t* s = channel.GetSamples();
    int64_t cmax = std::max<int64_t>(1, *std::max_element(s, s + m_nPoints));
    int hist[257] = {};
    int n = 0;
    for (int64_t i = 0; i < length; ++i) {
      if (char(g_UpperCaseTable[uint8_t(bases[i])]) != channel.m_base) continue;
      int32_t peak = peaks[i];
      if (peak < 0 || peak >= m_nPoints) continue;
      // A negative sample at a peak counts in the lowest bin.
      int64_t bin = std::clamp<int64_t>(int64_t(s[peak]) * 256 / cmax, 0, 256);
      ++hist[bin];
      ++n;
    }
    int discard = std::max(1, std::min(n / 4, 15));
    int k = 1;
    for (int bin = 256; bin >= 1; --bin) {
      discard -= hist[bin];
      if (discard <= 0) {
        k = bin;
        break;
      }
    }
    int64_t m = (int64_t(k) * cmax) >> 8;
    m += m >> 1;
    m = std::min(m, cmax);
    result = std::max<int64_t>(result, m);
  }
  return std::min(result, m_nMaximum);
}
