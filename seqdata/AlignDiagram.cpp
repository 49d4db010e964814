/*
 * Turns an alignment into drawing items block by block. Each block of up to kAlignDiagramColumns
 * columns gives every row a name item at x 0. For each run of equal shade it then adds a box item
 * (Match or Similar runs only) followed by a residue-run item. Positions use a column pitch kept
 * in sixteenths of a unit. A pair of rows ends with identity and similarity lines, and the page is
 * as tall as its items.
 */
#include "seqdata/AlignDiagram.h"

#include <algorithm>

#include "seqdata/AlignRows.h"
#include "seqdata/Sequence.h"

namespace {
std::u16string Percent(const char16_t* label, int value) {
  std::u16string s = label;
  for (char c : std::to_string(value)) s += char16_t(c);
  return s + u"%";
}
}  // namespace

AlignDiagram LayoutAlignDiagram(const CAlignRows& rows, int64_t W, int64_t H) {
  AlignDiagram d;
  const int n = rows.GetRowCount();
  size_t longest = 0;
  for (int r = 0; r < n; ++r) longest = std::max(longest, rows.GetRowRecord(r).m_name.size());
  const int64_t N = int64_t(longest + 1) * W;
  // The columns share the page left after the names, at most 1.25 characters each. E.g. W 50 and a
  // 9-letter longest name give N 500 and min(1000, 773) = 773. The floor raises that to 800, and
  // the page becomes 500 + 3000 = 3500 wide.
  int64_t P16 = std::min(20 * W, 16 * (kAlignDiagramPageWidth - N) / kAlignDiagramColumns);
  P16 = std::max(P16, 16 * W);
  d.nameWidth = N;
  d.pitch16 = P16;
  d.pageWidth = std::max(kAlignDiagramPageWidth, N + ((kAlignDiagramColumns * P16) >> 4));
  const int64_t B = int64_t(n + 1) * H;
  const int64_t L = std::max<int64_t>(rows.GetLength(), 0);
  int64_t blocks = 0;
  for (int64_t k = 0; k < L; k += kAlignDiagramColumns, ++blocks) {
    const int64_t T = (k / kAlignDiagramColumns) * B;
    for (int r = 0; r < n; ++r) {
      const int64_t y = T + r * H;
      d.items.push_back({AlignDiagramItem::kName, 0, y, 0, 0, 0, rows.GetRowRecord(r).m_name, {}});
      const CSequence& seq = rows.GetRowSequence(r);
      const auto& shading = rows.GetRowRecord(r).m_shading;
      const int64_t count = std::min<int64_t>(kAlignDiagramColumns, seq.GetLength() - k);
      // Columns without a shade draw as Mismatch.
      auto shadeAt = [&](int64_t i) { return size_t(k + i) < shading.size() ? shading[size_t(k + i)] : uint8_t(Mismatch); };
      for (int64_t a = 0; a < count;) {
        const uint8_t s = shadeAt(a);
        int64_t e = a + 1;
        while (e < count && shadeAt(e) == s) ++e;
        const int64_t x = ((a * P16) >> 4) + N, w = ((e - a) * P16) >> 4;
        if (s == Match || s == Similar)
          d.items.push_back({AlignDiagramItem::kBox, x, y + H / 12, w, H, s == Match ? 0x000000u : 0xBFBFBFu, {}, {}});
        d.items.push_back({AlignDiagramItem::kResidues, x, y, w, 0, s == Match ? 0xFFFFFFu : 0x000000u, {},
                           std::string(seq.GetResidueView().substr(size_t(k + a), size_t(e - a)))});
        a = e;
      }
    }
  }
  int64_t y = blocks * B;
  if (n == 2) {
    d.items.push_back({AlignDiagramItem::kSummary, 0, y, 0, 0, 0, Percent(u"Identity: ", rows.GetIdentity()), {}});
    y += H;
    if (int similarity = rows.GetSimilarity(); similarity >= 0) {
      d.items.push_back({AlignDiagramItem::kSummary, 0, y, 0, 0, 0, Percent(u"Similarity: ", similarity), {}});
      y += H;
    }
  }
  d.pageHeight = y;
  return d;
}
