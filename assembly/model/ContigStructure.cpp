// Taking reads out of a contig, splitting and dissolving it.
#include <algorithm>

#include "appcore/ActivityMask.h"
#include "assembly/model/ContigUndo.h"
#include "assembly/model/ProjectAssembly.h"

namespace {
// Follows the previous links back to the chain head. A null input gives null.
CContigMember* HeadOf(CContigMember* m) {
  while (m && m->m_pPrev) m = m->m_pPrev;
  return m;
}

void Unlink(CContigMember* m) {
  if (m->m_pPrev) m->m_pPrev->m_pNext = m->m_pNext;
  if (m->m_pNext) m->m_pNext->m_pPrev = m->m_pPrev;
  m->m_pPrev = m->m_pNext = nullptr;
}

// Gives the furthest end among the non-reference members from 'from' onward, or 0 if there are
// none.
int64_t ReadsEnd(const CContigMember* from) {
  int64_t end = 0;
  for (const CContigMember* m = from; m; m = m->m_pNext)
    if (!m->m_bReference) end = std::max(end, m->GetEnd());
  return end;
}

// Counts m as part of the chain headed by head when m is that head or IsFree reports false.
bool Linked(const CContigMember* m, const CContigMember* head) { return m == head || !m->IsFree(); }
}  // namespace

// Swaps in an empty list and drops the saved marker, so that no earlier record survives a change
// that cannot be undone.
void CContig::ClearHistory() {
  CUndoList empty;
  m_history.MoveFrom(empty);
  m_history.m_pSaved = nullptr;
}

// Removes the columns that NormaliseStart reports at the front, and cuts the consensus after
// TrimReferenceEnd's end. The head is looked up again because NormaliseStart may relink members.
// The shift is returned so callers can map old columns to new ones.
int64_t CContig::FitToMembers() {
  if (!m_pFirstMember) return 0;
  const int64_t shift = m_pFirstMember->NormaliseStart();
  m_pFirstMember = HeadOf(m_pFirstMember);
  if (shift > 0) m_consensus.ReplaceRange(0, std::min(shift, m_consensus.GetLength()), 0);
  const int64_t end = m_pFirstMember->TrimReferenceEnd();
  if (end < m_consensus.GetLength()) m_consensus.ReplaceRange(end, m_consensus.GetLength() - end, 0);
  DropEmptyReference();
  return shift;
}

// With a project, the project releases the member. Without one, the member is only unlinked.
void CContig::FreeMember(CContigMember* m) {
  if (m_pProject) {
    m_pProject->ReleaseMember(m);
  } else {
    Unlink(m);
  }
}

// While the coverage break falls right after the head, the head is freed and the next member
// becomes the head. Each later break is cut off into a contig of its own. The reference r goes
// back only if it overlaps the span of the reads that are left.
CContigMember* CContig::RelinkAfterRemoval(CContigMember* h, CContigMember* r) {
  if (!h) return nullptr;
  CContigMember* b = h->FindCoverageBreak();
  while (b && b == h->m_pNext) {
    FreeMember(h);
    h = b;
    b = h->FindCoverageBreak();
  }
  while (b && m_pProject) {
    CContigMember* next = m_pProject->SplitChainAtBreak(b, r);
    m_pProject->MakeContig(b, false);
    b = next;
  }
  h = HeadOf(h);
  if (r && r->GetEnd() > h->m_nOffset && r->m_nOffset < ReadsEnd(h)) h = HeadOf(CContigMember::InsertByOffset(h, r));
  return h;
}

int64_t CContig::RemoveMember(CContigMember* m) {
  if (!m) return 0;
  const CContigMember* firstRead = m_pFirstMember;
  while (firstRead && firstRead->m_bReference) firstRead = firstRead->m_pNext;
  // A contig without reads is left as it is.
  if (!firstRead) return 0;
  const CContigMember* nextRead = firstRead->m_pNext;
  while (nextRead && nextRead->m_bReference) nextRead = nextRead->m_pNext;
  // A contig keeps at least one read.
  if (m == firstRead && !nextRead) return 0;
  // Removing a read cannot be undone, so older records that name its columns are dropped.
  ClearHistory();
  const int64_t s = m->m_nOffset, e = m->GetEnd();
  if (m == m_pFirstMember) m_pFirstMember = m->m_pNext;
  FreeMember(m);
  CContigMember* r = DetachReference();
  m_pFirstMember = RelinkAfterRemoval(m_pFirstMember, r);
  const int64_t shift = FitToMembers();
  // a and b are the removed member's old span, moved by the shift and clamped to the consensus.
  const int64_t a = std::max<int64_t>(0, s - shift), b = std::min(e - shift, m_consensus.GetLength());
  if (a < b) {
    const int64_t before = m_consensus.GetLength();
    // Gap-only columns in the span go first. The recall then covers the span shortened by the
    // columns that were removed; for example, span 10 to 20 with 3 columns removed recalls 10 to
    // 17.
    RemoveGapColumns(a, b - a, true);
    m_consensus.RecallRange(m_pFirstMember, a, b - (before - m_consensus.GetLength()));
  }
  return shift;
}

CContigMember* CContig::Split(CContigMember* m, ConsensusEditList& kept) {
  kept.clear();
  // A split needs members before m, other than the head alone, and members after m. Otherwise
  // nothing changes and null is returned.
  if (!m || !m->m_pNext || !m->m_pPrev || m->m_pPrev == m_pFirstMember) return nullptr;
  // The consensus edits from m on are saved so that SplitContig can reapply them to the new
  // contig.
  kept = SaveConsensusEdits(m, m_consensus);
  const int64_t j = m->m_nOffset;
  CContigMember* r = DetachReference();
  m->m_pPrev->m_pNext = nullptr;
  m->m_pPrev = nullptr;
  CContigMember* second = RelinkAfterRemoval(m, r);
  if (r) {
    // A reference overlapping the first part's reads stays in the first part. If it is already
    // linked into the second chain, a copy goes into the first part instead. A reference that is
    // in neither part is deleted.
    if (r->m_nOffset < ReadsEnd(m_pFirstMember)) {
      CContigMember* into = r;
      if (Linked(r, second) && m_pProject) into = m_pProject->AddMemberCopy(r);
      if (!Linked(into, second)) m_pFirstMember = HeadOf(CContigMember::InsertByOffset(m_pFirstMember, into));
    } else if (!Linked(r, second) && m_pProject) {
      m_pProject->DeleteMember(r, false);
    }
  }
  if (second) {
    second = HeadOf(second);
    second->NormaliseStart();
    second = HeadOf(second);
    second->TrimReferenceEnd();
  }
  FitToMembers();
  // Once the tail has gone, columns from j on may be all gaps.
  RemoveGapColumns(j, m_consensus.GetLength() - j, true);
  m_consensus.RecallRange(m_pFirstMember, j, m_consensus.GetLength());
  ClearHistory();
  return second;
}

void CContig::Disassemble() {
  for (CContigMember *m = m_pFirstMember, *next; m; m = next) {
    next = m->m_pNext;
    FreeMember(m);
  }
  m_pFirstMember = nullptr;
}

int64_t CSeqProjectCore::RemoveReadFromContig(CContig& contig, CContigMember* read) {
  int64_t shift;
  {
    // The activity scope closes before the hints are sent.
    CActivityScope activity(ActivityBitMask(kActRemoveRead));
    shift = contig.RemoveMember(read);
  }
  CUpdateRange hint(kUpdateCaretBack);
  hint.m_nPos = shift;
  hint.m_pContig = &contig;
  SendHint(0, &hint);
  SendHint(9, nullptr);
  ContigHistoryChanged();
  return shift;
}

void CSeqProjectCore::SplitContig(CContig& contig, CContigMember* read) {
  CActivityScope activity(ActivityBitMask(kActSplitContig));
  // A read at the head does nothing. A last read is removed on its own. A read right after the
  // head removes the head read instead. Any other read splits the contig.
  if (!read || read == contig.m_pFirstMember) return;
  if (!read->m_pNext) {
    RemoveReadFromContig(contig, read);
    return;
  }
  if (read->m_pPrev == contig.m_pFirstMember) {
    RemoveReadFromContig(contig, contig.m_pFirstMember);
    return;
  }
  ConsensusEditList kept;
  CContigMember* second = contig.Split(read, kept);
  if (second) {
    auto made = MakeContig(second, false);
    if (made != m_contigs.end()) {
      ReapplyConsensusEdits(kept, *made);
      made->RemoveGapColumns(0, made->m_consensus.GetLength(), false);
    }
  }
  MarkModified();
  SendHint(9, nullptr);
}
