// The restriction reports into a text window's edit view.
#include "appcore/ActivityMask.h"
#include "seqdata/RestrictionMap.h"
#include "platform/EditView.h"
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
