// The contig map (Analysis/Contig Map in a contig window).
#include "maps/ContigMap.h"

#include <algorithm>

#include "assembly/model/ProjectModel.h"
#include "maps/GraphicsDoc.h"
#include "maps/MapLayout.h"
#include "platform/Doc.h"
#include "resources/ResourceIds.h"
#include "shell/FontCache.h"
#include "shell/OpenPath.h"

namespace {
constexpr COLORREF kForwardColour = 0xFF0000;  // blue
constexpr COLORREF kReverseColour = 0x0000BF;  // dark red
constexpr int kTransparent = 1;
}  // namespace

// Lays the reads out in document units, scaling each position by W / L. For example, with L = 1000
// and W = 5140, a read at offset 100 of length 200 spans x 514 to 1542.
bool BuildContigMap(CGraphicsDoc* doc, const CContig& contig) {
  const int64_t L = contig.m_consensus.GetLength();
  if (!doc || L <= 0) return false;
  CMapMetrics& metrics = MapMetrics();
  const int cw = metrics.CodeCharWidth(), lh = metrics.CodeLineHeight();
  // At least 5140 units wide, so a short contig is stretched; a longer one gets one unit per base.
  const int64_t W = std::max<int64_t>(L, 5140);
  int minX = 0, minY = 0;
  CLaneLayout lanes;

  for (const CContigMember* m = contig.m_pFirstMember; m; m = m->m_pNext) {
    if (m->m_bReference) continue;
    const int x1 = int(m->m_nOffset * W / L);
    const int x2 = int((m->m_nOffset + m->m_read.GetLength()) * W / L);
    const int nameLength = int(m->m_name.size());
    // h is half of the amount by which the name's width exceeds the bar. The name is drawn at x1 -
    // h, which centres it over the bar either way: 10 characters of width 8 over a 50-unit bar
    // give h = 15.
    const int h = (nameLength * cw - (x2 - x1)) / 2;
    int lane;
    if (h > 0) {
      // The name is wider than the bar: it takes its own width in the lane.
      minX = std::min(minX, x1 - h);
      lane = lanes.Place(x1 - h, x2 + h);
    } else {
      lane = lanes.Place(x1, x2);
    }
    // Lane 0 sits at y = 5 + lh, and each higher lane is 2 * lh further up, leaving room for the
    // bar and its name.
    const int y = 5 + (1 - 2 * lane) * lh;
    doc->AddObject(new CLines(POINT{x1, y}, POINT{x2, y}, m->m_bReversed ? kReverseColour : kForwardColour,
                              m->m_bReversed ? 2 : 1));
    const int nameY = y - lh - 10;
    minY = std::min(minY, nameY);
    doc->AddObject(new CText(0, POINT{x1 - h, nameY}, nameLength * cw, m->m_name.c_str(), nameLength, &g_CourierFont,
                             kTransparent, nullptr));
  }

  auto* scale = new CLinearNumbers;
  scale->m_nLayer = 2;
  scale->m_origin = POINT{0, 3 * lh};
  scale->m_nLength = int32_t(W);
  scale->m_first = 1 - contig.m_nOrigin;
  // The scale is numbered relative to the contig's origin; with origin 0 it runs from 1 to L + 1.
  scale->m_last = L - contig.m_nOrigin + 1;
  scale->m_pFamily = &g_CourierFont;
  scale->m_nHeight = 70;
  scale->m_nTickOffset = -23;
  scale->m_flags = 0;
  doc->AddObject(scale);
  doc->AddObject(new CLines(POINT{0, 3 * lh - 23}, POINT{int(W), 3 * lh - 23}, 0, 0));

  // Shifts every object so that the leftmost name and the topmost name land at 0.
  for (CGraphObject* o = doc->GetFirstObject(); o; o = o->m_pNext) o->Offset(-minX, -minY);
  doc->m_nPageWidth = int32_t(W - minX);
  doc->m_nPageHeight = 4 * lh + 23 - minY;
  doc->m_nMarginX = doc->m_nMarginY = 200;
  doc->UpdateAllViews(nullptr, 1, nullptr);
  return true;
}

CGraphicsDoc* ShowContigMap(const CContig& contig) {
  if (!g_pGraphicsTemplate || contig.m_consensus.GetLength() <= 0) return nullptr;
  auto* doc = dynamic_cast<CGraphicsDoc*>(g_pGraphicsTemplate->OpenDocumentFile(nullptr));
  if (!doc) return nullptr;
  doc->SetFrameIcon(IDI_CONTIG_MAP);
  const auto* project = dynamic_cast<const CDocument*>(contig.m_pProject);
  doc->SetTitle((project ? project->GetTitle() : std::u16string()) + u" - Sequencing Map");
  BuildContigMap(doc, contig);
  return doc;
}
