// Contig operations on the reference member, orientation and the trim to
// the reference, as the assembly run uses them.
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "assembly/model/ProjectModel.h"

namespace {
// Takes m out of the chain, moving the head past it when it led.
void Unlink(CContigMember*& head, CContigMember* m) {
  if (m == head) head = m->m_pNext;
  if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
  if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
  m->m_pPrev = m->m_pNext = nullptr;
}
}  // namespace

CContigMember* CContig::DetachReference() {
  CContigMember* r = nullptr;
  for (CContigMember* m = m_pFirstMember; m && !r; m = m->m_pNext)
    if (m->m_bReference) r = m;
  for (CContigMember* m = m_pFirstMember ? m_pFirstMember->m_pPrev : nullptr; m && !r; m = m->m_pPrev)
    if (m->m_bReference) r = m;
  if (!r) return nullptr;
  Unlink(m_pFirstMember, r);
  return r;
}

void CContig::RemoveReference() {
  CContigMember* r = nullptr;
  for (CContigMember* m = m_pFirstMember; m && !r; m = m->m_pNext)
    if (m->m_bReference) r = m;
  if (!r) return;
  Unlink(m_pFirstMember, r);
  if (m_pProject) m_pProject->DeleteMember(r, false);
  else delete r;
}

void CContig::ApplyReverseComplement() {
  CActivityScope activity(ActivityBitMask(kActRevCompContig));
  if (m_nOrigin != 0) m_nOrigin = m_consensus.CountResidues(m_consensus.GetLength()) - m_nOrigin;
  m_consensus.ReverseComplement();
  if (m_pFirstMember) m_pFirstMember = ReverseComplementMembers(m_pFirstMember);
}

void CContig::TrimToReference(int64_t margin) {
  if (margin < 0) return;
  auto reference = [this]() -> CContigMember* {
    for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext)
      if (m->m_bReference) return m;
    return nullptr;
  };
  CContigMember* r = reference();
  if (!r) return;
  const int64_t before = m_consensus.GetLength();
  TrimLeft(std::max<int64_t>(r->m_nOffset - margin, 0));
  r = reference();
  if (r) TrimRight(std::max<int64_t>(m_consensus.GetLength() - r->GetEnd() - margin, 0));
  // The trim keeps no record: the records before it name columns that have
  // moved, so they could only undo the wrong bases.
  if (m_consensus.GetLength() != before) ClearHistory();
}
