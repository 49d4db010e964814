// The restriction reports: the text ones into a text window's edit view, the
// logarithmic fragment map into a graphics document.
#include "appcore/ActivityMask.h"
#include "maps/GraphicsDoc.h"
#include "seqdata/RestrictionMap.h"
#include "platform/EditView.h"
#include "shell/DalvicApp.h"
#include "shell/FontCache.h"

namespace {

void PutReport(CEditView* view, const std::u16string& text) {
  view->SetFont(g_CourierFont.GetSize(12).m_pFont, TRUE);
  view->SetWindowText(text);
}

}  // namespace

void CRestrictionMap::WriteCuttersReport(CEditView* view, const std::u16string& title) {
  CActivityScope activity(ActivityBitMask(kActRestrictionReport));
  PutReport(view, CuttersReport(title));
}

void CRestrictionMap::WriteNonCuttersReport(CEditView* view, const std::u16string& title) const {
  CActivityScope activity(ActivityBitMask(kActRestrictionReport));
  PutReport(view, NonCuttersReport(title));
}

void CRestrictionMap::WriteFragmentList(CEditView* view, const std::u16string& title) const {
  CActivityScope activity(ActivityBitMask(kActRestrictionReport));
  PutReport(view, FragmentList(title));
}

void CRestrictionMap::DrawFragmentMap(CGraphicsDoc* doc, const std::u16string& title) const {
  CActivityScope activity(ActivityBitMask(kActRestrictionReport));
  // Labels and bands are drawn with no background (mode 0): only the text and
  // the lines are painted over the page.
  constexpr int kNoBackground = 0;
  constexpr COLORREF kBlack = 0;
  const std::u16string heading = FragmentMapHeading(title);
  auto* headingText = new CText(0, POINT{0, 0}, heading.c_str(), int(heading.size()), &g_CourierFont, kNoBackground);
  const int32_t pageWidth = headingText->m_extent.x;
  doc->AddObject(headingText);

  FontSizeEntry& font = g_CourierFont.GetSize(70);
  const int32_t W = font.m_nAveWidth, H = font.m_nLineHeight;
  const CFragmentMapLayout map = LayoutFragmentMap(W, H, g_nLogPixelsX);
  if (map.bands.empty()) return;  // no fragment: the heading alone, views left as they are

  for (const CFragmentMapLayout::Label& label : map.labels) {
    const int n = int(label.text.size());
    auto* text = new CText(0, POINT{0, label.y}, W * n, label.text.c_str(), n, &g_CourierFont, kNoBackground, nullptr);
    text->m_colour = kBlack;
    doc->AddObject(text);
    const POINT tick[2] = {{W * n, label.y + H / 2}, {W * n + W, label.y + H / 2}};
    doc->AddObject(new CLines(0, tick, 2, kBlack, 0));
  }
  for (int32_t y : map.bands) {
    const POINT band[2] = {{map.bandX, y}, {map.bandX + 120, y}};
    doc->AddObject(new CLines(0, band, 2, kBlack, 0));
  }
  doc->m_nPageWidth = pageWidth;
  // Down to the shortest fragment's band and one line more, so the whole map
  // can be scrolled to and printed.
  doc->m_nPageHeight = map.pageHeight;
  doc->m_nMarginX = 200;
  doc->m_nMarginY = 200;
  doc->UpdateAllViews(nullptr, 1);
}
