// The contig's undo records.
#include "assembly/model/ContigUndo.h"

#include <algorithm>

namespace {
// A space marks a gap.
bool HasGap(std::string_view letters) { return letters.find(' ') != std::string_view::npos; }

// Every member from m on loses the column: those starting after it move left,
// those covering it lose their position there.
void RemoveColumnFrom(CContigMember* m, const CContigMember* except, int64_t column) {
  for (; m; m = m->m_pNext) {
    if (m == except) continue;
    if (m->m_nOffset > column) --m->m_nOffset;
    else if (m->Covers(column)) m->m_read.ReplaceRange(column - m->m_nOffset, 1, 0);
  }
}

CContigMember* HeadOf(CContigMember* m) {
  while (m && m->m_pPrev) m = m->m_pPrev;
  return m;
}
}  // namespace

// With a project, the project looks the read up. Otherwise the search runs through the chain from
// its head.
CContigMember* CContig::FindRead(uint64_t id) const {
  if (m_pProject) return m_pProject->FindRead(id);
  for (CContigMember* m = HeadOf(m_pFirstMember); m; m = m->m_pNext)
    if (m->m_nId == id) return m;
  return nullptr;
}

// The record holds a copy of the saved columns at pos, while current columns take their place now.
// Each Apply trades the two.
CContig::CColumnsUndo::CColumnsUndo(CConsensusSequence* target, int64_t pos, int64_t saved, int64_t current)
    : m_pTarget(target), m_nPos(pos), m_nSaved(saved), m_nCurrent(current) {
  m_saved.AssignSelection(*target, pos, pos + saved);
}

// The current columns are copied out and the saved ones spliced in, then the roles are swapped so
// that the next Apply reverses this one. For example, with pos 10, saved 3 and current 1, Apply
// puts back 3 columns and then holds the 1 it replaced.
void CContig::CColumnsUndo::Apply(CUpdateRange* hint) {
  CConsensusSequence out;
  out.AssignSelection(*m_pTarget, m_nPos, m_nPos + m_nCurrent);
  m_pTarget->SpliceFrom(m_nPos, m_nCurrent, m_saved, 0, m_saved.GetStates().data(), m_saved.GetLength());
  const bool gaps = HasGap(out.GetResidueView()) || HasGap(m_saved.GetResidueView());
  m_saved = std::move(out);
  std::swap(m_nSaved, m_nCurrent);
  if (!hint) return;
  hint->m_nFlags |= kUpdateReplaced | (gaps ? kUpdateGapColumns : 0);
  hint->m_nPos = m_nPos;
  // After the swap, m_nSaved is the length that was replaced and m_nCurrent is the new length.
  hint->m_nOldLen = m_nSaved;
  hint->m_nNewLen = m_nCurrent;
}

CContig::CConsensusUndo::CConsensusUndo(CContig* contig, int64_t pos, int64_t count, int64_t after)
    : CColumnsUndo(&contig->m_consensus, pos, count, after), m_pContig(contig) {}

void CContig::CConsensusUndo::Apply(CUpdateRange* hint) {
  // The members gain gap columns or lose columns, and are resorted, before the consensus changes,
  // so that they match it again.
  if (m_nSaved > m_nCurrent) m_pContig->InsertMemberGaps(m_nPos, m_nSaved - m_nCurrent);
  else if (m_nSaved < m_nCurrent) m_pContig->DeleteMemberColumns(m_nPos, m_nCurrent - m_nSaved);
  m_pContig->ResortAll();
  CColumnsUndo::Apply(hint);
}

// For each member from firstScan on that covers the column, the record saves its quality and peak
// there. The consensus span is one saved column and none current, because the column is gone.
CContig::CContigDegapUndo::CContigDegapUndo(CContig* contig, CContigMember* firstScan, int64_t column)
    : CColumnsUndo(&contig->m_consensus, column, 1, 0),
      m_pContig(contig),
      m_nFirstScan(firstScan ? firstScan->m_nId : 0) {
  m_bGroup = true;
  for (CContigMember* m = firstScan; m; m = m->m_pNext) {
    if (!m->Covers(column)) continue;
    const int64_t p = column - m->m_nOffset;
    m_entries.push_back({m->m_nId, m->m_read.GetQuality(p), m->m_read.GetPeak(p)});
  }
}

// Apply needs every recorded read to be findable.
bool CContig::CContigDegapUndo::CanApply() const {
  return std::all_of(m_entries.begin(), m_entries.end(),
                     [this](const Entry& e) { return m_pContig->FindRead(e.read) != nullptr; });
}

void CContig::CContigDegapUndo::Apply(CUpdateRange* hint) {
  if (m_nCurrent == 0) {
    // The column comes back: the gaps return with their qualities and peaks,
    // and the members after the column make room for it.
    // Walked from the head: reads at one offset may have changed places
    // since the column went, and the reads before the first scanned one
    // neither cover nor follow the column.
    for (CContigMember* m = m_pContig->m_pFirstMember; m; m = m->m_pNext) {
      auto entry = std::find_if(m_entries.begin(), m_entries.end(), [m](const Entry& e) { return e.read == m->m_nId; });
      // The gap comes back as a space, with its old quality and peak.
      if (entry != m_entries.end()) m->m_read.SetBasePeak(m_nPos - m->m_nOffset, 0, ' ', entry->quality, entry->peak);
      else if (m->m_nOffset >= m_nPos) ++m->m_nOffset;
    }
  } else {
    RemoveColumnFrom(m_pContig->m_pFirstMember, nullptr, m_nPos);
  }
  m_pContig->ResortAll();
  CColumnsUndo::Apply(hint);
}

// The consensus span is the member's n clipped positions at its right or left end, with k columns
// standing there now.
CContig::CContigBaseTrimUndo::CContigBaseTrimUndo(CContig* contig, CContigMember* member, int64_t n, int64_t k,
                                                  bool rightEnd)
    : CColumnsUndo(&contig->m_consensus, rightEnd ? member->GetEnd() - n : member->m_nOffset, n, k),
      m_pContig(contig),
      m_nMember(member->m_nId),
      m_bRightEnd(rightEnd),
      m_nClipped(n) {}

bool CContig::CContigBaseTrimUndo::CanApply() const { return m_pContig->FindRead(m_nMember) != nullptr; }

void CContig::CContigBaseTrimUndo::Apply(CUpdateRange* hint) {
  CContigMember* member = m_pContig->FindRead(m_nMember);
  // For example, with n 4 and the left end, undo moves the clip back by 4 and the offset 4 columns
  // to the left, and redo moves them forward again.
  const int64_t n = m_bUndone ? m_nClipped : -m_nClipped;  // > 0 clips again
  if (m_bRightEnd) {
    member->ShiftRightClip(-n);
  } else {
    member->ShiftLeftClip(n);
    member->m_nOffset += n;
    // The offset changed, so the member is moved to its place in offset order.
    m_pContig->ResortMember(member);
  }
  m_bUndone = !m_bUndone;
  if (hint) {
    hint->m_nFlags |= kUpdateMember;
    hint->m_pObject = member;
  }
  CColumnsUndo::Apply(hint);
}

CContig::CContigTrimUndo::RemovedMemberSnapshot::RemovedMemberSnapshot(CContigMember* m)
    : member(m->m_nId),
      read(m->m_read),
      leftClip(m->m_leftClip),
      rightClip(m->m_rightClip),
      offset(m->m_nOffset),
      displayOrder(m->m_nDisplayOrder),
      reversed(m->m_bReversed) {}

// The consensus span is n columns at the start or end; m_nTrimmed is the n - k columns that the
// trim removed.
CContig::CContigTrimUndo::CContigTrimUndo(CContig* contig, bool leftEnd, int64_t n, int64_t k, CContigMember* edited)
    : CColumnsUndo(&contig->m_consensus, leftEnd ? 0 : contig->m_consensus.GetLength() - n, n, k),
      m_pContig(contig),
      m_nEdited(edited ? edited->m_nId : 0),
      m_nTrimmed(n - k),
      m_bLeftEnd(leftEnd) {
  if (edited) m_nEditedClip = leftEnd ? edited->m_leftClip.GetLength() : edited->m_rightClip.GetLength();
}

void CContig::CContigTrimUndo::AddClippedMember(CContigMember* m) {
  m_clipped.push_back({m->m_nId, m->m_leftClip.GetLength(), m->m_rightClip.GetLength(), m->m_nOffset});
}

// Stores each removed read's change count, so that CanApply can tell whether the read was edited
// after the trim.
void CContig::CContigTrimUndo::NoteFreedReads() {
  for (RemovedMemberSnapshot& s : m_removed)
    if (const CContigMember* m = m_pContig->FindRead(s.member)) s.changes = m->m_nChanges;
}

bool CContig::CContigTrimUndo::CanApply() const {
  const CContig& contig = *m_pContig;
  if (m_nEdited && !contig.FindRead(m_nEdited)) return false;
  for (const ClippedMemberRecord& c : m_clipped)
    if (!contig.FindRead(c.member)) return false;
  const CSeqProjectCore* project = contig.m_pProject;
  for (const RemovedMemberSnapshot& s : m_removed) {
    const CContigMember* m = contig.FindRead(s.member);
    if (!m) return false;
    // When the trim is being redone, the reads need only exist.
    if (m_bUndone) continue;
    // Putting the read back as it was trimmed off needs it free and
    // untouched since, and no window that would later give back its edits.
    if (!m->IsFree() || m->m_nChanges != s.changes) return false;
    if (project && project->IsReadOpen(m)) return false;
  }
  return true;
}

// Trades the edited read's clip length with the stored one. At the left end the offset moves by
// the same amount and the member is resorted. Calling it twice restores the first state.
void CContig::CContigTrimUndo::SwapEditedMemberClip() {
  CContigMember* edited = m_nEdited ? m_pContig->FindRead(m_nEdited) : nullptr;
  if (!edited) return;
  if (m_bLeftEnd) {
    const int64_t now = edited->m_leftClip.GetLength();
    edited->ShiftLeftClip(m_nEditedClip - now);
    edited->m_nOffset += m_nEditedClip - now;
    m_pContig->ResortMember(edited);
    m_nEditedClip = now;
  } else {
    const int64_t now = edited->m_rightClip.GetLength();
    edited->ShiftRightClip(now - m_nEditedClip);
    m_nEditedClip = now;
  }
}

// Undo puts the consensus columns back before the members; redo swaps the clip, cuts, notes the
// freed reads and then swaps the columns.
void CContig::CContigTrimUndo::Apply(CUpdateRange* hint) {
  if (!m_bUndone) {
    CColumnsUndo::Apply(hint);
    m_pContig->RestoreTrim(*this);
    SwapEditedMemberClip();
    m_bUndone = true;
  } else {
    SwapEditedMemberClip();
    if (m_bLeftEnd) m_pContig->CutLeft(m_nTrimmed);
    else m_pContig->CutRight(m_nTrimmed);
    NoteFreedReads();
    CColumnsUndo::Apply(hint);
    m_bUndone = false;
  }
}

void CContig::RestoreTrim(const CContigTrimUndo& rec) {
  const bool left = rec.m_bLeftEnd;
  const int64_t t = rec.m_nTrimmed;
  const auto& removed = rec.m_removed;
  const auto& clipped = rec.m_clipped;
  if (left)
    for (CContigMember* m = m_pFirstMember; m; m = m->m_pNext) m->m_nOffset += t;
  for (const auto& c : clipped) {
    CContigMember* m = FindRead(c.member);
    if (!m) continue;
    if (left) {
      m->ShiftLeftClip(c.leftClip - m->m_leftClip.GetLength());
      m->m_nOffset = c.offset;
    } else {
      m->ShiftRightClip(m->m_rightClip.GetLength() - c.rightClip);
    }
  }
  for (const auto& s : removed) {
    CContigMember* m = FindRead(s.member);
    if (!m) continue;
    // The orientation is matched first, so the snapshot's read replaces a read that faces the same
    // way.
    if (m->m_bReversed != s.reversed) ReverseComplementMembers(m);
    m->m_read = s.read;
    m->m_leftClip = s.leftClip;
    m->m_rightClip = s.rightClip;
    m->m_nOffset = s.offset;
    m->m_nDisplayOrder = s.displayOrder;
    m->m_bReversed = s.reversed;
    if (m_pFirstMember) CContigMember::InsertByOffset(m_pFirstMember, m);
    else m_pFirstMember = m;
    m_pFirstMember = HeadOf(m_pFirstMember);
    if (m_pProject) {
      CProjectUpdate update(m);
      m_pProject->SendHint(7, &update);
    }
  }
  m_pFirstMember = HeadOf(m_pFirstMember);
  // Reads at one offset may stand in either order; their restored offsets
  // can tell them apart again.
  ResortAll();
  if (m_pProject) {
    CUpdateRange range(kUpdateMember | kUpdateReplaced);
    // The hint covers the first t columns, or the last t columns.
    range.m_nPos = left ? 0 : m_consensus.GetLength() - t;
    range.m_nNewLen = t;
    range.m_pContig = this;
    m_pProject->SendHint(0, &range);
  }
}

// The consensus span starts at the member's position p in contig columns, and its current length
// is never less than 1.
CContig::CMemberEditUndo::CMemberEditUndo(CContig* contig, CContigMember* member, int64_t p, int64_t n)
    : CColumnsUndo(&contig->m_consensus, p + member->m_nOffset, n, std::max<int64_t>(n, 1)),
      m_pContig(contig),
      m_nMember(member->m_nId) {
  m_savedRead.AssignSelection(member->m_read, p, p + n);
}

bool CContig::CMemberEditUndo::CanApply() const { return m_pContig->FindRead(m_nMember) != nullptr; }

void CContig::CMemberEditUndo::Apply(CUpdateRange* hint) {
  CContigMember* m = m_pContig->FindRead(m_nMember);
  // The position is found again from the member's offset at the time of Apply.
  const int64_t p = m_nPos - m->m_nOffset;
  CTraceSequence out;
  out.AssignSelection(m->m_read, p, p + m_nCurrent);
  m->m_read.SpliceFrom(p, m_nCurrent, m_savedRead, 0, m_savedRead.GetLength(), &m_savedRead);
  const bool gaps = HasGap(out.GetResidueView()) || HasGap(m_savedRead.GetResidueView());
  m_savedRead = std::move(out);
  // The counts are still from before the swap. When the column count changes, every other member
  // gains a gap column or loses the column.
  if (m_nSaved == 0 || m_nCurrent == 0) {
    CContigMember* head = HeadOf(m);
    if (m_nSaved != 0) {
      for (CContigMember* o = head; o; o = o->m_pNext)
        if (o != m) o->InsertGapColumns(m_nPos, 1);
    } else {
      RemoveColumnFrom(head, m, m_nPos);
    }
    m_pContig->ResortAll();
  }
  CColumnsUndo::Apply(hint);
  if (hint) {
    hint->m_nFlags |= kUpdateMember | (gaps ? kUpdateGapColumns : 0);
    hint->m_pObject = m;
  }
}

namespace {
std::vector<uint64_t> ChainIds(const CContigMember* head) {
  std::vector<uint64_t> ids;
  for (const CContigMember* m = head; m; m = m->m_pNext) ids.push_back(m->m_nId);
  return ids;
}
}  // namespace

// Saves the origin and the chain order by id.
CContig::CContigRevCompUndo::CContigRevCompUndo(CContig* contig)
    : m_pContig(contig), m_nOrigin(contig->m_nOrigin), m_chain(ChainIds(contig->m_pFirstMember)) {}

// The current origin and order are saved before flipping, then the recorded order and origin are
// restored, so the record flips back on the next Apply.
void CContig::CContigRevCompUndo::Apply(CUpdateRange* hint) {
  const int64_t origin = m_pContig->m_nOrigin;
  std::vector<uint64_t> chain = ChainIds(m_pContig->m_pFirstMember);
  m_pContig->ApplyReverseComplement();
  m_pContig->RelinkInOrder(m_chain);
  m_chain = std::move(chain);
  m_pContig->m_nOrigin = m_nOrigin;
  m_nOrigin = origin;
  if (hint) {
    hint->m_nFlags |= kUpdateReversed;
    hint->m_nPos = 0;
    hint->m_nOldLen = hint->m_nNewLen = m_pContig->m_consensus.GetLength();
  }
}

CContig::CContigReorderUndo::CContigReorderUndo(CContig* contig, int64_t viewValue,
                                                const std::vector<MemberOrder>& pairs)
    : m_pContig(contig), m_nViewValue(viewValue) {
  // Reads are stored by id and found again with FindRead on every Apply.
  for (const MemberOrder& pair : pairs) m_pairs.push_back({pair.member->m_nId, pair.order});
}

bool CContig::CContigReorderUndo::CanApply() const {
  return std::all_of(m_pairs.begin(), m_pairs.end(),
                     [this](const ReadOrder& p) { return m_pContig->FindRead(p.read) != nullptr; });
}

void CContig::CContigReorderUndo::Apply(CUpdateRange* hint) {
  // Each swap leaves the old order in the record, so the same record toggles between the two
  // orders.
  for (ReadOrder& pair : m_pairs) std::swap(pair.order, m_pContig->FindRead(pair.read)->m_nDisplayOrder);
  if (hint) {
    hint->m_nFlags |= kUpdateReorder;
    hint->m_nPos = m_nViewValue;
  }
}

void CContig::CContigNumOriginUndo::Apply(CUpdateRange* hint) {
  // Swapping the origin makes each Apply reverse the one before it.
  std::swap(m_nOrigin, m_pContig->m_nOrigin);
  if (hint) hint->m_nFlags |= kUpdateOrigin;
}
