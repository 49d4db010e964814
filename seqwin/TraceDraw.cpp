#include "seqwin/TraceDraw.h"

#include <algorithm>
#include <vector>

#include "platform/Dc.h"
#include "seqdata/TraceSequence.h"
#include "seqdata/Traces.h"
#include "appcore/AppSettings.h"

namespace {

// Points go out in polylines of at most 2048 points; each new polyline
// starts again at the last point of the previous one so the line is
// continuous.
class CPolylineBatch {
 public:
  explicit CPolylineBatch(CDC* dc) : m_dc(dc) { m_points.reserve(kMax); }
  void Add(int64_t x, int64_t y) {
    m_points.push_back(POINT{LONG(x), LONG(y)});
    if (m_points.size() == kMax) Flush();
  }
  bool Full() const { return m_points.size() == kMax; }
  // Moves the last point unless it is the start kept from the last batch.
  bool MoveLast(int64_t x, int64_t y) {
    if (m_points.size() < 2) return false;
    m_points.back() = POINT{LONG(x), LONG(y)};
    return true;
  }
  // Draws what is collected and keeps the last point as the next start.
  void Flush() {
    if (m_points.size() >= 2) m_dc->Polyline(m_points.data(), int(m_points.size()));
    if (!m_points.empty()) m_points.erase(m_points.begin(), m_points.end() - 1);
  }
  // Moves the kept start point dx pixels right.
  void ShiftStart(int dx) {
    if (!m_points.empty()) m_points.back().x += dx;
  }
  void Reset() { m_points.clear(); }

  static constexpr size_t kMax = 2048;

 private:
  CDC* m_dc;
  std::vector<POINT> m_points;
};

// Sample factor F: a sample v lies (v * F) >> 11 pixels above the base line.
int64_t SampleFactor(int height, int yScale, int maximum) {
  return int64_t(height) * yScale * 64 / std::max(1, maximum);
}

int64_t SampleY(int baseLine, int64_t v, int64_t factor) {
  return std::max<int64_t>(0, baseLine - ((v * factor) >> 11));
}

// Runs draw(samples, batch) for every filled channel with the channel's pen
// selected, then restores the context's pen.
template <class DrawChannel>
void ForEachChannel(const CTraces& traces, CDC* dc, int penWidth, DrawChannel draw) {
  CPen pens[4];
  traces.CreateBasePens(pens, penWidth);
  CPen* oldPen = dc->GetCurrentPen();
  CPolylineBatch batch(dc);
  for (int c = 0; c < traces.GetChannelCount() && c < 4; ++c) {
    if (!traces.GetChannel(c).IsFilled()) continue;
    dc->SelectObject(&pens[c]);
    batch.Reset();
    draw(traces.GetChannel(c).GetSamples(), batch);
    batch.Flush();
  }
  dc->SelectObject(oldPen);
}

}  // namespace

void CTraces::CreateBasePens(CPen pens[4], int penWidth) const {
  int other = 0;  // channels of other letters take G, A, T, C in turn, inverted
  for (int c = 0; c < m_nChannels && c < 4; ++c) {
    COLORREF colour;
    switch (m_channels[c].m_base) {
      case 'A': colour = g_DisplayColors[kColorA]; break;
      case 'C': colour = g_DisplayColors[kColorC]; break;
      case 'G': colour = g_DisplayColors[kColorG]; break;
      case 'T': colour = g_DisplayColors[kColorT]; break;
      default: colour = (g_DisplayColors[other++ % 4] ^ 0xFFFFFF) & 0xFFFFFF; break;
    }
    pens[c].DeleteObject();
    pens[c].CreatePen(PS_SOLID, penWidth, colour);
  }
}

void CTraces::Draw(CDC* dc, int height, int xScale, int yScale, int penWidth) const {
  if (m_nChannels <= 0 || m_nPoints <= 0 || xScale <= 0) return;
  CRect clip;
  dc->GetClipBox(&clip);
  const int64_t first = std::max<int64_t>(0, int64_t(clip.left) * 2048 / xScale - 1);
  const int64_t end = std::min<int64_t>(m_nPoints, int64_t(clip.right) * 2048 / xScale + 2);
  const int64_t factor = SampleFactor(height, yScale, m_nMaximum);
  if (xScale >= 2048) {
    ForEachChannel(*this, dc, penWidth, [&](const int32_t* s, CPolylineBatch& batch) {
      for (int64_t i = first; i < end; ++i) batch.Add((i * xScale) >> 11, SampleY(height, s[i], factor));
    });
    return;
  }
  // Zoomed out, several samples share a pixel column and most of them lie on
  // one straight upward or downward run there: a run is drawn as its two
  // ends, which strokes the very same pixels with far fewer segments.
  ForEachChannel(*this, dc, penWidth, [&](const int32_t* s, CPolylineBatch& batch) {
    int64_t lastX = -1, lastY = 0;
    int direction = 0;  // of the last segment within the column
    for (int64_t i = first; i < end; ++i) {
      const int64_t x = (i * xScale) >> 11, y = SampleY(height, s[i], factor);
      // The batches end at the samples where a batch of every sample ends, as
      // a polyline's ends are stroked a little differently from its joins.
      const bool batchEnd = i > first && (i - first) % (CPolylineBatch::kMax - 1) == 0;
      if (x == lastX) {
        const int d = y > lastY ? 1 : y < lastY ? -1 : 0;
        if (d != 0 && d == direction && !batchEnd && batch.MoveLast(x, y)) {
          lastY = y;
          continue;
        }
        direction = d;
      } else {
        direction = 0;
      }
      batch.Add(x, y);
      if (batchEnd) batch.Flush();
      lastX = x;
      lastY = y;
    }
  });
}

void CTraces::DrawInterpolated(CDC* dc, int height, int xScale, int yScale) const {
  if (m_nChannels <= 0 || m_nPoints <= 0 || xScale <= 0) return;
  CRect clip;
  dc->GetClipBox(&clip);
  const int L = clip.left, R = clip.right;
  const int64_t factor = SampleFactor(height, yScale, m_nMaximum);
  const int baseLine = height - 1;
  const int step = std::clamp(xScale >> 11, 1, 4);
  CPen* oldPen = dc->GetCurrentPen();
  ForEachChannel(*this, dc, g_nCopyPenWidth, [&](const int32_t* s, CPolylineBatch& batch) {
    const int64_t last = std::min<int64_t>(m_nPoints - 1, int64_t(R) * 2048 / xScale + 1);
    const int64_t lastX = std::min<int64_t>(R, (last * xScale) >> 11);
    const int64_t startX = L == 0 ? 0 : L - 1;
    if (startX > lastX) return;
    for (int64_t x = startX;;) {
      int64_t p = x * 32768 / xScale;  // sixteenths of a sample
      int64_t k = p / 16, f = p % 16;
      if (k >= 0 && k <= last) {
        int64_t v = k < last ? ((16 - f) * s[k] + f * s[k + 1]) >> 4 : s[k];
        batch.Add(x, SampleY(baseLine, v, factor));
      }
      if (x == lastX) break;
      x = std::min<int64_t>(x < L ? x + 1 : x + step, lastX);
    }
  });
  dc->SelectStockObject(BLACK_PEN);
  dc->MoveTo(0, baseLine);
  dc->LineTo(int((int64_t(m_nPoints) * xScale) >> 11), baseLine);
  dc->SelectObject(oldPen);
}

void CTraces::DrawAligned(CDC* dc, const ITraceSequence& seq, int height, int columnWidth, int xScale, int yScale,
                          int penWidth) const {
  const int64_t n = seq.GetLength();
  if (n <= 0 || m_nChannels <= 0 || m_nPoints <= 0) return;
  const char* bases = seq.GetBases();
  const int32_t* peaks = seq.GetPeaks();
  const bool scaled = g_ProjectSettings.bScaledTraces;
  const int64_t b = columnWidth;
  CRect clip;
  dc->GetClipBox(&clip);
  const int64_t L = clip.left, R = clip.right;
  const int64_t factor = SampleFactor(height, yScale, m_nMaximum);
  const int64_t x0 = (int64_t(xScale) * peaks[0]) >> 11;
  ForEachChannel(*this, dc, penWidth, [&](const int32_t* s, CPolylineBatch& batch) {
    // The walk: v is the x of sample t, u the pixels per 2048 samples of the
    // current stretch, h the next awaited peak, m its column.
    int64_t v = 0, t = 0, u = xScale, h = peaks[0], m = 0, i = 0, w = 0, breakSample = -1;
    for (int64_t j = 0; v < R + b && j < m_nPoints; ++j) {
      const int64_t x = (((j - t) * u) >> 11) + v;
      if (x >= L - b) batch.Add(x, SampleY(height, s[j], factor));
      if (j == breakSample || batch.Full()) {
        batch.Flush();
        if (j == breakSample) {
          // Jump over the gap columns halfway between the two peaks.
          batch.ShiftStart(int(w));
          v += w;
        }
      }
      if (j == h) {
        v = x0 + b * m;
        t = j;
        int64_t gapWidth = 0;
        for (++i; i < n && bases[i] == ' '; ++i) gapWidth += b;
        m = i;
        if (i < n) {
          const int64_t A = peaks[i];
          int64_t C = A - j;
          if (C < 1) C = 10;
          u = (scaled ? (b + gapWidth) * 2048 : b * 2048) / C;
          if (u == 0) u = 1;
          h = std::max<int64_t>(A, j + 1);
          int64_t after = i + 1;
          while (after < n && bases[after] == ' ') ++after;
          if (after < n && peaks[after] < h) h = std::max<int64_t>(peaks[after], j + 1);
          breakSample = (gapWidth > 0 && !scaled) ? j + C / 2 : -1;
          w = gapWidth;
        } else {
          u = xScale;
          h = -1;
          breakSample = -1;
        }
      }
    }
  });
}

void DrawCursorBar(CDC* dc, int sample, int top, int height, int xScale) {
  CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(DKGRAY_BRUSH));
  CPen* oldPen = static_cast<CPen*>(dc->SelectStockObject(NULL_PEN));
  const int64_t x1 = (int64_t(sample) * xScale) >> 11;
  const int64_t x2 = x1 + (xScale >> 11) + (xScale < 2048 ? 1 : 0) + 1;
  dc->Rectangle(int(x1), top, int(x2), top + height + 1);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}
