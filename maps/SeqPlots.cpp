/*
 * Computes sliding-window profiles of a sequence and draws each one into a graphics document as a
 * curve with two number scales, a row of residue letters and a frame. The degeneracy plot
 * multiplies per-residue degeneracies over each window and places the products on a logarithmic
 * scale between their minimum and maximum. The protein plot sums per-residue values in hundredths
 * over each window and centres the curve on a zero line at mid-height. Both fill functions end
 * with AddScales and then SetPage, because the left margin depends on the vertical scale that
 * AddScales returns.
 */
#include "maps/SeqPlots.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "appcore/AppSettings.h"
#include "maps/GraphicsDoc.h"
#include "platform/Dc.h"
#include "platform/core/SettingsStore.h"
#include "seqdata/Sequence.h"
#include "shell/FontCache.h"

int g_nDegeneracyWindow = 17;

void LoadPlotSettings(const CSettingsStore& store) {
  int w = store.GetProfileInt(kSettingsSection, u"DegeneracyWindow", 17);
  // A stored value of zero or less becomes 1, and anything above kMaxDegeneracyWindow is capped,
  // so 40 becomes 31.
  g_nDegeneracyWindow = std::min(w <= 0 ? 1 : w, kMaxDegeneracyWindow);
}

void SavePlotSettings(CSettingsStore& store) {
  store.WriteProfileInt(kSettingsSection, u"DegeneracyWindow", g_nDegeneracyWindow);
}

// Matching ignores case. Every other character, including plain bases and gaps, counts as 1, so it
// leaves a product unchanged.
int Degeneracy(char residue) {
  switch (std::toupper(static_cast<unsigned char>(residue))) {
    case 'N': return 4;
    case 'B': case 'D': case 'H': case 'V': return 3;
    case 'K': case 'M': case 'R': case 'S': case 'W': case 'Y': return 2;
  }
  return 1;
}

// Returns at the first degenerate residue; an empty sequence gives false.
bool HasDegenerateCodes(const CSequence& seq) {
  for (char c : seq.GetResidueView())
    if (Degeneracy(c) > 1) return true;
  return false;
}

namespace {
// Per letter A..Z.
constexpr int kHydro[26] = {-180, 350, -250, 350, 350, -280, 40,  320, -450, 0,   390, -380, -190,
                            350,  0,   160,  350, 450, 80,   70,  0,   -420, 90,  50,  130,  350};
constexpr int kAntigen[26] = {-50, 160, -100, 300, 300, -250, 0,   -50, -180, 0,   300, -180, -130,
                              20,  0,   0,    20,  300, 30,   -40, 0,   -150, -340, -20, -230, 160};

int Lookup(const int (&table)[26], char residue) {
  int c = std::toupper(static_cast<unsigned char>(residue));
  // Non-letters score 0, so they add nothing to a window sum.
  return c >= 'A' && c <= 'Z' ? table[c - 'A'] : 0;
}

constexpr int kPlotWidth = 3800, kPlotHeight = 1600;

// Lines of at most 256 points, each continuing from the last point of the one before.
void AddCurve(CGraphicsDoc& doc, const std::vector<POINT>& pts, COLORREF colour) {
  // Each chunk starts 255 points after the previous one, so it repeats that chunk's last point.
  // For 600 points the chunks are 0..255, 255..510 and 510..599; fewer than two points draw
  // nothing.
  for (size_t at = 0; at + 1 < pts.size(); at += 255) {
    size_t n = std::min<size_t>(256, pts.size() - at);
    doc.AddObject(new CLines(1, pts.data() + at, int(n), colour, 1));
  }
}

// Returns the vertical scale so that SetPage can size the left margin from its labels.
CLinearNumbers* AddScales(CGraphicsDoc& doc, const CSequence& seq, int64_t first, int64_t last, uint8_t flags) {
  auto* vertical = new CLinearNumbers;
  vertical->m_origin = {0, kPlotHeight};
  vertical->m_first = first;
  vertical->m_last = last;
  vertical->m_nLength = kPlotHeight;
  vertical->m_nTickOffset = 23;
  vertical->m_flags = uint8_t(CLinearNumbers::kVertical | flags);
  vertical->m_pFamily = &g_CourierFont;
  doc.AddObject(vertical);
  auto* horizontal = new CLinearNumbers;
  horizontal->m_origin = {0, kPlotHeight + 17};
  horizontal->m_first = 1;
  horizontal->m_last = seq.GetLength();
  horizontal->m_nLength = kPlotWidth;
  horizontal->m_nTickOffset = -17;
  horizontal->m_pFamily = &g_CourierFont;
  doc.AddObject(horizontal);
  // The residue row sits below the horizontal scale's labels, offset by their extent.
  const int e = horizontal->GetLabelExtent();
  std::u16string text(seq.GetResidueView().begin(), seq.GetResidueView().end());
  doc.AddObject(new CSpacedText(0, POINT{0, kPlotHeight + 17 + e}, kPlotWidth, text.c_str(), int(text.size()),
                                &g_CourierFont, OPAQUE, nullptr));
  const POINT frame[] = {{0, 0}, {0, kPlotHeight}, {kPlotWidth, kPlotHeight}, {kPlotWidth, 0}, {0, 0}};
  doc.AddObject(new CLines(0, frame, 5, 0, 1));
  return vertical;
}

void SetPage(CGraphicsDoc& doc, CLinearNumbers* vertical, int margin) {
  doc.m_nPageWidth = kPlotWidth;
  doc.m_nPageHeight = kPlotHeight;
  doc.m_nMarginX = vertical->GetLabelExtent() + margin;
  doc.m_nMarginY = margin;
}
}  // namespace

int HydrophilicityValue(char residue) { return Lookup(kHydro, residue); }
int AntigenicityValue(char residue) { return Lookup(kAntigen, residue); }

void FillDegeneracyPlot(CGraphicsDoc& doc, const CSequence& seq, int window) {
  const int64_t L = seq.GetLength();
  // With at most 4 per residue, a 31-residue window's product is at most 4^31 = 2^62, which still
  // fits in int64_t.
  const int64_t w = std::clamp(window, 1, kMaxDegeneracyWindow);
  // A sequence shorter than the window adds nothing and leaves the page settings untouched.
  if (L < w) return;
  std::vector<int64_t> products(size_t(L - w + 1));
  int64_t p = 1;
  for (int64_t i = 0; i < w; ++i) p *= Degeneracy(seq.GetResidue(i));
  products[0] = p;
  for (int64_t k = 1; k <= L - w; ++k) {
    // The division is exact because p holds the leaving residue's factor. Dividing before
    // multiplying keeps p in range. For example, "NAR" gives 8, and sliding to "ARY" gives 8/4*2 =
    // 4.
    p = p / Degeneracy(seq.GetResidue(k - 1)) * Degeneracy(seq.GetResidue(k + w - 1));
    products[size_t(k)] = p;
  }
  const auto [lo, hi] = std::minmax_element(products.begin(), products.end());
  const int64_t pmin = *lo, pmax = *hi;
  const double lnMin = std::log(double(pmin)), lnSpan = std::log(double(pmax)) - lnMin;
  std::vector<POINT> pts(products.size());
  for (size_t k = 0; k < products.size(); ++k) {
    // Windows that all have one product lie on the bottom edge.
    double rise = lnSpan > 0 ? (std::log(double(products[k])) - lnMin) * kPlotHeight / lnSpan : 0;
    // Example: with pmin 1 and pmax 16, a product of 4 rises ln4/ln16*1600 = 800, giving y = 800.
    // x is k*3800/L, so the curve stops short of the right edge.
    pts[k] = POINT{LONG(int64_t(kPlotWidth) * int64_t(k) / L), LONG(kPlotHeight - rise)};
  }
  AddCurve(doc, pts, 0xFF0000);
  CLinearNumbers* vertical = AddScales(doc, seq, pmin, pmax, CLinearNumbers::kLogarithmic);
  SetPage(doc, vertical, 200);
}

void FillProteinPlot(CGraphicsDoc& doc, const CSequence& seq, int window, ResidueScale scale) {
  const int64_t L = seq.GetLength();
  const int64_t w = std::max(1, window);
  // At least one more residue than the window is needed.
  if (L < w + 1) return;
  std::vector<int64_t> sums(size_t(L - w + 1));
  int64_t s = 0;
  for (int64_t i = 0; i < w; ++i) s += scale(seq.GetResidue(i));
  sums[0] = s;
  for (int64_t k = 1; k <= L - w; ++k) {
    s += scale(seq.GetResidue(k + w - 1)) - scale(seq.GetResidue(k - 1));
    sums[size_t(k)] = s;
  }
  const auto [lo, hi] = std::minmax_element(sums.begin(), sums.end());
  // Integer division truncates each average toward zero. With w = 7, a maximum sum of 1400 and a
  // minimum of -350, the averages are 200 and -50, so g is 400 and the scale runs from -200 to
  // 200.
  int64_t g = 2 * std::max(*hi / w, -(*lo / w));
  // Every window average below a hundredth: a scale of +-0.01.
  if (g == 0) g = 2;
  std::vector<POINT> pts;
  // y is 800 minus average*1600/g. With the numbers above, a sum of 1400 gives 1400*1600/7/400 =
  // 800, so y = 0, the top edge.
  for (int64_t k = 0; k < L - w; ++k)
    pts.push_back(POINT{LONG(int64_t(kPlotWidth) * k / L), LONG(800 - sums[size_t(k)] * kPlotHeight / w / g)});
  if (pts.size() >= 2) doc.AddObject(new CLines(1, pts.data(), int(pts.size()), 0, 1));
  CLinearNumbers* vertical = AddScales(doc, seq, -g / 2, g / 2, CLinearNumbers::kHundredths);
  // A horizontal line at y 800, where a window average of zero falls.
  const POINT zero[] = {{0, 800}, {kPlotWidth, 800}};
  doc.AddObject(new CLines(0, zero, 2, 0xCFCFCF, 1));
  SetPage(doc, vertical, 300);
}
